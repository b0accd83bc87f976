// The hover zapper: its first tick over ground and without it, the removal
// by region -1, the short block, the hover and bob against a plain model, the
// colour's approach, the steering, the hits, the warning with and without a
// sound provider, the strike's arc and blow, the rig's end and exit, the glow
// call; a headless run of wandering, chases, strikes, a leash and the burst;
// a headless run of a capture that ends by the zapper exit.
#include "qz-game/src/moby_update/classes/units/zurorad/hover_zapper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/capture/capture_record.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/zapper_field.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace zpv = hover_zapper_pv;
namespace zst = hover_zapper_state;
constexpr uint64_t kZ = test::kZapperRow;

// A zapper past its first tick at home (100, 100, 8) over ground.
struct Started : test::ZapperField {
    Started() {
        tick();
        EXPECT_EQ(zapper().state, zst::kIdle);
    }
};

TEST(HoverZapperStart, HomeOverGroundOrAtTheStartHeight) {
    struct Case {
        const char* name;
        float x, y, z;
        float home_z;
        uint16_t grounded;
    };
    // The floor lies at height 8 and the probe reaches 10 down: from 17.5 the gap is 9.5 and home
    // goes to the floor, from 18.5 it is 10.5 and home stays at the start height with the grounded
    // word 0.
    const Case cases[] = {
        {"the floor 1 below", 100, 100, 9, 8, 1},
        {"the floor 9.5 below", 100, 100, 17.5f, 8, 1},
        {"no floor within 10: the start height", 100, 100, 18.5f, 18.5f, 0},
        {"off the arena high: the start height", 300, 300, 18.5f, 18.5f, 0},
        {"past the floor's far edge in y (the ramp lies at that x)", 100, 170, 9, 9, 0},
        // Mend: nothing hit is no ground, also for a start below 10 (a miss
        // read as height 0 would have given home height 0).
        {"off the arena low: the start height", 300, 300, 9, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ZapperField f;
        f.place(kZ, c.x, c.y, c.z);
        // Sequence 2 is set first so that finding sequence 0 after the tick shows that the start
        // chose it.
        hover_zapper_set_anim(f.ctx, kZ, 2, 0);
        f.tick();
        EXPECT_EQ(f.zapper().anim.target_sequence, 0) << "sequence 0 from the start";
        const MobyRecord& m = f.zapper();
        EXPECT_EQ(m.state, zst::kIdle);
        // Offsets into the block are in bytes, so + 8 is the z of the home vector.
        EXPECT_NEAR(f.pv(zpv::kHome + 8), c.home_z, 1e-4f);
        EXPECT_EQ(f.pv(zpv::kWander + 8), f.pv(zpv::kHome + 8));
        EXPECT_EQ(pvar_read_u16(f.ctx.table, kZ, zpv::kGrounded), c.grounded);
        EXPECT_EQ(f.pv(zpv::kHover), 4.0f);
        EXPECT_EQ(f.pv(zpv::kBob), 0.5f);
        // Compared as bits to pin the exact float, about 0.0349 radians a tick, which takes the
        // bob through a full round in 180 ticks.
        EXPECT_EQ(pvar_read_u32(f.ctx.table, kZ, zpv::kPhaseStep), 0x3D0EFA36u);
        EXPECT_EQ(ch::pvar_u8(f.ctx.table, kZ, 88), 15);
        EXPECT_EQ(ch::pvar_u8(f.ctx.table, kZ, 90), 9);
        EXPECT_NE(m.flags & moby_flag::kCollected, 0) << "the tesla mark";
        // The heading lies in a half-open range, with -pi allowed and pi not.
        EXPECT_GE(ch::f(m.rotation.z), -3.1415927f);
        EXPECT_LT(ch::f(m.rotation.z), 3.1415927f);
    }
}

TEST(HoverZapperStart, RegionMinusOneRemovesItAndAShortBlockDisablesIt) {
    test::ZapperField f;
    pvar_write_u32(f.ctx.table, kZ, zpv::kRegion, 0xFFFFFFFFu);
    f.tick();
    EXPECT_GE(f.zapper().state, 128) << "removed";
    EXPECT_TRUE(f.game().deferred.second.empty()) << "it never draws";

    test::ZapperField g;
    // One byte less than the block needs. The update must then leave the moby as it was: still in
    // the start state, with no random draw and no glow call, which the copy and the seed taken
    // before the tick bear out.
    g.zapper().pvars.assign(kHoverZapperBlock - 1, 0);
    const MobyRecord before = g.zapper();
    const uint32_t seed = g.ctx.seed;
    g.tick();
    EXPECT_EQ(g.zapper().state, zst::kStart);
    EXPECT_EQ(g.zapper().pvars, before.pvars);
    EXPECT_EQ(g.zapper().position, before.position);
    EXPECT_EQ(g.ctx.seed, seed);
    EXPECT_TRUE(g.game().deferred.second.empty());
}

// The hover and bob without state work (a state no row names).
TEST(HoverZapperMotion, HoverAndBobFollowAPlainModel) {
    for (const uint16_t grounded : {uint16_t{1}, uint16_t{0}}) {
        SCOPED_TRACE(grounded);
        Started f;
        MobyArray& t = f.ctx.table;
        f.zapper().state = 50;
        pvar_write_u16(t, kZ, zpv::kGrounded, grounded);
        ch::set_pvar_vec(t, kZ, zpv::kVelocity, {0.2f, -0.1f, 0.0f, 0.0f});
        // The phase starts just below pi so that the wrap is met early: 3.1 + 0.0349 is still
        // under pi, and the second step gives 3.1698, which wraps to about -3.1134.
        ch::set_pvar_f32(t, kZ, zpv::kPhase, 3.1f);
        // The model: speed bled by 1/600 a tick and capped at 0.05, the bob
        // around home (plus the hover height over ground) followed at 0.05 a tick.
        float vx = 0.2f, vy = -0.1f, vz = 0.0f, phase = 3.1f;
        const ch::Vec4 p0 = ch::vec(f.zapper().position);
        float x = p0[0], y = p0[1], z = p0[2];
        const float step = f.pv(zpv::kPhaseStep);
        for (int k = 0; k < 120; ++k) {
            f.tick();
            // The speed takes in the vertical part as well, so climbing uses up some of the one
            // cap of 0.05. On the first tick it is sqrt(0.04 + 0.01), about 0.2236, and is cut to
            // 0.05 with its direction kept.
            const float s = std::sqrt(vx * vx + vy * vy + vz * vz);
            const float n = std::fmin(std::fmax(s - 0.0016666669f, 0.0f), 0.050000004f);
            // The test for s > 0 avoids 0 / 0 when the zapper is at rest.
            if (s > 0) vx = vx * (n / s), vy = vy * (n / s), vz = vz * (n / s);
            // The position moves by the old vertical speed, and the new one is set only further
            // down. Swapping the two would put the model's height one tick ahead.
            x += vx, y += vy, z += vz;
            phase += step;
            if (phase >= 3.14159265f) phase = (phase - 3.14159265f) - 3.14159265f;
            const float goal = 8.0f + std::sin(phase) * 0.5f + (grounded != 0 ? 4.0f : 0.0f);
            // The vertical speed is the remaining gap, limited to 0.05 either way, so it closes a
            // small gap in one go and a large one at a steady rate.
            vz = std::fmin(std::fmax(goal - z, -0.050000004f), 0.050000004f);
            const ch::Vec4 p = ch::vec(f.zapper().position);
            ASSERT_NEAR(p[0], x, 1e-4f) << k;
            ASSERT_NEAR(p[1], y, 1e-4f) << k;
            ASSERT_NEAR(p[2], z, 1e-4f) << k;
            ASSERT_NEAR(f.pv(zpv::kPhase), phase, 1e-5f) << k;
        }
        // Over ground the zapper has to climb 4 from home. At about 0.0483 a tick after the bleed
        // that takes over 80 ticks, so 120 are enough to reach the bob, whose swing of 0.5 sets
        // the tolerance.
        const float rest = grounded != 0 ? 12.0f : 8.0f;
        EXPECT_NEAR(ch::vec(f.zapper().position)[2], rest, 0.51f) << "bobbing around its height";
        EXPECT_NEAR(f.pv(zpv::kVelocity), 0.0f, 1e-5f) << "the push bled away";
    }
    // A fast push is cut to the top speed at once.
    Started f;
    f.zapper().state = 50;
    ch::set_pvar_vec(f.ctx.table, kZ, zpv::kVelocity, {1.0f, 0.0f, 0.0f, 0.0f});
    f.tick();
    // The bits of 0.050000004f, the cap used in the model, one float step above 0.05f.
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kZ, zpv::kVelocity), 0x3D4CCCCEu);
}

