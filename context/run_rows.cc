#include "context/run_rows.h"

#include <cstdlib>
#include <optional>
#include <vector>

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
  // Only a row from before the run needs its image; the transaction's list
  // of changes is searched for it last, as it grows with every patient.
  const auto imaged = [&] {
    if (imaged_.count({kind, id}) > 0) return true;
    for (const ChangedRow& earlier : pending.changed) {
      if (earlier.kind == kind && earlier.id == id) return true;
    }
    return false;
  };
  if (existedBefore && !imaged() && !ReadRowImage(into, kind, id, &row.before)) {
    // A row that is not there is not changed either; only a failed read stops.
    if (!into.LastError().empty()) return false;
  }
  pending.changed.push_back(std::move(row));
  return true;
}

namespace {

// The reads of a commit's journal in one round trip where each costs one
// (the server): sent the way writes are sent there, without waiting, which
// lets the engine read inside the transaction. Nothing is written meanwhile,
// so each query gives what it would give when opened.
void ReadTogether(GenDB& into, const std::vector<SqlQuery>& queries) {
  if (queries.size() < 2 || !into.CanDeferWrites()) return;
  into.DeferWrites(true);
  into.dbReadBeforeWriting(queries);
  into.DeferWrites(false);
}

}  // namespace

bool RunRows::RecordCommit(GenDB& into, const PendingCommit& pending, std::string* error) {
  if (!Following()) return true;
  StartIds now;
  if (!ReadStartIds(into, &now, error)) return false;
  JournalCommit commit;
  next_ = marks_;
  const auto addLine = [&](Kind kind, int64_t id, const std::string& image) {
    commit.rows += std::string(Describe(kind).name) + " " + std::to_string(id) + " " + ImageHash(image) + "\n";
  };
  // The image of each row changed in place, read once: nothing changes
  // INTO's rows while they are journaled, so a row added by the transaction
  // is as the walk over the added rows finds it, and a row changed several
  // times is the same row each time (nullopt: not there).
  std::map<RowKey, std::optional<std::string>> changedImages;
  for (const ChangedRow& row : pending.changed) changedImages.emplace(RowKey{row.kind, row.id}, std::nullopt);
  std::set<RowKey> imagedNow;
  std::vector<SqlQuery> reads;
  for (const auto& [kind, maxId] : now) {
    if (maxId > next_[kind].maxId) reads.push_back(RowImagesQuery(into, kind, next_[kind].maxId, maxId));
  }
  ReadTogether(into, reads);
  for (const auto& [kind, maxId] : now) {
    TableMark& mark = next_[kind];
    if (maxId <= mark.maxId) continue;
    int64_t added = 0;
    const bool read = ForEachRowImage(into, kind, mark.maxId, maxId, [&](int64_t id, const std::string& image) {
      addLine(kind, id, image);
      ++added;
      const auto changed = changedImages.find({kind, id});
      if (changed != changedImages.end()) {
        changed->second = image;
        imagedNow.insert(changed->first);
      }
    });
    if (!read) {
      *error = "Cannot read " + into.Location() + ": " + into.LastError();
      return false;
    }
    mark.maxId = maxId;
    mark.rows += added;
  }
  // The rows changed in place that the transaction did not add, read
  // before the journal is written.
  reads.clear();
  for (const auto& [key, image] : changedImages) {
    if (!imagedNow.contains(key)) reads.push_back(RowImageQuery(into, key.first, key.second));
  }
  ReadTogether(into, reads);
  for (auto& [key, image] : changedImages) {
    if (!imagedNow.insert(key).second) continue;
    std::string read;
    if (ReadRowImage(into, key.first, key.second, &read)) image = std::move(read);
  }
  RunJournal journal(into);
  if (startPending_ && !journal.RecordCommitRows(runId_, {EncodeTableMarks(marks_), "", sites_})) {
    *error = "Cannot write the run journal of " + into.Location() + ": " + into.LastError();
    return false;
  }
  for (const ChangedRow& row : pending.changed) {
    const std::optional<std::string>& image = changedImages[RowKey{row.kind, row.id}];
    if (image) addLine(row.kind, row.id, *image);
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
