// Debris and fragments: the children's headings and the parent's words, the
// draws of each piece (also over the hero), the path piece, the spinning
// piece's life and the debris set's classes.
#include "qz-game/src/moby_update/creature/debris.hpp"

#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "qz-formats/src/level/paths.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_rig.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using namespace creature_host;
using creature_host::f;
// Slot 0 stays free for the hero, which several tests place there with hero_slot = 0. References
// kept in private words are slot plus one, so this parent reads as 2 in a child's word and 0 can
// mean no moby.
constexpr uint64_t kParent = 1;

// A spawn template of the given scale.
MobySpawnTemplate debris_template(float scale) {
    MobySpawnTemplate t;
    t.scale = w(scale);
    return t;
}

struct Breaker : test::CreatureRig {
    // The free slots decide whether a spawn can succeed: Breaker(0) is the rig of the failure
    // checks. The two templates carry scales other than 1, so a test can tell a spawn that
    // multiplies by the class's own scale from one that overwrites it.
    explicit Breaker(uint64_t free_slots = 8)
        : CreatureRig(2, test::SyntheticLevelBuilder()
                             .dynamic_slots(free_slots)
                             .class_template(1510, debris_template(0.5f))
                             .class_template(701, debris_template(0.25f))) {
        // The block is zeroed so that a word written by a spawn stands out, and it is long enough
        // for the child words from 20 and the path index at 96. Tests of a short block shrink it
        // themselves.
        moby(kParent).pvars.assign(128, 0);
        moby(kParent).position = point(50, 60, 7, 1);
        moby(kParent).rotation = point(0, 0, 3.0f, 0);
        // The hero stands 10 short of the parent along x at the same y and height. A piece spawned
        // at (40, 60) is therefore exactly over the hero, where there is no horizontal direction
        // to fly in.
        ctx.hero.position = point(40, 60, 7, 1);
    }
};

// The level's grind paths (the rails a mode-0 class-403 piece follows).
void debris_rails(Breaker& b, const std::vector<formats::PathPoints>& rails) {
    // A new record replaces the game's whole shared record, so a second call drops the rails of
    // the first. Rails are found by their position in the list: the first one passed is path index
    // 0.
    auto record = std::make_shared<SharedLevelRecord>();
    auto shapes = std::make_shared<formats::LevelShapes>();
    for (const formats::PathPoints& r : rails) shapes->grind_paths.push_back({r, {}});
    record->shapes = shapes;
    b.game().shared_level_record = record;
}

// The classes of the live mobys past the level's rows, in slot order.
std::vector<uint16_t> spawned_classes(Breaker& b) {
    std::vector<uint16_t> out;
    // Starting at first_dynamic leaves out the parent and the hero's row. A slot whose state is
    // 128 or more is treated as free, so a stale class id in it is not reported.
    for (uint64_t r = b.ctx.table.first_dynamic; r < b.ctx.table.size(); ++r)
        if (b.moby(r).state < 128) out.push_back(b.moby(r).class_id);
    return out;
}

// The spin triple as drawn: 0.5 degrees, 3 to 8 degrees and 1 degree, each
// with a random sign.
std::array<float, 3> spin_triple_model(uint32_t& seed) {
    // The draws are separate statements because each one advances the seed: swapping two of them
    // would hand every later value a different random number. One signed draw is one step, sign
    // included, so the triple costs three.
    const float a = f(ps2_rand_signed(seed, w(0.0f), w(0.008726646f)));
    const float b = f(ps2_rand_signed(seed, w(0.05235988f), w(0.13962634f)));
    const float c = f(ps2_rand_signed(seed, w(0.0f), w(0.017453292f)));
    return {a, b, c};
}

// The piece's horizontal flight: speed s away from the hero, turned by a,
// in the order of its two sums: (dy k) sin a + cos a (dx k) and
// sin a (-dx k) + cos a (dy k), with the platform's sine and cosine.
std::array<float, 2> away_model(float dx, float dy, float s, float a) {
    const float sq = dx * dx + dy * dy;
    // Without the zero test a piece exactly over the hero would divide by zero and multiply 0 by
    // infinity, giving NaN. With it k is 0 and both speeds come out as 0.
    const float k = sq == 0.0f ? 0.0f : s / host::sqrt_f32(sq);
    const float kx = dx * k, ky = dy * k;
    // The products and sums keep this grouping because the callers compare with EXPECT_EQ, and
    // float addition in another order may differ in the last bit. With offsets 5 and 3 the length
    // is the root of 34, about 5.83, and k is s / 5.83.
    return {ky * host::sin_f32(a) + host::cos_f32(a) * kx, host::sin_f32(a) * -kx + host::cos_f32(a) * ky};
}

