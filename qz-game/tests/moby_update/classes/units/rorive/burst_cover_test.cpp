// The level-5 burst cover: its hit intake (the listened bits, a kind-2
// record, another moby's record, a slot past the table), the removal of a
// cover already signalled; the burst against a model of its draws (the
// centre piece, the six sectors' angles, speeds, lives and spins, the ten
// puff pairs of each spawned sector), the signal byte and visit record; all
// or some spawns failing; the launch record's block; the registry row; and a
// headless run of three covers hit in turn, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/burst_cover.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

namespace bpp = burst_piece_pvar;

constexpr uint64_t kCoverA = 1, kCoverB = 2, kCoverC = 3;

Ps2Float cover_w(float v) { return Ps2Float::from_host(v); }
float cover_h(Ps2Float v) { return v.to_host(); }

// Covers at (100, 96, 10), (120, 96, 10) and (140, 96, 10) facing +x, their
// second row (0.6, 0.8, 0, 0.5) and third (0, 0, 1, 0.25), render word 0x4321 and colour 5 6
// 7 8, spawn ids 30..32; `dynamic` free slots for the pieces.
struct CoverRig {
    // Owns the whole simulated level, so each CoverRig starts from fresh rows, seed, damage ring
    // and recorded effects.
    test::MobyRunLevel level;
    uint64_t frame = 1;
    explicit CoverRig(uint64_t dynamic = 12) : level(test::MobyRunLevel::plain(3, dynamic)) {
        // Rows 1 to 3 follow one formula: row 2 gets spawn id 29 + 2 = 31 and x = 80 + 20 * 2 =
        // 120.
        for (uint64_t s = kCoverA; s <= kCoverC; ++s) {
            MobyRecord& m = level.table.records[s];
            m.class_id = kBurstCoverClass;
            m.state = 1;
            m.spawn_id = static_cast<int16_t>(29 + s);
            m.position = {cover_w(80.0f + 20.0f * float(s)), cover_w(96), cover_w(10), cover_w(1)};
            // The y and z angles are non-zero and differ from each other, so expect_dressed would
            // notice a piece that had one missing or the two swapped.
            m.rotation = {cover_w(0), cover_w(0.25f), cover_w(0.5f), cover_w(0)};
            // The matrix is cleared before its entries are set. Four consecutive entries make a
            // row, so index 3 is the first row's fourth lane; it stays zero here and the main
            // burst test overrides it.
            m.matrix = {};
            m.matrix[0] = m.matrix[10] = m.matrix[15] = cover_w(1);
            m.matrix[4] = cover_w(0.6f);
            m.matrix[5] = cover_w(0.8f);
            m.matrix[7] = cover_w(0.5f);  // the fourth lanes of rows 1 and 2
            m.matrix[11] = cover_w(0.25f);
            m.render_word = 0x4321;
            m.colour = {5, 6, 7, 8};
        }
    }
    MobyRecord& m(uint64_t row) { return level.table.records[row]; }
    // A hit in entry 5 of the ring on the row.
    void hit(uint64_t row, int32_t bits, uint64_t kind = 1, uint64_t target = ~uint64_t{0}) {
        DamageRecord& r = level.game.damage_table.records[5];
        // The entry is reset because every call reuses it; fields from an earlier hit would
        // otherwise leak into the next one. A second hit also replaces the record that another
        // cover's damage_slot may still name.
        r = DamageRecord{};
        r.source_kind = kind;
        r.target = target == ~uint64_t{0} ? row : target;
        r.hit_kind = bits;
        m(row).damage_slot = 5;
    }
    // The frame number advances once per call, not once per simulated tick, so covers updated one
    // after another within a tick get different frame numbers.
    void tick(uint64_t row = kCoverA) {
        ServicesContext ctx = level.context(frame++);
        rorive_burst_cover_update(ctx, row);
    }
    // Live rows of a class in ascending row order. A state of 128 or more counts as removed, the
    // same limit that gone() uses. Callers match the result against the model by index, which
    // relies on pieces being spawned into ascending rows.
    std::vector<uint64_t> of_class(uint16_t cls) {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < level.table.size(); ++s)
            if (m(s).class_id == cls && m(s).state < 128) out.push_back(s);
        return out;
    }
    bool gone(uint64_t row) { return m(row).state >= 128; }
    float f32(uint64_t row, uint64_t at) { return cover_h(pvar_read_word(level.table, row, at)); }
    int32_t i32(uint64_t row, uint64_t at) { return static_cast<int32_t>(pvar_read_u32(level.table, row, at)); }
    // The fills accumulate for the life of the rig, so in the headless run the count covers the
    // bursts of both A and B.
    const std::vector<Type53Fill>& puffs() { return level.rig->particles.fills53; }
};

