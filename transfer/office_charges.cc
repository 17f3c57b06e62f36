/*
 * Takes the FROM patient's charges one at a time, changes a copy of each, and sends it through the
 * buffer of IntoPatOffChgInfo to be added under the current INTO patient. A duplicate or a failed
 * add ends that charge alone, and the loop goes on with the next.
 */
#include "transfer/office_charges.h"

#include <string>

#include "context/code_maps.h"
#include "context/current_patients.h"
#include "context/members.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "transfer/lookups.h"

namespace tessel {

void TransferOfficeCharges(MergeContext& ctx, bool matched) {
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return;
  EmptiedOnExit lists(ctx.IntoPatOffChgInfo, ctx.FromPatOffChgInfo);

  for (const Record& fromCharge : Members(ctx, ctx.FromPersInfo, Kind::OfficeCharge, Link::PatientOfficeCharges)) {
    // The && keeps the query from running at all for a patient who was not matched.
    if (matched && lookup::FirstLong(*ctx.IntoDb, cursor::kLookup, lookup::kOfficeChargeDuplicate,
                                     {patient->intoId, fromCharge.Long(col::POCH_DATE), fromCharge.Text(col::POCH_DESCRIP)})) {
      LogDuplicate(ctx, Kind::OfficeCharge,
                   "*** DUP POCH : " + std::to_string(fromCharge.Long(col::POCH_DATE)) + " " +
                       fromCharge.Text(col::POCH_TEXT) + " " + fromCharge.Text(col::POCH_DESCRIP));
      continue;
    }
    // The loop's record is const, so the INTO values are set in a copy.
    Record charge = fromCharge;
    charge.Set(col::POCH_PRODUCER, MapCode(ctx, charge.Text(col::POCH_PRODUCER), false));
    charge.Set(col::POCH_FLAG, "");
    ctx.IntoPatOffChgInfo.SetBuffer(charge);
    (void)AddRecordUnder(ctx, ctx.IntoPatOffChgInfo, {&ctx.IntoPersInfo});  // a failure is logged
  }
}

}  // namespace tessel
