// The level-13 combat ship's HUD hook: a short block; the hook row; the
// frozen lock timer; the lock's life (acquiring for 75 frames, leaving the
// box then, the 61 lost frames later, the held lock against a nearer one,
// the button that drops it and skips its target, no missiles); ties in the
// search; the 45-degree arrow; a target exactly on the nose; the radar
// blips by class; the missile icons; the energy meter and the low-energy
// message; a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/rarovi/building.hpp"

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
#include "qz-game/tests/support/rarovi_arena.hpp"

namespace qz::game {
namespace {

namespace shp = ship_hud_pvar;
namespace shh = creature_host;

// The block stores a lock as row + 1, so this ship's target in row 2 reads back as 3 and 0 is left
// to mean no lock.
constexpr uint64_t kShipRow = 1;
constexpr uint64_t kShipA = 2, kShipB = 3, kShipC = 4;
constexpr int32_t kShipBase = 100;
// Colour words hold red in the low byte and alpha in the top one. An arrow's alpha pulses, so
// tests mask with 0xFFFFFF before comparing with this.
constexpr uint32_t kShipGreenArrowRgb = 0x008000u;

// The ship at (100, 100, 20) looking along +x with the hero's view, the
// crosshair mid-screen, 4 of 6 missiles, full energy; classes 1003 and 388
// lockable (kind 5).
struct ShipHudRig : test::RaroviArena {
    // The pvar block has to be sized and zeroed before the set_i and set_f calls, which write into
    // it. Whatever they leave out starts at 0: no lock, no completed lock, timer at 0.
    ShipHudRig() : RaroviArena(8) {
        game().current_level = 13;
        hero_at(100, 100, 20);
        moby(0).class_id = 0;
        MobyRecord& s = moby(kShipRow);
        s.class_id = 69;
        s.state = 4;
        s.activation_distance = 255;
        place(kShipRow, 100, 100, 20);
        s.pvars.assign(shp::kBlock, 0);
        set_i(shp::kCrosshairX, 256);
        set_i(shp::kCrosshairY, 208);
        set_i(shp::kTextureBase, kShipBase);
        set_i(shp::kLockDuration, 575);
        // No locked class is -1. The zero fill alone would read as class 0, so it is written out
        // here.
        set_i(shp::kLockedClass, -1);
        game().hud_projection_factor = shh::w(0.6f);
        ControlledMoby& c = game().controlled;
        c.hull = c.hull_max = shh::w(100.0f);
        // The first counter is the missiles left and the second the number of icons drawn, so 4
        // and 6 give four bright icons and two dim ones.
        c.counters = {4, 6, 0, 0, 0, 0, 0};
        // Equal to the hull, so the meter stands still unless a test changes one of the two.
        set_f(shp::kShownEnergy, 100.0f);
        for (const uint16_t cls : {uint16_t{1003}, uint16_t{388}}) {
            MobySpawnTemplate t;
            t.kind_word = 5;
            level.level.classes->templates[cls] = t;
        }
        // Rows 2 to 7 start with class 0, so a frame shows just the crosshair, icons and meter
        // until a test fills a row.
        for (uint64_t r = 2; r < 8; ++r) moby(r).class_id = 0;
    }
    // Pvar words are read as raw bits. The bit_cast keeps the sign, so a stored 0xFFFFFFFF comes
    // back as -1.
    int32_t iv(uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, kShipRow, at)); }
    float fv(uint64_t at) { return pvar_read_word(ctx.table, kShipRow, at).to_host(); }
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kShipRow, at, std::bit_cast<uint32_t>(v)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(ctx.table, kShipRow, at, shh::w(v)); }
    // A lockable target of the class at the point, shown on the last frame
    // when `seen`.
    void target(uint64_t row, uint16_t cls, float x, float y, float z, bool seen = true) {
        MobyRecord& m = moby(row);
        m.class_id = cls;
        m.state = 1;
        m.flags = moby_flag::kCollected;
        m.hero_candidate = 1;
        m.always_active = seen ? 1 : 0;
        m.activation_distance = 255;
        place(row, x, y, z);
    }
    // Runs one frame and returns a copy of its quads. Both lists are emptied first, so counts
    // taken from the result belong to this frame alone. The frame number goes up after the hook,
    // so the first call still sees the rig's starting frame.
    std::vector<HudQuad> hud() {
        game().hud_quads.clear();
        game().hud_asks.texts.clear();
        ship_hud_hook(ctx, kShipRow);
        ++ctx.frame;
        return game().hud_quads;
    }
    void huds(int n) {
        for (int k = 0; k < n; ++k) hud();
    }
};

