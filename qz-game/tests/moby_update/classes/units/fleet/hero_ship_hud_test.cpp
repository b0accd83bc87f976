// The fleet ship's HUD hook: a short block; the hook row and the layers;
// the health bar; the classes that are counted, ringed and blipped; the
// lock settling in 100 ticks; Right cycling the lock; no missiles, no lock;
// the window lost for 61 ticks; the arrow to the nearest turret and its
// blink step (none when the nose points at it); the missile columns; the
// warning texts; a headless flight, pinned.
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship_hud.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hud/ship_hud_items.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace fhp = fleet_ship_pvar;
namespace fhh = creature_host;

// Row 0 is the hero and row 1 the ship, so targets start at row 2. The block stores a locked row
// plus one, which leaves 0 free to mean no lock: a lock on row 2 reads back as 3.
constexpr uint64_t kFleetHudShip = 1;
constexpr uint64_t kFleetHudA = 2, kFleetHudB = 3, kFleetHudC = 4;
// The ship's own pictures are numbered from this base: 140 and 141 for the health bar, 142 for a
// blip. A non-zero base shows that the hook adds it, and keeps these apart from the fixed textures
// such as 46, 17, 18 and 8.
constexpr int32_t kFleetHudBase = 100;
// The lock marker's texture, a fixed number that does not move with the picture base. One marker
// is four quads.
constexpr uint64_t kFleetHudMarker = 46;

// The ship at (100, 100, 20) with the hero's view along +x, the aim point
// mid-screen, 10 of 20 missiles, health 255 of 256 shown in full; classes
// 347, 388, 1003, 1284, 777 and the unmarked 389, 396, 399, 1332, 1338
// lockable (kind 5).
struct FleetHudRig : test::UnitArena {
    // Builds eight rows: hero, ship and six spares that stay class 0 until target() fills them.
    // Tests then change one thing at a time from this quiet state, in which the hook draws the
    // bar, the missile icons and the crosshair.
    FleetHudRig() : UnitArena(8) {
        game().current_level = 17;
        hero_at(100, 100, 20);
        moby(0).class_id = 0;
        MobyRecord& s = moby(kFleetHudShip);
        s.class_id = 1379;
        s.state = 4;
        s.activation_distance = 255;
        place(kFleetHudShip, 100, 100, 20);
        // The block must have its full length before the set_ helpers write into it, and before
        // the hook will draw.
        s.pvars.assign(fhp::kBlock, 0);
        set_i(fhp::kAimX, 256);
        set_i(fhp::kAimY, 208);
        set_i(fhp::kPictureBase, kFleetHudBase);
        // Same value the hook leaves after dropping a lock; a zero would read as class 0.
        set_i(fhp::kLockClass, -1);
        // Equal to the health set below, so the bar is at rest and does not creep during tests
        // about other things.
        set_f(fhp::kShownHealth, 255.0f);
        game().hud_projection_factor = fhh::w(0.6f);
        ShipStatus& st = game().ship_status;
        st.active = 1;
        st.ship_row = kFleetHudShip;
        st.health = 255.0f;
        st.health_max = 256.0f;
        // The first byte is the missiles left: tests set it to 0 to rule out a lock, and it
        // decides how many icons are bright.
        st.bytes = {10, 20, 20, 3, 3, 1, 0, 0};
        // The kind-5 template is what gets an otherwise unknown class such as 777 a blip. The
        // unmarked classes have it too, so their missing blip can't be put down to a missing
        // template.
        for (const uint16_t cls : {347, 388, 1003, 1284, 777, 389, 396, 399, 1332, 1338}) {
            MobySpawnTemplate t;
            t.kind_word = 5;
            level.level.classes->templates[cls] = t;
        }
        for (uint64_t r = 2; r < 8; ++r) moby(r).class_id = 0;
    }
    // Signed values go through the block as raw 32-bit words, so -1 comes back as -1 and not as a
    // large unsigned number.
    int32_t iv(uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kFleetHudShip, at)); }
    float fv(uint64_t at) { return pvar_read_word(ctx.table, kFleetHudShip, at).to_host(); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kFleetHudShip, at, std::bit_cast<uint32_t>(v)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kFleetHudShip, at, fhh::w(v)); }
    // A moby of the class at the point, lockable (flag 0x1000, target byte
    // 1), drawn last frame when `seen`.
    void target(uint64_t row, uint16_t cls, float x, float y, float z, bool seen = true) {
        MobyRecord& m = moby(row);
        m.class_id = cls;
        m.state = 1;
        m.flags = moby_flag::kCollected;
        m.target_active = 1;
        m.always_active = seen ? 1 : 0;
        m.activation_distance = 255;
        place(row, x, y, z);
    }
    // Runs one tick: empties the lists, calls the hook, then advances the frame, so the first call
    // draws at tick 0. The quads come back by value, and a result kept by a test survives the next
    // call, which clears the list.
    std::vector<HudQuad> hud() {
        game().hud_quads.clear();
        game().hud_asks.texts.clear();
        fleet_hero_ship_hud_hook(ctx, kFleetHudShip);
        ++ctx.frame;
        return game().hud_quads;
    }
    void huds(int n) {
        for (int k = 0; k < n; ++k) hud();
    }
};

