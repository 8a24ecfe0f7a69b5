// The CPU's view of video memory: the 64 KB window at segment A000h. Each
// access reaches the planes as the sequencer's memory mode and map mask and
// the graphics controller's read map select, graphics mode and miscellaneous
// registers say (write mode 0, read mode 0), and costs its virtual time.
// Offsets are 16-bit and wrap inside the window, as DI and SI do.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "pc/clock.h"
#include "pc/profile.h"
#include "pc/vga.h"

namespace pc {

namespace detail {

// How a CPU offset reaches the planes.
enum class WindowAddressing : uint8_t {
    planar,    // address = offset, in the enabled planes (or the selected one)
    chain_4,   // plane = offset bits 1-0, address = offset with them cleared
    odd_even,  // offset bit 0 picks the even or the odd plane
};

struct VideoWindow {
    WindowAddressing write_addressing = WindowAddressing::odd_even;
    WindowAddressing read_addressing = WindowAddressing::odd_even;
    uint8_t map_mask = 0x03;     // sequencer 02h, low 4 bits
    uint8_t read_plane = 0;      // graphics controller 04h, low 2 bits
    bool chain_odd_even = true;  // graphics controller 06h bit 1: address bit 0 dropped
};

inline std::array<std::array<uint8_t, VGA_PLANE_BYTES>, VGA_PLANES> vga_planes{};
inline VideoWindow video_window{};

inline uint8_t load_video_byte(uint16_t offset) {
    const VideoWindow& window = video_window;
    switch (window.read_addressing) {
        case WindowAddressing::chain_4:
            return vga_planes[offset & 3][offset & 0xFFFC];
        case WindowAddressing::odd_even: {
            const uint16_t address = window.chain_odd_even ? (offset & 0xFFFE) : offset;
            return vga_planes[(window.read_plane & 2) | (offset & 1)][address];
        }
        case WindowAddressing::planar:
            break;
    }
    return vga_planes[window.read_plane][offset];
}

inline void store_video_byte(uint16_t offset, uint8_t value) {
    const VideoWindow& window = video_window;
    uint8_t planes = window.map_mask;
    uint16_t address = offset;
    switch (window.write_addressing) {
        case WindowAddressing::chain_4:
            // One plane, chosen by the offset: a single store, so scattered
            // pixels cost no unpredictable jumps.
            if (planes & (1u << (offset & 3))) vga_planes[offset & 3][offset & 0xFFFC] = value;
            return;
        case WindowAddressing::odd_even:
            planes &= (offset & 1) ? 0x0A : 0x05;
            if (window.chain_odd_even) address = offset & 0xFFFE;
            break;
        case WindowAddressing::planar:
            break;
    }
    if (planes & 1) vga_planes[0][address] = value;
    if (planes & 2) vga_planes[1][address] = value;
    if (planes & 4) vga_planes[2][address] = value;
    if (planes & 8) vga_planes[3][address] = value;
}

inline uint16_t next_offset(uint16_t offset, uint32_t step) {
    return static_cast<uint16_t>(offset + step);
}

// Stores of width bytes each that end before the clock's next check (no
// event or interrupt can fall between them) land exactly as store after store
// would: their bytes go in at once and their time is charged in one sum.
// Takes as many whole stores from the front of bytes as are quiet, in the
// planar and chain-4 windows without wrapping, and returns the bytes done.
inline size_t store_quiet_run(uint16_t offset, std::span<const uint8_t> bytes, uint32_t width,
                              uint64_t cost_ns) {
    const VideoWindow& window = video_window;
    if (window.write_addressing == WindowAddressing::odd_even || offset + bytes.size() > VGA_PLANE_BYTES ||
        detail::next_check_ns <= detail::now_ns + cost_ns) {
        return 0;
    }
    const uint64_t quiet_stores = (detail::next_check_ns - detail::now_ns - 1) / cost_ns;
    const size_t stores = std::min<uint64_t>(bytes.size() / width, quiet_stores);
    const size_t count = stores * width;
    if (window.write_addressing == WindowAddressing::planar) {
        for (uint8_t plane = 0; plane < VGA_PLANES; ++plane) {
            if (window.map_mask & (1u << plane)) {
                std::memcpy(&vga_planes[plane][offset], bytes.data(), count);
            }
        }
    } else if ((offset & 3) == 0 && (count & 3) == 0 && (window.map_mask & 0x0F) == 0x0F) {
        // Mode 13h's own case: four neighbouring pixels, one per plane.
        uint8_t* const plane_0 = vga_planes[0].data() + offset;
        uint8_t* const plane_1 = vga_planes[1].data() + offset;
        uint8_t* const plane_2 = vga_planes[2].data() + offset;
        uint8_t* const plane_3 = vga_planes[3].data() + offset;
        for (size_t i = 0; i < count; i += 4) {
            static_assert(std::endian::native == std::endian::little);
            uint32_t four;  // pixel i in the low byte
            std::memcpy(&four, bytes.data() + i, sizeof four);
            plane_0[i] = static_cast<uint8_t>(four);
            plane_1[i] = static_cast<uint8_t>(four >> 8);
            plane_2[i] = static_cast<uint8_t>(four >> 16);
            plane_3[i] = static_cast<uint8_t>(four >> 24);
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            const uint16_t at = static_cast<uint16_t>(offset + i);
            if (window.map_mask & (1u << (at & 3))) vga_planes[at & 3][at & 0xFFFC] = bytes[i];
        }
    }
    detail::now_ns += stores * cost_ns;
    return count;
}

}  // namespace detail

// `mov al, es:[di]` and `mov es:[di], al`.
inline uint8_t read_video_8(uint16_t offset) {
    const uint8_t value = detail::load_video_byte(offset);
    spend(profile::VIDEO_READ_8_NS);
    return value;
}
inline void write_video_8(uint16_t offset, uint8_t value) {
    detail::store_video_byte(offset, value);
    spend(profile::VIDEO_WRITE_8_NS);
}

// `inc byte es:[di]`: one instruction that reads the byte and writes it back
// one higher (wrapping), so no interrupt comes between the two.
inline void increment_video_8(uint16_t offset) {
    const detail::VideoWindow& window = detail::video_window;
    if (window.read_addressing == detail::WindowAddressing::planar &&
        window.write_addressing == detail::WindowAddressing::planar) [[likely]] {
        const uint8_t value = static_cast<uint8_t>(detail::vga_planes[window.read_plane][offset] + 1);
        const uint8_t planes = window.map_mask;
        if (planes & 1) detail::vga_planes[0][offset] = value;
        if (planes & 2) detail::vga_planes[1][offset] = value;
        if (planes & 4) detail::vga_planes[2][offset] = value;
        if (planes & 8) detail::vga_planes[3][offset] = value;
    } else {
        detail::store_video_byte(offset, static_cast<uint8_t>(detail::load_video_byte(offset) + 1));
    }
    spend(profile::VIDEO_READ_8_NS + profile::VIDEO_WRITE_8_NS);
}

// count times `inc byte es:[di]` / `add di, stride`: each byte read and
// written back one higher, as one instruction each. The increments that end
// before the clock's next check go in at once with their time in one sum,
// exactly as one after another would; the one that reaches it goes alone.
inline void increment_video_column(uint16_t offset, uint16_t stride, uint32_t count) {
    constexpr uint64_t cost_ns = profile::VIDEO_READ_8_NS + profile::VIDEO_WRITE_8_NS;
    uint32_t done = 0;
    while (done < count) {
        const detail::VideoWindow& window = detail::video_window;
        if (window.read_addressing == detail::WindowAddressing::planar &&
            window.write_addressing == detail::WindowAddressing::planar &&
            detail::next_check_ns > detail::now_ns + cost_ns) {
            const uint64_t quiet = (detail::next_check_ns - detail::now_ns - 1) / cost_ns;
            const uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(count - done, quiet));
            uint8_t* const source = detail::vga_planes[window.read_plane].data();
            const uint8_t planes = window.map_mask & 0x0F;
            if (planes == 1u << window.read_plane) {
                // Read and written in the same single plane: the common case.
                for (uint32_t i = 0; i < run; ++i) {
                    ++source[static_cast<uint16_t>(offset + (done + i) * stride)];
                }
            } else {
                for (uint32_t i = 0; i < run; ++i) {
                    const auto at = static_cast<uint16_t>(offset + (done + i) * stride);
                    const auto value = static_cast<uint8_t>(source[at] + 1);
                    for (uint8_t plane = 0; plane < VGA_PLANES; ++plane) {
                        if (planes & (1u << plane)) detail::vga_planes[plane][at] = value;
                    }
                }
            }
            detail::now_ns += run * cost_ns;
            done += run;
            if (done == count) break;
        }
        increment_video_8(static_cast<uint16_t>(offset + done * stride));
        ++done;
    }
}

