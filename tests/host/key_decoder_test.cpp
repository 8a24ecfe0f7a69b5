#include "host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string input;
    bool input_complete;
    uint8_t character;
    uint8_t scan_code;
    size_t bytes_used;
};

TEST(DecodeKey, TerminalBytesBecomeBiosKeystrokes) {
    const Case cases[] = {
        // Plain keys: the character and the scan code of its US key.
        {"5", false, '5', 0x06, 1},
        {"1", false, '1', 0x02, 1},
        {"a", false, 'a', 0x1E, 1},
        {"A", false, 'A', 0x1E, 1},
        {"?", false, '?', 0x35, 1},
        {" ", false, ' ', 0x39, 1},
        {"\x03", false, 0x03, 0x2E, 1},  // Ctrl+C
        {"\t", false, '\t', 0x0F, 1},
        {"57", false, '5', 0x06, 1},     // one key at a time
        // Enter from a raw terminal and from a pipe; Backspace as DEL.
        {"\r", false, '\r', 0x1C, 1},
        {"\n", false, '\r', 0x1C, 1},
        {"\x7F", false, '\b', 0x0E, 1},
        // Extended keys: character 0 and the key's scan code.
        {"\x1b[A", false, 0, 0x48, 3},
        {"\x1b[B", false, 0, 0x50, 3},
        {"\x1b[C", false, 0, 0x4D, 3},
        {"\x1b[D", false, 0, 0x4B, 3},
        {"\x1bOA", false, 0, 0x48, 3},
        {"\x1b[1;5A", false, 0, 0x48, 6},
        {"\x1b[H", false, 0, 0x47, 3},
        {"\x1b[4~", false, 0, 0x4F, 4},
        {"\x1b[3~", false, 0, 0x53, 4},
        {"\x1b[6~", false, 0, 0x51, 4},
        {"\x1bOP", false, 0, 0x3B, 3},
        {"\x1bOS", false, 0, 0x3E, 3},
        {"\x1b[11~", false, 0, 0x3B, 5},
        {"\x1b[15~", false, 0, 0x3F, 5},
        {"\x1b[17~", false, 0, 0x40, 5},
        {"\x1b[21~", false, 0, 0x44, 5},
        {"\x1b[23~", false, 0, 0x85, 5},
        {"\x1b[24~", false, 0, 0x86, 5},
        // A lone ESC once nothing more comes, or before a byte that starts
        // no sequence.
        {"\x1b", true, 0x1B, 0x01, 1},
        {"\x1bx", false, 0x1B, 0x01, 1},
        {"\x1b[", true, 0x1B, 0x01, 1},
        // An unknown sequence is swallowed as no key.
        {"\x1b[99~", false, 0, 0, 5},
        {"\x1b[Z", false, 0, 0, 3},
    };
    for (const Case& c : cases) {
        const std::optional<host::DecodedKey> decoded = host::decode_key(c.input, c.input_complete);
        ASSERT_TRUE(decoded) << testing::PrintToString(c.input);
        EXPECT_EQ(decoded->key, (pc::KeyStroke{c.character, c.scan_code})) << testing::PrintToString(c.input);
        EXPECT_EQ(decoded->bytes_used, c.bytes_used) << testing::PrintToString(c.input);
    }
}

TEST(DecodeKey, WaitsForTheRestOfAnEscapeSequence) {
    for (const std::string input : {"", "\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[1;5"}) {
        EXPECT_FALSE(host::decode_key(input, false)) << testing::PrintToString(input);
    }
}

}  // namespace
