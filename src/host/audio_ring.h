// The sound between the emulation and the audio device's thread: one writer
// (the run) and one reader (SDL's audio callback), stereo 16-bit frames at the
// device's rate, without locks. Counts only grow; positions are counts modulo
// the capacity.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace host {

class AudioRing {
  public:
    static constexpr uint32_t CAPACITY_FRAMES = 1u << 17;  // about 3 s at 44.1 kHz

    // The writer: frames it may still put in, and putting them (at most that).
    uint32_t free_frames() const { return CAPACITY_FRAMES - ready_frames(); }
    void write(const int16_t* interleaved, uint32_t frames) {
        const uint64_t at = written_.load(std::memory_order_relaxed);
        for_each_piece(at, frames, [&](uint32_t slot, uint32_t done, uint32_t piece) {
            std::memcpy(&samples_[2 * slot], interleaved + 2 * done, piece * BYTES_PER_FRAME);
        });
        written_.store(at + frames, std::memory_order_release);
    }
    uint64_t frames_written() const { return written_.load(std::memory_order_relaxed); }

    // The reader: takes up to `frames` into `out`, returns how many it took.
    uint32_t read(int16_t* out, uint32_t frames) {
        const uint64_t at = read_.load(std::memory_order_relaxed);
        const uint32_t taken = std::min(frames, ready_frames());
        for_each_piece(at, taken, [&](uint32_t slot, uint32_t done, uint32_t piece) {
            std::memcpy(out + 2 * done, &samples_[2 * slot], piece * BYTES_PER_FRAME);
        });
        read_.store(at + taken, std::memory_order_release);
        return taken;
    }

    uint64_t frames_read() const { return read_.load(std::memory_order_relaxed); }

    // Either side: frames written and not read yet.
    uint32_t ready_frames() const {
        return static_cast<uint32_t>(written_.load(std::memory_order_acquire) -
                                     read_.load(std::memory_order_acquire));
    }

  private:
    static constexpr uint32_t BYTES_PER_FRAME = 2 * sizeof(int16_t);

    // Calls `copy(slot, done, piece)` for the one or two runs of slots that
    // `frames` frames from count `at` occupy, either side of the wrap.
    template <typename Copy>
    static void for_each_piece(uint64_t at, uint32_t frames, Copy copy) {
        uint32_t done = 0;
        while (done < frames) {
            const uint32_t slot = static_cast<uint32_t>((at + done) % CAPACITY_FRAMES);
            const uint32_t piece = std::min(frames - done, CAPACITY_FRAMES - slot);
            copy(slot, done, piece);
            done += piece;
        }
    }

    std::array<int16_t, 2 * CAPACITY_FRAMES> samples_{};
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> read_{0};
};

}  // namespace host