// The one live moby of the class past the level's rows.
uint64_t only_of_class(test::CreatureRig& b, uint16_t class_id) {
    uint64_t found = 0, n = 0;
    for (uint64_t r = b.ctx.table.first_dynamic; r < b.ctx.table.size(); ++r)
        if (b.moby(r).class_id == class_id && b.moby(r).state < 128) found = r, ++n;
    // The count is checked without stopping the test. If no piece is found the function returns
    // row 0, so later failures about row 0 usually follow from this one.
    EXPECT_EQ(n, 1u) << "pieces of class " << class_id;
    return found;
}

void expect_spin_triple(test::CreatureRig& b, uint64_t row, uint64_t at, const std::array<float, 3>& spin) {
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(pvar_f32(b.ctx.table, row, at + 4 * i), spin[i]) << "spin word " << i;
}

// A piece that runs on its own: state 0, never culled by distance.
void expect_runs_alone(const MobyRecord& m) {
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.spawn_mark, 255);
}

TEST(SpawnClass315, ThreeChildrenAtThirdsOfATurn) {
    Breaker b;
    b.ctx.hero_found = true;
    b.ctx.hero_slot = 0;
    // The hero's render word and colour are set to values the parent does not have, so the checks
    // below show where the children take theirs from. The rotation lanes and flags, in contrast,
    // are expected from the parent.
    b.moby(0).render_word = 0x1234;
    b.moby(0).colour = {5, 6, 7, 8};
    b.moby(kParent).flags = 0x0420;
    b.moby(kParent).rotation = point(0.25f, -0.5f, 3.0f, 2.0f);
    // The three child words lie at 20, 24 and 28, so 32 is the first word behind them. The marker
    // there shows a loop that runs one child too far.
    pvar_write_u32(b.ctx.table, kParent, 32, 0xABCD);
    spawn_class315(b.ctx, kParent);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, kParent, 32), 0xABCDu) << "the word after the third child's";
    // The wrap is written as two subtractions of pi, not one of two pi, because the comparison is
    // exact. The second child has 3 + 2.094 = 5.094, which becomes about -1.189; the third has
    // 7.189, which becomes about 0.906.
    const float expected[] = {3.0f, ((3.0f + 2.0943952f) - 3.1415927f) - 3.1415927f,
                              ((3.0f + 4.1887903f) - 3.1415927f) - 3.1415927f};
    for (uint64_t k = 0; k < 3; ++k) {
        const uint32_t word = pvar_read_u32(b.ctx.table, kParent, 20 + 4 * k);
        ASSERT_NE(word, 0u);
        // The word is one more than the slot, hence the subtraction. The ASSERT before it matters:
        // for a zero word the unsigned subtraction would wrap to a huge index.
        const MobyRecord& c = b.moby(word - 1);
        EXPECT_EQ(c.class_id, 315);
        EXPECT_EQ(f(c.rotation.z), expected[k]) << k;
        EXPECT_EQ(c.position, b.moby(kParent).position);
        EXPECT_EQ(c.spawn_mark, 64);
        EXPECT_EQ(c.always_active, 1);
        EXPECT_EQ(c.flags, 0x0420);
        EXPECT_EQ(c.rotation.x, w(0.25f));
        EXPECT_EQ(c.rotation.y, w(-0.5f));
        EXPECT_EQ(c.rotation.w, w(2.0f));
        EXPECT_EQ(c.render_word, 0x1234u) << "the hero's colour pair";
        EXPECT_EQ(c.colour, (std::array<uint8_t, 4>{5, 6, 7, 8}));
    }
    size_t children = 0;
    for (uint16_t cls : spawned_classes(b)) children += cls == 315;
    EXPECT_EQ(children, 3u) << "three children, no more";
    Breaker full(0);
    spawn_class315(full.ctx, kParent);
    for (uint64_t k = 0; k < 3; ++k) EXPECT_EQ(pvar_read_u32(full.ctx.table, kParent, 20 + 4 * k), 0u);
    Breaker short_block;
    // With 30 bytes the third child's word at 28 is cut in half: bytes 28 and 29 exist and byte 30
    // does not. The message names 30, so the bounds are tested byte by byte.
    short_block.moby(kParent).pvars.resize(30);
    EXPECT_DEATH(spawn_class315(short_block.ctx, kParent), "index out of bounds: the len is 30 but the index is 30");
}