// Matches the whole colour word. The top byte is alpha and the lowest is red, so 0x600000ff is a
// half-strength red and the same red with another alpha is not counted.
size_t fleet_hud_colours(const std::vector<HudQuad>& q, uint32_t colour) {
    size_t n = 0;
    for (const HudQuad& h : q) n += h.colour == colour;
    return n;
}

size_t fleet_hud_textures(const std::vector<HudQuad>& q, uint64_t texture) {
    size_t n = 0;
    for (const HudQuad& h : q) n += h.texture == texture;
    return n;
}

// The pointer arrow: one flat triangle in green with its own alpha.
size_t fleet_hud_arrows(const std::vector<HudQuad>& q) {
    // The mask drops the alpha byte, which changes with the blink; texture 0 keeps textured quads
    // out of the count.
    size_t n = 0;
    for (const HudQuad& h : q) n += h.texture == 0 && (h.colour & 0xFFFFFFu) == 0x008000u;
    return n;
}

TEST(FleetShipHud, AShortBlockDrawsAndChangesNothing) {
    FleetHudRig r;
    // A target on the nose, so that a hook which did run would have something to lock on and write
    // down.
    r.target(kFleetHudA, 1003, 150, 100, 20);
    // One byte short is the tightest case for the length check.
    r.moby(kFleetHudShip).pvars.resize(fhp::kBlock - 1);
    const std::vector<uint8_t> before = r.moby(kFleetHudShip).pvars;
    EXPECT_TRUE(r.hud().empty());
    EXPECT_EQ(r.moby(kFleetHudShip).pvars, before);
}

TEST(FleetShipHud, RunsAsTheFrameHookOfItsRecordWithTheThirdItemOnInLayerOne) {
    FleetHudRig r;
    r.target(kFleetHudA, 1003, 150, 100, 20);
    LevelUnitHooks hooks;
    // Goes through the level's hook dispatch with 592 instead of calling the hook directly as
    // hud() does, so this covers the registration as well.
    unit_frame_hooks_with(hooks, r.ctx, 592, kFleetHudShip);
    const std::vector<HudQuad>& q = r.game().hud_quads;
    // The bar's two pictures, two rings, the blip, the locking marker,
    // twenty icons and the crosshair.
    ASSERT_EQ(q.size(), 2u + 2u * 28u + 1u + 4u + 20u * 23u + 3u);
    EXPECT_EQ(r.iv(fhp::kLockTarget), int32_t(kFleetHudA) + 1);
    EXPECT_EQ(r.iv(fhp::kTargetsLeft), 1);
    // The bar's two quads come first in mode 0, and the other 524 follow in mode 1. Drawing
    // anything ahead of the bar would break this and the other tests that index quads by position.
    for (size_t k = 0; k < q.size(); ++k) EXPECT_EQ(q[k].mode, k < 2 ? 0 : 1) << k;
}

TEST(FleetShipHud, TheHealthBarFollowsByAtMostOneAPointATick) {
    struct Case {
        float health, top, shown, after;
        int32_t bar;
    };
    // The shown value moves by a fifth of the gap, at most 1 a tick: 99 toward 100 gives 99.2, 10
    // toward 0 gives 9. The bar lengths fit 2 + 251 * after / top, cut to a whole number and held
    // within 2 to 253: 9 of 256 gives 10.8, so 10. A top of 0 gives the shortest bar and no
    // division result.
    const Case cases[] = {
        {255, 256, 255, 255, 252}, {0, 256, 0, 0, 2},      {255, 256, 0, 1, 2},   {0, 256, 10, 9, 10},
        {100, 256, 99, 99.2f, 99}, {-5, 256, 0, -1, 2},    {300, 256, 300, 300, 253}, {5, 0, 5, 5, 2},
        {0, 0, 0, 0, 2},           {256, 256, 255.5f, 255.6f, 252},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        FleetHudRig r;
        r.game().ship_status.health = c.health;
        r.game().ship_status.health_max = c.top;
        r.set_f(fhp::kShownHealth, c.shown);
        const std::vector<HudQuad> q = r.hud();
        EXPECT_FLOAT_EQ(r.fv(fhp::kShownHealth), c.after);
        EXPECT_EQ(r.iv(fhp::kBarLength), c.bar);
        ASSERT_GE(q.size(), 2u);
        // The first quad carries the bar length as its level; the second is a fixed 128 by 128
        // picture whose place does not depend on the health.
        EXPECT_EQ(q[0].kind, ship_hud_kind::kLevelled);
        EXPECT_EQ(q[0].level, c.bar);
        EXPECT_EQ(q[0].texture, uint64_t(kFleetHudBase + 40));
        EXPECT_EQ(q[1].kind, ship_hud_kind::kSprite);
        EXPECT_EQ(q[1].texture, uint64_t(kFleetHudBase + 41));
        EXPECT_EQ(q[1].colour, 0x70808080u);
        EXPECT_EQ(q[1].corners[0], (std::array<float, 2>{368, 272}));
        EXPECT_EQ(q[1].corners[3], (std::array<float, 2>{496, 400}));
        EXPECT_EQ(q[1].uv[3], (std::array<float, 2>{128, 128}));
    }
}

