// The turret's cockpit display: the turned reticle corners and the radar
// marks against plain models, the dials, the health ring at full, half and
// no health, the lock colours, the diving drone's blink, the dead drone's
// slot cleared, the gunship still shown while it breaks apart, the short
// block, the hook reached through the frame-hook dispatcher, and the items of
// a few turret states pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/turret_hud.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace thudp = turret_hud_pvar;

constexpr uint64_t kHudTurret = 1;
// Row numbers in the rig's table. An attacker slot stores such a row plus one, a gunship slot the
// row itself, which is why the tests add 1 for drones only.
constexpr uint64_t kHudDroneA = 2, kHudDroneB = 3, kHudDroneDead = 4;
constexpr uint64_t kHudShipA = 5, kHudShipB = 6, kHudShipGone = 7;

// The plain reading of "truncate, then a sixteenth": the value toward zero
// on whole sixteenths, NaN 0, the ends of the 32-bit range held.
float sixteenths(float v) {
    // NaN has to be caught first: `fmax` returns its other operand for a NaN, so it would come out
    // as the low end of the range and not as 0.
    if (std::isnan(v)) return 0.0f;
    // Done in double, because 2147483647 has no exact float. For example, 37.9 becomes 37 and then
    // 2.3125, and -37.9 becomes -37 and then -2.3125.
    double d = std::trunc(double(v));
    d = std::fmin(std::fmax(d, -2147483648.0), 2147483647.0);
    return float(d) / 16.0f;
}

// Takes off or adds at most one turn, and the upper end is excluded, so half a turn becomes minus
// half a turn. An angle of 12.4 comes out near 6.117 and is not wrapped a second time.
float model_wrap(float a) {
    if (a >= 3.14159265f) return a - 6.2831855f;
    if (a < -3.14159265f) return a + 6.2831855f;
    return a;
}

// A turret with a full-size, zeroed block and six other live rows, all at (100, 100, 10). With no
// attackers and no gunships the display has 42 items: 4 + 4 for the dials, 32 for the ring and 2
// reticles.
struct HudRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 4);
    // Built from `level`, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    ServicesContext ctx = level.context(100);

    HudRig() {
        for (uint64_t k = 1; k <= 7; ++k) {
            ctx.table[k].state = 1;
            ctx.table[k].position = pt(100, 100, 10);
        }
        ctx.table[kHudTurret].pvars.assign(thudp::kBlock, 0);
        ctx.table[kHudTurret].rotation.z = Ps2Float::from_host(0.3f);
        ctx.table[kHudTurret].rotation.y = Ps2Float::from_host(-0.2f);
        set(thudp::kHealth, 200);
        for (uint64_t k = 0; k < 4; ++k) gunship(k, -1);  // row 0 is a valid index
    }
    static Ps2Vec pt(float x, float y, float z) {
        return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(1.0f)};
    }
    // The bits are kept as they are, so a negative number such as the empty gunship mark -1
    // survives the trip through the unsigned block.
    void set(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kHudTurret, at, std::bit_cast<uint32_t>(v)); }
    int32_t get(uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kHudTurret, at)); }
    // Zero means an empty slot here, so the value is the row plus one. The zeroed block of the rig
    // therefore starts without attackers.
    void attacker(uint64_t k, int32_t v) { set(thudp::kAttackers + 4 * k, v); }
    void gunship(uint64_t k, int32_t v) { set(thudp::kGunships + 4 * k, v); }
    std::vector<HudQuad> items(uint8_t option = 0) { return turret_hud_items(ctx, kHudTurret, option); }
};

// --- The turned corners ---

struct RotatedCase {
    const char* name;
    float offset, rx, ry;
};