// The heading sum is corrected once: a sum of exactly pi loses two pi, one
// of exactly -pi stays.
TEST(SpawnClass315, TheHeadingSumWrapsOnceFromExactlyPi) {
    const float pi = 3.1415927f;
    struct Case {
        float heading;
        std::array<float, 3> children;
    };
    // The three headings probe both ends of the range. Pi itself is wrapped to -pi, while -pi is
    // left alone; -3.5 lies below the range and gains two pi, giving about 2.783, but its other
    // two children are already inside and stay uncorrected.
    const Case cases[] = {
        {pi, {(pi - pi) - pi, ((pi + 2.0943952f) - pi) - pi, ((pi + 4.1887903f) - pi) - pi}},
        {-pi, {-pi, -pi + 2.0943952f, -pi + 4.1887903f}},
        {-3.5f, {(-3.5f + pi) + pi, -3.5f + 2.0943952f, -3.5f + 4.1887903f}},
    };
    for (const Case& c : cases) {
        Breaker b;
        b.moby(kParent).rotation = point(0, 0, c.heading, 0);
        spawn_class315(b.ctx, kParent);
        for (uint64_t k = 0; k < 3; ++k) {
            const uint32_t word = pvar_read_u32(b.ctx.table, kParent, 20 + 4 * k);
            ASSERT_NE(word, 0u);
            EXPECT_EQ(b.moby(word - 1).rotation.z, w(c.children[k])) << c.heading << " child " << k;
        }
    }
}

// Children past the free slots fail one by one: each failed child leaves a
// zero word, and every child taken keeps the heading step of its own turn.
TEST(SpawnClass315, ChildrenPastTheFreeSlotsLeaveZeroWords) {
    struct Case {
        uint64_t free_slots;
        std::array<bool, 3> taken;
    };
    // With two free slots the third child fails and its word is 0, but the first two keep the
    // headings they would have had with room for three. The heading step thus follows the child's
    // number, not the count of successes.
    const Case cases[] = {{1, {true, false, false}}, {2, {true, true, false}}, {3, {true, true, true}}};
    const float expected[] = {3.0f, ((3.0f + 2.0943952f) - 3.1415927f) - 3.1415927f,
                              ((3.0f + 4.1887903f) - 3.1415927f) - 3.1415927f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.free_slots << " free slots");
        Breaker b(c.free_slots);
        spawn_class315(b.ctx, kParent);
        for (uint64_t k = 0; k < 3; ++k) {
            const uint32_t word = pvar_read_u32(b.ctx.table, kParent, 20 + 4 * k);
            EXPECT_EQ(word != 0, c.taken[k]) << k;
            // A failed child has no slot to look at, and word - 1 would wrap around, so the
            // remaining checks are skipped.
            if (word == 0) continue;
            EXPECT_EQ(b.moby(word - 1).class_id, 315) << k;
            EXPECT_EQ(f(b.moby(word - 1).rotation.z), expected[k]) << k;
        }
    }
}

TEST(SpawnClass325, SixDrawsAlsoOverTheHero) {
    struct Case {
        float x, y;
        bool still;  // no horizontal speed
    };
    // The first point is exactly over the hero, the second 5 away along x. Both must cost six
    // draws, so the random stream that later code sees does not depend on where the piece
    // appeared.
    for (const Case& c : {Case{40, 60, true}, Case{45, 60, false}}) {
        Breaker b;
        const uint32_t before = b.ctx.seed;
        const SlotSpawn s = spawn_class325(b.ctx, kParent, {c.x, c.y, 7, 0});
        ASSERT_TRUE(s.taken);
        EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), 6u) << c.x;
        const float vx = pvar_f32(b.ctx.table, s.slot, 0), vy = pvar_f32(b.ctx.table, s.slot, 4);
        if (c.still) {
            EXPECT_EQ(vx, 0.0f);
            EXPECT_EQ(vy, 0.0f);
        } else {
            // Here dy is 0, so vx is the speed times the cosine of the turn. The turn is between
            // 0.349 and 1.047 radians to either side, at most 60 degrees, so the cosine stays near
            // one half or above and vx is positive for any seed.
            EXPECT_GT(vx, 0.0f) << "away from the hero";
        }
        EXPECT_GE(pvar_f32(b.ctx.table, s.slot, 8), 0.2f);
        EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 36), kParent + 1);
        EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 32), 200u);
    }
    Breaker full(0);
    const uint32_t before = full.ctx.seed;
    EXPECT_FALSE(spawn_class325(full.ctx, kParent, {1, 2, 3, 0}).taken);
    EXPECT_EQ(full.ctx.seed, before) << "a failed spawn draws nothing";
}

