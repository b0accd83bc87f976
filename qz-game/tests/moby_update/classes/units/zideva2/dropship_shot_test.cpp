// The level-18 dropship's homing shot: a target within one step, the
// steering blend from the launch velocity (none without steering frames,
// nor when launched with none),
// the pitch folded and then limited to 70 degrees, the fly-by sound once
// within 15 of the view (a view of no finite place is far), the trail
// spark's record, a hit on the step; and two headless runs of a dropship
// with its patrol bots and shots (shot down, and a transport that leaves),
// pinned.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/drop_trooper.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/dropship.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/patrol_bot.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/services/moby_rotation.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace vdsp = vuduza_dropship_shot_pvar;
namespace vdsn = vuduza_dropship_pvar;
namespace vdss = vuduza_dropship_state;
namespace vdsh = creature_host;

// Slot numbers in the moby table. The headless run seats its bots in slots 3 to 6, so slot 6 does
// double duty as the far bystander of the hit test; the two uses never share a rig.
constexpr uint64_t kVdsShip = 2, kVdsBeyond = 6, kVdsNear = 7;
// Rows of the table that unit_routines() returns. VdsRun::tick calls through them, so they must
// stay in step with that table's order.
constexpr uint16_t kVdsShipUnitRow = 248, kVdsShotUnitRow = 249, kVdsBotUnitRow = 250, kVdsBotShotUnitRow = 251;
// The distance a shot covers in one tick, used both as the launch speed and as the scale of every
// expected step below.
constexpr float kVdsJ = 0.41666669f;
// Paths past the arena's two.
constexpr int32_t kVdsApproach = 2;  // (96, 100) to (136, 100) at z 20
// These ids are plain indexes into path_table. They hold only as long as VdsRig pushes its four
// paths in this order, right after the two that the arena has already put there.
constexpr int32_t kVdsDeparture = 3;  // (136, 100) (136, 130) (120, 140) at z 22
constexpr int32_t kVdsTrigger = 4;    // the square x, y 90..125
constexpr int32_t kVdsRegion = 5;     // the square x, y 80..160

// Scene for driving one shot by hand: a hovering ship at (100, 100, 20), far from the hero, with
// templates for the classes that the ship, its bots and their shots may need. Tests call the
// shot's update themselves, so nothing else in the scene moves. VdsRun builds on the same scene
// and overrides the ship's state.
struct VdsRig : test::UnitArena {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    VdsRig() : UnitArena(8) {
        ctx.particles = particles.get();
        game().current_level = 18;
        MobySpawnTemplate plain;
        plain.scale = vdsh::w(1.0f);
        for (uint16_t c : {kVuduzaDropshipShotClass, kVuduzaPatrolBotClass, kVuduzaDropshipClass, kTrooperShotClass,
                           kBlastShellClass, uint16_t{1588}, uint16_t{1589}, uint16_t{1590}})
            level.level.classes->templates[c] = plain;
        animated(kVuduzaDropshipClass, 2, 4);
        animated(kVuduzaPatrolBotClass, 8, 36);
        const auto p = [](float x, float y, float z) { return vdsh::point(x, y, z, 0); };
        // The push order fixes the ids: approach 2, departure 3, trigger 4, region 5. Inserting a
        // path anywhere but at the end shifts the ones after it.
        auto& paths = game().path_table;
        paths.push_back({p(96, 100, 20), p(116, 100, 20), p(136, 100, 20)});
        paths.push_back({p(136, 100, 22), p(136, 130, 22), p(120, 140, 22)});
        paths.push_back({p(90, 90, 0), p(125, 90, 0), p(125, 125, 0), p(90, 125, 0)});
        paths.push_back({p(80, 80, 0), p(160, 80, 0), p(160, 160, 0), p(80, 160, 0)});
        hero_at(60, 60, 8);
        MobyRecord& s = moby(kVdsShip);
        s.class_id = kVuduzaDropshipClass;
        // Hover is set directly so that a shot can be fired without flying the approach first.
        s.state = vdss::kHover;
        s.pvars.assign(vdsn::kBlock, 0);
        s.colour = {10, 20, 30, 40};
        place(kVdsShip, 100, 100, 20);
    }
    // A shot fired from the ship at the point with the velocity toward the
    // target; its skew offsets and steering frames as given.
    uint64_t shot(const std::array<float, 3>& at, const std::array<float, 3>& v, const std::array<float, 3>& target,
                  float yaw = 0.0f, float pitch = 0.0f, int32_t left = 45, int32_t start = 45) {
        // The new shot's slot is found by comparing the live slots before and after firing, so the
        // snapshot has to be taken first.
        const std::vector<bool> before = live();
        EXPECT_TRUE(vuduza_dropship_fire_shot(ctx, kVdsShip, vdsh::point(v[0], v[1], v[2], 0),
                                              vdsh::point(at[0], at[1], at[2], 1),
                                              vdsh::point(target[0], target[1], target[2], 1), left));
        const uint64_t s = made_since(before);
        // Whatever skew the launch stored is overwritten here, which makes the expected course
        // computable. The start count is written apart from the frames left, so a test can set up
        // pairs such as 50 left of 0.
        vdsh::set_pvar_f32(ctx.table, s, vdsp::kYawOffset, yaw);
        vdsh::set_pvar_f32(ctx.table, s, vdsp::kPitchOffset, pitch);
        pvar_write_u32(ctx.table, s, vdsp::kSteerStart, static_cast<uint32_t>(start));
        return s;
    }
    // Counts one sound from one slot, and only where the event's second class field names the
    // dropship. The first class field holds the shot's own class, as the muzzle test checks.
    size_t events(uint64_t row, int32_t sound) const {
        size_t n = 0;
        for (const MobyEvent& e : ctx.game.moby_events)
            if (e.slot == row && e.sound == sound && e.class_id_again == kVuduzaDropshipClass) ++n;
        return n;
    }
    vdsh::Vec4 at(uint64_t row) { return vdsh::vec(moby(row).position); }
};

