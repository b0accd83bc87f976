// The flame tank: its setup and treads, the hit taken through its treads,
// the destruction and the removal request, the bump, the path step, the reach
// test with its zone and sight, the turret's limits, the flames with their
// draws and tracking, the burning flames' hits; and a headless run.
#include "qz-game/src/moby_update/classes/units/rorive/flame_tank.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/particles/particles.hpp"
#include "qz-game/src/particles/type02.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace fpv = flame_tank_pvar;
namespace fst = flame_tank_state;

// Row numbers in the moby table. Row 0 stands for the hero in these tests, so a hit with source 0
// is the hero's own.
constexpr uint64_t kTank = 1;
constexpr uint64_t kOther = 2;  // an ordinary attacker
constexpr uint64_t kCousin = 3;  // an attacker of class 71

// The flame tank on the creature arena: tank in row 1 at (100, 100, 8)
// facing +x; path 0 a route of three points out to (120, 110) (ends apart,
// so driven back and forth); path 1 an 8-edge zone round (110, 110) of
// radius 28; path 2 one point; path 3 a closed square loop; path 4 empty.
// The hero stands far away unless moved.
struct FlameTankRig : test::ArenaRig {
    // The pool is installed only when the constructor is passed true. The tests that read flame
    // requests or spawn into the pool themselves need that.
    ParticleSystem ps;
    explicit FlameTankRig(bool particles = false) : ArenaRig(8, test::SyntheticLevelBuilder().dynamic_slots(32)) {
        animated(kFlameTankClass, 2, 8);
        animated(kFlameTankTreadAClass, 1, 4);
        animated(kFlameTankTreadBClass, 1, 4);
        if (particles) run.install(ctx, &ps);
        GameState& g = game();
        PathPoints zone;
        for (int k = 0; k < 8; ++k) {
            // An eighth of a turn per step: k 0 gives (138, 110) and k 2 gives (110, 138). The
            // corner at y 138 is why the reach cases treat y 137 as inside the zone and y 140 as
            // outside.
            const float a = static_cast<float>(k) * 0.7853982f;
            zone.push_back(ch::point(110.0f + 28.0f * std::cos(a), 110.0f + 28.0f * std::sin(a), 8, 0));
        }
        // The index here is the number held in kPath and kZone. With five entries, 5 is the first
        // number past the end, which the no-path and reach cases rely on. Adding a path would turn
        // those cases into something else. The route's ends lie about 22 apart and path 3's ends 4
        // apart, which separates a route driven back and forth from a loop.
        g.path_table = {
            {ch::point(100, 100, 8, 0), ch::point(110, 100, 8, 0), ch::point(120, 110, 8, 0)},
            zone,
            {ch::point(104, 104, 8, 0)},
            {ch::point(100, 100, 8, 0), ch::point(108, 100, 8, 0), ch::point(108, 108, 8, 0),
             ch::point(100, 104, 8, 0)},
            {},
        };
        MobyRecord& m = moby(kTank);
        m.class_id = kFlameTankClass;
        m.state = fst::kSetup;
        // The block must have its full size before the words below are written into it. One byte
        // less and the update does nothing, as AShortBlockIsInert shows.
        m.pvars.assign(kFlameTankBlock, 0);
        place(kTank, 100, 100, 8);
        m.rotation.z = ch::w(0.0f);
        set_i(fpv::kPath, 0);
        set_i(fpv::kZone, 1);
        pvar_write_u8(ctx.table, kTank, fpv::kDirection, 1);
        // Both attackers are parked at (150, 150), away from the route. They matter as the source
        // rows named in damage records, where the class decides whether the hit counts.
        for (auto [row, cls] : {std::pair{kOther, uint16_t{50}}, std::pair{kCousin, uint16_t{71}}}) {
            moby(row).class_id = cls;
            moby(row).state = 1;
            place(row, 150, 150, 8);
        }
        hero_at(400, 400);
    }
    MobyRecord& me() { return moby(kTank); }
    // Stores the signed value by its bits, so the path and zone numbers -1 and -2 can be written
    // through the unsigned writer.
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(ctx.table, kTank, at, static_cast<uint32_t>(v)); }
    float pf(uint64_t at) { return ch::pvar_f32(ctx.table, kTank, at); }
    uint32_t pu(uint64_t at) { return pvar_read_u32(ctx.table, kTank, at); }
    // The byte is read back as signed: a stored 255 is direction -1, driving the route backwards.
    int8_t direction() { return static_cast<int8_t>(ch::pvar_u8(ctx.table, kTank, fpv::kDirection)); }
    // Moves the hero's position, head point, view position and, if there is one, the hero's moby
    // row together. Moving just some of them would let the distance, sight and hit tests disagree
    // about where the hero stands.
    void hero_at(float x, float y, float z = 8.0f) {
        ctx.hero.position = ch::point(x, y, z, 1);
        ctx.hero.head_point = ch::point(x, y, z + 1, 1);
        ctx.view_position = ctx.hero.position;
        if (ctx.hero_found) moby(ctx.hero_slot).position = ctx.hero.position;
    }
    // One game tick for the tank alone. The frame counter goes up last, so the update sees the old
    // frame number. The first call on a fresh rig runs the setup and leaves the tank in kPatrol,
    // so tests call it once before they use the treads or the fields.
    void tick() {
        rorive_flame_tank_update(ctx, kTank);
        if (me().state < moby_state::kDormant) moby_anim_advance(ctx, kTank);
        ++ctx.frame;
    }
    // Lists the rows of a class whose state is still below kRemovedStatic. A removed moby keeps
    // its row and class, so the state has to be tested too.
    std::vector<uint64_t> live_of(uint16_t c) const {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].state < moby_state::kRemovedStatic && ctx.table[s].class_id == c) out.push_back(s);
        return out;
    }
    // The word holds the tread's row plus one, with 0 for no tread. Call this only when the word
    // is not 0, since 0 would wrap to 4294967295 and index far outside the table.
    uint64_t tread(uint64_t at) { return pu(at) - 1; }
    // A hit aimed at the row through its damage slot (entry k of the ring).
    void hit(uint64_t row, uint8_t k, uint64_t kind, uint64_t source, float strength, int32_t bits = 0x10000,
             uint8_t marker = 0) {
        // The hit takes effect in the target's next update, which finds the record through
        // damage_slot. Two hits in the same tick need different k, or the second would overwrite
        // the first one's record.
        DamageRecord r;
        r.source_kind = kind;
        r.source = source;
        r.target = row;
        r.hit_kind = bits;
        r.strength = ch::w(strength);
        r.marker = marker;
        r.hit_value = 50;
        game().damage_table.records[k] = r;
        moby(row).damage_slot = k;
    }
    size_t events_of(uint32_t sound) const {
        return static_cast<size_t>(std::count_if(ctx.game.moby_events.begin(), ctx.game.moby_events.end(),
                                                 [&](const MobyEvent& e) { return e.sound == static_cast<int32_t>(sound); }));
    }
};

