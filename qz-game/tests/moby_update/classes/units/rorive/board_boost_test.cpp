// The board boost walker: its start-up (the walk record, no valid path: it
// goes), the hits (any attacker bursts it, only the hero's moby earns the
// boost, kind 2 and foreign or dead records change nothing), the return
// once the hero is more than 48 away (48.0 keeps it hidden), the point
// changes (give-up countdown, arrival); two walkers on one path, headless,
// pinned.
#include "qz-game/src/moby_update/classes/units/rorive/board_boost.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace bbp = board_boost_pvar;

constexpr uint64_t kBbRow = 3, kBbOther = 4, kBbAttacker = 2;
constexpr uint8_t kBbSlot = 9;

// Walkers of class 133 on path 0, a square loop of four points on the
// arena's floor (z 8) around (110, 110); the hero far away.
struct BbRig : test::UnitArena {
    uint64_t frame = 1;
    std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    BbRig() : UnitArena(6) {
        ctx.particles = particles.get();
        animated(kBoardBoostClass, 2, 8);
        PathPoints path;
        for (const auto& [x, y] : {std::pair{100.0f, 100.0f}, {120.0f, 100.0f}, {120.0f, 120.0f}, {100.0f, 120.0f}})
            path.push_back({f(x), f(y), f(8), f(0)});
        game().path_table = {path};
        MobySpawnTemplate tpl;
        tpl.kept_in_grid = 1;
        level.level.classes->templates[kBoardBoostClass] = tpl;
        walker(kBbRow, 104, 102);
        moby(kBbAttacker).class_id = 77;
        moby(kBbAttacker).state = 1;
        hero_at(150, 150);
    }
    void walker(uint64_t row, float x, float y) {
        MobyRecord& m = moby(row);
        m.class_id = kBoardBoostClass;
        m.state = 0;
        m.always_active = 1;
        m.damage_slot = 255;
        m.position = {f(x), f(y), f(8), f(1)};
        m.rotation = {f(0), f(0), f(0), f(0)};
        m.pvars.assign(16, 0);
        pvar_extend(ctx.table, row, 192);
        pvar_write_u32(ctx.table, row, bbp::kPath, 0);
    }
    void update(uint64_t row = kBbRow) {
        ctx.frame = frame++;
        board_boost_update(ctx, row);
    }
    // A damage record in ring entry 9 aimed at the row.
    void hit(uint64_t row, uint64_t kind, uint64_t source, int32_t hit_kind = 0x10000, uint64_t target = kBbRow) {
        DamageRecord& d = game().damage_table.records[kBbSlot];
        d = {};
        d.source_kind = kind;
        d.source = source;
        d.target = target;
        d.hit_kind = hit_kind;
        d.strength = f(1);
        moby(row).damage_slot = kBbSlot;
    }
    int32_t boost() { return hero_snapshot(ctx).boost_time; }
    float f32(uint64_t offset) { return pvar_read_word(ctx.table, kBbRow, offset).to_host(); }
    uint32_t u32(uint64_t offset) { return pvar_read_u32(ctx.table, kBbRow, offset); }
};

TEST(BoardBoost, TheRegistryRowRunsTheWalker) {
    ASSERT_EQ(kUnitRows[95].name, "U171 133");
    EXPECT_EQ(unit_routines()[95], &board_boost_update);
}

// Start-up: state 1, update distance 64, sequence 0, the walk record (the
// defaults with the radius 409, climb and drop 1.0 and top speed 1/15).
TEST(BoardBoost, StartUpWritesTheWalkRecord) {
    BbRig r;
    r.moby(kBbRow).anim.current_sequence = 1;
    r.moby(kBbRow).pvars.resize(40);
    r.update();
    const MobyRecord& m = r.moby(kBbRow);
    EXPECT_EQ(m.state, 1);
    EXPECT_EQ(m.activation_distance, 64);
    EXPECT_EQ(m.anim.target_sequence, 0);
    EXPECT_EQ(m.pvars.size(), 192u);
    EXPECT_EQ(r.u32(0x60), 409u);
    const struct {
        uint64_t offset;
        float value;
    } words[] = {{0x64, 1.0f}, {0x68, 1.0f}, {0x6c, 1.0f},  {0x70, 0.0f},  {0x7c, 0.3f},
                 {0x80, 0.3f}, {0x84, 0.06666667f}, {0x88, 1.57f}, {0x8c, 0.1f}};
    for (const auto& w : words) EXPECT_EQ(r.f32(w.offset), w.value) << w.offset;
    EXPECT_EQ(r.u32(0x74), 0u);
    EXPECT_EQ(r.u32(0x78), 0u);
}

