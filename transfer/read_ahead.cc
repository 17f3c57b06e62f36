#include "transfer/read_ahead.h"

#include <optional>

namespace tessel {

void AppendOwnedRowQueries(MergeContext& ctx, int64_t fromId, RecordList& owners, Link link,
                           std::initializer_list<Link> memberLinks, std::vector<SqlQuery>* queries,
                           const std::function<void(const Record& owner)>& alsoFor) {
  EmptiedOnExit emptied(owners);
  if (!ctx.FromPersInfo.GetMembers(owners.kind(), link)) return;
  // Also a patient without such owners: the transfer then learns it from
  // what is read here.
  if (std::optional<SqlQuery> again = ctx.FromPersInfo.MemberQuery(link, fromId)) queries->push_back(std::move(*again));
  for (const Link memberLink : memberLinks) {
    const std::vector<SqlQuery> members = owners.MemberQueries(memberLink);
    queries->insert(queries->end(), members.begin(), members.end());
  }
  if (alsoFor) {
    for (const Record& owner : Each(owners)) alsoFor(owner);
  }
}

}  // namespace tessel
