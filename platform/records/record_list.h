#pragma once
// Record lists: the loaded records of one kind on one database side, with a
// current record and a record buffer, as the merge works with them.
//
// All lists of one side hang on one RecordChain. GetMembers and GetOwner move
// records between the chain's lists through the links of links.h; AddRec files
// a new record under the current record of each list that owns its kind.

#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/db/gen_db.h"
#include "platform/records/links.h"
#include "platform/records/record.h"

namespace tessel {

class RecordChain;

// Positions for GetItem.
enum class Item { First = 0, Next = 1, Current = 4 };

class RecordList {
 public:
  RecordList(RecordChain& chain, Kind kind);
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;

  Kind kind() const { return kind_; }
  GenDB& db() const;
  RecordChain& chain() const { return *chain_; }

  // Loads every record of the kind, in id order. The first becomes current.
  // False when the query fails (the list is then empty).
  bool GetAll();
  // First / next record of the loaded list, or the current record; null at the
  // end, or when there is none. The record stays owned by the list; moving on
  // keeps changes made to it in the list.
  Record* GetItem(Item which);
  // The current record's id, or null when there is no current record.
  const int64_t* GetCurrRecIdPtr() const;
  // Reads the record with this id from the database and makes it current
  // (replacing a loaded copy of it). Null when there is no such record.
  Record* DBFindRecById(int64_t id);
  // Makes `rec`, read before, the current record as DBFindRecById does once
  // it has read it: for a side nothing writes while it is used (FROM), where
  // reading it again would find the same row. Null for a record of another
  // kind.
  Record* UseRecord(const Record& rec);

  // The record buffer: filled by the caller before AddRec or WriteRec.
  Record& Buffer() { return buffer_; }
  // Clears the buffer (every field 0 or "").
  void InitRec() { buffer_.Clear(); }
  // Copies `rec` (of this list's kind) into the buffer.
  void SetBuffer(const Record& rec);
  // Sets a field of the buffer by the practice's field identifier; only the
  // billing-number fields are known (BillField). False for any other.
  bool SetRecField(const Record& value, int fieldId);

  // Adds the buffer as a new record: it gets a new id, its owner columns are
  // set to the current record of each owning list of the chain (0 where an
  // owner list has none), it is appended to the list and becomes current.
  // False when the insert fails; there is then no current record.
  [[nodiscard]] bool AddRec();
  // Rewrites the record with the buffer's id from the buffer; the buffer
  // becomes the current record. False on failure.
  [[nodiscard]] bool WriteRec();

  // Loads into the chain's list of `member` the records linked through `link`
  // to this list's current record, in id order (the first becomes current
  // there). False when the link does not join the two kinds, there is no
  // current record or the query fails; the member list is then empty.
  [[nodiscard]] bool GetMembers(Kind member, Link link);
  // The query GetMembers runs for `link` from owner `ownerId`, and those it
  // runs from each loaded record, in list order: for a caller that reads
  // them ahead together with queries of its own (GenDB::dbReadAhead). None
  // when the link does not start at this kind.
  std::optional<SqlQuery> MemberQuery(Link link, int64_t ownerId);
  std::vector<SqlQuery> MemberQueries(Link link);
  // Loads the owner (of kind `owner`) of this list's current record through
  // `link` into the chain's list of that kind and makes it current there.
  // Returns it, or null.
  Record* GetOwner(Kind owner, Link link);

  // Reads the whole table and stands on its first / next record; false when
  // there is none (left).
  bool DBGetFirst();
  bool DBGetNext();

  // Frees the loaded records; there is no current record afterwards.
  void DeleteList();
  size_t Count() const { return records_.size(); }
  Record& At(size_t i) { return records_[i]; }

  // Connection test, and one reconnect attempt.
  bool DBActiveConnection();
  bool DBReconnect();

  // Appointments only: true when `appointment` overlaps a booked appointment
  // of the same chair on the same date in this list's database, a unit being
  // `unitMinutes` long (10 when 0). False when its start time is not four
  // digits. The book is read through TimeConflictSql().
  bool CheckTimeConflict(const Record& appointment, long unitMinutes);

  // Copies another list's loaded records, current record and buffer.
  void CopyFrom(const RecordList& other);

 private:
  // Loads the rows of `sql` (a SelectSql of this kind and its conditions).
  bool Load(const std::string& sql, const SqlParams& params);
  // Reads ahead, where the engine does, the members through every link asked
  // of this kind so far, of the current record and of those after it.
  void ReadMembersAhead(Link link, int64_t ownerId);

  // Makes `rec` current: the loaded copy of it replaced, else beside the list.
  Record* MakeCurrent(Record rec);