// ---- Flight -----------------------------------------------------------------------------------

TEST(VuduzaDropshipShot, ATargetWithinOneStepBlowsItUpAtTheMuzzleOnItsFirstTick) {
    struct Case {
        float distance;
        bool blows;
    };
    // The middle two distances bracket the step of 0.41666669: 0.4166 is just inside it and blows
    // up, 0.417 is just outside and flies on.
    const Case cases[] = {{0.3f, true}, {0.4166f, true}, {0.417f, false}, {5.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        VdsRig r;
        r.hero_at(60, 60, 8);
        const uint64_t s = r.shot({110, 110, 20}, {kVdsJ, 0, 0}, {110 + c.distance, 110, 20});
        const std::vector<bool> before = r.live();
        vuduza_dropship_shot_update(r.ctx, s);
        EXPECT_EQ(r.gone(s), c.blows);
        ASSERT_EQ(r.events(s, 4), c.blows ? 1u : 0u);
        if (!c.blows) continue;
        // The blast's event must be the last one queued. The check that exactly one such event
        // exists is an ASSERT, so back() is never taken from an empty list.
        const MobyEvent& e = r.game().moby_events.back();
        EXPECT_EQ(e.class_id, kVuduzaDropshipShotClass);
        EXPECT_EQ(e.position[0].to_host(), 110.0f) << "where it was, not one step on";
        EXPECT_GT(r.made_since(before), 0u) << "the blast's shells";
    }
}

TEST(VuduzaDropshipShot, ItBlendsFromItsLaunchVelocityOntoTheSkewedCourseOverItsSteeringFrames) {
    struct Case {
        const char* what;
        int32_t left, start;
        int32_t after;
        float blend;  // the launch velocity's share
    };
    // The counter drops before the share is taken, so 45 of 45 gives 44/45 and 1 of 45 gives 0.
    // With a start of 0 the share is 0 whatever is left, while the counter still runs down and
    // stops at 0.
    const Case cases[] = {
        {"45 of 45: 44/45 of the launch velocity", 45, 45, 44, 44.0f / 45.0f},
        {"2 of 45", 2, 45, 1, 1.0f / 45.0f},
        {"1 left: the course alone", 1, 45, 0, 0.0f},
        {"1 left of none: no division", 1, 0, 0, 0.0f},
        {"2 left of none: the course alone, still counting down", 2, 0, 1, 0.0f},
        {"50 left of none: the course alone, still counting down", 50, 0, 49, 0.0f},
        {"no steering frames at all: no division", 0, 0, 0, 0.0f},
    };
    const float yaw_offset = 0.2f, pitch_offset = 0.1f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VdsRig r;
        // Launch along +x with the target along +y, so the two velocities are at right angles
        // before the skew and a wrong share shows up clearly in x and y.
        const uint64_t s =
            r.shot({100, 100, 20}, {kVdsJ, 0, 0}, {100, 130, 20}, yaw_offset, pitch_offset, c.left, c.start);
        vuduza_dropship_shot_update(r.ctx, s);
        ASSERT_FALSE(r.gone(s));
        // The course: a quarter turn to the target, skewed by the offsets.
        const float yaw = 1.5707964f + yaw_offset, pitch = pitch_offset;
        // With yaw 1.7708 and pitch 0.1 the course step is about (-0.0824, 0.4063, 0.0416). Pitch
        // shortens the x and y parts by its cosine, so the full step keeps its length.
        const std::array<float, 3> m = {std::cos(pitch) * std::cos(yaw) * kVdsJ, std::cos(pitch) * std::sin(yaw) * kVdsJ,
                                        std::sin(pitch) * kVdsJ};
        const std::array<float, 3> v = {kVdsJ, 0, 0};
        std::array<float, 3> n{};
        // A straight mix that is not scaled back to full speed, so a step partway through the
        // blend is shorter than kVdsJ. For 2 of 45, x is -0.0824 + (0.4167 + 0.0824) / 45, about
        // -0.0713.
        for (size_t i = 0; i < 3; ++i) n[i] = m[i] + c.blend * (v[i] - m[i]);
        const vdsh::Vec4 p = r.at(s);
        // A division by a start of 0 would leave an infinity or a NaN here. The loop also covers
        // the fourth lane, which the comparisons below do not read.
        for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(std::isfinite(p[i])) << "lane " << i;
        EXPECT_NEAR(p[0], 100.0f + n[0], 2e-6f);
        EXPECT_NEAR(p[1], 100.0f + n[1], 2e-6f);
        EXPECT_NEAR(p[2], 20.0f + n[2], 2e-6f);
        EXPECT_EQ(vdsh::pvar_i32(r.ctx.table, s, vdsp::kSteer), c.after);
        // The model faces along the blended velocity, not along the course it is steering to. Its
        // pitch has the opposite sign to the climb, so a rising shot has a negative y rotation.
        EXPECT_NEAR(r.moby(s).rotation.z.to_host(), std::atan2(n[1], n[0]), 1e-5f);
        EXPECT_NEAR(r.moby(s).rotation.y.to_host(), -std::atan2(n[2], std::hypot(n[0], n[1])), 1e-5f);
    }
}

