// The level-15 seeker orb: inert with a short block, the switch sending
// every awake orb back to sleep after its three direction draws, the spark
// of a tick, the glow's call once a frame for orbs sharing a frame stamp
// (and every frame without one), the view position in the glow's words,
// hits, the rise's length, the homing flight against a plain model, the
// explosion, the glow's quads against a plain model with its guards, and a
// headless run, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/seeker.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rarovi_arena.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace skt_p = rarovi_seeker_pvar;
namespace skt_s = rarovi_seeker_state;
namespace skt_h = creature_host;

// Rows in the arena's moby table. Row 6 plays the second moby where a test needs one: the blast's
// victim, the blend's reference, the owner of a redirected hit. The blast test also uses the row
// after it.
constexpr uint64_t kSktOrb = 1, kSktTarget = 6;
// The same number indexes unit_routines(), selects the glow in the batch hooks and is the value of
// the deferred call that glow_calls() counts.
constexpr uint16_t kSktGlowRecord = 62;
// Key of the switch word in console_globals. A missing key counts as off, which the "rising" case
// of the switch test covers.
constexpr uint32_t kSktSwitch = 0x161AB8;
// Keys of the glow's target point. The words hold the bit patterns of floats, so tests write and
// compare them through .bits, not as integers.
constexpr uint32_t kSktViewX = 0x1673C0, kSktViewY = 0x1673C4, kSktViewZ = 0x1673C8;
constexpr uint8_t kSktGroup = 3;

// The arena plus a particle pool. The context keeps a pointer to the pool member, so a rig has to
// stay where it was built; the headless run holds its rig behind a unique_ptr for its whole life.
struct SeekerRig : test::RaroviArena {
    ParticleSystem pool;
    SeekerRig() : RaroviArena(8) {
        // A fixed seed makes the draws repeatable. Tests that count draws read ctx.seed before the
        // tick and compare it afterwards.
        ctx.seed = 0x2b61u;
        ctx.particles = &pool;
        hero_at(130, 100, 8);
        // tick() raises the frame first, so a rig's first update runs on frame 11. A nonzero frame
        // matters: on frame 0 a zeroed marker buffer already matches, and no glow is queued.
        ctx.frame = 10;
    }
    // Turning it off writes a zero word and does not remove the key. The absent word is a case of
    // its own, reached by not calling this at all.
    void on(bool v = true) { game().console_globals[kSktSwitch] = v ? 1u : 0u; }
    // A stamp of -1 gives the orb no word in the marker buffer; 0 and up is the byte offset of
    // that word. The default height of 9.5 is level flight for a hero placed at height 8.
    void orb(uint8_t state, int32_t stamp = -1, float x = 110, float y = 100, float z = 9.5f) {
        seeker(kSktOrb, x, y, z, state, stamp);
    }
    // The frame advances once, before the rows, so the listed orbs run on one frame and can share
    // a stamp. Calling rarovi_seeker_update directly gives a second update on the same frame.
    void tick(std::initializer_list<uint64_t> rows = {kSktOrb}) {
        ++ctx.frame;
        for (uint64_t r : rows) rarovi_seeker_update(ctx, r);
    }
    int32_t countdown(uint64_t row = kSktOrb) { return skt_h::pvar_i32(ctx.table, row, skt_p::kCountdown); }
    void set_countdown(int32_t v, uint64_t row = kSktOrb) { set_i32(row, skt_p::kCountdown, v); }
    float z(uint64_t row = kSktOrb) { return moby(row).position.z.to_host(); }
    // Other deferred calls are ignored. The list is not emptied by tick(), so a count taken over
    // several ticks adds up unless the test clears the list in between.
    size_t glow_calls() {
        size_t n = 0;
        for (const DeferredCall& c : game().deferred.calls)
            n += c.kind == deferred_kind::kBatches && c.value == kSktGlowRecord ? 1 : 0;
        return n;
    }
    // A hit on the orb of the flags from a source of the kind.
    void hit_orb(int32_t flags, uint64_t kind) {
        // Submitting the hit links it to the orb through its damage_slot, and the update reads it
        // on the next tick. The flags and the source kind together decide whether the orb reacts.
        HitTemplate h;
        h.source_kind = kind;
        h.source = 4;
        h.hit_kind = flags;
        h.strength = skt_h::w(1.0f);
        damage_submit(ctx.table, game().damage_table, kSktOrb, h);
    }
    uint64_t count(uint32_t type) {
        // Looked up with find, so that asking about a type that was never counted gives 0 without
        // adding an entry to the map.
        const auto it = game().particle_types.counts.find(type);
        return it == game().particle_types.counts.end() ? 0 : it->second;
    }
};

// ---- The row, the block and the switch ---------------------------------------------------

TEST(RaroviSeeker, TheRegistryRowAndTheGlowHookRunIt) {
    EXPECT_EQ(unit_routines()[kSktGlowRecord], &rarovi_seeker_update);
    SeekerRig r;
    r.seekers({1, 2}, 110, 100, 9.5f, kSktGroup, -1);
    LevelUnitHooks hooks;
    // The last argument is the row whose group is drawn, not an index into the batches.
    const FxBatches via = unit_fx_hooks_b_with(hooks, r.ctx.table, r.game(), kSktGlowRecord, 1);
    ASSERT_EQ(via.size(), 1u);
    EXPECT_EQ(via[0], *rarovi_seeker_glow(r.ctx.table, r.game(), 1));
    // Two awake orbs at four quads each.
    EXPECT_EQ(via[0].prims.size(), 8u);
}

