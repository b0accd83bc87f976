// The level-9 hazard beam on the unit arena: where its spheres sit along
// its third axis, what they hit and with what, the hum on one tick in eight,
// the short block, a count of none, and the cut of a damaged count.
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zaduvo/hazard_beam.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

namespace hbch = creature_host;
namespace hbpv = zaduvo_hazard_beam_pvar;

constexpr uint64_t kBeamRow = 1;
constexpr uint32_t kBeamFlags = 0x00400010u;

// A beam at (100, 110, 9) whose third axis is +x (its rows as given), and
// small solid mobys along it.
struct HazardBeamRig : test::UnitArena {
    HazardBeamRig() : UnitArena(12) {}
    void beam(float r, float length, int32_t n, std::array<float, 4> axis = {1, 0, 0, 0}) {
        MobyRecord& m = moby(kBeamRow);
        m.class_id = kZaduvoHazardBeamClass;
        m.state = 0;
        m.pvars.assign(hbpv::kBlock, 0);
        place(kBeamRow, 100, 110, 9);
        MobyArray& t = ctx.table;
        hbch::set_pvar_f32(t, kBeamRow, hbpv::kRadius, r);
        hbch::set_pvar_f32(t, kBeamRow, hbpv::kLength, length);
        pvar_write_u32(t, kBeamRow, hbpv::kCount, static_cast<uint32_t>(n));
        hbch::set_pvar_f32(t, kBeamRow, hbpv::kHitValue, 2.5f);
        pvar_write_u32(t, kBeamRow, hbpv::kHitFlags, kBeamFlags);
        for (size_t k = 0; k < 4; ++k) m.matrix[8 + k] = hbch::w(axis[k]);
    }
    // A solid moby of radius 0.1 at x along the beam, its pending hit cleared.
    void target(uint64_t row, float x) {
        place(row, 100 + x, 110, 9);
        solid(row, 0.1f);
        follow(row);
    }
    // Whether the row holds a hit of this tick from the beam with its flags and value.
    bool hit_by_beam(uint64_t row) {
        const uint8_t slot = moby(row).damage_slot;
        if (slot == 255) return false;
        const DamageRecord& d = game().damage_table.records.at(slot);
        EXPECT_EQ(d.source_kind, 1u);
        EXPECT_EQ(d.hit_kind, int32_t(kBeamFlags));
        EXPECT_EQ(d.strength.to_host(), 2.5f);
        return d.source == kBeamRow && d.target == row;
    }
    void clear_hits() {
        for (uint64_t r = 0; r < ctx.table.size(); ++r) moby(r).damage_slot = 255;
    }
    void tick() {
        zaduvo_hazard_beam_update(ctx, kBeamRow);
        ++ctx.frame;
    }
};

TEST(ZaduvoHazardBeam, RunsFromItsRegistryRow) {
    EXPECT_EQ(kUnitRows[179].name, "U313 1206");
    EXPECT_EQ(unit_routines()[179], &zaduvo_hazard_beam_update);
}

TEST(ZaduvoHazardBeam, ItsSpheresSitBetweenTheEndsAlongItsThirdAxis) {
    // n = 4, r = 0.5, L = 5.0: centres at 0.5, 1.5, 2.5 and 3.5.
    struct Case {
        float x;
        bool hit;
    };
    const Case cases[] = {{0.5f, true},  {1.0f, true},  {1.5f, true}, {3.5f, true}, {3.95f, true},
                          {4.15f, false}, {4.6f, false}, {-0.15f, false}};
    HazardBeamRig r;
    r.beam(0.5f, 5.0f, 4);
    for (size_t k = 0; k < std::size(cases); ++k) r.target(2 + k, cases[k].x);
    r.tick();
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(r.hit_by_beam(2 + k), cases[k].hit) << cases[k].x;
    EXPECT_EQ(r.moby(kBeamRow).state, 1);
    EXPECT_FALSE(r.hit_by_beam(kBeamRow)) << "never itself";
    // Every tick again.
    r.clear_hits();
    r.tick();
    EXPECT_TRUE(r.hit_by_beam(2));
}