TEST(FlameTankSetup, SpawnsTreadsAndSetsItsFields) {
    FlameTankRig r;
    // Row 0 gets unusual values before the setup, so their reappearance afterwards, the render
    // word on the tank and the colour on both treads, cannot be mistaken for defaults.
    r.moby(0).colour = {1, 2, 3, 4};
    r.moby(0).render_word = 0x77;
    r.me().rotation.z = ch::w(0.5f);
    r.tick();
    EXPECT_EQ(r.me().state, fst::kPatrol);
    EXPECT_EQ(r.pf(fpv::kHealth), 6.0f);
    // The tank stands on point 0 after the setup, so its first target is point 1.
    EXPECT_EQ(r.pu(fpv::kPoint), 1u);
    EXPECT_EQ(r.pf(fpv::kYaw), 0.5f);
    EXPECT_EQ(r.pf(0x94), 0.033333335f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kTank, 0x70), 909u);
    // 1 is the value the setup leaves here. ARemovalRequestLeavesNoWreckage writes 2 to ask for
    // the removal.
    EXPECT_EQ(ch::pvar_u8(r.ctx.table, kTank, fpv::kRemove), 1);
    EXPECT_EQ(r.me().flags & 0x1000, 0x1000);
    EXPECT_EQ(r.me().render_word, 0x77u);
    const uint16_t classes[] = {kFlameTankTreadAClass, kFlameTankTreadBClass};
    const uint64_t words[] = {fpv::kTreadA, fpv::kTreadB};
    for (int k = 0; k < 2; ++k) {
        ASSERT_NE(r.pu(words[k]), 0u);
        const MobyRecord& t = r.moby(r.tread(words[k]));
        EXPECT_EQ(t.class_id, classes[k]);
        EXPECT_EQ(t.flags, 0x4000);
        EXPECT_EQ(t.spawn_mark, 64);
        EXPECT_EQ(t.activation_distance, 64);
        EXPECT_EQ(t.always_active, 1);
        EXPECT_EQ(t.colour, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    }
    // On the route's first point.
    EXPECT_EQ(r.me().position, r.game().path_table[0][0]);
}

TEST(FlameTankSetup, AShortBlockIsInert) {
    FlameTankRig r;
    // One byte short of the full block. The state stays at kSetup and no tread is spawned, so the
    // update must check the size before it writes anything.
    r.me().pvars.assign(kFlameTankBlock - 1, 0);
    r.set_i(fpv::kPath, 0);
    r.tick();
    EXPECT_EQ(r.me().state, fst::kSetup);
    EXPECT_TRUE(r.live_of(kFlameTankTreadAClass).empty());
}