  RecordChain* chain_;
  Kind kind_;
  std::deque<Record> records_;  // a deque keeps Record* valid while it grows
  // The current record: an index into records_, or the record found alone.
  enum class Where { None, InList, Found } where_ = Where::None;
  size_t pos_ = 0;
  Record found_;
  Record buffer_;
};

// The loaded records of a list, walked with GetItem(First / Next), so each
// record is the list's current one while the loop body runs:
//   for (Record& recall : Each(ctx.FromRecallInfo)) ...
class LoadedRecords {
 public:
  explicit LoadedRecords(RecordList& list) : list_(&list) {}
  class iterator {
   public:
    iterator(RecordList* list, Record* rec) : list_(list), rec_(rec) {}
    Record& operator*() const { return *rec_; }
    iterator& operator++() {
      rec_ = list_->GetItem(Item::Next);
      return *this;
    }
    bool operator==(std::default_sentinel_t) const { return rec_ == nullptr; }

   private:
    RecordList* list_;
    Record* rec_;
  };
  iterator begin() { return {list_, list_->GetItem(Item::First)}; }
  std::default_sentinel_t end() const { return {}; }

 private:
  RecordList* list_;
};
inline LoadedRecords Each(RecordList& list) { return LoadedRecords(list); }

// Empties the given lists (DeleteList) when it goes out of scope, so a
// transfer that returns early leaves no list, and no current record, behind
// for the next patient:
//   EmptiedOnExit lists(ctx.IntoRecallInfo, ctx.FromRecallInfo);
class EmptiedOnExit {
 public:
  template <typename... Lists>
  explicit EmptiedOnExit(Lists&... lists) : lists_{&lists...} {}
  ~EmptiedOnExit() {
    for (RecordList* list : lists_) list->DeleteList();
  }
  EmptiedOnExit(const EmptiedOnExit&) = delete;
  EmptiedOnExit& operator=(const EmptiedOnExit&) = delete;

 private:
  std::vector<RecordList*> lists_;
};

// The condition and order after SelectSql() with which GetMembers loads the
// members of one owner through `link` (the owner id is the one bound value).
std::string MembersWhere(const LinkDesc& link);

// The query with which CheckTimeConflict reads the booked appointments of one
// date and chair (bound in that order) from the book of `db`.
std::string TimeConflictSql(const GenDB& db);

// Field identifiers of the billing-number record.
enum BillField : int { kBillCarrier = 15101, kBillProducer = 15102, kBillNumber = 15103 };

// A row whose number does not fit its record's field: a copy would hold
// another number.
struct RefusedRow {
  Kind kind;
  int64_t id;
  std::string_view column;
};
using RefusedRowHandler = std::function<void(const RefusedRow&)>;

class RecordChain {
 public:
  explicit RecordChain(GenDB* db) : db_(db) {}

  // With a handler, the chain's lists leave every row out whose number does
  // not fit its field (GetAll, GetMembers, GetOwner, DBFindRecById find no
  // such record) and hand it to the handler; without one they read it with
  // the number cut to the field.
  void RefuseRowsOutOfRange(RefusedRowHandler handler) { refused_ = std::move(handler); }
  // True (and the handler told) when `rec`, just read, had a number that
  // `outOfRange` (as ReadRecord sets it) says did not fit.
  bool Refused(const Record& rec, size_t outOfRange) const;
  RecordChain(const RecordChain&) = delete;
  RecordChain& operator=(const RecordChain&) = delete;

  GenDB& db() const { return *db_; }
  // The chain's list of `kind`, created on first use.
  RecordList& List(Kind kind);
  // Becomes a copy of `other`: the same database, the same loaded records and
  // current records in every list.
  void CopyFrom(const RecordChain& other);

  // Read locks over kinds while coverages are read. A single merge run is the
  // only writer of INTO and FROM is open read-only, so there is nothing to
  // lock; both always succeed.
  bool LockAll(std::span<const Kind> kinds);
  void FreeAll(std::span<const Kind> kinds);

 private:
  friend class RecordList;

  GenDB* db_;
  RefusedRowHandler refused_;
  std::map<Kind, std::unique_ptr<RecordList>> lists_;
  // For the read-ahead of GetMembers: the links asked of each owner kind, in
  // the order first asked, and the (link, owner id) pairs read ahead so far.
  // The query of the members through `link`, made once.
  const std::string& MembersSql(const LinkDesc& link);
  // That query for one owner, with the form that reads the members of
  // several owners at once.
  SqlQuery MembersQuery(const LinkDesc& link, int64_t ownerId);
  std::map<Link, std::string> membersSql_;
  std::map<Link, std::shared_ptr<const SqlGroupForm>> membersGroup_;
  std::map<Kind, std::vector<Link>> askedLinks_;
  std::set<std::pair<Link, int64_t>> readAhead_;
};

// Links the current patient of `chain` as a dependant of its current account:
// the patient gets a dependent link on every family insurance held by the
// account's guarantor that does not cover it yet. Returns the number of links
// added, or -1 when there is no current patient or account.
int AddPatDep(RecordChain& chain);

}  // namespace tessel
