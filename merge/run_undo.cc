#include "merge/run_undo.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

#include "context/row_images.h"
#include "context/run_rows.h"
#include "context/start_ids.h"
#include "platform/db/cursors.h"
#include "platform/records/links.h"
#include "platform/records/record_io.h"
#include "platform/util/paths.h"
#include "platform/util/settings_file.h"
#include "transfer/copy_notes.h"
#include "transfer/patient_files.h"

namespace tessel {

namespace fs = std::filesystem;

namespace {

// What the journal says the run did to INTO.
struct RunWrites {
  StartIds start;                         // the rows above are the run's
  TableMarks end;                         // every table after the run's last commit
  std::map<RowKey, std::string> left;     // each row the run added or changed: its hash as the run left it
  std::map<RowKey, std::string> before;   // each row there before the run that it changed: the row as it was
  struct Site {
    std::string key, name;
    bool added = false;  // the settings had no line for it before
  };
  std::vector<Site> sites;  // the chart sites written for the run
};

bool AddedByRun(const RunWrites& writes, Kind kind, int64_t id) {
  const auto start = writes.start.find(kind);
  return start != writes.start.end() && id > start->second;
}

int64_t StartOf(const RunWrites& writes, Kind kind) {
  const auto start = writes.start.find(kind);
  return start == writes.start.end() ? 0 : start->second;
}

RunWrites ReadWrites(RunJournal& journal, const JournalRun& run) {
  RunWrites writes;
  writes.start = DecodeStartIds(run.startIds);
  for (const JournalCommit& commit : journal.Commits(run.id)) {
    writes.end = DecodeTableMarks(commit.marks);
    std::istringstream lines(commit.rows);
    std::string table, hash;
    int64_t id = 0;
    while (lines >> table >> id >> hash) {
      Kind kind;
      if (KindOfTable(table, &kind)) writes.left[{kind, id}] = hash;
    }
    std::istringstream sites(commit.sites);
    for (std::string line; std::getline(sites, line);) {
      const bool added = line.starts_with('+');
      if (added) line.erase(0, 1);
      const size_t equals = line.find('=');
      if (equals != std::string::npos) writes.sites.push_back({line.substr(0, equals), line.substr(equals + 1), added});
    }
  }
  for (JournalBeforeImage& image : journal.BeforeImages(run.id)) {
    writes.before.emplace(RowKey{image.kind, image.rowId}, std::move(image.image));
  }
  return writes;
}

std::string RowName(Kind kind, int64_t id) { return std::string(Describe(kind).name) + " row " + std::to_string(id); }

// The first row the run wrote that no longer holds what the run left, as a
// sentence; "" when there is none. *error is set when INTO cannot be read.
std::string FirstRowChanged(GenDB& into, const RunWrites& writes, std::string* error) {
  for (const TableDesc& table : AllTables()) {
    if (IsProgramTable(table.kind)) continue;
    const Kind kind = table.kind;
    const auto first = writes.left.lower_bound({kind, INT64_MIN});
    if (first == writes.left.end() || first->first.first != kind) continue;
    // Those there before the run, one by one; the added ones in one walk.
    std::string problem;
    auto row = first;
    for (; row != writes.left.end() && row->first.first == kind && !AddedByRun(writes, kind, row->first.second); ++row) {
      std::string image;
      if (!ReadRowImage(into, kind, row->first.second, &image)) {
        if (!into.LastError().empty()) {
          *error = "Cannot read " + into.Location() + ": " + into.LastError();
          return "";
        }
        return RowName(kind, row->first.second) + ", which the merge changed, is gone";
      }
      if (ImageHash(image) != row->second) return RowName(kind, row->first.second) + " was changed after the merge";
    }
    if (row == writes.left.end() || row->first.first != kind) continue;
    const auto endMark = writes.end.find(kind);
    const int64_t upTo = endMark == writes.end.end() ? INT64_MAX : endMark->second.maxId;
    std::set<int64_t> seen;
    const bool read = ForEachRowImage(into, kind, StartOf(writes, kind), upTo, [&](int64_t id, const std::string& image) {
      const auto found = writes.left.find({kind, id});
      if (found == writes.left.end()) return;
      seen.insert(id);
      if (problem.empty() && ImageHash(image) != found->second) problem = RowName(kind, id) + " was changed after the merge";
    });
    if (!read) {
      *error = "Cannot read " + into.Location() + ": " + into.LastError();
      return "";
    }
    if (!problem.empty()) return problem;
    for (; row != writes.left.end() && row->first.first == kind; ++row) {
      if (!seen.count(row->first.second)) return RowName(kind, row->first.second) + ", which the merge added, is gone";
    }
  }
  return "";
}

// Every way a row points at another: the owner columns, and the chart
// links that the merge sets on rows of its own.
std::vector<OwnerReference> References() {
  std::vector<OwnerReference> all = AllOwnerReferences();
  const OwnerReference chart[] = {
      {Kind::ChartPatient, col::PATIENT2_FamId, Kind::ChartPatient},
      {Kind::TreatmentNote, col::TNOT_N2AUTODEC, Kind::ChartNote},
      {Kind::ClaimTreatment, col::ctrt_t2autodec, Kind::ChartTreatment},
      {Kind::PlanTreatment, col::ttrt_t2autodec, Kind::ChartTreatment},
  };
  all.insert(all.end(), std::begin(chart), std::end(chart));
  return all;
}

// The first row outside the run that points at a row the run added, as a
// sentence; "" when there is none.
std::string FirstRowPointingIn(GenDB& into, const RunWrites& writes, std::string* error) {
  std::string problem;
  for (const OwnerReference& ref : References()) {
    const auto endMark = writes.end.find(ref.owner);
    const int64_t from = StartOf(writes, ref.owner);
    if (endMark == writes.end.end() || endMark->second.maxId <= from) continue;
    const TableDesc& member = Describe(ref.member);
    const std::string column = member.columns[ref.column].name;
    const std::string sql = "SELECT " + std::string(member.IdColumn()) + ", " + column + " FROM " +
                            into.dbTablePrefix() + member.name + " WHERE " + column + " > ? AND " + column +
                            " <= ? ORDER BY " + member.IdColumn();
    into.ClearError();
    if (!into.dbOpenQuery(sql, cursor::kRunRows, {from, endMark->second.maxId})) {
      *error = "Cannot read " + into.Location() + ": " + into.LastError();
      return "";
    }
    for (int rc = into.dbFetch(Fetch::First, cursor::kRunRows); rc == 0;
         rc = into.dbFetch(Fetch::Next, cursor::kRunRows)) {
      const int64_t id = into.dbGetLong(1, cursor::kRunRows);
      const int64_t target = into.dbGetLong(2, cursor::kRunRows);
      if (writes.left.count({ref.member, id}) || !writes.left.count({ref.owner, target})) continue;
      problem = RowName(ref.member, id) + ", which the merge did not write, points at " + RowName(ref.owner, target) +
                ", which it added";
      break;
    }
    into.dbCloseQuery(cursor::kRunRows);
    if (!into.LastError().empty()) {
      *error = "Cannot read " + into.Location() + ": " + into.LastError();
      return "";
    }
    if (!problem.empty()) return problem;
  }
  return "";
}

// ---- the plan for the files

struct PlanStep {
  std::string op;    // "move", "remove", "folder"; "site", "newsite" (a line the settings lacked before)
  std::string path;  // in INTO's folders; a site's key
  std::string back;  // move: the FROM file; a site's name
};

std::string PlanText(const std::vector<PlanStep>& steps) {
  std::string text;
  for (const PlanStep& step : steps) {
    text += step.op + "\t" + EscapeImageField(step.path);
    if (!step.back.empty()) text += "\t" + EscapeImageField(step.back);
    text += "\n";
  }
  return text;
}

std::vector<PlanStep> ParsePlan(const std::string& text) {
  std::vector<PlanStep> steps;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() < 2) continue;
    steps.push_back({fields[0], UnescapeImageField(fields[1]), fields.size() > 2 ? UnescapeImageField(fields[2]) : ""});
  }
  return steps;
}

