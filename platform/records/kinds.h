#pragma once
// Record kinds of the practice database, their column constants and their
// layouts, all generated from platform/records/practice_tables.def.
//
//   Kind::Patient            the kind (its number is the practice's own)
//   col::PAT_LNAME           a column constant, typed col::Patient
//   Describe(Kind::Patient)  table name, columns, types and widths

#include <cstdint>
#include <span>
#include <string_view>

namespace tessel {

enum class Kind : int {
#define TABLE(K, T, N) K = N,
#include "platform/records/practice_tables.def"
};

namespace col {
#define TABLE(K, T, N) enum K : int {
#define INT(c) c,
#define SHORT(c) c,
#define CHAR(c) c,
#define TEXT(c, w) c,
#define END_TABLE };
#include "platform/records/practice_tables.def"
}  // namespace col

// KindOf<col::Patient>::value == Kind::Patient
template <typename Column>
struct KindOf;
#define TABLE(K, T, N) \
  template <>          \
  struct KindOf<col::K> { static constexpr Kind value = Kind::K; };
#include "platform/records/practice_tables.def"

template <typename Column>
concept ColumnOf = requires { KindOf<Column>::value; };

enum class ColumnType { Int, Short, Char, Text };

struct ColumnDesc {
  const char* name;
  ColumnType type;
  int width;  // characters for Text (0 = any length), 1 for Char, 0 for numbers
};

struct TableDesc {
  Kind kind;
  const char* name;  // without the practice's table prefix
  std::span<const ColumnDesc> columns;
  const char* IdColumn() const { return columns[0].name; }
};

struct IndexDesc {
  Kind kind;
  const char* columns;  // a column list, possibly with expressions
};

// Kinds from this number on are the program's own tables (the run journal),
// not the practice's: a practice need not have them.
constexpr int kFirstProgramKind = 200;
constexpr bool IsProgramTable(Kind kind) { return static_cast<int>(kind) >= kFirstProgramKind; }

// The layout of a kind. Every Kind value has one.
const TableDesc& Describe(Kind kind);
// Every table of the practice database, in definition order.
std::span<const TableDesc> AllTables();
std::span<const IndexDesc> AllIndexes();

}  // namespace tessel
