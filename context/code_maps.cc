/*
 * Loads the tables that pair FROM codes with INTO codes, then answers lookups by scanning them
 * from the front. The loaders fill the context's fixed arrays and provider lists, and the lookups
 * read them there, so loading has to come first. Chart sites are matched by name while loading,
 * and a site INTO lacks may be written to its settings at once or held for WriteHeldSites. Chart
 * providers are translated in two steps, from id to producer code and from mapped code to INTO id.
 */
#include "context/code_maps.h"
#include "platform/db/cursors.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "platform/util/settings_file.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr size_t kCodeChars = 4;
constexpr size_t kProdMapBuffer = 10000;
constexpr size_t kChairMapBuffer = 5000;
constexpr size_t kSiteNameChars = 20;
constexpr size_t kProviderCodeSize = 8;  // 7 characters and the terminator
constexpr long kUnknownSite = 1000;

using SectionLines = std::vector<std::pair<std::string, std::string>>;

// The lines of a whole [section] of TESSEL.ini, or none when the file cannot
// be read or the section does not fit its buffer.
SectionLines ReadMapSection(const MergeContext& ctx, std::string_view section, size_t bufferSize) {
  SettingsFile ini;
  std::string error;
  if (!ini.Load(ctx.IniPath, &error)) return {};
  SectionLines lines;
  const int delivered = ini.ReadSection(section, bufferSize, &lines);
  // A section that fills the buffer may have been cut, so it is dropped whole rather than used in
  // part. With a buffer of 5000, a count up to 4997 is accepted.
  if (delivered <= 0 || static_cast<size_t>(delivered) > bufferSize - 3) return {};
  return lines;
}

// strncmp(a, b, n) == 0 for texts that end where their views end.
bool SameFirstChars(std::string_view a, std::string_view b, size_t n) {
  // Past its end a text reads as '\0', so a short text equals only one that ends at the same
  // place: "1" matches "1" but not "12".
  for (size_t i = 0; i < n; ++i) {
    const char ca = i < a.size() ? a[i] : '\0';
    const char cb = i < b.size() ? b[i] : '\0';
    if (ca != cb) return false;
    if (ca == '\0') return true;
  }
  return true;
}

// Characters `pos` and `pos + 1` of `text`, as far as it has them.
std::string_view TwoCharsAt(std::string_view text, size_t pos) {
  // substr throws when the position lies beyond the end, so a text too short gives an empty view
  // instead.
  return pos < text.size() ? text.substr(pos, 2) : std::string_view();
}

std::string SiteKey(size_t slot) { return "SelSite" + std::to_string(slot); }

// A line of ctx.WrittenSites: "key=name", with "+" before it when the
// settings had no line for the key before.
std::string SiteWritten(const std::string& key, const std::string& name, bool added) {
  return (added ? "+" : "") + key + "=" + name + "\n";
}

}  // namespace

void LoadProdMap(MergeContext& ctx) {
  // Emptying every entry first removes leftovers of an earlier load and leaves an empty `from`
  // after the last line, which is where MapCode stops.
  ctx.ProdMap.fill({});
  size_t filled = 0;
  for (const auto& [key, value] : ReadMapSection(ctx, "PRODMAP", kProdMapBuffer)) {
    if (filled >= kProdMapSize) break;
    ctx.ProdMap[filled].from = std::string(CutToChars(key, kCodeChars));
    ctx.ProdMap[filled].to = std::string(CutToChars(value, kCodeChars));
    ++filled;
  }
}

void LoadChairMap(MergeContext& ctx) {
  // Unused entries go back to 0, the value at which MapChair stops.
  ctx.ChairMap.fill({});
  size_t filled = 0;
  for (const auto& [key, value] : ReadMapSection(ctx, "CHAIRMAP", kChairMapBuffer)) {
    if (filled >= kChairMapSize) break;
    ctx.ChairMap[filled].from = static_cast<int>(ParseLeadingLong(key));
    ctx.ChairMap[filled].to = static_cast<int>(ParseLeadingLong(value));
    ++filled;
  }
}

