#include "identity/review/candidate_search.h"

#include <algorithm>
#include <array>
#include <string>

#include "identity/review/birth_date_slips.h"
#include "identity/review/name_similarity.h"
#include "identity/review/nicknames.h"
#include "platform/db/cursors.h"
#include "platform/util/sound_key.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

// Values each list of the statement has room for; the unused go in as NULL.
constexpr size_t kLastKeys = 3;     // the last name, and the first and listed name as a last name
constexpr size_t kFirstKeys = 7;    // the first and listed name, their other forms, the last name
constexpr size_t kKeyPairs = kLastKeys * kFirstKeys;
// Rows of the list of key pairs: the pairs of several patients, each
// patient's together.
constexpr size_t kSoundRows = 128;
static_assert(kSoundRows >= kKeyPairs);
constexpr size_t kSoundColumns = 5;  // the patient, the two keys, the birth dates from and to
// The slips to another year (the year one off, one of its digits off, two
// neighbouring digits of it swapped); at most 25 from 1800 to a day before
// 2100.
constexpr size_t kYearSlips = 28;
constexpr size_t kPhones = 4;
// Patients whose other seeks are one run of that statement.
constexpr size_t kOtherRows = 64;
// Its columns: the patient, the last name, the birth year's range, the
// slips to other years, the birth date and the range of last names of its
// first letter, the phones, the range of address lines of the house number.
constexpr size_t kOtherColumns = 1 + 1 + 2 + kYearSlips + 1 + 2 + kPhones + 2;
// U+10FFFF, the last character: every name sorts before it.
constexpr std::string_view kAfterEveryName = "\xF4\x8F\xBF\xBF";

// Appends `values` (at most `slots` of them; empty ones left out) and NULL
// for the rest.
void AddList(const std::vector<std::string>& values, size_t slots, SqlParams* params) {
  size_t used = 0;
  for (const std::string& value : values) {
    if (used == slots) break;
    if (value.empty()) continue;
    params->emplace_back(value);
    ++used;
  }
  for (; used < slots; ++used) params->emplace_back(std::monostate{});
}

void AddText(const std::string& value, SqlParams* params) {
  if (value.empty()) {
    params->emplace_back(std::monostate{});
  } else {
    params->emplace_back(value);
  }
}

std::vector<std::string> Unique(std::vector<std::string> values) {
  std::vector<std::string> unique;
  for (std::string& value : values) {
    if (!value.empty() && std::find(unique.begin(), unique.end(), value) == unique.end()) {
      unique.push_back(std::move(value));
    }
  }
  return unique;
}

// "<house number> " of an address line (blanks before it left out): what
// the lines of the same house begin with, however the street is spelt; ""
// when the line does not begin with a number and a blank.
std::string HouseNumber(std::string_view line) {
  const std::string_view trimmed = TrimBlanks(line);
  const size_t numberEnd = trimmed.find_first_not_of("0123456789");
  if (numberEnd == 0 || numberEnd == std::string_view::npos || trimmed[numberEnd] != ' ') return "";
  return std::string(trimmed.substr(0, numberEnd + 1));
}

// The last name as the stored names it is sought among would be: upper
// case, without blanks at either end.
std::string UpperLastName(const Record& patient) { return UpperAsciiAZ(TrimBlanks(patient.Text(col::PAT_LNAME))); }

// As for matching (patient_queries.cc): not deleted, not brought in by a
// merge, PAT_OLDHSCNUM tested so that its index is never chosen. The few
// rows are put in PAT_ID order once read, which spares the engine a sort.
constexpr const char* kCandidateFilter = " AND PAT_DELETE_DATE = 0 AND LENGTH(PAT_OLDHSCNUM) = 0";

// The values list of a statement: `rows` rows of `columns` values, the
// first row's integer columns (`integers`, true for each) cast so that the
// server knows their types.
std::string ValuesList(size_t rows, size_t columns, const std::vector<bool>& integers) {
  std::string values = "(VALUES (";
  for (size_t c = 0; c < columns; ++c) {
    if (c > 0) values += ", ";
    values += c < integers.size() && integers[c] ? "CAST(? AS INTEGER)" : "?";
  }
  values += ")";
  std::string row = "(?";
  for (size_t c = 2; c <= columns; ++c) row += ", ?";
  row += ")";
  for (size_t r = 1; r < rows; ++r) values += ", " + row;
  return values + ") AS wanted";
}

