#pragma once
// A working folder for the shell's tests: TESSEL.ini, clinora.ini and
// clinora2.ini, and two empty practices into.db and from.db, all in one
// temporary folder that is both the working folder and the practice database
// directory. Header-only, so the merge and GUI tests use it too.

#include <memory>
#include <string>

#include "platform/db/gen_db.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {

// A practice settings file for the practice `dbFile` that MakePractice made
// in `dir` (on the engine of this test run), with `extra` appended (more
// sections, e.g. "[CHARTING]\nSelSite1=Main\n").
inline std::string PracticeIni(const TempDir& dir, const std::string& dbFile, const std::string& extra = "") {
  return PracticeDatabaseSection(dir, dbFile) + extra;
}

class WorkFolder {
 public:
  explicit WorkFolder(const std::string& tesselIni = "[TESSEL]\n", const std::string& intoExtra = "",
                      const std::string& fromExtra = "") {
    into = MakePractice(dir, "into.db");
    from = MakePractice(dir, "from.db");
    WriteTextFile(dir.File("TESSEL.ini"), tesselIni);
    WriteTextFile(dir.File("clinora.ini"), PracticeIni(dir, "into.db", intoExtra));
    WriteTextFile(dir.File("clinora2.ini"), PracticeIni(dir, "from.db", fromExtra));
  }

  std::string Path() const { return dir.path().string(); }
  std::string File(const std::string& name) const { return dir.File(name); }
  void Write(const std::string& name, const std::string& text) const { WriteTextFile(dir.File(name), text); }

  TempDir dir;
  // The test's own connections to the two practices, for filling them.
  std::unique_ptr<GenDB> into;
  std::unique_ptr<GenDB> from;
};

// Row `id` of the practice settings table with the two name fields.
inline bool InsertPracticeName(GenDB& db, long id, const std::string& name, const std::string& detail) {
  return db.dbExecute(db.Prefixed("INSERT INTO %sVXSET (VXST_ID, VXST_A51_FIELD01, VXST_A51_FIELD02) VALUES (?, ?, ?)"),
                      {static_cast<int64_t>(id), name, detail});
}

}  // namespace tessel::test
