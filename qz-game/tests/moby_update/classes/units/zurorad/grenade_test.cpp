// The grenadier's throw and its grenade: the launch against a plain model
// (the reach's clamp, the speed, the arc down to the foot height, the target
// at the grenadier's own x, y), the throw on frame 19 and a full slot table,
// the flight onto flat ground to rest, blinks and burst with its draws, the
// contact rules around the thrower, the burst's hits; a headless run of a
// grenadier throwing from cover pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/grenade.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/grenadier_field.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace gv = grenade_pv;
namespace gs = grenade_state;
constexpr uint64_t kGrenadierSlot = test::kGrenadierRow;

TEST(GrenadeLaunch, TheReachTheSpeedAndTheArcAgainstAModel) {
    struct Case {
        const char* name;
        float distance;  // the target along +x from the grenadier at (100, 100, 8)
        float factor;    // the frame-time factor
        float aim;       // the aim point's distance
    };
    const Case cases[] = {
        {"12 away: the reach is 10", 12.0f, 1.0f, 10.0f},
        {"4 away: the clamp's low end 3", 4.0f, 1.0f, 3.0f},
        {"30 away: still 10", 30.0f, 1.0f, 10.0f},
        {"2 away: nearer than the reach, the target itself", 2.0f, 1.0f, 2.0f},
        {"12 away at half the frame time", 12.0f, 0.5f, 10.0f},
    };
    const Ps2Vec hand = ch::point(100.25f, 100.0f, 9.5f, 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GrenadeLaunch l =
            grenade_launch(ch::w(c.factor), 100, 100, 8, 100 + c.distance, 100, 0.5f, hand);
        EXPECT_FLOAT_EQ(l.aim_x, 100 + c.aim);
        EXPECT_EQ(l.aim_y, 100.0f);
        const double speed = c.distance / (90.0 * c.factor);
        EXPECT_NEAR(l.vx, speed, 1e-6);
        EXPECT_EQ(l.vy, 0.0f);
        // It comes down at the foot height (8) over the aim point after t ticks.
        const double t = (100 + c.aim - 100.25) / speed;
        EXPECT_NEAR(l.flight_ticks, t, 1e-3 * t);
        const double fall = 9.5 + l.vz * t - 0.0041666673 * t * t / 2;
        EXPECT_NEAR(fall, 8.0, 1e-3);
        EXPECT_EQ(l.vw, 0.5f - 1.0f);
    }
    // A target at the grenadier's own x, y: no speed, no flight time, a
    // finite velocity that drops the grenade (it used to be NaN).
    for (const Ps2Vec h : {hand, ch::point(100, 100, 9.5f, 1.0f)}) {
        const GrenadeLaunch l = grenade_launch(ch::w(1.0f), 100, 100, 8, 100, 100, 1.0f, h);
        EXPECT_EQ(l.flight_ticks, 0.0f);
        EXPECT_EQ(l.vz, 0.0f);
        EXPECT_TRUE(std::isfinite(l.vx) && std::isfinite(l.vy)) << l.vx << " " << l.vy;
    }
}

// A grenadier out of cover in the throw state, its hero 12 away along +x;
// it stands 1 above the floor, so its hand (the rig's class has only its
// root joint) is not on the floor.
struct Thrower : test::GrenadierField {
    explicit Thrower(uint64_t dynamic = 32, float hero_x = 112.0f) : test::GrenadierField(dynamic) {
        tick();
        hero_at(hero_x, 100);
        place(kGrenadierSlot, 100, 100, 9);
        grenadier().state = grenadier_state::kThrowing;
    }
    // The throw sequence on the frame.
    void on_frame(uint8_t frame) {
        formats::MobyAnimState& a = grenadier().anim;
        a.current_sequence = a.target_sequence = 3;
        a.current_frame = a.next_frame = frame;
        a.phase = ch::w(0.0f);
        a.speed = ch::w(1.0f);
    }
    // The grenadier's own update only.
    void step() { zurorad_grenadier_update(ctx, kGrenadierSlot); }
    int32_t last() const { return ch::pvar_i32(ctx.table, kGrenadierSlot, grenadier_pv::kLastGrenade); }
};

