/*
 * Keeps the loaded records of each kind with one current record, and follows links by reading the
 * current record's id in one list and filling another list of the same chain. The current record
 * is either a position in the loaded list or a single record held beside it, and most calls depend
 * on which was set last. Set the owners' current records before AddRec, because it takes the
 * foreign keys from them. Queries here share one list cursor, which each opens, reads to its end
 * and closes before another starts. The chain also caches the member queries and remembers what
 * was read ahead.
 */
#include "platform/records/record_list.h"

#include <algorithm>
#include <string>

#include "platform/db/cursors.h"
#include "platform/records/record_io.h"

namespace tessel {

namespace {

// Owners whose members one read-ahead takes: the current one and those
// after it, a family's patients or a patient's claims.
constexpr size_t kAheadOwners = 32;
// Pairs remembered as read ahead; past this they are forgotten (only a
// member list read twice pays for it, with a query of its own).
constexpr size_t kAheadRemembered = 20000;

// Null covers both an unknown link number and a link that joins other kinds, so callers need one
// test before they use the description.
const LinkDesc* LinkBetween(Link link, Kind owner, Kind member) {
  const LinkDesc* desc = DescribeLink(link);
  if (!desc || desc->owner != owner || desc->member != member) return nullptr;
  return desc;
}

// Minutes after midnight of an "HHMM" start time; -1 when it is no time.
int StartMinutes(const std::string& time) {
  if (time.size() != 4) return -1;
  for (char c : time) {
    if (c < '0' || c > '9') return -1;
  }
  // "0930" gives 0 + 540 + 30 + 0 = 570.
  return (time[0] - '0') * 600 + (time[1] - '0') * 60 + (time[2] - '0') * 10 + (time[3] - '0');
}

const char* OwnerColumn(const LinkDesc& link) {
  return Describe(link.member).columns[static_cast<size_t>(link.memberColumn)].name;
}

std::string MemberCondition(const LinkDesc& link) {
  return *link.memberCondition ? std::string(" AND ") + link.memberCondition : std::string();
}

}  // namespace

std::string MembersWhere(const LinkDesc& link) {
  return std::string(" WHERE ") + OwnerColumn(link) + " = ?" + MemberCondition(link) + " ORDER BY " +
         Describe(link.member).IdColumn();
}

std::string TimeConflictSql(const GenDB& db) {
  return db.Prefixed("SELECT PAPT_TIME, PAPT_UNITS FROM %sPATAPT WHERE PAPT_DATE = ? AND PAPT_CHAIR = ? AND "
                     "PAPT_STATUS = 'B'");
}

RecordList::RecordList(RecordChain& chain, Kind kind)
    : chain_(&chain), kind_(kind), found_(kind), buffer_(kind) {}

GenDB& RecordList::db() const { return chain_->db(); }

bool RecordList::Load(const std::string& sql, const SqlParams& params) {
  // Emptied before the query is opened, so a failed open leaves no records of an earlier load
  // behind.
  DeleteList();
  if (!db().dbOpenQuery(sql, cursor::kRecordList, params)) return false;
  for (int rc = db().dbFetch(Fetch::First, cursor::kRecordList); rc == 0; rc = db().dbFetch(Fetch::Next, cursor::kRecordList)) {
    Record& rec = records_.emplace_back(kind_);
    size_t outOfRange = 0;
    ReadRecord(db(), cursor::kRecordList, rec, &outOfRange);
    // The record is built in place and taken off again when refused; by then the handler has been
    // told. With no handler set, the row stays with its number cut.
    if (chain_->Refused(rec, outOfRange)) records_.pop_back();
  }
  db().dbCloseQuery(cursor::kRecordList);
  if (!records_.empty()) {
    where_ = Where::InList;
    pos_ = 0;
  }
  // The loop ends on any nonzero fetch code, so the connection's state decides the result. A query
  // that finds no rows still returns true.
  return !db().Broken();
}

bool RecordList::GetAll() {
  return Load(SelectSql(db(), kind_) + " ORDER BY " + Describe(kind_).IdColumn(), {});
}

Record* RecordList::GetItem(Item which) {
  switch (which) {
    case Item::First:
      if (records_.empty()) {
        where_ = Where::None;
        return nullptr;
      }
      where_ = Where::InList;
      pos_ = 0;
      return &records_[0];
    case Item::Next:
      // Walking past the last record leaves no current record, so a later Current gives null and
      // AddRec on a member list would store owner id 0. A record held beside the list has no next
      // one. Adding 1 to pos_ rather than subtracting from size() keeps the test right for an
      // empty list.
      if (where_ != Where::InList || pos_ + 1 >= records_.size()) {
        where_ = Where::None;
        return nullptr;
      }
      return &records_[++pos_];
    case Item::Current:
      if (where_ == Where::InList) return &records_[pos_];
      if (where_ == Where::Found) return &found_;
      return nullptr;
  }
  return nullptr;
}

// The pointer leads into the record's own field storage, so read it before that record is replaced
// or the list is emptied.
const int64_t* RecordList::GetCurrRecIdPtr() const {
  if (where_ == Where::InList) return records_[pos_].IdPtr();
  if (where_ == Where::Found) return found_.IdPtr();
  return nullptr;
}

Record* RecordList::DBFindRecById(int64_t id) {
  Record rec;
  size_t outOfRange = 0;
  // The row is read into a local record first, so a missing or refused row leaves the previous
  // current record in place.
  if (!LoadRecordById(db(), kind_, id, &rec, &outOfRange) || chain_->Refused(rec, outOfRange)) return nullptr;
  return MakeCurrent(std::move(rec));
}

Record* RecordList::UseRecord(const Record& rec) {
  if (rec.kind() != kind_) return nullptr;
  return MakeCurrent(rec);
}

Record* RecordList::MakeCurrent(Record rec) {
  const int64_t id = rec.Id();
  // A loaded copy is overwritten where it stands, and the position moves there: with ids 5, 8, 9
  // loaded, finding 8 makes Next return 9.
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].Id() == id) {
      records_[i] = std::move(rec);
      where_ = Where::InList;
      pos_ = i;
      return &records_[i];
    }
  }
  // Kept beside the list rather than in it, so that looking up many records
  // one by one does not make the list grow.
  found_ = std::move(rec);
  where_ = Where::Found;
  return &found_;
}

