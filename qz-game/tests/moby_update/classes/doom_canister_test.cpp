// The doom canister's set-up, the doom bot's target test, the hop step of a
// hopping creature (its look-ahead against a plainly written console model,
// bit for bit) and the console-exact vector length limit against its model.
#include "qz-game/src/moby_update/classes/doom_canister.hpp"

#include <bit>
#include <random>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/console_model.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace dc_cm = test::console_model;
namespace dc_hp = hop_pvar;
namespace dc_host = creature_host;
using DcWords = std::array<Ps2Float, 3>;

// Row of the rig's table that the tests fill in and then read back.
constexpr uint64_t kDcRow = 1;
constexpr uint16_t kDcTargetClass = 91;

Ps2Float dc_w(float v) { return Ps2Float::from_host(v); }

// ---- The vector limit against the plain model ------------------------------------

bool dc_model_limit(DcWords& v, Ps2Float maximum) {
    const Ps2Float x2 = dc_cm::mul(v[0], v[0]), y2 = dc_cm::mul(v[1], v[1]), z2 = dc_cm::mul(v[2], v[2]);
    const Ps2Float sum = dc_cm::add(dc_cm::add(x2, y2), z2);
    const Ps2Float length = dc_cm::add(Ps2Float{}, formats::ps2_sqrt(sum));
    const Ps2Float d = dc_cm::sub(maximum, length);
    // The sign is taken from the raw bits read as a signed integer, so only a strictly positive
    // difference leaves early. A vector exactly as long as the maximum gives 0, goes on, is scaled
    // by 1 and returns true.
    if (std::bit_cast<int32_t>(d.bits) > 0) return false;
    // Reached with a zero vector only when the maximum is not above zero, for example 0 against 0.
    // Leaving here avoids dividing by a zero length.
    if (y2.to_host() == 0.0f && length.to_host() == 0.0f) return false;
    const Ps2Float s = dc_cm::div(maximum, length);
    for (Ps2Float& c : v) c = dc_cm::mul(c, s);
    return true;
}

TEST(DoomBotVectorLimit, MatchesThePlainModelBitForBit) {
    // The fixed seed makes each run draw the same vectors, so the index printed by a failing
    // assertion can be reproduced.
    std::mt19937 gen(125);
    std::uniform_real_distribution<float> comp(-3.0f, 3.0f), top(0.0f, 4.0f);
    int scaled = 0;
    for (int i = 0; i < 20000; ++i) {
        DcWords v{dc_w(comp(gen)), dc_w(comp(gen)), dc_w(comp(gen))};
        // Random lanes would almost never be exactly zero, so zeros are forced in. Where i is a
        // multiple of 77 both x and y are cleared, which leaves a vector along z alone.
        if (i % 7 == 0) v[1] = Ps2Float{};
        if (i % 11 == 0) v[0] = Ps2Float{};
        // Both functions write into their argument, so the model needs its own copy taken before
        // the call.
        DcWords want = v;
        const Ps2Float maximum = dc_w(top(gen));
        const bool got = vec3_limit_length_ps2(v, maximum);
        ASSERT_EQ(got, dc_model_limit(want, maximum)) << i;
        for (size_t c = 0; c < 3; ++c) ASSERT_EQ(v[c].bits, want[c].bits) << i << " lane " << c;
        scaled += got;
    }
    // These bounds keep the comparison meaningful: more than 5000 vectors must be cut, and at
    // least 1001 of the 20000 must be left alone, so neither outcome goes untested.
    EXPECT_GT(scaled, 5000);
    EXPECT_LT(scaled, 19000);
}

