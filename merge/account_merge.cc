/*
 * Carries one FROM account over in a fixed order: the account itself, its patients one by one,
 * then the insurance when MergeInsurance is 'Y'.
 */
#include "merge/account_merge.h"

#include "context/members.h"
#include "context/record_writes.h"
#include "merge/insurance/insurance_for.h"
#include "merge/into_account.h"
#include "merge/move_patient.h"

namespace tessel {

void MergeAccount(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  run.family = FamilyDecision{};
  // Family and account decisions start empty, so nothing from the previous account reaches this
  // one.
  run.account = AccountMembers{};
  if (AddIntoAccount(ctx)) {
    for (Record& patient : Members(ctx, ctx.FromAccountInfo, Kind::Patient, Link::AccountPatients)) {
      if (AccountMustStop(ctx)) break;
      ctx.IntoChartPatId = 0;
      ctx.FromChartPatId = 0;
      ctx.CurPatient = patient;
      MovePatient(run);
    }
    // Asked again because the loop may have ended on a stop.
    if (ctx.MergeInsurance == 'Y' && !AccountMustStop(ctx)) MergeAccountInsurance(run, false);
  } else {
    // An account that could not be written takes its patients with it.
    LeftOutMembers(ctx, ctx.FromAccountInfo, Kind::Patient, Link::AccountPatients);
  }
  ctx.IntoPersInfo.DeleteList();
  ctx.IntoAccountInfo.DeleteList();
  ctx.FromPersInfo.DeleteList();
}

}  // namespace tessel