// Which hit the tick takes: the ordinary attacker's hits count, the hero's
// (class 0), class 71's, the tank's own and marked hits of even kind do not.
// An equal-strength hit on a tread wins over the tank's own, tread B's over
// tread A's.
TEST(FlameTankHits, TreadHitsAndDiscardedHits) {
    struct H {
        int on;  // -1 none, 0 the tank, 1 tread A, 2 tread B
        uint64_t kind;
        int source;  // row; -1 the tank itself
        float strength;
        int32_t bits = 0x10000;
        uint8_t marker = 0;
    };
    struct Case {
        const char* what;
        std::vector<H> hits;
        bool hurt;
    };
    // The outcome shows which hit was picked. In the mixed cases the rival hit comes from source
    // 0, the hero, and is thrown away once chosen. With own 1.0 and tread A 1.0 the tread's hit is
    // taken and dropped, so health stays 6. With tread A at 0.5 the tank's own hit is taken and
    // hurts. The unmarked even kind counts even from source 0.
    const Case cases[] = {
        {"own hit", {{0, 1, kOther, 1.0f}}, true},
        {"tread A hit", {{1, 1, kOther, 1.0f}}, true},
        {"tread B hit", {{2, 1, kOther, 1.0f}}, true},
        {"equal tread hit wins over own", {{0, 1, kOther, 1.0f}, {1, 1, 0, 1.0f}}, false},
        {"weaker tread hit loses", {{0, 1, kOther, 1.0f}, {1, 1, 0, 0.5f}}, true},
        {"B wins over A on equal", {{1, 1, kOther, 1.0f}, {2, 1, 0, 1.0f}}, false},
        {"A wins over a weaker B", {{1, 1, kOther, 1.0f}, {2, 1, 0, 0.5f}}, true},
        {"its own flames", {{0, 1, -1, 1.0f}}, false},
        {"class 71", {{0, 1, kCousin, 1.0f}}, false},
        {"the hero", {{0, 1, 0, 1.0f}}, false},
        {"even kind", {{0, 0, 0, 1.0f}}, true},
        {"even kind marked", {{0, 0, 0, 1.0f, 0x10000, 1}}, false},
        {"no hit bit", {{0, 1, kOther, 1.0f, 0x40000}}, false},
        {"tread no-hit kind ignored", {{0, 1, kOther, 1.0f}, {1, 2, 0, 5.0f}}, true},
    };
    for (const Case& c : cases) {
        FlameTankRig r;
        r.tick();
        // Indexed by H::on. The treads exist only after the first tick, so their rows cannot be
        // read earlier.
        const uint64_t rows[] = {kTank, r.tread(fpv::kTreadA), r.tread(fpv::kTreadB)};
        // Ring entries from 10 upwards, one for each hit of the case, so that the records do not
        // overwrite one another.
        uint8_t k = 10;
        for (const H& h : c.hits)
            r.hit(rows[h.on], k++, h.kind, h.source < 0 ? kTank : static_cast<uint64_t>(h.source), h.strength, h.bits,
                  h.marker);
        r.tick();
        // A destroyed tank counts as hurt as well, whatever its health word then holds.
        const bool hurt = r.pf(fpv::kHealth) < 6.0f || r.me().state >= fst::kRemoval;
        EXPECT_EQ(hurt, c.hurt) << c.what;
        // The slots of the tank and both treads go back to 255, no hit, whether the hit was used,
        // outweighed or discarded. A slot left set would let the same hit be taken again on the
        // next tick.
        for (uint64_t row : rows) EXPECT_EQ(r.moby(row).damage_slot, 255) << c.what;
    }
}

TEST(FlameTankHits, AHurtFlashesAndRaisesEventTwo) {
    FlameTankRig r;
    r.tick();
    // Strength 1.0 is meant to hurt without destroying. The two ASSERTs below hold the test to
    // that, because a destroyed tank raises event 3 instead of 2.
    r.hit(kTank, 5, 1, kOther, 1.0f);
    r.tick();
    ASSERT_LT(r.pf(fpv::kHealth), 6.0f);
    ASSERT_GT(r.pf(fpv::kHealth), 0.0f);
    EXPECT_EQ(ch::pvar_u8(r.ctx.table, kTank, fpv::kFlashRed), 200);
    EXPECT_EQ(r.events_of(2), 1u);
    EXPECT_EQ(r.me().state, fst::kPatrol);
}

TEST(FlameTankHits, DestructionTakesTreadsAndLeavesWreckage) {
    struct Case {
        const char* what;
        float strength;
    };
    // A strength of 0 is not a harmless hit: it destroys the tank just as strength 100 does.
    for (const Case& c : {Case{"strong hit", 100.0f}, Case{"zero damage", 0.0f}}) {
        FlameTankRig r;
        r.tick();
        // Read before the hit, so the treads' rows can still be checked if the destruction changes
        // the words.
        const uint64_t a = r.tread(fpv::kTreadA), b = r.tread(fpv::kTreadB);
        r.hit(kTank, 5, 1, kOther, c.strength);
        r.tick();
        EXPECT_GE(r.me().state, moby_state::kRemovedStatic) << c.what;
        EXPECT_GE(r.moby(a).state, moby_state::kRemovedStatic) << c.what;
        EXPECT_GE(r.moby(b).state, moby_state::kRemovedStatic) << c.what;
        EXPECT_EQ(r.events_of(3), 1u) << c.what;
        EXPECT_EQ(r.events_of(2), 0u) << c.what;
        size_t wreck = 0;
        // The three classes are counted together, so the test fixes their sum at three and not the
        // number of each.
        for (uint16_t cls : {1757, 1759, 1760}) wreck += r.live_of(cls).size();
        EXPECT_EQ(wreck, 3u) << c.what;
        EXPECT_EQ(r.live_of(1790).size(), 2u) << c.what;
        EXPECT_EQ(r.live_of(1791).size(), 3u) << c.what;
    }
}

TEST(FlameTankHits, ARemovalRequestLeavesNoWreckage) {
    FlameTankRig r;
    r.tick();
    const uint64_t a = r.tread(fpv::kTreadA);
    // The request takes the tank and its treads away on the next tick, but by a quiet way: no
    // event is raised and none of the class 1791 pieces that a destruction leaves appear.
    pvar_write_u8(r.ctx.table, kTank, fpv::kRemove, 2);
    r.tick();
    EXPECT_GE(r.me().state, moby_state::kRemovedStatic);
    EXPECT_GE(r.moby(a).state, moby_state::kRemovedStatic);
    EXPECT_TRUE(r.ctx.game.moby_events.empty());
    EXPECT_TRUE(r.live_of(1791).empty());
}

