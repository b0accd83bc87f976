// The horny toad: the short block, the start's wander radius and removal,
// the one-hit death with and without the strength marker, the provoked
// timer, the floor switch pressed once, the path point lookup, and the
// registry row that runs it.
#include "qz-game/src/moby_update/classes/units/horny_toad.hpp"

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
using ch::Vec4;
using ch::pvar_f32;
using ch::set_pvar_f32;
using ch::pvar_vec;
using ch::set_pvar_vec;
using ch::pvar_i32;
using ch::pvar_i16;
using ch::pvar_u8;
using ch::abs_by_compare;
using ch::scaled_frames;
constexpr uint64_t kToad = 1;

struct ToadRig : test::UnitArena {
    ToadRig() : UnitArena(3) { toad(kToad, 110, 110); }
    float pf(uint64_t at) { return pvar_f32(ctx.table, kToad, at); }
    // The update, then the animation step of the moby run.
    void tick() {
        horny_toad_update(ctx, kToad);
        if (moby(kToad).state < moby_state::kRemovedStatic) moby_anim_advance(ctx, kToad);
    }
};

TEST(HornyToad, AShortBlockDoesNothing) {
    ToadRig r;
    r.moby(kToad).pvars.resize(kHornyToadBlock - 1);
    r.game().flow_mode = 2;
    const MobyRecord before = r.moby(kToad);
    const uint32_t seed = r.ctx.seed;
    for (int i = 0; i < 5; ++i) r.tick();
    EXPECT_EQ(r.moby(kToad), before);
    EXPECT_EQ(r.ctx.seed, seed);
}

TEST(HornyToad, TheStartSetsTheWanderRadiusAndTheState) {
    struct Case {
        const char* what;
        float x, y;
        float radius;
    };
    const Case cases[] = {
        {"on the spot", 150, 127, 0.75f},
        {"4.9 off in x", 154.9f, 127, 0.75f},
        {"4.9 off in both", 145.1f, 131.9f, 0.75f},
        {"5.0 off in y", 150, 132, 1.5f},
        {"elsewhere", 110, 110, 1.5f},
    };
    for (const Case& c : cases) {
        ToadRig r;
        r.place(kToad, c.x, c.y, 8);
        r.tick();
        EXPECT_EQ(r.pf(604), c.radius) << c.what;
        EXPECT_EQ(r.moby(kToad).state, 5) << c.what << ": no entry path, so it wanders";
        EXPECT_EQ(r.pf(596), 0.033333335f) << c.what;
        EXPECT_EQ(pvar_vec(r.ctx.table, kToad, 576)[0], c.x) << c.what;
    }
}

TEST(HornyToad, TheStartFollowsItsLinks) {
    // An entry path without a watch region or a linked moby removes the toad.
    ToadRig gone;
    pvar_write_u32(gone.ctx.table, kToad, 488, test::kUnitEntryPath);
    gone.tick();
    EXPECT_GE(gone.moby(kToad).state, moby_state::kRemovedStatic);

    // With a watch region: placed at the path's first point, home at its last.
    ToadRig waits;
    pvar_write_u32(waits.ctx.table, kToad, 488, test::kUnitEntryPath);
    pvar_write_u32(waits.ctx.table, kToad, 484, test::kUnitTerritory);
    waits.tick();
    EXPECT_EQ(waits.moby(kToad).state, 3);
    EXPECT_EQ(pvar_vec(waits.ctx.table, kToad, 464)[0], 110.0f);
    EXPECT_EQ(ch::f(waits.moby(kToad).position.x), 100.0f);

    // An entry path index past the table leaves the toad in its start.
    ToadRig stays;
    pvar_write_u32(stays.ctx.table, kToad, 488, 7);
    pvar_write_u32(stays.ctx.table, kToad, 484, test::kUnitTerritory);
    stays.tick();
    EXPECT_EQ(stays.moby(kToad).state, 0);
}

