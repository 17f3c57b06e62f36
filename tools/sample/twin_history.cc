#include "tools/sample/twin_history.h"

#include <algorithm>

#include "platform/util/text.h"
#include "tools/sample/practice_codes.h"

namespace tessel::sample {

namespace {

// Translates FROM codes and ids into INTO's. An id is first turned into an index into FROM's code
// lists, the definition there is matched against INTO's list, and the index found picks the INTO
// id. This relies on the id lists running parallel to the code lists. The class keeps references,
// so both PracticeRefs must outlive it.
class Translator {
 public:
  Translator(const PracticeRefs& from, const PracticeRefs& into) : from_(from), into_(into) {}

  // The INTO producer (full code) of a FROM one, "" when INTO has none yet.
  std::string Producer(const std::string& fromCode) const {
    const std::string mapped = MapProducer(fromCode.c_str());
    return into_.ProducerIndex(mapped) >= 0 ? mapped : "";
  }

  // The INTO producer of a FROM one, or INTO's first producer of the same
  // type when INTO has no counterpart yet.
  std::string ProducerOrLocal(const std::string& fromCode) const {
    const std::string mapped = Producer(fromCode);
    // An empty code returns here, before the loop below reads its first letter.
    if (!mapped.empty() || fromCode.empty()) return mapped;
    for (const ProducerDef& def : into_.codes->producers) {
      // The first letter is the type: an "H07" without a counterpart gets the first INTO producer
      // whose code begins with H.
      if (def.code[0] == fromCode[0]) return def.code;
    }
    // Reached when INTO has no producer of that type; the producer list must not be empty.
    return into_.codes->producers.front().code;
  }

  // The same for a two-digit dentist code without its type letter.
  std::string Dentist(const std::string& fromCode) const { return ProducerOrLocal("D" + fromCode).substr(1); }

  // INTO's chart provider for a FROM one; INTO's first dentist's when the
  // FROM producer has no INTO counterpart yet.
  int64_t Provider(int64_t fromId) const {
    const int index = from_.ProviderIndex(fromId);
    if (index >= 0) {
      const int intoIndex = into_.ProducerIndex(Producer(from_.codes->producers[static_cast<size_t>(index)].code));
      // An id of 0 counts as having no chart provider, so such a producer also falls through to
      // the first provider.
      if (intoIndex >= 0 && into_.providerIds[static_cast<size_t>(intoIndex)] != 0) {
        return into_.providerIds[static_cast<size_t>(intoIndex)];
      }
    }
    return into_.providerIds.front();
  }

  // INTO's procedure of the same code and classification, else the first of
  // that code; 0 when INTO lacks the code.
  int64_t Procedure(int64_t fromId) const {
    const int index = from_.ProcedureIndex(fromId);
    if (index < 0) return 0;
    const ProcedureDef& def = from_.codes->procedures[static_cast<size_t>(index)];
    int64_t sameCode = 0;
    for (size_t i = 0; i < into_.codes->procedures.size(); ++i) {
      const ProcedureDef& candidate = into_.codes->procedures[i];
      // The string_view makes this a comparison of the text rather than of pointers.
      if (std::string_view(candidate.code) != def.code) continue;
      if (candidate.category == def.category && candidate.zone == def.zone && candidate.type == def.type) {
        return into_.procedureIds[i];
      }
      // Remembers the first procedure that shares just the code, while the search goes on for one
      // that also agrees in category, zone and type. An exact match further down the list still
      // wins.
      if (sameCode == 0) sameCode = into_.procedureIds[i];
    }
    return sameCode;
  }

  // INTO's chart alert definition with the same description ignoring case.
  int64_t ChartAlert(int64_t fromId) const {
    const int index = from_.ChartAlertIndex(fromId);
    if (index < 0) return 0;
    const char* desc = from_.codes->chartAlerts[static_cast<size_t>(index)].desc;
    for (size_t i = 0; i < into_.codes->chartAlerts.size(); ++i) {
      if (EqualsIgnoreCaseAscii(into_.codes->chartAlerts[i].desc, desc)) return into_.chartAlertIds[i];
    }
    return 0;
  }

  // INTO's recall code of the same kind whose code starts the FROM one or is
  // started by it.
  std::string RecallCode(const std::string& fromCode) const {
    for (const RecallCodeDef& def : from_.codes->recallCodes) {
      if (fromCode != def.code) continue;
      for (const RecallCodeDef& candidate : into_.codes->recallCodes) {
        const std::string_view code = candidate.code;
        // Either code may be the longer one: "AB" and "ABC" match in both directions, provided
        // both kinds agree as well.
        const bool prefix = fromCode.rfind(code, 0) == 0 || code.rfind(fromCode, 0) == 0;
        if (candidate.kind1 == def.kind1 && candidate.kind2 == def.kind2 && prefix) return candidate.code;
      }
    }
    return "";
  }

