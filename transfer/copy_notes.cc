#include "transfer/copy_notes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/db/cursors.h"
#include "platform/util/paths.h"

namespace tessel {

namespace {

constexpr const char* kNotesName = ".tessel-unfinished-copies";

// The notes of the open transaction; those of committed ones lie beside it,
// named with a number after a dot, until their commit is on disk.
std::string NotesPath(const MergeContext& ctx) { return JoinPath(ctx.WorkDir, kNotesName); }

// Every notes file of the working folder: the open one and those set apart.
std::vector<std::string> AllNotes(const MergeContext& ctx) {
  std::vector<std::string> all;
  std::error_code ec;
  const std::string prefix = std::string(kNotesName) + ".";
  for (const auto& entry : std::filesystem::directory_iterator(ctx.WorkDir.empty() ? "." : ctx.WorkDir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name == kNotesName || name.rfind(prefix, 0) == 0) all.push_back(entry.path().string());
  }
  return all;
}

// After a commit: the open notes are set apart under a free name and handed
// on to be removed once the commit is on disk. Notes set apart already (a
// second copy of the same transaction) leave nothing to do.
void SetNotesApart(MergeContext& ctx) {
  const std::string notes = NotesPath(ctx);
  if (!FileExists(notes)) return;
  std::string apart;
  for (int n = 1;; ++n) {
    apart = notes + "." + std::to_string(n);
    if (!FileExists(apart)) break;
  }
  // Kept where they are when that fails: the next start reads them there.
  if (std::rename(notes.c_str(), apart.c_str()) == 0) ctx.Pending.droppedWhenDurable.push_back(apart);
}

// A field of a note line: '%', tab and line breaks written as %XX.
std::string Encoded(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
      // A tab (hex 09) becomes "%09" and a '%' becomes "%25". No raw tab or line break is left in
      // a field, so both can serve as separators.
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
    // Needs two digits after the '%': "%09" gives 0 * 16 + 9, a tab, while the '%' in "abc%2" is
    // kept as it stands. Only upper-case hex digits count, which is how Encoded writes them.
    if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// True when INTO holds a record of `kind` for the patient that names `name`.
bool Recorded(GenDB& into, int kind, int64_t patientId, const std::string& name) {
  // Any kind other than Photo is looked up among the documents.
  const char* sql = kind == static_cast<int>(Kind::Photo)
                        ? "SELECT PPIC_ID FROM %sPATPICT WHERE PPIC_PATID = ? AND PPIC_FILENAME = ? ORDER BY PPIC_ID"
                        : "SELECT DDOC_ID FROM %sDMDOC WHERE DDOC_PATID = ? AND DDOC_FILENAME = ? ORDER BY DDOC_ID";
  // When INTO cannot tell, the copy counts as recorded: it stays.
  if (!into.dbOpenQuery(into.Prefixed(sql), cursor::kLookup, {patientId, name})) return true;
  // The same caution after the fetch: a missing row means "not recorded" only while the connection
  // is not broken.
  const bool found = into.dbFetch(Fetch::First, cursor::kLookup) == 0 || into.Broken();
  into.dbCloseQuery(cursor::kLookup);
  return found;
}

// Removes the copies that the notes file `notes` names and no record does.
void RemoveNotedCopies(MergeContext& ctx, const std::string& notes) {
  std::string text;
  if (!ReadWholeFile(notes, 64 << 20, &text)) return;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() != 5) continue;  // a line cut by the kill
    const std::string name = Decoded(fields[2]);
    const std::string path = Decoded(fields[3]);
    if (!FileExists(path) || Recorded(*ctx.IntoDb, std::atoi(fields[0].c_str()), std::atoll(fields[1].c_str()), name)) {
      continue;
    }
    // Noted before the copy was tried: the name may have been taken by a
    // file that is not the copy.
    if (!SameFileOrContent(path, Decoded(fields[4]))) continue;
    std::string error;
    if (RemoveFile(path, &error)) {
      ctx.WriteLog("*** UNFINISHED COPY REMOVED : " + path, nullptr);
    } else {
      ctx.WriteLog("*** CAN'T REMOVE FILE : " + error, nullptr);
    }
  }
}

}  // namespace

void NoteCopy(MergeContext& ctx, Kind kind, int64_t intoPatientId, const std::string& name, const std::string& path,
              const std::string& source) {
  const std::string notes = NotesPath(ctx);
  const std::string line = std::to_string(static_cast<int>(kind)) + "\t" + std::to_string(intoPatientId) + "\t" +
                           Encoded(name) + "\t" + Encoded(path) + "\t" + Encoded(source) + "\n";
  const int fd = ::open(notes.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  // A killed run leaves the note in the system's cache, which survives the
  // process; the disk gets it with the copy.
  const bool written = fd >= 0 && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!written) ctx.WriteLog("*** CAN'T NOTE COPY : " + notes + " : " + std::strerror(error), ctx.PatientPrefix());
  // Only notes and their copies wait to be flushed: the first of the
  // transaction (since its start, or since the work it rolled back) has the
  // notes set apart once it commits, and the working folder flushed.
  const bool first = ctx.Pending.unflushed.empty();
  // The copy lies on the file system of its folder, which the copies of the
  // patient share: one to open for the flush instead of each copy.
  const std::string folder = std::filesystem::path(path).parent_path().string();
  ctx.Pending.unflushed.push_back(folder.empty() ? "." : folder);
  if (!first) return;
  ctx.Pending.unflushed.push_back(ctx.WorkDir.empty() ? "." : ctx.WorkDir);
  ctx.Pending.afterCommit.push_back([&ctx] { SetNotesApart(ctx); });
}

void RemoveUnrecordedCopies(MergeContext& ctx) {
  for (const std::string& notes : AllNotes(ctx)) {
    RemoveNotedCopies(ctx, notes);
    std::string error;
    if (!RemoveFile(notes, &error)) ctx.WriteLog("*** CAN'T REMOVE FILE : " + error, nullptr);
  }
}

}  // namespace tessel