void RecordList::SetBuffer(const Record& rec) {
  if (rec.kind() == kind_) buffer_ = rec;
}

// Copies codes as text, not ids, into the buffer. A producer record supplies two different fields,
// its code and its billing number, so the field id decides which is taken. Nothing is changed when
// the record is of the wrong kind.
bool RecordList::SetRecField(const Record& value, int fieldId) {
  if (kind_ != Kind::BillingNumber) return false;
  switch (fieldId) {
    case kBillCarrier:
      if (value.kind() != Kind::Carrier) return false;
      buffer_.Set(col::BILL_INSCODE, value.Text(col::INS_CODE));
      return true;
    case kBillProducer:
      if (value.kind() != Kind::Producer) return false;
      buffer_.Set(col::BILL_PRODCODE, value.Text(col::PROD_CODE));
      return true;
    case kBillNumber:
      if (value.kind() != Kind::Producer) return false;
      buffer_.Set(col::BILL_NUMBER, value.Text(col::PROD_BILLNO));
      return true;
    default:
      return false;
  }
}

bool RecordList::AddRec() {
  for (const LinkDesc& link : AllLinks()) {
    // Overwrites whatever the caller put in the owner columns of the buffer. Links are visited in
    // number order, so if two share a column the later one stays. An owner list never used before
    // is created empty here and gives 0.
    if (link.member != kind_) continue;
    const int64_t* ownerId = chain_->List(link.owner).GetCurrRecIdPtr();
    buffer_.SetAt(static_cast<size_t>(link.memberColumn), ownerId ? *ownerId : 0);
  }
  if (!InsertRecordNew(db(), buffer_)) {
    where_ = Where::None;
    return false;
  }
  // The insert has stored the new id in the buffer, so the copy added to the list carries it.
  records_.push_back(buffer_);
  where_ = Where::InList;
  pos_ = records_.size() - 1;
  return true;
}

bool RecordList::WriteRec() {
  // Memory is changed only after the database accepted the row, so on failure the list and its
  // current record stay as they were.
  if (!UpdateRecord(db(), buffer_)) return false;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].Id() == buffer_.Id()) {
      records_[i] = buffer_;
      where_ = Where::InList;
      pos_ = i;
      return true;
    }
  }
  found_ = buffer_;
  where_ = Where::Found;
  return true;
}

bool RecordList::GetMembers(Kind member, Link link) {
  RecordList& members = chain_->List(member);
  const LinkDesc* desc = LinkBetween(link, kind_, member);
  const int64_t* ownerId = GetCurrRecIdPtr();
  // The member list is emptied on this path too, so a caller cannot go on with the members of an
  // earlier owner.
  if (!desc || !ownerId) {
    members.DeleteList();
    return false;
  }
  // Must come before Load: it asks for the same SQL and owner id that Load then runs.
  ReadMembersAhead(link, *ownerId);
  return members.Load(chain_->MembersSql(*desc), {*ownerId});
}

std::optional<SqlQuery> RecordList::MemberQuery(Link link, int64_t ownerId) {
  const LinkDesc* desc = DescribeLink(link);
  if (!desc || desc->owner != kind_) return std::nullopt;
  return chain_->MembersQuery(*desc, ownerId);
}

