// The hologram terminal: its pulse, its hologram (spawned, grown, shrunk,
// turned and sized by the class template), waking within 8/16 and sleeping
// beyond 10/18 on every eighth frame, the use test and the use itself, a
// terminal without a hologram, and a headless run of two terminals as the
// hero walks past them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/props.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// Each test builds a small level with two terminals, puts the hero at a chosen offset and calls
// the terminal's update for one slot and one frame number. The first update of a slot makes its
// pvar block and spawns the hologram, so nearly every test begins with frame 1 and then picks its
// frames: multiples of 8 let the terminal wake or sleep, others do not. Growth, pulse and the use
// test go by update instead, so skipped frame numbers cost nothing. Pulse, spin angles and
// deferred calls live in the shared game state and build up over both terminals and all updates.
constexpr float kFloor = test::kBoltFloor;
constexpr uint64_t kTerminal = 1, kSecondTerminal = 2;
constexpr float kTx = 20.0f, kTy = 20.0f;

// Two terminals, at (20, 20) and (40, 20), six free slots, the hologram
// class with a template of scale 0.5; the hero far off to the west.
struct TerminalLevel {
    test::BoltLevel b{2, 6, -10.0f, kTy};
    TerminalLevel() {
        MobySpawnTemplate t;
        t.scale = f(0.5f);
        b.level.classes->templates[kHologramClass] = t;
        put(kTerminal, kTx, kTy);
        put(kSecondTerminal, 40.0f, kTy);
        b.level.hero.rotation.z = f(0.0f);
    }
    void put(uint64_t slot, float x, float y) {
        MobyRecord& r = m(slot);
        r.class_id = kTerminalClass;
        // State 0 with an empty pvar block is what sends the next update through the start, where
        // the block is sized and the hologram spawned.
        r.state = 0;
        r.position = {f(x), f(y), f(kFloor), f(0)};
        r.pvars.clear();
    }
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    GameState& game() { return b.level.game; }
    HeroRecord& hero() { return b.level.hero; }
    float pf(uint64_t slot, uint64_t offset) { return pvar_read_word(b.level.table, slot, offset).to_host(); }
    // The pvar holds the slot plus one, with 0 for no hologram. On 0 the subtraction wraps to a
    // huge number, so check that there is a hologram before using the result as an index.
    uint64_t hologram(uint64_t slot = kTerminal) { return pvar_read_u32(b.level.table, slot, terminal_pvar::kHologram) - 1; }
    // Steps one terminal only, with a new context each time. The other terminal stays unstarted
    // until a test runs it too.
    void run(uint64_t frame, uint64_t slot = kTerminal) {
        ServicesContext ctx = b.context(frame);
        terminal_update(ctx, slot);
    }
};

TEST(Terminal, StartsByFloatingItsHologramAboveIt) {
    TerminalLevel l;
    l.run(1);
    EXPECT_EQ(l.m(kTerminal).pvars.size(), terminal_pvar::kLength);
    EXPECT_EQ(l.m(kTerminal).state, terminal_state::kIdle);
    const uint64_t h = l.hologram();
    // Catches both a bad slot and the wrapped value of a terminal without a hologram, before the
    // record is read.
    ASSERT_LT(h, l.b.level.table.size());
    const MobyRecord& g = l.m(h);
    EXPECT_EQ(g.class_id, kHologramClass);
    // The hologram is kept out of the normal updates: its terminal sets its size, visibility and
    // turn.
    EXPECT_NE(g.flags & moby_flag::kNoUpdate, 0);
    EXPECT_EQ(g.spawn_mark, 64);
    EXPECT_EQ(g.reserved_byte, 32);
    EXPECT_EQ(g.position.z, f(kFloor + 2.95f));
    EXPECT_EQ(g.position.x, f(kTx));
    // Only the low 16 bits are compared; the upper half of each word is left unchecked.
    EXPECT_EQ(pvar_read_u32(l.b.level.table, kTerminal, terminal_pvar::kJoint0 + 0) & 0xffff, 0x0100u);
    EXPECT_EQ(pvar_read_u32(l.b.level.table, kTerminal, terminal_pvar::kJoint1 + 0) & 0xffff, 0x0101u);
    // Idle at size 0: the hologram is hidden.
    EXPECT_NE(g.flags & 0x1, 0);
    EXPECT_EQ(g.scale, f(0.0f));
}

