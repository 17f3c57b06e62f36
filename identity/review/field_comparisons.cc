/*
 * Turns two patients' facts into one level per field, which the match model then uses as indexes
 * into its weight tables. Compare drives the rest: names are graded first, as written and if need
 * be crosswise, then birth date, sex and contact. Inside a name comparison the checks run from
 * equality through cheaper and looser tests, and the first that holds decides. The level enums run
 * from best to worst with Missing last, and the code leans on that order wherever it takes a
 * minimum or tests for a level below Differs.
 */
#include "identity/review/field_comparisons.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "identity/review/birth_date_slips.h"
#include "identity/double_metaphone.h"
#include "identity/review/name_similarity.h"
#include "identity/review/nicknames.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr double kSimilarSpelling = 0.92;
constexpr double kSimilarSound = 0.80;

// Names this long or longer are compared for one edit.
constexpr size_t kShortestEdited = 4;

// Entries stand in the order of LastLevel, since callers index the table by the level's number. A
// level added to the enum needs its entry here and its m and u defaults in match_model.cc at the
// same position.
constexpr LevelInfo kLastLevels[] = {
    {"", Verdict::Agrees},   {"similar", Verdict::Agrees}, {"one letter off", Verdict::Agrees},
    {"in part", Verdict::Agrees}, {"", Verdict::Differs},  {"", Verdict::Missing},
};
constexpr LevelInfo kFirstLevels[] = {
    {"", Verdict::Agrees},        {"nickname", Verdict::Agrees}, {"similar", Verdict::Agrees},
    {"one letter off", Verdict::Agrees}, {"initial", Verdict::Agrees}, {"", Verdict::Differs},
    {"", Verdict::Missing},
};
// Missing only keeps the list silent here: IsMissingLevel in match_model.cc exempts the name
// order, so AsWritten still gets a weight.
constexpr LevelInfo kOrderLevels[] = {
    {"", Verdict::Missing},  // names as written: nothing to say
    {"first and last swapped", Verdict::Agrees},
};
// "two slips" shows as Differs, so it does not count as an agreeing birth date in MaybeOnePerson,
// yet it stays a level of its own with its own weight.
constexpr LevelInfo kDateLevels[] = {
    {"", Verdict::Agrees},       {"day and month swapped", Verdict::Agrees}, {"one digit off", Verdict::Agrees},
    {"year one off", Verdict::Agrees}, {"two digits swapped", Verdict::Agrees}, {"two slips", Verdict::Differs},
    {"", Verdict::Differs},
    {"", Verdict::Missing},
};
constexpr LevelInfo kSexLevels[] = {{"", Verdict::Agrees}, {"", Verdict::Differs}, {"", Verdict::Missing}};
constexpr LevelInfo kContactLevels[] = {
    {"phone and address", Verdict::Agrees}, {"phone", Verdict::Agrees}, {"address", Verdict::Agrees},
    {"", Verdict::Differs},                 {"", Verdict::Missing},
};

// In the order of Field, which InfoOf uses as the index.
constexpr FieldInfo kFields[kFieldCount] = {
    {"last name", kLastLevels},   {"first name", kFirstLevels}, {"name order", kOrderLevels},
    {"birth date", kDateLevels},  {"sex", kSexLevels},          {"contact", kContactLevels},
};

// True when the two names share a Double Metaphone key.
bool SoundAlike(const std::string& a, const std::string& b) {
  std::vector<std::string> x;
  std::vector<std::string> y;
  DoubleMetaphone(ToWindows1252(a), x);
  DoubleMetaphone(ToWindows1252(b), y);
  for (const std::string& key : x) {
    // Reading y[0] and y[1] relies on DoubleMetaphone filling at least two entries. Empty keys are
    // skipped, or two names without a second key would seem to sound alike.
    if (!key.empty() && (key == y[0] || key == y[1])) return true;
  }
  return false;
}

