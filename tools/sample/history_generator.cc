/*
 * Makes up the dental history of one patient as records in memory and writes nothing to a store.
 * MakeHistory runs one HistoryMaker per patient: the constructor works out producers, age and
 * active state, PlanVisits lays down the visit dates, and the later steps build on those and on
 * the first and last visit. Each step appends to history_, which Make moves out at the end, so a
 * maker serves one call. The choices come from the caller's random stream, so a draw added,
 * dropped or moved changes what follows, for this patient and the next.
 */
#include "tools/sample/history_generator.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "tools/sample/sample_dates.h"

namespace tessel::sample {

namespace {

constexpr const char* kNoteTexts[] = {
    "Prefers morning appointments",
    "Patient asked about whitening options",
    "Reviewed home care: floss daily, electric brush",
    "Discussed night guard for bruxism",
    "Sensitive to cold on upper right",
    "Payment plan agreed: $100 per month",
    "Balance paid in full by cheque",
    "Parent to accompany at next visit",
    "Referred to Dr. Olsen for ortho consult",
    "Mentions dry mouth since starting new medication",
    "Wants to be called on cell, not home",
    "Anxious about needles - use topical first",
    "Insurance changed employer in March",
    "Reminded about overdue x-rays",
    "Crown seat delayed - lab shade remake",
    "Called re: billing question, resolved",
    "Patient's spouse will pick up statement",
    "Cancelled twice this year - confirm by phone",
};
// Repeated entries weigh the draw: "GEN" fills three of the seven places.
constexpr const char* kNoteTypes[] = {"GEN", "GEN", "GEN", "MED", "FIN", "APPT", "TX"};
constexpr const char* kTreatmentNoteTexts[] = {
    "LA: 1 carp lidocaine 2% 1:100k",   "Pt tolerated procedure well", "Isolation with rubber dam",
    "Shade A2, bonded and polished",    "Post-op instructions given",  "Moderate calculus lower anteriors",
    "Temporary placed, recall 2 weeks", "Estimate sent to carrier",    "Patient to think about options",
};
constexpr const char* kRecallNotes[] = {
    "Prefers Tuesdays",         "Call cell first",          "Needs premed before cleaning",
    "Book with same hygienist", "Send email reminder only", "Book after school hours",
};
constexpr const char* kHygieneTexts[] = {"Recall exam, scale and polish", "Scale and polish", "Perio maintenance",
                                         "Scale, polish and fluoride"};
constexpr const char* kDentistTexts[] = {"Composite filling", "Crown prep",  "Emergency exam",
                                         "Crown seat",        "Recall exam", "Consult re: extraction"};
constexpr const char* kAppointmentNotes[] = {"Confirmed", "Left message", "", "", "Prefers AM", "Text reminder"};
constexpr const char* kDetailTexts[] = {
    "Prefers afternoon appointments", "Nervous with needles",       "Wears night guard",
    "Clenches during sleep",          "Gag reflex on lower x-rays", "Hard of hearing - speak clearly",
};
constexpr const char* kMedicalNotes[] = {
    "Metformin 500 mg twice daily",
    "Ramipril 5 mg",
    "Warfarin - check INR",
    "Ventolin as needed",
    "Amoxicillin premed 2 g",
    "Levothyroxine",
    "",
    "",
};
constexpr const char* kPhysicians[] = {"Dr. K. Adams",  "Dr. L. Chen",   "Dr. M. Sandhu",
                                       "Dr. R. Fortin", "Dr. S. Okafor", "Walk-in clinic"};
constexpr const char* kAlertTexts[] = {
    "", "", "Confirmed by patient", "Severe reaction in 2019", "See medical history", "Ask at every visit"};

// The stem and extension make the file name in Documents; the tab names are tried in order by
// TabFor, which stops at an empty one.
struct DocumentKind {
  const char* stem;
  const char* extension;
  const char* desc;
  const char* tabs[3];  // tab names to file it under, first that the practice has
};

constexpr DocumentKind kDocumentKinds[] = {
    {"xray", ".jpg", "Panoramic x-ray", {"X-rays", "X-Rays", "General"}},
    {"insurance_card", ".png", "Insurance card", {"Insurance", "General", ""}},
    {"consent", ".pdf", "Signed consent", {"Consent Forms", "General", ""}},
    {"lab_report", ".pdf", "Lab report", {"Lab Reports", "General", ""}},
    {"referral", ".pdf", "Referral letter", {"Correspondence", "Referrals", "General"}},
    {"ortho", ".jpg", "Ortho progress photo", {"Ortho Photos", "X-Rays", "General"}},
    {"medical_history", ".pdf", "Medical history form", {"General", "", ""}},
};

// A surface text and its chart bit mask (M 1, O 2, D 4, B 8, L 16).
struct SurfaceDef {
  const char* text;
  int mask;
};
// Each mask is the sum of its letters' bits: MOD is 1 + 2 + 4 = 7, and MODB adds 8 to make 15.
// Text and mask must agree, because claim and plan rows take the text while chart rows take the
// mask.
constexpr SurfaceDef kSurfaces[] = {{"O", 2}, {"MO", 3}, {"DO", 6}, {"MOD", 7}, {"B", 8}, {"L", 16}, {"MODB", 15}};

// The length comes from the array itself, so a table can grow without a change here, though a new
// entry shifts what the same seed picks.
template <typename T, size_t N>
const T& PickOf(SampleRandom& rng, const T (&items)[N]) {
  return items[rng.Below(N)];
}

// Hour, minute and second in six digits, such as "090507", within the hours 8 to 17.
std::string TimeText(SampleRandom& rng) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d%02d", rng.Between(8, 17), rng.Between(0, 59), rng.Between(0, 59));
  return text;
}

}  // namespace

// Four digits, so 9 and 5 give "0905". Minutes are not carried into the hour and must stay below
// 60.
std::string ScheduleTime(int hour, int minute) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d%02d", hour, minute);
  return text;
}