TEST(RaroviSeeker, ABlockTooShortDoesNothing) {
    SeekerRig r;
    // The switch is on, so the short block alone has to stop the update.
    r.on();
    r.orb(skt_s::kStart);
    // One byte below the full block, the largest size that must be refused. The refusal has to
    // come before the direction draws, or the seed below would move.
    r.moby(kSktOrb).pvars.resize(skt_p::kBlock - 1);
    const uint32_t seed = r.ctx.seed;
    r.tick();
    EXPECT_EQ(r.moby(kSktOrb).state, skt_s::kStart);
    EXPECT_EQ(r.ctx.seed, seed);
    EXPECT_EQ(r.moby(kSktOrb).pvars.size(), skt_p::kBlock - 1) << "never grown";
    EXPECT_TRUE(r.game().deferred.calls.empty());
}

// With the switch off (or absent) an awake orb makes its three direction
// draws, then falls asleep: no spark, no glow, out of the grid. A dormant
// one draws nothing.
TEST(RaroviSeeker, TheSwitchOffPutsEveryAwakeOrbToSleep) {
    struct Case {
        const char* what;
        uint8_t state;
        bool absent;  // no switch word at all
        uint32_t draws;
    };
    const Case cases[] = {
        {"start", skt_s::kStart, false, 3},     {"rising", skt_s::kRising, true, 3},
        {"homing", skt_s::kHoming, false, 3},   {"exploding", skt_s::kExploding, false, 3},
        {"dormant", skt_s::kDormant, false, 0},
    };
    for (const Case& c : cases) {
        SeekerRig r;
        if (!c.absent) r.on(false);
        // The stamp is usable and the switch is the sole reason for the missing glow.
        r.orb(c.state, 0);
        // Kept to show that a rising or homing orb does not move on the tick that puts it to
        // sleep.
        const float z0 = r.z();
        const uint32_t seed = r.ctx.seed;
        r.tick();
        // lcg_steps counts how many generator steps lead from the first seed to the second. The
        // draws come before the switch is looked at, so an awake orb spends three even when it
        // then sleeps; moving them would shift the random sequence for whatever draws next.
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), c.draws) << c.what;
        EXPECT_EQ(r.moby(kSktOrb).state, skt_s::kDormant) << c.what;
        // Cleared for the awake states. The dormant orb keeps its 1 because the update leaves it
        // untouched.
        EXPECT_EQ(r.moby(kSktOrb).kept_in_grid, c.state == skt_s::kDormant ? 1 : 0) << c.what;
        // This differs from the sleep after a start or a blast, which also clears always_active
        // and sets flag bit 0x1.
        EXPECT_EQ(r.moby(kSktOrb).always_active, 1) << c.what << ": left in view";
        EXPECT_TRUE(r.run.particles.type60.empty()) << c.what;
        EXPECT_EQ(r.count(11), 0u) << c.what << ": no blast";
        EXPECT_EQ(r.glow_calls(), 0u) << c.what;
        EXPECT_EQ(r.z(), z0) << c.what;
    }
}

// One tick from the start state covers the spark's fields, the four draws and the full sleep. The
// spark and the glow still happen on that tick, although the orb ends it dormant.
TEST(RaroviSeeker, OnItShedsASparkAndGoesFromStartToDormant) {
    struct Case {
        float factor;
        int32_t life;
    };
    // The spark lives 20 frames times the frame time factor: 2.0 gives 40 and 0.5 gives 10.
    for (const Case& c : {Case{1.0f, 20}, Case{2.0f, 40}, Case{0.5f, 10}}) {
        SeekerRig r;
        r.on();
        r.game().frame_time_factor = skt_h::w(c.factor);
        r.orb(skt_s::kStart, 0);
        // An unusual w shows that the spark takes over the orb's whole position, with only z
        // raised by 0.333.
        r.moby(kSktOrb).position.w = skt_h::w(0.5f);
        // A bit set beforehand shows that sleeping adds 0x1 to the flags and keeps the others:
        // 0x40 becomes 0x41.
        r.moby(kSktOrb).flags = 0x40;
        const uint32_t seed = r.ctx.seed;
        r.tick();
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 4u) << "three for the direction, one for the spark";
        const MobyRecord& m = r.moby(kSktOrb);
        EXPECT_EQ(m.state, skt_s::kDormant);
        EXPECT_EQ(m.always_active, 0);
        EXPECT_EQ(m.flags, 0x41);
        EXPECT_EQ(m.kept_in_grid, 0);
        ASSERT_EQ(r.run.particles.type60.size(), 1u);
        const auto& k = r.run.particles.type60[0];
        EXPECT_EQ(k.size.to_host(), 0.25f);
        EXPECT_EQ(k.position.x.to_host(), 110.0f);
        EXPECT_EQ(k.position.y.to_host(), 100.0f);
        EXPECT_EQ(k.position.z.to_host(), 9.5f + 0.333f);
        EXPECT_EQ(k.position.w.to_host(), 0.5f);
        EXPECT_EQ(static_cast<uint32_t>(k.ints[0]), 0x60206080u);
        EXPECT_EQ(k.ints[1], c.life) << c.factor;
        // The byte is a remainder of 255, so it runs from 0 to 254 and 255 itself cannot occur.
        EXPECT_GE(k.ints[2], 0);
        EXPECT_LT(k.ints[2], 255);
        EXPECT_EQ(k.ints[3], 0);
        const float len = std::sqrt(k.velocity.x.to_host() * k.velocity.x.to_host() +
                                    k.velocity.y.to_host() * k.velocity.y.to_host() +
                                    k.velocity.z.to_host() * k.velocity.z.to_host());
        // An upper bound, not an exact length, since the velocity comes from the random direction.
        // The factor 1.0001 leaves room for float rounding in the square root.
        EXPECT_LE(len, 0.033333335f * 1.0001f);
        EXPECT_EQ(k.velocity.w.to_host(), 0.0f);
        EXPECT_EQ(r.glow_calls(), 1u);
    }
}

