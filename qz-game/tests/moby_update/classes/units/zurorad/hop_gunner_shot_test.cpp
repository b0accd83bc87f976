// The hop gunner's shot: its spawn record, the flight that bursts on the
// tick after it was told to, the owner it passes through, the level it
// passes only without an owner, the trail that load thins out, the burst's
// light; a headless run of a volley pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner_shot.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <numbers>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hop_gunner.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hop_field.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace hsv = hop_shot_pv;
// Row of the gunner that every shot of this fixture belongs to. A shot stores its owner as row +
// 1, so tests that cut the tie write 0 there.
constexpr uint64_t kShotOwnerRow = test::kHopGunnerRow;

// A shot field: the gunner in row 1 as a solid owner of radius 1 at
// (110, 100, 9), the hero 15 away along +x.
struct ShotField : test::HopField {
    // dynamic is the room left for spawned mobys. A plain HopField built with 0, as in the spawn
    // test, has no slot for a shot, while the volley asks for 512.
    explicit ShotField(uint64_t dynamic = 64) : test::HopField(dynamic) {
        gunner().state = hop_state::kAim;
        place(kShotOwnerRow, 110, 100, 9);
        solid(kShotOwnerRow, 1.0f);
        follow(kShotOwnerRow);
    }
    // Needs a free slot in the table. Every shot gets a life of 180 and the fixture's gunner as
    // owner; linked decides whether it also gets a target, without which its first update ends the
    // flight.
    uint64_t fire(const Ps2Vec& v, const Ps2Vec& at, bool linked = true, uint32_t counter = 0) {
        const HopShotSpawn s = hop_gunner_spawn_shot(ctx, v, at, kShotOwnerRow, linked, 0, 180, counter);
        EXPECT_TRUE(s.spawned);
        return s.shot;
    }
    void update(uint64_t shot) { hop_gunner_shot_update(ctx, shot); }
    bool gone(uint64_t shot) const { return ctx.table[shot].state >= moby_state::kRemovedStatic; }
    // Counts all rows below the removed states, hero and gunner included, so only the difference
    // between two calls says something about a shot or its effects.
    uint64_t live() const {
        uint64_t n = 0;
        for (uint64_t s = 0; s < ctx.table.size(); ++s) n += ctx.table[s].state < moby_state::kRemovedStatic ? 1 : 0;
        return n;
    }
};

TEST(HopShotSpawn, TheRecordOfANewShot) {
    struct Case {
        float vx, vy, vz;
        float heading, pitch;
    };
    // A positive pitch points down: (0.3, 0, -0.3) falls as fast as it advances and gives +pi/4,
    // while straight up in the last case gives -pi/2.
    const float q = std::numbers::pi_v<float> / 4.0f;
    const Case cases[] = {
        {0.3f, 0.0f, -0.3f, 0.0f, q},
        {0.0f, 0.2f, 0.0f, std::numbers::pi_v<float> / 2.0f, 0.0f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f},  // no direction: both angles 0
        {0.0f, 0.0f, 0.5f, 0.0f, -std::numbers::pi_v<float> / 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vx << " " << c.vy << " " << c.vz);
        ShotField f;
        const uint64_t s = f.fire(ch::point(c.vx, c.vy, c.vz), ch::point(111, 100, 9), true, 3);
        const MobyRecord& m = f.ctx.table[s];
        EXPECT_EQ(m.class_id, kHopShotClass);
        EXPECT_EQ(m.state, hop_shot_state::kFlying);
        EXPECT_EQ(m.spawn_mark, 126);
        EXPECT_EQ(m.activation_distance, 255);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_FLOAT_EQ(ch::f(m.rotation.z), c.heading);
        EXPECT_FLOAT_EQ(ch::f(m.rotation.y), c.pitch);
        const MobyArray& t = f.ctx.table;
        // Links are stored as row + 1, which leaves 0 free for none. The target's 1 is therefore
        // the hero in row 0.
        EXPECT_EQ(pvar_read_u32(t, s, hsv::kOwner), kShotOwnerRow + 1);
        EXPECT_EQ(pvar_read_u32(t, s, hsv::kTarget), 1u);
        EXPECT_EQ(pvar_read_u32(t, s, hsv::kLife), 180u);
        EXPECT_EQ(pvar_read_u32(t, s, hsv::kCounter), 3u);
        // The lanes are four-byte floats, so + 8 is the z lane. The exact comparison holds because
        // the velocity is stored as given, not normalised for the angles.
        EXPECT_EQ(ch::pvar_f32(t, s, hsv::kVelocity + 8), c.vz);
    }
    // No free slot: nothing spawned.
    test::HopField full(0);
    EXPECT_FALSE(hop_gunner_spawn_shot(full.ctx, ch::point(1, 0, 0), ch::point(0, 0, 9), 1, false, 0, 180, 0).spawned);
}

