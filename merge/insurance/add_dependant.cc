#include "merge/insurance/add_dependant.h"

namespace tessel {

int AddDependant(MergeContext& ctx) {
  ctx.DepChain.CopyFrom(ctx.IntoChain);
  const int added = AddPatDep(ctx.DepChain);
  // The links are rows of the run like any other.
  if (added > 0) ctx.Counters.Of(Kind::Dependent).added += added;
  return added;
}

}  // namespace tessel
