/*
 * Loads an owner's member records for a transfer's loop, turning a failed load into a log line
 * instead of an error the caller must handle.
 */
#include "context/members.h"

#include <string>

namespace tessel {

LoadedRecords Members(MergeContext& ctx, RecordList& owner, Kind member, Link link) {
  RecordList& members = owner.chain().List(member);
  // Tells a failed load from an owner without a current record, which is not logged.
  const bool hasOwner = owner.GetCurrRecIdPtr() != nullptr;
  if (!owner.GetMembers(member, link) && hasOwner) {
    std::string message = std::string("*** NOT READ : ") + Describe(member).name;
    if (!owner.db().LastError().empty()) message += " : " + owner.db().LastError();
    ctx.WriteLog(message, ctx.PatientPrefix());
  }
  return Each(members);
}

}  // namespace tessel
