#pragma once
// The largest id of every practice table of INTO when a run starts: the rows
// beyond them are the run's own, which is what the check after a merge
// looks at.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/db/gen_db.h"
#include "platform/records/kinds.h"

namespace tessel {

using StartIds = std::map<Kind, int64_t>;

// The largest id of each practice table of `db` (0 for an empty table).
// False with *error when a table cannot be read.
[[nodiscard]] bool ReadStartIds(GenDB& db, StartIds* ids, std::string* error);

// As text ("PATIENT=120;PATNOTE=4711;...") for the run journal, and back; a
// table the text does not name starts at 0.
std::string EncodeStartIds(const StartIds& ids);
// Hands each "TABLE=value" item of such a text to `take`, with its kind; an
// item that names no table is passed over.
void ForEachTableItem(const std::string& text, const std::function<void(Kind kind, const std::string& value)>& take);
StartIds DecodeStartIds(const std::string& text);

// The state of every practice table of `db` as text: its largest id and its
// number of rows ("PATIENT=120/118;..."). A write that adds or removes rows
// changes it; one that only changes a row in place does not. False with
// *error when a table cannot be read.
[[nodiscard]] bool ReadTableState(GenDB& db, std::string* state, std::string* error);

}  // namespace tessel