// The patients of PATIENT that pass the candidate filter and one of
// `seeks` (conditions on the columns of `wanted`), for each row of `values`,
// the row's first column before the patient's columns; a patient that
// passes several seeks may come once for each. The server would join the
// whole of PATIENT to the list by hashing; as a lateral subquery it may not
// flatten (OFFSET 0), each row of the list is a seek of its own, and each
// seek is a query of its own there, which the server plans as an index
// seek whatever it guesses of the table (an OR of them all it may take for
// a scan of a table it has no statistics of).
std::string ForEachRow(const GenDB& into, const std::string& values, const std::vector<std::string>& seeks) {
  const std::string from = " FROM " + into.dbTablePrefix() + "PATIENT WHERE ";
  if (into.Engine() == "postgresql") {
    std::string found;
    for (const std::string& seek : seeks) {
      found += (found.empty() ? "SELECT " : " UNION ALL SELECT ") + FactColumns() + from + seek + kCandidateFilter;
    }
    if (seeks.size() == 1) found += " OFFSET 0";
    return "SELECT wanted.column1, found.* FROM " + values + " CROSS JOIN LATERAL (" + found + ") AS found";
  }
  std::string where;
  for (const std::string& seek : seeks) where += (where.empty() ? "(" : " OR (") + seek + ")";
  return "SELECT wanted.column1, " + FactColumns() + " FROM " + values + " CROSS JOIN " +
         std::string(from.substr(std::string_view(" FROM ").size())) + (seeks.size() > 1 ? "(" + where + ")" : where) +
         kCandidateFilter;
}

// The names by their sound: each pair of keys a row of a list of values
// that the statement walks, seeking the pair in the index of the keys, with
// the birth dates wanted and the patient it is for (an IN list of each
// side's keys would be a temporary table built anew on every run, twice;
// this way the long key expressions are in the text once, and the text is
// looked up once for the pairs of several patients).
std::string SoundStatement(const GenDB& into) {
  const bool postgres = into.Engine() == "postgresql";
  const std::string seek = SoundKeySql("PAT_LNAME", postgres) + " = wanted.column2 AND " +
                           SoundKeySql("PAT_FNAME", postgres) +
                           " = wanted.column3 AND PAT_BIRTHDATE BETWEEN wanted.column4 AND wanted.column5";
  return ForEachRow(into, ValuesList(kSoundRows, kSoundColumns, {true, false, false, true, true}), {seek});
}

// Every other seek, of several patients at a time: a row of values each,
// walked as the pairs of sound keys are. The columns are in the order
// AddOtherRow adds them.
std::string OtherStatement(const GenDB& into) {
  size_t column = 2;
  const auto next = [&column] { return "wanted.column" + std::to_string(column++); };
  const auto list = [&next](size_t count) {
    std::string items;
    for (size_t i = 0; i < count; ++i) items += (i ? ", " : "") + next();
    return items;
  };
  std::vector<std::string> seeks;
  const std::string name = next();
  // The slips within the birth year (day and month swapped, a digit of the
  // month or of the day off, two of their digits swapped, whether or not
  // either is a real day) as one range: the last name in the birth year.
  const std::string yearFrom = next();
  seeks.push_back("UPPER(PAT_LNAME) = " + name + " AND PAT_BIRTHDATE BETWEEN " + yearFrom + " AND " + next());
  // No birth date, or a slip to another year.
  seeks.push_back("UPPER(PAT_LNAME) = " + name + " AND PAT_BIRTHDATE IN (0, " + list(kYearSlips) + ")");
  const std::string birth = next();
  const std::string initialFrom = next();
  seeks.push_back("PAT_BIRTHDATE = " + birth + " AND UPPER(PAT_LNAME) >= " + initialFrom + " AND UPPER(PAT_LNAME) < " +
                  next());
  const std::string phones = list(kPhones);
  seeks.push_back("PAT_HPHONE IN (" + phones + ")");
  seeks.push_back("PAT_MOBILE IN (" + phones + ")");
  const std::string houseFrom = next();
  seeks.push_back("UPPER(PAT_ADDR1) >= " + houseFrom + " AND UPPER(PAT_ADDR1) < " + next());
  // The patient, the birth year's range, its slips and the birth date.
  std::vector<bool> integers(kOtherColumns, false);
  for (size_t c = 0; c < 5 + kYearSlips; ++c) integers[c] = c != 1;
  return ForEachRow(into, ValuesList(kOtherRows, kOtherColumns, integers), seeks);
}

}  // namespace

CandidateSearch::CandidateSearch(GenDB& into, LDate today)
    : into_(into), today_(today), soundSql_(SoundStatement(into)), otherSql_(OtherStatement(into)) {}