TEST(DoomBotVectorLimit, Cases) {
    struct Case {
        const char* what;
        DcWords v;
        float maximum;
        bool scaled;
        std::array<float, 3> after;
    };
    // The lengths are easy to check by hand: (6, 8, 0) is 10 long, so a maximum of 5 halves it to
    // (3, 4, 0), and (0, 0, 10) under 2 is multiplied by 0.2.
    const Case cases[] = {
        {"exactly as long: scaled by 1 and reported", {dc_w(3), dc_w(4), dc_w(0)}, 5, true, {3, 4, 0}},
        {"the zero vector is left alone", {dc_w(0), dc_w(0), dc_w(0)}, 1, false, {0, 0, 0}},
        {"the zero vector under a zero maximum", {dc_w(0), dc_w(0), dc_w(0)}, 0, false, {0, 0, 0}},
        {"shorter: unchanged", {dc_w(0.3f), dc_w(0.4f), dc_w(0)}, 1, false, {0.3f, 0.4f, 0}},
        {"longer: cut to the maximum", {dc_w(6), dc_w(8), dc_w(0)}, 5, true, {3, 4, 0}},
        {"along z alone (no y): cut by its length", {dc_w(0), dc_w(0), dc_w(10)}, 2, true, {0, 0, 2}},
        {"a zero maximum flattens", {dc_w(1), dc_w(0), dc_w(0)}, 0, true, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        DcWords v = c.v;
        EXPECT_EQ(vec3_limit_length_ps2(v, dc_w(c.maximum)), c.scaled) << c.what;
        // Compared with a small tolerance, because decimals such as 0.2 are not exact in binary
        // and the scaled lanes may miss the written value by a last bit.
        for (size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(v[i].to_host(), c.after[i]) << c.what << " lane " << i;
    }
}

// ---- The canister's set-up --------------------------------------------------------

struct DcRig : test::UnitArena {
    DcRig() : UnitArena(4) { animated(55); }
};

TEST(DoomCanister, SetUpClearsTheFlightAndArmsTheBotWord) {
    struct Case {
        const char* what;
        // Size in bytes of the variable block the moby holds before the set-up runs.
        size_t block;
        bool hidden;
        uint16_t flags_before;
        uint16_t flags_after;
    };
    const Case cases[] = {
        {"a short block is grown to 64", 20, false, 0x0004, 0x0004},
        {"hidden: flags 0x41 set", 64, true, 0x0004, 0x0045},
        {"a longer block keeps its length", 100, false, 0x0041, 0x0041},
    };
    for (const Case& c : cases) {
        DcRig r;
        MobyRecord& m = r.moby(kDcRow);
        // The 0xAB fill makes each byte the set-up leaves alone recognisable, so cleared, written
        // and untouched bytes can be told apart afterwards. The non-zero state below serves the
        // same end.
        m.pvars.assign(c.block, 0xAB);
        m.flags = c.flags_before;
        m.scale = dc_w(2.0f);
        m.state = 7;
        doom_canister_setup(r.ctx.table, kDcRow, {100.5f, 101.0f, 9.25f}, c.hidden);
        EXPECT_EQ(m.pvars.size(), std::max<size_t>(c.block, 64)) << c.what;
        for (uint64_t at = 0; at < 16; ++at) EXPECT_EQ(m.pvars[at], 0) << c.what << " byte " << at;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kDcRow, doom_canister_pvar::kBotFlags), 1u) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kDcRow, doom_canister_pvar::kTrailTimer), 0u) << c.what;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kDcRow, doom_canister_pvar::kPhaseCount), 0u) << c.what;
        // The bytes between the cleared words keep what they held.
        if (c.block >= 48) {
            EXPECT_EQ(m.pvars[20], 0xAB) << c.what;
        }
        // Byte 58 lies past the end of the 20-byte block, so there it comes from the growth to 64
        // and must be 0. In the 64 and 100 byte blocks it existed before and must still hold 0xAB.
        EXPECT_EQ(m.pvars[58], c.block > 58 ? 0xAB : 0) << c.what;
        // Hiding adds bits to those already set: 0x0004 with 0x0041 gives 0x0045. The unhidden
        // case that starts with 0x0041 shows that these bits are not cleared either.
        EXPECT_EQ(m.flags, c.flags_after) << c.what;
        EXPECT_EQ(m.state, 0) << c.what;
        EXPECT_EQ(m.position.x, dc_w(100.5f)) << c.what;
        EXPECT_EQ(m.position.y, dc_w(101.0f)) << c.what;
        EXPECT_EQ(m.position.z, dc_w(9.25f)) << c.what;
        // The expected scale derives from the 2.0 stored before the call, giving 0.02.
        EXPECT_EQ(m.scale, dc_w(2.0f * 0.01f)) << c.what;
        EXPECT_EQ(m.activation_distance, 255) << c.what;
        EXPECT_EQ(m.always_active, 1) << c.what;
        EXPECT_EQ(m.spawn_mark, 255) << c.what;
    }
}