TEST(HornyToad, OneHitKillsAndTheMarkerScalesTheLaunch) {
    struct Case {
        const char* what;
        float strength;
        bool marked;
        float dx, dz;
        bool dies;
        float horizontal, vertical;
    };
    const Case cases[] = {
        {"unmarked", 1.0f, false, 3.0f, 2.0f, true, 0.21666668f, 0.23333335f},
        {"marked", 1.0f, true, 3.0f, 2.0f, true, 0.21666668f * 3.0f, 0.23333335f * 2.0f},
        {"no damage", 0.0f, true, 3.0f, 2.0f, false, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        ToadRig r;
        r.tick();  // the start
        r.hit(kToad, c.strength, c.marked, c.dx, c.dz);
        r.tick();
        EXPECT_EQ(r.moby(kToad).state == 12, c.dies) << c.what;
        if (!c.dies) continue;
        EXPECT_EQ(r.pf(136), c.horizontal) << c.what;
        EXPECT_EQ(r.pf(140), c.vertical) << c.what;
        EXPECT_EQ(r.pf(32), -c.strength) << c.what << ": health is only bookkeeping";
        EXPECT_EQ(r.moby(kToad).flags & moby_flag::kCollected, 0) << c.what;
        EXPECT_EQ(r.moby(kToad).pvars[103], 120) << c.what;
        // A dying toad ignores further hits.
        r.hit(kToad, 1.0f, false);
        r.tick();
        EXPECT_EQ(r.pf(32), -c.strength) << c.what;
    }
}

TEST(HornyToad, TheDeathFlightEndsInABurstAndTheRemoval) {
    ToadRig r;
    r.tick();
    r.hit(kToad, 1.0f, false);
    r.tick();
    ASSERT_EQ(r.moby(kToad).state, 12);
    for (int i = 0; i < 400 && r.moby(kToad).state == 12; ++i) r.tick();
    EXPECT_GE(r.moby(kToad).state, moby_state::kRemovedStatic);
    ASSERT_FALSE(r.game().moby_events.empty());
    EXPECT_EQ(r.game().moby_events.back().sound, 7);
}

TEST(HornyToad, TheProvokeRequestArmsTheTimerAndProvokes) {
    ToadRig r;
    r.tick();
    ASSERT_EQ(r.moby(kToad).state, 5);
    r.hero_at(300, 300);  // out of the territory
    pvar_write_u32(r.ctx.table, kToad, 56, 1);
    r.tick();
    const uint16_t timer = pvar_read_u16(r.ctx.table, kToad, 630);
    EXPECT_GE(timer, 180);
    EXPECT_LT(timer, 240);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kToad, 56), 0u);
    EXPECT_EQ(r.moby(kToad).state, 10);
    r.tick();
    EXPECT_EQ(pvar_read_u16(r.ctx.table, kToad, 630), timer - 1);
}

