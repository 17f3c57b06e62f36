#pragma once
// Appointments of a moved patient: the appointment book (PATAPT) and the
// history appointments (PATHAPT).

#include "context/merge_context.h"
#include "transfer/read_ahead.h"

namespace tessel {

// Copies the appointments of the FROM patient current in FromPersInfo to the
// INTO patient current in IntoPersInfo.
//
// Book appointments dated after ApptBookedDate and not excluded are copied
// with their link cleared, the INTO producer code and chair, and a status
// by ApptAddBooked: 'N' replaces a booked status with ApptStatus ('X' when
// that is 'B' too); 'Y' keeps it, moves the start time onto the INTO unit
// grid of the appointment's date when the two practices' unit settings
// differ, and checks the INTO book: an appointment that collides there (or
// whose start time cannot be read) is added with the replacement status and
// its unadjusted time, and a matched patient's (`matched`) booking that INTO
// has already is logged. Each of these is logged ("APPT TIME ADJUSTED",
// "CAN'T ADD APPT", "*** APPT CONFLICT").
//
// History appointments are copied whole. A record whose mapped chair does
// not fit INTO's column is not written (logged); one whose FROM numbers do
// not fit is not read (RecordChain::RefuseRowsOutOfRange). Leaves no appointment
// list loaded. Does nothing when either patient list has no current record.
void TransferAppointments(MergeContext& ctx, bool matched);

// The queries by which TransferAppointments reads the appointments and
// history appointments of FROM patient `fromPatientId`.
std::vector<SqlQuery> AppointmentQueries(MergeContext& ctx, int64_t fromPatientId);

// What TransferAppointments reads first (AppointmentQueries).
void AppendAppointmentReadAhead(MergeContext& ctx, const ReadAheadPatient& patient, std::vector<SqlQuery>* queries);

}  // namespace tessel