TEST(FleetShipHud, ClassesCountedRingedAndBlipped) {
    struct Case {
        uint16_t cls;
        uint8_t state;
        uint16_t flags;
        bool seen;
        int32_t counted;
        size_t blips;
        uint32_t blip_colour;
        uint32_t ring_colour;
        size_t rings;
    };
    // A ring colour of 0 means the rings are not checked, while a colour with 0 rings asserts that
    // none are drawn. Rows in pairs isolate one input: 347 seen or not changes the rings but not
    // the count or blip, 111 with flag 1 loses both blip and rings, and 1215 shows up in state 2
    // but not in state 1.
    const Case cases[] = {
        {347, 1, 0x1000, true, 1, 1, 0x70808080u, 0x400000ffu, 2},
        {347, 1, 0x1000, false, 1, 1, 0x70808080u, 0x400000ffu, 0},
        {388, 1, 0x1000, true, 1, 1, 0x70808080u, 0, 0},
        {1003, 1, 0x1000, true, 1, 1, 0x70808080u, 0x500000ffu, 2},
        {1284, 1, 0x1000, false, 1, 1, 0x70808080u, 0x500000ffu, 0},
        {401, 1, 0, true, 0, 1, 0x70808080u, 0x500000ffu, 2},
        {82, 1, 0, true, 0, 1, 0x70004080u, 0, 0},
        {83, 1, 0, true, 0, 1, 0x70007080u, 0, 0},
        {111, 1, 0, true, 0, 1, 0x70808080u, 0xff00ff00u, 1},
        {111, 1, 1, true, 0, 0, 0, 0xff00ff00u, 0},
        {1214, 1, 0, false, 0, 1, 0x70808080u, 0xff00ff00u, 0},
        {1215, 1, 0, true, 0, 0, 0, 0xff00ff00u, 0},
        {1215, 2, 0, true, 0, 1, 0x70808080u, 0xff00ff00u, 1},
        {1218, 1, 0, true, 0, 1, 0x70808080u, 0, 0},
        {228, 1, 0, true, 0, 1, 0x70808080u, 0, 0},
        {777, 1, 0, true, 0, 1, 0x70808080u, 0, 0},  // any other class with a kind-5 template
        {778, 1, 0, true, 0, 0, 0, 0, 0},            // without one
        {390, 1, 0, true, 0, 0, 0, 0, 0},
        {1335, 1, 0, true, 0, 0, 0, 0, 0},
        {389, 1, 0, true, 0, 0, 0, 0, 0},  // unmarked even with a kind-5 template
        {396, 1, 0, true, 0, 0, 0, 0, 0},
        {399, 1, 0, true, 0, 0, 0, 0, 0},
        {1332, 1, 0, true, 0, 0, 0, 0, 0},
        {1338, 1, 0, true, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls << " state " << int(c.state) << " seen " << c.seen);
        FleetHudRig r;
        r.game().ship_status.bytes[0] = 0;  // no lock marker in the way
        MobyRecord& m = r.moby(kFleetHudA);
        m.class_id = c.cls;
        m.state = c.state;
        m.flags = c.flags;
        m.always_active = c.seen ? 1 : 0;
        m.activation_distance = 255;
        // 50 ahead on the nose; a turret 4 lower, its rings raised by 4.
        r.place(kFleetHudA, 150, 100, c.cls == 347 ? 16 : 20);
        // One tick on a fresh rig per case, so no lock or timer from an earlier class can leak in.
        const std::vector<HudQuad> q = r.hud();
        EXPECT_EQ(r.iv(fhp::kTargetsLeft), c.counted);
        EXPECT_EQ(fleet_hud_textures(q, kFleetHudBase + 42), c.blips);
        for (const HudQuad& h : q) {
            if (h.texture == kFleetHudBase + 42) {
                EXPECT_EQ(h.colour, c.blip_colour);
            }
        }
        if (c.ring_colour != 0) {
            // A ring is 28 quads of one colour, so two rings make 56.
            EXPECT_EQ(fleet_hud_colours(q, c.ring_colour), c.rings * 28u);
        }
        // A turret out of view is pointed at instead.
        EXPECT_EQ(fleet_hud_arrows(q), c.cls == 347 && !c.seen ? 1u : 0u);
    }
}

TEST(FleetShipHud, TheTurretRingsSitFourUnitsAboveItsCentre) {
    FleetHudRig r;
    r.target(kFleetHudA, 347, 150, 100, 16);
    const std::vector<HudQuad> q = r.hud();
    HudPoint at;
    // The expected centre comes from the projection function itself, at z 20 for a turret placed
    // at 16. The test thus pins the raise of 4 and the ring's shape, not the projection.
    world_to_hud_point(at, r.ctx, hv::Vec3{150.0f, 100.0f, 20.0f}, 0);
    ASSERT_NE(at.visible, 0);
    // At tick 0 the ring angle is 0: the first ring's first triangle starts
    // at the table's (-12, -3) scaled by 2 about that point.
    size_t rings = 0;
    for (const HudQuad& h : q) {
        if (h.colour != 0x400000ffu) continue;
        // Counts every ring quad but checks the corners of the first alone, as the order of the
        // triangles within a ring is fixed by the table.
        if (rings++ != 0) continue;
        EXPECT_NEAR(h.corners[0][0], static_cast<float>(at.x) - 24.0f, 0.001f);
        EXPECT_NEAR(h.corners[0][1], static_cast<float>(at.y) - 6.0f, 0.001f);
    }
    EXPECT_EQ(rings, 2u * 28u);
}

