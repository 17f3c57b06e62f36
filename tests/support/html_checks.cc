/*
 * Checks a page by pattern matching on its text, without building a document tree. The tag check
 * keeps a stack of open elements, while the others search the whole string, and no function relies
 * on another having run.
 */
#include "tests/support/html_checks.h"

#include <regex>
#include <set>

namespace tessel::test {

std::string FirstUnbalancedTag(const std::string& html) {
  static const std::set<std::string> kVoid = {"meta", "br", "hr", "img", "input", "link", "rect"};
  std::vector<std::string> open;
  // A letter must follow "<" or "</", so a doctype or comment opener is not taken for a tag.
  const std::regex tag("<(/?)([a-zA-Z][a-zA-Z0-9]*)([^>]*)>");
  for (std::sregex_iterator it(html.begin(), html.end(), tag), end; it != end; ++it) {
    const std::string name = (*it)[2];
    const bool closing = (*it)[1].length() > 0;
    const std::string rest = (*it)[3];
    if (closing) {
      // Only the innermost open element may close: in "<b><i></b>" the stack top is i, so "</b>"
      // is returned.
      if (open.empty() || open.back() != name) return "</" + name + ">";
      open.pop_back();
    } else if (!kVoid.count(name) && !(rest.size() && rest.back() == '/')) {
      open.push_back(name);
    }
  }
  return open.empty() ? "" : "<" + open.back() + "> never closed";
}

std::vector<std::string> AbsoluteAddresses(const std::string& html) {
  const std::regex address("(https?:|//)[^\"<> ]*");
  std::vector<std::string> found;
  for (std::sregex_iterator it(html.begin(), html.end(), address), end; it != end; ++it) found.push_back(it->str());
  return found;
}

std::vector<std::string> LinkTargets(const std::string& html) {
  const std::regex href("href=\"([^\"]*)\"");
  std::vector<std::string> links;
  for (std::sregex_iterator it(html.begin(), html.end(), href), end; it != end; ++it) links.push_back((*it)[1]);
  return links;
}

bool LoadsNothing(const std::string& html) {
  // The space before src keeps an attribute such as data-src from matching.
  return html.find(" src=") == std::string::npos && html.find("@import") == std::string::npos &&
         html.find("url(") == std::string::npos;
}

}  // namespace tessel::test
