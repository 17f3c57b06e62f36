/*
 * Escapes text for SQL string literals and LIKE patterns, each in a single pass.
 */
#include "platform/util/sql_text.h"

namespace tessel {

void HandleSpecialChars(std::string& text) {
  size_t pos = text.find('\'');
  while (pos != std::string::npos) {
    text.insert(pos, 1, '\'');
    // Resumes after the doubled pair; otherwise the same quote would be found forever.
    pos = text.find('\'', pos + 2);
  }
}

std::string EscapeLikePattern(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 4);
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') result.push_back('\\');
    result.push_back(c);
  }
  return result;
}

}  // namespace tessel