// 16-bit access: two bytes at offset and offset + 1, little-endian, one bus cycle.
inline uint16_t read_video_16(uint16_t offset) {
    const uint16_t value =
        static_cast<uint16_t>(detail::load_video_byte(offset) |
                              detail::load_video_byte(detail::next_offset(offset, 1)) << 8);
    spend(profile::VIDEO_READ_16_NS);
    return value;
}
inline void write_video_16(uint16_t offset, uint16_t value) {
    detail::store_video_byte(offset, static_cast<uint8_t>(value));
    detail::store_video_byte(detail::next_offset(offset, 1), static_cast<uint8_t>(value >> 8));
    spend(profile::VIDEO_WRITE_16_NS);
}

// 32-bit access: four bytes from offset on, little-endian, one bus cycle.
inline uint32_t read_video_32(uint16_t offset) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        value |= static_cast<uint32_t>(detail::load_video_byte(detail::next_offset(offset, i)))
                 << (8 * i);
    }
    spend(profile::VIDEO_READ_32_NS);
    return value;
}
inline void write_video_32(uint16_t offset, uint32_t value) {
    const detail::VideoWindow& window = detail::video_window;
    if (window.write_addressing == detail::WindowAddressing::chain_4 && (offset & 3) == 0 &&
        (window.map_mask & 0x0F) == 0x0F) {
        // The common mode-13h store, taken directly: byte i to plane i at offset.
        for (uint32_t i = 0; i < 4; ++i) {
            detail::vga_planes[i][offset] = static_cast<uint8_t>(value >> (8 * i));
        }
    } else {
        for (uint32_t i = 0; i < 4; ++i) {
            detail::store_video_byte(detail::next_offset(offset, i), static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    spend(profile::VIDEO_WRITE_32_NS);
}

// `rep movsb`, `rep movsw`, `rep movsd` from memory into the window: the bytes
// go to offset, offset + 1, ... in stores of 1, 2 or 4 bytes, each charged as
// it is made (so events and interrupts fall between them). A tail shorter than
// the store width goes as byte stores.
inline void copy_to_video_8(uint16_t offset, std::span<const uint8_t> bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        write_video_8(detail::next_offset(offset, i), bytes[i]);
}
inline void copy_to_video_16(uint16_t offset, std::span<const uint8_t> bytes) {
    size_t i = 0;
    for (; i + 2 <= bytes.size(); i += 2) {
        write_video_16(detail::next_offset(offset, i),
                       static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    for (; i < bytes.size(); ++i) write_video_8(detail::next_offset(offset, i), bytes[i]);
}
inline void copy_to_video_32(uint16_t offset, std::span<const uint8_t> bytes) {
    const size_t whole = bytes.size() / 4 * 4;
    size_t i = 0;
    while (i < whole) {
        i += detail::store_quiet_run(detail::next_offset(offset, i), bytes.subspan(i, whole - i), 4,
                                     profile::VIDEO_WRITE_32_NS);
        if (i == whole) break;
        // The store at which the next event comes, made on its own.
        write_video_32(detail::next_offset(offset, i),
                       static_cast<uint32_t>(bytes[i]) | static_cast<uint32_t>(bytes[i + 1]) << 8 |
                           static_cast<uint32_t>(bytes[i + 2]) << 16 |
                           static_cast<uint32_t>(bytes[i + 3]) << 24);
        i += 4;
    }
    copy_to_video_8(detail::next_offset(offset, whole), bytes.subspan(whole));
}

// `rep stosb`, `rep stosw`, `rep stosd`: count stores of value from offset on.
inline void fill_video_8(uint16_t offset, uint8_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) write_video_8(detail::next_offset(offset, i), value);
}
inline void fill_video_16(uint16_t offset, uint16_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) write_video_16(detail::next_offset(offset, 2 * i), value);
}
inline void fill_video_32(uint16_t offset, uint32_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) write_video_32(detail::next_offset(offset, 4 * i), value);
}

}  // namespace pc
