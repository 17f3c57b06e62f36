#include "tests/identity/identity_fixture.h"

#include <sstream>

namespace tessel::test {

Record MakePatient(const PatientSpec& spec) {
  Record rec(Kind::Patient);
  rec.Set(col::PAT_LNAME, spec.lname);
  rec.Set(col::PAT_FNAME, spec.fname);
  rec.Set(col::PAT_PNAME, spec.pname);
  rec.Set(col::PAT_BIRTHDATE, spec.birthdate);
  rec.Set(col::PAT_SEX, spec.sex);
  rec.Set(col::PAT_STATUS, spec.status);
  rec.Set(col::PAT_CHARTNO, spec.chartno);
  rec.Set(col::PAT_ADDR1, spec.addr1);
  rec.Set(col::PAT_ADDR2, spec.addr2);
  rec.Set(col::PAT_CITY, spec.city);
  rec.Set(col::PAT_PROV, spec.prov);
  rec.Set(col::PAT_POSTAL, spec.postal);
  rec.Set(col::PAT_HPHONE, spec.hphone);
  rec.Set(col::PAT_WPHONE, spec.wphone);
  rec.Set(col::PAT_OPHONE, spec.ophone);
  rec.Set(col::PAT_MOBILE, spec.mobile);
  rec.Set(col::PAT_OLDHSCNUM, spec.oldhscnum);
  rec.Set(col::PAT_DELETE_DATE, spec.deleteDate);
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

int64_t IdentityFixture::AddInto(const PatientSpec& spec) { return Insert(*into_, MakePatient(spec)); }

void IdentityFixture::WriteIni(const std::string& text) { WriteTextFile(ctx_->IniPath, text); }

std::vector<std::string> IdentityFixture::LogLines() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadTextFile(ctx_->Log.path()));
  std::string line;
  while (std::getline(in, line)) {
    // "[hh:mm:ss.mmm] " comes first.
    const size_t end = line.find("] ");
    lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
  }
  return lines;
}

}  // namespace tessel::test
