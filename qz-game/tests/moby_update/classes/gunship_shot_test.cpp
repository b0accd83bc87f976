// The support gunship's shot: a short block left alone; its growth to its
// class's size (kept without a template); its first ticks on its own
// heading, then the damped turn toward its aim against a plain model; its
// flight; leaving the world or the camera's circle; its life; what it hits
// (a moby with the shot's message, the owner passed over, a plain surface
// that cuts its life to three ticks, a marked surface) and a headless run.
#include "qz-game/src/moby_update/classes/gunship.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace gsf = gunship_shot_field;
namespace gsh = creature_host;

// Row 0 has no fixed part, which lets the hit test place a moby there and prove that owner 0 is a
// real row while -1 means no owner.
constexpr uint64_t kGunship = 1, kStander = 2;

struct GunshipShotRig : test::UnitArena {
    GunshipShotRig() : UnitArena(3) {
        hero_at(100, 100, 8);
        for (uint64_t r : {kGunship, kStander}) {
            moby(r).class_id = 90;
            moby(r).state = 1;
            // Parked far from the paths the tests fly, so a shot meets one of these mobies only
            // when a test stands it in the way.
            place(r, 60, 60, 30);
        }
    }
    // A shot at the point with the heading, pitch and aim, its life 35.
    uint64_t shot(float x, float y, float z, float heading, float pitch, float aim_yaw, float aim_pitch,
                  int32_t owner = int32_t(kGunship), int16_t life = 35) {
        // The spawn picks the slot, so callers must keep the returned number; it is their only
        // handle on the shot.
        const SlotSpawn s = spawn_moby(ctx, kGunshipShotClass);
        EXPECT_TRUE(s.taken);
        MobyRecord& m = moby(s.slot);
        m.state = 1;
        // Replaces whatever block the spawn left. The zeros matter to the turn test, whose plain
        // model starts with both turn speeds at 0.
        m.pvars.assign(gsf::kSize, 0);
        m.position = gsh::point(x, y, z, 1.0f);
        // Pitch goes into y and heading into z; a positive pitch points down, as the flight and
        // surface tests rely on.
        m.rotation = gsh::point(0, pitch, heading);
        gsh::set_pvar_f32(ctx.table, s.slot, gsf::kAimYaw, aim_yaw);
        gsh::set_pvar_f32(ctx.table, s.slot, gsf::kAimPitch, aim_pitch);
        pvar_write_u32(ctx.table, s.slot, gsf::kOwner, static_cast<uint32_t>(owner));
        pvar_write_u16(ctx.table, s.slot, gsf::kLife, static_cast<uint16_t>(life));
        // Fixed at 35 whatever life is asked for, so a shot made with life 3 counts as long
        // launched and is past its straight opening ticks.
        pvar_write_u16(ctx.table, s.slot, gsf::kLaunchLife, 35);
        return s.slot;
    }
    int16_t life(uint64_t s) { return gsh::pvar_i16(ctx.table, s, gsf::kLife); }
    // Gives a copy of the damage entry held against the row, or nothing when the row has none,
    // which the tests read as "not hurt".
    std::optional<DamageRecord> damage_on(uint64_t row) {
        const std::optional<uint8_t> e = damage_current_entry(ctx.table, game().damage_table, row);
        if (!e) return std::nullopt;
        return game().damage_table.records.at(*e);
    }
};

TEST(GunshipShot, AShortBlockIsLeftAlone) {
    // The two lengths lie on either side of the limit: at 23 bytes the shot must not move at all,
    // at 24 it flies.
    for (const size_t length : {size_t{23}, size_t{24}}) {
        GunshipShotRig r;
        const uint64_t s = r.shot(100, 110, 12, 0, 0, 0, 0);
        r.moby(s).pvars.resize(length);
        const Ps2Vec at = r.moby(s).position;
        gunship_shot_update(r.ctx, s);
        EXPECT_EQ(r.moby(s).position == at, length < 24) << length;
    }
}

TEST(GunshipShot, ItGrowsToItsClassesSizeAndKeepsItsOwnWithoutATemplate) {
    GunshipShotRig r;
    const uint64_t bare = r.shot(100, 110, 12, 0, 0, 0, 0);
    r.moby(bare).scale = gsh::w(0.5f);
    // Must run before the template is added below, since the missing template is what keeps the
    // scale at 0.5.
    gunship_shot_update(r.ctx, bare);
    EXPECT_EQ(gsh::f(r.moby(bare).scale), 0.5f) << "no template";
    MobySpawnTemplate tpl;
    tpl.scale = gsh::w(1.0f);
    r.level.level.classes->templates[kGunshipShotClass] = tpl;
    const uint64_t s = r.shot(100, 112, 12, 0, 0, 0, 0);
    r.moby(s).scale = gsh::w(0.5f);
    // Each tick adds 0.21 while the scale is below the template's 1.0. At 0.92 it is still below,
    // so one more step overshoots to 1.13, and there it stays: the size is not clamped to 1.0.
    const float want[] = {0.71f, 0.92f, 1.13f, 1.13f};
    for (const float w : want) {
        gunship_shot_update(r.ctx, s);
        EXPECT_NEAR(gsh::f(r.moby(s).scale), w, 1e-6f);
    }
}