TEST(FlameTankBump, SlowsDownAndMayReverse) {
    struct Case {
        const char* what;
        float hero_x, hero_y;
        int8_t direction;
    };
    // The tank faces +x from (100, 100). The hero at (70, 100) is straight behind, which turns
    // direction 1 into -1. The hero at (101, 130) is about 88 degrees off the heading, just short
    // of a quarter turn, and leaves the direction alone.
    const Case cases[] = {
        {"hero ahead", 130, 100, 1},
        {"hero behind", 70, 100, -1},
        {"hero to the side (under 90 degrees)", 101, 130, 1},
    };
    for (const Case& c : cases) {
        // On the loop, whose ends never turn it back.
        FlameTankRig r;
        r.set_i(fpv::kPath, 3);
        r.tick();
        // The angle to the hero is measured from the heading, so it is put back to exactly +x
        // after the setup.
        r.me().rotation.z = ch::w(0.0f);
        r.hero_at(c.hero_x, c.hero_y);
        r.set_i(fpv::kBump, 1);
        r.tick();
        EXPECT_EQ(r.pu(fpv::kBump), 0u) << c.what;
        // The tick that takes the bump also counts once, so 239 is what remains. For as long as
        // the countdown runs, the flame range is 14 instead of 20.
        EXPECT_EQ(r.pu(fpv::kSlowDown), 239u) << c.what;
        EXPECT_EQ(r.pf(fpv::kRange), 14.0f) << c.what;
        EXPECT_EQ(r.direction(), c.direction) << c.what;
        // A bump while the countdown runs waits.
        r.set_i(fpv::kBump, 1);
        // 239 less 238 leaves 1, so the second bump is still waiting and the range still short.
        // The next tick ends the countdown and restores 20, and the one after that takes the
        // waiting bump.
        for (int n = 0; n < 238; ++n) r.tick();
        EXPECT_EQ(r.pu(fpv::kBump), 1u) << c.what;
        EXPECT_EQ(r.pf(fpv::kRange), 14.0f) << c.what;
        r.tick();
        EXPECT_EQ(r.pu(fpv::kSlowDown), 0u) << c.what;
        EXPECT_EQ(r.pf(fpv::kRange), 20.0f) << c.what;
        r.tick();
        EXPECT_EQ(r.pu(fpv::kBump), 0u) << c.what;
        EXPECT_EQ(r.pu(fpv::kSlowDown), 239u) << c.what;
    }
}

TEST(FlameTankPath, PointsReachedAndTurns) {
    struct Case {
        const char* what;
        int32_t path;
        int8_t direction;
        std::vector<uint32_t> reached;  // the first points reached in order
        std::vector<int8_t> directions;  // the direction after each
    };
    // The direction turns when an end point becomes the target, not when the tank arrives there.
    // On path 0 the tank first heads for point 1. Reaching it makes 2 the target and the direction
    // -1 at once, then come 1 and 0, where the direction becomes 1 again. On the loop the target
    // wraps from 3 to 0 and the direction stays.
    const Case cases[] = {
        {"back and forth", 0, 1, {2, 1, 0, 1, 2}, {-1, -1, 1, 1, -1}},
        {"loop", 3, 1, {2, 3, 0, 1, 2}, {1, 1, 1, 1, 1}},
        {"loop backwards", 3, -1, {0, 3, 2, 1}, {-1, -1, -1, -1}},
        {"single point", 2, 1, {0}, {1}},
        {"direction 0", 0, 0, {1}, {0}},
    };
    for (const Case& c : cases) {
        FlameTankRig r;
        r.set_i(fpv::kPath, c.path);
        pvar_write_u8(r.ctx.table, kTank, fpv::kDirection, static_cast<uint8_t>(c.direction));
        r.tick();
        std::vector<uint32_t> reached;
        std::vector<int8_t> dirs;
        uint32_t last = r.pu(fpv::kPoint);
        // Runs until one change more than expected has been seen, and the surplus is cut off
        // below. If the target never changes, it is recorded once on the last step, as with
        // direction 0, where it stays at 1.
        for (int n = 0; n < 6000 && reached.size() < c.reached.size() + 1; ++n) {
            // The path step is called by itself, so neither hits, bumps nor the turret can affect
            // the result.
            flame_tank_follow_path(r.ctx, kTank);
            if (r.pu(fpv::kPoint) != last || (n == 5999 && reached.empty())) {
                last = r.pu(fpv::kPoint);
                reached.push_back(last);
                dirs.push_back(r.direction());
            }
        }
        if (reached.size() > c.reached.size()) {
            reached.resize(c.reached.size());
            dirs.resize(c.reached.size());
        }
        EXPECT_EQ(reached, c.reached) << c.what;
        EXPECT_EQ(dirs, c.directions) << c.what;
    }
}

TEST(FlameTankPath, NoPathLeavesItWhereItStands) {
    // A negative number, the first number past the table, and a path without points.
    for (int32_t path : {-1, 5, 4}) {
        FlameTankRig r;
        r.set_i(fpv::kPath, path);
        r.tick();
        const Ps2Vec at = r.me().position;
        // A recognisable value that must survive the 30 steps: without a path the velocity is left
        // as it was, not set to zero.
        ch::set_pvar_vec(r.ctx.table, kTank, fpv::kVelocity, {1, 2, 3, 4});
        for (int n = 0; n < 30; ++n) flame_tank_follow_path(r.ctx, kTank);
        EXPECT_EQ(r.me().position, at) << path;
        EXPECT_EQ(r.pu(fpv::kPoint), 1u) << path;
        EXPECT_EQ(ch::pvar_vec(r.ctx.table, kTank, fpv::kVelocity), (ch::Vec4{1, 2, 3, 4})) << path;
    }
}

