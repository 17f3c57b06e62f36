// The possible-matches list against a tessel-sample folder's ground truth
// (DIR-truth.csv beside it), and its cost against the matching itself.
//
//   bench_possible_matches DIR [--from FROM_DIR] [--repeat N]
//
// Walks the FROM accounts of DIR as a merge does, timing each MatchPatient
// call, then makes the list of the patients the rules left unmatched (timed
// as a whole: sampling, the model, every candidate search). Both practices
// are opened as the program opens them (and nothing is written). Prints:
//   - what the rules did with the true pairs (found, wrong, missed),
//   - of the missed pairs, how many are in the list and how many are its
//     first candidate, per kind of difference in names and in contact fields
//     (a pair with several kinds counts with each),
//   - the share of listed patients whose first candidate is a true pair, and
//     what the false first candidates are,
//   - the model's weights, and the times.
// With --from, the FROM practice of FROM_DIR is used instead (no truth then):
// the same FROM patients against INTO practices of growing size show whether
// the cost per patient stays flat. Each time is the fastest of N runs
// (default 3). TESSEL_BENCH_LIST=FILE keeps the list.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings_reader.h"
#include "context/members.h"
#include "identity/patient_matching.h"
#include "identity/review/possible_matches.h"
#include "identity/review/model_evidence.h"
#include "identity/review/possible_matches_file.h"
#include "merge/account_query.h"
#include "platform/util/dates.h"
#include "platform/util/paths.h"
#include "platform/util/settings_file.h"
#include "schema/practice_db.h"

