/*
 * Writes a small working folder with two made-up SQLite practices and the settings files that go
 * with them. Each database is created first and then given the settings row its title comes from.
 * The steps run in a fixed order and stop at the first failure, whose message is left in the error
 * string.
 */
#include "app/screenshot/sample_folder.h"

#include <filesystem>
#include <fstream>

#include "platform/util/paths.h"
#include "schema/practice_db.h"

namespace tessel {

namespace {

bool WriteText(const std::string& path, const std::string& text, std::string* error) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // A stream that could not be opened also fails the write, so this one test covers both.
  if (!out) *error = "cannot write " + path;
  return static_cast<bool>(out);
}

bool MakePractice(const std::string& dir, const std::string& file, const std::string& name, const std::string& city,
                  std::string* error) {
  PracticeDbConfig config;
  config.settingsPath = JoinPath(dir, "clinora.ini");
  config.engine = "sqlite";
  config.path = JoinPath(dir, file);
  auto db = CreatePracticeDb(config, error);
  if (!db) return false;
  // Row 2 holds the two fields PracticeTitle joins, giving "Lakeside Dental - Kingston" for INTO.
  if (!db->dbExecute("INSERT INTO VXSET (VXST_ID, VXST_A51_FIELD01, VXST_A51_FIELD02) VALUES (2, ?, ?)", {name, city})) {
    *error = db->LastError();
    return false;
  }
  return true;
}

std::string PracticeIni(const std::string& file, const std::string& sites) {
  return "[DATABASE]\nEngine=sqlite\nPath=" + file + "\nTablePrefix=\n[SYSTEM]\nDocumentDir=\nChartIntegration=0\n" +
         "[CHARTING]\n" + sites;
}

}  // namespace

bool WriteSampleFolder(const std::string& dir, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // Old databases are removed so that each call starts afresh; a file that is not there is no
  // error.
  for (const char* name : {"into.db", "from.db"}) std::filesystem::remove(JoinPath(dir, name), ec);
  return MakePractice(dir, "into.db", "Lakeside Dental", "Kingston", error) &&
         MakePractice(dir, "from.db", "Harbour Street Dental", "Belleville", error) &&
         WriteText(JoinPath(dir, "clinora.ini"), PracticeIni("into.db", "SelSite1=Main\n"), error) &&
         WriteText(JoinPath(dir, "clinora2.ini"), PracticeIni("from.db", "SelSite1=Main\n"), error) &&
         WriteText(JoinPath(dir, "TESSEL.ini"), "[TESSEL]\nMergeFromDir=\nLogging=1\n[PRODMAP]\n[CHAIRMAP]\n", error);
}

}  // namespace tessel
