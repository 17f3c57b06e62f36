/*
 * Queues one callback in ctx.Pending.afterCommit that sorts an account's members into the added
 * and matched lists, with their chart patients when both sides have one.
 */
#include "merge/run_reach.h"

#include "merge/merge_run.h"

namespace tessel {

void RunReach::BeginAccount(MergeContext& ctx, const std::vector<MovedMember>& moved) {
  const int64_t account = ctx.CurAccount.Id();
  // `moved` is captured by reference, so members and chart ids filled in after this call are still
  // seen.
  ctx.Pending.afterCommit.push_back([this, &moved, account] {
    accounts.push_back(account);
    for (const MovedMember& member : moved) {
      (member.matched ? matched : added).push_back(member.fromId);
      if (member.fromChartPatId != 0 && member.intoChartPatId != 0) {
        (member.matched ? matchedCharts : addedCharts).push_back(member.fromChartPatId);
      }
    }
  });
}

}  // namespace tessel
