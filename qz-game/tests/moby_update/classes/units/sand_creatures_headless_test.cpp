// Headless runs of the creature units on the arena: two toads in their
// territory while the hero walks through it (wander, chase, bite, go home,
// provoked, a lethal hit at tick 400 and the burst where the flight lands),
// and a group of three sand sharks with a nest and a counter moby while the hero crosses
// the sand patch and hits them (burrow, surface, chase, bite, die, spray,
// hide at home, relaunched by the nest). One digest a tick; two runs agree
// and both are pinned.
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/units/horny_toad.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_sand_nest.hpp"
#include "qz-game/src/moby_update/classes/units/vazera_sandshark.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
using ch::Vec4;
using ch::pvar_f32;
using ch::set_pvar_f32;
using ch::pvar_vec;
using ch::set_pvar_vec;
using ch::pvar_i32;
using ch::pvar_i16;
using ch::pvar_u8;
using ch::abs_by_compare;
using ch::scaled_frames;

// Builds two small arenas, one with toads and one with sharks, a nest and a counter moby, and
// steps them without the frame scheduler. In each tick the hero and any planned hit are placed
// first, then the creatures are updated in a fixed row order against one shared ctx and its random
// seed. After a tick unit_digest folds the chosen rows and the seed into a hash. The paired tests
// compare two fresh runs with each other and with stored values, while the state tests drive the
// same ticks and count the states the creatures pass through.
struct ToadField : test::UnitArena {
    static constexpr uint64_t kToadA = 1, kToadB = 2;
    ToadField() : UnitArena(3) {
        toad(kToadA, 104, 104);
        toad(kToadB, 116, 112);
        // Set last, so the run starts from this value whatever placing the toads did to the seed.
        ctx.seed = 0xC0FFEEu;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // A slow circle through the territory; away from tick 250 to 350
        // (the toads go home), a provoked toad at 320; the lethal hit at 400.
        const float a = 0.004f * static_cast<float>(t);
        // The angle comes from t alone, so the circle does not pause while the hero is away: at
        // tick 350 it is 1.4 radians and the hero reappears near (111, 116). The whole 600 ticks
        // cover 2.4 radians, less than half a turn.
        if (t >= 250 && t < 350) hero_at(300, 300);
        else hero_at(110 + 6 * host::cos_f32(a), 110 + 6 * host::sin_f32(a));
        // Tick 320 lies inside the hero's absence, so toad B is provoked while the hero stands far
        // off at (300, 300).
        if (t == 320) pvar_write_u32(ctx.table, kToadB, 56, 1);
        if (t == 400) hit(kToadA, 1.0f, true, 0.5f, 1.0f);
        for (uint64_t r : {kToadA, kToadB}) {
            if (moby(r).state >= moby_state::kRemovedStatic) continue;
            horny_toad_update(ctx, r);
            // The update itself can remove the toad, so the state is tested again before its
            // animation is stepped.
            if (moby(r).state >= moby_state::kRemovedStatic) continue;
            moby_anim_advance(ctx, r);
            follow(r);
        }
    }
};

