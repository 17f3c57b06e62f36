#pragma once
// Everything a sample practice holds for one patient besides the patient
// row, account and insurance: appointments, recalls, notes, medical history,
// chart alerts, claims, treatment plans, office charges, chart treatments,
// perio charts, chart details, photos and documents. Records are complete
// except for the links that only exist once their owners are written
// (patient, chart patient, claim, plan, treatment and note ids), which the
// history writer fills in.

#include <optional>
#include <string>
#include <vector>

#include "platform/records/record.h"
#include "tools/sample/sample_files.h"

namespace tessel::sample {

// A chart note (NOTES2) that goes with a patient or treatment note.
struct ChartNoteLink {
  std::optional<Record> note;
  // The owner's link names a chart note that is gone; the chart note still
  // points back at its owner.
  bool staleLink = false;
};

// A treatment note (TXNOTE) of a recall, plan, claim treatment or plan
// treatment.
struct TxNoteItem {
  Record note{Kind::TreatmentNote};
  ChartNoteLink chart;
};

// A claim or plan treatment with its chart copy (TREATME2 with its marks).
struct TreatmentItem {
  Record treatment;
  std::optional<Record> chart;
  std::vector<Record> marks;
  std::vector<TxNoteItem> notes;
  // The treatment's link names a chart treatment that is gone; the chart
  // copy still points back at the treatment.
  bool staleChartLink = false;
};

struct ClaimItem {
  Record claim{Kind::Claim};
  std::vector<Record> notes;  // PATNOTE rows of the claim
  std::vector<TreatmentItem> treatments;
};

struct PlanItem {
  Record plan{Kind::TreatmentPlan};
  std::vector<TxNoteItem> notes;
  std::vector<TreatmentItem> treatments;
};

struct RecallItem {
  Record recall{Kind::Recall};
  std::vector<TxNoteItem> notes;
};

struct NoteItem {
  Record note{Kind::PatientNote};
  ChartNoteLink chart;
};

struct ChartTreatmentItem {
  Record treatment{Kind::ChartTreatment};
  std::vector<Record> marks;
};

// A photo or document row and whether its file is on disk.
struct FileItem {
  Record row;
  bool fileExists = true;
};

struct PatientHistory {
  std::vector<Record> appointments;
  std::vector<Record> historyAppointments;
  std::vector<RecallItem> recalls;
  std::vector<NoteItem> notes;
  std::optional<Record> medical;
  std::vector<Record> chartAlerts;
  std::vector<ClaimItem> claims;
  std::vector<PlanItem> plans;
  std::vector<Record> officeCharges;
  std::vector<ChartTreatmentItem> chartTreatments;
  std::vector<Record> perio;
  std::vector<Record> details;
  std::vector<FileItem> photos;  // file names are given when the patient's id is known
  std::vector<FileItem> documents;
};

}  // namespace tessel::sample