TEST(HoverZapperColour, ItApproachesTheStateColourAtATenthATick) {
    struct Case {
        uint8_t state;
        std::array<float, 3> goal;
    };
    for (const Case c : {Case{50, {32, 255, 32}}, Case{zst::kWarn, {160, 40, 40}}}) {
        SCOPED_TRACE(int(c.state));
        Started f;
        // With no sound provider and a voice number still set, the warning does not end, so the
        // zapper stays in the state whose colour is being tested.
        f.ctx.sound = nullptr;
        f.zapper().state = c.state;
        pvar_write_u16(f.ctx.table, kZ, zpv::kVoice, 7);  // a warning still sounding
        f.zapper().colour = {64, 64, 64, 0};
        std::array<int, 4> model{64, 64, 64, 0};
        for (int k = 0; k < 80; ++k) {
            f.tick();
            // Each lane is cut to a whole number every tick, and the error carries on into the
            // next. Red in the warning goes from 64 to 64 * 0.9 + 160 * 0.1 = 73.6, kept as 73.
            // Rounding once at the end would give other values.
            for (size_t i = 0; i < 3; ++i) model[i] = static_cast<int>(static_cast<float>(model[i]) * 0.9f + c.goal[i] * 0.1f);
            model[3] = static_cast<int>(static_cast<float>(model[3]) * 0.9f + 12.7f);
            for (size_t i = 0; i < 4; ++i) ASSERT_EQ(f.zapper().colour[i], model[i]) << k << " lane " << i;
        }
        EXPECT_EQ(f.zapper().state, c.state);
        // A lane rising to its goal stalls once a tenth of the gap is too small to add a whole
        // unit, which can be up to ten short.
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(f.zapper().colour[i], c.goal[i], 10.0f);
        // Truncation holds the alpha where a tenth of the gap is under one.
        EXPECT_EQ(f.zapper().colour[3], 117);
    }
}

