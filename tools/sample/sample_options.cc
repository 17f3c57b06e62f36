/*
 * Turns the command line into a SampleOptions in two stages. A single pass over argv stores each
 * option as it is read and stops at the first bad one; after it come the checks that need the
 * whole line, namely that a folder was given and that the engine and connection strings fit
 * together. Numbers pass through one strict digit parser, and the usage text takes its limits from
 * the same constants as the range check.
 */
#include "tools/sample/sample_options.h"

#include <string_view>

namespace tessel::sample {

namespace {

// A whole decimal number, nothing else; false for anything that is not one.
bool ParseUnsigned(std::string_view text, uint64_t* value) {
  // Nineteen digits at most reach 9,999,999,999,999,999,999, which is below 2^64, so the
  // multiplication below cannot wrap. Leading zeros count towards the nineteen.
  if (text.empty() || text.size() > 19) return false;
  uint64_t result = 0;
  for (char c : text) {
    // Signs and spaces fail here too, so "-5" or "1e3" is refused, and *value is then left
    // untouched.
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = result;
  return true;
}

}  // namespace

std::string SampleUsage() {
  return "usage: tessel-sample DIR [--patients N] [--seed S] [--typos]\n"
         "                     [--engine sqlite|postgresql --conninfo-from C --conninfo-into C]\n"
         "Writes a ready working folder DIR (new or empty) with TESSEL.ini, clinora.ini,\n"
         "clinora2.ini, a FROM and an INTO practice and their document and photo folders,\n"
         "and beside it DIR-truth.csv: which FROM patient is which INTO patient.\n"
         "  --patients N  FROM patients, 1 to " +
         std::to_string(kMaxPatients) + " (default " + std::to_string(kDefaultPatients) +
         "); INTO gets about 1.2 N\n"
         "  --seed S      the same seed writes the same folder (default 1)\n"
         "  --typos       like a record-linkage test set: every sex unknown, and INTO's\n"
         "                copies with one to three typos (names, birth date, street) or\n"
         "                replaced fields (first name, address, phone) each\n";
}

// Fields are written as arguments are read, so after BadUsage or Help *options may already hold
// earlier ones. An option given twice keeps its last value.
ParseOutcome ParseSampleOptions(int argc, char** argv, SampleOptions* options, std::string* error) {
  bool engineGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::string_view value;
    bool hasValue = false;
    if (arg.rfind("--", 0) == 0) {
      // Only the first '=' splits, so "--conninfo-from=host=db" gives the name "--conninfo-from"
      // and the value "host=db".
      const size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        hasValue = true;
      }
    }
    // Help wins over whatever follows it, but a mistake earlier on the line has already returned
    // BadUsage.
    if (name == "--help" || name == "-h") return ParseOutcome::Help;
    const bool takesValue = name == "--patients" || name == "--seed" || name == "--engine" ||
                            name == "--conninfo-from" || name == "--conninfo-into";
    if (takesValue && !hasValue) {
      if (i + 1 >= argc) {
        *error = std::string(name) + " needs a value";
        return ParseOutcome::BadUsage;
      }
      // The next argument is taken whatever it looks like, and skipped by the loop: in "--seed
      // --typos" the value is "--typos", which then fails as a number.
      value = argv[++i];
    }
    if (name == "--typos") {
      if (hasValue) {
        *error = "--typos takes no value";
        return ParseOutcome::BadUsage;
      }
      options->typos = true;
    } else if (name == "--patients") {
      uint64_t n = 0;
      // The range is tested on the 64-bit value, before the cast, because a long may be too narrow
      // for nineteen digits.
      if (!ParseUnsigned(value, &n) || n < 1 || n > static_cast<uint64_t>(kMaxPatients)) {
        *error = "--patients wants a whole number from 1 to " + std::to_string(kMaxPatients) + ", not '" +
                 std::string(value) + "'";
        return ParseOutcome::BadUsage;
      }
      options->patients = static_cast<long>(n);
    } else if (name == "--seed") {
      uint64_t seed = 0;
      if (!ParseUnsigned(value, &seed)) {
        *error = "--seed wants a whole number, not '" + std::string(value) + "'";
        return ParseOutcome::BadUsage;
      }
      options->seed = seed;
    } else if (name == "--engine") {
      if (value != "sqlite" && value != "postgresql") {
        *error = "--engine is sqlite or postgresql, not '" + std::string(value) + "'";
        return ParseOutcome::BadUsage;
      }
      options->engine = std::string(value);
      engineGiven = true;
    } else if (name == "--conninfo-from") {
      options->connInfoFrom = std::string(value);
    } else if (name == "--conninfo-into") {
      options->connInfoInto = std::string(value);
    } else if (arg.rfind("-", 0) == 0 && arg.size() > 1) {
      *error = "unknown option " + std::string(arg);
      return ParseOutcome::BadUsage;
    } else if (options->dir.empty()) {
      options->dir = std::string(arg);
    } else {
      *error = "only one folder may be given ('" + options->dir + "' and '" + std::string(arg) + "')";
      return ParseOutcome::BadUsage;
    }
  }
  if (options->dir.empty()) {
    *error = "no folder given";
    return ParseOutcome::BadUsage;
  }
  // Tested after the loop so that the options may come in either order, with --conninfo-from ahead
  // of --engine.
  const bool hasConnInfo = !options->connInfoFrom.empty() || !options->connInfoInto.empty();
  if (options->engine == "sqlite" && hasConnInfo) {
    *error = "--conninfo-from and --conninfo-into go with --engine postgresql";
    return ParseOutcome::BadUsage;
  }
  if (engineGiven && options->engine == "postgresql" &&
      (options->connInfoFrom.empty() || options->connInfoInto.empty())) {
    *error = "--engine postgresql needs --conninfo-from and --conninfo-into";
    return ParseOutcome::BadUsage;
  }
  return ParseOutcome::Run;
}

}  // namespace tessel::sample
