/*
 * Builds the identity text and compares two such texts by splitting each into its fingerprint and
 * the rest, so writing and splitting must use the same constants.
 */
#include "context/practice_identity.h"

#include <string_view>

namespace tessel {

namespace {

constexpr std::string_view kContent = "content ";
constexpr std::string_view kSeparator = " | ";

struct IdentityParts {
  std::string_view fingerprint;  // "" when the text has none
  std::string_view where;        // title, place and prefix
};

// The parts are views into `identity`, whose text must outlive them.
IdentityParts Parts(std::string_view identity) {
  if (!identity.starts_with(kContent)) return {{}, identity};
  const size_t end = identity.find(kSeparator);
  if (end == std::string_view::npos) return {identity.substr(kContent.size()), {}};
  // Only the first separator splits: "content ab12 | T | P | prefix X" gives "ab12" and "T | P |
  // prefix X".
  return {identity.substr(kContent.size(), end - kContent.size()), identity.substr(end + kSeparator.size())};
}

}  // namespace

std::string PracticeIdentity(const std::string& fingerprint, const std::string& title, const std::string& place,
                             const std::string& prefix) {
  std::string where = title + std::string(kSeparator) + place + std::string(kSeparator) + "prefix " + prefix;
  if (fingerprint.empty()) return where;
  return std::string(kContent) + fingerprint + std::string(kSeparator) + where;
}

bool SamePractice(const std::string& a, const std::string& b) {
  const IdentityParts first = Parts(a);
  const IdentityParts second = Parts(b);
  // Two missing fingerprints are no match; the rest of the text then decides.
  if (!first.fingerprint.empty() && first.fingerprint == second.fingerprint) return true;
  return first.where == second.where;
}

}  // namespace tessel
