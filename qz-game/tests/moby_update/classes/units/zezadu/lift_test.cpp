// The swamp lift: the start at the top or the bottom by the start byte, the
// rest timer's drop to the bottom, the ride's start (armed, the hold
// override, full speed from the console travel ticks), the climb along 2-
// and 4-point paths against a plain model, the arrival by mode, the pause
// for a hero under a descending lift, a missing or empty path, the hidden
// lift of an inactive group, and a headless ride, pinned.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zezadu/lift.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zlp = zezadu_lift_pvar;
namespace zlph = zezadu_lift_phase;

constexpr uint64_t kZezaduLift = 1;
constexpr uint16_t kZezaduLiftClass = 1474;

Ps2Vec lift_point(float x, float y, float z) { return {f(x), f(y), f(z), f(0)}; }

struct LiftRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 0);
    uint64_t frame = 1;
    uint8_t mode = 1;
    explicit LiftRig(uint8_t start = 1, std::vector<Ps2Vec> path = {lift_point(10, 10, 0), lift_point(10, 10, 8)},
                     float travel = 1.0f) {
        level.game.path_table = {path, {}};
        MobyRecord& m = level.table.records[kZezaduLift];
        m.class_id = kZezaduLiftClass;
        m.state = 0;
        m.pvars.assign(zlp::kBlock, 0);
        m.pvars[zlp::kStartByte] = start;
        pvar_write_f32(level.table, kZezaduLift, zlp::kTravel, f(travel));
        hero_at(50, 50, 0);
    }
    MobyRecord& m() { return level.table.records[kZezaduLift]; }
    float pv(uint64_t at) { return pvar_read_word(level.table, kZezaduLift, at).to_host(); }
    float z() { return m().position.z.to_host(); }
    uint8_t phase() { return m().scene_state; }
    uint16_t pause() { return pvar_read_u16(level.table, kZezaduLift, zlp::kPause); }
    void hero_at(float x, float y, float zz) { level.hero.position = {f(x), f(y), f(zz), f(1)}; }
    void ride(bool on) {
        level.hero.ground_hit_kind = on ? 1 : 0;
        level.hero.ground_hit_moby = on ? kZezaduLift : 0;
        if (on) hero_at(m().position.x.to_host(), m().position.y.to_host(), z() + 0.5f);
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        lift_step(ctx, kZezaduLift, mode);
        if (level.hero.ground_hit_moby == kZezaduLift && level.hero.ground_hit_kind == 1) ride(true);
    }
    std::vector<uint8_t> overrides_now() {
        std::vector<uint8_t> out;
        const auto& cache = level.game.hero_snapshot_cache;
        if (!cache || cache->first != frame - 1) return out;
        for (const HeroOverride& o : cache->second.overrides)
            if (o.kind != 255) out.push_back(o.kind);
        return out;
    }
};

// The start byte: 0 at the top (progress 1) resting, else at the bottom;
// the byte is the phase (1 waiting, another byte no phase at all); the block is made 204 bytes and the set-up words written.
TEST(ZezaduLift, StartByteChoosesTopOrBottom) {
    for (const uint8_t start : {uint8_t{0}, uint8_t{1}, uint8_t{7}}) {
        LiftRig rig(start);
        rig.m().scale = f(5.0f);  // a rest timer that does not run out at once
        pvar_write_u32(rig.level.table, kZezaduLift, zlp::kWord32, 0xdeadbeefu);
        pvar_write_u16(rig.level.table, kZezaduLift, zlp::kShort36, 0xbeef);
        rig.m().pvars.resize(184);  // shorter than the lift's block: the step extends it
        rig.tick();
        EXPECT_EQ(pvar_read_u32(rig.level.table, kZezaduLift, zlp::kWord32), 0u);
        EXPECT_EQ(pvar_read_u16(rig.level.table, kZezaduLift, zlp::kShort36), 0u);
        EXPECT_EQ(pvar_read_u32(rig.level.table, kZezaduLift, 192), 0u) << "the new bytes are zero";
        EXPECT_EQ(rig.m().pvars.size(), zlp::kBlock);
        EXPECT_EQ(rig.m().state, 1);
        EXPECT_EQ(rig.phase(), start) << int(start);
        EXPECT_EQ(rig.pv(zlp::kProgress), start == 0 ? 1.0f : 0.0f);
        EXPECT_EQ(rig.z(), start == 0 ? 8.0f : 0.0f);
        EXPECT_EQ(rig.m().pvars[zlp::kByte40], 4);
        EXPECT_EQ(rig.m().pvars[zlp::kByte62], 5);
        EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(rig.level.table, kZezaduLift, zlp::kVoice)), -1);
        EXPECT_EQ(rig.m().activation_distance, 255);
    }
}

