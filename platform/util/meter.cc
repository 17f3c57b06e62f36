/*
 * Words a loop's progress as text, scaling the average time per finished item to the items still
 * open.
 */
#include "platform/util/meter.h"

#include <algorithm>
#include <cmath>

namespace tessel {

namespace {

// "about 40 s", "about 3 min", "about 2 h 10 min": rounded, so the line does
// not flicker with every item.
std::string About(double seconds) {
  if (seconds < 60) {
    // 42 s gives 8 steps of 5, so 40; 1 s rounds to 0 and is raised to 5.
    const long rounded = std::max(5L, std::lround(seconds / 5) * 5);
    return "about " + std::to_string(rounded) + " s";
  }
  const long minutes = std::lround(seconds / 60);
  if (minutes < 60) return "about " + std::to_string(minutes) + " min";
  return "about " + std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

}  // namespace

std::string ProgressLine(long done, long total, std::string_view items, double seconds) {
  const std::string what = items.empty() ? "" : " " + std::string(items);
  if (total <= 0) return std::to_string(done) + what + " done";
  std::string line = std::to_string(done) + " of " + std::to_string(total) + what + " done";
  if (done > 0 && done < total && seconds >= 1) {
    // 412 of 821 done in 180 s: 180 / 412 * 409 is about 179 s, shown as "about 3 min".
    line += ", " + About(seconds / static_cast<double>(done) * static_cast<double>(total - done)) + " left";
  }
  return line;
}

}  // namespace tessel