TEST(GrenadierThrow, FrameNineteenLaunchesAGrenade) {
    Thrower f;
    f.on_frame(19);
    const uint32_t seed = f.ctx.seed;
    f.step();
    ASSERT_GE(f.last(), 0);
    const auto g = static_cast<uint64_t>(f.last());
    const MobyRecord& m = f.moby(g);
    EXPECT_EQ(m.class_id, kGrenadeClass);
    EXPECT_EQ(m.state, gs::kFlying);
    EXPECT_EQ(m.scene_state & 3, 3) << "bounces, small burst";
    EXPECT_GE(m.pvars.size(), kGrenadeBlock);
    EXPECT_EQ(m.spawn_mark, 255) << "drawn at any distance";
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, g, gv::kOwner), kGrenadierSlot + 1);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, g, gv::kLife), 180u);
    EXPECT_EQ(pvar_read_u16(f.ctx.table, g, gv::kFlashRise), 10u);
    EXPECT_EQ(pvar_read_u16(f.ctx.table, g, gv::kFlashFall), 10u);
    EXPECT_EQ(ch::pvar_f32(f.ctx.table, g, gv::kScale), 1.0f);
    EXPECT_EQ(pvar_read_u32(f.ctx.table, kGrenadierSlot, grenadier_pv::kThrowCountdown), 180u);
    const HostVec4 hand = moby_joint_world(f.ctx, kGrenadierSlot, 9);
    EXPECT_EQ(ch::vec(m.position), (ch::Vec4{hand[0], hand[1], hand[2], hand[3]}));
    const GrenadeLaunch l = grenade_launch(ch::w(1.0f), 100, 100, 9, 112, 100, ch::f(f.ctx.hero.position.w), m.position);
    EXPECT_EQ(ch::pvar_vec(f.ctx.table, g, gv::kVelocity), (ch::Vec4{l.vx, l.vy, l.vz, l.vw}));
    EXPECT_NEAR(ch::f(m.rotation.z), std::atan2(l.vy, l.vx) + 1.5707964f, 1e-6f);
    // One draw more than the same tick on frame 18: the roll.
    Thrower h;
    h.on_frame(18);
    const uint32_t seed_h = h.ctx.seed;
    h.step();
    EXPECT_EQ(h.last(), 0) << "no throw before frame 19";
    EXPECT_EQ(test::steps_between(seed, f.ctx.seed), test::steps_between(seed_h, h.ctx.seed) + 1);
}

TEST(GrenadierThrow, NoFreeSlotNoClassDataAndTheSequenceEnd) {
    Thrower f(0);
    f.on_frame(19);
    f.step();
    EXPECT_EQ(f.last(), -1) << "no slot";
    EXPECT_EQ(f.grenadier().state, grenadier_state::kThrowing);
    // Without the class's animation data frame 19 is never met; the
    // sequence's end (its wrap flag) sends it back to cover.
    Thrower g;
    g.level.level.classes->data.erase(kGrenadierClass);
    g.on_frame(19);
    g.step();
    EXPECT_EQ(g.last(), 0) << "no throw";
    EXPECT_EQ(g.grenadier().state, grenadier_state::kThrowing);
    g.grenadier().anim.advance_flags = 2;
    g.step();
    EXPECT_EQ(g.grenadier().state, grenadier_state::kToCover);
    // Frame 19 of another sequence still blending in: no throw either.
    Thrower h;
    h.on_frame(19);
    h.grenadier().anim.current_sequence = 2;
    h.step();
    EXPECT_EQ(h.last(), 0);
}

// A grenade thrown at the target, the grenadier then left alone.
struct Thrown : Thrower {
    explicit Thrown(float hero_x) : Thrower(32, hero_x) {
        on_frame(19);
        step();
        grenade = static_cast<uint64_t>(last());
    }
    uint64_t grenade = 0;
    void fly() { zurorad_grenade_update(ctx, grenade); }
    uint8_t state() const { return ctx.table[grenade].state; }
};

