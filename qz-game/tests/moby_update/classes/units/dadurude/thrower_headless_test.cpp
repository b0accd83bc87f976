// Two throwers in their territory while the hero walks about in it: they
// turn, wind up, throw their orbs (which fly, shed sparks and blow up on the
// level or at the end of their flight); one is knocked back while holding an
// orb, later killed; the hero then leaves the territory (no more throws) and
// comes back. One digest a tick over the throwers, every orb slot, the seed
// and the lists the units write; two runs agree and both are pinned.
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude/thrower.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/thrower_field.hpp"

namespace qz::game {
namespace {

struct ThrowerRun : test::ThrowerField {
    static constexpr uint64_t kA = 1, kB = 2;
    ParticleSystem ps;
    uint64_t thrown = 0;
    ThrowerRun() {
        thrower(kA, 100, 106, 0.0f);
        thrower(kB, 112, 100, 1.5707964f);
        run.install(ctx, &ps);
        ctx.seed = 0x7A0B5u;
    }
    void hero_path(uint64_t t) {
        const auto lerp = [](float a, float b, float s) { return a + (b - a) * s; };
        if (t < 200) {
            const float s = static_cast<float>(t) / 200.0f;
            hero_at(lerp(120, 108, s), lerp(118, 116, s));
        } else if (t < 380) {
            hero_at(108, 116);
        } else if (t < 460) {
            hero_at(150, 150);  // outside the territory
        } else {
            hero_at(118, 112);
        }
    }
    void tick_at(uint64_t t) {
        hero_path(t);
        if (t == 210) hit(kB, 1.0f, true, 0.5f, 0.5f);
        if (t == 520) hit(kA, 6.0f, false);
        const size_t before = orbs().size();
        tick();
        if (orbs().size() > before) ++thrown;
    }
};

bool thrower_holds(const ThrowerRun& f, uint64_t r) {
    return f.ctx.table[r].pvars.size() >= dadurude_thrower_pvar::kBlock &&
           pvar_read_u32(f.ctx.table, r, dadurude_thrower_pvar::kHeldOrb) != 0;
}

void thrower_digest(Digest& d, const std::unique_ptr<ThrowerRun>& f) {
    for (uint64_t r = 1; r < f->ctx.table.size(); ++r) {
        const MobyRecord& m = f->ctx.table[r];
        if (m.class_id != kDadurudeThrowerClass && m.class_id != kDadurudeThrowerOrbClass) continue;
        d.add(r, m.position, m.rotation, m.scale, m.pvars, m.state, m.flags, m.anim.target_sequence, m.damage_slot,
              m.colour, m.shadow_byte);
    }
    const GameState& g = f->game();
    d.add(f->ctx.seed, f->thrown, uint64_t{g.shake_requests.size()}, g.damage_table.head,
          g.particle_types.failed);
    for (const auto& [type, count] : g.particle_types.counts) d.add(type, count);
    for (const auto& [level, id] : g.destroyed_ids) d.add(level, id);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kThrowerGoldens[] = {
    {"Throwers", 600, 0xb4a6e06360202974,
     {0x4796cc46ab6083d6, 0xceb718787c019f64, 0xba6f5b82ea226ce3, 0x61ec30ef88453e7f, 0x6f2d4ff8b30e26a7,
      0x6e41cad1e1acee4e, 0xd403ab1d71c0cf45, 0xd748191ccffdec86, 0xc86475d2a726ed99, 0x90e43827ccb31731,
      0x7e0ddb4a58d2187e}},
};

auto thrower_build = [] { return std::make_unique<ThrowerRun>(); };
auto thrower_tick = [](std::unique_ptr<ThrowerRun>& f, uint64_t t) { f->tick_at(t); };

TEST(DadurudeThrowerHeadless, TwoThrowersRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(thrower_build, thrower_tick, thrower_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(thrower_build, thrower_tick, thrower_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kThrowerGoldens, "Throwers", digests));
    EXPECT_GT(test::distinct_digests(digests), 550u);
}

TEST(DadurudeThrowerHeadless, TheThrowersGoThroughTheirStates) {
    ThrowerRun f;
    std::array<uint32_t, 10> seen{};
    uint64_t flying = 0;
    bool b_lost_orb = false;
    for (uint64_t t = 0; t < 600; ++t) {
        const bool b_held = thrower_holds(f, ThrowerRun::kB);
        f.tick_at(t);
        if (t == 210 && b_held) b_lost_orb = !thrower_holds(f, ThrowerRun::kB);
        for (uint64_t r : {ThrowerRun::kA, ThrowerRun::kB})
            if (!f.gone(r) && f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
        for (uint64_t o : f.orbs()) flying += f.moby(o).state == 2;
    }
    for (uint8_t s : {3, 4, 5, 6, 7, 8}) EXPECT_GT(seen[s], 0u) << "state " << int(s);
    EXPECT_GE(f.thrown, 4u);
    EXPECT_GT(flying, 0u);
    EXPECT_GE(f.game().shake_requests.size(), 4u) << "the orbs' blasts";
    EXPECT_TRUE(f.gone(ThrowerRun::kA)) << "killed and blown up";
    EXPECT_FALSE(f.gone(ThrowerRun::kB)) << "its knock-back ended in the territory";
    EXPECT_TRUE(b_lost_orb) << "the hit at 210 came while it held an orb";
}

}  // namespace
}  // namespace qz::game
