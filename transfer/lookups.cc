/*
 * Names the lookup statements for callers that go through them all, and runs one that yields a
 * single number. A statement added to the header appears in All only once it is entered in the
 * table here.
 */
#include "transfer/lookups.h"

namespace tessel::lookup {

namespace {

constexpr Named kAll[] = {
    {"perio rows on file", kPerioRowsOnFile},
    {"claim treatment duplicate", kClaimTreatmentDuplicate},
    {"plan treatment duplicate", kPlanTreatmentDuplicate},
    {"chart treatment duplicate", kChartTreatmentDuplicate},
    {"office charge duplicate", kOfficeChargeDuplicate},
    {"claim counter", kClaimCounter},
    {"claim numbers in use", kClaimNumbersInUse},
    {"chart numbers in use", kChartNumbersInUse},
    {"chair", kIntoChair},
    {"procedure by code and class", kProcedureByClass},
    {"procedure by code", kProcedureByCode},
};

}  // namespace

std::span<const Named> All() { return kAll; }

// A stored 0 comes back as a value, distinct from nothing. The cursor is closed even without a
// row.
std::optional<int64_t> FirstLong(GenDB& db, int cursor, std::string_view sql, const SqlParams& params) {
  if (!db.dbOpenQuery(db.Prefixed(sql), cursor, params)) return std::nullopt;
  std::optional<int64_t> value;
  if (db.dbFetch(Fetch::First, cursor) == 0) value = db.dbGetLong(1, cursor);
  db.dbCloseQuery(cursor);
  return value;
}

}  // namespace tessel::lookup