// The two results are compared bit for bit, so the tested function has to truncate at the same
// point and in the same direction as the model. Rounding to the nearest sixteenth would fail.
TEST(TurretHudRotatedCorners, MatchThePlainModelOnSixteenthSteps) {
    const RotatedCase cases[] = {
        {"no turn", 0.0f, 40.0f, 40.0f},        {"a small turn", 0.37f, 40.0f, 40.0f},
        {"past pi, wrapped", 2.9f, 40.0f, 40.0f}, {"negative, wrapped", -3.05f, 40.0f, 40.0f},
        {"an ellipse", 1.1f, 60.0f, 12.5f},     {"four turns of heading", 4.0f * 3.1f, 40.0f, 40.0f},
        {"NaN", std::nanf(""), 40.0f, 40.0f},   {"huge radius", 0.2f, 3.0e9f, 40.0f},
    };
    // The corners' own angles: right, down, up and left on a screen whose y grows downward. The
    // offset is added to each one before the wrap.
    const std::array<float, 4> base{0.0f, 1.5707964f, -1.5707964f, 3.14159265f};
    for (const RotatedCase& c : cases) {
        const TurretHudCorners got = hud_rotated_quad_corners(base, c.offset, c.rx, c.ry);
        for (size_t i = 0; i < 4; ++i) {
            const float a = model_wrap(base[i] + c.offset);
            // The radius is scaled to sixteenths before it is truncated, and the screen centre
            // (256, 208) is added afterwards. The radius of 3.0e9 exceeds the 32-bit range at this
            // point and is held at its ends.
            const float x = sixteenths(host::cos_f32(a) * c.rx * 16.0f) + 256.0f;
            const float y = sixteenths(host::sin_f32(a) * c.ry * 16.0f) + 208.0f;
            EXPECT_EQ(std::bit_cast<uint32_t>(got[i][0]), std::bit_cast<uint32_t>(x)) << c.name << " corner " << i;
            EXPECT_EQ(std::bit_cast<uint32_t>(got[i][1]), std::bit_cast<uint32_t>(y)) << c.name << " corner " << i;
            EXPECT_EQ(std::fmod(got[i][1] * 16.0f, 1.0f), 0.0f) << c.name;
        }
    }
    // Without a turn the quad is the 80-pixel diamond around the centre.
    const TurretHudCorners flat = hud_rotated_quad_corners(base, 0.0f, 40.0f, 40.0f);
    EXPECT_EQ(flat[0][0], 296.0f);
    EXPECT_EQ(flat[0][1], 208.0f);
    EXPECT_EQ(flat[3][0], 216.0f);
    // The float nearest a quarter turn need not give a sine of exactly 1, and truncation could
    // then drop a whole step. One sixteenth of a pixel, 0.0625, is allowed for that.
    EXPECT_NEAR(flat[1][1], 248.0f, 0.0625f);
    // NaN corners fall on the centre.
    const TurretHudCorners lost = hud_rotated_quad_corners(base, std::nanf(""), 40.0f, 40.0f);
    for (const auto& p : lost) EXPECT_EQ(p, (std::array<float, 2>{256.0f, 208.0f}));
}

// --- The whole display ---

TEST(TurretHud, ItemsInDrawingOrderWithDialsAroundTheirCentres) {
    HudRig r;
    r.attacker(0, int32_t(kHudDroneA) + 1);
    r.attacker(3, int32_t(kHudDroneB) + 1);
    // Beyond the table, so it adds no item. The expected count has two drones although three slots
    // are filled.
    r.attacker(5, 999);  // out of range
    r.gunship(0, int32_t(kHudShipA));
    r.gunship(2, int32_t(kHudShipB));
    r.gunship(3, -1);
    const std::vector<HudQuad> q = r.items();
    ASSERT_EQ(q.size(), 4u + 2u + 2u + 4u + 32u + 2u);
    for (size_t k : {0, 1, 2, 3, 8, 9, 10, 11}) {
        EXPECT_EQ(q[k].texture, 56u) << k;
        EXPECT_EQ(q[k].colour, 0x60808080u) << k;
        EXPECT_EQ(q[k].uv[3], (std::array<float, 2>{128, 128}));
    }
    // Each dial quarter shares the dial's centre as its last corner; the four
    // reach out 55 pixels each way.
    EXPECT_EQ(q[0].corners[3], (std::array<float, 2>{436, 348}));
    EXPECT_EQ(q[8].corners[3], (std::array<float, 2>{76, 348}));
    // The first dial is centred on (436, 348): 436 + 55 = 491 and 348 + 55 = 403. The second is
    // centred on (76, 348), which gives 131 and 21 across and 293 above.
    EXPECT_EQ(q[0].corners[0], (std::array<float, 2>{491, 403}));
    EXPECT_EQ(q[1].corners[0], (std::array<float, 2>{381, 403}));
    EXPECT_EQ(q[10].corners[0], (std::array<float, 2>{131, 293}));
    EXPECT_EQ(q[11].corners[0], (std::array<float, 2>{21, 293}));
    for (size_t k = 4; k < 8; ++k) EXPECT_EQ(q[k].texture, 6u);
    EXPECT_EQ(q[4].colour, 0x60ffffffu);
    EXPECT_EQ(q[6].colour, 0x600080ffu);
    EXPECT_EQ(q[44].texture, 17u);
    EXPECT_EQ(q[45].texture, 18u);
    for (const HudQuad& item : q) EXPECT_EQ(item.mode, 0);
}

