// MatchPatient calls per second against INTO practices of 10,000 and 100,000
// patients, in each CheckAccuracy mode. Half the FROM patients are copies of
// INTO patients (most of them match), half are new people drawn from the same
// name spread. Each call is an indexed lookup, so the cost per call should
// stay nearly flat as INTO grows tenfold. The run log is off: this measures
// the lookups, not the log file.
#include "identity/patient_matching.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "bench/synthetic_practice.h"

namespace tessel::bench {
namespace {

// FROM patients for the calls: copies of random INTO patients and new ones.
std::vector<Record> FromPatients(GenDB& into, long intoPatients, size_t count) {
  PatientGenerator gen(7);
  std::vector<Record> from;
  from.reserve(count);
  while (from.size() < count) {
    Record copy;
    if (from.size() % 2 == 0 && LoadRecordById(into, Kind::Patient, gen.Uniform(1, intoPatients), &copy)) {
      from.push_back(copy);
    } else {
      from.push_back(gen.Next(900000000 + static_cast<long>(from.size())));
    }
  }
  return from;
}

void BM_MatchPatient(benchmark::State& state) {
  const long patients = state.range(0);
  const std::string path = PracticeFile(patients);
  if (path.empty()) {
    state.SkipWithError("cannot build the practice");
    return;
  }
  OpenPractice practice(path, BenchFolder().string());
  if (!practice.ctx) {
    state.SkipWithError("cannot open the practice");
    return;
  }
  MergeContext& ctx = *practice.ctx;
  ctx.CheckAccuracy = static_cast<int>(state.range(1));
  ctx.Threshold = 5;
  const std::vector<Record> from = FromPatients(*practice.db, patients, 2000);

  size_t next = 0;
  long matched = 0;
  for (auto _ : state) {
    const long id = MatchPatient(ctx, from[next]);
    benchmark::DoNotOptimize(id);
    matched += id > 0 ? 1 : 0;
    next = (next + 1) % from.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["matched%"] = 100.0 * static_cast<double>(matched) / static_cast<double>(state.iterations());
  state.SetLabel("mode " + std::to_string(state.range(1)));
}
BENCHMARK(BM_MatchPatient)
    ->ArgNames({"patients", "mode"})
    ->ArgsProduct({{10000, 100000}, {1, 2, 3}})
    ->Unit(benchmark::kMicrosecond);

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
