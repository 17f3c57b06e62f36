#pragma once
// Writes one patient's history into a sample practice: every record with
// its links filled in (patient, chart patient, claim, plan, treatment and
// note ids, both ways where the practice links both ways), the claim
// numbers from the practice's counter, and the photo and document files
// that the rows name.

#include <cstdint>
#include <string>

#include "tools/sample/patient_history.h"
#include "tools/sample/practice_store.h"

namespace tessel::sample {

struct PracticeFolders {
  std::string photos;     // the shared photo folder
  std::string documents;  // the document folder; one sub-folder per patient id
};

struct PatientKeys {
  int64_t patientId = 0;
  int64_t chartPatientId = 0;
};

// Writes `history` for the patient `keys`; *lastClaim is the practice's claim
// counter, advanced by one per claim. The history's records get their ids
// and links (the caller may copy from them afterwards). Failures are kept in
// `store`.
void WriteHistory(PracticeStore& store, const PracticeFolders& folders, const PatientKeys& keys, long* lastClaim,
                  PatientHistory& history);

}  // namespace tessel::sample