// A mark's corners, written out plainly: the distance times 7.5 at
// the angle off the turret's heading, the square's two corners.
struct MarkModel {
    float sx, sy;
};
// Works in sixteenths of a pixel from the radar's centre. The height difference counts towards the
// distance, so a drone 5 straight above lies 37.5 out. Mirroring flips the sideways part alone,
// and the minus sign on the other puts what is ahead at the top.
MarkModel mark_model(float dx, float dy, float dz, float heading, bool mirror) {
    // With no sideways offset the direction is taken as 0 and not left to `atan2`; the heading is
    // still subtracted from it.
    const float a = model_wrap((dx == 0.0f && dy == 0.0f ? 0.0f : host::atan2_f32(dy, dx)) - heading);
    const float r = 7.5f * host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    const float s = r * host::sin_f32(a);
    return {mirror ? -s : s, -(r * host::cos_f32(a))};
}

TEST(TurretHud, RadarMarksMatchThePlainModelAndTheOption) {
    struct Case {
        const char* name;
        float x, y, z;
        uint8_t option;
    };
    const Case cases[] = {
        {"ahead, mirrored", 103.0f, 101.0f, 12.0f, 0}, {"behind, kept", 96.0f, 95.0f, 4.0f, 1},
        {"straight above", 100.0f, 100.0f, 15.0f, 0}, {"far off", 2.0e6f, -3.0e6f, 10.0f, 0},
    };
    for (const Case& c : cases) {
        HudRig r;
        r.ctx.table[kHudDroneA].position = HudRig::pt(c.x, c.y, c.z);
        r.ctx.table[kHudShipA].position = HudRig::pt(c.x, c.y, c.z);
        r.attacker(0, int32_t(kHudDroneA) + 1);
        r.gunship(0, int32_t(kHudShipA));
        const std::vector<HudQuad> q = r.items(c.option);
        ASSERT_EQ(q.size(), 44u) << c.name;
        const float dx = c.x - 100.0f, dy = c.y - 100.0f, dz = c.z - 10.0f;
        // The option affects the drones only: they are mirrored while it is 0. The gunships are
        // mirrored under both values, hence the fixed `true` on the next line.
        const MarkModel d = mark_model(dx, dy, dz, 0.3f, c.option == 0);
        const MarkModel g = mark_model(dx, dy, dz, 0.3f, true);
        // The two offsets are the mark's edges: 2960 - 2800 = 160 sixteenths, or ten pixels,
        // around 2880 / 16 + 256 = 436. Nothing holds the mark to the dial, so the far-off case
        // lands well outside it.
        const float dx0 = sixteenths(d.sx + 2800.0f) + 256.0f, dx1 = sixteenths(d.sx + 2960.0f) + 256.0f;
        const float dy0 = sixteenths(d.sy + 2160.0f) + 208.0f, dy1 = sixteenths(d.sy + 2320.0f) + 208.0f;
        EXPECT_EQ(q[4].corners, (std::array<std::array<float, 2>, 4>{{{dx1, dy1}, {dx1, dy0}, {dx0, dy1}, {dx0, dy0}}}))
            << c.name;
        // Same centre, wider square: 3008 - 2752 = 256 sixteenths, or sixteen pixels.
        const float gx0 = sixteenths(g.sx + 2752.0f) + 256.0f, gx1 = sixteenths(g.sx + 3008.0f) + 256.0f;
        const float gy0 = sixteenths(g.sy + 2112.0f) + 208.0f, gy1 = sixteenths(g.sy + 2368.0f) + 208.0f;
        EXPECT_EQ(q[5].corners, (std::array<std::array<float, 2>, 4>{{{gx1, gy1}, {gx1, gy0}, {gx0, gy1}, {gx0, gy0}}}))
            << c.name;
        EXPECT_EQ(q[4].uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 32}, {32, 0}, {32, 32}}}));
    }
    // A drone 4 straight ahead of the heading sits 30 sixteenths above the
    // radar's centre: ten pixels across, the gunship's mark sixteen.
    HudRig r;
    r.ctx.table[kHudTurret].rotation.z = Ps2Float::from_host(0.0f);
    r.ctx.table[kHudDroneA].position = HudRig::pt(104, 100, 10);
    r.ctx.table[kHudShipA].position = HudRig::pt(104, 100, 10);
    r.attacker(0, int32_t(kHudDroneA) + 1);
    r.gunship(0, int32_t(kHudShipA));
    const std::vector<HudQuad> q = r.items();
    // 4 x 7.5 = 30 sixteenths upward. The left edge is 2800 / 16 + 256 = 431, and the top edge is
    // (2160 - 30) / 16 + 208 = 341.125.
    EXPECT_EQ(q[4].corners[3], (std::array<float, 2>{431, 341.125f}));
    EXPECT_EQ(q[4].corners[0], (std::array<float, 2>{441, 351.125f}));
    EXPECT_EQ(q[5].corners[3], (std::array<float, 2>{428, 338.125f}));
    EXPECT_EQ(q[5].corners[0], (std::array<float, 2>{444, 354.125f}));
}

