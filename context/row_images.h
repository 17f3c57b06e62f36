#pragma once
// A row of a practice table as one text, exactly as the database holds it:
// what the run journal keeps of a row the merge changed (to write it back on
// an undo) and hashes for every row a run leaves (to see that it still holds
// what the run left). Numbers are written in decimal, texts whole; columns
// are separated by ',' and '%', ',' and control characters are written %XX.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/gen_db.h"
#include "platform/records/kinds.h"

namespace tessel {

// The row of `kind` with id `id` as text in *image. False when there is no
// such row or it cannot be read (db.LastError() says which).
[[nodiscard]] bool ReadRowImage(GenDB& db, Kind kind, int64_t id, std::string* image);

// Hands `take` the id and image of every row of `kind` whose id lies in
// (after, upTo], in id order. False when the rows cannot be read.
[[nodiscard]] bool ForEachRowImage(GenDB& db, Kind kind, int64_t after, int64_t upTo,
                                   const std::function<void(int64_t id, const std::string& image)>& take);

// The queries the two above run, for a caller that reads them ahead.
SqlQuery RowImageQuery(const GenDB& db, Kind kind, int64_t id);
SqlQuery RowImagesQuery(const GenDB& db, Kind kind, int64_t after, int64_t upTo);

// Writes `image` back into the row it was read from (the id it holds).
// False when it is no image of `kind`, no row has its id, or the write fails.
[[nodiscard]] bool WriteRowImage(GenDB& db, Kind kind, const std::string& image);

// A 64-bit hash of an image (FNV-1a), as 16 hex digits.
std::string ImageHash(const std::string& image);

// A text as one field of an image, and back: '%', ',', and control
// characters (tabs and line ends too) written %XX.
std::string EscapeImageField(const std::string& text);
std::string UnescapeImageField(const std::string& field);

// The kind whose table is named `name` (without prefix); false for none.
[[nodiscard]] bool KindOfTable(const std::string& name, Kind* kind);

}  // namespace tessel
