#include "platform/records/kinds.h"

#include <cstdlib>

namespace tessel {

namespace {

#define TABLE(K, T, N) constexpr ColumnDesc k##K##Columns[] = {
#define INT(c) {#c, ColumnType::Int, 0},
#define SHORT(c) {#c, ColumnType::Short, 0},
#define CHAR(c) {#c, ColumnType::Char, 1},
#define TEXT(c, w) {#c, ColumnType::Text, w},
#define END_TABLE };
#define INDEX(K, cols)
#include "schema/practice_tables.def"
#undef TABLE
#undef INT
#undef SHORT
#undef CHAR
#undef TEXT
#undef END_TABLE
#undef INDEX

constexpr TableDesc kTables[] = {
#define TABLE(K, T, N) {Kind::K, #T, k##K##Columns},
#define INT(c)
#define SHORT(c)
#define CHAR(c)
#define TEXT(c, w)
#define END_TABLE
#define INDEX(K, cols)
#include "schema/practice_tables.def"
#undef TABLE
#undef INT
#undef SHORT
#undef CHAR
#undef TEXT
#undef END_TABLE
#undef INDEX
};

constexpr IndexDesc kIndexes[] = {
#define TABLE(K, T, N)
#define INT(c)
#define SHORT(c)
#define CHAR(c)
#define TEXT(c, w)
#define END_TABLE
#define INDEX(K, cols) {Kind::K, cols},
#include "schema/practice_tables.def"
#undef TABLE
#undef INT
#undef SHORT
#undef CHAR
#undef TEXT
#undef END_TABLE
#undef INDEX
};

}  // namespace

const TableDesc& Describe(Kind kind) {
  for (const TableDesc& table : kTables) {
    if (table.kind == kind) return table;
  }
  std::abort();  // every Kind enumerator comes from the same definition
}

std::span<const TableDesc> AllTables() { return kTables; }
std::span<const IndexDesc> AllIndexes() { return kIndexes; }

}  // namespace tessel