// Building the items also tidies the turret's block. A drone that is gone has its slot set to 0,
// while a gunship that is gone is merely not drawn and its slot keeps the row.
TEST(TurretHud, DeadDroneSlotIsClearedAndBreakingGunshipStillShows) {
    HudRig r;
    r.ctx.table[kHudDroneDead].state = 0x86;
    r.ctx.table[kHudShipA].state = 99;
    r.ctx.table[kHudShipGone].state = 127;
    r.attacker(1, int32_t(kHudDroneDead) + 1);
    r.attacker(2, int32_t(kHudDroneA) + 1);
    r.attacker(4, 999);
    r.gunship(0, int32_t(kHudShipA));
    r.gunship(1, int32_t(kHudShipGone));
    const std::vector<HudQuad> q = r.items();
    EXPECT_EQ(q.size(), 4u + 1u + 1u + 4u + 32u + 2u);
    // Slots are four bytes each, so +4 is slot 1, the dead drone, +8 is slot 2 and +16 is slot 4.
    EXPECT_EQ(r.get(thudp::kAttackers + 4), 0);
    EXPECT_EQ(r.get(thudp::kAttackers + 8), int32_t(kHudDroneA) + 1);
    EXPECT_EQ(r.get(thudp::kAttackers + 16), 999);  // out of range: skipped, kept
    EXPECT_EQ(r.get(thudp::kGunships + 4), int32_t(kHudShipGone));
    // One drone is drawn, at 4, so the gunship in state 99 follows directly at 5.
    EXPECT_EQ(q[5].colour, 0x600080ffu);
}

// Bit 0x10 of the frame counter picks the colour of a drone in state 2, so it changes every 16
// frames: 0x1f and 0x110 have the bit and give red, 0x0f and 0x2f lack it and give black. States 1
// and 3 stay white.
TEST(TurretHud, DivingDroneBlinksWithTheFrameCounter) {
    const struct {
        uint64_t frame;
        uint8_t state;
        uint32_t colour;
    } cases[] = {{0x10, 2, 0x600000ffu}, {0x1f, 2, 0x600000ffu}, {0x2f, 2, 0x60000000u}, {0x0f, 2, 0x60000000u},
                 {0x110, 2, 0x600000ffu}, {0x10, 1, 0x60ffffffu}, {0x00, 3, 0x60ffffffu}};
    for (const auto& c : cases) {
        HudRig r;
        r.ctx.frame = c.frame;
        r.ctx.table[kHudDroneA].state = c.state;
        r.attacker(7, int32_t(kHudDroneA) + 1);
        const std::vector<HudQuad> q = r.items();
        ASSERT_EQ(q.size(), 43u);
        EXPECT_EQ(q[4].colour, c.colour) << c.frame << " state " << int(c.state);
    }
}