// Compares the whole word, alpha included: the same hue at another alpha is not counted.
size_t ship_count_colour(const std::vector<HudQuad>& q, uint32_t colour) {
    size_t n = 0;
    for (const HudQuad& h : q) n += h.colour == colour;
    return n;
}

size_t ship_count_texture(const std::vector<HudQuad>& q, uint64_t texture) {
    size_t n = 0;
    for (const HudQuad& h : q) n += h.texture == texture;
    return n;
}

TEST(ShipHud, AShortBlockDrawsAndChangesNothing) {
    ShipHudRig r;
    r.target(kShipA, 1003, 150, 100, 20);
    // One byte short of a full block is the nearest size that must be refused. The target straight
    // ahead would give the hook something to draw and lock if it ran.
    r.moby(kShipRow).pvars.resize(shp::kBlock - 1);
    const std::vector<uint8_t> before = r.moby(kShipRow).pvars;
    EXPECT_TRUE(r.hud().empty());
    EXPECT_EQ(r.moby(kShipRow).pvars, before);
}

TEST(ShipHud, RunsAsTheFrameHookOfItsRecord) {
    ShipHudRig r;
    r.target(kShipA, 1003, 150, 100, 20);
    LevelUnitHooks hooks;
    unit_frame_hooks_with(hooks, r.ctx, 573, kShipRow);
    // Two reticles, the blip, the acquiring marker, six icons, the
    // crosshair and the meter.
    EXPECT_EQ(r.game().hud_quads.size(), 2u * 28u + 1u + 4u + 6u * 23u + 3u + 2u);
    EXPECT_EQ(r.iv(shp::kLocked), int32_t(kShipA) + 1);
    EXPECT_EQ(r.iv(shp::kDrawnTargets), 1);
}

TEST(ShipHud, PendingFlowModesThreeAndFourFreezeTheLockTimer) {
    for (const uint32_t mode : {0u, 2u, 3u, 4u}) {
        SCOPED_TRACE(mode);
        ShipHudRig r;
        r.game().flow_mode = mode;
        // The timer is set with no target about, so the countdown is seen to run without a lock:
        // 100 becomes 99 in modes 0 and 2 and stays 100 in 3 and 4.
        r.set_i(shp::kLockTimer, 100);
        r.hud();
        EXPECT_EQ(r.iv(shp::kLockTimer), mode == 3 || mode == 4 ? 100 : 99);
    }
    ShipHudRig r;
    r.hud();
    EXPECT_EQ(r.iv(shp::kLockTimer), 0);  // never below 0
}

