// The combat ships' laser bolt: its registry row; the fade of 13 ticks with
// its alpha bytes; straight flight without a candidate; the world box; the
// strike on the level (sparks, 25 draws) and on a moby (its hit record, the
// owner passed through); the target search's edges (reach, cone, the pitch
// sign, the category, the score's limit, ties) and its choice; the steering
// (50 degrees a second at the most, a small difference closed at once, the
// cone left); the six-tick refresh and the jump; a short block; the scale;
// a headless run of a gun firing at moving targets, pinned.
#include "qz-game/src/moby_update/classes/units/zidedi/ship_laser.hpp"

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace lp = ship_laser_pvar;
using LaserV4 = std::array<float, 4>;

constexpr uint64_t kGun = 2, kPrey = 3, kPrey2 = 4, kWall = 5;
constexpr uint16_t kGunClass = 69, kPreyClass = 600, kDecoyClass = 601;

struct LaserRig : test::UnitArena {
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    LaserRig() : UnitArena(6) {
        ctx.particles = particles.get();
        MobySpawnTemplate laser;
        laser.scale = Ps2Float::from_host(0.5f);
        level.level.classes->templates[kShipLaserClass] = laser;
        MobySpawnTemplate gun;
        gun.scale = Ps2Float::from_host(1.0f);
        level.level.classes->templates[kGunClass] = gun;
        MobySpawnTemplate prey;
        prey.kind_word = 5;
        level.level.classes->templates[kPreyClass] = prey;
        MobySpawnTemplate decoy;
        decoy.kind_word = 4;
        level.level.classes->templates[kDecoyClass] = decoy;
        hero_at(20, 20, 300);
        MobyRecord& g = moby(kGun);
        g.class_id = kGunClass;
        g.state = 4;
        g.scale = Ps2Float::from_host(1.0f);
        place(kGun, 300, 300, 300);
        for (const uint64_t r : {kPrey, kPrey2, kWall}) moby(r).state = 1;
    }
    float fv(uint64_t row, uint64_t at) { return pvar_read_word(ctx.table, row, at).to_host(); }
    int32_t iv(uint64_t row, uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at)); }
    void set_f(uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, Ps2Float::from_host(v)); }
    void set_i(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v)); }
    // A bolt fired with the ships' arguments (range 200, speed -1).
    uint64_t fire(const LaserV4& v, const LaserV4& p, float range = 200.0f) {
        EXPECT_EQ(spawn_laser_1009(ctx, range, -1.0f, kGun, Ps2Vec{f(v[0]), f(v[1]), f(v[2]), f(v[3])},
                                   Ps2Vec{f(p[0]), f(p[1]), f(p[2]), f(p[3])}),
                  1);
        for (uint64_t s = ctx.table.size(); s-- > 0;)
            if (ctx.table[s].class_id == kShipLaserClass && !gone(s)) return s;
        ADD_FAILURE() << "no bolt";
        return 0;
    }
    static Ps2Float f(float v) { return Ps2Float::from_host(v); }
    bool gone(uint64_t row) { return moby(row).state >= moby_state::kRemovedStatic; }
    std::array<float, 3> at(uint64_t row) {
        const Ps2Vec& p = moby(row).position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
    LaserV4 velocity(uint64_t row) {
        return {fv(row, lp::kVelocity), fv(row, lp::kVelocity + 4), fv(row, lp::kVelocity + 8),
                fv(row, lp::kVelocity + 12)};
    }
    // A targetable creature at the point.
    void prey(uint64_t row, float x, float y, float z, uint16_t class_id = kPreyClass) {
        MobyRecord& m = moby(row);
        m.class_id = class_id;
        m.state = 1;
        m.flags |= 0x1000;
        m.target_active = 1;
        m.always_active = 1;
        place(row, x, y, z);
    }
    // One tick at `frame` (the six-tick refresh reads it); by default a
    // frame that is not the bolt's refresh tick.
    void tick(uint64_t row, std::optional<uint64_t> frame = std::nullopt) {
        ctx.frame = frame.value_or(row % 6 + 1);
        ship_laser_update(ctx, row);
    }
    std::optional<uint64_t> search(const LaserV4& p, float pitch, float heading, float range = 60.0f) {
        return ship_laser_find_target(ctx, kShipLaserCone, kShipLaserCone, range,
                                      Ps2Vec{f(p[0]), f(p[1]), f(p[2]), f(1.0f)},
                                      Ps2Vec{f(0.0f), f(pitch), f(heading), f(0.0f)});
    }
};

