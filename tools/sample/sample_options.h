#pragma once
// The command line of tessel-sample:
//   tessel-sample DIR [--patients N] [--seed S] [--typos]
//                 [--engine sqlite|postgresql --conninfo-from C --conninfo-into C]

#include <cstdint>
#include <string>

namespace tessel::sample {

// Patients of the FROM practice; INTO gets about a fifth more of its own.
constexpr long kDefaultPatients = 2000;
// Six-digit chart numbers in both practices leave room for this many.
constexpr long kMaxPatients = 500000;

struct SampleOptions {
  std::string dir;
  long patients = kDefaultPatients;
  uint64_t seed = 1;
  // Like a record-linkage test set: sex unknown, INTO's copies with typos
  // and replaced fields (AddTypos in sample_family.h).
  bool typos = false;
  std::string engine = "sqlite";
  std::string connInfoFrom;
  std::string connInfoInto;
};

enum class ParseOutcome { Run, Help, BadUsage };

// Reads argv into *options. BadUsage with *error saying what is wrong; Help
// when --help was asked.
ParseOutcome ParseSampleOptions(int argc, char** argv, SampleOptions* options, std::string* error);

// The usage text, several lines, ending in a line feed.
std::string SampleUsage();

}  // namespace tessel::sample
