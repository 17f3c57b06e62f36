/*
 * Adds prepared photo and document situations to two practices already written, FROM and INTO.
 * FileCases::Write reads the patients of both, stops if either list is empty or a store has
 * failed, and then builds the cases one after another. The cases share scanned_, which keeps a
 * patient from getting the same scan twice. Rows and files are added separately, so a row can name
 * a file that isn't there. Errors are left on the store they concern and nothing is returned, so
 * the caller has to look at both stores afterwards.
 */
#include "tools/sample/file_cases.h"

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/util/paths.h"
#include "tools/sample/sample_files.h"

namespace tessel::sample {

namespace {

namespace fs = std::filesystem;

// INTO document folders left by an earlier merge, one per id after INTO's
// last patient, and the FROM patients (twice as many, first in the merge's
// order) whose document has the name those folders hold.
constexpr int kLeftFolders = 5;
constexpr const char* kLeftName = "scan.pdf";
// With the plain name, 100 names are taken in all.
constexpr int kNumberedPhotoNames = 99;
// All queries here share this cursor, so each one is closed before the next opens.
constexpr int kCursor = 1;

// Compares by name and birth date and leaves the id out, so a FROM patient can be looked up in a
// map of INTO patients.
struct Person {
  int64_t id = 0;
  std::string lname, fname;
  int64_t birthdate = 0;
  bool operator<(const Person& other) const {
    return std::tie(lname, fname, birthdate) < std::tie(other.lname, other.fname, other.birthdate);
  }
};

class FileCases {
 public:
  FileCases(PracticeStore& from, PracticeStore& into, const PracticeFolders& fromFolders,
            const PracticeFolders& intoFolders, const PracticeRefs& fromRefs, const PracticeRefs& intoRefs)
      : from_(from), into_(into), fromFolders_(fromFolders), intoFolders_(intoFolders), fromRefs_(fromRefs),
        intoRefs_(intoRefs) {}

  void Write() {
    // FROM's patients in the order a merge moves them.
    const std::vector<Person> moved = Read(from_,
                                           "SELECT PAT_ID, PAT_LNAME, PAT_FNAME, PAT_BIRTHDATE FROM %sPATIENT, %sACCOUNT "
                                           "WHERE PAT_ACCID = ACC_ID AND ACC_DELETE_DATE = 0 AND ACC_SKIP = 0 AND "
                                           "PAT_DELETE_DATE <= 0 ORDER BY ACC_ID, PAT_ID");
    const std::vector<Person> intoPatients =
        Read(into_, "SELECT PAT_ID, PAT_LNAME, PAT_FNAME, PAT_BIRTHDATE FROM %sPATIENT ORDER BY PAT_ID");
    // Guards the front() and back() calls below, which need at least one patient on each side.
    if (moved.empty() || intoPatients.empty() || !Ok()) return;

    // INTO was read in id order, so the last entry has the largest id.
    LeftFolders(moved, intoPatients.back().id);
    MatchedTakenNames(moved, intoPatients);
    NamesLeadingOut(moved.front().id);
    PhotoWithoutFreeName(moved, intoPatients.front().id);
  }

 private:
  bool Ok() const { return from_.ok() && into_.ok(); }

  // Returns one entry per row, in the query's order. If the query can't be opened, the failure
  // goes to the store and the list stays empty. The statement must select id, last name, first
  // name and birth date in that order, as the fields are read by number from 1.
  std::vector<Person> Read(PracticeStore& store, const char* sql) {
    std::vector<Person> people;
    GenDB& db = store.db();
    if (!db.dbOpenQuery(db.Prefixed(sql), kCursor)) {
      store.Fail(store.label() + " database: cannot read the patients: " + db.LastError());
      return people;
    }
    for (int rc = db.dbFetch(Fetch::First, kCursor); rc == 0; rc = db.dbFetch(Fetch::Next, kCursor)) {
      Person& person = people.emplace_back();
      person.id = db.dbGetLong(1, kCursor);
      (void)db.dbGetField(2, person.lname, kCursor);
      (void)db.dbGetField(3, person.fname, kCursor);
      person.birthdate = db.dbGetLong(4, kCursor);
    }
    db.dbCloseQuery(kCursor);
    return people;
  }

