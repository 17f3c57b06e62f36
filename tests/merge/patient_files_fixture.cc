/*
 * Lays out a folder tree for each side of the merge below the test's own folder and enters the
 * paths in the merge context, so the run and the test's checks look at the same places. Files and
 * the rows that name them are made by separate helpers, so a test can have a row without its file.
 * PermissionsHold stands apart from the fixture: it changes the capabilities of the calling thread
 * for as long as it lives.
 */
#include "tests/merge/patient_files_fixture.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "transfer/patient_files.h"

namespace tessel::test {

namespace fs = std::filesystem;

FilesTest::FilesTest() {
  Choose({Task::Tier1, Task::Tier2});
  fromDir = dir.File("from") + "/";
  dbDir = dir.File("db");
  ctx().MergeFromDir = fromDir;
  ctx().DbDirectory = dbDir;
  ctx().FromDocumentDir = fromDir + "data/Attachments 2.0/";
  ctx().IntoDocumentDir = dbDir + "/Attachments 2.0/";
  // Both photo folders are worked out from the context, so the directories must be set before
  // these two calls.
  fromPhotos = FromPhotoDir(ctx());
  intoPhotos = IntoPhotoDir(ctx());
  fromDocuments = ctx().FromDocumentDir;
  intoDocuments = ctx().IntoDocumentDir;
  for (const std::string& folder : {fromPhotos, intoPhotos, fromDocuments, intoDocuments}) {
    fs::create_directories(folder);
  }
}

std::string FilesTest::FromPhoto(const std::string& name) const { return fromPhotos + name; }
std::string FilesTest::IntoPhoto(const std::string& name) const { return intoPhotos + name; }

std::string FilesTest::FromDocument(int64_t fromPatient, const std::string& name) const {
  return PatientDocumentDir(fromDocuments, fromPatient) + "/" + name;
}

std::string FilesTest::IntoDocument(int64_t intoPatient, const std::string& name) const {
  return PatientDocumentDir(intoDocuments, intoPatient) + "/" + name;
}

void FilesTest::WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(WriteTextFile(path, text)) << path;
}

std::vector<std::string> FilesTest::FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    // is_directory follows links, so a link to a folder would be left out without the second
    // check. A folder that cannot be opened gives an empty list through ec.
    if (!entry.is_directory(ec) || entry.is_symlink(ec)) files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

int64_t FilesTest::AddPhoto(GenDB& db, int64_t patient, const std::string& name) {
  Record photo(Kind::Photo);
  photo.Set(col::PPIC_PATID, patient);
  photo.Set(col::PPIC_DATE, 20240115);
  photo.Set(col::PPIC_FILENAME, name);
  photo.Set(col::PPIC_CAPTION, "Smile");
  return Insert(db, photo);
}

int64_t FilesTest::AddDocument(GenDB& db, int64_t patient, const std::string& name, int64_t tab, int deleted) {
  Record document(Kind::Document);
  document.Set(col::DDOC_PATID, patient);
  document.Set(col::DDOC_FILENAME, name);
  document.Set(col::DDOC_TABID, tab);
  document.Set(col::DDOC_DATE, 20240115);
  document.Set(col::DDOC_DESC, "Scan");
  document.Set(col::DDOC_ISDELETED, deleted);
  return Insert(db, document);
}

int64_t FilesTest::AddTab(GenDB& db, const std::string& name, int isDefault, const std::string& key) {
  Record tab(Kind::DocumentTab);
  tab.Set(col::DTAB_NAME, name);
  tab.Set(col::DTAB_DEFAULT, isDefault);
  tab.Set(col::DTAB_KEY, key);
  tab.Set(col::DTAB_ORDER, 1);
  return Insert(db, tab);
}

int64_t FilesTest::NextIntoPatientId() {
  const std::vector<Record> patients = Rows(into(), Kind::Patient);
  // Takes the last row for the highest id, say 7, and gives 8. Call it before the run, which adds
  // the patient.
  return patients.empty() ? 1 : patients.back().Id() + 1;
}

namespace {

constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

bool Capabilities(__user_cap_data_struct (&data)[2], bool set) {
  // Version 3 passes the sets as two 32-bit halves, hence the array of two. Pid 0 means the
  // calling thread.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

PermissionsHold::PermissionsHold() {
  __user_cap_data_struct data[2]{};
  // An ordinary user has nothing to drop; dropped_ then stays false and the destructor changes
  // nothing.
  if (!Capabilities(data, false) || (data[0].effective & kOverrides) == 0) return;
  // Only the effective set loses the bits. They stay in the permitted set, which is what lets the
  // destructor raise them again.
  data[0].effective &= ~kOverrides;
  dropped_ = Capabilities(data, true);
  EXPECT_TRUE(dropped_) << "cannot drop the permission overrides";
}

PermissionsHold::~PermissionsHold() {
  if (!dropped_) return;
  __user_cap_data_struct data[2]{};
  // Reads the set anew, so other changes made to it in the meantime are kept.
  if (Capabilities(data, false)) {
    data[0].effective |= kOverrides;
    (void)Capabilities(data, true);
  }
}

}  // namespace tessel::test
