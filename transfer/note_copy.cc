/*
 * Copies notes field by field instead of as whole records, so that columns not named here, such as
 * the id, keep what the INTO buffer already holds.
 */
#include "transfer/note_copy.h"

namespace tessel {

void CopyTxNote(Record& into, const Record& from) {
  into.Set(col::TNOT_FIELD1, from.Long(col::TNOT_FIELD1));
  into.Set(col::TNOT_FIELD2, from.Long(col::TNOT_FIELD2));
  into.Set(col::TNOT_CODE, from.Text(col::TNOT_CODE));
  into.Set(col::TNOT_FIELD3, from.Long(col::TNOT_FIELD3));
  into.Set(col::TNOT_TEXT, from.Text(col::TNOT_TEXT));
  into.Set(col::TNOT_N2AUTODEC, 0);
}

void FreeTxNoteTexts(Record& into, Record& from) {
  into.Set(col::TNOT_TEXT, "");
  from.Set(col::TNOT_TEXT, "");
}

// A column left out here is not carried over; in TransferNotes it keeps the value InitRec gave it.
void CopyPatNote(Record& into, const Record& from) {
  into.Set(col::PNOT_TYPE, from.Text(col::PNOT_TYPE));
  into.Set(col::PNOT_DATE, from.Long(col::PNOT_DATE));
  into.Set(col::PNOT_FIELD1, from.Long(col::PNOT_FIELD1));
  into.Set(col::PNOT_FIELD2, from.Long(col::PNOT_FIELD2));
  into.Set(col::PNOT_COMMENT, from.Text(col::PNOT_COMMENT));
  into.Set(col::PNOT_FLAG1, from.Text(col::PNOT_FLAG1));
  into.Set(col::PNOT_SHORT, from.Text(col::PNOT_SHORT));
  into.Set(col::PNOT_DUEDATE, from.Long(col::PNOT_DUEDATE));
  into.Set(col::PNOT_FLAG2, from.Text(col::PNOT_FLAG2));
  into.Set(col::PNOT_FIELD3, from.Long(col::PNOT_FIELD3));
  // The FROM link would point at a FROM chart note; TransferChartNote sets the INTO number later,
  // once that row exists.
  into.Set(col::PNOT_N2AUTODEC, 0);
  into.Set(col::PNOT_DISPTYPE, from.Text(col::PNOT_DISPTYPE));
}

// TransferNotes calls this also after a failed add.
void FreeNoteTexts(Record& into, Record& from) {
  into.Set(col::PNOT_COMMENT, "");
  from.Set(col::PNOT_COMMENT, "");
}

}  // namespace tessel