std::vector<SqlQuery> RecordList::MemberQueries(Link link) {
  std::vector<SqlQuery> queries;
  for (const Record& record : records_) {
    if (std::optional<SqlQuery> query = MemberQuery(link, record.Id())) queries.push_back(std::move(*query));
  }
  return queries;
}

void RecordList::ReadMembersAhead(Link link, int64_t ownerId) {
  std::vector<Link>& asked = chain_->askedLinks_[kind_];
  // Noted even on an engine that does not read ahead. The list only grows, so each later owner is
  // read ahead through all links asked of this kind so far.
  if (std::find(asked.begin(), asked.end(), link) == asked.end()) asked.push_back(link);
  std::set<std::pair<Link, int64_t>>& done = chain_->readAhead_;
  if (!db().ReadsAhead() || done.count({link, ownerId})) return;
  if (done.size() > kAheadRemembered) done.clear();
  std::vector<int64_t> owners{ownerId};
  // Only a loaded list tells which owners come next; a record found on its own is read ahead
  // alone. The limit of 32 includes the current owner.
  if (where_ == Where::InList) {
    for (size_t i = pos_ + 1; i < records_.size() && owners.size() < kAheadOwners; ++i) {
      owners.push_back(records_[i].Id());
    }
  }
  std::vector<SqlQuery> queries;
  for (const int64_t owner : owners) {
    for (const Link each : asked) {
      // Inserting doubles as the test for pairs already requested. With three patients loaded and
      // standing on the first, asking for claims queues three queries; asking for notes next
      // queues three more, for notes only.
      if (!done.insert({each, owner}).second) continue;
      const LinkDesc* desc = DescribeLink(each);
      queries.push_back(chain_->MembersQuery(*desc, owner));
    }
  }
  db().dbReadAhead(queries);
}

Record* RecordList::GetOwner(Kind owner, Link link) {
  const LinkDesc* desc = LinkBetween(link, owner, kind_);
  const Record* current = GetItem(Item::Current);
  if (!desc || !current) return nullptr;
  const int64_t ownerId = current->LongAt(static_cast<size_t>(desc->memberColumn));
  // 0 is what AddRec stores when there was no owner, so it is taken as "none" without a query.
  if (ownerId == 0) return nullptr;
  return chain_->List(owner).DBFindRecById(ownerId);
}

bool RecordChain::Refused(const Record& rec, size_t outOfRange) const {
  const auto& columns = rec.table().columns;
  // An index equal to the column count means every number fitted.
  if (!refused_ || outOfRange >= columns.size()) return false;
  refused_({rec.kind(), rec.Id(), columns[outOfRange].name});
  return true;
}

bool RecordList::DBGetFirst() { return GetAll() && GetItem(Item::First) != nullptr; }

bool RecordList::DBGetNext() { return GetItem(Item::Next) != nullptr; }

void RecordList::DeleteList() {
  records_.clear();
  where_ = Where::None;
  pos_ = 0;
}

bool RecordList::DBActiveConnection() { return db().dbActive(); }

bool RecordList::DBReconnect() { return db().dbReconnect(); }

bool RecordList::CheckTimeConflict(const Record& appointment, long unitMinutes) {
  if (kind_ != Kind::Appointment || appointment.kind() != Kind::Appointment) return false;
  const long unit = unitMinutes > 0 ? unitMinutes : 10;
  const int start = StartMinutes(appointment.Text(col::PAPT_TIME));
  if (start < 0) return false;
  // An appointment without a positive length counts as one unit, both here and for the booked ones
  // below.
  const long units = appointment.Long(col::PAPT_UNITS) > 0 ? appointment.Long(col::PAPT_UNITS) : 1;
  const long end = start + units * unit;
  if (!db().dbOpenQuery(TimeConflictSql(db()), cursor::kRecordList,
                        {appointment.Long(col::PAPT_DATE), appointment.Long(col::PAPT_CHAIR)})) {
    return false;
  }
  bool conflict = false;
  for (int rc = db().dbFetch(Fetch::First, cursor::kRecordList); rc == 0 && !conflict;
       rc = db().dbFetch(Fetch::Next, cursor::kRecordList)) {
    const int otherStart = StartMinutes(db().dbGetString(1, 5, cursor::kRecordList));
    if (otherStart < 0) continue;
    const int64_t otherUnits = db().dbGetLong(2, cursor::kRecordList) > 0 ? db().dbGetLong(2, cursor::kRecordList) : 1;
    const int64_t otherEnd = otherStart + otherUnits * unit;
    // Half-open intervals, so appointments that only touch do not conflict: 0930 with 3 units of
    // 10 minutes runs from 570 to 600, and one starting at 1000 begins at 600, which is not below
    // 600.
    conflict = start < otherEnd && otherStart < end;
  }
  db().dbCloseQuery(cursor::kRecordList);
  return conflict;
}