  // INTO's alert code of the same meaning (same description, or same code
  // with one description beginning the other).
  std::string AlertCode(const std::string& fromCode) const {
    for (const AlertDef& def : from_.codes->alerts) {
      if (fromCode != def.code) continue;
      for (const AlertDef& candidate : into_.codes->alerts) {
        const bool sameText = EqualsIgnoreCaseAscii(candidate.desc, def.desc);
        // An equal code is not enough, since the two practices may use it for different things;
        // one description must also begin the other. The first INTO alert that passes either test
        // is taken.
        const bool sameCode =
            EqualsIgnoreCaseAscii(candidate.code, def.code) &&
            (StartsWithIgnoreCase(candidate.desc, def.desc) || StartsWithIgnoreCase(def.desc, candidate.desc));
        if (sameText || sameCode) return candidate.code;
      }
    }
    return "";
  }

 private:
  const PracticeRefs& from_;
  const PracticeRefs& into_;
};

// A copy of `row` without its id and owner links, to be written anew.
Record Fresh(const Record& row) {
  Record copy = row;
  copy.SetId(0);
  return copy;
}

void ShareAppointments(SampleRandom& rng, const Translator& to, const PatientHistory& from, PatientHistory* into) {
  for (const Record& appointment : from.appointments) {
    // Only booked appointments after the sample's today that are not excluded qualify. The chance
    // comes last in the condition, so the others use up no random number.
    if (appointment.Long(col::PAPT_DATE) <= kSampleToday || appointment.Char(col::PAPT_STATUS) != 'B' ||
        appointment.Long(col::PAPT_EXCLUDE) != 0 || !rng.Percent(35)) {
      continue;
    }
    const std::string producer = to.Producer(appointment.Text(col::PAPT_PRODUCER));
    if (producer.empty()) continue;
    Record copy = Fresh(appointment);
    copy.Set(col::PAPT_PRODUCER, producer);
    // In the chair the FROM chair maps to, the two bookings clash; in another
    // chair INTO simply has the patient booked at that time already.
    const int chair = MapChair(static_cast<int>(appointment.Long(col::PAPT_CHAIR)));
    // Half of the copies keep the mapped chair. The others go to chair 1, or to chair 2 when the
    // mapped chair is 1: a mapped 3 gives 3 or 1, a mapped 1 gives 1 or 2.
    copy.Set(col::PAPT_CHAIR, rng.Percent(50) ? chair : chair == 1 ? 2 : 1);
    copy.Set(col::PAPT_LINK, 0);
    into->appointments.push_back(copy);
  }
}

void ShareRecalls(SampleRandom& rng, const Translator& to, const PatientHistory& from, PatientHistory* into) {
  for (const RecallItem& recall : from.recalls) {
    if (!rng.Percent(40)) continue;
    const std::string producer = to.Producer(recall.recall.Text(col::PRCL_PRODUCER));
    const std::string code = to.RecallCode(recall.recall.Text(col::PRCL_CODE));
    // Both the producer and the recall code need an INTO counterpart. The chance was drawn before
    // this, so a recall dropped here has still used a random number.
    if (producer.empty() || code.empty()) continue;
    RecallItem copy;
    copy.recall = Fresh(recall.recall);
    copy.recall.Set(col::PRCL_CODE, code);
    copy.recall.Set(col::PRCL_PRODUCER, producer);
    into->recalls.push_back(std::move(copy));
  }
}

void ShareNotes(SampleRandom& rng, const PatientHistory& from, PatientHistory* into) {
  for (const NoteItem& note : from.notes) {
    // Notes without text are passed over before the chance is drawn.
    if (note.note.Text(col::PNOT_COMMENT).empty() || !rng.Percent(25)) continue;
    NoteItem copy;
    copy.note = Fresh(note.note);
    copy.note.Set(col::PNOT_N2AUTODEC, 0);
    // The other office typed it in capitals now and then: still the same note.
    if (rng.Percent(50)) copy.note.Set(col::PNOT_COMMENT, UpperAsciiAZ(note.note.Text(col::PNOT_COMMENT)));
    into->notes.push_back(std::move(copy));
  }
}

void ShareMedical(SampleRandom& rng, const Translator& to, const PracticeRefs& intoRefs, const PatientHistory& from,
                  PatientHistory* into) {
  if (!from.medical || !rng.Percent(70)) return;
  const int slots[] = {col::MED_CODE1, col::MED_CODE2, col::MED_CODE3, col::MED_CODE4, col::MED_CODE5};
  // Starting from FROM's record carries over its other fields; the five code slots are all
  // overwritten at the end.
  Record medical = Fresh(*from.medical);
  std::vector<std::string> codes;
  for (int slot : slots) {
    const std::string code = to.AlertCode(from.medical->TextAt(static_cast<size_t>(slot)));
    // Codes unknown to INTO drop out, and each of the rest is kept with a chance of 60 percent, so
    // INTO often knows just some of the patient's alerts.
    if (!code.empty() && rng.Percent(60)) codes.push_back(code);
  }
  // Now and then INTO's history is full already: all five slots taken.
  const auto& alerts = intoRefs.codes->alerts;
  // Usually the target is the number of codes kept, or one more in 30 percent of cases, so that
  // INTO may hold an alert FROM lacks. With five kept it can be six, but the last loop writes no
  // more than five.
  const size_t wanted = rng.Percent(15) ? 5 : codes.size() + (rng.Percent(30) ? 1 : 0);
  // Starts at a random alert and wraps around: with 9 alerts and a start at 7 it tries 7, 8, 0, 1
  // and so on, skipping codes already chosen. The second bound ends the loop when INTO has fewer
  // alerts than wanted, and at once when it has none.
  for (size_t i = rng.Below(alerts.size()); codes.size() < wanted && codes.size() < alerts.size(); ++i) {
    const std::string code = alerts[i % alerts.size()].code;
    if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
  }
  // Slots without a code are blanked, otherwise FROM's untranslated codes would remain from the
  // copied record.
  for (size_t i = 0; i < 5; ++i) medical.SetAt(static_cast<size_t>(slots[i]), i < codes.size() ? codes[i] : "");
  into->medical = medical;
}

void ShareChartAlerts(SampleRandom& rng, const Translator& to, const PatientHistory& from, PatientHistory* into) {
  for (const Record& alert : from.chartAlerts) {
    // Alerts with a nonzero flag are not shared.
    if (alert.Long(col::ALERTP2_Flag) != 0 || !rng.Percent(40)) continue;
    const int64_t definition = to.ChartAlert(alert.Long(col::ALERTP2_AId));
    // Without a matching definition in INTO the alert is dropped, whereas a missing provider is
    // replaced by INTO's first one.
    if (definition == 0) continue;
    Record copy = Fresh(alert);
    copy.Set(col::ALERTP2_AId, definition);
    copy.Set(col::ALERTP2_ProvId, to.Provider(alert.Long(col::ALERTP2_ProvId)));
    into->chartAlerts.push_back(copy);
  }
}

TreatmentItem ShareTreatment(const Translator& to, const TreatmentItem& from, bool claim) {
  TreatmentItem copy;
  copy.treatment = Fresh(from.treatment);
  if (claim) {
    copy.treatment.Set(col::ctrt_t2autodec, 0);
    copy.treatment.Set(col::CTRT_FULLPROD, to.ProducerOrLocal(from.treatment.Text(col::CTRT_FULLPROD)));
    copy.treatment.Set(col::CTRT_PRODUCER, to.Dentist(from.treatment.Text(col::CTRT_PRODUCER)));
  } else {
    copy.treatment.Set(col::ttrt_t2autodec, 0);
    copy.treatment.Set(col::TTRT_FULLPROD, to.ProducerOrLocal(from.treatment.Text(col::TTRT_FULLPROD)));
    copy.treatment.Set(col::TTRT_PRODUCER, to.Dentist(from.treatment.Text(col::TTRT_PRODUCER)));
  }
  return copy;
}

void ShareClaims(SampleRandom& rng, const Translator& to, const PatientHistory& from, PatientHistory* into) {
  for (const ClaimItem& claim : from.claims) {
    // One roll settles both questions: 0 to 24 shares the whole claim, 25 to 34 just its first
    // treatment, and 35 or more nothing. Claims without treatments are skipped too, after the
    // roll.
    const int roll = static_cast<int>(rng.Below(100));
    if (roll >= 35 || claim.treatments.empty()) continue;
    const bool whole = roll < 25;  // else only its first treatment: a partly known claim
    ClaimItem copy;
    copy.claim = Fresh(claim.claim);
    copy.claim.Set(col::PCLM_PRODUCER, to.Dentist(claim.claim.Text(col::PCLM_PRODUCER)));
    for (const TreatmentItem& treatment : claim.treatments) {
      copy.treatments.push_back(ShareTreatment(to, treatment, true));
      if (!whole) break;
    }
    into->claims.push_back(std::move(copy));
  }
}

void SharePlans(SampleRandom& rng, const Translator& to, const PatientHistory& from, PatientHistory* into) {
  for (const PlanItem& plan : from.plans) {
    // Unlike claims, a shared plan always keeps all its treatments, and a plan without any uses up
    // no random number.
    if (plan.treatments.empty() || !rng.Percent(30)) continue;
    PlanItem copy;
    copy.plan = Fresh(plan.plan);
    copy.plan.Set(col::PTXP_PRODUCER, to.Dentist(plan.plan.Text(col::PTXP_PRODUCER)));
    for (const TreatmentItem& treatment : plan.treatments)
      copy.treatments.push_back(ShareTreatment(to, treatment, false));
    into->plans.push_back(std::move(copy));
  }
}

void ShareOfficeCharges(SampleRandom& rng, const Translator& to, const PatientHistory& from, PatientHistory* into) {
  for (const Record& charge : from.officeCharges) {
    if (!rng.Percent(50)) continue;
    Record copy = Fresh(charge);
    copy.Set(col::POCH_PRODUCER, to.Dentist(charge.Text(col::POCH_PRODUCER)));
    into->officeCharges.push_back(copy);
  }
}

void ShareChartTreatments(SampleRandom& rng, const Translator& to, const PatientHistory& from, PatientHistory* into) {
  for (const ChartTreatmentItem& item : from.chartTreatments) {
    // Chart treatments with a status other than 3 are not shared.
    if (item.treatment.Long(col::TREATME2_Status) != 3 || !rng.Percent(40)) continue;
    const int64_t procedure = to.Procedure(item.treatment.Long(col::TREATME2_CodeId));
    // A treatment whose procedure FROM itself does not know, such as one changed by
    // GoneProcedures, also ends here, since Procedure returns 0 for it.
    if (procedure == 0) continue;
    ChartTreatmentItem copy;
    copy.treatment = Fresh(item.treatment);
    copy.treatment.Set(col::TREATME2_CodeId, procedure);
    copy.treatment.Set(col::TREATME2_ProvId, to.Provider(item.treatment.Long(col::TREATME2_ProvId)));
    // Marks are rows of their own, so their ids are cleared as well.
    for (const Record& mark : item.marks) copy.marks.push_back(Fresh(mark));
    into->chartTreatments.push_back(std::move(copy));
  }
}

void SharePerio(SampleRandom& rng, const Translator& to, const PatientHistory& from, PatientHistory* into) {
  // One draw decides for the whole set of perio rows, not row by row.
  if (from.perio.empty() || !rng.Percent(50)) return;
  long latest = 0;
  for (const Record& row : from.perio) latest = std::max(latest, static_cast<long>(row.Long(col::PERIOP2_Day)));
  for (const Record& row : from.perio) {
    // Just the rows of the most recent day with status 0 are copied. If that day has none, nothing
    // is shared; an earlier day is not used instead.
    if (row.Long(col::PERIOP2_Day) != latest || row.Long(col::PERIOP2_Status) != 0) continue;
    Record copy = Fresh(row);
    copy.Set(col::PERIOP2_ProvId, to.Provider(row.Long(col::PERIOP2_ProvId)));
    into->perio.push_back(copy);
  }
}

void ShareDocumentNames(SampleRandom& rng, const PracticeRefs& intoRefs, const PatientHistory& from,
                        PatientHistory* into) {
  for (const FileItem& document : from.documents) {
    if (!rng.Percent(50)) continue;
    const std::string& name = document.row.Text(col::DDOC_FILENAME);
    // The search also covers copies added earlier in this loop, so two FROM documents with the
    // same name give INTO one at most.
    const bool taken = std::any_of(into->documents.begin(), into->documents.end(),
                                   [&](const FileItem& item) { return item.row.Text(col::DDOC_FILENAME) == name; });
    if (taken) continue;
    FileItem copy;
    copy.row = Fresh(document.row);
    // FROM's tab id means nothing in INTO, so the copy goes under INTO's first tab; tabIds must
    // not be empty.
    copy.row.Set(col::DDOC_TABID, intoRefs.tabIds.front());
    copy.row.Set(col::DDOC_ISDELETED, 0);
    into->documents.push_back(std::move(copy));
  }
}

}  // namespace

// Call this once per twin, after the FROM history is complete. Lists in `into` are added to, so a
// second call would add further copies, while a shared medical record replaces the one already
// there.
void AddSharedHistory(SampleRandom& rng, const PatientHistory& from, const PracticeRefs& fromRefs,
                      const PracticeRefs& intoRefs, PatientHistory* into) {
  const Translator to(fromRefs, intoRefs);
  ShareAppointments(rng, to, from, into);
  ShareRecalls(rng, to, from, into);
  ShareNotes(rng, from, into);
  ShareMedical(rng, to, intoRefs, from, into);
  ShareChartAlerts(rng, to, from, into);
  ShareClaims(rng, to, from, into);
  SharePlans(rng, to, from, into);
  ShareOfficeCharges(rng, to, from, into);
  ShareChartTreatments(rng, to, from, into);
  SharePerio(rng, to, from, into);
  ShareDocumentNames(rng, intoRefs, from, into);
}

}  // namespace tessel::sample