// Each piece against a replay of its draws: the words land at their
// offsets, in their order, with the arithmetic of the flight written out.
TEST(SpawnClass325, TheDrawsLandAtTheirOffsets) {
    for (uint32_t start : {1u, 99u, 12345u, 0xFFFFu, 0x7654321u, 0xDEADBEEFu}) {
        SCOPED_TRACE(start);
        Breaker b;
        b.ctx.seed = start;
        b.moby(kParent).rotation = point(0.5f, 0.25f, -1.25f, 3);
        // The seed is copied before the spawn and the copy is advanced by the replay. Comparing
        // the two at the end catches an extra or a missing draw even where the stored values
        // happen to agree.
        uint32_t seed = b.ctx.seed;
        const SlotSpawn s = spawn_class325(b.ctx, kParent, {45, 63, 9, 4});
        ASSERT_TRUE(s.taken);
        const float speed = f(ps2_rand_float(seed, w(0.075f), w(0.2f)));
        const float a = f(ps2_rand_signed(seed, w(0.34906584f), w(1.0471976f)));
        const float vz = f(ps2_rand_float(seed, w(0.2f), w(0.3f)));
        const std::array<float, 3> spin = spin_triple_model(seed);
        EXPECT_EQ(b.ctx.seed, seed);
        // The direction runs from the hero at (40, 60) to the spawn point at (45, 63), not to the
        // parent, so the offsets are 5 and 3.
        const std::array<float, 2> v = away_model(45 - 40, 63 - 60, speed, a);
        EXPECT_EQ(pvar_f32(b.ctx.table, s.slot, 0), v[0]);
        EXPECT_EQ(pvar_f32(b.ctx.table, s.slot, 4), v[1]);
        EXPECT_EQ(pvar_f32(b.ctx.table, s.slot, 8), vz);
        EXPECT_EQ(pvar_f32(b.ctx.table, s.slot, 12), 0.0f);
        expect_spin_triple(b, s.slot, 16, spin);
        const MobyRecord& m = b.moby(s.slot);
        EXPECT_EQ(m.position, point(45, 63, 9, 4));
        EXPECT_EQ(m.rotation.z, w(-1.25f)) << "the parent's heading";
        EXPECT_EQ(m.state, 0);
        expect_runs_alone(m);
    }
}

TEST(SpawnClass403, TheFlungPieceLandsItsDrawsAtTheirOffsets) {
    Breaker b;
    // The hero is moved so that the offset to the parent is 4 and 3, a length of 5. This piece
    // starts at the parent's own position, whose fourth lane is set to 5 to show that it is
    // carried over too.
    b.ctx.hero.position = point(46, 57, 7, 1);
    b.moby(kParent).position = point(50, 60, 7, 5);
    uint32_t seed = b.ctx.seed;
    ASSERT_EQ(spawn_class403(b.ctx, kParent, 3.0f, 4), 1u);
    const uint64_t piece = only_of_class(b, 403);
    const float speed = f(ps2_rand_float(seed, w(0.075f), w(0.2f)));
    const float a = f(ps2_rand_signed(seed, w(0.57595867f), w(1.3962634f)));
    // Both ends of this range are 0.2, so the value is fixed, but the draw still takes a step.
    // Leaving it out would shift the spin triple that follows by one random number.
    const float vz = f(ps2_rand_float(seed, w(0.2f), w(0.2f)));
    const std::array<float, 3> spin = spin_triple_model(seed);
    EXPECT_EQ(b.ctx.seed, seed);
    EXPECT_EQ(vz, 0.2f);
    const std::array<float, 2> v = away_model(50 - 46, 60 - 57, speed, a);
    // This class keeps its velocity at 48 and its spin at 32, where class 325 has them at 0 and
    // 16. The parent's reference and the word 200 come first here, at 0 and 4.
    EXPECT_EQ(pvar_f32(b.ctx.table, piece, 48), v[0]);
    EXPECT_EQ(pvar_f32(b.ctx.table, piece, 52), v[1]);
    EXPECT_EQ(pvar_f32(b.ctx.table, piece, 56), vz);
    EXPECT_EQ(pvar_f32(b.ctx.table, piece, 60), 0.0f);
    expect_spin_triple(b, piece, 32, spin);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, piece, 0), kParent + 1);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, piece, 4), 200u);
    const MobyRecord& m = b.moby(piece);
    EXPECT_EQ(m.state, 4) << "the mode byte";
    EXPECT_EQ(m.position, point(50, 60, 7, 5));
    expect_runs_alone(m);
    Breaker full(0);
    const uint32_t before = full.ctx.seed;
    EXPECT_EQ(spawn_class403(full.ctx, kParent, 3.0f, 4), 0u);
    EXPECT_EQ(full.ctx.seed, before);
}

