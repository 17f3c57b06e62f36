#pragma once
// The translation tables from FROM codes to INTO codes, as loaded from
// TESSEL.ini ([PRODMAP], [CHAIRMAP]) and from the two practices' chart sites.
// Lookups and loading live with the merge (context/code_maps.h).

#include <array>
#include <string>
#include <vector>

namespace tessel {

// Producer map: at most 99 entries of 4-character codes; the first entry with
// an empty `from` ends the table.
struct ProdMapEntry {
  std::string from;
  std::string to;
};
constexpr size_t kProdMapSize = 99;
using ProdMapTable = std::array<ProdMapEntry, kProdMapSize>;

// Chair map: at most 60 pairs, held as read (users stop at a 0 of their own).
struct ChairMapEntry {
  long from = 0;
  long to = 0;
};
constexpr size_t kChairMapSize = 60;
using ChairMapTable = std::array<ChairMapEntry, kChairMapSize>;

// Chart site slot i (1..10) has the codes 72 + i and 1999 + i.
struct ChartSite {
  std::string name;  // at most 20 characters
  long siteId1 = 0;
  long siteId2 = 0;
  long fromSiteId1 = 0;
  long fromSiteId2 = 0;
};
constexpr size_t kSiteSlots = 10;
using SiteTable = std::array<ChartSite, kSiteSlots>;

// One chart provider (PROVIDE2), in the provider order (type, then code).
struct ProviderRow {
  long id = 0;
  std::string code;  // at most 7 characters
};
using ProviderList = std::vector<ProviderRow>;

}  // namespace tessel
