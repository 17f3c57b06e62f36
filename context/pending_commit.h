#pragma once
// What waits for the INTO transaction that holds the accounts being merged:
// the chart-number lines of their patients, the documents moved with them,
// and the steps that may only follow a commit (removing a moved document
// from FROM once INTO holds its record) or that undo work outside the
// database when the transaction is rolled back (removing a document copied
// into INTO's folder). Nothing here outlives the transaction: the driver runs
// one list or the other and clears all.
//
// The chart-number lines and the moved documents also go into the run
// journal, inside the account's transaction (RunJournal::RecordAccount): a
// resumed run completes the chart-number file from it, and
// `tessel --restore-backup` moves the documents back to FROM. A transfer that
// copies a document into INTO's folder pushes one JournalFile onto `files`
// (FROM path, INTO path; the driver fills in the account) together with the
// FROM file to remove (`removals`) and its afterRollback step that removes
// the copy.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/records/kinds.h"

namespace tessel {

// One line of the chart-number file: the FROM chart number and the INTO one.
struct ChartLine {
  std::string fromChart;
  std::string intoChart;
};

// A document the run moved from FROM's folder into INTO's: removed from
// FROM once its account committed; --restore-backup moves it back. Or a
// photo the run copied into INTO's photo folder (its FROM file stays).
struct JournalFile {
  int64_t fromAccountId = 0;  // filled in by the driver when it records the account
  std::string fromPath{};
  std::string intoPath{};
  Kind kind = Kind::Document;  // Kind::Document or Kind::Photo
};

// A FROM original to remove once its transaction is committed and on disk;
// a removal that fails is logged with `prefix` (the patient's chart number).
struct PendingRemoval {
  std::string path;
  std::string prefix;
};

// A row of INTO this transaction changed in place (RunRows::BeforeChange):
// `before` holds the row as it was before the run (RowImage text) when this
// is the run's first change of a row that was there before it, else "".
struct ChangedRow {
  Kind kind = Kind::Patient;
  int64_t id = 0;
  std::string before{};
};

struct PendingCommit {
  std::vector<ChartLine> chartLines;
  std::vector<JournalFile> files;                    // documents moved, photos copied into INTO's folders
  std::vector<std::function<void()>> afterCommit;    // run in order after the commit
  std::vector<std::function<void()>> afterRollback;  // run in reverse order after a rollback
  // Where files were written outside the database for this transaction (the
  // folders of document and photo copies, of their notes), not yet flushed
  // to disk.
  std::vector<std::string> unflushed;
  // The FROM originals of moved documents, removed once the transaction has
  // committed and its commit and `unflushed` are on disk: a commit alone may
  // not have reached the disk yet.
  std::vector<PendingRemoval> removals;
  // Files of the working folder that only the commit makes unnecessary (the
  // notes of copies the transaction made), filled by afterCommit steps:
  // removed, quietly, once the commit and `unflushed` are on disk.
  std::vector<std::string> droppedWhenDurable;
  // The rows changed in place, for the run journal (RunRows::RecordCommit).
  std::vector<ChangedRow> changed;

  // How far each list had come when an account of a transaction that holds
  // several began: what it added can be taken back alone.
  struct Mark {
    size_t chartLines = 0, files = 0, afterCommit = 0, afterRollback = 0, unflushed = 0, removals = 0, changed = 0;
  };
  Mark Now() const {
    return {chartLines.size(), files.size(), afterCommit.size(), afterRollback.size(), unflushed.size(),
            removals.size(), changed.size()};
  }

  void Clear() {
    chartLines.clear();
    files.clear();
    afterCommit.clear();
    afterRollback.clear();
    unflushed.clear();
    removals.clear();
    droppedWhenDurable.clear();
    changed.clear();
  }
  // Runs what waits for a rollback, newest first, and clears everything.
  void RolledBack() { RolledBackTo(Mark{}); }
  // The transaction went back to `mark` (a savepoint): runs what waits for
  // a rollback of the work since, newest first, and forgets that work.
  void RolledBackTo(const Mark& mark) {
    for (size_t step = afterRollback.size(); step > mark.afterRollback; --step) afterRollback[step - 1]();
    chartLines.resize(mark.chartLines);
    files.resize(mark.files);
    afterCommit.resize(mark.afterCommit);
    afterRollback.resize(mark.afterRollback);
    unflushed.resize(mark.unflushed);
    removals.resize(mark.removals);
    changed.resize(mark.changed);
  }
};

}  // namespace tessel