TEST(Terminal, PulsesItsGlowAndTurnsItsHologramOncePerTerminalPerTick) {
    TerminalLevel l;
    // Chosen so that the two updates fall on either side of the limit: 3.05 goes to 3.10, still
    // below 3.14, and the second terminal's step to 3.15 starts over at -3.14. The pulse is one
    // value shared by all terminals, so it runs faster the more of them are updated.
    l.game().terminal_pulse = f(3.05f);
    l.run(1);
    EXPECT_EQ(l.game().terminal_pulse, f(3.05f + 0.05f));
    // The conversion cuts towards zero: sin(3.10) * 48 is about 1.996 and gives 1, so the colour
    // is 0x80616161. With k between -48 and 48 each channel stays between 48 and 144, so no
    // channel carries into its neighbour.
    const int32_t k = int32_t(host::sin_f32(3.05f + 0.05f) * 48.0f);
    EXPECT_EQ(l.m(kTerminal).colour_override, uint32_t(k * 0x010101 + 0x606060) | 0x80000000u);
    l.run(1, kSecondTerminal);
    EXPECT_EQ(l.game().terminal_pulse, f(-3.14f));  // past 3.14
    // At -3.14 the sine is so small that k is 0, which leaves the middle grey 0x80606060.
    EXPECT_EQ(l.m(kSecondTerminal).colour_override, uint32_t(int32_t(host::sin_f32(-3.14f) * 48.0f) * 0x010101 + 0x606060) |
                                                 0x80000000u);
    EXPECT_EQ(l.game().spin_angles[0], f(0.02f));
    EXPECT_EQ(l.game().spin_angles[1], f(-0.02f));
    ASSERT_EQ(l.game().deferred.calls.size(), 2u);
    EXPECT_EQ(l.game().deferred.calls[0].kind, deferred_kind::kTerminal);
    // Each update queues one call that carries its own slot, in the order in which the terminals
    // ran.
    EXPECT_EQ(l.game().deferred.calls[1].argument, kSecondTerminal);
}

TEST(Terminal, WakesWithinEightAndSixteenAndSleepsBeyondTenAndEighteen) {
    struct Row {
        uint8_t from;
        float h, v;
        uint64_t frame;
        uint8_t to;
    };
    // The limits themselves count as inside: 16 and 8 still wake, 18 and 10 still keep it awake.
    // Horizontal and vertical distance are tested separately, and exceeding one is enough. Rows
    // with frame 9 or 7 would change state on distance alone, but not on those frames.
    const Row rows[] = {
        {1, 16.0f, 8.0f, 8, 2},   {1, 16.1f, 0.0f, 8, 1}, {1, 0.0f, 8.1f, 8, 1}, {1, 10.0f, 0.0f, 9, 1},
        {2, 18.0f, 10.0f, 8, 2},  {2, 18.1f, 0.0f, 8, 1}, {2, 0.0f, 10.1f, 8, 1}, {2, 30.0f, 0.0f, 7, 2},
        {2, 17.0f, 0.0f, 16, 2},  // between the two: stays awake
        {1, 17.0f, 0.0f, 16, 1},  // and stays asleep
    };
    for (const Row& row : rows) {
        TerminalLevel l;
        l.run(1);
        l.m(kTerminal).state = row.from;
        // The hero stands h to the west and v below the terminal, so the two distances can be set
        // independently.
        l.b.hero_at(kTx - row.h, kTy, -row.v);
        l.run(row.frame);
        SCOPED_TRACE(testing::Message() << int(row.from) << " h " << row.h << " v " << row.v << " frame " << row.frame);
        EXPECT_EQ(l.m(kTerminal).state, row.to);
        const bool asleep_now = row.from == 2 && row.to == 1;
        // Falling asleep ends the tick: no draw, no hologram step.
        EXPECT_EQ(l.game().deferred.calls.size(), asleep_now ? 1u : 2u);
        const uint16_t hidden = l.m(l.hologram()).flags & 0x1;
        if (row.from == 1 && row.to == 2) {
            // Waking shows the hologram at once, even though its size is still 0 on that tick.
            EXPECT_EQ(hidden, 0);
        }
    }
}

