#include "merge/insurance/same_ranges.h"

#include <string>
#include <utility>
#include <vector>

#include "merge/insurance/insurance_queries.h"
#include "platform/db/cursors.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

// One category of a policy and the distinct percents its ranges carry, in
// ascending order.
struct Category {
  std::string code;
  std::vector<int64_t> percents;
};

// The categories of `policyId` in code order, read on `cursor`. Each
// (category, percent) pair comes once, so the statement is valid on every
// engine and gives the same rows on each. False when the query fails.
bool ReadCategories(GenDB& db, int cursor, int64_t policyId, std::vector<Category>* categories) {
  const SqlQuery query = PolicyCategoriesQuery(db, policyId);
  if (!db.dbOpenQuery(query.sql, cursor, query.params)) return false;
  for (int rc = db.dbFetch(Fetch::First, cursor); rc == 0; rc = db.dbFetch(Fetch::Next, cursor)) {
    std::string code = db.dbGetString(1, 3, cursor);
    const int64_t percent = db.dbGetLong(2, cursor);
    if (categories->empty() || categories->back().code != code) categories->push_back({std::move(code), {}});
    categories->back().percents.push_back(percent);
  }
  db.dbCloseQuery(cursor);
  return !db.Broken();
}

}  // namespace

int SameRanges(GenDB& from, GenDB& into, int64_t fromPolicyId, int64_t intoPolicyId) {
  std::vector<Category> fromCategories;
  std::vector<Category> intoCategories;
  if (!ReadCategories(from, cursor::kFromPolicy, fromPolicyId, &fromCategories) ||
      !ReadCategories(into, cursor::kIntoPolicy, intoPolicyId, &intoCategories)) {
    return 1;
  }
  if (intoCategories.size() < fromCategories.size()) return 1;
  for (const Category& category : fromCategories) {
    const Category* match = nullptr;
    for (const Category& candidate : intoCategories) {
      if (EqualsIgnoreCaseAscii(candidate.code, category.code)) {
        match = &candidate;
        break;
      }
    }
    if (!match || match->percents != category.percents) return 1;
  }
  return 0;
}

}  // namespace tessel
