#include "merge/check/run_reach.h"

#include "merge/merge_run.h"

namespace tessel {

void RunReach::AccountMerged(MergeContext& ctx, const std::vector<MovedMember>& moved) {
  // What counts, taken now: the list is the next account's once this returns.
  struct Member {
    int64_t fromId;
    int64_t fromChartPatId;
    bool matched;
    bool charted;
  };
  std::vector<Member> members;
  members.reserve(moved.size());
  for (const MovedMember& member : moved) {
    members.push_back({member.fromId, member.fromChartPatId, member.matched,
                       member.fromChartPatId != 0 && member.intoChartPatId != 0});
  }
  ctx.Pending.afterCommit.push_back([this, account = ctx.CurAccount.Id(), members = std::move(members)] {
    accounts.push_back(account);
    for (const Member& member : members) {
      (member.matched ? matched : added).push_back(member.fromId);
      if (member.charted) (member.matched ? matchedCharts : addedCharts).push_back(member.fromChartPatId);
    }
  });
}

}  // namespace tessel
