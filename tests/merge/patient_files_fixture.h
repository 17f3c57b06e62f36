#pragma once
// A merge with the photo and document folders of both sides in the test's
// folder, and what tests of the file transfers share: writing and reading
// the files, the rows that name them, and permission checks that hold also
// when the tests run as root.

#include <cstdint>
#include <string>
#include <vector>

#include "tests/merge/merge_fixture.h"

namespace tessel::test {

class FilesTest : public MergeTest {
 protected:
  // TIER 1 and TIER 2 chosen; MergeFromDir = <dir>/from/, DbDirectory =
  // <dir>/db, the document folders under both, every folder made.
  FilesTest();

  std::string FromPhoto(const std::string& name) const;
  std::string IntoPhoto(const std::string& name) const;
  std::string FromDocument(int64_t fromPatient, const std::string& name) const;
  std::string IntoDocument(int64_t intoPatient, const std::string& name) const;

  // Writes `text` as the file `path`, making its folders.
  static void WriteFile(const std::string& path, const std::string& text);
  // Every file in the folder and below it (links not followed), as paths
  // relative to it.
  static std::vector<std::string> FilesUnder(const std::string& folder);

  int64_t AddPhoto(GenDB& db, int64_t patient, const std::string& name);
  int64_t AddDocument(GenDB& db, int64_t patient, const std::string& name, int64_t tab, int deleted = 0);
  int64_t AddTab(GenDB& db, const std::string& name, int isDefault = 0, const std::string& key = "");

  // The id the next INTO patient gets.
  int64_t NextIntoPatientId();

  std::string fromDir, dbDir, fromPhotos, intoPhotos, fromDocuments, intoDocuments;
};

// While it lives, file permissions hold for this process also when it runs
// as root (which passes them otherwise): CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH are dropped from its effective set and raised again at
// the end.
class PermissionsHold {
 public:
  PermissionsHold();
  ~PermissionsHold();
  PermissionsHold(const PermissionsHold&) = delete;
  PermissionsHold& operator=(const PermissionsHold&) = delete;

 private:
  bool dropped_ = false;
};

}  // namespace tessel::test