// The documents the run moved go back; the photos it copied, and the
// folders made for its documents, go.
std::vector<PlanStep> MakePlan(MergeContext& ctx, RunJournal& journal, const JournalRun& run,
                               const RunWrites& writes) {
  std::vector<PlanStep> steps;
  std::set<std::string> folders;
  const auto patientFolder = [](const std::string& name) {
    return !name.empty() && name.size() <= 18 && name.find_first_not_of("0123456789") == std::string::npos;
  };
  for (const JournalFile& file : journal.MovedFiles(run.id)) {
    steps.push_back({"move", file.intoPath, file.fromPath});
    // The patient's own folder (named by its id) may have been made for it.
    const fs::path folder = fs::path(file.intoPath).parent_path();
    if (patientFolder(folder.filename().string())) folders.insert(folder.string());
  }
  // The own folders of the patients the run added (a killed transaction's
  // too): named by their ids, beyond INTO's ids when the run started.
  if (!ctx.IntoDocumentDir.empty()) {
    std::error_code ec;
    const fs::path documents = fs::path(PatientDocumentDir(ctx.IntoDocumentDir, 0)).parent_path();
    for (fs::directory_iterator entry(documents, ec), end; !ec && entry != end; entry.increment(ec)) {
      const std::string name = entry->path().filename().string();
      if (!patientFolder(name)) continue;
      if (entry->is_directory(ec) && std::atoll(name.c_str()) > StartOf(writes, Kind::Patient)) {
        folders.insert(entry->path().string());
      }
    }
  }
  if (!ctx.DbDirectory.empty()) {
    const std::string photos = IntoPhotoDir(ctx);
    for (auto row = writes.left.lower_bound({Kind::Photo, StartOf(writes, Kind::Photo) + 1});
         row != writes.left.end() && row->first.first == Kind::Photo; ++row) {
      Record photo;
      if (LoadRecordById(*ctx.IntoDb, Kind::Photo, row->first.second, &photo)) {
        const std::string name = photo.Text(col::PPIC_FILENAME);
        if (!name.empty() && name.find('/') == std::string::npos && name != "..") {
          steps.push_back({"remove", photos + name, ""});
        }
      }
    }
  }
  for (const std::string& folder : folders) steps.push_back({"folder", folder, ""});
  for (const RunWrites::Site& site : writes.sites) steps.push_back({site.added ? "newsite" : "site", site.key, site.name});
  return steps;
}