// ---- The target test ---------------------------------------------------------------

TEST(DoomBotTarget, TakesOnlyAFlaggedCategoryFiveMobyWithoutATarget) {
    struct Case {
        const char* what;
        // Any negative value counts as no target, which is why both -1 and -7 pass, while 0 is
        // already a real slot.
        int32_t slot;
        uint16_t flags;
        bool has_template;
        uint32_t kind_word;
        bool ok;
    };
    // Each refused case differs from the accepted first one in a single input, so a failure points
    // to one condition. In the second case 0x105 is accepted because its low byte is 5.
    const Case cases[] = {
        {"no target yet, flagged, category 5", -1, 0x10, true, 5, true},
        {"the category is the word's low byte", -7, 0x10, true, 0x105, true},
        {"a target already", 0, 0x10, true, 5, false},
        {"not flagged", -1, 0x20, true, 5, false},
        {"another category", -1, 0x10, true, 4, false},
        {"no class record", -1, 0x10, false, 5, false},
    };
    for (const Case& c : cases) {
        DcRig r;
        MobyRecord& m = r.moby(kDcRow);
        m.class_id = kDcTargetClass;
        m.flags = c.flags;
        // Without a template nothing is stored for the class, and the test must then answer false
        // even though slot and flags would pass.
        if (c.has_template) {
            MobySpawnTemplate t;
            t.kind_word = c.kind_word;
            r.level.level.classes->templates[kDcTargetClass] = t;
        }
        EXPECT_EQ(doom_bot_target_ok(c.slot, r.ctx, kDcRow), c.ok) << c.what;
    }
}

// ---- The hop -----------------------------------------------------------------------

struct DcHopStart {
    float x = 100, y = 100, z = 10;
    float floor = 8, v = 0.0f, across = 0.05f, heading = 0.5f, g = 0.01f, look = 2.0f, factor = 1.0f;
    uint8_t sequence = 3, result = 0;
};

// Writes a start into the rig's moby. The block is sized and zeroed first, since the later writes
// need the room and would otherwise be wiped. The rotation begins equal to the heading, so there
// is nothing to turn unless a test changes it afterwards.
void dc_hop_setup(DcRig& r, const DcHopStart& s) {
    MobyRecord& m = r.moby(kDcRow);
    m.class_id = 55;
    m.pvars.assign(256, 0);
    r.place(kDcRow, s.x, s.y, s.z);
    m.rotation = dc_host::point(0, 0, s.heading);
    MobyArray& t = r.ctx.table;
    dc_host::set_pvar_f32(t, kDcRow, dc_hp::kFloor, s.floor);
    dc_host::set_pvar_f32(t, kDcRow, dc_hp::kVerticalSpeed, s.v);
    dc_host::set_pvar_f32(t, kDcRow, dc_hp::kHorizontalSpeed, s.across);
    dc_host::set_pvar_f32(t, kDcRow, dc_hp::kHeading, s.heading);
    dc_host::set_pvar_f32(t, kDcRow, dc_hp::kGravity, s.g);
    dc_host::set_pvar_f32(t, kDcRow, dc_hp::kLookAhead, s.look);
    dc_host::set_pvar_f32(t, kDcRow, dc_hp::kTurnRate, 0.02f);
    dc_host::set_pvar_f32(t, kDcRow, dc_hp::kTurnAcceleration, 0.3f);
    dc_host::set_pvar_f32(t, kDcRow, dc_hp::kTurnLimit, 0.1f);
    pvar_write_u8(t, kDcRow, dc_hp::kLandingSequence, s.sequence);
    pvar_write_u8(t, kDcRow, dc_hp::kResult, s.result);
    r.game().frame_time_factor = dc_w(s.factor);
}

