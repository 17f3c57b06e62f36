// The real program, killed at chosen moments of a merge: INTO must hold only
// whole accounts, and the chart-number counter must stay ahead of every chart
// number in use, also for a run after the kill that merges the accounts again
// from the first (--restart; resuming is tested in resume_test.cc).
//
// The moments come from a seed: the program kills itself at the W-th write
// to INTO after its C-th commit (TESSEL_TEST_KILL=C:W), so every kill lands
// inside the run, however fast or loaded the machine. The seed is printed
// with every failure; TESSEL_CRASH_SEED=<seed> replays it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/records/record_io.h"
#include "platform/util/dates.h"
#include "platform/util/settings_file.h"
#include "platform/util/text.h"
#include "schema/practice_db.h"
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

// Starts `argv` in `folder` with its output in `log`; `kill` is the
// TESSEL_TEST_KILL plan ("" = none).
pid_t Start(const std::vector<std::string>& argv, const std::string& folder, const std::string& log,
            const std::string& kill = "") {
  return StartProgram(argv, folder, log, {{"TESSEL_TEST_KILL", kill}});
}

// The seed of the kill moments: TESSEL_CRASH_SEED when set, else a new one.
unsigned KillSeed() {
  if (const char* given = std::getenv("TESSEL_CRASH_SEED")) return static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  return static_cast<unsigned>(std::random_device{}());
}

std::vector<std::string> MergeCommand() { return {kTessel, "--batch", "--tasks=tier1,tier3", "--yes"}; }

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

// Scalar of `sql` with the practice's table prefix for every %s.
long PrefixedScalar(GenDB& db, const std::string& sql) { return Scalar(db, db.Prefixed(sql)); }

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

  EXPECT_EQ(PrefixedScalar(into, "SELECT COUNT(*) FROM (SELECT PAT_CHARTNO FROM %sPATIENT WHERE PAT_CHARTNO <> '' "
                         "GROUP BY PAT_CHARTNO HAVING COUNT(*) > 1)"),
            0)
      << "a chart number is used twice";
  const long counter = PrefixedScalar(into, "SELECT CAST(SYS_LAST_CHART AS INTEGER) FROM %sSYSPARM WHERE SYS_ID = 1");
  const long highest = PrefixedScalar(into, "SELECT MAX(CAST(PAT_CHARTNO AS INTEGER)) FROM %sPATIENT WHERE PAT_CHARTNO <> '' "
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

    auto fromDb = OpenSide(pristine, "clinora2.ini", true);
    auto pristineInto = OpenSide(pristine, "clinora.ini", true);
    ASSERT_TRUE(fromDb && pristineInto);
    facts = ReadFrom(*fromDb);
    firstNewAccount = PrefixedScalar(*pristineInto, "SELECT COALESCE(MAX(ACC_ID), 0) + 1 FROM %sACCOUNT");
    activeAccounts = PrefixedScalar(*fromDb, "SELECT COUNT(*) FROM %sACCOUNT WHERE ACC_DELETE_DATE = 0 AND ACC_SKIP = 0");
    // Enough accounts that every kill lands inside the run.
    ASSERT_GE(activeAccounts, 40);
  }

  // A fresh copy of the sample folder.
  std::string Copy(const std::string& name) {
    const std::string folder = dir.File(name);
    fs::copy(pristine, folder, fs::copy_options::recursive);
    return folder;
  }

  // The accounts the merge added to INTO in `folder`.
  long NewAccounts(GenDB& into) const {
    return PrefixedScalar(into, "SELECT COUNT(*) FROM %sACCOUNT WHERE ACC_ID >= " + std::to_string(firstNewAccount));
  }

  TempDir dir;
  std::string pristine;
  FromFacts facts;
  int64_t firstNewAccount = 0;
  long activeAccounts = 0;
};

