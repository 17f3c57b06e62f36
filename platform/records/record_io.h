#pragma once
// Moving records between a cursor row or a table and memory.

#include <string>
#include <vector>

#include "platform/db/gen_db.h"
#include "platform/records/record.h"

namespace tessel {

// Fills `rec` (of its kind) from the current row of `cursor`, column n of the
// row going to column n of the record; the row must list the kind's columns
// in order ("SELECT *" or SelectSql()). When `outOfRange` is given, it is set
// to the first number column whose value the record's field cannot hold (the
// field keeps it cut), or to the number of columns when every value fits.
void ReadRecord(GenDB& db, int cursor, Record& rec, size_t* outOfRange = nullptr);

// The record's values in column order, starting at `first` (1 skips the id).
SqlParams RecordValues(const Record& rec, size_t first = 0);

// "SELECT <every column> FROM <prefix><table>" for a kind.
std::string SelectSql(const GenDB& db, Kind kind);

// Reads the row of `kind` whose id is `id` into *out. False when there is no
// such row or the query fails. `outOfRange` as for ReadRecord.
[[nodiscard]] bool LoadRecordById(GenDB& db, Kind kind, int64_t id, Record* out, size_t* outOfRange = nullptr);
// The query LoadRecordById runs, for a caller that reads it ahead (with the
// form that reads several ids at once, on an engine that reads ahead).
SqlQuery RecordByIdQuery(const GenDB& db, Kind kind, int64_t id);
// The rows of `kind` with these ids, for LoadRecordById calls to come: read
// ahead in one round trip on an engine that reads ahead, nothing elsewhere.
void ReadRecordsAhead(GenDB& db, Kind kind, const std::vector<int64_t>& ids);

// Inserts `rec` with a new id (ignoring the id it holds) and stores that id in
// it. False on failure.
[[nodiscard]] bool InsertRecordNew(GenDB& db, Record& rec);

// Rewrites the row with the record's id. False on failure or when no row has
// that id.
[[nodiscard]] bool UpdateRecord(GenDB& db, const Record& rec);

}  // namespace tessel
