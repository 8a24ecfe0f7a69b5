// The timer interrupt's schedule in virtual time: module ticks, voice phases,
// chaining to the BIOS, the scenes' tasks, and what stop_player puts back.
#include <gtest/gtest.h>

#include <set>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/low_memory.h"
#include "pc/pit.h"
#include "player_fixture.h"
#include "support/card_recorder.h"

namespace {

using player_testing::load;
using testing_host::card_log;
using testing_host::Cell;
using testing_host::ModuleBuilder;
using testing_host::words;

// Each test starts from a claimed card recorder and then measures against two baselines, the
// interrupt count and the length of the card log, so its numbers are relative to the end of
// start_player.
class TimerInterrupt : public player_testing::PlayerTest {
  protected:
    void SetUp() override { testing_host::claim_card_recorder(player::gus_base_port); }

    // Loads the module and starts playback; interrupt numbers count from here.
    void start(const ModuleBuilder& module) {
        ASSERT_TRUE(load(directory, module));
        player::start_player();
        // Both baselines are taken after start_player returns, so card accesses made while loading
        // and starting are left out, and interrupt 1 is the first one handled afterwards.
        first_interrupt_ = pc::pit_interrupt_count();
        accesses_at_start_ = card_log().accesses.size();
    }

    uint64_t interrupts_since_start() const { return pc::pit_interrupt_count() - first_interrupt_; }