TEST(GrenadeFlight, OntoFlatGroundItBouncesRestsBlinksThriceAndBursts) {
    for (const float hero_x : {104.0f, 112.0f}) {
        SCOPED_TRACE(hero_x);
        Thrown f(hero_x);
        int tick = 0, rest_tick = -1, burst_tick = -1, first_bounce = -1;
        std::vector<int> blinks, flight_draws, bounce_draws;
        while (tick < 2000 && f.state() < moby_state::kRemovedStatic) {
            const uint32_t seed = f.ctx.seed;
            const uint32_t bounces = pvar_read_u32(f.ctx.table, f.grenade, gv::kBounces);
            const uint8_t was = f.state();
            const int16_t flash = ch::pvar_i16(f.ctx.table, f.grenade, gv::kFlash);
            f.fly();
            ++tick;
            if (f.state() >= moby_state::kRemovedStatic) break;
            if (burst_tick < 0 && f.state() == gs::kBurstSmall) burst_tick = tick;
            const int draws = test::steps_between(seed, f.ctx.seed);
            const uint32_t now = pvar_read_u32(f.ctx.table, f.grenade, gv::kBounces);
            if (was == gs::kFlying && bounces == 0) flight_draws.push_back(draws - static_cast<int>(now - bounces));
            if (was == gs::kFlying && bounces > 0) bounce_draws.push_back(draws - static_cast<int>(now - bounces));
            if (first_bounce < 0 && now > 0) first_bounce = tick;
            if (rest_tick < 0 && f.state() == gs::kResting) {
                rest_tick = tick;
                EXPECT_NEAR(ch::f(f.moby(f.grenade).position.z), 8.16f, 0.01f) << "raised off the floor";
                EXPECT_FLOAT_EQ(ch::pvar_f32(f.ctx.table, f.grenade, gv::kFadeStep), 254.0f / 120.0f);
            }
            if (was == gs::kResting && flash == 0 && ch::pvar_i16(f.ctx.table, f.grenade, gv::kFlash) != 0)
                blinks.push_back(tick - rest_tick);
        }
        ASSERT_GT(first_bounce, 0);
        ASSERT_GT(rest_tick, first_bounce) << "a few bounces before the rest";
        EXPECT_EQ(burst_tick - rest_tick, 120) << "120 frames after coming to rest (removed on the next tick)";
        EXPECT_EQ(blinks, (std::vector<int>{60, 80, 100})) << "at 60, 40 and 20 frames left";
        // Four draws a flight tick before the first bounce (and the smoke's
        // own), one per bounce after it, none otherwise.
        for (int d : flight_draws) EXPECT_EQ(d, flight_draws.front());
        EXPECT_GE(flight_draws.front(), 4);
        for (int d : bounce_draws) EXPECT_EQ(d, 0);
        EXPECT_EQ(f.game().particle_types.counts.at(4), static_cast<uint64_t>(first_bounce)) << "smoke until the bounce";
    }
}

TEST(GrenadeFlight, OffAWallTheSpinDrawTurnsTheBounceAside) {
    // Thrown flat into the wall y = 160 (normal -y): the reflected velocity
    // r keeps its length, the drawn e adds a part across it (r x N lies
    // mostly along z here), and the sum is scaled by 0.4.
    for (const uint32_t seed : {1u, 0x31337u, 0xfeedbeefu}) {
        SCOPED_TRACE(seed);
        Thrown f(112);
        f.moby(f.grenade).position = ch::point(120.3f, 159.85f, 10.5f, 1);
        const ch::Vec4 v0{0.1f, 0.3f, 0.0f, 0.0f};
        ch::set_pvar_vec(f.ctx.table, f.grenade, gv::kVelocity, v0);
        f.ctx.seed = seed;
        f.fly();
        ASSERT_EQ(pvar_read_u32(f.ctx.table, f.grenade, gv::kBounces), 1u);
        uint32_t m = rand_steps(seed, 5);  // the smoke's four and its spawn's one
        const double e = ps2_rand_float(m, ch::w(-0.025000002f), ch::w(0.025000002f)).to_host();
        const double vz = -0.0041666673;
        const double r2 = 0.1 * 0.1 + 0.3 * 0.3 + vz * vz;
        const ch::Vec4 v = ch::pvar_vec(f.ctx.table, f.grenade, gv::kVelocity);
        EXPECT_LT(v[1], 0.0f) << "off the wall";
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.4 * std::sqrt(r2 + e * e), 1e-6);
        EXPECT_NEAR(v[2], 0.4 * (vz - e * (0.1 / std::sqrt(0.1 * 0.1 + vz * vz))), 1e-6) << "aside along z";
    }
}

