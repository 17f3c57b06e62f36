#pragma once
// Finding the INTO patients that may be the same person as a FROM patient,
// by index seeks only: two statements whose every branch an index of PATIENT
// serves, so their cost follows the few rows they find, never the size of
// INTO.

#include <array>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "identity/review/patient_facts.h"
#include "identity/patient_queries.h"
#include "platform/db/gen_db.h"

namespace tessel {

// The candidates of FROM patients in INTO: the patients, not deleted and not
// brought in by an earlier merge (as for matching), that have
//   - the sound keys (platform/util/sound_key.h) of its last and first name,
//     or of its last and listed name, or of its last name and a nickname
//     (nicknames.h) of either; or those keys with first and last name
//     swapped (every key of one side with every key of the other, so a few
//     other pairs of them come along); with a birth date from the year
//     before its own to the year after (any when it has none: names alike
//     with birth dates further apart score below the cut, unless a slip or a
//     phone or the address brings them, which the seeks below do),
//   - or its last name and no birth date,
//   - or its last name with a birth date one slip from its own
//     (birth_date_slips.h, up to `today`; within its year read as the whole
//     year, real days or not),
//   - or its birth date and a last name of the same first letter (so the
//     seek stays small as INTO grows; names further apart score below the
//     cut without a phone or the address in common, which the seeks below
//     find),
//   - or one of its phones as home or mobile phone (as INTO stores it: the
//     FROM text as it is and as digits),
//   - or the house number of its first address line (so a street misspelt
//     on either side still comes);
// the last name sought without blanks at its ends, as names are stored;
// all of them in PAT_ID order, each once. A value that is empty leaves its
// branch out (it goes in as NULL). The sound keys are one statement (their
// expressions are long, so they are in its text once: the pairs of keys, of
// several patients at a time, are a list of values it walks), every other
// seek the other (a row of values for each of several patients, walked the
// same way, so that the engine sets up its many seeks once a run, not once
// a patient). Both are the same for every run, so each is prepared once.
class CandidateSearch {
 public:
  CandidateSearch(GenDB& into, LDate today);

  // The statements and their values for `from` (a FROM PATIENT record): the
  // names by their sound, and every other seek.
  std::array<SqlQuery, 2> QueriesFor(const Record& from);

  // Runs the statements for `from` on cursor::kCandidates and reads the
  // rows: PATIENT records with the columns the comparisons read
  // (patient_facts.h) set, the others empty. False when a query fails or a
  // row cannot be read (the database's last error says why); *candidates is
  // then empty.
  [[nodiscard]] bool Find(const Record& from, std::vector<Record>* candidates);

  // The same for each of `patients`: (*found)[i] gets the candidates of
  // patients[i]. The names by their sound of several patients are sought in
  // one run. False as Find, with every list empty.
  [[nodiscard]] bool FindAll(std::span<const Record> patients, std::vector<std::vector<Record>>* found);

 private:
  struct KeyPair {
    const std::string* last;  // in keys_
    const std::string* first;
  };

  // The sound key of `name`, then those of the other forms the nickname
  // table knows for it; made once per name, as FROM names come again and
  // again.
  const std::vector<std::string>& KeysOf(const std::string& name);

  // The pairs of sound keys `from` is sought by (valid until the next call).
  const std::vector<KeyPair>& KeyPairsOf(const Record& from);
  // Appends the rows of the list of key pairs for `from` (its `pairs`),
  // marked `tag`; the row of every other seek of `from`, marked `tag`.
  void AddSoundRows(const Record& from, const std::vector<KeyPair>& pairs, int64_t tag, SqlParams* params);
  void AddOtherRow(const Record& from, int64_t tag, SqlParams* params);
  // Runs `query` and adds each row it finds to the list of its tag. False
  // when it fails.
  bool ReadTagged(const SqlQuery& query, std::span<std::vector<Record>> found);

  GenDB& into_;
  LDate today_;
  std::string soundSql_;
  std::string otherSql_;
  std::vector<std::vector<Record>> one_;
  std::vector<KeyPair> pairs_;
  std::unordered_map<std::string, std::vector<std::string>> keys_;
};

}  // namespace tessel