void LoadSites(MergeContext& ctx) {
  ctx.HeldSites.clear();
  for (size_t i = 0; i < kSiteSlots; ++i) {
    const long slot = static_cast<long>(i) + 1;
    const std::string key = SiteKey(i + 1);
    ChartSite& into = ctx.IntoSites[i];
    // The reset also sets the slot's FROM codes to 0. They stay 0 until a FROM site is matched to
    // it, and MapSite never looks for 0.
    into = {};
    if (ctx.IntoPracticeSettings) into.name = ctx.IntoPracticeSettings->ReadString("CHARTING", key, "", kSiteNameChars);
    into.siteId1 = 72 + slot;
    into.siteId2 = 1999 + slot;
    ChartSite& from = ctx.FromSites[i];
    from = {};
    if (ctx.FromPracticeSettings) from.name = ctx.FromPracticeSettings->ReadString("CHARTING", key, "", kSiteNameChars);
    from.fromSiteId1 = 72 + slot;
    from.fromSiteId2 = 1999 + slot;
  }

  // Every named FROM site is looked up among the named INTO sites, also when
  // all ten INTO slots are taken; a site INTO lacks goes into its first free
  // slot. (Slots need not be filled from the first one on: a gap is never
  // taken for the end of the list, so no INTO site is overwritten.)
  for (const ChartSite& from : ctx.FromSites) {
    if (from.name.empty()) continue;
    ChartSite* match = nullptr;
    ChartSite* freeSlot = nullptr;
    for (ChartSite& into : ctx.IntoSites) {
      if (into.name.empty()) {
        // Only the first gap is remembered, and the scan goes on, because a site of the same name
        // may still follow in a later slot.
        if (!freeSlot) freeSlot = &into;
      } else if (EqualsIgnoreCaseAscii(into.name, from.name)) {
        match = &into;
        break;
      }
    }
    if (!match && freeSlot && ctx.IntoPracticeSettings) {
      const size_t slotNumber = static_cast<size_t>(freeSlot - ctx.IntoSites.data()) + 1;
      const std::string key = SiteKey(slotNumber);
      std::string error;
      if (ctx.HoldSiteWrites) {
        // The name is entered in memory at once, so the next FROM site sees this slot as taken and
        // looks for another.
        freeSlot->name = from.name;
        match = freeSlot;
        ctx.HeldSites.emplace_back(key, from.name);
      } else if (const bool added = !ctx.IntoPracticeSettings->HasKey("CHARTING", key);
                 ctx.IntoPracticeSettings->WriteString("CHARTING", key, from.name, &error)) {
        // `added` was found before WriteString ran; asked afterwards, HasKey would find the key
        // just written and the "+" would be lost.
        ctx.WrittenSites += SiteWritten(key, from.name, added);
        freeSlot->name = from.name;
        match = freeSlot;
        ctx.WriteLog(key, from.name.c_str());
      } else {
        ctx.WriteLog("*** " + key + " NOT WRITTEN: " + error, from.name.c_str());
      }
    }
    if (match) {
      // The INTO slot now carries the FROM codes that lead to it. If FROM slot 3 (75 and 2002)
      // matches INTO slot 5 (77 and 2004), MapSite turns 2002 into 2004 and 75 into 77.
      match->fromSiteId1 = from.fromSiteId1;
      match->fromSiteId2 = from.fromSiteId2;
    }
  }
}

void WriteHeldSites(MergeContext& ctx) {
  ctx.HoldSiteWrites = false;
  for (const auto& [key, name] : ctx.HeldSites) {
    std::string error;
    const bool added = ctx.IntoPracticeSettings && !ctx.IntoPracticeSettings->HasKey("CHARTING", key);
    if (ctx.IntoPracticeSettings && ctx.IntoPracticeSettings->WriteString("CHARTING", key, name, &error)) {
      ctx.WrittenSites += SiteWritten(key, name, added);
      ctx.WriteLog(key, name.c_str());
    } else {
      ctx.WriteLog("*** " + key + " NOT WRITTEN: " + error, name.c_str());
      // As when LoadSites could not write it: the slot stays free.
      const long slot = ParseLeadingLong(std::string_view(key).substr(7));
      // The slot number is what follows the seven letters of "SelSite", so "SelSite10" gives 10.
      // It counts from 1 and is checked before it is used as an index.
      if (slot >= 1 && static_cast<size_t>(slot) <= kSiteSlots) {
        ChartSite& into = ctx.IntoSites[static_cast<size_t>(slot) - 1];
        into.name.clear();
        // With its FROM codes back at 0 the slot matches nothing, and MapSite sends that site's
        // codes to kUnknownSite.
        into.fromSiteId1 = 0;
        into.fromSiteId2 = 0;
      }
    }
  }
  // Emptying the list keeps a second call from writing and logging the same sites again.
  ctx.HeldSites.clear();
}

// The first fitting entry wins, and the result is also left in ctx.MapResult. With an entry D12 to
// D07, a full lookup of "D12" gives "D07" and a short lookup of "12" gives "07". The short form
// ignores the entry's letter, so an H12 entry placed earlier would answer instead. Without a
// fitting entry "D12" becomes "D99".
std::string MapCode(MergeContext& ctx, std::string_view code, bool full) {
  ctx.MapResult.clear();
  if (code.empty()) return std::string(code);
  for (const ProdMapEntry& entry : ctx.ProdMap) {
    if (entry.from.empty()) break;
    if (full) {
      if (entry.from == code) {
        ctx.MapResult = entry.to;
        return ctx.MapResult;
      }
    } else if (SameFirstChars(TwoCharsAt(entry.from, 1), code, 2)) {
      ctx.MapResult = std::string(TwoCharsAt(entry.to, 1));
      return ctx.MapResult;
    }
  }
  ctx.MapResult = full ? std::string(1, code[0]) + "99" : "99";
  return ctx.MapResult;
}

