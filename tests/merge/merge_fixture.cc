#include "tests/merge/merge_fixture.h"

#include <cstdlib>
#include <sstream>

#include "merge/merge_driver.h"
#include "platform/records/record_io.h"

namespace tessel::test {

namespace {

constexpr int kRowsCursor = 998;

std::unique_ptr<GenDB> OpenOrDie(const TempDir& dir, const std::string& name, bool readOnly) {
  std::string error;
  auto db = OpenPractice(dir, name, "", readOnly, &error);
  if (!db) {
    ADD_FAILURE() << error;
    std::abort();
  }
  return db;
}

}  // namespace

Record MakeAccount(const std::string& lname, const std::string& fname) {
  Record account(Kind::Account);
  account.Set(col::ACC_LNAME, lname);
  account.Set(col::ACC_FNAME, fname);
  account.Set(col::ACC_ADDR1, "1 MAIN ST");
  return account;
}

Record MakePatient(const PatientSpec& given, int64_t accountId) {
  Record patient(Kind::Patient);
  patient.Set(col::PAT_ACCID, accountId);
  patient.Set(col::PAT_LNAME, given.lname);
  patient.Set(col::PAT_FNAME, given.fname);
  patient.Set(col::PAT_PNAME, given.pname.empty() ? given.fname : given.pname);
  patient.Set(col::PAT_BIRTHDATE, given.birthdate);
  patient.Set(col::PAT_SEX, given.sex);
  patient.Set(col::PAT_STATUS, 'A');
  patient.Set(col::PAT_GUARANTOR, given.guarantor);
  patient.Set(col::PAT_INSURED, given.insured);
  patient.Set(col::PAT_CHARTNO, given.chartno);
  patient.Set(col::PAT_DENTIST, given.dentist);
  patient.Set(col::PAT_HYGIENIST, given.hygienist);
  patient.Set(col::PAT_ADDR1, given.addr1);
  patient.Set(col::PAT_DELETE_DATE, given.deleteDate);
  patient.Set(col::PAT_P2AUTODEC, given.p2autodec);
  return patient;
}

std::vector<Record> Rows(GenDB& db, Kind kind, const std::string& where, const SqlParams& params) {
  std::vector<Record> rows;
  const std::string sql = SelectSql(db, kind) + (where.empty() ? "" : " WHERE " + where) + " ORDER BY " +
                          Describe(kind).IdColumn();
  if (!db.dbOpenQuery(sql, kRowsCursor, params)) {
    ADD_FAILURE() << db.LastError();
    return rows;
  }
  for (int rc = db.dbFetch(Fetch::First, kRowsCursor); rc == 0; rc = db.dbFetch(Fetch::Next, kRowsCursor)) {
    Record& rec = rows.emplace_back(kind);
    ReadRecord(db, kRowsCursor, rec);
  }
  db.dbCloseQuery(kRowsCursor);
  return rows;
}

Record OneRow(GenDB& db, Kind kind, const std::string& where, const SqlParams& params) {
  std::vector<Record> rows = Rows(db, kind, where, params);
  if (rows.size() != 1) {
    ADD_FAILURE() << rows.size() << " rows of " << Describe(kind).name << " WHERE " << where;
    return Record();
  }
  return rows[0];
}

void RefuseInserts(GenDB& db, const std::string& table, const std::string& when, const std::string& message) {
  const std::string name = "refuse_" + table;
  if (db.Engine() == "postgresql") {
    ASSERT_TRUE(db.dbExecute("CREATE FUNCTION " + name + "() RETURNS trigger AS $$ BEGIN IF " + when +
                             " THEN RAISE EXCEPTION '" + message + "'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql"))
        << db.LastError();
    ASSERT_TRUE(db.dbExecute("CREATE TRIGGER " + name + " BEFORE INSERT ON " + db.dbTablePrefix() + table +
                             " FOR EACH ROW EXECUTE FUNCTION " + name + "()"))
        << db.LastError();
  } else {
    ASSERT_TRUE(db.dbExecute("CREATE TRIGGER " + name + " BEFORE INSERT ON " + db.dbTablePrefix() + table +
                             " WHEN " + when + " BEGIN SELECT RAISE(ABORT, '" + message + "'); END"))
        << db.LastError();
  }
}

MergeTest::MergeTest()
    : into_(MakePractice(dir, "into.db")), fromSetup_(MakePractice(dir, "from.db")) {
  WriteTextFile(dir.File("clinora.ini"), PracticeDatabaseSection(dir, "into.db") + "[SYSTEM]\nDocumentDir=\n");
  WriteTextFile(dir.File("clinora2.ini"), PracticeDatabaseSection(dir, "from.db") + "[SYSTEM]\nDocumentDir=\n");
  WriteIni("[TESSEL]\n");
}

MergeContext& MergeTest::ctx() {
  if (ctx_) return *ctx_;
  fromRead_ = OpenOrDie(dir, "from.db", true);
  std::string error;
  (void)intoSettings_.Load(dir.File("clinora.ini"), &error);
  (void)fromSettings_.Load(dir.File("clinora2.ini"), &error);
  MergeContextParts parts;
  parts.into = into_.get();
  parts.from = fromRead_.get();
  parts.intoPracticeSettings = &intoSettings_;
  parts.fromPracticeSettings = &fromSettings_;
  parts.intoPracticeSettingsPath = dir.File("clinora.ini");
  parts.op = &op;
  ctx_ = std::make_unique<MergeContext>(parts);
  ctx_->WorkDir = dir.path().string();
  ctx_->IniPath = dir.File("TESSEL.ini");
  ctx_->LogPath = dir.File("run.log");
  ctx_->Log.Configure(ctx_->LogPath, 1, 0);
  (void)ctx_->ChartNoFile.Open(dir.File("chartno.csv"));
  ctx_->Tasks.Set(Task::Tier1, true);
  return *ctx_;
}

void MergeTest::Choose(std::initializer_list<Task> tasks) {
  ctx().Tasks.Clear();
  for (Task task : tasks) ctx().Tasks.Set(task, true);
}

void MergeTest::Run() { outcome = RunMerge(ctx()); }

int64_t MergeTest::AddFromAccount(const std::string& lname, const std::string& fname) {
  return Insert(from(), MakeAccount(lname, fname));
}

int64_t MergeTest::AddFromPatient(int64_t accountId, const PatientSpec& given) {
  return Insert(from(), MakePatient(given, accountId));
}

int64_t MergeTest::AddIntoAccount(const std::string& lname, const std::string& fname) {
  return Insert(into(), MakeAccount(lname, fname));
}

int64_t MergeTest::AddIntoPatient(int64_t accountId, const PatientSpec& given) {
  return Insert(into(), MakePatient(given, accountId));
}

void MergeTest::SetLastChart(const std::string& value) {
  Record parameters(Kind::SystemParameters);
  parameters.Set(col::SYS_LAST_CHART, value);
  ASSERT_EQ(Insert(into(), parameters), 1);
}

std::string MergeTest::LastChart() {
  const Record row = OneRow(into(), Kind::SystemParameters, "SYS_ID = 1");
  return row.valid() ? row.Text(col::SYS_LAST_CHART) : "<none>";
}

void MergeTest::WriteIni(const std::string& text) { ASSERT_TRUE(WriteTextFile(dir.File("TESSEL.ini"), text)); }

std::vector<std::string> MergeTest::LogLines() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadTextFile(dir.File("run.log")));
  std::string line;
  while (std::getline(in, line)) {
    // "[hh:mm:ss.mmm] <prefix> <message>"
    const size_t stamp = line.find("] ");
    lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
  }
  return lines;
}

bool MergeTest::Logged(const std::string& text) const {
  for (const std::string& line : LogLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> MergeTest::ChartFileLines() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadTextFile(dir.File("chartno.csv")));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

}  // namespace tessel::test