// Follows one lock by its timer, which starts at 600 on the tick the target is picked and falls by
// one a tick. The missiles get the target when it reaches 500, so kLockTarget and kMissileTarget
// differ for the first 100 ticks.
TEST(FleetShipHud, ALockTakesOneHundredTicksBeforeTheMissilesFollowIt) {
    FleetHudRig r;
    r.target(kFleetHudA, 1003, 150, 100, 20);
    std::vector<HudQuad> q = r.hud();
    EXPECT_EQ(r.iv(fhp::kLockTarget), int32_t(kFleetHudA) + 1);
    EXPECT_EQ(r.iv(fhp::kLockClass), 1003);
    EXPECT_EQ(r.iv(fhp::kLockTimer), 600);
    EXPECT_EQ(r.iv(fhp::kMissileTarget), 0);
    // Locking in: scale 6, alpha 0.
    ASSERT_EQ(fleet_hud_textures(q, kFleetHudMarker), 4u);
    for (const HudQuad& h : q) {
        if (h.texture == kFleetHudMarker) {
            EXPECT_EQ(h.colour, 0x0000ff00u);
        }
    }
    // 49 ticks take the timer from 600 to 551, and the kept tick after them to 550, halfway
    // through the settling. The marker already has alpha 0x60 there, the same as once settled.
    r.huds(49);
    q = r.hud();  // timer 550: c 0.5, alpha 96
    EXPECT_EQ(r.iv(fhp::kLockTimer), 550);
    EXPECT_EQ(fleet_hud_colours(q, 0x6000ff00u), 4u);
    // From 550 to 502, then 501 on the kept tick: the last one without a missile target. This pins
    // the limit from both sides.
    r.huds(48);
    q = r.hud();
    EXPECT_EQ(r.iv(fhp::kLockTimer), 501);
    EXPECT_EQ(r.iv(fhp::kMissileTarget), 0);
    q = r.hud();
    EXPECT_EQ(r.iv(fhp::kLockTimer), 500);
    EXPECT_EQ(r.iv(fhp::kMissileTarget), int32_t(kFleetHudA) + 1);
    // Settled: size 1 at the target (mid-screen); 500 / 20 is odd: red.
    size_t marks = 0;
    for (const HudQuad& h : q) {
        if (h.texture != kFleetHudMarker) continue;
        ++marks;
        EXPECT_EQ(h.colour, 0x600000ffu);
        // The marker's four quads share their last corner, which lies on the target itself.
        EXPECT_EQ(h.corners[3], (std::array<float, 2>{256, 208}));
    }
    EXPECT_EQ(marks, 4u);
    // From 500 to 481, then 480 on the kept tick; 480 / 20 is 24, the first even step after the
    // red one.
    r.huds(19);
    q = r.hud();  // 480 / 20 even: yellow
    EXPECT_EQ(r.iv(fhp::kLockTimer), 480);
    EXPECT_EQ(fleet_hud_colours(q, 0x6000ffffu), 4u);
}

TEST(FleetShipHud, ATieGoesToTheEarlierMobyOfTheUpdateOrder) {
    FleetHudRig r;
    // Mirror images about the line of sight, 16 pixels to either side.
    r.game().hud_projection_factor = fhh::w(0.5f);
    // Both offsets are exact in binary (1.5625 / 50 is 1/32), so rounding can't make one side
    // nearer and the tie is a real one.
    r.target(kFleetHudA, 1003, 150, 101.5625f, 20);
    r.target(kFleetHudB, 1003, 150, 98.4375f, 20);
    // Taken from the scheduler's own order and not assumed to follow the row numbers, so the
    // expectation holds if that order changes.
    const std::vector<uint64_t> order = moby_update_order(r.ctx.table, r.ctx.view_position, r.game().groups).order;
    uint64_t first = 0;
    for (const uint64_t m : order) {
        if (m == kFleetHudA || m == kFleetHudB) {
            first = m;
            break;
        }
    }
    ASSERT_NE(first, 0u);
    r.hud();
    EXPECT_EQ(r.iv(fhp::kLockTarget), int32_t(first) + 1);
}

// With no target in the rig the timer still runs down, so a preset 100 shows the mode's effect
// alone: 99 after a tick in modes 0 and 2, still 100 in 3 and 4.
TEST(FleetShipHud, TheLockTimerHoldsInModesThreeAndFour) {
    for (const uint32_t mode : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(mode);
        FleetHudRig r;
        r.game().flow_mode = mode;
        r.set_i(fhp::kLockTimer, 100);
        r.hud();
        EXPECT_EQ(r.iv(fhp::kLockTimer), mode == 3 || mode == 4 ? 100 : 99);
    }
    // A timer already at 0 stays there and does not go negative.
    FleetHudRig r;
    r.hud();
    EXPECT_EQ(r.iv(fhp::kLockTimer), 0);
}

