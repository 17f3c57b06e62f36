#include "identity/review/possible_matches.h"

#include <algorithm>
#include <span>

#include "identity/review/candidate_search.h"
#include "identity/review/model_evidence.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {

// FROM patients read in one statement.
constexpr size_t kBatch = 64;

MatchSide SideOf(const PatientFacts& facts) {
  return {facts.id, facts.chart, facts.lname, facts.fname, facts.pname, facts.birth, ""};
}

// One field as the list names it: "first name (nickname)".
std::string Named(std::string_view name, std::string_view label) {
  std::string text(name);
  if (!label.empty()) text += " (" + std::string(label) + ")";
  return text;
}

void Append(std::string* list, const std::string& item) {
  if (!list->empty()) *list += "; ";
  *list += item;
}

// The fields with the verdict `wanted`; the contact fields one by one.
std::string FieldsWith(const Comparison& comparison, Verdict wanted) {
  std::string list;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (field == Field::Contact) continue;
    const LevelInfo& level = InfoOf(field).levels[comparison.levels[i]];
    if (level.verdict == wanted) Append(&list, Named(field == Field::NameOrder ? "names" : InfoOf(field).name, level.label));
  }
  const ContactDetail& contact = comparison.contact;
  if (contact.phone == wanted) Append(&list, "phone");
  if (contact.address == wanted) Append(&list, "address");
  if (contact.email == wanted) Append(&list, "e-mail");
  return list;
}

// The candidates of one FROM patient at or above the cut, best first. The
// names are compared only where the other fields leave the cut within reach.
std::vector<PossibleMatch> Scored(const MatchModel& model, const PatientFacts& from,
                                  const std::vector<Record>& candidates) {
  std::vector<PossibleMatch> kept;
  for (const Record& row : candidates) {
    PatientFacts candidate = FactsWithoutNames(row);
    Comparison others;
    others.Set(Field::BirthDate, CompareBirthDates(from.birth, candidate.birth));
    others.Set(Field::Sex, CompareSexes(from.sex, candidate.sex));
    others.Set(Field::Contact, CompareContacts(from, candidate, &others.contact));
    if (model.BestWithAnyNames(others) < model.cut) continue;
    AddNameFacts(row, &candidate);
    PossibleMatch match;
    match.comparison = Compare(from, candidate);
    match.score = model.Score(match.comparison);
    if (match.score < model.cut) continue;
    match.from = SideOf(from);
    match.into = SideOf(candidate);
    kept.push_back(std::move(match));
  }
  std::stable_sort(kept.begin(), kept.end(),
                   [](const PossibleMatch& a, const PossibleMatch& b) { return a.score > b.score; });
  for (size_t i = 0; i < kept.size(); ++i) kept[i].rank = static_cast<int>(i) + 1;
  return kept;
}

// The FROM patients whose ids are `ids` (ascending), read in one statement
// (the columns the search and the comparisons read), in id order (an id without a row is left out). False when the query fails.
bool LoadPatients(GenDB& from, std::span<const int64_t> ids, std::vector<Record>* patients) {
  patients->clear();
  std::string sql = "SELECT " + FactColumns() + " FROM " + from.dbTablePrefix() + "PATIENT WHERE PAT_ID IN (";
  SqlParams params;
  for (size_t i = 0; i < kBatch; ++i) {
    sql += i ? ", ?" : "?";
    if (i < ids.size()) {
      params.emplace_back(ids[i]);
    } else {
      params.emplace_back(std::monostate{});
    }
  }
  sql += ") ORDER BY PAT_ID";
  from.ClearError();
  if (!from.dbOpenQuery(sql, cursor::kCandidates, params)) return false;
  for (int rc = from.dbFetch(Fetch::First, cursor::kCandidates); rc == 0;
       rc = from.dbFetch(Fetch::Next, cursor::kCandidates)) {
    ReadFactColumns(from, cursor::kCandidates, &patients->emplace_back(Kind::Patient));
  }
  from.dbCloseQuery(cursor::kCandidates);
  return from.LastError().empty();
}

}  // namespace

