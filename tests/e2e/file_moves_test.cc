// The real program moving a sample's documents and photos. A whole merge
// moves every file of the moved patients that can be moved and says why for
// each one it leaves; merges killed at random moments while the documents
// move leave every document in FROM, or in INTO with its record, or in both,
// and never write over a file. On the engine of the test run.
//
// The kills are random: the seed is printed, and TESSEL_KILL_SEED=<seed>
// replays the same kill points (each kill comes after a drawn number of
// document copies; the exact state it catches still depends on the
// machine's speed).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/util/paths.h"
#include "platform/util/settings_file.h"
#include "schema/practice_db.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/sample_run.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kTessel = TesselProgram();
const std::string kSample = SampleProgram();
constexpr int kCursor = 1;
constexpr auto kRunLimit = std::chrono::seconds(120);
// At least this many kills, and more until one lands while the documents
// move (some documents moved, not all), up to kMostKills: under load a kill
// can come before the first move commits or after the last one.
constexpr int kKills = 8;
constexpr int kMostKills = 40;
constexpr const char* kDocuments = "Attachments 2.0";
constexpr const char* kFromDocuments = "from/data/Attachments 2.0";
constexpr const char* kFromPhotos = "from/data/patpict";

// The exit code, or -1 when the process did not exit by itself.
int Wait(pid_t pid, std::chrono::milliseconds limit) {
  const int status = WaitStatus(pid, limit);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> MergeCommand() { return {kTessel, "--batch", "--tasks=tier1,tier2,report", "--yes"}; }

// Rows of `sql` as texts, one vector per row.
std::vector<std::vector<std::string>> Query(GenDB& db, const std::string& sql, int columns) {
  std::vector<std::vector<std::string>> rows;
  if (!db.dbOpenQuery(db.Prefixed(sql), kCursor)) {
    ADD_FAILURE() << sql << ": " << db.LastError();
    return rows;
  }
  for (int rc = db.dbFetch(Fetch::First, kCursor); rc == 0; rc = db.dbFetch(Fetch::Next, kCursor)) {
    std::vector<std::string>& row = rows.emplace_back(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) (void)db.dbGetField(c + 1, row[static_cast<size_t>(c)], kCursor);
  }
  db.dbCloseQuery(kCursor);
  return rows;
}

// Every file under folder/root (links not followed), by its path relative
// to `folder`.
std::map<std::string, std::string> FilesUnder(const std::string& folder, const std::string& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder + "/" + root, ec)) {
    if (entry.is_symlink(ec) || !entry.is_regular_file(ec)) continue;
    files[fs::relative(entry.path(), folder).string()] = ReadTextFile(entry.path().string());
  }
  return files;
}

// A FROM document or photo and the bytes of its file.
struct FromFile {
  std::string chart;    // of its patient
  std::string path;     // relative to the working folder, as the run log names it
  std::string content;  // made unique to the file
};

// The sample before any merge.
struct Pristine {
  std::vector<FromFile> documents;
  std::vector<FromFile> photos;
  std::map<std::string, std::string> intoFiles;  // INTO's document and photo folders
  std::string fromSettings;                      // clinora2.ini
  std::string tesselSettings;                    // TESSEL.ini
};

// Gives every file of the sample's file folders contents of its own (links
// left alone), so that a file found anywhere tells where it came from.
void MakeUnique(const std::string& folder) {
  for (const char* root : {kFromDocuments, kFromPhotos, kDocuments, "patpict"}) {
    for (const auto& [path, content] : FilesUnder(folder, root)) {
      ASSERT_TRUE(WriteTextFile(folder + "/" + path, content + "\n%" + path + "\n")) << path;
    }
  }
}