// Leaves Monday to Friday alone and moves a weekend date to the Monday after it. 3 January 1970 is
// day 2, and (2 + 4) % 7 = 6 is a Saturday, so it becomes 5 January.
long NextWeekday(long date) {
  const long weekday = (DayNumber(date) + 4) % 7;  // 0 Sunday; 1 January 1970 was a Thursday
  if (weekday == 6) return AddDays(date, 2);
  if (weekday == 0) return AddDays(date, 1);
  return date;
}

namespace {

// Keeps references to the random stream, the refs and the person, so all three must outlive it.
// Only the history, the visit dates and the values derived in the constructor are its own.
class HistoryMaker {
 public:
  HistoryMaker(SampleRandom& rng, const PracticeRefs& refs, const Person& person)
      : rng_(rng), refs_(refs), codes_(*refs.codes), person_(person) {
    // The person holds the dentist without the leading letter and the hygienist as a full code.
    // Without a hygienist, the dentist stands in, so hygiene work has a producer either way.
    dentist_ = "D" + person.dentist;
    hygienist_ = person.hygienist.empty() ? dentist_ : person.hygienist;
    dentistProvider_ = Provider(dentist_);
    hygienistProvider_ = Provider(hygienist_);
    // The age on the sample's today is used for all age limits below, also for work dated years
    // back.
    age_ = AgeOn(person.birth, kSampleToday);
    // Both are needed: a patient with status 'A' who has a delete date is not active and gets no
    // bookings, recalls or plans.
    active_ = person.status == 'A' && person.deleteDate == 0;
  }

  PatientHistory Make() {
    if (person_.firstVisit <= 0) {
      // Never seen yet: at most the first visit is booked.
      Booked();
      return std::move(history_);
    }
    // Comes first because Visit compares with the earliest planned date and Perio picks its exam
    // days from the list.
    PlanVisits();
    // The flag marks the latest visit, the only one whose claim can still be pending.
    for (size_t i = 0; i < visits_.size(); ++i) Visit(visits_[i], i + 1 == visits_.size());
    Booked();
    Recalls();
    Notes();
    Medical();
    ChartAlerts();
    ExistingWork();
    Plans();
    Perio();
    Details();
    Photos();
    Documents();
    // history_ is a member, so without std::move the return would copy it. The maker's history
    // must not be used afterwards.
    return std::move(history_);
  }

 private:
  // Gives 0 for a code the practice doesn't have, so the record is still made, without a provider.
  int64_t Provider(const std::string& code) const {
    const int index = refs_.ProducerIndex(code);
    return index < 0 ? 0 : refs_.providerIds[static_cast<size_t>(index)];
  }

  // The practice's procedure for the first of `choices` it has; -1 when it
  // has none of them.
  int Procedure(std::initializer_list<const char*> choices) const {
    // The order of the choices is the order of preference: {"21211", "23311"} yields the second
    // only when the practice lacks the first. Callers must check for -1 before they use the result
    // as an index.
    for (const char* code : choices) {
      const int index = refs_.ProcedureIndex(code);
      if (index >= 0) return index;
    }
    return -1;
  }

  // A tooth by its two-digit number: permanent teeth from 11 to 47, a young
  // child's primary teeth from 51 to 85.
  int Tooth() {
    // A child of 8 who draws quadrant 2 and position 3 gets (2 + 4) * 10 + 3 = 63; with the same
    // draws a patient of 30 gets 23.
    const bool primary = age_ < 11;
    const int quadrant = rng_.Between(1, 4) + (primary ? 4 : 0);
    const int position = primary ? rng_.Between(1, 5) : rng_.Between(1, 7);
    return quadrant * 10 + position;
  }

  // A start time on the practice's grid of the day, `offGrid` minutes later.
  std::string Slot(long date, int offGrid = 0) {
    // Days before the change use the earlier unit. A unit of 15 gives minutes 0, 15, 30 or 45, and
    // an offGrid of 5 turns 15 into 20. The unit must not be 0 or more than 60.
    const ScheduleUnits& units = codes_.units;
    const int unit = date < units.change ? units.earlier : units.unit;
    return ScheduleTime(rng_.Between(8, 16), unit * rng_.Between(0, 60 / unit - 1) + offGrid);
  }

  // Walks back from the last visit in steps of 150 to 250 days until it passes the first visit or
  // has eight dates, then turns the list round so that the oldest comes first. With a long history
  // the earliest planned visit can therefore be later than firstVisit. Without a last visit the
  // list stays empty.
  void PlanVisits() {
    if (person_.lastVisit <= 0) return;
    for (long date = person_.lastVisit; date >= person_.firstVisit && visits_.size() < 8;
         date = AddDays(date, -rng_.Between(150, 250))) {
      // The move to a weekday is dropped if it would reach today, so a past visit stays in the
      // past. The next step back is counted from the unmoved date.
      visits_.push_back(NextWeekday(date) < kSampleToday ? NextWeekday(date) : date);
    }
    std::reverse(visits_.begin(), visits_.end());
  }

  // One procedure done at a visit.
  struct Done {
    // Index into the practice's procedures, from 0; the code that builds a Done drops -1 first.
    int procedure;
    std::string producer;  // full code
    int tooth = 0;         // 0: the whole mouth
    std::string surface;
    int surfaceMask = 0;
    std::string ToothText() const { return tooth == 0 ? "" : std::to_string(tooth); }
  };

