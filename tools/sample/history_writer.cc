/*
 * Stores one patient's generated history through a PracticeStore and writes the photo and document
 * files that go with it. Write stamps the patient's keys on the records and adds parents before
 * children, because a child row needs the number that Add returned for its parent. Practice rows
 * carry the patient's practice number, while chart rows carry the separate chart number. Where a
 * practice row and a chart row point at each other, both are added first and the practice row is
 * then updated with the link. The records passed in are changed along the way.
 */
#include "tools/sample/history_writer.h"

#include <cstdio>
#include <filesystem>

#include "platform/util/paths.h"
#include "tools/sample/sample_files.h"

namespace tessel::sample {

namespace {

// A chart note that no longer exists keeps its owner's link this far above
// every real chart note number.
constexpr int64_t kGoneChartNoteOffset = 9000000;
// The same for a chart treatment.
constexpr int64_t kGoneChartTreatmentOffset = 9000000;

// Pads with zeros to at least six digits, so 42 becomes "000042". A longer number keeps all its
// digits, so 1234567 is not cut.
std::string ClaimNumber(long number) {
  char text[32];
  std::snprintf(text, sizeof text, "%06ld", number);
  return text;
}

// Holds references and a pointer but no copies, so the store, folders, keys and claim counter must
// outlive the writer.
class HistoryWriter {
 public:
  HistoryWriter(PracticeStore& store, const PracticeFolders& folders, const PatientKeys& keys, long* lastClaim)
      : store_(store), folders_(folders), keys_(keys), lastClaim_(lastClaim) {}

  void Write(PatientHistory& history) {
    Appointments(history);
    for (Record& visit : history.historyAppointments) {
      visit.Set(col::PHAP_PATID, keys_.patientId);
      store_.Add(visit);
    }
    for (RecallItem& recall : history.recalls) {
      recall.recall.Set(col::PRCL_PATID, keys_.patientId);
      const int64_t recallId = store_.Add(recall.recall);
      for (TxNoteItem& note : recall.notes) {
        note.note.Set(col::TNOT_RCLID, recallId);
        // A recall note belongs to no chart treatment, hence the 0.
        TreatmentNote(note, 0);
      }
    }
    for (NoteItem& note : history.notes) PatientNote(note);
    if (history.medical) {
      history.medical->Set(col::MED_PATID, keys_.patientId);
      store_.Add(*history.medical);
    }
    for (Record& alert : history.chartAlerts) {
      alert.Set(col::ALERTP2_PId, keys_.chartPatientId);
      store_.Add(alert);
    }
    for (ClaimItem& claim : history.claims) Claim(claim);
    for (PlanItem& plan : history.plans) Plan(plan);
    for (Record& charge : history.officeCharges) {
      charge.Set(col::POCH_PATID, keys_.patientId);
      store_.Add(charge);
    }
    for (ChartTreatmentItem& item : history.chartTreatments) {
      item.treatment.Set(col::TREATME2_PId, keys_.chartPatientId);
      // Add runs before Marks is entered, so the marks get the number of the treatment just
      // stored.
      Marks(item.marks, store_.Add(item.treatment));
    }
    for (Record& row : history.perio) {
      row.Set(col::PERIOP2_PID, keys_.chartPatientId);
      store_.Add(row);
    }
    for (Record& detail : history.details) {
      detail.Set(col::DETAIL2_PID, keys_.chartPatientId);
      store_.Add(detail);
    }
    Photos(history);
    Documents(history);
  }

 private:
  void Appointments(PatientHistory& history) {
    int64_t previous = 0;
    for (Record& appointment : history.appointments) {
      appointment.Set(col::PAPT_PATID, keys_.patientId);
      // A link of -1 stands for "the appointment before this one in the list" and is replaced by
      // that row's number, or by 0 for the first. Other link values are stored unchanged, so the
      // order of the list matters.
      if (appointment.Long(col::PAPT_LINK) == -1) appointment.Set(col::PAPT_LINK, previous);
      previous = store_.Add(appointment);
    }
  }

