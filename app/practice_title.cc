/*
 * Builds a practice's display title from one settings row; a query that fails to open is treated
 * like a missing row, so callers see no error.
 */
#include "app/practice_title.h"
#include "platform/db/cursors.h"

namespace tessel {

namespace {
constexpr size_t kFieldSize = 51;  // 50 characters and the terminator
}  // namespace

std::string PracticeTitle(GenDB* db) {
  std::string name;
  std::string detail;
  if (db && db->dbOpenQuery(db->Prefixed("SELECT VXST_A51_FIELD01,VXST_A51_FIELD02 FROM %sVXSET WHERE vxst_id = 2 "),
                            cursor::kRows)) {
    if (db->dbFetch(Fetch::First, cursor::kRows) == 0) {
      name = db->dbGetString(1, kFieldSize, cursor::kRows);
      detail = db->dbGetString(2, kFieldSize, cursor::kRows);
    }
    // Reached only after a successful open, whether or not a row came.
    db->dbCloseQuery(cursor::kRows);
  }
  return name + " - " + detail;
}

}  // namespace tessel
