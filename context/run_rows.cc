#include "context/run_rows.h"

#include <cstdlib>

#include "context/row_images.h"
#include "context/run_journal.h"

namespace tessel {

std::string EncodeTableMarks(const TableMarks& marks) {
  // In the order of the table definition, as ReadTableState writes it.
  std::string text;
  for (const TableDesc& table : AllTables()) {
    const auto mark = marks.find(table.kind);
    if (mark == marks.end()) continue;
    if (!text.empty()) text += ';';
    text += std::string(table.name) + "=" + std::to_string(mark->second.maxId) + "/" +
            std::to_string(mark->second.rows);
  }
  return text;
}

TableMarks DecodeTableMarks(const std::string& text) {
  TableMarks marks;
  ForEachTableItem(text, [&](Kind kind, const std::string& value) {
    char* rest = nullptr;
    TableMark& mark = marks[kind];
    mark.maxId = std::strtoll(value.c_str(), &rest, 10);
    if (rest && *rest == '/') mark.rows = std::strtoll(rest + 1, nullptr, 10);
  });
  return marks;
}

void RunRows::Start(int64_t runId, StartIds start, TableMarks marks, std::set<RowKey> imaged, std::string sites) {
  runId_ = runId;
  startPending_ = true;
  sites_ = std::move(sites);
  start_ = std::move(start);
  marks_ = std::move(marks);
  next_ = marks_;
  imaged_ = std::move(imaged);
}

bool RunRows::BeforeChange(GenDB& into, PendingCommit& pending, Kind kind, int64_t id) {
  if (!Following()) return true;
  ChangedRow row{kind, id, ""};
  const auto start = start_.find(kind);
  const bool existedBefore = start == start_.end() || id <= start->second;
  bool imaged = imaged_.count({kind, id}) > 0;
  for (const ChangedRow& earlier : pending.changed) imaged = imaged || (earlier.kind == kind && earlier.id == id);
  if (existedBefore && !imaged && !ReadRowImage(into, kind, id, &row.before)) {
    // A row that is not there is not changed either; only a failed read stops.
    if (!into.LastError().empty()) return false;
  }
  pending.changed.push_back(std::move(row));
  return true;
}

bool RunRows::RecordCommit(GenDB& into, const PendingCommit& pending, std::string* error) {
  if (!Following()) return true;
  StartIds now;
  if (!ReadStartIds(into, &now, error)) return false;
  JournalCommit commit;
  next_ = marks_;
  const auto addLine = [&](Kind kind, int64_t id, const std::string& image) {
    commit.rows += std::string(Describe(kind).name) + " " + std::to_string(id) + " " + ImageHash(image) + "\n";
  };
  for (const auto& [kind, maxId] : now) {
    TableMark& mark = next_[kind];
    if (maxId <= mark.maxId) continue;
    int64_t added = 0;
    const bool read = ForEachRowImage(into, kind, mark.maxId, maxId, [&](int64_t id, const std::string& image) {
      addLine(kind, id, image);
      ++added;
    });
    if (!read) {
      *error = "Cannot read " + into.Location() + ": " + into.LastError();
      return false;
    }
    mark.maxId = maxId;
    mark.rows += added;
  }
  RunJournal journal(into);
  if (startPending_ && !journal.RecordCommitRows(runId_, {EncodeTableMarks(marks_), "", sites_})) {
    *error = "Cannot write the run journal of " + into.Location() + ": " + into.LastError();
    return false;
  }
  for (const ChangedRow& row : pending.changed) {
    std::string image;
    if (ReadRowImage(into, row.kind, row.id, &image)) addLine(row.kind, row.id, image);
    if (!row.before.empty() && !journal.RecordBeforeImage(runId_, {row.kind, row.id, row.before})) {
      *error = "Cannot write the run journal of " + into.Location() + ": " + into.LastError();
      return false;
    }
  }
  commit.marks = EncodeTableMarks(next_);
  if (!journal.RecordCommitRows(runId_, commit)) {
    *error = "Cannot write the run journal of " + into.Location() + ": " + into.LastError();
    return false;
  }
  return true;
}

void RunRows::Committed(const PendingCommit& pending) {
  if (!Following()) return;
  marks_ = next_;
  startPending_ = false;
  for (const ChangedRow& row : pending.changed) {
    if (!row.before.empty()) imaged_.insert({row.kind, row.id});
  }
}

}  // namespace tessel
