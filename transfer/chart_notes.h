#pragma once
// The FROM chart note (NOTES2) behind a patient note or a treatment note.

#include <cstdint>
#include <optional>

#include "context/merge_context.h"

namespace tessel {

// How a note finds its FROM chart note: the chart note numbered `link`, else
// the first chart note of the note's own FROM chart patient that points back
// at the note (NOTES2_VnxId = `noteId`) and, for a treatment's note, belongs
// to that treatment's chart copy (NOTES2_LTime = `chartTreatment`). Patient
// notes and treatment notes are numbered apart, so a back link alone could
// name another note's chart note.
struct ChartNoteOwner {
  const char* table = "PATNOTE";  // the note's table, for the log line
  int64_t link = 0;
  int64_t noteId = 0;
  int64_t chartPatient = 0;
  std::optional<int64_t> chartTreatment;
};

// Reads into *chart the FROM chart note of `owner`. The two columns the copy
// does not carry (NOTES2_FIELD10 and 11) are 0. False when there is none:
// "*** NO CHART NOTE : <table> <note> LINKS TO <link>" is logged and the
// chart note counted as left out.
bool ReadFromChartNote(MergeContext& ctx, const ChartNoteOwner& owner, Record* chart);

}  // namespace tessel
