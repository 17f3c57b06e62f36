// The real program, killed at random moments of a merge: INTO must hold only
// whole accounts, and the chart-number counter must stay ahead of every chart
// number in use, also for the run after the kill (which merges the accounts
// again: a merge does not resume).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/records/record_io.h"
#include "platform/util/settings_file.h"
#include "platform/util/text.h"
#include "schema/practice_db.h"
#include "tests/support/temp_dir.h"

namespace tessel::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kTessel = TESSEL_BINARY_DIR "/app/exe/tessel";
const std::string kSample = TESSEL_BINARY_DIR "/tools/tessel-sample";
constexpr int kCursor = 1;
constexpr auto kRunLimit = std::chrono::seconds(120);

// Starts `argv` in `folder` with its output in folder/<log>; the practice
// database directory is the folder itself.
pid_t Start(const std::vector<std::string>& argv, const std::string& folder, const std::string& log) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (chdir(folder.c_str()) != 0) _exit(127);
  setenv("CLINORA_DBDIR", folder.c_str(), 1);
  if (!freopen(log.c_str(), "w", stdout) || !freopen(log.c_str(), "a", stderr)) _exit(127);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

// The exit code, or -1 when the process had to be killed at `limit`.
int Wait(pid_t pid, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() >= end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits (at most `limit`) until the run has committed its first account: its
// chart-number file has a line.
void WaitForFirstAccount(const std::string& folder, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      if (entry.path().filename().string().starts_with("chartno-") && entry.file_size(ec) > 0) return;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

int RunToEnd(const std::vector<std::string>& argv, const std::string& folder, const std::string& log) {
  return Wait(Start(argv, folder, log), kRunLimit);
}

std::vector<std::string> MergeCommand() { return {kTessel, "--batch", "--tasks=tier1,tier3", "--yes"}; }

std::unique_ptr<GenDB> OpenSide(const std::string& folder, const std::string& settingsName, bool readOnly) {
  const std::string path = folder + "/" + settingsName;
  SettingsFile settings;
  std::string error;
  PracticeDbConfig config;
  if (!settings.Load(path, &error) || !ReadPracticeDbConfig(settings, path, &config, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  if (config.engine == "sqlite" && !fs::path(config.path).is_absolute()) config.path = folder + "/" + config.path;
  auto db = OpenPracticeDb(config, readOnly, &error);
  if (!db) ADD_FAILURE() << error;
  return db;
}

// Per key, the number of rows of `sql` (one key column, 1 value per row).
std::map<int64_t, long> CountBy(GenDB& db, const std::string& sql) {
  std::map<int64_t, long> counts;
  if (!db.dbOpenQuery(db.Prefixed(sql), kCursor)) {
    ADD_FAILURE() << db.LastError();
    return counts;
  }
  for (int rc = db.dbFetch(Fetch::First, kCursor); rc == 0; rc = db.dbFetch(Fetch::Next, kCursor)) {
    counts[db.dbGetLong(1, kCursor)] = static_cast<long>(db.dbGetLong(2, kCursor));
  }
  db.dbCloseQuery(kCursor);
  return counts;
}

long Scalar(GenDB& db, const std::string& sql) {
  long value = -1;
  if (db.dbOpenQuery(db.Prefixed(sql), kCursor) && db.dbFetch(Fetch::First, kCursor) == 0) {
    value = static_cast<long>(db.dbGetLong(1, kCursor));
  }
  db.dbCloseQuery(kCursor);
  return value;
}

// What FROM holds per patient and account, read once.
struct FromFacts {
  std::map<int64_t, long> accountOf;      // active patient -> account
  std::map<int64_t, long> activeMembers;  // account -> active patients
  std::map<int64_t, long> recalls;        // patient -> recalls
  std::map<int64_t, long> recallNotes;    // patient -> notes of its recalls
  std::map<int64_t, long> notes;          // patient -> non-empty own notes
};

FromFacts ReadFrom(GenDB& from) {
  FromFacts facts;
  // Active patients of the accounts a merge moves.
  const std::string active =
      " FROM %sPATIENT, %sACCOUNT WHERE PAT_ACCID = ACC_ID AND PAT_DELETE_DATE <= 0 AND ACC_DELETE_DATE = 0 "
      "AND ACC_SKIP = 0";
  facts.accountOf = CountBy(from, "SELECT PAT_ID, PAT_ACCID" + active);
  facts.activeMembers = CountBy(from, "SELECT PAT_ACCID, COUNT(*)" + active + " GROUP BY 1");
  facts.recalls = CountBy(from, "SELECT PRCL_PATID, COUNT(*) FROM %sPATRCL GROUP BY 1");
  facts.recallNotes = CountBy(from,
                              "SELECT PRCL_PATID, COUNT(*) FROM %sPATRCL, %sTXNOTE WHERE TNOT_RCLID = PRCL_ID GROUP BY 1");
  facts.notes = CountBy(from, "SELECT PNOT_PATID, COUNT(*) FROM %sPATNOTE WHERE PNOT_PCLMID = 0 AND PNOT_COMMENT <> '' "
                              "GROUP BY 1");
  return facts;
}

long Get(const std::map<int64_t, long>& counts, int64_t key) {
  const auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}

// INTO as a killed run leaves it: every account the merge added holds all
// active patients of its FROM account, each with all its recalls, recall
// notes and notes; no chart number is used twice; the counter is at least
// every chart number in use. Returns the number of patients the merge added.
long CheckInto(GenDB& into, const FromFacts& from, int64_t firstNewAccount) {
  // Added patients carry their FROM id in PAT_OLDHSCNUM (ChartMode 1: the bare id).
  std::map<int64_t, int64_t> fromIdOf;  // INTO patient -> FROM patient
  std::map<int64_t, std::vector<int64_t>> patientsOf;  // new INTO account -> INTO patients
  if (!into.dbOpenQuery(into.Prefixed("SELECT PAT_ID, PAT_ACCID, PAT_OLDHSCNUM FROM %sPATIENT WHERE PAT_OLDHSCNUM <> '' "
                                      "AND PAT_ACCID >= ?"),
                        kCursor, {firstNewAccount})) {
    ADD_FAILURE() << into.LastError();
    return 0;
  }
  for (int rc = into.dbFetch(Fetch::First, kCursor); rc == 0; rc = into.dbFetch(Fetch::Next, kCursor)) {
    const int64_t id = into.dbGetLong(1, kCursor);
    fromIdOf[id] = ParseLeadingLong(into.dbGetString(3, 13, kCursor));
    patientsOf[into.dbGetLong(2, kCursor)].push_back(id);
  }
  into.dbCloseQuery(kCursor);

  const auto recalls = CountBy(into, "SELECT PRCL_PATID, COUNT(*) FROM %sPATRCL GROUP BY 1");
  const auto recallNotes =
      CountBy(into, "SELECT PRCL_PATID, COUNT(*) FROM %sPATRCL, %sTXNOTE WHERE TNOT_RCLID = PRCL_ID GROUP BY 1");
  const auto notes = CountBy(into, "SELECT PNOT_PATID, COUNT(*) FROM %sPATNOTE WHERE PNOT_PCLMID = 0 GROUP BY 1");
  for (const auto& [account, patients] : patientsOf) {
    std::set<int64_t> fromAccounts;
    for (int64_t patient : patients) {
      const int64_t fromPatient = fromIdOf[patient];
      fromAccounts.insert(from.accountOf.count(fromPatient) ? from.accountOf.at(fromPatient) : -1);
      EXPECT_EQ(Get(recalls, patient), Get(from.recalls, fromPatient)) << "patient " << fromPatient;
      EXPECT_EQ(Get(recallNotes, patient), Get(from.recallNotes, fromPatient)) << "patient " << fromPatient;
      EXPECT_EQ(Get(notes, patient), Get(from.notes, fromPatient)) << "patient " << fromPatient;
    }
    EXPECT_EQ(fromAccounts.size(), 1u) << "INTO account " << account << " mixes FROM accounts";
    EXPECT_EQ(static_cast<long>(patients.size()), Get(from.activeMembers, *fromAccounts.begin()))
        << "INTO account " << account << " holds part of FROM account " << *fromAccounts.begin();
  }

  EXPECT_EQ(Scalar(into, "SELECT COUNT(*) FROM (SELECT PAT_CHARTNO FROM %sPATIENT WHERE PAT_CHARTNO <> '' "
                         "GROUP BY PAT_CHARTNO HAVING COUNT(*) > 1)"),
            0)
      << "a chart number is used twice";
  const long counter = Scalar(into, "SELECT CAST(SYS_LAST_CHART AS INTEGER) FROM %sSYSPARM WHERE SYS_ID = 1");
  const long highest = Scalar(into, "SELECT MAX(CAST(PAT_CHARTNO AS INTEGER)) FROM %sPATIENT WHERE PAT_CHARTNO <> '' "
                                    "AND PAT_CHARTNO NOT GLOB '*[^0-9]*'");
  EXPECT_GE(counter, highest) << "SYS_LAST_CHART is behind a chart number in use";
  return static_cast<long>(fromIdOf.size());
}

class MergeCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(kTessel) || !fs::exists(kSample)) GTEST_SKIP() << "needs " << kTessel << " and " << kSample;
    pristine = dir.File("pristine");
    ASSERT_EQ(RunToEnd({kSample, pristine, "--patients", "300", "--seed", "7"}, dir.path().string(),
                       dir.File("sample.txt")),
              0)
        << ReadTextFile(dir.File("sample.txt"));
    // Matching off: every FROM account becomes an INTO account of its own.
    SettingsFile ini;
    std::string error;
    ASSERT_TRUE(ini.Load(pristine + "/TESSEL.ini", &error)) << error;
    ASSERT_TRUE(ini.WriteString("TESSEL", "MergePatients", "N", &error)) << error;
    ASSERT_TRUE(ini.WriteString("TESSEL", "ChartMode", "1", &error)) << error;
  }

  // A fresh copy of the sample folder.
  std::string Copy(const std::string& name) {
    const std::string folder = dir.File(name);
    fs::copy(pristine, folder, fs::copy_options::recursive);
    return folder;
  }

  TempDir dir;
  std::string pristine;
};

TEST_F(MergeCrashTest, AKilledMergeLeavesOnlyWholeAccountsAndNeverReusesAChartNumber) {
  auto fromDb = OpenSide(pristine, "clinora2.ini", true);
  auto pristineInto = OpenSide(pristine, "clinora.ini", true);
  ASSERT_TRUE(fromDb && pristineInto);
  const FromFacts facts = ReadFrom(*fromDb);
  const int64_t firstNewAccount = Scalar(*pristineInto, "SELECT COALESCE(MAX(ACC_ID), 0) + 1 FROM %sACCOUNT");
  const long activeAccounts = Scalar(*fromDb, "SELECT COUNT(*) FROM %sACCOUNT WHERE ACC_DELETE_DATE = 0 AND ACC_SKIP = 0");
  pristineInto.reset();

  // A whole run first: it merges every active account and gives the time
  // the kills are spread over.
  const std::string whole = Copy("whole");
  const auto started = Clock::now();
  ASSERT_EQ(RunToEnd(MergeCommand(), whole, whole + "/out.txt"), 0) << ReadTextFile(whole + "/out.txt");
  const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  {
    auto into = OpenSide(whole, "clinora.ini", false);
    ASSERT_TRUE(into);
    EXPECT_EQ(Scalar(*into, "SELECT COUNT(*) FROM %sACCOUNT WHERE ACC_ID >= " + std::to_string(firstNewAccount)),
              activeAccounts);
    EXPECT_EQ(CheckInto(*into, facts, firstNewAccount), static_cast<long>(facts.accountOf.size()));
  }
  EXPECT_NE(ReadTextFile(whole + "/out.txt").find("Merge Completed!"), std::string::npos);

  const unsigned seed = static_cast<unsigned>(std::random_device{}());
  std::mt19937 random(seed);
  SCOPED_TRACE("kill seed " + std::to_string(seed) + ", whole run " + std::to_string(duration.count()) + " ms");
  std::uniform_int_distribution<long> moment(0, std::max<long>(1, duration.count() * 3 / 4));
  constexpr int kKills = 6;
  int partial = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    const std::string folder = Copy("kill" + std::to_string(kill));
    const long after = moment(random);
    // The first kill may come at any moment, start-up included; the others
    // come while accounts are being merged.
    SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(after) + " ms");
    const pid_t pid = Start(MergeCommand(), folder, folder + "/out.txt");
    if (kill > 0) WaitForFirstAccount(folder, kRunLimit);
    std::this_thread::sleep_for(std::chrono::milliseconds(after));
    ::kill(pid, SIGKILL);
    Wait(pid, kRunLimit);
    {
      auto into = OpenSide(folder, "clinora.ini", false);
      ASSERT_TRUE(into);
      const long added = CheckInto(*into, facts, firstNewAccount);
      if (added > 0 && added < static_cast<long>(facts.accountOf.size())) ++partial;
    }
    // The next run goes on from the counter the killed run committed.
    if (kill == 0) {
      ASSERT_EQ(RunToEnd(MergeCommand(), folder, folder + "/again.txt"), 0) << ReadTextFile(folder + "/again.txt");
      auto into = OpenSide(folder, "clinora.ini", false);
      ASSERT_TRUE(into);
      CheckInto(*into, facts, firstNewAccount);
    }
  }
  // The kills must have caught runs in the middle, or nothing was shown.
  EXPECT_GT(partial, 0);
}

}  // namespace
}  // namespace tessel::test

