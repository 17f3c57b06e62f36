/*
 * Gives a preview's output files names of their own and turns its file operations into log lines,
 * both decided by ctx.Preview.
 */
#include "context/preview.h"

namespace tessel {

std::string PreviewFileName(std::string_view fileName) {
  const size_t slash = fileName.find_last_of('/');
  const size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  size_t dot = fileName.find_last_of('.');
  // A dot in a folder name, or one that opens the file name, starts no extension: "run.d/log"
  // gives "run.d/log-PREVIEW".
  if (dot == std::string_view::npos || dot <= base) dot = fileName.size();
  return std::string(fileName.substr(0, dot)) + "-" + kPreviewMark + std::string(fileName.substr(dot));
}

std::string OutputFileName(const MergeContext& ctx, std::string_view fileName) {
  return ctx.Preview ? PreviewFileName(fileName) : std::string(fileName);
}

bool LogInsteadInPreview(const MergeContext& ctx, std::string_view action) {
  if (!ctx.Preview) return false;
  ctx.WriteLog(std::string(kPreviewMark) + " : " + std::string(action), ctx.PatientPrefix());
  return true;
}

}  // namespace tessel
