#pragma once
// Reading a practice's rows back in tests, and making its inserts fail.

#include <string>
#include <utility>
#include <vector>

#include "platform/db/gen_db.h"
#include "platform/records/record.h"

namespace tessel::test {

// Every row of a kind (optionally "WHERE ..." with values), in id order.
std::vector<Record> Rows(GenDB& db, Kind kind, const std::string& where = "", const SqlParams& params = {});
// The single row matching; an invalid Record when there is not exactly one.
Record OneRow(GenDB& db, Kind kind, const std::string& where, const SqlParams& params = {});

// Makes every insert into `table` of `db` whose new row passes `when` (an SQL
// condition on NEW, "TRUE" for all) fail with `message`, on either engine.
void RefuseInserts(GenDB& db, const std::string& table, const std::string& when, const std::string& message);

// Makes every insert into `table` of `db` whose new row passes `when` fail as
// a full disk does: the connection reports itself broken, so the run rolls
// back the account and stops.
void BreakInserts(GenDB& db, const std::string& table, const std::string& when);

// Lets `column` of `table` hold what an older or looser practice may hold
// beyond the schema's type (`postgresType` on the server, e.g. "INTEGER" for
// a SMALLINT or "TEXT" for a VARCHAR(3)); SQLite holds any value already.
void WidenColumn(GenDB& db, const std::string& table, const std::string& column, const std::string& postgresType);

// Every row of every table of `db` (the run journal's included), in id
// order, one line each, without the columns that say when a run happened or
// how often it was resumed (and how it was cut into transactions), and without the clock time an "INS" policy note
// is written at: what two runs that should give the same INTO are compared
// by. Each text of `names` is replaced by its placeholder (a folder, a
// database name), so that practices in different places compare equal.
std::string DumpPractice(GenDB& db, const std::vector<std::pair<std::string, std::string>>& names = {});

// The first line where two dumps differ, for a failure message.
std::string FirstDifference(const std::string& a, const std::string& b);

}  // namespace tessel::test
