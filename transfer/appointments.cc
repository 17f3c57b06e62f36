#include "transfer/appointments.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "context/code_maps.h"
#include "context/current_patients.h"
#include "context/members.h"
#include "context/record_writes.h"
#include "platform/db/cursors.h"
#include "transfer/lookups.h"

namespace tessel {

namespace {

// What INTO's 16-bit chair and unit columns hold.
constexpr int64_t kShortMin = -32768;
constexpr int64_t kShortMax = 32767;

// The status of a booked appointment that is not added as booked.
char ReplacementStatus(const MergeContext& ctx) { return ctx.ApptStatus == 'B' ? 'X' : ctx.ApptStatus; }

// True for a start time the book can place: four digits, "HHMM".
bool IsFourDigitTime(const std::string& time) {
  if (time.size() != 4) return false;
  for (char c : time) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The INTO unit length that applies on `date`: the unit length from its
// start date on, the earlier one before.
long IntoUnitOn(const MergeContext& ctx, long date) {
  return date >= ctx.IntoUnits[2] ? ctx.IntoUnits[1] : ctx.IntoUnits[0];
}

// A four-digit start time moved onto a grid of `unit` minutes; only its
// minute digits change, and only on the 10- and 15-minute grids.
std::string OnGrid(std::string time, long unit) {
  if (unit == 10) {
    if (time[3] == '5') time[3] = '0';
  } else if (unit == 15) {
    const std::string minutes = time.substr(2);
    if (minutes == "10" || minutes == "20") time.replace(2, 2, "15");
    if (minutes == "40" || minutes == "50") time.replace(2, 2, "45");
  }
  return time;
}

// "<date> <start time> <chair> <producer> <second text> <first text>", as
// the appointment lines of the log show an appointment.
std::string ApptLine(const Record& appt, int64_t chair, const std::string& producer) {
  return std::to_string(appt.Long(col::PAPT_DATE)) + " " + appt.Text(col::PAPT_TIME) + " " + std::to_string(chair) +
         " " + producer + " " + appt.Text(col::PAPT_TEXT2) + " " + appt.Text(col::PAPT_TEXT1);
}

bool FitsShort(int64_t value) { return value >= kShortMin && value <= kShortMax; }

// True when INTO has chair `chair`. One that is not found is looked for
// again each time, so that each appointment naming it logs it.
bool IntoHasChair(MergeContext& ctx, int64_t chair) {
  if (ctx.IntoChairsFound.contains(chair)) return true;
  if (!lookup::FirstLong(*ctx.IntoDb, cursor::kLookup, lookup::kIntoChair, {chair})) return false;
  ctx.IntoChairsFound.insert(chair);
  return true;
}

// For a matched patient: true when INTO has the patient booked on the same
// date at the same start time for as many units.
bool IntoHasBooking(MergeContext& ctx, int64_t intoPatientId, const Record& appt) {
  GenDB& into = *ctx.IntoDb;
  if (!into.dbOpenQuery(
          into.Prefixed("SELECT * FROM %sPATAPT WHERE PAPT_PATID = ? AND PAPT_DATE = ? AND "
                        "PAPT_TIME = ? AND  PAPT_STATUS = 'B' AND PAPT_UNITS = ?"),
          cursor::kLookup,
          {intoPatientId, appt.Long(col::PAPT_DATE), appt.Text(col::PAPT_TIME), appt.Long(col::PAPT_UNITS)})) {
    return false;
  }
  const bool found = into.dbFetch(Fetch::First, cursor::kLookup) == 0;
  into.dbCloseQuery(cursor::kLookup);
  return found;
}

// The checks of an appointment that is to stay booked (`appt`, the INTO
// copy): its start time onto the INTO grid when the unit settings differ,
// then the INTO book. A collision, or a start time the book cannot place,
// leaves it added with the replacement status at its unadjusted time.
// Returns the unadjusted start time when one was kept.
std::optional<std::string> CheckBooking(MergeContext& ctx, bool matched, int64_t intoPatientId, Record& appt) {
  const long date = static_cast<long>(appt.Long(col::PAPT_DATE));
  const long unit = IntoUnitOn(ctx, date);
  const bool placeable = IsFourDigitTime(appt.Text(col::PAPT_TIME));
  std::optional<std::string> unadjusted;
  if (ctx.FromUnits != ctx.IntoUnits && placeable) {
    unadjusted = appt.Text(col::PAPT_TIME);
    appt.Set(col::PAPT_TIME, OnGrid(*unadjusted, unit));
  }

  const int64_t chair = appt.Long(col::PAPT_CHAIR);
  const std::string& producer = appt.Text(col::PAPT_PRODUCER);
  if (!placeable || ctx.IntoPatAptInfo.CheckTimeConflict(appt, unit)) {
    std::string line = "CAN'T ADD APPT : " + ApptLine(appt, chair, producer);
    if (unadjusted) line += ", ORG TIME: " + *unadjusted;
    ctx.WriteLog(line, ctx.PatientPrefix());
    if (unadjusted) appt.Set(col::PAPT_TIME, *unadjusted);
    appt.Set(col::PAPT_STATUS, ReplacementStatus(ctx));
    appt.Set(col::PAPT_LINK, 0);
    return unadjusted;
  }
  if (matched && IntoHasBooking(ctx, intoPatientId, appt)) {
    // Added all the same: the office decides which of the two stays.
    ctx.WriteLog("*** APPT CONFLICT : " + ApptLine(appt, chair, producer), ctx.PatientPrefix());
  }
  return unadjusted;
}

void TransferBook(MergeContext& ctx, bool matched, const MovedPatient& patient) {
  EmptiedOnExit lists(ctx.IntoPatAptInfo, ctx.FromPatAptInfo);
  for (const Record& fromAppt : Members(ctx, ctx.FromPersInfo, Kind::Appointment, Link::PatientAppointments)) {
    if (fromAppt.Long(col::PAPT_EXCLUDE) != 0 || fromAppt.Long(col::PAPT_DATE) <= ctx.ApptBookedDate) {
      LeftOut(ctx, Kind::Appointment);  // excluded, or not after the date limit
      continue;
    }
    const std::string detail = std::to_string(fromAppt.Long(col::PAPT_DATE)) + " " + fromAppt.Text(col::PAPT_TIME);
    Record appt = fromAppt;
    appt.Set(col::PAPT_LINK, 0);
    if (ctx.ApptAddBooked == 'N' && appt.Char(col::PAPT_STATUS) == 'B') {
      appt.Set(col::PAPT_STATUS, ReplacementStatus(ctx));
    }
    const std::string fromProducer = appt.Text(col::PAPT_PRODUCER);
    const int64_t fromChair = appt.Long(col::PAPT_CHAIR);
    const long intoChair = MapChair(ctx, static_cast<long>(fromChair));
    if (!FitsShort(intoChair)) {
      LogNotWritten(ctx, Kind::Appointment, detail, "chair " + std::to_string(intoChair) + " out of range");
      continue;
    }
    appt.Set(col::PAPT_PRODUCER, MapCode(ctx, fromProducer, true));
    appt.Set(col::PAPT_CHAIR, intoChair);
    if (intoChair != 0 && !IntoHasChair(ctx, intoChair)) {
      // Kept all the same: the office gives it a chair of its own.
      ctx.WriteLog("*** CHAIR NOT IN INTO : " + std::to_string(intoChair) + " : " +
                       ApptLine(appt, intoChair, appt.Text(col::PAPT_PRODUCER)),
                   ctx.PatientPrefix());
    }

    const bool booked = ctx.ApptAddBooked == 'Y' && appt.Char(col::PAPT_STATUS) == 'B';
    const std::optional<std::string> unadjusted =
        booked ? CheckBooking(ctx, matched, patient.intoId, appt) : std::nullopt;
    ctx.IntoPatAptInfo.SetBuffer(appt);
    if (!AddRecord(ctx, ctx.IntoPatAptInfo, detail)) continue;
    if (appt.Char(col::PAPT_STATUS) == 'B' && unadjusted && appt.Text(col::PAPT_TIME) != *unadjusted) {
      ctx.WriteLog("APPT TIME ADJUSTED : " + ApptLine(appt, fromChair, fromProducer) + ", ORG TIME: " + *unadjusted,
                   ctx.PatientPrefix());
    }
  }
}

void TransferHistory(MergeContext& ctx) {
  EmptiedOnExit lists(ctx.IntoPatHAptInfo, ctx.FromPatHAptInfo);
  for (const Record& visit :
       Members(ctx, ctx.FromPersInfo, Kind::HistoryAppointment, Link::PatientHistoryAppointments)) {
    const std::string detail = std::to_string(visit.Long(col::PHAP_DATE)) + " " + visit.Text(col::PHAP_TIME);
    ctx.IntoPatHAptInfo.SetBuffer(visit);
    (void)AddRecord(ctx, ctx.IntoPatHAptInfo, detail);  // a failed visit is logged; the others follow
  }
}

}  // namespace

std::vector<SqlQuery> AppointmentQueries(MergeContext& ctx, int64_t fromPatientId) {
  std::vector<SqlQuery> queries;
  for (const Link link : {Link::PatientAppointments, Link::PatientHistoryAppointments}) {
    if (std::optional<SqlQuery> query = ctx.FromPersInfo.MemberQuery(link, fromPatientId)) {
      queries.push_back(std::move(*query));
    }
  }
  return queries;
}

void TransferAppointments(MergeContext& ctx, bool matched) {
  const std::optional<MovedPatient> patient = CurrentPatients(ctx);
  if (!patient) return;
  TransferBook(ctx, matched, *patient);
  TransferHistory(ctx);
}

void AppendAppointmentReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries) {
  const std::vector<SqlQuery> checks = AppointmentQueries(ctx, patient.fromId);
  queries->insert(queries->end(), checks.begin(), checks.end());
}

}  // namespace tessel
