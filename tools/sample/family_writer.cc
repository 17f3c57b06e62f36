/*
 * Turns one generated family into linked rows: the account, a patient and a chart patient row for
 * each member, then employer links, family insurances and dependent links. Write keeps that order
 * because a row needs the id the store gave an earlier one, and it closes the two-way links with
 * UPDATE statements once both ids exist. WriteInsurance comes last and finds the patients through
 * the keys collected on the way, by member position. The same random stream runs through all
 * steps, so a draw added, dropped or moved changes those after it. The last chart number and the
 * row counts carry over from family to family.
 */
#include "tools/sample/family_writer.h"

#include <algorithm>
#include <cstdio>

#include "tools/sample/sample_dates.h"

namespace tessel::sample {

namespace {

// Entry i is the column for family.amounts[i]. Write loops to a fixed 15, so a column added here
// needs that bound and the family's amounts changed too.
constexpr int kAmountColumns[] = {col::ACC_AMT01, col::ACC_AMT02, col::ACC_AMT03, col::ACC_AMT04, col::ACC_AMT05,
                                  col::ACC_AMT06, col::ACC_AMT07, col::ACC_AMT08, col::ACC_AMT09, col::ACC_AMT10,
                                  col::ACC_AMT11, col::ACC_AMT12, col::ACC_AMT13, col::ACC_AMT14, col::ACC_AMT15};

// Pads to six digits: 42 becomes "000042". A larger number keeps all its digits, so 1000000 has
// seven.
std::string ChartNumber(long number) {
  char text[32];
  std::snprintf(text, sizeof text, "%06ld", number);
  return text;
}

// The relation of `member` to the holder of a coverage, or 0 when the
// coverage does not take them in.
char Relation(const Family& family, size_t member, size_t holder) {
  // Has to come before the couple test: a married guarantor compared with themselves would pass
  // that one and come back as 'P'.
  if (member == holder) return 'S';
  const Person& person = family.members[member];
  const Person& head = family.members[holder];
  // Roles are checked on both sides, the marital status only on the member to be covered.
  const bool couple = (person.role == Role::Guarantor || person.role == Role::Spouse) &&
                      (head.role == Role::Guarantor || head.role == Role::Spouse) &&
                      (person.marital == 'M' || person.marital == 'C');
  if (couple) return 'P';
  // The holder isn't looked at here, so a dependent child is taken in by the coverage of whichever
  // member holds it. A child without the 'Y' is covered only by a plan of their own.
  if (person.role == Role::Child && person.dependent == 'Y') return 'C';
  return 0;
}

}  // namespace

// Starts one below the first chart number, so a first step of 1 lands on it: with 1000 as the
// first number, 999 + 1 = 1000. The store and the refs are kept by reference and must outlive the
// writer.
FamilyWriter::FamilyWriter(PracticeStore& store, const PracticeRefs& refs)
    : store_(store), refs_(refs), lastChart_(refs.codes->firstChartNumber - 1) {}

std::vector<PatientKeys> FamilyWriter::Write(SampleRandom& rng, const Family& family) {
  Record account(Kind::Account);
  account.Set(col::ACC_LNAME, family.lname);
  account.Set(col::ACC_FNAME, family.fname);
  account.Set(col::ACC_ADDR1, family.addr1);
  account.Set(col::ACC_ADDR2, family.addr2);
  account.Set(col::ACC_CITY, family.city);
  account.Set(col::ACC_PROV, family.prov);
  account.Set(col::ACC_POSTAL, family.postal);
  account.Set(col::ACC_PHONE, family.phone);
  account.Set(col::ACC_SKIP, family.skip);
  for (size_t i = 0; i < 15; ++i) account.SetAt(static_cast<size_t>(kAmountColumns[i]), family.amounts[i]);
  account.Set(col::ACC_OPEN_DATE, family.openDate);
  account.Set(col::ACC_DELETE_DATE, family.deleteDate);
  const int64_t accountId = store_.Add(account);
  ++accounts_;

  std::vector<PatientKeys> keys;
  int64_t familyChartId = 0;
  for (size_t i = 0; i < family.members.size(); ++i) {
    const Person& person = family.members[i];
    // Numbers count up, with the odd gap where a chart was abandoned.
    lastChart_ += rng.Percent(5) ? rng.Between(2, 20) : 1;
    const std::string chartNo = ChartNumber(lastChart_);

    Record patient(Kind::Patient);
    patient.Set(col::PAT_ACCID, accountId);
    patient.Set(col::PAT_LNAME, person.lname);
    patient.Set(col::PAT_FNAME, person.fname);
    patient.Set(col::PAT_MNAME, person.mname);
    patient.Set(col::PAT_PNAME, person.pname);
    patient.Set(col::PAT_BIRTHDATE, person.birth);
    patient.Set(col::PAT_SEX, person.sex);
    patient.Set(col::PAT_STATUS, person.status);
    // The first member counts as guarantor by position, whatever their role says, so the family
    // list has to start with the guarantor.
    patient.Set(col::PAT_GUARANTOR, i == 0 ? 'Y' : 'N');
    patient.Set(col::PAT_INSURED, person.insured ? 'Y' : 'N');
    patient.Set(col::PAT_DEPENDENT, person.dependent);
    patient.Set(col::PAT_MARITAL, person.marital);
    patient.Set(col::PAT_DENTIST, person.dentist);
    patient.Set(col::PAT_HYGIENIST, person.hygienist);
    patient.Set(col::PAT_CHARTNO, chartNo);
    patient.Set(col::PAT_ADDR1, person.addr1);
    patient.Set(col::PAT_ADDR2, person.addr2);
    patient.Set(col::PAT_CITY, person.city);
    patient.Set(col::PAT_PROV, person.prov);
    patient.Set(col::PAT_POSTAL, person.postal);
    patient.Set(col::PAT_HPHONE, person.hphone);
    patient.Set(col::PAT_WPHONE, person.wphone);
    patient.Set(col::PAT_OPHONE, person.ophone);
    patient.Set(col::PAT_DELETE_DATE, person.deleteDate);
    patient.Set(col::PAT_MOBILE, person.mobile);
    patient.Set(col::PAT_EMAIL, person.email);
    patient.Set(col::PAT_FIRSTVISIT, person.firstVisit);
    patient.Set(col::PAT_LASTVISIT, person.lastVisit);
    const int64_t patientId = store_.Add(patient);
    ++patients_;

    // Turns a full producer code into the provider's id, or 0 when the practice has no such
    // producer.
    const auto provider = [this](const std::string& code) -> int64_t {
      const int index = refs_.ProducerIndex(code);
      return index < 0 ? 0 : refs_.providerIds[static_cast<size_t>(index)];
    };
    Record chart(Kind::ChartPatient);
    chart.Set(col::PATIENT2_ChartId, chartNo);
    // Still 0 for the first member, whose own chart id is not known before the row is added. Later
    // members get the guarantor's id right away.
    chart.Set(col::PATIENT2_FamId, familyChartId);
    chart.Set(col::PATIENT2_Status, person.status == 'A' ? 0 : 1);
    // The dentist is held without the leading letter, the hygienist as a full code: dentist "1" is
    // looked up as "D1", while a hygienist's code is used as it stands.
    chart.Set(col::PATIENT2_DentistId, provider("D" + person.dentist));
    chart.Set(col::PATIENT2_LName, person.lname);
    chart.Set(col::PATIENT2_FName, person.fname);
    chart.Set(col::PATIENT2_MName, person.mname);
    chart.Set(col::PATIENT2_HygienistId, person.hygienist.empty() ? 0 : provider(person.hygienist));
    chart.Set(col::PATIENT2_Addr1, person.addr1);
    chart.Set(col::PATIENT2_Addr2, person.addr2);
    chart.Set(col::PATIENT2_City, person.city);
    chart.Set(col::PATIENT2_Prov, person.prov);
    chart.Set(col::PATIENT2_Postal, person.postal);
    chart.Set(col::PATIENT2_BirthDate, person.birth);
    chart.Set(col::PATIENT2_VnxId, patientId);
    if (rng.Percent(10)) chart.Set(col::PATIENT2_Comment, "Chart converted from paper records");
    if (rng.Percent(8)) chart.Set(col::PATIENT2_Code1, person.dependent == 'Y' ? "KID" : "ADL");
    if (rng.Percent(5)) chart.Set(col::PATIENT2_Text1, "Prefers Dr. to explain x-rays");
    const int64_t chartId = store_.Add(chart);
    if (i == 0) {
      // The guarantor heads the chart family.
      familyChartId = chartId;
      store_.Execute("UPDATE %sPATIENT2 SET PATIENT2_FamId = ? WHERE PATIENT2_AutoDec = ?", {chartId, chartId});
    }
    // The patient row went in before the chart row had an id, so this direction of the link can
    // only be set now.
    store_.Execute("UPDATE %sPATIENT SET PAT_P2AUTODEC = ? WHERE PAT_ID = ?", {chartId, patientId});
    keys.push_back({patientId, chartId});
  }
  // Waits until all members are written, because a coverage may take in members who come after its
  // holder in the list.
  WriteInsurance(rng, family, keys);
  return keys;
}

// Works in three passes: employer links, then the coverage order of each member, then the
// insurance rows with their dependents. The order must be complete before the third pass, which
// reads a link's place from it.
void FamilyWriter::WriteInsurance(SampleRandom& rng, const Family& family, const std::vector<PatientKeys>& keys) {
  const PracticeCodes& codes = *refs_.codes;
  for (size_t i = 0; i < family.members.size(); ++i) {
    const Person& person = family.members[i];
    for (int employer : {person.employer, person.otherEmployer}) {
      // A negative number means there is no such job.
      if (employer < 0) continue;
      Record link(Kind::PatientEmployer);
      link.Set(col::PEMP_FLAG, employer == person.employer ? 'Y' : 'N');
      link.Set(col::PEMP_EMPID, refs_.employerIds[static_cast<size_t>(employer)]);
      link.Set(col::PEMP_PATID, keys[i].patientId);
      link.Set(col::PEMP_OCCUPATION, person.occupation);
      store_.Add(link);
    }
  }

  // Coverage order per covered person: their own plan first, then by the
  // holder whose birthday comes first in the year (the usual rule for
  // children of two insured parents).
  std::vector<std::vector<size_t>> order(family.members.size());
  // order[member] collects the indexes of the coverages that take the member in. The third pass
  // uses the same Relation test, so the two agree on who is covered.
  for (size_t member = 0; member < family.members.size(); ++member) {
    for (size_t c = 0; c < family.coverages.size(); ++c) {
      if (Relation(family, member, static_cast<size_t>(family.coverages[c].holder))) order[member].push_back(c);
    }
    std::stable_sort(order[member].begin(), order[member].end(), [&](size_t a, size_t b) {
      const size_t ha = static_cast<size_t>(family.coverages[a].holder);
      const size_t hb = static_cast<size_t>(family.coverages[b].holder);
      // Decides only when exactly one of the two is the member's own plan. Otherwise month and day
      // are compared without the year: 19800315 gives 315 and 19781102 gives 1102, so the March
      // holder comes first although younger. On a tie the stable sort keeps the family's coverage
      // order.
      if ((ha == member) != (hb == member)) return ha == member;
      return family.members[ha].birth % 10000 < family.members[hb].birth % 10000;
    });
  }

  for (size_t c = 0; c < family.coverages.size(); ++c) {
    const Coverage& coverage = family.coverages[c];
    const PolicyDef& policy = codes.policies[static_cast<size_t>(coverage.policy)];
    const PlanDef& plan = Plans()[static_cast<size_t>(policy.plan)];
    const size_t holder = static_cast<size_t>(coverage.holder);
    Record insurance(Kind::FamilyInsurance);
    insurance.Set(col::FINS_CERTNO, coverage.certNo);
    // A limit of 0 stays 0 and takes no draw. Otherwise the amount lies between a quarter of the
    // limit and all of it: 500 to 2000 for a limit of 2000.
    insurance.Set(col::FINS_FAMLIMIT, policy.famLimit == 0 ? 0 : rng.Between(policy.famLimit / 4, policy.famLimit));
    insurance.Set(col::FINS_FAMDEDUCT, policy.famDeduct);
    insurance.Set(col::FINS_STARTDATE, coverage.startDate);
    insurance.Set(col::FINS_HOLDERID, keys[holder].patientId);
    insurance.Set(col::FINS_EPOLID, refs_.policyIds[static_cast<size_t>(coverage.policy)]);
    const int64_t insuranceId = store_.Add(insurance);

    // Counts covered members only, in member order, so the numbers have no gaps. The holder is not
    // "00" when an earlier member is covered too.
    int dependentNumber = 0;
    for (size_t member = 0; member < family.members.size(); ++member) {
      const char relation = Relation(family, member, holder);
      if (!relation) continue;
      Record dependent(Kind::Dependent);
      char text[32];
      std::snprintf(text, sizeof text, "%02d", dependentNumber++);
      dependent.Set(col::PDEP_TEXT, text);
      dependent.Set(col::PDEP_FLAG, family.members[member].status == 'A' ? 'Y' : 'N');
      dependent.Set(col::PDEP_RELATION, relation);
      dependent.Set(col::PDEP_PATLIMIT, policy.patLimit == 0 ? 0 : rng.Between(0, policy.patLimit));
      dependent.Set(col::PDEP_PATDEDUCT, policy.patDeduct);
      dependent.Set(col::PDEP_LIMSTART, coverage.startDate);
      int slot = 0;
      int line = 0;
      for (int category = 0; category < 7; ++category) {
        if (plan.percent[category] == 0) continue;
        char code[32];
        std::snprintf(code, sizeof code, "%02d", category + 1);
        // Slots are reached by adding to the first column, so the numbered columns of each group
        // must stay next to each other and in order.
        dependent.SetAt(static_cast<size_t>(col::PDEP_CATCODE01) + static_cast<size_t>(slot), code);
        if (rng.Percent(45)) {
          dependent.SetAt(static_cast<size_t>(col::PDEP_CATAMT01) + static_cast<size_t>(slot),
                          rng.Between(20, 800) * 50);
          dependent.SetAt(static_cast<size_t>(col::PDEP_CATSTART01) + static_cast<size_t>(slot), coverage.startDate);
        }
        ++slot;
        ++line;
        if (line <= 10 && rng.Percent(25)) {
          const size_t at = static_cast<size_t>(line - 1);
          dependent.SetAt(static_cast<size_t>(col::PDEP_RGELINE01) + at, line);
          dependent.SetAt(static_cast<size_t>(col::PDEP_RGEAMT01) + at, rng.Between(10, 400) * 50);
          dependent.SetAt(static_cast<size_t>(col::PDEP_RGESTART01) + at, coverage.startDate);
        }
      }
      // A few links were never given an order: the merge then orders them
      // by family role.
      const auto& mine = order[member];
      // The search finds c, because this member passed the same Relation test when the order was
      // built. The place becomes a single digit, the second coverage '2', which works up to nine
      // coverages per person.
      const size_t place = static_cast<size_t>(std::find(mine.begin(), mine.end(), c) - mine.begin());
      if (!rng.Percent(5)) dependent.Set(col::PDEP_ORDER, static_cast<char>('1' + place));
      dependent.Set(col::PDEP_PATID, keys[member].patientId);
      dependent.Set(col::PDEP_FINSID, insuranceId);
      store_.Add(dependent);
    }
  }
}

}  // namespace tessel::sample