// Resting at the top: the rest timer (the draw scale) loses the template's
// value / 60 a tick; below 0 it is reset to that value and the lift stands
// at the bottom, waiting.
TEST(ZezaduLift, RestTimerDropsTheLiftToTheBottom) {
    LiftRig rig(0);
    MobySpawnTemplate tpl;
    tpl.scale = f(3.0f);
    rig.level.classes->templates[kZezaduLiftClass] = tpl;
    rig.m().scale = f(1.0f);
    float model = 1.0f;
    int drop_tick = -1;
    for (int k = 0; k < 40 && drop_tick < 0; ++k) {
        rig.tick();
        model -= 3.0f / 60.0f;
        if (model < 0.0f) drop_tick = k;
        EXPECT_EQ(rig.phase(), model < 0.0f ? zlph::kBottom : zlph::kRest) << k;
    }
    EXPECT_EQ(drop_tick, 19) << "twenty steps of 0.05 end just below 0";
    EXPECT_EQ(rig.m().scale, f(3.0f));
    EXPECT_EQ(rig.z(), 0.0f);
    EXPECT_EQ(rig.pv(zlp::kProgress), 0.0f);
}

// Waiting at the bottom: a hero who steps on without having been away (not
// armed) starts nothing; once armed, his step starts the climb with the hold
// override (114) unless +200 is set, full speed 1 / (travel x 60 x factor).
TEST(ZezaduLift, ArmedRideStartsTheClimb) {
    for (const int32_t no_hold : {0, 1}) {
        LiftRig rig(1, {lift_point(10, 10, 0), lift_point(10, 10, 8)}, 2.0f);
        pvar_write_u32(rig.level.table, kZezaduLift, zlp::kNoHold, static_cast<uint32_t>(no_hold));
        rig.hero_at(10, 10.5f, 0.5f);  // near: not armed
        rig.tick();
        rig.ride(true);
        rig.tick();
        EXPECT_EQ(rig.phase(), zlph::kBottom) << "not armed";
        rig.ride(false);
        rig.hero_at(20, 10, 0);
        rig.tick();
        EXPECT_EQ(pvar_read_u16(rig.level.table, kZezaduLift, zlp::kArmed), 1);
        rig.ride(true);
        rig.tick();
        EXPECT_EQ(rig.phase(), zlph::kTravelling);
        EXPECT_EQ(pvar_read_u16(rig.level.table, kZezaduLift, zlp::kArmed), 0);
        EXPECT_EQ(rig.pv(zlp::kFullSpeed), 1.0f / 120.0f);
        const auto& cache = rig.level.game.hero_snapshot_cache;
        const bool held = cache && cache->first == rig.frame - 1 && cache->second.overrides[0].kind == 0 &&
                          cache->second.overrides[0].word_arg == 114;
        EXPECT_EQ(held, no_hold == 0);
    }
}

