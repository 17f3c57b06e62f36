/*
 * Completes and checks document moves named in the run journal, judging from the files themselves
 * whether a move is unfinished. FinishCommittedMoves gathers the leftovers, flushes INTO's files
 * and then removes the FROM names. VerifyMovesFinished removes nothing: it counts the FROM files
 * of one run that still exist and adds at most one problem.
 */
#include "merge/committed_moves.h"

#include "context/run_journal.h"
#include "platform/util/paths.h"

namespace tessel {

namespace {

// The runs whose moves stand: a merge in any of its states.
bool MergeRunState(const std::string& state) {
  return state == kRunRunning || state == kRunCompleted || state == kRunStopped || state == kRunCancelled;
}

}  // namespace

long FinishCommittedMoves(MergeContext& ctx) {
  RunJournal journal(*ctx.IntoDb);
  std::vector<JournalFile> unfinished;
  for (const JournalRun& run : journal.AllRuns()) {
    if (!MergeRunState(run.state)) continue;
    for (JournalFile& file : journal.MovedFiles(run.id)) {
      // The removal below rests on this test: a missing or different INTO file keeps the FROM file
      // off the list.
      if (FileExists(file.fromPath) && SameFileOrContent(file.fromPath, file.intoPath)) {
        unfinished.push_back(std::move(file));
      }
    }
  }
  if (unfinished.empty()) return 0;
  // INTO's record and file must outlast a power loss before FROM's name goes.
  std::vector<std::string> durable;
  for (const JournalFile& file : unfinished) durable.push_back(file.intoPath);
  if (ctx.IntoDb->Engine() == "sqlite") durable.push_back(ctx.IntoDb->Location());
  std::string error;
  if (!FlushFileSystems(durable, &error)) {
    ctx.WriteLog("*** CAN'T FINISH MOVES : " + error, nullptr);
    // Nothing has been removed yet, so a later call finds the same files again.
    return 0;
  }
  long finished = 0;
  for (const JournalFile& file : unfinished) {
    if (RemoveFile(file.fromPath, &error)) {
      ++finished;
      ctx.WriteLog("MOVE FINISHED : " + file.fromPath + " (INTO HOLDS " + file.intoPath + ")", nullptr);
    } else {
      ctx.WriteLog("*** CAN'T REMOVE DOCUMENT : " + error, nullptr);
    }
  }
  return finished;
}

void VerifyMovesFinished(GenDB& into, int64_t runId, Verification* result) {
  constexpr long kExamples = 5;
  RunJournal journal(into);
  long left = 0;
  std::string examples;
  // Removals still queued in CommittedFiles would count as left here, so they have to be finished
  // first.
  for (const JournalFile& file : journal.MovedFiles(runId)) {
    if (!FileExists(file.fromPath)) continue;
    // With 7 files left, the first five are named, the other two only counted, and the list ends
    // in an ellipsis.
    if (++left <= kExamples) examples += (examples.empty() ? "" : ", ") + file.fromPath;
  }
  if (left > 0) {
    result->problems.push_back(std::to_string(left) + " document(s) the run moved into INTO are still in FROM: " +
                               examples + (left > kExamples ? ", ..." : ""));
  }
}

}  // namespace tessel