TEST(SpawnClass403, ThePathPieceDrawsNothing) {
    struct Case {
        int32_t path;
        uint8_t mode;
        uint32_t steps;
    };
    // In mode 0 nothing is drawn, whether the parent names no path (-1) or one the level does not
    // have (5, with no rails set); the piece is still spawned. Mode 1 takes the flung piece's six
    // draws even though the path is -1 as well.
    for (const Case& c : {Case{-1, 0, 0}, Case{5, 0, 0}, Case{-1, 1, 6}}) {
        Breaker b;
        pvar_write_u32(b.ctx.table, kParent, 96, static_cast<uint32_t>(c.path));
        const uint32_t before = b.ctx.seed;
        EXPECT_EQ(spawn_class403(b.ctx, kParent, 3.0f, c.mode), 1u);
        EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), c.steps) << c.path << " " << int(c.mode);
    }
    Breaker b;
    debris_rails(b, {{point(50, 50, 7, 10), point(50, 70, 7, 0)}});
    b.game().path_table = {{point(0, 0, 0, 10), point(0, 5, 0, 0)}};  // a level path of that index is not the rail
    pvar_write_u32(b.ctx.table, kParent, 96, 0);
    spawn_class403(b.ctx, kParent, 3.0f, 0);
    uint64_t piece = 0;
    for (uint64_t r = 0; r < b.ctx.table.size(); ++r)
        if (b.moby(r).class_id == 403 && b.moby(r).state < 128) piece = r;
    ASSERT_NE(piece, 0u);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, piece, 16), 0u);
    EXPECT_NEAR(pvar_f32(b.ctx.table, piece, 20), 10.0f, 1e-4f) << "the parent stands 10 along the first segment";
    // The factor is 1/60, so the given 3 is stored as 0.05: a speed per second turned into one per
    // tick.
    EXPECT_FLOAT_EQ(pvar_f32(b.ctx.table, piece, 8), 3.0f * 0.016666668f);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, piece, 4), 90u);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, piece, 12), 0u) << "the path index";

    // The parent 30 along the second segment (the fourth words hold the
    // segments' lengths), farther than the search's reach from the first:
    // segment 1 and the distance along it.
    Breaker second;
    // The first segment covers y 0 to 30 and the second y 30 to 90. The parent stands at y 60, so
    // the expected distance of 30 is counted from the start of segment 1, not from the start of
    // the rail.
    debris_rails(second, {{point(50, 0, 7, 30), point(50, 30, 7, 60), point(50, 90, 7, 0)}});
    pvar_write_u32(second.ctx.table, kParent, 96, 0);
    spawn_class403(second.ctx, kParent, 3.0f, 0);
    const uint64_t along = only_of_class(second, 403);
    EXPECT_EQ(pvar_read_u32(second.ctx.table, along, 16), 1u) << "the segment";
    EXPECT_NEAR(pvar_f32(second.ctx.table, along, 20), 30.0f, 1e-4f);
}

TEST(SpawnDebrisSpin, FiveDrawsAndTheLifeInTicks) {
    Breaker b;
    DebrisSpin piece;
    piece.scale = 2.0f;
    piece.gravity = 1.0f;
    piece.spin = 1.0f;
    piece.life_seconds = 0.5f;
    piece.position = {1, 2, 3, 0};
    piece.velocity = {0.1f, 0.2f, 0.3f, 0};
    piece.class_id = 700;
    piece.value = 11;
    piece.extra = 12;
    const uint32_t before = b.ctx.seed;
    const SlotSpawn s = spawn_debris_spin(b.ctx, piece);
    ASSERT_TRUE(s.taken);
    EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), 5u);
    // A life of 0.5 seconds at 60 ticks a second is 30 ticks. The replay test below has 2 seconds
    // and expects 120.
    EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 28), 30u);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 16), 11u);
    EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 40), 11u) << "the value lands twice";
    EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 32), 12u);
    // 0.0002777778 is 1/3600, which turns an acceleration per second squared into one per tick
    // squared: 9.8 becomes about 0.00272. The brackets keep the order of the two products, as the
    // comparison is exact.
    EXPECT_EQ(pvar_f32(b.ctx.table, s.slot, 36), (1.0f * 9.8f) * 0.0002777778f);
    const float spin = pvar_f32(b.ctx.table, s.slot, 24);
    // The sign is random, so the range of 1.5 to 6 degrees is checked on the absolute value. It
    // applies directly because the spin factor is 1 here.
    EXPECT_GE(std::abs(spin), 0.026179941f);
    EXPECT_LT(std::abs(spin), 0.104719765f);
}

