// DOS services over a scratch current directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "pc/bios.h"
#include "pc/dos.h"
#include "support/scratch_directory.h"
#include "support/scripted_host.h"

namespace {

using pc::dos::Result;

// Each test gets a new machine and a new directory, and the bare file names used in the tests are
// relative, so they resolve in that directory.
class Dos : public ::testing::Test {
protected:
    testing_host::ScriptedPc machine;
    testing_host::ScratchDirectory directory;
};

TEST_F(Dos, OpenErrorsCarryTheirDosCodes) {
    // The name has to exist as a directory: the expected code is then access denied, where a name
    // that matches nothing gives file not found.
    std::filesystem::create_directory("FOLDER.DAT");
    struct Case {
        const char* name;
        uint8_t access;
        uint16_t code;
    };
    directory.write_file("SOME.DAT", "x");
    // SOME.DAT exists, so its refusal comes from access 1 alone. The last case names the same file
    // below a directory that was never created, which must give the path error, not the file
    // error.
    for (const Case c : {Case{"MISSING.DAT", 0, pc::dos::ERROR_FILE_NOT_FOUND},
                         Case{"FOLDER.DAT", 0, pc::dos::ERROR_ACCESS_DENIED},
                         Case{"SOME.DAT", 1, pc::dos::ERROR_ACCESS_DENIED},
                         Case{"SUB\\SOME.DAT", 0, pc::dos::ERROR_PATH_NOT_FOUND}}) {
        const Result result = pc::dos::open_file(c.name, c.access);
        EXPECT_TRUE(result.carry) << c.name;
        EXPECT_EQ(result.ax, c.code) << c.name;
    }
}

// The first two names differ only in case, so the host file system must be case-sensitive for both
// files to exist side by side.
TEST_F(Dos, NamesMatchExactlyFirstThenWithoutCase) {
    directory.write_file("kelvora.dat", "lower");
    directory.write_file("KELVORA.DAT", "upper");
    directory.write_file("Other.Mod", "mixed");
    // Zero-filled and longer than the five letters read, so a terminator follows them for the
    // string comparisons.
    char bytes[8] = {};
    Result opened = pc::dos::open_file("KELVORA.DAT", 0);
    ASSERT_FALSE(opened.carry);
    EXPECT_EQ(pc::dos::read_file(opened.ax, bytes, 8).ax, 5);
    EXPECT_STREQ(bytes, "upper");
    opened = pc::dos::open_file("OTHER.MOD", 0);
    ASSERT_FALSE(opened.carry);
    EXPECT_EQ(pc::dos::read_file(opened.ax, bytes, 8).ax, 5);
    EXPECT_STREQ(bytes, "mixed");
}

TEST_F(Dos, ReadsStopAtTheEndWithoutErrorAndSeekMoves) {
    directory.write_file("TEN.BIN", "0123456789");
    const uint16_t handle = pc::dos::open_file("TEN.BIN", 0).ax;
    char bytes[16] = {};
    EXPECT_EQ(pc::dos::read_file(handle, bytes, 4).ax, 4);
    // Asks for 16 bytes with 10 - 4 = 6 left: a short count is a success.
    Result rest = pc::dos::read_file(handle, bytes, 16);
    EXPECT_FALSE(rest.carry);
    EXPECT_EQ(rest.ax, 6);
    // At the end of the file the count is 0 with carry still clear, so a caller detects the end by
    // the count and not by an error.
    rest = pc::dos::read_file(handle, bytes, 16);
    EXPECT_FALSE(rest.carry);
    EXPECT_EQ(rest.ax, 0);

    // The file is 10 bytes long: 10 - 3 = 7, then 7 - 2 = 5, where the next byte read is '5'.
    EXPECT_EQ(pc::dos::set_file_position(handle, pc::dos::SEEK_FROM_END, -3).position, 7u);
    EXPECT_EQ(pc::dos::set_file_position(handle, pc::dos::SEEK_FROM_CURRENT, -2).position, 5u);
    EXPECT_EQ(pc::dos::read_file(handle, bytes, 1).ax, 1);
    EXPECT_EQ(bytes[0], '5');
    EXPECT_EQ(pc::dos::set_file_position(handle, pc::dos::SEEK_FROM_START, 1).position, 1u);

    EXPECT_FALSE(pc::dos::close_file(handle).carry);
    EXPECT_EQ(pc::dos::read_file(handle, bytes, 1).ax, pc::dos::ERROR_INVALID_HANDLE);
    EXPECT_EQ(pc::dos::close_file(handle).ax, pc::dos::ERROR_INVALID_HANDLE);
}

TEST_F(Dos, HandlesRunOutAfterFifteenOpenFiles) {
    directory.write_file("A.BIN", "a");
    // Opening one file repeatedly still takes a new handle each time, and none is closed here, so
    // the table fills up.
    for (int i = 0; i < 15; ++i) ASSERT_FALSE(pc::dos::open_file("A.BIN", 0).carry) << i;
    const Result sixteenth = pc::dos::open_file("A.BIN", 0);
    EXPECT_TRUE(sixteenth.carry);
    EXPECT_EQ(sixteenth.ax, pc::dos::ERROR_TOO_MANY_OPEN_FILES);
}

TEST_F(Dos, InjectedReadFaultFailsOneRead) {
    directory.write_file("A.BIN", "abc");
    const uint16_t handle = pc::dos::open_file("A.BIN", 0).ax;
    // The fault is armed for one read only; the second read on the same handle succeeds without
    // reopening the file.
    pc::dos::fail_next_read(pc::dos::ERROR_ACCESS_DENIED);
    char byte = 0;
    const Result failed = pc::dos::read_file(handle, &byte, 1);
    EXPECT_TRUE(failed.carry);
    EXPECT_EQ(failed.ax, pc::dos::ERROR_ACCESS_DENIED);
    EXPECT_EQ(pc::dos::read_file(handle, &byte, 1).ax, 1);
}

TEST_F(Dos, PrintStringStopsAtTheDollarAndKeepsCodePage437Bytes) {
    // The literal is split because a hex escape takes every hex digit that follows it: unsplit,
    // the D would become part of the escape.
    pc::dos::print_string("B\x92" "D$not this");
    EXPECT_EQ(machine.console.screen_text, "B\x92" "D");
}

TEST_F(Dos, TerminateUnwindsWithTheReturnCode) {
    try {
        pc::dos::terminate(3);
        // Reached only if terminate returns, which it must not do; it leaves by throwing.
        FAIL();
    } catch (const pc::dos::ProgramEnded& ended) {
        EXPECT_EQ(ended.return_code, 3);
    }
}

TEST_F(Dos, KeyboardWaitEndsTheRunAtEndOfInput) {
    // The only key in the queue. The first wait takes it, and the second finds the queue empty and
    // throws instead of blocking forever.
    machine.console.keys.push_back({0, 0x48});
    EXPECT_EQ(pc::bios::wait_key(), (pc::KeyStroke{0, 0x48}));
    EXPECT_THROW(pc::bios::wait_key(), pc::HostStop);
}

}  // namespace