// The spark's byte is the fourth draw's 15-bit field mod 255.
TEST(RaroviSeeker, TheSparkByteIsTheFourthDraw) {
    // The seeds differ widely, and the last lies near the top of the 32-bit range.
    for (uint32_t seed : {0x2b61u, 0x12345u, 0xfffffff0u}) {
        SeekerRig r;
        r.ctx.seed = seed;
        r.on();
        r.orb(skt_s::kStart, 0);
        r.tick();
        // Replays the generator beside the update. Unsigned arithmetic wraps at 32 bits as the
        // generator needs, and four steps skip the three direction draws. A 15-bit field of 300,
        // for example, gives the byte 45.
        uint32_t s = seed;
        for (int i = 0; i < 4; ++i) s = s * 1103515245u + 12345u;
        ASSERT_EQ(r.run.particles.type60.size(), 1u);
        EXPECT_EQ(r.run.particles.type60[0].ints[2], static_cast<int32_t>(((s >> 16) & 0x7fffu) % 255u)) << seed;
    }
}

// ---- The glow's call -------------------------------------------------------------------

TEST(RaroviSeeker, OrbsSharingAStampQueueTheGlowOnceAFrame) {
    struct Case {
        const char* what;
        int32_t stamp;         // the shared offset; -1 none
        size_t buffer;         // the marker buffer's size (0: as the fixture leaves it)
        uint64_t frame;        // the frame before the tick
        size_t calls_a_frame;  // over three orbs
    };
    // The word at offset 8 takes bytes 8 to 11, so a 10-byte buffer cannot hold it and the three
    // orbs act as if they had no stamp. The starting frame of all ones wraps to 0 on the first
    // tick.
    const Case cases[] = {
        {"one stamp", 8, 0, 10, 1},
        {"no stamp", -1, 0, 10, 3},
        {"the stamp's word past the buffer", 8, 10, 10, 3},
        {"no stamp on frame 0", -1, 0, ~uint64_t{0}, 0},
        {"a stamp on frame 0 matches the buffer's zero", 8, 0, ~uint64_t{0}, 0},
    };
    for (const Case& c : cases) {
        SeekerRig r;
        r.on();
        r.seekers({1, 2, 3}, 110, 100, 9.5f, kSktGroup, c.stamp);
        if (c.buffer != 0) r.game().marker_buffer.assign(c.buffer, 0);
        r.ctx.frame = c.frame;
        // Rising orbs stay awake through both ticks, whereas orbs in the start state would be
        // dormant by the second.
        for (uint64_t s : {1u, 2u, 3u}) r.moby(s).state = skt_s::kRising;
        for (int k = 0; k < 2; ++k) {
            // Emptied before each tick so that the count is per frame. On the second tick a usable
            // stamp gives one call, since the frame has moved on from the stored one; the other
            // cases give three.
            r.game().deferred.calls.clear();
            r.tick({1, 2, 3});
            // Frame 0 is only the first tick here.
            const size_t want = k == 0 ? c.calls_a_frame : (c.stamp >= 0 && c.buffer == 0 ? 1u : 3u);
            EXPECT_EQ(r.glow_calls(), want) << c.what << " tick " << k;
            if (r.glow_calls() > 0) {
                // The first orb updated on the frame queues the call with its own row; the later
                // ones find the stamp already set.
                EXPECT_EQ(r.game().deferred.calls[0].argument, 1u) << c.what;
            }
        }
    }
}

TEST(RaroviSeeker, TheGlowTargetIsTheViewPosition) {
    SeekerRig r;
    r.on();
    r.orb(skt_s::kRising, 0);
    // Placed away from the hero, so that a target taken from the hero would show up as 130 in the
    // x word.
    r.ctx.view_position = skt_h::point(90, 80, 20, 1);
    r.tick();
    EXPECT_EQ(r.game().console_globals[kSktViewX], skt_h::w(90).bits) << "not the hero's 130";
    EXPECT_EQ(r.game().console_globals[kSktViewY], skt_h::w(80).bits);
    EXPECT_EQ(r.game().console_globals[kSktViewZ], skt_h::w(20).bits);
    // Once stamped this frame the words stay as they are.
    r.ctx.view_position = skt_h::point(1, 2, 3, 1);
    // A direct call leaves the frame number alone, so the stamp matches and the update neither
    // rewrites the target words nor queues a second call.
    rarovi_seeker_update(r.ctx, kSktOrb);
    EXPECT_EQ(r.game().console_globals[kSktViewX], skt_h::w(90).bits);
    EXPECT_EQ(r.glow_calls(), 1u);
}

TEST(RaroviSeeker, AFullCallListDropsTheGlow) {
    SeekerRig r;
    r.on();
    r.orb(skt_s::kRising, 0);
    // Filler entries that glow_calls() does not count. With 64 of them the list is full and the
    // glow is dropped, not put in place of another call.
    r.game().deferred.calls.assign(64, deferred_call_of(0, 0));
    r.tick();
    EXPECT_EQ(r.game().deferred.calls.size(), 64u);
    EXPECT_EQ(r.glow_calls(), 0u);
    // The next tick has a new frame number, so a stamp left by the first tick cannot hold the glow
    // back; room in the list is the one thing being tested.
    r.game().deferred.calls.resize(63);
    r.tick();
    EXPECT_EQ(r.glow_calls(), 1u) << "63 entries leave room for one";
}