  // Collects the procedures of one completed visit: a fixed core, extras by age and chance, and
  // sometimes one restorative item on a tooth. The list can be empty if the practice has none of
  // the codes, so Visit checks for that.
  std::vector<Done> VisitWork(bool firstVisit) {
    std::vector<Done> work;
    const auto add = [&](int procedure, const std::string& producer) {
      // Procedures the practice doesn't have are dropped here, which lets the calls below pass on
      // the result of Procedure unchecked.
      if (procedure >= 0) work.push_back({procedure, producer, 0, "", 0});
    };
    // A first visit prefers 01103 and makes do with 01202; later visits use 01202 alone.
    add(firstVisit ? Procedure({"01103", "01202"}) : Procedure({"01202"}), dentist_);
    if (age_ >= 3) add(rng_.Percent(60) ? Procedure({"11101"}) : Procedure({"11102"}), hygienist_);
    add(Procedure({"12101"}), hygienist_);
    if (rng_.Percent(40)) add(Procedure({"02142"}), hygienist_);
    if (age_ < 16 && rng_.Percent(60)) add(Procedure({"12111"}), hygienist_);
    if (age_ >= 6 && age_ < 16 && rng_.Percent(10)) {
      add(Procedure({"13401"}), hygienist_);
      work.back().tooth = Tooth();
    }
    if (rng_.Percent(18)) {
      // One draw is split by rising limits, so each share is the distance to the limit before: 40,
      // 20, 12, 8, 8, 6 and 6 percent. A roll of 65 falls below 72 and asks for 21211 or else
      // 23311.
      const int roll = static_cast<int>(rng_.Below(100));
      const int procedure = roll < 40   ? Procedure({"23311"})
                            : roll < 60 ? Procedure({"23312"})
                            : roll < 72 ? Procedure({"21211", "23311"})
                            : roll < 80 ? Procedure({"23111"})
                            : roll < 88 ? Procedure({"27211"})
                            : roll < 94 ? Procedure({"33121", "33111"})
                                        : Procedure({"71101"});
      if (procedure >= 0) {
        const SurfaceDef& surface = PickOf(rng_, kSurfaces);
        // Only procedures of type 3 carry surfaces. The surface is drawn before this is known, so
        // the type has no effect on the number of draws.
        const bool surfaces = codes_.procedures[static_cast<size_t>(procedure)].type == 3;
        work.push_back({procedure, dentist_, Tooth(), surfaces ? surface.text : "", surfaces ? surface.mask : 0});
      }
    }
    return work;
  }

  // Builds the chart side of a procedure. Claim passes status 2, Plans 1, and ExistingWork 3 or 4.
  // The procedure is used as an index without a check, and the fee is the practice's list fee.
  Record ChartTreatment(const Done& done, long date, int status) {
    Record chart(Kind::ChartTreatment);
    chart.Set(col::TREATME2_CodeId, refs_.procedureIds[static_cast<size_t>(done.procedure)]);
    chart.Set(col::TREATME2_Days, date);
    chart.Set(col::TREATME2_Time, rng_.Between(800, 1650));
    chart.Set(col::TREATME2_ProvId, Provider(done.producer));
    chart.Set(col::TREATME2_Site, done.tooth);
    chart.Set(col::TREATME2_Surface, done.surfaceMask);
    chart.Set(col::TREATME2_Status, status);
    chart.Set(col::TREATME2_Fee, codes_.procedures[static_cast<size_t>(done.procedure)].fee);
    return chart;
  }

  std::vector<Record> Marks(const Done& done) {
    std::vector<Record> marks;
    // Work on the whole mouth has no tooth to draw on and gets no marks.
    if (done.tooth == 0) return marks;
    const int count = rng_.Between(1, 2);
    for (int i = 0; i < count; ++i) {
      Record mark(Kind::ChartMark);
      mark.Set(col::GRAPHP2_Tooth, done.tooth);
      mark.Set(col::GRAPHP2_Shape, rng_.Between(1, 6));
      mark.Set(col::GRAPHP2_Colour, rng_.Percent(70) ? 0x0000ff : 0xff0000);
      mark.Set(col::GRAPHP2_X, rng_.Between(0, 40));
      mark.Set(col::GRAPHP2_Y, rng_.Between(0, 60));
      mark.Set(col::GRAPHP2_Width, rng_.Between(4, 20));
      mark.Set(col::GRAPHP2_Height, rng_.Between(4, 20));
      marks.push_back(mark);
    }
    return marks;
  }

  // The provider is the patient's dentist, whoever did the work the note belongs to.
  Record ChartNote(long date, const std::string& text, int site) {
    Record note(Kind::ChartNote);
    note.Set(col::NOTES2_Site, site);
    note.Set(col::NOTES2_Date, date);
    note.Set(col::NOTES2_Time, rng_.Between(800, 1659));
    note.Set(col::NOTES2_Type, 1);
    note.Set(col::NOTES2_Text, text);
    note.Set(col::NOTES2_ProvId, dentistProvider_);
    note.Set(col::NOTES2_Kind, "N");
    return note;
  }

  // A chart note site: mostly the general one (1000), else one of the
  // practice's own chart sites (73.. and 2000..), now and then a custom site
  // the practice settings no longer list, or a tooth.
  int NoteSite() {
    // The shares are 58, 18, 14, 5 and 5 percent. With 3 sites, a roll of 70 gives 73 to 75 and a
    // roll of 80 gives 2000 to 2002, so the practice needs at least one site. The fixed 80 and
    // 2007 both stand where an eighth site would be, so they are off the list only while the
    // practice has seven or fewer.
    const int roll = static_cast<int>(rng_.Below(100));
    const int sites = static_cast<int>(codes_.sites.size());
    if (roll < 58) return 1000;
    if (roll < 76) return 72 + rng_.Between(1, sites);
    if (roll < 90) return 1999 + rng_.Between(1, sites);
    if (roll < 95) return rng_.Percent(50) ? 80 : 2007;
    return rng_.Between(11, 48);
  }