TEST(HoverZapperSteer, ItSpeedsUpOnlyWhenFacingWithinAQuarterTurn) {
    struct Case {
        const char* name;
        float heading;
        float tx, ty;
        bool pushed;
    };
    // The zapper at (100, 100); the push is 1/300 along the new heading.
    const Case cases[] = {
        {"straight ahead", 0.0f, 110, 100, true},
        {"just inside 45 degrees", 0.0f, 110, 109.5f, true},
        {"behind", 0.0f, 90, 100, false},
        {"across the wrap", 3.1f, 90, 99.5f, true},
        {"on the spot: angle 0", 0.0f, 100, 100, true},
        {"a right angle", 0.0f, 100, 110, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ZapperField f;
        f.zapper().rotation.z = ch::w(c.heading);
        f.place(kZ, 100, 100, 9);
        hover_zapper_steer(f.ctx, kZ, c.tx, c.ty);
        // Read after the call, because the steering turns the zapper first and pushes along the
        // heading it has then.
        const float h = ch::f(f.zapper().rotation.z);
        const float vx = f.pv(zpv::kVelocity), vy = f.pv(zpv::kVelocity + 4);
        if (c.pushed) {
            EXPECT_FLOAT_EQ(vx, std::cos(h) / 300.0f);
            EXPECT_FLOAT_EQ(vy, std::sin(h) / 300.0f);
        } else {
            EXPECT_EQ(vx, 0.0f);
            EXPECT_EQ(vy, 0.0f);
        }
    }
}

TEST(HoverZapperHits, StrongReactionsKillWhateverTheHealth) {
    struct Case {
        const char* name;
        float health, strength;
        bool planar;
        bool bursts;
        float left;
    };
    // The reaction decides along with the health: a plain hit of 0.1 bursts a zapper that has 99.9
    // left, while a planar hit of 0.25 leaves it alive at 0.75. A planar hit kills when the health
    // reaches 0.
    const Case cases[] = {
        {"a plain hit (reaction below 12) at health 100", 100, 0.1f, false, true, 99.9f},
        {"a hard hit of code 12 leaves health", 1.0f, 0.25f, true, false, 0.75f},
        {"a hard hit to 0", 1.0f, 1.0f, true, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started f;
        ch::set_pvar_f32(f.ctx.table, kZ, zpv::kHealth, c.health);
        f.hit(c.strength, c.planar);
        // Counted after the hit is placed and before the tick, so the one extra event below comes
        // from the burst.
        const size_t events = f.game().moby_events.size();
        f.tick();
        EXPECT_FLOAT_EQ(f.pv(zpv::kHealth), c.left);
        // The damage slot is back at 255 whether it survives or not, so the same hit is not taken
        // again on the next tick.
        EXPECT_EQ(f.zapper().damage_slot, 255);
        if (!c.bursts) {
            EXPECT_EQ(f.zapper().state, zst::kIdle);
            continue;
        }
        // The burst in the same tick: its sound, the blast, the removal.
        EXPECT_GE(f.zapper().state, 128);
        ASSERT_EQ(f.game().moby_events.size(), events + 1);
        EXPECT_EQ(f.game().moby_events.back().sound, 1);
    }
}

TEST(HoverZapperWarn, TheSoundDecidesTheStrike) {
    struct Case {
        const char* name;
        bool provider;
        uint16_t voice;
        bool owned;
        bool strikes;
    };
    const Case cases[] = {
        {"no provider, a voice number: stays", false, 4, false, false},
        {"no provider, no voice: strikes", false, 0xFFFF, false, true},
        {"the voice still plays: stays", true, 4, true, false},
        {"the voice is over: strikes", true, 4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started f;
        if (!c.provider) f.ctx.sound = nullptr;
        // Voice 4 carries the zapper's row as its owner in all rows; the owned flag alone tells a
        // voice that still plays from one that is over.
        f.run.sound.voices[4] = {c.owned, static_cast<uint32_t>(kZ), 0};
        f.zapper().state = zst::kWarn;
        pvar_write_u16(f.ctx.table, kZ, zpv::kVoice, c.voice);
        f.tick();
        EXPECT_EQ(f.zapper().state, c.strikes ? zst::kStrike : zst::kWarn);
        // Sequence 3 starts in the same tick as the change to the strike, as the strike counts its
        // frames from there.
        EXPECT_EQ(f.zapper().anim.target_sequence, c.strikes ? 3 : 0);
    }
}

// The hero at the zapper's side on the ground; the strike from frame 0.
struct Striking : Started {
    Striking() {
        // The hero is moved before the target is written below, since the target is copied from
        // the hero's position.
        hero_at(101.5f, 100, 8);
        place(kZ, 100, 100, 8.2f);
        zapper().state = zst::kStrike;
        hover_zapper_set_anim(ctx, kZ, 3, 0);
        // As the chase left it: low, and the hero as the target.
        ch::set_pvar_f32(ctx.table, kZ, zpv::kHover, 0.0f);
        ch::set_pvar_f32(ctx.table, kZ, zpv::kBob, 0.1f);
        pvar_write_u32(ctx.table, kZ, zpv::kArcTarget, 1);
        pvar_write_vec4(ctx.table, kZ, zpv::kTarget, ctx.hero.position);
    }
};

TEST(HoverZapperStrike, TheArcGrowsOverFramesNineToFourteenThenTheBlow) {
    Striking f;
    std::vector<float> fractions;
    int ticks = 0;
    while (f.zapper().state == zst::kStrike && ticks < 40) {
        // Read before the tick, which moves the animation on; the arc request belongs to the frame
        // the tick began with.
        const float frame = moby_anim_frame(f.ctx, kZ);
        f.tick();
        ++ticks;
        const auto& calls = f.game().deferred.calls;
        if (calls.empty()) continue;
        EXPECT_GE(frame, 9.0f);
        EXPECT_LE(frame, 14.0f);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, deferred_kind::kBatches);
        EXPECT_EQ(calls[0].value, 45) << "U268 252 arc";
        EXPECT_EQ(calls[0].argument, kZ);
        // The transform is kept under the zapper's row, and at() throws if the request recorded
        // none.
        const MobyTransform& m = f.game().deferred.transforms.at(kZ);
        EXPECT_EQ(ch::f(m[0]), 1.0f);
        EXPECT_EQ(ch::f(m[5]), 1.0f);
        EXPECT_EQ(ch::f(m[10]), 1.0f);
        EXPECT_EQ(ch::f(m[15]), 1.0f);
        EXPECT_EQ(ch::f(m[1]), 0.0f);
        EXPECT_EQ(ch::f(m[12]), 100.0f) << "joint 2 of a class without joints: the position";
        // The fraction runs from 0 to 1/3, so t, three times it, runs from 0 at frame 9 to 1 at
        // frame 14. The second bend stays at twice the first.
        const float at = f.pv(zpv::kBend1At);
        EXPECT_FLOAT_EQ(f.pv(zpv::kBend2At), 2.0f * at);
        const float t = 3.0f * at;
        // The bend's direction is random, so just its length is checked: it grows with t up to
        // 0.25. Both bends get the same offset, as one angle is drawn per request.
        EXPECT_NEAR(std::hypot(f.pv(zpv::kBend1Y), f.pv(zpv::kBend1Z)), 0.25f * t, 1e-6f);
        EXPECT_EQ(f.pv(zpv::kBend1Y), f.pv(zpv::kBend2Y));
        EXPECT_EQ(f.pv(zpv::kBend1Z), f.pv(zpv::kBend2Z));
        fractions.push_back(at);
    }
    ASSERT_EQ(fractions.size(), 6u) << "frames 9 to 14";
    EXPECT_EQ(fractions.front(), 0.0f) << "zero length at frame 9";
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f / 3.0f);
    EXPECT_EQ(f.zapper().state, zst::kReturn);
    EXPECT_EQ(f.pv(zpv::kHover), 4.0f);
    EXPECT_EQ(f.pv(zpv::kBob), 0.5f);
    EXPECT_EQ(f.zapper().anim.target_sequence, 2);
    // The blow is looked up on row 0, the hero. Its hit point is the hero's position raised by
    // 0.75, from 8 to 8.75.
    const auto hit = damage_current_entry(f.ctx.table, f.game().damage_table, 0);
    ASSERT_TRUE(hit.has_value()) << "the blow on the hero";
    const DamageRecord& r = f.game().damage_table.records[*hit];
    EXPECT_EQ(r.source, kZ);
    EXPECT_EQ(ch::f(r.strength), 1.0f);
    EXPECT_EQ(ch::f(r.hit_point.x), 101.5f);
    EXPECT_EQ(ch::f(r.hit_point.y), 100.0f);
    EXPECT_FLOAT_EQ(ch::f(r.hit_point.z), 8.75f);
    const float h = ch::f(f.zapper().rotation.z);
    EXPECT_EQ(r.direction, ch::point(0.2f * std::cos(h), 0.2f * std::sin(h), 0.0f, 0.0f)) << "pushed along its heading";
}

TEST(HoverZapperStrike, NoBlowOnATargetOutOfReach) {
    struct Case {
        const char* name;
        float x, z;
    };
    // The second target is 1 across and 2 up from the zapper's 8.2, about 2.24 in a straight line,
    // so that case turns on the height and not on the distance across.
    for (const Case c : {Case{"3.5 across", 103.5f, 8.0f}, Case{"2 above", 101.0f, 10.2f}}) {
        SCOPED_TRACE(c.name);
        Striking f;
        f.hero_at(c.x, 100, c.z);
        // The target has to be written again after the hero moves: the setup stored the old
        // position, and the search that would refresh it is skipped during the strike.
        pvar_write_vec4(f.ctx.table, kZ, zpv::kTarget, f.ctx.hero.position);
        for (int k = 0; k < 40 && f.zapper().state == zst::kStrike; ++k) f.tick();
        EXPECT_EQ(f.zapper().state, zst::kReturn);
        EXPECT_FALSE(damage_current_entry(f.ctx.table, f.game().damage_table, 0).has_value());
    }
}

TEST(HoverZapperRig, TheHoldsEndAndTheZapperExit) {
    // The exit: state 3, hover and bob reset, sequence 2, word 200 cleared.
    for (const uint64_t size : {kHoverZapperBlock, kHoverZapperBlock - 1}) {
        SCOPED_TRACE(size);
        Started f;
        f.zapper().pvars.resize(size);
        f.zapper().state = zst::kRig;
        ch::set_pvar_f32(f.ctx.table, kZ, zpv::kHover, 0.0f);
        ch::set_pvar_f32(f.ctx.table, kZ, zpv::kBob, 0.1f);
        // Any value other than 0 would do; it shows whether the exit cleared the word.
        pvar_write_u16(f.ctx.table, kZ, zpv::kRigHold, 9);
        creature_rig_exit_zapper(f.ctx, kZ);
        const bool done = size >= kHoverZapperBlock;
        EXPECT_EQ(f.zapper().state, done ? zst::kReturn : zst::kRig);
        EXPECT_EQ(f.pv(zpv::kHover), done ? 4.0f : 0.0f);
        EXPECT_EQ(f.pv(zpv::kBob), done ? 0.5f : 0.1f);
        EXPECT_EQ(f.zapper().anim.target_sequence, done ? 2 : 0);
        EXPECT_EQ(pvar_read_u16(f.ctx.table, kZ, zpv::kRigHold), done ? 0 : 9);
    }
    // Held (no capture record): no colour change and no glow call.
    Started f;
    f.zapper().state = zst::kRig;
    const auto colour = f.zapper().colour;
    f.tick();
    EXPECT_EQ(f.zapper().state, zst::kRig);
    EXPECT_EQ(f.zapper().colour, colour);
    EXPECT_TRUE(f.game().deferred.second.empty());
}

TEST(HoverZapperGlow, EveryTickAGlowCallAndTheGlowPoint) {
    Started f;
    f.tick();
    const auto& second = f.game().deferred.second;
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].kind, deferred_kind::kBillboards);
    EXPECT_EQ(second[0].value, 44) << "U268 252 glow";
    EXPECT_EQ(second[0].argument, kZ);
    EXPECT_TRUE(f.game().deferred.calls.empty());
    const ch::Vec4 p = ch::vec(f.zapper().position);
    EXPECT_EQ(f.pv(zpv::kGlowPoint), p[0]);
    EXPECT_EQ(f.pv(zpv::kGlowPoint + 8), p[2]);
    // A full second list takes no more.
    f.game().deferred.second.assign(64, DeferredCall{});
    zurorad_hover_zapper_update(f.ctx, kZ);
    EXPECT_EQ(f.game().deferred.second.size(), 64u);
}