TEST(ZaduvoHazardBeam, ALongerAxisStretchesTheStepButNotTheEndOffset) {
    // An axis of length 2: the step is 2 g, the first centre still r from the position.
    HazardBeamRig r;
    r.beam(0.5f, 3.0f, 2, {2, 0, 0, 0});  // g = 1, l = 2: centres at 0.5 and 2.5
    r.target(2, 0.5f);
    r.target(3, 1.5f);
    r.target(4, 2.5f);
    r.tick();
    EXPECT_TRUE(r.hit_by_beam(2));
    EXPECT_FALSE(r.hit_by_beam(3));
    EXPECT_TRUE(r.hit_by_beam(4));
}

TEST(ZaduvoHazardBeam, EachAxisCarriesItsOwnLaneOfTheCentres) {
    // n = 4, r = 0.5, L = 5.0 along +y and +z in turn: the row's last sphere
    // reaches 4.0 and its first starts at 0.0 (not before).
    for (const size_t lane : {size_t{1}, size_t{2}}) {
        std::array<float, 4> axis{0, 0, 0, 0};
        axis[lane] = 1.0f;
        HazardBeamRig r;
        r.place(kBeamRow, 100, 110, 9);
        r.solid(kBeamRow, 0.3f);  // a solid beam still never hits itself
        r.follow(kBeamRow);
        r.beam(0.5f, 5.0f, 4, axis);  // its rows set after the collision took its place
        const std::array<float, 3> along{3.95f, 4.15f, -0.15f};
        const std::array<bool, 3> hit{true, false, false};
        for (size_t k = 0; k < 3; ++k) {
            std::array<float, 3> p{100, 110, 9};
            p[lane] += along[k];
            r.place(2 + k, p[0], p[1], p[2]);
            r.solid(2 + k, 0.1f);
            r.follow(2 + k);
        }
        r.tick();
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(r.hit_by_beam(2 + k), hit[k]) << lane << " " << along[k];
        EXPECT_EQ(r.moby(kBeamRow).damage_slot, 255) << lane;
    }
}

TEST(ZaduvoHazardBeam, ASlantedAxisCarriesTheSpheresUpAndAcross) {
    // Third axis (0, 0.6, 0.8): centres 0.5, 1.5, 2.5 and 3.5 along it.
    struct Case {
        float along, off_z;
        bool hit;
    };
    HazardBeamRig r;
    r.beam(0.5f, 5.0f, 4, {0, 0.6f, 0.8f, 0});
    const Case cases[] = {{0.5f, 0, true}, {2.5f, 0, true}, {3.5f, 0, true}, {1.5f, 0.7f, false}, {4.3f, 0, false}};
    for (size_t k = 0; k < std::size(cases); ++k) {
        const uint64_t row = 2 + k;
        r.place(row, 100, 110 + 0.6f * cases[k].along, 9 + 0.8f * cases[k].along + cases[k].off_z);
        r.solid(row, 0.1f);
        r.follow(row);
    }
    r.tick();
    for (size_t k = 0; k < std::size(cases); ++k)
        EXPECT_EQ(r.hit_by_beam(2 + k), cases[k].hit) << cases[k].along << " " << cases[k].off_z;
}

TEST(ZaduvoHazardBeam, AShortBlockOrNoSpheresHitNothing) {
    struct Case {
        uint64_t size;
        int32_t n;
        bool hit;
    };
    for (const Case c : {Case{23, 4, false}, Case{24, 4, true}, Case{24, 0, false}, Case{24, -3, false}}) {
        HazardBeamRig r;
        r.beam(0.5f, 5.0f, c.n);
        r.moby(kBeamRow).pvars.resize(c.size);
        r.target(2, 0.5f);
        r.tick();
        EXPECT_EQ(r.hit_by_beam(2), c.hit) << c.size << " " << c.n;
        EXPECT_EQ(r.moby(kBeamRow).state, c.size >= 24 ? 1 : 0);
    }
}

TEST(ZaduvoHazardBeam, ADamagedCountIsCutAndCounted) {
    HazardBeamRig r;
    r.beam(0.001f, 5.0f, 2000000000);
    r.target(2, 0.0f);
    r.tick();
    r.tick();
    EXPECT_EQ(r.game().named_counters[std::string(kZaduvoHazardBeamCountCut)], 2u);
    EXPECT_TRUE(r.hit_by_beam(2)) << "the first spheres still run";
    HazardBeamRig fine;
    fine.beam(0.5f, 5.0f, kZaduvoHazardBeamMaxSpheres);
    fine.tick();
    EXPECT_TRUE(fine.game().named_counters.empty()) << "4096 is no cut";
}

