// The record-list layer over a real SQLite practice.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "platform/records/record_io.h"
#include "platform/records/record_list.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/query_plan.h"

namespace tessel {
namespace {

using test::Insert;
using test::MakePractice;
using test::TempDir;

// Tests how the lists of a RecordChain cooperate over one practice database. Every test starts
// with a new practice and a chain that uses its connection. A list holds loaded records, a buffer
// for the next write and a current record; AddRec files the buffer under the current records of
// the owner lists, while GetMembers and GetOwner follow those links back. Tests therefore make an
// owner current first, by AddRec or DBFindRecById, and empty lists with DeleteList where the
// answer has to come from the database. The practice may also live on PostgreSQL, where a few
// checks differ.
class RecordListTest : public ::testing::Test {
 protected:
  // Order matters: the chain is given a bare pointer to the connection, and the practice is made
  // in the directory, so destruction in reverse goes chain, connection, directory.
  TempDir dir;
  std::unique_ptr<GenDB> db = MakePractice(dir, "into.db");
  RecordChain chain{db.get()};
};

TEST_F(RecordListTest, EveryLinkFilesMembersUnderTheirOwnerAndFindsThemBothWays) {
  for (const LinkDesc& link : AllLinks()) {
    SCOPED_TRACE(static_cast<int>(link.link));
    RecordList& owners = chain.List(link.owner);
    RecordList& members = chain.List(link.member);
    // Every other list of the chain has no current record.
    for (const LinkDesc& other : AllLinks()) chain.List(other.owner).DeleteList();

    // The practice is kept across the loop, but each pass adds a new owner, so exactly one member
    // is expected later whatever earlier passes wrote.
    owners.InitRec();
    ASSERT_TRUE(owners.AddRec());
    const int64_t ownerId = *owners.GetCurrRecIdPtr();
    members.InitRec();
    members.Buffer().SetAt(static_cast<size_t>(link.memberColumn), int64_t{424242});  // must be replaced
    ASSERT_TRUE(members.AddRec());
    const int64_t memberId = *members.GetCurrRecIdPtr();
    EXPECT_EQ(members.GetItem(Item::Current)->LongAt(static_cast<size_t>(link.memberColumn)), ownerId);

    // With the list emptied, the single member below can only come from the database.
    members.DeleteList();
    ASSERT_TRUE(owners.GetMembers(link.member, link.link));
    ASSERT_EQ(members.Count(), 1u);
    EXPECT_EQ(members.GetItem(Item::First)->Id(), memberId);

    // Without a current owner, GetOwner has to look it up by the id in the member's column, and it
    // makes the record it finds current in the owner list.
    owners.DeleteList();
    Record* owner = members.GetOwner(link.owner, link.link);
    ASSERT_NE(owner, nullptr);
    EXPECT_EQ(owner->Id(), ownerId);
    EXPECT_EQ(*owners.GetCurrRecIdPtr(), ownerId);
  }
}

TEST_F(RecordListTest, EveryMemberListIsReadThroughAnIndexOnItsOwnerColumn) {
  if (test::PracticesOnPostgres()) GTEST_SKIP() << "reads SQLite's query plans";
  for (const LinkDesc& link : AllLinks()) {
    const std::string plan = test::QueryPlan(*db, SelectSql(*db, link.member) + MembersWhere(link), {int64_t{1}});
    // The index must be sought by the owner column itself: another column
    // with a common value (0) would read most of the table for every owner.
    const std::string column = Describe(link.member).columns[static_cast<size_t>(link.memberColumn)].name;
    // SQLite shows an index search as (A=?) or (A=? AND B=?). The opening parenthesis demands the
    // owner column as the first one sought, and the closing one is left off so that further
    // columns may follow.
    EXPECT_NE(plan.find("(" + column + "=?"), std::string::npos) << plan;
  }
}

TEST_F(RecordListTest, AddRecFilesUnderEveryCurrentOwnerAndZeroWhereNone) {
  RecordList& patients = chain.List(Kind::Patient);
  RecordList& policies = chain.List(Kind::Policy);
  RecordList& insurances = chain.List(Kind::FamilyInsurance);
  patients.InitRec();
  ASSERT_TRUE(patients.AddRec());
  policies.InitRec();
  ASSERT_TRUE(policies.AddRec());

  insurances.InitRec();
  ASSERT_TRUE(insurances.AddRec());
  const Record both = *insurances.GetItem(Item::Current);
  EXPECT_EQ(both.Long(col::FINS_HOLDERID), *patients.GetCurrRecIdPtr());
  EXPECT_EQ(both.Long(col::FINS_EPOLID), *policies.GetCurrRecIdPtr());

  // Emptying the list leaves no current policy, so the policy id carried in the copied record must
  // turn into 0, while the record itself gets a new id.
  policies.DeleteList();
  insurances.SetBuffer(both);  // a copied record keeps no stale owner
  ASSERT_TRUE(insurances.AddRec());
  EXPECT_EQ(insurances.GetItem(Item::Current)->Long(col::FINS_EPOLID), 0);
  EXPECT_NE(insurances.GetItem(Item::Current)->Id(), both.Id());
}

// A claim's note also carries the patient's id, so matching PNOT_PATID alone would return two
// notes for the patient; the patient's link has to leave out those filed under a claim.
TEST_F(RecordListTest, ClaimNotesAreNotThePatientsOwnNotesAndPlanTreatmentNotesNotThePlans) {
  RecordList& patients = chain.List(Kind::Patient);
  RecordList& claims = chain.List(Kind::Claim);
  RecordList& notes = chain.List(Kind::PatientNote);
  patients.InitRec();
  ASSERT_TRUE(patients.AddRec());
  notes.InitRec();
  ASSERT_TRUE(notes.AddRec());  // a note of the patient
  ASSERT_TRUE(claims.GetAll());  // no claim is current
  claims.InitRec();
  ASSERT_TRUE(claims.AddRec());
  notes.InitRec();
  ASSERT_TRUE(notes.AddRec());  // a note of the claim
  const int64_t claimNote = *notes.GetCurrRecIdPtr();

  ASSERT_TRUE(patients.GetMembers(Kind::PatientNote, Link::PatientNotes));
  EXPECT_EQ(notes.Count(), 1u);
  ASSERT_TRUE(claims.GetMembers(Kind::PatientNote, Link::ClaimNotes));
  ASSERT_EQ(notes.Count(), 1u);
  EXPECT_EQ(notes.At(0).Id(), claimNote);
  EXPECT_EQ(notes.At(0).Long(col::PNOT_PATID), *patients.GetCurrRecIdPtr());

  RecordList& plans = chain.List(Kind::TreatmentPlan);
  RecordList& treatments = chain.List(Kind::PlanTreatment);
  RecordList& txNotes = chain.List(Kind::TreatmentNote);
  plans.InitRec();
  ASSERT_TRUE(plans.AddRec());
  txNotes.InitRec();
  ASSERT_TRUE(txNotes.AddRec());  // plan note
  treatments.InitRec();
  ASSERT_TRUE(treatments.AddRec());
  txNotes.InitRec();
  ASSERT_TRUE(txNotes.AddRec());  // plan treatment note
  // Two notes were added while the plan was current; the one added with a treatment current as
  // well belongs to the treatment's list only.
  ASSERT_TRUE(plans.GetMembers(Kind::TreatmentNote, Link::PlanNotes));
  EXPECT_EQ(txNotes.Count(), 1u);
  ASSERT_TRUE(treatments.GetMembers(Kind::TreatmentNote, Link::PlanTreatmentNotes));
  EXPECT_EQ(txNotes.Count(), 1u);
}

TEST_F(RecordListTest, GetItemWalksTheListAndStopsAtTheEnd) {
  RecordList& accounts = chain.List(Kind::Account);
  for (int i = 0; i < 3; ++i) {
    Record account(Kind::Account);
    account.Set(col::ACC_LNAME, "Family" + std::to_string(i));
    ASSERT_NE(Insert(*db, account), 0);
  }
  ASSERT_TRUE(accounts.GetAll());
  ASSERT_EQ(accounts.Count(), 3u);
  EXPECT_EQ(accounts.GetItem(Item::Current)->Text(col::ACC_LNAME), "Family0");
  EXPECT_EQ(accounts.GetItem(Item::First)->Text(col::ACC_LNAME), "Family0");
  EXPECT_EQ(accounts.GetItem(Item::Next)->Text(col::ACC_LNAME), "Family1");
  // GetItem hands out a pointer to the record in the list, not a copy, so later calls see the
  // change.
  accounts.GetItem(Item::Next)->Set(col::ACC_FNAME, "kept");
  EXPECT_EQ(accounts.GetItem(Item::Current)->Text(col::ACC_FNAME), "kept");
  // Stepping past the last record leaves none current, and another Next stays at the end rather
  // than starting over.
  EXPECT_EQ(accounts.GetItem(Item::Next), nullptr);
  EXPECT_EQ(accounts.GetItem(Item::Current), nullptr);
  EXPECT_EQ(accounts.GetItem(Item::Next), nullptr);
  EXPECT_EQ(accounts.At(2).Text(col::ACC_FNAME), "kept");  // a change made while walking stays in the list
  EXPECT_TRUE(accounts.DBGetFirst());
  EXPECT_TRUE(accounts.DBGetNext());
  EXPECT_TRUE(accounts.DBGetNext());
  EXPECT_FALSE(accounts.DBGetNext());
  accounts.DeleteList();
  EXPECT_EQ(accounts.GetItem(Item::Current), nullptr);
  EXPECT_EQ(accounts.GetCurrRecIdPtr(), nullptr);
}

// The members of the patients after the current one are read ahead (on the
// server); each patient still gets exactly its own, also those written after
// the read-ahead, and a family whose links are known costs one round trip,
// none when its member queries were read ahead already.
TEST_F(RecordListTest, MembersReadAheadAreTheOwnersOwnAndNeverHideAWrite) {
  RecordList& patients = chain.List(Kind::Patient);
  // Three families of three; member counts differ from patient to patient.
  std::map<int64_t, std::vector<int64_t>> recalls;
  std::map<int64_t, std::vector<int64_t>> notes;
  std::vector<int64_t> accounts;
  for (int family = 0; family < 3; ++family) {
    Record account(Kind::Account);
    accounts.push_back(Insert(*db, account));
    for (int member = 0; member < 3; ++member) {
      Record patient(Kind::Patient);
      patient.Set(col::PAT_ACCID, accounts.back());
      const int64_t id = Insert(*db, patient);
      // Members 0, 1 and 2 get that many recalls, and a note goes to 0 and 2 only, so a list
      // handed to the wrong patient shows up as a mismatch.
      for (int i = 0; i < member; ++i) {
        Record recall(Kind::Recall);
        recall.Set(col::PRCL_PATID, id);
        recalls[id].push_back(Insert(*db, recall));
      }
      Record note(Kind::PatientNote);
      note.Set(col::PNOT_PATID, id);
      if (member != 1) notes[id].push_back(Insert(*db, note));
    }
  }
  // Keeps the order of the list, so the comparisons below also require members in the order they
  // were inserted.
  auto ids = [](RecordList& list) {
    std::vector<int64_t> out;
    for (size_t i = 0; i < list.Count(); ++i) out.push_back(list.At(i).Id());
    return out;
  };
  RecordList& accountList = chain.List(Kind::Account);
  for (size_t family = 0; family < accounts.size(); ++family) {
    ASSERT_NE(accountList.DBFindRecById(accounts[family]), nullptr);
    ASSERT_TRUE(accountList.GetMembers(Kind::Patient, Link::AccountPatients));
    if (family == 2) {
      // The member queries a caller reads ahead itself are the ones GetMembers runs.
      std::vector<SqlQuery> queries = patients.MemberQueries(Link::PatientRecalls);
      const std::vector<SqlQuery> noteQueries = patients.MemberQueries(Link::PatientNotes);
      queries.insert(queries.end(), noteQueries.begin(), noteQueries.end());
      EXPECT_EQ(queries.size(), 6u);
      EXPECT_TRUE(patients.MemberQueries(Link::AccountPatients).empty());  // no link of patients
      db->dbReadAhead(queries);
    }
    const long trips = db->RoundTripCount();
    // The walk moves the current record along; GetMembers works on the current patient, not on the
    // loop variable.
    for (Record& patient : Each(patients)) {
      ASSERT_TRUE(patients.GetMembers(Kind::Recall, Link::PatientRecalls));
      EXPECT_EQ(ids(chain.List(Kind::Recall)), recalls[patient.Id()]);
      ASSERT_TRUE(patients.GetMembers(Kind::PatientNote, Link::PatientNotes));
      EXPECT_EQ(ids(chain.List(Kind::PatientNote)), notes[patient.Id()]);
      // The third patient is visited later in this walk and its expected list grows too, so an
      // answer kept from before the insert would fail the comparison.
      if (family == 0 && patient.Id() == patients.At(0).Id()) {
        // Written after the lists of the others were read ahead.
        Record late(Kind::Recall);
        late.Set(col::PRCL_PATID, patients.At(2).Id());
        recalls[patients.At(2).Id()].push_back(Insert(*db, late));
      }
    }
    // The first family is left out: its links are not known yet, and the insert falls into its
    // count. Fetched one by one, the second family's three patients would take six queries; one
    // trip is allowed.
    if (family > 0 && test::PracticesOnPostgres()) {
      EXPECT_EQ(db->RoundTripCount() - trips, family == 1 ? 1 : 0);
    }
  }
}

TEST_F(RecordListTest, FindByIdReadsTheDatabaseAndMakesTheRecordCurrent) {
  RecordList& patients = chain.List(Kind::Patient);
  Record patient(Kind::Patient);
  patient.Set(col::PAT_LNAME, "O'Neill");
  const int64_t id = Insert(*db, patient);
  ASSERT_NE(id, 0);

  EXPECT_EQ(patients.DBFindRecById(id + 100), nullptr);
  Record* found = patients.DBFindRecById(id);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->Text(col::PAT_LNAME), "O'Neill");
  EXPECT_EQ(patients.GetItem(Item::Current), found);
  EXPECT_EQ(patients.Count(), 0u);  // lookups one by one do not grow the list

