// Making text safe inside SQL statements.
#pragma once

#include <string>
#include <string_view>

namespace tessel {

// Doubles every single quote in text, in place, so that '<text>' is an SQL
// string literal equal to the original text (standard SQL strings, where a
// backslash is an ordinary character, as in SQLite and PostgreSQL).
void HandleSpecialChars(std::string& text);

// A copy of text with '%', '_' and '\' each preceded by '\', so that it matches
// itself literally in "LIKE ? ESCAPE '\'"; wildcards are added by the caller.
std::string EscapeLikePattern(std::string_view text);

}  // namespace tessel