// The turn law written out: e = wrap(target - angle); the speed damped,
// pushed by the clamped error, limited to 3 degrees and to |e|.
TEST(GunshipShot, ItHoldsItsHeadingTwoTicksThenTurnsAsThePlainModelSays) {
    GunshipShotRig r;
    const uint64_t s = r.shot(100, 110, 12, 0.0f, 0.0f, 1.2f, -0.3f);
    float h = 0.0f, p = 0.0f, sh = 0.0f, sp = 0.0f;
    auto turn = [](float angle, float target, float& speed) {
        const float e = wrap_angle(target - angle);
        // Results are compared exactly, so the order of these float operations is part of the
        // expectation. For the yaw, the first turning tick has e = 1.2, a clamped push of 1 and a
        // speed of 0.0013089972; the next reaches about 0.0026169.
        speed = speed - 0.00087266474f * speed + std::clamp(e / 0.15707964f, -1.0f, 1.0f) * 0.0013089972f;
        // The outer limit to |e| comes last, so a step cannot pass the target. With e = 0 it also
        // forces the speed to 0.
        speed = std::clamp(std::clamp(speed, -0.052359883f, 0.052359883f), -std::fabs(e), std::fabs(e));
        return wrap_angle(angle + speed);
    };
    for (int k = 0; k < 30; ++k) {
        // Aiming at its own angle gives e = 0, so during these two ticks neither the angle nor the
        // speed builds up, and the turn starts from rest at k = 2.
        const bool first = k < 2;  // lives 35 and 34: at least scaled 35 - scaled 1
        h = turn(h, first ? h : 1.2f, sh);
        p = turn(p, first ? p : -0.3f, sp);
        gunship_shot_update(r.ctx, s);
        // Stops the test before it reads a removed shot. Thirty ticks stay inside the life of 35,
        // and the upward aim keeps the shot off the ground.
        ASSERT_FALSE(r.gone(s)) << k;
        ASSERT_EQ(gsh::f(r.moby(s).rotation.z), h) << k;
        ASSERT_EQ(gsh::f(r.moby(s).rotation.y), p) << k;
        if (k < 2) {
            EXPECT_EQ(h, 0.0f) << k;
        }
    }
    // Guards against model and shot agreeing while both stand still; 28 turning ticks bring the
    // heading to about 0.53.
    EXPECT_GT(h, 0.5f) << "it turned toward its aim";
}

TEST(GunshipShot, ItFliesTwoThirdsAUnitATickAlongItsHeadingAndPitch) {
    GunshipShotRig r;
    const float heading = 0.5f, pitch = -0.2f;  // climbing
    // The aim equals the heading and pitch, so no turn disturbs the flight sum. With pitch -0.2
    // the height rises by about 0.1324 to 12.1324.
    const uint64_t s = r.shot(100, 110, 12, heading, pitch, heading, pitch);
    gunship_shot_update(r.ctx, s);
    const gsh::Vec4 p = gsh::vec(r.moby(s).position);
    const float cp = std::cos(pitch);
    EXPECT_NEAR(p[0], 100 + cp * std::cos(heading) * 0.6666667f, 1e-5f);
    EXPECT_NEAR(p[1], 110 + cp * std::sin(heading) * 0.6666667f, 1e-5f);
    EXPECT_NEAR(p[2], 12 - std::sin(pitch) * 0.6666667f, 1e-5f);
    EXPECT_EQ(p[3], 1.0f) << "w unchanged";
    EXPECT_EQ(r.life(s), 34);
}

TEST(GunshipShot, LeavingTheWorldOrTheCamerasCircleRemovesItWithoutAHit) {
    struct Case {
        const char* name;
        float x, y, heading;
        float camera_x, camera_y;
        bool removed;
    };
    // The limits apply to the point after the move of 0.6666667, as each removed shot starts
    // inside them: x 2.5 becomes 1.833, below 2; y 1020.5 becomes 1021.167, past 1021; and 63.5
    // from the centre becomes 64.167, past 64. The kept rows end at x 2.133 and at a distance of
    // 63.867.
    const Case cases[] = {
        {"below x 2", 2.5f, 20, 3.14159f, 20, 20, true},
        {"at x 2.1", 2.8f, 20, 3.14159f, 20, 20, false},
        {"past y 1021", 20, 1020.5f, 1.5708f, 20, 1000, true},
        {"63.9 from the camera", 163.2f, 110, 0.0f, 100, 110, false},
        {"past 64 from the camera", 163.5f, 110, 0.0f, 100, 110, true},
    };
    for (const Case& c : cases) {
        GunshipShotRig r;
        // The circle is centred through the hero's place. For the world-edge rows it lies near the
        // shot, so only the edge can remove it.
        r.hero_at(c.camera_x, c.camera_y, 8);
        const uint64_t s = r.shot(c.x, c.y, 12, c.heading, 0, c.heading, 0);
        gunship_shot_update(r.ctx, s);
        EXPECT_EQ(r.gone(s), c.removed) << c.name;
    }
}

