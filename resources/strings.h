#pragma once
// The program's string table.

#include <string_view>

namespace tessel {

constexpr int kStrAppTitle = 1001;
constexpr int kStrDbManagerFailed = 1002;

struct StringResource {
  int id;
  std::string_view text;
};

inline constexpr StringResource kStringTable[] = {
    {kStrAppTitle, "Tessel"},
    {kStrDbManagerFailed, "Unable to initialise the DB Manager..."},
};

// The text of string `id`, or "" when the table has no such string.
constexpr std::string_view LoadString(int id) {
  for (const StringResource& entry : kStringTable) {
    if (entry.id == id) return entry.text;
  }
  return {};
}

}  // namespace tessel