TEST(FleetShipHud, RightMovesTheLockToTheNextCandidateOrToNone) {
    {
        FleetHudRig r;
        r.target(kFleetHudA, 1003, 150, 100, 20);
        r.target(kFleetHudB, 1003, 150, 102, 20);
        // 110 ticks leave the timer at 491, past the settling, so the press below has a finished
        // lock to undo.
        r.huds(110);
        ASSERT_EQ(r.iv(fhp::kLockTarget), int32_t(kFleetHudA) + 1);
        ASSERT_EQ(r.iv(fhp::kMissileTarget), int32_t(kFleetHudA) + 1);
        // The press lasts for a single hud() and is cleared by hand below, since the rig has no
        // pad update to do it.
        r.ctx.hero.input.pad.pressed = 0x2000;
        r.hud();
        EXPECT_EQ(r.iv(fhp::kLockTarget), int32_t(kFleetHudB) + 1);
        // The new target must settle from the start: the timer is back at 600 and the missiles
        // lose the old target in the same tick.
        EXPECT_EQ(r.iv(fhp::kLockTimer), 600);
        EXPECT_EQ(r.iv(fhp::kMissileTarget), 0);
        r.ctx.hero.input.pad.pressed = 0;
        r.hud();
        EXPECT_EQ(r.iv(fhp::kLockTarget), int32_t(kFleetHudB) + 1);  // held against the nearer one
    }
    FleetHudRig r;
    r.target(kFleetHudA, 1003, 150, 100, 20);
    r.hud();
    r.ctx.hero.input.pad.pressed = 0x2000;
    r.hud();
    // With no other candidate the press ends in no lock at all. The choice lasts for that tick;
    // the next one without a press picks the same moby again.
    EXPECT_EQ(r.iv(fhp::kLockTarget), 0);
    EXPECT_EQ(r.iv(fhp::kLockClass), -1);
    r.ctx.hero.input.pad.pressed = 0;
    r.hud();
    EXPECT_EQ(r.iv(fhp::kLockTarget), int32_t(kFleetHudA) + 1);
}

TEST(FleetShipHud, NoMissilesNoLock) {
    FleetHudRig r;
    r.target(kFleetHudA, 1003, 150, 100, 20);
    r.huds(120);
    ASSERT_EQ(r.iv(fhp::kMissileTarget), int32_t(kFleetHudA) + 1);
    // The target stays on the nose and the lock is settled, so the empty missile count is the one
    // reason left to drop it. Target, missile target, class and marker all go in that same tick.
    r.game().ship_status.bytes[0] = 0;
    const std::vector<HudQuad> q = r.hud();
    EXPECT_EQ(r.iv(fhp::kLockTarget), 0);
    EXPECT_EQ(r.iv(fhp::kMissileTarget), 0);
    EXPECT_EQ(r.iv(fhp::kLockClass), -1);
    EXPECT_EQ(fleet_hud_textures(q, kFleetHudMarker), 0u);
    // Further ticks make sure the lock isn't picked up again while the count is 0.
    r.huds(3);
    EXPECT_EQ(r.iv(fhp::kLockTarget), 0);
}

TEST(FleetShipHud, ALockOutOfTheWindowGoesAfterSixtyOneTicks) {
    {
        // Still locking in: dropped at once.
        FleetHudRig r;
        r.target(kFleetHudA, 1003, 150, 100, 20);
        // After ten ticks the timer is at 591, well short of the settled 500, so there is no grace
        // period yet.
        r.huds(10);
        r.place(kFleetHudA, 150, 80, 20);
        r.hud();
        EXPECT_EQ(r.iv(fhp::kLockTarget), 0);
        EXPECT_EQ(r.iv(fhp::kLockClass), -1);
    }
    FleetHudRig r;
    r.target(kFleetHudA, 1003, 150, 100, 20);
    // 110 ticks settle the lock first, as the grace of 60 ticks is given to settled locks.
    r.huds(110);
    r.place(kFleetHudA, 150, 80, 20);  // on screen, far off the aim point
    r.huds(60);
    EXPECT_EQ(r.iv(fhp::kLockTarget), int32_t(kFleetHudA) + 1);
    EXPECT_EQ(r.iv(fhp::kOutOfWindow), 60);
    // The 61st tick outside drops the lock. It takes the missile target along, so missiles can't
    // go on following a moby that is no longer locked.
    r.hud();
    EXPECT_EQ(r.iv(fhp::kLockTarget), 0);
    EXPECT_EQ(r.iv(fhp::kMissileTarget), 0);
    // Back on the nose it is picked at once, and the count of ticks outside starts again from 0.
    r.place(kFleetHudA, 150, 100, 20);
    r.hud();
    EXPECT_EQ(r.iv(fhp::kLockTarget), int32_t(kFleetHudA) + 1);
    EXPECT_EQ(r.iv(fhp::kOutOfWindow), 0);
}

// The blink step as written: the yaw and pitch errors toward the turret,
// the step 0.1 / (|error| / pi), none for no error.
float fleet_hud_model_phase(float phase, float dx, float dy, float dz, float yaw, float pitch) {
    // Brings an angle back by one turn at most, taking pi off twice. A result several turns out
    // therefore stays out of range, and a NaN passes through as NaN.
    const auto wrap = [](float a) {
        if (a >= 3.1415927f || a != a) return (a - 3.1415927f) - 3.1415927f;
        if (a < -3.1415927f) return (a + 3.1415927f) + 3.1415927f;
        return a;
    };
    const float h = wrap(std::atan2(dy, dx) - yaw);
    // Pitch is negative toward a target above. For one 50 ahead and 20 up the angle is -0.38; with
    // the nose at -0.3 the error is -0.08.
    const float e = wrap(-std::atan2(dz, std::sqrt(dx * dx + dy * dy)) - pitch);
    const float root = std::sqrt(std::fabs(e * e + h * h));
    // The smaller the error, the larger the step: an error of 0.5 moves the phase by 0.1 / (0.5 /
    // pi) = 0.628, from 0.5 to 1.128. At zero error the division would give infinity, and the
    // stored phase would carry it on into later ticks, so the step is left out.
    return root == 0.0f ? phase : wrap(phase + 0.1f / (root / 3.1415927f));
}

