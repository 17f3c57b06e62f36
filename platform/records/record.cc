/*
 * Keeps one number and one text per column and turns each value that is set into the form its
 * column's type takes. The two SetAt overloads hand over to each other when number and column type
 * do not match, while reads return what is stored without converting. The header's typed accessors
 * check the kind first and then come through these positional ones.
 */
#include "platform/records/record.h"

#include <cstdio>
#include <cstdlib>

#include "platform/util/text.h"

namespace tessel {

namespace {
const std::string kEmpty;
}

Record::Record(Kind kind) : table_(&Describe(kind)), fields_(table_->columns.size()) {}

void Record::CheckKind(Kind expected) const {
  // A column constant of another table is a programming error that would
  // silently write the wrong field; stop at once instead.
  if (expected != kind() || fields_.empty()) {
    // A default-made record names the Account table but has no fields, so it stops here too, even
    // for an Account column.
    std::fprintf(stderr, "tessel: column of kind %d used on a record of kind %d\n",
                 static_cast<int>(expected), static_cast<int>(kind()));
    std::abort();
  }
}

int64_t Record::LongAt(size_t i) const { return i < fields_.size() ? fields_[i].number : 0; }

const std::string& Record::TextAt(size_t i) const { return i < fields_.size() ? fields_[i].text : kEmpty; }

char Record::CharAt(size_t i) const {
  const std::string& text = TextAt(i);
  return text.empty() ? '\0' : text[0];
}

void Record::SetAt(size_t i, int64_t value) {
  if (i >= fields_.size()) return;
  const ColumnDesc& column = table().columns[i];
  switch (column.type) {
    case ColumnType::Short:
      // A value too large is cut without an error: 40000 is held as -25536. ReadRecord detects
      // this by reading the field back.
      fields_[i].number = static_cast<int16_t>(value);
      break;
    case ColumnType::Int:
      fields_[i].number = static_cast<int32_t>(value);
      break;
    default:
    {
      const std::string text = std::to_string(value);
      SetAt(i, std::string_view(text));
      break;
    }
  }
}

void Record::SetAt(size_t i, std::string_view value) {
  if (i >= fields_.size()) return;
  const ColumnDesc& column = table().columns[i];
  if (column.type == ColumnType::Int || column.type == ColumnType::Short) {
    // Parsing stops at the first character that is no digit, so "12a" gives 12, and text without a
    // leading number gives 0.
    SetAt(i, static_cast<int64_t>(std::strtoll(std::string(value).c_str(), nullptr, 10)));
    return;
  }
  const size_t width = column.width > 0 ? static_cast<size_t>(column.width) : value.size();
  fields_[i].text.assign(CutToChars(value, width));
}

void Record::SetCharAt(size_t i, char value) {
  if (i >= fields_.size()) return;
  if (value == '\0') {
    SetAt(i, std::string_view());
  } else {
    SetAt(i, std::string_view(&value, 1));
  }
}

void Record::Clear() {
  for (Field& field : fields_) {
    field.number = 0;
    field.text.clear();
  }
}

}  // namespace tessel
