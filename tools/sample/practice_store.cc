/*
 * Passes inserts, updates and transaction calls to the database while error_ is empty; the first
 * failure becomes a message in error_, and from then on these methods return without touching the
 * database.
 */
#include "tools/sample/practice_store.h"

#include "platform/records/record_io.h"

namespace tessel::sample {

void PracticeStore::NoteDbError(const std::string& what) {
  // A later failure must not replace the first message, which names the cause.
  if (!ok()) return;
  error_ = label_ + " database: " + what + ": " + db_.LastError();
}

int64_t PracticeStore::Add(Record& rec) {
  if (!ok()) return 0;
  if (!InsertRecordNew(db_, rec)) {
    NoteDbError(std::string("cannot add a row to ") + rec.table().name);
    return 0;
  }
  ++rows_;
  return rec.Id();
}

void PracticeStore::Execute(std::string_view sql, const SqlParams& params) {
  if (!ok()) return;
  if (!db_.dbExecute(db_.Prefixed(sql), params)) NoteDbError("cannot update");
}

void PracticeStore::Begin() {
  if (ok() && !db_.Begin()) NoteDbError("cannot start a transaction");
}

void PracticeStore::Commit() {
  // After a failure no commit is sent.
  if (ok() && !db_.Commit()) NoteDbError("cannot commit");
}

void PracticeStore::Fail(const std::string& message) {
  if (ok()) error_ = message;
}

}  // namespace tessel::sample
