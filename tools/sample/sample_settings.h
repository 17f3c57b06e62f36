#pragma once
// The settings files of a sample working folder: TESSEL.ini (the merge's
// own settings with its producer and chair maps) and the two practice
// settings files, clinora.ini for INTO and clinora2.ini for FROM.

#include <string>

#include "schema/practice_db.h"
#include "tools/sample/practice_codes.h"

namespace tessel::sample {

// The text of TESSEL.ini: MergeFromDir=from/, matching on, booked
// appointments added after the sample's today, and the [PRODMAP] and
// [CHAIRMAP] sections.
std::string TesselIniText();

// The text of a practice settings file for the database `config` with the
// chart sites of `codes`.
std::string PracticeIniText(const PracticeDbConfig& config, const PracticeCodes& codes);

// Writes `text` as the new file `path`. False with *error when it exists or
// cannot be written.
[[nodiscard]] bool WriteNewTextFile(const std::string& path, const std::string& text, std::string* error);

}  // namespace tessel::sample