Pristine ReadPristine(const std::string& folder) {
  Pristine pristine;
  auto from = OpenSide(folder, "clinora2.ini", true);
  if (!from) return pristine;
  std::map<std::string, std::string> chartOf;
  for (const auto& row : Query(*from, "SELECT PAT_ID, PAT_CHARTNO FROM %sPATIENT", 2)) chartOf[row[0]] = row[1];
  auto add = [&](std::vector<FromFile>* files, const std::string& patient, const std::string& path) {
    if (!FileExists(folder + "/" + path)) return;
    files->push_back({chartOf[patient], path, ReadTextFile(folder + "/" + path)});
  };
  for (const auto& row : Query(*from, "SELECT DDOC_PATID, DDOC_FILENAME FROM %sDMDOC WHERE DDOC_ISDELETED = 0", 2)) {
    if (SafeFileName(row[1])) add(&pristine.documents, row[0], std::string(kFromDocuments) + "/" + row[0] + "/" + row[1]);
  }
  for (const auto& row : Query(*from, "SELECT PPIC_PATID, PPIC_FILENAME FROM %sPATPICT", 2)) {
    if (SafeFileName(row[1])) add(&pristine.photos, row[0], std::string(kFromPhotos) + "/" + row[1]);
  }
  for (const char* root : {kDocuments, "patpict"}) pristine.intoFiles.merge(FilesUnder(folder, root));
  pristine.fromSettings = ReadTextFile(folder + "/clinora2.ini");
  pristine.tesselSettings = ReadTextFile(folder + "/TESSEL.ini");
  return pristine;
}

struct Tally {
  long documentsMoved = 0;    // in INTO with their record, gone from FROM
  long documentsInFrom = 0;   // still in FROM (maybe in INTO too)
  long photosCopied = 0;      // of moved patients, in INTO with their record
  long filesWithoutRecord = 0;  // copies in INTO that no record names
};

// Checks a working folder after a run: every document is in FROM or in INTO
// with its record (of the INTO patient its FROM patient went to), every FROM
// photo is where it was, no INTO file and no settings file was written over.
// After a run that completed (`complete`), INTO holds no copy without its
// record and no temporary file, and each file of a moved patient that stayed
// behind has its log line.
Tally CheckFolder(const std::string& folder, const Pristine& pristine, bool complete) {
  Tally tally;
  auto into = OpenSide(folder, "clinora.ini", true);
  if (!into) return tally;
  // Where each FROM chart went: the committed lines of the chart-number file.
  std::multimap<std::string, std::string> intoIdsOf;
  std::map<std::string, std::string> intoIdOfChart;
  for (const auto& row : Query(*into, "SELECT PAT_ID, PAT_CHARTNO FROM %sPATIENT", 2)) intoIdOfChart[row[1]] = row[0];
  std::istringstream lines(ChartFileText(folder));
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma != std::string::npos) intoIdsOf.emplace(line.substr(0, comma), intoIdOfChart[line.substr(comma + 1)]);
  }
  auto wentTo = [&](const std::string& chart, const std::set<std::string>& patients) {
    const auto [first, last] = intoIdsOf.equal_range(chart);
    return std::any_of(first, last, [&](const auto& entry) { return patients.count(entry.second) > 0; });
  };

  // The files INTO's records name, by content: the patients they belong to.
  std::map<std::string, std::set<std::string>> recordsOf;
  std::set<std::string> named;
  for (const auto& row : Query(*into, "SELECT DDOC_PATID, DDOC_FILENAME FROM %sDMDOC WHERE DDOC_ISDELETED = 0", 2)) {
    const std::string path = std::string(kDocuments) + "/" + row[0] + "/" + row[1];
    named.insert(path);
    if (FileExists(folder + "/" + path)) recordsOf[ReadTextFile(folder + "/" + path)].insert(row[0]);
  }
  for (const auto& row : Query(*into, "SELECT PPIC_PATID, PPIC_FILENAME FROM %sPATPICT", 2)) {
    const std::string path = "patpict/" + row[1];
    named.insert(path);
    if (FileExists(folder + "/" + path)) recordsOf[ReadTextFile(folder + "/" + path)].insert(row[0]);
  }
  const std::string log = [&] {
    std::string text;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder + "/TesselLogs", ec)) {
      if (entry.path().extension() == ".log") text += ReadTextFile(entry.path().string());
    }
    return text;
  }();
  auto moved = [&](const std::string& chart) { return intoIdsOf.count(chart) > 0; };

  for (const FromFile& document : pristine.documents) {
    const bool inFrom = ReadTextFile(folder + "/" + document.path) == document.content;
    const auto records = recordsOf.find(document.content);
    const bool inInto = records != recordsOf.end() && wentTo(document.chart, records->second);
    EXPECT_TRUE(inFrom || inInto) << "lost: " << document.path;
    if (inFrom) {
      ++tally.documentsInFrom;
      if (complete && moved(document.chart)) {
        EXPECT_NE(log.find("CAN'T MOVE DOCUMENT : " + document.path + " TO "), std::string::npos)
            << "left without a word: " << document.path;
      }
    } else if (inInto) {
      ++tally.documentsMoved;
    }
  }
  for (const FromFile& photo : pristine.photos) {
    EXPECT_EQ(ReadTextFile(folder + "/" + photo.path), photo.content) << "a FROM photo changed: " << photo.path;
    if (!complete || !moved(photo.chart)) continue;
    const auto records = recordsOf.find(photo.content);
    if (records != recordsOf.end() && wentTo(photo.chart, records->second)) {
      ++tally.photosCopied;
    } else {
      EXPECT_NE(log.find("CAN'T COPY FILE : " + photo.path + " TO "), std::string::npos)
          << "not copied without a word: " << photo.path;
    }
  }

  std::map<std::string, std::string> intoFiles;
  for (const char* root : {kDocuments, "patpict"}) intoFiles.merge(FilesUnder(folder, root));
  for (const auto& [path, content] : pristine.intoFiles) {
    const auto now = intoFiles.find(path);
    EXPECT_TRUE(now != intoFiles.end() && now->second == content) << "written over or removed: " << path;
  }
  for (const auto& [path, content] : intoFiles) {
    if (pristine.intoFiles.count(path) || named.count(path)) continue;
    ++tally.filesWithoutRecord;
    if (complete) ADD_FAILURE() << "a copy without its record: " << path;
  }
  EXPECT_EQ(ReadTextFile(folder + "/clinora2.ini"), pristine.fromSettings);
  EXPECT_EQ(ReadTextFile(folder + "/TESSEL.ini"), pristine.tesselSettings);
  return tally;
}