// The climb: speed ramps by full speed / 60 to full speed, progress adds
// the speed, the position is the blend of the points by (count - 1) x
// progress; on leaving [0, 1] it is held at 1 with the ride-end override
// (kind 7), a pause of 15 and mode 1 phase 3 / mode 0 phase 0.
TEST(ZezaduLift, ClimbsAlongItsPathAsTheModelSays) {
    const std::vector<Ps2Vec> four = {lift_point(0, 0, 0), lift_point(4, 0, 2), lift_point(4, 4, 3),
                                      lift_point(0, 4, 9)};
    for (const uint8_t mode : {uint8_t{0}, uint8_t{1}}) {
        for (const auto& path : {std::vector<Ps2Vec>{lift_point(10, 10, 0), lift_point(10, 10, 8)}, four}) {
            LiftRig rig(1, path, 0.5f);
            rig.mode = mode;
            rig.tick();
            rig.hero_at(40, 40, 0);
            rig.tick();
            rig.ride(true);
            rig.tick();
            ASSERT_EQ(rig.phase(), zlph::kTravelling);
            const float full = 1.0f / 30.0f;
            float speed = 0.0f, s = 0.0f;
            std::vector<uint8_t> ends;
            int ticks = 0;
            while (rig.phase() == zlph::kTravelling && ticks < 200) {
                rig.tick();
                ++ticks;
                speed += full * 0.016666668f;
                if (std::fabs(full) < std::fabs(speed)) speed = full;
                s += speed;
                if (s > 1.0f) s = 1.0f;
                const float u = static_cast<float>(path.size() - 1) * s;
                const size_t i = static_cast<size_t>(u);
                Ps2Vec want = path.back();
                if (i + 1 < path.size()) {
                    const float r = u - static_cast<float>(i);
                    const auto lane = [&](Ps2Float a, Ps2Float b) { return f(a.to_host() + (b.to_host() - a.to_host()) * r); };
                    want = {lane(path[i].x, path[i + 1].x), lane(path[i].y, path[i + 1].y),
                            lane(path[i].z, path[i + 1].z), path[i + 1].w};
                }
                ASSERT_EQ(rig.m().position, want) << ticks;
                const auto now = rig.overrides_now();
                ends.insert(ends.end(), now.begin(), now.end());
            }
            EXPECT_EQ(rig.phase(), mode == 1 ? zlph::kTopRidden : zlph::kRest);
            EXPECT_EQ(rig.pv(zlp::kProgress), 1.0f);
            EXPECT_EQ(rig.pause(), 15);
            EXPECT_EQ(rig.pv(zlp::kSpeed), 0.0f);
            EXPECT_EQ(ends, std::vector<uint8_t>{7});
            // Mode 1 rests at the top until he steps off.
            rig.tick();
            EXPECT_EQ(rig.phase(), mode == 1 ? zlph::kTopRidden : zlph::kRest);
            rig.ride(false);
            rig.tick();
            EXPECT_EQ(rig.phase(), zlph::kRest);
        }
    }
}

// A descending lift stops for 30 ticks when the hero stands under it
// (within 2 horizontally, more than 1 below, less than 4 in z).
TEST(ZezaduLift, DescendingLiftPausesOverTheHero) {
    struct Case {
        float dx, below;
        bool pauses;
    };
    const Case cases[] = {{0.5f, 2.0f, true}, {2.5f, 2.0f, false}, {0.5f, 0.5f, false}, {0.5f, 4.5f, false}};
    for (const Case& c : cases) {
        LiftRig rig(1);
        rig.tick();
        rig.m().scene_state = zlph::kTravelling;
        pvar_write_f32(rig.level.table, kZezaduLift, zlp::kFullSpeed, f(-0.01f));
        pvar_write_f32(rig.level.table, kZezaduLift, zlp::kProgress, f(0.5f));
        rig.tick();  // the jump to the middle of the path
        rig.tick();  // the first tick down
        ASSERT_LT(rig.pv(zlp::kHeightChange), 0.0f);
        const float zz = rig.z();
        rig.hero_at(10 + c.dx, 10, zz - c.below);
        rig.tick();
        EXPECT_EQ(rig.pause() == 30, c.pauses) << c.dx << " " << c.below;
        if (!c.pauses) continue;
        EXPECT_EQ(rig.z(), zz);
        for (int k = 0; k < 29; ++k) rig.tick();
        EXPECT_EQ(rig.z(), zz) << "still waiting";
        EXPECT_EQ(rig.pv(zlp::kSpeed), 0.0f) << "no speed kept through the pause";
        rig.hero_at(40, 40, 0);
        rig.tick();
        rig.tick();
        EXPECT_LT(rig.z(), zz) << "going down again";
    }
}