// Without a valid, non-empty path the walker removes itself on its first
// tick; a path gone invalid or empty later removes it too (there is no
// point to walk to).
TEST(BoardBoost, WithoutAPathTheWalkerGoes) {
    for (int32_t later : {-1, 1, 0}) {
        BbRig r;
        r.update();
        ASSERT_FALSE(r.gone(kBbRow));
        if (later == 0) r.game().path_table[0].clear();
        else pvar_write_u32(r.ctx.table, kBbRow, bbp::kPath, uint32_t(later));
        r.update();
        EXPECT_TRUE(r.gone(kBbRow)) << later;
    }
    struct Case {
        int32_t path;
        bool empty;
        bool removed;
    };
    for (const Case& k : {Case{0, false, false}, Case{-1, false, true}, Case{1, false, true}, Case{0, true, true}}) {
        BbRig r;
        if (k.empty) r.game().path_table[0].clear();
        pvar_write_u32(r.ctx.table, kBbRow, bbp::kPath, uint32_t(k.path));
        r.update();
        EXPECT_EQ(r.gone(kBbRow), k.removed) << k.path << " " << k.empty;
    }
}

// The hits: a live hit of any kind but 2 bursts it (hidden, no shadow, out of
// the grid, state 2, its sound, the slot cleared); only a kind-1 hit by the
// hero's moby (class 0) credits 60 frames of boost. Kind 2, a record of
// another moby and a slot past the ring change nothing; a record without a
// live-hit bit only clears the slot. (With the hero far off a burst walker
// comes back in the same tick: the hero stands near.)
TEST(BoardBoost, AHitBurstsItAndOnlyTheHeroEarnsTheBoost) {
    struct Case {
        const char* what;
        uint64_t kind;
        uint64_t source;
        int32_t hit_kind;
        uint64_t target;
        uint8_t slot;
        bool bursts;
        int32_t boost;
        uint8_t slot_after;
    };
    const Case cases[] = {
        {"the hero's moby", 1, 0, 0x10000, kBbRow, kBbSlot, true, 60, 255},
        {"another moby", 1, kBbAttacker, 0x20000, kBbRow, kBbSlot, true, 0, 255},
        {"an attacker past the array", 1, 999, 0x10000, kBbRow, kBbSlot, true, 0, 255},
        {"a template hit", 0, 0, 0x100000, kBbRow, kBbSlot, true, 0, 255},
        {"kind 2", 2, 0, 0x10000, kBbRow, kBbSlot, false, 0, kBbSlot},
        {"another moby's record", 1, 0, 0x10000, kBbOther, kBbSlot, false, 0, kBbSlot},
        {"no live-hit bit", 1, 0, 0x40000, kBbRow, kBbSlot, false, 0, 255},
        {"a slot past the ring", 1, 0, 0x10000, kBbRow, 200, false, 0, 200},
        {"the first slot past the ring", 1, 0, 0x10000, kBbRow, uint8_t(kDamageRingSize), false, 0,
         uint8_t(kDamageRingSize)},
    };
    for (const Case& k : cases) {
        BbRig r;
        r.hero_at(110, 104);  // near: a burst walker stays burst
        r.update();
        r.update();
        r.hit(kBbRow, k.kind, k.source, k.hit_kind, k.target);
        r.moby(kBbRow).damage_slot = k.slot;
        const size_t events = r.game().moby_events.size();
        r.update();
        const MobyRecord& m = r.moby(kBbRow);
        EXPECT_EQ(m.state, k.bursts ? 2 : 1) << k.what;
        EXPECT_EQ(m.flags & 1, k.bursts ? 1 : 0) << k.what;
        EXPECT_EQ(m.always_active, k.bursts ? 0 : 1) << k.what;
        EXPECT_EQ(r.game().moby_events.size(), events + (k.bursts ? 1 : 0)) << k.what;
        EXPECT_EQ(r.boost(), k.boost) << k.what;
        EXPECT_EQ(m.damage_slot, k.slot_after) << k.what;
    }
}