TEST(VuduzaDropshipShot, ItsPitchIsFoldedAndThenHeldWithinSeventyDegrees) {
    struct Case {
        const char* what;
        std::array<float, 3> target;
        float offset;
        float pitch;  // the moby's (the course's, negated)
        float heading = 0.0f;
    };
    // Folding has to come before the limit. In the fourth case 0.7854 + 3.0 = 3.7854 passes pi and
    // folds to -2.4978, which is held at -1.2217 and negated to +1.2217. Limiting first would give
    // the opposite sign. In the last case the heading is exactly pi, and the fold takes it to -pi,
    // not back to +pi.
    const Case cases[] = {
        {"level", {110, 100, 20}, 0.1f, -0.1f},
        {"straight up: held at 70", {100, 100, 40}, 0.0f, -1.2217305f},
        {"down at 45", {120, 100, 0}, 0.0f, 0.7853982f},
        {"45 up and 3.0 more: folded below, then held", {120, 100, 40}, 3.0f, 1.2217305f},
        {"level behind, along -x: pi folded to -pi", {80, 100, 20}, 0.0f, 0.0f, -3.1415927f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VdsRig r;
        // No steering frames, so the first tick shows the course alone with none of the launch
        // velocity mixed in.
        const uint64_t s = r.shot({100, 100, 20}, {kVdsJ, 0, 0}, c.target, 0.0f, c.offset, 0, 0);
        vuduza_dropship_shot_update(r.ctx, s);
        ASSERT_FALSE(r.gone(s));
        EXPECT_NEAR(r.moby(s).rotation.y.to_host(), c.pitch, 1e-6f);
        EXPECT_NEAR(r.moby(s).rotation.z.to_host(), c.heading, 1e-6f);
        const vdsh::Vec4 p = r.at(s);
        EXPECT_NEAR(p[2] - 20.0f, std::sin(-c.pitch) * kVdsJ, 1e-6f) << "the step climbs as the course";
    }
}

TEST(VuduzaDropshipShot, ItFliesOnUntilItReachesItsTarget) {
    VdsRig r;
    // Launched off to the side and skewed, so it must turn to arrive. The straight line is 19
    // long, about 46 steps, which is why more than 40 ticks are expected.
    const uint64_t s = r.shot({100, 100, 20}, {0, kVdsJ, 0}, {115, 110, 14}, 0.3f, 0.2f);
    int ticks = 0;
    vdsh::Vec4 last = r.at(s);
    // The cap of 400 ends the loop if the shot circles its target for ever; the ASSERT after it
    // then fails. The position is saved before each update because the slot is no longer a live
    // shot once it has blown up.
    while (!r.gone(s) && ticks < 400) {
        last = r.at(s);
        vuduza_dropship_shot_update(r.ctx, s);
        ++ticks;
    }
    ASSERT_TRUE(r.gone(s));
    const float d = vdsh::gap3(last, vdsh::Vec4{115, 110, 14, 0});
    EXPECT_LT(d, kVdsJ) << "within a step of the target";
    EXPECT_GT(ticks, 40);
}

// ---- Sound, trail and hits --------------------------------------------------------------------

TEST(VuduzaDropshipShot, TheFlyBySoundPlaysOnceWithinFifteenOfTheView) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::array<float, 3> view;
        uint8_t state;
        bool plays;
    };
    // The limit is strict: 15 itself is too far. The infinite and NaN views must come out as far,
    // so the comparison may not be turned round into a form that a NaN would pass.
    const Case cases[] = {
        {"at 10", {110, 100, 20}, 0, true},
        {"at 15 exactly", {115, 100, 20}, 0, false},
        {"at 14.9", {114.9f, 100, 20}, 0, true},
        {"out of flight, at 10: the test still runs", {110, 100, 20}, 3, true},
        {"an infinite view", {inf, 100, 20}, 0, false},
        {"a NaN view", {nan, nan, nan}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VdsRig r;
        // The target is 70 straight up, well out of reach in one tick, so no blast mixes with the
        // fly-by sound.
        const uint64_t s = r.shot({100, 100, 20}, {0, 0, kVdsJ}, {100, 100, 90});
        r.moby(s).state = c.state;
        r.ctx.view_position = vdsh::point(c.view[0], c.view[1], c.view[2], 1);
        vuduza_dropship_shot_update(r.ctx, s);
        EXPECT_EQ(r.events(s, 5), c.plays ? 1u : 0u);
        EXPECT_EQ(pvar_read_u32(r.ctx.table, s, vdsp::kFlyBy), c.plays ? 1u : 0u);
        // Outside the flight state the sound check still runs and sets its flag, but the step and
        // the trail are skipped.
        if (c.state != 0) {
            EXPECT_EQ(r.at(s)[2], 20.0f) << "not moved";
            EXPECT_TRUE(r.run.particles.type02.empty()) << "no trail";
        }
    }
    // Passing the view again plays nothing more.
    VdsRig r;
    const uint64_t s = r.shot({100, 100, 20}, {0, 0, kVdsJ}, {100, 100, 90});
    // The view swings between 1 and 30 away every ten ticks, entering the range five times in 100
    // ticks. Only the stored flag keeps the later entries silent. The shot climbs under 42 of its
    // 70 in that time, so it is still flying at the end.
    for (int k = 0; k < 100; ++k) {
        const float z = r.at(s)[2];
        r.ctx.view_position = vdsh::point(100, 100 + (k % 20 < 10 ? 1.0f : 30.0f), z, 1);
        vuduza_dropship_shot_update(r.ctx, s);
    }
    EXPECT_EQ(r.events(s, 5), 1u);
}

