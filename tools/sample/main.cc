// tessel-sample: writes a ready working folder with a FROM and an INTO
// sample practice. Exit 0 on success, 1 when the folder cannot be written,
// 2 on bad usage.

#include <cstdio>
#include <string>

#include "tools/sample/sample_builder.h"
#include "tools/sample/sample_options.h"
#include "tools/sample/truth_file.h"

int main(int argc, char** argv) {
  using namespace tessel::sample;
  SampleOptions options;
  std::string error;
  switch (ParseSampleOptions(argc, argv, &options, &error)) {
    case ParseOutcome::Help:
      std::fputs(SampleUsage().c_str(), stdout);
      return 0;
    case ParseOutcome::BadUsage:
      std::fprintf(stderr, "tessel-sample: %s\n%s", error.c_str(), SampleUsage().c_str());
      return 2;
    case ParseOutcome::Run:
      break;
  }
  SampleSummary summary;
  if (!BuildSample(options, &summary, &error)) {
    std::fprintf(stderr, "tessel-sample: %s\n", error.c_str());
    return 1;
  }
  std::printf(
      "tessel-sample: wrote %s: FROM %ld patients in %ld accounts, INTO %ld patients in %ld accounts "
      "(%ld of them also in FROM), %ld rows, %.1f s\n",
      options.dir.c_str(), summary.fromPatients, summary.fromAccounts, summary.intoPatients, summary.intoAccounts,
      summary.twins, summary.rows, summary.seconds);
  std::printf("tessel-sample: which FROM patient is which INTO patient: %s\n", TruthFilePath(options.dir).c_str());
  return 0;
}
