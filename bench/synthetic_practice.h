#pragma once
// Synthetic INTO practices for the identity benchmarks: N patients with a
// skewed, realistic spread of names (a few surnames shared by ~0.5% of
// patients each, a long tail of rare ones), birth dates over ninety years,
// addresses and phones, some inactive, deleted or brought in by an earlier
// merge, and about 2% near copies that the duplicate report finds.
//
// A practice is built in a child process, so that building it does not count
// towards the benchmark's peak memory.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "context/merge_context.h"
#include "platform/db/sqlite_engine.h"
#include "platform/records/record_io.h"
#include "platform/util/paths.h"
#include "platform/util/settings_file.h"
#include "schema/schema.h"

namespace tessel::bench {

inline const char* const kSurnames[] = {
    "Smith", "Brown", "Tremblay", "Martin", "Roy", "Wilson", "MacDonald", "Gagnon", "Johnson", "Taylor",
    "Campbell", "Anderson", "Leblanc", "Lee", "Jones", "White", "Williams", "Miller", "Thompson", "Gauthier",
    "Young", "Van Dyk", "Morin", "Bouchard", "Scott", "Stewart", "Belanger", "Reid", "Pelletier", "Moore",
    "Lavoie", "King", "Robinson", "Levesque", "Murphy", "Fortin", "Gagne", "Wong", "Clark", "Johnston",
    "Clarke", "Ross", "Walker", "Thomas", "Boucher", "Landry", "Kelly", "Bergeron", "Davis", "Mitchell",
    "Cote", "Nguyen", "Wright", "Hall", "Gravel", "O'Brien", "Richard", "Lapointe", "Evans", "Green",
    "Harris", "Lewis", "Singh", "Chen", "Patel", "Li", "Kim", "Garcia", "Müller", "Côté",
    "Girard", "Ménard", "Nuñez", "Kowalski", "Schmidt", "Fraser", "Graham", "Hughes", "Baker", "Adams",
    "Hill", "Wood", "Watson", "Cook", "Bell", "Cooper", "Ward", "Morgan", "Parker", "Hamilton",
    "Grant", "Murray", "Kennedy", "Sullivan", "Russell", "Ferguson", "Gordon", "Dubois", "Bernard", "Lambert",
};
inline const char* const kMaleNames[] = {
    "James", "Robert", "John", "Michael", "David", "William", "Richard", "Joseph", "Thomas", "Charles",
    "Daniel", "Matthew", "Mark", "Paul", "Steven", "Andrew", "Kevin", "Brian", "George", "Edward",
    "Jean", "Pierre", "Luc", "François", "Marc", "Liam", "Noah", "Ethan", "Lucas", "Owen",
};
inline const char* const kFemaleNames[] = {
    "Mary", "Patricia", "Jennifer", "Linda", "Elizabeth", "Barbara", "Susan", "Jessica", "Sarah", "Karen",
    "Nancy", "Lisa", "Margaret", "Sandra", "Ashley", "Emily", "Donna", "Michelle", "Carol", "Amanda",
    "Marie", "Julie", "Sophie", "Chloé", "Isabelle", "Emma", "Olivia", "Ava", "Zoë", "Hélène",
};
inline const char* const kSyllables[] = {"ba", "ker", "son", "al", "ber", "ton", "mar", "vin", "ley", "ro",
                                         "sa", "wen", "dal", "ick", "man", "for", "gu", "ha", "ne", "ter",
                                         "ov", "ski", "ez", "lan", "ri", "mo", "tz", "que", "dor", "li"};
inline const char* const kStreets[] = {"Main St", "Oak Ave", "Maple Rd", "King St", "Queen St", "Elm St",
                                       "Park Ave", "Church St", "Bank St", "Rue Principale", "Lakeshore Dr",
                                       "Pine Cres", "Cedar Lane", "Victoria Rd", "Wellington St", "Bay St"};

class PatientGenerator {
 public:
  explicit PatientGenerator(unsigned seed) : rng_(seed) {}

  Record Next(long chart) {
    Record p(Kind::Patient);
    p.Set(col::PAT_LNAME, Surname());
    const bool male = Chance(0.5);
    const std::string first = male ? Pick(kMaleNames) : Pick(kFemaleNames);
    p.Set(col::PAT_FNAME, first);
    p.Set(col::PAT_PNAME, Chance(0.8) ? first : Chance(0.5) ? first.substr(0, 3) : std::string());
    p.Set(col::PAT_BIRTHDATE, (1930 + Uniform(0, 92)) * 10000 + Uniform(1, 12) * 100 + Uniform(1, 28));
    p.Set(col::PAT_SEX, male ? "M" : "F");
    p.Set(col::PAT_STATUS, Chance(0.9) ? "A" : "I");
    p.Set(col::PAT_CHARTNO, "C" + std::to_string(chart));
    p.Set(col::PAT_ADDR1, std::to_string(Uniform(1, 9999)) + " " + Pick(kStreets));
    p.Set(col::PAT_CITY, "Ottawa");
    p.Set(col::PAT_PROV, "ON");
    p.Set(col::PAT_POSTAL, "K1A 0B1");
    p.Set(col::PAT_HPHONE, Phone());
    if (Chance(0.4)) p.Set(col::PAT_WPHONE, Phone());
    if (Chance(0.1)) p.Set(col::PAT_OPHONE, Phone());
    if (Chance(0.6)) p.Set(col::PAT_MOBILE, Phone());
    if (Chance(0.02)) p.Set(col::PAT_DELETE_DATE, 20230101);
    if (Chance(0.1)) p.Set(col::PAT_OLDHSCNUM, std::to_string(Uniform(1000, 999999)));
    return p;
  }