TEST(Terminal, TheHologramGrowsWhileAwakeAndShrinksWhileIdle) {
    TerminalLevel l;
    l.run(1);
    l.b.hero_at(kTx - 5.0f, kTy, 0.0f);
    l.run(8);
    ASSERT_EQ(l.m(kTerminal).state, terminal_state::kAwake);
    // Woken after this tick's size step: it grows from the next one on.
    EXPECT_EQ(l.pf(kTerminal, terminal_pvar::kSize), 0.0f);
    l.run(9);
    // The expected size is built by the same repeated float addition as the terminal's own,
    // because ten steps of 0.1f do not add up to exactly 1.0f.
    float size = 0.1f;
    EXPECT_EQ(l.pf(kTerminal, terminal_pvar::kSize), size);
    // Scale is size times the template's 0.5 times 2.5: 0.125 at size 0.1, and about 1.25 when
    // fully grown.
    EXPECT_EQ(l.m(l.hologram()).scale, f(size * 0.5f * 2.5f));
    for (uint64_t t = 10; t < 30; ++t) {
        l.run(t);
        // Growth stops once the size has reached 1, so of these 20 updates nine add a step and the
        // rest must leave the size alone.
        if (size < 1.0f) size = size + 0.1f;
    }
    EXPECT_EQ(l.pf(kTerminal, terminal_pvar::kSize), size);
    EXPECT_GE(size, 1.0f);
    l.b.hero_at(kTx - 30.0f, kTy, 0.0f);
    // Frame 32 is a multiple of 8, so sleep can set in. That update ends early, and shrinking
    // begins with frame 33.
    l.run(32);
    ASSERT_EQ(l.m(kTerminal).state, terminal_state::kIdle);
    for (uint64_t t = 33; t < 50; ++t) l.run(t);
    EXPECT_LE(l.pf(kTerminal, terminal_pvar::kSize), 0.0f);
    EXPECT_NE(l.m(l.hologram()).flags & 0x1, 0);
    // Without a template for the class its size is 0.
    TerminalLevel q;
    // The template must go before the first update, so the hologram never has a scale to work
    // from. The size in the pvar still grows as usual.
    q.b.level.classes->templates.erase(kHologramClass);
    q.run(1);
    q.b.hero_at(kTx - 5.0f, kTy, 0.0f);
    q.run(8);
    q.run(9);
    EXPECT_EQ(q.pf(kTerminal, terminal_pvar::kSize), 0.1f);
    EXPECT_EQ(q.m(q.hologram()).scale, f(0.0f));
}

// What the renderer's light cone reads of a terminal (the moby link): its
// hologram and the hologram's size, active while it shows and is awake or
// shrinking; none once used.
TEST(Terminal, ItsLinkNamesTheHologramAndCastsItsSizeWhileItShows) {
    TerminalLevel l;
    l.run(1);
    const uint64_t hologram = l.hologram();
    EXPECT_EQ(moby_link_target(l.b.level.table, kTerminal), (MobyLink{hologram, f(0.0f), 0})) << "idle, no size";
    l.b.hero_at(kTx - 5.0f, kTy, 0.0f);
    // Frame 8 wakes it and frames 9 to 11 add three steps, so the size is about 0.3 here.
    for (uint64_t t = 8; t < 12; ++t) l.run(t);
    ASSERT_EQ(l.m(kTerminal).state, terminal_state::kAwake);
    const Ps2Float size = pvar_read_word(l.b.level.table, kTerminal, terminal_pvar::kSize);
    EXPECT_GT(size.to_host(), 0.0f);
    EXPECT_EQ(moby_link_target(l.b.level.table, kTerminal), (MobyLink{hologram, size, 1}));
    // Asleep again it still casts while the hologram shrinks.
    l.b.hero_at(kTx - 30.0f, kTy, 0.0f);
    // The frame number jumps from 11 to 16, the next one on which the terminal may fall asleep.
    l.run(16);
    ASSERT_EQ(l.m(kTerminal).state, terminal_state::kIdle);
    // The link goes by the remaining size and not by the state alone: the terminal is idle, but
    // its hologram has not yet shrunk to 0.
    EXPECT_EQ(moby_link_target(l.b.level.table, kTerminal)->active, 1);
    for (uint64_t t = 17; t < 30; ++t) l.run(t);
    EXPECT_EQ(moby_link_target(l.b.level.table, kTerminal)->active, 0);
    // Used: the size goes to 0.
    l.m(kTerminal).state = terminal_state::kUsed;
    // The next update after the change to used drops the size straight to 0. The link still names
    // the hologram, but is no longer active.
    l.run(30);
    EXPECT_EQ(moby_link_target(l.b.level.table, kTerminal), (MobyLink{hologram, f(0.0f), 0}));
}