TEST(ShipLaser, RunsFromItsRegistryRow) {
    EXPECT_EQ(kUnitRows[583].name, "1009 laser");
    EXPECT_EQ(unit_routines()[583], &ship_laser_update);
}

// ---- Lifetime and fade -------------------------------------------------------------

TEST(ShipLaser, FadesForThirteenTicksOnceItsLifeIsSpent) {
    // Range 1 at speed 1: a lifetime of 1, so the fade starts on the first tick.
    LaserRig r;
    const uint64_t b = r.fire({1, 0, 0, 0}, {400, 400, 400, 1}, 1.0f);
    EXPECT_EQ(r.iv(b, lp::kLife), 1);
    const uint8_t alpha[] = {24, 17, 13, 9, 7, 5, 3, 2, 2, 1, 1, 0, 0};
    float brightness = 1.0f;
    for (int k = 0; k < 13; ++k) {
        SCOPED_TRACE(k);
        ASSERT_FALSE(r.gone(b));
        r.tick(b);
        EXPECT_EQ(r.moby(b).alpha, alpha[k]);
        brightness = brightness * 0.74f;
        EXPECT_EQ(r.fv(b, lp::kBrightness), brightness);
        EXPECT_EQ(r.iv(b, lp::kLife), 0);
        EXPECT_EQ(r.gone(b), k == 12);
    }
    EXPECT_NEAR(brightness, 0.0199532f, 1e-7f);
    // It kept flying during the fade.
    EXPECT_EQ(r.at(b)[0], 413.0f);
}

TEST(ShipLaser, FliesStraightAndCountsDownWithoutCandidates) {
    LaserRig r;
    // A creature behind the bolt and one of another category ahead: neither counts.
    r.prey(kPrey, 380, 400, 400);
    r.prey(kPrey2, 410, 400, 400, kDecoyClass);
    const uint64_t b = r.fire({0.8f, 0.6f, 0, 0.25f}, {400, 400, 400, 1});
    EXPECT_EQ(r.iv(b, lp::kLife), 200);
    EXPECT_EQ(r.iv(b, lp::kLaunchLife), 200);
    const uint32_t seed = r.ctx.seed;
    for (int k = 0; k < 5; ++k) r.tick(b);
    EXPECT_EQ(r.velocity(b), (LaserV4{0.8f, 0.6f, 0, 0.25f}));
    EXPECT_EQ(r.moby(b).position.w.to_host(), 1.0f + 5 * 0.25f);  // all four lanes move
    EXPECT_EQ(r.iv(b, lp::kTarget), 0);
    EXPECT_EQ(r.iv(b, lp::kLife), 195);
    EXPECT_EQ(r.fv(b, lp::kBrightness), 1.0f);
    EXPECT_EQ(r.moby(b).alpha, 24);
    float x = 400, y = 400;
    for (int k = 0; k < 5; ++k) x = x + 0.8f, y = y + 0.6f;
    EXPECT_EQ(r.at(b), (std::array<float, 3>{x, y, 400}));
    EXPECT_EQ(r.ctx.seed, seed);
}