// Burst, it comes back only once the hero is more than 48 away in the ground
// plane: shown, its shadow back, state 1, the template's grid byte (0
// without a template).
TEST(BoardBoost, ItComesBackOnlyPastFortyEight) {
    struct Case {
        float dx, dz;
        bool back;
        bool template_there = true;
    };
    for (const Case& k : {Case{48.0f, 0.0f, false}, Case{30.0f, 60.0f, false}, Case{48.01f, 0.0f, true},
                          Case{60.0f, 0.0f, true, false}}) {
        BbRig r;
        if (!k.template_there) r.level.level.classes->templates.erase(kBoardBoostClass);
        r.update();
        r.hit(kBbRow, 1, 0);
        r.hero_at(104, 102);
        r.update();
        ASSERT_EQ(r.moby(kBbRow).state, 2);
        const MobyRecord& m = r.moby(kBbRow);
        r.hero_at(m.position.x.to_host() + k.dx, m.position.y.to_host(), 8 + k.dz);
        for (int i = 0; i < 3; ++i) r.update();
        EXPECT_EQ(m.state, k.back ? 1 : 2) << k.dx;
        EXPECT_EQ(m.flags & 1, k.back ? 0 : 1) << k.dx;
        EXPECT_EQ(m.always_active, k.back ? 1 : 0) << k.dx;
        EXPECT_EQ(m.kept_in_grid, k.back && k.template_there ? 1 : 0) << k.dx;
    }
}

// The point walked to changes when the give-up count runs out (from 1, or
// already 0) or the walker is within 1.0 of it: one draw, the new point
// ((bits 16..30) mod c + v) mod c, the count back at 600. A count of 2 or
// more only loses 1.
TEST(BoardBoost, ThePointChangesOnGivingUpOrArriving) {
    struct Case {
        uint32_t count;
        int32_t point;  // as stored (negative and past the count are taken mod 4)
        float x, y;     // where the walker stands
        bool changes;
    };
    const Case cases[] = {{1, 1, 104, 102, true},    {0, 2, 104, 102, true},  {2, 1, 104, 102, false},
                          {50, 1, 119.5f, 100, true}, {50, -3, 119.5f, 100.5f, true}, {50, 6, 104, 102, false},
                          {50, 1, 118.9f, 100, false}};
    for (const Case& k : cases) {
        BbRig r;
        r.update();
        MobyRecord& m = r.moby(kBbRow);
        m.position.x = f(k.x);
        m.position.y = f(k.y);
        pvar_write_u32(r.ctx.table, kBbRow, bbp::kGiveUp, k.count);
        pvar_write_u32(r.ctx.table, kBbRow, bbp::kPoint, uint32_t(k.point));
        const int32_t v = ((k.point % 4) + 4) % 4;
        // The walk itself draws nothing: the draw is the point's.
        uint32_t model = r.ctx.seed;
        const uint32_t draw = rand_next(model);
        r.update();
        const std::string what = std::to_string(k.count) + " " + std::to_string(k.point);
        if (k.changes) {
            EXPECT_EQ(int32_t(r.u32(bbp::kPoint)), (int32_t((draw >> 16) & 0x7fff) % 4 + v) % 4) << what;
            EXPECT_EQ(r.u32(bbp::kGiveUp), 600u) << what;
        } else {
            EXPECT_EQ(int32_t(r.u32(bbp::kPoint)), k.point) << what;
            EXPECT_EQ(r.u32(bbp::kGiveUp), k.count - 1) << what;
        }
    }
}

