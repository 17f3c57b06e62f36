#pragma once
// The sample's own random numbers: xoshiro256** seeded through splitmix64.
// Every value is computed here, never by a standard-library distribution
// (whose output differs between library versions), so one seed gives the
// same sample folder on every machine and build.

#include <cstdint>
#include <span>

namespace tessel::sample {

class SampleRandom {
 public:
  explicit SampleRandom(uint64_t seed);

  // The next raw 64-bit value.
  uint64_t Next();
  // A value in [0, n); 0 when n is 0. Unbiased (rejection of the short tail).
  uint64_t Below(uint64_t n);
  // A value in [low, high]; low when high < low.
  int Between(int low, int high);
  // True with the given chance in percent (0 never, 100 always).
  bool Percent(int percent);
  // One element of a non-empty list.
  template <typename T>
  const T& Pick(std::span<const T> items) {
    return items[static_cast<size_t>(Below(items.size()))];
  }
  // A new generator whose sequence depends on this one's next value and on
  // `stream`, for a part of the sample that must not shift the others.
  SampleRandom Split(uint64_t stream);

 private:
  uint64_t state_[4];
};

}  // namespace tessel::sample
