/*
 * Fills an empty or new folder with two overlapping practices, FROM and INTO, and deletes the
 * output again when anything fails. BuildSample checks the folder and hands over to a SampleRun,
 * which makes folders, settings files and databases, then the reference rows, then the families.
 * Each pass of the main loop writes one FROM family, perhaps a twin of it in INTO, and enough INTO
 * families to keep the sizes in proportion. Write failures stay in the two stores and are polled
 * through Ok(), while setup steps report through the error string.
 */
#include "tools/sample/sample_builder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "platform/util/paths.h"
#include "schema/practice_db.h"
#include "tools/sample/coverage_writer.h"
#include "tools/sample/family_writer.h"
#include "tools/sample/file_cases.h"
#include "tools/sample/history_generator.h"
#include "tools/sample/history_writer.h"
#include "tools/sample/practice_refs.h"
#include "tools/sample/sample_family.h"
#include "tools/sample/sample_settings.h"
#include "tools/sample/transfer_cases.h"
#include "tools/sample/truth_file.h"
#include "tools/sample/twin_history.h"

namespace tessel::sample {

namespace fs = std::filesystem;

namespace {

// Families per transaction: big enough to be fast, small enough to keep the
// journal short.
constexpr uint64_t kFamiliesPerCommit = 1000;
// Of the FROM families, this many percent are known to INTO in whole, and
// this many more in part; together about a fifth of the FROM patients.
constexpr int kWholeTwinPercent = 13;
constexpr int kPartialTwinPercent = 15;
// Of INTO's own families, this many percent had one member registered twice.
constexpr int kDuplicatePercent = 2;

// Makes `dir` ready: created when missing, accepted when an empty folder.
bool PrepareFolder(const std::string& dir, bool* created, std::string* error) {
  std::error_code ec;
  *created = false;
  // With an error code, exists() answers false for a path it cannot examine, so such a path goes
  // on to create_directories, which reports the reason.
  if (!fs::exists(dir, ec)) {
    if (!fs::create_directories(dir, ec)) {
      *error = "cannot create the folder " + dir + ": " + ec.message();
      return false;
    }
    *created = true;
    return true;
  }
  if (!fs::is_directory(dir, ec)) {
    *error = dir + " exists and is not a folder";
    return false;
  }
  // is_empty() returns false on an error, so a folder that cannot be read is refused just like a
  // full one.
  if (!fs::is_empty(dir, ec) || ec) {
    *error = dir + " is not empty; tessel-sample writes only into a new or empty folder";
    return false;
  }
  return true;
}

// Removes what a failed run wrote into the folder it found empty or made.
void RemoveRun(const std::string& dir, bool created) {
  // Errors here are dropped on purpose of the signature: the caller already holds the message of
  // the failed run.
  std::error_code ec;
  if (created) {
    fs::remove_all(dir, ec);
    return;
  }
  // The folder was there before the run, so only its contents go. PrepareFolder accepted it empty,
  // which means whatever is in it now came after that check.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) fs::remove_all(entry.path(), ec);
}

// One run with its open databases. It keeps a reference to the options and a pointer to the
// summary, so both must outlive it.
class SampleRun {
 public:
  SampleRun(const SampleOptions& options, SampleSummary* summary) : options_(options), summary_(summary) {}

  bool Run(std::string* error) {
    // The order matters: WriteFolders fills the two configs that OpenDatabases reads, and the
    // first step to fail ends the chain with its own message.
    if (!WriteFolders(error) || !OpenDatabases(error) || !truth_.Open(TruthFilePath(options_.dir), error)) return false;
    from_->Begin();
    into_->Begin();
    // The refs must be filled before any family is written, because family and history records
    // point at the ids in them.
    WriteReferenceData(*from_, FromCodes(), &fromRefs_);
    WriteReferenceData(*into_, IntoCodes(), &intoRefs_);
    fromFamilies_ = std::make_unique<FamilyWriter>(*from_, fromRefs_);
    fromCoverages_ = std::make_unique<CoverageWriter>(*from_, fromRefs_, options_.seed);
    intoFamilies_ = std::make_unique<FamilyWriter>(*into_, intoRefs_);
    // The counters hold the last number used, so they start one below the first: 4100 for FROM and
    // 12000 for INTO.
    fromClaim_ = FromCodes().firstClaimNumber - 1;
    intoClaim_ = IntoCodes().firstClaimNumber - 1;

    SampleRandom master(options_.seed);
    // Ok() ends the loop at the first failed write, since a failed store skips all that follows.
    for (uint64_t k = 0; fromFamilies_->patients() < options_.patients && Ok(); ++k) {
      // Family k draws from its own stream, and master serves only for splitting, so extra draws
      // in one family do not move the start of the next stream.
      SampleRandom rng = master.Split(k);
      WriteFamilies(rng);
      // k starts at 0, so the first commit comes after k = 999, the thousandth FROM family. INTO's
      // rows of the same passes are committed with it.
      if (k % kFamiliesPerCommit == kFamiliesPerCommit - 1) {
        from_->Commit();
        into_->Commit();
        from_->Begin();
        into_->Begin();
      }
    }
    WriteFileCases(*from_, *into_, fromFolders_, intoFolders_, fromRefs_, intoRefs_);
    WriteSystemParameters(*from_, FromCodes(), fromFamilies_->lastChart(), fromClaim_);
    // INTO's stored claim number is the last one used less the lag, but not below 12000, the value
    // of a practice without claims.
    WriteSystemParameters(*into_, IntoCodes(), intoFamilies_->lastChart(),
                          std::max(IntoCodes().firstClaimNumber - 1, intoClaim_ - kIntoClaimCounterLag));
    from_->Commit();
    into_->Commit();
    // Checked after the last commits, so that a failure noted there also fails the run. FROM's
    // message wins when both stores failed.
    if (!Ok()) {
      *error = !from_->ok() ? from_->error() : into_->error();
      return false;
    }
    if (!truth_.Close(error)) return false;
    summary_->fromPatients = fromFamilies_->patients();
    summary_->fromAccounts = fromFamilies_->accounts();
    summary_->intoPatients = intoFamilies_->patients();
    summary_->intoAccounts = intoFamilies_->accounts();
    summary_->rows = from_->rows() + into_->rows();
    // Close both files before the caller looks at them.
    from_.reset();
    into_.reset();
    // The stores hold references to these databases and therefore had to go first.
    fromDb_.reset();
    intoDb_.reset();
    return true;
  }

