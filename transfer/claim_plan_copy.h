#pragma once
// The steps that the claims and the treatment plans of a moved patient share:
// each claim or plan (the "owner") with its notes, its treatments with their
// notes, and the chart copies of the treatments and of their notes. What
// tells the two apart is data (TreatmentGroup), so both go through one code
// path.
//
// Claim treatments (CLMTRT) and plan treatments (TXPTRT) have one layout,
// and claims (PATCLM) and plans (PATTXP) agree on their first six columns:
// the shared steps address those columns by position (trt::, owner::).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "context/merge_context.h"

namespace tessel {

namespace trt {
inline constexpr size_t kOwnerText = col::CTRT_CLAIMNO;  // the claim's number / the plan's leading text
inline constexpr size_t kProducer = col::CTRT_PRODUCER;  // two characters, no type letter
inline constexpr size_t kFullProducer = col::CTRT_FULLPROD;
inline constexpr size_t kDate = col::CTRT_DATE;
inline constexpr size_t kStatus = col::CTRT_STATUS;
inline constexpr size_t kCode = col::CTRT_CODE;
inline constexpr size_t kTooth = col::CTRT_TOOTH;
inline constexpr size_t kSurface = col::CTRT_SURFACE;
inline constexpr size_t kFirstField = col::CTRT_FIELD1;  // the five fields a claim clears
inline constexpr size_t kLastField = col::CTRT_FIELD5;
inline constexpr size_t kDeleteDate = col::CTRT_DEL_DATE;
inline constexpr size_t kChartLink = col::ctrt_t2autodec;
static_assert(kOwnerText == col::TTRT_TEXT && kProducer == col::TTRT_PRODUCER && kFullProducer == col::TTRT_FULLPROD &&
                  kDate == col::TTRT_DATE && kStatus == col::TTRT_STATUS && kCode == col::TTRT_CODE &&
                  kTooth == col::TTRT_TOOTH && kSurface == col::TTRT_SURFACE && kFirstField == col::TTRT_FIELD1 &&
                  kLastField == col::TTRT_FIELD5 && kDeleteDate == col::TTRT_DEL_DATE &&
                  kChartLink == col::ttrt_t2autodec,
              "claim and plan treatments share one layout");
}  // namespace trt

namespace owner {
inline constexpr size_t kText = col::PCLM_CLAIMNO;  // the claim number / the plan's leading text
inline constexpr size_t kMark = col::PCLM_TYPE;     // the claim's type / the plan's kind (logged)
inline constexpr size_t kDate = col::PCLM_DATE;     // logged
inline constexpr size_t kProducer = col::PCLM_PRODUCER;
static_assert(kText == col::PTXP_TEXT && kMark == col::PTXP_KIND && kDate == col::PTXP_DATE &&
                  kProducer == col::PTXP_PRODUCER,
              "claims and plans agree on their first columns");
}  // namespace owner

// The treatment table whose copies point at their chart copy.
struct ChartLinkColumn {
  const char* table;   // CLMTRT / TXPTRT, for log lines
  const char* update;  // sets the link (first value) of one treatment (second value)
  const char* column;  // for the line of a failed update
};

// What the claims and the plans of a patient are and how they differ.
struct TreatmentGroup {
  // The owners (claims or plans) of the patient.
  Kind ownerKind;
  Link ownerLink;
  RecordList& intoOwners;
  RecordList& fromOwners;
  size_t ownerAmount;          // cents, logged with a duplicate
  const char* ownerDuplicate;  // "*** DUP CLM : " / "*** DUP PROP : "
  const char* ownerTag;        // "CLM" / "PROP", naming the owner of a note left out
  // Gives a copied owner what is its own in INTO (a claim's number); false
  // leaves the owner out.
  std::function<bool(Record& owner)> prepareOwner;

  // The owners' notes, filed under `ownerNoteOwners`.
  Link ownerNotesLink;
  RecordList& intoOwnerNotes;
  RecordList& fromOwnerNotes;
  void (*copyNote)(Record& into, const Record& from);
  void (*freeNoteTexts)(Record& into, Record& from);
  std::vector<const RecordList*> ownerNoteOwners;

  // The owners' treatments.
  Link treatmentLink;
  RecordList& intoTreatments;
  RecordList& fromTreatments;
  const char* treatmentDuplicateSql;  // lookup:: text, values as in TreatmentDuplicateValues
  const char* treatmentDuplicate;     // "*** DUP TRT : " / "*** DUP TTRT : "
  // A claim treatment whose status does not begin with 'P' loses its five fields.
  bool clearFieldsUnlessPending;
  ChartLinkColumn chartLink;

  // The treatments' notes (TXNOTE), filed under `treatmentNoteOwners`.
  Link treatmentNotesLink;
  std::vector<const RecordList*> treatmentNoteOwners;
};

// Copies the owners of `group` of the FROM patient current in FromPersInfo
// to the INTO patient current in IntoPersInfo, as claims and plans are copied:
//  - for a matched patient (`matched`) each active treatment that INTO has
//    already for the patient is logged (group.treatmentDuplicate) and left
//    out, and an owner whose treatments are all left out or deleted (also one
//    without treatments) is logged (group.ownerDuplicate) and not copied;
//  - an owner gets its producer code mapped (MapCode without type letter) and
//    goes through group.prepareOwner; it is copied when it has a treatment or
//    a note, with its notes;
//  - each active treatment follows it with the owner's text and producer,
//    its full producer code mapped (MapCode with type letter), and its notes;
//    under TIER 3 its chart copy (LinkChartTreatment) and the chart copies of
//    its notes;
//  - an owner that cannot be written takes its notes and treatments with it.
// Every list the steps use is empty afterwards. Does nothing when either
// patient list has no current record.
void TransferTreatmentGroup(MergeContext& ctx, bool matched, const TreatmentGroup& group);

// The chart copy of an INTO claim or plan treatment `intoTreatmentId` whose
// FROM treatment links to FROM chart treatment `chartLink`: a new INTO chart
// treatment (IntoChartTreatment) with its chart marks, which the INTO
// treatment then links to. Returns its number; 0 when a chart id or the link
// is 0, when FROM has no such chart treatment of the patient's own FROM chart
// patient (logged: "*** NO CHART TREATMENT : <table> <FROM treatment> LINKS TO
// <link>") or when it cannot be written.
int64_t LinkChartTreatment(MergeContext& ctx, const ChartLinkColumn& column, int64_t fromTreatmentId,
                           int64_t chartLink, int64_t intoTreatmentId);

}  // namespace tessel
