// The bomb's blast: its radius tick by tick against a plainly written model
// for both gloves, who it hits on which tick, its 16 hits and the bomb's
// end, the hidden flags, no random draws, the dispatched bomb using it, and
// pinned headless runs.
#include "qz-game/src/moby_update/classes/bomb_blast.hpp"

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_update/classes/bomb.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

constexpr uint64_t kBbtBomb = 1;
constexpr uint16_t kBbtTargetClass = 77;

// The blast's radius written out: 0.5 plus 2 (upgraded 5) fifteenths a tick.
double bbt_model_radius(int tick, bool upgraded) { return 0.5 + (upgraded ? 5.0 : 2.0) * tick / 15.0; }

// A bomb in state 2 at (100, 100, 10), targets of radius 0.01 at the given
// distances along +x from it in rows 2, 3, ...
struct BlastRig : test::ArenaRig {
    std::vector<float> distances;
    explicit BlastRig(std::vector<float> d, bool upgraded = false) : ArenaRig(static_cast<int>(d.size()) + 2) {
        distances = std::move(d);
        qz::at(ctx.hero.equipment.aim.item_upgrade, size_t{10}) = upgraded ? 1 : 0;
        MobyRecord& b = moby(kBbtBomb);
        b.class_id = kBombMobyClass;
        b.state = 2;
        b.pvars.assign(bomb_field::kSize, 0);
        place(kBbtBomb, 100, 100, 10);
        for (size_t k = 0; k < distances.size(); ++k) {
            const uint64_t row = k + 2;
            moby(row).class_id = kBbtTargetClass;
            moby(row).state = 1;
            place(row, 100 + distances[k], 100, 10);
            solid(row, 0.01f);
        }
    }
    bool gone() { return moby(kBbtBomb).state >= 128; }
    // A new tick's empty damage table.
    void fresh_tick() {
        game().damage_table = DamageTable{};
        for (size_t k = 0; k < distances.size(); ++k) moby(k + 2).damage_slot = 255;
    }
    // The targets the bomb hit this tick, by index into `distances`.
    std::vector<size_t> hit_now() {
        std::vector<size_t> hit;
        for (const DamageRecord& d : game().damage_table.records)
            if (d.source == kBbtBomb && d.target >= 2) hit.push_back(static_cast<size_t>(d.target - 2));
        return hit;
    }
};

TEST(BombBlast, TheRadiusGrowsFromHalfAUnitTo2Point5Or5Point5) {
    for (const bool upgraded : {false, true}) {
        for (int tick = 0; tick <= 15; ++tick) {
            const float r = bomb_blast_radius(static_cast<uint8_t>(tick), upgraded);
            EXPECT_NEAR(r, bbt_model_radius(tick, upgraded), 1e-6) << tick << " " << upgraded;
        }
    }
    EXPECT_EQ(bomb_blast_radius(0, false), 0.5f);
    EXPECT_EQ(bomb_blast_radius(0, true), 0.5f);
    EXPECT_EQ(bomb_blast_radius(15, false), 2.5f);
    EXPECT_EQ(bomb_blast_radius(15, true), 5.5f);
}

// Each target is hit on every tick whose radius reaches it, with the
// bomb's strength, kind and option bytes; the bomb goes after 16 ticks.
TEST(BombBlast, HitsWhatItsGrowingRadiusReachesSixteenTimes) {
    const std::vector<float> distances{0.3f, 1.1f, 2.45f, 2.6f, 5.4f, 5.6f};
    for (const bool upgraded : {false, true}) {
        BlastRig r(distances, upgraded);
        std::vector<int> hits(distances.size(), 0);
        int ticks = 0;
        while (!r.gone() && ticks < 40) {
            r.fresh_tick();
            EXPECT_EQ(r.moby(kBbtBomb).scene_state, ticks);
            bomb_blast_step(r.ctx, kBbtBomb);
            for (const DamageRecord& d : r.game().damage_table.records) {
                if (d.source != kBbtBomb) continue;
                EXPECT_EQ(d.strength.to_host(), 2.0f);
                EXPECT_EQ(d.hit_kind, 0x830000);
                EXPECT_EQ(d.byte_a, 2);
                EXPECT_EQ(d.byte_b, 1);
                // Pushed a unit away along +x and a unit up.
                EXPECT_FLOAT_EQ(d.direction.x.to_host(), 1.0f);
                EXPECT_FLOAT_EQ(d.direction.z.to_host(), 1.0f);
            }
            for (size_t k : r.hit_now()) ++qz::at(hits, k);
            ++ticks;
        }
        EXPECT_EQ(ticks, 16) << upgraded;
        for (size_t k = 0; k < distances.size(); ++k) {
            int expected = 0;
            for (int t = 0; t < 16; ++t)
                if (bbt_model_radius(t, upgraded) > distances[k]) ++expected;
            EXPECT_EQ(hits[k], expected) << "distance " << distances[k] << " upgraded " << upgraded;
        }
    }
}

