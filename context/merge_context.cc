/*
 * Wires one merge's shared state together: record chains over the two connections, named
 * references to the lists inside those chains, and the chart tables of INTO. Tasks that use a
 * named list and code that goes through the chain therefore work on the same records and the same
 * current position. Once all members exist, the chains that read FROM are given a handler that
 * reports refused rows through this same context.
 */
#include "context/merge_context.h"

#include "context/record_writes.h"

namespace tessel {

// `into` and `op` are dereferenced here and must not be null; the settings pointers are only
// stored. The connections, settings and operator belong to the caller and have to outlive the
// context. Members are initialised in the order the class declares them, whatever the order of
// this list, so the chains must stay declared before the references that call List on them.
MergeContext::MergeContext(const MergeContextParts& parts)
    : IntoDb(parts.into),
      FromDb(parts.from),
      IntoPracticeSettings(parts.intoPracticeSettings),
      FromPracticeSettings(parts.fromPracticeSettings),
      IntoPracticeSettingsPath(parts.intoPracticeSettingsPath),
      Op(*parts.op),
      IntoChain(parts.into),
      FromChain(parts.from),
      DepChain(parts.from),
      IntoAccountInfo(IntoChain.List(Kind::Account)),
      IntoPersInfo(IntoChain.List(Kind::Patient)),
      IntoProdInfo(IntoChain.List(Kind::Producer)),
      IntoPatAptInfo(IntoChain.List(Kind::Appointment)),
      IntoRecallInfo(IntoChain.List(Kind::Recall)),
      IntoRclCodeInfo(IntoChain.List(Kind::RecallCode)),
      IntoMedicalInfo(IntoChain.List(Kind::Medical)),
      IntoAlertInfo(IntoChain.List(Kind::AlertDefinition)),
      IntoPatNoteInfo(IntoChain.List(Kind::PatientNote)),
      IntoPatHAptInfo(IntoChain.List(Kind::HistoryAppointment)),
      IntoPatClmInfo(IntoChain.List(Kind::Claim)),
      IntoClmTrtInfo(IntoChain.List(Kind::ClaimTreatment)),
      IntoTxNoteInfo(IntoChain.List(Kind::TreatmentNote)),
      IntoPPictInfo(IntoChain.List(Kind::Photo)),
      IntoDDocInfo(IntoChain.List(Kind::Document)),
      IntoDTabInfo(IntoChain.List(Kind::DocumentTab)),
      IntoInsuranceInfo(IntoChain.List(Kind::FamilyInsurance)),
      IntoDependentInfo(IntoChain.List(Kind::Dependent)),
      IntoPolicyInfo(IntoChain.List(Kind::Policy)),
      IntoPolRangeInfo(IntoChain.List(Kind::PolicyRange)),
      IntoEmpCodeInfo(IntoChain.List(Kind::Employer)),
      IntoEmployerInfo(IntoChain.List(Kind::PatientEmployer)),
      IntoPatTxpInfo(IntoChain.List(Kind::TreatmentPlan)),
      IntoTxpTrtInfo(IntoChain.List(Kind::PlanTreatment)),
      IntoPatOffChgInfo(IntoChain.List(Kind::OfficeCharge)),
      FromAccountInfo(FromChain.List(Kind::Account)),
      FromPersInfo(FromChain.List(Kind::Patient)),
      FromProdInfo(FromChain.List(Kind::Producer)),
      FromPatAptInfo(FromChain.List(Kind::Appointment)),
      FromRecallInfo(FromChain.List(Kind::Recall)),
      FromRclCodeInfo(FromChain.List(Kind::RecallCode)),
      FromMedicalInfo(FromChain.List(Kind::Medical)),
      FromAlertInfo(FromChain.List(Kind::AlertDefinition)),
      FromPatNoteInfo(FromChain.List(Kind::PatientNote)),
      FromPatHAptInfo(FromChain.List(Kind::HistoryAppointment)),
      FromPatClmInfo(FromChain.List(Kind::Claim)),
      FromClmTrtInfo(FromChain.List(Kind::ClaimTreatment)),
      FromTxNoteInfo(FromChain.List(Kind::TreatmentNote)),
      FromPPictInfo(FromChain.List(Kind::Photo)),
      FromDDocInfo(FromChain.List(Kind::Document)),
      FromDTabInfo(FromChain.List(Kind::DocumentTab)),
      FromInsuranceInfo(FromChain.List(Kind::FamilyInsurance)),
      FromDependentInfo(FromChain.List(Kind::Dependent)),
      FromPolicyInfo(FromChain.List(Kind::Policy)),
      FromPolRangeInfo(FromChain.List(Kind::PolicyRange)),
      FromEmpCodeInfo(FromChain.List(Kind::Employer)),
      FromEmployerInfo(FromChain.List(Kind::PatientEmployer)),
      FromPatTxpInfo(FromChain.List(Kind::TreatmentPlan)),
      FromTxpTrtInfo(FromChain.List(Kind::PlanTreatment)),
      FromPatOffChgInfo(FromChain.List(Kind::OfficeCharge)),
      IntoBaseDb(*parts.into),
      PatientTable(*parts.into, Kind::ChartPatient),
      AppNoteTable(*parts.into, Kind::ChartNote),
      ChartGraphTable(*parts.into, Kind::ChartMark),
      ProviderTable(*parts.into, Kind::ChartProvider),
      ProcedureTable(*parts.into, Kind::Procedure),
      PatientAlertTable(*parts.into, Kind::ChartAlert),
      PerioTable(*parts.into, Kind::Perio),
      TreatmentTable(*parts.into, Kind::ChartTreatment) {
  // A FROM number that INTO's field cannot hold would arrive as another
  // number: such a row is logged and not copied.
  FromChain.RefuseRowsOutOfRange(FromRowRefusal());
  // DepChain is a separate chain over the FROM connection, so the handler set on FromChain does
  // not cover it. IntoChain gets none, since the check concerns numbers that come from FROM.
  DepChain.RefuseRowsOutOfRange(FromRowRefusal());
}

// The returned handler captures `this`, so it may be called only while the context lives. The
// class cannot be copied, and that also rules out an implicit move, so the captured address stays
// right for the whole life of the object.
RefusedRowHandler MergeContext::FromRowRefusal() {
  return [this](const RefusedRow& row) { LogNotRead(*this, row.kind, row.id, row.column); };
}

}  // namespace tessel
