#pragma once
// The SQL of the patient lookups: the match query of each CheckAccuracy mode
// and the duplicate report's two queries. Every name goes in as a bound value,
// and every lookup is written so that an index of PATIENT serves it.

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/gen_db.h"
#include "platform/records/record.h"

namespace tessel {

// The smallest text that sorts (byte by byte) after every text beginning with
// `prefix`: the prefix with its last character replaced by the next one.
// Nullopt when there is none: an empty prefix, or one made only of the last
// possible character. UTF-8 in, valid UTF-8 out (an invalid byte is stepped
// as a byte).
std::optional<std::string> PrefixUpperBound(std::string_view prefix);

// "<expr> LIKE '<prefix>%'" as an index on <expr> can serve it: a range
// [prefix, PrefixUpperBound) plus the LIKE test itself, so the rows are
// exactly those whose <expr> begins with `prefix`; '%', '_' and '\' in the
// prefix stand for themselves. Appends the values to *params.
std::string PrefixCondition(std::string_view expr, std::string_view prefix, SqlParams* params);

// The candidate query of MatchPatient for `mode` (1, 2 or 3) and the FROM
// patient: the INTO PAT_IDs whose last name begins with the FROM last name,
// whose first names pass the mode's test, with the birth date where the mode
// demands it, with PAT_SEX equal to `sexCode`, not deleted and not brought in
// by an earlier merge; oldest PAT_ID first.
SqlQuery PatientMatchQuery(const GenDB& into, int mode, const Record& fromPatient, std::string_view sexCode);

// The duplicate report's outer query: every PAT_ID not deleted, only the
// active ones when `activeOnly`; in PAT_ID order.
SqlQuery DuplicateScanQuery(const GenDB& into, bool activeOnly);

// The duplicate report's candidates for `patient`: other patients (deleted
// ones included) with the same last name and listed first name (a-z ignoring
// case), birth date and status; in PAT_ID order.
SqlQuery DuplicateCandidatesQuery(const GenDB& into, const Record& patient);

}  // namespace tessel
