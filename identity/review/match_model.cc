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
// And the random pairs' u for the household pairs.
constexpr double kHouseholdPairsOfDefaults = 20;
// Half a pair more at every level, so that a level never seen among the
// random pairs is taken as rarer than one in the sample, not as impossible.
constexpr double kUnseen = 0.5;

// The defaults, level by level in the order of each level enum.
struct Defaults {
  std::span<const double> m, u;
};
constexpr double kLastM[] = {0.89, 0.04, 0.02, 0.025, 0.02, 0.005};
constexpr double kLastU[] = {0.005, 0.005, 0.001, 0.001, 0.987, 0.001};
constexpr double kFirstM[] = {0.87, 0.04, 0.04, 0.02, 0.01, 0.015, 0.005};
constexpr double kFirstU[] = {0.015, 0.003, 0.01, 0.003, 0.002, 0.966, 0.001};
constexpr double kOrderM[] = {0.99, 0.01};
constexpr double kOrderU[] = {0.9999, 0.0001};
constexpr double kDateM[] = {0.945, 0.01, 0.02, 0.005, 0.005, 0.005, 0.005, 0.005};
constexpr double kDateU[] = {0.00003, 0.00003, 0.001, 0.00006, 0.0002, 0.0005, 0.99808, 0.0001};
constexpr double kSexM[] = {0.98, 0.01, 0.01};
constexpr double kSexU[] = {0.5, 0.49, 0.01};
constexpr double kContactM[] = {0.55, 0.15, 0.12, 0.16, 0.02};
constexpr double kContactU[] = {0.00001, 0.00002, 0.00005, 0.9, 0.1};
constexpr Defaults kDefaults[kFieldCount] = {
    {kLastM, kLastU}, {kFirstM, kFirstU}, {kOrderM, kOrderU}, {kDateM, kDateU}, {kSexM, kSexU}, {kContactM, kContactU},
};

// A sure pair has at least this many of the names, birth date and contact
// at their top (sex, right half the time by chance, never counts).
constexpr int kSureFields = 3;
// The prior is refined until it moves less than this, or so many times.
constexpr double kPriorSettled = 1e-6;
constexpr int kPriorRounds = 100;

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

bool IsMissingLevel(Field field, size_t level) {
  return field != Field::NameOrder && InfoOf(field).levels[level].verdict == Verdict::Missing;
}

bool IsMissing(const Comparison& c, Field field) { return IsMissingLevel(field, c.Level(field)); }

bool Agrees(const Comparison& c, Field field) { return InfoOf(field).levels[c.Level(field)].verdict == Verdict::Agrees; }

// Two records of one practice whose names and birth date all agree may be
// one person recorded twice: no household pair.
bool MaybeOnePerson(const Comparison& c) {
  return Agrees(c, Field::LastName) && Agrees(c, Field::FirstName) && Agrees(c, Field::BirthDate);
}

// True when the pair is sure once `left` is left out: every other field at
// its top or missing on a side (a value nobody recorded says nothing either
// way), and enough of them at their top. For the name order the names count
// in the order chosen.
bool SureWithout(const Comparison& c, Field left) {
  int top = 0;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (field == left) continue;
    if (!AtTop(c, field)) {
      if (!IsMissing(c, field)) return false;
      continue;
    }
    top += field == Field::Sex || field == Field::NameOrder ? 0 : 1;
  }
  return top >= kSureFields;
}

// The share of FROM patients that INTO holds, as the model sees the sampled
// ones: each counts with the chance, given the share, that one of its
// candidates is them (a candidate is any given INTO patient with the chance
// share / INTO patients, and its score the log2 of the odds by which its
// comparisons raise that); the share is taken again from those chances until
// it settles. It starts from the patients with a sure candidate.
double FoundShare(const MatchModel& model, const ModelEvidence& evidence, double start) {
  const double sampled = static_cast<double>(evidence.calibration.size());
  const double into = std::max(1.0, static_cast<double>(evidence.intoPatients));
  double share = start;
  for (int round = 0; round < kPriorRounds; ++round) {
    double found = 0;
    for (const std::vector<Comparison>& candidates : evidence.calibration) {
      double odds = 0;
      for (const Comparison& c : candidates) odds += std::exp2(model.Score(c)) * share / into;
      found += odds / (odds + 1 - share);
    }
    const double next = (found + kUnseen) / (sampled + 2 * kUnseen);
    const bool settled = std::abs(next - share) < kPriorSettled;
    share = next;
    if (settled) break;
  }
  return share;
}

