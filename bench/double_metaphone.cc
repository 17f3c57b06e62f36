// Names encoded per second, over first and last names run together the way
// patient matching passes them.
#include "identity/double_metaphone.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The names mix plain spellings with consonant clusters, a hyphen and an apostrophe, which take
// different paths through the encoder. Changing the list changes the work measured, so figures
// from before and after no longer compare.
constexpr std::string_view kNames[] = {
    "JohnSmith",          "MaryJohnson",       "RobertWilliams",     "PatriciaBrown",
    "MichaelJones",       "LindaGarcia",       "WilliamMiller",      "ElizabethDavis",
    "DavidRodriguez",     "BarbaraMartinez",   "RichardHernandez",   "SusanLopez",
    "JosephGonzalez",     "JessicaWilson",     "ThomasAnderson",     "SarahThomas",
    "CharlesTaylor",      "KarenMoore",        "ChristopherJackson", "NancyMartin",
    "DanielLee",          "LisaPerez",         "MatthewThompson",    "BettyWhite",
    "AnthonyHarris",      "MargaretSanchez",   "MarkClark",          "SandraRamirez",
    "DonaldLewis",        "AshleyRobinson",    "StevenWalker",       "KimberlyYoung",
    "PaulAllen",          "EmilyKing",         "AndrewWright",       "DonnaScott",
    "JoshuaTorres",       "MichelleNguyen",    "KennethHill",        "CarolFlores",
    "KevinGreen",         "AmandaAdams",       "BrianNelson",        "DorothyBaker",
    "GeorgeHall",         "MelissaRivera",     "TimothyCampbell",    "DeborahMitchell",
    "JoseCarter",         "StephanieRoberts",  "FrancoisDuchesne",   "InesMuller",
    "PiotrKowalski",      "AgnieszkaWisniewska", "GiovanniBacci",    "ChiaraTagliaferro",
    "SeanMcHugh",         "SiobhanOConnell",   "HansSchlesinger",    "GretchenSchmidt",
    "XavierBreaux",       "ZhaoWei",           "YolandaCabrillo",    "JacquesArnow",
    "KatarzynaFilipowicz", "IgorCzerny",       "EdgarThumb",         "LaughlinHughes",
    "SandraDelaCruz",     "Jean-PierreRogier", "MaryO'Brien",        "AnneMarieVanHouten",
};

void BM_DoubleMetaphone(benchmark::State& state) {
  std::vector<std::string> keys;
  // Double Metaphone gives a name at most two codes, so the 72 names need room for 144. Reserving
  // ahead of the loop keeps vector growth out of the timing.
  keys.reserve(2 * std::size(kNames));
  for (auto _ : state) {
    // Empties the vector but keeps its capacity, so each pass starts alike.
    keys.clear();
    for (std::string_view name : kNames) tessel::DoubleMetaphone(name, keys);
    // Together these two calls make the compiler treat the stored keys as read, so it cannot drop
    // the encoding as unused work.
    benchmark::DoNotOptimize(keys.data());
    benchmark::ClobberMemory();
  }
  // One iteration encodes the whole list: 1,000 iterations count as 72,000 items, and the reported
  // rate is names, not passes, per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::size(kNames)));
}
BENCHMARK(BM_DoubleMetaphone);

}  // namespace

BENCHMARK_MAIN();