  // The chart twin repeats the date and text of the note, at the general site 1000. It is made
  // only for charted work, and then about half the time.
  TxNoteItem TreatmentNote(long date, bool charted) {
    TxNoteItem item;
    item.note.Set(col::TNOT_FIELD1, date);
    item.note.Set(col::TNOT_CODE, TimeText(rng_));
    item.note.Set(col::TNOT_TEXT, PickOf(rng_, kTreatmentNoteTexts));
    if (charted && rng_.Percent(50)) item.chart.note = ChartNote(date, item.note.Text(col::TNOT_TEXT), 1000);
    return item;
  }

  // Records one past visit and what came of it. All visits go into the appointment history, but
  // only status 'C' leads on to work and perhaps a claim; 'N' brings a missed-visit charge and 'X'
  // nothing more.
  void Visit(long date, bool last) {
    const int roll = static_cast<int>(rng_.Below(100));
    // 90 percent 'C', 5 percent 'N' and 5 percent 'X'.
    const char status = roll < 90 ? 'C' : roll < 95 ? 'N' : 'X';
    Record visit(Kind::HistoryAppointment);
    visit.Set(col::PHAP_DATE, date);
    visit.Set(col::PHAP_TIME, Slot(date));
    visit.Set(col::PHAP_STATUS, status);
    const bool hygiene = rng_.Percent(75);
    visit.Set(col::PHAP_PRODUCER, hygiene ? hygienist_ : dentist_);
    visit.Set(col::PHAP_CHAIR, rng_.Between(1, codes_.chairs));
    visit.Set(col::PHAP_UNITS, rng_.Between(3, 6));
    visit.Set(col::PHAP_TEXT1, visits_.front() == date ? "New patient exam and x-rays"
                               : hygiene               ? PickOf(rng_, kHygieneTexts)
                                                       : PickOf(rng_, kDentistTexts));
    history_.historyAppointments.push_back(visit);
    if (status == 'N') {
      OfficeCharge(date, "MISSED", "Missed appointment fee", 5000);
      return;
    }
    if (status != 'C') return;

    const std::vector<Done> work = VisitWork(visits_.front() == date);
    // Work is kept only through a claim, so a visit by an uninsured patient leaves just its
    // appointment, or now and then a copying charge. The work has been drawn by then in either
    // case.
    if (person_.insured && !work.empty() && rng_.Percent(90)) {
      Claim(date, work, last);
    } else if (rng_.Percent(4)) {
      OfficeCharge(date, "COPY", "Copy of records", 2500);
    }
  }

  void OfficeCharge(long date, const char* text, const char* desc, int amount) {
    Record charge(Kind::OfficeCharge);
    charge.Set(col::POCH_DATE, date);
    charge.Set(col::POCH_TEXT, text);
    charge.Set(col::POCH_DESCRIP, desc);
    charge.Set(col::POCH_FLAG, 'Y');
    // Charges, claims and plans take the dentist's code without the leading letter; appointments
    // and recalls take the full code.
    charge.Set(col::POCH_PRODUCER, person_.dentist);
    charge.Set(col::POCH_AMOUNT, amount);
    history_.officeCharges.push_back(charge);
  }

  // Builds the claim with one row per procedure, adding chart work, marks and notes to the row
  // they belong to. The claim's own amounts are set after the loop, when the total is known.
  void Claim(long date, const std::vector<Done>& work, bool recent) {
    ClaimItem item;
    // Pending only if this is the latest visit and at most 60 days old. Its rows then all have
    // status "P" and nothing paid.
    const bool pending = recent && date >= AddDays(kSampleToday, -60);
    item.claim.Set(col::PCLM_TYPE, rng_.Percent(85) ? 'P' : 'S');
    item.claim.Set(col::PCLM_DATE, date);
    item.claim.Set(col::PCLM_PRODUCER, person_.dentist);
    long total = 0;
    for (const Done& done : work) {
      const ProcedureDef& procedure = codes_.procedures[static_cast<size_t>(done.procedure)];
      TreatmentItem treatment;
      Record& row = treatment.treatment;
      // Plans fills the same member with another kind of record, so the kind is set here, before
      // the first Set.
      row = Record(Kind::ClaimTreatment);
      row.Set(col::CTRT_PRODUCER, person_.dentist);
      row.Set(col::CTRT_FULLPROD, done.producer);
      row.Set(col::CTRT_DATE, date);
      const int roll = static_cast<int>(rng_.Below(100));
      // The roll is drawn for pending claims too, but used only for settled ones: 92 percent "C",
      // 5 percent "R" and 3 percent "P".
      row.Set(col::CTRT_STATUS, pending ? "P" : roll < 92 ? "C" : roll < 97 ? "R" : "P");
      row.Set(col::CTRT_CODE, procedure.code);
      row.Set(col::CTRT_TOOTH, done.ToothText());
      row.Set(col::CTRT_SURFACE, done.surface);
      // 80 percent, rounded down: a fee of 12345 gives 9876. The rest is the fee less this amount,
      // 2469, so the two parts add up to the fee in spite of the rounding.
      const int estimate = procedure.fee * 8 / 10;
      row.Set(col::CTRT_FIELD1, estimate);
      row.Set(col::CTRT_FIELD2, pending ? 0 : estimate);
      row.Set(col::CTRT_FIELD3, procedure.fee - estimate);
      row.Set(col::CTRT_FEE, procedure.fee);
      // A row with a delete date stays on the claim and its fee still goes into the total.
      if (rng_.Percent(3)) row.Set(col::CTRT_DEL_DATE, AddDays(date, rng_.Between(1, 40)));
      total += procedure.fee;
      // Work on a tooth is charted without exception, work on the whole mouth in 30 percent of
      // cases.
      const bool charted = done.tooth != 0 || rng_.Percent(30);
      if (charted) {
        treatment.chart = ChartTreatment(done, date, 2);
        treatment.marks = Marks(done);
      }
      if (rng_.Percent(10)) treatment.notes.push_back(TreatmentNote(date, charted));
      item.treatments.push_back(std::move(treatment));
    }
    // Taken from the sum of the fees, not from the rows, so rounding can set them apart: two fees
    // of 1232 give 985 each, 1970 together, but 2464 * 8 / 10 is 1971.
    item.claim.Set(col::PCLM_FIELD1, total * 8 / 10);
    item.claim.Set(col::PCLM_FIELD2, pending ? 0 : total * 8 / 10);
    item.claim.Set(col::PCLM_AMOUNT, total);
    if (rng_.Percent(8)) {
      Record note(Kind::PatientNote);
      note.Set(col::PNOT_TYPE, "CLM");
      note.Set(col::PNOT_DATE, AddDays(date, rng_.Between(5, 30)));
      note.Set(col::PNOT_FIELD1, 1);
      note.Set(col::PNOT_COMMENT, rng_.Percent(50) ? "Resubmitted with x-rays" : "Carrier asked for narrative");
      note.Set(col::PNOT_FLAG1, 'N');
      note.Set(col::PNOT_SHORT, TimeText(rng_));
      note.Set(col::PNOT_FLAG2, 'N');
      note.Set(col::PNOT_DISPTYPE, 'O');
      item.notes.push_back(note);
    }
    history_.claims.push_back(std::move(item));
  }

