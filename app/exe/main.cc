// tessel: merges one practice database into another.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage =
    "usage: tessel                              the window, as practice staff use it\n"
    "       tessel --batch --tasks LIST [--yes] no window; LIST from tier1,tier2,tier3,report,dups,fix,fix2\n"
    "       tessel --help | --version\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("tessel %s\n", TESSEL_VERSION);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::fputs(kUsage, stderr);
  return 2;
}