// The spinning piece against a replay of its five draws, for several seeds
// (either sign of the spin) and a spin factor that is not 1.
TEST(SpawnDebrisSpin, TheDrawsAndTheWordsAgainstAReplay) {
    for (uint32_t start : {1u, 2u, 77u, 4096u, 0xBEEFu, 123456789u}) {
        SCOPED_TRACE(start);
        Breaker b;
        b.ctx.seed = start;
        b.ctx.hero_found = true;
        b.ctx.hero_slot = 0;
        b.moby(0).render_word = 0xA1;
        b.moby(0).colour = {11, 12, 13, 14};
        DebrisSpin piece;
        piece.scale = 1.5f;
        piece.gravity = 2.0f;
        piece.spin = 3.0f;
        piece.life_seconds = 2.0f;
        piece.position = {4, 5, 6, 7};
        piece.velocity = {0.5f, -0.25f, 0.125f, 9};
        piece.class_id = 701;
        // A negative value shows that the word is stored by its bits: it is read back as
        // uint32_t(-3) at both 16 and 40.
        piece.value = -3;
        piece.extra = 40;
        const SlotSpawn s = spawn_debris_spin(b.ctx, piece);
        ASSERT_TRUE(s.taken);
        uint32_t seed = start;
        float angles[3];
        for (float& a : angles) a = f(ps2_rand_float(seed, w(-3.1415927f), w(3.1415927f)));
        float spin = f(ps2_rand_float(seed, w(0.026179941f), w(0.104719765f)));
        // The sign costs a draw of its own, taken from the lowest bit of the raw result. The step
        // is made whether or not the spin is negated, which keeps the total at five.
        if (rand_next(seed) & 1) spin = -spin;
        EXPECT_EQ(b.ctx.seed, seed);
        const MobyRecord& m = b.moby(s.slot);
        EXPECT_EQ(m.rotation, point(angles[0], angles[1], angles[2], 0.0f));
        EXPECT_EQ(m.position, point(4, 5, 6, 7));
        EXPECT_EQ(m.scale, w(1.5f * 0.25f)) << "the factor times the piece's own scale";
        expect_runs_alone(m);
        EXPECT_EQ(m.render_word, 0xA1u);
        EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{11, 12, 13, 14}));
        EXPECT_EQ(m.pvars.size(), 128u);
        EXPECT_EQ(pvar_vec(b.ctx.table, s.slot, 0), (Vec4{0.5f, -0.25f, 0.125f, 9}));
        EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 16), uint32_t(-3));
        // The word at 20 holds the bare factor 1.5, while the moby's scale is the product with the
        // template's 0.25, which is 0.375.
        EXPECT_EQ(pvar_f32(b.ctx.table, s.slot, 20), 1.5f);
        EXPECT_EQ(pvar_f32(b.ctx.table, s.slot, 24), 3.0f * spin);
        EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 28), 120u);
        EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 32), 40u);
        EXPECT_EQ(pvar_f32(b.ctx.table, s.slot, 36), (2.0f * 9.8f) * 0.0002777778f);
        EXPECT_EQ(pvar_read_u32(b.ctx.table, s.slot, 40), uint32_t(-3));
    }
    Breaker full(0);
    const uint32_t before = full.ctx.seed;
    EXPECT_FALSE(spawn_debris_spin(full.ctx, DebrisSpin{.class_id = 701}).taken);
    EXPECT_EQ(full.ctx.seed, before) << "a failed spawn draws nothing";
}

TEST(SpawnDebrisSet, FixedClassesThenRandomOnesAtTheDebrisPoints) {
    struct Case {
        int16_t first;
        int32_t count, choices, pieces;
        uint64_t free_slots;
        size_t fixed, random;  // pieces spawned
        bool table_asked;
        uint32_t points;  // debris points drawn for
    };
    // A first class of 0 stops everything, fixed and random pieces alike. Nine pieces asked for
    // with three debris points give three. With 3 free slots the two fixed pieces leave room for
    // one random piece, yet both points are still drawn for: 4 x 2 + 8 x 3 = 32 steps.
    const Case cases[] = {
        {0, 3, 2, 2, 8, 0, 0, false, 0},  {20, 3, 0, 2, 8, 3, 0, false, 0}, {20, 2, 3, 2, 8, 2, 2, true, 2},
        {20, 1, 3, 9, 8, 1, 3, true, 3},  {20, 2, 3, 2, 0, 0, 0, true, 2},  // no free slot: no spread draws
        {20, 2, 3, 2, 3, 2, 1, true, 2},
        {20, 2, 3, -1, 8, 2, 0, true, 0},  // no pieces asked: none, whatever the table holds
    };
    for (const Case& c : cases) {
        Breaker b(c.free_slots);
        b.creature.debris = {point(1, 1, 1), point(2, 2, 2), point(3, 3, 3)};
        const uint32_t before = b.ctx.seed;
        spawn_debris_set(b.ctx, kParent, c.first, c.count, 100, c.choices, c.pieces, false);
        bool asked = false;
        // The log entry carries more than the name, so it is matched by its beginning. The table
        // must be left alone when there is nothing to choose from, that is with a first class of 0
        // or with no choices.
        for (const std::string& call : b.log().calls())
            if (call.rfind("breakable_debris_for_class", 0) == 0) asked = true;
        const std::vector<uint16_t> classes = spawned_classes(b);
        ASSERT_EQ(classes.size(), c.fixed + c.random) << c.first << " " << c.choices << " " << c.pieces;
        for (size_t k = 0; k < c.fixed; ++k) EXPECT_EQ(classes[k], 20 + k);
        for (size_t k = c.fixed; k < classes.size(); ++k) {
            // The random classes run from 100 up to, but not including, 100 plus the choices: with
            // three choices they are 100, 101 and 102.
            EXPECT_GE(classes[k], 100);
            EXPECT_LT(classes[k], 100 + c.choices);
        }
        EXPECT_EQ(asked, c.table_asked);
        EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), 4 * c.points + 8 * (c.fixed + c.random))
            << "four draws a debris point, eight a defaulted spread piece";
    }
}

