/*
 * Lists the FROM patients without a match in INTO, with their possible candidates, and writes the
 * list to a file. The patients come by one of two routes: a merge queues them account by account
 * for after the commit, or RunReview walks the accounts itself and merges nothing. Both routes end
 * in ReviewUnmatched, which makes the list, writes it, logs the result and leaves a message for
 * the operator.
 */
#include "merge/possible_matches_review.h"

#include <map>
#include <memory>
#include <string>

#include "context/members.h"
#include "identity/patient_matching.h"
#include "identity/review/possible_matches.h"
#include "identity/review/possible_matches_file.h"
#include "identity/review/possible_matches_table.h"
#include "merge/account_query.h"

namespace tessel {

namespace {

constexpr const char* kMatchingTitle = "Matching Patients...Please wait...";
constexpr const char* kListTitle = "Finding Possible Matches...Please wait...";

enum class Walk { Done, Cancelled, Failed };

// The FROM patients of the accounts the merge would walk that MatchPatient
// does not find, in walk order.
Walk CollectUnmatched(MergeContext& ctx, Meter& meter, std::vector<int64_t>* unmatched, std::string* failure) {
  GenDB& from = *ctx.FromDb;
  long total = 0;
  if (!OpenAccountQuery(ctx, &total)) {
    *failure = "Cannot read the accounts of " + from.Location() + ": " + from.LastError();
    return Walk::Failed;
  }
  meter.SetTotal(total);
  Walk outcome = Walk::Done;
  // The loop ends on any nonzero fetch result, so a failed read looks like the last row here; the
  // Broken() test after the loop tells them apart.
  for (int row = from.dbFetch(Fetch::First, cursor::kAccounts); row == 0;
       row = from.dbFetch(Fetch::Next, cursor::kAccounts)) {
    const Record* account = ctx.FromAccountInfo.DBFindRecById(from.dbGetLong(1, cursor::kAccounts));
    meter.Increment();
    // Leaves by break, not return, so that the cursor is still closed and the lists emptied below.
    if (meter.Cancelled()) {
      outcome = Walk::Cancelled;
      break;
    }
    if (!account || account->Long(col::ACC_SKIP) != 0) continue;
    // The members are copied before any is matched, so matching starts only when the walk over the
    // account's patients is over, and the copies outlast the DeleteList below.
    std::vector<Record> members;
    for (Record& patient : Members(ctx, ctx.FromAccountInfo, Kind::Patient, Link::AccountPatients)) {
      if (patient.Long(col::PAT_DELETE_DATE) <= 0) members.push_back(patient);
    }
    for (const Record& member : members) {
      // Only a result above 0 counts as a match: 0 and -1 both put the patient on the list.
      if (MatchPatient(ctx, member) <= 0) unmatched->push_back(member.Id());
    }
    ctx.FromPersInfo.DeleteList();
  }
  from.dbCloseQuery(cursor::kAccounts);
  ctx.FromAccountInfo.DeleteList();
  ctx.IntoPersInfo.DeleteList();
  // A cancelled walk stays cancelled even if a database broke too. When both are broken, FROM is
  // the one reported.
  if (outcome == Walk::Done && (from.Broken() || ctx.IntoDb->Broken())) {
    const GenDB& failed = from.Broken() ? from : *ctx.IntoDb;
    *failure = "Cannot read " + failed.Location() + ": " + failed.LastError();
    outcome = Walk::Failed;
  }
  return outcome;
}

// Makes the list of `fromIds` and writes its file; logs what it did. False
// with *message saying why when the list could not be made or written (or
// was cancelled); else *message says how many patients the list holds.
bool ReviewUnmatched(MergeContext& ctx, const std::vector<int64_t>& fromIds,
                     const std::map<int64_t, std::string>& chartsInInto, std::string* message) {
  std::unique_ptr<Meter> meter = ctx.Op.OpenMeter();
  meter->SetTitle(kListTitle);
  meter->SetCounter(0);
  PossibleMatchList list;
  std::string error;
  const ListOutcome outcome = MakePossibleMatches(ctx, fromIds, *meter, &list, &error);
  meter->Close();
  meter.reset();

  if (outcome == ListOutcome::Cancelled) {
    ctx.WriteLog("Possible Matches Cancelled", nullptr);
    *message = "The possible-matches list was cancelled; no list was written.";
    return false;
  }
  // Adds the chart number a patient got in INTO during the merge. RunReview passes an empty map,
  // so there no entry is changed.
  for (PossibleMatch& match : list.matches) {
    const auto moved = chartsInInto.find(match.from.id);
    if (moved != chartsInInto.end()) match.from.chartInInto = moved->second;
  }
  const std::string path = PossibleMatchesPath(ctx.WorkDir, ldate_today());
  // A list that failed is never written, as the || stops before the write; error then holds the
  // reason from whichever step failed.
  if (outcome == ListOutcome::Failed || !WritePossibleMatches(path, list, &error)) {
    ctx.WriteLog("*** POSSIBLE MATCHES NOT WRITTEN : " + error, nullptr);
    *message = "The possible-matches list could not be made: " + error;
    return false;
  }
  // Keeps what follows the last slash: "work/a.txt" gives "a.txt". Without a slash, npos + 1 wraps
  // to 0 and the whole path is kept.
  const std::string file = path.substr(path.find_last_of('/') + 1);
  ctx.Facts.tables.push_back(PossibleMatchesTable(list, file));
  ctx.WriteLog("POSSIBLE MATCHES: " + std::to_string(list.listed) + " OF " + std::to_string(list.reviewed) +
                   " UNMATCHED PATIENTS, " + std::to_string(list.matches.size()) + " CANDIDATES IN " + file,
               nullptr);
  *message = "Possible matches: " + std::to_string(list.listed) + " of " + std::to_string(list.reviewed) +
             " unmatched patients to check in " + file;
  return true;
}

}  // namespace

void NoteUnmatched(MergeRun& run, int64_t fromId) {
  if (!run.ctx.Tasks.review) return;
  // The id is captured by value but run by reference, so run must outlive the queued call.
  run.ctx.Pending.afterCommit.push_back([&run, fromId] { run.unmatched.push_back(fromId); });
}

// Queued like NoteUnmatched, so chartsInInto gains the number only when the queue is run. A second
// note for the same id would replace the first.
void NoteMoved(MergeRun& run, int64_t fromId, const std::string& chart) {
  if (!run.ctx.Tasks.review) return;
  run.ctx.Pending.afterCommit.push_back([&run, fromId, chart] { run.chartsInInto[fromId] = chart; });
}

bool ReviewAfterMerge(MergeRun& run, std::string* problem) {
  MergeContext& ctx = run.ctx;
  // Returns true although no list is made, so *problem carries a message on success as well as on
  // failure.
  if (ctx.MergePatients != 'Y') {
    ctx.WriteLog("*** POSSIBLE MATCHES NOT MADE : patient matching is off (MergePatients)", nullptr);
    *problem = "No possible-matches list: the merge ran without patient matching (MergePatients).";
    return true;
  }
  return ReviewUnmatched(ctx, run.unmatched, run.chartsInInto, problem);
}

TaskOutcome RunReview(MergeContext& ctx) {
  ctx.WriteLog("START Possible Matches", nullptr);
  std::unique_ptr<Meter> meter = ctx.Op.OpenMeter();
  meter->SetTitle(kMatchingTitle);
  meter->SetCounter(0);
  std::vector<int64_t> unmatched;
  std::string message;
  const Walk walk = CollectUnmatched(ctx, *meter, &unmatched, &message);
  meter->Close();
  // The walk's meter is closed and released before ReviewUnmatched opens its own.
  meter.reset();
  TaskOutcome outcome = TaskOutcome::Completed;
  if (walk == Walk::Cancelled) {
    outcome = TaskOutcome::Cancelled;
    ctx.WriteLog("Possible Matches Cancelled", nullptr);
    message = "The possible-matches list was cancelled; no list was written.";
  } else if (walk == Walk::Failed) {
    // Logged before message gets its operator wording on the next line, so the log holds the bare
    // reason.
    ctx.WriteLog("*** POSSIBLE MATCHES NOT WRITTEN : " + message, nullptr);
    message = "The possible-matches list could not be made: " + message;
    outcome = TaskOutcome::Stopped;
  } else if (!ReviewUnmatched(ctx, unmatched, {}, &message)) {  // the message says how it went
    outcome = TaskOutcome::Stopped;
  }
  ctx.WriteLog("END   Possible Matches", nullptr);
  ctx.Op.Tell(message);
  return outcome;
}

}  // namespace tessel
