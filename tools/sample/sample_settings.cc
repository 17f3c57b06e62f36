/*
 * Builds the settings texts of a sample folder as strings and writes a text to a new file. The two
 * builders touch no disk; WriteNewTextFile does, and it never replaces a file that is already
 * there.
 */
#include "tools/sample/sample_settings.h"

#include <cstdio>

namespace tessel::sample {

std::string TesselIniText() {
  std::string text =
      "; Settings of the Tessel merge for the sample practices written by tessel-sample.\n"
      "; The FROM installation is the folder from/ below this working folder.\n"
      "[TESSEL]\n"
      "MergeFromDir=from/\n"
      "Logging=1\n"
      "ChartMode=1\n"
      "ChartSuffix=A\n"
      "ApptStatus=X\n"
      "ApptAddBooked=Y\n"
      "ApptBookedDate=" +
      std::to_string(kSampleToday) +
      "\n"
      "MergePatients=Y\n"
      "CheckAccuracy=0\n"
      "Threshold=5\n"
      "MergeInsurance=N\n"
      "AddPolicy=Y\n"
      "KeepFamily=Y\n"
      "AddAlerts=1\n"
      "AccId=0\n"
      "CheckActive=1\n"
      "\n"
      "; FROM producer = INTO producer; D06, D07, H07, H08 and A03 are new to INTO.\n"
      "[PRODMAP]\n";
  for (const ProducerMapEntry& entry : ProducerMap()) text += std::string(entry.from) + "=" + entry.into + "\n";
  text += "\n; FROM chair = INTO chair\n[CHAIRMAP]\n";
  for (const ChairMapEntry& entry : ChairMap())
    text += std::to_string(entry.from) + "=" + std::to_string(entry.into) + "\n";
  return text;
}

std::string PracticeIniText(const PracticeDbConfig& config, const PracticeCodes& codes) {
  std::string text = std::string("; ") + codes.practiceName + " (" + codes.label + " practice of the sample)\n";
  text += "[DATABASE]\nEngine=" + config.engine + "\n";
  // The engine decides which key names the database: a file path for sqlite, a connection string
  // for anything else.
  if (config.engine == "sqlite") {
    text += "Path=" + config.path + "\n";
  } else {
    text += "ConnInfo=" + config.connInfo + "\n";
  }
  text += "TablePrefix=" + config.prefix + "\n";
  text += "\n[SYSTEM]\nDocumentDir=\nChartIntegration=1\n\n[CHARTING]\n";
  // Keys count from 1 while the list counts from 0, so the first site becomes SelSite1.
  for (size_t i = 0; i < codes.sites.size(); ++i) {
    text += "SelSite" + std::to_string(i + 1) + "=" + codes.sites[i] + "\n";
  }
  return text;
}

bool WriteNewTextFile(const std::string& path, const std::string& text, std::string* error) {
  // The "x" makes fopen fail when the file exists, and "b" keeps line feeds unchanged on Windows.
  std::FILE* file = std::fopen(path.c_str(), "wbx");
  if (file == nullptr) {
    *error = "cannot create " + path;
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose stands first in the test so that the file is closed even after a short write; buffered
  // data may also fail only at this point.
  if (std::fclose(file) != 0 || !written) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace tessel::sample