// Before INTO changes: every document the run moved is in FROM's folder
// again (copied back and on disk). False when one could not be copied.
bool CopyBack(MergeContext& ctx, const std::vector<PlanStep>& steps, long* back, std::string* failure) {
  std::vector<std::string> copied;
  for (const PlanStep& step : steps) {
    if (step.op != "move" || FileExists(step.back)) continue;
    if (!FileExists(step.path)) {
      ctx.WriteLog("*** UNDO : DOCUMENT MISSING IN BOTH PLACES : " + step.path, nullptr);
      continue;
    }
    std::error_code ec;
    fs::create_directories(fs::path(step.back).parent_path(), ec);
    std::string error;
    if (ec || !CopyFileComplete(step.path, step.back, &error, nullptr, Flush::Later)) {
      *failure = "Cannot put " + step.path + " back as " + step.back + ": " + (ec ? ec.message() : error);
      return false;
    }
    copied.push_back(step.back);
    ++*back;
    ctx.WriteLog("UNDO : " + step.path + " BACK TO " + step.back, nullptr);
  }
  std::string error;
  if (!copied.empty() && !FlushFileSystems(copied, &error)) {
    *failure = "Cannot flush the documents put back: " + error;
    return false;
  }
  return true;
}

// After INTO's transaction: the run's copies in INTO's folders go (a
// document only once FROM holds it whole), then the folders left empty.
void RemoveCopies(MergeContext& ctx, const std::vector<PlanStep>& steps) {
  for (const PlanStep& step : steps) {
    if ((step.op != "move" && step.op != "remove") || !FileExists(step.path)) continue;
    if (step.op == "move" && !SameFileContent(step.path, step.back)) {
      ctx.WriteLog("*** UNDO : " + step.path + " KEPT: " + step.back + " DIFFERS FROM IT", nullptr);
      continue;
    }
    std::string error;
    if (!RemoveFile(step.path, &error)) ctx.WriteLog("*** UNDO : CAN'T REMOVE FILE : " + error, nullptr);
  }
  for (const PlanStep& step : steps) {
    if (step.op == "folder" && DirExists(step.path)) (void)RemoveEmptyDir(step.path);  // one in use stays
  }
}

// The chart sites the run wrote into INTO's practice settings are free
// again, where they still hold what the run wrote.
void TakeOutSites(MergeContext& ctx, const std::vector<PlanStep>& steps) {
  if (!ctx.IntoPracticeSettings) return;
  for (const PlanStep& step : steps) {
    if (step.op != "site" && step.op != "newsite") continue;
    const std::string& key = step.path;
    const std::string& name = step.back;
    const bool added = step.op == "newsite";
    if (ctx.IntoPracticeSettings->ReadString("CHARTING", key, "", 256) != name) continue;
    std::string error;
    if (added ? ctx.IntoPracticeSettings->RemoveEntry("CHARTING", key, &error)
              : ctx.IntoPracticeSettings->WriteString("CHARTING", key, "", &error)) {
      ctx.WriteLog("UNDO : " + key + " TAKEN OUT", name.c_str());
    } else {
      ctx.WriteLog("*** UNDO : " + key + " NOT TAKEN OUT: " + error, name.c_str());
    }
  }
}

// The ids as ranges of consecutive ids.
std::vector<std::pair<int64_t, int64_t>> Ranges(const std::vector<int64_t>& ids) {
  std::vector<std::pair<int64_t, int64_t>> ranges;
  for (const int64_t id : ids) {
    if (!ranges.empty() && ranges.back().second + 1 == id) {
      ranges.back().second = id;
    } else {
      ranges.emplace_back(id, id);
    }
  }
  return ranges;
}

