#pragma once
// Re-linking the INTO chart rows of a matched patient to the patient's own
// chart patient: an earlier merge could leave the chart notes, chart alerts
// and chart treatments it copied filed under the FROM patient's chart
// patient number, which in INTO belongs to someone else or to no one.

#include <cstdint>

#include "context/merge_context.h"

namespace tessel {

// The three numbers a repair works with.
struct ChartLinkIds {
  int64_t intoPatientId = 0;  // the INTO patient (PAT_ID)
  long fromChart = 0;         // the FROM patient's chart patient
  long intoChart = 0;         // the INTO patient's PAT_P2AUTODEC, possibly 0
  // The INTO chart alerts a merge of this FROM can have added are those
  // beyond this id (FirstAlertsOfMerges); 0: any.
  int64_t alertsAfter = 0;
};

// The ALERTP2 id the earliest merge of the FROM practice `from` ("" for any
// practice) started after, as the run journal of INTO records it; 0 when it
// records none.
int64_t AlertsOfMergesAfter(MergeContext& ctx, const std::string& from);

// Points the INTO chart rows of the INTO patient current in IntoPersInfo (and
// in ctx.CurPatient) at ids.intoChart, in three passes:
//   notes       the chart notes behind its notes, "Found NOTES2  <id>: changing <old> to <new>"
//   alerts      its INTO chart alerts still under ids.fromChart, beyond
//               ids.alertsAfter, that have the time, the text and the
//               definition of a FROM chart alert of ids.fromChart (flag 0),
//               "Found ALERTP2 <id>: changing <old> to <new>"
//   treatments  the chart treatments behind its claim treatments (not deleted,
//               linked), with their chart marks (GRAPHP2_TxId) and treatment
//               notes (NOTES2_LTime), "Found Treatme2 <id>: changing <old> to <new>";
//               a link to no chart treatment is logged "NO Treatme2 Link: ..."
// A row already under ids.intoChart is left alone and not logged. With
// ctx.ReportInfo nothing is changed and the same lines are logged. Without an
// INTO chart patient (ids.intoChart 0) the notes and alerts stay where they
// are ("*** NO CHART PATIENT ..."); the alerts pass needs a FROM chart patient
// other than the INTO one. An update that fails is logged
// ("*** NOT WRITTEN : <TABLE> <id>: changing <old> to <new> : <reason>")
// instead of its Found line; the passes stop once a database is broken.
// The chart marks and notes of a chart treatment follow it also when the
// treatment itself is right already. False when INTO refused an update.
[[nodiscard]] bool RepairChartLinks(MergeContext& ctx, const ChartLinkIds& ids);

}  // namespace tessel
