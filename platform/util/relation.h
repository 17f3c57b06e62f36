// Display text of a covered person's relation to the policy holder.
#pragma once

#include <string>

namespace tessel {

// The relation text of a dependant's relation code, upper or lower case:
// 'S' "Self", 'P' "Spouse", 'C' "Child", 'D' "Dependant", 'O' "Other".
// Another letter gives that letter itself; no code ('\0' or a blank) gives
// "Unknown".
std::string MkRelationStr(char relation_code);

}  // namespace tessel