  // True once the ground-truth file was made (a failed run removes it).
  bool MadeTruthFile() const { return truth_.Made(); }

 private:
  bool Ok() const { return from_->ok() && into_->ok(); }

  bool WriteFolders(std::string* error) {
    const std::string& dir = options_.dir;
    fromFolders_ = {JoinPath(dir, "from/data/patpict"), JoinPath(dir, "from/data/Attachments 2.0")};
    intoFolders_ = {JoinPath(dir, "patpict"), JoinPath(dir, "Attachments 2.0")};
    for (const std::string& folder :
         {fromFolders_.photos, fromFolders_.documents, intoFolders_.photos, intoFolders_.documents}) {
      std::error_code ec;
      // The return value is ignored because false can also mean that the folder exists; only ec
      // tells of a failure.
      fs::create_directories(folder, ec);
      if (ec) {
        *error = "cannot create " + folder + ": " + ec.message();
        return false;
      }
    }
    intoConfig_ = {JoinPath(dir, "clinora.ini"), options_.engine, "into.db", options_.connInfoInto, ""};
    fromConfig_ = {JoinPath(dir, "clinora2.ini"), options_.engine, "from.db", options_.connInfoFrom, ""};
    return WriteNewTextFile(JoinPath(dir, "TESSEL.ini"), TesselIniText(), error) &&
           WriteNewTextFile(intoConfig_.settingsPath, PracticeIniText(intoConfig_, IntoCodes()), error) &&
           WriteNewTextFile(fromConfig_.settingsPath, PracticeIniText(fromConfig_, FromCodes()), error);
  }

  bool OpenDatabases(std::string* error) {
    fromDb_ = CreatePracticeDb(fromConfig_, error);
    if (!fromDb_) return false;
    intoDb_ = CreatePracticeDb(intoConfig_, error);
    if (!intoDb_) return false;
    from_ = std::make_unique<PracticeStore>(*fromDb_, "FROM");
    into_ = std::make_unique<PracticeStore>(*intoDb_, "INTO");
    return true;
  }

  // One FROM family, INTO's copy of it when INTO knows it, and as many of
  // INTO's own families as keep INTO at about 1.2 times FROM's size.
  void WriteFamilies(SampleRandom& rng) {
    Family family = MakeFamily(rng, FromCodes(), false);
    // The limit is the number of patients still wanted: with 998 of 1000 written it is 2. Run
    // calls this only below the target, so it is at least 1.
    TrimFamily(family, static_cast<size_t>(options_.patients - fromFamilies_->patients()));
    if (options_.typos) ForgetSexes(family);
    const std::vector<PatientKeys> keys = fromFamilies_->Write(rng, family);
    fromCoverages_->Write(family, keys);
    // Kept in member order, as keys is, because WriteTwin looks up both by the member's index.
    std::vector<PatientHistory> histories;
    histories.reserve(family.members.size());
    for (size_t i = 0; i < family.members.size(); ++i) {
      histories.push_back(MakeHistory(rng, fromRefs_, family.members[i]));
      AddFromTransferCases(rng, &histories.back());
      WriteHistory(*from_, fromFolders_, keys[i], &fromClaim_, histories.back());
    }

    // A roll of 0 to 12 gives a whole twin, 13 to 27 a partial one and 28 to 99 none. A family of
    // one gets no partial twin.
    const int roll = static_cast<int>(rng.Below(100));
    if (roll < kWholeTwinPercent) {
      WriteTwin(rng, family, keys, histories, TwinScope::Whole);
    } else if (roll < kWholeTwinPercent + kPartialTwinPercent && family.members.size() > 1) {
      WriteTwin(rng, family, keys, histories, TwinScope::Partial);
    }

    while (intoFamilies_->patients() * 5 < fromFamilies_->patients() * 6 && Ok()) WriteIntoFamily(rng);
  }

