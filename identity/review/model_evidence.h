#pragma once
// Gathering what the possible-matches model is measured on (match_model.h):
// patients sampled from both practices by seeks on PAT_ID, the random pairs
// they make, the candidates of the sampled FROM patients, and those of the
// sampled INTO patients among INTO's others (the household pairs). The cost is the
// same whatever the size of either practice.

#include <string>

#include "identity/review/match_model.h"
#include "platform/db/gen_db.h"

namespace tessel {

// Sampled FROM patients whose candidates are compared, and how many of the
// sampled patients of each side make the random pairs (so many squared).
constexpr size_t kCalibrationPatients = 600;
constexpr size_t kRandomPairPatients = 200;

// Fills *evidence from FROM (patients not deleted) and INTO (patients that
// can be candidates, as for matching). The sample is drawn by a generator
// with a fixed seed over the PAT_ID range, so the same practices give the
// same evidence on every run and engine; a practice with fewer patients
// gives each of them once. False with *error when a query fails.
[[nodiscard]] bool GatherEvidence(GenDB& from, GenDB& into, LDate today, ModelEvidence* evidence, std::string* error);

// The statement of one seek of the sample: a few patients from PAT_ID
// `from` on (or down from it), by the primary key alone, so that every
// engine walks the key's index whatever it guesses of the filter, which is
// tested on the rows read.
SqlQuery PatientSeekQuery(GenDB& db, int64_t from, bool descending);

}  // namespace tessel