TEST(FlameTankReach, RangeHeightZoneAndSight) {
    struct Case {
        const char* what;
        float x, y, z;
        int32_t zone;
        // The expected results with the last argument false and true. They differ at exactly the
        // flame range: from x 110 to 130 is 20, which is out of reach for the first and in reach
        // for the second.
        bool strict, inclusive;
        float tank_y = 110.0f;
        float tank_z = 8.0f;
    };
    // The tank at (110, 110, 8), flame range 20.
    const Case cases[] = {
        {"near", 120, 110, 8, 1, true, true},
        {"just inside", 129.99f, 110, 8, 1, true, true},
        {"at the range", 130, 110, 8, -1, false, true},
        {"beyond", 130.01f, 110, 8, -1, false, false},
        {"height 3.9", 120, 110, 11.9f, 1, true, true},
        {"height 4.0", 120, 110, 12, 1, false, false},
        {"below by 4.0", 120, 110, 4, 1, false, false},
        {"outside the zone", 110, 140, 8, 1, false, false, 125.0f},
        {"outside the zone, no zone test", 110, 140, 8, -1, true, true, 125.0f},
        {"inside the zone near its top", 110, 137, 8, 1, true, true, 125.0f},
        {"zone -2", 120, 110, 8, -2, false, false},
        {"zone past the paths", 120, 110, 8, 5, false, false},
        {"empty zone", 120, 110, 8, 4, false, false},
        {"one-point zone", 104, 104, 8, 2, false, false},
        {"behind the wall", 110, 165, 8, -1, false, false, 150.0f},
        {"before the wall", 110, 158, 8, -1, true, true, 150.0f},
        // The sight line starts 3.0 above the tank: over the wall's top
        // (16) from a tank at 14, into it from one at 13.
        {"over the wall's top", 110, 177, 11, -1, true, true, 158.0f, 14.0f},
        {"just into the wall's top", 110, 177, 12, -1, false, false, 158.0f, 13.0f},
    };
    for (const Case& c : cases) {
        FlameTankRig r;
        r.tick();
        // Position, range and zone are set after the setup tick and no further tick follows, so
        // the tank's own driving cannot shift the distances being measured.
        r.place(kTank, 110, c.tank_y, c.tank_z);
        ch::set_pvar_f32(r.ctx.table, kTank, fpv::kRange, 20.0f);
        r.set_i(fpv::kZone, c.zone);
        r.hero_at(c.x, c.y, c.z);
        EXPECT_EQ(flame_tank_hero_in_reach(r.ctx, kTank, false), c.strict) << c.what;
        EXPECT_EQ(flame_tank_hero_in_reach(r.ctx, kTank, true), c.inclusive) << c.what;
    }
}