TEST(HornyToad, AProvokedToadAtTheEdgeFacesInsteadOfLeaving) {
    // A seed whose next step has bit 16 clear: the first draw picks sequence 2.
    uint32_t seed = 1;
    while ((rand_step(seed) & 0x10000u) != 0) ++seed;
    struct Case {
        const char* what;
        float x, y, hero_x;
        bool cycle_end;
        uint8_t current;
        int steps;
        uint8_t sequence;
    };
    const Case cases[] = {
        {"inside: hops on", 110, 110, 130, false, 1, 0, 4},
        {"on the target: no probe, hops", 123, 123, 123, false, 1, 0, 4},
        {"on the target by the edge: no probe, hops", 123, 110, 123, false, 1, 0, 4},
        {"at the edge: stands", 122, 110, 130, false, 1, 0, 1},
        {"by the edge, facing in: hops", 122, 100, 110, false, 1, 0, 4},
        {"by the west edge, facing in: hops", 98, 110, 110, false, 1, 0, 4},
        {"at the edge, cycle over, drawn sequence playing", 122, 110, 130, true, 2, 1, 2},
        {"at the edge, cycle over, another sequence", 122, 110, 130, true, 1, 2, 255},
    };
    for (const Case& c : cases) {
        ToadRig r;
        r.tick();
        r.place(kToad, c.x, c.y, 8);
        r.hero_at(c.hero_x, c.y);
        r.moby(kToad).state = 10;
        pvar_write_u16(r.ctx.table, kToad, 630, 100);
        r.moby(kToad).anim.current_sequence = r.moby(kToad).anim.target_sequence = c.current;
        r.moby(kToad).anim.advance_flags = c.cycle_end ? 2 : 0;
        r.ctx.seed = seed;
        horny_toad_update(r.ctx, kToad);
        EXPECT_EQ(r.moby(kToad).state, 10) << c.what;
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), c.steps) << c.what;
        const uint8_t got = r.moby(kToad).anim.target_sequence;
        if (c.sequence == 255) {
            EXPECT_TRUE(got == 2 || got == 3) << c.what;
        } else {
            EXPECT_EQ(got, c.sequence) << c.what;
        }
        // The hop's sequence starts blended over 20 frames.
        if (c.sequence == 4) {
            EXPECT_EQ(r.moby(kToad).anim.step.bits,
                      formats::ps2_div(formats::ps2::kOne, formats::ps2_int_to_float(20)).bits)
                << c.what;
        }
    }
}

TEST(HornyToad, TheLinkedMobyIsFaced) {
    ToadRig r;
    constexpr uint64_t kLink = 2;
    r.moby(kLink).state = 1;
    r.place(kLink, 100, 100, 8);
    pvar_write_u32(r.ctx.table, kToad, 488, test::kUnitEntryPath);
    pvar_write_u32(r.ctx.table, kToad, 492, kLink);
    r.tick();
    ASSERT_EQ(r.moby(kToad).state, 1);
    for (int i = 0; i < 40; ++i) r.tick();
    EXPECT_LT(ch::f(r.moby(kToad).rotation.z), -0.5f) << "turning toward the south-west";
    // A removed link sends the toad home.
    r.moby(kLink).state = moby_state::kRemoved;
    r.tick();
    EXPECT_EQ(r.moby(kToad).state, 8);
}

TEST(HornyToad, TheShadowIsKeptNearTheView) {
    struct Case {
        const char* what;
        float view_distance;
        bool shown;
        uint8_t shadow;
    };
    const Case cases[] = {
        {"near", 25.9f, true, 21}, {"at 26", 26.0f, true, 0}, {"far", 30.0f, true, 0}, {"hidden", 5.0f, false, 0}};
    for (const Case& c : cases) {
        ToadRig r;
        r.moby(kToad).always_active = c.shown ? 1 : 0;
        r.ctx.view_position = ch::point(110 + c.view_distance, 110, 8, 1);
        horny_toad_update(r.ctx, kToad);
        EXPECT_EQ(r.moby(kToad).shadow_byte, c.shadow) << c.what;
    }
}

TEST(HornyToad, TheFloorSwitchIsPressedOnce) {
    ToadRig r;
    constexpr uint64_t kSwitch = 2;
    MobyRecord& s = r.moby(kSwitch);
    s.class_id = 830;
    s.state = 1;
    s.pvars.assign(64, 0);
    r.place(kSwitch, 110.5f, 110, 8);
    pvar_write_u32(r.ctx.table, kToad, 496, kSwitch);
    r.tick();
    EXPECT_EQ(pvar_i32(r.ctx.table, kToad, 496), -1);
    EXPECT_EQ(r.moby(kSwitch).state, 2);
    // Far from it nothing is pressed.
    ToadRig far;
    far.moby(kSwitch) = s;
    far.moby(kSwitch).state = 1;
    far.place(kSwitch, 112, 110, 8);
    pvar_write_u32(far.ctx.table, kToad, 496, kSwitch);
    far.tick();
    EXPECT_EQ(pvar_i32(far.ctx.table, kToad, 496), int32_t{kSwitch});
}

