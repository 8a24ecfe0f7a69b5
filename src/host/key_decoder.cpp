/*
 * Maps terminal bytes to keystrokes through two lookups: a table built at compile time for plain
 * ASCII, and a pair of switches for escape sequences. decode_key looks only at the front of the
 * input, keeps no state between calls and reports how many bytes it used, so the caller drops
 * those and calls again for the next key. When it returns nullopt nothing is used, and the same
 * bytes must be offered again with more behind them or with input_complete set.
 */
#include "host/key_decoder.h"

#include <array>

namespace host {
namespace {

constexpr uint8_t ESCAPE = 0x1B;

// Scan codes of the keys a terminal sends as escape sequences.
constexpr uint8_t SCAN_ESCAPE = 0x01;
constexpr uint8_t SCAN_ENTER = 0x1C;
constexpr uint8_t SCAN_UP = 0x48;
constexpr uint8_t SCAN_DOWN = 0x50;
constexpr uint8_t SCAN_LEFT = 0x4B;
constexpr uint8_t SCAN_RIGHT = 0x4D;
constexpr uint8_t SCAN_HOME = 0x47;
constexpr uint8_t SCAN_END = 0x4F;
constexpr uint8_t SCAN_INSERT = 0x52;
constexpr uint8_t SCAN_DELETE = 0x53;
constexpr uint8_t SCAN_PAGE_UP = 0x49;
constexpr uint8_t SCAN_PAGE_DOWN = 0x51;
constexpr uint8_t SCAN_F1 = 0x3B;  // F1-F10 are 3Bh-44h
constexpr uint8_t SCAN_F11 = 0x85;
constexpr uint8_t SCAN_F12 = 0x86;

// US keyboard scan codes of the ASCII characters (shifted or not; control
// characters by the letter key they come from).
constexpr std::array<uint8_t, 128> ASCII_SCAN_CODES = [] {
    std::array<uint8_t, 128> codes{};
    // Gives the characters of one keyboard row consecutive scan codes, so their order in the
    // string matters: from 0x10, 'q' gets 0x10, 'w' 0x11 and ']' 0x1B. The shifted row is set from
    // the same start, so both characters of a key share its code.
    const auto set = [&codes](std::string_view keys, uint8_t first_scan) {
        for (size_t i = 0; i < keys.size(); ++i) {
            codes[static_cast<uint8_t>(keys[i])] = static_cast<uint8_t>(first_scan + i);
        }
    };
    set("1234567890-=", 0x02);
    set("!@#$%^&*()_+", 0x02);
    set("qwertyuiop[]", 0x10);
    set("QWERTYUIOP{}", 0x10);
    set("asdfghjkl;'`", 0x1E);
    set("ASDFGHJKL:\"~", 0x1E);
    set("\\zxcvbnm,./", 0x2B);
    set("|ZXCVBNM<>?", 0x2B);
    codes['\b'] = 0x0E;
    codes[0x7F] = 0x0E;
    codes['\t'] = 0x0F;
    codes['\r'] = SCAN_ENTER;
    codes[' '] = 0x39;
    codes[ESCAPE] = SCAN_ESCAPE;
    // Ctrl+letter: the letter's key.
    for (char letter = 'a'; letter <= 'z'; ++letter) {
        const auto control = static_cast<uint8_t>(letter - 'a' + 1);
        if (codes[control] == 0) codes[control] = codes[static_cast<uint8_t>(letter)];
    }
    return codes;
}();

pc::KeyStroke extended(uint8_t scan) { return pc::KeyStroke{0, scan}; }

// The scan code of a CSI sequence's final byte or of "ESC [ n ~".
std::optional<uint8_t> csi_scan(char final_byte, int number) {
    // A letter names the key by itself, whatever number came before it, so "ESC [ 1 ; 5 A" is
    // still Up; only '~' goes on to the number.
    switch (final_byte) {
        case 'A': return SCAN_UP;
        case 'B': return SCAN_DOWN;
        case 'C': return SCAN_RIGHT;
        case 'D': return SCAN_LEFT;
        case 'H': return SCAN_HOME;
        case 'F': return SCAN_END;
        case 'P': return SCAN_F1;
        case 'Q': return static_cast<uint8_t>(SCAN_F1 + 1);
        case 'R': return static_cast<uint8_t>(SCAN_F1 + 2);
        case 'S': return static_cast<uint8_t>(SCAN_F1 + 3);
        case '~': break;
        default: return std::nullopt;
    }
    switch (number) {
        case 1: case 7: return SCAN_HOME;
        case 2: return SCAN_INSERT;
        case 3: return SCAN_DELETE;
        case 4: case 8: return SCAN_END;
        case 5: return SCAN_PAGE_UP;
        case 6: return SCAN_PAGE_DOWN;
        // The numbers skip 16, so F1-F5 and F6-F10 need separate offsets: 15 gives 0x3B + 4 = 0x3F
        // (F5), and 17 gives 0x3B + 5 = 0x40 (F6).
        case 11: case 12: case 13: case 14: case 15:
            return static_cast<uint8_t>(SCAN_F1 + number - 11);
        case 17: case 18: case 19: case 20: case 21:
            return static_cast<uint8_t>(SCAN_F1 + 5 + number - 17);
        case 23: return SCAN_F11;
        case 24: return SCAN_F12;
        default: return std::nullopt;
    }
}

}  // namespace

std::optional<DecodedKey> decode_key(std::string_view input, bool input_complete) {
    if (input.empty()) return std::nullopt;
    const auto first = static_cast<uint8_t>(input[0]);
    if (first != ESCAPE) {
        if (first == '\n') return DecodedKey{{'\r', SCAN_ENTER}, 1};  // piped Enter
        if (first == 0x7F) return DecodedKey{{'\b', 0x0E}, 1};        // Backspace
        // Bytes from 0x80 up lie outside the table; they keep their value as the character, with
        // scan code 0.
        const uint8_t scan = first < 0x80 ? ASCII_SCAN_CODES[first] : 0;
        return DecodedKey{{first, scan}, 1};
    }
    const auto escape_key = DecodedKey{{ESCAPE, SCAN_ESCAPE}, 1};
    if (input.size() == 1) {
        if (input_complete) return escape_key;
        return std::nullopt;
    }
    const char introducer = input[1];
    // ESC before any other byte is the Escape key alone: one byte is used, and the byte after it
    // is left for the next call.
    if (introducer != '[' && introducer != 'O') return escape_key;
    // ESC [ parameters final, or ESC O final (SS3: F1-F4 and cursor keys).
    int number = 0;
    for (size_t i = 2; i < input.size(); ++i) {
        const char c = input[i];
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
            // Capped so that a long run of digits cannot overflow the int; 999 matches no key.
            if (number > 999) number = 999;
            continue;
        }
        if (c == ';') continue;
        if (c >= 0x40 && c <= 0x7E) {
            const std::optional<uint8_t> scan = csi_scan(c, number);
            // An unknown sequence is swallowed whole rather than typed as text.
            return DecodedKey{scan ? extended(*scan) : pc::KeyStroke{0, 0}, i + 1};
        }
        return DecodedKey{{0, 0}, i + 1};
    }
    // The sequence never reached its final byte. With no more input coming, only the ESC is used
    // up, and the bytes after it are decoded as keys of their own.
    if (input_complete) return escape_key;
    return std::nullopt;
}

}  // namespace host
