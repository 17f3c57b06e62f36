#pragma once
// The practice's name as the Merge Options dialog shows it.

#include <string>

#include "platform/db/gen_db.h"

namespace tessel {

// "<field 1> - <field 2>" of practice settings row 2 (VXSET) of `db`; the
// fields are empty when the row is missing or `db` is null, giving " - ".
std::string PracticeTitle(GenDB* db);

}  // namespace tessel
