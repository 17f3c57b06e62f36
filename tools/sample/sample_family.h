#pragma once
// One family of a sample practice as plain data, before it is written: the
// account, its members with their names, roles, contacts and producers, and
// the insurance coverages the family holds. Families are made one at a time
// (MakeFamily), and an INTO copy of a FROM family (MakeTwinFamily) carries
// the small differences two offices' records of the same people show.

#include <string>
#include <vector>

#include "tools/sample/practice_codes.h"
#include "tools/sample/sample_random.h"

namespace tessel::sample {

enum class Role { Guarantor, Spouse, Child, Relative };

struct Person {
  Role role = Role::Guarantor;
  char sex = 'F';
  std::string fname, mname, pname, lname;
  long birth = 0;
  char marital = 'S';    // S single, M married, C common-law, D divorced
  char dependent = 'N';  // 'Y' for a child, or a student, on the family's coverage
  char status = 'A';     // 'A' active, 'I' inactive
  long deleteDate = 0;
  std::string addr1, addr2, city, prov, postal;
  std::string hphone, wphone, ophone, mobile, email;
  std::string dentist;    // two digits, without the type letter: "01"
  std::string hygienist;  // with its type letter: "H02"
  long firstVisit = 0;
  long lastVisit = 0;
  int employer = -1;       // index into the practice's employers, -1 for none
  int otherEmployer = -1;  // a second job, not the preferred one
  std::string occupation;
  bool insured = false;
  int twinOf = -1;  // in an INTO copy: the FROM member this person is, else -1
  // In an INTO copy, how its record differs from the FROM one: in the names
  // or birth date ("same", "nickname", "birth date day and month swapped"...)
  // and in the contact fields ("same", "new phone", "moved", "nothing shared").
  std::string namesDiffer;
  std::string contactDiffers;
};

struct Coverage {
  int holder = 0;  // member index
  int policy = 0;  // index into the practice's policies
  std::string certNo;
  long startDate = 0;
};

struct Family {
  std::string lname, fname;
  std::string addr1, addr2, city, prov, postal, phone;
  long openDate = 0;
  long deleteDate = 0;
  int skip = 0;
  long amounts[15] = {};
  std::vector<Person> members;  // the guarantor first
  std::vector<Coverage> coverages;
};

// A new family of the practice `codes`, living near the INTO practice when
// `intoSide`, else near the FROM practice.
Family MakeFamily(SampleRandom& rng, const PracticeCodes& codes, bool intoSide);

// How an INTO copy keeps the FROM family.
enum class TwinScope { Whole, Partial };

// The same people as recorded by the INTO office: all members (Whole) or some
// of them (Partial, at least one and, for a family of two or more, not all),
// with INTO's producers and coverages, and in each copy at most small
// differences: another spelling, a married name, a new phone or address (but
// always one address line or phone in common, so matching can confirm them).
// A few copies differ in every contact field, and a few more carry what the
// matching rules cannot see through: a birth date with a slip (day and month
// swapped, one digit off, the year one off), a nickname as first name, first
// and last name swapped. A careful match must not take those on its own; the
// possible-matches list should find them.
Family MakeTwinFamily(SampleRandom& rng, const Family& from, TwinScope scope);

// Makes an INTO copy like the duplicates of a record-linkage test set: one
// to three slips in each person, each a typo of the last or first name (a
// letter replaced, added, left out, or two swapped), of the birth date (a
// digit off or two neighbours swapped, whether or not that makes a real
// day) or of the street, or a field replaced (first name, address, phone).
// Their names and contact differences say what was done, " + " between.
void AddTypos(SampleRandom& rng, Family& twin);

// Leaves every member's sex unknown ('U'), as a set that records none.
void ForgetSexes(Family& family);

// Makes `person` an INTO duplicate of itself: the same names, birth date and
// status, sharing the home phone, but at another address and with its own
// chart (the office registered the same person twice).
Person MakeDuplicate(SampleRandom& rng, const Person& person);

// A family of its own for `person` (the account in their name and address).
Family FamilyOfOne(SampleRandom& rng, const Person& person);

// Keeps at most `count` members (the first ones); coverages held by members
// who go are dropped, and the insured flags follow.
void TrimFamily(Family& family, size_t count);

}  // namespace tessel::sample
