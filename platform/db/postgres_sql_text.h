#pragma once
// The SQL text the server engine sends for the program's SQL, and what kind
// of statement a text is (which may be prepared, read ahead or keeps the ids).

#include <string>
#include <string_view>

namespace tessel {

// The SQL text sent to the server for `sql`: every "?" outside quotes and
// comments becomes $1, $2, ... in order, and every LIKE without an ESCAPE
// clause gets ESCAPE '' after its pattern. *paramCount gets the number of "?".
std::string PostgresSqlText(std::string_view sql, int* paramCount);

// First keyword of a statement that may be prepared (DDL and session commands
// are sent as they are).
bool IsPreparable(std::string_view sql);

// True for a statement that only reads: a SELECT without a locking clause.
// (A SELECT may still call a function that writes; the program's do not.)
bool IsReadOnlyStatement(std::string_view sql);

// True for an UPDATE: it changes no table's ids.
bool IsUpdate(std::string_view sql);

}  // namespace tessel
