#include "platform/util/resolved_folders.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string_view>
#include <utility>

namespace tessel {

namespace {

// The real path of `path` (every link resolved); "" when it cannot be found.
std::string RealPathOf(const std::string& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return "";
  std::string real(resolved);
  std::free(resolved);
  return real;
}

// The verdict on `path` from its entries below `below` (the folder with its
// '/'): Inside when each part of the rest is an entry that is no link,
// Missing when one is not there, Unknown when a part is a link, "." or ".."
// or empty, or the path ends in '/' (it must then be resolved whole).
enum class Walk { Inside, Missing, Unknown };
Walk WalkPlainEntries(const std::string& path, const std::string& below) {
  if (!path.starts_with(below) || path.ends_with('/')) return Walk::Unknown;
  for (size_t start = below.size(); start < path.size();) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string_view part(path.data() + start, end - start);
    if (part.empty() || part == "." || part == "..") return Walk::Unknown;
    struct stat info {};
    if (::lstat(path.substr(0, end).c_str(), &info) != 0) return Walk::Missing;
    if (S_ISLNK(info.st_mode)) return Walk::Unknown;
    start = end + 1;
  }
  return Walk::Inside;
}

}  // namespace

const std::string* ResolvedFolders::Real(const std::string& folder) {
  const auto known = real_.find(folder);
  if (known != real_.end()) return &known->second;
  std::string real = RealPathOf(folder);
  if (real.empty()) return nullptr;  // not kept: the folder may be there later
  if (real.back() != '/') real += '/';
  return &real_.emplace(folder, std::move(real)).first->second;
}

bool ResolvedFolders::Inside(const std::string& path, const std::string& folder) {
  const std::string* real = Real(folder);
  if (!real) return false;
  const std::string below = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  if (path == folder || path == below) return true;
  switch (WalkPlainEntries(path, below)) {
    case Walk::Inside: return true;
    case Walk::Missing: return false;
    case Walk::Unknown: break;
  }
  std::string resolved = RealPathOf(path);
  if (resolved.empty()) return false;
  if (resolved.back() != '/') resolved += '/';
  return resolved.starts_with(*real);
}

}  // namespace tessel
