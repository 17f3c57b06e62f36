#pragma once
// The counters of a merge run. They roll back with an account: the driver
// keeps a copy before each INTO transaction and puts it back when the
// transaction is rolled back, so every count speaks of committed rows only.

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <utility>
#include <vector>

#include "platform/records/kinds.h"

namespace tessel {

// What the FROM rows of one record kind came to: added to INTO, left out as
// duplicates of INTO rows (a "*** DUP" line each), not written (a
// "*** NOT WRITTEN" line each), or left out by the transfer's own rule (an
// empty note, a booked appointment beyond the date limit, the members of a
// record that could not be written...), or merged into a row INTO held (a
// matched patient's medical history, slot by slot). Records the run makes
// itself (a policy note) are counted as added or not written and as made:
// they have no FROM row.
struct KindTally {
  long added = 0;
  long duplicates = 0;
  long notWritten = 0;
  long leftOut = 0;
  long merged = 0;
  long made = 0;
  // The FROM rows these numbers account for.
  long Accounted() const { return added + duplicates + notWritten + leftOut + merged - made; }
  bool operator==(const KindTally&) const = default;
};

// How many rows of each list the counters keep for the run report (the
// "*** NOT WRITTEN" lines, the matched patients, the families, the files left
// behind); the run log holds them all.
inline constexpr size_t kReportRowsKept = 200;

// The first kReportRowsKept rows of a list for the run report, and how many
// more there were.
template <typename Row>
struct KeptRows {
  std::vector<Row> rows;
  long beyond = 0;
  void Keep(Row row) {
    if (rows.size() < kReportRowsKept) {
      rows.push_back(std::move(row));
    } else {
      ++beyond;
    }
  }
  long Total() const { return static_cast<long>(rows.size()) + beyond; }
  bool operator==(const KeptRows&) const = default;
};

// A FROM patient merged into the INTO patient it matches.
struct MatchedPatient {
  std::string fromChart;
  std::string fromName;
  long fromBirthDate = 0;
  std::string intoChart;
  std::string intoName;
  bool operator==(const MatchedPatient&) const = default;
};

// A family some of whose members were found in INTO: kept with the INTO
// family of its guarantor, or split into an account of its own.
struct FamilyOutcome {
  std::string account;  // the FROM account's name
  bool kept = false;
  int members = 0;
  int matched = 0;
  bool operator==(const FamilyOutcome&) const = default;
};

// A document or photo that stayed in FROM, and why.
struct FileLeftBehind {
  Kind kind = Kind::Document;
  std::string patient;  // the FROM patient's chart number
  std::string file;
  std::string reason;
  bool operator==(const FileLeftBehind&) const = default;
};

struct RunCounters {
  int MergedCount = 0;  // FROM patients matched to an INTO patient
  int AddedCount = 0;   // FROM patients added as new INTO patients
  int FamilyCount = 0;  // families kept or split
  int KeptFamilies = 0;   // of those, kept with the INTO family of their guarantor
  int SplitFamilies = 0;  // and split off into an account of their own
  int PolicyCount = 0;  // policies added to INTO
  // FROM accounts walked but not merged (marked to be skipped, or gone). Not
  // kept in the run journal: a resumed run walks every account again.
  int SkippedAccounts = 0;
  int AllFoundFamilies = 0;  // FROM accounts every member of which was found in INTO (no account added)

  std::map<Kind, KindTally> byKind;
  KindTally& Of(Kind kind) { return byKind[kind]; }
  // INTO rows the repair passes pointed at another owner, per kind.
  std::map<Kind, long> linksMoved;

  // The FROM rows refused as read ("*** NOT READ"), each counted once
  // however often a transfer reads it.
  std::set<std::pair<Kind, int64_t>> notRead;

  // The FROM dependent links whose outcome is counted: a link is met again
  // with its covered person's own coverage and with each member of its
  // family insurance.
  std::set<int64_t> linksCounted;

  // The same tallies per FROM patient of the account being merged (the
  // patient current when each record was counted, 0 for none), for the run
  // journal; the driver empties them before each account.
  std::map<int64_t, std::map<Kind, KindTally>> accountByPatient;

  KeptRows<MatchedPatient> matched;
  KeptRows<FamilyOutcome> families;
  KeptRows<FileLeftBehind> filesLeftBehind;

  // The "*** NOT WRITTEN" lines (with their prefix).
  KeptRows<std::string> notWritten;
  void KeepNotWritten(std::string line) { notWritten.Keep(std::move(line)); }

  // Documents and photos left in FROM because a folder was missing (the
  // first kReportRowsKept, each "<chart number> <file> : <why>"), and how many
  // in all: a problem the run's end and its report name.
  std::vector<std::string> leftBehindLines;
  long leftBehind = 0;
  void KeepLeftBehind(std::string line) {
    if (leftBehindLines.size() < kReportRowsKept) leftBehindLines.push_back(std::move(line));
    ++leftBehind;
  }

  bool operator==(const RunCounters&) const = default;
};

}  // namespace tessel