// Each of the 32 segments stands for 6.25 health. At 101 the missing part is 15.84 segments, which
// truncates to 15 dim ones; at 50 it is 24. Values below 0 and above 200 count as the ends.
TEST(TurretHud, HealthRingAtFullHalfAndNoHealth) {
    const struct {
        int32_t health;
        int dim;
        uint32_t colour;
    } cases[] = {
        {200, 0, 0x6000ff00u}, {100, 16, 0x6000ffffu}, {0, 32, 0x600000ffu}, {101, 15, 0},
        {50, 24, 0},           {-40, 32, 0},           {250, 0, 0},
    };
    for (const auto& c : cases) {
        HudRig r;
        r.set(thudp::kHealth, c.health);
        const std::vector<HudQuad> q = r.items();
        ASSERT_EQ(q.size(), 42u);
        uint32_t lit = c.colour;
        // A zero in the table means the colour is not fixed there, and the last segment supplies
        // it, being the last to go dim. At -40 that one is dim too; its top byte is already 0x20,
        // so the comparison below still counts it as dim.
        if (lit == 0) lit = q[8 + 31].colour;
        int dim = 0;
        for (int i = 0; i < 32; ++i) {
            const HudQuad& s = q[8 + size_t(i)];
            const bool is_dim = s.colour == ((lit & 0x00ffffffu) | 0x20000000u);
            EXPECT_TRUE(is_dim || s.colour == lit) << c.health << " segment " << i;
            if (is_dim) {
                // A dim segment's index has to equal the number of dim ones before it, which
                // leaves no room for a lit segment between them.
                EXPECT_EQ(dim, i) << "dim segments come first";
            }
            dim += is_dim;
        }
        EXPECT_EQ(dim, c.dim) << c.health;
    }
    // Between the table's points the colour is the blend of its two ends.
    HudRig r;
    r.set(thudp::kHealth, 150);
    // Health 150 is halfway from 100 to 200, so the weight is 0.5 between yellow and green. At 101
    // it is 0.01.
    EXPECT_EQ(r.items()[8 + 31].colour, rgba_lerp_ps2(Ps2Float::from_host(0.5f), 0x6000ffffu, 0x6000ff00u));
    // Just above half health the blend is already the upper one.
    r.set(thudp::kHealth, 101);
    EXPECT_EQ(r.items()[8 + 31].colour, rgba_lerp_ps2(Ps2Float::from_host(0.01f), 0x6000ffffu, 0x6000ff00u));
}

TEST(TurretHud, HealthRingSegmentsRunClockwiseFromTheTop) {
    HudRig r;
    const std::vector<HudQuad> q = r.items();
    for (int i = 0; i < 32; ++i) {
        const HudQuad& s = q[8 + size_t(i)];
        // A step of 0.19634955 is a full turn divided by 32. The end is wrapped from the already
        // wrapped start, as the float results would differ slightly if it were computed from the
        // next index.
        const float a = model_wrap(float(i) * 0.19634955f), b = model_wrap(a + 0.19634955f);
        const auto whole = [](float v) { return float(std::trunc(v)); };
        // Ring points are cut to whole pixels, not to sixteenths as the radar marks and the
        // reticles are. Two of the four corners lie on the centre, so each segment is a wedge.
        EXPECT_EQ(s.corners[0], (std::array<float, 2>{76 + whole(40 * host::sin_f32(b)), 348 + whole(-40 * host::cos_f32(b))}))
            << i;
        EXPECT_EQ(s.corners[2], (std::array<float, 2>{76 + whole(40 * host::sin_f32(a)), 348 + whole(-40 * host::cos_f32(a))}))
            << i;
        EXPECT_EQ(s.corners[1], (std::array<float, 2>{76, 348}));
        EXPECT_EQ(s.corners[3], (std::array<float, 2>{76, 348}));
        EXPECT_EQ(s.uv, (std::array<std::array<float, 2>, 4>{{{22, 22}, {10, 10}, {22, 22}, {0, 0}}}));
    }
    EXPECT_EQ(q[8].corners[2], (std::array<float, 2>{76, 308}));
    // Segment 8 starts a quarter turn on, at the right of the centre, while segment 0 starts at
    // the top. Together they fix the direction as clockwise.
    EXPECT_EQ(q[8 + 8].corners[2], (std::array<float, 2>{116, 348}));
}