  // A loaded copy is refreshed in place.
  ASSERT_TRUE(patients.GetAll());
  // Written past the list, so its loaded copy is out of date until the lookup; no WHERE is needed
  // with one patient stored.
  ASSERT_TRUE(db->dbExecute(db->Prefixed("UPDATE %sPATIENT SET PAT_FNAME = ?"), {std::string("Ann")}));
  ASSERT_NE(patients.DBFindRecById(id), nullptr);
  EXPECT_EQ(patients.Count(), 1u);
  EXPECT_EQ(patients.At(0).Text(col::PAT_FNAME), "Ann");
}

TEST_F(RecordListTest, WriteRecRewritesTheBufferedRecord) {
  RecordList& medical = chain.List(Kind::Medical);
  medical.InitRec();
  medical.Buffer().Set(col::MED_CODE1, "HBP");
  ASSERT_TRUE(medical.AddRec());
  Record changed = *medical.GetItem(Item::Current);
  changed.Set(col::MED_CODE2, "DIA");
  medical.SetBuffer(changed);
  ASSERT_TRUE(medical.WriteRec());
  Record stored;
  // Read straight from the table; comparing whole records also shows that the rewrite altered no
  // other column.
  ASSERT_TRUE(LoadRecordById(*db, Kind::Medical, changed.Id(), &stored));
  EXPECT_EQ(stored, changed);

  changed.SetId(changed.Id() + 7);  // no such row
  medical.SetBuffer(changed);
  // An UPDATE that matches no row is no error in SQL, so WriteRec has to notice by itself that
  // nothing was changed.
  EXPECT_FALSE(medical.WriteRec());
}

TEST_F(RecordListTest, TextsAreCutToTheirWidthInCharacters) {
  // Eleven É take 22 bytes in UTF-8 and ten take 20; a cut after ten bytes would leave five
  // letters.
  struct Case {
    const char* value;
    const char* stored;
  } cases[] = {
      {"ABCDEFGHIJKL", "ABCDEFGHIJ"},                       // chart number: 10 characters
      {"\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89",  // 11 x É
       "\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89\xC3\x89"},
      {"123456", "123456"},
  };
  RecordList& patients = chain.List(Kind::Patient);
  for (const Case& c : cases) {
    patients.InitRec();
    patients.Buffer().Set(col::PAT_CHARTNO, c.value);
    EXPECT_EQ(patients.Buffer().Text(col::PAT_CHARTNO), c.stored);
    ASSERT_TRUE(patients.AddRec());
    ASSERT_NE(patients.DBFindRecById(*patients.GetCurrRecIdPtr()), nullptr);
    EXPECT_EQ(patients.GetItem(Item::Current)->Text(col::PAT_CHARTNO), c.stored);
  }
  Record patient(Kind::Patient);
  patient.Set(col::PAT_SEX, "Female");
  EXPECT_EQ(patient.Char(col::PAT_SEX), 'F');
  patient.Set(col::PAT_SEX, '\0');
  EXPECT_EQ(patient.Text(col::PAT_SEX), "");
  // 70000 does not fit 16 bits, which would keep only 4464 of it.
  patient.Set(col::PAT_P2AUTODEC, 70000);  // a 32-bit column keeps the value
  EXPECT_EQ(patient.Long(col::PAT_P2AUTODEC), 70000);
}

TEST_F(RecordListTest, TimeConflictNeedsTheSameChairDateAndOverlappingUnits) {
  Record booked(Kind::Appointment);
  booked.Set(col::PAPT_DATE, 20270105);
  booked.Set(col::PAPT_TIME, "0900");
  booked.Set(col::PAPT_CHAIR, 3);
  booked.Set(col::PAPT_UNITS, 3);  // 09:00 - 09:30 with 10-minute units
  booked.Set(col::PAPT_STATUS, 'B');
  ASSERT_NE(Insert(*db, booked), 0);
  // Same date and time in another chair, but cancelled: the last case asks for chair 4 at 09:10
  // and must find it free.
  Record cancelled = booked;
  cancelled.Set(col::PAPT_CHAIR, 4);
  cancelled.Set(col::PAPT_STATUS, 'X');
  ASSERT_NE(Insert(*db, cancelled), 0);

  // Each candidate is two units long. With 10-minute units 08:50 runs to 09:10 and overlaps, while
  // 08:40 ends at 09:00 and only touches. With 15-minute units the booked three units last until
  // 09:45, so 09:30 conflicts.
  struct Case {
    const char* time;
    int chair;
    int date;
    long unit;
    bool conflict;
  } cases[] = {
      {"0920", 3, 20270105, 10, true},   {"0930", 3, 20270105, 10, false},
      {"0850", 3, 20270105, 10, true},   {"0840", 3, 20270105, 10, false},
      {"0930", 3, 20270105, 15, true},   {"0920", 2, 20270105, 10, false},
      {"0920", 3, 20270106, 10, false},  {"0910", 4, 20270105, 10, false},
  };
  RecordList& book = chain.List(Kind::Appointment);
  for (const Case& c : cases) {
    Record appointment = booked;
    appointment.Set(col::PAPT_TIME, c.time);
    appointment.Set(col::PAPT_CHAIR, c.chair);
    appointment.Set(col::PAPT_DATE, c.date);
    appointment.Set(col::PAPT_UNITS, 2);
    EXPECT_EQ(book.CheckTimeConflict(appointment, c.unit), c.conflict) << c.time << " chair " << c.chair;
  }
}

TEST_F(RecordListTest, AddPatDepLinksANewMemberToTheGuarantorsFamilyInsurances) {
  Record account(Kind::Account);
  const int64_t accountId = Insert(*db, account);
  Record guarantor(Kind::Patient);
  guarantor.Set(col::PAT_ACCID, accountId);
  guarantor.Set(col::PAT_GUARANTOR, 'Y');
  const int64_t guarantorId = Insert(*db, guarantor);
  Record insurance(Kind::FamilyInsurance);
  insurance.Set(col::FINS_HOLDERID, guarantorId);
  ASSERT_NE(Insert(*db, insurance), 0);

  EXPECT_EQ(AddPatDep(chain), -1);  // nothing current
  // The lookup makes the account current, and AddRec then files the new patient under it, which
  // puts the patient in the guarantor's family.
  ASSERT_NE(chain.List(Kind::Account).DBFindRecById(accountId), nullptr);
  RecordList& patients = chain.List(Kind::Patient);
  patients.InitRec();
  ASSERT_TRUE(patients.AddRec());
  // The result counts the links added: the guarantor holds one insurance, so 1 here and 0 on the
  // repeat, which must not write a second row.
  EXPECT_EQ(AddPatDep(chain), 1);
  EXPECT_EQ(AddPatDep(chain), 0);  // already covered
  EXPECT_EQ(test::CountRows(*db, "PATDEP", "PDEP_PATID = " + std::to_string(*patients.GetCurrRecIdPtr())), 1);
}

}  // namespace
}  // namespace tessel
