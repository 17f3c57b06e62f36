/*
 * Builds insurance data in either database for the merge tests and reads back what a run made of
 * it. Rows are created from the top down, because a child stores the id its parent's insert
 * returned: employer, policy with its ranges, family insurance, then the link to a covered
 * patient. Ids are valid only in the database that issued them, so a chain must stay on one side.
 * After a run, a FROM patient id leads to the added INTO patient and from there to its insurance
 * notes.
 */
#include "tests/merge/insurance_fixture.h"

namespace tessel::test {

namespace {

int64_t AddCarrier(GenDB& db, const std::string& code, const std::string& edi) {
  Record carrier(Kind::Carrier);
  carrier.Set(col::INS_CODE, code);
  carrier.Set(col::INS_NAME, code + " insurance");
  carrier.Set(col::INS_EDI_CODE, edi);
  return Insert(db, carrier);
}

}  // namespace

// The two sides name a carrier differently and share just the EDI code: SUN and SUNL meet at
// 000016, MAN and MANU at 000094. OTHER has no FROM counterpart, so a match on it would be wrong.
InsuranceTest::InsuranceTest() {
  AddCarrier(from(), "SUN", "000016");
  AddCarrier(from(), "MAN", "000094");
  AddCarrier(into(), "SUNL", "000016");
  AddCarrier(into(), "MANU", "000094");
  AddCarrier(into(), "OTHER", "000099");
  ctx().MergeInsurance = 'Y';
  ctx().AddPolicy = 'Y';
}

int64_t InsuranceTest::AddMember(GenDB& db, int64_t accountId, TestPatient given, char marital, char dependent) {
  // Overrides whatever the caller passed, so a member made here is always marked insured.
  given.insured = 'Y';
  Record patient = MakePatient(given, accountId);
  patient.Set(col::PAT_MARITAL, marital);
  patient.Set(col::PAT_DEPENDENT, dependent);
  return Insert(db, patient);
}

int64_t InsuranceTest::AddEmployer(GenDB& db, const std::string& name, const std::string& street) {
  Record employer(Kind::Employer);
  employer.Set(col::EMP_NAME, name);
  employer.Set(col::EMP_STREET1, street);
  employer.Set(col::EMP_CITY, "VERNON");
  return Insert(db, employer);
}

int64_t InsuranceTest::AddPlan(GenDB& db, const PlanFields& plan, int64_t employerId) {
  // Must come before the policy is filled, which stores the id. When a caller passes an employer,
  // the policy still takes its name from the plan, so the two can be made to differ.
  if (employerId == 0) employerId = AddEmployer(db, plan.employer, plan.street);
  Record policy(Kind::Policy);
  policy.Set(col::EPOL_GROUPNO, plan.groupNo);
  policy.Set(col::EPOL_INSURANCE, plan.carrier);
  policy.Set(col::EPOL_DIVISIONNO, plan.division);
  policy.Set(col::EPOL_EMPNAME, plan.employer);
  policy.Set(col::EPOL_FAMLIMIT, plan.famLimit);
  policy.Set(col::EPOL_FAMDEDUCT, plan.famDeduct);
  policy.Set(col::EPOL_PATLIMIT, plan.patLimit);
  policy.Set(col::EPOL_PATDEDUCT, plan.patDeduct);
  policy.Set(col::EPOL_BENYEAR, plan.benYear);
  policy.Set(col::EPOL_TEXT1, plan.text1);
  policy.Set(col::EPOL_TEXT2, plan.text2);
  policy.Set(col::EPOL_FREQ_CAL, plan.freq);
  policy.Set(col::EPOL_PERIOD, plan.period);
  policy.Set(col::EPOL_CVG_SUM, "100/80");
  policy.Set(col::EPOL_EMPID, employerId);
  const int64_t policyId = Insert(db, policy);
  // Ranges need the policy's id, so they follow its insert. The default plan yields two rows, 01
  // at 100 and 02 at 80; an empty list gives a policy without ranges.
  for (const auto& [category, percent] : plan.ranges) {
    Record range(Kind::PolicyRange);
    range.Set(col::PRGE_EPOLID, policyId);
    range.Set(col::PRGE_CATEGORY, category);
    range.Set(col::PRGE_PERCENT, percent);
    Insert(db, range);
  }
  return policyId;
}

int64_t InsuranceTest::AddInsurance(GenDB& db, int64_t holderId, int64_t policyId, const std::string& certificate,
                                    long famLimit, long famDeduct, long start) {
  Record insurance(Kind::FamilyInsurance);
  insurance.Set(col::FINS_CERTNO, certificate);
  insurance.Set(col::FINS_FAMLIMIT, famLimit);
  insurance.Set(col::FINS_FAMDEDUCT, famDeduct);
  insurance.Set(col::FINS_STARTDATE, start);
  insurance.Set(col::FINS_HOLDERID, holderId);
  insurance.Set(col::FINS_EPOLID, policyId);
  return Insert(db, insurance);
}

// Both ids must come from the given database. Several links to one insurance are how a family
// shares it.
int64_t InsuranceTest::Cover(GenDB& db, int64_t patientId, int64_t insuranceId, const LinkFields& link) {
  Record dependent(Kind::Dependent);
  dependent.Set(col::PDEP_TEXT, link.text);
  dependent.Set(col::PDEP_FLAG, link.flag);
  dependent.Set(col::PDEP_RELATION, link.relation);
  dependent.Set(col::PDEP_ORDER, link.order);
  dependent.Set(col::PDEP_PATID, patientId);
  dependent.Set(col::PDEP_FINSID, insuranceId);
  return Insert(db, dependent);
}

int64_t InsuranceTest::IntoIdOf(int64_t fromId) {
  // Relies on the merge storing the FROM id as text in the patients it adds. A patient matched to
  // an existing INTO record has no such entry, so the result is then 0.
  const Record patient = OneRow(into(), Kind::Patient, "PAT_OLDHSCNUM = ?", {std::to_string(fromId)});
  return patient.valid() ? patient.Id() : 0;
}

std::vector<std::string> InsuranceTest::Notes(int64_t intoId) {
  std::vector<std::string> notes;
  // Filters by type so that notes copied from FROM under other types don't mix with the insurance
  // ones. A patient without any gives an empty list.
  for (const Record& note : Rows(into(), Kind::PatientNote, "PNOT_PATID = ? AND PNOT_TYPE = 'INS'", {intoId})) {
    notes.push_back(note.Text(col::PNOT_COMMENT));
  }
  return notes;
}

}  // namespace tessel::test