// The bomb is hidden from its first blast tick and draws nothing; a unit
// byte already past 15 hits once and ends the blast.
TEST(BombBlast, HidesTheBombMakesNoDrawsAndEndsPastItsLastTick) {
    struct Case {
        const char* name;
        uint8_t start;
        int steps_to_go;
    };
    const Case cases[] = {{"from the start", 0, 16}, {"on its last tick", 15, 1}, {"past its last tick", 200, 1}};
    for (const Case& c : cases) {
        BlastRig r({1.0f});
        r.moby(kBbtBomb).scene_state = c.start;
        r.moby(kBbtBomb).flags = 0x4;
        const uint32_t seed = r.ctx.seed;
        int steps = 0;
        while (!r.gone() && steps < 40) {
            bomb_blast_step(r.ctx, kBbtBomb);
            ++steps;
            if (!r.gone()) {
                EXPECT_EQ(r.moby(kBbtBomb).flags, 0x45) << c.name;
            }
        }
        EXPECT_EQ(steps, c.steps_to_go) << c.name;
        EXPECT_EQ(r.ctx.seed, seed) << c.name;
    }
}

// The dispatched bomb update runs the growing blast while the bomb is in
// state 2: it stays for 15 ticks and goes on the 16th.
TEST(BombBlast, TheDispatchedBombUpdateGrowsItsBlast) {
    BlastRig r({2.0f});
    for (int tick = 0; tick < 15; ++tick) {
        r.fresh_tick();
        ++r.ctx.frame;
        bomb_update(r.ctx, kBbtBomb);
        ASSERT_FALSE(r.gone()) << tick;
        EXPECT_EQ(r.hit_now().size(), bbt_model_radius(tick, false) > 2.0 ? 1u : 0u) << tick;
    }
    ++r.ctx.frame;
    bomb_update(r.ctx, kBbtBomb);
    EXPECT_TRUE(r.gone());
}

// ---- Headless ----------------------------------------------------------------------

struct BbtLevel {
    std::unique_ptr<BlastRig> rig;
};

void bbt_digest(Digest& d, const BbtLevel& level) {
    const BlastRig& r = *level.rig;
    for (const MobyRecord& m : r.ctx.table.records) digest_fields(d, m);
    d.add(r.ctx.seed, r.ctx.game.damage_table.records.size());
}

std::vector<uint64_t> bbt_run(bool upgraded) {
    auto build = [=] {
        return BbtLevel{std::make_unique<BlastRig>(std::vector<float>{0.4f, 1.5f, 2.2f, 3.9f, 5.2f}, upgraded)};
    };
    auto tick = [](BbtLevel& l, uint64_t) {
        ++l.rig->ctx.frame;
        l.rig->fresh_tick();
        if (!l.rig->gone()) bomb_update(l.rig->ctx, kBbtBomb);
    };
    EXPECT_TRUE(test::runs_repeatably(build, tick, bbt_digest, 24));
    return test::run_headless(build, tick, bbt_digest, 24);
}

const test::GoldenDigests kBbtGoldens[] = {
    {"blast", 24, 0xcbc056f82ac6d602, {0x6b221e2149ec4d50, 0xf1ef5c2306239428}},
    {"upgraded blast", 24, 0x13e98ee9730213af, {0x6b221e2149ec4d50, 0xf1ef5c2306239428}},
};

TEST(BombBlastHeadless, TheOrdinaryAndUpgradedBlastsArePinned) {
    const std::vector<uint64_t> plain = bbt_run(false);
    const std::vector<uint64_t> upgraded = bbt_run(true);
    EXPECT_GE(test::distinct_digests(plain), 17u);
    EXPECT_TRUE(test::matches_golden(kBbtGoldens, "blast", plain));
    EXPECT_TRUE(test::matches_golden(kBbtGoldens, "upgraded blast", upgraded));
}

}  // namespace
}  // namespace qz::game
