// The real tessel-sample binary: the folder it writes, that one seed always
// writes the same databases, and how it refuses bad usage.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/db/sqlite_engine.h"
#include "platform/util/paths.h"
#include "platform/util/settings_file.h"
#include "schema/schema.h"
#include "tests/support/temp_dir.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using test::ReadTextFile;
using test::TempDir;

// The adjacent literals join at compile time, so TESSEL_BINARY_DIR has to be a string literal
// macro.
const std::string kBinary = TESSEL_BINARY_DIR "/tools/tessel-sample";

struct RunResult {
  // Stays -1 when the pipe cannot be opened or the shell does not exit normally. No test expects
  // -1, so either case fails the comparison with the wanted exit code.
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

// Runs tessel-sample with `args` (each already quoted for the shell).
RunResult RunSample(const std::string& args) {
  RunResult result;
  // Only the program path is quoted here. `args` goes to the shell as it stands, so one string can
  // carry several arguments, and stderr is sent to the same pipe so that refusal messages can be
  // searched for in `output`.
  const std::string command = "'" + kBinary + "' " + args + " 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  // Reads until end of file before closing the pipe. Stopping earlier could lose output or break
  // the program off in the middle of its writing.
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  // pclose waits for the shell and returns a wait status, not an exit code, hence the two macros:
  // on Linux an exit with 2 arrives as 512.
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Single quotes keep names with spaces in one shell argument. The path itself must not contain a
// single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A failed open is recorded as a test failure and still returns null, so callers assert on the
// pointer before they use it.
std::unique_ptr<SqliteDb> OpenReadOnly(const fs::path& file) {
  std::string error;
  auto db = SqliteDb::Open(file.string(), "", true, &error);
  EXPECT_TRUE(db) << error;
  return db;
}

// The first column of the first row, read through cursor 1. A query that does not open is a test
// failure. No row gives -1, which no COUNT can return. The cursor is closed before returning, so
// two calls may stand in one comparison.
long QueryLong(GenDB& db, const std::string& sql) {
  if (!db.dbOpenQuery(sql, 1)) {
    ADD_FAILURE() << sql << ": " << db.LastError();
    return -1;
  }
  // dbFetch returns 0 when it got a row.
  const long value = db.dbFetch(Fetch::First, 1) == 0 ? static_cast<long>(db.dbGetLong(1, 1)) : -1;
  db.dbCloseQuery(1);
  return value;
}

// Like QueryLong, but a query that fails gives an empty string without a test failure. Callers
// have to check for the empty string themselves, or two failed queries would compare as equal.
std::string QueryText(GenDB& db, const std::string& sql) {
  if (!db.dbOpenQuery(sql, 1)) return "";
  const std::string value = db.dbFetch(Fetch::First, 1) == 0 ? db.dbGetString(1, 256, 1) : "";
  db.dbCloseQuery(1);
  return value;
}

// Searching backwards from position 0 can only match at the very start, so the rest of a large
// file is not scanned.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }
bool EndsWith(const std::string& text, const std::string& end) {
  // The size test comes first because the subtraction is unsigned: with a text shorter than `end`
  // it would wrap round, and compare would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// One sample folder per seed run, written once for all tests.
class SampleFolderTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. It only stores how each run ended; every test
  // asserts the exit code of the folder it reads, so one failed run does not fail tests on the
  // other folders.
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    for (const char* name : {"a", "b", "c", "typos"}) {
      // Folders a and b share seed 7 and must come out equal, and c has seed 8 and must differ.
      const std::string seed = std::string(name) == "c" ? "8" : "7";
      // The typos get more patients, so that every kind of them comes.
      const std::string typos = std::string(name) == "typos" ? "600 --typos" : "200";
      // `typos` follows --patients directly, so it holds the number and, for the last folder, one
      // more option: "--patients 600 --typos".
      const RunResult run = RunSample(Quoted(dir_->path() / name) + " --seed " + seed + " --patients " + typos);
      outputs_[name] = run.output;
      exitCodes_[name] = run.exitCode;
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static fs::path Folder(const std::string& name) { return dir_->path() / name; }

  // Static because GoogleTest makes a new fixture object for each test, and ordinary members would
  // not outlive the first one.
  static TempDir* dir_;
  static std::map<std::string, std::string> outputs_;
  static std::map<std::string, int> exitCodes_;
};

TempDir* SampleFolderTest::dir_ = nullptr;
std::map<std::string, std::string> SampleFolderTest::outputs_;
std::map<std::string, int> SampleFolderTest::exitCodes_;

// Compares whole database files byte for byte, so anything in them that depends on the clock or on
// chance beyond the seed makes this fail.
TEST_F(SampleFolderTest, SameSeedWritesTheSameDatabasesAnotherSeedOthers) {
  for (const char* name : {"a", "b", "c"}) {
    ASSERT_EQ(exitCodes_[name], 0) << outputs_[name];
    EXPECT_NE(outputs_[name].find("FROM 200 patients"), std::string::npos) << outputs_[name];
  }
  for (const char* db : {"from.db", "into.db"}) {
    const std::string a = ReadTextFile((Folder("a") / db).string());
    // Without a lower bound on the size, two empty or hardly filled files would pass as equal.
    ASSERT_GT(a.size(), 100000u) << db;
    // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps the binary contents of both
    // files out of the failure message.
    EXPECT_TRUE(a == ReadTextFile((Folder("b") / db).string())) << db << " differs between two runs with seed 7";
    EXPECT_FALSE(a == ReadTextFile((Folder("c") / db).string())) << db << " is the same for seeds 7 and 8";
  }
}

TEST_F(SampleFolderTest, FolderHoldsSettingsDatabasesAndFileFolders) {
  ASSERT_EQ(exitCodes_["a"], 0) << outputs_["a"];
  const fs::path dir = Folder("a");
  for (const char* file : {"TESSEL.ini", "clinora.ini", "clinora2.ini", "into.db", "from.db"}) {
    EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
  }
  for (const char* folder : {"from/data/patpict", "from/data/Attachments 2.0", "patpict", "Attachments 2.0"}) {
    EXPECT_TRUE(fs::is_directory(dir / folder)) << folder;
  }

  std::string error;
  SettingsFile tessel;
  ASSERT_TRUE(tessel.Load((dir / "TESSEL.ini").string(), &error)) << error;
  // The third argument is the value for a missing key. It differs from the expected value here, so
  // a key that was not written fails.
  EXPECT_EQ(tessel.ReadString("TESSEL", "MergeFromDir", "", 259), "from/");
  EXPECT_EQ(tessel.ReadString("TESSEL", "MergePatients", "", 63), "Y");
  EXPECT_EQ(tessel.ReadString("TESSEL", "ApptAddBooked", "", 63), "Y");
  EXPECT_EQ(tessel.ReadLong("TESSEL", "ApptBookedDate", 0), 20261201);
  SettingsFile into;
  SettingsFile from;
  ASSERT_TRUE(into.Load((dir / "clinora.ini").string(), &error)) << error;
  ASSERT_TRUE(from.Load((dir / "clinora2.ini").string(), &error)) << error;
  EXPECT_EQ(into.ReadString("DATABASE", "Path", "", 259), "into.db");
  EXPECT_EQ(from.ReadString("DATABASE", "Path", "", 259), "from.db");
  // The default is "?" so that a key that is present but empty can be told from a missing one,
  // which would read as "?".
  EXPECT_EQ(from.ReadString("SYSTEM", "DocumentDir", "?", 259), "");
  EXPECT_EQ(into.ReadString("CHARTING", "SelSite1", "", 20), "Main");
  EXPECT_EQ(from.ReadString("CHARTING", "SelSite3", "", 20), "Ortho");

  auto fromDb = OpenReadOnly(dir / "from.db");
  auto intoDb = OpenReadOnly(dir / "into.db");
  ASSERT_TRUE(fromDb && intoDb);
  EXPECT_TRUE(VerifyPracticeSchema(*fromDb, &error)) << error;
  EXPECT_TRUE(VerifyPracticeSchema(*intoDb, &error)) << error;

  // Every FROM producer is mapped; some to INTO producers that exist, some
  // to codes INTO does not have yet. Every mapped chair exists in INTO.
  std::vector<std::pair<std::string, std::string>> lines;
  ASSERT_GT(tessel.ReadSection("PRODMAP", 10000, &lines), 0);
  int existing = 0;
  int fresh = 0;
  for (const auto& [fromCode, intoCode] : lines) {
    EXPECT_EQ(QueryLong(*fromDb, "SELECT COUNT(*) FROM PRODCD WHERE PROD_CODE = '" + fromCode + "'"), 1) << fromCode;
    const long inInto = QueryLong(*intoDb, "SELECT COUNT(*) FROM PRODCD WHERE PROD_CODE = '" + intoCode + "'");
    (inInto == 1 ? existing : fresh) += 1;
  }
  // The loop showed that each line names exactly one FROM producer. Equal counts then show that
  // none is left out, provided no code is listed twice.
  EXPECT_EQ(static_cast<long>(lines.size()), QueryLong(*fromDb, "SELECT COUNT(*) FROM PRODCD"));
  EXPECT_GT(existing, 0);
  EXPECT_GT(fresh, 0);
  // Emptied before it is used again, so that no producer pair is left among the chairs.
  lines.clear();
  ASSERT_GT(tessel.ReadSection("CHAIRMAP", 5000, &lines), 0);
  for (const auto& [fromChair, intoChair] : lines) {
    EXPECT_EQ(QueryLong(*intoDb, "SELECT COUNT(*) FROM CHAIR WHERE CHR_IDNO = " + intoChair), 1) << intoChair;
  }

  // Counters and unit settings as the merge reads them.
  for (GenDB* db : {fromDb.get(), intoDb.get()}) {
    const std::string last = QueryText(*db, "SELECT SYS_LAST_CHART FROM SYSPARM WHERE SYS_ID = 1");
    // The length check also catches a failed query: QueryText would give an empty string on both
    // sides of the next comparison, and they would match.
    EXPECT_EQ(last.size(), 6u);
    EXPECT_EQ(last, QueryText(*db, "SELECT MAX(PAT_CHARTNO) FROM PATIENT"));
    // INTO's claim counter lags behind its last three claims.
    EXPECT_EQ(QueryLong(*db, "SELECT CAST(SYS_LAST_CLMNO AS INTEGER) FROM SYSPARM WHERE SYS_ID = 1") +
                  (db == intoDb.get() ? 3 : 0),
              QueryLong(*db, "SELECT CAST(MAX(PCLM_CLAIMNO) AS INTEGER) FROM PATCLM"));
    // Each account has exactly one guarantor. SQLite gives 1 or 0 for a comparison, so the SUM
    // counts the guarantors: an account with two sums to 2 and is counted here, as is one with
    // none.
    EXPECT_EQ(QueryLong(*db,
                        "SELECT COUNT(*) FROM (SELECT PAT_ACCID FROM PATIENT GROUP BY PAT_ACCID "
                        "HAVING SUM(PAT_GUARANTOR = 'Y') <> 1)"),
              0);
    // Each patient needs a PATIENT2 row that agrees on all three columns. One that differs in the
    // chart number alone drops out of the join and leaves its count below the number of patients.
    EXPECT_EQ(QueryLong(*db,
                        "SELECT COUNT(*) FROM PATIENT p JOIN PATIENT2 c ON c.PATIENT2_AutoDec = p.PAT_P2AUTODEC "
                        "AND c.PATIENT2_VnxId = p.PAT_ID AND c.PATIENT2_ChartId = p.PAT_CHARTNO"),
              QueryLong(*db, "SELECT COUNT(*) FROM PATIENT"));
  }
  // The two practices book in units of different lengths, so that booked
  // appointments move onto INTO's grid.
  int differing = 0;
  for (const char* sql :
       {"SELECT vxst_int_field01 FROM VXSET WHERE VXST_ID = 1", "SELECT vxst_int_field02 FROM VXSET WHERE VXST_ID = 2",
        "SELECT CAST(vxst_a51_field10 AS INTEGER) FROM VXSET WHERE VXST_ID = 2"}) {
    EXPECT_GT(QueryLong(*fromDb, sql), 0) << sql;
    EXPECT_GT(QueryLong(*intoDb, sql), 0) << sql;
    // Adds 1 for each setting that differs. One of the three is enough, so the other two may be
    // equal in both practices.
    differing += QueryLong(*fromDb, sql) != QueryLong(*intoDb, sql);
  }
  EXPECT_GT(differing, 0);
}

TEST_F(SampleFolderTest, FromHoldsEveryKindOfRecordAndAFifthOfItsPatientsAreInInto) {
  ASSERT_EQ(exitCodes_["a"], 0) << outputs_["a"];
  auto fromDb = OpenReadOnly(Folder("a") / "from.db");
  ASSERT_TRUE(fromDb);
  for (const char* table :
       {"ACCOUNT", "PATIENT", "PATEMP",  "FAMINS",   "PATDEP",  "MEDICAL", "PATRCL",   "employr",  "EMPPOL", "POLRGE",
        "PATCLM",  "CLMTRT",  "PATAPT",  "PATOCH",   "PATNOTE", "PATHAPT", "PATTXP",   "TXPTRT",   "TXNOTE", "PATPICT",
        "PRODCD",  "RCLCODE", "ALERTCD", "DMDOC",    "DMTAB",   "INSCO",   "SYSPARM",  "VXSET",    "CHAIR",  "PATIENT2",
        "NOTES2",  "ALERTP2", "ALERTD2", "TREATME2", "GRAPHP2", "PERIOP2", "PROCEDU2", "PROVIDE2", "DETAIL2"}) {
    // An empty table would make later comparisons of that kind of record pass without testing
    // anything.
    EXPECT_GT(QueryLong(*fromDb, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
  }
  // Records that only make sense in the book or in the past.
  EXPECT_GT(QueryLong(*fromDb, "SELECT COUNT(*) FROM PATAPT WHERE PAPT_DATE > 20261201 AND PAPT_STATUS = 'B'"), 0);
  // The other way round from the booked appointments: history may not reach the booking day that
  // TESSEL.ini holds.
  EXPECT_EQ(QueryLong(*fromDb, "SELECT COUNT(*) FROM PATHAPT WHERE PHAP_DATE >= 20261201"), 0);
  // Equal counts mean that no row with status 3 has a TREATME2_VnxId other than 0.
  EXPECT_EQ(QueryLong(*fromDb, "SELECT COUNT(*) FROM TREATME2 WHERE TREATME2_Status = 3"),
            QueryLong(*fromDb, "SELECT COUNT(*) FROM TREATME2 WHERE TREATME2_Status = 3 AND TREATME2_VnxId = 0"));
  EXPECT_GT(QueryLong(*fromDb,
                      "SELECT COUNT(*) FROM PATNOTE n JOIN NOTES2 c ON c.NOTES2_AutoDec = n.PNOT_N2AUTODEC "
                      "AND c.NOTES2_VnxId = n.PNOT_ID"),
            0);
  EXPECT_EQ(QueryLong(*fromDb, "SELECT COUNT(*) FROM PATIENT WHERE PAT_OLDHSCNUM <> ''"), 0);

  // An INTO twin: same sex and birth date, a last name that begins with the
  // FROM one, an empty PAT_OLDHSCNUM.
  ASSERT_TRUE(fromDb->dbExecute("ATTACH DATABASE ? AS into_db", {(Folder("a") / "into.db").string()}))
      << fromDb->LastError();
  // EXISTS counts a FROM patient once, however many INTO patients match. A FROM "Smith" finds an
  // INTO "SMITH-JONES", since case is ignored and the INTO name may go on after the FROM one.
  const long twins = QueryLong(
      *fromDb,
      "SELECT COUNT(*) FROM PATIENT f WHERE EXISTS (SELECT 1 FROM into_db.PATIENT t WHERE t.PAT_SEX = f.PAT_SEX "
      "AND t.PAT_BIRTHDATE = f.PAT_BIRTHDATE AND UPPER(t.PAT_LNAME) LIKE UPPER(f.PAT_LNAME) || '%' "
      "AND t.PAT_OLDHSCNUM = '')");
  // About a fifth; a folder of 200 patients varies by a few families.
  EXPECT_GE(twins, 200 * 10 / 100);
  // For 200 patients the bounds are 20 and 70, on either side of the 40 that an exact fifth would
  // be.
  EXPECT_LE(twins, 200 * 35 / 100);
  // Some twins are spelt differently in INTO.
  EXPECT_GT(QueryLong(*fromDb,
                      "SELECT COUNT(*) FROM PATIENT f JOIN into_db.PATIENT t ON t.PAT_SEX = f.PAT_SEX "
                      "AND t.PAT_BIRTHDATE = f.PAT_BIRTHDATE AND UPPER(t.PAT_LNAME) LIKE UPPER(f.PAT_LNAME) || '%' "
                      "WHERE t.PAT_LNAME <> f.PAT_LNAME OR t.PAT_FNAME <> f.PAT_FNAME OR t.PAT_PNAME <> f.PAT_PNAME"),
            0);
}

// The truth file lies beside the sample folder and is named after it. Each line is checked against
// both databases, so it cannot name patients who do not exist.
TEST_F(SampleFolderTest, BesideTheFolderItSaysWhichFromPatientIsWhichIntoPatient) {
  ASSERT_EQ(exitCodes_["a"], 0) << outputs_["a"];
  const std::string truth = ReadTextFile((dir_->path() / "a-truth.csv").string());
  EXPECT_EQ(truth, ReadTextFile((dir_->path() / "b-truth.csv").string()));
  EXPECT_NE(outputs_["a"].find("a-truth.csv"), std::string::npos) << outputs_["a"];
  ASSERT_EQ(truth.rfind("FROM PAT_ID,INTO PAT_ID,names,contact\n", 0), 0u) << truth.substr(0, 200);

  auto fromDb = OpenReadOnly(Folder("a") / "from.db");
  auto intoDb = OpenReadOnly(Folder("a") / "into.db");
  ASSERT_TRUE(fromDb && intoDb);
  // A closed list: a new label in tessel-sample has to be added here too. Labels may not contain a
  // comma, because the lines below are split at every comma.
  const std::set<std::string> names = {"same", "last name in other case", "married name added", "first name respelt",
                                       "longer first name", "listed by a short form", "birth date day and month swapped",
                                       "birth date one digit off", "birth year one off", "nickname as first name",
                                       "first and last name swapped"};
  const std::set<std::string> contacts = {"same", "new phone", "moved", "nothing shared"};
  std::istringstream lines(truth);
  std::string line;
  // Drops the header, which was already compared above.
  std::getline(lines, line);
  long pairs = 0;
  std::set<std::string> intoIds;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    // getline yields no field after a trailing comma, so "1,2,same," splits into three fields and
    // the size check below rejects it.
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    ASSERT_EQ(f.size(), 4u) << line;
    EXPECT_TRUE(names.count(f[2])) << line;
    EXPECT_TRUE(contacts.count(f[3])) << line;
    // insert reports false in `second` when the id is already in the set, so two FROM patients
    // cannot share one INTO patient.
    EXPECT_TRUE(intoIds.insert(f[1]).second) << "INTO patient named twice: " << line;
    // Sex comes last in the joined text, so that the check below can read it as the final
    // character.
    const std::string person = "PAT_LNAME || '|' || PAT_FNAME || '|' || PAT_PNAME || '|' || PAT_BIRTHDATE || '|' || PAT_SEX";
    const std::string fromPerson = QueryText(*fromDb, "SELECT " + person + " FROM PATIENT WHERE PAT_ID = " + f[0]);
    const std::string intoPerson = QueryText(*intoDb, "SELECT " + person + " FROM PATIENT WHERE PAT_ID = " + f[1]);
    // Has to stop the test here: for an empty text, size() - 1 below would wrap round and substr
    // would throw.
    ASSERT_FALSE(fromPerson.empty()) << line;
    ASSERT_FALSE(intoPerson.empty()) << line;
    EXPECT_EQ(fromPerson.substr(fromPerson.size() - 1), intoPerson.substr(intoPerson.size() - 1)) << line;  // sex
    // Only "same" is compared with the databases in full. For the other labels the test does not
    // check that the difference is of the kind named.
    if (f[2] == "same") {
      EXPECT_EQ(fromPerson, intoPerson) << line;
    }
    ++pairs;
  }
  // As many as the summary counts twins.
  EXPECT_NE(outputs_["a"].find("(" + std::to_string(pairs) + " of them also in FROM)"), std::string::npos)
      << outputs_["a"];
}

// Like a record-linkage set: nobody's sex is known, and every INTO copy
// carries at least one typo or replaced field, which the truth names.
TEST_F(SampleFolderTest, WithTyposNoSexIsKnownAndTheTruthSaysWhatWasTyped) {
  ASSERT_EQ(exitCodes_["typos"], 0) << outputs_["typos"];
  for (const char* db : {"from.db", "into.db"}) {
    auto practice = OpenReadOnly(Folder("typos") / db);
    ASSERT_TRUE(practice);
    // Makes sure there are patients at all, as the count of 0 below would also hold for an empty
    // table.
    EXPECT_GT(QueryLong(*practice, "SELECT COUNT(*) FROM PATIENT"), 0) << db;
    EXPECT_EQ(QueryLong(*practice, "SELECT COUNT(*) FROM PATIENT WHERE PAT_SEX <> 'U'"), 0) << db;
  }
  const std::set<std::string> typed = {"last name typo", "first name typo", "birth date typo",
                                       "birth date digits swapped", "first name replaced", "street typo",
                                       "address replaced", "phone replaced"};
  std::set<std::string> seen;
  std::istringstream lines(ReadTextFile((dir_->path() / "typos-truth.csv").string()));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, ',');) f.push_back(field);
    ASSERT_EQ(f.size(), 4u) << line;
    bool anyTypo = false;
    // A typo can be named in the names column or in the contact column. Kinds outside `typed` are
    // passed over, not failed; the line only needs one that is in it.
    for (const std::string& column : {f[2], f[3]}) {
      for (size_t at = 0; at <= column.size();) {
        // A column can join several kinds with " + ". In "last name typo + street typo" the first
        // find gives 14, so the first kind is characters 0 to 13 and `at` moves to 17. The second
        // find gives npos, which min cuts to the size, 28. Then `at` becomes 31 and the loop ends.
        const size_t end = std::min(column.find(" + ", at), column.size());
        const std::string kind = column.substr(at, end - at);
        if (typed.count(kind)) {
          anyTypo = true;
          seen.insert(kind);
        }
        at = end + 3;
      }
    }
    EXPECT_TRUE(anyTypo) << line;
  }
  // Only members of `typed` get into `seen`, so a failure here means that some kind never came
  // among the 600 patients.
  EXPECT_EQ(seen, typed);
}

// The files named in `sql` (rows of folder and file name) that are on disk,
// and every file under `root` that no row names. A name that would lead out
// of its folder names no file of it.
void CheckFiles(GenDB& db, const std::string& sql, const fs::path& root, long* rows, long* present,
                std::set<fs::path>* named) {
  // ASSERT needs a function that returns void, which is why the results go out through pointers.
  // It leaves only this function, not the calling test. The counts are added to, so one set of
  // variables can serve several calls.
  ASSERT_TRUE(db.dbOpenQuery(sql, 2)) << db.LastError();
  for (int more = db.dbFetch(Fetch::First, 2); more == 0; more = db.dbFetch(Fetch::Next, 2)) {
    // Such a row is left out of both counts and of `named`.
    if (!SafeFileName(db.dbGetString(2, 300, 2))) continue;
    // The photo query gives an empty folder, and `root / "" / name` is simply the file directly
    // under `root`.
    const fs::path file = root / db.dbGetString(1, 64, 2) / db.dbGetString(2, 300, 2);
    // Entered before the check on disk, so `named` also holds files that are gone. The normal form
    // lets the caller look up paths that it gets from a directory walk.
    named->insert(file.lexically_normal());
    ++*rows;
    // A missing file is no failure here; the caller limits how many there may be.
    if (!fs::is_regular_file(file)) continue;
    ++*present;
    const std::string bytes = ReadTextFile(file.string());
    const std::string name = file.filename().string();
    if (EndsWith(name, ".jpg")) {
      // The start and end markers of a JPEG; with both in place the file was not cut short.
      EXPECT_TRUE(StartsWith(bytes, "\xff\xd8") && EndsWith(bytes, "\xff\xd9")) << file;
    } else if (EndsWith(name, ".png")) {
      EXPECT_TRUE(StartsWith(bytes, "\x89PNG\r\n\x1a\n")) << file;
    } else {
      // Any name that does not end in .jpg or .png must belong to a PDF, whatever its extension.
      EXPECT_TRUE(StartsWith(bytes, "%PDF-") && EndsWith(bytes, "%%EOF\n")) << file;
    }
  }
  db.dbCloseQuery(2);
}

TEST_F(SampleFolderTest, DocumentAndPhotoRowsHaveTheirFilesAndNoFileIsUnnamed) {
  ASSERT_EQ(exitCodes_["a"], 0) << outputs_["a"];
  const fs::path dir = Folder("a");
  struct Side {
    const char* db;
    fs::path photos, documents;
  };
  // FROM keeps its files under from/data inside the sample folder, while INTO's folders lie at the
  // top, because the sample folder is also INTO's practice directory.
  for (const Side& side : {Side{"from.db", dir / "from/data/patpict", dir / "from/data/Attachments 2.0"},
                           Side{"into.db", dir / "patpict", dir / "Attachments 2.0"}}) {
    auto db = OpenReadOnly(dir / side.db);
    ASSERT_TRUE(db);
    long rows = 0;
    long present = 0;
    std::set<fs::path> named;
    CheckFiles(*db, "SELECT '', PPIC_FILENAME FROM PATPICT", side.photos, &rows, &present, &named);
    // Documents lie in one subfolder per patient, named by the id, so the id is cast to text to
    // serve as a path part. Rows and files are added to those of the photos.
    CheckFiles(*db, "SELECT CAST(DDOC_PATID AS TEXT), DDOC_FILENAME FROM DMDOC", side.documents, &rows, &present,
               &named);
    ASSERT_GT(rows, 0) << side.db;
    // A few rows name a file that is gone, as in a real practice.
    EXPECT_GE(present * 100, rows * 85) << side.db;
    // INTO also holds the folders an earlier, interrupted merge left for
    // patients it has not got.
    std::set<std::string> patients;
    ASSERT_TRUE(db->dbOpenQuery("SELECT CAST(PAT_ID AS TEXT) FROM PATIENT", 2));
    for (int more = db->dbFetch(Fetch::First, 2); more == 0; more = db->dbFetch(Fetch::Next, 2)) {
      patients.insert(db->dbGetString(1, 64, 2));
    }
    db->dbCloseQuery(2);
    for (const fs::path& root : {side.photos, side.documents}) {
      for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        // The first part of the path below `root`: for a document "12/scan.pdf" it is "12", the
        // patient id.
        const std::string folder = fs::relative(entry.path(), root).begin()->string();
        // The exception is narrow: it covers INTO's documents alone, and there only folders of
        // unknown patients. An unnamed photo, an unnamed FROM file or an extra file in a known
        // patient's folder still fails.
        if (root == side.documents && !patients.count(folder) && side.db == std::string("into.db")) continue;
        EXPECT_TRUE(named.count(entry.path().lexically_normal())) << entry.path();
      }
    }
  }
  // The INTO photo folder holds names the FROM photos have too.
  std::set<std::string> fromNames;
  for (const auto& entry : fs::directory_iterator(dir / "from/data/patpict")) {
    fromNames.insert(entry.path().filename().string());
  }
  long clashes = 0;
  for (const auto& entry : fs::directory_iterator(dir / "patpict")) {
    clashes += fromNames.count(entry.path().filename().string()) ? 1 : 0;
  }
  EXPECT_GT(clashes, 0);
}

