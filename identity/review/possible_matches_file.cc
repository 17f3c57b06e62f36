/*
 * Turns the scored list into CSV text and puts it on disk in one step. Each candidate becomes one
 * line, built from its FROM side, its INTO side and the comparison between them. The text goes to
 * a neighbour file ending in .new, which takes the real name only after the writes, the flush and
 * the close have all succeeded.
 */
#include "identity/review/possible_matches_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/util/csv_text.h"
#include "platform/util/paths.h"

namespace tessel {

namespace {

// Thirteen columns, in step with SideFields (four for each side) and Line (the last five).
constexpr const char* kHeader =
    "\"FROM PAT_ID\",\"FROM chart\",\"FROM name\",\"FROM birth date\","
    "\"INTO PAT_ID\",\"INTO chart\",\"INTO name\",\"INTO birth date\","
    "\"rank\",\"score\",\"agree\",\"differ\",\"FROM patient's chart in INTO\"\n";

std::string SideFields(const MatchSide& side) {
  return std::to_string(side.id) + "," + CsvField(side.chart) + "," + CsvField(ListName(side)) + "," +
         CsvField(ldate_to_str2(side.birth));
}

std::string Line(const PossibleMatch& match) {
  char score[32];
  std::snprintf(score, sizeof score, "%.1f", match.score);
  return SideFields(match.from) + "," + SideFields(match.into) + "," + std::to_string(match.rank) + "," + score + "," +
         CsvField(AgreeingFields(match.comparison)) + "," + CsvField(DifferingFields(match.comparison)) + "," +
         CsvField(match.from.chartInInto) + "\n";
}

}  // namespace

std::string PossibleMatchesPath(const std::string& workDir, LDate date) {
  return JoinPath(workDir, "possible-matches-" + std::to_string(date) + ".csv");
}

std::string ListName(const MatchSide& side) {
  std::string name = side.lname + ", " + side.fname;
  // The comparison is exact: Robert with the listed name Robert stays "Smith, Robert", while
  // "robert" would be added in parentheses.
  if (!side.pname.empty() && side.pname != side.fname) name += " (" + side.pname + ")";
  return name;
}

bool WritePossibleMatches(const std::string& path, const PossibleMatchList& list, std::string* error) {
  const std::string temporary = path + ".new";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    *error = "Cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fputs(kHeader, file) >= 0;
  for (const PossibleMatch& match : list.matches) {
    if (!ok) break;
    ok = std::fputs(Line(match).c_str(), file) >= 0;
  }
  // The call stands before `&& ok` so that it runs after a failed write too; the same order below
  // makes sure the file is closed. errno is saved because fclose may change it.
  ok = std::fflush(file) == 0 && ok;
  const int savedErrno = errno;
  ok = std::fclose(file) == 0 && ok;
  std::error_code ec;
  if (!ok) {
    *error = "Cannot write " + temporary + ": " + std::strerror(savedErrno ? savedErrno : errno);
    std::filesystem::remove(temporary, ec);
    return false;
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    *error = "Cannot write " + path + ": " + ec.message();
    // ec is reused here, so the message had to be built first.
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace tessel
