#pragma once
// What a merge run does to INTO, kept so that it can be taken back exactly:
// in each INTO transaction of the run, the journal gets the hash of every row
// the transaction added or changed as it leaves it, the image of every row
// that was there before the run as it was before the run's first change of
// it, and the largest id and row count of every practice table after it
// (RunJournal::RecordCommitRows). A transfer that changes a row in place
// says so first (BeforeChange); rows added are found by their ids.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "context/pending_commit.h"
#include "context/start_ids.h"
#include "platform/db/gen_db.h"

namespace tessel {

// The largest id and row count of one practice table.
struct TableMark {
  int64_t maxId = 0;
  int64_t rows = 0;
  bool operator==(const TableMark&) const = default;
};
using TableMarks = std::map<Kind, TableMark>;

// As the text ReadTableState gives ("PATIENT=120/118;..."), and back.
std::string EncodeTableMarks(const TableMarks& marks);
TableMarks DecodeTableMarks(const std::string& text);

using RowKey = std::pair<Kind, int64_t>;

class RunRows {
 public:
  // Follows the run `runId` of INTO: the rows above `start` are the run's,
  // `marks` is INTO as it stands now, `imaged` the rows whose image before
  // the run the journal holds already (a resumed run's), `sites` the chart
  // sites written for it. The start is journaled with the first commit.
  void Start(int64_t runId, StartIds start, TableMarks marks, std::set<RowKey> imaged, std::string sites);
  void Stop() { runId_ = 0; }
  bool Following() const { return runId_ != 0; }

  // Before the row `id` of `kind` is changed in place inside the open
  // transaction: notes it in `pending`, with its image when it is the run's
  // first change of a row that was there before the run. False when that
  // row cannot be read (the change must not be made then).
  [[nodiscard]] bool BeforeChange(GenDB& into, PendingCommit& pending, Kind kind, int64_t id);

  // Inside the transaction, just before its commit: journals the rows it
  // added and changed and the tables' marks after it. False with *error.
  [[nodiscard]] bool RecordCommit(GenDB& into, const PendingCommit& pending, std::string* error);
  // After that transaction committed: its marks and images count from now.
  void Committed(const PendingCommit& pending);

 private:
  int64_t runId_ = 0;
  StartIds start_;
  TableMarks marks_;
  TableMarks next_;
  std::set<RowKey> imaged_;
  // The start, not journaled yet.
  bool startPending_ = false;
  std::string sites_;
};

}  // namespace tessel
