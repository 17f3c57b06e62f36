#pragma once
// A preview runs every chosen task against a scratch copy of INTO. What it
// writes outside that copy goes under names of its own, and no document or
// photo is copied, moved or removed: the transfer logs what it would do.

#include <string>
#include <string_view>

#include "context/merge_context.h"

namespace tessel {

// The mark a preview's files and log lines carry.
inline constexpr const char* kPreviewMark = "PREVIEW";

// `fileName` with "-PREVIEW" before its extension ("chartno-20260105.csv"
// gives "chartno-20260105-PREVIEW.csv"; a name without one gets it at the
// end). Only the last part of a path is changed.
std::string PreviewFileName(std::string_view fileName);

// The name a task's output file takes in this run: `fileName` itself, or its
// preview name in a preview.
std::string OutputFileName(const MergeContext& ctx, std::string_view fileName);

// For a transfer about to copy, move or remove a file: in a preview logs
// "PREVIEW : <action>" (prefixed like the patient's other lines) and returns
// true, and the transfer goes on as though the file had been handled, so the
// preview shows the same decisions as the real run. Returns false, logging
// nothing, in a real run.
bool LogInsteadInPreview(const MergeContext& ctx, std::string_view action);

}  // namespace tessel
