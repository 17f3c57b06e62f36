#pragma once
// The possible-matches list: for FROM patients that the matching rules leave
// unmatched, the INTO patients who may be the same person, scored, best
// first, for the office to check (and fix the data or merge them by hand).
// It reads both practices and writes neither. As data, so that a file
// (possible_matches_file.h) or a report can show it.

#include <cstdint>
#include <string>
#include <vector>

#include "context/merge_context.h"
#include "identity/review/field_comparisons.h"
#include "identity/review/match_model.h"
#include "platform/util/meter.h"

namespace tessel {

// One side of a possible match, as stored.
struct MatchSide {
  int64_t id = 0;
  std::string chart;
  std::string lname, fname, pname;
  LDate birth = 0;
  // Of a FROM patient that the merge moved to INTO: the chart number it got
  // there, so that the office finds both; "" otherwise.
  std::string chartInInto;
};

struct PossibleMatch {
  MatchSide from;
  MatchSide into;
  int rank = 0;  // 1 for the best candidate of its FROM patient
  double score = 0;
  Comparison comparison;
};

struct PossibleMatchList {
  // Grouped by FROM patient, the group with the best score first (ties by
  // FROM PAT_ID); within a group best first (ties by INTO PAT_ID).
  std::vector<PossibleMatch> matches;
  long reviewed = 0;  // FROM patients looked at
  long listed = 0;    // FROM patients with at least one candidate
  MatchModel model;
};

enum class ListOutcome { Made, Cancelled, Failed };

// Makes the list for the FROM patients `fromIds` (FROM PAT_IDs, in any
// order; one that cannot be read is logged and left out): the model from
// both practices (model_evidence.h), then each patient's candidates
// (candidate_search.h) compared and scored, those at or above the cut kept.
// `meter` counts the patients and may cancel. Failed with *error when a
// database fails.
ListOutcome MakePossibleMatches(MergeContext& ctx, const std::vector<int64_t>& fromIds, Meter& meter,
                                PossibleMatchList* list, std::string* error);

// The fields that agree and those that differ, as the list shows them:
// "last name; first name (nickname); phone". Fields that cannot be compared
// are in neither.
std::string AgreeingFields(const Comparison& comparison);
std::string DifferingFields(const Comparison& comparison);

}  // namespace tessel
