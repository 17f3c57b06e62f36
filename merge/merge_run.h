#pragma once
// The state of one merge run that the driver, the account loops and the
// per-patient steps share: the chart-number counter, the family decision of
// the account being merged, and why the run stopped when it did. (The
// chart-number lines wait for their commit in ctx.Pending.)

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "context/merge_context.h"
#include "context/numbers_in_use.h"
#include "merge/committed_files.h"
#include "merge/check/run_reach.h"

namespace tessel {

// What the family loop decided for the account being merged.
struct FamilyDecision {
  // KEEP: the unmatched members join the INTO account of the guarantor's match.
  bool kept = false;
  long intoAccountId = 0;     // the kept INTO account; 0 when not kept
  long guarantorIntoId = 0;   // the INTO match of the family's guarantor; 0 = none
};

// One patient that the account being merged moved to INTO.
struct MovedMember {
  int64_t fromId = 0;
  int64_t intoId = 0;
  bool matched = false;           // merged into an existing INTO patient
  Record patient{Kind::Patient};  // ctx.CurPatient as the patient's transfers saw it
  // The chart patients its chart rows went by (0 = none), once its transfers are done.
  int64_t fromChartPatId = 0;
  int64_t intoChartPatId = 0;
  int64_t intoAccountId = 0;  // the account the INTO patient is filed under
};

// What the account being merged has moved so far, for the work that follows
// its last patient (the account's insurance).
struct AccountMembers {
  std::vector<MovedMember> moved;             // in the order they moved
  std::map<int64_t, int64_t> added;           // FROM id -> INTO id of the members added as new
  std::set<int64_t> linksInTables;            // FROM dependent links copied to INTO as dependent links
};

struct MergeRun {
  explicit MergeRun(MergeContext& context) : ctx(context) {}

  MergeContext& ctx;

  // The chart-number counter (ChartMode 1): the last number handed out.
  long chartCounter = 0;
  // Whether INTO has the SYSPARM row that holds the counter.
  bool counterRowExists = false;
  // The chart numbers in use that NewChartNumber looked up last.
  NumbersSeen chartNumbersSeen;

  FamilyDecision family;
  AccountMembers account;

  // A resumed run: the FROM accounts the run journal names as committed by
  // the run's earlier part; they are not merged again.
  std::set<int64_t> committed;

  // The FROM patients that matching left unmatched, in committed accounts,
  // for the possible-matches review (filled only when it is chosen).
  std::vector<int64_t> unmatched;
  // The chart number each of them got in INTO when it was moved there.
  std::map<int64_t, std::string> chartsInInto;

  // The accounts and patients the run has moved, for the check at its end.
  RunReach reach;

  // Set when the run had to stop (a database failed): what to tell the operator.
  std::string failure;
  // A transaction whose commit failed took these accounts with it: the first
  // of them (0 = none).
  int64_t lostFrom = 0;
  // Committed, but the chart-number lines of this account (and of those after
  // it in its transaction) could not be written.
  int64_t unlistedAccount = 0;
  bool unlistedFollowers = false;
  // The documents of committed accounts could not be flushed to disk, the
  // run's first failure: their FROM files were not removed.
  bool originalsKept = false;

  // Flushes each committed transaction's files and removes the FROM
  // originals of its moved documents, beside the merge.
  CommittedFiles files;
};

// True when either database has failed in a way that must stop the run.
inline bool DatabaseBroken(const MergeContext& ctx) {
  return (ctx.IntoDb && ctx.IntoDb->Broken()) || (ctx.FromDb && ctx.FromDb->Broken());
}

// True when the account being merged cannot be kept: a database failed, or
// a document or photo could not be copied for the disk's reason.
inline bool AccountMustStop(const MergeContext& ctx) { return DatabaseBroken(ctx) || !ctx.FileFailure.empty(); }

// The side that failed and why: a database that broke, else a file copy that
// failed for the disk's reason, else the run log that could not be written,
// else INTO (a commit or counter write that failed).
inline std::string RunFailureReason(const MergeContext& ctx) {
  if (!DatabaseBroken(ctx) && !ctx.FileFailure.empty()) return ctx.FileFailure;
  if (!DatabaseBroken(ctx) && ctx.Log.Failed()) return ctx.Log.Failure();
  const GenDB& failed = !ctx.IntoDb->Broken() && ctx.FromDb->Broken() ? *ctx.FromDb : *ctx.IntoDb;
  return failed.Location() + ": " + failed.LastError();
}

}  // namespace tessel