TEST(GrenadeFlight, TheSmokeTrailAndABurstOnTheFloorWithoutBouncing) {
    Thrown f(112);
    ParticleSystem system;
    f.ctx.particles = &system;
    f.creature.particles_succeed = true;
    const Ps2Vec at = ch::point(120, 120, 8.3f, 1);
    f.moby(f.grenade).position = at;
    f.moby(f.grenade).scene_state = 2;  // bit 0 clear: it does not bounce
    ch::set_pvar_vec(f.ctx.table, f.grenade, gv::kVelocity, {0.1f, 0.0f, -0.3f, 0.0f});
    const uint32_t seed = f.ctx.seed;
    f.fly();
    ASSERT_EQ(f.run.particles.type04.size(), 1u);
    // Its direction: three draws in (-1, 1), brought to 1/60; then a draw for the colour.
    uint32_t m = seed;
    std::array<double, 3> d{};
    for (double& x : d) x = ps2_rand_float(m, ch::w(-1.0f), ch::w(1.0f)).to_host();
    const double dn = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const std::array<uint32_t, 4> colours{0x2FFFFFFFu, 0x2F00FFFFu, 0x2F007FFFu, 0x2F004FFFu};
    EXPECT_EQ(f.run.particles.type04.front().colour_a, colours.at((rand_next(m) >> 16) & 3u));
    const Type04Params& smoke = f.run.particles.type04.front();
    EXPECT_EQ(smoke.position, at) << "where it was before the move";
    const ch::Vec4 v = ch::vec(smoke.velocity);
    EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0 / 60, 1e-7);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(v[i], d[i] / dn / 60, 1e-8) << i;
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(smoke.colour_b, 0x4FFFu);
    EXPECT_EQ(smoke.frames, 45);
    EXPECT_EQ(smoke.start_size, 50);
    EXPECT_EQ(smoke.growth, 120);
    EXPECT_EQ(smoke.blend_index, 1);
    // Into the floor: the explosion record's burst (whatever bit 1 says), on the floor.
    EXPECT_EQ(f.state(), gs::kBurstRecord);
    const ch::Vec4 p = ch::vec(f.moby(f.grenade).position);
    EXPECT_NEAR(p[2], 8.0f, 1e-5f) << "the contact point itself";
    EXPECT_EQ(p[3], 1.0f);
    const ch::Vec4 after = ch::pvar_vec(f.ctx.table, f.grenade, gv::kVelocity);
    EXPECT_GT(after[2], 0.0f) << "reflected";
    EXPECT_NEAR(std::sqrt(after[0] * after[0] + after[1] * after[1] + after[2] * after[2]), 1.0 / 30, 1e-7);
}

TEST(GrenadeFlight, TheRollWrapsBothWays) {
    for (const auto& [roll, v, after] : {std::tuple{3.1f, 0.2f, 3.2f - 6.28318531f}, std::tuple{-4.0f, 0.0f, -4.0f + 6.28318531f},
                                         std::tuple{1.0f, 0.2f, 1.1f}}) {
        Thrown f(112);
        f.moby(f.grenade).rotation.x = ch::w(roll);
        f.moby(f.grenade).position = ch::point(120, 120, 12.5f, 1);
        ch::set_pvar_vec(f.ctx.table, f.grenade, gv::kVelocity, {v, 0.0f, 0.0f, 0.0f});
        f.fly();
        EXPECT_NEAR(ch::f(f.moby(f.grenade).rotation.x), after, 1e-5f) << roll;
    }
}

TEST(GrenadeContact, TheThrowerIsPassedOnlyBeforeTheFirstBounce) {
    struct Case {
        const char* name;
        uint32_t owner;   // 0: none
        uint32_t bounces;
        uint64_t kind;    // 1 a moby
        uint64_t moby;
        uint8_t unit_byte;
        uint8_t state;    // after the contact
    };
    const Case cases[] = {
        {"the thrower before a bounce: passed", kGrenadierSlot + 1, 0, 1, kGrenadierSlot, 3, gs::kFlying},
        {"the thrower after a bounce: burst", kGrenadierSlot + 1, 1, 1, kGrenadierSlot, 3, gs::kBurstSmall},
        {"another moby: burst", kGrenadierSlot + 1, 0, 1, 5, 3, gs::kBurstSmall},
        {"no thrower, not a moby: passed", 0, 0, 0, 0, 3, gs::kFlying},
        {"no thrower, not a moby, after a bounce: burst", 0, 1, 0, 0, 3, gs::kBurstSmall},
        {"no thrower, a moby: burst", 0, 0, 1, kGrenadierSlot, 3, gs::kBurstSmall},
        {"without bit 1 the explosion record's state", kGrenadierSlot + 1, 0, 1, 5, 1, gs::kBurstRecord},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Thrown f(112);
        pvar_write_u32(f.ctx.table, f.grenade, gv::kOwner, c.owner);
        pvar_write_u32(f.ctx.table, f.grenade, gv::kBounces, c.bounces);
        f.moby(f.grenade).scene_state = c.unit_byte;
        ch::set_pvar_vec(f.ctx.table, f.grenade, gv::kVelocity, {0.2f, 0.0f, -0.1f, 0.5f});
        grenade_contact(f.ctx, f.grenade, {c.kind, c.moby, ch::point(101, 100, 8.5f, 0.0f), ch::point(-1, 0, 0, 0)});
        EXPECT_EQ(f.state(), c.state);
        if (c.state == gs::kFlying) continue;
        EXPECT_EQ(ch::vec(f.moby(f.grenade).position), (ch::Vec4{101, 100, 8.5f, 1.0f}));
        const ch::Vec4 v = ch::pvar_vec(f.ctx.table, f.grenade, gv::kVelocity);
        EXPECT_LT(v[0], 0.0f) << "bounced back off the surface";
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0 / 30, 1e-7);
        EXPECT_EQ(v[3], 0.5f) << "the fourth lane kept";
    }
}

