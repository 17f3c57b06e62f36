#pragma once
// Given names and the short forms people go by (Robert and Bob, Margaret and
// Peggy), as one table of name groups.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace tessel {

// The groups (of the table, by number) a comparable given name
// (ComparableName) belongs to; empty for a name the table does not know.
std::span<const size_t> NameGroups(std::string_view name);

// True when two different comparable given names are forms of one name: a
// name and its short form, or two short forms of it.
bool SameGivenName(std::string_view a, std::string_view b);

// The same for names whose groups are known already (NameGroups).
bool ShareGroup(std::span<const size_t> a, std::span<const size_t> b);

// The other forms of a comparable given name: every name it shares a group
// with, without itself, each once, in table order. Empty for a name the
// table does not know.
std::vector<std::string_view> OtherFormsOf(std::string_view name);

}  // namespace tessel
