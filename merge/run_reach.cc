#include "merge/run_reach.h"

namespace tessel {

void RunReach::BeginAccount(MergeContext& ctx) {
  pending_ = Pending{};
  pending_.account = ctx.CurAccount.Id();
  ctx.Pending.afterCommit.push_back([this] { Commit(); });
  ctx.Pending.afterRollback.push_back([this] { pending_ = Pending{}; });
}

void RunReach::PatientMoved(const MergeContext& ctx, bool wasMatched) {
  (wasMatched ? pending_.matched : pending_.added).push_back(ctx.CurPatient.Id());
}

void RunReach::Commit() {
  accounts.push_back(pending_.account);
  added.insert(added.end(), pending_.added.begin(), pending_.added.end());
  matched.insert(matched.end(), pending_.matched.begin(), pending_.matched.end());
  pending_ = Pending{};
}

}  // namespace tessel