// The plain model of the move and the look-ahead: the landing starts when
// z <= floor - (-0.5 g K K + v' K), K = (2 a + 10) f, in console operations.
struct DcHopModel {
    float z, v;
    bool lands;
};
// The height moves by the old speed and only then does gravity reduce the speed; the look-ahead
// uses both new values. With z 8.3, v -0.05 and the defaults, z becomes 8.25, v' -0.06, K 14 and
// the drop -1.82, so 8.25 lies under 8 + 1.82 = 9.82 and the landing starts.
DcHopModel dc_hop_model(const DcHopStart& s) {
    DcHopModel m{};
    m.z = s.z + s.v;
    m.v = s.v - s.g;
    // While v' is zero or positive the look-ahead is skipped and lands keeps its false from the
    // initialiser.
    if (m.v >= 0.0f) return m;
    const Ps2Float k = dc_cm::mul(dc_cm::add(dc_cm::mul(dc_w(2), dc_w(s.look)), dc_w(10)), dc_w(s.factor));
    // Multiplied as ((-0.5 g) K) K rather than with K squared first, because the grouping decides
    // the rounding.
    const Ps2Float drop = dc_cm::add(dc_cm::mul(dc_cm::mul(dc_cm::mul(dc_w(-0.5f), dc_w(s.g)), k), k), dc_cm::mul(dc_w(m.v), k));
    // Negating less-than makes equality count as a landing.
    m.lands = !dc_cm::lt(dc_cm::sub(dc_w(s.floor), drop), dc_w(m.z));
    return m;
}

TEST(CreatureHop, TheLookAheadMatchesThePlainModelBitForBit) {
    std::mt19937 gen(1250);
    std::uniform_real_distribution<float> height(8.0f, 14.0f), speed(-0.3f, 0.2f), grav(0.001f, 0.03f),
        look(0.0f, 6.0f), factor(0.5f, 2.0f);
    int landed = 0;
    for (int i = 0; i < 3000; ++i) {
        DcRig r;
        DcHopStart s;
        s.z = height(gen);
        s.v = speed(gen);
        s.g = grav(gen);
        s.look = look(gen);
        s.factor = factor(gen);
        s.heading = 0.0f;  // the turn keeps the heading; the move is along +x
        // A marker value that the step must hand back unchanged when no landing starts.
        s.result = 9;
        dc_hop_setup(r, s);
        const DcHopModel want = dc_hop_model(s);
        const uint8_t got = creature_hop_step(r.ctx, kDcRow);
        ASSERT_EQ(got, want.lands ? kHopLanding : 9) << i;
        ASSERT_EQ(dc_host::f(r.moby(kDcRow).position.z), want.z) << i;
        ASSERT_EQ(dc_host::pvar_f32(r.ctx.table, kDcRow, dc_hp::kVerticalSpeed), want.v) << i;
        ASSERT_EQ(dc_host::f(r.moby(kDcRow).position.x), s.x + s.across) << i;
        landed += want.lands;
    }
    // Both outcomes must be common among the 3000 starts, otherwise the exact match could hold
    // without exercising one of them.
    EXPECT_GT(landed, 300);
    EXPECT_LT(landed, 2700);
}

TEST(CreatureHop, OneTick) {
    struct Case {
        const char* what;
        DcHopStart s;
        uint8_t result;
        uint8_t stored;
    };
    DcHopStart rising;
    rising.v = 0.2f;
    rising.result = 7;
    DcHopStart apex = rising;
    apex.v = 0.01f;  // v' = 0: still counted as rising
    // The height matters here: z becomes 8.51, below the 8.98 that the look-ahead would give with
    // v' = 0, so only the rising check prevents a landing.
    DcHopStart apex_low = apex;  // v' = 0 low down: no look-ahead yet
    apex_low.z = 8.5f;
    DcHopStart high;
    high.z = 40;
    high.v = -0.01f;
    high.result = 1;
    DcHopStart near;
    near.z = 8.3f;
    near.v = -0.05f;
    near.result = 1;
    // Doubling the factor makes K 28 and the threshold 13.6, far above the new z of 9.45. Halving
    // it, as in quick, makes K 7 and the threshold about 8.67, so the same fall does not land yet.
    DcHopStart slow = near;  // a slower frame rate looks further ahead
    slow.z = 9.5f;
    slow.factor = 2.0f;
    DcHopStart quick = slow;
    quick.factor = 0.5f;
    const Case cases[] = {
        {"still rising: the stored result", rising, 7, 7},
        {"at the top (v' = 0) still rising", apex, 7, 7},
        {"at the top near the floor: no landing yet", apex_low, 7, 7},
        {"falling far above the floor", high, 1, 1},
        {"falling near the floor: the landing starts", near, kHopLanding, kHopLanding},
        {"a long look-ahead reaches the floor", slow, kHopLanding, kHopLanding},
        {"a short one does not yet", quick, 1, 1},
    };
    for (const Case& c : cases) {
        DcRig r;
        dc_hop_setup(r, c.s);
        EXPECT_EQ(creature_hop_step(r.ctx, kDcRow), c.result) << c.what;
        EXPECT_EQ(r.moby(kDcRow).pvars[dc_hp::kResult], c.stored) << c.what;
        // Starting the landing must also select the sequence stored in the block; the other cases
        // leave the animation unchecked.
        if (c.result == kHopLanding) {
            EXPECT_EQ(r.moby(kDcRow).anim.target_sequence, c.s.sequence) << c.what;
        }
    }
}

