/*
 * Does the file work of committed transactions on one worker thread, fed through a locked queue.
 * Hand queues a batch and wakes the worker; Process flushes and removes with the lock let go, then
 * leaves its messages in report_, which Take and Finish empty. One mutex guards the queue, the
 * flags and the report, and one condition variable serves both the worker and a waiting Finish.
 */
#include "merge/committed_files.h"

#include <system_error>
#include <utility>

#include "platform/util/paths.h"

namespace tessel {

CommittedFiles::~CommittedFiles() {
  {
    // Set under the mutex so that the worker cannot miss it between testing its condition and
    // going to sleep. Work ends only on an empty queue, so batches still queued are processed
    // before the join returns.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void CommittedFiles::Hand(std::vector<std::string> flush, std::vector<PendingRemoval> removals,
                          std::vector<std::string> drops) {
  if (!worker_.joinable()) {
    try {
      worker_ = std::thread(&CommittedFiles::Work, this);
    } catch (const std::system_error&) {
      // No thread to be had: the work is done here and now, as it would be
      // beside the merge.
      Batch batch{std::move(flush), std::move(removals), std::move(drops)};
      std::unique_lock lock(mutex_);
      Process(batch, lock);
      return;
    }
  }
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({std::move(flush), std::move(removals), std::move(drops)});
  }
  changed_.notify_all();
}

CommittedFiles::Report CommittedFiles::Take() {
  std::lock_guard lock(mutex_);
  Report taken = std::move(report_);
  report_ = Report{};
  return taken;
}

CommittedFiles::Report CommittedFiles::Finish() {
  {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: Work takes a batch out before processing it, and busy_ covers
    // that time.
    changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
  }
  return Take();
}

void CommittedFiles::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;  // stopping, with nothing left
    Batch batch = std::move(queue_.front());
    queue_.pop_front();
    Process(batch, lock);
  }
}

void CommittedFiles::Process(Batch& batch, std::unique_lock<std::mutex>& lock) {
  // Read while the lock is still held. If batch 2 of 3 fails to flush, batch 1's originals are
  // gone, those of 2 and 3 stay, and only batch 2's error is reported.
  const bool failedBefore = flushFailed_;
  busy_ = true;
  lock.unlock();

  std::string flushError;
  const bool flushed = !failedBefore && FlushFileSystems(batch.flush, &flushError);
  std::vector<LogLine> lines;
  if (flushed) {
    for (const PendingRemoval& removal : batch.removals) {
      std::string error;
      if (!RemoveFile(removal.path, &error)) lines.push_back({removal.prefix, "*** CAN'T REMOVE DOCUMENT : " + error});
    }
    for (const std::string& drop : batch.drops) (void)RemoveFile(drop);  // one left is read again at the next start
  }

  lock.lock();
  busy_ = false;
  if (!flushed && !failedBefore) {
    flushFailed_ = true;
    report_.flushFailure = flushError;
  }
  for (LogLine& line : lines) report_.lines.push_back(std::move(line));
  changed_.notify_all();
}

void HandCommitted(CommittedFiles& files, MergeContext& ctx) {
  PendingCommit& pending = ctx.Pending;
  if (pending.removals.empty() && pending.unflushed.empty() && pending.droppedWhenDurable.empty()) return;
  std::vector<std::string> flush = pending.unflushed;
  if (ctx.IntoDb->Engine() == "sqlite") flush.push_back(ctx.IntoDb->Location());
  // Removals and drops are moved out of ctx.Pending; the unflushed paths were copied and stay
  // there.
  files.Hand(std::move(flush), std::move(pending.removals), std::move(pending.droppedWhenDurable));
}

}  // namespace tessel