TEST(ShipHud, ALockAcquiresForSeventyFiveFramesThenCompletes) {
    ShipHudRig r;
    r.target(kShipA, 1003, 150, 100, 20);
    std::vector<HudQuad> q = r.hud();
    EXPECT_EQ(r.iv(shp::kLocked), int32_t(kShipA) + 1);
    EXPECT_EQ(r.iv(shp::kLockedClass), 1003);
    // The frame that takes the lock loads the full duration and does not count down, so after
    // frame k the timer reads 576 - k.
    EXPECT_EQ(r.iv(shp::kLockTimer), 575);
    // The acquiring marker: texture 55, size 6 (quadrants of side 120), alpha 0.
    ASSERT_EQ(ship_count_texture(q, 55), 4u);
    for (const HudQuad& h : q) {
        if (h.texture == 55) {
            EXPECT_EQ(h.colour, 0x0000ff00u);
        }
    }
    // Frame 1 has already run above. Frame 75 leaves 576 - 75 = 501, the last value that still
    // counts as acquiring; frame 76 reaches 500 and completes.
    for (int k = 2; k <= 75; ++k) {
        q = r.hud();
        ASSERT_EQ(r.iv(shp::kCompletedLock), 0) << k;
    }
    q = r.hud();
    EXPECT_EQ(r.iv(shp::kLockTimer), 500);
    EXPECT_EQ(r.iv(shp::kCompletedLock), int32_t(kShipA) + 1);
    // Complete: size 1 at the target's point (mid-screen), blinking: 500 / 20 is odd, red.
    size_t marks = 0;
    for (const HudQuad& h : q) {
        if (h.texture != 55) continue;
        ++marks;
        EXPECT_EQ(h.colour, 0x600000ffu);
        // Corner 3 is the one the four quadrants share, so it gives the marker's centre whatever
        // its size.
        EXPECT_EQ(h.corners[3], (std::array<float, 2>{256, 208}));
    }
    EXPECT_EQ(marks, 4u);
    // 19 frames take the timer from 500 to 481, and the next one to 480, where 480 / 20 = 24 turns
    // the colour.
    r.huds(19);
    q = r.hud();  // 480 / 20 even: yellow
    EXPECT_EQ(r.iv(shp::kLockTimer), 480);
    EXPECT_EQ(ship_count_colour(q, 0x6000ffffu), 4u);
}

TEST(ShipHud, LeavingTheBoxReleasesAYoungLockAtOnceAnOldOneAfterSixtyOneFrames) {
    {
        ShipHudRig r;
        r.target(kShipA, 1003, 150, 100, 20);
        // Ten frames leave the timer at 566, well short of the 500 at which a lock completes, so
        // this one has no grace period.
        r.huds(10);
        // 20 to the side at 50 ahead is about 22 degrees off the nose: inside the view, so it is
        // the distance from the crosshair that ends the lock.
        r.place(kShipA, 150, 80, 20);  // on screen, far off the crosshair
        r.hud();
        EXPECT_EQ(r.iv(shp::kLocked), 0);
        EXPECT_EQ(r.iv(shp::kLockedClass), -1);
    }
    ShipHudRig r;
    r.target(kShipA, 1003, 150, 100, 20);
    // Eighty frames leave the timer at 496, past completion, which is what earns the lock its lost
    // frames.
    r.huds(80);
    ASSERT_EQ(r.iv(shp::kCompletedLock), int32_t(kShipA) + 1);
    r.place(kShipA, 150, 80, 20);
    r.huds(60);
    EXPECT_EQ(r.iv(shp::kLocked), int32_t(kShipA) + 1);
    // The limit is checked from both sides: 60 lost frames keep the lock, and the next frame drops
    // it along with the completed mark.
    EXPECT_EQ(r.iv(shp::kLostFrames), 60);
    r.hud();
    EXPECT_EQ(r.iv(shp::kLocked), 0);
    EXPECT_EQ(r.iv(shp::kCompletedLock), 0);
    // Back under the crosshair it is taken again and the count starts over.
    r.place(kShipA, 150, 100, 20);
    r.hud();
    EXPECT_EQ(r.iv(shp::kLocked), int32_t(kShipA) + 1);
    // The lost count has to be back at 0, or the new lock would inherit the 60 frames of the old
    // one.
    EXPECT_EQ(r.iv(shp::kLostFrames), 0);
}

TEST(ShipHud, AHeldLockKeepsItsTargetAgainstANearerOne) {
    ShipHudRig r;
    // One unit off the line of sight, but alone, so it is taken. The second target appears only
    // once this lock is held.
    r.target(kShipA, 388, 150, 101, 20);
    r.hud();
    ASSERT_EQ(r.iv(shp::kLocked), int32_t(kShipA) + 1);
    r.target(kShipB, 1003, 150, 100, 20);  // right under the crosshair
    r.huds(3);
    EXPECT_EQ(r.iv(shp::kLocked), int32_t(kShipA) + 1);
    EXPECT_EQ(r.iv(shp::kLockedClass), 388);
    // 575 on the first frame less three more. A lock dropped and retaken would have loaded 575
    // again.
    EXPECT_EQ(r.iv(shp::kLockTimer), 572);
}

