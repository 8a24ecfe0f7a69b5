/*
 * Synthesises the drum, bass, pad, lead and pluck samples as floating-point waves, then scales
 * them to signed bytes. Drums, cymbals and the pluck run once and fade out; bass, pads and lead
 * have an attack followed by a loop. The looped waves are built from whole numbers of cycles per
 * loop, and their envelopes and filters settle by the end of the attack, so the loop joins without
 * a step. Noise comes from fixed seeds, which keeps the result repeatable.
 */
#include "instruments.h"

#include <algorithm>
#include <cmath>

#include "deterministic_math.h"

namespace asset_maker {

namespace {

constexpr double R = RECORDING_RATE_HZ;

// Scales to a peak of 120 and rounds to signed bytes.
std::vector<int8_t> to_pcm(const std::vector<double>& wave) {
    // The tiny starting peak avoids a division by zero when the wave is silent.
    double peak = 1e-9;
    for (double v : wave) peak = std::max(peak, std::fabs(v));
    // An odd length gains one zero byte, because the module format counts sample data in 16-bit
    // words: 7 samples become 8 bytes.
    std::vector<int8_t> out(wave.size() + wave.size() % 2, 0);
    for (size_t i = 0; i < wave.size(); ++i) {
        out[i] = static_cast<int8_t>(std::lround(wave[i] / peak * 120.0));
    }
    return out;
}

// Cubic curve that flattens out at the limits, so loud peaks round off instead of breaking
// sharply: 0.5 gives 0.6875, and 1 or more gives 1.
double soft_clip(double x) {
    x = std::clamp(x, -1.0, 1.0);
    return 1.5 * x - 0.5 * x * x * x;
}

size_t samples_for(double seconds) { return static_cast<size_t>(seconds * R); }

std::vector<double> kick_wave() {
    std::vector<double> out(samples_for(0.42));
    Rng rng(0x4B1C);
    double phase = 0.0;
    for (size_t n = 0; n < out.size(); ++n) {
        double t = n / R;
        double hz = 46.0 + 120.0 * det_exp(-t / 0.04);
        // The phase is summed step by step because the pitch falls from 166 Hz towards 46 Hz;
        // multiplying the current pitch by t would bend the sweep.
        phase += 2.0 * PI * hz / R;
        double body = det_sin(phase) * det_exp(-t / 0.17);
        // A burst of noise over the first 3 ms, about 50 samples, fading to nothing.
        double click = t < 0.003 ? rng.bipolar() * (1.0 - t / 0.003) * 0.5 : 0.0;
        out[n] = soft_clip(1.3 * body + click);
    }
    return out;
}

// White noise high-passed by subtracting a one-pole low-pass of itself.
std::vector<double> bright_noise(size_t count, uint32_t seed, double lowpass_coefficient) {
    std::vector<double> out(count);
    Rng rng(seed);
    double low = 0.0;
    for (size_t n = 0; n < count; ++n) {
        double v = rng.bipolar();
        // A larger coefficient lets the low-pass follow the noise more closely, so subtracting it
        // removes more of the low end: the hats at 0.45 come out thinner than the snare at 0.12.
        low += lowpass_coefficient * (v - low);
        out[n] = v - low;
    }
    return out;
}

std::vector<double> snare_wave() {
    std::vector<double> out(samples_for(0.30));
    std::vector<double> noise = bright_noise(out.size(), 0x5AE1, 0.12);
    double smooth = 0.0;
    for (size_t n = 0; n < out.size(); ++n) {
        double t = n / R;
        double tone = (det_sin(2.0 * PI * 185.0 * t) + 0.6 * det_sin(2.0 * PI * 330.0 * t)) *
                      det_exp(-t / 0.05);
        smooth += 0.55 * (noise[n] - smooth);  // takes the sharpest hiss off
        out[n] = 0.5 * tone + 0.9 * smooth * det_exp(-t / 0.085);
    }
    return out;
}

std::vector<double> hat_wave(double seconds, double decay_s, uint32_t seed) {
    std::vector<double> out = bright_noise(samples_for(seconds), seed, 0.45);
    double previous = 0.0;
    for (size_t n = 0; n < out.size(); ++n) {
        double t = n / R;
        double v = out[n] - previous;  // a second high-pass: metallic, thin
        previous = out[n];
        // The 0.8 ms ramp starts from zero, so the noise does not open with a click.
        out[n] = v * det_exp(-t / decay_s) * std::min(1.0, t / 0.0008);
    }
    return out;
}

std::vector<double> crash_wave() {
    std::vector<double> out = hat_wave(1.4, 0.42, 0xC4A5);
    std::vector<double> kick = kick_wave();
    for (size_t n = 0; n < out.size(); ++n) {
        out[n] *= 0.55;
        // The kick is shorter than the cymbal, 0.42 s against 1.4 s, so it fits whole.
        if (n < kick.size()) out[n] += 0.8 * kick[n];
    }
    return out;
}

// A sum of harmonics of a fundamental that makes exactly `cycles` turns in
// `period` samples; sample n uses phase (cycles * n mod period), so a loop of
// `period` samples repeats bit for bit. amplitude(h, n) weighs harmonic h.
template <typename Weight>
double harmonic_sum(size_t cycles, size_t period, size_t n, int harmonics, Weight amplitude) {
    double theta = 2.0 * PI * static_cast<double>((cycles * n) % period) / period;
    double s1 = det_sin(theta);
    double c2 = 2.0 * det_cos(theta);
    double previous = 0.0;  // sin(0 * theta)
    double current = s1;    // sin(1 * theta)
    double sum = 0.0;
    for (int h = 1; h <= harmonics; ++h) {
        sum += amplitude(h, n) * current;
        // Uses sin((h + 1)x) = 2 cos(x) sin(hx) - sin((h - 1)x), which needs one sine and one
        // cosine per sample however many harmonics are summed.
        double next = c2 * current - previous;
        previous = current;
        current = next;
    }
    return sum;
}

int harmonics_below(double fundamental_hz, double limit_hz) {
    return std::max(1, static_cast<int>(limit_hz / fundamental_hz));
}

// One-shot sample whose last 15 ms fade to silence, so its end does not click.
Sample one_shot(const char* name, std::vector<double> wave, uint8_t volume) {
    size_t tail = std::min(wave.size(), samples_for(0.015));
    // Runs backwards from the end: i = 0 silences the last sample, and the gain rises to nearly 1
    // at the start of the tail, 250 samples earlier.
    for (size_t i = 0; i < tail; ++i) wave[wave.size() - 1 - i] *= static_cast<double>(i) / tail;
    return Sample{name, to_pcm(wave), volume, 0, 0};
}

// Looped sample: `attack` samples, then a loop of `loop` samples.
Sample looped(const char* name, std::vector<double> wave, size_t attack, uint8_t volume) {
    // The loop takes all that follows the attack. Attack and wave length must both be even, since
    // the file stores loop positions in words.
    Sample sample{name, to_pcm(wave), volume, attack, wave.size() - attack};
    return sample;
}

Sample bass_sample() {
    constexpr size_t ATTACK = 1024;
    constexpr size_t LOOP = 4096;
    constexpr size_t CYCLES = 32;  // 130.7 Hz at the recording rate: C3
    double fundamental = CYCLES * R / LOOP;
    int harmonics = harmonics_below(fundamental, 6000.0);
    std::vector<double> wave(ATTACK + LOOP);
    for (size_t n = 0; n < wave.size(); ++n) {
        // Falls from 1 to 0 over the attack, closing the filter from 3050 Hz to 450 Hz. It stays 0
        // through the loop, so the timbre no longer changes there.
        double opening = n < ATTACK ? 1.0 - static_cast<double>(n) / ATTACK : 0.0;
        double cutoff = 450.0 + 2600.0 * opening * opening;
        wave[n] = harmonic_sum(CYCLES, LOOP, n, harmonics, [&](int h, size_t) {
            double f = h * fundamental / cutoff;
            double weight = 1.0 / (h * std::sqrt(1.0 + f * f * f * f));
            // The fundamental is lifted above its natural share to give the bass more weight.
            return h == 1 ? weight * 1.8 : weight;
        });
    }
    return looped("bass", wave, ATTACK, 50);
}

Sample pad_sample(const char* name, int third) {
    constexpr size_t ATTACK = PAD_ATTACK_BYTES;
    constexpr size_t LOOP = 32768;
    constexpr double ROOT_HZ = 130.8128;  // C3 at the recording rate
    struct Voice {
        size_t cycles;
        double level;
    };
    std::vector<Voice> voices;
    // Semitones above the root with their levels: root, third, fifth and octave. The chord lives
    // in the sample, so one channel can play it with one note.
    const std::pair<int, double> tones[] = {{0, 1.0}, {third, 0.75}, {7, 0.8}, {12, 0.45}};
    for (auto [interval, level] : tones) {
        double hz = ROOT_HZ * det_exp2(interval / 12.0);
        // Rounds the pitch to whole cycles per loop so that the voice meets itself at the loop
        // point. The root comes to 256.28 and becomes 256, with its partner at 257; the two beat
        // once per loop, about every 2 seconds.
        auto cycles = static_cast<size_t>(std::lround(hz * LOOP / R));
        voices.push_back({cycles, level});
        voices.push_back({cycles + 1, level * 0.8});  // one turn more per loop: a slow chorus
    }
    std::vector<double> wave(ATTACK + LOOP, 0.0);
    for (const Voice& voice : voices) {
        double fundamental = voice.cycles * R / LOOP;
        int harmonics = harmonics_below(fundamental, 3600.0);
        for (size_t n = 0; n < wave.size(); ++n) {
            wave[n] +=
                voice.level * harmonic_sum(voice.cycles, LOOP, n, harmonics, [&](int h, size_t) {
                    double f = h * fundamental / 1400.0;
                    return 1.0 / (h * (1.0 + f * f));
                });
        }
    }
    for (size_t n = 0; n < ATTACK; ++n) {
        double x = static_cast<double>(n) / ATTACK;
        // A smooth S-curve from 0 to 1 with no slope at either end, so the swell runs into the
        // loop without a kink.
        wave[n] *= x * x * (3.0 - 2.0 * x);
    }
    return looped(name, wave, ATTACK, 34);
}

Sample lead_sample() {
    constexpr size_t ATTACK = 2048;
    constexpr size_t LOOP = 4096;
    constexpr size_t CYCLES = 128;  // 522.7 Hz: C5
    constexpr double DUTY = 0.3;
    double fundamental = CYCLES * R / LOOP;
    int harmonics = harmonics_below(fundamental, 7000.0);
    std::vector<double> wave(ATTACK + LOOP);
    for (size_t n = 0; n < wave.size(); ++n) {
        // Holds at 1 from the end of the attack on, which freezes level at 0.7 and bright at 0.5
        // for the whole loop.
        double t = static_cast<double>(std::min(n, ATTACK)) / ATTACK;  // 0..1 over the attack
        double level = std::min(1.0, n / (0.004 * R)) * (1.0 - 0.3 * t);
        double bright = 1.0 - 0.5 * t;
        wave[n] = level * harmonic_sum(CYCLES, LOOP, n, harmonics, [&](int h, size_t) {
                      double roll = h * fundamental / (2500.0 + 3000.0 * bright);
                      // Harmonic weights of a pulse wave with this duty cycle; at 0.3 the tenth
                      // harmonic drops out, as sin(3 * pi) is 0.
                      return det_sin(PI * h * DUTY) / (h * (1.0 + roll * roll));
                  });
    }
    return looped("lead", wave, ATTACK, 44);
}

Sample pluck_sample() {
    constexpr double HZ = 523.2511;  // C5
    int harmonics = harmonics_below(HZ, 7000.0);
    std::vector<double> wave(samples_for(0.7));
    for (size_t n = 0; n < wave.size(); ++n) {
        double t = n / R;
        double sum = 0.0;
        for (int h = 1; h <= harmonics; ++h) {
            // Higher harmonics die away faster, as on a plucked string: the decay rate is 5.6 per
            // second for the first and 36.8 for the thirteenth. With no loop to close, the pitch
            // needs no rounding to whole cycles.
            sum += det_sin(2.0 * PI * HZ * h * t) * det_exp(-t * (3.0 + 2.6 * h)) / h;
        }
        wave[n] = sum * std::min(1.0, t / 0.002);
    }
    return one_shot("pluck", wave, 40);
}

}  // namespace

// Patterns refer to samples by position, counting from 1, so these pushes must keep the order of
// SampleNumber. The last argument of one_shot is the default volume, at most 64.
std::vector<Sample> make_instruments() {
    std::vector<Sample> samples;
    samples.push_back(one_shot("kick", kick_wave(), 64));
    samples.push_back(one_shot("snare", snare_wave(), 52));
    samples.push_back(one_shot("hat", hat_wave(0.09, 0.018, 0x4A71), 26));
    samples.push_back(one_shot("open hat", hat_wave(0.40, 0.12, 0x0FE4), 28));
    samples.push_back(one_shot("crash", crash_wave(), 56));
    samples.push_back(bass_sample());
    samples.push_back(pad_sample("pad minor", 3));
    samples.push_back(pad_sample("pad major", 4));
    samples.push_back(lead_sample());
    samples.push_back(pluck_sample());
    return samples;
}

}  // namespace asset_maker