namespace {

constexpr const char* kProviderListSql =
    "select provide2_autodec, provide2_code from %sPROVIDE2 order by provide2_type, provide2_code";

bool ReadProviders(GenDB& db, int cursor, ProviderList* list, std::string* error) {
  // Cleared before the query opens, so a failed open leaves no providers of an earlier load
  // behind.
  list->clear();
  if (!db.dbOpenQuery(db.Prefixed(kProviderListSql), cursor)) {
    *error = "cannot read PROVIDE2 of " + db.Location() + ": " + db.LastError();
    return false;
  }
  for (int row = db.dbFetch(Fetch::First, cursor); row == 0; row = db.dbFetch(Fetch::Next, cursor)) {
    list->push_back({static_cast<long>(db.dbGetLong(1, cursor)), db.dbGetString(2, kProviderCodeSize, cursor)});
  }
  db.dbCloseQuery(cursor);
  return true;
}

}  // namespace

bool LoadProviderLists(MergeContext& ctx, std::string* error) {
  const bool into = ReadProviders(ctx.IntoBaseDb.db(), cursor::kIntoProviders, &ctx.IntoProviders, error);
  std::string fromError;
  // The FROM side is read even when INTO failed, so that one message can name both failures.
  // Testing FromDb first keeps a null connection from being dereferenced.
  const bool from = ctx.FromDb && ReadProviders(*ctx.FromDb, cursor::kFromProviders, &ctx.FromProviders, &fromError);
  if (!from) *error += (error->empty() ? "" : "; ") + fromError;
  return into && from;
}

void ClearProviderLists(MergeContext& ctx) {
  ctx.IntoProviders.clear();
  ctx.FromProviders.clear();
}

bool FromProviderCode(MergeContext& ctx, long fromProviderId, std::string* code) {
  for (const ProviderRow& row : ctx.FromProviders) {
    if (row.id == fromProviderId) {
      *code = row.code;
      return true;
    }
  }
  return false;
}

// The code is mapped with its letter, so an unmapped "D12" is looked up as "D99" and, if INTO has
// no such provider, ends at INTO's first provider whose code begins with D.
long MapProvider(MergeContext& ctx, long fromProviderId) {
  std::string code;
  if (!FromProviderCode(ctx, fromProviderId, &code)) return fromProviderId;
  const std::string mapped = MapCode(ctx, code, true);
  return FindProviderByCode(ctx, mapped);
}

// One pass looks for the exact code and notes the first D and first H provider on the way. These
// are used only after the whole list has been searched, so an exact match wins wherever it stands.
// The list's order decides which provider counts as first.
long FindProviderByCode(MergeContext& ctx, std::string_view code) {
  long firstDentist = 0;
  long firstHygienist = 0;
  for (const ProviderRow& row : ctx.IntoProviders) {
    if (row.code == code) return row.id;
    if (!row.code.empty() && row.code[0] == 'D' && firstDentist == 0) firstDentist = row.id;
    if (!row.code.empty() && row.code[0] == 'H' && firstHygienist == 0) firstHygienist = row.id;
  }
  if (!code.empty() && code[0] == 'D') return firstDentist;
  if (!code.empty() && code[0] == 'H') return firstHygienist;
  return 0;
}

long MapChair(const MergeContext& ctx, long chair) {
  for (const ChairMapEntry& entry : ctx.ChairMap) {
    // The end test comes before the comparison, so chair 0 is never mapped and comes back as it
    // is.
    if (entry.from == 0) break;
    if (entry.from == chair) return entry.to;
  }
  return chair;
}

long MapSite(MergeContext& ctx, long code) {
  // The two ranges are the codes LoadSites gives slots 1 to 10: 72 + slot and 1999 + slot. Other
  // codes pass through unchanged, and a change to either formula has to be made here too.
  const bool customSite = (code >= 73 && code <= 82) || (code >= 2000 && code <= 2009);
  if (!customSite) return code;
  for (const ChartSite& site : ctx.IntoSites) {
    if (code == site.fromSiteId2) return site.siteId2;
    if (code == site.fromSiteId1) return site.siteId1;
  }
  if (ctx.ReportInfo) {
    char text[96];
    std::snprintf(text, sizeof text, "CHART NOTES : %ld MAPPED TO %ld", code, kUnknownSite);
    ctx.WriteLog(text, ctx.PatientPrefix());
  }
  return kUnknownSite;
}

}  // namespace tessel
