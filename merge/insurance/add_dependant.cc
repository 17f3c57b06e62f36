#include "merge/insurance/add_dependant.h"

#include "context/record_writes.h"

namespace tessel {

int AddDependant(MergeContext& ctx) {
  ctx.DepChain.CopyFrom(ctx.IntoChain);
  const int added = AddPatDep(ctx.DepChain);
  // The links are rows of the run like any other, made by it: FROM holds
  // none of them.
  if (added > 0) {
    CountFor(ctx, ctx.CurPatient.Id(), Kind::Dependent, &KindTally::added, added);
    CountFor(ctx, ctx.CurPatient.Id(), Kind::Dependent, &KindTally::made, added);
  }
  return added;
}

}  // namespace tessel