// With no marks on the radar the reticles are items 40 and 41. The colour goes from green at 0
// through yellow at 15 to red at 30. A zero in the table skips the check against a fixed colour,
// but the two reticles still have to agree.
TEST(TurretHud, LockReticleColoursAndTurns) {
    const struct {
        int32_t lock;
        uint32_t colour;
    } cases[] = {{0, 0x5000ff00u}, {15, 0x5000ffffu}, {30, 0x500000ffu}, {-5, 0}, {45, 0}};
    for (const auto& c : cases) {
        HudRig r;
        r.set(thudp::kLockCounter, c.lock);
        const std::vector<HudQuad> q = r.items();
        if (c.colour != 0) {
            EXPECT_EQ(q[40].colour, c.colour) << c.lock;
        }
        EXPECT_EQ(q[40].colour, q[41].colour);
    }
    // Past the ends the blend runs on from its colours, as the blend does.
    HudRig over;
    over.set(thudp::kLockCounter, 45);
    // (45 - 15) / 15 = 2.0, so the weight passes 1 and is not held there.
    EXPECT_EQ(over.items()[40].colour, rgba_lerp_ps2(Ps2Float::from_host(2.0f), 0x5000ffffu, 0x500000ffu));
    // At double frame time the lock is yellow after half the ticks.
    HudRig fast;
    fast.ctx.game.frame_time_factor = Ps2Float::from_host(0.5f);
    // Half of 15 is not a whole number, so the counter is set with the scaling helper itself and
    // the test does not assume how 7.5 is rounded.
    fast.set(thudp::kLockCounter, formats::ps2_scale_frames(Ps2Float::from_host(0.5f), 15));
    EXPECT_EQ(fast.items()[40].colour, 0x5000ffffu);

    HudRig r;
    const std::array<float, 4> base{0.0f, 1.5707964f, -1.5707964f, 3.14159265f};
    const std::vector<HudQuad> q = r.items();
    // The first reticle turns with the heading, four times as far: 4 x 0.3 = 1.2. The second turns
    // with the pitch, eight times as far: 8 x -0.2 = -1.6.
    EXPECT_EQ(q[40].corners, hud_rotated_quad_corners(base, 4.0f * 0.3f, 40, 40));
    EXPECT_EQ(q[41].corners, hud_rotated_quad_corners(base, 8.0f * -0.2f, 40, 40));
    EXPECT_EQ(q[40].uv, (std::array<std::array<float, 2>, 4>{{{0, 0}, {0, 64}, {64, 0}, {64, 64}}}));
}

TEST(TurretHud, ShortBlockDrawsNothingAndKeepsItsSlots) {
    HudRig r;
    // One byte too short is enough to stop the hook. It has to leave before the pass over the
    // slots, or the dead drone's slot would be cleared as in the test above.
    r.ctx.table[kHudTurret].pvars.resize(thudp::kBlock - 1);
    r.ctx.table[kHudDroneDead].state = 0x90;
    pvar_write_u32(r.ctx.table, kHudTurret, thudp::kAttackers, uint32_t(kHudDroneDead) + 1);
    r.ctx.game.hud_quads.push_back(HudQuad{});
    turret_hud_hook(r.ctx, kHudTurret);
    EXPECT_EQ(r.ctx.game.hud_quads.size(), 1u);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kHudTurret, thudp::kAttackers), uint32_t(kHudDroneDead) + 1);
}

