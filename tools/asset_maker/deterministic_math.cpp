#include "deterministic_math.h"

#include <cmath>

namespace asset_maker {

namespace {

constexpr double LN2 = 0.69314718055994530942;

// Taylor series of sin on [-pi/2, pi/2]; the terms fall below 1e-16 by x^19.
double sin_near_zero(double x) {
    double x2 = x * x;
    double term = x;
    double sum = x;
    for (int n = 1; n <= 9; ++n) {
        term = -term * x2 / static_cast<double>((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

}  // namespace

double det_sin(double radians) {
    // Reduce to [-pi, pi], then fold into [-pi/2, pi/2] with sin(pi - x) = sin x.
    double turns = std::floor(radians / (2.0 * PI) + 0.5);
    double x = radians - turns * (2.0 * PI);
    if (x > PI / 2) x = PI - x;
    if (x < -PI / 2) x = -PI - x;
    return sin_near_zero(x);
}

double det_cos(double radians) { return det_sin(radians + PI / 2); }

double det_exp(double x) {
    // e^x = 2^k * e^r with |r| <= ln2/2; std::ldexp scales exactly.
    double k = std::floor(x / LN2 + 0.5);
    double r = x - k * LN2;
    double term = 1.0;
    double sum = 1.0;
    for (int n = 1; n <= 16; ++n) {
        term = term * r / n;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(k));
}

double det_exp2(double x) { return det_exp(x * LN2); }

double det_log2(double x) {
    int exponent = 0;
    double mantissa = std::frexp(x, &exponent);  // exact: x = m * 2^e, m in [0.5, 1)
    // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| <= 1/3.
    double s = (mantissa - 1.0) / (mantissa + 1.0);
    double s2 = s * s;
    double term = s;
    double sum = 0.0;
    for (int n = 1; n <= 41; n += 2) {
        sum += term / n;
        term *= s2;
    }
    return exponent + 2.0 * sum / LN2;
}

}  // namespace asset_maker
