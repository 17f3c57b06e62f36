#pragma once
// The note copies that several transfers share: treatment notes (TXNOTE) of
// recalls, claims and plans, and patient notes (PATNOTE) of patients and
// claims. A copy carries the note's own fields and text; the owner columns
// are left to AddRec, which files the copy under the current INTO owners, and
// the chart-note link starts at 0.

#include "platform/records/record.h"

namespace tessel {

// Copies the fields of treatment note `from` into `into` (the INTO list's
// buffer): TNOT_FIELD1, TNOT_FIELD2, TNOT_CODE, TNOT_FIELD3 and the text;
// TNOT_N2AUTODEC becomes 0.
void CopyTxNote(Record& into, const Record& from);
// Drops the note texts of both records once the copy has been added.
void FreeTxNoteTexts(Record& into, Record& from);

// Copies the fields of patient note `from` into `into` (the INTO list's
// buffer): type, date, text, due date, display type and the open fields;
// PNOT_N2AUTODEC becomes 0.
void CopyPatNote(Record& into, const Record& from);
// Drops the note texts of both records once the copy has been added.
void FreeNoteTexts(Record& into, Record& from);

}  // namespace tessel