std::array<SqlQuery, 2> CandidateSearch::QueriesFor(const Record& from) {
  SqlParams sound;
  AddSoundRows(from, KeyPairsOf(from), 0, &sound);
  sound.resize(kSoundColumns * kSoundRows);
  SqlParams others;
  AddOtherRow(from, 0, &others);
  others.resize(kOtherColumns * kOtherRows);
  return {SqlQuery{soundSql_, std::move(sound)}, SqlQuery{otherSql_, std::move(others)}};
}

const std::vector<CandidateSearch::KeyPair>& CandidateSearch::KeyPairsOf(const Record& from) {
  pairs_.clear();
  // Both names by their sound, also swapped: the last name's key with a key
  // of the first names, or a first name's key with the last name's. The
  // keys stay where KeysOf keeps them.
  const std::string& lastKey = KeysOf(from.Text(col::PAT_LNAME)).front();
  const std::vector<std::string>& fnameKeys = KeysOf(from.Text(col::PAT_FNAME));
  const std::vector<std::string>& pnameKeys = KeysOf(from.Text(col::PAT_PNAME));
  std::array<const std::string*, kLastKeys> lasts{};
  std::array<const std::string*, kFirstKeys> firsts{};
  size_t lastCount = 0, firstCount = 0;
  // Adds `key` unless it is empty, there already, or there is no room.
  const auto add = [](auto& keys, size_t* count, size_t room, const std::string& key) {
    if (key.empty() || *count == room) return;
    for (size_t i = 0; i < *count; ++i) {
      if (*keys[i] == key) return;
    }
    keys[(*count)++] = &key;
  };
  for (const std::string* key : {&lastKey, &fnameKeys.front(), &pnameKeys.front()}) {
    add(lasts, &lastCount, kLastKeys, *key);
  }
  for (const std::vector<std::string>* keys : {&fnameKeys, &pnameKeys}) {
    for (const std::string& key : *keys) add(firsts, &firstCount, kFirstKeys - 1, key);
  }
  add(firsts, &firstCount, kFirstKeys, lastKey);
  // Every last key with every first key, each pair once.
  for (size_t l = 0; l < lastCount; ++l) {
    for (size_t f = 0; f < firstCount; ++f) pairs_.push_back({lasts[l], firsts[f]});
  }
  return pairs_;
}

void CandidateSearch::AddSoundRows(const Record& from, const std::vector<KeyPair>& pairs, int64_t tag,
                                   SqlParams* params) {
  const LDate birthDate = static_cast<LDate>(from.Long(col::PAT_BIRTHDATE));
  const bool dated = Slippable(birthDate);
  const int64_t year = birthDate / 10000 * 10000;
  // The year before to the year after, whatever their months and days.
  const int64_t earliest = dated ? year - 10000 : int64_t{0};
  const int64_t latest = dated ? year + 19999 : int64_t{99999999};
  for (const KeyPair& pair : pairs) {
    params->emplace_back(tag);
    params->emplace_back(*pair.last);
    params->emplace_back(*pair.first);
    params->emplace_back(earliest);
    params->emplace_back(latest);
  }
}

void CandidateSearch::AddOtherRow(const Record& from, int64_t tag, SqlParams* params) {
  params->emplace_back(tag);
  const LDate birthDate = static_cast<LDate>(from.Long(col::PAT_BIRTHDATE));
  const int64_t year = birthDate / 10000 * 10000;
  // The last name: without a birth date, in the birth year, and with the
  // birth date one slip to another year.
  const std::string upperLast = UpperLastName(from);
  AddText(upperLast, params);

  // The last name with a birth date one slip away: in the same year...
  if (Slippable(birthDate)) {
    params->emplace_back(year);
    params->emplace_back(year + 9999);
  } else {
    params->insert(params->end(), 2, std::monostate{});
  }
  // ...and to another year, each a seek.
  size_t yearSlips = 0;
  for (const LDate slip : SlipsToOtherYears(birthDate, today_)) {
    if (yearSlips == kYearSlips) break;  // never before 2100
    params->emplace_back(int64_t{slip});
    ++yearSlips;
  }
  params->insert(params->end(), kYearSlips - yearSlips, std::monostate{});

  // The birth date itself, with a last name of the same first letter.
  const int64_t birth = from.Long(col::PAT_BIRTHDATE);
  if (birth > 0) {
    params->emplace_back(birth);
  } else {
    params->emplace_back(std::monostate{});
  }
  const std::string initial(CutToChars(upperLast, 1));
  params->emplace_back(initial);
  const std::string afterEveryName(kAfterEveryName);
  params->emplace_back(initial.empty() ? afterEveryName : PrefixUpperBound(initial).value_or(afterEveryName));

  // A phone of the FROM patient as INTO's home or mobile phone.
  std::vector<std::string> phones;
  for (const col::Patient column : {col::PAT_HPHONE, col::PAT_MOBILE, col::PAT_WPHONE, col::PAT_OPHONE}) {
    phones.push_back(from.Text(column));
  }
  for (const col::Patient column : {col::PAT_HPHONE, col::PAT_MOBILE, col::PAT_WPHONE, col::PAT_OPHONE}) {
    phones.push_back(PhoneDigits(from.Text(column)));
  }
  AddList(Unique(std::move(phones)), kPhones, params);

  // The same house number (the street compared once found).
  const std::string house = HouseNumber(from.Text(col::PAT_ADDR1));
  const std::optional<std::string> houseEnd = house.empty() ? std::nullopt : PrefixUpperBound(house);
  AddText(houseEnd ? house : "", params);
  AddText(houseEnd ? *houseEnd : "", params);
}

