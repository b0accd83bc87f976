// The nest creatures and swoopers of level 10 on the nest field while the
// hero walks up to the nest (the first creature wakes, climbs and flies the
// marked path, waking a second nest's pair on the way, then hovers), past a
// pair of roaming swoopers (they take turns, swoop and bite) and into the
// patrol box of two cuboid swoopers (they chase and lunge), with a hurt, two
// kills whose flights end in the green burst. (The bite's landing is shown
// in creature_test.cpp, with the hero at the biter's head.) One digest a tick; two runs
// agree and both are pinned.
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/creature.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/nest_field.hpp"

namespace qz::game {
namespace {

namespace ncp = dodiv_creature_pvar;

struct SkyRun : test::NestField {
    static constexpr uint64_t kLead = 1, kSleeperA = 2, kSleeperB = 3, kRoamA = 4, kRoamB = 5, kBoxA = 6, kBoxB = 7;
    static constexpr std::array<uint64_t, 7> kRows{kLead, kSleeperA, kSleeperB, kRoamA, kRoamB, kBoxA, kBoxB};
    uint64_t bites = 0;
    SkyRun() : NestField(9) {
        nest_creature(kLead, 100, 100);
        nest_creature(kSleeperA, 140, 96);
        nest_creature(kSleeperB, 144, 100);
        for (uint64_t r : {kSleeperA, kSleeperB}) creature_host::set_pvar_f32(ctx.table, r, ncp::kDormantRange, 0.0f);
        pvar_write_u32(ctx.table, kLead, ncp::kWake, uint32_t(kSleeperA));
        pvar_write_u32(ctx.table, kLead, ncp::kWake + 8, uint32_t(kRoamA));
        group(3, {kSleeperA, kSleeperB});
        swooper(kRoamA, 92, 124, 0);
        swooper(kRoamB, 96, 128, 0);
        group(4, {kRoamA, kRoamB});
        swooper(kBoxA, 128, 126, 2);
        swooper(kBoxB, 132, 134, 2);
        group(5, {kBoxA, kBoxB});
        ctx.seed = 0xD0D1Fu;
    }
    void hero_path(uint64_t t) {
        const auto lerp = [](float a, float b, float s) { return a + (b - a) * s; };
        if (t < 120) {
            hero_at(lerp(112, 104, float(t) / 120.0f), 104);
        } else if (t < 260) {
            hero_at(104, 104);
        } else if (t < 380) {
            const float s = float(t - 260) / 120.0f;
            hero_at(lerp(104, 98, s), lerp(104, 120, s));
        } else if (t < 560) {
            hero_at(98, 120);
        } else if (t < 660) {
            const float s = float(t - 560) / 100.0f;
            hero_at(lerp(98, 131, s), lerp(120, 129, s));
        } else {
            hero_at(131, 129);
        }
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        hero_path(t);
        if (t == 330) hit(kRoamB, 0.1f, true);
        if (t == 470) hit(kSleeperA, 2.0f, true);
        if (t == 800) hit(kBoxB, 1.0f, false);
        moby(ctx.hero_slot).damage_slot = 255;
        for (uint64_t r : kRows) {
            if (moby_state::is_removed(moby(r).state)) continue;
            if (moby(r).class_id == kDodivNestCreatureClass) dodiv_creature_hover_update(ctx, r);
            else dodiv_creature_swoop_update(ctx, r);
            if (moby_state::is_removed(moby(r).state)) continue;
            moby_anim_advance(ctx, r);
        }
        if (damage_current_entry(ctx.table, game().damage_table, ctx.hero_slot)) ++bites;
    }
};

void sky_digest(Digest& d, const std::unique_ptr<SkyRun>& f) {
    for (uint64_t r : SkyRun::kRows) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.scene_state,
              m.damage_slot, m.shadow_byte);
    }
    d.add(f->ctx.seed, f->bites, uint64_t{f->game().moby_events.size()}, f->game().damage_table.head);
    for (const auto& [level, id] : f->game().destroyed_ids) d.add(level, id);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kSkyGoldens[] = {
    {"NestSky", 900, 0x1f61125d7c3eba49,
     {0xa329db466ca8b46d, 0x7ea8bbb53f749f9e, 0x85a3b0ee1156efd1, 0x7c25ae9aa75b4ea2, 0x76c64f6b990fb935,
      0xbdfc6c6b598feb29, 0xba249387b46f688f, 0xcbe487721f4590fb, 0x591d9ca4f9fd3f97, 0xf92fe1c0e451324d,
      0x441ac2a069c9f5a8, 0x5b21d2a01df4794d, 0x2a5de47a356b2c7a, 0x4e1c1c15b7e73e45, 0xe5d6f74092155ce9,
      0xb92faef4d5afebb1}},
};

auto sky_build = [] { return std::make_unique<SkyRun>(); };
auto sky_tick = [](std::unique_ptr<SkyRun>& f, uint64_t t) { f->tick(t); };

TEST(DodivCreatureHeadless, TheSkyRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(sky_build, sky_tick, sky_digest, 900);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(sky_build, sky_tick, sky_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kSkyGoldens, "NestSky", digests));
    EXPECT_GT(test::distinct_digests(digests), 850u);
}

TEST(DodivCreatureHeadless, TheSkyGoesThroughEveryState) {
    SkyRun f;
    std::array<std::array<uint32_t, 256>, 2> seen{};
    for (uint64_t t = 0; t < 900; ++t) {
        f.tick(t);
        for (uint64_t r : SkyRun::kRows) {
            const size_t k = f.moby(r).class_id == kDodivNestCreatureClass ? 0 : 1;
            ++seen[k][f.moby(r).state];
        }
    }
    std::string got;
    for (size_t k = 0; k < 2; ++k)
        for (size_t s = 0; s < 256; ++s)
            if (seen[k][s] != 0) got += fmt::format("{}:{}:{} ", k, s, seen[k][s]);
    for (uint8_t s : {1, 2, 4, 5, 6, 9, 10, 11})
        EXPECT_GT(seen[0][s], 0u) << "nest state " << int(s) << "; seen " << got;
    for (uint8_t s : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})
        EXPECT_GT(seen[1][s], 0u) << "swooper state " << int(s) << "; seen " << got;
    EXPECT_TRUE(moby_state::is_removed(f.moby(SkyRun::kSleeperA).state)) << "the killed sleeper burst";
    EXPECT_TRUE(moby_state::is_removed(f.moby(SkyRun::kBoxB).state)) << "the killed patroller burst";
}

}  // namespace
}  // namespace qz::game
