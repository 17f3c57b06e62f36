/*
 * Gives some plan holders further family insurances of their own and leaves a few dependent links
 * whose insurance id is only counted up here. Write goes through the family's coverages first and
 * its insured members second, and hands each row straight to the store. Both loops index `keys` by
 * member position, so it must be in member order and as long as the member list.
 */
#include "tools/sample/coverage_writer.h"

#include <cstring>
#include <string>

namespace tessel::sample {

namespace {

// The first policy offered through employer `employer`, or -1.
int PolicyOfEmployer(const PracticeCodes& codes, int employer) {
  // Policies name their employer by text, so the index is turned into a name first. It isn't
  // checked: Write filters out negative numbers.
  const char* name = codes.employers[static_cast<size_t>(employer)].name;
  for (size_t i = 0; i < codes.policies.size(); ++i) {
    if (std::strcmp(codes.policies[i].employer, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

CoverageWriter::CoverageWriter(PracticeStore& store, const PracticeRefs& refs, uint64_t seed)
    : store_(store), refs_(refs), rng_(seed ^ 0x5eed0c0e7a9e5ULL) {}

void CoverageWriter::AddOwnCoverage(int64_t holder, size_t policy, long startDate, char order) {
  const PolicyDef& def = refs_.codes->policies[policy];
  Record insurance(Kind::FamilyInsurance);
  insurance.Set(col::FINS_CERTNO, std::to_string(rng_.Between(100000000, 999999999)));
  insurance.Set(col::FINS_FAMLIMIT, def.famLimit);
  insurance.Set(col::FINS_FAMDEDUCT, def.famDeduct);
  insurance.Set(col::FINS_STARTDATE, startDate);
  insurance.Set(col::FINS_HOLDERID, holder);
  insurance.Set(col::FINS_EPOLID, refs_.policyIds[policy]);
  const int64_t insuranceId = store_.Add(insurance);

  Record link(Kind::Dependent);
  link.Set(col::PDEP_TEXT, "00");
  link.Set(col::PDEP_FLAG, 'Y');
  link.Set(col::PDEP_RELATION, 'S');
  // The holder gets half the policy's patient limit in whole numbers: 1500 becomes 750, and 0
  // stays 0.
  link.Set(col::PDEP_PATLIMIT, def.patLimit / 2);
  link.Set(col::PDEP_PATDEDUCT, def.patDeduct);
  link.Set(col::PDEP_LIMSTART, startDate);
  link.Set(col::PDEP_ORDER, order);
  link.Set(col::PDEP_PATID, holder);
  link.Set(col::PDEP_FINSID, insuranceId);
  store_.Add(link);
}

void CoverageWriter::Write(const Family& family, const std::vector<PatientKeys>& keys) {
  const PracticeCodes& codes = *refs_.codes;
  for (const Coverage& coverage : family.coverages) {
    const size_t holder = static_cast<size_t>(coverage.holder);
    const Person& person = family.members[holder];
    const int second = person.otherEmployer < 0 ? -1 : PolicyOfEmployer(codes, person.otherEmployer);
    // The 60 percent draw is made only when a second policy exists. If it fails, the holder still
    // gets the 4 percent chance below.
    if (second >= 0 && rng_.Percent(60)) {
      AddOwnCoverage(keys[holder].patientId, static_cast<size_t>(second), coverage.startDate, '\0');
    } else if (rng_.Percent(4)) {
      // Three more jobs' plans, stored as orders 7 to 9: only three are numbered.
      for (const char order : {'7', '8', '9'}) {
        AddOwnCoverage(keys[holder].patientId, static_cast<size_t>(rng_.Below(codes.policies.size())),
                       coverage.startDate, order);
      }
    }
  }
  for (size_t i = 0; i < family.members.size(); ++i) {
    if (!family.members[i].insured || !rng_.Percent(3)) continue;
    Record link(Kind::Dependent);
    link.Set(col::PDEP_FLAG, 'N');
    link.Set(col::PDEP_RELATION, 'C');
    link.Set(col::PDEP_PATID, keys[i].patientId);
    // Counted up before use, so the first id is 9000001 and no two of these links share one.
    link.Set(col::PDEP_FINSID, ++goneInsurance_);
    store_.Add(link);
  }
}

}  // namespace tessel::sample