namespace tessel::test {
namespace {

// Claim numbers as a killed merge leaves them: none is used twice, and
// SYS_LAST_CLMNO is at least every number the merge handed out (claims with
// an id above `lastClaimBefore`) and, once it has handed one out, at least
// every six-digit number in use, since it skips those INTO's claims carry.
void CheckClaimNumbers(GenDB& into, int64_t lastClaimBefore) {
  EXPECT_EQ(Scalar(into, "SELECT COUNT(*) FROM (SELECT PCLM_CLAIMNO FROM %sPATCLM GROUP BY PCLM_CLAIMNO "
                         "HAVING COUNT(*) > 1)"),
            0)
      << "a claim number is used twice";
  const std::string sixDigits = " LENGTH(PCLM_CLAIMNO) = 6 AND PCLM_CLAIMNO NOT GLOB '*[^0-9]*'";
  const long counter = Scalar(into, "SELECT CAST(SYS_LAST_CLMNO AS INTEGER) FROM %sSYSPARM WHERE SYS_ID = 1");
  const long handedOut =
      Scalar(into, "SELECT COALESCE(MAX(CAST(PCLM_CLAIMNO AS INTEGER)), 0) FROM %sPATCLM WHERE PCLM_ID > " +
                       std::to_string(lastClaimBefore) + " AND" + sixDigits);
  EXPECT_GE(counter, handedOut) << "SYS_LAST_CLMNO is behind a claim number the merge gave out";
  if (handedOut > 0) {
    EXPECT_GE(counter, Scalar(into, "SELECT MAX(CAST(PCLM_CLAIMNO AS INTEGER)) FROM %sPATCLM WHERE" + sixDigits))
        << "SYS_LAST_CLMNO is behind a claim number in use";
  }
}

TEST_F(MergeCrashTest, AKilledMergeNeverGivesAClaimNumberTwice) {
  const std::vector<std::string> command = {kTessel, "--batch", "--tasks=tier1,tier2,tier3", "--yes"};
  auto pristineInto = OpenSide(pristine, "clinora.ini", true);
  ASSERT_TRUE(pristineInto);
  const int64_t lastClaim = Scalar(*pristineInto, "SELECT COALESCE(MAX(PCLM_ID), 0) FROM %sPATCLM");
  pristineInto.reset();

  const std::string whole = Copy("claims-whole");
  const auto started = Clock::now();
  ASSERT_EQ(RunToEnd(command, whole, whole + "/out.txt"), 0) << ReadTextFile(whole + "/out.txt");
  const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  {
    auto into = OpenSide(whole, "clinora.ini", false);
    ASSERT_TRUE(into);
    EXPECT_GT(Scalar(*into, "SELECT COUNT(*) FROM %sPATCLM WHERE PCLM_ID > " + std::to_string(lastClaim)), 0);
    CheckClaimNumbers(*into, lastClaim);
  }

  // TESSEL_TEST_SEED replays the kill moments of a run.
  const char* given = std::getenv("TESSEL_TEST_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10))
                              : static_cast<unsigned>(std::random_device{}());
  std::mt19937 random(seed);
  SCOPED_TRACE("TESSEL_TEST_SEED=" + std::to_string(seed) + ", whole run " + std::to_string(duration.count()) + " ms");
  std::uniform_int_distribution<long> moment(0, std::max<long>(1, duration.count() / 2));
  for (int kill = 0; kill < 3; ++kill) {
    const std::string folder = Copy("claims-kill" + std::to_string(kill));
    const long after = moment(random);
    SCOPED_TRACE("kill " + std::to_string(kill) + " after " + std::to_string(after) + " ms");
    const pid_t pid = Start(command, folder, folder + "/out.txt");
    WaitForFirstAccount(folder, kRunLimit);
    std::this_thread::sleep_for(std::chrono::milliseconds(after));
    ::kill(pid, SIGKILL);
    Wait(pid, kRunLimit);
    {
      auto into = OpenSide(folder, "clinora.ini", false);
      ASSERT_TRUE(into);
      CheckClaimNumbers(*into, lastClaim);
    }
    // The next run numbers on from the counter the killed run committed.
    ASSERT_EQ(RunToEnd(command, folder, folder + "/again.txt"), 0) << ReadTextFile(folder + "/again.txt");
    auto into = OpenSide(folder, "clinora.ini", false);
    ASSERT_TRUE(into);
    CheckClaimNumbers(*into, lastClaim);
  }
}

}  // namespace
}  // namespace tessel::test