  // Falls back to the first tab when the name is not found. Tabs and tab ids are matched by
  // position, and there must be at least one id.
  int64_t TabId(const PracticeRefs& refs, std::string_view name) {
    for (size_t i = 0; i < refs.codes->tabs.size(); ++i) {
      if (name == refs.codes->tabs[i].name) return refs.tabIds[i];
    }
    return refs.tabIds.front();
  }

  // Does nothing once the store has failed, so the first error isn't followed by more. The folder
  // is created first, since the path may belong to a patient without one.
  void File(PracticeStore& store, const std::string& path, FileKind kind) {
    if (!store.ok()) return;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::string error;
    if (ec) {
      store.Fail("cannot create the folder of " + path + ": " + ec.message());
    } else if (!WriteSampleFile(path, kind, &error)) {
      store.Fail(error);
    }
  }

  // Adds the row only; the file, if there is to be one, is written by File.
  void Document(PracticeStore& store, int64_t patient, const std::string& name, int64_t tab) {
    Record document(Kind::Document);
    document.Set(col::DDOC_PATID, patient);
    document.Set(col::DDOC_FILENAME, name);
    document.Set(col::DDOC_TABID, tab);
    document.Set(col::DDOC_DATE, 20240610);
    document.Set(col::DDOC_DESC, "Scanned insurance form");
    store.Add(document);
  }

  std::string DocumentPath(const PracticeFolders& folders, int64_t patient, const std::string& name) {
    return JoinPath(JoinPath(folders.documents, std::to_string(patient)), name);
  }

  // A new patient's taken name: the first new INTO patients find their
  // folder holding the name of one of their documents.
  void LeftFolders(const std::vector<Person>& moved, int64_t lastIntoPatient) {
    // With 200 as the last patient id, the folders are 201 to 205.
    for (int k = 1; k <= kLeftFolders; ++k) {
      File(into_, DocumentPath(intoFolders_, lastIntoPatient + k, kLeftName), FileKind::Pdf);
    }
    for (size_t i = 0; i < moved.size() && i < 2 * kLeftFolders; ++i) AddScan(moved[i].id);
  }

  // insert() reports whether the id is new, so a second call for the same patient adds neither row
  // nor file.
  void AddScan(int64_t fromPatient) {
    if (!scanned_.insert(fromPatient).second) return;
    Document(from_, fromPatient, kLeftName, TabId(fromRefs_, "Insurance"));
    File(from_, DocumentPath(fromFolders_, fromPatient, kLeftName), FileKind::Pdf);
  }

  // A matched patient whose INTO folder holds the name and its first number:
  // the document arrives as "2-scan.pdf".
  void MatchedTakenNames(const std::vector<Person>& moved, const std::vector<Person>& intoPatients) {
    std::map<Person, int64_t> intoByName;
    // emplace keeps the first entry for equal keys. Of several INTO patients with the same name
    // and birth date, the one with the lowest id is used.
    for (const Person& person : intoPatients) intoByName.emplace(person, person.id);
    for (const Person& person : moved) {
      const auto twin = intoByName.find(person);
      if (twin == intoByName.end()) continue;
      // Does nothing if the patient was among those LeftFolders has already served.
      AddScan(person.id);
      for (const std::string& name : {std::string(kLeftName), "1-" + std::string(kLeftName)}) {
        Document(into_, twin->second, name, intoRefs_.tabIds.front());
        File(into_, DocumentPath(intoFolders_, twin->second, name), FileKind::Pdf);
      }
      // One matched patient is enough. Without any match, the case is left out.
      return;
    }
  }

