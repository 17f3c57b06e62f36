#pragma once
// Writes a sample practice's rows through the record layer, counting them.
// The first failure is kept and every later write is skipped, so the
// generators read as plain sequences of inserts and the caller checks ok()
// once per family.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/db/gen_db.h"
#include "platform/records/record.h"

namespace tessel::sample {

class PracticeStore {
 public:
  PracticeStore(GenDB& db, std::string label) : db_(db), label_(std::move(label)) {}

  GenDB& db() { return db_; }
  const std::string& label() const { return label_; }

  // Inserts `rec` with a new id, stores the id in it and returns it. 0 when
  // this or an earlier write failed.
  int64_t Add(Record& rec);
  // Runs an UPDATE: "%s" before each table name becomes the table prefix,
  // values go in as bound parameters. Skipped after a failure.
  void Execute(std::string_view sql, const SqlParams& params);
  // Starts, and commits, one transaction over many writes.
  void Begin();
  void Commit();
  // Records a failure that is not the database's (a file that could not be
  // written); later writes are then skipped too.
  void Fail(const std::string& message);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  long rows() const { return rows_; }

 private:
  void NoteDbError(const std::string& what);

  GenDB& db_;
  std::string label_;
  std::string error_;
  long rows_ = 0;
};

}  // namespace tessel::sample