  // A near copy of `p` (same names, birth date, status and home phone), as a
  // practice holds when one person was entered twice.
  Record NearCopy(const Record& p, long chart) {
    Record copy = p;
    copy.Set(col::PAT_CHARTNO, "C" + std::to_string(chart));
    copy.Set(col::PAT_ADDR1, std::to_string(Uniform(1, 9999)) + " " + Pick(kStreets));
    copy.Set(col::PAT_DELETE_DATE, 0);
    return copy;
  }

  bool Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
  long Uniform(long lo, long hi) { return std::uniform_int_distribution<long>(lo, hi)(rng_); }

 private:
  template <size_t N>
  std::string Pick(const char* const (&names)[N]) {
    // Earlier names are more common: weight 1 / (rank + 5).
    const double u = std::uniform_real_distribution<double>(0, 1)(rng_);
    const double r = 5.0 * std::exp(u * std::log((N + 5.0) / 5.0)) - 5.0;
    return names[std::min(static_cast<size_t>(r), N - 1)];
  }

  // Surname rank r has weight 1 / (r + 30) over 30,000 ranks: the commonest
  // is ~0.5% of patients, rank 100 ~0.1%, rank 10,000 ~0.001%.
  std::string Surname() {
    constexpr double kRanks = 30000;
    const double u = std::uniform_real_distribution<double>(0, 1)(rng_);
    const auto rank = static_cast<size_t>(30.0 * std::exp(u * std::log((kRanks + 30.0) / 30.0)) - 30.0);
    constexpr size_t kReal = sizeof kSurnames / sizeof kSurnames[0];
    if (rank < kReal) return kSurnames[rank];
    // Rarer ranks: made-up names of three syllables, one per rank.
    std::string name;
    size_t n = rank;
    for (int i = 0; i < 3; ++i) {
      name += kSyllables[n % 30];
      n /= 30;
    }
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
  }

  std::string Phone() {
    char text[16];
    std::snprintf(text, sizeof text, "%03ld-%03ld-%04ld", Uniform(200, 999), Uniform(200, 999), Uniform(0, 9999));
    return text;
  }

  std::mt19937 rng_;
};

// Builds the practice file `path` with `patients` patients; false on failure.
inline bool BuildPractice(const std::string& path, long patients, unsigned seed) {
  std::string error;
  auto db = SqliteDb::Create(path, "", &error);
  if (!db || !CreatePracticeSchema(*db, &error) || !db->Begin()) {
    std::fprintf(stderr, "cannot build %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  PatientGenerator gen(seed);
  for (long chart = 1; chart <= patients;) {
    Record p = gen.Next(chart++);
    if (!InsertRecordNew(*db, p)) return false;
    if (chart <= patients && gen.Chance(0.02)) {
      Record copy = gen.NearCopy(p, chart++);
      if (!InsertRecordNew(*db, copy)) return false;
    }
  }
  return db->Commit();
}

// The benchmarks' temporary folder, made once per process.
inline const std::filesystem::path& BenchFolder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tessel-bench-identity-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    return made ? std::filesystem::path(made) : std::filesystem::path();
  }();
  return folder;
}

// The practice of `patients` patients in BenchFolder(), built once per
// process in a child; its path, or "" on failure.
inline std::string PracticeFile(long patients) {
  if (BenchFolder().empty()) return "";
  const std::string path = (BenchFolder() / ("into-" + std::to_string(patients) + ".db")).string();
  if (std::filesystem::exists(path)) return path;
  const pid_t child = fork();
  if (child == 0) _exit(BuildPractice(path, patients, 20240601u + static_cast<unsigned>(patients)) ? 0 : 1);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return path;
}

// Removes BenchFolder() and everything in it.
inline void RemoveBenchFolder() {
  std::error_code ec;
  if (!BenchFolder().empty()) std::filesystem::remove_all(BenchFolder(), ec);
}

// Shows nothing; answers No.
class QuietOperator final : public Operator {
 public:
  bool ChooseTasks(TaskFlags&, const std::string&, const std::string&) override { return false; }
  bool Ask(const std::string&) override { return false; }
  void Tell(const std::string&) override {}
  void Fail(const std::string&, const std::string&, const std::string&) override {}
  std::unique_ptr<Meter> OpenMeter() override { return std::make_unique<NullMeter>(); }
  void OfferReport(const std::string&) override {}
};

// An opened practice with a merge context over it (INTO and FROM alike).
struct OpenPractice {
  explicit OpenPractice(const std::string& path, const std::string& workDir) {
    std::string error;
    db = SqliteDb::Open(path, "", false, &error);
    if (!db) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    MergeContextParts parts;
    parts.into = db.get();
    parts.from = db.get();
    parts.intoPracticeSettings = &intoSettings;
    parts.fromPracticeSettings = &fromSettings;
    parts.op = &op;
    ctx = std::make_unique<MergeContext>(parts);
    ctx->WorkDir = workDir;
    ctx->IniPath = workDir + "/TESSEL.ini";
  }

  std::unique_ptr<SqliteDb> db;
  SettingsFile intoSettings;
  SettingsFile fromSettings;
  QuietOperator op;
  std::unique_ptr<MergeContext> ctx;
};

// Peak resident memory of this process so far, in MiB.
inline double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace tessel::bench
