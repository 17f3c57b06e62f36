#pragma once
// FROM-to-INTO translation of producer codes, provider ids, chairs and chart
// sites, and the loading of their tables from TESSEL.ini and the two
// practices' [CHARTING] sites.

#include <string>
#include <string_view>

#include "context/merge_context.h"

namespace tessel {

// Reads ctx.IntoProviders and ctx.FromProviders, each with its own table
// prefix, in the order type, code (the merge set-up under TIER 3). False when
// a side cannot be read (its list is then empty) with *error saying why.
bool LoadProviderLists(MergeContext& ctx, std::string* error);
// Empties both lists: lookups then find no provider.
void ClearProviderLists(MergeContext& ctx);

// Reload ctx.ProdMap from [PRODMAP] of ctx.IniPath (at most 99 lines).
void LoadProdMap(MergeContext& ctx);
// Reload ctx.ChairMap from [CHAIRMAP] of ctx.IniPath (at most 60 lines).
void LoadChairMap(MergeContext& ctx);
// Reload ctx.IntoSites / ctx.FromSites from SelSite1..10 of both practices'
// [CHARTING]; FROM sites that INTO lacks are added to the INTO practice
// settings (and logged) while there is room; with ctx.HoldSiteWrites they
// are taken in memory only and kept in ctx.HeldSites.
void LoadSites(MergeContext& ctx);
// Writes the sites LoadSites held back to the INTO practice settings, each
// logged as LoadSites logs it, and stops holding.
void WriteHeldSites(MergeContext& ctx);

// The INTO producer code for a FROM code: `full` compares whole codes with
// their type letter ("D12"), otherwise the 2-character number part ("12").
// Unmapped codes become "<letter>99" / "99"; an empty code stays empty.
std::string MapCode(MergeContext& ctx, std::string_view code, bool full);
// The INTO chart provider id for a FROM chart provider id (unchanged when the
// FROM provider is not known).
long MapProvider(MergeContext& ctx, long fromProviderId);
// The FROM producer code of a FROM chart provider id; false when not found.
bool FromProviderCode(MergeContext& ctx, long fromProviderId, std::string* code);
// The INTO chart provider id for an INTO producer code, or the first dentist /
// hygienist when the code is not there; 0 when none fits.
long FindProviderByCode(MergeContext& ctx, std::string_view code);
// The INTO chair for a FROM chair (unchanged when not mapped).
long MapChair(const MergeContext& ctx, long chair);
// The INTO chart site code for a FROM site code; custom sites not found map
// to 1000.
long MapSite(MergeContext& ctx, long code);

}  // namespace tessel