// Files in INTO's document folders that the sample did not hold.
long NewDocumentFiles(const std::string& folder, const Pristine& pristine) {
  long files = 0;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder + "/" + kDocuments, ec)) {
    if (entry.is_regular_file(ec)) ++files;
  }
  long before = 0;
  for (const auto& [path, content] : pristine.intoFiles) before += path.starts_with(kDocuments) ? 1 : 0;
  return files - before;
}

// True when INTO's journal names a moved document whose FROM file is still
// there (read while the merge runs).
bool CommittedMoveInFrom(const std::string& folder) {
  std::unique_ptr<GenDB> into = OpenSide(folder, "clinora.ini", true);
  if (!into || !into->dbOpenQuery(into->Prefixed("SELECT TFIL_FROMPATH FROM %sTESSEL_FILE ORDER BY TFIL_ID DESC"), kCursor)) {
    return false;
  }
  bool found = false;
  for (int rc = into->dbFetch(Fetch::First, kCursor); rc == 0 && !found; rc = into->dbFetch(Fetch::Next, kCursor)) {
    std::string from;
    (void)into->dbGetField(1, from, kCursor);
    found = fs::exists(fs::path(folder) / from);
  }
  into->dbCloseQuery(kCursor);
  return found;
}

// True when INTO's journal holds the merge as completed: a kill that came
// after that (and before the program ended) left nothing to resume.
bool MergeCompleted(const std::string& folder) {
  std::unique_ptr<GenDB> into = OpenSide(folder, "clinora.ini", true);
  if (!into) return false;
  const auto states = Query(*into, "SELECT TRUN_STATE FROM %sTESSEL_RUN ORDER BY TRUN_ID DESC", 1);
  return !states.empty() && states[0][0] == "completed";
}