  // Makes up to three bookings: one from the recent past, one ahead and a second ahead. Make also
  // calls it for patients not seen yet, and inactive patients get none.
  void Booked() {
    if (!active_) return;
    if (rng_.Percent(8)) {
      // Still in the book though its day has come: today or just before.
      Appointment(rng_.Percent(30) ? kSampleToday : RandomDate(rng_, AddDays(kSampleToday, -30), kSampleToday - 1));
    }
    if (!rng_.Percent(55)) return;
    Appointment(NextWeekday(RandomDate(rng_, AddDays(kSampleToday, 1), AddDays(kSampleToday, 180))));
    if (rng_.Percent(15)) {
      // Drawn on its own, without regard to the first booking, so its date can also be the earlier
      // one.
      Appointment(NextWeekday(RandomDate(rng_, AddDays(kSampleToday, 7), AddDays(kSampleToday, 240))));
      // Has to follow the second Appointment call directly, since back() is the row that call has
      // just appended.
      if (rng_.Percent(30)) history_.appointments.back().Set(col::PAPT_LINK, -1);  // second part of the first
    }
  }

  void Appointment(long date) {
    Record appointment(Kind::Appointment);
    appointment.Set(col::PAPT_DATE, date);
    // Now and then squeezed in between two bookings, five minutes off the grid.
    const bool squeezedIn = date > kSampleToday && rng_.Percent(5);
    // Only bookings after today can be off the grid; the rest start on a unit of their day.
    appointment.Set(col::PAPT_TIME, Slot(date, squeezedIn ? 5 : 0));
    appointment.Set(col::PAPT_STATUS, rng_.Percent(94) ? 'B' : 'W');
    const bool hygiene = rng_.Percent(70);
    appointment.Set(col::PAPT_PRODUCER, hygiene ? hygienist_ : dentist_);
    // Hygiene uses chairs 1 and 2 and the dentist the others, so the practice needs at least three
    // chairs.
    appointment.Set(col::PAPT_CHAIR, hygiene ? rng_.Between(1, 2) : rng_.Between(3, codes_.chairs));
    appointment.Set(col::PAPT_UNITS, rng_.Between(2, 6));
    appointment.Set(col::PAPT_TEXT1, person_.firstVisit <= 0 ? "New patient exam and x-rays"
                                     : hygiene               ? PickOf(rng_, kHygieneTexts)
                                                             : PickOf(rng_, kDentistTexts));
    appointment.Set(col::PAPT_EXCLUDE, rng_.Percent(3) ? 1 : 0);
    appointment.Set(col::PAPT_TEXT2, PickOf(rng_, kAppointmentNotes));
    history_.appointments.push_back(appointment);
  }

  // Adds a recall for the first of the practice's codes whose kind1 is `kind`, or nothing when
  // there is none.
  void Recall(int kind, const std::string& producer) {
    const RecallCodeDef* def = nullptr;
    for (const RecallCodeDef& code : codes_.recallCodes) {
      if (code.kind1 == kind) {
        def = &code;
        break;
      }
    }
    if (def == nullptr) return;
    RecallItem item;
    // Counted in months from the last visit: 20240110 with an interval of 6 is due on 20240710.
    const long due = AddMonths(person_.lastVisit, def->interval);
    item.recall.Set(col::PRCL_CODE, def->code);
    item.recall.Set(col::PRCL_DATE, due);
    item.recall.Set(col::PRCL_PRODUCER, producer);
    if (rng_.Percent(25)) item.recall.Set(col::PRCL_NOTE, PickOf(rng_, kRecallNotes));
    const bool due_passed = due < kSampleToday;
    item.recall.Set(col::PRCL_FLAG, due_passed ? 'Y' : 'N');
    if (due_passed) item.recall.Set(col::PRCL_SENT1, AddDays(due, -21));
    // The second date is 14 days after the due date. Asking for a due date more than 30 days back
    // keeps it in the past.
    if (due_passed && due < AddDays(kSampleToday, -30)) item.recall.Set(col::PRCL_SENT2, AddDays(due, 14));
    item.recall.Set(col::PRCL_INTERVAL, def->interval);
    if (rng_.Percent(10)) {
      TxNoteItem note;
      note.note.Set(col::TNOT_FIELD1, due_passed ? AddDays(due, 3) : person_.lastVisit);
      note.note.Set(col::TNOT_CODE, TimeText(rng_));
      note.note.Set(col::TNOT_TEXT, due_passed ? "Called, left message" : "Wants card mailed");
      item.notes.push_back(note);
    }
    history_.recalls.push_back(std::move(item));
  }