// ---- Hits ----------------------------------------------------------------------------------

TEST(RaroviSeeker, AHitSetsItOffOrIsOnlyConsumed) {
    struct Case {
        const char* what;
        uint8_t state;
        bool on;
        int32_t flags;
        uint64_t kind;
        bool blast;
        uint8_t state_after;
        bool slot_cleared;
    };
    // The state after a blast is dormant because a hit runs the explosion within the same tick.
    // That makes the particle count the only sign that tells "exploded" from "sent back to sleep".
    // Kind 2 matters only together with live bits: 0x10000 stays in its slot, while 0x1 is
    // consumed.
    const Case cases[] = {
        {"dormant, switch on: explodes at once", skt_s::kDormant, true, 0x10000, 0, true, skt_s::kDormant, true},
        {"homing, bit 0x20_0000", skt_s::kHoming, true, 0x200000, 1, true, skt_s::kDormant, true},
        {"dormant, switch off: back to sleep unexploded", skt_s::kDormant, false, 0x20000, 0, false, skt_s::kDormant,
         true},
        {"no live bits: only consumed", skt_s::kRising, true, 0x40000, 0, false, skt_s::kRising, true},
        {"kind 2 with live bits: left alone", skt_s::kRising, true, 0x10000, 2, false, skt_s::kRising, false},
        {"kind 2 without them: consumed", skt_s::kRising, true, 0x1, 2, false, skt_s::kRising, true},
    };
    for (const Case& c : cases) {
        SeekerRig r;
        r.on(c.on);
        r.orb(c.state, 0);
        // Long enough that a rising orb is still rising after the tick, so a change of state can
        // come only from the hit.
        r.set_countdown(50);
        r.hit_orb(c.flags, c.kind);
        // 255 means no entry. Without this check a hit that was never registered would pass as one
        // that was cleared.
        ASSERT_NE(r.moby(kSktOrb).damage_slot, 255) << c.what;
        r.tick();
        EXPECT_EQ(r.count(11) > 0, c.blast) << c.what;
        EXPECT_EQ(r.moby(kSktOrb).state, c.state_after) << c.what;
        EXPECT_EQ(r.moby(kSktOrb).damage_slot == 255, c.slot_cleared) << c.what;
    }
}

TEST(RaroviSeeker, AHitOnAnotherMobyIsNotItsOwn) {
    SeekerRig r;
    r.on();
    r.orb(skt_s::kRising, 0);
    r.set_countdown(50);
    r.hit_orb(0x10000, 0);
    const uint8_t entry = r.moby(kSktOrb).damage_slot;
    // The orb's slot still points at the record, but the record now names another moby. The update
    // has to compare the target before it reacts, or it would explode and clear a hit that is not
    // its own.
    r.game().damage_table.records[entry].target = kSktTarget;
    r.tick();
    EXPECT_EQ(r.moby(kSktOrb).state, skt_s::kRising);
    EXPECT_EQ(r.moby(kSktOrb).damage_slot, entry);
}

// ---- Rise, flight and blast ----------------------------------------------------------------

// The rise lasts as many ticks as its countdown held (at least one), then
// the flight starts with its 240 frames and sequence 1.
TEST(RaroviSeeker, TheRiseLastsItsCountdown) {
    struct Case {
        int32_t countdown;
        int ticks;
    };
    // The countdown is tested after the tick's climb, so 0 and -7 still rise once, the same as 1.
    for (const Case& c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{5, 5}, Case{-7, 1}}) {
        SeekerRig r;
        r.on();
        r.orb(skt_s::kRising, 0);
        r.set_countdown(c.countdown);
        int ticks = 0;
        float z = r.z();
        // The limit of 20 ends the loop if the rise never finishes; the tick count below then
        // fails.
        while (r.moby(kSktOrb).state == skt_s::kRising && ticks < 20) {
            r.tick();
            ++ticks;
            // Compared exactly, one addition of a thirtieth at a time. Starting from the last
            // height each time keeps rounding from building up in the expected value.
            EXPECT_EQ(r.z(), z + 0.033333335f) << c.countdown << " tick " << ticks;
            z = r.z();
        }
        EXPECT_EQ(ticks, c.ticks) << c.countdown;
        EXPECT_EQ(r.moby(kSktOrb).state, skt_s::kHoming);
        EXPECT_EQ(r.countdown(), 240) << c.countdown;
        EXPECT_EQ(r.moby(kSktOrb).anim.target_sequence, 1) << c.countdown;
    }
}

TEST(RaroviSeeker, TheFlightTimeIsScaled) {
    SeekerRig r;
    r.on();
    r.game().frame_time_factor = skt_h::w(2.0f);
    r.orb(skt_s::kRising, 0);
    r.tick();
    // 240 frames times the factor of 2.0.
    EXPECT_EQ(r.countdown(), 480);
}

