#pragma once
// A sample practice's fixed tables, written once before its families:
// producers with their chart providers and billing numbers, chairs, recall
// and alert codes, chart alert definitions, chart procedures, carriers,
// employers, policies with their ranges, document tabs and the practice
// settings rows. PracticeRefs keeps the ids they got, for the families'
// records to point at.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sample/practice_codes.h"
#include "tools/sample/practice_store.h"

namespace tessel::sample {

struct PracticeRefs {
  const PracticeCodes* codes = nullptr;
  // Ids by index into the matching PracticeCodes list (0 where no row).
  std::vector<int64_t> producerIds;
  std::vector<int64_t> providerIds;  // PROVIDE2 of each producer
  std::vector<int64_t> procedureIds;
  std::vector<int64_t> chartAlertIds;
  std::vector<int64_t> tabIds;
  std::vector<int64_t> employerIds;
  std::vector<int64_t> policyIds;
  // A tab id that no tab has: documents filed under a tab deleted long ago.
  int64_t goneTabId = 0;
  // A chart alert definition id that no definition has: deleted, its alerts left behind.
  int64_t goneChartAlertId = 0;

  // Index of a producer code ("D01"), -1 when the practice has none.
  int ProducerIndex(std::string_view code) const;
  // Index of the producer whose chart provider has this id, -1 for none.
  int ProviderIndex(int64_t providerId) const;
  int ProcedureIndex(int64_t procedureId) const;
  int ProcedureIndex(std::string_view code) const;
  int ChartAlertIndex(int64_t definitionId) const;
  // The practice's carrier code for an EDI code, "" when it has none.
  std::string CarrierCode(std::string_view edi) const;
};

// Writes the fixed tables of `codes` into `store` and fills *refs. The store
// keeps any failure (see PracticeStore).
void WriteReferenceData(PracticeStore& store, const PracticeCodes& codes, PracticeRefs* refs);

// The SYSPARM row 1 with the largest chart and claim numbers in use; written
// last, when they are known.
void WriteSystemParameters(PracticeStore& store, const PracticeCodes& codes, long lastChart, long lastClaim);

}  // namespace tessel::sample