// One sample, written once for the tests of this file; on the test server
// its INTO is copied for every run.
class FileMovesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    pristine_ = dir_->File("pristine");
    std::vector<std::string> argv = {kSample, pristine_, "--patients", "300", "--seed", "5"};
    if (PracticesOnPostgres()) {
      fromDb_ = new ScratchDatabase("ENCODING 'UTF8'");
      intoDb_ = new ScratchDatabase("ENCODING 'UTF8'");
      argv.insert(argv.end(), {"--engine", "postgresql", "--conninfo-from", fromDb_->ConnInfo(), "--conninfo-into",
                               intoDb_->ConnInfo()});
    }
    sampleExit_ = Wait(StartProgram(argv, dir_->path().string(), dir_->File("sample.txt")), kRunLimit);
    if (sampleExit_ == 0) MakeUnique(pristine_);
  }
  static void TearDownTestSuite() {
    delete fromDb_;
    delete intoDb_;
    delete dir_;
  }

  void SetUp() override {
    if (!fs::exists(kTessel) || !fs::exists(kSample)) GTEST_SKIP() << "needs " << kTessel << " and " << kSample;
    ASSERT_EQ(sampleExit_, 0) << ReadTextFile(dir_->File("sample.txt"));
  }

  // A fresh copy of the sample folder (and, on the server, of its INTO).
  std::string Copy(const std::string& name) {
    const std::string folder = dir_->File(name);
    fs::copy(pristine_, folder, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    if (intoDb_) {
      copies_.push_back(std::make_unique<ScratchDatabase>("ENCODING 'UTF8'", intoDb_));
      EXPECT_TRUE(copies_.back()->Made()) << copies_.back()->Error();
      SettingsFile ini;
      std::string error;
      EXPECT_TRUE(ini.Load(folder + "/clinora.ini", &error)) << error;
      EXPECT_TRUE(ini.WriteString("DATABASE", "ConnInfo", copies_.back()->ConnInfo(), &error)) << error;
    }
    return folder;
  }

  static TempDir* dir_;
  static std::string pristine_;
  static int sampleExit_;
  static ScratchDatabase* fromDb_;
  static ScratchDatabase* intoDb_;
  std::vector<std::unique_ptr<ScratchDatabase>> copies_;
};

TempDir* FileMovesTest::dir_ = nullptr;
std::string FileMovesTest::pristine_;
int FileMovesTest::sampleExit_ = -1;
ScratchDatabase* FileMovesTest::fromDb_ = nullptr;
ScratchDatabase* FileMovesTest::intoDb_ = nullptr;

TEST_F(FileMovesTest, AWholeMergeMovesEveryFileOfTheMovedPatientsThatCanMoveAndSaysWhyForTheRest) {
  const Pristine pristine = ReadPristine(pristine_);
  ASSERT_GT(pristine.documents.size(), 50u);
  const std::string folder = Copy("whole");
  ASSERT_EQ(Wait(StartProgram(MergeCommand(), folder, folder + "/out.txt"), kRunLimit), 0) << ReadTextFile(folder + "/out.txt");
  EXPECT_NE(ReadTextFile(folder + "/out.txt").find("Merge Completed!"), std::string::npos);

  const Tally tally = CheckFolder(folder, pristine, true);
  EXPECT_GT(tally.documentsMoved, 50);
  EXPECT_GT(tally.photosCopied, 10);
  // The sample's cases, each met.
  std::string log;
  for (const auto& entry : fs::directory_iterator(folder + "/TesselLogs")) {
    if (entry.path().extension() == ".log") log += ReadTextFile(entry.path().string());
  }
  for (const char* expected : {"*** DOCUMENT NAME REFUSED : ../../../../TESSEL.ini",
                               "*** DOCUMENT NAME REFUSED : ..\\\\..\\\\..\\\\..\\\\clinora.ini",
                               "*** PHOTO NAME REFUSED : ../../../clinora2.ini", "/letter.pdf : a link leads out of ",
                               "/2-scan.pdf", "DOC RENAMED : ", "PHOTOS RENAMED : ", "NEW DOCUMENT TAB : ",
                               "MISSING DOCUMENT : ", " to 99-", "/scan.pdf \n"}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected;
  }
}

