#pragma once
// Whether two employer policies cover the same categories at the same rates.

#include <cstdint>

#include "platform/db/gen_db.h"

namespace tessel {

// 0 when the ranges (POLRGE) of FROM policy `fromPolicyId` agree with those
// of INTO policy `intoPolicyId`, non-zero otherwise. They agree when INTO has
// at least as many categories as FROM and every FROM category has an INTO
// category of the same code (a-z ignoring case; the first such INTO category
// decides) that carries the same percents. A policy without ranges agrees
// with any policy. A query that fails counts as a difference.
int SameRanges(GenDB& from, GenDB& into, int64_t fromPolicyId, int64_t intoPolicyId);

}  // namespace tessel