TEST(ShipHud, TheButtonDropsTheLockAndTheSearchSkipsItsTarget) {
    ShipHudRig r;
    r.target(kShipA, 1003, 150, 100, 20);
    r.target(kShipB, 1003, 150, 102, 20);
    r.hud();
    ASSERT_EQ(r.iv(shp::kLocked), int32_t(kShipA) + 1);
    // The first target is still the nearer to the crosshair, so a search that did not skip it
    // would take it straight back.
    r.ctx.hero.input.pad.pressed = 0x2000;
    r.hud();
    EXPECT_EQ(r.iv(shp::kLocked), int32_t(kShipB) + 1);
    // The drop, the search and the new lock all happen in one frame, and the new lock starts with
    // the full 575.
    EXPECT_EQ(r.iv(shp::kLockTimer), 575);
    r.ctx.hero.input.pad.pressed = 0;
    r.hud();
    // With the button up the first target may be taken again, but the second is now held, and a
    // held lock wins over a nearer target.
    EXPECT_EQ(r.iv(shp::kLocked), int32_t(kShipB) + 1);
}

TEST(ShipHud, NoMissilesLeftNoLockAndNoneTaken) {
    {
        // The last missile still holds the lock.
        ShipHudRig r;
        r.game().controlled.counters[0] = 1;
        r.target(kShipA, 1003, 150, 100, 20);
        r.huds(3);
        EXPECT_EQ(r.iv(shp::kLocked), int32_t(kShipA) + 1);
        // 575 on the first frame, then two counts down: the lock runs normally on a single
        // missile.
        EXPECT_EQ(r.iv(shp::kLockTimer), 573);
    }
    ShipHudRig r;
    r.target(kShipA, 1003, 150, 100, 20);
    r.huds(5);
    // The target stays under the crosshair, so this frame must both drop the lock and refuse to
    // take it anew.
    r.game().controlled.counters[0] = 0;
    const std::vector<HudQuad> q = r.hud();
    EXPECT_EQ(r.iv(shp::kLocked), 0);
    EXPECT_EQ(r.iv(shp::kLockedClass), -1);
    EXPECT_EQ(ship_count_texture(q, 55), 0u);
}

TEST(ShipHud, ATieGoesToTheEarlierMobyOfTheUpdateOrder) {
    ShipHudRig r;
    // Mirror images about the line of sight, 16 pixels to either side.
    r.game().hud_projection_factor = shh::w(0.5f);
    // 1.5625 / 50 is 1/32, exact in binary, as are the factor 0.5 and both y values. That keeps
    // rounding from favouring one side and spoiling the tie.
    r.target(kShipA, 1003, 150, 101.5625f, 20);
    r.target(kShipB, 1003, 150, 98.4375f, 20);
    // The expected winner is read from the update order itself, not assumed from the row numbers,
    // so the test holds whichever way the order runs.
    const std::vector<uint64_t> order = moby_update_order(r.ctx.table, r.ctx.view_position, r.game().groups).order;
    uint64_t first = 0;
    for (const uint64_t m : order)
        if (m == kShipA || m == kShipB) {
            first = m;
            break;
        }
    // Row 0 is neither target, so 0 can stand for "not found". Without this check a missing pair
    // would show up as a wrong lock.
    ASSERT_NE(first, 0u);
    r.hud();
    EXPECT_EQ(r.iv(shp::kLocked), int32_t(first) + 1);
}