TEST_F(MergeCrashTest, AKilledMergeLeavesOnlyWholeAccountsAndNeverReusesAChartNumber) {
  // A whole run first: it merges every active account.
  const std::string whole = Copy("whole");
  ASSERT_EQ(RunToEnd(MergeCommand(), whole, whole + "/out.txt"), 0) << ReadTextFile(whole + "/out.txt");
  {
    auto into = OpenSide(whole, "clinora.ini", false);
    ASSERT_TRUE(into);
    EXPECT_EQ(NewAccounts(*into), activeAccounts);
    EXPECT_EQ(CheckInto(*into, facts, firstNewAccount), static_cast<long>(facts.accountOf.size()));
  }
  EXPECT_NE(ReadTextFile(whole + "/out.txt").find("Merge Completed!"), std::string::npos);

  const unsigned seed = KillSeed();
  std::mt19937 random(seed);
  SCOPED_TRACE("kill seed " + std::to_string(seed) + " (replay: TESSEL_CRASH_SEED=" + std::to_string(seed) + ")");
  // The run commits its journal entry and the producers first, then the
  // accounts, the first alone, each later transaction at most twice as many
  // as the one before. A kill after commit point C (3 or more: every account
  // is one) comes inside an account, or at its transaction's commit, and
  // finds at least a third of the C - 2 accounts done before it committed.
  std::uniform_int_distribution<long> commit(3, activeAccounts / 2);
  std::uniform_int_distribution<long> write(1, 12);
  constexpr int kKills = 6;
  for (int kill = 0; kill < kKills; ++kill) {
    const std::string folder = Copy("kill" + std::to_string(kill));
    // The first kill comes while the journal, the producers or the first
    // account are written; the others in the middle of the run.
    const long commits = kill == 0 ? 0 : commit(random);
    const long writes = write(random);
    const std::string plan = std::to_string(commits) + ":" + std::to_string(writes);
    SCOPED_TRACE("kill " + std::to_string(kill) + " at TESSEL_TEST_KILL=" + plan);
    const int status = WaitStatus(Start(MergeCommand(), folder, folder + "/out.txt", plan), kRunLimit);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the run was not killed inside the merge: " << ReadTextFile(folder + "/out.txt");
    {
      auto into = OpenSide(folder, "clinora.ini", false);
      ASSERT_TRUE(into);
      CheckInto(*into, facts, firstNewAccount);
      const long accounts = NewAccounts(*into);
      // Caught in the middle: the accounts committed before the kill, and
      // never all of them.
      EXPECT_GE(accounts, std::max<long>(commits - 2, 0) / 3);
      EXPECT_LT(accounts, activeAccounts);
    }
    // A run that merges again from the first account goes on from the
    // counter the killed run committed.
    if (kill <= 1) {
      std::vector<std::string> restart = MergeCommand();
      restart.push_back("--restart");
      ASSERT_EQ(RunToEnd(restart, folder, folder + "/again.txt"), 0) << ReadTextFile(folder + "/again.txt");
      auto into = OpenSide(folder, "clinora.ini", false);
      ASSERT_TRUE(into);
      CheckInto(*into, facts, firstNewAccount);
    }
  }
}

// The journal mode recorded in a SQLite file's header: 1 rollback journal,
// 2 write-ahead log, 0 when it cannot be read.
int HeaderJournalMode(const std::string& file) {
  const std::string head = ReadTextFile(file).substr(0, 20);
  return head.size() == 20 ? head[18] : 0;
}

long LineCount(const std::string& text) { return static_cast<long>(std::count(text.begin(), text.end(), '\n')); }