TEST_F(FileMovesTest, AMergeKilledWhileDocumentsMoveLosesNoneAndWritesOverNone) {
  const Pristine pristine = ReadPristine(pristine_);
  // A whole run: how many documents a merge moves.
  const std::string whole = Copy("counted");
  ASSERT_EQ(Wait(StartProgram(MergeCommand(), whole, whole + "/out.txt"), kRunLimit), 0) << ReadTextFile(whole + "/out.txt");
  const long movable = CheckFolder(whole, pristine, true).documentsMoved;
  ASSERT_GT(movable, 10);

  unsigned seed = static_cast<unsigned>(std::random_device{}());
  if (const char* given = std::getenv("TESSEL_KILL_SEED"); given && *given) {
    seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  }
  std::cout << "kill seed " << seed << " (replay with TESSEL_KILL_SEED=" << seed << ")" << std::endl;
  RecordProperty("kill_seed", std::to_string(seed));
  SCOPED_TRACE("kill seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Each kill comes once INTO's document folders hold a given number of new
  // files (copies, whole or still being written), and a little later still:
  // between a copy, its commit and the removal from FROM.
  std::uniform_int_distribution<long> copies(1, movable);
  std::uniform_int_distribution<long> later(0, 3000);  // microseconds

  int caughtMoving = 0;
  int kills = 0;
  for (int kill = 0; kill < kMostKills && (kill < kKills || caughtMoving == 0); ++kill) {
    ++kills;
    const long target = copies(random);
    const long delay = later(random);
    SCOPED_TRACE("kill " + std::to_string(kill) + " at " + std::to_string(target) + " copies + " +
                 std::to_string(delay) + " us");
    const std::string folder = Copy("kill" + std::to_string(kill));
    const pid_t pid = StartProgram(MergeCommand(), folder, folder + "/out.txt");
    const auto end = Clock::now() + kRunLimit;
    int status = 0;
    bool ended = false;
    // Every other kill waits, once the copies are there, for a committed move
    // whose FROM file the run has not removed yet.
    const bool halfMoved = kill % 2 == 1;
    while (Clock::now() < end && !(ended = waitpid(pid, &status, WNOHANG) == pid) &&
           (NewDocumentFiles(folder, pristine) < target || (halfMoved && !CommittedMoveInFrom(folder)))) {
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    if (!ended) {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      ::kill(pid, SIGKILL);
      Wait(pid, kRunLimit);
    }
    const Tally tally = CheckFolder(folder, pristine, false);
    std::cout << "kill " << kill << " at " << target << " copies + " << delay << " us: " << tally.documentsMoved
              << " of " << movable << " documents moved, " << tally.filesWithoutRecord
              << " copies without their record" << std::endl;
    if (tally.documentsMoved > 0 && tally.documentsMoved < movable) ++caughtMoving;
    // The next run after a kill moves what is left, still loses none, and
    // finishes the moves the killed run committed: no document the journal
    // names as moved is left in FROM as well. (A run that ended, or
    // completed, before its kill came has nothing to resume.)
    if (!ended && !MergeCompleted(folder)) {
      std::vector<std::string> resume = MergeCommand();
      resume.push_back("--resume");
      ASSERT_EQ(Wait(StartProgram(resume, folder, folder + "/again.txt"), kRunLimit), 0)
          << ReadTextFile(folder + "/again.txt");
      CheckFolder(folder, pristine, false);
    }
    auto into = OpenSide(folder, "clinora.ini", true);
    ASSERT_TRUE(into);
    for (const auto& row : Query(*into, "SELECT TFIL_FROMPATH, TFIL_INTOPATH FROM %sTESSEL_FILE", 2)) {
      const fs::path from = fs::path(folder) / row[0];
      EXPECT_FALSE(fs::exists(fs::symlink_status(from))) << "moved, and still in FROM: " << row[0];
      EXPECT_TRUE(FileExists((fs::path(folder) / row[1]).string())) << "moved, and not in INTO: " << row[1];
    }
    for (const auto& row : Query(*into, "SELECT TPHO_FROMPATH, TPHO_INTOPATH FROM %sTESSEL_PHOTO", 2)) {
      EXPECT_TRUE(FileExists((fs::path(folder) / row[0]).string())) << "copied, and gone from FROM: " << row[0];
      EXPECT_TRUE(FileExists((fs::path(folder) / row[1]).string())) << "copied, and not in INTO: " << row[1];
    }
    long finished = 0;
    for (const std::string& line : LogLines(folder)) finished += line.find("MOVE FINISHED : ") != std::string::npos;
    std::cout << "  the resume finished " << finished << " moves the kill left" << std::endl;
  }
  // The kills must have caught runs in the middle of the moves, or nothing was shown.
  EXPECT_GT(caughtMoving, 0) << "none of " << kills << " kills came while the documents moved (kill seed " << seed
                             << "): each came before the first move committed or after the last";
}

TEST_F(FileMovesTest, TheFilesTaskMovesWhatAMissingFolderLeftBehind) {
  Pristine pristine = ReadPristine(pristine_);
  const std::string folder = Copy("left");
  // Every patient added, so that each has the patient its run made.
  std::string settings = ReadTextFile(folder + "/TESSEL.ini");
  settings.replace(settings.find("MergePatients=Y"), 15, "MergePatients=N");
  ASSERT_TRUE(WriteTextFile(folder + "/TESSEL.ini", settings));
  pristine.tesselSettings = settings;
  // FROM's file folders are not where the settings say, and the operator
  // goes on all the same.
  for (const char* moved : {kFromDocuments, kFromPhotos}) fs::rename(folder + "/" + moved, folder + "/" + moved + "-away");
  ASSERT_EQ(Wait(StartProgram(MergeCommand(), folder, folder + "/out.txt"), kRunLimit), 0)
      << ReadTextFile(folder + "/out.txt");
  const std::string merged = ReadTextFile(folder + "/out.txt");
  EXPECT_NE(merged.find("Merge Completed!\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("stayed in FROM because a folder was missing"), std::string::npos) << merged;

  for (const char* moved : {kFromDocuments, kFromPhotos}) fs::rename(folder + "/" + moved + "-away", folder + "/" + moved);
  EXPECT_EQ(CheckFolder(folder, pristine, false).documentsMoved, 0);
  const std::vector<std::string> files = {kTessel, "--batch", "--tasks=files,report"};
  ASSERT_EQ(Wait(StartProgram(files, folder, folder + "/files.txt"), kRunLimit), 0) << ReadTextFile(folder + "/files.txt");
  const std::string told = ReadTextFile(folder + "/files.txt");
  EXPECT_NE(told.find("Files Completed! "), std::string::npos) << told;
  const Tally tally = CheckFolder(folder, pristine, true);
  EXPECT_GT(tally.documentsMoved, 50);
  EXPECT_GT(tally.photosCopied, 10);

  // Nothing is left for a second time: no document moves, no photo is copied twice.
  ASSERT_EQ(Wait(StartProgram(files, folder, folder + "/again.txt"), kRunLimit), 0) << ReadTextFile(folder + "/again.txt");
  EXPECT_NE(ReadTextFile(folder + "/again.txt").find("Files Completed! 0 document(s) moved and 0 photo(s) copied"),
            std::string::npos)
      << ReadTextFile(folder + "/again.txt");
  CheckFolder(folder, pristine, true);
}

TEST_F(FileMovesTest, AFullDiskUnderThePhotoFolderStopsTheRunAndKeepsNothingOfItsAccount) {
  // A mount namespace of its own; a user who is not root gets one with a
  // user namespace (root keeps its own rights, which the server's socket
  // needs).
  const std::string unshare = ::geteuid() == 0 ? "-m" : "-rm";
  if (std::system(("unshare " + unshare + " true >/dev/null 2>&1").c_str()) != 0) {
    GTEST_SKIP() << "needs unshare " << unshare << " to mount a small file system of its own";
  }
  const std::string folder = Copy("full");
  // INTO's photo folder on a file system with room for one small file: the
  // second photo copied finds it full.
  const std::string script = "mount -t tmpfs -o size=4k tmpfs patpict && exec \"$0\" --batch --tasks=tier1,tier2 --yes";
  const int exit = Wait(StartProgram({"/usr/bin/unshare", unshare, "sh", "-c", script, kTessel}, folder,
                                     folder + "/out.txt"),
                        kRunLimit);
  const std::string out = ReadTextFile(folder + "/out.txt");
  EXPECT_EQ(exit, 3) << out;
  EXPECT_NE(out.find("The merge stopped: "), std::string::npos) << out;
  EXPECT_NE(out.find("No space left on device"), std::string::npos) << out;
  EXPECT_EQ(out.find("Merge Completed!"), std::string::npos) << out;

  // The patient whose photo found the disk full went with its account.
  std::string chart;
  for (const std::string& line : LogLines(folder)) {
    if (line.find("CAN'T COPY FILE : ") != std::string::npos && line.find("No space left on device") != std::string::npos) {
      chart = line.substr(0, line.find(' '));
      break;
    }
  }
  ASSERT_FALSE(chart.empty()) << "no copy failed for the full disk";
  auto into = OpenSide(folder, "clinora.ini", true);
  ASSERT_TRUE(into);
  EXPECT_EQ(Scalar(*into, into->Prefixed("SELECT COUNT(*) FROM %sPATIENT WHERE PAT_CHARTNO = ?"), {chart}), 0) << chart;
  EXPECT_EQ(Column(*into, into->Prefixed("SELECT TRUN_STATE FROM %sTESSEL_RUN")), std::vector<std::string>{"stopped"});
}

}  // namespace
}  // namespace tessel::test
