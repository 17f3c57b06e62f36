#pragma once
// The chart alerts (ALERTP2) of a moved patient and the INTO chart alert
// definitions (ALERTD2) they point at; the TIER 3 half of the alerts.

#include <string>

#include "context/merge_context.h"

namespace tessel {

// Copies the open chart alerts (ALERTP2_Flag 0) of FROM chart patient
// ctx.FromChartPatId to INTO chart patient ctx.IntoChartPatId, in FROM order.
// An alert points at the INTO definition whose description equals the FROM
// one ignoring case; without one, and with AddAlerts, the FROM definition is
// added to INTO (with its description in capitals) unless INTO uses its code
// already. Any other alert, and one whose FROM definition is missing (logged
// "*** ALERT DEFINITION NOT FOUND"), points at INTO's "CHKCODE" definition
// (added when INTO has none) and its text gains ", " and the FROM code while
// it stays below 256 characters. For a matched patient (`matched`) an alert
// whose INTO definition the INTO chart patient has open already is a
// duplicate ("*** DUP ALERT"). Providers are translated with MapProvider.
// The caller has checked that both chart patients are set.
void TransferChartAlerts(MergeContext& ctx, bool matched);

// The code of INTO's definition of alerts left to be checked.
inline constexpr const char* kCheckChartAlertCode = "CHKCODE";

// The text of an alert left to be checked: `text` with the FROM definition
// code after ", " (the code alone for an empty text), while that stays below
// 256 characters; `text` as it is otherwise, or for an empty code.
std::string CheckedAlertText(const std::string& text, const std::string& code);

}  // namespace tessel
