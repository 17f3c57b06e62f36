#pragma once
// Word lists for the sample's people and places: given names with their
// usual short forms and other spellings, family names (some with capitals
// inside, apostrophes or accents), streets and towns of the two practices'
// region.

#include <span>

namespace tessel::sample {

struct GivenName {
  const char* name;
  const char* nick;     // the short form people go by, or ""
  const char* respelt;  // the same name spelt another way (one or two edits), or ""
  const char* longer;   // a longer spelling that begins with `name`, or ""
};

struct Town {
  const char* city;
  const char* postalPrefix;  // first three characters of its postal codes
  const char* areaCode;
};

std::span<const GivenName> MaleNames();
std::span<const GivenName> FemaleNames();
std::span<const char* const> FamilyNames();
std::span<const char* const> StreetNames();
// Towns near each practice; a family of one practice lives in one of them.
std::span<const Town> FromTowns();
std::span<const Town> IntoTowns();
std::span<const char* const> Occupations();

}  // namespace tessel::sample