TEST(ShipHud, ArrowsStartAtFortyFiveDegreesOffTheNose) {
    struct Case {
        float x, y;
        bool arrow;
    };
    // From the ship at (100, 100), (150, 150) is exactly 45 degrees and gets an arrow, while (150,
    // 149) is about 44.4 and does not. The other two are the same limit on the far side and a
    // target right behind.
    for (const Case c : {Case{150, 150, true}, Case{150, 149, false}, Case{150, 50, true}, Case{50, 100, true}}) {
        SCOPED_TRACE(c.y);
        ShipHudRig r;
        r.target(kShipA, 1284, c.x, c.y, 20, false);
        const std::vector<HudQuad> q = r.hud();
        size_t arrows = 0;
        for (const HudQuad& h : q) arrows += (h.colour & 0xFFFFFFu) == kShipGreenArrowRgb && h.texture == 0;
        EXPECT_EQ(arrows, c.arrow ? 1u : 0u);
        // A target gets either an arrow or two red reticles of 28 quads, never both in these
        // cases. Both forms count as one drawn target.
        EXPECT_EQ(ship_count_colour(q, 0x500000ffu), c.arrow ? 0u : 2u * 28u);
        EXPECT_EQ(r.iv(shp::kDrawnTargets), 1);
    }
}

TEST(ShipHud, ATargetOnTheNoseLeavesThePulseWhereItWas) {
    ShipHudRig r;
    // A target dead ahead has no sideways direction for an arrow. The phase is kept in the block
    // from frame to frame, so a bad value written here would spoil the later arrows too; the
    // comparison is exact for that reason.
    r.set_f(shp::kPulsePhase, 0.5f);
    r.target(kShipA, 1003, 150, 100, 20, false);
    r.hud();
    EXPECT_EQ(r.fv(shp::kPulsePhase), 0.5f);
    // Later arrows still pulse: the alpha of sin(phase) + 1.4 times 53.
    r.place(kShipA, 100, 150, 20);
    const std::vector<HudQuad> q = r.hud();
    // Read after the hook, so the alpha below is checked against the phase as the frame left it.
    const float phase = r.fv(shp::kPulsePhase);
    ASSERT_TRUE(std::isfinite(phase));
    size_t arrows = 0;
    for (const HudQuad& h : q) {
        if ((h.colour & 0xFFFFFFu) != kShipGreenArrowRgb || h.texture != 0) continue;
        ++arrows;
        // The sum runs from 0.4 to 2.4, so the alpha lies between 21 and 127 and fits the top
        // byte. The fraction is cut off, not rounded.
        EXPECT_EQ(h.colour >> 24, uint32_t((std::sin(phase) + 1.4f) * 53.0f));
    }
    EXPECT_EQ(arrows, 1u);
}

