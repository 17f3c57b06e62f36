#include "context/chart_number_file.h"

namespace tessel {

ChartNumberFile::~ChartNumberFile() { Close(); }

bool ChartNumberFile::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "a");
  return file_ != nullptr;
}

void ChartNumberFile::WriteLine(std::string_view fromChart, std::string_view intoChart) {
  if (!file_) return;
  std::fprintf(file_, "%.*s,%.*s\n", static_cast<int>(fromChart.size()), fromChart.data(),
               static_cast<int>(intoChart.size()), intoChart.data());
  std::fflush(file_);
}

void ChartNumberFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace tessel
