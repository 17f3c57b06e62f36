/*
 * Turns a table row into one line of comma-separated fields and puts such a line back into its
 * row. ImageOfRow builds the text for both readers, ReadRowImage and ForEachRowImage;
 * WriteRowImage splits it again and updates the row whose id stands in the first field. Both
 * directions go by the column order of the table's description and by IsNumber, so an image fits
 * only the column layout it was read under. The readers share the cursor kRunRows, so one must be
 * finished before the other starts.
 */
#include "context/row_images.h"

#include <cstdio>
#include <cstdlib>

#include "platform/db/cursors.h"
#include "platform/records/record_io.h"
#include "platform/util/text.h"

namespace tessel {

namespace {

constexpr char kSeparator = ',';

// Works byte by byte: "A,B%" becomes "A%2CB%25". The loop variable is unsigned so that bytes from
// 0x80 up, as in UTF-8 text, are not taken for control characters where char is signed.
void AppendEscaped(std::string& out, const std::string& text) {
  for (const unsigned char c : text) {
    if (c == '%' || c == kSeparator || c < 0x20 || c == 0x7f) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The fields of an image, unescaped.
std::vector<std::string> SplitImage(const std::string& image) {
  // Starting with one field makes an empty image one empty field, and "a,,b" three fields.
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < image.size(); ++i) {
    const char c = image[i];
    if (c == kSeparator) {
      fields.emplace_back();
    } else if (c == '%' && i + 2 < image.size() && HexDigit(image[i + 1]) >= 0 && HexDigit(image[i + 2]) >= 0) {
      fields.back() += static_cast<char>(HexDigit(image[i + 1]) * 16 + HexDigit(image[i + 2]));
      i += 2;
    } else {
      // A '%' without two hex digits after it also lands here and is kept as it stands.
      fields.back() += c;
    }
  }
  return fields;
}

bool IsNumber(ColumnType type) { return type == ColumnType::Int || type == ColumnType::Short; }

// The current row of `cursor` (every column of `table`, in order) as an image.
std::string ImageOfRow(GenDB& db, const TableDesc& table, int cursor) {
  std::string image;
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) image += kSeparator;
    // Cursor columns count from 1, the description's from 0.
    const int column = static_cast<int>(i) + 1;
    if (IsNumber(table.columns[i].type)) {
      image += std::to_string(db.dbGetLong(column, cursor));
    } else {
      std::string text;
      (void)db.dbGetField(column, text, cursor);
      AppendEscaped(image, text);
    }
  }
  return image;
}

}  // namespace

SqlQuery RowImageQuery(const GenDB& db, Kind kind, int64_t id) {
  return {SelectSql(db, kind) + " WHERE " + Describe(kind).IdColumn() + " = ?", {id}};
}

SqlQuery RowImagesQuery(const GenDB& db, Kind kind, int64_t after, int64_t upTo) {
  const std::string id = Describe(kind).IdColumn();
  return {SelectSql(db, kind) + " WHERE " + id + " > ? AND " + id + " <= ? ORDER BY " + id, {after, upTo}};
}

bool ReadRowImage(GenDB& db, Kind kind, int64_t id, std::string* image) {
  const TableDesc& table = Describe(kind);
  db.ClearError();
  const SqlQuery query = RowImageQuery(db, kind, id);
  if (!db.dbOpenQuery(query.sql, cursor::kRunRows, query.params)) return false;
  const bool found = db.dbFetch(Fetch::First, cursor::kRunRows) == 0;
  if (found) *image = ImageOfRow(db, table, cursor::kRunRows);
  db.dbCloseQuery(cursor::kRunRows);
  return found;
}

bool ForEachRowImage(GenDB& db, Kind kind, int64_t after, int64_t upTo,
                     const std::function<void(int64_t id, const std::string& image)>& take) {
  const TableDesc& table = Describe(kind);
  db.ClearError();
  const SqlQuery query = RowImagesQuery(db, kind, after, upTo);
  if (!db.dbOpenQuery(query.sql, cursor::kRunRows, query.params)) return false;
  for (int rc = db.dbFetch(Fetch::First, cursor::kRunRows); rc == 0; rc = db.dbFetch(Fetch::Next, cursor::kRunRows)) {
    // The cursor is still open here, so `take` must not call ReadRowImage or WriteRowImage, which
    // open the same one.
    take(db.dbGetLong(1, cursor::kRunRows), ImageOfRow(db, table, cursor::kRunRows));
  }
  db.dbCloseQuery(cursor::kRunRows);
  // The loop ends alike after the last row and on a failed fetch; the error text, cleared before
  // the query, tells the two apart.
  return db.LastError().empty();
}

bool WriteRowImage(GenDB& db, Kind kind, const std::string& image) {
  const TableDesc& table = Describe(kind);
  const std::vector<std::string> fields = SplitImage(image);
  if (fields.size() != table.columns.size()) return false;
  std::string sql = "UPDATE " + db.dbTablePrefix() + table.name + " SET ";
  SqlParams values;
  // Column 0 is the id: it selects the row in the WHERE clause and is not itself set.
  for (size_t i = 1; i < table.columns.size(); ++i) {
    if (i > 1) sql += ", ";
    sql += std::string(table.columns[i].name) + " = ?";
    if (IsNumber(table.columns[i].type)) {
      values.emplace_back(static_cast<int64_t>(std::strtoll(fields[i].c_str(), nullptr, 10)));
    } else {
      values.emplace_back(fields[i]);
    }
  }
  sql += std::string(" WHERE ") + table.IdColumn() + " = ?";
  const int64_t id = std::strtoll(fields[0].c_str(), nullptr, 10);
  values.emplace_back(id);
  std::string now;
  // An UPDATE that matches no row is no error in SQL, so the row is looked up first to report a
  // missing one.
  if (!ReadRowImage(db, kind, id, &now)) return false;
  return db.dbExecute(sql, values);
}

std::string ImageHash(const std::string& image) { return Hex64(Fnv1a(image)); }

std::string EscapeImageField(const std::string& text) {
  std::string out;
  AppendEscaped(out, text);
  return out;
}

std::string UnescapeImageField(const std::string& field) {
  std::vector<std::string> fields = SplitImage(field);
  // A bare ',' would split the text into several fields; the result is then an empty string.
  return fields.size() == 1 ? fields[0] : std::string();
}

bool KindOfTable(const std::string& name, Kind* kind) {
  for (const TableDesc& table : AllTables()) {
    if (name == table.name) {
      *kind = table.kind;
      return true;
    }
  }
  return false;
}

}  // namespace tessel
