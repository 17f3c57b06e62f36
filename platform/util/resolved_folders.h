#pragma once
// The test that a path stays inside a folder once every symbolic link is
// resolved (ResolvesInside), for the many files of a run below the same few
// folders: each folder's own real path is found once and kept, and a path
// below it whose every part is a plain entry, no link, is inside without
// being resolved again. A path with a link in it is resolved as a whole.

#include <string>
#include <unordered_map>

namespace tessel {

class ResolvedFolders {
 public:
  // True when `path`, with every symbolic link resolved, is `folder`
  // (resolved likewise) or lies inside it; false when either cannot be
  // resolved (does not exist, or a link dangles). The real path of `folder`
  // is the one it had when it was first found here (since Forget).
  bool Inside(const std::string& path, const std::string& folder);

  // Forgets the real paths found so far: a new run finds them again.
  void Forget() { real_.clear(); }

 private:
  // The real path of `folder` ending in '/'; null when it cannot be found.
  const std::string* Real(const std::string& folder);

  std::unordered_map<std::string, std::string> real_;  // folder as given -> its real path
};

}  // namespace tessel