TEST(ShipLaser, LeavingTheWorldBoxRemovesItWithoutSparks) {
    struct Case {
        const char* what;
        LaserV4 v, p;
        bool removed;
    };
    const Case cases[] = {
        {"past 1021 in x", {1, 0, 0, 0}, {1020.5f, 500, 500, 1}, true},
        {"exactly 1021 stays", {1, 0, 0, 0}, {1020, 500, 500, 1}, false},
        {"below 2 in z", {0, 0, -1, 0}, {500, 500, 2.5f, 1}, true},
        {"exactly 2 stays", {0, 0, -1, 0}, {500, 500, 3, 1}, false},
        {"below 2 in y", {0, -1, 0, 0}, {500, 2.5f, 500, 1}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaserRig r;
        const uint64_t b = r.fire(c.v, c.p);
        const uint32_t seed = r.ctx.seed;
        const size_t records = r.game().damage_table.head;
        r.tick(b);
        EXPECT_EQ(r.gone(b), c.removed);
        EXPECT_EQ(r.ctx.seed, seed);
        EXPECT_EQ(r.game().damage_table.head, records);
    }
}

// ---- Strikes ----------------------------------------------------------------------

TEST(ShipLaser, StrikesTheLevelWithFiveSparksAndIsGone) {
    // The arena's floor lies at z 8; a bolt diving through it.
    LaserRig r;
    const uint64_t b = r.fire({0, 0, -2, 0}, {110, 110, 9, 1});
    const uint32_t seed = r.ctx.seed;
    r.tick(b);
    EXPECT_TRUE(r.gone(b));
    // Five draws a spark, and one each spark's spawn takes.
    EXPECT_EQ(test::steps_between(seed, r.ctx.seed), 30);
    // The sparks are thrown where the bolt got to, below the surface.
    EXPECT_EQ(r.at(b), (std::array<float, 3>{110, 110, 7}));
    // A bolt short of the floor flies on.
    LaserRig q;
    const uint64_t c = q.fire({0, 0, -0.5f, 0}, {110, 110, 9, 1});
    q.tick(c);
    EXPECT_FALSE(q.gone(c));
}

TEST(ShipLaser, StrikesAMobyWithItsHitButPassesItsOwner) {
    LaserRig r;
    r.moby(kPrey).class_id = 500;
    r.place(kPrey, 304, 300, 300);
    r.solid(kPrey, 1.0f);
    r.follow(kPrey);
    // The gun itself stands in the first tick's path.
    r.solid(kGun, 1.0f);
    r.follow(kGun);
    const uint64_t b = r.fire({1.5f, 0, 0, 0}, {299, 300, 300, 1});
    r.tick(b);
    ASSERT_FALSE(r.gone(b));
    EXPECT_EQ(r.moby(kGun).damage_slot, 255);
    r.tick(b);
    r.tick(b);
    ASSERT_TRUE(r.gone(b));
    const uint8_t slot = r.moby(kPrey).damage_slot;
    ASSERT_LT(slot, kDamageRingSize);
    const DamageRecord& hit = r.game().damage_table.records[slot];
    EXPECT_EQ(hit.target, kPrey);
    EXPECT_EQ(hit.source_kind, 1u);
    EXPECT_EQ(hit.source, b);
    EXPECT_EQ(hit.hit_kind, 0x10000);
    EXPECT_EQ(hit.strength.to_host(), 1.0f);
    EXPECT_EQ(hit.direction_present, 0u);
    EXPECT_EQ(hit.hit_value, int16_t(kShipLaserClass));
    EXPECT_EQ(r.moby(kGun).damage_slot, 255);
}

// ---- The search ------------------------------------------------------------------

TEST(ShipLaserSearch, TakesOnlyCandidatesInsideTheReachAndTheCone) {
    struct Case {
        const char* what;
        std::array<float, 3> at;  // the candidate; the bolt at (400, 400, 400), level, heading +x
        float pitch;
        bool taken;
    };
    const float t15 = std::tan(0.2617994f);
    const Case cases[] = {
        {"straight ahead", {420, 400, 399.6f}, 0.0f, true},
        {"exactly 60 away", {460, 400, 399.6f}, 0.0f, false},
        {"just inside 60", {459.99f, 400, 399.6f}, 0.0f, true},
        {"behind", {380, 400, 399.6f}, 0.0f, false},
        {"14 degrees aside", {420, 400 + 20 * std::tan(0.2443461f), 399.6f}, 0.0f, true},
        {"16 degrees aside", {420, 400 + 20 * std::tan(0.2792527f), 399.6f}, 0.0f, false},
        {"15 degrees above", {420, 400, 399.6f + 20 * t15 * 1.001f}, 0.0f, false},
        // Climbing at 10 degrees: a point 10 degrees above is 20 degrees off
        // (the test compares the pitch with the elevation itself), a level one 10.
        {"climbing, point 10 degrees up", {420, 400, 399.6f + 20 * std::tan(0.17453292f)}, -0.17453292f, false},
        {"climbing, point level", {420, 400, 399.6f}, -0.17453292f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaserRig r;
        r.prey(kPrey, c.at[0], c.at[1], c.at[2]);
        const std::optional<uint64_t> found = r.search({400, 400, 400, 1}, c.pitch, 0.0f);
        EXPECT_EQ(found.has_value(), c.taken);
        if (found) {
            EXPECT_EQ(*found, kPrey);
        }
    }
}

TEST(ShipLaserSearch, ACandidateExactlyAtTheConesEdgeIsNotTaken) {
    // A level candidate straight ahead lies at yaw 0 and elevation 0
    // exactly, so the bolt's own heading and pitch are the differences.
    struct Case {
        float pitch, heading;
        bool taken;
    };
    const Case cases[] = {{-0.2617994f, 0.0f, false}, {-0.26179937f, 0.0f, true}, {0.0f, 0.2617994f, false},
                          {0.0f, -0.26179937f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pitch << " " << c.heading);
        LaserRig r;
        r.prey(kPrey, 420, 400, 399.6f);
        EXPECT_EQ(r.search({400, 400, 400, 1}, c.pitch, c.heading).has_value(), c.taken);
    }
}

TEST(ShipLaser, ALinkPastTheTableIsNoTargetAndNoOwner) {
    LaserRig r;
    r.prey(kPrey, 440, 400, 399.6f);
    const uint64_t b = r.fire({1, 0, 0, 0}, {400, 400, 400, 1});
    r.set_i(b, lp::kTarget, 100000);
    r.tick(b);
    EXPECT_EQ(r.iv(b, lp::kTarget), int32_t(kPrey + 1));
    // Without an owner nothing is passed through: the hero's moby (row 0)
    // in the path is struck.
    LaserRig q;
    q.hero_at(404, 400, 400);
    q.solid(0, 1.0f);
    q.follow(0);
    const uint64_t c = q.fire({1.5f, 0, 0, 0}, {400, 400, 400, 1});
    q.set_i(c, lp::kOwner, 100000);
    for (int k = 0; k < 3 && !q.gone(c); ++k) q.tick(c);
    EXPECT_TRUE(q.gone(c));
    EXPECT_NE(q.moby(0).damage_slot, 255);
}

TEST(ShipLaserSearch, PassesOverWhatIsNotATargetableCreature) {
    struct Case {
        const char* what;
        void (*spoil)(MobyRecord&);
    };
    const Case cases[] = {
        {"no flag 0x1000", [](MobyRecord& m) { m.flags &= ~uint16_t{0x1000}; }},
        {"target byte 0", [](MobyRecord& m) { m.target_active = 0; }},
        {"target byte 2", [](MobyRecord& m) { m.target_active = 2; }},
        {"category 4", [](MobyRecord& m) { m.class_id = kDecoyClass; }},
        {"no template", [](MobyRecord& m) { m.class_id = 777; }},
        {"not updated this frame", [](MobyRecord& m) { m.always_active = 0, m.activation_distance = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaserRig r;
        r.prey(kPrey, 420, 400, 399.6f);
        c.spoil(r.moby(kPrey));
        EXPECT_FALSE(r.search({400, 400, 400, 1}, 0.0f, 0.0f).has_value());
    }
}

TEST(ShipLaserSearch, ChoosesTheLowestScoreBelowTen) {
    // The score is the root of the distance: 16 ahead scores 4, 25 ahead 5.
    LaserRig r;
    r.prey(kPrey, 425, 400, 399.6f);
    r.prey(kPrey2, 416, 400, 399.6f);
    EXPECT_EQ(r.search({400, 400, 400, 1}, 0.0f, 0.0f), kPrey2);
    // Nearer (16.66) but 0.2 off in yaw and in pitch: the angular part
    // (30 Y^2 E^2 = 0.048) puts it behind one 16.9 straight ahead.
    LaserRig q;
    q.prey(kPrey, 416.9f, 400, 399.6f);
    q.prey(kPrey2, 416, 400 + 16 * std::tan(0.2f), 399.6f + 16 * std::tan(0.2f) / std::cos(0.2f));
    EXPECT_EQ(q.search({400, 400, 400, 1}, 0.0f, 0.0f), kPrey);
    // Equal scores keep the earlier candidate of the update order.
    LaserRig e;
    e.prey(kPrey, 416, 400, 399.6f);
    e.prey(kPrey2, 416, 400, 399.6f);
    EXPECT_EQ(e.search({400, 400, 400, 1}, 0.0f, 0.0f), kPrey);
    // A candidate 100 or more away never scores below 10, whatever the reach.
    for (const float d : {99.9f, 100.0f, 150.0f}) {
        SCOPED_TRACE(d);
        LaserRig w;
        w.prey(kPrey, 400 + d, 400, 399.6f);
        EXPECT_EQ(w.search({400, 400, 400, 1}, 0.0f, 0.0f, 200.0f).has_value(), d < 100.0f);
    }
}

// ---- Steering ---------------------------------------------------------------------

TEST(ShipLaser, TurnsAtMostFiftyDegreesASecondTowardItsTarget) {
    struct Case {
        const char* what;
        float offset;  // the target's bearing, radians to the left
        float turn;    // the heading's change on the first tick
    };
    const float step = 0.016666668f * 0.87266463f;
    const Case cases[] = {
        {"a small bearing is closed at once", 0.01f, 0.01f},
        {"a large one takes a tick's turn", 0.2f, step},
        {"to the right", -0.2f, -step},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaserRig r;
        r.prey(kPrey, 400 + 40 * std::cos(c.offset), 400 + 40 * std::sin(c.offset), 399.6f);
        const uint64_t b = r.fire({1, 0, 0, 0.3f}, {400, 400, 400, 1});
        r.tick(b);
        EXPECT_EQ(r.iv(b, lp::kTarget), int32_t(kPrey + 1));
        const float heading = r.moby(b).rotation.z.to_host();
        if (std::fabs(c.turn) == step) {
            EXPECT_EQ(heading, c.turn);
        } else {
            EXPECT_NEAR(heading, c.turn, 2e-7f);
        }
        EXPECT_LE(std::fabs(heading), 0.014544412f + 1e-9f);
        // The speed stays; the fourth lane is cleared.
        const LaserV4 v = r.velocity(b);
        EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0f, 1e-6f);
        EXPECT_NEAR(v[0], std::cos(heading) * std::cos(r.moby(b).rotation.y.to_host()), 1e-6f);
        EXPECT_EQ(v[3], 0.0f);
        // The last seen point is the target's position.
        EXPECT_EQ(r.fv(b, lp::kSeen), r.at(kPrey)[0]);
    }
}

TEST(ShipLaser, DivesTowardALevelTargetWhileClimbing) {
    // The search compares the pitch with the elevation (+10 degrees off for
    // a level point), while the steering aims the pitch at -elevation: down.
    LaserRig r;
    r.prey(kPrey, 440, 400, 399.6f);
    const uint64_t b = r.fire({std::cos(0.17453292f), 0, std::sin(0.17453292f), 0}, {400, 400, 400, 1});
    const float pitch = r.moby(b).rotation.y.to_host();
    EXPECT_NEAR(pitch, -0.17453292f, 1e-6f);
    r.tick(b);
    EXPECT_EQ(r.iv(b, lp::kTarget), int32_t(kPrey + 1));
    EXPECT_EQ(r.moby(b).rotation.y.to_host(), pitch + 0.016666668f * 0.87266463f);
}

TEST(ShipLaser, LetsGoOfATargetThatLeavesTheConeOrJumps) {
    LaserRig r;
    r.prey(kPrey, 420, 400, 399.6f);
    const uint64_t b = r.fire({1, 0, 0, 0}, {400, 400, 400, 1});
    r.tick(b);
    ASSERT_EQ(r.iv(b, lp::kTarget), int32_t(kPrey + 1));
    // Seen where it now is, but far aside: kept, then dropped by the cone
    // test, and the bolt's course stays.
    r.place(kPrey, 404, 402.5f, 399.6f);
    r.set_f(b, lp::kSeen, 404);
    r.set_f(b, lp::kSeen + 4, 402.5f);
    r.set_f(b, lp::kSeen + 8, 399.6f);
    const LaserV4 before = r.velocity(b);
    r.tick(b);
    EXPECT_EQ(r.iv(b, lp::kTarget), 0);
    EXPECT_EQ(r.velocity(b), before);
    // A jump of more than 3 from where it was seen starts a new search that
    // finds the nearer of two.
    LaserRig q;
    q.prey(kPrey, 430, 400, 399.6f);
    const uint64_t c = q.fire({1, 0, 0, 0}, {400, 400, 400, 1});
    q.tick(c);
    ASSERT_EQ(q.iv(c, lp::kTarget), int32_t(kPrey + 1));
    q.prey(kPrey2, 420, 400, 399.6f);
    q.tick(c);
    EXPECT_EQ(q.iv(c, lp::kTarget), int32_t(kPrey + 1));  // still held: it did not move
    q.place(kPrey, 430, 403.5f, 399.6f);
    q.tick(c);
    EXPECT_EQ(q.iv(c, lp::kTarget), int32_t(kPrey2 + 1));
}

TEST(ShipLaser, DropsItsTargetOnItsOwnSixthTick) {
    LaserRig r;
    r.prey(kPrey, 440, 400, 399.6f);
    const uint64_t b = r.fire({1, 0, 0, 0}, {400, 400, 400, 1});
    r.tick(b, 1);
    ASSERT_EQ(r.iv(b, lp::kTarget), int32_t(kPrey + 1));
    // A dead target is searched again at once; on the refresh tick a live one too.
    r.prey(kPrey2, 430, 400, 399.6f);
    uint64_t refresh = 2;
    while (refresh % 6 != b % 6) ++refresh;
    for (uint64_t fr = 2; fr < refresh; ++fr) {
        r.tick(b, fr);
        EXPECT_EQ(r.iv(b, lp::kTarget), int32_t(kPrey + 1)) << fr;
    }
    r.tick(b, refresh);
    EXPECT_EQ(r.iv(b, lp::kTarget), int32_t(kPrey2 + 1));
    r.moby(kPrey2).state = moby_state::kRemoved;
    r.moby(kPrey2).flags &= ~uint16_t{0x1000};
    r.tick(b, refresh + 1);
    EXPECT_EQ(r.iv(b, lp::kTarget), int32_t(kPrey + 1));
}

// ---- Block and scale ---------------------------------------------------------------

TEST(ShipLaser, AShortBlockIsRemovedAndTheScaleFollowsTheTemplate) {
    LaserRig r;
    const uint64_t b = r.fire({1, 0, 0, 0}, {400, 400, 400, 1});
    EXPECT_EQ(r.moby(b).scale.to_host(), 0.5f);
    r.moby(b).scale = Ps2Float::from_host(1.5f);
    r.tick(b);
    EXPECT_EQ(r.moby(b).scale.to_host(), 1.5f + (0.5f - 1.5f) * 0.1f);
    // Without a template the bolt shrinks toward 0.
    r.level.level.classes->templates.erase(kShipLaserClass);
    r.tick(b);
    EXPECT_EQ(r.moby(b).scale.to_host(), 1.4f + (0.0f - 1.4f) * 0.1f);
    // A block of exactly 48 bytes runs.
    r.moby(b).pvars.resize(48);
    r.tick(b);
    EXPECT_FALSE(r.gone(b));
    // A block of 44 bytes: removed on its first tick, untouched.
    r.moby(b).pvars.resize(44);
    const std::array<float, 3> at = r.at(b);
    r.tick(b);
    EXPECT_TRUE(r.gone(b));
    EXPECT_EQ(r.at(b), at);
}

// ---- A headless run -----------------------------------------------------------------

// A gun fires a bolt every 4 ticks along +x, alternating its height, at two
// creatures that circle ahead of it; bolts turn, strike them, miss, fade.
struct LaserRun {
    LaserRig rig;
    LaserRun() {
        rig.prey(kPrey, 330, 300, 300);
        rig.prey(kPrey2, 345, 305, 302);
        for (const uint64_t p : {kPrey, kPrey2}) {
            rig.solid(p, 0.6f);
            rig.moby(p).flags |= 0x1000;
        }
    }
    void tick(uint64_t t) {
        rig.ctx.frame = t;
        const float a = 0.05f * float(t);
        rig.place(kPrey, 330 + 4 * std::cos(a), 300 + 6 * std::sin(a), 300);
        rig.place(kPrey2, 345 - 5 * std::sin(a), 305 + 3 * std::cos(a), 302);
        for (const uint64_t p : {kPrey, kPrey2}) rig.follow(p);
        if (t % 4 == 0) {
            const float z = t % 8 == 0 ? 300.2f : 301.5f;
            spawn_laser_1009(rig.ctx, 60.0f, -1.0f, kGun,
                             Ps2Vec{LaserRig::f(0.9f), LaserRig::f(0.05f), LaserRig::f(0.0f), LaserRig::f(0.0f)},
                             Ps2Vec{LaserRig::f(301), LaserRig::f(300), LaserRig::f(z), LaserRig::f(1)});
        }
        for (uint64_t s = 0; s < rig.ctx.table.size(); ++s)
            if (rig.ctx.table[s].class_id == kShipLaserClass && !rig.gone(s)) ship_laser_update(rig.ctx, s);
    }
};

void laser_digest(Digest& d, const std::unique_ptr<LaserRun>& r) {
    const MobyArray& t = r->rig.ctx.table;
    d.add(r->rig.ctx.seed, uint64_t(r->rig.game().damage_table.head));
    for (uint64_t s = 0; s < t.size(); ++s)
        d.add(t[s].class_id, t[s].state, t[s].position, t[s].rotation, t[s].scale, t[s].alpha, t[s].damage_slot,
              t[s].pvars);
}

const test::GoldenDigests kLaserGoldens[] = {
    {"ShipLaser", 300, 0xec70c82c0fa76bcc,
     {0xc7bd4d707344be83, 0xd1c3e80fc8fafdd9, 0x41a475398d967d9a, 0x9cb951cab473290a, 0x3462efa671df22c4,
      0xd3c0fa89692da2e6}},
};

TEST(ShipLaserHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<LaserRun>(); };
    const auto tick = [](std::unique_ptr<LaserRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, laser_digest, 300);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, laser_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kLaserGoldens, "ShipLaser", digests));
    EXPECT_GE(test::distinct_digests(digests), 290u);
    // Some bolts struck the creatures, some missed and faded.
    auto r = build();
    uint64_t struck = 0;
    for (uint64_t t = 0; t < 300; ++t) {
        r->tick(t);
        for (const uint64_t p : {kPrey, kPrey2})
            if (r->rig.moby(p).damage_slot != 255) {
                ++struck;
                r->rig.moby(p).damage_slot = 255;
            }
    }
    EXPECT_GE(struck, 10u);
    EXPECT_LE(struck, 70u);
}

}  // namespace
}  // namespace qz::game
