/*
 * Writes the truth CSV through one C stream. Write failures are not reported where they happen but
 * gathered in ok_, so a caller learns of them only from Close.
 */
#include "tools/sample/truth_file.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>

namespace tessel::sample {

namespace fs = std::filesystem;

std::string TruthFilePath(const std::string& dir) {
  fs::path folder = fs::path(dir).lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();  // "sample/" names "sample"
  // For "out/sample/" this gives "out/sample-truth.csv".
  return (folder.parent_path() / (folder.filename().string() + "-truth.csv")).string();
}

TruthFile::~TruthFile() {
  // Reached with an open file only when Close was not called; a failure is then lost.
  if (file_) std::fclose(file_);
}

bool TruthFile::Open(const std::string& path, std::string* error) {
  path_ = path;
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  made_ = true;
  // A header that fails still lets Open succeed.
  ok_ = std::fputs("FROM PAT_ID,INTO PAT_ID,names,contact\n", file_) >= 0;
  return true;
}

void TruthFile::Add(int64_t fromId, int64_t intoId, const Person& intoCopy) {
  if (!file_) return;
  // The write stands before ok_ in the condition, so later lines are still tried after a failure,
  // while ok_ stays false.
  ok_ = std::fprintf(file_, "%" PRId64 ",%" PRId64 ",%s,%s\n", fromId, intoId, intoCopy.namesDiffer.c_str(),
                     intoCopy.contactDiffers.c_str()) > 0 &&
        ok_;
}

bool TruthFile::Close(std::string* error) {
  if (!file_) return true;
  // fclose flushes buffered lines, so a full disk may show only here.
  const bool closed = std::fclose(file_) == 0;
  // Cleared even on failure, so neither the destructor nor a second Close closes the stream again.
  file_ = nullptr;
  if (!ok_ || !closed) {
    *error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace tessel::sample
