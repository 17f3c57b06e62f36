#pragma once
// The INTO lookups of the claim, plan, office-charge, chart and perio
// transfers: their duplicate tests, the claim counter and the procedure
// map. Each one seeks an index of INTO, so a merge does not slow down as INTO
// grows (tests/merge/lookup_plans_test.cc reads SQLite's plans of them all).
// "%s" stands before every table, "?" for every value.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/db/gen_db.h"

namespace tessel::lookup {

// The active perio rows of a chart patient, oldest first: a perio row
// repeats the first of the same day and tooth.
inline constexpr const char* kPerioRowsOnFile =
    "SELECT PERIOP2_AutoDec, PERIOP2_Day, PERIOP2_Tooth FROM %sPERIOP2 where PERIOP2_PID = ? "
    "AND PERIOP2_Status = 0 ORDER BY PERIOP2_AutoDec";

// An active claim / plan treatment of the patient on the same date with the
// same procedure code, first status character, tooth and surface.
inline constexpr const char* kClaimTreatmentDuplicate =
    "SELECT ctrt_id from %sCLMTRT, %sPATCLM WHERE PCLM_PATID = ? and PCLM_ID = CTRT_PCLMID AND CTRT_DATE = ? AND "
    "CTRT_CODE = ? AND SUBSTRING(CTRT_STATUS,1,1) = ? AND CTRT_TOOTH = ? AND CTRT_SURFACE = ? AND CTRT_DEL_DATE = 0 "
    "ORDER BY ctrt_id";
inline constexpr const char* kPlanTreatmentDuplicate =
    "SELECT ttrt_id from %sTXPTRT, %sPATTXP WHERE PTXP_PATID = ? and PTXP_ID = TTRT_TXPID AND TTRT_DATE = ? AND "
    "TTRT_CODE = ? AND SUBSTRING(TTRT_STATUS,1,1) = ? AND TTRT_TOOTH = ? AND TTRT_SURFACE = ? AND TTRT_DEL_DATE = 0 "
    "ORDER BY ttrt_id";

// A charted treatment (status 3) of the chart patient on the same days, with
// the same procedure, site, surface and deleted flag.
inline constexpr const char* kChartTreatmentDuplicate =
    "SELECT TREATME2_AUTODEC FROM %sTREATME2 WHERE TREATME2_PId = ? and TREATME2_Status  = 3 AND "
    "TREATME2_Days = ? AND TREATME2_CodeId = ? and TREATME2_Site = ? and TREATME2_Surface = ? and "
    "TREATME2_Deleted = ? ORDER BY TREATME2_AUTODEC";

// An office charge of the patient on the same date with the same description,
// compared as written: '%', '_' and '\' in it stand for themselves.
inline constexpr const char* kOfficeChargeDuplicate =
    "SELECT poch_id from %sPATOCH WHERE POCH_PATID = ? and POCH_DATE = ? AND POCH_DESCRIP = ? ORDER BY poch_id";

// The claim counter, and the claim numbers INTO claims carry from one
// number to another (six-digit numbers order as their texts do).
inline constexpr const char* kClaimCounter = "SELECT SYS_LAST_CLMNO FROM %sSYSPARM WHERE SYS_ID = 1";
inline constexpr const char* kClaimNumbersInUse =
    "SELECT PCLM_CLAIMNO FROM %sPATCLM WHERE PCLM_CLAIMNO BETWEEN ? AND ? ORDER BY PCLM_CLAIMNO";
// The chart numbers INTO patients (deleted ones too) carry from one number to
// another.
inline constexpr const char* kChartNumbersInUse =
    "SELECT PAT_CHARTNO FROM %sPATIENT WHERE PAT_CHARTNO BETWEEN ? AND ? ORDER BY PAT_CHARTNO";

// INTO's chair of a number.
inline constexpr const char* kIntoChair = "SELECT CHR_IDNO FROM %sCHAIR WHERE CHR_IDNO = ? ORDER BY CHR_IDNO";

// The INTO procedure of the same code, category, zone and type; of the same code.
inline constexpr const char* kProcedureByClass =
    "SELECT Procedu2_AutoDec FROM %sPROCEDU2 where Procedu2_Code = ? and Procedu2_Category=? and "
    "Procedu2_Zone=? and Procedu2_Type=? ORDER BY Procedu2_AutoDec";
inline constexpr const char* kProcedureByCode =
    "SELECT Procedu2_AutoDec FROM %sPROCEDU2 where Procedu2_Code = ? ORDER BY Procedu2_AutoDec";

struct Named {
  const char* name;
  const char* sql;
};
// Every lookup above, by name.
std::span<const Named> All();

// Column 1 of the first row that `sql` (prefixed for `db`) gives on `cursor`;
// nothing when there is no row or the query cannot run.
std::optional<int64_t> FirstLong(GenDB& db, int cursor, std::string_view sql, const SqlParams& params);

}  // namespace tessel::lookup
