// The hero among solid mobys through the game tick: his collision queries
// see the moby table through the tick's state services, so he is stopped by
// a moby in his way, stands on a moby plate and is carried as it slides, and
// falls once it is gone; a moby out of the grid is walked through. The runs
// are the same tick by tick twice and pinned.
#include <gtest/gtest.h>

#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/tick/tick.hpp"
#include "qz-game/src/tick/tick_stages.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"
#include "qz-game/tests/support/tick_fakes.hpp"

namespace qz::game::test {
namespace {

using formats::test::f;

namespace meets {
inline constexpr float kFloor = 10.0f;                        // x and y 92 .. 116
inline constexpr float kStartX = 100.0f, kStartY = 100.0f;    // the hero, walking +x under the stick
inline constexpr uint16_t kBlockClass = 700;                  // a 2 x 2 x 2 box
inline constexpr float kBlockX = 104.0f;                      // its west side at 103, across his way
inline constexpr uint16_t kPlateClass = 701;                  // a 3 x 3 plate
inline constexpr float kPlateX = 108.0f, kPlateY = 108.0f, kPlateTop = 10.5f;
inline constexpr float kSlide = 0.02f;                        // the plate's step along +y a tick
inline constexpr uint64_t kBlockRow = 1, kPlateRow = 2;
inline constexpr int32_t kTriggerAt = 64;                     // the plate's published record in its block
}  // namespace meets

// A flat floor of 24 x 24 units at kFloor.
formats::LevelCollision meets_floor() {
    LevelBuilder b;
    b.floor(23, 28, 23, 28, meets::kFloor, room::kPlain);
    return b.build();
}

// A box of corners lo .. hi (class units at scale 1: 1024 to the unit), its
// sides facing out.
ClassCollision meets_box(std::array<int16_t, 3> lo, std::array<int16_t, 3> hi) {
    ClassCollisionSpec s;
    for (int k = 0; k < 8; ++k) s.vertices.push_back({k & 1 ? hi[0] : lo[0], k & 2 ? hi[1] : lo[1], k & 4 ? hi[2] : lo[2]});
    const uint8_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
        s.faces.push_back({q[0], q[1], q[2], room::kPlain});
        s.faces.push_back({q[0], q[2], q[3], room::kPlain});
        s.faces.push_back({q[0], q[2], q[1], room::kPlain});
        s.faces.push_back({q[0], q[3], q[2], room::kPlain});
    }
    return read_class_collision(s);
}

// The bounding sphere a moby's bounds are made from (no class data: the
// matrix's fourth row, class units), then its bounds and grid cells.
void meets_place(Play& play, const MobyClassProvider& classes, uint64_t row, Ps2Vec sphere) {
    MobyRecord& m = play.tick.mobys.records[row];
    m.scale = formats::ps2::kOne;
    m.kept_in_grid = 1;
    for (size_t k = 0; k < 4; ++k) m.matrix[12 + k] = sphere[k];
    moby_refresh_grid(play.game, play.tick.mobys, classes, row);
}

struct MeetsRun {
    SyntheticLevel level = SyntheticLevelBuilder()
                               .static_moby(meets::kBlockClass, Ps2Vec{f(meets::kBlockX), f(meets::kStartY), f(meets::kFloor), {}})
                               .static_moby(meets::kPlateClass,
                                            Ps2Vec{f(meets::kPlateX), f(meets::kPlateY), f(meets::kPlateTop), {}})
                               .dynamic_slots(2)
                               .build();
    std::unique_ptr<TickRig> rig = std::make_unique<TickRig>(*level.play);
    HeroCore core;
    TickStages stages{core, rig->cameras};  // the real tick context: the plate's ride record in it
    RecordingHeroAnim anim = live_hero_anim();
    RecordingTickSound sound = quiet_tick_sound();
    bool slide = false;          // the plate slides along +y in the moby run
    uint64_t plate_taken = ~uint64_t{0};  // the tick at whose moby run the plate is removed