struct SandPatch : test::UnitArena {
    static constexpr uint64_t kA = 1, kB = 2, kC = 3, kNest = 4, kCounter = 5;
    ParticleSystem particles;
    SandPatch() : UnitArena(6) {
        // Passes the address of a member, so the fixture must stay where it was built; sand_build
        // makes it on the heap and moves just the pointer.
        run.install(ctx, &particles);
        shark(kA, 100, 100);
        shark(kB, 120, 104);
        shark(kC, 110, 120);
        pvar_write_u32(ctx.table, kC, 632, test::kUnitCuboidB);  // C hunts in cuboid 1
        nest(kNest, 122, 122);
        moby(kNest).state = 0;
        pvar_write_u32(ctx.table, kNest, 212, 240);
        pvar_write_u32(ctx.table, kNest, 224, kCounter);
        counter(kCounter);
        // The sharks hold the counter's row at offset 648 and the nest holds the same row at 224,
        // so all four share one counter moby.
        for (uint64_t s : {kA, kB, kC}) pvar_write_u32(ctx.table, s, 648, kCounter);
        // The nest stands between B and C here and in the loop of tick, so the two orders have to
        // be changed together.
        group(1, {kA, kB, kNest, kC});
        ctx.seed = 0x5A4D5u;
    }
    void tick(uint64_t t) {
        ctx.frame = t;
        // The hero crosses the patch and back, then stands near its middle.
        const float s = static_cast<float>(t % 800) / 800.0f;
        // A triangle wave from 92 to 128 and back: t = 200 gives s = 0.25 and x = 110, t = 400
        // gives 128, t = 600 gives 110 again. Two rounds fit in 1600 ticks.
        const float x = t < 1600 ? 92 + 36 * (s < 0.5f ? 2 * s : 2 - 2 * s) : 110;
        hero_at(x, 108);
        // Hits fall at 75, 225 and so on up to 1875. The six up to tick 825 use 0.5 and the seven
        // from 975 use 2.0, and a shark is hit only if it is in state 5 or 6 at that moment.
        if (t % 150 == 75) {
            for (uint64_t r : {kA, kB, kC})
                if (moby(r).state == 5 || moby(r).state == 6) hit(r, t > 900 ? 2.0f : 0.5f, true, 0.4f, 1.0f);
        }
        // A and B run before the nest and C after it, so a change the nest makes to C is seen in
        // the same tick, while A and B see theirs in the next. A removed shark is passed over
        // until its state drops below kRemovedStatic again.
        for (uint64_t r : {kA, kB, kNest, kC}) {
            if (moby(r).state >= moby_state::kRemovedStatic) continue;
            if (r == kNest) sand_nest_update(ctx, r);
            else sandshark_update(ctx, r);
            if (moby(r).state >= moby_state::kRemovedStatic) continue;
            if ((moby(r).flags & moby_flag::kNoAnimAdvance) == 0) moby_anim_advance(ctx, r);
            follow(r);
        }
    }
};

// Hashes the whole pvar block with the visible fields, so a drift in hidden creature state shows
// on the tick it happens. The order of the rows and fields is part of the hash, and changing it
// calls for new goldens.
template <class Field>
void unit_digest(Digest& d, const std::unique_ptr<Field>& f, std::initializer_list<uint64_t> rows) {
    for (uint64_t r : rows) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(m.position, m.rotation, m.pvars, m.state, m.flags, m.anim.target_sequence, m.anim.speed, m.alpha,
              m.kept_in_grid, m.damage_slot);
    }
    // The seed is included so that one random draw more or less changes the digest even when no
    // moby looks different yet.
    d.add(f->ctx.seed, uint64_t{f->game().moby_events.size()}, f->game().particle_types.failed);
    for (const auto& [type, n] : f->game().particle_types.counts) d.add(type, n);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kUnitGoldens[] = {
    {"Toads", 600, 0xe4a1d176c80826e7,
     {0x585b9720085cd75b, 0x8b2887a87822cc1a, 0xc86b75a185e555a7, 0xe7ccfe15dc37b4e7, 0x7b2595f922fe84ff,
      0x030c6aa610f3dbbc, 0x419f1fdbb191fae6, 0x89a194110624a99e, 0xe57818fedb97f0ec, 0x3979e99775642ef1,
      0x707108753a946960}},
    {"SandSharks", 2000, 0xa2feb2a796442a33,
     {0xaec50e06f7677287, 0x89a19442c3ae390f, 0x5c3a5c61180f97c9, 0x45a39c501df9eb96, 0xf900bdb6c485475a,
      0x58219630c7a13cf0, 0xa170e28fedd7975d, 0x1f5c4886e531ba01, 0x1e3fea77693d6e03, 0x9f6e91c67eeab484,
      0xd0fefdcbd39eccbf, 0x884ae0a5f9d330c6, 0xdb50a79bcd7f9e2f, 0xee2badc46484e7b2, 0x3aa0c6fdef465bb5,
      0x7d8586ac40223588, 0x2ad6f8316ffa2432, 0x637e0a5308cf7620, 0x9a7781c60886ecd0, 0x96b5afa72fa87395,
      0x90eea746b738bc38, 0xbdd24c9cdefd9e7e, 0xe665c72515da2713, 0xde3cdac48d3f2e62, 0x78184ce9c6662a22,
      0x61f5579a14369e5d, 0xc4b9eb9bbe56bf92, 0xa3157ba4a5f9d1a1, 0x5125b34aa0af0156, 0x78217e3674e39dff,
      0xca94f32bcd8f94e9, 0x349c0f9b93f60f12, 0x5e41ea13dc88f3b6, 0xee9ccfaf2e1602e9, 0x92710c4793bb5aa1}},
};

