#pragma once
// What a merge run reached, as INTO holds it: the FROM accounts whose
// transaction committed and the FROM patients moved in them (added as new or
// merged into an INTO patient), with the ids INTO held when the run started.
// The check after the merge counts the FROM rows of exactly these.

#include <cstdint>
#include <vector>

#include "context/merge_context.h"
#include "context/start_ids.h"

namespace tessel {

struct MovedMember;

struct RunReach {
  StartIds startIds;          // the largest id of each INTO table when the run started
  bool haveStartIds = false;  // false when they could not be read
  std::vector<int64_t> accounts;  // committed FROM accounts
  std::vector<int64_t> added;     // FROM patients added as new INTO patients
  std::vector<int64_t> matched;   // FROM patients merged into an INTO patient
  // The FROM chart patients of those with a chart patient on both sides.
  std::vector<int64_t> addedCharts;
  std::vector<int64_t> matchedCharts;

  // Called once the FROM account in ctx.CurAccount is merged, inside its INTO
  // transaction, with its moved members: once the transaction has committed,
  // the account and those members count (a rolled-back account does not).
  void AccountMerged(MergeContext& ctx, const std::vector<MovedMember>& moved);
};

}  // namespace tessel
