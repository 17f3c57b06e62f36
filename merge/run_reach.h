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

struct RunReach {
  StartIds startIds;          // the largest id of each INTO table when the run started
  bool haveStartIds = false;  // false when they could not be read
  std::vector<int64_t> accounts;  // committed FROM accounts
  std::vector<int64_t> added;     // FROM patients added as new INTO patients
  std::vector<int64_t> matched;   // FROM patients merged into an INTO patient

  // Called as the FROM account in ctx.CurAccount is merged, inside its INTO
  // transaction: it and its moved patients count once the transaction has
  // committed, and not at all when it is rolled back.
  void BeginAccount(MergeContext& ctx);
  // The FROM patient in ctx.CurPatient, as it is moved in the current account.
  void PatientMoved(const MergeContext& ctx, bool wasMatched);

 private:
  struct Pending {
    int64_t account = 0;
    std::vector<int64_t> added;
    std::vector<int64_t> matched;
  };
  void Commit();
  Pending pending_;
};

}  // namespace tessel