TEST(Terminal, WakesAndSleepsBlendingOverTenFrames) {
    struct Row {
        float h;
        uint8_t from, sequence;
    };
    // The last column is the sequence the terminal must change to: 1 when it wakes, 0 when it
    // falls asleep.
    const Row rows[] = {{5.0f, terminal_state::kIdle, 1}, {30.0f, terminal_state::kAwake, 0}};
    for (const Row& row : rows) {
        TerminalLevel l;
        // Two sequences are needed, since the test moves from one to the other in both directions.
        l.b.level.classes->data[kTerminalClass] = test::encoded_class({test::SequenceShape{}, test::SequenceShape{}});
        l.run(1);
        l.m(kTerminal).state = row.from;
        // Starts from the opposite sequence, so that the expected one can only come from the
        // change of state.
        l.m(kTerminal).anim.target_sequence = uint8_t(1 - row.sequence);
        // The second terminal gets the same animation state before the update, so the direct call
        // below starts from equal conditions and the two steps can be compared exactly.
        l.m(kSecondTerminal).anim = l.m(kTerminal).anim;
        l.b.hero_at(kTx - row.h, kTy, 0.0f);
        l.run(8);
        ASSERT_NE(l.m(kTerminal).state, row.from);
        // The same start made directly on the second terminal.
        ServicesContext ctx = l.b.context(8);
        // The 10 is the blend length being tested: a different length in the terminal's own call
        // would show as a different step.
        moby_play_anim(ctx, kSecondTerminal, row.sequence, 0, 10);
        EXPECT_EQ(l.m(kTerminal).anim.target_sequence, row.sequence);
        EXPECT_EQ(l.m(kTerminal).anim.step, l.m(kSecondTerminal).anim.step) << int(row.sequence);
    }
}

// The hero 3 west of the terminal facing it, on foot, idle, the terminal
// awake in sequence 1 and Triangle pressed.
TerminalLevel ready_to_use() {
    TerminalLevel l;
    l.run(1);
    // State and pose are set directly, so no frame divisible by 8 is needed. The tests then use
    // frame 9, on which distance cannot change the state and only the use test matters.
    l.m(kTerminal).state = terminal_state::kAwake;
    l.m(kTerminal).anim.current_sequence = 1;
    l.b.hero_at(kTx - 3.0f, kTy, 0.0f);
    l.hero().input.pad.pressed = 0x10;
    return l;
}

TEST(Terminal, TheUseTestAsksForTheHeroOnFootCloseInFrontWithThePrompt) {
    struct Row {
        const char* what;
        uint32_t state, kind;
        uint8_t body;
        float dx, dz, heading;
        uint8_t sequence;
        uint32_t pressed;
        uint32_t box_owner;
        bool used;
    };
    // The first row is the one that works, and the others change one condition of it, except that
    // the jumping and state 3 rows set state and kind together. Those two share kind 4, so state 3
    // is let through by its number. Distance limits include 4 and 2. Heading 1.5 passes and 1.6
    // fails, which puts the limit near a quarter turn, and -3.0 shows that the other side is
    // tested too.
    const Row rows[] = {
        {"ready", 0, 0, 0, 3.0f, 0.0f, 0.0f, 1, 0x10, 0, true},
        {"steering the missile", 29, 0, 0, 3.0f, 0.0f, 0.0f, 1, 0x10, 0, false},
        {"mounted", 50, 0, 0, 3.0f, 0.0f, 0.0f, 1, 0x10, 0, false},
        {"in a body", 0, 0, 1, 3.0f, 0.0f, 0.0f, 1, 0x10, 0, false},
        {"jumping", 7, 4, 0, 3.0f, 0.0f, 0.0f, 1, 0x10, 0, false},
        {"state 3 whatever its kind", 3, 4, 0, 3.0f, 0.0f, 0.0f, 1, 0x10, 0, true},
        {"too far", 0, 0, 0, 4.1f, 0.0f, 0.0f, 1, 0x10, 0, false},
        {"exactly 4 off", 0, 0, 0, 4.0f, 0.0f, 0.0f, 1, 0x10, 0, true},
        {"exactly 2 below", 0, 0, 0, 3.0f, -2.0f, 0.0f, 1, 0x10, 0, true},
        {"too low", 0, 0, 0, 3.0f, -2.1f, 0.0f, 1, 0x10, 0, false},
        {"facing across", 0, 0, 0, 3.0f, 0.0f, 1.5f, 1, 0x10, 0, true},
        {"facing away", 0, 0, 0, 3.0f, 0.0f, 1.6f, 1, 0x10, 0, false},
        {"facing back", 0, 0, 0, 3.0f, 0.0f, -3.0f, 1, 0x10, 0, false},
        {"not yet in its pose", 0, 0, 0, 3.0f, 0.0f, 0.0f, 0, 0x10, 0, false},
        {"no press", 0, 0, 0, 3.0f, 0.0f, 0.0f, 1, 0x20, 0, false},
        {"the prompt taken by another", 0, 0, 0, 3.0f, 0.0f, 0.0f, 1, 0x10, 9, false},
    };
    for (const Row& row : rows) {
        TerminalLevel l = ready_to_use();
        l.hero().state = row.state;
        l.hero().state_kind = row.kind;
        l.hero().active_body = row.body;
        l.b.hero_at(kTx - row.dx, kTy, row.dz);
        l.hero().rotation.z = f(row.heading);
        l.m(kTerminal).anim.current_sequence = row.sequence;
        l.hero().input.pad.pressed = row.pressed;
        // 0 means the prompt is free; the 9 in the last row stands for another owner, which blocks
        // the use even with everything else right.
        l.game().message_box_owner = row.box_owner;
        l.run(9);
        EXPECT_EQ(l.m(kTerminal).state == terminal_state::kUsed, row.used) << row.what;
    }
}