TEST(GunshipShot, ItsLifeEnds) {
    // The life is counted down before it is tested: 2 becomes 1 and flies on, 1 becomes 0 and
    // ends. A life of 0 ends as well and stays 0, not going negative.
    for (const int16_t life : {int16_t{0}, int16_t{1}, int16_t{2}}) {
        GunshipShotRig r;
        const uint64_t s = r.shot(100, 110, 12, 0, 0, 0, 0, int32_t(kGunship), life);
        gunship_shot_update(r.ctx, s);
        EXPECT_EQ(r.gone(s), life < 2) << life;
        EXPECT_EQ(r.life(s), life < 2 ? 0 : 1) << life;
    }
}

TEST(GunshipShot, WhatItHits) {
    struct Case {
        const char* name;
        int32_t owner;
        bool stander;
        bool removed, hurt;
    };
    // In the second row the stander is itself the owner, so the shot passes through it. In the
    // last the owner is row 0 and stands in the path; treating 0 as "no owner" would remove the
    // shot there.
    const Case cases[] = {
        {"a moby ahead", int32_t(kGunship), true, true, true},
        {"its gunship passed over", int32_t(kStander), true, false, false},
        {"no gunship: nobody passed over", -1, true, true, true},
        {"a gunship in row 0 passed over", 0, false, false, false},
    };
    for (const Case& c : cases) {
        GunshipShotRig r;
        r.hero_at(97, 106, 8);  // 3 behind and 4 to the side of the shot's start
        // One tick carries the shot from x 100 to 100.667, so a moby at 100.5 is met in the first
        // update.
        if (c.stander) r.stand(kStander, 100.5f, 110, 12);
        if (c.owner == 0) r.stand(0, 100.5f, 110, 12);  // the moby of row 0 on its way
        const uint64_t s = r.shot(100, 110, 12, 0, 0, 0, 0, c.owner);
        gunship_shot_update(r.ctx, s);
        EXPECT_EQ(r.gone(s), c.removed) << c.name;
        const std::optional<DamageRecord> d = r.damage_on(kStander);
        ASSERT_EQ(d.has_value(), c.hurt) << c.name;
        if (!d) continue;
        EXPECT_LT(gsh::f(r.moby(s).position.x), 100.5f) << "on the hit point";
        EXPECT_EQ(d->source_kind, 1u);
        // The source is the shot's own slot, not the gunship that owns it.
        EXPECT_EQ(d->source, s);
        // The push points from the hero to where the full tick would have ended, x 100.6666667,
        // not to the hit point. With 3.667 and 4 the length is about 5.426, giving a direction of
        // about 0.676 and 0.737.
        const float dx = 100.6666667f - 97.0f, dy = 4.0f, l = std::sqrt(dx * dx + dy * dy);
        EXPECT_NEAR(gsh::f(d->direction.x), dx / l, 1e-5f);
        EXPECT_NEAR(gsh::f(d->direction.y), dy / l, 1e-5f);
        EXPECT_EQ(d->direction.z, ps2::kOne);
        EXPECT_EQ(d->direction.w.bits, 0x45afdf66u);
        EXPECT_EQ(d->hit_kind, 0x00010001);
        EXPECT_EQ(d->strength, gsh::w(0.5f));
        EXPECT_EQ(d->hit_value, int16_t(kGunshipShotClass));
        EXPECT_EQ(d->byte_a, 1);
        EXPECT_EQ(d->byte_b, 1);
    }
}

