#pragma once
// Alerts and medical history of a moved patient: the medical record (MEDICAL)
// with its five alert codes, translated through the alert definitions
// (ALERTCD), and under TIER 3 the chart alerts (ALERTP2) with their chart
// alert definitions (ALERTD2).

#include <cstddef>
#include <string>
#include <string_view>

#include "context/merge_context.h"
#include "transfer/read_ahead.h"

namespace tessel {

// The five codes of FROM patient `patientId`'s medical records as FROM holds
// them (a field may hold a longer code than the record keeps), after each
// record's MED_ID; for a caller that reads it ahead.
SqlQuery FromMedicalCodesQuery(const GenDB& from, int64_t patientId);

// True when an INTO alert definition stands for a FROM one: the descriptions
// are equal ignoring case, or the codes are equal ignoring case and one
// description begins the other (ignoring case).
bool SameAlertDef(std::string_view fromCode, std::string_view fromDesc, std::string_view intoCode,
                  std::string_view intoDesc);

// Translates the FROM alert code `code` in place into the INTO code of the
// same definition (ctx.FromAlertInfo and ctx.IntoAlertInfo, loaded whole by
// the merge set-up). True when `code` now names that INTO definition: found,
// or, with AddAlerts and `mayAdd`, just added to INTO under the FROM code
// (logged "ADD ALERT" with ReportInfo; IntoAlertInfo is then read again). A
// caller with no slot for the code passes `mayAdd` false. Otherwise, and
// for a code that is not empty, the FROM code is appended to `text` (after a
// comma when it holds something) as long as the text stays below `textSize`
// characters, `code` becomes "CHK" and false is returned ("PAT MED" is logged
// with ReportInfo). False for an empty code, which stays empty.
bool MapAlertCode(MergeContext& ctx, std::string& code, std::string& text, size_t textSize, bool mayAdd = true);

// Copies the alerts and medical history of the FROM patient current in
// FromPersInfo to the INTO patient current in IntoPersInfo.
//
// A patient just added, or a matched one (`matched`) without a medical
// record in INTO, gets the FROM medical record with its codes translated. A
// matched patient's INTO record takes, into its free slots from the first
// on, each translated code it does not hold yet ("CHK" also when it holds
// one), and is rewritten ("*** ALERTS UPDATED"); a code for which no slot is
// free goes into its medical note (while there is room) and is logged, so
// that no alert is lost unseen.
//
// Under TIER 3, with both chart patients known (ctx.FromChartPatId,
// ctx.IntoChartPatId), the open chart alerts follow, each pointing at the
// INTO definition of the same description; with AddAlerts a FROM definition
// whose code INTO does not use yet is added, otherwise the alert points at
// INTO's "CHKCODE" definition (made when missing) with the FROM code added
// to its text. A matched patient's alert that INTO has already is logged and
// not copied ("*** DUP ALERT"). Leaves no medical list loaded; the alert
// definition lists stay loaded. Does nothing when either patient list has no
// current record.
void TransferAlerts(MergeContext& ctx, bool matched);

// What TransferAlerts reads first: the patient's medical codes.
void AppendAlertReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

}  // namespace tessel
