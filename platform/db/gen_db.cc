/*
 * Gives every engine the same prefix filling, field cutting and test-signal countdown, built on
 * its virtual calls. ArmTestSignal sets the counters, and the hooks around writes, commits and
 * savepoints run them down. AfterRollback clears partsReleased_, so savepoints of an abandoned
 * transaction do not keep the next commit from counting.
 */
#include "platform/db/gen_db.h"

#include <signal.h>

#include "platform/util/text.h"

namespace tessel {

std::string GenDB::Prefixed(std::string_view sql) const {
  std::string out;
  out.reserve(sql.size() + 8 * prefix_.size());
  // Copied a stretch at a time, up to each "%s".
  size_t from = 0;
  for (size_t mark = sql.find("%s"); mark != std::string_view::npos; mark = sql.find("%s", from)) {
    out.append(sql, from, mark - from).append(prefix_);
    from = mark + 2;
  }
  out.append(sql, from);
  return out;
}

char GenDB::dbGetChar(int column, int cursor) {
  std::string text;
  if (!dbGetField(column, text, cursor) || text.empty()) return '\0';
  return text[0];
}

std::string GenDB::dbGetString(int column, size_t size, int cursor) {
  std::string text;
  // Size 0 must leave here, because size - 1 would wrap to a huge limit.
  if (!dbGetField(column, text, cursor) || size == 0) return {};
  return std::string(CutToChars(text, size - 1));
}

void GenDB::ArmTestSignal(long commits, long writes, int signal) {
  killCommits_ = commits > 0 ? commits : 0;
  killWrites_ = writes > 0 ? writes : 0;
  killAfterCommit_ = writes == 0 && commits > 0;
  killSignal_ = signal;
}

void GenDB::BeforeWrite() {
  // Writes before the awaited commit point are not counted: with commits 1 and writes 2, the
  // second write after that commit raises.
  if (killWrites_ <= 0 || killCommits_ > 0) return;
  if (--killWrites_ == 0) ::raise(killSignal_);
}

void GenDB::AfterCommit() {
  // A transaction of released savepoints counted at each of them.
  const bool counted = partsReleased_;
  partsReleased_ = false;
  // Three released savepoints and their commit make three points, not four.
  if (!counted) PassedCommitPoint();
}

void GenDB::AfterSavepointRelease() {
  partsReleased_ = true;
  PassedCommitPoint();
}

void GenDB::PassedCommitPoint() {
  if (killCommits_ > 0) --killCommits_;
  if (killAfterCommit_ && killCommits_ == 0) {
    // Cleared before raising, so a signal the process survives comes only once.
    killAfterCommit_ = false;
    ::raise(killSignal_);
  }
}

bool IsValidTablePrefix(std::string_view prefix) {
  for (char c : prefix) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  // An empty prefix passes too.
  return prefix.size() <= 32;
}

}  // namespace tessel