TEST(VuduzaDropshipShot, ItLeavesOneGlowingSparkATickTimedByTheFrameScale) {
    struct Case {
        float scale;
        int32_t first, low, high;
    };
    // Times shrink with the frame scale and lose their fraction: at 0.5 the range of 10 to 19
    // becomes 5 to 9, since 19 halves to 9.5.
    const Case cases[] = {{1.0f, 2, 10, 19}, {0.5f, 1, 5, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        VdsRig r;
        r.game().frame_time_factor = vdsh::w(c.scale);
        const uint64_t s = r.shot({100, 100, 20}, {kVdsJ, 0, 0}, {140, 100, 20});
        // Start values outside the expected range, so the first draw replaces both.
        int32_t low = 99, high = 0;
        for (int k = 0; k < 40; ++k) {
            // Taken before the update because the spark is left where the shot was, not where the
            // step carries it.
            const Ps2Vec before = r.moby(s).position;
            vuduza_dropship_shot_update(r.ctx, s);
            // Exactly one more record per tick. It is an ASSERT because back() below needs a
            // record to read.
            ASSERT_EQ(r.run.particles.type02.size(), static_cast<size_t>(k + 1));
            const Type02Params& p = r.run.particles.type02.back();
            EXPECT_EQ(p.position, before);
            EXPECT_EQ(p.start_colour, 0x80207080u);
            EXPECT_EQ(p.end_colour, 0x401040ffu);
            EXPECT_EQ(p.start_size.to_host(), 0.5f);
            EXPECT_EQ(p.end_size.to_host(), 0.25f);
            const auto len = [](const std::array<Ps2Float, 3>& v) {
                return std::sqrt(v[0].to_host() * v[0].to_host() + v[1].to_host() * v[1].to_host() +
                                 v[2].to_host() * v[2].to_host());
            };
            EXPECT_NEAR(len(p.velocity), 0.004166667f, 1e-6f);
            EXPECT_NEAR(len(p.end_velocity), 0.033333335f, 1e-6f);
            EXPECT_EQ(p.time_a, c.first);
            EXPECT_EQ(p.options, 24);
            for (const int32_t t : {p.time_b, p.time_c}) {
                EXPECT_GE(t, c.low);
                EXPECT_LE(t, c.high);
                low = std::min(low, t), high = std::max(high, t);
            }
        }
        // Being within the range is not enough: over 80 draws both ends must turn up, which
        // catches a range that is one too narrow at either side.
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(high, c.high);
    }
}

TEST(VuduzaDropshipShot, AHitOnItsStepBlowsItUpWhereItWasAndPushesOnlyForBody2) {
    for (const uint8_t body : {uint8_t{0}, uint8_t{2}}) {
        SCOPED_TRACE(int{body});
        VdsRig r;
        r.ctx.hero.active_body = body;
        // The arena's wall at y 160; the target beyond it.
        r.moby(kVdsNear).class_id = 500;
        r.moby(kVdsNear).state = 1;
        // About 1.64 from the shot at (120, 159.8), so inside both the push's reach of 2.0 and the
        // blast's of 4.0. The other bystander stands 2.8 away, between the two.
        r.place(kVdsNear, 121, 158.5f, 13);
        r.solid(kVdsNear, 0.5f);
        r.follow(kVdsNear);
        // One more beyond the push's reach (2.0) but inside the blast's (4.0).
        r.moby(kVdsBeyond).class_id = 500;
        r.moby(kVdsBeyond).state = 1;
        r.place(kVdsBeyond, 117.2f, 159.8f, 13);
        r.solid(kVdsBeyond, 0.5f);
        r.follow(kVdsBeyond);
        // One step would end at y 160.22, past the wall. The target is 30 further on, so arriving
        // there cannot be the cause of the blast.
        const uint64_t s = r.shot({120, 159.8f, 13}, {0, kVdsJ, 0}, {120, 190, 13}, 0.0f, 0.0f, 0, 0);
        vuduza_dropship_shot_update(r.ctx, s);
        // The bystander: the blast's hit always, the push of 2.0 only for body 2.
        size_t pushes = 0, blasts = 0, beyond = 0;
        for (const DamageRecord& d : r.game().damage_table.records) {
            // A push counts 100 and any other hit 1, so the single total expected below proves
            // both that the blast hit once and that no push reached this far.
            if (d.target == kVdsBeyond && d.source == s) beyond += d.hit_kind == 3 ? 100 : 1;
            if (d.target != kVdsNear || d.source != s) continue;
            // Push and blast come from the same shot on the same target, and are told apart by hit
            // kind and strength: 2.0 for the push, 4.0 for the blast.
            if (d.hit_kind == 3 && d.strength.to_host() == 2.0f) {
                ++pushes;
                EXPECT_EQ(d.byte_a, 0);
                EXPECT_EQ(d.byte_b, 1);
                EXPECT_NEAR(d.direction.x.to_host(), 0.0f, 1e-6f) << "along its heading, +y";
                EXPECT_FLOAT_EQ(d.direction.y.to_host(), 1.0f);
            }
            if (d.strength.to_host() == 4.0f) ++blasts;
        }
        EXPECT_EQ(pushes, body == 2 ? 1u : 0u);
        EXPECT_EQ(blasts, 1u);
        EXPECT_EQ(beyond, 1u) << "the blast's hit only";
        EXPECT_TRUE(r.gone(s));
        ASSERT_EQ(r.events(s, 4), 1u);
        const MobyEvent& e = r.game().moby_events.back();
        // The blast is placed at the position before the step, short of the wall.
        EXPECT_EQ(e.position[1].to_host(), 159.8f);
        // Without the wall it flies on.
        VdsRig open;
        // Same height and heading, but with 10 units to the wall and the target 5 away, so neither
        // can end the flight on this tick.
        const uint64_t o = open.shot({120, 150, 13}, {0, kVdsJ, 0}, {120, 155, 13}, 0.0f, 0.0f, 0, 0);
        vuduza_dropship_shot_update(open.ctx, o);
        EXPECT_FALSE(open.gone(o));
    }
}

// ---- Headless ---------------------------------------------------------------------------------

// A dropship with four patrol bots aboard waits for the hero at the start
// of its approach; the hero walks into its trigger and about the attack
// region. Armed, it drops its bots, turns onto its departure, hovers and
// fires until hits from tick 900 on bring it down; the transport drops
// two and leaves. Ships, shots, bots and their shots run through the
// routine table.
struct VdsRun {
    VdsRig r;
    bool armed;
    explicit VdsRun(bool armed_ship) : armed(armed_ship) {
        // These slots must match the range 3 to 6 that vds_watch scans. The transport uses only
        // the first two.
        const std::array<uint64_t, 4> bots = {3, 4, 5, 6};
        for (size_t i = 0; i < (armed ? 4u : 2u); ++i) {
            const uint64_t b = bots[i];
            MobyRecord& m = r.moby(b);
            m.class_id = kVuduzaPatrolBotClass;
            m.state = 0;
            m.group = 255;
            m.pvars.assign(vuduza_patrol_bot_pvar::kBlock, 0);
            r.place(b, 96, 100, 18);
            r.solid(b, 0.5f);
            // Here and below, -1 is stored as its unsigned bit pattern and stands for no path,
            // region, trigger or passenger.
            pvar_write_u32(r.ctx.table, b, vuduza_patrol_bot_pvar::kPath, static_cast<uint32_t>(-1));
            vdsh::set_pvar_f32(r.ctx.table, b, vuduza_patrol_bot_pvar::kSightRange, 20.0f);
            pvar_write_u32(r.ctx.table, b, vuduza_patrol_bot_pvar::kRegion, static_cast<uint32_t>(-1));
            pvar_write_u32(r.ctx.table, b, vuduza_patrol_bot_pvar::kStartsCarried, 1);
        }
        MobyRecord& s = r.moby(kVdsShip);
        // Replaces the rig's hover, so the ship goes through its own set-up and approach.
        s.state = vdss::kSetUp;
        r.solid(kVdsShip, 2.0f);
        MobyArray& t = r.ctx.table;
        pvar_write_u32(t, kVdsShip, vdsn::kPathA, kVdsApproach);
        pvar_write_u32(t, kVdsShip, vdsn::kPathB, kVdsDeparture);
        pvar_write_u32(t, kVdsShip, vdsn::kRegion, static_cast<uint32_t>(armed ? kVdsRegion : -1));
        pvar_write_u32(t, kVdsShip, vdsn::kTrigger, static_cast<uint32_t>(armed ? kVdsTrigger : -1));
        // Four consecutive 4-byte fields. The armed ship gets 3, 4, 5, 6; the transport gets 3, 4,
        // -1, -1, so its unused seats do not name a slot.
        for (uint64_t i = 0; i < 4; ++i)
            pvar_write_u32(t, kVdsShip, vdsn::kPassengers + 4 * i,
                           static_cast<uint32_t>(i < (armed ? 4u : 2u) ? static_cast<int32_t>(bots[i]) : -1));
        pvar_write_u32(t, kVdsShip, vdsn::kFireTimer, 30);
    }
    void tick(uint64_t k) {
        r.ctx.frame = k + 1;
        // The hero walks the diagonal and enters the trigger square at tick 30, at (90, 90). From
        // tick 60 he circles (120, 120) at radius 14, starting at (134, 120), which keeps him
        // inside the attack region throughout.
        if (k < 60) {
            r.hero_at(60 + static_cast<float>(k), 60 + static_cast<float>(k), 8);
        } else {
            const float a = 0.01f * static_cast<float>(k - 60);
            r.hero_at(120 + 14 * std::cos(a), 120 + 14 * std::sin(a), 8);
        }
        // A hit every 15 ticks, the first at 900 itself. The check that the ship is still there
        // matters because its slot must not be hit once it has gone.
        if (armed && k >= 900 && k % 15 == 0 && !r.gone(kVdsShip)) {
            HitTemplate h;
            h.hit_kind = 0x10000;
            h.strength = vdsh::w(1.5f);
            h.direction_present = 1;
            // The fourth lane carries a marker's bit pattern rather than a length, so it is built
            // from bits and not from a number.
            h.direction = vdsh::point(0.1f, 0, 0.05f, Ps2Float::from_bits(kPlanarPushMarker).to_host());
            h.byte_a = 2;
            damage_submit(r.ctx.table, r.game().damage_table, kVdsShip, h);
        }
        const auto routines = unit_routines();
        MobyArray& t = r.ctx.table;
        // Slots run in rising order, so the ship acts before its bots, and a shot placed in a
        // later slot gets its first update in the same tick.
        for (uint64_t s = 0; s < t.size(); ++s) {
            if (t[s].state >= 128) continue;
            switch (t[s].class_id) {
                case kVuduzaDropshipClass:
                    // The order is animation, routine, then rotation. The routine may remove its
                    // own moby, so the rotation is applied only if the slot is still alive.
                    moby_anim_advance(r.ctx, s);
                    routines[kVdsShipUnitRow](r.ctx, s);
                    if (!r.gone(s)) moby_apply_pvar_rotation(r.ctx, s);
                    break;
                case kVuduzaPatrolBotClass:
                    moby_anim_advance(r.ctx, s);
                    routines[kVdsBotUnitRow](r.ctx, s);
                    if (!r.gone(s)) moby_apply_pvar_rotation(r.ctx, s);
                    break;
                case kVuduzaDropshipShotClass:
                    if (s >= t.first_dynamic) routines[kVdsShotUnitRow](r.ctx, s);  // a static of the class stands
                    break;
                case kTrooperShotClass: routines[kVdsBotShotUnitRow](r.ctx, s); break;
                default: break;
            }
        }
        // No case above updates blast shells, so they would pile up in the table. They are cleared
        // after the pass, once all routines have run.
        for (uint64_t s = t.first_dynamic; s < t.size(); ++s)
            if (t[s].class_id == kBlastShellClass && t[s].state < 128) despawn_moby(r.ctx, s);
    }
};

// Everything the pinned values depend on. Adding, dropping or reordering a field here changes
// every digest, as does any change to the scene built by VdsRig or VdsRun. Including the seed
// exposes runs that look alike but have used it differently.
void vds_run_digest(Digest& d, const std::unique_ptr<VdsRun>& run) {
    const MobyArray& t = run->r.ctx.table;
    for (const MobyRecord& m : t.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.pvars, m.flags, m.always_active, m.kept_in_grid);
    for (const MobyEvent& e : run->r.ctx.game.moby_events) d.add(e.slot, e.sound, e.kind, e.class_id_again);
    for (const auto& [type, count] : run->r.ctx.game.particle_types.counts) d.add(type, count);
    d.add(run->r.ctx.seed);
}

// Looked up by name, so the names must match those in the headless test, and the tick counts
// repeat the ones used there.
const test::GoldenDigests kVdsGoldens[] = {
    {"VuduzaDropshipShotDown", 1200, 0x6f5d73bb5945c712,
     {0x148049b95140671a, 0xd7ea386ef6ec9b02, 0xbf1e5bc5dd2f4758, 0x00271830587c0f35, 0xf24b1916e924d763,
      0xeaee63c998df7bd6, 0x7aa207ce5784195c, 0x113edf9d27466722, 0xe0f3a5a3531ce840, 0x9467ee86b1bda283,
      0x16515d32f564a008, 0xfb42ae389313822b, 0x5814f6f81feed540, 0xbf0ac63db17f5bd4, 0x6c56eae478a02d85,
      0x2cf4a6e3a3bcb794, 0x413b48186e22bc7c, 0x518d55b642e1aceb, 0x874100dd1e0fc933, 0x8becad718b542406,
      0x36053c2d38270283}},
    {"VuduzaDropshipTransport", 900, 0x3d2152597f6821d4,
     {0xbf06b8ddf77c2460, 0xdf222d2a03925156, 0x8c99a35097d0995a, 0x3abb5a6fd1ebff01, 0x6bdcc7b75bd50aa3,
      0x96ee97e7b056662c, 0xc4556bd9e4e5a6ed, 0x945698724e50fefe, 0xc8e7c35609541ae8, 0x859b62461bdb6a64,
      0x761d3f69ad225507, 0xa80f2f21527579a7, 0x8c3e4ab973657f81, 0xec733aff663eeb5d, 0xbf2be06d5c06c3ef,
      0x383f0358aa9a08db}},
};

// What happened in a run, gathered because matching digests alone do not show that the ship fired,
// dropped its bots or left. The states array is indexed by the ship's state number.
struct VdsSeen {
    std::array<bool, 9> states{};
    uint64_t shots = 0, bot_shots = 0, released = 0;
    bool gone = false;
};

VdsSeen vds_watch(bool armed, uint64_t ticks) {
    VdsRun run(armed);
    VdsSeen seen;
    // One flag per slot, sized once, so this relies on the table keeping its size during the run.
    std::vector<bool> shot_seen(run.r.ctx.table.size(), false);
    for (uint64_t k = 0; k < ticks; ++k) {
        run.tick(k);
        const MobyArray& t = run.r.ctx.table;
        // The bound keeps a state number above 8 from indexing past the array.
        if (!run.r.gone(kVdsShip) && t[kVdsShip].state < seen.states.size()) seen.states[t[kVdsShip].state] = true;
        seen.gone = run.r.gone(kVdsShip);
        for (uint64_t s = t.first_dynamic; s < t.size(); ++s) {
            // A shot is counted when its slot turns into one, so a long flight counts once. Bot
            // shots have no such memory and add one per tick alive, so that total only tells
            // whether there were any.
            const bool shot = t[s].state < 128 && t[s].class_id == kVuduzaDropshipShotClass;
            if (shot && !shot_seen[s]) ++seen.shots;
            shot_seen[s] = shot;
            if (t[s].state < 128 && t[s].class_id == kTrooperShotClass) ++seen.bot_shots;
        }
        uint64_t out = 0;
        for (uint64_t b = 3; b <= 6; ++b)
            if (t[b].class_id == kVuduzaPatrolBotClass && t[b].state != vuduza_patrol_bot_state::kRiding &&
                t[b].state < 128)
                ++out;
        // The largest number out at the same time, kept as a peak because bots may be lost later
        // in the run.
        seen.released = std::max(seen.released, out);
    }
    return seen;
}

TEST(VuduzaDropshipHeadless, AShipShotDownAndATransportRunRepeatablyAndAsPinned) {
    struct Case {
        const char* name;
        bool armed;
        uint64_t ticks;
    };
    for (const Case& c : {Case{"VuduzaDropshipShotDown", true, 1200}, Case{"VuduzaDropshipTransport", false, 900}}) {
        SCOPED_TRACE(c.name);
        const bool armed = c.armed;
        const auto build = [armed] { return std::make_unique<VdsRun>(armed); };
        const auto tick = [](std::unique_ptr<VdsRun>& r, uint64_t k) { r->tick(k); };
        const auto digests = test::run_headless(build, tick, vds_run_digest, c.ticks);
        // Two fresh runs are compared with each other before the pinned values, so a failure here
        // points to a run that does not repeat, and a failure only on the next line to changed
        // behaviour.
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vds_run_digest, c.ticks)));
        EXPECT_TRUE(test::matches_golden(kVdsGoldens, c.name, digests));
        // More than nine tenths of the ticks must differ, over 1080 for the armed ship and over
        // 810 for the transport, so a scene that stands still cannot pass.
        EXPECT_GT(test::distinct_digests(digests), c.ticks * 9 / 10);
        const VdsSeen seen = vds_watch(c.armed, c.ticks);
        EXPECT_TRUE(seen.gone);
        for (const uint8_t s : {vdss::kWaiting, vdss::kApproach, vdss::kDropping, vdss::kTurning, vdss::kDeparture})
            EXPECT_TRUE(seen.states[s]) << int{s};
        EXPECT_EQ(seen.released, c.armed ? 4u : 2u);
        // Hovering and dying belong to the armed ship alone; the transport must show neither,
        // though it too is gone at the end.
        EXPECT_EQ(seen.states[vdss::kHover], c.armed);
        EXPECT_EQ(seen.states[vdss::kDying], c.armed);
        if (c.armed) {
            EXPECT_GE(seen.shots, 2u);
            EXPECT_GT(seen.bot_shots, 0u) << "the bots it dropped fight";
        } else {
            EXPECT_EQ(seen.shots, 0u);
        }
    }
}

}  // namespace
}  // namespace qz::game
