#pragma once
// Finding the INTO patients that may be the same person as a FROM patient,
// by index seeks only: one statement whose every branch an index of PATIENT
// serves, so its cost follows the few rows it finds, never the size of INTO.

#include <vector>

#include "identity/patient_facts.h"
#include "identity/patient_queries.h"
#include "platform/db/gen_db.h"

namespace tessel {

// The candidates of FROM patients in INTO: the patients, not deleted and not
// brought in by an earlier merge (as for matching), that have
//   - the sound keys (platform/util/sound_key.h) of its last and first name,
//     or of its last and listed name, or of its last name and a nickname
//     (nicknames.h) of either; or those keys with first and last name
//     swapped (one seek with each side's keys, so a few other pairs of them
//     come along); with a birth date from the year before its own to the year
//     after (any when it has none: names alike with birth dates further
//     apart score below the cut, unless a slip or a phone or the address
//     brings them, which the seeks below do),
//   - or its last name and no birth date,
//   - or its last name with a birth date one slip from its own
//     (birth_date_slips.h, up to `today`; within its year read as one range,
//     which also brings a stored day that is no real day but one digit off),
//   - or its birth date and a last name of the same first letter (so the
//     seek stays small as INTO grows; names further apart score below the
//     cut without a phone or the address in common, which the seeks below
//     find),
//   - or one of its phones as home or mobile phone (as INTO stores it: the
//     FROM text as it is and as digits),
//   - or the house number and first street word of its first address line;
// all of them in PAT_ID order, each once. A value that is empty leaves its
// branch out (it goes in as NULL). The statement is the same for every
// patient, so it is prepared once.
class CandidateSearch {
 public:
  CandidateSearch(GenDB& into, LDate today);

  // The statement and its values for `from` (a FROM PATIENT record).
  SqlQuery QueryFor(const Record& from) const { return {sql_, ValuesFor(from)}; }
  // The values alone.
  SqlParams ValuesFor(const Record& from) const;

  // Runs the statement for `from` on cursor::kCandidates and reads the rows:
  // PATIENT records with the columns the comparisons read (patient_facts.h)
  // set, the others empty. False when the query fails or a row cannot be
  // read (the database's last error says why); *candidates is then empty.
  [[nodiscard]] bool Find(const Record& from, std::vector<Record>* candidates);

 private:
  GenDB& into_;
  LDate today_;
  std::string sql_;
};

}  // namespace tessel