  // Each kind is tried on its own, so a patient can have several recalls. Kind 1 is tried for all
  // who get this far, the others by chance and partly by age. A last visit is required, because
  // the due date is counted from it.
  void Recalls() {
    if (!active_ || person_.lastVisit <= 0) return;
    Recall(1, dentist_);
    if (rng_.Percent(60)) Recall(2, hygienist_);
    if (rng_.Percent(30)) Recall(3, hygienist_);
    if (age_ >= 30 && rng_.Percent(10)) Recall(4, hygienist_);
    if (age_ >= 10 && age_ <= 16 && rng_.Percent(5)) Recall(5, dentist_);
    if (age_ < 16 && rng_.Percent(40)) Recall(6, hygienist_);
  }

  void Notes() {
    const int roll = static_cast<int>(rng_.Below(100));
    // 40 percent of patients have no note, 35 one, 15 two and 10 three.
    const int count = roll < 40 ? 0 : roll < 75 ? 1 : roll < 90 ? 2 : 3;
    for (int i = 0; i < count; ++i) {
      NoteItem item;
      // max() keeps the range from running backwards when there is no last visit or it lies before
      // the first.
      const long date = RandomDate(rng_, person_.firstVisit, std::max(person_.firstVisit, person_.lastVisit));
      item.note.Set(col::PNOT_TYPE, PickOf(rng_, kNoteTypes));
      item.note.Set(col::PNOT_DATE, date);
      item.note.Set(col::PNOT_FIELD1, 1);
      item.note.Set(col::PNOT_COMMENT, rng_.Percent(3) ? "" : PickOf(rng_, kNoteTexts));
      item.note.Set(col::PNOT_FLAG1, 'N');
      item.note.Set(col::PNOT_SHORT, TimeText(rng_));
      if (rng_.Percent(15)) item.note.Set(col::PNOT_DUEDATE, AddDays(kSampleToday, rng_.Between(7, 120)));
      item.note.Set(col::PNOT_FLAG2, 'N');
      const int display = static_cast<int>(rng_.Below(100));
      item.note.Set(col::PNOT_DISPTYPE, display < 85 ? 'O' : display < 95 ? 'P' : 'A');
      if (rng_.Percent(40)) {
        // The chart twin takes over the date and the text, even an empty text, and picks a site of
        // its own.
        item.chart.note = ChartNote(date, item.note.Text(col::PNOT_COMMENT), NoteSite());
        item.chart.staleLink = rng_.Percent(5);
      }
      history_.notes.push_back(std::move(item));
    }
  }

  void Medical() {
    if (!rng_.Percent(65)) return;
    Record medical(Kind::Medical);
    const int roll = static_cast<int>(rng_.Below(100));
    // 40 percent have no alert, 35 one, 15 two, 7 three and 3 percent all five slots.
    const int count = roll < 40 ? 0 : roll < 75 ? 1 : roll < 90 ? 2 : roll < 97 ? 3 : 5;
    const int slots[] = {col::MED_CODE1, col::MED_CODE2, col::MED_CODE3, col::MED_CODE4, col::MED_CODE5};
    std::vector<size_t> taken;
    // Stops once all alert codes are used, so the search below is sure to find a free one. It also
    // keeps Below from being called with 0 when the practice has no codes.
    for (int i = 0; i < count && taken.size() < codes_.alerts.size(); ++i) {
      // A code already taken moves on to the next, round the end of the list: with 6 codes of
      // which 4 and 5 are taken, a draw of 4 ends at 0. No code is stored twice.
      size_t pick = rng_.Below(codes_.alerts.size());
      while (std::find(taken.begin(), taken.end(), pick) != taken.end()) pick = (pick + 1) % codes_.alerts.size();
      taken.push_back(pick);
      medical.SetAt(static_cast<size_t>(slots[i]), codes_.alerts[pick].code);
    }
    medical.Set(col::MED_UPDATED, person_.lastVisit);
    medical.Set(col::MED_NOTE, count > 0 ? PickOf(rng_, kMedicalNotes) : "");
    medical.Set(col::MED_PHYSICIAN, PickOf(rng_, kPhysicians));
    history_.medical = medical;
  }

  void ChartAlerts() {
    if (!rng_.Percent(20) || refs_.chartAlertIds.empty()) return;
    // The second alert lies three places further, round the end: with 5 definitions and a first of
    // 4 it is (4 + 3) % 5 = 2. The two differ unless the practice has just one definition or
    // three.
    const size_t first = rng_.Below(refs_.chartAlertIds.size());
    const int count = rng_.Percent(75) ? 1 : 2;
    for (int i = 0; i < count; ++i) {
      Record alert(Kind::ChartAlert);
      alert.Set(col::ALERTP2_Time, person_.firstVisit);
      // Now and then its definition has been deleted since.
      alert.Set(col::ALERTP2_AId, rng_.Percent(3) ? refs_.goneChartAlertId
                                                  : refs_.chartAlertIds[(first + static_cast<size_t>(i) * 3) %
                                                                        refs_.chartAlertIds.size()]);
      alert.Set(col::ALERTP2_ProvId, dentistProvider_);
      alert.Set(col::ALERTP2_Flag, rng_.Percent(90) ? 0 : 1);
      alert.Set(col::ALERTP2_Text, PickOf(rng_, kAlertTexts));
      history_.chartAlerts.push_back(alert);
    }
  }

