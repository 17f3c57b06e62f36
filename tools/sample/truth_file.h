#pragma once
// The sample's ground truth, written beside the folder (DIR-truth.csv): which
// FROM patient is which INTO patient, one line per person both practices
// hold, and how INTO's record of them differs, so that a matching or a list
// of possible matches can be measured against it. Header line:
//   FROM PAT_ID,INTO PAT_ID,names,contact
// "names" tells the names and birth date ("same", "nickname as first name",
// "birth date day and month swapped", ...), "contact" the contact fields
// ("same", "new phone", "moved", "nothing shared"); neither holds a comma.

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/sample/sample_family.h"

namespace tessel::sample {

// The ground truth of the folder `dir`: beside it, named after it.
std::string TruthFilePath(const std::string& dir);

class TruthFile {
 public:
  TruthFile() = default;
  ~TruthFile();
  TruthFile(const TruthFile&) = delete;
  TruthFile& operator=(const TruthFile&) = delete;

  // Creates (or replaces) the file and writes the header. False with *error.
  [[nodiscard]] bool Open(const std::string& path, std::string* error);
  // One person: their FROM and INTO PAT_IDs and the INTO copy's differences.
  void Add(int64_t fromId, int64_t intoId, const Person& intoCopy);
  // Finishes the file. False with *error when any line could not be written.
  [[nodiscard]] bool Close(std::string* error);
  // True once Open made the file.
  bool Made() const { return !path_.empty() && made_; }

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  bool ok_ = true;
  bool made_ = false;
};

}  // namespace tessel::sample