TEST(ZaduvoHazardBeam, ItHumsOnOneTickInEightWhileNoVoicePlays) {
    for (const uint64_t frame0 : {uint64_t{0}, uint64_t{3}}) {
        HazardBeamRig r;
        r.beam(0.5f, 5.0f, 4);
        r.ctx.frame = frame0;
        r.ctx.sound = nullptr;
        std::vector<uint64_t> hum_frames;
        for (int k = 0; k < 32; ++k) {
            const size_t before = r.game().moby_events.size();
            const uint64_t frame = r.ctx.frame;
            r.tick();
            if (r.game().moby_events.size() > before) {
                hum_frames.push_back(frame);
                EXPECT_EQ(r.game().moby_events.back().sound, 0);
                EXPECT_EQ(r.game().moby_events.back().kind, 4u);
            }
        }
        // Row 1: the ticks whose frame counter has its low three bits 0.
        for (uint64_t f : hum_frames) EXPECT_EQ(f & 7u, 0u) << frame0;
        EXPECT_EQ(hum_frames.size(), 4u) << frame0 << ": without a provider the voice stays -1";
        EXPECT_EQ(hbch::pvar_i32(r.ctx.table, kBeamRow, hbpv::kHum), -1);
    }
    // With a sound provider the voice it answers is kept: one hum.
    HazardBeamRig r;
    ASSERT_NE(r.ctx.sound, nullptr);
    r.beam(0.5f, 5.0f, 4);
    for (int k = 0; k < 32; ++k) r.tick();
    EXPECT_EQ(r.game().moby_events.size(), 1u);
    EXPECT_NE(hbch::pvar_i32(r.ctx.table, kBeamRow, hbpv::kHum), -1);
}

// ---- A pinned run ---------------------------------------------------------------

struct HazardBeamRun : HazardBeamRig {
    HazardBeamRun() {
        beam(0.5f, 5.0f, 4);
        target(2, 1.0f);
        target(3, 6.0f);
    }
    void tick_at(uint64_t t) {
        clear_hits();
        // A moby that walks through the beam and back.
        const float x = static_cast<float>(t % 240) * 0.05f - 3.0f;
        place(3, 100 + x, 110, 9);
        follow(3);
        tick();
    }
};

void hazard_beam_digest(Digest& d, const std::unique_ptr<HazardBeamRun>& f) {
    for (uint64_t r = 1; r <= 3; ++r) {
        const MobyRecord& m = f->ctx.table[r];
        d.add(r, m.position, m.pvars, m.state, m.damage_slot);
    }
    const GameState& g = f->game();
    d.add(f->ctx.seed, uint64_t{g.moby_events.size()}, g.damage_table.head);
}

// See headless_runner.hpp; QZ_PRINT_GOLDEN=1 prints the rows.
const test::GoldenDigests kHazardBeamGoldens[] = {
    {"HazardBeam", 600, 0xd2085bf0e28fd64d,
     {0xfd11b6c5507f1498, 0x465384b719fd8208, 0xc1c41dd6514455d0, 0xbed09900071dee4e, 0xe21e168bdf893036,
      0x49391b9c04283bbb, 0x6550d21230c62ce7, 0x2440f62518c11383, 0xc5920499342b22db, 0x1fcc90c79ba899ad,
      0x863e79011d8f8d2d}},
};

auto hazard_beam_build = [] { return std::make_unique<HazardBeamRun>(); };
auto hazard_beam_tick = [](std::unique_ptr<HazardBeamRun>& f, uint64_t t) { f->tick_at(t); };

TEST(ZaduvoHazardBeamHeadless, TheBeamRunsRepeatablyAndAsPinned) {
    const auto digests = test::run_headless(hazard_beam_build, hazard_beam_tick, hazard_beam_digest, 600);
    EXPECT_TRUE(test::same_digests(digests,
                                   test::run_headless(hazard_beam_build, hazard_beam_tick, hazard_beam_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kHazardBeamGoldens, "HazardBeam", digests));
}

}  // namespace
}  // namespace qz::game