  // Work done elsewhere before the first visit, charted then (status 3), and
  // now and then a condition noted (status 4).
  void ExistingWork() {
    // Adults only, and 40 percent of them.
    if (age_ < 18 || !rng_.Percent(40)) return;
    const int count = rng_.Between(1, 4);
    for (int i = 0; i < count; ++i) {
      const int roll = static_cast<int>(rng_.Below(100));
      const int procedure = roll < 45   ? Procedure({"21211", "23311"})
                            : roll < 75 ? Procedure({"23312", "23311"})
                            : roll < 90 ? Procedure({"27211"})
                                        : Procedure({"33111"});
      // A procedure the practice lacks uses up its turn, so there can be fewer items than count,
      // or none.
      if (procedure < 0) continue;
      const SurfaceDef& surface = PickOf(rng_, kSurfaces);
      const bool surfaces = codes_.procedures[static_cast<size_t>(procedure)].type == 3;
      const Done done{procedure, dentist_, Tooth(), surfaces ? surface.text : "", surfaces ? surface.mask : 0};
      ChartTreatmentItem item;
      // Dated to the first visit and kept apart from the claims: this work has a chart row and
      // marks, but no claim row or appointment.
      item.treatment = ChartTreatment(done, person_.firstVisit, rng_.Percent(95) ? 3 : 4);
      item.treatment.Set(col::TREATME2_Deleted, rng_.Percent(5) ? 1 : 0);
      item.treatment.Set(col::TREATME2_Note, "Existing");
      item.marks = Marks(done);
      history_.chartTreatments.push_back(std::move(item));
    }
  }

  // Makes at most one treatment plan, for an active patient of 16 or over, dated to the last
  // visit. Each procedure gets a plan row and a chart row with status 1.
  void Plans() {
    if (!active_ || age_ < 16 || !rng_.Percent(20)) return;
    PlanItem item;
    const long date = person_.lastVisit;
    char text[32];
    // Drawn by chance rather than counted, so two patients can have the same plan number.
    std::snprintf(text, sizeof text, "TP%04d", rng_.Between(1, 9999));
    item.plan.Set(col::PTXP_TEXT, text);
    item.plan.Set(col::PTXP_KIND, rng_.Percent(80) ? 'T' : 'A');
    item.plan.Set(col::PTXP_DATE, date);
    item.plan.Set(col::PTXP_PRODUCER, person_.dentist);
    long total = 0;
    const int count = rng_.Between(1, 3);
    for (int i = 0; i < count; ++i) {
      const int roll = static_cast<int>(rng_.Below(100));
      const int procedure = roll < 50   ? Procedure({"23312", "23311"})
                            : roll < 75 ? Procedure({"27211"})
                            : roll < 90 ? Procedure({"33121", "33111"})
                                        : Procedure({"42311", "11102"});
      if (procedure < 0) continue;
      const ProcedureDef& def = codes_.procedures[static_cast<size_t>(procedure)];
      const SurfaceDef& surface = PickOf(rng_, kSurfaces);
      const bool surfaces = def.type == 3;
      // Procedures of zone 3 get tooth 0, the whole mouth: their tooth text is empty and Marks
      // returns none.
      const Done done{procedure, dentist_, def.zone == 3 ? 0 : Tooth(), surfaces ? surface.text : "",
                      surfaces ? surface.mask : 0};
      TreatmentItem treatment;
      Record& row = treatment.treatment;
      row = Record(Kind::PlanTreatment);
      row.Set(col::TTRT_PRODUCER, person_.dentist);
      row.Set(col::TTRT_FULLPROD, dentist_);
      row.Set(col::TTRT_DATE, date);
      row.Set(col::TTRT_STATUS, rng_.Percent(70) ? "P" : "A");
      row.Set(col::TTRT_CODE, def.code);
      row.Set(col::TTRT_TOOTH, done.ToothText());
      row.Set(col::TTRT_SURFACE, done.surface);
      row.Set(col::TTRT_FIELD1, def.fee * 8 / 10);
      row.Set(col::TTRT_FEE, def.fee);
      if (rng_.Percent(4)) row.Set(col::TTRT_DEL_DATE, AddDays(date, rng_.Between(1, 60)));
      total += def.fee;
      treatment.chart = ChartTreatment(done, date, 1);
      treatment.marks = Marks(done);
      // The flag can be fixed at true, as the chart row has just been set; the note for the plan
      // as a whole below has no chart row and passes false.
      if (rng_.Percent(15)) treatment.notes.push_back(TreatmentNote(date, true));
      item.treatments.push_back(std::move(treatment));
    }
    // The total includes rows that got a delete date. The plan is kept even if none of its
    // procedures was found, with a total of 0.
    item.plan.Set(col::PTXP_AMOUNT, total);
    if (rng_.Percent(40)) item.notes.push_back(TreatmentNote(date, false));
    history_.plans.push_back(std::move(item));
  }

  // Charts one or two gum exams for patients of 30 and over. Each tooth present is one row, and
  // the rows of an exam share day, time and provider.
  void Perio() {
    if (age_ < 30 || visits_.empty() || !rng_.Percent(12)) return;
    const int exams = visits_.size() >= 3 && rng_.Percent(40) ? 2 : 1;
    for (int e = 0; e < exams; ++e) {
      // The first exam is on the latest visit, the second two visits earlier: with 5 visits,
      // entries 4 and 2. That is why two exams need at least three visits.
      const long day = visits_[visits_.size() - 1 - static_cast<size_t>(e) * 2];
      const int time = rng_.Between(800, 1600);
      for (int quadrant = 1; quadrant <= 4; ++quadrant) {
        for (int position = 1; position <= 7; ++position) {
          if (rng_.Percent(8)) continue;  // a tooth that is missing
          Record row(Kind::Perio);
          row.Set(col::PERIOP2_Day, day);
          row.Set(col::PERIOP2_Tooth, quadrant * 10 + position);
          row.Set(col::PERIOP2_Status, rng_.Percent(97) ? 0 : 1);
          row.Set(col::PERIOP2_Time, time);
          row.Set(col::PERIOP2_ProvId, hygienistProvider_);
          // Six pocket depths with bleeding, then recession, mobility,
          // furcation and plaque.
          for (size_t pair = 0; pair < 10; ++pair) {
            const bool pocket = pair < 6;
            // Each pair is a value and the flag after it, counted from the first column: pair 3
            // uses A1 + 6 and A1 + 7. The ten pairs take up 20 columns, which must follow one
            // another without a break.
            const size_t a = static_cast<size_t>(col::PERIOP2_A1) + 2 * pair;
            // The upper bound is drawn first: 85 percent of depths are 1 to 3, the rest 1 to 7, so
            // deep pockets stay rare. The other values are 0 to 2.
            row.SetAt(a, pocket ? rng_.Between(1, rng_.Percent(85) ? 3 : 7) : rng_.Between(0, 2));
            row.SetAt(a + 1, rng_.Percent(pocket ? 20 : 10) ? 1 : 0);
          }
          history_.perio.push_back(row);
        }
      }
    }
  }