TEST(HopShotFlight, WithoutATargetItMovesOnceThenBursts) {
    ShotField f;
    const uint64_t s = f.fire(ch::point(0, 0.3f, 0), ch::point(100, 120, 9), false);
    // The update without a target still moves the shot, from y 120 to 120.3, and only sets the
    // bursting state. The burst itself, with the removal, is left to the next update.
    f.update(s);
    EXPECT_EQ(f.ctx.table[s].state, hop_shot_state::kBursting);
    EXPECT_FLOAT_EQ(ch::f(f.ctx.table[s].position.y), 120.3f) << "moved once";
    const uint64_t before = f.live();
    f.update(s);
    EXPECT_TRUE(f.gone(s));
    // The shot itself leaves the count, so with n effects the total is before - 1 + n. Reaching
    // before again takes at least one effect.
    EXPECT_GE(f.live(), before) << "the burst's effects";
}

TEST(HopShotFlight, ItPassesItsOwnerAndHitsOthers) {
    // From inside the owner's sphere outward: the owner is skipped.
    ShotField f;
    // One update carries the shot from x 110.2 to 110.53, still within the owner's radius of 1
    // about x 110, so a flight that goes on proves the owner was skipped.
    const uint64_t s = f.fire(ch::point(0.33f, 0, 0), ch::point(110.2f, 100, 9));
    f.update(s);
    EXPECT_EQ(f.ctx.table[s].state, hop_shot_state::kFlying);
    // With the owner's link gone the same segment hits it.
    ShotField g;
    const uint64_t u = g.fire(ch::point(0.33f, 0, 0), ch::point(110.2f, 100, 9));
    // An owner link of 0 skips no row. It also takes the level out of the test, since a shot
    // without an owner is not stopped by it, so this burst can only come from the gunner.
    pvar_write_u32(g.ctx.table, u, hsv::kOwner, 0);
    g.update(u);
    EXPECT_EQ(g.ctx.table[u].state, hop_shot_state::kBursting);
    EXPECT_EQ(g.ctx.table[kShotOwnerRow].damage_slot != 255, true) << "the hit went to the moby";
    // The hero, solid at (125, 103, 8): hit and damaged.
    ShotField h;
    const uint64_t w = h.fire(ch::point(0.5f, 0, 0), ch::point(124.2f, 103, 8));
    h.update(w);
    EXPECT_EQ(h.ctx.table[w].state, hop_shot_state::kBursting);
    // 255 marks a moby without a pending hit. It has to be ruled out here because the next line
    // uses the slot as an index into the damage records.
    ASSERT_NE(h.ctx.table[0].damage_slot, 255);
    const DamageRecord& r = h.game().damage_table.records[h.ctx.table[0].damage_slot];
    // The damage record names its source by plain row, not by the row + 1 of the links.
    EXPECT_EQ(r.source, w);
    EXPECT_EQ(r.hit_kind, 0x10001);
    EXPECT_EQ(ch::f(r.direction.x), 0.5f) << "pushed along the velocity";
}

TEST(HopShotFlight, TheLevelStopsOnlyAShotWithAnOwner) {
    for (const bool owned : {true, false}) {
        ShotField f;
        // Falls from 8.2 to 7.8 in one update, through the floor at 8. The target link and the
        // life of 180 stay intact, so neither of them can end the flight in the case without an
        // owner.
        const uint64_t s = f.fire(ch::point(0, 0, -0.4f), ch::point(130, 130, 8.2f));
        if (!owned) pvar_write_u32(f.ctx.table, s, hsv::kOwner, 0);
        f.update(s);
        EXPECT_EQ(f.ctx.table[s].state, owned ? hop_shot_state::kBursting : hop_shot_state::kFlying) << owned;
    }
}

