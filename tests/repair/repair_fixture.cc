/*
 * Prepares the practices for a repair pass, makes chosen writes fail, and reads back what the pass
 * logged and stored. A test fills the practices, picks the tasks, runs the pass, then looks at the
 * log lines or compares two dumps. The failures are triggers that stay in the database once added,
 * so they go in after the test's own rows and before the pass. Their SQL is pasted together from
 * the arguments, so a message must not contain a single quote.
 */
#include "tests/repair/repair_fixture.h"

namespace tessel::test {

// Clearing first makes a later call replace the earlier choice, which lets a test go from a report
// to a real run on the same context.
void RepairTest::Choose(std::initializer_list<Task> tasks) {
  ctx().Tasks.Clear();
  for (Task task : tasks) ctx().Tasks.Set(task, true);
}

void RepairTest::WriteIni(const std::string& text) { ASSERT_TRUE(WriteTextFile(dir.File("TESSEL.ini"), text)); }

// Chart ids start at "C0" again on each call and so repeat; the returned row id tells the rows
// apart. A count of 0 returns 0.
int64_t RepairTest::AddChartPatients(GenDB& db, int count) {
  int64_t last = 0;
  for (int i = 0; i < count; ++i) {
    Record chart(Kind::ChartPatient);
    chart.Set(col::PATIENT2_ChartId, "C" + std::to_string(i));
    last = Insert(db, chart);
  }
  return last;
}

bool RepairTest::Logged(const std::string& text) const {
  for (const std::string& line : LogLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> RepairTest::LinesStartingWith(std::initializer_list<const char*> starts, size_t first) const {
  const std::vector<std::string> lines = LogLines();
  std::vector<std::string> found;
  for (size_t i = first; i < lines.size(); ++i) {
    // The prefix may be empty: " CHECKING 5" has its blank at position 0 and gives "CHECKING 5",
    // while "I1 NO Treatme2" gives "NO Treatme2". The line is returned with its prefix.
    const size_t blank = lines[i].find(' ');
    const std::string message = blank == std::string::npos ? lines[i] : lines[i].substr(blank + 1);
    for (const char* start : starts) {
      if (message.starts_with(start)) {
        found.push_back(lines[i]);
        break;
      }
    }
  }
  return found;
}

void RepairTest::RefuseUpdates(GenDB& db, const std::string& table, const std::string& when,
                               const std::string& message) {
  // The name comes from the table alone, so a second call for the same table in one database fails
  // on the existing name.
  const std::string name = "refuse_update_" + table;
  if (db.Engine() == "postgresql") {
    ASSERT_TRUE(db.dbExecute("CREATE FUNCTION " + name + "() RETURNS trigger AS $$ BEGIN IF " + when +
                             " THEN RAISE EXCEPTION '" + message + "'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"))
        << db.LastError();
    ASSERT_TRUE(db.dbExecute("CREATE TRIGGER " + name + " BEFORE UPDATE ON " + db.dbTablePrefix() + table +
                             " FOR EACH ROW EXECUTE FUNCTION " + name + "()"))
        << db.LastError();
  } else {
    // ABORT undoes the statement that fired the trigger and leaves the transaction open, so the
    // pass can carry on.
    ASSERT_TRUE(db.dbExecute("CREATE TRIGGER " + name + " BEFORE UPDATE ON " + db.dbTablePrefix() + table + " WHEN " +
                             when + " BEGIN SELECT RAISE(ABORT, '" + message + "'); END"))
        << db.LastError();
  }
}

void RepairTest::FailStorageOn(GenDB& db, const std::string& event, const std::string& table,
                               const std::string& when) {
  const std::string name = "fail_" + event + "_" + table;
  if (db.Engine() == "postgresql") {
    ASSERT_TRUE(db.dbExecute("CREATE FUNCTION " + name + "() RETURNS trigger AS $$ BEGIN IF " + when +
                             " THEN RAISE EXCEPTION 'could not extend file: No space left on device' USING ERRCODE "
                             "= 'disk_full'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"))
        << db.LastError();
    ASSERT_TRUE(db.dbExecute("CREATE TRIGGER " + name + " BEFORE " + event + " ON " + db.dbTablePrefix() + table +
                             " FOR EACH ROW EXECUTE FUNCTION " + name + "()"))
        << db.LastError();
    return;
  }
  // SQLite: the statement writes a row too big for the room the file is given.
  ASSERT_TRUE(db.dbExecute("CREATE TABLE filler (b BLOB)")) << db.LastError();
  // The blob needs at least 16 pages even at SQLite's largest page size of 65536 bytes, twice the
  // 8 spare pages allowed below, so the insert runs out of room.
  ASSERT_TRUE(db.dbExecute("CREATE TRIGGER " + name + " AFTER " + event + " ON " + db.dbTablePrefix() + table + " WHEN " +
                           when + " BEGIN INSERT INTO filler VALUES (randomblob(1000000)); END"))
      << db.LastError();
  constexpr int kCursor = 997;
  // Read after the table and trigger exist, so that their pages are counted and do not use up the
  // spare ones.
  ASSERT_TRUE(db.dbOpenQuery("PRAGMA page_count", kCursor));
  ASSERT_EQ(db.dbFetch(Fetch::First, kCursor), 0);
  const int64_t pages = db.dbGetLong(1, kCursor);
  db.dbCloseQuery(kCursor);
  // SQLite keeps this limit per connection, so the pass has to write through this same `db`. Small
  // writes still fit in the 8 spare pages.
  ASSERT_TRUE(db.dbExecute("PRAGMA max_page_count = " + std::to_string(pages + 8))) << db.LastError();
}

std::vector<Record> RepairTest::Dump(GenDB& db) {
  std::vector<Record> rows;
  for (const TableDesc& table : AllTables()) {
    for (Record& row : Rows(db, table.kind)) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tessel::test