// The flight against a plain model: ten units a second along the bearing to
// the hero plus the heading offset, climbing or sinking 0.05 a tick toward
// 0.4..0.6 above the hero's head point.
TEST(RaroviSeeker, HomesAlongTheBearingPlusItsOffset) {
    struct Case {
        const char* what;
        float hero_x, hero_y, offset, z;
        float dz;  // the height change of one tick
    };
    // The three heights bracket the level band: 9.5 stays, 9.7 sinks and 9.3 climbs. In the
    // wrapping case the bearing is pi and the offset takes it to about 4.14, beyond the usual
    // range of an angle.
    const Case cases[] = {
        {"straight at the hero, level", 130, 100, 0.0f, 9.5f, 0.0f},
        {"at the hero, too high", 130, 100, 0.0f, 9.7f, -0.050000004f},
        {"at the hero, too low", 130, 100, 0.0f, 9.3f, 0.050000004f},
        {"a quarter turn off", 130, 100, 1.5707964f, 9.5f, 0.0f},
        {"behind and to the side", 100, 120, -0.5f, 9.5f, 0.0f},
        {"the offset wraps", 100, 100, 1.0f, 9.5f, 0.0f},
        {"on the hero's spot: bearing 0", 110, 100, 0.0f, 12.0f, -0.050000004f},
    };
    for (const Case& c : cases) {
        SeekerRig r;
        r.on();
        r.hero_at(c.hero_x, c.hero_y, 8);
        // The explosion is judged by the look point and the heading by the hero's position, so the
        // two are set apart to keep the orb flying, even with the hero on its spot.
        r.ctx.hero.look_point = skt_h::point(150, 150, 8.5f, 1);  // far from the orb
        r.orb(skt_s::kHoming, 0, 110, 100, c.z);
        pvar_write_f32(r.ctx.table, kSktOrb, skt_p::kHeadingOffset, skt_h::w(c.offset));
        r.set_countdown(100);
        r.tick();
        // The bearing runs from the orb to the hero, with the offset added afterwards. Straight at
        // the hero it is 0, so x goes from 110 to about 110.1667 and y stays at 100.
        double b = std::atan2(double(c.hero_y) - 100.0, double(c.hero_x) - 110.0) + c.offset;
        if (c.hero_x == 110 && c.hero_y == 100) b = 0.0;
        // Ten units a second at 60 ticks a second, about 0.1667 a tick.
        const double step = 10.0 / 60.0;
        EXPECT_NEAR(r.moby(kSktOrb).position.x.to_host(), 110.0 + step * std::cos(b), 1e-4) << c.what;
        EXPECT_NEAR(r.moby(kSktOrb).position.y.to_host(), 100.0 + step * std::sin(b), 1e-4) << c.what;
        EXPECT_NEAR(r.z(), c.z + c.dz, 1e-5) << c.what;
        EXPECT_EQ(r.moby(kSktOrb).state, skt_s::kHoming) << c.what;
        EXPECT_EQ(r.countdown(), 99) << c.what;
    }
}

TEST(RaroviSeeker, ItExplodesNearTheHeroOrWhenItsTimeRunsOut) {
    struct Case {
        const char* what;
        float look_x;  // the hero's look point, x (y 100)
        int32_t countdown;
        uint8_t state;
        int32_t countdown_after;
    };
    // Coming near leaves the countdown at 100, while a tick that flies on or runs out of time
    // takes one off. The look point lies a full unit below the orb in these cases and the first
    // still explodes, so that height gap does not count against the half unit. The blast itself
    // follows on the next tick, as the state here is still exploding.
    const Case cases[] = {
        {"within half a unit", 110.5f, 100, skt_s::kExploding, 100},
        {"just out of reach", 110.7f, 100, skt_s::kHoming, 99},
        {"its last tick", 140.0f, 1, skt_s::kExploding, 0},
        {"two ticks left", 140.0f, 2, skt_s::kHoming, 1},
    };
    for (const Case& c : cases) {
        SeekerRig r;
        r.on();
        r.hero_at(140, 100, 8);
        r.ctx.hero.look_point = skt_h::point(c.look_x, 100, 8.5f, 1);
        r.orb(skt_s::kHoming, 0);
        r.set_countdown(c.countdown);
        r.tick();
        EXPECT_EQ(r.moby(kSktOrb).state, c.state) << c.what;
        EXPECT_EQ(r.countdown(), c.countdown_after) << c.what;
    }
}

TEST(RaroviSeeker, TheFlightTurnsToSequenceTwoAtTheEndOfSequenceOne) {
    struct Case {
        uint8_t sequence, flags, want;
    };
    // Both conditions are needed: sequence 1 must be current and flag 0x2 must be set. Flag 0x1
    // alone, or the end of sequence 0, changes nothing.
    for (const Case& c : {Case{1, 0x2, 2}, Case{1, 0x1, 1}, Case{0, 0x2, 0}}) {
        SeekerRig r;
        r.on();
        r.orb(skt_s::kHoming, 0);
        r.set_countdown(100);
        r.moby(kSktOrb).anim.current_sequence = c.sequence;
        r.moby(kSktOrb).anim.target_sequence = c.sequence;
        r.moby(kSktOrb).anim.advance_flags = c.flags;
        r.tick();
        EXPECT_EQ(r.moby(kSktOrb).anim.target_sequence, c.want) << int(c.sequence) << " " << int(c.flags);
    }
}

// The flight keeps a quarter unit off the level: flown into the wall it
// stops with its sphere against it.
TEST(RaroviSeeker, TheFlightStopsAtTheWall) {
    SeekerRig r;
    r.on();
    r.hero_at(120, 175, 9);
    r.ctx.hero.look_point = skt_h::point(150, 150, 8.5f, 1);
    // The hero stands straight ahead in y beyond the wall at 160. A free step would end at about
    // 159.767, past the limit of 159.75, so the wall has to cut this very tick short.
    r.orb(skt_s::kHoming, 0, 120, 159.6f, 10.0f);
    r.set_countdown(100);
    r.tick();
    EXPECT_NEAR(r.moby(kSktOrb).position.y.to_host(), 160.0f - 0.25f, 1e-4f);
    EXPECT_EQ(r.moby(kSktOrb).position.x.to_host(), 120.0f);
}

