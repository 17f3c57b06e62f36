// What a libpq connection string says: whether it holds a password, which
// database it reaches, and where that is for messages.
#include "platform/db/postgres_conn_info.h"

#ifdef TESSEL_HAVE_LIBPQ

#include <libpq-fe.h>

#include <cstring>

#include "platform/db/postgres_conn_options.h"

namespace tessel {

// Parses each string into ConnOptions, which frees libpq's option array on return, and reads
// single keywords through Value, where an empty value counts as not set. A string that does not
// parse leaves options null, which is answered before any value is used. Only ConnInfoSameDatabase
// adds libpq's defaults.
bool ConnInfoHasPassword(const std::string& connInfo) {
  const ConnOptions parsed(connInfo);
  return parsed.options && parsed.Value("password") != nullptr;
}

bool ConnInfoSameDatabase(const std::string& a, const std::string& b) {
  const ConnOptions first(a);
  const ConnOptions second(b);
  if (!first.options || !second.options) return false;
  PQconninfoOption* defaults = PQconndefaults();
  const auto effective = [defaults](const ConnOptions& parsed, const char* keyword) {
    if (const char* value = parsed.Value(keyword)) return std::string(value);
    for (PQconninfoOption* o = defaults; o && o->keyword; ++o) {
      if (std::strcmp(o->keyword, keyword) == 0) return std::string(o->val ? o->val : "");
    }
    return std::string();
  };
  const auto database = [&effective](const ConnOptions& parsed) {
    const std::string name = effective(parsed, "dbname");
    // With no default dbname, "user=ann" and "dbname=ann user=bob" both give "ann".
    return name.empty() ? effective(parsed, "user") : name;
  };
  bool same = database(first) == database(second);
  for (const char* keyword : {"service", "host", "hostaddr", "port", "options"}) {
    same = same && effective(first, keyword) == effective(second, keyword);
  }
  // Freed only after the last comparison, since effective reads this array; it returns copies, so
  // no string points into it.
  if (defaults) PQconninfoFree(defaults);
  return same;
}

std::string ConnInfoLocation(const std::string& connInfo) {
  const ConnOptions parsed(connInfo);
  if (!parsed.options) return "postgresql:(unreadable connection string)";
  std::string location = "postgresql:";
  bool first = true;
  // This list fixes the order and what may be shown: "port=5432 dbname=lab" gives
  // "postgresql:dbname=lab port=5432".
  for (const char* keyword : {"service", "dbname", "host", "hostaddr", "port", "user"}) {
    const char* value = parsed.Value(keyword);
    if (!value) continue;
    if (!first) location += ' ';
    location += keyword;
    location += '=';
    location += value;
    first = false;
  }
  return location;
}

}  // namespace tessel

#endif  // TESSEL_HAVE_LIBPQ
