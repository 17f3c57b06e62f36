#pragma once
// The statements of the two repair passes. Each one seeks an index, so a pass
// does not slow down as INTO grows (tests/repair/repair_sql_test.cc reads
// SQLite's plans of them all). "%s" stands before every table, "?" for every
// value.

namespace tessel::repair_sql {

// INTO: the patients an earlier merge added for a FROM patient (its trace).
inline constexpr const char* kTracedPatients = "SELECT PAT_ID FROM %sPATIENT where PAT_OLDHSCNUM = ? ORDER BY PAT_ID";
// The chart notes behind the INTO patient's notes: NOTES2_AutoDec, NOTES2_PId.
inline constexpr const char* kPatientChartNotes =
    "SELECT DISTINCT NOTES2_AutoDec,NOTES2_PId FROM %sPATNOTE,%sNOTES2 WHERE PNOT_PATID = ? AND "
    "PNOT_N2AUTODEC = NOTES2_AutoDec ORDER BY NOTES2_AutoDec";
inline constexpr const char* kMoveChartNote = "UPDATE %sNOTES2 SET NOTES2_PId = ? WHERE NOTES2_AutoDec = ?";
// FROM: the open chart alerts of a chart patient: time, text, and the code
// and description of their definition.
inline constexpr const char* kFromChartAlerts =
    "SELECT a.ALERTP2_Time, a.ALERTP2_Text, d.ALERTD2_Code, d.ALERTD2_Description FROM %sALERTP2 a LEFT JOIN "
    "%sALERTD2 d ON d.ALERTD2_AutoDec = a.ALERTP2_AId where a.ALERTP2_PID = ? and a.ALERTP2_Flag = 0 ORDER BY "
    "a.ALERTP2_AutoDec";
// INTO: the chart alerts of a chart patient made at one time, beyond an id:
// id, text, and the code and description of their definition.
inline constexpr const char* kIntoChartAlertsAt =
    "SELECT a.ALERTP2_AutoDec, a.ALERTP2_Text, d.ALERTD2_Code, d.ALERTD2_Description FROM %sALERTP2 a LEFT JOIN "
    "%sALERTD2 d ON d.ALERTD2_AutoDec = a.ALERTP2_AId where a.ALERTP2_PID = ? and a.ALERTP2_Time = ? and "
    "a.ALERTP2_AutoDec > ? ORDER BY a.ALERTP2_AutoDec";
inline constexpr const char* kMoveChartAlert = "UPDATE %sALERTP2 SET ALERTP2_PID = ? WHERE ALERTP2_AutoDec = ?";
inline constexpr const char* kChartTreatment = "SELECT * FROM %sTREATME2 WHERE TREATME2_AutoDec = ?";
inline constexpr const char* kMoveChartTreatment = "UPDATE %sTREATME2 SET TREATME2_PID = ? WHERE TREATME2_AutoDec = ?";
// The marks and notes of a chart treatment (second value) not yet under the
// chart patient (first and third value).
inline constexpr const char* kMoveTreatmentMarks =
    "UPDATE %sGRAPHP2 SET GRAPHP2_PId = ? WHERE GRAPHP2_TxId = ? AND GRAPHP2_PId <> ?";
inline constexpr const char* kMoveTreatmentNotes =
    "UPDATE %sNOTES2 SET NOTES2_PId = ? WHERE NOTES2_LTime = ? AND NOTES2_PId <> ?";

// Every statement above, for the plan test.
inline constexpr const char* kAll[] = {
    kTracedPatients,  kPatientChartNotes,  kMoveChartNote,       kFromChartAlerts,    kIntoChartAlertsAt,
    kMoveChartAlert,  kChartTreatment,     kMoveChartTreatment,  kMoveTreatmentMarks, kMoveTreatmentNotes,
};

}  // namespace tessel::repair_sql