// Both starts blend over 10 frames: the same step as a start of the
// sequence with that blend.
TEST(RaroviSeeker, ItsSequencesBlendOverTenFrames) {
    struct Case {
        uint8_t state, sequence;
    };
    for (const Case& c : {Case{skt_s::kRising, 1}, Case{skt_s::kHoming, 2}}) {
        SeekerRig r;
        r.on();
        r.orb(c.state, 0);
        // A countdown of 0 ends the rise on this tick and so starts sequence 1; the homing orb
        // needs time left to reach its change to sequence 2.
        r.set_countdown(c.state == skt_s::kRising ? 0 : 100);
        r.moby(kSktOrb).anim.current_sequence = 1;
        // Set to a sequence that neither case starts, so the target read after the tick proves
        // that a start took place.
        r.moby(kSktOrb).anim.target_sequence = 0;
        r.moby(kSktOrb).anim.advance_flags = 0x2;
        r.seeker(kSktTarget, 140, 100, 9.5f, skt_s::kDormant, -1);
        // The reference orb starts the same sequence with a blend of 10 and is not ticked, so its
        // step is what the start alone leaves behind.
        ASSERT_TRUE(moby_play_anim(r.ctx, kSktTarget, c.sequence, 0, 10));
        r.tick();
        EXPECT_EQ(r.moby(kSktOrb).anim.target_sequence, c.sequence);
        EXPECT_EQ(r.moby(kSktOrb).anim.step, r.moby(kSktTarget).anim.step) << int(c.sequence);
    }
}

TEST(RaroviSeeker, TheBlastHitsWhatIsNearAndPutsItToSleep) {
    SeekerRig r;
    r.on();
    r.orb(skt_s::kExploding, 0);
    r.moby(kSktTarget).class_id = 600;
    r.moby(kSktTarget).state = 1;
    // 0.6 from the orb and within the blast. The bystander below is 1.6 away on the other side;
    // less its sphere of 0.4 that leaves 1.2, still beyond 1.0.
    r.stand(kSktTarget, 110.6f, 100, 9.5f);
    // Out of the blast's reach of 1.0 (its sphere 0.4 included).
    r.moby(kSktTarget + 1).class_id = 600;
    r.moby(kSktTarget + 1).state = 1;
    r.stand(kSktTarget + 1, 108.4f, 100, 9.5f);
    r.tick();
    EXPECT_FALSE(damage_current_entry(r.ctx.table, r.game().damage_table, kSktTarget + 1).has_value());
    const MobyRecord& m = r.moby(kSktOrb);
    EXPECT_EQ(m.state, skt_s::kDormant);
    EXPECT_EQ(m.always_active, 0);
    EXPECT_EQ(m.flags & 0x1, 0x1);
    EXPECT_EQ(m.kept_in_grid, 0);
    // One blast adds three of type 11, which is why other tests read a count above zero as a
    // blast.
    EXPECT_EQ(r.count(11), 3u) << "three fire sprites";
    const std::optional<uint8_t> entry = damage_current_entry(r.ctx.table, r.game().damage_table, kSktTarget);
    ASSERT_TRUE(entry.has_value());
    const DamageRecord& d = r.game().damage_table.records[*entry];
    EXPECT_EQ(d.hit_kind, 0x10001);
    EXPECT_EQ(d.strength.to_host(), 1.0f);
    EXPECT_EQ(d.source, kSktOrb);
    EXPECT_EQ(d.byte_a, 0);
    EXPECT_EQ(d.byte_b, 1);
    // A second tick: dormant, nothing more.
    const uint32_t seed = r.ctx.seed;
    r.tick();
    // An unmoved seed shows that the dormant orb returned before its direction draws.
    EXPECT_EQ(r.ctx.seed, seed);
}

// ---- The glow ------------------------------------------------------------------------------