TEST(ShipHud, RadarBlipsByClass) {
    struct Case {
        uint16_t cls;
        uint8_t state;
        uint16_t flags;
        size_t blips;
        uint32_t colour;
        size_t green_reticles;
    };
    // Class 111 loses its blip when flag bit 0 is set, and class 1215 shows one in state 2 but not
    // in state 1. Where no blip is expected the colour 0 is a filler that nothing compares.
    const Case cases[] = {
        {82, 1, 0, 1, 0x75004080u, 0},   {83, 1, 0, 1, 0x75007080u, 0},   {111, 1, 0, 1, 0x75808080u, 1},
        {111, 1, 1, 0, 0, 0},            {1214, 1, 0, 1, 0x75808080u, 1}, {1215, 1, 0, 0, 0, 0},
        {1215, 2, 0, 1, 0x75808080u, 1}, {224, 1, 0, 1, 0x75808080u, 0},  {1220, 1, 0, 1, 0x75808080u, 0},
        {1216, 1, 0, 0, 0, 0},           {401, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        ShipHudRig r;
        // Filled by hand, since target() would set its own state and flags over those of the case.
        MobyRecord& m = r.moby(kShipA);
        m.class_id = c.cls;
        m.state = c.state;
        m.flags = c.flags;
        m.always_active = 1;
        m.activation_distance = 255;
        r.place(kShipA, 150, 100, 20);
        const std::vector<HudQuad> q = r.hud();
        EXPECT_EQ(ship_count_texture(q, kShipBase + 42), c.blips);
        for (const HudQuad& h : q) {
            if (h.texture == kShipBase + 42) {
                EXPECT_EQ(h.colour, c.colour);
            }
        }
        // A green reticle is 28 quads. These marks leave the count of drawn targets at 0, unlike
        // those of lockable classes.
        EXPECT_EQ(ship_count_colour(q, 0xff00ff00u), c.green_reticles * 28u);
        EXPECT_EQ(r.iv(shp::kDrawnTargets), 0);
    }
}

TEST(ShipHud, MissileIconsFillTwoColumns) {
    ShipHudRig r;
    const std::vector<HudQuad> q = r.hud();
    // Icons first (no mobys shown), each 23 triangles; the first corner of
    // an icon is its point (-32, -14) halved about the icon's place.
    const std::array<std::array<float, 2>, 6> at{{{24, 64}, {24, 82}, {24, 100}, {24, 118}, {54, 64}, {54, 82}}};
    ASSERT_EQ(q.size(), 6u * 23u + 3u + 2u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const HudQuad& first = q[i * 23];
        EXPECT_EQ(first.corners[0], (std::array<float, 2>{at[i][0] - 16, at[i][1] - 7}));
        // The split at 4 comes from the four missiles left, not from the column height, though the
        // two happen to agree here.
        EXPECT_EQ(first.colour, i < 4 ? 0x50008f00u : 0x20004f00u);
    }
    // The crosshair: textures 17, 18 and 8 about (256, 208).
    EXPECT_EQ(q[138].texture, 17u);
    // The corners are offsets from the crosshair: (236, 228) is 20 left and 20 down, and (261,
    // 203) below is 5 right and 5 up.
    EXPECT_EQ(q[138].corners[0], (std::array<float, 2>{236, 228}));
    EXPECT_EQ(q[139].texture, 18u);
    EXPECT_EQ(q[140].texture, 8u);
    EXPECT_EQ(q[140].corners[3], (std::array<float, 2>{261, 203}));
    EXPECT_EQ(q[140].uv[3], (std::array<float, 2>{31, 31}));
}

TEST(ShipHud, TheMeterMovesAtMostOneATickAndItsLevelByte) {
    struct Case {
        float energy, top, shown, after;
        int32_t level;
    };
    // The values fit a step of a fifth of the gap, held to 1 either way: from 9 towards 10 gives
    // 9.2, from 0 towards 50 gives 1. The level fits 2 + 251 * shown / top, cut to a whole number:
    // 9.2 of 100 is 25.09, so 25. A top of 0 or a negative energy gives the lowest level, 2.
    const Case cases[] = {
        {0, 100, 0, 0, 2},  {100, 100, 100, 100, 253}, {50, 100, 0, 1, 4},  {10, 100, 9, 9.2f, 25},
        {0, 100, 10, 9, 24}, {200, 100, 200, 200, 253}, {0, 0, 0, 0, 2},     {5, 0, 5, 5, 2},
        {-5, 100, 0, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.energy);
        ShipHudRig r;
        r.game().controlled.hull = shh::w(c.energy);
        r.game().controlled.hull_max = shh::w(c.top);
        r.set_f(shp::kShownEnergy, c.shown);
        const std::vector<HudQuad> q = r.hud();
        EXPECT_FLOAT_EQ(r.fv(shp::kShownEnergy), c.after);
        EXPECT_EQ(r.iv(shp::kMeterLevel), c.level);
        // Needed before indexing from the end: with fewer than two quads, size() - 2 would wrap to
        // a huge index.
        ASSERT_GE(q.size(), 2u);
        EXPECT_EQ(q[q.size() - 2].texture, uint64_t(kShipBase + 40));
        EXPECT_EQ(q.back().texture, uint64_t(kShipBase + 41));
        EXPECT_EQ(q.back().colour, 0x70808080u);
        EXPECT_EQ(q.back().corners[3], (std::array<float, 2>{496, 400}));
        // The meter's bar carries its level to the HUD; its frame is a plain sprite.
        EXPECT_EQ(q[q.size() - 2].kind, ship_hud_kind::kLevelled);
        EXPECT_EQ(q[q.size() - 2].level, c.level);
        EXPECT_EQ(q.back().kind, ship_hud_kind::kSprite);
    }
}

TEST(ShipHud, TheLowEnergyMessageBlinksEveryNinetyFrames) {
    struct Case {
        float energy;
        uint64_t frame;
        size_t texts;
    };
    // The message shows while frame / 90 is odd: 90 and 179 give 1, 180 gives 2 and 0 gives 0.
    // Energy 10 is already too high. The shown energy is still 100 here, so it is the hull that
    // decides and not the meter.
    for (const Case c : {Case{9, 90, 1}, Case{9, 179, 1}, Case{9, 180, 0}, Case{9, 0, 0}, Case{10, 90, 0}}) {
        SCOPED_TRACE(c.frame);
        ShipHudRig r;
        auto table = std::make_shared<TextTable>();
        // The request carries the characters of this table entry, which is how the test can tell
        // that the text was looked up.
        table->push_back({{'L', 'O', 'W'}, 21097, 0});
        r.game().text_table = table;
        r.game().controlled.hull = shh::w(c.energy);
        r.ctx.frame = c.frame;
        r.game().hud_asks.texts.clear();
        ship_hud_hook(r.ctx, kShipRow);
        const std::vector<HudTextRequest>& t = r.game().hud_asks.texts;
        ASSERT_EQ(t.size(), c.texts);
        // Cases without a message stop here, before t[0] is read from an empty list.
        if (c.texts == 0) continue;
        EXPECT_EQ(t[0].text, (std::vector<uint8_t>{'L', 'O', 'W'}));
        EXPECT_EQ(t[0].x, 256);
        EXPECT_EQ(t[0].y, 390);
        EXPECT_EQ(t[0].colour, 0x80000080u);
        EXPECT_EQ(t[0].max_chars, 100u);
        EXPECT_EQ(t[0].no_centring, 0);
        EXPECT_EQ(t[0].font, 1);
    }
}

// ---- Headless --------------------------------------------------------------------------------

// Three targets circling the ship at different speeds and heights (in and
// out of view, now and then dying), the button now and then, the missiles
// running down and refilled, the energy swinging.
struct ShipHudRun {
    ShipHudRig rig;
    // The run keeps its own tick, and every position and input is worked out from it, so a newly
    // built run repeats the same course from 0.
    uint64_t tick = 0;
    std::vector<HudQuad> last;
    // Tallies for the closing checks of the test; they do not enter the digest.
    int locked_ticks = 0, completed_ticks = 0, arrow_ticks = 0;
};

std::unique_ptr<ShipHudRun> ship_hud_run_build() {
    auto run = std::make_unique<ShipHudRun>();
    ShipHudRig& r = run->rig;
    r.target(kShipA, 1003, 150, 100, 20);
    r.target(kShipB, 388, 150, 110, 22);
    r.target(kShipC, 1284, 130, 90, 18, false);
    MobyRecord& dot = r.moby(5);
    dot.class_id = 82;
    dot.activation_distance = 255;
    r.place(5, 120, 120, 20);
    return run;
}

// Moves the targets, then aims, sets the inputs and runs the hook. The aim depends on the first
// target's new position, so the moves have to come first.
void ship_hud_run_tick(std::unique_ptr<ShipHudRun>& run, uint64_t) {
    ShipHudRig& r = run->rig;
    const float t = static_cast<float>(run->tick);
    // One turn takes 2 pi * 90, about 565 ticks. The second target needs about 232 and the third
    // about 346 the other way round, so they keep passing each other.
    r.place(kShipA, 100 + 50 * std::cos(t / 90), 100 + 50 * std::sin(t / 90), 20);
    r.place(kShipB, 100 + 40 * std::cos(t / 37 + 1), 100 + 40 * std::sin(t / 37 + 1), 22 + 3 * std::sin(t / 20));
    r.place(kShipC, 100 + 60 * std::cos(-t / 55), 100 + 60 * std::sin(-t / 55), 18);
    r.moby(kShipC).always_active = (run->tick / 50) % 2;
    // True for remainders 281 to 299, so the second target is in state 253 for 19 ticks out of
    // 300.
    r.moby(kShipB).state = run->tick % 300 > 280 ? 253 : 1;
    // The pilot keeps the crosshair near the first target while he sees it.
    HudPoint aim;
    world_to_hud_point(aim, r.ctx, hv::point(r.moby(kShipA).position), 0);
    // Runs from -3 to 3, enough to keep the crosshair moving without losing the target.
    const int32_t wobble = static_cast<int32_t>(run->tick % 7) - 3;
    r.set_i(shp::kCrosshairX, aim.visible != 0 ? aim.x + wobble : 256);
    r.set_i(shp::kCrosshairY, aim.visible != 0 ? aim.y - wobble : 208);
    // Down for a single tick at 169, 339, 509 and so on, so each press stands alone.
    r.ctx.hero.input.pad.pressed = run->tick % 170 == 169 ? 0x2000u : 0u;
    ControlledMoby& c = r.game().controlled;
    // The 4 missiles become 3 at tick 99 and 0 at 399. They stay at 0 until 499 refills them to 6,
    // which gives 100 ticks in which no lock may be held.
    if (run->tick % 100 == 99) c.counters[0] = c.counters[0] == 0 ? 6 : static_cast<uint8_t>(c.counters[0] - 1);
    // 5 is under the message's limit of 10, and each half of 200 ticks is long enough for a meter
    // that moves at most 1 a tick to cover the 95 between.
    c.hull = shh::w(run->tick % 400 < 200 ? 100.0f : 5.0f);
    run->last = r.hud();
    run->locked_ticks += r.iv(shp::kLocked) != 0;
    run->completed_ticks += r.iv(shp::kCompletedLock) != 0;
    for (const HudQuad& q : run->last) {
        if (q.texture == 0 && (q.colour & 0xFFFFFFu) == kShipGreenArrowRgb) {
            ++run->arrow_ticks;
            // One arrow is enough: the tally counts ticks with an arrow, not arrows.
            break;
        }
    }
    ++run->tick;
}

// The whole block goes in, so a change in the lock, the timers or the meter level alters the
// digest even when the quads look alike. Of the texts only the number is taken.
void ship_hud_run_digest(Digest& d, const std::unique_ptr<ShipHudRun>& run) {
    for (const HudQuad& q : run->last) d.add(q.texture, q.corners, q.uv, q.colour, q.mode);
    d.add(run->rig.moby(kShipRow).pvars);
    d.add(run->rig.game().hud_asks.texts.size());
}

// These values belong to this exact scenario of 900 ticks. A change to the rig, the course, the
// inputs or the digested fields calls for new ones, and the name must match the one looked up
// below.
const test::GoldenDigests kShipHudGoldens[] = {
    {"ShipHud", 900, 0xa488084fdeb5353a,
     {0x8bca79679b087719, 0xe37d8d7853ecfb31, 0xbab99137ebb9e60c, 0x43b6f5e9b7302350, 0xe2e4c30630ed204c,
      0x6648f6e55ae14d94, 0x91db1532402fd177, 0xbdfc52538fa82908, 0x5e0f29b97a05b463, 0xfb2693b68d2e4c61,
      0x32f155ccf455543b, 0x49c3c91f70277e48, 0xe6e1023e52f2ed7e, 0xab1d57b90cd21390, 0x6fccbddb29ab6240,
      0x2e22bcba99b44c04}},
};

TEST(ShipHudHeadless, RunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(ship_hud_run_build, ship_hud_run_tick, ship_hud_run_digest, 900);
    EXPECT_TRUE(
        test::same_digests(digests, test::run_headless(ship_hud_run_build, ship_hud_run_tick, ship_hud_run_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kShipHudGoldens, "ShipHud", digests));
    // Guards against a run that stands still, which would repeat perfectly and still test very
    // little.
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // The run goes through locks, completed locks and arrows.
    auto run = ship_hud_run_build();
    // run_headless hands back digests alone, so the run is played once more by hand to read its
    // tallies.
    for (uint64_t k = 0; k < 900; ++k) ship_hud_run_tick(run, k);
    EXPECT_GT(run->locked_ticks, 100);
    EXPECT_GT(run->completed_ticks, 10);
    EXPECT_GT(run->arrow_ticks, 100);
}

}  // namespace
}  // namespace qz::game
