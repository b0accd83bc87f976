// Three brawlers of one group asleep near their homes while the hero walks
// in among them, bumps into one (the group wakes, spreads round him and
// swings), presses against it (its punches land), a light
// hit staggers one, one is carried over the pit and falls into it, a
// killing hit blows up another, and the hero walks off beyond their reach
// (the last goes home). One digest a tick; two runs agree and both are
// pinned. The registry row runs the brawler.
#include <array>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/brawler.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/dodiv_brawler_field.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace dbr_hst = dodiv_brawler_state;

struct DodivBrawlerRun : test::DodivBrawlerField {
    static constexpr uint64_t kA = 1, kB = 2, kC = 3;
    uint64_t punches = 0;
    DodivBrawlerRun() : DodivBrawlerField(6) {
        brawler(kA, 100, 100);
        brawler(kB, 104, 97);
        brawler(kC, 97, 104);
        group(1, {kA, kB, kC});
        solid(ctx.hero_slot, 0.5f);
        hero_at(130, 100);
        ctx.seed = 0xD0D1Bu;
    }
    void hero_path(uint64_t t) {
        const auto lerp = [](float a, float b, float s) { return a + (b - a) * s; };
        if (t < 200) {
            const float s = static_cast<float>(t) / 200.0f;
            hero_at(lerp(130, 104, s), lerp(100, 102, s));
        } else if (t < 540) {
            hero_at(104, 102);
        } else if (t < 600) {
            // Pressed against the first brawler, within reach of its fists.
            hero_at(ch_x(kA) + 0.3f, ch_y(kA));
        } else if (t < 700) {
            const float s = static_cast<float>(t - 600) / 100.0f;
            hero_at(lerp(ch_x(kA), 150, s), lerp(ch_y(kA), 150, s));
        } else {
            hero_at(150, 150);
        }
        follow(ctx.hero_slot);
    }
    float ch_x(uint64_t r) { return moby(r).position.x.to_host(); }
    float ch_y(uint64_t r) { return moby(r).position.y.to_host(); }
    void tick(uint64_t t) {
        ctx.frame = t;
        hero_path(t);
        // The hero bumps into the first brawler (its contact link) once.
        ctx.hero.collision_hit_kind = t == 220 ? 1 : 0;
        ctx.hero.collision_hit_moby = kA;
        if (t == 350) hit(kB, 1.0f, true, 0.0f, 1.0f);
        if (t == 420 && moby(kC).state < moby_state::kRemovedStatic) place(kC, test::kDodivPitX, test::kDodivPitY, 8);
        if (t == 500) hit(kB, 6.0f, false);
        moby(ctx.hero_slot).damage_slot = 255;
        for (uint64_t r : {kA, kB, kC}) step(r);
        if (damage_current_entry(ctx.table, game().damage_table, ctx.hero_slot)) ++punches;
    }
};

void dodiv_brawler_digest(Digest& d, const std::unique_ptr<DodivBrawlerRun>& f) {
    for (uint64_t r : {DodivBrawlerRun::kA, DodivBrawlerRun::kB, DodivBrawlerRun::kC}) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.scale, m.damage_slot,
              m.colour, m.shadow_byte);
    }
    d.add(f->ctx.seed, f->punches, uint64_t{f->game().moby_events.size()}, f->game().damage_table.head);
    for (const auto& [level, id] : f->game().destroyed_ids) d.add(level, id);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kDodivBrawlerGoldens[] = {
    {"DodivBrawlers", 900, 0xcb087c41bcb936b7,
     {0xb2dda97d50d09b5f, 0xf2d802f5a33f4cd9, 0xb1f8b15319926cce, 0x716d11d753beb06b, 0x60c1be2a95322c13,
      0xc84a390fd4f2e3dd, 0x619d0d4c3a03c3e7, 0xd4b7a001156293fa, 0x8e4cd5fde58da40f, 0x178a7f277aff5bd6,
      0xb18580606bf6be08, 0x3aa20721304807db, 0x2af438cb2b13574b, 0x3c153ebc7a28f9b2, 0x5ea07cefb00aefe8,
      0x6ad303690f1f5ae7}},
};

auto dodiv_brawler_build = [] { return std::make_unique<DodivBrawlerRun>(); };
auto dodiv_brawler_tick = [](std::unique_ptr<DodivBrawlerRun>& f, uint64_t t) { f->tick(t); };

TEST(DodivBrawlerHeadless, ThreeBrawlersRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(dodiv_brawler_build, dodiv_brawler_tick, dodiv_brawler_digest, 900);
    EXPECT_TRUE(test::same_digests(
        digests, test::run_headless(dodiv_brawler_build, dodiv_brawler_tick, dodiv_brawler_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kDodivBrawlerGoldens, "DodivBrawlers", digests));
}

TEST(DodivBrawlerHeadless, TheBrawlersGoThroughTheirStates) {
    DodivBrawlerRun f;
    std::array<uint32_t, 256> seen{};
    for (uint64_t t = 0; t < 900; ++t) {
        f.tick(t);
        for (uint64_t r : {DodivBrawlerRun::kA, DodivBrawlerRun::kB, DodivBrawlerRun::kC}) {
            ++seen[f.moby(r).state];
        }
    }
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += fmt::format("{}:{} ", s, seen[s]);
    for (uint8_t s : {dbr_hst::kDormant, dbr_hst::kWaking, dbr_hst::kApproach, dbr_hst::kSwing, dbr_hst::kKnocked})
        EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
    EXPECT_GT(f.punches, 0u) << "the hero was punched; seen " << got;
    EXPECT_GE(f.moby(DodivBrawlerRun::kB).state, moby_state::kRemovedStatic) << "the killed brawler blew up";
    EXPECT_GE(f.moby(DodivBrawlerRun::kC).state, moby_state::kRemovedStatic) << "the one over the pit fell";
}

TEST(DodivBrawlerHeadless, TheRegistryRowRunsTheBrawler) {
    const UnitRoutine routine = test::only_row_routine("U337 1202");
    ASSERT_NE(routine, nullptr);
    test::DodivBrawlerField r;
    r.brawler(1, 100, 100);
    routine(r.ctx, 1);
    EXPECT_EQ(r.moby(1).state, dbr_hst::kDormant);
}

}  // namespace
}  // namespace qz::game
