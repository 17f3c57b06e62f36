/*
 * Turns a one-character code into display text with a single switch and no state; the default case
 * returns the character unchanged, so 'x' stays "x".
 */
#include "platform/util/relation.h"

namespace tessel {

std::string MkRelationStr(char relation_code) {
  switch (relation_code) {
    case 'S':
    case 's':
      return "Self";
    case 'P':
    case 'p':
      return "Spouse";
    case 'C':
    case 'c':
      return "Child";
    case 'D':
    case 'd':
      return "Dependant";
    case 'O':
    case 'o':
      return "Other";
    case '\0':
    case ' ':
      return "Unknown";
    default:
      return std::string(1, relation_code);
  }
}

}  // namespace tessel
