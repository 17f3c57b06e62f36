/*
 * Plants rare records in a patient's history so that a merge meets them. AddFromTransferCases
 * changes a FROM history in place through five steps, which choose by chance and do nothing where
 * the history lacks what they build on. AddTwinTransferCases then reads the finished FROM charges
 * and gives the INTO twin similar ones, so it has to run after the FROM step. Both draw from the
 * caller's generator, which makes the order of the steps part of what a seed produces.
 */
#include "tools/sample/transfer_cases.h"

#include <string>

namespace tessel::sample {

namespace {

// A procedure number no sample practice has.
constexpr int64_t kGoneProcedure = 990001;

// In a LIKE pattern '%' stands for any run of characters and '_' for exactly one. "Late fee 10% of
// balance" therefore matches the lookalike, with '%' covering " percent", and the '_' of "Copy_of
// records" matches a space.
struct WildcardCharge {
  const char* text;
  const char* description;  // holds '%' or '_'
  const char* lookalike;    // what it matches as a LIKE pattern
};
constexpr WildcardCharge kWildcardCharges[] = {
    {"LATE", "Late fee 10% of balance", "Late fee 10 percent of balance"},
    {"COPY", "Copy_of records", "Copy of records"},
};

void EmptyClaims(SampleRandom& rng, PatientHistory* history) {
  if (history->claims.empty()) return;
  // This is a copy, not a reference, because the push_back calls below may move the vector's
  // elements.
  const Record model = history->claims[rng.Below(history->claims.size())].claim;
  if (rng.Percent(6)) {
    ClaimItem empty;  // neither treatments nor notes: not copied, still numbered
    empty.claim = model;
    history->claims.push_back(std::move(empty));
  }
  if (rng.Percent(6)) {
    ClaimItem notesOnly;
    notesOnly.claim = model;
    Record note(Kind::PatientNote);
    note.Set(col::PNOT_TYPE, "CLM");
    note.Set(col::PNOT_DATE, model.Long(col::PCLM_DATE));
    note.Set(col::PNOT_COMMENT, "Claim voided, treatments moved to a new claim");
    note.Set(col::PNOT_DISPTYPE, 'O');
    notesOnly.notes.push_back(note);
    history->claims.push_back(std::move(notesOnly));
  }
}

void StaleLinks(SampleRandom& rng, PatientHistory* history) {
  // A generic lambda serves both claims and plans, which are different types that each hold a list
  // of treatments.
  const auto treatments = [&](auto& owners) {
    for (auto& owner : owners) {
      for (TreatmentItem& treatment : owner.treatments) {
        if (treatment.chart && rng.Percent(4)) treatment.staleChartLink = true;
        for (TxNoteItem& note : treatment.notes) {
          if (note.chart.note && rng.Percent(25)) note.chart.staleLink = true;
        }
      }
    }
  };
  treatments(history->claims);
  treatments(history->plans);
}

void EmptyPlan(SampleRandom& rng, PatientHistory* history) {
  if (history->plans.empty() || !rng.Percent(10)) return;
  PlanItem empty;
  // Just the plan record is copied; the new item's treatment list stays empty.
  empty.plan = history->plans.front().plan;
  empty.plan.Set(col::PTXP_TEXT, "VOID");
  history->plans.push_back(std::move(empty));
}

void GoneProcedures(SampleRandom& rng, PatientHistory* history) {
  for (ChartTreatmentItem& item : history->chartTreatments) {
    if (rng.Percent(3)) item.treatment.Set(col::TREATME2_CodeId, kGoneProcedure);
  }
}

void WildcardCharges(SampleRandom& rng, PatientHistory* history) {
  if (history->historyAppointments.empty() || !rng.Percent(5)) return;
  const WildcardCharge& kind = kWildcardCharges[rng.Below(std::size(kWildcardCharges))];
  Record charge(Kind::OfficeCharge);
  // The charge falls on the day of the last entry in historyAppointments, so that list must be
  // filled beforehand.
  charge.Set(col::POCH_DATE, history->historyAppointments.back().Long(col::PHAP_DATE));
  charge.Set(col::POCH_TEXT, kind.text);
  charge.Set(col::POCH_DESCRIP, kind.description);
  charge.Set(col::POCH_FLAG, 'Y');
  charge.Set(col::POCH_AMOUNT, 1500);
  history->officeCharges.push_back(charge);
}

}  // namespace

void AddFromTransferCases(SampleRandom& rng, PatientHistory* history) {
  EmptyClaims(rng, history);
  StaleLinks(rng, history);
  EmptyPlan(rng, history);
  GoneProcedures(rng, history);
  WildcardCharges(rng, history);
}

void AddTwinTransferCases(SampleRandom& rng, const PatientHistory& from, PatientHistory* into) {
  for (const Record& charge : from.officeCharges) {
    for (const WildcardCharge& kind : kWildcardCharges) {
      // The chance is drawn only after the description matches, so ordinary charges use up no
      // random numbers.
      if (charge.Text(col::POCH_DESCRIP) != kind.description || !rng.Percent(70)) continue;
      Record lookalike = charge;
      lookalike.SetId(0);
      lookalike.Set(col::POCH_DESCRIP, kind.lookalike);
      into->officeCharges.push_back(lookalike);
    }
  }
}

}  // namespace tessel::sample