// The heading seeks the point (also one straight along an axis); a step the
// walk refuses (off the floor's edge) leaves the walker and its velocity
// record as they were.
TEST(BoardBoost, TheWalkSeeksItsPointAndARefusedStepKeepsTheVelocity) {
    {
        BbRig r;
        r.update();
        r.moby(kBbRow).position = {f(100), f(110), f(8), f(1)};  // due north of point 0
        pvar_write_u32(r.ctx.table, kBbRow, bbp::kPoint, 0);
        pvar_write_u32(r.ctx.table, kBbRow, bbp::kGiveUp, 50);
        r.update();
        EXPECT_LT(r.moby(kBbRow).rotation.z.to_host(), 0.0f) << "turning toward -pi/2";
        EXPECT_LT(r.f32(bbp::kTurnRate), 0.0f);
    }
    BbRig r;
    r.update();
    MobyRecord& m = r.moby(kBbRow);
    m.position = {f(80.03f), f(100), f(8), f(1)};
    m.rotation.z = f(3.1f);  // facing off the floor, too slow to turn away
    const float lanes[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (uint64_t k = 0; k < 4; ++k) pvar_write_f32(r.ctx.table, kBbRow, bbp::kVelocity + 4 * k, f(lanes[k]));
    pvar_write_u32(r.ctx.table, kBbRow, bbp::kGiveUp, 50);
    r.update();
    EXPECT_EQ(m.position.x.to_host(), 80.03f);
    for (uint64_t k = 0; k < 4; ++k) EXPECT_EQ(r.f32(bbp::kVelocity + 4 * k), lanes[k]) << k;
}

// ---- Headless: two walkers on one path ----------------------------------

// Two walkers roam the loop; the hero stands among them, hits the first at
// tick 200 (the boost credited), walks off past 48 at tick 300 (it comes
// back), returns at 350, and another moby hits the second at tick 400 (no
// boost; it stays burst while the hero is near).
struct BbRun {
    BbRig r;
    BbRun() { r.walker(kBbOther, 116, 118); }
    void tick(uint64_t k) {
        if (k == 150) r.hero_at(110, 110);
        if (k == 200) r.hit(kBbRow, 1, 0);
        if (k == 300) r.hero_at(170, 170);
        if (k == 350) r.hero_at(110, 110);
        if (k == 400) r.hit(kBbOther, 1, kBbAttacker, 0x10000, kBbOther);
        r.ctx.frame = r.frame++;
        board_boost_update(r.ctx, kBbRow);
        board_boost_update(r.ctx, kBbOther);
    }
};

void bb_digest(Digest& d, const std::unique_ptr<BbRun>& run) {
    for (uint64_t row : {kBbRow, kBbOther}) {
        const MobyRecord& m = run->r.moby(row);
        d.add(m.state, m.position, m.rotation, m.pvars, m.flags, m.always_active, m.kept_in_grid, m.damage_slot);
    }
    const GameState& g = run->r.game();
    d.add(static_cast<uint64_t>(g.moby_events.size()), run->r.ctx.seed);
    d.add(hero_snapshot(run->r.ctx).boost_time);
    // The bursts' debris sparks as handed to the particles.
    for (const Type02Params& p : run->r.run.particles.type02) {
        d.add(p.position, p.velocity[0], p.velocity[1], p.velocity[2], p.start_size, p.end_size);
        d.add(p.start_colour, p.end_colour);
    }
}

const test::GoldenDigests kBbGoldens[] = {
    {"BoardBoostWalkers", 600, 0xbdf32d91c11ac4d2,
     {0x1ad9c982706ef331, 0x03047afe30e4089c, 0x7d0f35be5947f5d4, 0x598ce283a1aa403c, 0xf839382c1c47fe4c,
      0x46968b27595b33bc, 0x5315cfc40a7cce09, 0x48d66782d3ed576f, 0x633ca8c82722fee1, 0x4af8b32e30643b96,
      0xf0ff9381bd73af30}},
};

TEST(BoardBoostHeadless, TwoWalkersOnAPathRunRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BbRun>(); };
    const auto tick = [](std::unique_ptr<BbRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, bb_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, bb_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBbGoldens, "BoardBoostWalkers", digests));
    EXPECT_GE(test::distinct_digests(digests), 100u);
    // The run as told: both walked, the first came back, the second is
    // still burst, and the boost was credited once.
    BbRun told;
    std::vector<uint8_t> states;
    bool boosted = false;
    float far = 0.0f;
    for (uint64_t k = 0; k < 600; ++k) {
        told.tick(k);
        if (k == 210) states.push_back(told.r.moby(kBbRow).state);
        boosted = boosted || hero_snapshot(told.r.ctx).boost_time == 60;
        const MobyRecord& m = told.r.moby(kBbOther);
        far = std::max(far, std::abs(m.position.x.to_host() - 116.0f) + std::abs(m.position.y.to_host() - 118.0f));
    }
    EXPECT_EQ(states, std::vector<uint8_t>{2});
    EXPECT_TRUE(boosted);
    EXPECT_EQ(told.r.moby(kBbRow).state, 1);
    EXPECT_EQ(told.r.moby(kBbOther).state, 2);
    EXPECT_GT(far, 3.0f) << "the second walker roamed";
    // The two bursts' debris sparks went to the particles (the digests hold them).
    EXPECT_FALSE(told.r.run.particles.type02.empty());
}

}  // namespace
}  // namespace qz::game
