#include "transfer/copy_notes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/db/cursors.h"
#include "platform/util/paths.h"

namespace tessel {

namespace {

std::string NotesPath(const MergeContext& ctx) { return JoinPath(ctx.WorkDir, ".tessel-unfinished-copies"); }

// A field of a note line: '%', tab and line breaks written as %XX.
std::string Encoded(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      static const char kHex[] = "0123456789ABCDEF";
      out += '%';
      out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      out += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Decoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

void Forget(const std::string& notes) { (void)::truncate(notes.c_str(), 0); }

// True when INTO holds a record of `kind` for the patient that names `name`.
bool Recorded(GenDB& into, int kind, int64_t patientId, const std::string& name) {
  const char* sql = kind == static_cast<int>(Kind::Photo)
                        ? "SELECT PPIC_ID FROM %sPATPICT WHERE PPIC_PATID = ? AND PPIC_FILENAME = ? ORDER BY PPIC_ID"
                        : "SELECT DDOC_ID FROM %sDMDOC WHERE DDOC_PATID = ? AND DDOC_FILENAME = ? ORDER BY DDOC_ID";
  // When INTO cannot tell, the copy counts as recorded: it stays.
  if (!into.dbOpenQuery(into.Prefixed(sql), cursor::kLookup, {patientId, name})) return true;
  const bool found = into.dbFetch(Fetch::First, cursor::kLookup) == 0 || into.Broken();
  into.dbCloseQuery(cursor::kLookup);
  return found;
}

}  // namespace

void NoteCopy(MergeContext& ctx, Kind kind, int64_t intoPatientId, const std::string& name, const std::string& path) {
  const std::string notes = NotesPath(ctx);
  const std::string line = std::to_string(static_cast<int>(kind)) + "\t" + std::to_string(intoPatientId) + "\t" +
                           Encoded(name) + "\t" + Encoded(path) + "\n";
  const int fd = ::open(notes.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A killed run leaves the note in the system's cache, which survives the
  // process; the disk gets it with the copy.
  const bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!written) ctx.WriteLog("*** CAN'T NOTE COPY : " + notes + " : " + std::strerror(error), ctx.PatientPrefix());
  ctx.Pending.unflushed.push_back(path);
  ctx.Pending.unflushed.push_back(notes);
  ctx.Pending.afterCommit.push_back([notes] { Forget(notes); });
  ctx.Pending.afterRollback.push_back([notes] { Forget(notes); });
}

void RemoveUnrecordedCopies(MergeContext& ctx) {
  const std::string notes = NotesPath(ctx);
  std::string text;
  if (!FileExists(notes) || !ReadWholeFile(notes, 64 << 20, &text)) return;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() != 4) continue;  // a line cut by the kill
    const std::string name = Decoded(fields[2]);
    const std::string path = Decoded(fields[3]);
    if (!FileExists(path) || Recorded(*ctx.IntoDb, std::atoi(fields[0].c_str()), std::atoll(fields[1].c_str()), name)) {
      continue;
    }
    std::string error;
    if (RemoveFile(path, &error)) {
      ctx.WriteLog("*** UNFINISHED COPY REMOVED : " + path, nullptr);
    } else {
      ctx.WriteLog("*** CAN'T REMOVE FILE : " + error, nullptr);
    }
  }
  Forget(notes);
}

}  // namespace tessel