// The glow's four quads about each awake member, in the plane across the
// line to the target, against a plain model.
TEST(RaroviSeeker, TheGlowFacesItsTarget) {
    struct Case {
        const char* what;
        bool set;  // the target words written
        double tx, ty, tz;
    };
    const Case cases[] = {
        {"level, along +x", true, 120, 100, 9.5},
        {"up and to the side", true, 105, 110, 14},
        {"straight above", true, 110, 100, 20},
        {"on the orb itself", true, 110, 100, 9.5},
        {"no words: the origin", false, 0, 0, 0},
    };
    struct Layer {
        double w;
        uint32_t colour;
    };
    // Each w is half a side: the corners lie w to either side of the centre, so 0.2 gives a quad
    // 0.4 across.
    const Layer layers[] = {{0.2, 0x40602080u}, {0.1, 0x40FF8080u}, {0.25, 0x202080FFu}, {0.3, 0x10208080u}};
    for (const Case& c : cases) {
        SeekerRig r;
        r.seekers({1, 2, 3}, 110, 100, 9.5f, kSktGroup, 0);
        // The batch below is asked for through this sleeping orb. Its row only picks the group;
        // whether a member is drawn depends on that member's own state.
        r.moby(2).state = skt_s::kDormant;  // not drawn
        r.moby(3).state = skt_s::kHoming;
        if (c.set) {
            r.game().console_globals[kSktViewX] = skt_h::w(float(c.tx)).bits;
            r.game().console_globals[kSktViewY] = skt_h::w(float(c.ty)).bits;
            r.game().console_globals[kSktViewZ] = skt_h::w(float(c.tz)).bits;
        }
        const FxBatch b = rarovi_seeker_glow(r.ctx.table, r.game(), 2);
        ASSERT_TRUE(b.has_value()) << c.what;
        EXPECT_EQ(b->texture, 8u);
        EXPECT_EQ(b->flag_a, 0);
        EXPECT_EQ(b->flag_b, 0);
        ASSERT_EQ(b->prims.size(), 8u) << c.what << ": orbs 1 and 3";
        for (size_t n = 0; n < 2; ++n) {
            // The fixture sets the orbs one unit apart in x, which puts orb 3 at 112. It therefore
            // has its own line to the target, even when orb 1 sits right on it.
            const double px = n == 0 ? 110 : 112, py = 100, pz = 9.5;
            const double dx = c.tx - px, dy = c.ty - py, dz = c.tz - pz;
            const double flat = std::sqrt(dx * dx + dy * dy);
            // With no horizontal distance the heading is taken as 0, and with no distance at all
            // the pitch is too, so a quad on its target still has a defined plane.
            const double h = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
            const double p = dz == 0 && flat == 0 ? 0 : std::atan2(dz, flat);
            // The side vector is horizontal and the up vector is square to both it and the line to
            // the target. Level along +x they are (0, 1, 0) and (0, 0, 1), so the first corner of
            // the first quad is (110, 100.2, 9.3).
            const double rv[3] = {-std::sin(h), std::cos(h), 0};
            const double uv[3] = {-std::sin(p) * std::cos(h), -std::sin(p) * std::sin(h), std::cos(p)};
            for (size_t q = 0; q < 4; ++q) {
                // Quads are stored orb by orb, four to each, so orb 3 has entries 4 to 7.
                const FxPrim& prim = b->prims[4 * n + q];
                const double w = layers[q].w;
                // The order of the corners belongs to the order of the texture coordinates checked
                // below: the lower corners have u 1 and the upper ones 0. Changing one list
                // without the other would turn the texture.
                const double signs[4][2] = {{1, -1}, {-1, -1}, {1, 1}, {-1, 1}};
                for (size_t k = 0; k < 4; ++k) {
                    const double base[3] = {px, py, pz};
                    for (size_t l = 0; l < 3; ++l)
                        EXPECT_NEAR(prim.corners[k][l], base[l] + signs[k][0] * w * rv[l] + signs[k][1] * w * uv[l],
                                    1e-4)
                            << c.what << " orb " << n << " quad " << q << " corner " << k << " lane " << l;
                    EXPECT_EQ(prim.colours[k], layers[q].colour) << c.what;
                }
                EXPECT_EQ(prim.uv, (std::array<std::array<float, 2>, 4>{{{1, 0}, {1, 1}, {0, 0}, {0, 1}}}));
            }
        }
    }
}

TEST(RaroviSeeker, TheGlowNeedsItsMobyAndAGroupWithMembers) {
    struct Case {
        const char* what;
        int group;  // -1: the group's entry absent; else the orb's group byte
        bool only_end_mark;
        bool drawn;
        size_t prims;
    };
    const Case cases[] = {
        {"a group of two awake orbs", kSktGroup, false, true, 8},
        {"group byte 128 and up", 200, false, false, 0},
        {"group byte 128, the table longer", 128, false, false, 0},
        {"a group past the table", 60, false, false, 0},
        {"an absent group", -1, false, false, 0},
        {"an empty group: its end mark first", kSktGroup, true, false, 0},
    };
    for (const Case& c : cases) {
        SeekerRig r;
        r.seekers({1, 2}, 110, 100, 9.5f, kSktGroup, 0);
        if (c.group == -1) r.game().groups.groups[kSktGroup].reset();
        else if (c.group != kSktGroup) r.moby(1).group = static_cast<uint8_t>(c.group);
        // The table is made long enough and group 128 holds a valid list, so what refuses it is
        // the group byte's own limit and not a missing entry.
        if (c.group == 128) {
            r.game().groups.groups.resize(130);
            r.game().groups.groups[128] = std::vector<uint16_t>{1, 2, 0xFFFF};
        }
        // The list ends at the first 0xFFFF, so the orbs after it do not count. Such a group
        // yields no batch, unlike a group whose members are merely asleep.
        if (c.only_end_mark) r.game().groups.groups[kSktGroup] = std::vector<uint16_t>{0xFFFF, 1, 2};
        const FxBatch b = rarovi_seeker_glow(r.ctx.table, r.game(), 1);
        EXPECT_EQ(b.has_value(), c.drawn) << c.what;
        if (b) {
            EXPECT_EQ(b->prims.size(), c.prims) << c.what;
        }
    }
    SeekerRig r;
    r.seekers({1, 2}, 110, 100, 9.5f, kSktGroup, 0);
    // The table's size is the first row past its end.
    EXPECT_FALSE(rarovi_seeker_glow(r.ctx.table, r.game(), r.ctx.table.size()).has_value());
    // Members past the table and with the top bit set are skipped or masked.
    r.game().groups.groups[kSktGroup] = std::vector<uint16_t>{static_cast<uint16_t>(0x8000 | 2), 5000, 0xFFFF};
    // 0x8002 loses its top bit and becomes row 2, while 5000 lies beyond the table and is passed
    // over.
    const FxBatch b = rarovi_seeker_glow(r.ctx.table, r.game(), 1);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->prims.size(), 4u) << "orb 2 by its masked index only";
    // All asleep: a batch with nothing in it.
    r.moby(2).state = skt_s::kDormant;
    const FxBatch none = rarovi_seeker_glow(r.ctx.table, r.game(), 1);
    // Callers have to expect a batch without quads: this one exists although nobody is awake.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->prims.empty());
}

// ---- Headless ------------------------------------------------------------------------------