TEST(FleetShipHud, TheArrowBlinksFasterOnTheNoseAndSkipsTheStepRightOnIt) {
    struct Case {
        float x, y, z, yaw, pitch;
    };
    const Case cases[] = {
        {150, 100, 20, 0, 0},       // straight ahead: no step, the phase stays finite
        {150, 100, 20, 0.5f, 0},    {150, 130, 20, 0, 0}, {100, 150, 20, 0, 0},
        {150, 100, 40, 0, -0.3f},   {60, 100, 20, 0, 0},  {150, 100.001f, 20, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z << " " << c.yaw);
        FleetHudRig r;
        r.set_f(fhp::kArrowPhase, 0.5f);
        r.set_f(fhp::kYaw, c.yaw);
        r.set_f(fhp::kPitch, c.pitch);
        // Placed as not seen, because a turret in view would suppress the arrow.
        r.target(kFleetHudA, 347, c.x, c.y, c.z, false);
        const std::vector<HudQuad> q = r.hud();
        // The case 0.001 off the nose gives a step of some 15,700 radians, of which the wrap takes
        // off one turn. Neighbouring floats there are about 0.001 apart, so within the tolerance
        // of 2e-5 the model has to match exactly: keep its order of operations.
        const float want = fleet_hud_model_phase(0.5f, c.x - 100, c.y - 100, c.z - 20, c.yaw, c.pitch);
        EXPECT_NEAR(r.fv(fhp::kArrowPhase), want, 2e-5f);
        ASSERT_TRUE(std::isfinite(r.fv(fhp::kArrowPhase)));
        ASSERT_EQ(fleet_hud_arrows(q), 1u);
        for (const HudQuad& h : q) {
            if (h.texture == 0 && (h.colour & 0xFFFFFFu) == 0x008000u) {
                // The alpha follows the sine of the phase after the step, between 21 and 127. The
                // straight-ahead case keeps phase 0.5: (0.479 + 1.4) * 53 is 99.6, cut to 99.
                EXPECT_EQ(h.colour >> 24, uint32_t((std::sin(r.fv(fhp::kArrowPhase)) + 1.4f) * 53.0f));
            }
        }
    }
}

TEST(FleetShipHud, TheArrowPointsAtTheNearestTurretOnlyWhileNoneIsInView) {
    // The nearer turret to the left (+y) of a view along +x: the arrow at
    // the screen's left edge, 160 pixels from the centre.
    FleetHudRig r;
    // This one is 200 away and the other 250 on the opposite side, so an arrow toward the wrong
    // turret would land at the right edge.
    r.target(kFleetHudA, 347, 100, 300, 20, false);
    r.target(kFleetHudB, 347, 100, -150, 20, false);
    std::vector<HudQuad> q = r.hud();
    ASSERT_EQ(fleet_hud_arrows(q), 1u);
    EXPECT_EQ(r.iv(fhp::kTargetsLeft), 2);
    for (const HudQuad& h : q) {
        if (h.texture != 0 || (h.colour & 0xFFFFFFu) != 0x008000u) continue;
        // The triangle's centre is compared and not its corners, which turn with the direction;
        // the 12 pixels leave room for its shape.
        const float cx = (h.corners[0][0] + h.corners[1][0] + h.corners[2][0]) / 3.0f;
        const float cy = (h.corners[0][1] + h.corners[1][1] + h.corners[2][1]) / 3.0f;
        EXPECT_NEAR(cx, 256.0f - 160.0f, 12.0f);
        EXPECT_NEAR(cy, 208.0f, 12.0f);
    }
    r.moby(kFleetHudB).always_active = 1;  // one in view, even off screen
    q = r.hud();
    EXPECT_EQ(fleet_hud_arrows(q), 0u);
}