TEST(Terminal, UsingItStartsTheInteractionAndHandsTheHeroToTheScene) {
    TerminalLevel l = ready_to_use();
    // Filled with values other than the expected ones, so the checks below prove that using the
    // terminal closes and resets the open help.
    l.game().help_state.open = 1;
    l.game().help_state.kind = 1;
    l.game().help_state.reset_word = 7;
    l.run(9);
    ASSERT_EQ(l.m(kTerminal).state, terminal_state::kUsed);
    ASSERT_EQ(l.game().message_requests.size(), 1u);
    EXPECT_EQ(l.game().message_requests[0], (MessageRequest{0, 0, 1, kTerminal}));
    EXPECT_EQ(l.game().message_box_owner, 1u);
    EXPECT_EQ(l.game().help_state.open, 0);
    EXPECT_EQ(l.game().help_state.kind, 0u);
    EXPECT_EQ(l.game().help_state.reset_word, -1);
    // The hand-over is written to the cached hero snapshot, so using the terminal must leave one
    // there for this access to be valid.
    const HeroSnapshot& s = l.game().hero_snapshot_cache->second;
    EXPECT_EQ(s.overrides[0].kind, 0);
    EXPECT_EQ(s.overrides[0].byte_arg, 1);
    EXPECT_EQ(s.overrides[0].word_arg, 100u);
    EXPECT_EQ(s.camera_flag, 1);
    EXPECT_EQ(s.camera_flag_value, 1);
    // Used: the hologram goes to size 0 and stays there.
    l.b.hero_at(kTx - 1.0f, kTy, 0.0f);
    l.run(16);
    EXPECT_EQ(l.m(kTerminal).state, terminal_state::kUsed);
    EXPECT_EQ(l.pf(kTerminal, terminal_pvar::kSize), 0.0f);
    EXPECT_EQ(l.m(l.hologram()).scale, f(0.0f));
}

TEST(Terminal, AllOverrideSlotsTakenStillUses) {
    TerminalLevel l = ready_to_use();
    HeroSnapshot full{};
    for (HeroOverride& o : full.overrides) o.kind = 3;
    // The 9 is the same number as the frame run next; keep the two equal if either is changed.
    l.game().hero_snapshot_cache = std::make_pair(uint64_t{9}, full);
    l.run(9);
    EXPECT_EQ(l.m(kTerminal).state, terminal_state::kUsed);
    // With no slot left the override is dropped: the terminal is still used, and none of the
    // existing entries is overwritten.
    for (const HeroOverride& o : l.game().hero_snapshot_cache->second.overrides) EXPECT_EQ(o.kind, 3);
}