// Goes through the dispatcher with 502, so it also covers the route to the hook and the option
// being read from the game state, which the direct calls to `items` bypass.
TEST(TurretHud, FrameHookDispatcherAppendsTheItemsWithTheGameStatesRadarOption) {
    std::vector<HudQuad> drawn[2];
    for (uint8_t option : {uint8_t{0}, uint8_t{1}}) {
        HudRig r;
        r.ctx.table[kHudDroneA].position = HudRig::pt(103.0f, 101.0f, 12.0f);
        r.attacker(0, int32_t(kHudDroneA) + 1);
        r.ctx.game.turret_inputs.radar_option = option;
        HudQuad earlier{};
        earlier.texture = 99;
        r.ctx.game.hud_quads.push_back(earlier);
        // Taken from the same rig just before the dispatch, so both lists are built from the same
        // positions, frame and health.
        const std::vector<HudQuad> expected = r.items(option);
        LevelUnitHooks hooks;
        unit_frame_hooks_with(hooks, r.ctx, 502, kHudTurret);
        ASSERT_EQ(r.ctx.game.hud_quads.size(), 1 + expected.size());
        EXPECT_EQ(r.ctx.game.hud_quads[0].texture, 99u);
        // The comparison starts at the second item: the earlier one must still be first, which
        // shows that the hook appends and does not replace the list.
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), r.ctx.game.hud_quads.begin() + 1));
        drawn[option] = expected;
    }
    // The drone beside the heading is mirrored only while the option is 0.
    ASSERT_GT(drawn[0].size(), 4u);
    EXPECT_NE(drawn[0][4].corners, drawn[1][4].corners);
}

// The items of a few turret states, pinned: full health with two drones and
// two gunships, a diving drone at half health mid-lock, a battered turret
// locked on with its heading turned past a half turn.
uint64_t hud_items_digest(const std::vector<HudQuad>& q) {
    Digest d;
    d.add(static_cast<uint64_t>(q.size()));
    for (const HudQuad& item : q) {
        d.add(item.texture, item.colour, item.mode);
        for (const auto& p : item.corners) d.add(std::bit_cast<uint32_t>(p[0]), std::bit_cast<uint32_t>(p[1]));
        for (const auto& p : item.uv) d.add(std::bit_cast<uint32_t>(p[0]), std::bit_cast<uint32_t>(p[1]));
    }
    return d.finish();
}

// Each state is built on its own rig, so the order of the blocks matters only for the order of the
// pinned values. A mismatch prints both lists, and the position of the difference names the state.
TEST(TurretHud, ItemsOfSeveralStatesArePinned) {
    std::vector<uint64_t> got;
    {
        HudRig r;
        r.ctx.table[kHudDroneA].position = HudRig::pt(120, 90, 30);
        r.ctx.table[kHudDroneB].position = HudRig::pt(70, 130, 25);
        r.ctx.table[kHudShipA].position = HudRig::pt(160, 40, 60);
        r.ctx.table[kHudShipB].position = HudRig::pt(30, 170, 55);
        r.attacker(0, int32_t(kHudDroneA) + 1);
        r.attacker(1, int32_t(kHudDroneB) + 1);
        r.gunship(0, int32_t(kHudShipA));
        r.gunship(1, int32_t(kHudShipB));
        got.push_back(hud_items_digest(r.items()));
    }
    {
        HudRig r;
        // 0x30 contains bit 0x10, so the drone in state 2 is caught in the red half of its blink.
        r.ctx.frame = 0x30;
        r.ctx.table[kHudDroneA].state = 2;
        r.ctx.table[kHudDroneA].position = HudRig::pt(105, 104, 14);
        r.attacker(6, int32_t(kHudDroneA) + 1);
        r.gunship(3, int32_t(kHudShipA));
        r.set(thudp::kHealth, 100);
        r.set(thudp::kLockCounter, 9);
        got.push_back(hud_items_digest(r.items()));
    }
    {
        HudRig r;
        // Four times -2.7 is -10.8, beyond half a turn, so the first reticle goes through the wrap
        // in this state.
        r.ctx.table[kHudTurret].rotation.z = Ps2Float::from_host(-2.7f);
        r.ctx.table[kHudTurret].rotation.y = Ps2Float::from_host(0.45f);
        r.ctx.table[kHudShipB].position = HudRig::pt(-40, 220, 80);
        r.gunship(2, int32_t(kHudShipB));
        r.set(thudp::kHealth, 37);
        r.set(thudp::kLockCounter, 26);
        got.push_back(hud_items_digest(r.items(1)));
    }
    const std::vector<uint64_t> pinned{0x47ac7dcefaeeaeb5, 0x8f20bef87d774040, 0x9f32a91b37d89caa};
    EXPECT_EQ(got, pinned);
}

}  // namespace
}  // namespace qz::game