// Each case gets its own rig, so no slot, seed or removal carries over. The slot afterwards tells
// the refusals apart: a record that is accepted but has no listened bit is consumed (255), while a
// record that is not accepted leaves the slot as it was.
TEST(RoriveBurstCover, OnlyAListenedHitWithAnAttackerBurstsIt) {
    struct Case {
        const char* what;
        int32_t bits;
        uint64_t kind;
        bool other_target;
        uint8_t slot;  // the damage slot (5 names the hit)
        bool bursts;
        uint8_t slot_after;
    };
    // The five bits that burst combine to 0xb30000. The remaining bits of that byte make 0x4c0000,
    // so that case sets every unlistened neighbour at once and still must not burst.
    const Case cases[] = {
        {"0x10000", 0x10000, 1, false, 5, true, 5},
        {"0x20000", 0x20000, 0, false, 5, true, 5},
        {"0x100000", 0x100000, 1, false, 5, true, 5},
        {"0x200000", 0x200000, 1, false, 5, true, 5},
        {"0x800000", 0x800000, 1, false, 5, true, 5},
        {"0x40000 only: the slot cleared", 0x40000, 1, false, 5, false, 255},
        {"0x4c0000: none of the bits", 0x4c0000, 1, false, 5, false, 255},
        {"kind 2: nothing, the slot kept", 0x10000, 2, false, 5, false, 5},
        {"another moby's record", 0x10000, 1, true, 5, false, 5},
        {"slot 255", 0x10000, 1, false, 255, false, 255},
        {"a slot past the ring", 0x10000, 1, false, 64, false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoverRig r;
        r.hit(kCoverA, c.bits, c.kind, c.other_target ? kCoverB : kCoverA);
        // This has to follow hit(), which stores 5 in the slot; set earlier, the 255 and 64 cases
        // would be overwritten and would test an ordinary hit.
        r.m(kCoverA).damage_slot = c.slot;
        r.tick();
        EXPECT_EQ(r.gone(kCoverA), c.bursts);
        EXPECT_EQ(r.of_class(kBurstCentreClass).size(), c.bursts ? 1u : 0u);
        EXPECT_EQ(r.of_class(kBurstSectorClass).size(), c.bursts ? 6u : 0u);
        EXPECT_EQ(r.m(kCoverA).scene_state, c.bursts ? 1 : 0);
        EXPECT_EQ(r.m(kCoverA).damage_slot, c.slot_after);
    }
    // A hit without the bits only clears the slot; a later one bursts it.
    CoverRig later;
    later.hit(kCoverA, 0x1);
    later.tick();
    EXPECT_FALSE(later.gone(kCoverA));
    // Two listened bits together, to show that the test is for any of them and not for an exact
    // value. It also depends on the first hit having left the cover alive.
    later.hit(kCoverA, 0x30000);
    later.tick();
    EXPECT_TRUE(later.gone(kCoverA));
}

TEST(RoriveBurstCover, ACoverAlreadySignalledIsRemovedWithoutABurst) {
    for (bool hit : {false, true}) {
        SCOPED_TRACE(hit);
        CoverRig r;
        // The value is 3 and not the 1 that a burst writes, so the removal cannot depend on that
        // exact value.
        r.m(kCoverA).scene_state = 3;
        if (hit) r.hit(kCoverA, 0x40000);
        const uint32_t seed = r.level.seed;
        r.tick();
        EXPECT_TRUE(r.gone(kCoverA));
        EXPECT_TRUE(r.of_class(kBurstSectorClass).empty());
        // A burst takes random draws, so an unchanged seed shows that no part of one ran, even a
        // part that leaves no piece behind.
        EXPECT_EQ(r.level.seed, seed);
        EXPECT_TRUE(r.level.game.visit_record.entries.empty());
    }
    CoverRig intact;
    intact.tick();
    EXPECT_FALSE(intact.gone(kCoverA)) << "intact and unhit: it stays";
}

// The model of the burst's draws, in order, from the shared draw services:
// the centre's speed and spins, then per sector ten (direction, step, size)
// puffs, its speed, its life and spins.
struct CoverPieceModel {
    float speed = 0;
    int32_t life = 0;
    std::array<float, 3> spin{};
};
// Predicts a burst by replaying its draws on a copy of the seed. Order matters as much as range:
// one draw extra, missing or swapped shifts each value after it, and the final seed is kept so
// that the totals can be compared too.
struct CoverBurstModel {
    CoverPieceModel centre;
    std::vector<CoverPieceModel> sectors;
    std::vector<std::array<float, 5>> puffs;  // d x, y, z, plus, size
    uint32_t seed = 0;
    // The count of successful spawns includes the centre, so 7 means the centre and six sectors, 3
    // the centre and two sectors, and 0 leaves the seed untouched. The lambdas capture s by
    // reference, so each draw advances the same seed.
    CoverBurstModel(uint32_t s, int spawned) {
        const auto draw = [&](float a, float b) { return rand_float_host(s, a, b); };
        const auto launch = [&](CoverPieceModel& p) {
            for (float& v : p.spin) v = draw(-0.06981317f, 0.06981317f);
        };
        if (spawned > 0) {
            centre.speed = draw(5, 12);
            // The centre's life is fixed and takes no draw, unlike a sector's. The centre
            // therefore costs four draws: one speed and three spins.
            centre.life = 60;
            launch(centre);
        }
        // k starts at 1 because the centre used the first spawn, and the cap at 6 keeps spare
        // slots from adding sectors.
        for (int k = 1; k < spawned && k <= 6; ++k) {
            for (int i = 0; i < 10; ++i) {
                Ps2Vec d{};
                ps2_rand_direction(s, cover_w(0.025000002f), cover_w(0.033333335f), d);
                // Drawn in its own statement before the size, since the burst takes the direction,
                // then this bit, then the size. A puff costs five draws, so a sector costs 10 * 5
                // + 1 speed + 1 life + 3 spins = 55.
                const bool plus = rand_bit16(rand_next(s));
                puffs.push_back({cover_h(d.x), cover_h(d.y), cover_h(d.z), plus ? 1.0f : 0.0f, draw(0.4f, 0.5f)});
            }
            CoverPieceModel p;
            p.speed = draw(0, 24);
            // The cast drops the fraction, so a draw of 119.9 gives a life of 119.
            p.life = static_cast<int32_t>(draw(60, 120));
            launch(p);
            sectors.push_back(p);
        }
        seed = s;
    }
};

// Checks what the centre and the sectors have in common. It compares with cover A's row, which
// still holds its position and angles after removal, so it suits pieces of A alone. The x angle is
// left to the callers because each sector has its own.
void expect_dressed(CoverRig& r, uint64_t piece) {
    const MobyRecord& p = r.m(piece);
    EXPECT_EQ(p.state, 1);
    EXPECT_EQ(p.activation_distance, 64);
    EXPECT_EQ(p.spawn_mark, 64);
    EXPECT_EQ(p.always_active, 1);
    EXPECT_EQ(p.render_word, 0x4321u);
    EXPECT_EQ(p.colour, (std::array<uint8_t, 4>{5, 6, 7, 8}));
    EXPECT_EQ(p.position, r.m(kCoverA).position);
    EXPECT_EQ(p.rotation.y, r.m(kCoverA).rotation.y);
    EXPECT_EQ(p.rotation.z, r.m(kCoverA).rotation.z);
    EXPECT_GE(p.pvars.size(), bpp::kBlock);
    EXPECT_EQ(r.i32(piece, bpp::kMark), 512);
    // The words are read as integers, so the second vector must be zero bit for bit; a negative
    // zero would fail.
    for (uint64_t at = bpp::kSecond; at < bpp::kSecond + 16; at += 4) EXPECT_EQ(r.i32(piece, at), 0) << at;
}

// Holds for a cover whose first row is (1, 0, 0): a speed of 6 must give an x velocity of -0.1 and
// nothing on y and z. The velocity has a tolerance because it is computed from the draw, while the
// spins are stored as drawn and must match exactly.
void expect_launched(CoverRig& r, uint64_t piece, const CoverPieceModel& model) {
    expect_dressed(r, piece);
    EXPECT_NEAR(r.f32(piece, bpp::kVelocity), -model.speed / 60.0f, 1e-6f) << "against the first axis";
    EXPECT_EQ(r.f32(piece, bpp::kVelocity + 4), 0.0f);
    EXPECT_EQ(r.f32(piece, bpp::kVelocity + 8), 0.0f);
    EXPECT_EQ(r.i32(piece, bpp::kLife), model.life);
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(r.f32(piece, bpp::kSpin + 4 * i), model.spin[i]) << i;
}

TEST(RoriveBurstCover, BurstsIntoACentrePieceSixSectorsAndTenPuffPairsEach) {
    CoverRig r;
    // Set before the tick because the burst reads the matrix then. With a non-zero fourth lane,
    // the velocity check further down can tell a four-lane scale from a three-lane one.
    r.m(kCoverA).matrix[3] = cover_w(2.0f);  // the first row's fourth lane
    r.hit(kCoverA, 0x10000);
    const uint32_t seed = r.level.seed;
    // Built before the tick, which moves the level's seed on.
    const CoverBurstModel model(seed, 7);
    r.tick();
    EXPECT_EQ(r.level.seed, model.seed);
    // A check that does not lean on the model's own draw order: 4 + 330 = 334 steps from the
    // starting seed.
    EXPECT_EQ(r.level.seed, rand_steps(seed, 4 + 6 * 55)) << "4 + 6 x 55 draws";

    const std::vector<uint64_t> centre = r.of_class(kBurstCentreClass);
    ASSERT_EQ(centre.size(), 1u);
    expect_launched(r, centre[0], model.centre);
    EXPECT_EQ(r.m(centre[0]).rotation.x, r.m(kCoverA).rotation.x);
    EXPECT_NEAR(r.f32(centre[0], bpp::kVelocity + 12), -model.centre.speed / 60.0f * 2.0f, 1e-6f) << "all four lanes";
    ASSERT_FALSE(r.level.game.moby_events.empty());
    EXPECT_EQ(r.level.game.moby_events.front().slot, centre[0]) << "the centre piece's sound";
    EXPECT_EQ(r.level.game.moby_events.front().class_id, kBurstCentreClass);
    EXPECT_EQ(r.level.game.moby_events.front().sound, 0);
    EXPECT_EQ(r.level.game.moby_events.size(), 1u);

    const std::vector<uint64_t> sectors = r.of_class(kBurstSectorClass);
    ASSERT_EQ(sectors.size(), 6u);
    // In spawn order, sector k stands at k * 60 degrees wrapped into the range from -pi up to but
    // not including pi: the third, at pi, becomes -pi, the fourth, at 4 pi / 3, becomes -2 pi / 3,
    // and the sixth, a full turn, becomes 0.
    const double angles[] = {M_PI / 3, 2 * M_PI / 3, -M_PI, -2 * M_PI / 3, -M_PI / 3, 0.0};
    for (size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        expect_launched(r, sectors[k], model.sectors[k]);
        EXPECT_NEAR(cover_h(r.m(sectors[k]).rotation.x), angles[k], 1e-6);
        EXPECT_GE(model.sectors[k].speed, 0.0f);
        EXPECT_LT(model.sectors[k].speed, 24.0f);
    }
    EXPECT_GE(model.centre.speed, 5.0f);
    EXPECT_LT(model.centre.speed, 12.0f);

    // The puffs: pairs at one point 1.4 round the rim (along rows 1 and 2)
    // plus five times the pair's direction.
    ASSERT_EQ(r.puffs().size(), 120u);
    for (size_t i = 0; i < 60; ++i) {
        SCOPED_TRACE(i);
        // Integer division maps ten pairs to each sector: pair 37 belongs to sector index 3, at -2
        // pi / 3. The two fills of pair i are neighbours at 2i and 2i + 1.
        const double theta = angles[i / 10];
        const std::array<float, 5>& p = model.puffs[i];
        const Type53Fill& a = r.puffs()[2 * i];
        const Type53Fill& b = r.puffs()[2 * i + 1];
        // The rim offset is 1.4 * (sin theta * row 1 + cos theta * row 2). For the first sector,
        // at pi / 3, that is about (0.727, 0.970, 0.7), so the point is (100.727, 96.970, 10.7)
        // before the direction is added.
        EXPECT_NEAR(cover_h(a.position.x), 100.0 + 1.4 * std::sin(theta) * 0.6 + 5 * p[0], 1e-4);
        EXPECT_NEAR(cover_h(a.position.y), 96.0 + 1.4 * std::sin(theta) * 0.8 + 5 * p[1], 1e-4);
        EXPECT_NEAR(cover_h(a.position.z), 10.0 + 1.4 * std::cos(theta) + 5 * p[2], 1e-4);
        // The direction adds nothing to this lane. At pi / 3 the expected value is 1 + 0.606 +
        // 0.175 = 1.781.
        EXPECT_NEAR(cover_h(a.position.w), 1.0 + 1.4 * std::sin(theta) * 0.5 + 1.4 * std::cos(theta) * 0.25, 1e-5)
            << "the rim offset in all four lanes";
        EXPECT_EQ(b.position, a.position);
        // Both sizes scale with the one drawn size, and the second fill has 0.7 of the first's: a
        // draw of 0.45 gives 0.09 and 0.45 here, then 0.063 and 0.315.
        EXPECT_NEAR(cover_h(a.a), p[4] * 0.2f, 1e-7f);
        EXPECT_EQ(cover_h(a.b), p[4]);
        EXPECT_NEAR(cover_h(b.a), p[4] * 0.14f, 1e-7f);
        EXPECT_NEAR(cover_h(b.b), p[4] * 0.7f, 1e-7f);
        // The mask leaves the top byte of the word out of the comparison.
        EXPECT_EQ(a.e & 0x00ffffffu, 0x207f7fu);
        EXPECT_EQ(b.e & 0x00ffffffu, 0x7f7f7fu);
        EXPECT_EQ(a.spin, 0);
        EXPECT_EQ(b.spin, 32);
        // The drawn bit decides which fill of the pair gets 1 and which gets 255, so the two
        // always differ.
        EXPECT_EQ(a.g, p[3] != 0 ? 1u : 255u);
        EXPECT_EQ(b.g, p[3] != 0 ? 255u : 1u);
        EXPECT_EQ(cover_h(a.d), 25.0f);
        // The velocity is the drawn direction itself, without the factor of five that the position
        // has, hence the exact comparison.
        EXPECT_EQ(a.velocity[0], cover_w(p[0]));
    }

    // Its end: the signal byte, the visit entry of that byte, removed.
    EXPECT_EQ(r.m(kCoverA).scene_state, 1);
    EXPECT_TRUE(r.gone(kCoverA));
    ASSERT_EQ(r.level.game.visit_record.entries.size(), 1u);
    const VisitFields v = visit_entry_unpack(r.level.game.visit_record.entries[0]);
    EXPECT_EQ(v.place.position, kBurstCoverSignalPlace);
    EXPECT_EQ(v.place.class_id, kBurstCoverClass);
    EXPECT_EQ(v.place.spawn_id, 30);
    EXPECT_EQ(v.count, 1);
    EXPECT_EQ(v.tag, 1);
    // The low byte of the entry's data carries the 1 that the burst put in scene_state, not the 0
    // of an intact cover.
    EXPECT_EQ(v.data & 0xffu, 1u) << "the broken state read";
}

// A failed spawn must cost no draws, or the pieces that did spawn would get other values. Whatever
// fails, the cover still signals, is recorded and is removed.
TEST(RoriveBurstCover, PiecesThatCannotBeSpawnedAreSkippedAndTheirPuffsNotDrawn) {
    struct Case {
        const char* what;
        uint64_t dynamic;
        size_t centre, sectors, puffs;
    };
    const Case cases[] = {
        {"all spawns failing", 0, 0, 0, 0},
        {"the centre only", 1, 1, 0, 0},
        {"the centre and two sectors", 3, 1, 2, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoverRig r(c.dynamic);
        r.hit(kCoverA, 0x20000);
        // Each free slot allows one successful spawn, so the slot count serves as the model's
        // spawn count. Three slots give 4 + 2 * 55 = 114 draws and 2 * 10 * 2 = 40 fills.
        const CoverBurstModel model(r.level.seed, static_cast<int>(c.dynamic));
        r.tick();
        EXPECT_EQ(r.of_class(kBurstCentreClass).size(), c.centre);
        EXPECT_EQ(r.of_class(kBurstSectorClass).size(), c.sectors);
        EXPECT_EQ(r.puffs().size(), c.puffs);
        EXPECT_EQ(r.level.seed, model.seed) << "draws only for the spawned pieces";
        const std::vector<uint64_t> sectors = r.of_class(kBurstSectorClass);
        for (size_t k = 0; k < sectors.size(); ++k) expect_launched(r, sectors[k], model.sectors[k]);
        EXPECT_EQ(r.m(kCoverA).scene_state, 1);
        EXPECT_TRUE(r.gone(kCoverA));
        EXPECT_EQ(r.level.game.visit_record.entries.size(), 1u);
    }
}

// Calls the launch directly on a cover's row, since it needs no burst around it. The factors are
// given as float bit patterns for 1, 0.5 and 2.
TEST(RoriveBurstCover, TheLaunchGrowsAShortBlockAndScalesTheLife) {
    struct Case {
        const char* what;
        uint64_t block;
        uint32_t factor;
        int32_t life, stored;
    };
    // The last case pins the rounding: -3 * 2 is -6 but -5 is stored, which fits adding 0.5 and
    // then truncating toward zero (-5.5 to -5). For 60 * 0.5 the same steps give 30.5 and then 30.
    const Case cases[] = {
        {"an empty block grown", 0, 0x3f800000u, 60, 60},
        {"a 70-byte block kept", 70, 0x3f800000u, 60, 60},
        {"factor 0.5", 64, 0x3f000000u, 60, 30},
        {"factor 2, a negative life", 64, 0x40000000u, -3, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CoverRig r;
        r.level.game.frame_time_factor = Ps2Float{c.factor};
        // The 0xee filler makes bytes that the launch does not write recognisable, which the check
        // of byte 4 below uses.
        r.m(kCoverB).pvars.assign(c.block, 0xee);
        const uint32_t seed = r.level.seed;
        ServicesContext ctx = r.level.context(1);
        burst_piece_launch(ctx, kCoverB, {cover_w(1), cover_w(2), cover_w(3), cover_w(4)},
                           {cover_w(5), cover_w(6), cover_w(7), cover_w(8)}, c.life);
        // The block grows to 64 bytes when shorter and is not cut down when longer, so 70 stays
        // 70.
        EXPECT_EQ(r.m(kCoverB).pvars.size(), std::max<uint64_t>(c.block, 64));
        EXPECT_EQ(r.m(kCoverB).state, 1);
        EXPECT_EQ(r.i32(kCoverB, bpp::kLife), c.stored);
        EXPECT_EQ(r.f32(kCoverB, bpp::kVelocity + 12), 4.0f);
        EXPECT_EQ(r.f32(kCoverB, bpp::kSecond + 4), 6.0f);
        // The launch itself draws just the three spins; speed and life are drawn by its caller.
        EXPECT_EQ(r.level.seed, rand_steps(seed, 3));
        EXPECT_EQ(r.m(kCoverB).pvars[4], c.block == 0 ? 0 : 0xee) << "zero-filled when grown, else kept";
    }
}

// The rows and the routines are parallel tables joined by index, so inserting into one without the
// other would pair the cover with a wrong routine. Counting the matches also catches a missing or
// a duplicated row.
TEST(RoriveBurstCover, TheRegistryRowRunsTheCover) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k)
        if (kUnitRows[k].name == "U201 846") {
            EXPECT_EQ(unit_routines()[k], &rorive_burst_cover_update);
            ++found;
        }
    EXPECT_EQ(found, 1);
}

// Three covers: A hit without the bits at tick 100 and bursting at 200; B
// hit by a kind-2 record at 300 and bursting at 400; C signalled from the
// start (removed at once); twelve free slots. 600 ticks.
struct CoverRun {
    CoverRig rig;
    CoverRun() { rig.m(kCoverC).scene_state = 1; }
    // Hits are placed before the updates, so a cover reacts in the same tick. Only the three cover
    // rows are updated, and the pieces stay as launched.
    void tick(uint64_t t) {
        if (t == 100) rig.hit(kCoverA, 0x40000);
        if (t == 200) rig.hit(kCoverA, 0x100000);
        // This record is ignored but the slot keeps naming it, so B looks at it again each tick
        // until the hit at 400 overwrites the same entry.
        if (t == 300) rig.hit(kCoverB, 0x10000, 2);
        if (t == 400) rig.hit(kCoverB, 0x10000);
        for (uint64_t s = kCoverA; s <= kCoverC; ++s)
            if (!rig.gone(s)) rig.tick(s);
    }
};

// Hashes each row's state and pvars, then the totals of fills, sound events and visit entries. The
// seed is included so that a change in the number of draws shows up even if no row differs.
void cover_digest(Digest& d, const std::unique_ptr<CoverRun>& r) {
    for (uint64_t s = 0; s < r->rig.level.table.size(); ++s) {
        const MobyRecord& m = r->rig.m(s);
        d.add(m.state, m.class_id, m.position, m.rotation, m.scene_state, m.damage_slot, m.pvars);
    }
    d.add(static_cast<uint64_t>(r->rig.puffs().size()), static_cast<uint64_t>(r->rig.level.game.moby_events.size()),
          static_cast<uint64_t>(r->rig.level.game.visit_record.entries.size()), r->rig.level.seed);
}

// The eleven values form four runs of 4, 1, 2 and 4: before A bursts, after A bursts, with B's
// ignored hit still in its slot, and after B bursts. A's hit at tick 100 does not show, because
// its slot is cleared again. A deliberate change to the hashed fields or to the draws means
// pinning new values.
const test::GoldenDigests kCoverGoldens[] = {
    {"RoriveBurstCover", 600, 0x03bf32447714b35c,
     {0x75975e37e3da549d, 0x75975e37e3da549d, 0x75975e37e3da549d, 0x75975e37e3da549d, 0x50784b47a461890a,
      0x02ace1f69a96c884, 0x02ace1f69a96c884, 0x5a473e8614a58bea, 0x5a473e8614a58bea, 0x5a473e8614a58bea,
      0x5a473e8614a58bea}},
};

TEST(RoriveBurstCoverHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<CoverRun>(); };
    const auto tick = [](std::unique_ptr<CoverRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, cover_digest, 600);
    // Two separate builds must agree with each other, which separates a run that is not repeatable
    // from one that merely differs from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, cover_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kCoverGoldens, "RoriveBurstCover", digests));
    EXPECT_EQ(test::distinct_digests(digests), 4u) << "C gone, A burst, B's slot kept, B burst";
    // The digests say that something changed but not what, so a third run is checked directly for
    // its end state.
    CoverRun run;
    for (uint64_t t = 0; t < 600; ++t) run.tick(t);
    for (uint64_t s = kCoverA; s <= kCoverC; ++s) EXPECT_TRUE(run.rig.gone(s)) << s;
    // A's seven pieces leave five of the twelve free slots: B bursts into its
    // centre and four sectors.
    EXPECT_EQ(run.rig.of_class(kBurstSectorClass).size(), 10u);
    // Ten sectors with ten pairs each, two fills to a pair, make 200.
    EXPECT_EQ(run.rig.puffs().size(), 10u * 20u);
    // A and B each leave an entry; C was removed without a burst and leaves none.
    EXPECT_EQ(run.rig.level.game.visit_record.entries.size(), 2u);
}

}  // namespace
}  // namespace qz::game