// A path index out of range, or a path without points, ends the tick after
// the block is extended: nothing else changes (an empty path is not read).
TEST(ZezaduLift, MissingOrEmptyPathDoesNothing) {
    for (const int32_t path : {-1, 1, 2}) {
        LiftRig rig(1);
        rig.m().pvars.resize(zlp::kBlock);
        pvar_write_u32(rig.level.table, kZezaduLift, zlp::kPath, static_cast<uint32_t>(path));
        const MobyRecord before = rig.m();
        rig.tick();
        EXPECT_EQ(rig.m(), before) << path;
    }
}

// "U255 1474" runs only while its group byte is 255; otherwise it is hidden
// (flags 0x41, out of the grid) and does nothing else.
TEST(ZezaduLift, InactiveGroupHidesTheLift) {
    for (const uint8_t byte : {uint8_t{255}, uint8_t{0}}) {
        LiftRig rig(1);
        rig.m().respawn_group = 3;
        rig.m().kept_in_grid = 1;
        LevelGroupRecords groups;
        groups.bytes[3] = byte;
        ServicesContext ctx = rig.level.context(1);
        ctx.level_groups = &groups;
        zezadu_lift_update(ctx, kZezaduLift);
        EXPECT_EQ(rig.m().state, byte == 255 ? 1 : 0);
        EXPECT_EQ((rig.m().flags & 0x41) == 0x41, byte != 255);
        EXPECT_EQ(rig.m().kept_in_grid, 0) << "no template: 0; hidden: 0";
    }
}

TEST(ZezaduLift, TheRegistryRowsRunTheLiftInTheirModes) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U255 1474") {
            EXPECT_EQ(unit_routines()[k], &zezadu_lift_update);
            ++found;
        }
        if (kUnitRows[k].name == "U254 38") {
            EXPECT_EQ(unit_routines()[k], &zezadu_lift_mode0_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// The hero rides a mode-1 lift up a 3-point path, steps off, the lift
// rests and drops back; he rides it again twice, once with the lift's
// rest timer running; 900 ticks.
struct LiftRun {
    LiftRig rig{1, {lift_point(10, 10, 0), lift_point(10, 10, 2), lift_point(12, 10, 6)}, 1.5f};
    void tick(uint64_t t) {
        if (t == 1) {
            MobySpawnTemplate tpl;
            tpl.scale = f(2.0f);
            rig.level.classes->templates[kZezaduLiftClass] = tpl;
            rig.m().scale = f(1.0f);
        }
        if (t == 20 || t == 400 || t == 760) rig.ride(true);
        if (t == 250 || t == 600) {
            rig.ride(false);
            rig.hero_at(30, 10, 6);
        }
        if (t == 700) rig.hero_at(30, 30, 0);
        rig.tick();
    }
};

void lift_digest(Digest& d, const std::unique_ptr<LiftRun>& r) {
    const MobyRecord& m = r->rig.m();
    d.add(m.state, m.scene_state, m.position, m.scale, m.pvars);
    d.add(static_cast<uint64_t>(r->rig.level.game.moby_events.size()));
}

const test::GoldenDigests kLiftGoldens[] = {
    {"ZezaduLift", 900, 0x57768471feb9f9af,
     {0xfc874ea9dae1ba0d, 0x36792b1e2cf04b63, 0x854dfd7ba712b156, 0xa91eceb3f2a669ed, 0xa91eceb3f2a669ed,
      0xf5e759a590ca7cf0, 0xf5e759a590ca7cf0, 0x98b6d1f5810732da, 0x21156638511f2dd1, 0x761d4a733265f50a,
      0xc4257dda38e1214f, 0x7d3d656f80bf15fc, 0xcb489af5284c9c93, 0x6d1ca9bb219d044f, 0x1920029c09203a80,
      0xb57e991dee2e2741}},
};

TEST(ZezaduLiftHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<LiftRun>(); };
    const auto tick = [](std::unique_ptr<LiftRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, lift_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, lift_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kLiftGoldens, "ZezaduLift", digests));
    EXPECT_GT(test::distinct_digests(digests), 100u);
}

}  // namespace
}  // namespace qz::game