// Runs `argv` in `folder` until the W-th write after commit C (`plan`),
// where the program stops itself; then `spoil` acts, and the run goes on.
// Returns the exit code (-1 when it did not exit by itself).
int RunSpoiledAt(const std::vector<std::string>& argv, const std::string& folder, const std::string& plan,
                 const std::function<void()>& spoil) {
  const pid_t pid = Start(argv, folder, folder + "/out.txt", plan + ":STOP");
  const auto end = Clock::now() + kRunLimit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG | WUNTRACED) == 0 && Clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!WIFSTOPPED(status)) {
    ::kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    ADD_FAILURE() << "the run did not stop at " << plan << ": " << ReadTextFile(folder + "/out.txt");
    return -1;
  }
  spoil();
  ::kill(pid, SIGCONT);
  status = WaitStatus(pid, kRunLimit);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MergeCrashTest, AFullWorkingFolderStopsTheRunAndIntoIsHandedBackWholeAsItWasFound) {
  const std::string folder = Copy("full");
  const std::string intoFile = folder + "/into.db";
  ASSERT_EQ(HeaderJournalMode(intoFile), 1);
  const long commits = activeAccounts / 3;
  const std::string log = folder + "/TesselLogs/Tessel-" + std::to_string(ldate_today()) + ".log";
  // In the middle of an account the disk under the run log fills up; with
  // Report Info every moved patient has a line in it.
  const std::vector<std::string> command = {kTessel, "--batch", "--tasks=tier1,tier3,report", "--yes"};
  const int code = RunSpoiledAt(command, folder, std::to_string(commits) + ":3", [&] {
    fs::remove(log);
    fs::create_symlink("/dev/full", log);
  });
  fs::remove(log);

  const std::string out = ReadTextFile(folder + "/out.txt");
  EXPECT_EQ(code, 3) << out;
  EXPECT_NE(out.find(" could not be merged: cannot write the run log " + log + ": No space left on device\n"
                     "INTO holds every account merged before the failure; nothing of the failed account was kept.\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("The merge stopped: Account "), std::string::npos) << out;
  EXPECT_EQ(out.find("Merge Completed!"), std::string::npos) << out;
  // INTO is in its file alone, as the run found it.
  EXPECT_EQ(HeaderJournalMode(intoFile), 1);
  EXPECT_FALSE(fs::exists(intoFile + "-wal"));
  const std::string copy = dir.File("copy");
  fs::create_directory(copy);
  fs::copy_file(intoFile, copy + "/into.db");
  fs::copy_file(folder + "/clinora.ini", copy + "/clinora.ini");
  auto into = OpenSide(copy, "clinora.ini", false);
  ASSERT_TRUE(into);
  // The accounts committed before the one the failure came in (the run's
  // journal entry and its producers are commits too), or that one too when
  // no line of it was lost; each listed in the chart-number file.
  const long accounts = NewAccounts(*into);
  EXPECT_GE(accounts, commits - 2);
  EXPECT_LE(accounts, commits - 1);
  EXPECT_EQ(LineCount(ChartFileText(folder)), CheckInto(*into, facts, firstNewAccount));
}

TEST_F(MergeCrashTest, AnInterruptedRunEndsAfterTheAccountItWasMergingAsCancelled) {
  const std::string folder = Copy("interrupted");
  const long commits = activeAccounts / 2;
  const pid_t pid = Start(MergeCommand(), folder, folder + "/out.txt", std::to_string(commits) + ":2:INT");
  const int status = WaitStatus(pid, kRunLimit);
  const std::string out = ReadTextFile(folder + "/out.txt");
  ASSERT_TRUE(WIFEXITED(status)) << out;
  EXPECT_EQ(WEXITSTATUS(status), 4) << out;
  EXPECT_NE(out.find("Merge Cancelled\nINTO holds every account merged before the cancel.\n"), std::string::npos)
      << out;
  auto into = OpenSide(folder, "clinora.ini", false);
  ASSERT_TRUE(into);
  EXPECT_EQ(NewAccounts(*into), commits - 1);  // the journal's entry is the first commit
  EXPECT_EQ(LineCount(ChartFileText(folder)), CheckInto(*into, facts, firstNewAccount));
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
  EXPECT_EQ(PrefixedScalar(into, "SELECT COUNT(*) FROM (SELECT PCLM_CLAIMNO FROM %sPATCLM GROUP BY PCLM_CLAIMNO "
                         "HAVING COUNT(*) > 1)"),
            0)
      << "a claim number is used twice";
  const std::string sixDigits = " LENGTH(PCLM_CLAIMNO) = 6 AND PCLM_CLAIMNO NOT GLOB '*[^0-9]*'";
  const long counter = PrefixedScalar(into, "SELECT CAST(SYS_LAST_CLMNO AS INTEGER) FROM %sSYSPARM WHERE SYS_ID = 1");
  const long handedOut =
      PrefixedScalar(into, "SELECT COALESCE(MAX(CAST(PCLM_CLAIMNO AS INTEGER)), 0) FROM %sPATCLM WHERE PCLM_ID > " +
                       std::to_string(lastClaimBefore) + " AND" + sixDigits);
  EXPECT_GE(counter, handedOut) << "SYS_LAST_CLMNO is behind a claim number the merge gave out";
  if (handedOut > 0) {
    EXPECT_GE(counter, PrefixedScalar(into, "SELECT MAX(CAST(PCLM_CLAIMNO AS INTEGER)) FROM %sPATCLM WHERE" + sixDigits))
        << "SYS_LAST_CLMNO is behind a claim number in use";
  }
}

TEST_F(MergeCrashTest, AKilledMergeNeverGivesAClaimNumberTwice) {
  const std::vector<std::string> command = {kTessel, "--batch", "--tasks=tier1,tier2,tier3", "--yes"};
  auto pristineInto = OpenSide(pristine, "clinora.ini", true);
  ASSERT_TRUE(pristineInto);
  const int64_t lastClaim = PrefixedScalar(*pristineInto, "SELECT COALESCE(MAX(PCLM_ID), 0) FROM %sPATCLM");
  pristineInto.reset();

  const std::string whole = Copy("claims-whole");
  ASSERT_EQ(RunToEnd(command, whole, whole + "/out.txt"), 0) << ReadTextFile(whole + "/out.txt");
  {
    auto into = OpenSide(whole, "clinora.ini", false);
    ASSERT_TRUE(into);
    EXPECT_GT(PrefixedScalar(*into, "SELECT COUNT(*) FROM %sPATCLM WHERE PCLM_ID > " + std::to_string(lastClaim)), 0);
    CheckClaimNumbers(*into, lastClaim);
  }

  const unsigned seed = KillSeed();
  std::mt19937 random(seed);
  SCOPED_TRACE("kill seed " + std::to_string(seed) + " (replay: TESSEL_CRASH_SEED=" + std::to_string(seed) + ")");
  // A TIER 2 account writes many rows: the kill comes among its claims.
  std::uniform_int_distribution<long> commit(2, activeAccounts / 2);
  std::uniform_int_distribution<long> write(1, 60);
  for (int kill = 0; kill < 3; ++kill) {
    const std::string folder = Copy("claims-kill" + std::to_string(kill));
    const std::string plan = std::to_string(commit(random)) + ":" + std::to_string(write(random));
    SCOPED_TRACE("kill " + std::to_string(kill) + " at TESSEL_TEST_KILL=" + plan);
    const int status = WaitStatus(Start(command, folder, folder + "/out.txt", plan), kRunLimit);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the run was not killed inside the merge: " << ReadTextFile(folder + "/out.txt");
    {
      auto into = OpenSide(folder, "clinora.ini", false);
      ASSERT_TRUE(into);
      CheckClaimNumbers(*into, lastClaim);
    }
    // The next run, merging again from the first account, numbers on from
    // the counter the killed run committed.
    std::vector<std::string> again = command;
    again.push_back("--restart");
    ASSERT_EQ(RunToEnd(again, folder, folder + "/again.txt"), 0) << ReadTextFile(folder + "/again.txt");
    auto into = OpenSide(folder, "clinora.ini", false);
    ASSERT_TRUE(into);
    CheckClaimNumbers(*into, lastClaim);
  }
}

}  // namespace
}  // namespace tessel::test
