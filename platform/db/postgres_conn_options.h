#pragma once
// A libpq connection string parsed into its options, for the server engine's
// own files (they are built with libpq).

#include <libpq-fe.h>

#include <cstring>
#include <string>

namespace tessel {

// Parsed connection options, freed on scope exit.
struct ConnOptions {
  PQconninfoOption* options = nullptr;
  explicit ConnOptions(const std::string& connInfo) {
    char* message = nullptr;
    options = PQconninfoParse(connInfo.c_str(), &message);
    // libpq's message may quote a piece of the string: it is not shown.
    if (message) PQfreemem(message);
  }
  ~ConnOptions() {
    if (options) PQconninfoFree(options);
  }
  ConnOptions(const ConnOptions&) = delete;
  ConnOptions& operator=(const ConnOptions&) = delete;
  const char* Value(const char* keyword) const {
    for (PQconninfoOption* o = options; o && o->keyword; ++o) {
      if (std::strcmp(o->keyword, keyword) == 0) return o->val && *o->val ? o->val : nullptr;
    }
    return nullptr;
  }
};

}  // namespace tessel
