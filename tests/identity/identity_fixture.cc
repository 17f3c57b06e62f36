/*
 * Turns a PatientSpec into a patient record and sets up a merge context over two practice
 * databases in a temporary folder. The databases, the ini path and the run log all lie under dir_,
 * so dir_ has to be constructed before them. The context receives raw pointers to the fixture's
 * members and must not be used after the fixture is gone.
 */
#include "tests/identity/identity_fixture.h"

#include <sstream>

namespace tessel::test {

// The columns are set even where the spec is empty or zero. No id is set here; the inserting
// methods return it.
Record MakePatient(const PatientSpec& given) {
  Record rec(Kind::Patient);
  rec.Set(col::PAT_LNAME, given.lname);
  rec.Set(col::PAT_FNAME, given.fname);
  rec.Set(col::PAT_PNAME, given.pname);
  rec.Set(col::PAT_BIRTHDATE, given.birthdate);
  rec.Set(col::PAT_SEX, given.sex);
  rec.Set(col::PAT_STATUS, given.status);
  rec.Set(col::PAT_CHARTNO, given.chartno);
  rec.Set(col::PAT_ADDR1, given.addr1);
  rec.Set(col::PAT_ADDR2, given.addr2);
  rec.Set(col::PAT_CITY, given.city);
  rec.Set(col::PAT_PROV, given.prov);
  rec.Set(col::PAT_POSTAL, given.postal);
  rec.Set(col::PAT_HPHONE, given.hphone);
  rec.Set(col::PAT_WPHONE, given.wphone);
  rec.Set(col::PAT_OPHONE, given.ophone);
  rec.Set(col::PAT_MOBILE, given.mobile);
  rec.Set(col::PAT_OLDHSCNUM, given.oldhscnum);
  rec.Set(col::PAT_DELETE_DATE, given.deleteDate);
  return rec;
}

IdentityFixture::IdentityFixture()
    : into_(MakePractice(dir_, "into.db")), from_(MakePractice(dir_, "from.db")) {
  MergeContextParts parts;
  parts.into = into_.get();
  parts.from = from_.get();
  parts.intoPracticeSettings = &intoSettings_;
  parts.fromPracticeSettings = &fromSettings_;
  parts.intoPracticeSettingsPath = dir_.File("clinora.ini");
  parts.op = &op_;
  ctx_ = std::make_unique<MergeContext>(parts);
  ctx_->WorkDir = dir_.path().string();
  ctx_->IniPath = dir_.File("TESSEL.ini");
  ctx_->Log.Configure(dir_.File("run.log"), 1, 0);
}

int64_t IdentityFixture::AddInto(const PatientSpec& given) { return Insert(*into_, MakePatient(given)); }

void IdentityFixture::WriteIni(const std::string& text) { WriteTextFile(ctx_->IniPath, text); }

std::vector<std::string> IdentityFixture::LogLines() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadTextFile(ctx_->Log.path()));
  std::string line;
  while (std::getline(in, line)) {
    // "[hh:mm:ss.mmm] " comes first.
    const size_t end = line.find("] ");
    // In "[10:15:00.123] I200 x" the bracket is at 13, so the text starts at 15. A line without a
    // stamp is kept whole.
    lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
  }
  return lines;
}

}  // namespace tessel::test