// The alternate mode reaches every piece; the random pieces stand on the
// debris points, their classes picked by the fourth draw of each point
// (each defaulted spread piece takes eight draws of its own after it).
TEST(SpawnDebrisSet, TheAlternateModeAndTheRandomClassesAgainstAReplay) {
    for (uint32_t start : {1u, 2024u, 0xABCDEFu}) {
        SCOPED_TRACE(start);
        Breaker b;
        b.ctx.seed = start;
        b.moby(kParent).position = point(9, 8, 7, 1);
        b.creature.debris = {point(1, 1, 1, 1), point(2, 2, 2, 1), point(3, 3, 3, 1)};
        spawn_debris_set(b.ctx, kParent, 20, 1, 100, 5, 3, true);
        // The one fixed piece is spawned first and takes eight steps of its own, so the replay
        // skips them before the first debris point.
        uint32_t seed = rand_steps(start, 8);
        std::vector<uint16_t> want = {20};
        for (int k = 0; k < 3; ++k) {
            // The three angles are not compared, but they must be drawn to bring the seed to the
            // fourth draw, which picks the class. A field of 17, for example, gives 17 % 5 = 2 and
            // class 102.
            for (int a = 0; a < 3; ++a) ps2_rand_angle(seed);
            want.push_back(uint16_t(100 + rand_field15(rand_next(seed)) % 5));
            seed = rand_steps(seed, 8);
        }
        EXPECT_EQ(b.ctx.seed, seed);
        EXPECT_EQ(spawned_classes(b), want);
        uint64_t k = 0;
        for (uint64_t r = b.ctx.table.first_dynamic; r < b.ctx.table.size(); ++r) {
            if (b.moby(r).state >= 128) continue;
            EXPECT_EQ(pvar_read_u32(b.ctx.table, r, 52), 2u) << "the alternate mode, piece " << k;
            // The fixed piece comes first and stands on the parent; the random piece number k
            // stands on debris point k - 1, so the points are used in their given order.
            EXPECT_EQ(b.moby(r).position, k == 0 ? point(9, 8, 7, 1) : b.creature.debris[k - 1]) << k;
            ++k;
        }
    }
}

TEST(SpawnWreckGlow, TheDrawsLandAtTheirOffsets) {
    struct Case {
        std::array<float, 4> direction;
    };
    // A unit direction, one with every lane, and none at all; over several
    // seeds, so that each draw's range is tried at several points.
    for (const Case& c : {Case{{0, 1, 0, 2}}, Case{{3, 4, 12, -1}}, Case{{0, 0, 0, 5}}}) {
        for (uint32_t start : {1u, 99u, 12345u, 0xFFFFu, 0x7654321u}) {
            SCOPED_TRACE(testing::Message() << c.direction[2] << " seed " << start);
            Breaker b;
            b.ctx.seed = start;
            b.moby(kParent).scale = w(0.5f);
            b.moby(kParent).rotation = point(0.5f, 1, 1.5f, 2);
            uint32_t seed = b.ctx.seed;
            ASSERT_EQ(spawn_wreck_glow(b.ctx, 4.0f, kParent, c.direction), 1u);
            const uint64_t glow = only_of_class(b, 1510);
            const float speed = f(ps2_rand_float(seed, w(0.8f), w(1.2f)));
            const std::array<float, 3> spin = spin_triple_model(seed);
            EXPECT_EQ(b.ctx.seed, seed);
            const std::array<float, 4>& d = c.direction;
            const float sq = (d[0] * d[0] + d[1] * d[1]) + d[2] * d[2];
            for (uint64_t i = 0; i < 3; ++i) {
                // A direction of length zero gives zero speeds instead of NaN, although the speed
                // has been drawn already. The comparison allows a few units in the last place,
                // since the model uses the host's square root.
                const float want = sq == 0.0f ? 0.0f : d[i] * (speed / std::sqrt(sq));
                EXPECT_FLOAT_EQ(pvar_f32(b.ctx.table, glow, 4 * i), want) << i;
            }
            EXPECT_EQ(pvar_f32(b.ctx.table, glow, 12), d[3]);
            expect_spin_triple(b, glow, 16, spin);
            EXPECT_EQ(pvar_read_u32(b.ctx.table, glow, 32), 200u);
            const MobyRecord& m = b.moby(glow);
            EXPECT_EQ(m.scale, w(4.0f * 0.5f)) << "the factor times the piece's own scale";
            EXPECT_EQ(m.rotation, point(0.5f, 1, 1.5f, 2));
            EXPECT_EQ(m.state, 0);
            expect_runs_alone(m);
        }
    }
    Breaker full(0);
    const uint32_t before = full.ctx.seed;
    EXPECT_EQ(spawn_wreck_glow(full.ctx, 4.0f, kParent, {1, 0, 0, 0}), 0u);
    EXPECT_EQ(full.ctx.seed, before) << "a failed spawn draws nothing";
}

