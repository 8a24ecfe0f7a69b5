/*
 * Checks that code page 437 bytes become UTF-8 glyphs, while line controls pass through unchanged.
 */
#include "host/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    std::string cp437;
    std::string utf8;
};

TEST(Cp437ToUtf8, EveryKindOfByteBecomesItsGlyph) {
    // The zero byte is given with its length, because a string made from the bare literal would
    // end before it.
    const Case cases[] = {
        {"KELVORA ?", "KELVORA ?"},
        {"\x92", "Æ"},
        {"\x80\x9B\xE1\xFE", "Ç¢ß■"},
        {"\xB3\xC4\xDB", "│─█"},
        // Control bytes that would act on a terminal are shown as glyphs.
        {std::string("\x00", 1), " "},
        {"\x01\x07\x0C\x1B", "☺•♀←"},
        {"\x7F", "⌂"},
        {"\xFF", "\u00A0"},
    };
    for (const Case& c : cases) EXPECT_EQ(host::cp437_to_utf8(c.cp437), c.utf8) << c.utf8;
}

TEST(Cp437ToUtf8, LineControlsActAsOnTheDosConsole) {
    EXPECT_EQ(host::cp437_to_utf8("1: 210h\r\n\t?\b"), "1: 210h\r\n\t?\b");
}

}  // namespace