TEST(HopShotFlight, LifeAndTargetEndTheFlight) {
    struct Case {
        const char* name;
        uint32_t life;
        uint32_t target;
        uint8_t target_state;
        uint8_t state;
    };
    // The flight ends when the life reaches 0, so 2 flies on and 1 bursts. A target link must be
    // checked against the table's size before its row is read, which the link of 100000 tests.
    const Case cases[] = {
        {"life 2", 2, 1, 0, hop_shot_state::kFlying},
        {"life 1", 1, 1, 0, hop_shot_state::kBursting},
        {"life 0", 0, 1, 0, hop_shot_state::kBursting},
        {"target removed", 50, 1, moby_state::kRemoved, hop_shot_state::kBursting},
        {"target past the table", 50, 100000, 0, hop_shot_state::kBursting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShotField f;
        const uint64_t s = f.fire(ch::point(0, 0.1f, 0), ch::point(100, 130, 9));
        pvar_write_u32(f.ctx.table, s, hsv::kLife, c.life);
        pvar_write_u32(f.ctx.table, s, hsv::kTarget, c.target);
        // A target_state of 0 in the table means that the hero is left as he is.
        if (c.target_state != 0) f.moby(0).state = c.target_state;
        f.update(s);
        EXPECT_EQ(f.ctx.table[s].state, c.state);
        // The life is counted down even on the tick the target ends the flight, 50 to 49. A life
        // of 0 stays 0 and does not wrap round to a huge unsigned count.
        EXPECT_EQ(pvar_read_u32(f.ctx.table, s, hsv::kLife), c.life >= 2 ? c.life - 1 : 0u);
    }
}

TEST(HopShotFlight, TheTrailAndItsDrawsThinOutUnderLoad) {
    struct Case {
        float load, load2;
        int draws;
    };
    // The shot's three (speed factor, life, fade) and the particle's own.
    for (const Case c : {Case{0.0f, 0.0f, 4}, Case{0.89f, 0.89f, 4}, Case{0.9f, 0.0f, 0}, Case{0.0f, 0.9f, 0}}) {
        SCOPED_TRACE(testing::Message() << c.load << " " << c.load2);
        ShotField f;
        const uint64_t s = f.fire(ch::point(0, 0.3f, 0), ch::point(100, 130, 9));
        f.ctx.game.load_factor = ch::w(c.load);
        f.ctx.game.load_extra = ch::w(c.load2);
        // Read after the spawn, so that only the draws of the update are counted.
        const uint32_t seed = f.ctx.seed;
        f.update(s);
        EXPECT_EQ(test::steps_between(seed, f.ctx.seed), c.draws);
    }
}

TEST(HopShotFlight, TheTrailParticleStartsJustBehindTheShot) {
    struct Case {
        float vy, vw;
        float back_y;
    };
    // From (100, 130, 9) with a fourth lane of 2.
    for (const Case c : {Case{0.3f, 0.5f, 129.9f}, Case{0.0f, 0.0f, 130.0f}}) {
        SCOPED_TRACE(c.vy);
        ShotField f;
        ParticleSystem particles;
        // Installed before the update, so that the particle it asks for can be read back from
        // run.particles.
        f.run.install(f.ctx, &particles);
        const uint64_t s = f.fire(ch::point(0, c.vy, 0, c.vw), ch::point(100, 130, 9, 2));
        f.update(s);
        ASSERT_EQ(f.run.particles.type04.size(), 1u);
        const Type04Params& q = f.run.particles.type04[0];
        EXPECT_FLOAT_EQ(ch::f(q.position.x), 100.0f);
        EXPECT_FLOAT_EQ(ch::f(q.position.y), c.back_y);
        EXPECT_FLOAT_EQ(ch::f(q.position.z), 9.0f);
        EXPECT_FLOAT_EQ(ch::f(q.position.w), 2.0f + c.vw);
        if (c.vy != 0.0f) {
            // The shot's velocity slowed by one factor in all lanes.
            const float k = ch::f(q.velocity.y) / c.vy;
            EXPECT_GE(k, 0.95f);
            EXPECT_LT(k, 0.985f);
            EXPECT_FLOAT_EQ(ch::f(q.velocity.w), c.vw * k);
        }
        EXPECT_EQ(ch::f(q.velocity.x), 0.0f);
        EXPECT_EQ(q.colour_a, 0x6F00AFFFu);
        EXPECT_EQ(q.colour_b, 0x000000FFu);
        EXPECT_GE(q.frames, 15);
        EXPECT_LE(q.frames, 20);
        EXPECT_EQ(q.start_size, 40);
        EXPECT_GE(q.growth, 7);
        EXPECT_LE(q.growth, 10);
        EXPECT_EQ(q.blend_index, 1);
    }
}

TEST(HopShotBurst, TheCounterOneAlwaysGivesLight) {
    struct Case {
        float load;
        uint32_t counter;
        bool lit;
    };
    // The burst's effect mobys counted against the same burst without light.
    auto effects = [](float load, uint32_t counter) {
        ShotField f;
        const uint64_t s = f.fire(ch::point(0, 0.1f, 0), ch::point(100, 130, 9), true, counter);
        f.ctx.table[s].state = hop_shot_state::kBursting;
        f.ctx.game.load_factor = ch::w(load);
        const uint64_t before = f.live();
        f.update(s);
        EXPECT_TRUE(f.gone(s));
        return f.live() + 1 - before;
    };
    const uint64_t dark = effects(0.85f, 0);
    // Light needs a load below 0.85 or a counter of exactly 1: counter 0 is lit at 0.84 but not at
    // 0.85, and counter 2 gets no exemption.
    for (const Case c : {Case{0.84f, 0, true}, Case{0.85f, 1, true}, Case{0.99f, 1, true}, Case{0.85f, 2, false}}) {
        SCOPED_TRACE(testing::Message() << c.load << " " << c.counter);
        EXPECT_EQ(effects(c.load, c.counter) > dark, c.lit);
    }
    // A short block makes the shot inert.
    ShotField f;
    const uint64_t s = f.fire(ch::point(0, 0.1f, 0), ch::point(100, 130, 9));
    // One byte less than the block must stop the update before it reads or writes any of it, so
    // even a bursting shot stays in the table.
    f.ctx.table[s].pvars.resize(kHopShotBlock - 1);
    f.ctx.table[s].state = hop_shot_state::kBursting;
    f.update(s);
    EXPECT_FALSE(f.gone(s));
}

// A volley of shots from the gunner's side toward the hero, one every 7
// ticks with a drifting aim, some through the owner.
struct VolleyRun : ShotField {
    // step updates the shots alone, so the effect mobys of the bursts keep their slots for the
    // whole run and need the larger table.
    VolleyRun() : ShotField(512) {}
    void step(uint64_t t) {
        // Fires 43 shots, at ticks 0 to 294. t % 21 is then 0, 7 or 14, which makes the aim -0.2,
        // -0.06 or 0.08. The shots at -0.2 are also those without a target, since a multiple of 7
        // divides by 3 just when it divides by 21.
        if (t % 7 == 0 && t < 300) {
            const float a = 0.02f * static_cast<float>(t % 21) - 0.2f;
            fire(ch::point(0.33f, a * 0.33f, -0.01f), ch::point(110.2f, 100 + a, 9), t % 3 != 0,
                 static_cast<uint32_t>(t % 5));
        }
        // A shot fired on this tick is already in the list and gets its first update at once.
        for (uint64_t s : live_of(kHopShotClass)) update(s);
        ++ctx.frame;
    }
};

// The name is the key matches_golden is given below, so the two strings must agree.
const test::GoldenDigests kVolleyGoldens[] = {
    {"HopShotVolley", 400, 0x60831c96fc9ec323,
     {0xaed9df0f68923586, 0x26133d9d84d3bd5e, 0xf523619e78b3c25e, 0xa0c8e992b5c3067b, 0x23d55c33acbcf293,
      0x36195352d6746212, 0xef638a79f3aaddb1, 0x0526c0ec1cc224e6}},
};

TEST(HopShotHeadless, AVolleyRepeatsAndIsPinned) {
    auto build = [] { return std::make_unique<VolleyRun>(); };
    auto tick = [](std::unique_ptr<VolleyRun>& f, uint64_t t) { f->step(t); };
    // The hero's damage slot goes in beside the field's digest, so a change in whether the volley
    // hits him shows up.
    auto digest = [](Digest& d, const std::unique_ptr<VolleyRun>& f) { d.add(f->digest(), f->ctx.table[0].damage_slot); };
    const auto digests = test::run_headless(build, tick, digest, 400);
    // Both runs build a field of their own. Agreement between them shows that nothing carries over
    // or varies from run to run, without which a pinned value would mean nothing.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 400)));
    EXPECT_TRUE(test::matches_golden(kVolleyGoldens, "HopShotVolley", digests));
}

}  // namespace
}  // namespace qz::game