  void Details() {
    if (!rng_.Percent(25)) return;
    const int count = rng_.Between(1, 2);
    for (int i = 0; i < count; ++i) {
      Record detail(Kind::ChartDetail);
      detail.Set(col::DETAIL2_Kind, rng_.Between(1, 3));
      detail.Set(col::DETAIL2_Date,
                 RandomDate(rng_, person_.firstVisit, std::max(person_.firstVisit, person_.lastVisit)));
      detail.Set(col::DETAIL2_Text, PickOf(rng_, kDetailTexts));
      detail.Set(col::DETAIL2_Value, rng_.Between(0, 5));
      history_.details.push_back(detail);
    }
  }

  void Photos() {
    if (!rng_.Percent(15)) return;
    static constexpr const char* kCaptions[] = {"Profile", "Smile", "Intraoral", "Front"};
    const int count = rng_.Percent(80) ? 1 : 2;
    for (int i = 0; i < count; ++i) {
      FileItem item;
      // No file name is set here, unlike for documents, so whoever writes the photo has to give it
      // one.
      item.row = Record(Kind::Photo);
      item.row.Set(col::PPIC_DATE,
                   RandomDate(rng_, person_.firstVisit, std::max(person_.firstVisit, person_.lastVisit)));
      item.row.Set(col::PPIC_CAPTION, PickOf(rng_, kCaptions));
      // In the remaining 8 percent the row stands without a file on disk.
      item.fileExists = rng_.Percent(92);
      history_.photos.push_back(std::move(item));
    }
  }

  // Takes the first of the kind's tabs that the practice has, by exact name, so "X-rays" and
  // "X-Rays" are different tabs. If it has none of them, the first tab is used, and in 3 percent
  // of cases the id goneTabId whatever the kind. Tab names and ids are matched by position.
  int64_t TabFor(const DocumentKind& kind) {
    if (rng_.Percent(3)) return refs_.goneTabId;
    for (const char* name : kind.tabs) {
      if (*name == '\0') break;
      for (size_t i = 0; i < codes_.tabs.size(); ++i) {
        if (std::string_view(codes_.tabs[i].name) == name) return refs_.tabIds[i];
      }
    }
    return refs_.tabIds.front();
  }

  void Documents() {
    if (!rng_.Percent(20)) return;
    const int count = rng_.Between(1, 3);
    for (int i = 0; i < count; ++i) {
      const DocumentKind& kind = PickOf(rng_, kDocumentKinds);
      const long date = RandomDate(rng_, person_.firstVisit, std::max(person_.firstVisit, person_.lastVisit));
      std::string name = kind.stem;
      // One form a year is enough; dated kinds carry their day.
      name += std::string(kind.stem) == "consent" || std::string(kind.stem) == "medical_history"
                  ? "_" + std::to_string(date / 10000)
                  : "_" + std::to_string(date);
      name += kind.extension;
      // File names must be unique within a patient. A repeat is skipped, not drawn again, so there
      // may be fewer documents than count. From 20230514 a consent form becomes "consent_2023.pdf"
      // and an x-ray "xray_20230514.jpg", so a second consent form from 2023 is dropped.
      const bool seen = std::any_of(history_.documents.begin(), history_.documents.end(),
                                    [&](const FileItem& doc) { return doc.row.Text(col::DDOC_FILENAME) == name; });
      if (seen) continue;
      FileItem item;
      item.row = Record(Kind::Document);
      item.row.Set(col::DDOC_FILENAME, name);
      int64_t tab = TabFor(kind);
      // A tab that lost its name sends its documents to the default tab.
      for (size_t t = 0; t < codes_.tabs.size(); ++t) {
        // Runs after TabFor and overrides it, even the deleted tab. The draw is made only for a
        // tab without a name, so a practice whose tabs all have names uses none.
        if (*codes_.tabs[t].name == '\0' && rng_.Percent(4)) tab = refs_.tabIds[t];
      }
      item.row.Set(col::DDOC_TABID, tab);
      item.row.Set(col::DDOC_DATE, date);
      item.row.Set(col::DDOC_DESC, kind.desc);
      item.row.Set(col::DDOC_ISDELETED, rng_.Percent(3) ? 1 : 0);
      item.fileExists = rng_.Percent(94);
      history_.documents.push_back(std::move(item));
    }
  }

  SampleRandom& rng_;
  const PracticeRefs& refs_;
  const PracticeCodes& codes_;
  const Person& person_;
  PatientHistory history_;
  std::string dentist_, hygienist_;
  int64_t dentistProvider_ = 0;
  int64_t hygienistProvider_ = 0;
  int age_ = 0;
  bool active_ = false;
  // Oldest first, at most eight dates; empty until PlanVisits has run and for patients without a
  // last visit.
  std::vector<long> visits_;
};

}  // namespace

// The maker lives only for this call, so the references it holds can't outlast the arguments. The
// result depends on the state in which `rng` arrives, and the stream is left further on for the
// next patient.
PatientHistory MakeHistory(SampleRandom& rng, const PracticeRefs& refs, const Person& person) {
  return HistoryMaker(rng, refs, person).Make();
}

}  // namespace tessel::sample
