#pragma once
// What a transfer reads first for the current patient. Each transfer names
// its own queries next to its reads; the merge gathers them all before the
// patient, so an engine that reads ahead answers them in one round trip.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "context/merge_context.h"

namespace tessel {

// The FROM patient whose rows are read ahead, and how it arrives in INTO.
struct ReadAheadPatient {
  int64_t fromId = 0;
  bool matched = false;
};

// Adds to `queries` what a transfer reads first for `patient`.
using ReadAheadFn = void (*)(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

// Adds the query of the FROM patient's `owners` by `link` and those of each
// owner's members by `memberLinks` (and whatever `alsoFor` adds per owner).
// The owners are loaded to learn their ids, emptied again, and read again by
// the transfer that walks them.
void AppendOwnedRowQueries(MergeContext& ctx, int64_t fromId, RecordList& owners, Link link,
                           std::initializer_list<Link> memberLinks, std::vector<SqlQuery>* queries,
                           const std::function<void(const Record& owner)>& alsoFor = {});

}  // namespace tessel