// False when two names of plain letters cannot reach the lower similarity:
// Jaro-Winkler matches no more characters than the two have in common, so
// with m of them the Jaro similarity is at most (m/|a| + m/|b| + 1) / 3, and
// the common beginning raises it by at most 0.1 of the rest per character
// (none at 0.7 or below). Most pairs of two people's names end here, without
// the exact measure; names of other letters are left to it.
bool MaySimilar(const NameForm& a, const NameForm& b) {
  // Also keeps the divisions below from dividing by zero.
  if (a.text.empty() || b.text.empty()) return false;
  if (!a.plain || !b.plain) return true;
  int shared = 0;
  // Adds up the letters in common, repeats included: ANNA and ANA share two A and one N, so 3, and
  // the bound is (3/4 + 3/3 + 1) / 3 = 0.917.
  for (size_t letter = 0; letter < a.letters.size(); ++letter) shared += std::min(a.letters[letter], b.letters[letter]);
  const auto common = static_cast<double>(shared);
  const double jaro = (common / static_cast<double>(a.text.size()) + common / static_cast<double>(b.text.size()) + 1) / 3;
  // Giving up at 0.7 is right only while kSimilarSound is above 0.7, as no common beginning raises
  // such a pair. SMITH and JONES share one letter: (0.2 + 0.2 + 1) / 3 = 0.47, so they end here.
  if (common == 0 || jaro <= 0.7) return false;
  size_t prefix = 0;
  while (prefix < 4 && prefix < a.text.size() && prefix < b.text.size() && a.text[prefix] == b.text[prefix]) ++prefix;
  // The same sums as the exact measure, which a pair without transposed
  // characters reaches; the margin keeps rounding out of it.
  return jaro + static_cast<double>(prefix) * 0.1 * (1 - jaro) >= kSimilarSound - 1e-9;
}

bool Similar(const NameForm& a, const NameForm& b) {
  if (!MaySimilar(a, b)) return false;
  const double similarity = JaroWinkler(a.text, b.text);
  // The sound keys are made only for similarities from 0.80 up to 0.92, where they decide; at 0.85
  // a pair needs a key in common.
  return similarity >= kSimilarSpelling || (similarity >= kSimilarSound && SoundAlike(a.text, b.text));
}

bool IsInitialOf(const std::string& initial, const std::string& name) {
  // The name must be longer than the initial, so J begins JOHN but not J. Sizes are in bytes while
  // CharCount counts characters, so an initial of several bytes can pass.
  return name.size() > initial.size() && name.compare(0, initial.size(), initial) == 0 && CharCount(initial) == 1;
}

// How good a level is for the names-swapped test: 2 equal, 1 alike, 0 not.
int Quality(LastLevel level) { return level == LastLevel::Exact ? 2 : level < LastLevel::Differs ? 1 : 0; }
int Quality(FirstLevel level) { return level == FirstLevel::Exact ? 2 : level < FirstLevel::Differs ? 1 : 0; }

}  // namespace

const FieldInfo& InfoOf(Field field) { return kFields[static_cast<size_t>(field)]; }

LastLevel CompareLastNames(const NameForm& a, std::span<const std::string> aParts, const NameForm& b,
                           std::span<const std::string> bParts) {
  if (a.text.empty() || b.text.empty()) return LastLevel::Missing;
  if (a.text == b.text) return LastLevel::Exact;
  if (Similar(a, b)) return LastLevel::Similar;
  if (OneEditApart(a.text, b.text, kShortestEdited)) return LastLevel::OneEdit;
  // With one part on each side the parts could only repeat the equality test above. MILLER and
  // JONES against JONES alone gives Part.
  if (aParts.size() > 1 || bParts.size() > 1) {
    for (const std::string& x : aParts) {
      if (std::find(bParts.begin(), bParts.end(), x) != bParts.end()) return LastLevel::Part;
    }
  }
  return LastLevel::Differs;
}

FirstLevel CompareFirstNames(std::span<const NameForm> a, std::span<const NameForm> b) {
  if (a.empty() || b.empty()) return FirstLevel::Missing;
  FirstLevel best = FirstLevel::Differs;
  for (const NameForm& x : a) {
    for (const NameForm& y : b) {
      FirstLevel level = FirstLevel::Differs;
      if (x.text == y.text) {
        level = FirstLevel::Exact;
      } else if (ShareGroup(x.groups, y.groups)) {
        level = FirstLevel::Nickname;
      } else if (Similar(x, y)) {
        level = FirstLevel::Similar;
      } else if (OneEditApart(x.text, y.text, kShortestEdited)) {
        level = FirstLevel::OneEdit;
      } else if (IsInitialOf(x.text, y.text) || IsInitialOf(y.text, x.text)) {
        level = FirstLevel::Initial;
      }
      // The smaller level is the closer one: a pair at Nickname (1) and another at Exact (0) give
      // Exact.
      best = std::min(best, level);
    }
  }
  return best;
}

DateLevel CompareBirthDates(LDate a, LDate b) {
  if (a <= 0 || b <= 0) return DateLevel::Missing;
  if (a == b) return DateLevel::Exact;
  switch (SlipBetween(a, b)) {
    case DateSlip::DayMonthSwapped:
      return DateLevel::DayMonthSwapped;
    case DateSlip::OneDigit:
      return DateLevel::OneDigit;
    case DateSlip::YearOff:
      return DateLevel::YearOff;
    case DateSlip::DigitsSwapped:
      return DateLevel::DigitsSwapped;
    case DateSlip::None:
      break;
  }
  // Reached only when no single slip explains the difference, so a pair that is one slip apart
  // never falls to TwoSlips.
  return TwoDigitSlipsBetween(a, b) ? DateLevel::TwoSlips : DateLevel::Differs;
}

