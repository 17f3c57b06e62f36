#include "schema/schema.h"

#include "platform/db/cursors.h"
#include "platform/records/kinds.h"
#include "platform/util/sound_key.h"

namespace tessel {

namespace {

std::string ColumnSql(Dialect dialect, const ColumnDesc& column) {
  switch (column.type) {
    case ColumnType::Int:
      return "INTEGER NOT NULL DEFAULT 0";
    case ColumnType::Short:
      return dialect == Dialect::Sqlite ? "INTEGER NOT NULL DEFAULT 0" : "SMALLINT NOT NULL DEFAULT 0";
    case ColumnType::Char:
    case ColumnType::Text:
      // On the server every text compares, sorts and changes case byte by
      // byte, ASCII letters only, as on SQLite, whatever the database's
      // locale: the "C" collation goes with the column.
      if (dialect == Dialect::Postgres) {
        const std::string type = column.width > 0 ? "VARCHAR(" + std::to_string(column.width) + ")" : "TEXT";
        return type + " COLLATE \"C\" NOT NULL DEFAULT ''";
      }
      return "TEXT NOT NULL DEFAULT ''";
  }
  return {};
}

// PostgreSQL wants each expression of an index in parentheses.
std::string IndexColumns(Dialect dialect, std::string_view columns) {
  if (dialect == Dialect::Sqlite) return std::string(columns);
  std::string out;
  std::string part;
  int depth = 0;
  auto flush = [&] {
    size_t b = part.find_first_not_of(' ');
    size_t e = part.find_last_not_of(' ');
    std::string item = b == std::string::npos ? "" : part.substr(b, e - b + 1);
    if (!out.empty()) out += ", ";
    out += item.find('(') != std::string::npos ? "(" + item + ")" : item;
    part.clear();
  };
  for (char c : columns) {
    if (c == '(') ++depth;
    if (c == ')') --depth;
    if (c == ',' && depth == 0) {
      flush();
    } else {
      part += c;
    }
  }
  flush();
  return out;
}

}  // namespace

Dialect DialectOf(const GenDB& db) { return db.Engine() == "postgresql" ? Dialect::Postgres : Dialect::Sqlite; }

namespace {

enum class Which { All, ProgramTables, TemporaryProgramTables };

// CREATE statements for the tables `which` names and their indexes. An index
// is named after its place in the definition, so both ways of making a table
// give its indexes the same names.
std::vector<std::string> CreateStatements(Dialect dialect, std::string_view prefix, Which which) {
  const bool onlyProgram = which != Which::All;
  const std::string create = which == Which::ProgramTables            ? "CREATE TABLE IF NOT EXISTS "
                             : which == Which::TemporaryProgramTables ? "CREATE TEMPORARY TABLE "
                                                                      : "CREATE TABLE ";
  const std::string createIndex = which == Which::ProgramTables ? "CREATE INDEX IF NOT EXISTS " : "CREATE INDEX ";
  std::vector<std::string> statements;
  for (const TableDesc& table : AllTables()) {
    if (onlyProgram && !IsProgramTable(table.kind)) continue;
    std::string sql = create + std::string(prefix) + table.name + " (";
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const ColumnDesc& column = table.columns[i];
      if (i) sql += ", ";
      sql += column.name;
      sql += ' ';
      sql += i == 0 ? "INTEGER PRIMARY KEY" : ColumnSql(dialect, column);
    }
    sql += ")";
    statements.push_back(std::move(sql));
  }
  int number = 0;
  for (const IndexDesc& index : AllIndexes()) {
    ++number;
    if (onlyProgram && !IsProgramTable(index.kind)) continue;
    const std::string table = std::string(prefix) + Describe(index.kind).name;
    const std::string columns = ExpandSoundKeys(index.columns, dialect == Dialect::Postgres);
    statements.push_back(createIndex + table + "_ix" + std::to_string(number) + " ON " + table + " (" +
                         IndexColumns(dialect, columns) + ")");
  }
  return statements;
}

// Runs `statements` in one transaction; false with *error, leaving nothing.
bool RunInTransaction(GenDB& db, const std::vector<std::string>& statements, const char* what, std::string* error) {
  if (!db.Begin()) {
    *error = "Cannot write " + db.Location() + ": " + db.LastError();
    return false;
  }
  for (const std::string& sql : statements) {
    if (!db.dbExecute(sql)) {
      *error = std::string("Cannot create ") + what + " in " + db.Location() + ": " + db.LastError();
      db.Rollback();
      return false;
    }
  }
  if (!db.Commit()) {
    *error = "Cannot write " + db.Location() + ": " + db.LastError();
    db.Rollback();
    return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> SchemaStatements(Dialect dialect, std::string_view prefix) {
  return CreateStatements(dialect, prefix, Which::All);
}

std::vector<std::string> TemporaryProgramTableStatements(Dialect dialect, std::string_view prefix) {
  return CreateStatements(dialect, prefix, Which::TemporaryProgramTables);
}

bool CreatePracticeSchema(GenDB& db, std::string* error) {
  return RunInTransaction(db, SchemaStatements(DialectOf(db), db.dbTablePrefix()), "the practice tables", error);
}

bool EnsureProgramTables(GenDB& db, std::string* error) {
  return RunInTransaction(db, CreateStatements(DialectOf(db), db.dbTablePrefix(), Which::ProgramTables),
                          "the run journal tables", error);
}

namespace {

// True when `sql` prepares and runs without error.
bool Runs(GenDB& db, const std::string& sql) {
  db.ClearError();
  if (!db.dbOpenQuery(sql, cursor::kSchema)) return false;
  db.dbFetch(Fetch::First, cursor::kSchema);
  db.dbCloseQuery(cursor::kSchema);
  return db.LastError().empty();
}

}  // namespace

bool VerifyPracticeSchema(GenDB& db, std::string* error) {
  for (const TableDesc& table : AllTables()) {
    if (IsProgramTable(table.kind)) continue;  // made when a run first writes
    const std::string name = db.dbTablePrefix() + table.name;
    if (!Runs(db, "SELECT 1 FROM " + name + " WHERE 1 = 0")) {
      *error = "The database " + db.Location() + " lacks the table " + name;
      return false;
    }
    for (const ColumnDesc& column : table.columns) {
      if (!Runs(db, "SELECT " + std::string(column.name) + " FROM " + name + " WHERE 1 = 0")) {
        *error = "The table " + name + " of " + db.Location() + " lacks the column " + column.name;
        return false;
      }
    }
  }
  return true;
}

}  // namespace tessel
