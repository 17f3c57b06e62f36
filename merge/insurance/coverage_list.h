#pragma once
// The coverages of one FROM patient, in coverage order: the patient's
// dependent links, each with the family insurance it names, that insurance's
// holder and employer policy, and the policy's employer. Both the policy
// merge and the policy note read a patient's insurance through it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/gen_db.h"
#include "platform/records/record_list.h"

namespace tessel {

struct CoverageEntry {
  int order = -1;  // 1, 2 or 3 after ordering; -1 for none
  Record holder{Kind::Patient};
  Record link{Kind::Dependent};
  Record insurance{Kind::FamilyInsurance};
  Record policy{Kind::Policy};
  Record employer{Kind::Employer};
};

// A dependent link that is no coverage: one of its owners is missing.
struct DroppedCoverage {
  int64_t linkId = 0;
  std::string missing;  // the table of the owner that was not found
};

// The owners' ids of FROM patient `patientId`'s dependent links (family
// insurance, holder, policy, employer), which a Reload on an engine that
// reads ahead asks for first: a caller that reads the patient ahead may
// read this with it.
SqlQuery CoverageOwnersQuery(const GenDB& from, int64_t patientId);

class CoverageList {
 public:
  // Reads through lists of its own on `from` (the FROM practice), so no
  // current record of the run's lists moves; a row whose number does not
  // fit its field is handed to `refused` and left out
  // (RecordChain::RefuseRowsOutOfRange). Starts without entries.
  explicit CoverageList(GenDB& from, RefusedRowHandler refused = {});
  CoverageList(const CoverageList&) = delete;
  CoverageList& operator=(const CoverageList&) = delete;

  // Reads and orders the coverages of FROM patient `patientId`:
  //  - every dependent link of the patient whose family insurance, holder,
  //    employer policy and employer are all found (the others are kept in
  //    Dropped());
  //  - in the order the links store (their coverage-order digits), or, when a
  //    link has none, by family: the patient's own coverages first (the one
  //    through the employer flagged 'Y' in front), then by marital status the
  //    spouse's and the former spouse's; a dependent child's through the
  //    parents, the parent whose birthday comes first in the year first;
  //  - numbered 1, 2 and 3, every further coverage -1.
  // A patient that cannot be read has no coverages.
  void Reload(int64_t patientId);

  size_t Count() const { return entries_.size(); }
  // The coverage at place i (0 <= i < Count()).
  const CoverageEntry& At(size_t i) const { return entries_[i]; }
  // The first coverage numbered n (1, 2 or 3); null for any other n or when
  // no coverage has that number.
  const CoverageEntry* ByOrder(int n) const;
  // The patient's dependent links left out by the last Reload.
  const std::vector<DroppedCoverage>& Dropped() const { return dropped_; }

 private:
  void LoadEntries();
  void ReadOwnersAhead();
  bool SortByOrder();
  void OrderByFamily();
  bool MoveHolderToFront(int64_t holderId);
  void PreferCurrentEmployer(size_t own);
  void BirthdaySort(size_t from, size_t to);
  void Renumber();

  RecordChain chain_;
  RecordList& persons_;
  RecordList& policies_;
  RecordList& insurances_;
  RecordList& dependents_;
  RecordList& employerLinks_;
  RecordList& employers_;
  Record patient_{Kind::Patient};
  std::vector<CoverageEntry> entries_;
  std::vector<DroppedCoverage> dropped_;
  size_t place_ = 0;  // the next place OrderByFamily fills
};

// The dependent-child rule of the coverage order: single, and under 19 by the
// birth date (an unknown birth date makes nobody a child) or flagged
// dependent (the flag is anything but 'N'). `today` is a long date.
bool IsDependentChild(const Record& patient, long today);

}  // namespace tessel
