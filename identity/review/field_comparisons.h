#pragma once
// How a FROM patient and an INTO patient compare, field by field: each
// comparison gives one level, from the closest agreement down to a
// disagreement or a value missing on either side. The levels are what the
// possible-matches score weighs (match_model.h) and what the list shows.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "identity/review/patient_facts.h"

namespace tessel {

enum class Field : uint8_t { LastName, FirstName, NameOrder, BirthDate, Sex, Contact };
constexpr size_t kFieldCount = 6;

enum class LastLevel : uint8_t { Exact, Similar, OneEdit, Part, Differs, Missing };
enum class FirstLevel : uint8_t { Exact, Nickname, Similar, OneEdit, Initial, Differs, Missing };
enum class OrderLevel : uint8_t { AsWritten, Swapped };
enum class DateLevel : uint8_t { Exact, DayMonthSwapped, OneDigit, YearOff, DigitsSwapped, TwoSlips, Differs, Missing };
enum class SexLevel : uint8_t { Same, Differs, Missing };
enum class ContactLevel : uint8_t { PhoneAndAddress, Phone, Address, None, Missing };

// What a level says for the list: the field agrees (closely or partly),
// differs, or cannot be compared.
enum class Verdict : uint8_t { Agrees, Differs, Missing };

struct LevelInfo {
  std::string_view label;  // "nickname", "day and month swapped"; "" for the plain level
  Verdict verdict;
};

struct FieldInfo {
  std::string_view name;  // "last name", "birth date"
  std::span<const LevelInfo> levels;
};

// The name and levels of a field, in the order of its level enum.
const FieldInfo& InfoOf(Field field);

// How each contact field compares, for the list.
struct ContactDetail {
  Verdict phone = Verdict::Missing;    // any phone of one equal to any of the other
  Verdict address = Verdict::Missing;  // the same line, or the same number and street
  Verdict email = Verdict::Missing;
};

struct Comparison {
  std::array<uint8_t, kFieldCount> levels{};
  ContactDetail contact;

  uint8_t Level(Field field) const { return levels[static_cast<size_t>(field)]; }
  template <typename L>
  void Set(Field field, L level) { levels[static_cast<size_t>(field)] = static_cast<uint8_t>(level); }
};

// Last names: equal (comparable forms), similar (Jaro-Winkler at least 0.92,
// or 0.8 with a Double Metaphone key in common), one edit apart (names of
// four letters or more: the short names whose one typo the similarity does
// not see, "REIF" and "REID"), one part of one the whole or a part of the
// other (a name taken at marriage added with a hyphen), or not.
LastLevel CompareLastNames(const NameForm& a, std::span<const std::string> aParts, const NameForm& b,
                           std::span<const std::string> bParts);

// First names, each side's first and listed names against the other's (the
// best pair counts): equal, forms of one name (nicknames.h), similar or one
// edit apart (as last names), an initial that begins the other, or not.
FirstLevel CompareFirstNames(std::span<const NameForm> a, std::span<const NameForm> b);

// Birth dates: equal, one slip apart (birth_date_slips.h, also when either
// is no real day), two slips of the digits apart, or not; Missing when
// either is not set.
DateLevel CompareBirthDates(LDate a, LDate b);

// Sexes: Missing unless both are M or F.
SexLevel CompareSexes(char a, char b);

// Phones, first address lines and e-mail addresses. Address lines agree as
// words (AddressWords: case and blanks do not count) when all are equal, or
// the house number and the street's name, which may be one edit apart. The
// level is that of
// phones and address lines together: both agree, the phone, the address,
// none (some could be compared), or Missing (none could). The e-mail is only
// shown: people of the same name often have the same address but for a
// digit, so its agreement proves little.
ContactLevel CompareContacts(const PatientFacts& a, const PatientFacts& b, ContactDetail* detail);

// Every field of the two patients. The names are compared as written, and
// also with the INTO patient's first and last name swapped; Swapped is taken
// when both names agree that way and better than as written.
Comparison Compare(const PatientFacts& from, const PatientFacts& into);

}  // namespace tessel
