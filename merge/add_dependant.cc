/*
 * Hands AddPatDep a copy of IntoChain, made in DepChain, and returns its result.
 */
#include "merge/add_dependant.h"

namespace tessel {

int AddDependant(MergeContext& ctx) {
  ctx.DepChain.CopyFrom(ctx.IntoChain);
  return AddPatDep(ctx.DepChain);
}

}  // namespace tessel
