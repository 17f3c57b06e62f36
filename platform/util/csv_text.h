// Text fields of the CSV files the program writes.
#pragma once

#include <string>
#include <string_view>

namespace tessel {

// `text` as one CSV field: between double quotes, with every double quote
// doubled. No character can break the line: each control character (U+0000
// to U+001F, U+007F, U+0085) and the line and paragraph separators
// (U+2028, U+2029) are written as a backslash escape (\n, \r, \t, \xHH,
// \u2028), and a backslash itself as \\. A text that a spreadsheet would run
// as a formula (beginning with =, +, -, @) begins with an apostrophe.
std::string CsvField(std::string_view text);

// True when a spreadsheet would run `text` as a formula: it begins with =, +,
// - or @. Such a field is written with an apostrophe before it.
bool StartsAsFormula(std::string_view text);

}  // namespace tessel
