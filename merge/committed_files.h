#pragma once
// What a committed transaction still has to do with files: put its copies
// and INTO's own file on disk, then remove the FROM originals of the
// documents it moved. That is waiting for the disk (a flush takes
// milliseconds; a removal may wait until the disk has let the file's blocks
// go), so it runs on a thread of its own while the merge goes on with the
// next transaction.
//
// The work of one transaction is done in the order handed over, after the
// work of the ones before. Once a flush fails, nothing more is removed: the
// documents of that transaction and of every later one stay in FROM as
// well. What the work has to tell (a file it could not remove, a flush that
// failed) waits for Take or Finish, on the merge's own thread, which alone
// writes the run log.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "context/merge_context.h"
#include "context/pending_commit.h"

namespace tessel {

class CommittedFiles {
 public:
  // A line for the run log, with the patient's chart number as its prefix.
  struct LogLine {
    std::string prefix;
    std::string message;
  };
  struct Report {
    std::vector<LogLine> lines;
    std::string flushFailure;  // why the first flush failed; "" when none did
  };

  CommittedFiles() = default;
  CommittedFiles(const CommittedFiles&) = delete;
  CommittedFiles& operator=(const CommittedFiles&) = delete;
  ~CommittedFiles();  // waits for everything handed over

  // One committed transaction: the file systems of `flush` are put on disk,
  // then `removals` are removed, and `drops` (files only the commit made
  // unnecessary) with no word when one cannot be.
  void Hand(std::vector<std::string> flush, std::vector<PendingRemoval> removals,
            std::vector<std::string> drops = {});
  // What the work done so far has to tell, each line and the failure once.
  Report Take();
  // Waits until everything handed over is done; then as Take.
  Report Finish();

 private:
  struct Batch {
    std::vector<std::string> flush;
    std::vector<PendingRemoval> removals;
    std::vector<std::string> drops;
  };
  void Work();
  // Flushes, then removes, with `lock` (on mutex_) let go meanwhile.
  void Process(Batch& batch, std::unique_lock<std::mutex>& lock);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> queue_;
  bool busy_ = false;      // the worker holds a batch taken from the queue
  bool stopping_ = false;  // no more batches come
  bool flushFailed_ = false;  // from then on nothing is removed
  Report report_;
  std::thread worker_;  // started by the first batch
};

// Hands what the transaction of ctx.Pending that has just committed wrote
// outside the database, with its commit (a SQLite INTO's file; the server's
// commits are on its disk already), to `files`: put on disk, and only then
// the FROM originals of its moved documents removed and the files it made
// unnecessary dropped. Hands nothing when it wrote nothing outside.
void HandCommitted(CommittedFiles& files, MergeContext& ctx);

}  // namespace tessel
