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
#include "platform/records/practice_tables.def"

constexpr TableDesc kTables[] = {
#define TABLE(K, T, N) {Kind::K, #T, k##K##Columns},
#include "platform/records/practice_tables.def"
};

constexpr IndexDesc kIndexes[] = {
#define INDEX(K, cols) {Kind::K, cols},
#include "platform/records/practice_tables.def"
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