const std::vector<std::string>& CandidateSearch::KeysOf(const std::string& name) {
  auto [at, added] = keys_.try_emplace(name);
  if (added) {
    at->second.push_back(SoundKey(name));
    for (const std::string_view form : OtherFormsOf(ComparableName(name))) at->second.push_back(SoundKey(form));
  }
  return at->second;
}

bool CandidateSearch::ReadTagged(const SqlQuery& query, std::span<std::vector<Record>> found) {
  if (!into_.dbOpenQuery(query.sql, cursor::kCandidates, query.params)) return false;
  for (int rc = into_.dbFetch(Fetch::First, cursor::kCandidates); rc == 0;
       rc = into_.dbFetch(Fetch::Next, cursor::kCandidates)) {
    const auto tag = static_cast<size_t>(into_.dbGetLong(1, cursor::kCandidates));
    if (tag >= found.size()) continue;  // never: the tags are those given
    ReadFactColumns(into_, cursor::kCandidates, &found[tag].emplace_back(Kind::Patient), 1);
  }
  into_.dbCloseQuery(cursor::kCandidates);
  return into_.LastError().empty();
}

bool CandidateSearch::FindAll(std::span<const Record> patients, std::vector<std::vector<Record>>* found) {
  found->resize(patients.size());
  for (std::vector<Record>& rows : *found) rows.clear();
  into_.ClearError();
  // The names by their sound, the pairs of as many patients as the list
  // has room for in each run; then every other seek, so many patients a
  // run. An engine for which each costs a round trip gets them all at once.
  std::vector<SqlQuery> queries;
  for (size_t next = 0; next < patients.size();) {
    SqlParams sound;
    size_t rows = 0;
    for (; next < patients.size(); ++next) {
      const std::vector<KeyPair>& pairs = KeyPairsOf(patients[next]);
      if (rows + pairs.size() > kSoundRows) break;
      AddSoundRows(patients[next], pairs, static_cast<int64_t>(next), &sound);
      rows += pairs.size();
    }
    sound.resize(kSoundColumns * kSoundRows);
    if (rows > 0) queries.push_back({soundSql_, std::move(sound)});
  }
  for (size_t at = 0; at < patients.size(); at += kOtherRows) {
    SqlParams others;
    for (size_t i = at; i < patients.size() && i < at + kOtherRows; ++i) {
      AddOtherRow(patients[i], static_cast<int64_t>(i), &others);
    }
    others.resize(kOtherColumns * kOtherRows);
    queries.push_back({otherSql_, std::move(others)});
  }
  if (into_.ReadsBeforeWriting()) into_.dbReadBeforeWriting(queries);

  for (const SqlQuery& query : queries) {
    if (!ReadTagged(query, *found)) {
      for (std::vector<Record>& rows : *found) rows.clear();
      return false;
    }
  }
  // In PAT_ID order, each patient once.
  for (std::vector<Record>& rows : *found) {
    std::stable_sort(rows.begin(), rows.end(), [](const Record& a, const Record& b) { return a.Id() < b.Id(); });
    rows.erase(std::unique(rows.begin(), rows.end(), [](const Record& a, const Record& b) { return a.Id() == b.Id(); }),
               rows.end());
  }
  return true;
}

bool CandidateSearch::Find(const Record& from, std::vector<Record>* candidates) {
  const bool ok = FindAll(std::span<const Record>(&from, 1), &one_);
  candidates->clear();
  if (ok) candidates->swap(one_.front());
  return ok;
}

}  // namespace tessel
