// The same sample merged on SQLite and on a PostgreSQL server gives the same
// INTO: the same rows in every table, the same chart numbers, the same run-log
// decisions, the same duplicate report and the same possible-matches list.
// Runs in the server pass only.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/records/kinds.h"
#include "platform/util/settings_file.h"
#include "schema/practice_db.h"
#include "tests/support/practice_fixture.h"
#include "tests/support/temp_dir.h"

namespace tessel {
namespace {

namespace fs = std::filesystem;

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The run log without its time stamps, in order, the working folder's path
// (in the lines naming files) written as "<folder>"; the backup's line, which
// speaks of the engine's storage (a copied file, or none on the server), is
// left out.
std::string Decisions(const fs::path& folder) {
  std::string out;
  for (const auto& entry : fs::directory_iterator(folder / "TesselLogs")) {
    if (entry.path().extension() != ".log") continue;  // not the run report
    const std::string text = test::ReadTextFile(entry.path().string());
    size_t at = 0;
    while (at < text.size()) {
      const size_t end = text.find('\n', at);
      const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
      std::string decision = line.substr(line.find(']') + 1);
      for (size_t path = decision.find(folder.string()); path != std::string::npos;
           path = decision.find(folder.string(), path)) {
        decision.replace(path, folder.string().size(), "<folder>");
      }
      if (decision.find(" BACKUP : ") == std::string::npos) out += decision + "\n";
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return out;
}

std::string OneFile(const fs::path& folder, const std::string& start) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(start, 0) == 0) return test::ReadTextFile(entry.path().string());
  }
  return "";
}

std::unique_ptr<GenDB> OpenInto(const fs::path& folder) {
  SettingsFile settings;
  std::string error;
  const std::string path = (folder / "clinora.ini").string();
  PracticeDbConfig config;
  if (!settings.Load(path, &error) || !ReadPracticeDbConfig(settings, path, &config, &error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  auto db = OpenPracticeDb(config, true, &error);
  EXPECT_NE(db, nullptr) << error;
  return db;
}

TEST(EngineParityTest, OneSampleMergesAlikeOnBothEngines) {
  if (!test::PracticesOnPostgres()) GTEST_SKIP() << "needs the test server";
  test::ScratchDatabase from("ENCODING 'UTF8'");
  test::ScratchDatabase into("ENCODING 'UTF8'");
  ASSERT_TRUE(from.Made()) << from.Error();
  ASSERT_TRUE(into.Made()) << into.Error();

  test::TempDir dir;
  const fs::path onFile = dir.path() / "file";
  const fs::path onServer = dir.path() / "server";
  const std::string sample = std::string("'") + TESSEL_BINARY_DIR "/tools/tessel-sample' ";
  const std::string tessel = std::string("'") + TESSEL_BINARY_DIR "/app/exe/tessel' ";
  ASSERT_EQ(Shell(sample + "'" + onFile.string() + "' --patients 300 --seed 11 >/dev/null"), 0);
  ASSERT_EQ(Shell(sample + "'" + onServer.string() + "' --patients 300 --seed 11 --engine postgresql --conninfo-from '" +
                from.ConnInfo() + "' --conninfo-into '" + into.ConnInfo() + "' >/dev/null"),
            0);
  for (const fs::path& folder : {onFile, onServer}) {
    ASSERT_EQ(Shell("cd '" + folder.string() + "' && " + tessel +
                  "--batch --tasks tier1,tier2,tier3,dups,review --yes >/dev/null 2>&1"),
              0);
  }

  EXPECT_EQ(Decisions(onFile), Decisions(onServer));
  EXPECT_EQ(OneFile(onFile, "chartno-"), OneFile(onServer, "chartno-"));
  EXPECT_EQ(OneFile(onFile, "checkdups"), OneFile(onServer, "checkdups"));
  EXPECT_EQ(OneFile(onFile, "possible-matches-"), OneFile(onServer, "possible-matches-"));
  EXPECT_EQ(OneFile(onFile, "possible-matches-").rfind("\"FROM PAT_ID\",", 0), 0u);
  EXPECT_FALSE(OneFile(onFile, "chartno-").empty());

  auto fileDb = OpenInto(onFile);
  auto serverDb = OpenInto(onServer);
  ASSERT_TRUE(fileDb && serverDb);
  for (const TableDesc& table : AllTables()) {
    // Each engine cuts the run into transactions of its own size; only a
    // file has a backup.
    if (table.kind == Kind::JournalCommit || table.kind == Kind::JournalBackup) continue;
    EXPECT_EQ(test::CountRows(*fileDb, table.name), test::CountRows(*serverDb, table.name)) << table.name;
  }
  const std::string patients = "PAT_ID, PAT_ACCID, PAT_CHARTNO, PAT_OLDHSCNUM, PAT_P2AUTODEC, PAT_GUARANTOR";
  for (GenDB* db : {fileDb.get(), serverDb.get()}) {
    ASSERT_TRUE(db->dbOpenQuery("SELECT " + patients + " FROM PATIENT ORDER BY PAT_ID", 1));
  }
  int rows = 0;
  while (fileDb->dbFetch(rows ? Fetch::Next : Fetch::First, 1) == 0) {
    ASSERT_EQ(serverDb->dbFetch(rows ? Fetch::Next : Fetch::First, 1), 0);
    for (int column = 1; column <= 6; ++column) {
      std::string a, b;
      fileDb->dbGetField(column, a, 1);
      serverDb->dbGetField(column, b, 1);
      ASSERT_EQ(a, b) << "patient row " << rows << " column " << column;
    }
    ++rows;
  }
  EXPECT_GT(rows, 300);
}

}  // namespace
}  // namespace tessel