std::string AgreeingFields(const Comparison& comparison) { return FieldsWith(comparison, Verdict::Agrees); }
std::string DifferingFields(const Comparison& comparison) { return FieldsWith(comparison, Verdict::Differs); }

namespace {

ListOutcome MakeList(MergeContext& ctx, const std::vector<int64_t>& fromIds, Meter& meter, PossibleMatchList* list,
                     std::string* error) {
  *list = PossibleMatchList{};
  GenDB& from = *ctx.FromDb;
  GenDB& into = *ctx.IntoDb;
  const LDate today = ldate_today();
  ModelEvidence evidence;
  if (!GatherEvidence(from, into, today, &evidence, error)) return ListOutcome::Failed;
  list->model = EstimateModel(evidence);

  std::vector<int64_t> ids = fromIds;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  meter.SetTotal(static_cast<long>(ids.size()));

  std::vector<std::vector<PossibleMatch>> groups;
  CandidateSearch search(into, today);
  std::vector<std::vector<Record>> candidates;
  std::vector<Record> patients;
  for (size_t at = 0; at < ids.size(); at += kBatch) {
    const std::span<const int64_t> batch(ids.data() + at, std::min(kBatch, ids.size() - at));
    if (!LoadPatients(from, batch, &patients)) {
      *error = "Cannot read the patients of " + from.Location() + ": " + from.LastError();
      return ListOutcome::Failed;
    }
    if (meter.Cancelled()) return ListOutcome::Cancelled;
    if (!search.FindAll(patients, &candidates)) {
      *error = "Cannot read the patients of " + into.Location() + ": " + into.LastError();
      return ListOutcome::Failed;
    }
    size_t next = 0;
    for (const int64_t id : batch) {
      meter.Increment();
      if (meter.Cancelled()) return ListOutcome::Cancelled;
      if (next == patients.size() || patients[next].Id() != id) {
        ctx.WriteLog("*** NOT READ : PATIENT " + std::to_string(id), nullptr);
        continue;
      }
      ++list->reviewed;
      const std::vector<Record>& found = candidates[next];
      // Without candidates there is nothing to compare.
      if (!found.empty()) {
        std::vector<PossibleMatch> kept = Scored(list->model, FactsOf(patients[next]), found);
        if (!kept.empty()) groups.push_back(std::move(kept));
      }
      ++next;
    }
  }

  // Groups are in FROM PAT_ID order already; the stable sort keeps it for ties.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.front().score > b.front().score; });
  list->listed = static_cast<long>(groups.size());
  for (std::vector<PossibleMatch>& group : groups) {
    for (PossibleMatch& match : group) list->matches.push_back(std::move(match));
  }
  return ListOutcome::Made;
}

}  // namespace

ListOutcome MakePossibleMatches(MergeContext& ctx, const std::vector<int64_t>& fromIds, Meter& meter,
                                PossibleMatchList* list, std::string* error) {
  // One transaction that reads only: every read sees the same INTO, and
  // the reads do not each begin and end one of their own. Where writes can
  // go out without waiting (the server), the reads made before any write
  // come together in one round trip, so that is asked for: nothing is
  // written.
  GenDB& into = *ctx.IntoDb;
  const bool snapshot = !into.InTransaction() && into.BeginReading();
  const bool together = snapshot && into.CanDeferWrites();
  if (together) into.DeferWrites(true);
  // The server would plan the long statement of the search anew for every
  // patient (its values leave out branches), which costs ten times running
  // it: one plan serves them all.
  if (snapshot && into.Engine() == "postgresql") (void)into.dbExecute("SET LOCAL plan_cache_mode = force_generic_plan");
  const ListOutcome outcome = MakeList(ctx, fromIds, meter, list, error);
  if (together) into.DeferWrites(false);
  if (snapshot) into.Rollback();
  return outcome;
}

}  // namespace tessel