  void WriteTwin(SampleRandom& rng, const Family& family, const std::vector<PatientKeys>& fromKeys,
                 const std::vector<PatientHistory>& histories, TwinScope scope) {
    Family twin = MakeTwinFamily(rng, family, scope);
    if (options_.typos) {
      // Typos go into the copy only; FROM's rows are already written with the original spelling.
      AddTypos(rng, twin);
      ForgetSexes(twin);
    }
    const std::vector<PatientKeys> keys = intoFamilies_->Write(rng, twin);
    for (size_t i = 0; i < twin.members.size(); ++i) {
      PatientHistory history = MakeHistory(rng, intoRefs_, twin.members[i]);
      // Index of the same person in the FROM family, which can differ from i; negative for a
      // member without a FROM original, who gets neither shared history nor a truth entry.
      const int of = twin.members[i].twinOf;
      if (of >= 0) {
        AddSharedHistory(rng, histories[static_cast<size_t>(of)], fromRefs_, intoRefs_, &history);
        AddTwinTransferCases(rng, histories[static_cast<size_t>(of)], &history);
        ++summary_->twins;
        truth_.Add(fromKeys[static_cast<size_t>(of)].patientId, keys[i].patientId, twin.members[i]);
      }
      WriteHistory(*into_, intoFolders_, keys[i], &intoClaim_, history);
    }
  }

  // WriteFamilies repeats this until INTO * 5 reaches FROM * 6, the whole-number form of 1.2. For
  // 100 FROM patients it stops at 120 or a little above, as families are not trimmed here.
  void WriteIntoFamily(SampleRandom& rng) {
    Family family = MakeFamily(rng, IntoCodes(), true);
    if (options_.typos) ForgetSexes(family);
    const std::vector<PatientKeys> keys = intoFamilies_->Write(rng, family);
    for (size_t i = 0; i < family.members.size(); ++i) {
      PatientHistory history = MakeHistory(rng, intoRefs_, family.members[i]);
      WriteHistory(*into_, intoFolders_, keys[i], &intoClaim_, history);
    }
    if (!rng.Percent(kDuplicatePercent)) return;
    const Person& original = family.members[rng.Below(family.members.size())];
    // Deleted patients are not registered twice, so the real share of duplicates can lie below
    // kDuplicatePercent.
    if (original.deleteDate != 0) return;
    // The second registration is written as a family of its own with its own keys. It is not
    // counted as a twin or added to the truth file.
    const Family duplicate = FamilyOfOne(rng, MakeDuplicate(rng, original));
    const std::vector<PatientKeys> duplicateKeys = intoFamilies_->Write(rng, duplicate);
    PatientHistory history = MakeHistory(rng, intoRefs_, duplicate.members[0]);
    WriteHistory(*into_, intoFolders_, duplicateKeys[0], &intoClaim_, history);
  }

  const SampleOptions& options_;
  SampleSummary* summary_;
  PracticeDbConfig fromConfig_, intoConfig_;
  PracticeFolders fromFolders_, intoFolders_;
  // Members are destroyed in reverse order, so the databases must stay declared before the stores
  // that refer to them.
  std::unique_ptr<GenDB> fromDb_, intoDb_;
  std::unique_ptr<PracticeStore> from_, into_;
  PracticeRefs fromRefs_, intoRefs_;
  std::unique_ptr<FamilyWriter> fromFamilies_, intoFamilies_;
  std::unique_ptr<CoverageWriter> fromCoverages_;
  long fromClaim_ = 0;
  long intoClaim_ = 0;
  TruthFile truth_;
};

}  // namespace

bool BuildSample(const SampleOptions& options, SampleSummary* summary, std::string* error) {
  const auto start = std::chrono::steady_clock::now();
  bool created = false;
  // A refused folder returns before any cleanup, so what it contains is left alone.
  if (!PrepareFolder(options.dir, &created, error)) return false;
  *summary = SampleSummary{};
  bool done = false;
  bool madeTruth = false;
  {
    SampleRun run(options, summary);
    done = run.Run(error);
    madeTruth = run.MadeTruthFile();
  }  // the databases and the truth file are closed here, also after a failure
  if (!done) {
    RemoveRun(options.dir, created);
    std::error_code ec;
    // Removed separately by its own path, and only if this run made it; a file that was already
    // there stays.
    if (madeTruth) fs::remove(TruthFilePath(options.dir), ec);
    return false;
  }
  summary->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

}  // namespace tessel::sample
