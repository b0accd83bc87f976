/*
 * Drives the front-end menu one tick at a time through front_end_step and checks its state,
 * counters and returned events after chosen ticks. The path under test runs from the logos through
 * a black tick and the introduction to the attract loop, on to the main menu, and back to the
 * attract loop after idling. Small builders bring a menu to the attract loop or the main menu, and
 * most of the button tests go on from there. Other tests compare the playlist shuffle with a
 * separate plain model, check the seed taken from the clock, and pin the digest of a long scripted
 * run.
 */
#include <gtest/gtest.h>

#include <set>

#include "qz-game/src/core/digest.hpp"
#include "qz-game2/src/front_end/menu.hpp"

namespace qz::game2 {
namespace {

using formats::kep2::Kep2MenuRow;

// With three rows, Up from row 0 lands on 2 and Down on 1, so a mixed-up direction shows; with two
// rows both would land on 1. The last two numbers of a row come back as a and b of its RowChosen
// event.
const std::vector<Kep2MenuRow> kStepRows = {
    {1.0f, 100, 4, 7}, {0.8f, 101, 2, 3}, {0.8f, 102, 5, 9}};

// The same buttons go in on each of the n ticks, so they can count as a new press on the first one
// only. The events are dropped; a caller that needs them has to step by hand.
void step_n(Kep2Menu& m, uint32_t n, uint16_t buttons = 0, bool finished = false,
            std::span<const Kep2MenuRow> rows = kStepRows) {
    for (uint32_t i = 0; i < n; ++i) (void)front_end_step(m, buttons, finished, rows);
}

// A menu in the attract loop with the buttons released.
Kep2Menu attract_menu() {
    Kep2Menu m = kep2_menu_new(1);
    // The shuffle goes straight to Attract, past the logos and the introduction, but leaves
    // released at 0. The tick without buttons that follows sets it; without that tick the next
    // press would not open the menu.
    front_end_shuffle(m);
    step_n(m, 1);
    return m;
}

// A menu in the main menu, warmed up.
Kep2Menu main_menu(std::span<const Kep2MenuRow> rows = kStepRows) {
    Kep2Menu m = attract_menu();
    (void)front_end_step(m, kKep2PadCross, false, rows);
    // The tick that took Cross left sub at 1, and three more bring it to 4, where buttons are
    // read. Passing 0 also releases Cross, so that a later Cross is a new press.
    step_n(m, 3, 0, false, rows);
    return m;
}

TEST(Kep2MenuStep, LogosBlackAndIntroIgnoreButtons) {
    for (const uint16_t buttons : {uint16_t(0), uint16_t(0xFFFF), kKep2PadCross}) {
        Kep2Menu m = kep2_menu_new(9);
        // Counting from 1 makes tick the number of steps taken. The second logo comes up on step
        // 172 and ends on 294, the black state lasts one step, and step 296 is the second one in
        // the introduction, hence ticks_in_state 1 below.
        for (uint32_t tick = 1; tick <= 296; ++tick) {
            // Pressed and released on alternate ticks: fresh presses all along.
            const auto events = front_end_step(m, tick % 2 ? buttons : 0, false, kStepRows);
            EXPECT_TRUE(events.empty());
            if (tick == 171) {
                EXPECT_EQ(m.logo, 0u);
            }
            if (tick == 172) {
                EXPECT_EQ(m.logo, 1u);
                EXPECT_EQ(m.timer, 0u);
            }
            if (tick == 293) {
                EXPECT_EQ(m.state, Kep2MenuState::Logos);
            }
            if (tick == 294) {
                EXPECT_EQ(m.state, Kep2MenuState::Black) << buttons;
            }
            if (tick == 295) {
                EXPECT_EQ(m.state, Kep2MenuState::Intro);
            }
        }
        EXPECT_EQ(m.state, Kep2MenuState::Intro);
        EXPECT_EQ(m.ticks_in_state, 1u);
        EXPECT_EQ(front_end_movie_code(kep2_menu_new(1)), 0) << "no movie during the logos";
        EXPECT_EQ(front_end_movie_code(m), 0xB2);
        // Buttons alone do not end the introduction, however long they are held; the finished flag
        // on the next step does.
        step_n(m, 50, buttons);
        EXPECT_EQ(m.state, Kep2MenuState::Intro);
        (void)front_end_step(m, buttons, true, kStepRows);
        EXPECT_EQ(m.state, Kep2MenuState::Attract);
        EXPECT_EQ(m.attract_index, 1u);
        EXPECT_EQ(front_end_movie_code(m), m.playlist[1]);
    }
}

TEST(Kep2MenuStep, AttractNeedsAFreshPressAfterARelease) {
    Kep2Menu m = kep2_menu_new(1);
    front_end_shuffle(m);
    // Held since the introduction: no menu, however long.
    step_n(m, 40, kKep2PadCross);
    EXPECT_EQ(m.state, Kep2MenuState::Attract);
    EXPECT_EQ(m.released, 0);
    // Released, then another button joins the held one's place.
    step_n(m, 1, 0);
    EXPECT_EQ(m.released, 1);
    (void)front_end_step(m, kKep2PadUp, true, kStepRows);
    EXPECT_EQ(m.state, Kep2MenuState::MainMenu);
    EXPECT_EQ(m.sub, 1);
    EXPECT_EQ(m.attract_index, 1u) << "the movie flag is not looked at on that tick";

    // Movies advance while no press opens the menu; slot 24 wraps to 1.
    Kep2Menu a = kep2_menu_new(1);
    front_end_shuffle(a);
    for (uint64_t want : {2u, 3u}) {
        (void)front_end_step(a, 0, true, kStepRows);
        EXPECT_EQ(a.attract_index, want);
        EXPECT_EQ(a.ticks_in_state, 0u);
    }
    a.attract_index = 24;
    (void)front_end_step(a, 0, true, kStepRows);
    EXPECT_EQ(a.attract_index, 1u);
    // A press held from one tick to the next does not count twice: P must be 0.
    (void)front_end_step(a, 0x0001, false, kStepRows);
    // The steps above passed no buttons, which set released; otherwise this press would have left
    // the menu in Attract.
    EXPECT_EQ(a.state, Kep2MenuState::MainMenu);
}

TEST(Kep2MenuStep, MainMenuRows) {
    Kep2Menu m = attract_menu();
    (void)front_end_step(m, kKep2PadCross, false, kStepRows);
    // Warm-up: three ticks in which nothing is read.
    for (int i = 0; i < 3; ++i) {
        // Down on the middle warm-up tick must move nothing. The last warm-up tick passes 0, so
        // the first Down of the table below is a new press.
        EXPECT_TRUE(front_end_step(m, i == 1 ? kKep2PadDown : uint16_t(0), false, kStepRows).empty());
    }
    EXPECT_EQ(m.sub, 4);
    EXPECT_EQ(m.cursor, 0u);
    EXPECT_EQ(front_end_movie_code(m), 0) << "no movie in the main menu";
    struct Case {
        uint16_t buttons;
        uint64_t cursor;
        std::vector<Kep2MenuEvent> events;
    };
    // The cases run in order on one menu, each starting from the cursor and held buttons the last
    // one left, so a row cannot be moved or removed on its own. The cursor goes 0, 1, 0, 2, 0: Up
    // from 0 wraps to 2 and Down from 2 wraps to 0.
    const Case cases[] = {
        {kKep2PadDown, 1, {{Kep2MenuEventKind::Sound, 3, 0}}},
        {kKep2PadDown, 1, {}},  // held: not new
        {0, 1, {}},
        {kKep2PadUp | kKep2PadDown, 0, {{Kep2MenuEventKind::Sound, 3, 0}}},  // Up wins
        {0, 0, {}},
        {kKep2PadUp, 2, {{Kep2MenuEventKind::Sound, 3, 0}}},  // wraps
        {kKep2PadUp | kKep2PadCross, 2, {{Kep2MenuEventKind::RowChosen, 5, 9}}},  // Up held, Cross new
        {0, 2, {}},
        {kKep2PadCross | kKep2PadDown, 0, {{Kep2MenuEventKind::Sound, 3, 0}}},  // a move beats Cross
        {0, 0, {}},
        {kKep2PadCross, 0, {{Kep2MenuEventKind::RowChosen, 4, 7}}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const auto events = front_end_step(m, c.buttons, false, kStepRows);
        EXPECT_EQ(m.cursor, c.cursor) << n;
        EXPECT_EQ(events, c.events) << n;
        ++n;
    }
    // The blink restarts on a move only.
    Kep2Menu b = main_menu();
    step_n(b, 5);
    // Five, not eight: the three warm-up ticks in main_menu do not add to the blink.
    EXPECT_EQ(b.blink, 5u);
    (void)front_end_step(b, kKep2PadDown, false, kStepRows);
    EXPECT_EQ(b.blink, 0u);
}

TEST(Kep2MenuStep, IdleReturnsToANewAttractLoop) {
    // The second pass uses an empty row list. There is nothing to move to or choose, so Up, Down
    // and Cross give no event and the cursor stays at 0, yet the idle return has to work all the
    // same.
    for (const bool rows : {true, false}) {
        const std::span<const Kep2MenuRow> r = rows ? std::span<const Kep2MenuRow>(kStepRows) : std::span<const Kep2MenuRow>();
        Kep2Menu m = main_menu(r);
        if (!rows) {
            for (uint16_t b : {kKep2PadUp, uint16_t(0), kKep2PadDown, uint16_t(0), kKep2PadCross, uint16_t(0)}) {
                EXPECT_TRUE(front_end_step(m, b, false, r).empty());
            }
            EXPECT_EQ(m.cursor, 0u);
        }
        step_n(m, 1, 0x0800, false, r);  // a held button keeps the idle count at 0
        EXPECT_EQ(m.idle, 0u);
        const auto old_seed = m.seed;
        // Counted from the tick that set idle to 0: 1799 quiet ticks stay in the menu, the 1800th
        // leaves it.
        step_n(m, 1799, 0, false, r);
        EXPECT_EQ(m.state, Kep2MenuState::MainMenu);
        step_n(m, 1, 0, false, r);
        EXPECT_EQ(m.state, Kep2MenuState::Attract) << rows;
        EXPECT_NE(m.seed, old_seed);
        EXPECT_EQ(m.attract_index, 1u);
        EXPECT_EQ(m.released, 0);
    }
}

// The shuffle, written out plainly: seven draws, three groups, the fixed slot pattern.
std::array<uint16_t, 25> model_playlist(uint32_t seed, uint32_t& seed_after) {
    uint64_t x = seed;
    uint32_t r[8] = {};
    for (int k = 1; k <= 7; ++k) {
        // Done in 64 bits so that the product is exact before the remainder: x is below 2^32 and
        // the factor below 2^31, so it stays below 2^63.
        x = (x * 1103515245ull + 12345ull) % 4294967296ull;
        // Keeps bits 16 to 30, a number from 0 to 32767. Seed 1 gives x = 1103527590 and so r[1] =
        // 16838.
        r[k] = uint32_t(x / 65536) % 32768;
    }
    seed_after = uint32_t(x);
    // Row p holds the two offsets other than p, so a group is always its three codes in some
    // order, with none repeated.
    const uint16_t rest[3][2] = {{2, 1}, {2, 0}, {0, 1}};
    auto group = [&](uint16_t base, uint32_t pick_r, uint32_t order_r, bool r2_first) {
        const uint32_t p = pick_r % 3;
        const bool even = order_r % 2 == 0;
        // r2_first swaps which parity takes the first entry. With seed 1, r[1] = 16838 picks p = 2
        // and r[2] = 5758 is even, so D becomes 187, 185, 186.
        const uint16_t first_rest = rest[p][(even != r2_first) ? 0 : 1];
        const uint16_t other_rest = rest[p][(even != r2_first) ? 1 : 0];
        return std::array<uint16_t, 3>{uint16_t(base + p), uint16_t(base + first_rest), uint16_t(base + other_rest)};
    };
    // The third draw decides whether T or U gets 179 to 181; the other gets 182 to 184, and D
    // keeps 185 to 187. The three ranges never overlap, which gives the nine distinct codes.
    const bool h = r[3] % 2 == 0;
    const auto D = group(185, r[1], r[2], false);
    const auto T = group(h ? 182 : 179, r[4], r[5], false);
    const auto U = group(h ? 179 : 182, r[6], r[7], true);
    // 0 first, 1 a, 2 b.
    const char* pattern = "T0U0T2D0U1T1U2D2T0U0T2D1U1T1U2D0T0U0T2D2U1T1U2D1";
    std::array<uint16_t, 25> out{};
    // Each slot reads a letter and a digit: slot 1 is "T0", the first code of T, and slot 4 is
    // "D0". Slot 0 is left at 0, as the loop of movies runs from 1 to 24.
    for (int s = 0; s < 24; ++s) {
        const char g = pattern[2 * s];
        const int which = pattern[2 * s + 1] - '0';
        out[size_t(s + 1)] = (g == 'D' ? D : g == 'T' ? T : U)[size_t(which)];
    }
    return out;
}

TEST(Kep2MenuStep, ShuffleMatchesThePlainModel) {
    uint32_t seed = 1;
    std::set<std::array<uint16_t, 25>> seen;
    for (int run = 0; run < 500; ++run) {
        Kep2Menu m = kep2_menu_new(seed);
        // These four values differ from what a shuffle leaves, so the checks below prove that the
        // shuffle itself resets them.
        m.state = Kep2MenuState::MainMenu;
        m.attract_index = 7;
        m.ticks_in_state = 99;
        m.released = 1;
        front_end_shuffle(m);
        uint32_t after = 0;
        ASSERT_EQ(m.playlist, model_playlist(seed, after)) << seed;
        EXPECT_EQ(m.seed, after);
        EXPECT_EQ(m.state, Kep2MenuState::Attract);
        EXPECT_EQ(m.attract_index, 1u);
        EXPECT_EQ(m.ticks_in_state, 0u);
        EXPECT_EQ(m.released, 0);
        const auto& p = m.playlist;
        EXPECT_EQ(p[0], 0);
        // The pattern has T0 in slots 1, 9 and 17 and D0 in slots 4 and 16, whatever the seed.
        EXPECT_EQ(p[1], p[9]);
        EXPECT_EQ(p[9], p[17]);
        EXPECT_EQ(p[4], p[16]);
        EXPECT_EQ(std::set<uint16_t>(p.begin() + 1, p.end()).size(), 9u) << "all nine codes in the loop";
        for (size_t s = 1; s <= 24; ++s) {
            EXPECT_GE(p[s], 179);
            EXPECT_LE(p[s], 187);
        }
        seen.insert(p);
        // Each run starts from the seed the last one left, as repeated returns to the attract loop
        // would.
        seed = after;
    }
    // Six orders for each of three groups, times two for the swap of T and U, allow 432 playlists
    // at most.
    EXPECT_GT(seen.size(), 20u);
    // The frame-exact mode's seed 1 gives one playlist on every run.
    Kep2Menu one = kep2_menu_new(1);
    front_end_shuffle(one);
    uint32_t after = 0;
    EXPECT_EQ(one.playlist, model_playlist(1, after));
    const std::array<uint16_t, 25> pinned = one.playlist;
    Kep2Menu again = kep2_menu_new(1);
    front_end_shuffle(again);
    EXPECT_EQ(again.playlist, pinned);
}

TEST(Kep2MenuStep, SeedFromTheClock) {
    namespace mc = game::memcard;
    struct Case {
        bool frame_exact;
        mc::ConsoleClock clock;
        uint32_t seed;
    };
    // The digits are read as hexadecimal, so 59 is 0x59 = 89, plus 1 is 90; the product is 142560.
    // Adding 1 keeps a zero byte from turning the whole product into 0. In the last case 154^5 is
    // 86617093024, and taking off 20 × 2^32 leaves 717747104.
    const Case cases[] = {
        {true, mc::bcd_clock_of(2027, 1, 2, 20, 7, 59), 1},
        // 0x59 + 1, 0x07 + 1, 0x20 + 1, 0x02 + 1, 0x01 + 1; the year and the zero bytes count for nothing.
        {false, mc::bcd_clock_of(2027, 1, 2, 20, 7, 59), 90u * 8 * 33 * 3 * 2},
        {false, mc::bcd_clock_of(1999, 1, 2, 20, 7, 59), 90u * 8 * 33 * 3 * 2},
        // 154^5 wraps in 32 bits.
        {false, mc::ConsoleClock{0, 0x99, 0x99, 0x99, 0, 0x99, 0x99, 0}, 717747104u},
    };
    for (const auto& c : cases) EXPECT_EQ(front_end_menu_seed(c.frame_exact, c.clock), c.seed);
}

// A scripted run from power-on through the attract loop into the menu and back.
std::vector<uint64_t> scripted_menu_digests() {
    Kep2Menu m = kep2_menu_new(1);
    std::vector<uint64_t> out;
    // The introduction ends on tick 400, and two more finished movies bring the loop to slot 3.
    // Cross opens the menu on 600, with its held ticks falling in the warm-up, and the cursor then
    // goes 1, 2, 1. The last press is on 760, so the idle return comes 1800 ticks later, on 2560,
    // and the rest stays in the attract loop.
    for (uint32_t tick = 0; tick < 4200; ++tick) {
        uint16_t b = 0;
        if (tick >= 600 && tick < 604) b = kKep2PadCross;
        if (tick == 700 || tick == 720) b = kKep2PadDown;
        if (tick == 760) b = kKep2PadUp;
        const bool finished = tick == 400 || tick == 500 || tick == 550;
        const auto events = front_end_step(m, b, finished, kStepRows);
        game::Digest d;
        d.add(m);
        d.add(uint64_t(events.size()));
        for (const auto& e : events) d.add(uint32_t(e.kind), e.a, e.b);
        out.push_back(d.finish());
    }
    return out;
}

TEST(Kep2MenuStep, ScriptedRunDigests) {
    const auto first = scripted_menu_digests();
    const auto second = scripted_menu_digests();
    // Compared before the pinned value, so that a run that does not repeat itself is told apart
    // from one that repeats but has changed.
    ASSERT_EQ(first, second);
    game::Digest all;
    all.add(first);
    // Covers the record and events of each tick, so a change to the rows, the script or the
    // digested fields also alters this number. On failure the message prints the value obtained.
    EXPECT_EQ(all.finish(), 0x59c86dc2087c66f6ull) << std::hex << all.finish();
}

}  // namespace
}  // namespace qz::game2
