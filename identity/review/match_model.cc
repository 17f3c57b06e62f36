#include "identity/review/match_model.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace tessel {

namespace {

// How many pairs the defaults count as: a sampled practice soon outweighs
// them, a tiny one leans on them.
constexpr double kSurePairsOfDefaults = 20;
constexpr double kRandomPairsOfDefaults = 100;
// Half a pair more at every level, so that a level never seen among the
// random pairs is taken as rarer than one in the sample, not as impossible.
constexpr double kUnseen = 0.5;

// The defaults, level by level in the order of each level enum.
struct Defaults {
  std::span<const double> m, u;
};
constexpr double kLastM[] = {0.90, 0.04, 0.03, 0.025, 0.005};
constexpr double kLastU[] = {0.005, 0.005, 0.001, 0.988, 0.001};
constexpr double kFirstM[] = {0.88, 0.04, 0.04, 0.01, 0.025, 0.005};
constexpr double kFirstU[] = {0.015, 0.003, 0.01, 0.002, 0.969, 0.001};
constexpr double kOrderM[] = {0.99, 0.01};
constexpr double kOrderU[] = {0.9999, 0.0001};
constexpr double kDateM[] = {0.95, 0.01, 0.02, 0.005, 0.01, 0.005};
constexpr double kDateU[] = {0.00003, 0.00003, 0.001, 0.00006, 0.9988, 0.0001};
constexpr double kSexM[] = {0.98, 0.01, 0.01};
constexpr double kSexU[] = {0.5, 0.49, 0.01};
constexpr double kContactM[] = {0.55, 0.15, 0.12, 0.16, 0.02};
constexpr double kContactU[] = {0.00001, 0.00002, 0.00005, 0.9, 0.1};
constexpr Defaults kDefaults[kFieldCount] = {
    {kLastM, kLastU}, {kFirstM, kFirstU}, {kOrderM, kOrderU}, {kDateM, kDateU}, {kSexM, kSexU}, {kContactM, kContactU},
};

bool ContactAgrees(const Comparison& c) {
  const auto level = static_cast<ContactLevel>(c.Level(Field::Contact));
  return level == ContactLevel::PhoneAndAddress || level == ContactLevel::Phone || level == ContactLevel::Address;
}

// The top level of each field, the one a sure pair has.
bool AtTop(const Comparison& c, Field field) {
  switch (field) {
    case Field::LastName:
      return c.Level(field) == static_cast<uint8_t>(LastLevel::Exact);
    case Field::FirstName:
      return c.Level(field) == static_cast<uint8_t>(FirstLevel::Exact);
    case Field::NameOrder:
      return c.Level(field) == static_cast<uint8_t>(OrderLevel::AsWritten);
    case Field::BirthDate:
      return c.Level(field) == static_cast<uint8_t>(DateLevel::Exact);
    case Field::Sex:
      return c.Level(field) == static_cast<uint8_t>(SexLevel::Same);
    case Field::Contact:
      return ContactAgrees(c);
  }
  return false;
}

// True when the pair is sure once `left` is left out: every other field at
// its top. For the name order the names count in the order chosen.
bool SureWithout(const Comparison& c, Field left) {
  for (size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (field == left) continue;
    if (!AtTop(c, field)) return false;
  }
  return true;
}

std::vector<double> Smoothed(std::span<const double> counts, double total, std::span<const double> defaults,
                             double defaultWeight, double unseen) {
  std::vector<double> shares(counts.size());
  const double denominator = total + defaultWeight + unseen * static_cast<double>(counts.size());
  for (size_t l = 0; l < counts.size(); ++l) {
    shares[l] = (counts[l] + defaultWeight * defaults[l] + unseen) / denominator;
  }
  return shares;
}

}  // namespace

double MatchModel::Score(const Comparison& comparison) const {
  // Names agreeing swapped are weighed by the name order alone: its u is
  // already the chance that two people's names agree crosswise.
  const bool swapped = comparison.Level(Field::NameOrder) == static_cast<uint8_t>(OrderLevel::Swapped);
  double score = 0;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (swapped && (field == Field::LastName || field == Field::FirstName)) continue;
    score += weight[i][comparison.levels[i]];
  }
  return score;
}

double MatchModel::BestWithAnyNames(const Comparison& comparison) const {
  const auto best = [this](Field field) {
    const std::vector<double>& w = weight[static_cast<size_t>(field)];
    return *std::max_element(w.begin(), w.end());
  };
  const double asWritten = best(Field::LastName) + best(Field::FirstName) +
                           Weight(Field::NameOrder, static_cast<uint8_t>(OrderLevel::AsWritten));
  const double swapped = Weight(Field::NameOrder, static_cast<uint8_t>(OrderLevel::Swapped));
  return std::max(asWritten, swapped) + Weight(Field::BirthDate, comparison.Level(Field::BirthDate)) +
         Weight(Field::Sex, comparison.Level(Field::Sex)) + Weight(Field::Contact, comparison.Level(Field::Contact));
}

MatchModel EstimateModel(const ModelEvidence& evidence) {
  MatchModel model;
  model.randomPairs = static_cast<long>(evidence.randomPairs.size());
  long found = 0;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    const Defaults& defaults = kDefaults[i];
    const size_t levels = defaults.m.size();

    std::vector<double> randomCounts(levels, 0.0);
    for (const Comparison& c : evidence.randomPairs) randomCounts[c.levels[i]] += 1;
    model.u[i] = Smoothed(randomCounts, static_cast<double>(evidence.randomPairs.size()), defaults.u,
                          kRandomPairsOfDefaults, kUnseen);

    std::vector<double> sureCounts(levels, 0.0);
    long sure = 0;
    for (const std::vector<Comparison>& candidates : evidence.calibration) {
      for (const Comparison& c : candidates) {
        if (!SureWithout(c, field)) continue;
        sureCounts[c.levels[i]] += 1;
        ++sure;
      }
    }
    model.surePairs[i] = sure;
    model.m[i] = Smoothed(sureCounts, static_cast<double>(sure), defaults.m, kSurePairsOfDefaults, 0.0);

    model.weight[i].resize(levels);
    for (size_t l = 0; l < levels; ++l) {
      // A value missing on either side says nothing either way.
      const bool missing = InfoOf(field).levels[l].verdict == Verdict::Missing && field != Field::NameOrder;
      model.weight[i][l] = missing ? 0.0 : std::log2(model.m[i][l] / model.u[i][l]);
    }
  }

  // The prior: the sampled FROM patients with a candidate that is sure in
  // every field.
  for (const std::vector<Comparison>& candidates : evidence.calibration) {
    const bool sure = std::any_of(candidates.begin(), candidates.end(), [](const Comparison& c) {
      return SureWithout(c, Field::NameOrder) && AtTop(c, Field::NameOrder);
    });
    found += sure ? 1 : 0;
  }
  const double sampled = static_cast<double>(evidence.calibration.size());
  model.foundShare = (static_cast<double>(found) + kUnseen) / (sampled + 2 * kUnseen);
  const double into = std::max(1.0, static_cast<double>(evidence.intoPatients));
  model.cut = std::max(0.0, std::log2(std::max(1.0, into / model.foundShare - 1.0)));
  return model;
}

}  // namespace tessel