TEST(FleetShipHud, TwentyMissilesFormColumnsOfElevenAndNine) {
    FleetHudRig r;
    const std::vector<HudQuad> q = r.hud();
    // No targets here, so the quads are the bar's 2, then 23 for each of 20 icons, then the
    // crosshair's 3: 465 in all.
    ASSERT_EQ(q.size(), 2u + 20u * 23u + 3u);
    for (size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const HudQuad& first = q[2 + i * 23];
        // Icons 0 to 10 fill the first column and 11 to 19 the second, 18 pixels apart: icon 10
        // sits at y 244 and icon 11 starts again at 64.
        const float x = i < 11 ? 24.0f : 54.0f;
        const float y = 64.0f + 18.0f * static_cast<float>(i < 11 ? i : i - 11);
        EXPECT_EQ(first.corners[0], (std::array<float, 2>{x - 16, y - 7}));
        // The first ten are bright for the ten missiles left; the other ten show empty places in a
        // dimmer green.
        EXPECT_EQ(first.colour, i < 10 ? 0x50008f00u : 0x20004f00u);
    }
    // The crosshair comes after the last icon, at index 462. Its corners are given around the aim
    // point (256, 208): 20 left and 20 down for the first quad, 5 right and 5 up for the last.
    const size_t c = 2 + 20 * 23;
    EXPECT_EQ(q[c].texture, 17u);
    EXPECT_EQ(q[c].corners[0], (std::array<float, 2>{236, 228}));
    EXPECT_EQ(q[c + 1].texture, 18u);
    EXPECT_EQ(q[c + 2].texture, 8u);
    EXPECT_EQ(q[c + 2].corners[3], (std::array<float, 2>{261, 203}));
    EXPECT_EQ(q[c + 2].uv[3], (std::array<float, 2>{31, 31}));
    EXPECT_EQ(q[c + 2].colour, 0xff20ff20u);
}

