/*
 * Hashes a practice's settings row and its first patients into one running 64-bit value, returned
 * as hexadecimal text. The result depends on the order in which values are added, so the settings
 * columns go in table order and the patients in id order. The practice identity that the run
 * journal is searched by is built from it: changing the values, their order or the hash would keep
 * earlier runs from being recognized.
 */
#include "app/practice_fingerprint.h"

#include <cstdint>
#include <cstdio>

#include "platform/db/cursors.h"
#include "platform/records/record_io.h"

namespace tessel {

namespace {

// FNV-1a, 64 bits: stable across builds and machines, which std::hash is not.
class Fingerprint {
 public:
  // Each value ends with a byte no text holds, so "ab"+"c" and "a"+"bc" differ.
  void Add(const std::string& value) {
    for (unsigned char c : value) Mix(c);
    Mix(0);
  }
  // Added as decimal text, so the byte order of the machine does not matter, and the ending byte
  // keeps 1, 23 apart from 12, 3.
  void Add(int64_t value) { Add(std::to_string(value)); }
  std::string Hex() const {
    // 16 digits and the terminator; the format pads with leading zeros, so the length is fixed.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
    return text;
  }

 private:
  void Mix(unsigned char c) {
    // The xor comes before the multiplication; the other order is FNV-1, with different results.
    hash_ ^= c;
    hash_ *= 0x100000001b3ULL;
  }
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

constexpr size_t kNameSize = 26;  // the widest name column and the terminator

}  // namespace

std::string ContentFingerprint(GenDB& db) {
  Fingerprint fingerprint;
  // Without this flag an empty practice would return the hash's starting value, and all empty
  // practices would look like the same one.
  bool found = false;
  if (db.dbOpenQuery(SelectSql(db, Kind::PracticeSettings) + " WHERE VXST_ID = 2", cursor::kRows) &&
      db.dbFetch(Fetch::First, cursor::kRows) == 0) {
    Record settings(Kind::PracticeSettings);
    ReadRecord(db, cursor::kRows, settings);
    const TableDesc& table = Describe(Kind::PracticeSettings);
    for (size_t i = 0; i < settings.size(); ++i) {
      const ColumnType type = table.columns[i].type;
      if (type == ColumnType::Int || type == ColumnType::Short) {
        fingerprint.Add(settings.LongAt(i));
      } else {
        fingerprint.Add(settings.TextAt(i));
      }
    }
    found = true;
  }
  db.dbCloseQuery(cursor::kRows);
  if (db.dbOpenQuery(db.Prefixed("SELECT PAT_ID, PAT_CHARTNO, PAT_LNAME, PAT_FNAME, PAT_BIRTHDATE FROM %sPATIENT "
                                 "ORDER BY PAT_ID LIMIT ") +
                         std::to_string(kFingerprintPatients),
                     cursor::kRows)) {
    for (int rc = db.dbFetch(Fetch::First, cursor::kRows); rc == 0; rc = db.dbFetch(Fetch::Next, cursor::kRows)) {
      fingerprint.Add(db.dbGetLong(1, cursor::kRows));
      for (int column = 2; column <= 4; ++column) fingerprint.Add(db.dbGetString(column, kNameSize, cursor::kRows));
      fingerprint.Add(db.dbGetLong(5, cursor::kRows));
      found = true;
    }
  }
  db.dbCloseQuery(cursor::kRows);
  return found ? fingerprint.Hex() : "";
}

}  // namespace tessel