// Uses no fixture, so it needs none of the four shared folders.
TEST(SampleUsageTest, RefusesBadUsageAndFoldersInUse) {
  TempDir dir;
  const fs::path used = dir.path() / "used";
  fs::create_directory(used);
  ASSERT_TRUE(test::WriteTextFile((used / "notes.txt").string(), "mine"));

  struct Case {
    std::string args;
    int exitCode;
    std::string message;
  };
  // Usage errors exit with 2; a folder or connection that is refused exits with 1. "--patients 10"
  // alone must still report a missing folder, so the value of an option may not be taken for one.
  // All cases with "x" share one path, which none of them may create.
  const Case cases[] = {
      {"", 2, "no folder given"},
      {"--patients 10", 2, "no folder given"},
      {Quoted(dir.path() / "x") + " --patients abc", 2, "--patients"},
      {Quoted(dir.path() / "x") + " --patients 0", 2, "--patients"},
      {Quoted(dir.path() / "x") + " --seed -3", 2, "--seed"},
      {Quoted(dir.path() / "x") + " --frobnicate", 2, "unknown option"},
      {Quoted(dir.path() / "x") + " --engine postgresql --conninfo-from dbname=f", 2, "--conninfo-into"},
      {Quoted(dir.path() / "x") + " --engine postgresql --conninfo-from 'dbname=f password=x' --conninfo-into dbname=i",
       1, "password"},
      {Quoted(used), 1, "not empty"},
      {Quoted(used / "notes.txt"), 1, "not a folder"},
  };
  for (const Case& c : cases) {
    const RunResult run = RunSample(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.args << "\n" << run.output;
  }
  // Nothing was written: the used folder holds only what it held.
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
  // The truth file is written outside the folder, so looking at the folder alone would miss one
  // left by a refused run.
  EXPECT_FALSE(fs::exists(dir.path() / "x-truth.csv"));
  EXPECT_FALSE(fs::exists(dir.path() / "used-truth.csv"));
  // A default directory_iterator is the end, so the distance is the number of entries: notes.txt
  // and nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(used), fs::directory_iterator()), 1);
  EXPECT_EQ(ReadTextFile((used / "notes.txt").string()), "mine");

  // An empty folder that exists is fine.
  const fs::path empty = dir.path() / "empty";
  // Shows that the refusal above depends on the contents of the folder and not on its existence.
  fs::create_directory(empty);
  const RunResult run = RunSample(Quoted(empty) + " --patients 5");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(fs::is_regular_file(empty / "into.db"));
}

}  // namespace
}  // namespace tessel
