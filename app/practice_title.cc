#include "app/practice_title.h"

namespace tessel {

namespace {
constexpr int kTitleCursor = 107;
constexpr size_t kFieldSize = 51;  // 50 characters and the terminator
}  // namespace

std::string PracticeTitle(GenDB* db) {
  std::string name;
  std::string detail;
  if (db && db->dbOpenQuery(db->Prefixed("SELECT VXST_A51_FIELD01,VXST_A51_FIELD02 FROM %sVXSET WHERE vxst_id = 2 "),
                            kTitleCursor)) {
    if (db->dbFetch(Fetch::First, kTitleCursor) == 0) {
      name = db->dbGetString(1, kFieldSize, kTitleCursor);
      detail = db->dbGetString(2, kFieldSize, kTitleCursor);
    }
    db->dbCloseQuery(kTitleCursor);
  }
  return name + " - " + detail;
}

}  // namespace tessel
