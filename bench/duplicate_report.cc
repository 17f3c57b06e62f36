// The duplicate report's time and peak memory over INTO practices of 10,000,
// 100,000 and 200,000 patients (about 2% of them entered twice). The practices are
// built in child processes, so peak_rss_MiB is what the report itself and the
// open database need; the 10,000 run comes first, so each figure is that
// size's own peak.
#include "identity/duplicate_report.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/synthetic_practice.h"

namespace tessel::bench {
namespace {

void BM_CheckDuplicates(benchmark::State& state) {
  const long patients = state.range(0);
  const std::string path = PracticeFile(patients);
  if (path.empty()) {
    state.SkipWithError("cannot build the practice");
    return;
  }
  const double rssBefore = PeakRssMiB();
  OpenPractice practice(path, BenchFolder().string());
  if (!practice.ctx) {
    state.SkipWithError("cannot open the practice");
    return;
  }
  // Every patient, not only the active ones: the larger run.
  if (!WriteFileAtomically(practice.ctx->IniPath, "[TESSEL]\nCheckActive=0\n")) {
    state.SkipWithError("cannot write TESSEL.ini");
    return;
  }
  for (auto _ : state) CheckDuplicates(*practice.ctx);

  std::string report;
  (void)ReadWholeFile(practice.ctx->WorkDir + "/checkdups.txt", 1 << 30, &report);
  long groups = 0;
  for (size_t pos = report.find("CURRENT"); pos != std::string::npos; pos = report.find("CURRENT", pos + 1)) ++groups;
  state.SetItemsProcessed(state.iterations() * patients);
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
  state.counters["rss_before_MiB"] = rssBefore;
}
BENCHMARK(BM_CheckDuplicates)->ArgName("patients")->Arg(10000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tessel::bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  tessel::bench::RemoveBenchFolder();
  return 0;
}