auto toad_build = [] { return std::make_unique<ToadField>(); };
auto toad_tick = [](std::unique_ptr<ToadField>& f, uint64_t t) { f->tick(t); };
auto toad_digest = [](Digest& d, const std::unique_ptr<ToadField>& f) {
    unit_digest(d, f, {ToadField::kToadA, ToadField::kToadB});
};
auto sand_build = [] { return std::make_unique<SandPatch>(); };
auto sand_tick = [](std::unique_ptr<SandPatch>& f, uint64_t t) { f->tick(t); };
auto sand_digest = [](Digest& d, const std::unique_ptr<SandPatch>& f) {
    // The counter is listed although tick never updates it, so that what the others write to it is
    // covered.
    unit_digest(d, f, {SandPatch::kA, SandPatch::kB, SandPatch::kC, SandPatch::kNest, SandPatch::kCounter});
};

TEST(UnitCreaturesHeadless, ToadsRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(toad_build, toad_tick, toad_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(toad_build, toad_tick, toad_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kUnitGoldens, "Toads", digests));
    // A scene that froze would still repeat itself exactly; asking for more than 500 different
    // digests in 600 ticks rules that out.
    EXPECT_GT(test::distinct_digests(digests), 500u);
}

TEST(UnitCreaturesHeadless, ToadsGoThroughTheirStates) {
    ToadField f;
    // One count for each state from 0 to 12; the size test below keeps the larger values of
    // removed toads from indexing past the end.
    std::array<uint32_t, 13> seen{};
    for (uint64_t t = 0; t < 600; ++t) {
        // States are sampled after the whole tick, so one entered and left within a single update
        // is not counted.
        f.tick(t);
        for (uint64_t r : {ToadField::kToadA, ToadField::kToadB})
            if (f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
    }
    for (uint8_t s : {5, 6, 7, 8, 10, 12}) EXPECT_GT(seen[s], 0u) << "state " << int(s);
    EXPECT_GE(f.moby(ToadField::kToadA).state, moby_state::kRemovedStatic) << "the hit toad burst";
}

TEST(UnitCreaturesHeadless, SandSharksRunRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(sand_build, sand_tick, sand_digest, 2000);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(sand_build, sand_tick, sand_digest, 2000)));
    EXPECT_TRUE(test::matches_golden(kUnitGoldens, "SandSharks", digests));
}

TEST(UnitCreaturesHeadless, SandSharksGoThroughTheirStates) {
    SandPatch f;
    std::array<uint32_t, 30> seen{};
    for (uint64_t t = 0; t < 2000; ++t) {
        f.tick(t);
        for (uint64_t r : {SandPatch::kA, SandPatch::kB, SandPatch::kC})
            if (f.moby(r).state < seen.size()) ++seen[f.moby(r).state];
    }
    // Lists the states that did occur with their tick counts, so a failure below shows where the
    // sharks spent their time.
    std::string got;
    for (size_t s = 0; s < seen.size(); ++s)
        if (seen[s] != 0) got += fmt::format("{}:{} ", s, seen[s]);
    for (uint8_t s : {2, 3, 5, 6, 14, 15, 17, 18, 19, 21, 22, 23, 24, 26, 27}) EXPECT_GT(seen[s], 0u) << "state " << int(s) << "; seen " << got;
}

}  // namespace
}  // namespace qz::game
