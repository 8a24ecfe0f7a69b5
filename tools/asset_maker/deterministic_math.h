// Arithmetic whose results are the same bytes on every run and every build of
// the maker: sine, exponential and logarithm from plain IEEE operations (no
// libm), and a seeded pseudo-random generator.
#pragma once

#include <cstdint>

namespace asset_maker {

constexpr double PI = 3.14159265358979323846;

// Sine and cosine of an angle in radians, to about 1e-14.
double det_sin(double radians);
double det_cos(double radians);

// e to the power x, for |x| up to a few hundred.
double det_exp(double x);

// Base-2 logarithm of a positive finite x.
double det_log2(double x);

// 2 to the power x.
double det_exp2(double x);

// xorshift32: the same sequence for the same seed.
class Rng {
  public:
    explicit Rng(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [-1, 1).
    double bipolar() { return static_cast<double>(next() >> 8) / 8388608.0 - 1.0; }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 8) / 16777216.0; }

  private:
    uint32_t state_;
};

}  // namespace asset_maker
