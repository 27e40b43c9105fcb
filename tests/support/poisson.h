#pragma once
// The Poisson deviates of every synthetic spectrum of the tests and benchmarks. The standard's
// std::poisson_distribution is not specified to the bit and differs between standard libraries,
// so a test seeded here would see other counts elsewhere; this sequence is ours.
#include <cstdint>
#include <random>

namespace zev::test {

// Poisson deviate by multiplication of uniforms in chunks of mean 20 (sums of Poisson deviates
// are Poisson), from a 64-bit generator whose sequence the standard fixes.
class PoissonSource {
  public:
    explicit PoissonSource(uint64_t seed) : engine_(seed) {}
    int64_t next(double mean);

  private:
    double uniform();
    std::mt19937_64 engine_;
};

}  // namespace zev::test