  // Adds a chart note for the owner `ownerId` and returns its number (the
  // owner's link: the gone number for a stale link).
  int64_t ChartNote(ChartNoteLink& link, int64_t ownerId, int64_t chartTreatmentId) {
    // 0 means there is no chart note, and callers then leave the owner's link alone.
    if (!link.note) return 0;
    Record& note = *link.note;
    note.Set(col::NOTES2_PId, keys_.chartPatientId);
    note.Set(col::NOTES2_LTime, chartTreatmentId);
    note.Set(col::NOTES2_VnxId, ownerId);
    const int64_t id = store_.Add(note);
    // The note itself is stored either way; only the returned link is shifted. Note 57 with a
    // stale link gives 9000057.
    return link.staleLink ? kGoneChartNoteOffset + id : id;
  }

  // The two rows refer to each other, so neither can be complete when first added. The patient
  // note goes in first to get its number, the chart note stores that number, and the update then
  // writes the chart note's number back.
  void PatientNote(NoteItem& item) {
    item.note.Set(col::PNOT_PATID, keys_.patientId);
    const int64_t noteId = store_.Add(item.note);
    const int64_t link = ChartNote(item.chart, noteId, 0);
    if (link != 0) {
      item.note.Set(col::PNOT_N2AUTODEC, link);
      store_.Execute("UPDATE %sPATNOTE SET PNOT_N2AUTODEC = ? WHERE PNOT_ID = ?", {link, noteId});
    }
  }

  // The caller must already have set the note's own parent (recall, claim treatment, plan or plan
  // treatment), since only the chart link is filled in here.
  void TreatmentNote(TxNoteItem& item, int64_t chartTreatmentId) {
    const int64_t noteId = store_.Add(item.note);
    const int64_t link = ChartNote(item.chart, noteId, chartTreatmentId);
    if (link != 0) {
      item.note.Set(col::TNOT_N2AUTODEC, link);
      store_.Execute("UPDATE %sTXNOTE SET TNOT_N2AUTODEC = ? WHERE TNOT_ID = ?", {link, noteId});
    }
  }

  void Marks(std::vector<Record>& marks, int64_t chartTreatmentId) {
    for (Record& mark : marks) {
      mark.Set(col::GRAPHP2_PId, keys_.chartPatientId);
      mark.Set(col::GRAPHP2_TxId, chartTreatmentId);
      store_.Add(mark);
    }
  }

  // The chart copy of a claim or plan treatment; its number, or 0 without one.
  int64_t ChartCopy(TreatmentItem& item, int64_t treatmentId) {
    if (!item.chart) return 0;
    item.chart->Set(col::TREATME2_PId, keys_.chartPatientId);
    item.chart->Set(col::TREATME2_VnxId, treatmentId);
    const int64_t chartId = store_.Add(*item.chart);
    // Marks hang on the chart copy, so a treatment without one has its marks skipped.
    Marks(item.marks, chartId);
    return chartId;
  }

  void Claim(ClaimItem& item) {
    // The counter is raised before use and belongs to the caller, so numbering runs on from one
    // call to the next: a counter at 41 gives this claim "000042" and stays at 42.
    const std::string number = ClaimNumber(++*lastClaim_);
    item.claim.Set(col::PCLM_PATID, keys_.patientId);
    item.claim.Set(col::PCLM_CLAIMNO, number);
    const int64_t claimId = store_.Add(item.claim);
    for (Record& note : item.notes) {
      note.Set(col::PNOT_PATID, keys_.patientId);
      note.Set(col::PNOT_PCLMID, claimId);
      store_.Add(note);
    }
    for (TreatmentItem& treatment : item.treatments) {
      treatment.treatment.Set(col::CTRT_PCLMID, claimId);
      // Treatments repeat the claim number as text beside the claim's row number, so both must
      // come from the same claim.
      treatment.treatment.Set(col::CTRT_CLAIMNO, number);
      const int64_t treatmentId = store_.Add(treatment.treatment);
      const int64_t chartId = ChartCopy(treatment, treatmentId);
      if (chartId != 0) {
        // Only the link stored in the treatment is shifted when stale. The notes below still get
        // the real chartId.
        const int64_t link = treatment.staleChartLink ? kGoneChartTreatmentOffset + chartId : chartId;
        treatment.treatment.Set(col::ctrt_t2autodec, link);
        store_.Execute("UPDATE %sCLMTRT SET ctrt_t2autodec = ? WHERE CTRT_ID = ?", {link, treatmentId});
      }
      for (TxNoteItem& note : treatment.notes) {
        note.note.Set(col::TNOT_CTRTID, treatmentId);
        TreatmentNote(note, chartId);
      }
    }
  }