// log2(m / u) of each level; a value missing on either side says nothing
// either way.
std::vector<double> Weights(Field field, const std::vector<double>& m, const std::vector<double>& u) {
  std::vector<double> weights(m.size());
  for (size_t l = 0; l < m.size(); ++l) weights[l] = IsMissingLevel(field, l) ? 0.0 : std::log2(m[l] / u[l]);
  return weights;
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

double MatchModel::WeightIn(const Comparison& comparison, Field field) const {
  const size_t i = static_cast<size_t>(field);
  return (ContactAgrees(comparison) ? householdWeight : weight)[i][comparison.levels[i]];
}

double MatchModel::Score(const Comparison& comparison) const {
  // Names agreeing swapped are weighed by the name order alone: its u is
  // already the chance that two people's names agree crosswise.
  const bool swapped = comparison.Level(Field::NameOrder) == static_cast<uint8_t>(OrderLevel::Swapped);
  double score = 0;
  for (size_t i = 0; i < kFieldCount; ++i) {
    const auto field = static_cast<Field>(i);
    if (swapped && (field == Field::LastName || field == Field::FirstName)) continue;
    score += WeightIn(comparison, field);
  }
  return score;
}

double MatchModel::BestWithAnyNames(const Comparison& comparison) const {
  const auto& weights = ContactAgrees(comparison) ? householdWeight : weight;
  const auto best = [&weights](Field field) {
    const std::vector<double>& w = weights[static_cast<size_t>(field)];
    return *std::max_element(w.begin(), w.end());
  };
  const auto order = [&weights](OrderLevel level) {
    return weights[static_cast<size_t>(Field::NameOrder)][static_cast<size_t>(level)];
  };
  const double asWritten = best(Field::LastName) + best(Field::FirstName) + order(OrderLevel::AsWritten);
  return std::max(asWritten, order(OrderLevel::Swapped)) + WeightIn(comparison, Field::BirthDate) +
         WeightIn(comparison, Field::Sex) + WeightIn(comparison, Field::Contact);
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

    // Among the household pairs; the contact's own u is that of all pairs.
    std::vector<double> householdCounts(levels, 0.0);
    long household = 0;
    for (const Comparison& c : evidence.intoPairs) {
      if (!ContactAgrees(c) || MaybeOnePerson(c)) continue;
      householdCounts[c.levels[i]] += 1;
      ++household;
    }
    model.householdPairs = household;
    // Without household pairs nothing is known of them: the u of all pairs.
    model.householdU[i] = field == Field::Contact || household == 0
                              ? model.u[i]
                              : Smoothed(householdCounts, static_cast<double>(household), model.u[i],
                                         kHouseholdPairsOfDefaults, kUnseen);

    model.weight[i] = Weights(field, model.m[i], model.u[i]);
    model.householdWeight[i] = Weights(field, model.m[i], model.householdU[i]);
  }

  // The prior: first the sampled FROM patients with a candidate that is sure
  // in every field, then as the weights see them all.
  for (const std::vector<Comparison>& candidates : evidence.calibration) {
    const bool sure = std::any_of(candidates.begin(), candidates.end(), [](const Comparison& c) {
      return SureWithout(c, Field::NameOrder) && AtTop(c, Field::NameOrder);
    });
    found += sure ? 1 : 0;
  }
  const double sampled = static_cast<double>(evidence.calibration.size());
  model.foundShare = FoundShare(model, evidence, (static_cast<double>(found) + kUnseen) / (sampled + 2 * kUnseen));
  const double into = std::max(1.0, static_cast<double>(evidence.intoPatients));
  model.cut = std::max(0.0, std::log2(std::max(1.0, into / model.foundShare - 1.0)));
  return model;
}

}  // namespace tessel