SexLevel CompareSexes(char a, char b) {
  // Other characters, lower-case letters included, count as not recorded.
  const auto known = [](char sex) { return sex == 'M' || sex == 'F'; };
  if (!known(a) || !known(b)) return SexLevel::Missing;
  return a == b ? SexLevel::Same : SexLevel::Differs;
}

ContactLevel CompareContacts(const PatientFacts& a, const PatientFacts& b, ContactDetail* detail) {
  *detail = ContactDetail{};
  if (!a.phones.empty() && !b.phones.empty()) {
    // Differs stands until an equal phone is found; when either side has no phone the verdict
    // stays Missing.
    detail->phone = Verdict::Differs;
    for (const std::string& phone : a.phones) {
      if (std::find(b.phones.begin(), b.phones.end(), phone) != b.phones.end()) detail->phone = Verdict::Agrees;
    }
  }
  if (!a.address.empty() && !b.address.empty()) {
    const bool sameLine = a.address == b.address;
    // The first word must begin with a digit, so 12A can be a house number and MAIN cannot. Words
    // after the second are not compared: 12 MAIN ST agrees with 12 MAIN STREET.
    const bool sameStreet = a.address.size() >= 2 && b.address.size() >= 2 && a.address[0] == b.address[0] &&
                            a.address[0].find_first_not_of("0123456789") != 0 &&
                            (a.address[1] == b.address[1] || OneEditApart(a.address[1], b.address[1], kShortestEdited));
    detail->address = sameLine || sameStreet ? Verdict::Agrees : Verdict::Differs;
  }
  if (!a.email.empty() && !b.email.empty()) detail->email = a.email == b.email ? Verdict::Agrees : Verdict::Differs;

  const bool phone = detail->phone == Verdict::Agrees;
  const bool address = detail->address == Verdict::Agrees;
  if (phone && address) return ContactLevel::PhoneAndAddress;
  if (phone) return ContactLevel::Phone;
  if (address) return ContactLevel::Address;
  // The e-mail is left out on purpose of the level: two patients who can be compared by e-mail
  // alone get Missing.
  const bool compared = detail->phone != Verdict::Missing || detail->address != Verdict::Missing;
  return compared ? ContactLevel::None : ContactLevel::Missing;
}

Comparison Compare(const PatientFacts& from, const PatientFacts& into) {
  Comparison comparison;
  LastLevel last = CompareLastNames(from.last, from.lastParts, into.last, into.lastParts);
  FirstLevel first = CompareFirstNames(from.firsts, into.firsts);
  OrderLevel order = OrderLevel::AsWritten;
  // A sum of 4 means both names are equal as written, which no swap can beat.
  if (Quality(last) + Quality(first) < 4 && !into.firsts.empty() && !into.last.text.empty()) {
    // The INTO first name against the FROM last name, and the other way round.
    LastLevel swappedLast = LastLevel::Missing;
    for (const NameForm& intoFirst : into.firsts) {
      // Starting from Missing, the highest value, the minimum keeps the closest of the INTO first
      // names. Each goes in as a single part, so it can still match one part of a double FROM last
      // name.
      swappedLast = std::min(swappedLast, CompareLastNames(from.last, from.lastParts, intoFirst,
                                                           std::span<const std::string>(&intoFirst.text, 1)));
    }
    const FirstLevel swappedFirst = CompareFirstNames(from.firsts, std::span<const NameForm>(&into.last, 1));
    // Both names must agree crosswise, and a tie keeps the order as written. JAMES THOMAS against
    // THOMAS JAMES scores 0 as written and 2 + 2 = 4 swapped, so it is taken as Swapped.
    if (Quality(swappedLast) > 0 && Quality(swappedFirst) > 0 &&
        Quality(swappedLast) + Quality(swappedFirst) > Quality(last) + Quality(first)) {
      // From here the name levels describe the crosswise pairs; MatchModel::Score leaves them out
      // when the order is Swapped.
      last = swappedLast;
      first = swappedFirst;
      order = OrderLevel::Swapped;
    }
  }
  comparison.Set(Field::LastName, last);
  comparison.Set(Field::FirstName, first);
  comparison.Set(Field::NameOrder, order);
  comparison.Set(Field::BirthDate, CompareBirthDates(from.birth, into.birth));
  comparison.Set(Field::Sex, CompareSexes(from.sex, into.sex));
  comparison.Set(Field::Contact, CompareContacts(from, into, &comparison.contact));
  return comparison;
}

}  // namespace tessel