    // The hero's moby at `at`; the block in the grid or not.
    MeetsRun(Ps2Vec at, bool block_in_grid) {
        rig->world.level = meets_floor();
        rig->state.classes = level.classes;
        Play& play = *level.play;
        auto map = std::make_shared<ClassCollisionMap>();
        (*map)[meets::kBlockClass] = meets_box({-1024, -1024, 0}, {1024, 1024, 2048});
        (*map)[meets::kPlateClass] = meets_box({-1536, -1536, -256}, {1536, 1536, 0});
        play.game.class_collisions = map;
        MobyArray table = play.tick.mobys;
        table.records[0].position = at;
        HeroSource source;
        source.world = &rig->world;
        play.tick = tick_state_new_with(routines(), source, std::move(table), 0, TickOptions{}, f(5.0f), 1234);
        meets_place(play, *level.classes, meets::kBlockRow, {f(0), f(0), f(1024), f(1800)});
        meets_place(play, *level.classes, meets::kPlateRow, {f(0), f(0), f(-128), f(2200)});
        play.tick.mobys.records[meets::kBlockRow].kept_in_grid = block_in_grid ? 1 : 0;
        // The plate publishes its motion as a ride record, as a moving class does.
        MobyRecord& plate = play.tick.mobys.records[meets::kPlateRow];
        plate.flags |= moby_flag::kTarget;
        plate.pvars.assign(meets::kTriggerAt + 64, 0);
        formats::test::put_u32_le(plate.pvars, 8, meets::kTriggerAt);
        // The moby run: the plate slides and its bounds and cells follow, or
        // it is removed.
        rig->hooks.moby_frame_hook = [this](MobyArray& t, Play& p, uint32_t&, const CameraOutput&,
                                            const CollisionWorld&, uint64_t frame) {
            MobyRecord& m = t.records[meets::kPlateRow];
            if (frame == plate_taken) despawn_moby_at(t, p.game, meets::kPlateRow, frame);
            if (!slide || m.state != 0) return;
            const Ps2Float d = f(meets::kSlide);
            m.position.y = m.position.y + d;
            const std::array<Ps2Float, 3> r = {m.rotation.x, m.rotation.y, m.rotation.z};
            trigger_record_store(m.pvars, meets::kTriggerAt, {formats::ps2::kZero, d, formats::ps2::kZero, {}}, r, r);
            moby_refresh_grid(p.game, t, *level.classes, meets::kPlateRow);
        };
    }
    TickRoutines routines() { return {&core, &rig->cameras, &rig->items, &rig->cheats, &stages}; }
    TickOutcome tick(const PadFrame& frame) {
        const PadReport report = pad_frame_to_ps2_report(frame);
        rig->hooks.state_services = &rig->state;
        return game_tick_with(routines(), *level.play, report, rig->world, anim, rig->hooks, rig->services, nullptr,
                              sound);
    }
    const HeroRecord& hero() const { return level.play->tick.hero; }
};

void meets_digest(Digest& d, const std::unique_ptr<MeetsRun>& r) { d.add(*r->level.play, r->anim.state); }

// The runs below, pinned (see headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows).
const test::GoldenDigests kMeetsGoldens[] = {
    {"HeroMeetsMobys.Block", 120, 0xd053a2853fb77ef2,
     {0xa794d16121b7ed03, 0x0ccbb2689742a279, 0x0f3d3452dc1e9fb5}},
    {"HeroMeetsMobys.Plate", 200, 0xf204eb699e67fbaa,
     {0x488d8c2c0d25b3e1, 0xc4ed553463176676, 0x1c38029ed7f1c962, 0xd495cb52dc177848, 0xe866be780a4da52f}},
};

// Walking +x from the start: the block in the grid stops him his radius
// short of its west side (x 103) for good, and his wall block names the
// moby; out of the grid it is walked through.
TEST(HeroMeetsMobys, ASolidMobyInHisWayStopsHimAndOneOutOfTheGridDoesNot) {
    struct Case {
        const char* name;
        bool in_grid;
    };
    for (const Case& c : {Case{"in the grid", true}, Case{"out of the grid", false}}) {
        SCOPED_TRACE(c.name);
        auto build = [&c] {
            return std::make_unique<MeetsRun>(Ps2Vec{f(meets::kStartX), f(meets::kStartY), f(meets::kFloor), {}},
                                              c.in_grid);
        };
        std::vector<float> xs;
        float radius = 0.0f;
        bool moby_hit = false;
        auto tick = [&](std::unique_ptr<MeetsRun>& r, uint64_t n) {
            const TickOutcome o = r->tick(n < 10 ? PadFrame{} : pad_stick(0.0f, -1.0f));
            ASSERT_EQ(o.kind, 0u) << n;
            xs.push_back(r->hero().position.x.to_host());
            radius = r->hero().collision_radius.to_host();
            moby_hit = moby_hit || (r->hero().wall_hit_kind == 1 && r->hero().wall_hit_moby == meets::kBlockRow);
        };
        const auto pinned = run_headless(build, tick, meets_digest, 120);
        EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, meets_digest, 120)));
        xs.resize(120);
        if (!c.in_grid) {
            EXPECT_GT(xs.back(), meets::kBlockX + 2.0f) << "walked through";
            EXPECT_FALSE(moby_hit);
            continue;
        }
        EXPECT_TRUE(test::matches_golden(kMeetsGoldens, "HeroMeetsMobys.Block", pinned));
        EXPECT_TRUE(moby_hit);
        const float face = meets::kBlockX - 1.0f;
        for (size_t n = 0; n < xs.size(); ++n) EXPECT_LT(xs[n], face) << n;
        // Stopped: standing against it for the last 40 ticks, his radius away.
        for (size_t n = 80; n < xs.size(); ++n) EXPECT_EQ(xs[n], xs[79]) << n;
        EXPECT_NEAR(xs.back(), face - radius, 0.05f);
    }
}

