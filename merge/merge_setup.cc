#include "merge/merge_setup.h"

#include "context/code_maps.h"
#include "merge/committed_moves.h"
#include "merge/resume.h"
#include "platform/util/text.h"
#include "transfer/copy_notes.h"
#include "transfer/producers.h"

namespace tessel {

namespace {

bool AddProducers(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  GenDB& into = *ctx.IntoDb;
  if (!into.Begin()) {
    run.failure = "Cannot write " + into.Location() + ": " + into.LastError();
    return false;
  }
  ctx.Pending.Clear();
  TransferProducers(ctx);
  // What the producers added counts for the run even if it stops before its
  // first account.
  if (!DatabaseBroken(ctx) && !RecordCountersInJournal(run)) {
    into.Rollback();
    run.failure = "Cannot write the run journal of " + into.Location() + ": " + into.LastError();
    return false;
  }
  if (DatabaseBroken(ctx)) {
    into.Rollback();
    run.failure = "A database failed while the producers were added: " +
                  (into.Broken() ? into.LastError() : ctx.FromDb->LastError());
    return false;
  }
  if (!RecordRowsInJournal(run)) {
    into.Rollback();
    ctx.Pending.Clear();
    return false;
  }
  if (!into.Commit()) {
    run.failure = "Cannot write " + into.Location() + ": " + into.LastError();
    into.Rollback();
    ctx.Pending.Clear();
    return false;
  }
  ctx.Rows.Committed(ctx.Pending);
  ctx.Pending.Clear();
  return true;
}

// The id of the first tab keyed "DefaultTab" (any case) or flagged default;
// 1 when there is none or its id is 0.
long FindDefaultTabId(RecordList& tabs) {
  for (Record* tab = tabs.GetItem(Item::First); tab; tab = tabs.GetItem(Item::Next)) {
    if (EqualsIgnoreCaseAscii(tab->Text(col::DTAB_KEY), "DefaultTab") || tab->Long(col::DTAB_DEFAULT) == 1) {
      return tab->Id() != 0 ? static_cast<long>(tab->Id()) : 1;
    }
  }
  return 1;
}

}  // namespace

bool LoadDocumentTabs(MergeContext& ctx) {
  ctx.IntoDTabInfo.GetAll();
  ctx.FromDTabInfo.GetAll();
  if (DatabaseBroken(ctx)) return false;
  ctx.DefaultTabId = FindDefaultTabId(ctx.IntoDTabInfo);
  return true;
}

bool PrepareMerge(MergeRun& run) {
  MergeContext& ctx = run.ctx;
  // Copies a killed run left without records would take the names of the
  // documents they copied; documents whose move it committed would stay in
  // both practices.
  if (!ctx.Preview) {
    RemoveUnrecordedCopies(ctx);
    (void)FinishCommittedMoves(ctx);
  }
  if (!AddProducers(run)) return false;

  ctx.IntoRclCodeInfo.GetAll();
  ctx.FromRclCodeInfo.GetAll();
  ctx.IntoAlertInfo.GetAll();
  ctx.FromAlertInfo.GetAll();
  if (!LoadDocumentTabs(ctx)) {
    run.failure = "A database failed while the code lists were read: " +
                  (ctx.IntoDb->Broken() ? ctx.IntoDb->LastError() : ctx.FromDb->LastError());
    return false;
  }

  std::string error;
  if (ctx.Tier3 && !LoadProviderLists(ctx, &error)) ctx.WriteLog("*** PROVIDERS : " + error, nullptr);
  // An earlier run's INTO (a preview's scratch copy) is not this one.
  ctx.MappedProcedures.clear();
  ctx.MappedAlertDefinitions.clear();
  ctx.IntoChairsFound.clear();
  ctx.ClaimCounter.reset();
  ctx.ClaimNumbersSeen = NumbersSeen();
  ctx.Folders.Forget();
  return true;
}

}  // namespace tessel