TEST(CreatureHop, TurnsTowardItsHeadingAndMovesAlongIt) {
    DcRig r;
    DcHopStart s;
    s.heading = 1.0f;
    dc_hop_setup(r, s);
    // Undoes the alignment made by the set-up, leaving a full radian to turn.
    r.moby(kDcRow).rotation = dc_host::point(0, 0, 0.0f);
    DcRig twin;
    dc_hop_setup(twin, s);
    twin.moby(kDcRow).rotation = dc_host::point(0, 0, 0.0f);
    // The twin makes the same turn by a direct call, so the hop's turning is checked against the
    // shared routine rather than a copied formula. The three constants must stay equal to the
    // rate, acceleration and limit written by dc_hop_setup.
    const float turned = moby_turn_damped(twin.ctx, kDcRow, 1.0f, 0.02f, 0.3f, 0.1f, dc_hp::kTurnSpeed);
    creature_hop_step(r.ctx, kDcRow);
    EXPECT_EQ(dc_host::f(r.moby(kDcRow).rotation.z), turned);
    // Guards against a pass in which neither creature turned at all.
    EXPECT_GT(turned, 0.0f);
    EXPECT_EQ(dc_host::pvar_f32(r.ctx.table, kDcRow, dc_hp::kTurnSpeed), dc_host::pvar_f32(twin.ctx.table, kDcRow, dc_hp::kTurnSpeed));
    // The move follows the hop's heading, not the turned one.
    EXPECT_FLOAT_EQ(dc_host::f(r.moby(kDcRow).position.x), 100.0f + std::cos(1.0f) * 0.05f);
    EXPECT_FLOAT_EQ(dc_host::f(r.moby(kDcRow).position.y), 100.0f + std::sin(1.0f) * 0.05f);
}

// A hop from 2 units up lands: the landing starts a few ticks before the
// creature reaches the floor.
TEST(CreatureHop, TheLandingStartsBeforeTouchDown) {
    DcRig r;
    DcHopStart s;
    // Starts level with the floor and rises: the speed falls from 0.15 by 0.01 a tick, so the top
    // is near 9.2 after 15 ticks.
    s.z = 8.0f;
    s.v = 0.15f;
    s.g = 0.01f;
    s.look = 0.5f;
    s.across = 0.0f;
    dc_hop_setup(r, s);
    // The cap of 200 ends the test with a failure if the landing never starts, instead of looping
    // forever.
    int ticks = 0;
    while (creature_hop_step(r.ctx, kDcRow) != kHopLanding) ASSERT_LT(++ticks, 200);
    const float z = dc_host::f(r.moby(kDcRow).position.z);
    const float v = dc_host::pvar_f32(r.ctx.table, kDcRow, dc_hp::kVerticalSpeed);
    EXPECT_GT(z, 8.0f) << "still in the air";
    EXPECT_LT(v, 0.0f);
    // Falling on, it would reach the floor within the look-ahead (11 ticks).
    float zz = z, vv = v;
    int more = 0;
    while (zz > 8.0f) {
        // Height before speed, the same order as the hop step, so the count continues the real
        // fall.
        zz += vv;
        vv -= 0.01f;
        ++more;
    }
    EXPECT_GE(more, 2);
    // The upper bound is K itself: (2 * 0.5 + 10) * 1 = 11.
    EXPECT_LE(more, 11);
}

}  // namespace
}  // namespace qz::game
