#pragma once
// Chart procedures (PROCEDU2): the INTO procedure that stands for a FROM one.

#include "context/merge_context.h"

namespace tessel {

// The INTO procedure number for FROM procedure `fromProcedureId`: the first
// INTO procedure with the same code, category, zone and type, else the first
// with the same code, else a copy of the FROM procedure added to INTO (listed
// under Report Info as "CHART PROCEDURE : ADD <code> <description>").
// 0, the "no procedure" the FROM row stood for, when FROM has no such
// procedure (logged as "*** CHART PROCEDURE : <number> NOT FOUND" unless the
// number is 0) or its copy cannot be added (logged as not written): a FROM
// number would name some other INTO procedure.
long MapProcedure(MergeContext& ctx, long fromProcedureId);

// The FROM query MapProcedure reads procedure `fromProcedureId` by, as the
// engine gets it (for reading ahead).
SqlQuery FromProcedureQuery(const GenDB& from, long fromProcedureId);

// True when MapProcedure knows the answer for `fromProcedureId` already and
// reads neither practice for it. Each answer found is kept for the rest of the
// merge (FROM is not written, and INTO procedures only come after the ones a
// lookup finds first); a rollback of INTO forgets them all.
bool ProcedureMapped(const MergeContext& ctx, long fromProcedureId);

}  // namespace tessel