  // Stored names that would lead out of their folder (to the working
  // folder's own settings files), and a document that is a link out of the
  // document folder.
  void NamesLeadingOut(int64_t fromPatient) {
    // Only rows are added for these names, and for the photo below; no file is written at the
    // places they point to.
    for (const char* name : {"../../../../TESSEL.ini", "..\\..\\..\\..\\clinora.ini", "C:\\Windows\\win.ini"}) {
      Document(from_, fromPatient, name, TabId(fromRefs_, "Insurance"));
    }
    Record photo(Kind::Photo);
    photo.Set(col::PPIC_PATID, fromPatient);
    photo.Set(col::PPIC_DATE, 20240610);
    photo.Set(col::PPIC_FILENAME, "../../../clinora2.ini");
    photo.Set(col::PPIC_CAPTION, "Profile");
    from_.Add(photo);

    // The file lies beside the document folder. From the link in documents/<id>/, "../.." climbs
    // to that same place, so the relative target below depends on documents being exactly one
    // level above the patient folders.
    const std::string outside = JoinPath(fs::path(fromFolders_.documents).parent_path().string(), "letter.pdf");
    File(from_, outside, FileKind::Pdf);
    const std::string link = DocumentPath(fromFolders_, fromPatient, "letter.pdf");
    std::error_code ec;
    fs::create_directories(fs::path(link).parent_path(), ec);
    // Fails if something already has the link's name, and that is reported as a failure of FROM.
    if (!ec) fs::create_symlink("../../letter.pdf", link, ec);
    if (ec) from_.Fail("cannot link " + link + ": " + ec.message());
    Document(from_, fromPatient, "letter.pdf", TabId(fromRefs_, "Correspondence"));
  }

  // The first FROM photo on disk: INTO holds its name and 1- to 99- of it.
  void PhotoWithoutFreeName(const std::vector<Person>& moved, int64_t intoPatient) {
    GenDB& db = from_.db();
    std::string name;
    // Goes through patients in merge order and their photos in id order, and stops at the first
    // photo that qualifies.
    for (size_t i = 0; i < moved.size() && name.empty(); ++i) {
      if (!db.dbOpenQuery(db.Prefixed("SELECT PPIC_FILENAME FROM %sPATPICT WHERE PPIC_PATID = ? ORDER BY PPIC_ID"),
                          kCursor, {moved[i].id})) {
        from_.Fail("FROM database: cannot read the photos: " + db.LastError());
        return;
      }
      for (int rc = db.dbFetch(Fetch::First, kCursor); rc == 0 && name.empty();
           rc = db.dbFetch(Fetch::Next, kCursor)) {
        std::string candidate;
        (void)db.dbGetField(1, candidate, kCursor);
        // The name is checked before it is joined to the photo folder. The first patient's photos
        // include the "../../../clinora2.ini" row NamesLeadingOut has just added.
        if (SafeFileName(candidate) && FileExists(JoinPath(fromFolders_.photos, candidate))) name = candidate;
      }
      db.dbCloseQuery(kCursor);
    }
    if (name.empty()) return;
    // For "a.jpg" this gives "a.jpg", then "1-a.jpg" up to "99-a.jpg".
    for (int n = 0; n <= kNumberedPhotoNames; ++n) {
      const std::string taken = n == 0 ? name : std::to_string(n) + "-" + name;
      const std::string path = JoinPath(intoFolders_.photos, taken);
      // A name already on disk is taken as it is and gets no further row.
      if (FileExists(path)) continue;
      Record photo(Kind::Photo);
      photo.Set(col::PPIC_PATID, intoPatient);
      photo.Set(col::PPIC_DATE, 20240610);
      photo.Set(col::PPIC_FILENAME, taken);
      photo.Set(col::PPIC_CAPTION, "Copied again and again");
      into_.Add(photo);
      File(into_, path, KindOfFileName(taken));
    }
  }

  PracticeStore& from_;
  PracticeStore& into_;
  const PracticeFolders& fromFolders_;
  const PracticeFolders& intoFolders_;
  const PracticeRefs& fromRefs_;
  const PracticeRefs& intoRefs_;
  // FROM patients who already have the scan.
  std::set<int64_t> scanned_;
};

}  // namespace

void WriteFileCases(PracticeStore& from, PracticeStore& into, const PracticeFolders& fromFolders,
                    const PracticeFolders& intoFolders, const PracticeRefs& fromRefs, const PracticeRefs& intoRefs) {
  FileCases(from, into, fromFolders, intoFolders, fromRefs, intoRefs).Write();
}

}  // namespace tessel::sample