TEST(GrenadeBurst, EveryDamageableMobyWithinOneIsHit) {
    for (const uint8_t state : {gs::kBurstSmall, gs::kBurstRecord}) {
        SCOPED_TRACE(int(state));
        Thrown f(112);
        for (const auto& [row, x] : {std::pair{uint64_t{5}, 120.5f}, std::pair{uint64_t{6}, 122.5f}}) {
            f.moby(row).class_id = 60;
            f.moby(row).state = 1;
            f.place(row, x, 120, 9);
            f.solid(row, 0.3f);
        }
        f.moby(f.grenade).position = ch::point(120, 120, 9, 1);
        f.moby(f.grenade).state = state;
        const size_t events = f.game().moby_events.size();
        f.fly();
        EXPECT_GE(f.state(), moby_state::kRemovedStatic);
        EXPECT_EQ(f.game().moby_events.size(), events + 1);
        const std::optional<uint8_t> hit = damage_current_entry(f.ctx.table, f.game().damage_table, 5);
        ASSERT_TRUE(hit.has_value());
        const DamageRecord& r = f.game().damage_table.records.at(*hit);
        EXPECT_EQ(r.hit_kind, 0x810001);
        EXPECT_EQ(r.source, f.grenade);
        EXPECT_EQ(r.source_kind, 1u);
        EXPECT_EQ(r.strength, ch::w(1.0f));
        EXPECT_FALSE(damage_current_entry(f.ctx.table, f.game().damage_table, 6).has_value()) << "2.5 away";
    }
}

// A grenadier in its cover field, the hero 12 away: it throws from cover
// again and again, each grenade to its burst.
struct GrenadeRun : test::GrenadierField {
    void step() {
        tick();
        for (uint64_t g : grenades()) {
            states.insert(ctx.table[g].state);
            seen.insert(g);
        }
    }
    std::set<uint8_t> states;
    std::set<uint64_t> seen;
};

const test::GoldenDigests kGrenadeGoldens[] = {
    {"GrenadeRun", 900, 0x1b9bdd8866c3ea8e,
     {0x38fe7451df5e34a8, 0x963c62d116685f5c, 0xf5e8d5e4cb7d2735, 0xe899c1a5d2eb48ac, 0xcdebbfe3dcc1b993,
      0xaa01aea03affca75, 0x77b595fd29b1ce18, 0x4430faae401a73da, 0xe5cd0dd318b7cc8e, 0xf9d83b619b789224,
      0x67c28610e8744c2c, 0x3ae70da90cd457ea, 0x1a9c03b6296c39fd, 0xe7adbc91c98790b7, 0x44544f4fc3458162,
      0x73d3f5627760d31c}},
};

TEST(GrenadeHeadless, AGrenadierThrowingFromCoverRepeatsAndIsPinned) {
    auto build = [] { return std::make_unique<GrenadeRun>(); };
    auto tick = [](std::unique_ptr<GrenadeRun>& f, uint64_t) { f->step(); };
    auto digest = [](Digest& d, const std::unique_ptr<GrenadeRun>& f) { d.add(f->digest()); };
    const auto digests = test::run_headless(build, tick, digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, digest, 900)));
    EXPECT_TRUE(test::matches_golden(kGrenadeGoldens, "GrenadeRun", digests));
    GrenadeRun run;
    for (int t = 0; t < 900; ++t) run.step();
    EXPECT_TRUE(run.states.contains(gs::kFlying));
    EXPECT_TRUE(run.states.contains(gs::kResting));
    EXPECT_TRUE(run.states.contains(gs::kBurstSmall)) << "each to its burst";
    EXPECT_GE(run.seen.size(), 1u);
    EXPECT_GT(run.game().particle_types.counts[4], 0u) << "smoke";
}

}  // namespace
}  // namespace qz::game