TEST(GunshipShot, APlainSurfaceCutsItsLifeToThreeTicksAMarkedOneEndsIt) {
    // Down into the pool's water (surface 0, plain): three more ticks.
    GunshipShotRig r;
    r.hero_at(130, 130, 8);
    // At pitch 1.2 a tick drops the shot by about 0.62, from 8.3 to 7.68, enough to reach the
    // surface in the first update.
    const uint64_t s = r.shot(136, 136, 8.3f, 0.0f, 1.2f, 0.0f, 1.2f);
    gunship_shot_update(r.ctx, s);
    ASSERT_FALSE(r.gone(s));
    EXPECT_EQ(r.life(s), 3);
    int ticks = 0;
    // The bound of 10 makes a shot that never ends fail the count below instead of hanging the
    // test.
    while (!r.gone(s) && ticks < 10) {
        gunship_shot_update(r.ctx, s);
        ++ticks;
    }
    EXPECT_EQ(ticks, 3);
    // With less than three ticks left it keeps what it had.
    GunshipShotRig q;
    q.hero_at(130, 130, 8);
    // Life 3 counts down to 2 before the surface is handled; the cut to three must only shorten a
    // life, never lengthen it.
    const uint64_t u = q.shot(136, 136, 8.3f, 0.0f, 1.2f, 0.0f, 1.2f, int32_t(kGunship), 3);
    gunship_shot_update(q.ctx, u);
    EXPECT_EQ(q.life(u), 2);
    // Down onto the ground (surface 1): removed on the hit point.
    GunshipShotRig g;
    g.hero_at(100, 100, 8);
    const uint64_t t = g.shot(110, 110, 8.3f, 0.0f, 1.2f, 0.0f, 1.2f);
    gunship_shot_update(g.ctx, t);
    EXPECT_TRUE(g.gone(t));
    // The shot rests where it met the ground, not at the 7.68 its full step would have reached.
    EXPECT_NEAR(gsh::f(g.moby(t).position.z), 8.0f, 1e-3f);
}

// ---- A headless run ------------------------------------------------------------------

// A gunship at (100, 100, 14) fires a shot every 6 ticks, aimed at a walker
// going along y at (112, 96..108, 8.5); the shots turn, hit or fly off.
struct GunshipSortie : GunshipShotRig {
    // Slots in firing order. Entries stay after a shot is removed, so the update loop has to skip
    // those that are gone.
    std::vector<uint64_t> shots;
    GunshipSortie() {
        stand(kGunship, 100, 100, 14);
        stand(kStander, 112, 96, 8.5f);
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // The walker climbs from y 96 to 107.9, then jumps back to 96 every 120 ticks.
        const float y = 96.0f + 0.1f * static_cast<float>(t % 120);
        place(kStander, 112, y, 8.5f);
        follow(kStander);
        // Over 300 ticks this fires 50 shots, at ticks 0, 6 and so on to 294, well within the cap
        // of 98.
        if (t % 6 == 0 && shots.size() < 98) {
            const float yaw = std::atan2(y - 100.0f, 12.0f);
            const float aim_pitch = std::atan2(14.0f - 8.5f, 11.2f);
            // The heading starts 0.02 off the aim, so each shot has a turn to make once its
            // straight ticks are over. The aim pitch of about 0.457 is positive, down from height
            // 14 to the walker.
            shots.push_back(shot(100.8f, 100, 14, yaw + 0.02f, aim_pitch, yaw, aim_pitch));
        }
        for (uint64_t s : shots)
            if (!gone(s) && moby(s).class_id == kGunshipShotClass) gunship_shot_update(ctx, s);
    }
};

const test::GoldenDigests kSortieGoldens[] = {
    {"GunshipSortie", 300, 0x0856373a3b40ae79,
     {0x7c30f3a8676f83e6, 0x1af8df2dd94a35d9, 0xba705dff48532bf0, 0x1bb3baa90dc8ad9b, 0x55382b2e81e721e0,
      0x8a04e6563c55eb1c}},
};

TEST(GunshipShotHeadless, ASortieRunsRepeatablyAndAsPinned) {
    auto build = [] { return std::make_unique<GunshipSortie>(); };
    auto tick = [](std::unique_ptr<GunshipSortie>& v, uint64_t t) { v->tick(t); };
    auto digest = [](Digest& d, const std::unique_ptr<GunshipSortie>& v) {
        // Only rows from the first dynamic one are hashed, which covers the shots and leaves out
        // the scripted mobies; hits enter through the damage records added after the loop.
        for (uint64_t s = v->ctx.table.first_dynamic; s < v->ctx.table.size(); ++s) {
            const MobyRecord& m = v->ctx.table[s];
            d.add(m.position, m.rotation, m.pvars, m.state, m.scale);
        }
        for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source, r.direction);
    };
    const auto digests = test::run_headless(build, tick, digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 300)));
    EXPECT_TRUE(test::matches_golden(kSortieGoldens, "GunshipSortie", digests));
    // A run that froze early would still repeat itself exactly, so more than 100 different digests
    // are required as proof of movement.
    EXPECT_GT(test::distinct_digests(digests), 100u);
    GunshipSortie v;
    for (uint64_t t = 0; t < 300; ++t) v.tick(t);
    EXPECT_TRUE(v.damage_on(kStander)) << "the walker was hit";
}

}  // namespace
}  // namespace qz::game
