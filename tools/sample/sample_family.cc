/*
 * Invents the sample's households and the altered copies of them that the second practice holds.
 * MakeFamily draws a FROM or INTO family from nothing; MakeTwinFamily copies some or all of a FROM
 * family's members into an INTO one and records in words how each copy differs, and AddTypos
 * damages those copies further. The remaining entry points reshape finished families or persons.
 * Members refer to one another by position: a coverage's holder is an index into its own family's
 * members and twinOf an index into the FROM family's, so a change of order or size must keep these
 * in step. Chance comes from the one generator passed along, so an added, dropped or moved draw
 * changes what is drawn after it.
 */
#include "tools/sample/sample_family.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "tools/sample/sample_dates.h"
#include "tools/sample/sample_names.h"

namespace tessel::sample {

namespace {

// Canadian postal codes do not use D, F, I, O, Q or U, which leaves these twenty letters.
constexpr char kPostalLetters[] = "ABCEGHJKLMNPRSTVWXYZ";

// Ten digits, as the practice stores them (its lists and reports show ten
// characters of a phone number).
std::string Phone(SampleRandom& rng, const char* area) {
  char text[32];
  // The zero padding keeps the length fixed: area 250 with draws 415 and 37 gives 2504150037. The
  // area code must have three digits for the total to be ten.
  std::snprintf(text, sizeof text, "%s%03d%04d", area, rng.Between(202, 989), rng.Between(0, 9999));
  return text;
}

std::string Postal(SampleRandom& rng, const char* prefix) {
  // The size counts the terminating zero, so one is taken off to keep that from being picked as a
  // letter.
  const auto letter = [&rng] { return kPostalLetters[rng.Below(sizeof kPostalLetters - 1)]; };
  char text[32];
  // The town's prefix is the first half of the code, and digit, letter, digit make the second:
  // prefix V2C may become "V2C 3H7".
  std::snprintf(text, sizeof text, "%s %d%c%d", prefix, rng.Between(0, 9), letter(), rng.Between(0, 9));
  return text;
}

struct Address {
  std::string addr1, addr2, city, postal, area;
};

// City, postal prefix and area code come from the same town, so an address and the phone numbers
// made with its area agree. The second address line stays empty for about 88 in 100.
Address MakeAddress(SampleRandom& rng, std::span<const Town> towns) {
  const Town& town = rng.Pick(towns);
  Address address;
  address.addr1 = std::to_string(rng.Between(100, 9899)) + " " + rng.Pick(StreetNames());
  if (rng.Percent(12)) {
    static constexpr const char* kUnits[] = {"Unit ", "Apt ", "Suite ", "#"};
    address.addr2 = std::string(rng.Pick(std::span<const char* const>(kUnits))) + std::to_string(rng.Between(1, 420));
  }
  address.city = town.city;
  address.postal = Postal(rng, town.postalPrefix);
  address.area = town.areaCode;
  return address;
}

// The ASCII letters and digits of a name, lower case, for e-mail addresses.
std::string MailPart(const std::string& name) {
  std::string part;
  for (char c : name) {
    // Both tests look at the original character, so a capital is added once, in lower case.
    // Apostrophes, spaces and the bytes of accented letters match neither and drop out: "O'Brien"
    // gives "obrien".
    if (c >= 'A' && c <= 'Z') part += static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) part += c;
  }
  return part;
}

std::string Email(SampleRandom& rng, const Person& person) {
  static constexpr const char* kDomains[] = {"example.com", "example.net", "example.org"};
  // Uses the listed name, not the first name, so the names must be set before this is called. The
  // domains are reserved for examples, so no real mailbox is addressed.
  std::string local = MailPart(person.pname) + (rng.Percent(50) ? "." : "") + MailPart(person.lname);
  if (rng.Percent(30)) local += std::to_string(rng.Between(1, 99));
  return local + "@" + rng.Pick(std::span<const char* const>(kDomains));
}

// "McDonald" as a hurried clerk types it: "Mcdonald". The text itself when
// it has no capital after its first letter.
std::string CaseVariant(const std::string& name) {
  std::string variant = name;
  // Starts at the second character to keep the leading capital, and lowers ASCII capitals alone,
  // so accented letters keep their bytes. A double name changes as well: "Smith-Jones" becomes
  // "Smith-jones".
  for (size_t i = 1; i < variant.size(); ++i) {
    if (variant[i] >= 'A' && variant[i] <= 'Z') variant[i] = static_cast<char>(variant[i] - 'A' + 'a');
  }
  return variant;
}

const GivenName& PickGiven(SampleRandom& rng, char sex) {
  return sex == 'M' ? rng.Pick(MaleNames()) : rng.Pick(FemaleNames());
}

// Looks a first name up in the list for that sex to reach its variants. Gives null for a name that
// is not in the list, so callers must test the result before using it.
const GivenName* FindGiven(const std::string& name, char sex) {
  for (const GivenName& given : sex == 'M' ? MaleNames() : FemaleNames()) {
    if (name == given.name) return &given;
  }
  return nullptr;
}

// Reads the sex to choose the name list, so that must be set first. An empty nick means the name
// has none, and the person is then listed by the first name itself.
void GiveNames(SampleRandom& rng, Person& person) {
  const GivenName& given = PickGiven(rng, person.sex);
  person.fname = given.name;
  person.pname = (*given.nick && rng.Percent(30)) ? given.nick : given.name;
  if (rng.Percent(40)) person.mname = PickGiven(rng, person.sex).name;
}

// The first letter of a producer's code tells the type; the result holds positions in
// codes.producers, in list order.
std::vector<int> ProducerIndexes(const PracticeCodes& codes, char type) {
  std::vector<int> found;
  for (size_t i = 0; i < codes.producers.size(); ++i) {
    if (codes.producers[i].code[0] == type) found.push_back(static_cast<int>(i));
  }
  return found;
}

// Matches by name because an index into one practice's employer list means nothing in the other's.
// Gives -1 when no employer has that name.
int EmployerIndex(const PracticeCodes& codes, const char* name) {
  for (size_t i = 0; i < codes.employers.size(); ++i) {
    if (std::strcmp(codes.employers[i].name, name) == 0) return static_cast<int>(i);
  }
  return -1;
}

// The policy of `codes` that is the same plan as policy `policy` of `other`
// (group and division number), or -1.
int SamePolicy(const PracticeCodes& codes, const PracticeCodes& other, int policy) {
  // The index is used unchecked, so `policy` must be a real position in `other`, not the -1 that
  // stands for no policy.
  const PolicyDef& wanted = other.policies[static_cast<size_t>(policy)];
  for (size_t i = 0; i < codes.policies.size(); ++i) {
    if (std::strcmp(codes.policies[i].groupNo, wanted.groupNo) == 0 &&
        std::strcmp(codes.policies[i].divisionNo, wanted.divisionNo) == 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Picks one dentist and one hygienist for the whole family. The codes must hold at least one
// producer of type D and one of type H, as an index is drawn from both lists.
void AssignProducers(SampleRandom& rng, const PracticeCodes& codes, Family& family) {
  const std::vector<int> dentists = ProducerIndexes(codes, 'D');
  const std::vector<int> hygienists = ProducerIndexes(codes, 'H');
  const char* dentist = codes.producers[static_cast<size_t>(dentists[rng.Below(dentists.size())])].code;
  const char* hygienist = codes.producers[static_cast<size_t>(hygienists[rng.Below(hygienists.size())])].code;
  for (Person& person : family.members) {
    // The dentist is stored without the leading type letter and the hygienist with it: D7 becomes
    // 7, while H3 stays H3.
    person.dentist = dentist + 1;
    person.hygienist = rng.Percent(10) ? "" : hygienist;
  }
}

// Sets the person's job fields and hands back through `policy` the index of the plan that comes
// with the job, or -1. About 70 in 100 get work and 70 in 100 of those a plan, so roughly 49 in
// 100 callers see an index.
void GiveWork(SampleRandom& rng, const PracticeCodes& codes, Person& person, int* policy) {
  *policy = -1;
  if (!rng.Percent(70)) return;
  person.occupation = rng.Pick(Occupations());
  if (rng.Percent(70)) {
    *policy = static_cast<int>(rng.Below(codes.policies.size()));
    // The employer follows from the policy, not the other way round, so that a plan is held
    // through the employer it belongs to.
    person.employer = EmployerIndex(codes, codes.policies[static_cast<size_t>(*policy)].employer);
  } else {
    person.employer = static_cast<int>(rng.Below(codes.employers.size()));
  }
  if (rng.Percent(8)) {
    const int other = static_cast<int>(rng.Below(codes.employers.size()));
    // A second job drawn at the first employer is dropped, so the two fields do not name the same
    // one.
    if (other != person.employer) person.otherEmployer = other;
  }
}

// Needs the birth date, employer and names filled in already: age decides who has a mobile or
// e-mail, a work phone needs an employer, and the e-mail is built from the names.
void ShareContacts(SampleRandom& rng, const Address& address, const std::string& homePhone, Person& person) {
  person.addr1 = address.addr1;
  person.addr2 = address.addr2;
  person.city = address.city;
  person.prov = "BC";
  person.postal = address.postal;
  person.hphone = homePhone;
  const int age = AgeOn(person.birth, kSampleToday);
  if ((age >= 18 && rng.Percent(80)) || (age >= 13 && age < 18 && rng.Percent(50))) {
    person.mobile = Phone(rng, address.area.c_str());
  }
  if (person.employer >= 0 && rng.Percent(50)) person.wphone = Phone(rng, address.area.c_str());
  if (age >= 18 && rng.Percent(8)) person.ophone = Phone(rng, address.area.c_str());
  // An adult who misses the first draw also takes the second, so about 76 in 100 adults have an
  // e-mail address (70, plus a fifth of the other 30) against 20 in 100 of those aged 13 to 17.
  if ((age >= 18 && rng.Percent(70)) || (age >= 13 && rng.Percent(20))) person.email = Email(rng, person);
}

// Reads the person's status, so that must be settled before the call. A first visit is not before
// the account was opened nor before the second birthday.
void MarkVisits(SampleRandom& rng, long openDate, Person& person) {
  const long earliest = std::max(openDate, AddMonths(person.birth, 24));
  if (earliest > AddDays(kSampleToday, -30)) {
    person.firstVisit = person.lastVisit = 0;  // too young to have been seen yet
    return;
  }
  person.firstVisit = RandomDate(rng, earliest, AddDays(kSampleToday, -30));
  // An inactive patient was last seen by the end of 2023 at the latest, unless the first visit is
  // later than that.
  const long lastPossible =
      person.status == 'I' ? std::min(20231231L, AddDays(kSampleToday, -1)) : AddDays(kSampleToday, -1);
  // The last visit falls in the 14 months before the latest possible day. When the first visit is
  // after that day, RandomDate returns its lower bound, so both visits land on the same date.
  person.lastVisit = RandomDate(rng, std::max(person.firstVisit, AddMonths(lastPossible, -14)), lastPossible);
  if (person.lastVisit < person.firstVisit) person.lastVisit = person.firstVisit;
}

Person NewPerson(SampleRandom& rng, Role role, char sex, long birth, char marital, const std::string& lname) {
  Person person;
  person.role = role;
  person.sex = sex;
  person.birth = birth;
  person.marital = marital;
  person.lname = lname;
  // Comes after the sex is set, because that chooses the list the names are drawn from.
  GiveNames(rng, person);
  return person;
}

char RandomSex(SampleRandom& rng) { return rng.Percent(50) ? 'F' : 'M'; }

// True when `date` names a real day (the day arithmetic gives it back).
bool RealDay(long date) { return date % 100 >= 1 && date / 100 % 100 >= 1 && date / 100 % 100 <= 12 && AddDays(date, 0) == date; }

// A birth date as a clerk mistypes it, the kind of slip chosen by `kind`:
// 0 the day and month swapped (where that makes another real day), 1 the
// last digit of the day one off, 2 the year one off. Takes no random number.
void SlipBirthDate(int kind, Person& person) {
  const long birth = person.birth;
  const long month = birth / 100 % 100;
  const long day = birth % 100;
  // A day above 12 cannot be a month, and equal numbers would change nothing; both cases fall
  // through to the slip of the day's digit. 19800305 becomes 19800503.
  if (kind == 0 && day <= 12 && day != month) {
    person.birth = birth / 10000 * 10000 + day * 100 + month;
    return;
  }
  if (kind == 2) {
    // Tries the later year first, unless that is in the future, then the earlier one. For 20000229
    // neither year has the day, so the code below makes it 20000228.
    if (birth + 10000 <= kSampleToday && RealDay(birth + 10000)) {
      person.birth = birth + 10000;
      return;
    }
    if (RealDay(birth - 10000)) {
      person.birth = birth - 10000;
      return;
    }
  }
  // The last digit of the day one up or down, or its first one down (30 to 20).
  if (day % 10 != 9 && RealDay(birth + 1)) {
    person.birth = birth + 1;
  } else if (day % 10 != 0) {
    person.birth = birth - 1;
  } else {
    person.birth = birth - 10;
  }
}

// How an INTO copy's names and birth date differ from the FROM person's.
const char* NamesDiffer(const Person& from, const Person& copy) {
  // Works the difference out from the two records and returns the first that fits, which suffices
  // because MakeTwinFamily applies at most one kind to a copy.
  if (copy.birth != from.birth) {
    const long swapped = from.birth / 10000 * 10000 + from.birth % 100 * 100 + from.birth / 100 % 100;
    if (copy.birth == swapped) return "birth date day and month swapped";
    return copy.birth / 10000 != from.birth / 10000 ? "birth year one off" : "birth date one digit off";
  }
  // Must come before the last name test, which would otherwise take a swap for a married name or a
  // change of case.
  if (copy.fname == from.lname && copy.lname == from.fname) return "first and last name swapped";
  if (copy.lname != from.lname) {
    // Length tells the two apart: an added name makes the text longer, while CaseVariant keeps its
    // size.
    return copy.lname.size() > from.lname.size() ? "married name added" : "last name in other case";
  }
  // The longer form and the nickname replace first and listed name together, whereas a respelling
  // leaves the listed name alone; that is why both are compared here.
  if (copy.fname != from.fname && copy.pname != from.pname) {
    return copy.fname.size() > from.fname.size() ? "longer first name" : "nickname as first name";
  }
  if (copy.fname != from.fname) return "first name respelt";
  if (copy.pname != from.pname) return "listed by a short form";
  return "same";
}

}  // namespace

// Builds the family in a fixed order: guarantor at position 0, then a spouse if there is one, then
// children, then a relative. Later code here and in MakeTwinFamily counts on the guarantor and
// spouse being at 0 and 1.
Family MakeFamily(SampleRandom& rng, const PracticeCodes& codes, bool intoSide) {
  Family family;
  const int roll = static_cast<int>(rng.Below(100));
  // Shares of the sizes one to five are 34, 24, 14, 16 and 12 in 100; a roll of 60 gives three.
  // This is the size aimed at, and a family may end up smaller when no birth date suits its
  // children.
  const int size = roll < 34 ? 1 : roll < 58 ? 2 : roll < 72 ? 3 : roll < 88 ? 4 : 5;
  const Address address = MakeAddress(rng, intoSide ? IntoTowns() : FromTowns());
  const std::string homePhone = Phone(rng, address.area.c_str());
  const std::string lname = rng.Pick(FamilyNames());

  long youngestParent = 0;
  long oldestParent = 0;
  if (size == 1) {
    const long birth = RandomDate(rng, 19380101, 20061231);
    const int age = AgeOn(birth, kSampleToday);
    const int m = static_cast<int>(rng.Below(100));
    // Under 25 is single. From 25 on, `m` splits 55 single, 20 divorced, 20 married and 5
    // common-law in 100; the last two are people whose partner is not a patient.
    const char marital = age < 25 ? 'S' : m < 55 ? 'S' : m < 75 ? 'D' : m < 95 ? 'M' : 'C';
    family.members.push_back(NewPerson(rng, Role::Guarantor, RandomSex(rng), birth, marital, lname));
  } else if (rng.Percent(78)) {
    const char sex = rng.Percent(62) ? 'M' : 'F';
    const char spouseSex = rng.Percent(96) ? (sex == 'M' ? 'F' : 'M') : sex;
    const char marital = rng.Percent(80) ? 'M' : 'C';
    const long birth = RandomDate(rng, 19460101, 20011231);
    const long spouseBirth = AddDays(birth, rng.Between(-8 * 365, 8 * 365));
    family.members.push_back(NewPerson(rng, Role::Guarantor, sex, birth, marital, lname));
    const std::string spouseName = rng.Percent(72) ? lname : std::string(rng.Pick(FamilyNames()));
    family.members.push_back(NewPerson(rng, Role::Spouse, spouseSex, spouseBirth, marital, spouseName));
    // A later date means a younger person, so max finds the youngest and min the oldest.
    youngestParent = std::max(birth, spouseBirth);
    oldestParent = std::min(birth, spouseBirth);
  } else {
    const long birth = RandomDate(rng, 19600101, 20001231);
    family.members.push_back(
        NewPerson(rng, Role::Guarantor, rng.Percent(70) ? 'F' : 'M', birth, rng.Percent(65) ? 'D' : 'S', lname));
    youngestParent = oldestParent = birth;
  }

  // Children between their parents' twentieth and forty-fifth years, none
  // born after the sample's today.
  const bool withRelative = size == 5 && rng.Percent(15);
  // What the parents and the relative leave over: a couple in a family of five with a relative has
  // two children.
  const int children = size - static_cast<int>(family.members.size()) - (withRelative ? 1 : 0);
  // Counted from the younger parent at 20 and the older at 45, so that both hold for both: parents
  // born in 1968 and 1960 have children between 1988 and 2005. For a single person the parent
  // dates are still 0, but there are no children to draw, so the range goes unused.
  const long firstChild = AddMonths(youngestParent, 20 * 12);
  const long lastChild = std::min(AddMonths(oldestParent, 45 * 12), AddDays(kSampleToday, -20));
  for (int i = 0; i < children && firstChild <= lastChild; ++i) {
    const long birth = RandomDate(rng, firstChild, lastChild);
    // One child in ten takes the second member's last name. With a lone parent that member is an
    // earlier child, who has the parent's name anyway. The reference points into the vector and
    // must not be used after the push_back below, which may move the members.
    const std::string& childName =
        family.members.size() > 1 && rng.Percent(10) ? family.members[1].lname : family.members[0].lname;
    Person child = NewPerson(rng, Role::Child, RandomSex(rng), birth, 'S', childName);
    const int age = AgeOn(birth, kSampleToday);
    // Under 19 is dependent, and so is about half of those from 19 to 24. The flag decides below
    // who may work and who is covered.
    child.dependent = age < 19 || (age < 25 && rng.Percent(50)) ? 'Y' : 'N';
    family.members.push_back(child);
  }
  if (withRelative) {
    Person relative = NewPerson(rng, Role::Relative, RandomSex(rng), RandomDate(rng, 19300101, 19551231),
                                rng.Percent(80) ? 'S' : 'D', family.members.back().lname);
    family.members.push_back(relative);
  }

  // Work and coverage: the guarantor's plan first, a spouse's own plan second.
  std::vector<int> policies(family.members.size(), -1);
  for (size_t i = 0; i < family.members.size(); ++i) {
    Person& person = family.members[i];
    const int age = AgeOn(person.birth, kSampleToday);
    const bool working = age >= 19 && age <= 66 && person.dependent != 'Y' && person.role != Role::Relative;
    // The entries of `policies` run parallel to the members; those who do not work keep -1.
    if (working) GiveWork(rng, codes, person, &policies[i]);
  }
  for (size_t i = 0; i < family.members.size(); ++i) {
    const Role role = family.members[i].role;
    // A grown child may have a job with a plan, but it gives this family no coverage.
    if (policies[i] < 0 || (role != Role::Guarantor && role != Role::Spouse)) continue;
    // A spouse's plan is added half the time when the guarantor has one, and without a draw when
    // it would be the family's first.
    if (role == Role::Spouse && !family.coverages.empty() && !rng.Percent(50)) continue;
    Coverage coverage;
    coverage.holder = static_cast<int>(i);
    coverage.policy = policies[i];
    coverage.certNo = std::to_string(rng.Between(100000000, 999999999));
    coverage.startDate = RandomDate(rng, 20100101, 20260601);
    family.coverages.push_back(coverage);
  }
  for (Person& person : family.members) {
    // Grown children who are not dependent, and relatives, stay uninsured even when the family has
    // coverage.
    const bool covered = person.role == Role::Guarantor || person.role == Role::Spouse || person.dependent == 'Y';
    person.insured = !family.coverages.empty() && covered;
  }

  ShareContacts(rng, address, homePhone, family.members[0]);
  for (size_t i = 1; i < family.members.size(); ++i) ShareContacts(rng, address, homePhone, family.members[i]);

  // Status: a few whole families and single patients left the practice; a
  // few patients and accounts were deleted.
  family.openDate = RandomDate(rng, 20040101, 20260601);
  const bool familyInactive = rng.Percent(5);
  const bool accountDeleted = rng.Percent(1);
  for (Person& person : family.members) {
    if (familyInactive || rng.Percent(4)) person.status = 'I';
    // Deleting also makes the patient inactive. Both must be settled before MarkVisits, which
    // dates an inactive patient's last visit differently.
    if (accountDeleted || rng.Percent(2)) {
      person.status = 'I';
      person.deleteDate = RandomDate(rng, std::max(family.openDate, 20150101L), AddDays(kSampleToday, -1));
    }
    MarkVisits(rng, family.openDate, person);
  }
  // Members of a deleted account have each been given a date above, so the guarantor's is set and
  // can serve for the account.
  if (accountDeleted) family.deleteDate = family.members[0].deleteDate;
  family.skip = rng.Percent(1) ? 1 : 0;
  AssignProducers(rng, codes, family);

  const Person& head = family.members[0];
  family.lname = head.lname;
  family.fname = head.fname;
  family.addr1 = address.addr1;
  family.addr2 = address.addr2;
  family.city = address.city;
  family.prov = "BC";
  family.postal = address.postal;
  family.phone = homePhone;
  if (rng.Percent(30)) family.amounts[0] = rng.Between(500, 85000);  // balance owing
  if (rng.Percent(10)) family.amounts[1] = rng.Between(500, 20000);  // over 30 days
  family.amounts[9] = rng.Between(0, 4) * 50000;                     // credit limit, kept by a merge
  if (rng.Percent(20)) family.amounts[14] = rng.Between(100, 30000);
  return family;
}

// `from` must use the FROM practice's codes, since its employer and policy indexes are looked up
// there and translated to INTO's. The copy gets its own opening date, visits and producers.
Family MakeTwinFamily(SampleRandom& rng, const Family& from, TwinScope scope) {
  const PracticeCodes& into = IntoCodes();
  const size_t n = from.members.size();
  std::vector<bool> chosen(n, true);
  if (scope == TwinScope::Partial && n > 1) {
    size_t count = 0;
    for (size_t i = 0; i < n; ++i) {
      chosen[i] = rng.Percent(50);
      count += chosen[i] ? 1 : 0;
    }
    // A partial twin has someone in it and leaves someone out: nobody drawn adds one member,
    // everybody drawn drops one. A family of one skips this block and is copied whole.
    if (count == 0) chosen[rng.Below(n)] = true;
    if (count == n) chosen[rng.Below(n)] = false;
    // Children come to the other office with a parent, never on their own.
    bool adult = false;
    for (size_t i = 0; i < n; ++i) adult = adult || (chosen[i] && AgeOn(from.members[i].birth, kSampleToday) >= 18);
    if (!adult) {
      // Brings in the guarantor. If that completes the family, the last member is dropped instead,
      // which cannot be the guarantor because there are at least two.
      chosen[0] = true;
      if (std::count(chosen.begin(), chosen.end(), true) == static_cast<long>(n)) chosen[n - 1] = false;
    }
  }

  // How the INTO office's contact data differs, the same for the family.
  const int contact = static_cast<int>(rng.Below(100));
  const bool newPhone = contact >= 62 && contact < 77;
  const bool moved = contact >= 77 && contact < 94;
  const bool nothingShared = contact >= 97;
  const Address address = MakeAddress(rng, IntoTowns());
  const std::string homePhone = Phone(rng, address.area.c_str());

  Family family;
  for (size_t i = 0; i < n; ++i) {
    if (!chosen[i]) continue;
    Person person = from.members[i];
    person.twinOf = static_cast<int>(i);
    person.deleteDate = 0;
    // Someone inactive in FROM is inactive here too; of the active ones about 6 in 100 are not.
    person.status = from.members[i].status == 'A' && rng.Percent(94) ? 'A' : 'I';

    // Each kind of difference has its own share; where it cannot apply to
    // this name, the copy stays exact.
    const int spelling = static_cast<int>(rng.Below(100));
    const GivenName* given = FindGiven(person.fname, person.sex);
    if (spelling < 30) {
      // typed exactly as FROM has it
    } else if (spelling < 45) {
      person.lname = CaseVariant(person.lname);  // "McDonald" typed "Mcdonald"
    } else if (spelling < 60) {
      if (person.sex == 'F' && (person.marital == 'M' || person.marital == 'C')) {
        person.lname += "-" + std::string(rng.Pick(FamilyNames()));  // a married name added
      }
    } else if (spelling < 75) {
      if (given && *given->respelt) person.fname = given->respelt;  // the listed name stays
    } else if (spelling < 85) {
      // Applies just to people listed by their full first name, so that both fields change
      // together and NamesDiffer can recognise it.
      if (given && *given->longer && person.pname == person.fname) person.fname = person.pname = given->longer;
    } else if (spelling < 90) {
      if (given && *given->nick && person.pname == person.fname) person.pname = given->nick;  // listed by a short form
    } else if (spelling < 93) {
      // Draws 90, 91 and 92 become the slip kinds 0, 1 and 2.
      SlipBirthDate(spelling - 90, person);
    } else if (spelling < 96) {
      if (given && *given->nick && person.pname == person.fname) person.fname = person.pname = given->nick;
    } else if (spelling < 98) {
      std::swap(person.fname, person.lname);  // typed into each other's field
      person.pname = person.fname;
    }
    // Taken from the result rather than from the draw, so a difference that did not apply to this
    // name is recorded as "same".
    person.namesDiffer = NamesDiffer(from.members[i], person);

    person.contactDiffers = nothingShared ? "nothing shared" : moved ? "moved" : newPhone ? "new phone" : "same";
    if (moved || nothingShared) {
      person.addr1 = address.addr1;
      person.addr2 = address.addr2;
      person.city = address.city;
      person.postal = address.postal;
    }
    if (newPhone || nothingShared) {
      person.hphone = homePhone;
      // Someone without a mobile in FROM does not gain one here.
      person.mobile = person.mobile.empty() ? "" : Phone(rng, address.area.c_str());
    }
    if (nothingShared) {
      person.wphone.clear();
      person.ophone.clear();
    }
    // INTO knows the employer only when it has one of that name.
    const auto keepEmployer = [&](int index) {
      return index < 0 ? -1 : EmployerIndex(into, FromCodes().employers[static_cast<size_t>(index)].name);
    };
    person.employer = keepEmployer(person.employer);
    person.otherEmployer = keepEmployer(person.otherEmployer);
    person.insured = false;
    family.members.push_back(person);
  }

  // Who heads the INTO account: the FROM guarantor when INTO has them, else
  // the oldest of those it has.
  auto head = std::find_if(family.members.begin(), family.members.end(),
                           [](const Person& p) { return p.role == Role::Guarantor; });
  // At least one member was chosen, so there is someone to promote. The smallest birth date
  // belongs to the oldest.
  if (head == family.members.end()) {
    head = std::min_element(family.members.begin(), family.members.end(),
                            [](const Person& a, const Person& b) { return a.birth < b.birth; });
    head->role = Role::Guarantor;
  }
  // Moves the head to position 0 and keeps the others in order: A, B, C with head C becomes C, A,
  // B. Positions no longer match FROM's after this, so the coverage step below goes by twinOf.
  std::rotate(family.members.begin(), head, head + 1);

  // A baby that only the INTO office has seen yet.
  if (scope == TwinScope::Whole && n >= 2 && from.members[1].role == Role::Spouse && rng.Percent(10) &&
      AgeOn(std::max(from.members[0].birth, from.members[1].birth), kSampleToday) < 42) {
    Person baby =
        NewPerson(rng, Role::Child, RandomSex(rng), RandomDate(rng, 20250101, 20261101), 'S', family.members[0].lname);
    baby.dependent = 'Y';
    // When the family has not moved, the address is read from the head's finished copy, so the
    // baby lives where the INTO record says.
    ShareContacts(rng,
                  moved ? address
                        : Address{family.members[0].addr1, family.members[0].addr2, family.members[0].city,
                                  family.members[0].postal, "250"},
                  family.members[0].hphone, baby);
    baby.mobile.clear();
    baby.email.clear();
    family.members.push_back(baby);
  }

  // Coverage under the same plans where INTO has them.
  for (const Coverage& fromCoverage : from.coverages) {
    if (!chosen[static_cast<size_t>(fromCoverage.holder)]) continue;
    const int policy = SamePolicy(into, FromCodes(), fromCoverage.policy);
    if (policy < 0) continue;
    for (size_t i = 0; i < family.members.size(); ++i) {
      // Finds the holder's new position: FROM's member 1 may be member 0 here when the guarantor
      // was left out. Certificate number and start date are kept, and a plan INTO lacks was
      // skipped above.
      if (family.members[i].twinOf != fromCoverage.holder) continue;
      Coverage coverage = fromCoverage;
      coverage.holder = static_cast<int>(i);
      coverage.policy = policy;
      family.coverages.push_back(coverage);
    }
  }
  for (Person& person : family.members) {
    const bool covered = person.role == Role::Guarantor || person.role == Role::Spouse || person.dependent == 'Y';
    person.insured = !family.coverages.empty() && covered;
  }

  family.openDate = RandomDate(rng, 20040101, 20260601);
  for (Person& person : family.members) MarkVisits(rng, family.openDate, person);
  AssignProducers(rng, into, family);
  // The account's name and contact data come from the head, so this has to follow the rotation and
  // the contact changes.
  const Person& first = family.members[0];
  family.lname = first.lname;
  family.fname = first.fname;
  family.addr1 = first.addr1;
  family.addr2 = first.addr2;
  family.city = first.city;
  family.prov = first.prov;
  family.postal = first.postal;
  family.phone = first.hphone;
  family.amounts[9] = rng.Between(0, 4) * 50000;
  return family;
}

namespace {

constexpr char kTypedLetters[] = "abcdefghijklmnopqrstuvwxyz";

// In UTF-8 the bytes of an accented letter are 0x80 or higher, so this tells whether a byte is a
// character by itself.
bool IsAscii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// `text` with one slip of the keyboard at a random place: a letter
// replaced, added or left out, or two neighbours swapped. Left as it is
// when it is too short for the slip drawn, or where it would split an
// accented letter (the text stays UTF-8).
std::string WithTypo(SampleRandom& rng, const std::string& text) {
  if (text.size() < 2) return text;
  std::string typed = text;
  const size_t at = rng.Below(typed.size());
  const char letter = kTypedLetters[rng.Below(sizeof kTypedLetters - 1)];
  const int slip = static_cast<int>(rng.Below(4));
  if (!IsAscii(typed[at]) || (slip == 3 && at + 1 < typed.size() && !IsAscii(typed[at + 1]))) return text;
  switch (slip) {
    case 0:
      // When the drawn letter is the one already there, another is used, so a replacement does
      // change the text.
      typed[at] = typed[at] == letter ? (letter == 'a' ? 'b' : 'a') : letter;
      break;
    case 1:
      typed.insert(at, 1, letter);
      break;
    case 2:
      typed.erase(at, 1);
      break;
    default:
      // At the last character, or between two equal ones, there is nothing to swap and the text
      // stays as it is.
      if (at + 1 < typed.size() && typed[at] != typed[at + 1]) std::swap(typed[at], typed[at + 1]);
      break;
  }
  return typed;
}

// A birth date typed wrong: a digit of the year's last two, the month or
// the day another one, or two neighbouring digits of those swapped. What it
// makes need not be a real day.
long WithDateTypo(SampleRandom& rng, long birth, bool* swapped) {
  static constexpr long kScales[] = {1000000, 100000, 10000, 1000, 100, 10, 1};  // position 1 to 7 of YYYYMMDD
  *swapped = rng.Percent(40);
  if (*swapped) {
    for (int tries = 0; tries < 8; ++tries) {
      const size_t at = 1 + rng.Below(std::size(kScales) - 1);  // the digit at kScales[at], and the one before it
      const long high = birth / kScales[at - 1] % 10;
      const long low = birth / kScales[at] % 10;
      // Adds the difference at one place and takes it off at the other: in 19800305 swapping the
      // month's 0 and 3 adds 3000 and subtracts 300, giving 19803005. Equal neighbours are drawn
      // again, up to eight times, before a single digit is changed instead.
      if (high != low) return birth + (low - high) * kScales[at - 1] + (high - low) * kScales[at];
    }
  }
  *swapped = false;
  const long scale = kScales[1 + rng.Below(std::size(kScales) - 1)];
  const long digit = birth / scale % 10;
  // Moves on by one to nine, modulo ten, so the digit cannot come out unchanged: 7 with a draw of
  // 4 gives 2.
  const long other = (digit + 1 + static_cast<long>(rng.Below(9))) % 10;
  return birth + (other - digit) * scale;
}

void Append(std::string* list, const char* what) {
  // The word "same" is replaced by the first entry, and later ones are joined on: "last name typo
  // + birth date typo".
  if (!list->empty() && *list != "same") {
    *list += " + ";
  } else {
    list->clear();
  }
  *list += what;
}

}  // namespace

// Expects a family from MakeTwinFamily and passes over members without a FROM counterpart.
// Replacement addresses come from one place drawn per call, so members of a family who get one get
// the same.
void AddTypos(SampleRandom& rng, Family& twin) {
  const Address elsewhere = MakeAddress(rng, IntoTowns());
  for (Person& person : twin.members) {
    if (person.twinOf < 0) continue;
    // The second draw applies to the 60 in 100 left by the first, giving about 40, 35 and 25 in
    // 100 for one, two and three slips. The same kind may come up more than once for a person.
    const int slips = rng.Percent(40) ? 1 : rng.Percent(58) ? 2 : 3;
    for (int i = 0; i < slips; ++i) {
      const int kind = static_cast<int>(rng.Below(100));
      if (kind < 25) {
        person.lname = WithTypo(rng, person.lname);
        Append(&person.namesDiffer, "last name typo");
      } else if (kind < 45) {
        // Must be noted before the first name changes; a nickname or other listed name is left
        // alone.
        const bool listed = person.pname == person.fname;
        person.fname = WithTypo(rng, person.fname);
        if (listed) person.pname = person.fname;
        Append(&person.namesDiffer, "first name typo");
      } else if (kind < 65) {
        bool swapped = false;
        person.birth = WithDateTypo(rng, person.birth, &swapped);
        Append(&person.namesDiffer, swapped ? "birth date digits swapped" : "birth date typo");
      } else if (kind < 70) {
        person.fname = person.pname = PickGiven(rng, person.sex).name;
        Append(&person.namesDiffer, "first name replaced");
      } else if (kind < 80) {
        const size_t street = person.addr1.find(' ');
        if (street != std::string::npos) {
          // Keeps the house number and the space after it, so the slip lands in the street name.
          person.addr1 = person.addr1.substr(0, street + 1) + WithTypo(rng, person.addr1.substr(street + 1));
        }
        Append(&person.contactDiffers, "street typo");
      } else if (kind < 90) {
        person.addr1 = elsewhere.addr1;
        person.addr2 = elsewhere.addr2;
        person.city = elsewhere.city;
        person.postal = elsewhere.postal;
        Append(&person.contactDiffers, "address replaced");
      } else {
        person.hphone = Phone(rng, elsewhere.area.c_str());
        if (!person.mobile.empty()) person.mobile = Phone(rng, elsewhere.area.c_str());
        Append(&person.contactDiffers, "phone replaced");
      }
    }
  }
}

// PickGiven and FindGiven treat whatever is not 'M' as female, so steps that use them should run
// before this one.
void ForgetSexes(Family& family) {
  for (Person& person : family.members) person.sex = 'U';
}

Family FamilyOfOne(SampleRandom& rng, const Person& person) {
  Family family;
  family.members.push_back(person);
  family.members[0].role = Role::Guarantor;
  family.lname = person.lname;
  family.fname = person.fname;
  family.addr1 = person.addr1;
  family.addr2 = person.addr2;
  family.city = person.city;
  family.prov = person.prov;
  family.postal = person.postal;
  family.phone = person.hphone;
  // The account is opened no later than the first visit. Someone not seen yet has 0 there, which
  // narrows the range to 20040101.
  family.openDate = RandomDate(rng, 20040101, std::max(20040101L, person.firstVisit));
  return family;
}

void TrimFamily(Family& family, size_t count) {
  if (family.members.size() <= count) return;
  family.members.resize(count);
  // Members are cut from the end, so the positions held by the remaining coverages stay right and
  // just those of removed holders go.
  std::erase_if(family.coverages, [count](const Coverage& c) { return static_cast<size_t>(c.holder) >= count; });
  if (family.coverages.empty()) {
    for (Person& person : family.members) person.insured = false;
  }
}

// Keeps the names, birth date, sex and home phone, so the copy can still be recognised as the same
// person, while address, mobile, work phone and e-mail no longer match.
Person MakeDuplicate(SampleRandom& rng, const Person& person) {
  Person copy = person;
  const Address address = MakeAddress(rng, IntoTowns());
  copy.addr1 = address.addr1;
  copy.addr2 = address.addr2;
  copy.city = address.city;
  copy.postal = address.postal;
  copy.mobile.clear();
  copy.wphone.clear();
  copy.email.clear();
  copy.role = Role::Guarantor;
  copy.employer = copy.otherEmployer = -1;
  copy.insured = false;
  // Without a FROM counterpart the copy is passed over by AddTypos.
  copy.twinOf = -1;
  return copy;
}

}  // namespace tessel::sample