// In one transaction: the run's rows go, the rows it changed get their
// images back, the run is undone.
bool UndoRows(GenDB& into, RunJournal& journal, const JournalRun& run, const RunWrites& writes, UndoResult* result) {
  if (!into.Begin()) return false;
  bool ok = true;
  std::map<Kind, std::vector<int64_t>> added;
  for (const auto& [key, hash] : writes.left) {
    if (AddedByRun(writes, key.first, key.second)) added[key.first].push_back(key.second);
  }
  for (const auto& [kind, ids] : added) {
    const TableDesc& table = Describe(kind);
    const std::string sql = "DELETE FROM " + into.dbTablePrefix() + table.name + " WHERE " + table.IdColumn() +
                            " >= ? AND " + table.IdColumn() + " <= ?";
    for (const auto& [first, last] : Ranges(ids)) ok = ok && into.dbExecute(sql, {first, last});
    result->rowsDeleted += static_cast<long>(ids.size());
  }
  for (const auto& [key, image] : writes.before) {
    ok = ok && WriteRowImage(into, key.first, image);
    ++result->rowsRestored;
  }
  ok = ok && journal.SetState(run.id, kRunUndone) && into.Commit();
  if (!ok) into.Rollback();
  return ok;
}

bool InOwnTransaction(GenDB& into, const std::function<bool()>& write) {
  if (!into.Begin()) return false;
  if (write() && into.Commit()) return true;
  into.Rollback();
  return false;
}

}  // namespace

bool CanUndo(const JournalRun& run) { return run.state != kRunUndone; }

std::string FilesBackPlan(MergeContext& ctx, const JournalRun& run) {
  RunJournal journal(*ctx.IntoDb);
  return PlanText(MakePlan(ctx, journal, run, ReadWrites(journal, run)));
}

bool PutFilesBack(MergeContext& ctx, const std::string& plan, long* back, std::string* failure) {
  const std::vector<PlanStep> steps = ParsePlan(plan);
  if (!CopyBack(ctx, steps, back, failure)) return false;
  RemoveCopies(ctx, steps);
  TakeOutSites(ctx, steps);
  return true;
}

UndoResult UndoRun(MergeContext& ctx, const JournalRun& run) {
  GenDB& into = *ctx.IntoDb;
  RunJournal journal(into);
  UndoResult result;
  const RunWrites writes = ReadWrites(journal, run);
  const auto failed = [&](const std::string& why) {
    result.outcome = UndoResult::Outcome::Failed;
    result.message = why;
    ctx.WriteLog("*** UNDO STOPPED : " + why, nullptr);
    return result;
  };

  // Copies a killed transaction left in INTO's folders: no row names them.
  RemoveUnrecordedCopies(ctx);
  std::vector<PlanStep> steps;
  if (run.state != kRunUndone) {
    std::string error;
    std::string problem = FirstRowChanged(into, writes, &error);
    if (problem.empty() && error.empty()) problem = FirstRowPointingIn(into, writes, &error);
    if (!error.empty()) return failed(error);
    if (!problem.empty()) {
      result.outcome = UndoResult::Outcome::Refused;
      result.message = problem;
      ctx.WriteLog("*** UNDO REFUSED : " + problem, nullptr);
      return result;
    }
    if (run.state == kRunUndoing) {
      steps = ParsePlan(journal.UndoPlan(run.id));
    } else {
      steps = MakePlan(ctx, journal, run, writes);
      const std::string plan = PlanText(steps);
      if (!InOwnTransaction(into, [&] {
            return journal.RecordUndoPlan(run.id, plan) && journal.SetState(run.id, kRunUndoing);
          })) {
        return failed("Cannot write the run journal of " + into.Location() + ": " + into.LastError());
      }
    }
    ctx.WriteLog("UNDO : THE MERGE STARTED " + run.started + " (" + std::to_string(writes.left.size()) +
                     " ROWS, " + std::to_string(steps.size()) + " FILE STEPS)",
                 nullptr);
    std::string failure;
    if (!CopyBack(ctx, steps, &result.filesBack, &failure)) return failed(failure);
    if (!UndoRows(into, journal, run, writes, &result)) {
      return failed("Cannot write " + into.Location() + ": " + into.LastError());
    }
    ctx.WriteLog("UNDO : " + std::to_string(result.rowsDeleted) + " ROWS DELETED, " +
                     std::to_string(result.rowsRestored) + " ROWS PUT BACK",
                 nullptr);
  } else {
    // Undone already: what an undo killed after its commit left is finished.
    steps = ParsePlan(journal.UndoPlan(run.id));
  }
  RemoveCopies(ctx, steps);
  TakeOutSites(ctx, steps);
  result.outcome = UndoResult::Outcome::Undone;
  return result;
}

}  // namespace tessel