TEST(FleetShipHud, TheWarningTexts) {
    struct Case {
        float health;
        uint64_t tick;
        uint8_t state;
        std::vector<int32_t> ys;
    };
    // The low-health text shows at 25 of 256 but not at 26, and in the second half of a 180-tick
    // cycle: on at 90 and 179, off at 0 and 180. The state 8 text ignores both health and tick;
    // with both due, the low-health one is asked for first.
    const Case cases[] = {
        {25, 90, 4, {390}}, {25, 179, 4, {390}}, {25, 180, 4, {}},       {25, 0, 4, {}},
        {26, 90, 4, {}},    {255, 0, 8, {200}},  {25, 90, 8, {390, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << " " << c.tick << " " << int(c.state));
        FleetHudRig r;
        // The hook finds its texts in this table by number, so both entries must be there for the
        // letters to come back in the requests.
        auto table = std::make_shared<TextTable>();
        table->push_back({{'L', 'O', 'W'}, 21097, 0});
        table->push_back({{'E', 'N', 'D'}, 21054, 0});
        r.game().text_table = table;
        r.game().ship_status.health = c.health;
        // The shown value is set along with the health, so the bar's lag has no part in the
        // result.
        r.set_f(fhp::kShownHealth, c.health);
        r.moby(kFleetHudShip).state = c.state;
        r.ctx.frame = c.tick;
        r.game().hud_asks.texts.clear();
        fleet_hero_ship_hud_hook(r.ctx, kFleetHudShip);
        const std::vector<HudTextRequest>& t = r.game().hud_asks.texts;
        ASSERT_EQ(t.size(), c.ys.size());
        for (size_t k = 0; k < t.size(); ++k) {
            // The height tells the two texts apart: 390 is the low-health one, 200 the state 8
            // one.
            const bool low = c.ys[k] == 390;
            EXPECT_EQ(t[k].text, low ? (std::vector<uint8_t>{'L', 'O', 'W'}) : (std::vector<uint8_t>{'E', 'N', 'D'}));
            EXPECT_EQ(t[k].x, 256);
            EXPECT_EQ(t[k].y, c.ys[k]);
            EXPECT_EQ(t[k].colour, low ? 0x80000080u : 0x80005080u);
            EXPECT_EQ(t[k].max_chars, 100u);
            EXPECT_EQ(t[k].no_centring, 0);
            EXPECT_EQ(t[k].font, 1);
        }
    }
}

// ---- Headless --------------------------------------------------------------------------------

// A flight along +x past four turrets (one of them shot down on the way), a
// 1003 target weaving near the nose and the aim point after it, a class-82
// marker; the view turning a little, Right now and then, missiles spent and health falling, the
// mission-over state at the end.
struct FleetHudRun {
    FleetHudRig rig;
    uint64_t tick = 0;
    std::vector<HudQuad> last;
    // Ticks with a lock, with a missile target and with an arrow. They take no part in the digest;
    // the test reads them to see that the flight reached these paths.
    int locked_ticks = 0, settled_ticks = 0, arrow_ticks = 0;
};

std::unique_ptr<FleetHudRun> fleet_hud_run_build() {
    auto run = std::make_unique<FleetHudRun>();
    FleetHudRig& r = run->rig;
    r.target(kFleetHudA, 1003, 150, 100, 20);
    r.target(kFleetHudB, 347, 160, 110, 22);
    r.target(kFleetHudC, 347, 220, 80, 18, false);
    r.target(5, 347, 300, 130, 25, false);
    r.target(6, 347, 60, 100, 20, false);
    // Filled by hand and not by target(), so it gets neither the lockable flag nor the target
    // byte: it is there for its blip.
    MobyRecord& dot = r.moby(7);
    dot.class_id = 82;
    dot.activation_distance = 255;
    r.place(7, 120, 120, 20);
    return run;
}

// Sets up all inputs of the tick, then calls the hook, then counts. It runs on the run's own tick
// counter and ignores the argument, so a repeat must start from a freshly built run. Nothing here
// is random, which is what makes the digests repeatable.
void fleet_hud_run_tick(std::unique_ptr<FleetHudRun>& run, uint64_t) {
    FleetHudRig& r = run->rig;
    const float t = static_cast<float>(run->tick);
    // Half a unit a tick: from x 100 to 249.5 over 300 ticks, past the turrets at 160 and 220 but
    // not the one at 300.
    const float x = 100.0f + 0.5f * t;
    r.hero_at(x, 100, 20);
    r.place(kFleetHudShip, x, 100, 20);
    r.set_f(fhp::kYaw, 0.2f * std::sin(t / 40));
    r.set_f(fhp::kPitch, 0.1f * std::cos(t / 30));
    r.ctx.hero.view_angles[2] = fhh::w(0.2f * std::sin(t / 40));
    r.place(kFleetHudA, x + 50, 100 + 8 * std::sin(t / 23), 20 + 4 * std::cos(t / 17));
    // The turrets count as seen when they project on screen, except in the first 40 of every 120
    // ticks. Those gaps leave no turret in view, so the arrow gets its turn. The view must be
    // placed before this, as the projection uses it.
    for (uint64_t row = 3; row <= 6; ++row) {
        HudPoint at;
        world_to_hud_point(at, r.ctx, hv::point(r.moby(row).position), 0);
        r.moby(row).always_active = at.visible != 0 && (run->tick / 40) % 3 != 0 ? 1 : 0;
    }
    if (run->tick == 150) r.moby(kFleetHudB).state = 253;
    // The pilot keeps the aim point near the weaving target while he sees it.
    HudPoint aim;
    world_to_hud_point(aim, r.ctx, hv::point(r.moby(kFleetHudA).position), 0);
    // Runs from -3 to 3 and is added to x but taken from y, so the aim point is rarely dead on the
    // target.
    const int32_t wobble = static_cast<int32_t>(run->tick % 7) - 3;
    r.set_i(fhp::kAimX, aim.visible != 0 ? aim.x + wobble : 256);
    r.set_i(fhp::kAimY, aim.visible != 0 ? aim.y - wobble : 208);
    // Within the 300 ticks this presses once, at tick 199.
    r.ctx.hero.input.pad.pressed = run->tick % 200 == 199 ? 0x2000u : 0u;
    ShipStatus& st = r.game().ship_status;
    // Eight missiles go, at ticks 34, 69 and so on to 279, leaving 2; the count does not reach 0,
    // which would end the locks.
    if (run->tick % 35 == 34 && st.bytes[0] > 0) --st.bytes[0];
    // 0.8 a tick is under the bar's limit of 1, so the shown health can keep up; tick 299 ends at
    // 15.8.
    st.health = std::max(0.0f, 255.0f - 0.8f * t);
    r.moby(kFleetHudShip).state = run->tick >= 280 ? 8 : 4;
    r.set_i(fhp::kMissileCooldown, static_cast<int32_t>(run->tick % 9));
    run->last = r.hud();
    run->locked_ticks += r.iv(fhp::kLockTarget) != 0;
    run->settled_ticks += r.iv(fhp::kMissileTarget) != 0;
    run->arrow_ticks += fleet_hud_arrows(run->last) != 0;
    ++run->tick;
}

// Adds the quads field by field, so padding bytes can't make equal frames differ. Of the warning
// texts just their number goes in. Adding, dropping or reordering a field changes all pinned
// digests.
void fleet_hud_run_digest(Digest& d, const std::unique_ptr<FleetHudRun>& run) {
    for (const HudQuad& q : run->last) d.add(q.texture, q.corners, q.uv, q.colour, q.mode, q.kind, q.level);
    d.add(run->rig.moby(kFleetHudShip).pvars);
    const ShipStatus& st = run->rig.game().ship_status;
    d.add(st.active, st.ship_row, st.health, st.health_max, st.display_health, st.class_id, st.bytes);
    d.add(run->rig.game().hud_asks.texts.size());
}

// Belongs to the name and the 300 ticks used in the test below. A deliberate change to the rig,
// the flight or the digest's fields calls for new values here.
const test::GoldenDigests kFleetHudGoldens[] = {
    {"FleetShipHud", 300, 0x115d29cccb2b825f,
     {0xdd794ab3eb780237, 0x27615c1df1d91ae2, 0x86aa537424d76085, 0xa487e6140e8c4294, 0xed8c345d2f7e3251,
      0x6c7ec64090585d65}},
};

TEST(FleetShipHudHeadless, AFlightRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(fleet_hud_run_build, fleet_hud_run_tick, fleet_hud_run_digest, 300);
    // The second run starts from a new build, so state left over between runs or an uninitialised
    // value would show up as a difference even before the pinned values are compared.
    EXPECT_TRUE(test::same_digests(
        digests, test::run_headless(fleet_hud_run_build, fleet_hud_run_tick, fleet_hud_run_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kFleetHudGoldens, "FleetShipHud", digests));
    // A flight that stood still would also repeat perfectly; this makes sure most ticks differ
    // from one another.
    EXPECT_GT(test::distinct_digests(digests), 250u);
    // Flown once more by hand, since the headless runner hands back digests and not the run with
    // its counters.
    auto run = fleet_hud_run_build();
    for (uint64_t k = 0; k < 300; ++k) fleet_hud_run_tick(run, k);
    EXPECT_GT(run->locked_ticks, 100);
    EXPECT_GT(run->settled_ticks, 10);
    EXPECT_GT(run->arrow_ticks, 20);
}

}  // namespace
}  // namespace qz::game
