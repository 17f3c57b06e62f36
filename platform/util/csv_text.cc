/*
 * Builds one quoted CSV field by decoding the text one character at a time and choosing an escape
 * or a plain copy for each.
 */
#include "platform/util/csv_text.h"

#include <cstdio>

#include "platform/util/text.h"

namespace tessel {

bool StartsAsFormula(std::string_view text) {
  return !text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@');
}

std::string CsvField(std::string_view text) {
  std::string field = "\"";
  // The apostrophe goes inside the quotes, so =1+1 is written as "'=1+1".
  if (StartsAsFormula(text)) field += '\'';
  size_t length = 0;
  for (size_t pos = 0; pos < text.size(); pos += length) {
    const char32_t cp = DecodeUtf8At(text, pos, &length);
    char escaped[16];
    switch (cp) {
      case '"':
        field += "\"\"";
        break;
      case '\\':
        field += "\\\\";
        break;
      case '\n':
        field += "\\n";
        break;
      case '\r':
        field += "\\r";
        break;
      case '\t':
        field += "\\t";
        break;
      case 0x85:
      case 0x2028:
      case 0x2029:
        std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(cp));
        field += escaped;
        break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(cp));
          field += escaped;
        } else {
          // Copies the source bytes themselves instead of encoding cp again, so what the decoder
          // stepped over stays byte for byte the same.
          field.append(text.substr(pos, length));
        }
    }
  }
  return field + "\"";
}

}  // namespace tessel