// Standing on the plate (placed on its top, beside the floor's 0.5 below):
// the ground under him is the plate (a moby hit) and he stands at its top;
// from tick 40 it slides along +y in the moby run and he is carried with it
// the same step a tick, still on its top; at tick 120 it is removed and he
// falls onto the floor, where he stands again.
TEST(HeroMeetsMobys, OnASlidingPlateHeIsCarriedAndWhenItGoesHeFalls) {
    constexpr uint64_t kSlideFrom = 40, kTaken = 120, kTicks = 200;
    auto build = [] {
        auto r = std::make_unique<MeetsRun>(Ps2Vec{f(meets::kPlateX), f(meets::kPlateY), f(meets::kFloor), {}}, true);
        HeroRecord& h = r->level.play->tick.hero;
        h.position.z = f(meets::kPlateTop);
        r->level.play->tick.mobys.records[0].position.z = f(meets::kPlateTop);
        r->plate_taken = kTaken;
        return r;
    };
    struct Seen {
        float y, z, plate_y;
        uint64_t ground_kind, ground_moby;
        int16_t air;
    };
    std::vector<Seen> seen;
    auto tick = [&seen](std::unique_ptr<MeetsRun>& r, uint64_t n) {
        r->slide = n >= kSlideFrom;
        const TickOutcome o = r->tick(PadFrame{});
        ASSERT_EQ(o.kind, 0u) << n;
        const HeroRecord& h = r->hero();
        seen.push_back({h.position.y.to_host(), h.position.z.to_host(),
                        r->level.play->tick.mobys.records[meets::kPlateRow].position.y.to_host(), h.ground_hit_kind,
                        h.ground_hit_moby, h.airborne_frames});
    };
    const auto pinned = run_headless(build, tick, meets_digest, kTicks);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, meets_digest, kTicks)));
    EXPECT_TRUE(test::matches_golden(kMeetsGoldens, "HeroMeetsMobys.Plate", pinned));
    seen.resize(kTicks);
    for (uint64_t n = 5; n < kTaken; ++n) {
        EXPECT_EQ(seen[n].ground_kind, 1u) << n;
        EXPECT_EQ(seen[n].ground_moby, meets::kPlateRow) << n;
        EXPECT_EQ(seen[n].z, meets::kPlateTop) << n;
        EXPECT_EQ(seen[n].air, 0) << n;
    }
    for (uint64_t n = 5; n < kSlideFrom; ++n) EXPECT_EQ(seen[n].y, meets::kPlateY) << n;
    // Carried: his place on the plate stays as it slides.
    const float on_plate = seen[kSlideFrom + 5].y - seen[kSlideFrom + 5].plate_y;
    for (uint64_t n = kSlideFrom + 5; n < kTaken; ++n) EXPECT_NEAR(seen[n].y - seen[n].plate_y, on_plate, 1e-3f) << n;
    EXPECT_GT(seen[kTaken - 1].y, meets::kPlateY + 1.0f);
    // Falls once it is gone, and lands on the floor.
    bool fell = false;
    for (uint64_t n = kTaken; n < kTicks; ++n) fell = fell || seen[n].air > 0;
    EXPECT_TRUE(fell);
    EXPECT_EQ(seen.back().z, meets::kFloor);
    EXPECT_EQ(seen.back().ground_kind, 0u);
    EXPECT_EQ(seen.back().air, 0);
}

}  // namespace
}  // namespace qz::game::test
