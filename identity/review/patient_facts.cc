/*
 * Prepares a patient row for comparison by turning its stored texts into forms that can be tested
 * for plain equality. One column list drives both the select list and the reading of a fetched
 * row, so the two stay in step. From the record, phones, address and email are normalised first
 * and the names are added as a separate step, which a caller may put off.
 */
#include "identity/review/patient_facts.h"

#include <algorithm>
#include <string_view>

#include "identity/review/name_similarity.h"
#include "identity/review/nicknames.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr size_t kShortestPhone = 7;

struct StreetType {
  std::string_view word, shortForm;
};
constexpr StreetType kStreetTypes[] = {
    {"STREET", "ST"},     {"AVENUE", "AVE"},  {"AV", "AVE"},    {"ROAD", "RD"},      {"DRIVE", "DR"},
    {"BOULEVARD", "BLVD"}, {"CRESCENT", "CRES"}, {"LANE", "LN"}, {"PLACE", "PL"},     {"COURT", "CT"},
    {"CRT", "CT"},        {"TERRACE", "TERR"}, {"HIGHWAY", "HWY"}, {"PARKWAY", "PKWY"}, {"CIRCLE", "CIR"},
    {"SQUARE", "SQ"},     {"TRAIL", "TRL"},    {"NORTH", "N"},    {"SOUTH", "S"},
    {"EAST", "E"},        {"WEST", "W"},
};

std::string EmailOf(std::string_view text) {
  std::string email(TrimBlanks(text));
  for (char& c : email) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return email;
}

// The columns the facts are made of, in the order of FactColumns().
constexpr col::Patient kColumns[] = {
    col::PAT_ID,     col::PAT_CHARTNO, col::PAT_LNAME,  col::PAT_FNAME,  col::PAT_PNAME,
    col::PAT_BIRTHDATE, col::PAT_SEX,  col::PAT_ADDR1,  col::PAT_HPHONE, col::PAT_WPHONE,
    col::PAT_OPHONE, col::PAT_MOBILE,  col::PAT_EMAIL,
};

}  // namespace

// The enum value serves as the index into the column descriptions, so both must keep the same
// order.
std::string FactColumns() {
  std::string list;
  for (const col::Patient column : kColumns) {
    if (!list.empty()) list += ", ";
    list += Describe(Kind::Patient).columns[static_cast<size_t>(column)].name;
  }
  return list;
}

int FactColumnCount() { return static_cast<int>(std::size(kColumns)); }

void ReadFactColumns(GenDB& db, int cursor, Record* patient, int before) {
  std::string text;
  for (size_t i = 0; i < std::size(kColumns); ++i) {
    // Result columns count from 1: with `before` 0 the first fact is column 1, and a caller's own
    // extra columns start at FactColumnCount() + 1.
    const int column = before + static_cast<int>(i) + 1;
    if (kColumns[i] == col::PAT_ID || kColumns[i] == col::PAT_BIRTHDATE) {
      patient->Set(kColumns[i], db.dbGetLong(column, cursor));
    } else {
      (void)db.dbGetField(column, text, cursor);  // a NULL reads as ""
      patient->Set(kColumns[i], text);
    }
  }
}

NameForm FormOf(std::string_view name) {
  NameForm form;
  form.text = ComparableName(name);
  const std::span<const size_t> groups = NameGroups(form.text);
  form.groups.assign(groups.begin(), groups.end());
  // The counts are uint8_t, so a longer text could overflow them. The loop still counts such a
  // text, but the result is cleared below. An empty name is plain, with all counts 0.
  form.plain = form.text.size() <= 255;
  for (const char c : form.text) {
    if (c < 'A' || c > 'Z') {
      form.plain = false;
      break;
    }
    ++form.letters[static_cast<size_t>(c - 'A')];
  }
  // The loop may have stopped at a character outside A to Z with some letters already counted;
  // clearing leaves no partial counts behind.
  if (!form.plain) form.letters = {};
  return form;
}

std::string PhoneDigits(std::string_view phone) {
  std::string digits;
  for (const char c : phone) {
    if (c >= '0' && c <= '9') digits += c;
  }
  // This comes before the length test, so "1-604-555-0199" and "604 555 0199" both give
  // 6045550199. A leading 1 in a number of any other length stays.
  if (digits.size() == 11 && digits[0] == '1') digits.erase(0, 1);
  return digits.size() >= kShortestPhone ? digits : "";
}

std::vector<std::string> AddressWords(std::string_view line) {
  std::vector<std::string> words(1);
  for (const char c : UpperAsciiAZ(line)) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes from 0x80 up belong to the word, so an accented letter does not split it. "12-340 Main
    // Street" gives 12, 340, MAIN and, after the shortening below, ST.
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || byte >= 0x80) {
      words.back() += c;
    } else if (!words.back().empty()) {
      words.emplace_back();
    }
  }
  if (words.back().empty()) words.pop_back();
  for (std::string& word : words) {
    for (const StreetType& type : kStreetTypes) {
      // The scan goes on after a replacement, which is harmless as long as no short form is itself
      // listed as a word to replace.
      if (word == type.word) word = type.shortForm;
    }
  }
  return words;
}

PatientFacts FactsWithoutNames(const Record& patient) {
  PatientFacts facts;
  facts.id = patient.Id();
  facts.chart = patient.Text(col::PAT_CHARTNO);
  facts.lname = patient.Text(col::PAT_LNAME);
  facts.fname = patient.Text(col::PAT_FNAME);
  facts.pname = patient.Text(col::PAT_PNAME);
  facts.birth = static_cast<LDate>(patient.Long(col::PAT_BIRTHDATE));
  const std::string& sex = patient.Text(col::PAT_SEX);
  facts.sex = sex.empty() ? '\0' : static_cast<char>(UpperAsciiAZ(sex)[0]);
  for (const col::Patient column : {col::PAT_HPHONE, col::PAT_WPHONE, col::PAT_OPHONE, col::PAT_MOBILE}) {
    std::string digits = PhoneDigits(patient.Text(column));
    // Duplicates are looked for after normalising, so one number typed in two ways counts once.
    if (!digits.empty() && std::find(facts.phones.begin(), facts.phones.end(), digits) == facts.phones.end()) {
      facts.phones.push_back(std::move(digits));
    }
  }
  facts.address = AddressWords(patient.Text(col::PAT_ADDR1));
  facts.email = EmailOf(patient.Text(col::PAT_EMAIL));
  return facts;
}

// Writes just the three name fields and replaces what they held, so it can be called again on the
// same facts. "Smith-Jones" gives SMITHJONES in `last`, and SMITH and JONES in `lastParts`.
void AddNameFacts(const Record& patient, PatientFacts* facts) {
  facts->last = FormOf(patient.Text(col::PAT_LNAME));
  facts->lastParts = NameParts(patient.Text(col::PAT_LNAME));
  facts->firsts.clear();
  for (const col::Patient column : {col::PAT_FNAME, col::PAT_PNAME}) {
    NameForm form = FormOf(patient.Text(column));
    // A name made of signs or digits alone also has an empty form; leaving it out keeps two such
    // patients from agreeing on "".
    if (form.text.empty()) continue;
    const bool seen = std::any_of(facts->firsts.begin(), facts->firsts.end(),
                                  [&](const NameForm& other) { return other.text == form.text; });
    if (!seen) facts->firsts.push_back(std::move(form));
  }
}

PatientFacts FactsOf(const Record& patient) {
  PatientFacts facts = FactsWithoutNames(patient);
  AddNameFacts(patient, &facts);
  return facts;
}

}  // namespace tessel