TEST(SpawnWreckGlow, FlungAlongTheDirectionAtARandomSpeed) {
    for (const std::array<float, 4>& d : {std::array<float, 4>{3, 4, 0, 7}, std::array<float, 4>{0, 0, 0, 7}}) {
        Breaker b;
        b.moby(kParent).scale = w(0.5f);
        const uint32_t before = b.ctx.seed;
        ASSERT_EQ(spawn_wreck_glow(b.ctx, 4.0f, kParent, d), 1u);
        EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), 4u) << "the speed and the spin triple";
        uint64_t glow = 0;
        for (uint64_t r = 0; r < b.ctx.table.size(); ++r)
            if (b.moby(r).class_id == 1510 && b.moby(r).state < 128) glow = r;
        ASSERT_NE(glow, 0u);
        const Vec4 v = pvar_vec(b.ctx.table, glow, 0);
        const float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // Only the zero direction has a first lane of 0, so this lane tells the two cases apart.
        // For the other, 3 to 4 must survive the scaling as a ratio of 0.75, and the length must
        // be the drawn speed.
        if (d[0] == 0.0f) {
            EXPECT_EQ(speed, 0.0f);
        } else {
            EXPECT_GE(speed, 0.8f - 1e-6f);
            EXPECT_LT(speed, 1.2f);
            EXPECT_FLOAT_EQ(v[0] / v[1], 0.75f);
        }
        EXPECT_EQ(v[3], 7.0f) << "the fourth word unchanged";
        EXPECT_EQ(b.moby(glow).pvars.size(), 128u) << "already past 88 bytes";
        EXPECT_EQ(pvar_read_u32(b.ctx.table, glow, 36), kParent + 1);
    }
}

TEST(SpawnWreckPieces, ThePackedClassesInOrderAlongTheFacing) {
    Breaker b;
    // The first matrix word set to 1 points the parent's facing along x. That is why the pieces
    // are expected to move by 0.095 in x and by exactly 0 in y.
    b.moby(kParent).matrix[0] = w(1.0f);
    const uint32_t before = b.ctx.seed;
    // The classes are packed 16 bits each and read from the low end: 1, then 2, then 3. The top 16
    // bits are 0 and give no fourth piece. The returned slot belongs to the last piece.
    const SlotSpawn last = spawn_wreck_pieces(b.ctx, kParent, 0x0003'0002'0001ull);
    EXPECT_EQ(spawned_classes(b), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_TRUE(last.taken);
    ASSERT_LT(last.slot, b.ctx.table.size());
    EXPECT_EQ(b.moby(last.slot).class_id, 3);
    // The loop takes every slot up to the last piece as one of the pieces, which holds because the
    // rig starts with no other dynamic mobys.
    for (uint64_t r = b.ctx.table.first_dynamic; r <= last.slot; ++r) {
        const Vec4 v = pvar_vec(b.ctx.table, r, 0);
        EXPECT_FLOAT_EQ(v[0], 0.095f) << r;
        EXPECT_EQ(v[1], 0.0f) << r;
        EXPECT_FLOAT_EQ(v[2], 0.08f) << r;
        EXPECT_EQ(pvar_read_u32(b.ctx.table, r, 48), 90u) << "the given life";
        EXPECT_EQ(pvar_read_u32(b.ctx.table, r, 52), 0u) << "mode 0";
    }
    // Three pieces at four draws make 12. The debris set's pieces take eight each because there
    // the life and the velocity are left to be drawn as well.
    EXPECT_EQ(test::lcg_steps(before, b.ctx.seed), 12u) << "with life and velocity given: gravity and spin, four a piece";
    Breaker full(0);
    EXPECT_FALSE(spawn_wreck_pieces(full.ctx, kParent, 0x0003'0002'0001ull).taken);
}

}  // namespace
}  // namespace qz::game
