/*
 * Builds one text out of a patient's coverages and stores it as a single note record in INTO.
 * WritePolicyNote passes the coverages that are not in the tables to AppendCoverage, which loads
 * the policy's ranges, the dependent links and the names, then adds a block for each link. The
 * amounts of a link come from BuildCoverageSummary, which does no reading of its own and can be
 * called with records from elsewhere. Reset dates of family, patient, category and range amounts
 * all go through NextReset, so they follow one calculation. The text grows in place, and a part
 * without data simply adds no line.
 */
#include "merge/insurance/policy_note.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "context/current_patients.h"
#include "context/members.h"
#include "context/record_writes.h"
#include "merge/insurance/insurance_queries.h"
#include "platform/db/cursors.h"
#include "platform/util/relation.h"

namespace tessel {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr size_t kCategorySlots = 12;
constexpr size_t kRangeSlots = 10;
constexpr size_t kCategoriesShown = 4;

// An amount in cents as the note prints it: "$25.00   ".
std::string Amount(long cents) {
  char text[64];
  // The padding follows the digits, so a reset date after it lines up for amounts up to eight
  // characters: 123456 cents gives "$1234.56" and one space.
  std::snprintf(text, sizeof text, "$%-8.2f", static_cast<double>(cents) / 100.0);
  return text;
}

// " <date>" for a reset date, "" for none.
std::string ResetText(LDate reset) { return reset > 0 ? " " + ldate_to_str2(reset) : ""; }

// The next reset date of an amount that started on `start`, by the policy's
// benefit year and frequency, with `period` months between resets.
LDate NextReset(LDate start, LDate today, const Record& policy, int64_t period) {
  int year = 0;
  int month = 0;
  int day = 0;
  // The day is split off only because sepldat returns it; the reset calculation gets the year and
  // month.
  sepldat(today, &year, &month, &day);
  ResetInfo info;
  info.start = start;
  info.today_year = year;
  info.today_month = month;
  info.benefit_year = static_cast<int16_t>(policy.Long(col::EPOL_BENYEAR));
  info.period = static_cast<int16_t>(period);
  info.frequency = policy.Char(col::EPOL_FREQ_CAL);
  return GetNextResetDate(info);
}

// The first range row that `matches`, or null.
template <typename Match>
const Record* FirstRange(const std::vector<Record>& ranges, Match matches) {
  for (const Record& range : ranges) {
    // The result points into `ranges`, so it is valid only while that vector is unchanged.
    if (matches(range)) return &range;
  }
  return nullptr;
}

// The local time as "HHMMSS"; "" when it cannot be read.
std::string ClockText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return "";
  char text[16];
  std::snprintf(text, sizeof text, "%02d%02d%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// The name of the patient of each dependent link on family insurance
// `insuranceId` as the note shows it, by link.
std::map<int64_t, std::string> CoveredPersonNames(GenDB& from, int64_t insuranceId) {
  std::map<int64_t, std::string> names;
  const SqlQuery query = CoveredPersonsQuery(from, insuranceId);
  // A failed query gives an empty map: the note then loses its name lines but keeps the amounts.
  if (!from.dbOpenQuery(query.sql, cursor::kCoverage, query.params)) return names;
  for (int rc = from.dbFetch(Fetch::First, cursor::kCoverage); rc == 0;
       rc = from.dbFetch(Fetch::Next, cursor::kCoverage)) {
    // try_emplace keeps the first row of a link, so a link that comes twice keeps its first name.
    names.try_emplace(from.dbGetLong(1, cursor::kCoverage),
                      from.dbGetString(2, 16, cursor::kCoverage) + " " + from.dbGetString(3, 26, cursor::kCoverage));
  }
  from.dbCloseQuery(cursor::kCoverage);
  return names;
}

// One covered person of a coverage: the name line, the deductible and the
// amounts left.
void AppendCoveredPerson(LDate today, const CoverageEntry& coverage, const std::vector<Record>& ranges,
                         const Record& link, const std::map<int64_t, std::string>& names, std::string& text) {
  // A link without a name skips this line only; its deductible and limits are still printed,
  // without a heading.
  if (const auto name = names.find(link.Id()); name != names.end()) {
    text += name->second + ": " + (link.Char(col::PDEP_FLAG) == 'Y' ? "Y" : "N") + " " +
            MkRelationStr(link.Char(col::PDEP_RELATION)) + " " + link.Text(col::PDEP_TEXT) + kLineEnd;
  }
  if (link.Long(col::PDEP_PATDEDUCT) > 0) {
    text += "PAT DED : " + Amount(static_cast<long>(link.Long(col::PDEP_PATDEDUCT))) + kLineEnd;
  }
  CoverageSummary summary;
  // The deductible is added before this return because the summary does not hold it. The summary's
  // family limit is not printed here: AppendCoverage prints it once for the whole coverage, where
  // this function would repeat it for each person.
  if (!BuildCoverageSummary(summary, link, coverage.policy, coverage.insurance, ranges, today)) return;
  if (summary.patientLimit > 0) {
    text += "PAT LIMIT: " + Amount(summary.patientLimit) + ResetText(summary.patientLimitReset) + kLineEnd;
  }
  // Categories come before ranges, both in the same line form.
  for (const auto* amounts : {&summary.categories, &summary.ranges}) {
    for (const CoverageSummary::Amount& amount : *amounts) {
      text += amount.name + " : " + Amount(amount.amount) + ResetText(amount.reset) + kLineEnd;
    }
  }
}

// Coverage number n with its policy, family amounts and covered persons.
void AppendCoverage(MergeContext& ctx, LDate today, size_t n, const CoverageEntry& coverage, std::string& text) {
  const Record& policy = coverage.policy;
  const Record& insurance = coverage.insurance;
  text += "POLICY " + std::to_string(n) + " : " + kLineEnd;
  text += coverage.holder.Text(col::PAT_PNAME) + " " + coverage.holder.Text(col::PAT_LNAME) + kLineEnd;
  text += policy.Text(col::EPOL_EMPNAME) + " (" + policy.Text(col::EPOL_INSURANCE) + ")" + kLineEnd;
  if (!insurance.Text(col::FINS_CERTNO).empty()) text += insurance.Text(col::FINS_CERTNO) + kLineEnd;
  text += policy.Text(col::EPOL_GROUPNO) + " " + policy.Text(col::EPOL_DIVISIONNO) + kLineEnd;
  for (const std::string& extra : {policy.Text(col::EPOL_TEXT1), policy.Text(col::EPOL_TEXT2)}) {
    if (!extra.empty()) text += extra + kLineEnd;
  }
  // Zero and negative amounts count as no amount, so their line is left out.
  const long familyDeductible = static_cast<long>(insurance.Long(col::FINS_FAMDEDUCT));
  if (familyDeductible > 0) text += "FAM DED : " + Amount(familyDeductible) + kLineEnd;
  const long familyLimit = static_cast<long>(insurance.Long(col::FINS_FAMLIMIT));
  if (familyLimit > 0) {
    const LDate reset = NextReset(insurance.Long(col::FINS_STARTDATE), today, policy, policy.Long(col::EPOL_PERIOD));
    text += "FAM LIMIT : " + Amount(familyLimit) + ResetText(reset) + kLineEnd;
  }
  // The policy's ranges, read once for all its covered persons. The policy
  // and the insurance were read with the coverage, and FROM is not written;
  // on an engine that reads ahead, the ranges, links and names came with
  // them (CoverageList).
  std::vector<Record> ranges;
  // When UseRecord fails, `ranges` stays empty: range names are then blank and the policy's own
  // period is used for each reset date.
  if (ctx.FromPolicyInfo.UseRecord(policy)) {
    for (const Record& range : Members(ctx, ctx.FromPolicyInfo, Kind::PolicyRange, Link::PolicyRanges)) {
      ranges.push_back(range);
    }
  }
  if (ctx.FromInsuranceInfo.UseRecord(insurance)) {
    LoadedRecords links = Members(ctx, ctx.FromInsuranceInfo, Kind::Dependent, Link::FamilyInsuranceDependents);
    // Read once for the insurance and looked up by link id, rather than queried again for each
    // covered person.
    const std::map<int64_t, std::string> names = CoveredPersonNames(*ctx.FromDb, insurance.Id());
    for (const Record& link : links) AppendCoveredPerson(today, coverage, ranges, link, names, text);
  }
  text += kLineEnd;
}

}  // namespace

bool BuildCoverageSummary(CoverageSummary& summary, const Record& link, const Record& policy,
                          const Record& insurance, const std::vector<Record>& ranges, LDate today) {
  // Fields are only set and entries only appended, so the caller must pass a fresh summary; one
  // that already held four categories would skip the category loop altogether.
  bool found = false;
  const int64_t policyPeriod = policy.Long(col::EPOL_PERIOD);
  if (link.Long(col::PDEP_PATLIMIT) > 0) {
    summary.patientLimit = static_cast<long>(link.Long(col::PDEP_PATLIMIT));
    summary.patientLimitReset = NextReset(link.Long(col::PDEP_LIMSTART), today, policy, policyPeriod);
    found = true;
  }
  if (insurance.Long(col::FINS_FAMLIMIT) > 0) {
    summary.familyLimit = static_cast<long>(insurance.Long(col::FINS_FAMLIMIT));
    summary.familyLimitReset = NextReset(insurance.Long(col::FINS_STARTDATE), today, policy, policyPeriod);
    found = true;
  }
  // The limit counts the categories kept, not the slots passed. With amounts in slots 0, 2, 5, 7
  // and 9, the loop stops after slot 7 and slot 9 is left out.
  for (size_t slot = 0; slot < kCategorySlots && summary.categories.size() < kCategoriesShown; ++slot) {
    // Slot columns are reached by offset: slot 2 reads the column two after PDEP_CATAMT01. The
    // amount, code and start columns must therefore each stay consecutive and in the same slot
    // order.
    const int64_t amount = link.LongAt(static_cast<size_t>(col::PDEP_CATAMT01) + slot);
    if (amount <= 0) continue;
    CoverageSummary::Amount category;
    category.name = link.TextAt(static_cast<size_t>(col::PDEP_CATCODE01) + slot);
    category.amount = static_cast<long>(amount);
    const int64_t start = link.LongAt(static_cast<size_t>(col::PDEP_CATSTART01) + slot);
    // Without a start date the reset stays 0, which ResetText prints as nothing.
    if (start > 0) {
      // The code must match exactly, upper and lower case included. A row that is found decides
      // the period even if its value is 0; the policy's period is used only when there is no row.
      const Record* row = FirstRange(ranges, [&](const Record& r) { return r.Text(col::PRGE_CATEGORY) == category.name; });
      category.reset = NextReset(start, today, policy, row ? row->Long(col::PRGE_CATPERIOD) : policyPeriod);
    }
    summary.categories.push_back(std::move(category));
    found = true;
  }
  // Unlike the categories, ranges have no limit on how many are shown.
  for (size_t slot = 0; slot < kRangeSlots; ++slot) {
    const int64_t line = link.LongAt(static_cast<size_t>(col::PDEP_RGELINE01) + slot);
    const int64_t amount = link.LongAt(static_cast<size_t>(col::PDEP_RGEAMT01) + slot);
    // A slot needs both values: an amount without a line number has no range to belong to.
    if (line == 0 || amount <= 0) continue;
    CoverageSummary::Amount range;
    range.amount = static_cast<long>(amount);
    const Record* row = FirstRange(ranges, [&](const Record& r) { return r.Long(col::PRGE_LINENO) == line; });
    // A line number without a range row still yields an entry, with a blank name and the policy's
    // period.
    if (row) range.name = row->Text(col::PRGE_NAME);
    const int64_t start = link.LongAt(static_cast<size_t>(col::PDEP_RGESTART01) + slot);
    if (start > 0) range.reset = NextReset(start, today, policy, row ? row->Long(col::PRGE_RGEPERIOD) : policyPeriod);
    summary.ranges.push_back(std::move(range));
    found = true;
  }
  return found;
}

void WritePolicyNote(MergeContext& ctx, bool /*matched*/, const CoverageList& coverages,
                     const std::set<int64_t>& inTables) {
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return;
  // Declared before the lists are used, so that it covers the early return below as well as the
  // normal end.
  EmptiedOnExit lists(ctx.IntoPatNoteInfo, ctx.FromInsuranceInfo, ctx.FromDependentInfo, ctx.FromPolicyInfo,
                      ctx.FromPolRangeInfo);
  // Taken once, so the reset dates and the note's own date agree even when midnight passes
  // meanwhile.
  const LDate today = ldate_today();
  std::string text;
  std::string noted;
  for (size_t i = 0; i < coverages.Count(); ++i) {
    const CoverageEntry& coverage = coverages.At(i);
    if (inTables.count(coverage.link.Id()) != 0) continue;
    // The number is the place in the full list: if the first of three coverages is in the tables,
    // the note starts with "POLICY 2".
    AppendCoverage(ctx, today, i + 1, coverage, text);
    noted += " " + std::to_string(coverage.link.Id());
  }
  // AppendCoverage always writes at least its heading, so the text is empty exactly when no
  // coverage was left to note.
  if (text.empty()) return;

  // Logged before the record is added, so the line also stands when the add fails.
  ctx.WriteLog("*** POLICY NOTE: " + std::to_string(patient->intoId), ctx.PatientPrefix());
  RecordList& notes = ctx.IntoPatNoteInfo;
  notes.InitRec();
  Record& note = notes.Buffer();
  note.Set(col::PNOT_TYPE, "INS");
  note.Set(col::PNOT_DATE, today);
  note.Set(col::PNOT_FIELD1, 1);
  note.Set(col::PNOT_COMMENT, text);
  note.Set(col::PNOT_SHORT, ClockText());
  note.Set(col::PNOT_FLAG2, 'N');
  note.Set(col::PNOT_FIELD3, 2);
  note.Set(col::PNOT_DISPTYPE, 'O');
  // A note that cannot be written names the coverages it would have held.
  (void)AddRecord(ctx, notes, "INS PATDEP" + noted);
  Made(ctx, Kind::PatientNote);
  notes.InitRec();
}

}  // namespace tessel
