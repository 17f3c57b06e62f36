#include "platform/records/links.h"

namespace tessel {

namespace {

// A member kind may stand in several rows: TreatmentNote has four, under ClaimTreatment,
// TreatmentPlan, PlanTreatment and Recall. AddRec fills the column of each such row, so a new row
// also changes what is written for its member kind.
constexpr LinkDesc kLinks[] = {
    {Link::AccountPatients, Kind::Account, Kind::Patient, col::PAT_ACCID, ""},
    {Link::PatientEmployerLinks, Kind::Patient, Kind::PatientEmployer, col::PEMP_PATID, ""},
    {Link::EmployerPatientLinks, Kind::Employer, Kind::PatientEmployer, col::PEMP_EMPID, ""},
    {Link::HolderFamilyInsurances, Kind::Patient, Kind::FamilyInsurance, col::FINS_HOLDERID, ""},
    {Link::PolicyFamilyInsurances, Kind::Policy, Kind::FamilyInsurance, col::FINS_EPOLID, ""},
    {Link::PatientDependentLinks, Kind::Patient, Kind::Dependent, col::PDEP_PATID, ""},
    {Link::FamilyInsuranceDependents, Kind::FamilyInsurance, Kind::Dependent, col::PDEP_FINSID, ""},
    {Link::PatientMedical, Kind::Patient, Kind::Medical, col::MED_PATID, ""},
    {Link::PatientRecalls, Kind::Patient, Kind::Recall, col::PRCL_PATID, ""},
    {Link::EmployerPolicies, Kind::Employer, Kind::Policy, col::EPOL_EMPID, ""},
    {Link::PolicyRanges, Kind::Policy, Kind::PolicyRange, col::PRGE_EPOLID, ""},
    {Link::PatientClaims, Kind::Patient, Kind::Claim, col::PCLM_PATID, ""},
    {Link::ClaimTreatments, Kind::Claim, Kind::ClaimTreatment, col::CTRT_PCLMID, ""},
    {Link::PatientAppointments, Kind::Patient, Kind::Appointment, col::PAPT_PATID, ""},
    {Link::PatientOfficeCharges, Kind::Patient, Kind::OfficeCharge, col::POCH_PATID, ""},
    {Link::PatientNotes, Kind::Patient, Kind::PatientNote, col::PNOT_PATID, "PNOT_PCLMID = 0"},
    {Link::ClaimNotes, Kind::Claim, Kind::PatientNote, col::PNOT_PCLMID, ""},
    {Link::PatientHistoryAppointments, Kind::Patient, Kind::HistoryAppointment, col::PHAP_PATID, ""},
    {Link::PatientPlans, Kind::Patient, Kind::TreatmentPlan, col::PTXP_PATID, ""},
    {Link::PlanTreatments, Kind::TreatmentPlan, Kind::PlanTreatment, col::TTRT_TXPID, ""},
    {Link::ClaimTreatmentNotes, Kind::ClaimTreatment, Kind::TreatmentNote, col::TNOT_CTRTID, ""},
    {Link::PlanNotes, Kind::TreatmentPlan, Kind::TreatmentNote, col::TNOT_PTXPID, "TNOT_TTRTID = 0"},
    {Link::PlanTreatmentNotes, Kind::PlanTreatment, Kind::TreatmentNote, col::TNOT_TTRTID, ""},
    {Link::RecallNotes, Kind::Recall, Kind::TreatmentNote, col::TNOT_RCLID, ""},
    {Link::PatientPhotos, Kind::Patient, Kind::Photo, col::PPIC_PATID, ""},
};

}  // namespace

// The link numbers have gaps, such as 8 and 15 to 19, so the search compares values instead of
// using the number as an index. The result points into static storage and stays valid.
const LinkDesc* DescribeLink(Link link) {
  for (const LinkDesc& desc : kLinks) {
    if (desc.link == link) return &desc;
  }
  // An int cast to Link can be a number without a row, so callers test for null, as LinkBetween
  // does.
  return nullptr;
}

std::span<const LinkDesc> AllLinks() { return kLinks; }

std::vector<OwnerReference> AllOwnerReferences() {
  std::vector<OwnerReference> columns;
  for (const LinkDesc& link : AllLinks()) {
    columns.push_back({link.member, static_cast<size_t>(link.memberColumn), link.owner});
  }
  const OwnerReference chart[] = {
      {Kind::Patient, col::PAT_P2AUTODEC, Kind::ChartPatient},
      {Kind::PatientNote, col::PNOT_N2AUTODEC, Kind::ChartNote},
      {Kind::Document, col::DDOC_PATID, Kind::Patient},
      {Kind::Document, col::DDOC_TABID, Kind::DocumentTab},
      {Kind::ChartNote, col::NOTES2_PId, Kind::ChartPatient},
      {Kind::ChartAlert, col::ALERTP2_PId, Kind::ChartPatient},
      {Kind::ChartTreatment, col::TREATME2_PId, Kind::ChartPatient},
      {Kind::ChartMark, col::GRAPHP2_PId, Kind::ChartPatient},
      {Kind::ChartMark, col::GRAPHP2_TxId, Kind::ChartTreatment},
      {Kind::Perio, col::PERIOP2_PID, Kind::ChartPatient},
      {Kind::ChartDetail, col::DETAIL2_PID, Kind::ChartPatient},
  };
  columns.insert(columns.end(), std::begin(chart), std::end(chart));
  return columns;
}

}  // namespace tessel