// Three orbs of one group on one stamp and one on its own; the switch on
// from tick 20 to 400 and again from 450; orb n launched (state 2, a rise
// of 30 ticks) at tick 15 n of every hundred and one hit at tick 150, the
// hero walking past, the glow drawn from the frame's calls; 600 ticks.
struct SeekerRun {
    SeekerRig r;
    FxBatches drawn;
    SeekerRun() {
        r.seekers({1, 2, 3}, 110, 100, 9.5f, kSktGroup, 4);
        // Without a stamp this orb queues its own glow on each frame it is awake, beside the
        // single call of the group of three.
        r.seeker(4, 100, 110, 9.5f, 0, -1);
        r.group(4, {4});
        // Orb 2 flies at an angle to its bearing, so the run also covers a path that does not lead
        // straight to the hero.
        pvar_write_f32(r.ctx.table, 2, skt_p::kHeadingOffset, skt_h::w(0.6f));
    }
    // Puts the orb into its rise from whatever state it was in. A new launch comes after 100
    // ticks, before a rise of 30 and a flight of 240 could run out, so blasts in this run come
    // from nearing the hero or from hits.
    void launch(uint64_t row) {
        r.moby(row).state = skt_s::kRising;
        r.set_countdown(30, row);
    }
    void tick(uint64_t t) {
        const float s = static_cast<float>(t);
        r.hero_at(125.0f - 0.04f * s, 95.0f + 0.02f * s, 8);
        r.ctx.view_position = skt_h::point(100.0f + 0.05f * s, 80, 20, 1);
        // Set before the launches and the update of the same tick. An orb launched while it is
        // off, such as orb 1 at tick 15 or 415, goes back to sleep on that very tick.
        r.on((t >= 20 && t < 400) || t >= 450);
        for (uint64_t row = 1; row <= 4; ++row)
            if (t % 100 == 15 * row) launch(row);
        if (t == 150) {
            // Forced into flight so that the hit meets a homing orb; orb 3 was launched at tick
            // 145 and would still be rising.
            r.moby(3).state = skt_s::kHoming;
            HitTemplate h;
            h.hit_kind = 0x10000;
            h.strength = skt_h::w(1.0f);
            damage_submit(r.ctx.table, r.game().damage_table, 3, h);
        }
        // Emptied while 32 places are still free, so a full pool cannot affect the run. The
        // assignment keeps the object in place and the context's pointer to it valid.
        if (r.pool.created_count > kParticlePoolSize - 32) r.pool = ParticleSystem{};
        // Keeps the drawn batches to those of the current frame.
        r.game().deferred.calls.clear();
        r.tick({1, 2, 3, 4});
        drawn.clear();
        LevelUnitHooks hooks;
        // Plays the queue back as a frame would: the call's value picks the record and its
        // argument is the row whose group is drawn.
        for (const DeferredCall& c : r.game().deferred.calls)
            if (c.kind == deferred_kind::kBatches)
                for (FxPrimBatch& b : unit_fx_hooks_b_with(hooks, r.ctx.table, r.game(), c.value, c.argument))
                    drawn.push_back(std::move(b));
    }
};

// The fields and their order are part of the pinned result. Adding, dropping or swapping one
// changes the digests even if the orbs behave the same.
void seeker_digest(Digest& d, const std::unique_ptr<SeekerRun>& run) {
    for (uint64_t s = 1; s <= 4; ++s) {
        const MobyRecord& m = run->r.moby(s);
        d.add(m.state, m.position, m.flags, m.kept_in_grid, m.always_active, m.damage_slot, m.anim.target_sequence,
              m.pvars);
    }
    d.add(run->r.ctx.seed, static_cast<uint64_t>(run->r.run.particles.type60.size()), run->r.count(11));
    for (const FxPrimBatch& b : run->drawn) {
        d.add(b.texture, static_cast<uint64_t>(b.prims.size()));
        for (const FxPrim& p : b.prims) d.add(p.corners, p.colours);
    }
}

// Valid for this seed, this schedule and this order of digest fields; a change to one of them
// calls for new values.
const test::GoldenDigests kSeekerGoldens[] = {
    {"RaroviSeekers", 600, 0x414dd167044cb89f,
     {0x4864357d13cd1150, 0xa1801947bdd68733, 0x8a91631882d5a887, 0xb26c0cb71d8e34a2, 0x3814e2bb47ef337b,
      0x72c3581afe62f439, 0xafd658dda5abd948, 0xc7a675bc96d59635, 0xe8f600e40bfd7a00, 0x8e8d127975750091,
      0x9dbeb821c9778495}},
};

TEST(RaroviSeekerHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<SeekerRun>(); };
    const auto tick = [](std::unique_ptr<SeekerRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, seeker_digest, 600);
    // A second run built from scratch has to agree with the first. If this fails, the orbs depend
    // on something outside the run; if only the pinned comparison fails, their behaviour or the
    // digest has changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, seeker_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kSeekerGoldens, "RaroviSeekers", digests));
    // More than half of the 600 digests must differ, so a run in which the orbs mostly lie idle
    // does not pass.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // What the run shows: the group drawn once a frame while awake orbs
    // glow, each orb exploding once its flight ends.
    const auto run = build();
    size_t group_draws = 0, blasts = 0;
    uint64_t fires = 0;
    for (uint64_t t = 0; t < 600; ++t) {
        run->tick(t);
        // Four quads mean at least one orb was awake, so the empty batch of a sleeping group is
        // not counted.
        for (const FxPrimBatch& b : run->drawn) group_draws += b.prims.size() >= 4 ? 1 : 0;
        const uint64_t now = run->r.count(11);
        // Counts ticks on which the number of fire sprites went up; two orbs exploding on one tick
        // count once.
        blasts += now > fires ? 1 : 0;
        fires = now;
    }
    EXPECT_GT(group_draws, 100u);
    EXPECT_GE(blasts, 4u);
}

}  // namespace
}  // namespace qz::game