TEST(HoverZapperChase, TheLeashSendsItHome) {
    Started f;
    // The hero stands 6 from home, inside the search reach, and one tick is enough to go from idle
    // to the chase with hover 0 and the smaller bob.
    f.hero_at(106, 100, 8);
    f.tick();
    EXPECT_EQ(f.zapper().state, zst::kChase);
    EXPECT_EQ(f.pv(zpv::kHover), 0.0f);
    EXPECT_EQ(f.pv(zpv::kBob), 0.1f);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kZ, zpv::kArcTarget), 1u) << "the hero's row + 1";
    // Out of the 14 search reach of home the search says no target; its zero
    // position lies beyond the 15 leash.
    f.hero_at(116, 100, 8);
    f.tick();
    // With no target found, the zero position is about 141 from home, far past the leash, so the
    // return follows in the same tick.
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kZ, zpv::kTargetKind), kNoTarget);
    EXPECT_EQ(f.zapper().state, zst::kReturn);
    EXPECT_EQ(f.pv(zpv::kHover), 4.0f);
}

TEST(HoverZapperTarget, AnIndexOutOfTheTableBecomesTheHero) {
    struct Case {
        const char* name;
        int64_t index;  // offset 432 before the tick; from the size when below -100
        bool hero;
        uint32_t after;
    };
    // In the strike the search is skipped, so 432 is taken as it stands.
    const Case cases[] = {
        {"none", 0, true, 1},
        {"negative", -5, true, 1},
        {"the last row", -100, true, 0},
        {"one past the table", -101, true, 1},
        {"no hero found", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started f;
        f.ctx.hero_found = c.hero;
        const int64_t size = static_cast<int64_t>(f.ctx.table.size());
        // Values from -100 down count from the table size: -100 gives the size itself, which is
        // the last row as row + 1, and -101 gives size + 1, which names no row and falls back to
        // the hero. The others are taken as they are, -5 becoming a huge unsigned number.
        const int64_t index = c.index <= -100 ? size + (-100 - c.index) : c.index;
        f.zapper().state = zst::kStrike;
        pvar_write_u32(f.ctx.table, kZ, zpv::kTargetIndex, wrapping_cast<uint32_t>(index));
        f.tick();
        const uint32_t want = c.index == -100 ? narrow<uint32_t>(size) : c.after;
        EXPECT_EQ(pvar_read_u32(f.ctx.table, kZ, zpv::kTargetIndex), want);
        // The arc's target follows the corrected index, so the effect drawing is not handed a row
        // outside the table. With no hero to fall back on both are 0, which draws no arc.
        EXPECT_EQ(pvar_read_u32(f.ctx.table, kZ, zpv::kArcTarget), want);
    }
}

TEST(HoverZapperRow, TheRegistryRowRunsTheUpdate) {
    bool seen = false;
    for (size_t i = 0; i < kUnitRows.size(); ++i) {
        if (kUnitRows[i].name != "U268 252") continue;
        // The registry rows and the routines run in parallel, so one index serves both. The seen
        // flag keeps the test from passing when no row has the name.
        EXPECT_EQ(unit_routines()[i], &zurorad_hover_zapper_update);
        seen = true;
    }
    EXPECT_TRUE(seen);
}

TEST(HoverZapperReturn, HomeAtItsHoverHeight) {
    struct Case {
        const char* name;
        uint16_t grounded;
        float x, z;  // the zapper; home (100, 100, 8)
        uint8_t state;
    };
    const Case cases[] = {
        {"over ground, risen 3.9", 1, 100.5f, 11.95f, zst::kIdle},
        {"over ground, still low", 1, 100.5f, 10.0f, zst::kReturn},
        {"over ground, risen but 1.5 off", 1, 101.5f, 11.95f, zst::kReturn},
        // Mend: without ground it hovers at the home height and would
        // never pass the 3.9 test.
        {"without ground, at home height", 0, 100.5f, 8.2f, zst::kIdle},
        {"without ground, 1.5 off", 0, 101.5f, 8.2f, zst::kReturn},
        {"over ground, exactly 3.9 (home 0)", 1, 100.5f, 3.9f, zst::kIdle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Started f;
        pvar_write_u16(f.ctx.table, kZ, zpv::kGrounded, c.grounded);
        // The hero is put 30 from home, out of the search reach, so that a chase cannot replace
        // the state under test.
        f.hero_at(130, 100);
        f.place(kZ, c.x, 100, c.z);
        // Applies to the last row alone. With home at 0 the rise is exactly 3.9f, with no rounding
        // from a subtraction, so it shows that the limit itself counts as risen.
        if (c.z < 5.0f) ch::set_pvar_f32(f.ctx.table, kZ, zpv::kHome + 8, 0.0f);
        f.zapper().state = zst::kReturn;
        f.tick();
        EXPECT_EQ(f.zapper().state, c.state);
    }
}

// Wandering, chases, warnings, strikes, a leash, a hard hit and the burst.
struct ZapperRun : test::ZapperField {
    void step(uint64_t t) {
        // Once the burst has removed the zapper the run stands still, so no further tick or hit
        // touches its row and the health stays as the burst left it.
        if (zapper().state >= moby_state::kRemovedStatic) return;
        if (t == 150) hero_at(106, 103, 8);
        if (t == 520) hero_at(128, 100, 8);
        if (t == 650) hero_at(104, 98, 8);
        // The hard hits take 0.5 and then 1.0 from a health of 1: it survives the first with 0.5
        // and bursts at -0.5, the value checked after the run.
        if (t == 760) hit(0.5f, true);
        if (t == 860) hit(1.0f, true);
        if (t % 25 == 0) run.sound.voices = {};  // the warnings end
        tick();
        // Noted after the tick, so the set holds the states in which ticks ended.
        states.insert(zapper().state);
    }
    std::set<uint8_t> states;
};

const test::GoldenDigests kZapperGoldens[] = {
    {"HoverZapper", 900, 0x81169c79cac7d071,
     {0x443f82ac808b6048, 0xa978f4b2849ff8d7, 0xf423fc9f0e468691, 0xd9b7c9dcfdfcdb72, 0x42cf087c3f1e469d,
      0xf710c562d17553a4, 0xe97925cc2d95b57e, 0xe4f287ec38955638, 0xb3e9d3007d8a3ac6, 0x64a86603e00feedb,
      0xedb451f3936e5d92, 0x74df8a9617b078f4, 0x6948d12bab31a279, 0x8af555d99dd93765, 0xb9b12d60e27a8846,
      0xc94d2da7f3a1e07a}},
};

TEST(HoverZapperHeadless, ARunRepeatsAndIsPinned) {
    auto build = [] { return std::make_unique<ZapperRun>(); };
    auto tick = [](std::unique_ptr<ZapperRun>& f, uint64_t t) { f->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<ZapperRun>& f) { d.add(f->digest()); };
    const auto digests = test::run_headless(build, tick, digest, 900);
    // Each run builds its own field, so equal digests mean that nothing is carried over from one
    // run to the next.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 900)));
    EXPECT_TRUE(test::matches_golden(kZapperGoldens, "HoverZapper", digests));
    ZapperRun run;
    for (uint64_t t = 0; t < 900; ++t) run.step(t);
    for (const uint8_t s : {zst::kIdle, zst::kWander, zst::kChase, zst::kWarn, zst::kStrike, zst::kReturn})
        EXPECT_TRUE(run.states.contains(s)) << int(s);
    EXPECT_GE(run.zapper().state, moby_state::kRemovedStatic) << "burst by the second hard hit";
    EXPECT_EQ(run.pv(zpv::kHealth), -0.5f);
}


// A zapper whose class the level maps to capture kind 6, taken into the rig
// at tick 100 (pulled toward a mouth above it and off in y, the rig's keep-alive 90
// ticks) and let go when the keep-alive runs out: the capture's release is
// the zapper exit, which sends it home.
struct CapturedZapperRun : test::ZapperField {
    // The capture record's byte offset in the zapper's block; the field offsets are added to it.
    static constexpr uint64_t kRecord = 96;
    CapturedZapperRun() {
        game().capture_kinds[kHoverZapperClass] = 6;
        zapper().hero_candidate = 1;
    }
    uint16_t record_state() const { return pvar_read_u16(ctx.table, kZ, kRecord + capture_field::kState); }
    void step(uint64_t t) {
        // Puts the zapper in the rig by hand: the held state, the record as pulled, the mouth 4
        // off in y and well above it, and the keep-alive. They are all written before the tick,
        // which then runs the hold for the first time.
        if (t == 100) {
            zapper().state = zst::kRig;
            pvar_write_u16(ctx.table, kZ, kRecord + capture_field::kState, capture_state_value::kPulled);
            ch::set_pvar_vec(ctx.table, kZ, kRecord + capture_field::kMouth, {100.0f, 104.0f, 14.0f, 1.0f});
            ch::set_pvar_f32(ctx.table, kZ, kRecord + capture_field::kKeepAlive, 90.0f);
        }
        // Sampled before the tick so that the very tick that lets go is recognised: held before it
        // and not after.
        const bool held = zapper().state == zst::kRig;
        tick();
        if (held) max_record = std::max(max_record, record_state());
        // 0 stands for not yet released, which works because the capture starts at tick 100.
        if (held && zapper().state != zst::kRig && released_at == 0) {
            released_at = t;
            // Taken in the tick of release, since the way home afterwards changes the state and
            // the rest.
            after = {zapper().state, pv(zpv::kHover), pv(zpv::kBob), record_state(), zapper().anim.target_sequence};
        }
        if (released_at != 0 && zapper().state == zst::kIdle && home_at == 0) home_at = t;
    }
    struct After {
        uint8_t state = 0;
        float hover = 0, bob = 0;
        uint16_t record = 0;
        uint8_t sequence = 0;
    } after;
    uint16_t max_record = 0;
    uint64_t released_at = 0, home_at = 0;
};

// The first two listed digests equal those in kZapperGoldens; the two runs part from the third on.
const test::GoldenDigests kCapturedGoldens[] = {
    {"HoverZapperCaptured", 600, 0x6e9c1e7ec3e92b71,
     {0x443f82ac808b6048, 0xa978f4b2849ff8d7, 0x6647570826b1feb1, 0xcbee4cf65cebac1a, 0x4068fb85918ca191,
      0x2466b14205f0a622, 0x1d1d141a9c9a1480, 0xf4bd1c7698411d52, 0x9b494ecd59638131, 0x58e4377f75e647d4,
      0x0debdbff46e1392f}},
};

TEST(HoverZapperHeadless, ACaptureEndsByTheZapperExit) {
    auto build = [] { return std::make_unique<CapturedZapperRun>(); };
    auto tick = [](std::unique_ptr<CapturedZapperRun>& f, uint64_t t) { f->step(t); };
    auto digest = [](Digest& d, const std::unique_ptr<CapturedZapperRun>& f) { d.add(f->digest()); };
    const auto digests = test::run_headless(build, tick, digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCapturedGoldens, "HoverZapperCaptured", digests));
    CapturedZapperRun run;
    for (uint64_t t = 0; t < 600; ++t) run.step(t);
    // The highest record state seen while held. The release frees the record within its own tick,
    // so the drop's state never shows up in this maximum.
    EXPECT_EQ(run.max_record, capture_state_value::kLifted) << "turned to the mouth and lifted while held";
    // Taken at tick 100 with 90 ticks to run, it is let go in tick 190.
    EXPECT_EQ(run.released_at, 190u) << "the keep-alive's 90 ticks";
    // The exit, not the held state again: the return state, hover and bob
    // reset, sequence 2 and the record free (the drop's state 7 cleared).
    EXPECT_EQ(run.after.state, zst::kReturn);
    EXPECT_EQ(run.after.hover, 4.0f);
    EXPECT_EQ(run.after.bob, 0.5f);
    EXPECT_EQ(run.after.record, capture_state_value::kFree);
    EXPECT_EQ(run.after.sequence, 2);
    // home_at stays 0 if the zapper never gets back to idle, so this also fails when it does not
    // come home.
    EXPECT_GT(run.home_at, run.released_at) << "home again and idle";
}

}  // namespace
}  // namespace qz::game