TEST(FlameTankReach, EvenOddZone) {
    FlameTankRig r;
    // Path 5: a notched outline (a U): inside the arms, outside the notch.
    r.game().path_table.push_back({ch::point(0, 0, 0), ch::point(10, 0, 0), ch::point(10, 10, 0), ch::point(7, 10, 0),
                                   ch::point(7, 3, 0), ch::point(3, 3, 0), ch::point(3, 10, 0), ch::point(0, 10, 0)});
    struct Case {
        float x, y;
        bool inside;
    };
    // A line from (5, 6) towards +x crosses the outline at x 7 and 10, an even count, so the point
    // is outside. From (1, 8) it crosses at 3, 7 and 10, so the point is inside. At (5, 3) the
    // notch's side at x 7 has its lower end at y 3 and does not count, which leaves the one
    // crossing at x 10.
    const Case cases[] = {
        {5, 1, true},  {1, 8, true},   {9, 8, true},   {5, 6, false}, {-1, 5, false}, {11, 5, false},
        {5, -1, false}, {5, 11, false}, {5, 3, true},  // on the notch's floor: y at an upper end counts
        {5, 0, false},  // on the bottom edge: y at a lower end does not
    };
    for (const Case& c : cases) EXPECT_EQ(flame_tank_point_in_zone(r.ctx, 5, c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(FlameTankTurret, WrapFoldsOnceIntoMinusPiToPi) {
    const float pi = 3.14159265f;
    struct Case {
        float in, out;
    };
    // The result range includes -pi but not pi, so pi itself becomes -pi. The inputs here lie less
    // than one turn outside the range.
    const Case cases[] = {{0.5f, 0.5f}, {pi, -pi}, {-pi, -pi}, {-pi - 0.5f, pi - 0.5f}, {pi + 0.5f, -pi + 0.5f},
                          {-3.0f, -3.0f}};
    for (const Case& c : cases) EXPECT_NEAR(flame_tank_wrap(c.in), c.out, 1e-6f) << c.in;
    EXPECT_EQ(flame_tank_wrap(-pi), -pi);
    // NaN must come through unchanged. It is unequal even to itself, so it needs its own test.
    EXPECT_TRUE(std::isnan(flame_tank_wrap(std::nanf(""))));
}

TEST(FlameTankTurret, TurnsAtMostOneAndAHalfDegreesTheShortWay) {
    struct Case {
        float yaw, target, after;
    };
    // 0.02617994 is 1.5 degrees in radians. From 3.1 to -3.1 the plain difference is -6.2, but the
    // short way is +0.083, more than one step, so the yaw becomes 3.12618. From 3.13 to -3.13 only
    // 0.023 remains, less than a step, so the target is reached exactly and wrapped.
    const Case cases[] = {
        {0.0f, 0.1f, 0.02617994f},
        {0.0f, -0.01f, -0.01f},
        {0.0f, -1.0f, -0.02617994f},
        {3.1f, -3.1f, 3.12617994f},    // across pi the short way
        {3.13f, -3.13f, -3.1300001f},  // and wrapped past it
        {-3.13f, 3.13f, 3.1300001f},
    };
    for (const Case& c : cases) {
        FlameTankRig r;
        r.tick();
        // Yaw and pitch get the same start and target, because both follow the same limit and
        // wrap.
        ch::set_pvar_f32(r.ctx.table, kTank, fpv::kYaw, c.yaw);
        ch::set_pvar_f32(r.ctx.table, kTank, fpv::kPitch, c.yaw);
        flame_tank_aim_turret(r.ctx, kTank, c.target, c.target);
        EXPECT_NEAR(r.pf(fpv::kYaw), c.after, 2e-6f) << c.yaw << " -> " << c.target;
        EXPECT_NEAR(r.pf(fpv::kPitch), c.after, 2e-6f) << c.yaw << " -> " << c.target;
    }
}

// Patrolling, the turret follows the hero within 16 units of the tank and
// the tank's heading beyond.
TEST(FlameTankTurret, PatrolAimsAtTheHeroWithinSixteen) {
    struct Case {
        float hero_y;
        bool aims;
    };
    for (const Case& c : {Case{115.5f, true}, Case{116.5f, false}}) {
        FlameTankRig r;
        r.set_i(fpv::kZone, 4);  // an empty zone: never in reach
        r.tick();
        r.hero_at(100, c.hero_y);
        // Five ticks allow a turn of at most 7.5 degrees, about 0.13 radians, which is enough to
        // clear the thresholds of 0.01 and 0.05 below when the turret does aim.
        for (int n = 0; n < 5; ++n) r.tick();
        EXPECT_EQ(r.me().state, fst::kPatrol);
        // The hero lies a quarter turn left; the tank turns left more slowly.
        EXPECT_EQ(r.pf(fpv::kYaw) > ch::f(r.me().rotation.z) + 0.01f, c.aims) << c.hero_y;
        EXPECT_EQ(r.pf(fpv::kPitch) > 0.05f, c.aims) << c.hero_y;
    }
}

TEST(FlameTankFlames, DrawsPerFlameWithAndWithoutParticles) {
    for (bool particles : {false, true}) {
        FlameTankRig r(particles);
        r.tick();
        // The number of draws must be the same whether or not a particle pool is installed.
        // Otherwise the shared seed would drift and every later random choice would depend on the
        // particles. For the first pair it is 6 + 3 + 1 = 10 a flame, for the second 7 + 3 + 1 =
        // 11, so 42 in all.
        const uint32_t before = r.ctx.seed;
        flame_tank_emit_flames(r.ctx, kTank);
        // Six and seven draws for the pairs, three phases and the spawn's one each.
        EXPECT_EQ(test::steps_between(before, r.ctx.seed), 2 * 10 + 2 * 11) << particles;
    }
}

TEST(FlameTankFlames, RequestsAndTracking) {
    FlameTankRig r(true);
    r.tick();
    r.ctx.frame = 16;
    // Drops requests left by the setup tick, so the four counted below come from one emission.
    r.run.particles.type02.clear();
    flame_tank_emit_flames(r.ctx, kTank);
    const auto& reqs = r.run.particles.type02;
    ASSERT_EQ(reqs.size(), 4u);
    const uint32_t colours[4][2] = {{0x30108010u, 0x10108010u}, {0x30108010u, 0x10108010u},
                                    {0x8010ff10u, 0x8010ff10u}, {0x8010ff10u, 0x8010ff10u}};
    const float sizes[4][2] = {{0.75f, 1.5f}, {0.75f, 1.5f}, {0.1f, 0.1f}, {0.1f, 0.1f}};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(reqs[k].start_colour, colours[k][0]) << k;
        EXPECT_EQ(reqs[k].end_colour, colours[k][1]) << k;
        EXPECT_EQ(ch::f(reqs[k].start_size), sizes[k][0]) << k;
        EXPECT_EQ(ch::f(reqs[k].end_size), sizes[k][1]) << k;
        EXPECT_EQ(reqs[k].options, -1);
        EXPECT_GE(reqs[k].time_a, 20);
        EXPECT_LE(reqs[k].time_a, 40);
        EXPECT_GE(reqs[k].time_b, 15);
        EXPECT_LE(reqs[k].time_b, 18);
        EXPECT_GE(reqs[k].time_c, 40);
        EXPECT_LE(reqs[k].time_c, 48);
        // The upward end velocity is drawn at random within a different band for each pair, so
        // bounds are tested instead of a value.
        const float rise = ch::f(reqs[k].end_velocity[2]);
        EXPECT_GT(rise, k < 2 ? 0.03f : 0.0233f) << k;
        EXPECT_LT(rise, k < 2 ? 0.0367f : 0.05f) << k;
    }
    // Round the nozzle (the tank's position here), its fourth lane kept.
    const ch::Vec4 at = ch::vec(r.me().position);
    for (size_t k = 0; k < 4; ++k) {
        const float spread = k < 2 ? 0.065f : 0.2f;
        for (int c = 0; c < 3; ++c) EXPECT_LE(std::fabs(ch::vec(reqs[k].position)[static_cast<size_t>(c)] - at[static_cast<size_t>(c)]), spread + 1e-5f) << k;
        EXPECT_EQ(reqs[k].position.w, r.me().position.w) << k;
    }
    // The first flames fly along the turret at 8 units a second.
    EXPECT_NEAR(ch::f(reqs[0].velocity[0]), 8.0f / 60.0f, 1e-6f);
    EXPECT_EQ(ch::f(reqs[0].velocity[1]), 0.0f);
    // The second pair's flames leave within 10 degrees of the turret, at 8
    // units a second too.
    for (int n = 0; n < 40; ++n) {
        // Emptied each round, because requests are appended and indexes 2 and 3 must belong to
        // this emission. The angle is random, hence the 40 rounds.
        r.run.particles.type02.clear();
        flame_tank_emit_flames(r.ctx, kTank);
        for (size_t k = 2; k < 4; ++k) {
            const auto& v = r.run.particles.type02[k].velocity;
            EXPECT_LE(std::fabs(std::atan2(ch::f(v[1]), ch::f(v[0]))), 0.17453292f + 1e-6f);
            EXPECT_NEAR(std::hypot(ch::f(v[0]), ch::f(v[1])), 8.0f / 60.0f, 1e-6f);
        }
    }
    // Frees the eight tracking words. Such a word holds a particle slot plus one, and 0 means it
    // is free.
    for (uint64_t s = 0; s < 8; ++s) pvar_write_u32(r.ctx.table, kTank, fpv::kFlames + 4 * s, 0);
    r.ctx.frame = 16;
    flame_tank_emit_flames(r.ctx, kTank);
    // Only the first is tracked, on a frame that is a multiple of 8.
    EXPECT_NE(r.pu(fpv::kFlames), 0u);
    EXPECT_EQ(r.pu(fpv::kFlames + 4), 0u);
    r.ctx.frame = 17;
    flame_tank_emit_flames(r.ctx, kTank);
    EXPECT_EQ(r.pu(fpv::kFlames + 4), 0u);
    // All eight busy: untracked.
    for (uint64_t s = 0; s < 8; ++s) pvar_write_u32(r.ctx.table, kTank, fpv::kFlames + 4 * s, 1000 + s);
    r.ctx.frame = 24;
    flame_tank_emit_flames(r.ctx, kTank);
    for (uint64_t s = 0; s < 8; ++s) EXPECT_EQ(r.pu(fpv::kFlames + 4 * s), 1000 + s);
    // A refused flame is not tracked.
    for (uint64_t s = 0; s < 8; ++s) pvar_write_u32(r.ctx.table, kTank, fpv::kFlames + 4 * s, 0);
    // Refuses the spawns from the first one on. Frame 32 is a multiple of 8 and the words are
    // free, so tracking would happen if the first flame had been accepted. The four refusals are
    // still counted as failed.
    r.run.particles.full = true;
    r.run.particles.refuse_after = 0;
    const uint64_t failed = r.ctx.game.particle_types.failed;
    r.ctx.frame = 32;
    flame_tank_emit_flames(r.ctx, kTank);
    EXPECT_EQ(r.pu(fpv::kFlames), 0u);
    EXPECT_EQ(r.ctx.game.particle_types.failed, failed + 4);
}

TEST(FlameTankFlames, BurningFlamesHitNearbyMobysUnlessTheItemModeIsSix) {
    struct Case {
        const char* what;
        bool live;
        int16_t phase2;
        uint32_t item_mode;
        bool hit;
    };
    // A tracked flame is dropped from its word once it has died or its second phase has run out.
    // Item mode 6 stops the hit but not the tracking, so in that case the word keeps its value.
    const Case cases[] = {
        {"burning", true, 16, 0, true},
        {"past its second phase", true, 0, 0, false},
        {"died", false, 16, 0, false},
        {"item mode 6", true, 16, 6, false},
    };
    for (const Case& c : cases) {
        FlameTankRig r(true);
        r.tick();
        r.solid(0, 0.5f);
        r.hero_at(108, 106);
        r.follow(0);
        Type02Params p;
        p.position = ch::point(108, 106, 8.5f, 1);
        // With no first phase, time_b alone decides whether the flame is still burning.
        p.time_a = 0;
        p.time_b = c.phase2;
        uint32_t seed = 1;
        const auto [ok, slot] = particle_type02_spawn(r.ps, seed, p);
        ASSERT_TRUE(ok);
        // The particle dies while its slot number goes into the tracking word below, so the update
        // has to notice that the slot is no longer live.
        if (!c.live) particle_release(r.ps, slot);
        // The third tracking word, at offset 8. The two before it stay empty, so the update must
        // look past free words.
        pvar_write_u32(r.ctx.table, kTank, fpv::kFlames + 8, slot + 1);
        r.ctx.hero.item_mode = c.item_mode;
        // Cleared just before the update, so a slot other than 255 afterwards can only come from
        // this one call.
        r.moby(0).damage_slot = 255;
        rorive_flame_tank_update(r.ctx, kTank);
        const bool kept = c.live && c.phase2 != 0;
        EXPECT_EQ(r.pu(fpv::kFlames + 8), kept ? slot + 1 : 0u) << c.what;
        const uint8_t k = r.moby(0).damage_slot;
        EXPECT_EQ(k != 255, c.hit) << c.what;
        if (k == 255 || !c.hit) continue;
        const DamageRecord& d = r.game().damage_table.records[k];
        EXPECT_EQ(d.source, kTank) << c.what;
        EXPECT_EQ(d.hit_value, static_cast<int16_t>(kFlameTankClass)) << c.what;
        // Pushed away from the tank, 1.5 long.
        EXPECT_NEAR(ch::f(d.direction.x), 1.2f, 1e-6f) << c.what;
        EXPECT_NEAR(ch::f(d.direction.y), 0.9f, 1e-6f) << c.what;
        EXPECT_EQ(ch::f(d.direction.z), 1.0f) << c.what;
        EXPECT_EQ(d.byte_a, 0) << c.what;
        EXPECT_EQ(d.byte_b, 1) << c.what;
    }
}

// ---- Headless ----------------------------------------------------------------------

// 900 ticks: the tank patrols its route; from tick 200 the hero stands in
// its reach and is flamed; from tick 600 the hero's weapon hits a tread every
// 40 ticks until the tank is destroyed with its treads and wreckage.
struct FlameTankRun {
    // The particle routines are reached through a pointer to the member pool, so a run must not be
    // copied or moved after construction. The tests keep it in a unique_ptr for that reason.
    FlameTankRig rig{true};
    GameParticleRoutines pool;
    FlameTankRun() {
        rig.run.routines.particles = &pool;
        rig.solid(0, 0.5f);
        rig.place(kOther, 90, 90, 8);
    }
    void tick(uint64_t t) {
        if (t == 200) rig.hero_at(111, 105);
        // At (135, 135) the hero is about 29 from the route's nearest point, (120, 110), and so
        // beyond the flame range of 20 for the whole patrol.
        if (t < 200) rig.hero_at(135, 135);
        if (t >= 200) rig.follow(0);
        // The guard keeps tread() from being called on an empty word and stops the hits once the
        // tank is being removed. The ring entry follows the tick: 600 gives 15 and 640 gives 16,
        // so successive hits use different records.
        if (t >= 600 && t % 40 == 0 && rig.pu(fpv::kTreadA) != 0 && rig.me().state < fst::kRemoval)
            rig.hit(rig.tread(fpv::kTreadA), static_cast<uint8_t>(t / 40 % 60), 1, kOther, 2.0f);
        // After the removal the tank is no longer updated, but the frame counter goes on.
        if (rig.me().state < moby_state::kRemovedStatic) rig.tick();
        else ++rig.ctx.frame;
        // The pool's flames age a tick.
        uint32_t seed = 0;
        // The rig's tick updates the tank alone, so the flames are aged here, after it. Without
        // this their phases would never run out. The draws go to a local seed, which leaves the
        // game's seed to the tank.
        for (uint32_t s = 0; s < kParticlePoolSize; ++s)
            if (particle_slot_live(rig.ps, s) && rig.ps.particles[s].u8(0) == 2) particle_type02_update(rig.ps, s, seed);
    }
};

// The seed is included so that one random draw too many or too few shows up even when no moby has
// moved yet.
void flame_tank_digest(Digest& d, const std::unique_ptr<FlameTankRun>& r) {
    for (const MobyRecord& m : r->rig.ctx.table.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.pvars, m.flags, m.damage_slot, m.anim.speed);
    d.add(static_cast<uint64_t>(r->rig.ctx.game.moby_events.size()), r->rig.ctx.seed, r->rig.ps.live_count);
}

// These values depend on all that flame_tank_digest adds, including the order of random draws. A
// change that alters the draws alone will fail here without any visible difference in behaviour.
const test::GoldenDigests kFlameTankGoldens[] = {
    {"RoriveFlameTank", 900, 0x6bc156fcf8c8a672,
     {0xe8ac4488895b450f, 0xec491455307bf4c1, 0xbd0aa238d2d8d5c9, 0x3c9ca3d61b57c429, 0xa7f2d1269d79c5f8,
      0x5995ae0aba19b51d, 0x904d3d753bec3df8, 0xda994a76f91b1591, 0x5fd8060e0fa14194, 0x817174725ffd5705,
      0xe4d9cb2560dc7187, 0x59e7abf01aee1d76, 0x0fd940486ba6d838, 0xd11605c45cd8652e, 0xd11605c45cd8652e,
      0xd11605c45cd8652e}},
};

TEST(FlameTankHeadless, PatrolsFlamesAndIsDestroyed) {
    const auto build = [] { return std::make_unique<FlameTankRun>(); };
    const auto tick = [](std::unique_ptr<FlameTankRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, flame_tank_digest, 900);
    // A second run from a fresh build must give the same digests, which shows that nothing carries
    // over between runs, before the stored values are compared.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, flame_tank_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kFlameTankGoldens, "RoriveFlameTank", digests));
    // More than 500 of the 900 digests must differ, so a run in which the tank stands idle cannot
    // pass.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    // What the run shows.
    auto r = build();
    bool flamed = false, hero_hit = false;
    for (uint64_t t = 0; t < 900; ++t) {
        r->tick(t);
        flamed |= r->rig.me().state == fst::kFlaming;
        hero_hit |= r->rig.moby(0).damage_slot != 255;
        // Cleared after each tick so that the next flame hit can register as a new one. The digest
        // runs do not do this.
        r->rig.moby(0).damage_slot = 255;
    }
    EXPECT_TRUE(flamed);
    EXPECT_TRUE(hero_hit);
    EXPECT_GE(r->rig.me().state, moby_state::kRemovedStatic);
    EXPECT_EQ(r->rig.live_of(1791).size(), 3u);
}

}  // namespace
}  // namespace qz::game
