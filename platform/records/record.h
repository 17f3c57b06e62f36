#pragma once
// Record: one row of a practice table, held by column. Numbers are 64-bit in
// memory and range-checked by the database; texts are cut to their column's
// width (in characters, never inside a UTF-8 sequence) whenever they are set,
// so no caller cuts by hand.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/records/kinds.h"

namespace tessel {

class Record {
 public:
  Record() = default;
  explicit Record(Kind kind);

  Kind kind() const { return table_->kind; }
  const TableDesc& table() const { return *table_; }
  bool valid() const { return !fields_.empty(); }
  size_t size() const { return fields_.size(); }

  // The record's id (its first column).
  int64_t Id() const { return LongAt(0); }
  void SetId(int64_t id) { SetAt(0, id); }
  // Where the id is held, for callers that keep a pointer to it.
  const int64_t* IdPtr() const { return fields_.empty() ? nullptr : &fields_[0].number; }

  // Typed access by column constant: rec.Text(col::PAT_LNAME).
  template <ColumnOf C>
  int64_t Long(C c) const { return LongAt(Index(c)); }
  template <ColumnOf C>
  const std::string& Text(C c) const { return TextAt(Index(c)); }
  template <ColumnOf C>
  char Char(C c) const { return CharAt(Index(c)); }

  template <ColumnOf C, std::integral T>
  void Set(C c, T value) {
    if constexpr (std::is_same_v<T, char>) {
      SetCharAt(Index(c), value);
    } else {
      SetAt(Index(c), static_cast<int64_t>(value));
    }
  }
  template <ColumnOf C>
  void Set(C c, std::string_view value) { SetAt(Index(c), value); }
  template <ColumnOf C>
  void Set(C c, const char* value) { SetAt(Index(c), std::string_view(value)); }
  template <ColumnOf C>
  void Set(C c, const std::string& value) { SetAt(Index(c), std::string_view(value)); }

  // Access by 0-based column position (column n of "SELECT *" is n - 1).
  int64_t LongAt(size_t i) const;
  const std::string& TextAt(size_t i) const;
  char CharAt(size_t i) const;
  void SetAt(size_t i, int64_t value);
  void SetAt(size_t i, std::string_view value);
  void SetCharAt(size_t i, char value);

  // Every column back to 0 or "" (the id too).
  void Clear();

  bool operator==(const Record&) const = default;

 private:
  template <ColumnOf C>
  size_t Index(C c) const {
    CheckKind(KindOf<C>::value);
    return static_cast<size_t>(c);
  }
  void CheckKind(Kind expected) const;

  struct Field {
    int64_t number = 0;
    std::string text;
    bool operator==(const Field&) const = default;
  };

  const TableDesc* table_ = &Describe(Kind::Account);
  std::vector<Field> fields_;
};

}  // namespace tessel
