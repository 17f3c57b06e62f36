/*
 * Collects a FROM patient's insurance coverages and puts them in the order in which they count.
 * Reload drives it: LoadEntries copies each dependent link with its insurance, holder, policy and
 * employer, SortByOrder uses the stored order digits, and OrderByFamily works the order out from
 * the family when a digit cannot be used. Renumber then gives the final places that ByOrder looks
 * up. The steps share entries_ and the current records of the chain's lists, so their sequence
 * matters; place_ marks how many entries OrderByFamily has settled.
 */
#include "merge/insurance/coverage_list.h"

#include <array>
#include <set>
#include <utility>

#include "merge/insurance/insurance_queries.h"
#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "platform/util/dates.h"

namespace tessel {

namespace {

// The kinds read while a patient's coverages are collected.
constexpr std::array<Kind, 4> kLockedKinds = {Kind::Patient, Kind::FamilyInsurance, Kind::Employer, Kind::Policy};

bool IsMarried(char marital) { return marital == 'M' || marital == 'C'; }

// Month and day of a long date, the birthday's place in the year.
long Birthday(const Record& holder) { return static_cast<long>(holder.Long(col::PAT_BIRTHDATE) % 10000); }

}  // namespace

// Only a patient with marital status 'S' can be one. At 18 the age alone is enough; from 19 on, or
// when cal_age gives a negative number, PAT_DEPENDENT decides, and anything but 'N' counts as
// dependent.
bool IsDependentChild(const Record& patient, long today) {
  if (patient.Char(col::PAT_MARITAL) != 'S') return false;
  int year = 0;
  int month = 0;
  int day = 0;
  sepldat(patient.Long(col::PAT_BIRTHDATE), &year, &month, &day);
  const int age = cal_age(year, month, day, today);
  return (age >= 0 && age < 19) || patient.Char(col::PAT_DEPENDENT) != 'N';
}

// The named lists stand for the chain's own lists: OrderByFamily has the chain's Account list load
// its members and then reads them through persons_. The handler for refused rows is set here,
// before any row is read.
CoverageList::CoverageList(GenDB& from, RefusedRowHandler refused)
    : chain_(&from),
      persons_(chain_.List(Kind::Patient)),
      policies_(chain_.List(Kind::Policy)),
      insurances_(chain_.List(Kind::FamilyInsurance)),
      dependents_(chain_.List(Kind::Dependent)),
      employerLinks_(chain_.List(Kind::PatientEmployer)),
      employers_(chain_.List(Kind::Employer)) {
  chain_.RefuseRowsOutOfRange(std::move(refused));
}

// Entries beyond the third carry order -1 after Renumber and cannot be found here. With two
// coverages, ByOrder(3) gives null. The pointer is into entries_, so the next Reload makes it
// invalid.
const CoverageEntry* CoverageList::ByOrder(int n) const {
  if (n < 1 || n > 3) return nullptr;
  for (const CoverageEntry& entry : entries_) {
    if (entry.order == n) return &entry;
  }
  return nullptr;
}

// A patient that is not found leaves an empty list and a blank patient_. The record is copied
// because the ordering steps move persons_ to other patients. The lists can be emptied at the end
// since the entries hold copies too.
void CoverageList::Reload(int64_t patientId) {
  entries_.clear();
  dropped_.clear();
  patient_ = Record(Kind::Patient);
  if (const Record* patient = persons_.DBFindRecById(patientId)) {
    patient_ = *patient;
    LoadEntries();
    if (!SortByOrder()) OrderByFamily();
    Renumber();
  }
  for (RecordList* list : {&persons_, &policies_, &insurances_, &dependents_, &employerLinks_, &employers_}) {
    list->DeleteList();
  }
  chain_.List(Kind::Account).DeleteList();
}

// ReadOwnersAhead reads the four columns by position, so their order must stay. The left join
// keeps the row of an insurance whose policy is missing, so that its holder is still read ahead.
SqlQuery CoverageOwnersQuery(const GenDB& from, int64_t patientId) {
  return {from.Prefixed("SELECT PDEP_FINSID, FINS_HOLDERID, FINS_EPOLID, EPOL_EMPID FROM %sPATDEP JOIN %sFAMINS ON "
                        "FINS_ID = PDEP_FINSID LEFT JOIN %sEMPPOL ON EPOL_ID = FINS_EPOLID WHERE PDEP_PATID = ? "
                        "ORDER BY PDEP_ID"),
          {patientId}};
}

// On an engine that reads ahead, the owners of the patient's dependent links
// (each link's family insurance, its holder and policy, the policy's
// employer) come back in two round trips instead of four per link: the
// first finds their ids (CoverageOwnersQuery, which may have come with the
// patient's first reads), the second reads them as LoadEntries then does,
// with what each coverage is read for next (the policy's ranges, the
// insurance's covered persons and their names: the policy note and the
// policy merge read them).
void CoverageList::ReadOwnersAhead() {
  GenDB& from = chain_.db();
  if (!from.ReadsAhead() || dependents_.Count() == 0) return;
  std::set<int64_t> insurances;
  std::vector<SqlQuery> owners;
  for (size_t i = 0; i < dependents_.Count(); ++i) {
    const int64_t insurance = dependents_.At(i).Long(col::PDEP_FINSID);
    // The set lets each insurance through once: two links to insurance 40 queue its reads a single
    // time.
    if (insurance != 0 && insurances.insert(insurance).second) {
      owners.push_back(RecordByIdQuery(from, Kind::FamilyInsurance, insurance));
      if (auto covered = insurances_.MemberQuery(Link::FamilyInsuranceDependents, insurance)) {
        owners.push_back(std::move(*covered));
      }
      owners.push_back(CoveredPersonsQuery(from, insurance));
    }
  }
  const SqlQuery probe = CoverageOwnersQuery(from, patient_.Id());
  if (from.dbOpenQuery(probe.sql, cursor::kCoverage, probe.params)) {
    for (int rc = from.dbFetch(Fetch::First, cursor::kCoverage); rc == 0;
         rc = from.dbFetch(Fetch::Next, cursor::kCoverage)) {
      // The probe reads the links from the database again; rows whose insurance is not among the
      // loaded links are passed over.
      if (insurances.count(from.dbGetLong(1, cursor::kCoverage)) == 0) continue;
      const int64_t holder = from.dbGetLong(2, cursor::kCoverage);
      const int64_t policy = from.dbGetLong(3, cursor::kCoverage);
      const int64_t employer = from.dbGetLong(4, cursor::kCoverage);
      if (holder != 0) owners.push_back(RecordByIdQuery(from, Kind::Patient, holder));
      if (policy != 0) {
        owners.push_back(RecordByIdQuery(from, Kind::Policy, policy));
        if (auto ranges = policies_.MemberQuery(Link::PolicyRanges, policy)) owners.push_back(std::move(*ranges));
      }
      if (employer != 0) owners.push_back(RecordByIdQuery(from, Kind::Employer, employer));
    }
  }
  from.dbCloseQuery(cursor::kCoverage);
  // Only reads are queued here and no entry is made. If the probe cannot be opened, the insurance
  // queries gathered before it are still sent.
  from.dbReadAhead(owners);
}

void CoverageList::LoadEntries() {
  // Works on the current record of persons_, which Reload has just set to the patient.
  if (!persons_.GetMembers(Kind::Dependent, Link::PatientDependentLinks)) return;
  if (!chain_.LockAll(kLockedKinds)) return;
  ReadOwnersAhead();
  for (Record& link : Each(dependents_)) {
    CoverageEntry entry;
    entry.link = link;
    const char* missing = nullptr;
    // Each GetOwner starts from the current record of its list, so the insurance has to be found
    // before its holder and policy, and the policy before its employer. The first owner missing in
    // that sequence is the one named in dropped_, and the link makes no entry.
    if (const Record* insurance = dependents_.GetOwner(Kind::FamilyInsurance, Link::FamilyInsuranceDependents)) {
      entry.insurance = *insurance;
      const Record* holder = insurances_.GetOwner(Kind::Patient, Link::HolderFamilyInsurances);
      const Record* policy = insurances_.GetOwner(Kind::Policy, Link::PolicyFamilyInsurances);
      if (!holder) {
        missing = Describe(Kind::Patient).name;
      } else if (!policy) {
        missing = Describe(Kind::Policy).name;
      } else {
        entry.holder = *holder;
        entry.policy = *policy;
        if (const Record* employer = policies_.GetOwner(Kind::Employer, Link::EmployerPolicies)) {
          entry.employer = *employer;
        } else {
          missing = Describe(Kind::Employer).name;
        }
      }
    } else {
      missing = Describe(Kind::FamilyInsurance).name;
    }
    if (missing) {
      dropped_.push_back({link.Id(), missing});
      continue;
    }
    // '2' becomes 2, while a blank or a letter becomes -1, which makes SortByOrder give up the
    // stored order for the whole list.
    const char digit = link.Char(col::PDEP_ORDER);
    entry.order = digit >= '0' && digit <= '9' ? digit - '0' : -1;
    entries_.push_back(std::move(entry));
  }
  chain_.FreeAll(kLockedKinds);
}

// The digits are all checked before anything is swapped, so on false the entries are still in the
// order they were loaded. Orders 4, 2, 7 come out as 2, 4, 7; an empty list counts as sorted.
bool CoverageList::SortByOrder() {
  for (const CoverageEntry& entry : entries_) {
    if (entry.order == -1) return false;
  }
  for (size_t i = 0; i < entries_.size(); ++i) {
    for (size_t j = i + 1; j < entries_.size(); ++j) {
      if (entries_[j].order < entries_[i].order) std::swap(entries_[i], entries_[j]);
    }
  }
  return true;
}

// Entries before place_ are settled and not touched. With place_ 1 and holders P, A, S, B, S,
// moving S gives P, S, S, B, A and place_ 3: the swaps do not keep the order of the entries passed
// over. Returns true while unsettled entries remain.
bool CoverageList::MoveHolderToFront(int64_t holderId) {
  for (size_t i = place_; i < entries_.size(); ++i) {
    if (entries_[i].holder.Id() == holderId) std::swap(entries_[place_++], entries_[i]);
  }
  return place_ < entries_.size();
}

// The patient's own coverages come first, then those of relatives as the patient's marital status
// decides, then the rest. Fewer than two entries need no ordering.
void CoverageList::OrderByFamily() {
  const size_t count = entries_.size();
  if (count < 2) return;
  const int64_t patientId = patient_.Id();
  place_ = 0;
  while (place_ < count && entries_[place_].holder.Id() == patientId) ++place_;
  MoveHolderToFront(patientId);
  const size_t own = place_;
  if (own > 1) PreferCurrentEmployer(own);
  if (own == count) return;

  // Earlier steps have moved persons_, so the patient is found again to reach the account. The
  // members are copied out of the list; if the account cannot be loaded, family stays empty and no
  // relative is preferred.
  std::vector<Record> family;
  if (persons_.DBFindRecById(patientId) && persons_.GetOwner(Kind::Account, Link::AccountPatients) &&
      chain_.List(Kind::Account).GetMembers(Kind::Patient, Link::AccountPatients)) {
    for (Record& member : Each(persons_)) family.push_back(member);
  }
  const char sex = patient_.Char(col::PAT_SEX);
  int64_t spouse = 0;
  int64_t formerSpouse = 0;
  for (const Record& member : family) {
    // This also passes over the patient, who is in the family list too. The first fitting member
    // of each status is taken and later ones are ignored.
    if (member.Char(col::PAT_SEX) == sex) continue;
    const char marital = member.Char(col::PAT_MARITAL);
    if (spouse == 0 && IsMarried(marital)) spouse = member.Id();
    if (formerSpouse == 0 && marital == 'D') formerSpouse = member.Id();
  }

  const char marital = patient_.Char(col::PAT_MARITAL);
  if (marital == 'D') {
    // For a divorced patient the former spouse's coverages go before the spouse's; the last line
    // of this method does it the other way round for the remaining patients.
    if (MoveHolderToFront(formerSpouse)) MoveHolderToFront(spouse);
    return;
  }
  if (!IsMarried(marital) && IsDependentChild(patient_, ldate_today())) {
    const size_t start = place_;
    for (const Record& member : family) {
      const char status = member.Char(col::PAT_MARITAL);
      if (IsMarried(status) || status == 'D') MoveHolderToFront(member.Id());
    }
    // Only the coverages of married or divorced members placed just now are sorted; the patient's
    // own stay ahead of them.
    if (place_ - start >= 2) BirthdaySort(start, place_);
    return;
  }
  if (MoveHolderToFront(spouse)) MoveHolderToFront(formerSpouse);
}

// Brings one own coverage through the employer flagged 'Y' to the front. With several flagged
// links the last one whose employer is found wins. Only the first own entries are searched, so a
// relative's coverage cannot be moved ahead.
void CoverageList::PreferCurrentEmployer(size_t own) {
  int64_t preferred = 0;
  if (persons_.DBFindRecById(patient_.Id()) &&
      persons_.GetMembers(Kind::PatientEmployer, Link::PatientEmployerLinks)) {
    for (const Record& link : Each(employerLinks_)) {
      if (link.Char(col::PEMP_FLAG) != 'Y') continue;
      if (const Record* employer = employerLinks_.GetOwner(Kind::Employer, Link::EmployerPatientLinks)) {
        preferred = employer->Id();
      }
    }
  }
  if (preferred == 0) return;
  for (size_t i = 0; i < own; ++i) {
    if (entries_[i].employer.Id() == preferred) {
      std::swap(entries_[0], entries_[i]);
      return;
    }
  }
}

// Sorts the half-open range by month and day of the holder's birth, leaving the year out: 19800315
// counts as 315 and 19751102 as 1102, so the March holder comes first although younger. Equal
// birthdays are not swapped with each other.
void CoverageList::BirthdaySort(size_t from, size_t to) {
  for (size_t i = from; i < to; ++i) {
    for (size_t j = i + 1; j < to; ++j) {
      if (Birthday(entries_[j].holder) < Birthday(entries_[i].holder)) std::swap(entries_[i], entries_[j]);
    }
  }
}

// Replaces the stored orders by places without gaps: sorted orders 2, 4, 7, 9 become 1, 2, 3 and
// -1.
void CoverageList::Renumber() {
  for (size_t i = 0; i < entries_.size(); ++i) entries_[i].order = i < 3 ? static_cast<int>(i) + 1 : -1;
}

}  // namespace tessel