TEST(HornyToad, PathPointsAreLookedUpWithinTheTable) {
    ToadRig r;
    struct Case {
        int32_t i, n;
        float x;
    };
    const Case cases[] = {{0, 1, 100}, {-3, 1, 100}, {2, 1, 110}, {3, 1, 0}, {0, 2, 0}, {0, -1, 0}};
    for (const Case& c : cases) EXPECT_EQ(path_point_at(r.game(), c.i, c.n)[0], c.x) << c.i << ", " << c.n;
}

TEST(HornyToad, TheWanderDrawsItsFrameAndSpeed) {
    ToadRig r;
    r.tick();  // the start: state 5, sequence 1
    r.hero_at(300, 300);
    const uint32_t seed = r.ctx.seed;
    r.tick();
    // Sequence 4 at a random frame and a random speed; the wander step draws
    // no more while the toad stays inside its radius.
    EXPECT_EQ(r.moby(kToad).anim.target_sequence, 4);
    EXPECT_GE(test::steps_between(seed, r.ctx.seed), 2);
    const float speed = ch::f(r.moby(kToad).anim.speed);
    EXPECT_GE(speed, 0.92f);
    EXPECT_LT(speed, 1.08f);
}

// A target seen while wandering starts the chase with a heading offset in
// -20..20 degrees: the tick's last draw, turned into radians.
TEST(HornyToad, AChaseFromTheWanderDrawsItsHeadingOffset) {
    ToadRig r;
    r.tick();  // the start: state 5, sequence 1
    r.hero_at(111, 110);
    const uint32_t seed = r.ctx.seed;
    r.tick();
    EXPECT_EQ(r.moby(kToad).state, 6);
    const int n = test::steps_between(seed, r.ctx.seed);
    ASSERT_GE(n, 3);
    uint32_t model = seed;
    for (int i = 0; i < n - 1; ++i) rand_next(model);
    const float offset = ch::f(ps2_rand_float(model, ch::w(-20.0f), ch::w(20.0f))) * 0.017453292f;
    EXPECT_EQ(model, r.ctx.seed);
    EXPECT_EQ(r.pf(508), offset);
}

// Without a target the chase hops toward the hero's position; without the
// hero's moby as well, the bite's facing test aims at the point (0, 0).
// Within 2.0 of the hero's position (a blend under way, so the hop reports
// the distance without moving), the toad bites only when it faces the
// target moby, or (0, 0) without one.
TEST(HornyToad, TheChaseFacesTheTargetOrTheOrigin) {
    struct Case {
        const char* what;
        bool hero_present;
        float heading;
        uint8_t state;
    };
    const float origin = host::atan2_f32(-110.0f, -110.0f);
    const Case cases[] = {
        {"hero, facing it", true, 0.0f, 7},
        {"hero, facing the origin", true, origin, 6},
        {"no hero, facing its position", false, 0.0f, 6},
        {"no hero, facing the origin", false, origin, 7},
    };
    for (const Case& c : cases) {
        ToadRig r;
        r.tick();  // the start
        r.hero_at(111, 110);
        r.ctx.hero_found = c.hero_present;
        r.moby(kToad).state = 6;
        r.moby(kToad).rotation.z = ch::w(c.heading);
        r.moby(kToad).anim.current_sequence = 4;
        r.moby(kToad).anim.target_sequence = 1;
        horny_toad_update(r.ctx, kToad);
        EXPECT_EQ(r.moby(kToad).state, c.state) << c.what;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kToad, 448), c.hero_present ? 1u : 0u) << c.what;
        EXPECT_EQ(pvar_vec(r.ctx.table, kToad, 384)[0], 111.0f) << c.what << ": the hero's position";
    }
}

TEST(HornyToad, TheRegistryRowRunsTheToad) {
    const auto routines = unit_routines();
    for (size_t i = 0; i < kUnitCount; ++i)
        if (kUnitRows[i].name == "U25") {
            EXPECT_EQ(routines[i], &horny_toad_update);
        }
}

}  // namespace
}  // namespace qz::game