    // Lets virtual time run in short steps until the n-th interrupt after
    // start_player has been handled.
    void run_to_interrupt(uint64_t n) const {
        while (interrupts_since_start() < n) pc::spend(10'000);
    }

    // Interrupts (after start_player) in which the player touched the card.
    std::set<uint64_t> card_interrupts() const {
        // Many accesses can fall in one interrupt; the set keeps each interrupt number once, so
        // tests compare when the card was touched and not how often.
        std::set<uint64_t> seen;
        for (size_t i = accesses_at_start_; i < card_log().accesses.size(); ++i) {
            seen.insert(card_log().accesses[i].interrupt - first_interrupt_);
        }
        return seen;
    }

    uint64_t first_interrupt_ = 0;
    size_t accesses_at_start_ = 0;
};

// Puts the note in channel 0 of row 0 and the extra cells in channels 1, 2 and so on of the same
// row, so their effects act together with the note.
ModuleBuilder one_note(std::vector<Cell> extra_row_0 = {}) {
    ModuleBuilder module;
    module.song({0}, 1).sample(1, words(500, 40)).cell(0, 0, 0, Cell{1, 428, 0, 0});
    for (uint16_t k = 0; k < extra_row_0.size(); ++k) module.cell(0, 0, k + 1, extra_row_0[k]);
    return module;
}

// At 50 ticks a second the step is 0x0CCCCCCC. Twenty of them add up to 0xFFFFFFF0, 16 short of
// 2^32, which fits a first tick on interrupt 21 instead of 20.
TEST_F(TimerInterrupt, FirstRowOnThe21stThenRampDownAndUpdate) {
    start(one_note());
    uint64_t first_row = 0;
    for (uint64_t n = 1; n <= 50 && first_row == 0; ++n) {
        run_to_interrupt(n);
        // The row reads 64 until the first row is played. If that never happens within 50
        // interrupts, first_row stays 0 and the check below fails.
        if (player::current_row != 64) first_row = n;
    }
    EXPECT_EQ(first_row, 21u);
    run_to_interrupt(66);
    // Ticks fall on 21, 41 and 61, and the card is touched four and five interrupts after each.
    // Stopping at 66 takes in exactly three such pairs.
    EXPECT_EQ(card_interrupts(), (std::set<uint64_t>{25, 26, 45, 46, 65, 66}));
    // Voices beyond the module's channels are never touched while it plays.
    for (size_t i = accesses_at_start_; i < card_log().accesses.size(); ++i) {
        EXPECT_LT(card_log().accesses[i].voice, 4);
    }
}

TEST_F(TimerInterrupt, EveryFiftyFifthInterruptGoesToTheBios) {
    start(one_note());
    const uint32_t ticks_at_start = pc::read_low_memory_32(pc::BIOS_TICK_COUNT_ADDRESS);
    struct Step {
        uint64_t interrupt;
        uint32_t bios_ticks;
    };
    // The pairs 54/55 and 109/110 sit on both sides of a BIOS tick. With a divisor of 1193, 55
    // interrupts last 65615 timer clocks, close to the 65536 of a normal BIOS tick.
    for (const Step s : {Step{54, 0}, Step{55, 1}, Step{109, 1}, Step{110, 2}, Step{165, 3}}) {
        run_to_interrupt(s.interrupt);
        EXPECT_EQ(pc::read_low_memory_32(pc::BIOS_TICK_COUNT_ADDRESS) - ticks_at_start,
                  s.bios_ticks)
            << "after interrupt " << s.interrupt;
    }
}

TEST_F(TimerInterrupt, TasksRunOnTheNextInterruptThenAtTheirIntervals) {
    struct Case {
        const char* name;
        // A reference, so that setting the flag through the table reaches the player's own task.
        player::TimerTask& task;
        int16_t interval;
    };
    const Case cases[] = {{"rotation", player::rotation_task, 12},
                          {"morph", player::morph_task, 10}};
    start(one_note());
    run_to_interrupt(10);
    for (const Case& c : cases) c.task.on_flag = 1;
    std::vector<std::vector<uint64_t>> calls(std::size(cases));
    // Going one interrupt at a time matters: the countdown equals its interval only until the next
    // interrupt lowers it, so a longer stride could miss a call.
    for (uint64_t n = 11; n <= 40; ++n) {
        run_to_interrupt(n);
        for (size_t i = 0; i < std::size(cases); ++i) {
            // The countdown is reloaded right after each call.
            if (cases[i].task.countdown == cases[i].interval) calls[i].push_back(n);
        }
    }
    // The flags go up after interrupt 10, so both tasks run on 11. Adding 12 gives 23 and 35,
    // adding 10 gives 21 and 31; the next calls, 47 and 41, lie past the loop's end.
    EXPECT_EQ(calls[0], (std::vector<uint64_t>{11, 23, 35}));
    EXPECT_EQ(calls[1], (std::vector<uint64_t>{11, 21, 31}));
}

// Only the flag value 1 runs a task; with any other value its countdown
// stands still.
TEST_F(TimerInterrupt, TaskRunsOnlyWhileItsFlagIsOne) {
    start(one_note());
    // 2 and 0xFF would pass a plain test for non-zero, so they show that the flag is compared with
    // 1.
    for (const uint8_t flag : {0, 2, 0xFF}) {
        SCOPED_TRACE(int{flag});
        player::rotation_task.on_flag = flag;
        // 5 is well below the 30 interrupts that follow, so a countdown that moved at all would
        // show.
        player::rotation_task.countdown = 5;
        run_to_interrupt(interrupts_since_start() + 30);
        EXPECT_EQ(player::rotation_task.countdown, 5);
    }
    // The countdown goes from 5 to 1 in four interrupts; the fifth brings it to zero, runs the
    // task and reloads 12.
    player::rotation_task.on_flag = 1;
    run_to_interrupt(interrupts_since_start() + 4);
    EXPECT_EQ(player::rotation_task.countdown, 1);
    run_to_interrupt(interrupts_since_start() + 1);
    EXPECT_EQ(player::rotation_task.countdown, 12);
    // The task belongs to the player and not to the fixture, so its flag and countdown are reset
    // by hand.
    player::rotation_task = {};
}

TEST_F(TimerInterrupt, TaskSwitchedOffAndOnAgainWaitsAFullInterval) {
    start(one_note());
    player::camera_task_on = 1;
    run_to_interrupt(1);
    EXPECT_EQ(player::camera_task_countdown, 24);
    player::camera_task_on = 0;  // as the task's own routine does when its flight ends
    run_to_interrupt(40);
    EXPECT_EQ(player::camera_task_countdown, 24);
    // The countdown kept its 24 while the task was off. Switched on after interrupt 40, it is down
    // to 1 after 23 more, at 63, and the task runs at 64.
    player::camera_task_on = 1;
    run_to_interrupt(63);
    EXPECT_EQ(player::camera_task_countdown, 1);
    run_to_interrupt(64);
    EXPECT_EQ(player::camera_task_countdown, 24);
}

TEST_F(TimerInterrupt, TempoChangesTheTickSpacing) {
    // Parameter 0x20 sets the tempo to 32, which is 12 ticks a second, and 0x03 sets three ticks a
    // row. Row 1 then begins at ticks[3] and its 0x7D, 125, brings back 50 ticks a second.
    ModuleBuilder module = one_note({Cell{0, 0, 0xF, 0x20}, Cell{0, 0, 0xF, 0x03}});
    module.cell(0, 1, 1, Cell{0, 0, 0xF, 0x7D});
    start(module);
    std::vector<uint64_t> ticks;
    for (uint64_t n = 1; ticks.size() < 7; ++n) {
        run_to_interrupt(n);
        if (player::subtick == 0) ticks.push_back(n);
    }
    EXPECT_EQ(ticks[0], 21u);
    // 1000 / 12 is 83.33, so whole-interrupt gaps are 83 or 84. The gaps right after a tempo
    // change, ticks[0] to ticks[1] and ticks[3] to ticks[4], are not checked.
    for (size_t i : {2, 3}) {
        const uint64_t spacing = ticks[i] - ticks[i - 1];
        EXPECT_TRUE(spacing == 83 || spacing == 84) << spacing;
    }
    EXPECT_EQ(ticks[5] - ticks[4], 20u);
    EXPECT_EQ(ticks[6] - ticks[5], 20u);
}

TEST_F(TimerInterrupt, CueIsPublishedTwentyMillisecondsAfterItsRow) {
    struct Case {
        uint8_t speed;
        uint64_t first_cue;  // 0: never within 200 interrupts
    };
    // Row 0 falls on interrupt 21 and the cue one 20 ms tick later, on 41. At speed 1 a row has no
    // second tick, and the cue is expected not to appear.
    for (const Case c : {Case{6, 41}, Case{1, 0}}) {
        testing_host::ScriptedPc fresh;
        testing_host::claim_card_recorder(player::gus_base_port);
        // The first case leaves 5 here, which would look like a cue on interrupt 1 of the second.
        player::music_sync = 0;
        start(one_note({Cell{0, 0, 8, 5}, Cell{0, 0, 0xF, c.speed}}));
        uint64_t first_cue = 0;
        for (uint64_t n = 1; n <= 200 && first_cue == 0; ++n) {
            run_to_interrupt(n);
            if (player::music_sync == 5) first_cue = n;
        }
        EXPECT_EQ(first_cue, c.first_cue) << "speed " << int{c.speed};
    }
}

TEST_F(TimerInterrupt, StopPutsTheMachineBack) {
    start(one_note());
    EXPECT_EQ(pc::read_interrupt_vector(8), pc::code_address_of(player::handle_timer_interrupt));
    // The timer's 1193182 Hz input divided by 1193 gives about 1000 interrupts a second.
    EXPECT_EQ(pc::pit_divisor(), 1193u);
    EXPECT_EQ(card_log().accesses.back().op, "mix=01");
    run_to_interrupt(100);
    const size_t from = card_log().accesses.size();
    player::stop_player();
    EXPECT_EQ(pc::pit_divisor(), 65536u);
    EXPECT_EQ(pc::read_interrupt_vector(8), pc::bios::TIMER_HANDLER_ADDRESS);
    std::vector<std::string> ops;
    for (size_t i = from; i < card_log().accesses.size(); ++i)
        ops.push_back(card_log().accesses[i].op);
    // This has to be an ASSERT, because the loop below indexes ops by position: one mixer write,
    // then three accesses for each of 20 voices, 61 in all.
    ASSERT_EQ(ops.size(), 1u + 20 * 3);
    EXPECT_EQ(ops[0], "mix=03");
    for (int voice = 19; voice >= 0; --voice) {
        // Voices are silenced from 19 down, so voice 19 starts at index 1, voice 18 at 4 and voice
        // 0 at 58.
        const size_t at = 1 + 3 * static_cast<size_t>(19 - voice);
        EXPECT_EQ(card_log().accesses[from + at].voice, voice);
        EXPECT_EQ(ops[at + 1], "00=03");
        EXPECT_EQ(ops[at + 2], "0D=03");
    }
    // The BIOS handler counts at its normal rate again.
    const uint32_t ticks = pc::read_low_memory_32(pc::BIOS_TICK_COUNT_ADDRESS);
    const uint64_t until = pc::now_ns() + 1'000'000'000;
    while (pc::now_ns() < until) pc::spend(100'000);
    // One second at the BIOS's 18.2 ticks a second gives 18, or one more or less depending on
    // where in a tick the second begins.
    EXPECT_NEAR(pc::read_low_memory_32(pc::BIOS_TICK_COUNT_ADDRESS) - ticks, 18, 1);
}

}  // namespace

namespace {

TEST(TickStep, IsTheRateTimesTwoToTheThirtySecondOverAThousand) {
    struct Case {
        uint32_t rate, step;
    };
    // 50 * 2^32 / 1000 is 214748364.8, and dropping the fraction gives 0x0CCCCCCC. 12 and 102 are
    // the ends of the range checked below.
    for (const Case c : {Case{50, 0x0CCCCCCC}, Case{12, 0x03126E97}, Case{102, 0x1A1CAC08}}) {
        EXPECT_EQ(player::tick_step_for_rate(c.rate), c.step) << c.rate;
    }
    // Every rate that effect Fxx can set, rounded down.
    for (uint32_t rate = 12; rate <= 102; ++rate) {
        // The product needs 64 bits; shifted as a 32-bit value, the rate would be lost.
        EXPECT_EQ(player::tick_step_for_rate(rate),
                  static_cast<uint32_t>((uint64_t{rate} << 32) / 1000))
            << rate;
    }
}

}  // namespace