namespace tessel::bench {
namespace {

using Clock = std::chrono::steady_clock;

class QuietOperator final : public Operator {
 public:
  bool ChooseTasks(TaskFlags&, const std::string&, const std::string&) override { return false; }
  bool Ask(const std::string&) override { return false; }
  void Tell(const std::string&) override {}
  void Fail(const std::string&, const std::string&, const std::string&) override {}
  std::unique_ptr<Meter> OpenMeter() override { return std::make_unique<NullMeter>(); }
  void OfferReport(const std::string&) override {}
};

// Opens a practice as the program does: INTO for writing (the review writes
// nothing), FROM read-only.
std::unique_ptr<GenDB> OpenSide(const std::string& dir, const char* settingsFile, SettingsFile* settings, bool readOnly) {
  const std::string path = JoinPath(dir, settingsFile);
  PracticeDbConfig config;
  std::string error;
  if (!settings->Load(path, &error) || !ReadPracticeDbConfig(*settings, path, &config, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return nullptr;
  }
  auto db = OpenPracticeDb(config, readOnly, &error);
  if (!db) std::fprintf(stderr, "%s\n", error.c_str());
  return db;
}

struct Truth {
  int64_t intoId;
  std::string names, contact;
};

std::map<int64_t, Truth> ReadTruth(const std::string& dir) {
  std::map<int64_t, Truth> truth;
  std::string folder = dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::ifstream in(folder + "-truth.csv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::stringstream fields(line);
    std::string from, into, names, contact;
    std::getline(fields, from, ',');
    std::getline(fields, into, ',');
    std::getline(fields, names, ',');
    std::getline(fields, contact, ',');
    truth[std::stoll(from)] = {std::stoll(into), names, contact};
  }
  return truth;
}

struct Tally {
  long missed = 0, listed = 0, first = 0;
};

void PrintTallies(const char* what, const std::map<std::string, Tally>& tallies) {
  std::printf("  %-34s %7s %9s %9s %9s\n", what, "missed", "in list", "recall", "first");
  for (const auto& [name, t] : tallies) {
    std::printf("  %-34s %7ld %9ld %8.1f%% %8.1f%%\n", name.c_str(), t.missed, t.listed,
                t.missed ? 100.0 * static_cast<double>(t.listed) / static_cast<double>(t.missed) : 0.0,
                t.missed ? 100.0 * static_cast<double>(t.first) / static_cast<double>(t.missed) : 0.0);
  }
}

void PrintModel(const MatchModel& model) {
  std::printf("\nmodel: %ld random pairs, %ld household pairs, found share %.3f, cut %.1f\n", model.randomPairs,
              model.householdPairs, model.foundShare, model.cut);
  for (size_t i = 0; i < kFieldCount; ++i) {
    const FieldInfo& info = InfoOf(static_cast<Field>(i));
    std::printf("  %-11s (%ld sure pairs)\n", std::string(info.name).c_str(), model.surePairs[i]);
    for (size_t l = 0; l < info.levels.size(); ++l) {
      const LevelInfo& level = info.levels[l];
      const char* verdict = level.verdict == Verdict::Agrees ? "agrees" : level.verdict == Verdict::Differs ? "differs" : "missing";
      std::printf("    %-26s m %.5f  u %.7f  weight %+6.1f  in a household u %.7f  weight %+6.1f\n",
                  (std::string(verdict) + (level.label.empty() ? "" : " " + std::string(level.label))).c_str(),
                  model.m[i][l], model.u[i][l], model.weight[i][l], model.householdU[i][l],
                  model.householdWeight[i][l]);
    }
  }
}

int Run(const std::string& dir, const std::string& fromDir, int repeat) {
  SettingsFile intoSettings, fromSettings;
  auto into = OpenSide(dir, "clinora.ini", &intoSettings, false);
  auto from = OpenSide(fromDir, "clinora2.ini", &fromSettings, true);
  if (!into || !from) return 1;
  QuietOperator op;
  MergeContextParts parts;
  parts.into = into.get();
  parts.from = from.get();
  parts.intoPracticeSettings = &intoSettings;
  parts.fromPracticeSettings = &fromSettings;
  parts.op = &op;
  MergeContext ctx(parts);
  ctx.WorkDir = dir;
  ctx.IniPath = JoinPath(dir, "TESSEL.ini");
  (void)ReadSettings(ctx, dir);
  ctx.Log.Configure("", 0, 0);

  // The walk of a merge with matching, each MatchPatient call timed; the
  // fastest of `repeat` walks counts (the machine may be busy otherwise).
  double walkSeconds = 0;
  double matchSeconds = 0;
  std::vector<int64_t> unmatched;
  std::map<int64_t, long> matched;
  long walked = 0;
  for (int pass = 0; pass < repeat; ++pass) {
  const Clock::time_point walkStart = Clock::now();
  Clock::duration matching{};
  long total = 0;
  if (!OpenAccountQuery(ctx, &total)) return 1;
  unmatched.clear();
  matched.clear();
  walked = 0;
  for (int row = from->dbFetch(Fetch::First, cursor::kAccounts); row == 0;
       row = from->dbFetch(Fetch::Next, cursor::kAccounts)) {
    const Record* account = ctx.FromAccountInfo.DBFindRecById(from->dbGetLong(1, cursor::kAccounts));
    if (!account || account->Long(col::ACC_SKIP) != 0) continue;
    std::vector<Record> members;
    for (Record& patient : Members(ctx, ctx.FromAccountInfo, Kind::Patient, Link::AccountPatients)) {
      if (patient.Long(col::PAT_DELETE_DATE) <= 0) members.push_back(patient);
    }
    for (const Record& member : members) {
      const Clock::time_point start = Clock::now();
      const long id = MatchPatient(ctx, member);
      matching += Clock::now() - start;
      ++walked;
      if (id > 0) {
        matched[member.Id()] = id;
      } else {
        unmatched.push_back(member.Id());
      }
    }
    ctx.FromPersInfo.DeleteList();
  }
  from->dbCloseQuery(cursor::kAccounts);
  const double seconds = std::chrono::duration<double>(Clock::now() - walkStart).count();
  const double matchingSeconds = std::chrono::duration<double>(matching).count();
  if (pass == 0 || seconds < walkSeconds) walkSeconds = seconds;
  if (pass == 0 || matchingSeconds < matchSeconds) matchSeconds = matchingSeconds;
  }

  // The model alone (sampling both practices, the calibration searches):
  // the part of the review that does not grow with the patients reviewed.
  double modelSeconds = 0;
  for (int pass = 0; pass < repeat; ++pass) {
    const Clock::time_point modelStart = Clock::now();
    ModelEvidence evidence;
    std::string failure;
    if (!GatherEvidence(*from, *into, ldate_today(), &evidence, &failure)) {
      std::fprintf(stderr, "the model failed: %s\n", failure.c_str());
      return 1;
    }
    (void)EstimateModel(evidence);
    const double seconds = std::chrono::duration<double>(Clock::now() - modelStart).count();
    if (pass == 0 || seconds < modelSeconds) modelSeconds = seconds;
  }

  PossibleMatchList list;
  std::string error;
  double reviewSeconds = 0;
  for (int pass = 0; pass < repeat; ++pass) {
    NullMeter meter;
    const Clock::time_point reviewStart = Clock::now();
    if (MakePossibleMatches(ctx, unmatched, meter, &list, &error) != ListOutcome::Made) {
      std::fprintf(stderr, "the list failed: %s\n", error.c_str());
      return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - reviewStart).count();
    if (pass == 0 || seconds < reviewSeconds) reviewSeconds = seconds;
  }
  if (const char* keep = std::getenv("TESSEL_BENCH_LIST")) {
    if (!WritePossibleMatches(keep, list, &error)) std::fprintf(stderr, "%s\n", error.c_str());
  }
  std::printf("== %s%s\n", dir.c_str(), fromDir == dir ? "" : (" with FROM of " + fromDir).c_str());
  std::printf("FROM patients walked %ld, matched by the rules %zu, unmatched %zu, listed %ld (%zu candidates)\n",
              walked, matched.size(), unmatched.size(), list.listed, list.matches.size());

  if (fromDir == dir) {
    const std::map<int64_t, Truth> truth = ReadTruth(dir);
    long truePairs = 0, rulesRight = 0, rulesWrong = 0;
    std::map<int64_t, const PossibleMatch*> firstOf;
    std::map<int64_t, std::vector<int64_t>> listedOf;
    for (const PossibleMatch& m : list.matches) {
      if (m.rank == 1) firstOf[m.from.id] = &m;
      listedOf[m.from.id].push_back(m.into.id);
    }
    std::map<std::string, Tally> byNames, byContact;
    Tally all;
    for (const auto& [fromId, intoId] : matched) {
      const auto t = truth.find(fromId);
      if (t == truth.end() || t->second.intoId != intoId) {
        ++rulesWrong;
      } else {
        ++rulesRight;
      }
    }
    for (const int64_t fromId : unmatched) {
      const auto t = truth.find(fromId);
      if (t == truth.end()) continue;
      const auto in = listedOf.find(fromId);
      const bool listed =
          in != listedOf.end() && std::find(in->second.begin(), in->second.end(), t->second.intoId) != in->second.end();
      const bool first = firstOf.count(fromId) && firstOf[fromId]->into.id == t->second.intoId;
      // A pair with several differences (" + " between) counts with each.
      std::vector<Tally*> tallies{&all};
      for (const auto& [text, byKind] : {std::pair{&t->second.names, &byNames}, {&t->second.contact, &byContact}}) {
        for (size_t at = 0; at <= text->size();) {
          const size_t end = std::min(text->find(" + ", at), text->size());
          Tally* tally = &(*byKind)[text->substr(at, end - at)];
          if (std::find(tallies.begin(), tallies.end(), tally) == tallies.end()) tallies.push_back(tally);
          at = end + 3;
        }
      }
      for (Tally* tally : tallies) {
        ++tally->missed;
        tally->listed += listed ? 1 : 0;
        tally->first += first ? 1 : 0;
      }
    }
    for (const auto& [fromId, t] : truth) {
      truePairs += (matched.count(fromId) || std::find(unmatched.begin(), unmatched.end(), fromId) != unmatched.end()) ? 1 : 0;
    }
    long firstTrue = 0, firstNoTwin = 0, firstOther = 0;
    for (const auto& [fromId, m] : firstOf) {
      const auto t = truth.find(fromId);
      if (t != truth.end() && t->second.intoId == m->into.id) {
        ++firstTrue;
      } else if (t == truth.end()) {
        ++firstNoTwin;
      } else {
        ++firstOther;
      }
    }
    std::printf("true pairs among the walked patients %ld: the rules found %ld, matched %ld wrongly, missed %ld\n",
                truePairs, rulesRight, rulesWrong, all.missed);
    std::printf("\nof the pairs the rules missed, in the list (recall) and as first candidate:\n");
    PrintTallies("by names and birth date", byNames);
    PrintTallies("by contact fields", byContact);
    std::map<std::string, Tally> overall{{"all", all}};
    PrintTallies("", overall);
    std::printf("\nfirst candidates: %zu, true pairs %ld (precision %.1f%%); false: %ld for a patient INTO does not "
                "have, %ld another patient than the twin\n",
                firstOf.size(), firstTrue,
                firstOf.empty() ? 0.0 : 100.0 * static_cast<double>(firstTrue) / static_cast<double>(firstOf.size()),
                firstNoTwin, firstOther);
    PrintModel(list.model);
  }
  const double perPatient =
      1e6 * (reviewSeconds - modelSeconds) / static_cast<double>(std::max<size_t>(unmatched.size(), 1));
  std::printf("\ntime: walk %.2f s, of it MatchPatient %.2f s (%.1f us a patient); review %.3f s, of it the model "
              "%.3f s and %.1f us an unmatched patient; review / MatchPatient %.2f, review / walk %.2f\n\n",
              walkSeconds, matchSeconds, 1e6 * matchSeconds / static_cast<double>(std::max(walked, 1L)), reviewSeconds,
              modelSeconds, perPatient, matchSeconds > 0 ? reviewSeconds / matchSeconds : 0.0,
              walkSeconds > 0 ? reviewSeconds / walkSeconds : 0.0);
  return 0;
}

}  // namespace
}  // namespace tessel::bench

int main(int argc, char** argv) {
  std::string dir, fromDir;
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--from" && i + 1 < argc) {
      fromDir = argv[++i];
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (dir.empty()) {
      dir = arg;
    } else {
      dir.clear();
      break;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: bench_possible_matches DIR [--from FROM_DIR] [--repeat N]\n");
    return 2;
  }
  return tessel::bench::Run(dir, fromDir.empty() ? dir : fromDir, repeat);
}
