/*
 * Holds the joins between record kinds as constant rows and finds a row by its link number. The
 * list code builds its member queries, owner lookups and foreign keys from these rows, so a
 * changed row changes all three.
 */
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

}  // namespace tessel
