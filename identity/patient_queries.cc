#include "identity/patient_queries.h"

#include <vector>

#include "platform/util/sql_text.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;


// "<expr> LIKE <pattern> ESCAPE '\'" with the pattern as a bound value. It
// goes in through CAST because SQLite prepares a statement anew for every new
// value of a bare "LIKE ?" (to try its LIKE optimisation, which can never
// apply to UPPER(...)); the CAST keeps one prepared statement for all calls.
std::string LikeTest(std::string_view expr, std::string pattern, SqlParams* params) {
  params->emplace_back(std::move(pattern));
  return std::string(expr) + " LIKE CAST(? AS TEXT) ESCAPE '\\'";
}

// The FROM patient's name field as the queries compare it: a-z upper-cased.
std::string UpperName(const Record& patient, col::Patient column) {
  return UpperAsciiAZ(patient.Text(column));
}

// PAT_OLDHSCNUM is tested through LENGTH so that the planner never picks the
// PAT_OLDHSCNUM index for "= ''": nearly every patient has it empty, so that
// index would read the whole table instead of the few rows the name and birth
// date indexes give. The column is NOT NULL, so both forms select the same.
constexpr std::string_view kMatchTail =
    " AND PAT_DELETE_DATE = 0 AND PAT_SEX = ? AND LENGTH(PAT_OLDHSCNUM) = 0 ORDER BY PAT_ID";

}  // namespace

std::optional<std::string> PrefixUpperBound(std::string_view prefix) {
  // Start offsets of the characters, so the last one can be replaced.
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < prefix.size(); pos += Utf8CharLength(prefix, pos)) starts.push_back(pos);
  while (!starts.empty()) {
    const size_t start = starts.back();
    starts.pop_back();
    size_t length = 0;
    const char32_t cp = DecodeUtf8At(prefix, start, &length);
    const auto byte = static_cast<unsigned char>(prefix[start]);
    std::string bound(prefix.substr(0, start));
    if (length == 1 && byte >= 0x80) {
      // An invalid byte: the next byte value sorts after it.
      if (byte == 0xFF) continue;
      bound.push_back(static_cast<char>(byte + 1));
      return bound;
    }
    if (cp == kLastCodePoint) continue;
    char32_t next = cp + 1;
    if (next >= 0xD800 && next <= 0xDFFF) next = 0xE000;  // surrogates are no characters
    AppendUtf8(next, &bound);
    return bound;
  }
  return std::nullopt;
}

std::string PrefixCondition(std::string_view expr, std::string_view prefix, SqlParams* params) {
  std::string sql;
  if (!prefix.empty()) {
    sql += std::string(expr) + " >= ? AND ";
    params->emplace_back(std::string(prefix));
    if (std::optional<std::string> bound = PrefixUpperBound(prefix)) {
      sql += std::string(expr) + " < ? AND ";
      params->emplace_back(std::move(*bound));
    }
  }
  sql += LikeTest(expr, EscapeLikePattern(prefix) + "%", params);
  return sql;
}

SqlQuery PatientMatchQuery(const GenDB& into, int mode, const Record& fromPatient, std::string_view sexCode) {
  const std::string lastName = UpperName(fromPatient, col::PAT_LNAME);
  const std::string firstName = UpperName(fromPatient, col::PAT_FNAME);
  const std::string listedName = UpperName(fromPatient, col::PAT_PNAME);
  const int64_t birthDate = fromPatient.Long(col::PAT_BIRTHDATE);

  SqlQuery query;
  SqlParams& params = query.params;
  std::string condition = PrefixCondition("UPPER(PAT_LNAME)", lastName, &params);
  bool withBirthDate = birthDate > 0;
  if (mode != 1) {
    // Mode 2: the INTO listed or first name contains the FROM one. Mode 3:
    // it begins with it, and the birth date is always demanded, also when it
    // is 0. The values go in the order of their marks, so each test is built
    // in a statement of its own.
    const std::string lead = mode == 2 ? "%" : "";
    condition += " AND (" + LikeTest("UPPER(PAT_PNAME)", lead + EscapeLikePattern(listedName) + "%", &params);
    condition += " OR " + LikeTest("UPPER(PAT_FNAME)", lead + EscapeLikePattern(firstName) + "%", &params) + ")";
    if (mode != 2) withBirthDate = true;
  }
  if (withBirthDate) {
    condition += " AND PAT_BIRTHDATE = ?";
    params.emplace_back(birthDate);
  }
  params.emplace_back(std::string(sexCode));
  query.sql = "SELECT PAT_ID FROM " + into.dbTablePrefix() + "PATIENT WHERE " + condition + std::string(kMatchTail);
  return query;
}

SqlQuery DuplicateScanQuery(const GenDB& into, bool activeOnly) {
  SqlQuery query;
  query.sql = "SELECT PAT_ID FROM " + into.dbTablePrefix() + "PATIENT WHERE PAT_DELETE_DATE = 0";
  if (activeOnly) query.sql += " AND PAT_STATUS = 'A'";
  query.sql += " ORDER BY PAT_ID";
  return query;
}

SqlQuery DuplicateCandidatesQuery(const GenDB& into, const Record& patient) {
  SqlQuery query;
  query.sql = "SELECT PAT_ID FROM " + into.dbTablePrefix() +
              "PATIENT WHERE UPPER(PAT_LNAME) = ? AND UPPER(PAT_PNAME) = ? AND PAT_BIRTHDATE = ?"
              " AND PAT_STATUS = ? AND PAT_ID <> ? ORDER BY PAT_ID";
  query.params = {UpperName(patient, col::PAT_LNAME), UpperName(patient, col::PAT_PNAME),
                  patient.Long(col::PAT_BIRTHDATE), patient.Text(col::PAT_STATUS), patient.Id()};
  return query;
}

}  // namespace tessel
