#pragma once
// What the possible-matches comparisons read of a patient, prepared once per
// patient: the stored values for the list, and their comparable forms.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/db/gen_db.h"
#include "platform/records/record.h"
#include "platform/util/dates.h"

namespace tessel {

// The comparable form of one name (ComparableName), with the nickname
// groups it belongs to (nicknames.h).
struct NameForm {
  std::string text;  // "" when the name is empty
  std::vector<size_t> groups;
  // How often each letter A to Z is in `text`, when it is made of them alone
  // (plain) and not longer than 255: what the quick bound of the similarity
  // of two names reads.
  std::array<uint8_t, 26> letters{};
  bool plain = false;
};

// The form of a name as stored.
NameForm FormOf(std::string_view name);

struct PatientFacts {
  // As stored.
  int64_t id = 0;
  std::string chart;
  std::string lname, fname, pname;
  LDate birth = 0;
  char sex = '\0';

  // Comparable.
  NameForm last;
  std::vector<std::string> lastParts;   // parts between blanks and hyphens
  std::vector<NameForm> firsts;         // first and listed name, each once, non-empty
  std::vector<std::string> phones;      // the digits of each phone of 7 or more, each once
  std::vector<std::string> address;     // first address line in words, street types shortened
  std::string email;                    // a-z lower-cased, blanks trimmed
};

// The columns of PATIENT that the facts are made of, as a select list.
std::string FactColumns();
// How many columns that is.
int FactColumnCount();
// Reads the current row of a query on `cursor` whose select list has
// FactColumns() after its first `before` columns into *patient (the other
// columns stay empty; a NULL reads as 0 or "").
void ReadFactColumns(GenDB& db, int cursor, Record* patient, int before = 0);

// The facts of a PATIENT record (of which they read the FactColumns()).
PatientFacts FactsOf(const Record& patient);

// The same without the comparable names (last, lastParts and firsts stay
// empty), which cost the most to make; AddNameFacts adds them.
PatientFacts FactsWithoutNames(const Record& patient);
void AddNameFacts(const Record& patient, PatientFacts* facts);

// The digits of a phone number as compared: every non-digit left out and an
// eleven-digit number's leading 1 (the country code) dropped; "" when fewer
// than seven digits remain.
std::string PhoneDigits(std::string_view phone);

// The words of an address line as compared: upper case, split at every
// character that is no letter or digit, with the common street types in their
// short form (STREET ST, AVENUE AVE, ROAD RD, DRIVE DR...).
std::vector<std::string> AddressWords(std::string_view line);

}  // namespace tessel