  void Plan(PlanItem& item) {
    item.plan.Set(col::PTXP_PATID, keys_.patientId);
    const int64_t planId = store_.Add(item.plan);
    for (TxNoteItem& note : item.notes) {
      note.note.Set(col::TNOT_PTXPID, planId);
      TreatmentNote(note, 0);
    }
    for (TreatmentItem& treatment : item.treatments) {
      treatment.treatment.Set(col::TTRT_TXPID, planId);
      // Each treatment carries a copy of its plan's text, so the two must be kept equal.
      treatment.treatment.Set(col::TTRT_TEXT, item.plan.Text(col::PTXP_TEXT));
      const int64_t treatmentId = store_.Add(treatment.treatment);
      const int64_t chartId = ChartCopy(treatment, treatmentId);
      if (chartId != 0) {
        const int64_t link = treatment.staleChartLink ? kGoneChartTreatmentOffset + chartId : chartId;
        treatment.treatment.Set(col::ttrt_t2autodec, link);
        store_.Execute("UPDATE %sTXPTRT SET ttrt_t2autodec = ? WHERE TTRT_ID = ?", {link, treatmentId});
      }
      for (TxNoteItem& note : treatment.notes) {
        // Notes on a planned treatment name both the plan and the treatment, whereas notes on the
        // plan itself set only the plan.
        note.note.Set(col::TNOT_PTXPID, planId);
        note.note.Set(col::TNOT_TTRTID, treatmentId);
        TreatmentNote(note, chartId);
      }
    }
  }

  void WriteFile(const std::string& folder, const std::string& name) {
    // Once the store has failed, no more files are written. A failed write is handed to the store
    // as its error, which stops later files too.
    if (!store_.ok()) return;
    std::string error;
    if (!WriteSampleFile(JoinPath(folder, name), KindOfFileName(name), &error)) store_.Fail(error);
  }

  void Photos(PatientHistory& history) {
    for (size_t i = 0; i < history.photos.size(); ++i) {
      FileItem& photo = history.photos[i];
      const std::string id = std::to_string(keys_.patientId);
      // For patient 12 the photos are P12.jpg, P12-2.png, P12-3.png and so on. The extension also
      // decides the kind of file written.
      const std::string name = i == 0 ? "P" + id + ".jpg" : "P" + id + "-" + std::to_string(i + 1) + ".png";
      photo.row.Set(col::PPIC_PATID, keys_.patientId);
      photo.row.Set(col::PPIC_FILENAME, name);
      store_.Add(photo.row);
      // The row is added even when the file is meant to be absent.
      if (photo.fileExists) WriteFile(folders_.photos, name);
    }
  }

  void Documents(PatientHistory& history) {
    const std::string folder = JoinPath(folders_.documents, std::to_string(keys_.patientId));
    bool folderMade = false;
    for (FileItem& document : history.documents) {
      document.row.Set(col::DDOC_PATID, keys_.patientId);
      store_.Add(document.row);
      if (!document.fileExists) continue;
      // The folder is made only when the first document with a file turns up, so a patient without
      // such files gets none.
      if (!folderMade && store_.ok()) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) store_.Fail("cannot create " + folder + ": " + ec.message());
        // Set even after an error, so creation is tried once; WriteFile then skips the files
        // because the store has failed.
        folderMade = true;
      }
      WriteFile(folder, document.row.Text(col::DDOC_FILENAME));
    }
  }

  PracticeStore& store_;
  const PracticeFolders& folders_;
  const PatientKeys& keys_;
  long* lastClaim_;
};

}  // namespace

void WriteHistory(PracticeStore& store, const PracticeFolders& folders, const PatientKeys& keys, long* lastClaim,
                  PatientHistory& history) {
  HistoryWriter(store, folders, keys, lastClaim).Write(history);
}

}  // namespace tessel::sample
