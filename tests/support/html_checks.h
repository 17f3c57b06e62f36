#pragma once
// Checks of an HTML page written by the program: its tags balance, and it
// reaches nothing outside itself but files beside it.

#include <string>
#include <vector>

namespace tessel::test {

// Empty when every element that is opened is closed in order; else the first
// tag out of place. Void elements close themselves.
std::string FirstUnbalancedTag(const std::string& html);

// Every absolute address in the page ("http:", "https:", "//...").
std::vector<std::string> AbsoluteAddresses(const std::string& html);

// The targets of its links, in order.
std::vector<std::string> LinkTargets(const std::string& html);

// True when the page loads nothing: no src attribute, no @import, no url().
bool LoadsNothing(const std::string& html);

}  // namespace tessel::test