void RecordList::CopyFrom(const RecordList& other) {
  records_ = other.records_;
  where_ = other.where_;
  // The position is an index, so it is valid in the copied records; a pointer would still lead
  // into the other list.
  pos_ = other.pos_;
  found_ = other.found_;
  buffer_ = other.buffer_;
}

RecordList& RecordChain::List(Kind kind) {
  auto& slot = lists_[kind];
  // Each list is held by pointer and stays at its address while other kinds are added, so
  // references to several lists can be kept side by side.
  if (!slot) slot = std::make_unique<RecordList>(*this, kind);
  return *slot;
}

const std::string& RecordChain::MembersSql(const LinkDesc& link) {
  std::string& sql = membersSql_[link.link];
  if (sql.empty()) sql = SelectSql(db(), link.member) + MembersWhere(link);
  return sql;
}

SqlQuery RecordChain::MembersQuery(const LinkDesc& link, int64_t ownerId) {
  std::shared_ptr<const SqlGroupForm>& group = membersGroup_[link.link];
  if (!group) {
    // Ordered by owner, then by id as for one owner.
    auto form = std::make_shared<SqlGroupForm>();
    form->before = SelectSql(db(), link.member) + " WHERE " + OwnerColumn(link);
    form->groupedAfter = MemberCondition(link) + " ORDER BY " + OwnerColumn(link) + ", " +
                         Describe(link.member).IdColumn();
    // memberColumn counts from 0 while result columns count from 1, and SelectSql lists the
    // columns in table order: member column 4 is result column 5.
    form->keyColumn = link.memberColumn + 1;
    group = std::move(form);
  }
  return {MembersSql(link), {ownerId}, group};
}

void RecordChain::CopyFrom(const RecordChain& other) {
  db_ = other.db_;
  membersSql_.clear();  // the other database may name its tables otherwise
  membersGroup_.clear();
  // Destroys the lists rather than emptying them, so references to lists and records taken from
  // this chain before the copy must not be used afterwards.
  lists_.clear();
  for (const auto& [kind, list] : other.lists_) List(kind).CopyFrom(*list);
}

bool RecordChain::LockAll(std::span<const Kind>) { return true; }

void RecordChain::FreeAll(std::span<const Kind>) {}

int AddPatDep(RecordChain& chain) {
  RecordList& patients = chain.List(Kind::Patient);
  RecordList& accounts = chain.List(Kind::Account);
  const Record* patient = patients.GetItem(Item::Current);
  const int64_t* accountId = accounts.GetCurrRecIdPtr();
  if (!patient || !accountId) return -1;
  const Record newMember = *patient;
  GenDB& db = chain.db();
  // The family insurances of the account's guarantor that do not cover the
  // patient yet.
  const std::string sql =
      db.Prefixed("SELECT FINS_ID FROM %sFAMINS, %sPATIENT WHERE FINS_HOLDERID = PAT_ID AND PAT_ACCID = ? "
                  "AND PAT_GUARANTOR = 'Y' AND PAT_DELETE_DATE = 0 AND NOT EXISTS (SELECT 1 FROM %sPATDEP "
                  "WHERE PDEP_FINSID = FINS_ID AND PDEP_PATID = ?) ORDER BY FINS_ID");
  // The ids are collected and the cursor closed before any insert, because the inserts add rows to
  // the table that the NOT EXISTS condition reads.
  std::vector<int64_t> insurances;
  if (!db.dbOpenQuery(sql, cursor::kRecordList, {*accountId, newMember.Id()})) return 0;
  for (int rc = db.dbFetch(Fetch::First, cursor::kRecordList); rc == 0; rc = db.dbFetch(Fetch::Next, cursor::kRecordList)) {
    insurances.push_back(db.dbGetLong(1, cursor::kRecordList));
  }
  db.dbCloseQuery(cursor::kRecordList);
  int added = 0;
  for (int64_t insurance : insurances) {
    Record link(Kind::Dependent);
    link.Set(col::PDEP_PATID, newMember.Id());
    link.Set(col::PDEP_FINSID, insurance);
    link.Set(col::PDEP_RELATION, 'C');
    link.Set(col::PDEP_FLAG, 'Y');
    // Inserted directly rather than through AddRec, so the chain's dependent list and its current
    // record do not change. If the guarantor holds insurances 12 and 15 and the patient is already
    // on 12, only 15 gets a link and the result is 1. A failed insert is not counted and the loop
    // goes on.
    if (InsertRecordNew(db, link)) ++added;
  }
  return added;
}

}  // namespace tessel