TEST(Terminal, WithoutAHologramItStillWakesSleepsAndCanBeUsed) {
    TerminalLevel l;
    // No free slot for the hologram.
    for (uint64_t s = 3; s < l.b.level.table.size(); ++s) l.m(s).state = 1;
    // The states were written straight into the records, so the free slots have to be counted
    // again before the spawn looks for one.
    moby_free_slots_recount(l.b.level.table, 0);
    l.run(1);
    // Read directly and not through hologram(), which would turn the 0 into a wrapped slot number.
    EXPECT_EQ(pvar_read_u32(l.b.level.table, kTerminal, terminal_pvar::kHologram), 0u);
    EXPECT_TRUE(l.game().deferred.calls.empty());  // the first tick stops there
    l.b.hero_at(kTx - 3.0f, kTy, 0.0f);
    l.run(8);
    EXPECT_EQ(l.m(kTerminal).state, terminal_state::kAwake);
    EXPECT_EQ(l.game().spin_angles[0], f(0.0f));  // no hologram: no turn
    l.m(kTerminal).anim.current_sequence = 1;
    l.hero().input.pad.pressed = 0x10;
    l.run(9);
    EXPECT_EQ(l.m(kTerminal).state, terminal_state::kUsed);
}

// ---- Headless run -------------------------------------------------------------

TerminalLevel terminal_run_level() { return TerminalLevel{}; }

// The hero walks east past both terminals and back, 0.15 a tick.
void terminal_run_tick(TerminalLevel& l, uint64_t t) {
    // Runs from 1 down to 0 and back up: x is -10 at t = 0, 60 at t = 400 and -9.825 at t = 799,
    // or 70 / 400 = 0.175 a tick. The signed cast is needed because t - 400 would wrap for every t
    // below 400.
    const float s = std::abs(float(int64_t(t % 800) - 400)) / 400.0f;
    l.b.hero_at(60.0f - 70.0f * s, kTy + 2.0f, 0.0f);
    // Frames start at 1, and both terminals share one context within the tick. Their order matters
    // to the digests, because the pulse advances with each update.
    ServicesContext ctx = l.b.context(t + 1);
    terminal_update(ctx, kTerminal);
    terminal_update(ctx, kSecondTerminal);
}

void terminal_run_digest(Digest& d, const TerminalLevel& l) { test::digest_fields(d, l.b.level); }

// The name and the 800 ticks have to match the run below. A change to the walk, the order of the
// updates or the digested fields calls for new values.
const test::GoldenDigests kTerminalGoldens[] = {
    {"TerminalRun.WalkPast", 800, 0x06bdf40c5792b21b,
     {0x955a338ed6589b57, 0x1343bd5361955b28, 0xa34cdb00e2f848e7, 0x32c866694220383b, 0x36d6d18096fd5539,
      0x50b1492cec3610c4, 0x7c29563156d60fe9, 0x5ebb1f9f2da5bbbc, 0xe71ce41c19cdbd89, 0x47e0469d7156a880,
      0x4e56d2343b56425c, 0xd93e83fbf5311045, 0x36ac6de6520efa2e, 0xfc85cc3eb677e1c9, 0x81df20f0f7519e50}},
};

TEST(TerminalRun, TwoRunsAgreeAndTheDigestsArePinned) {
    const auto first = test::run_headless(terminal_run_level, terminal_run_tick, terminal_run_digest, 800);
    EXPECT_TRUE(
        test::same_digests(first, test::run_headless(terminal_run_level, terminal_run_tick, terminal_run_digest, 800)));
    EXPECT_TRUE(test::matches_golden(kTerminalGoldens, "TerminalRun.WalkPast", first));
    TerminalLevel l = terminal_run_level();
    int woke = 0;
    uint8_t last = 0;
    for (uint64_t t = 0; t < 800; ++t) {
        terminal_run_tick(l, t);
        // Counts only the step from idle to awake. The start from state 0 to idle is not taken for
        // a waking.
        if (l.m(kTerminal).state == terminal_state::kAwake && last == terminal_state::kIdle) ++woke;
        last = l.m(kTerminal).state;
    }
    EXPECT_EQ(woke, 2);  // on the way out and on the way back
    // The walk ends about 30 units away, beyond the sleep distance, and no use has taken place on
    // the way.
    EXPECT_EQ(l.m(kTerminal).state, terminal_state::kIdle);
}

}  // namespace
}  // namespace qz::game
