// Level 18's shatter pieces: the short block, the first run (a done group,
// the marked word), the hit that breaks the whole group (and the hits that
// do not), class 892's burst in place, the others' throw away from the hero
// and their flight to the burst, and a group broken by one hit in a
// headless run, pinned.
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/shatter_piece.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace sp = shatter_piece_pvar;

constexpr uint8_t kGroup = 5;

// The hero at (1, 1, 0); pieces in rows 1 to 4, group 5 (rows 1 to 3) and
// group 6 (row 4), 40 free slots for the shells.
struct ShatterRig {
    // Row 0 is left as it is: the pieces take rows 1 to 4, and the tests use those row numbers as
    // slots.
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 40);
    uint64_t frame = 1;
    ShatterRig() {
        level.with_providers = false;
        // Eight entries give indices 0 to 7, so groups 5 and 6 exist before they are filled.
        level.game.groups.groups.resize(8);
        level.game.groups.groups[kGroup] = std::vector<uint16_t>{1, 2, 3};
        level.game.groups.groups[kGroup + 1] = std::vector<uint16_t>{4};
        for (uint64_t s = 1; s <= 4; ++s) {
            MobyRecord& m = level.table.records[s];
            m.class_id = 885;
            m.state = 0;
            // The row's group number and the member lists above must agree, since a hit on one
            // piece reaches the others through its group.
            m.group = s == 4 ? kGroup + 1 : kGroup;
            m.respawn_group = 255;
            m.kept_in_grid = 1;
            // Row 1 lands at (11, 20, 30). The burst, throw and flight tests below work out their
            // expected numbers from that x and z.
            m.position = {f(10.0f + float(s)), f(20.0f), f(30.0f), f(0.0f)};
            m.pvars.assign(sp::kBlock, 0);
        }
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    // Each call takes a new frame number, so ticking two pieces through here puts them on
    // different frames.
    void tick(uint64_t s) {
        ServicesContext ctx = level.context(frame++);
        shatter_piece_update(ctx, s);
    }
    // The defaults make a hit that breaks a group: bit 0x80000 set and source kind 1. It only
    // waits in the damage table until the piece's next update takes it.
    void hit(uint64_t s, int32_t kind = 0x80000, uint64_t source_kind = 1) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.hit_kind = kind;
        h.strength = f(1.0f);
        damage_submit(level.table, level.game.damage_table, s, h);
    }
    // States from 253 up count as gone. A dormant piece at 200 does not.
    bool removed(uint64_t s) const { return level.table.records[s].state >= 253; }
};

// States 0 to 3 are the ones the pieces go through and 9 is outside them, so the length check has
// to come before any choice by state.
TEST(ShatterPiece, AShortBlockFreezesThePieceInEveryState) {
    for (uint8_t state : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{9}}) {
        ShatterRig r;
        r.m(1).pvars.resize(sp::kBlock - 1);
        r.m(1).state = state;
        r.hit(1);
        // Copied after the hit is submitted, so the comparison also shows that the waiting damage
        // slot is not freed.
        const MobyRecord before = r.m(1);
        const uint32_t seed = r.level.seed;
        r.tick(1);
        EXPECT_EQ(r.m(1), before) << int(state);
        EXPECT_EQ(r.level.seed, seed) << int(state);
    }
}

TEST(ShatterPiece, TheFirstRunWaitsMarksItsWordOrLeavesWithItsDoneGroup) {
    struct Case {
        const char* what;
        uint32_t mark;
        uint8_t respawn_group;
        bool done;
        bool removed;
        bool marked;
    };
    // The mark is an offset into the piece's own block, where a 3 is written as a four-byte word.
    // Offset 28 ends at 32 and fits; 30 would end at 34 and is left alone. The last two cases
    // differ only in the request that reports group 2 done, and a piece of a done group leaves
    // before it marks anything.
    const Case cases[] = {
        {"no group, word 20 marked", 20, 255, false, false, true},
        {"word 28, the block's last", 28, 255, false, false, true},
        {"word 30 runs past the block: left", 30, 255, false, false, false},
        {"no mark", 0, 255, false, false, false},
        {"a group still standing", 20, 2, false, false, true},
        {"a done group: gone at once", 20, 2, true, true, false},
    };
    for (const Case& c : cases) {
        ShatterRig r;
        LevelGroupRecords groups;
        groups.level = r.level.game.current_level;
        r.m(1).respawn_group = c.respawn_group;
        pvar_write_u32(r.level.table, 1, sp::kMarkOffset, c.mark);
        if (c.done) r.level.game.flow_requests.push_back({.kind = 2, .value = c.respawn_group});
        // The context is built by hand because the group records have to be attached to it, which
        // tick() does not do.
        ServicesContext ctx = r.level.context(1);
        ctx.level_groups = &groups;
        shatter_piece_update(ctx, 1);
        EXPECT_EQ(r.removed(1), c.removed) << c.what;
        if (!c.removed) {
            EXPECT_EQ(r.m(1).state, 1) << c.what;
        }
        // The bounds come before the read, so a mark of 0 or one past the block is never read.
        const bool marked = c.mark != 0 && c.mark + 4 <= sp::kBlock && pvar_read_u32(r.level.table, 1, c.mark) == 3;
        EXPECT_EQ(marked, c.marked) << c.what;
    }
}

TEST(ShatterPiece, AHitWithBit80000BreaksEveryLivePieceOfTheGroup) {
    struct Case {
        const char* what;
        int32_t kind;
        uint64_t source_kind;
        bool breaks;
    };
    // 0x890001 is 0x800000 + 0x80000 + 0x10000 + 1, so it holds the bit among others, while
    // 0x10000 alone lacks it. The last case has the right bit but source kind 2, so the bit is not
    // enough by itself.
    const Case cases[] = {
        {"bit 0x80000", 0x80000, 1, true},
        {"among others", 0x890001, 1, true},
        {"without it: dropped", 0x10000, 1, false},
        {"kind 2: the group stands", 0x80000, 2, false},
    };
    for (const Case& c : cases) {
        ShatterRig r;
        // State 1 is the waiting state after the first run, the one in which a piece looks at its
        // hits.
        for (uint64_t s = 1; s <= 4; ++s) r.m(s).state = 1;
        r.m(3).state = 200;  // a dormant member
        r.hit(2, c.kind, c.source_kind);
        // Only row 2 is updated, so a change in row 1 can come only from row 2 breaking the group.
        // Breaking just sets state 2; the burst or the throw follows on each piece's own next
        // update.
        r.tick(2);
        EXPECT_EQ(r.m(2).damage_slot, 255) << c.what << ": the slot is freed in every case";
        EXPECT_EQ(r.m(1).state, c.breaks ? 2 : 1) << c.what << ": a piece updated before, on the same tick";
        EXPECT_EQ(r.m(2).state, c.breaks ? 2 : 1) << c.what;
        EXPECT_EQ(r.m(3).state, 200) << c.what << ": only live pieces";
        EXPECT_EQ(r.m(4).state, 1) << c.what << ": another group";
        // One event for the whole group, from the piece that was hit, though two live pieces
        // broke.
        ASSERT_EQ(r.level.game.moby_events.size(), c.breaks ? 1u : 0u) << c.what;
        if (c.breaks) {
            EXPECT_EQ(r.level.game.moby_events[0].slot, 2u);
            EXPECT_EQ(r.level.game.moby_events[0].class_id_again, kShatterSoundClass);
        }
    }
    // Another moby's entry is left alone.
    ShatterRig o;
    o.m(1).state = 1;
    o.hit(4);
    // Row 1 now points at the entry made for row 4. The piece has to check whose entry it is
    // before it acts on it or frees it, so both its state and its slot stay as they were.
    o.m(1).damage_slot = o.m(4).damage_slot;
    o.tick(1);
    EXPECT_EQ(o.m(1).state, 1);
    EXPECT_NE(o.m(1).damage_slot, 255);
}

// The burst against its draws written out: ten rounds of two fire sprites
// (speed r / 60 and half of it, 1.5 up to 6 above the piece, fire colours
// by two indices, lives of 15..20 and 30..45, then 5..10 and 15..20
// frames), then ten embers (up to 6 above, a random direction of length up
// to 3 / 60, 30..45 frames).
TEST(ShatterPiece, Class892BurstsInPlaceWithTwoSetsOfTenRounds) {
    ShatterRig r;
    // The particle calls are read from the rig's recorder below, so this test turns on the
    // providers that the rig leaves off.
    r.level.with_providers = true;
    r.m(1).class_id = kShatterBurstClass;
    r.m(1).state = 2;
    r.level.seed = 4242;
    r.tick(1);
    EXPECT_TRUE(r.removed(1));
    const auto& fired = r.level.rig->particles.type11;
    const auto& embers = r.level.rig->particles.type08;
    ASSERT_EQ(fired.size(), 20u) << "two fire sprites a round";
    ASSERT_EQ(embers.size(), 10u) << "one ember a round";
    // A second generator starts from the same seed and repeats each draw in order. One draw too
    // many, too few or out of place shifts all the later values and the final seed.
    uint32_t s = 4242;
    const auto rf = [&s](float a, float b) { return ps2_rand_float(s, f(a), f(b)).to_host(); };
    // Takes bits 16 to 30 of the draw and reduces them to 0..5, a column of the colour table.
    const auto index = [&s] { return ((rand_next(s) >> 16) & 0x7FFF) % 6; };
    const auto life = [&s](int32_t a, int32_t b) { return ps2_rand_range(s, a, b); };
    const auto fire = [](size_t row, uint32_t k) { return int32_t(kFireColours[row][k]); };
    for (size_t i = 0; i < 10; ++i) {
        const float speed = rf(8.0f, 10.0f);
        const float up = rf(0.0f, 6.0f);
        // Separate declarators are evaluated from left to right, so a is drawn before b. As
        // arguments of one call their order would not be fixed.
        const uint32_t a = index(), b = index();
        const int32_t la = life(15, 20), lb = life(30, 45), lc = life(5, 10), ld = life(15, 20);
        // Round i owns entries 2i and 2i + 1, so round 3 is checked against entries 6 and 7.
        const auto& first = fired[2 * i];
        const auto& second = fired[2 * i + 1];
        EXPECT_EQ(first.a.to_host(), 1500000.0f) << i;
        // The factor is 1/60 as a float. Speeds of 8 to 10 become about 0.133 to 0.167, and the
        // second sprite gets half of that. The check is exact, so the multiplications must keep
        // this order.
        EXPECT_EQ(first.b.to_host(), speed * 0.016666668f) << i;
        EXPECT_EQ(second.b.to_host(), speed * 0.016666668f * 0.5f) << i;
        EXPECT_EQ(first.position.z.to_host(), 30.0f + up) << i;
        EXPECT_EQ(first.position, second.position) << i;
        EXPECT_EQ(first.ints, (std::array<int32_t, 6>{fire(0, a), fire(1, b), la, lb, 0, 0})) << i;
        // The second sprite has fixed colours and takes only its two lives from the draws.
        EXPECT_EQ(second.ints, (std::array<int32_t, 6>{0x7FFFFFFF, 0x00FFFFFF, lc, ld, 0, 0})) << i;
    }
    // The embers are drawn after all ten fire rounds. Joining the two loops would mix their draws
    // and change both sets.
    for (size_t i = 0; i < 10; ++i) {
        const float z = rf(0.0f, 6.0f) + 30.0f;
        const float d1 = rf(-1.0f, 1.0f), d2 = rf(-1.0f, 1.0f), d3 = rf(-1.0f, 1.0f);
        // The length is drawn apart from the direction and is at most 3 / 60 = 0.05. Dividing by n
        // below turns the three direction draws into a unit vector first.
        const float len = rf(0.0f, 3.0f) / 60.0f;
        const uint32_t a = index(), b = index();
        const int32_t frames = life(30, 45);
        const auto& e = embers[i];
        EXPECT_EQ(e.size.to_host(), 500000.0f) << i;
        EXPECT_EQ(e.position.z.to_host(), z) << i;
        const float n = std::sqrt(d1 * d1 + d2 * d2 + d3 * d3);
        EXPECT_NEAR(e.velocity.x.to_host(), d1 * len / n, 1e-7f) << i;
        EXPECT_NEAR(e.velocity.z.to_host(), d3 * len / n, 1e-7f) << i;
        EXPECT_EQ(e.velocity.w.to_host(), 0.0f) << i;
        EXPECT_EQ(e.colour_a, kFireColours[0][a]) << i;
        EXPECT_EQ(e.colour_b, kFireColours[1][b]) << i;
        EXPECT_EQ(e.frames, frames) << i;
    }
    EXPECT_EQ(r.level.seed, s) << "every draw in its place";
}

// The throw, against the draws written out: E, two spins, the random
// vector of length E / 60, the push away from the hero.
TEST(ShatterPiece, TheOthersAreThrownAwayFromTheHeroSpinning) {
    struct Case {
        const char* what;
        float hx, hy;
    };
    // With the hero at x 1 and the same y, the push lies wholly along +x. With the hero at the
    // piece's own x and y there is no flat direction, and the push must come out as zero, not NaN.
    for (const Case c : {Case{"hero to the west", 1.0f, 20.0f}, Case{"hero below", 11.0f, 20.0f}}) {
        ShatterRig r;
        r.level.hero.position = {f(c.hx), f(c.hy), f(0.0f), f(1.0f)};
        // The piece is put straight into the broken state. Its class is still 885, so it is
        // thrown, not burst in place.
        r.m(1).state = 2;
        r.level.seed = 777;
        r.tick(1);
        uint32_t s = 777;
        // E is 10 to 15, so E / 60 is about 0.167 to 0.25. The same draw sets the length of the
        // random vector and the strength of the push.
        const float e = ps2_rand_float(s, f(10.0f), f(15.0f)).to_host();
        // Degrees a second turned into radians a tick: a draw of 90 gives 90 * 0.017453292 *
        // 0.016666668, about 0.026.
        const float spin = ps2_rand_signed(s, f(0.0f), f(90.0f)).to_host() * 0.017453292f * 0.016666668f;
        const float second = ps2_rand_signed(s, f(0.0f), f(90.0f)).to_host() * 0.017453292f * 0.016666668f;
        Ps2Vec n{};
        ps2_rand_direction(s, f(e / 60.0f), f(e / 60.0f), n);
        EXPECT_EQ(r.level.seed, s) << c.what;
        EXPECT_EQ(r.m(1).state, 3) << c.what;
        EXPECT_EQ(r.m(1).kept_in_grid, 0) << c.what;
        EXPECT_EQ(pvar_read_word(r.level.table, 1, sp::kSpin).to_host(), spin) << c.what;
        EXPECT_EQ(pvar_read_word(r.level.table, 1, sp::kSecondSpin).to_host(), second) << c.what;
        const Ps2Vec v = pvar_read_vec4(r.level.table, 1, sp::kVelocity);
        const float push = c.hx == 11.0f ? 0.0f : e / 60.0f;  // the piece at x 11, 10 east of the west hero
        EXPECT_NEAR(v.x.to_host(), push + n.x.to_host(), 1e-6f) << c.what;
        EXPECT_NEAR(v.y.to_host(), n.y.to_host(), 1e-6f) << c.what;
        EXPECT_EQ(v.z.to_host(), std::fabs(n.z.to_host())) << c.what << ": always upward";
        // The fourth word of the velocity is not a speed. It keeps the height the piece started
        // from, which the flight needs later to know when to burst.
        EXPECT_EQ(v.w.to_host(), 30.0f) << c.what << ": the start height";
    }
}

TEST(ShatterPiece, AFlyingPieceThatTouchesNothingBurstsSixteenBelowItsStart) {
    ShatterRig r;
    r.m(1).state = 3;
    // One spin of 0.05 takes x from 3.1 to 3.15, past pi, so it must come back as about -3.13. The
    // y angle starts near -pi and turns upwards, so it needs no wrap.
    r.m(1).rotation = {f(3.1f), f(-3.1f), f(0.0f), f(0.0f)};
    pvar_write_f32(r.level.table, 1, sp::kSpin, f(0.05f));
    // The 30 in the last word is the start height, so the burst is due once z drops below 14.
    pvar_write_vec4(r.level.table, 1, sp::kVelocity, {f(0.01f), f(0.0f), f(0.1f), f(30.0f)});
    // The flight written out: the fall grows by 1/180 a tick.
    float z = 30.0f, vz = 0.1f;
    int expected = 0;
    // The speed changes before the height does, so the first tick already moves by 0.1 - 1/180,
    // about 0.094. The other order would shift the whole path. Counted this way the piece passes
    // 14 on tick 96.
    do {
        vz -= 0.005555556f;
        z += vz;
        ++expected;
    } while (!(30.0f - 16.0f > z));
    int ticks = 0;
    // The limit ends the loop if the piece never bursts, and the tick count below then fails
    // instead of the test hanging.
    while (!r.removed(1) && ticks < 1000) {
        r.tick(1);
        ++ticks;
        if (ticks == 1) {
            EXPECT_LT(r.m(1).rotation.x.to_host(), 0.0f) << "3.15 wrapped past pi";
            EXPECT_GT(r.m(1).rotation.y.to_host(), -3.1f);
        }
        if (!r.removed(1)) {
            // With this start speed the piece rises only about 0.85 before it falls, so 31 is
            // never reached.
            EXPECT_LE(r.m(1).position.z.to_host(), 31.0f);
        }
    }
    EXPECT_EQ(ticks, expected);
    // The sideways speed stays constant, and the tick that bursts the piece moves it too: 96 ticks
    // of 0.01 take x from 11 to about 11.96.
    EXPECT_NEAR(r.m(1).position.x.to_host(), 11.0f + 0.01f * float(expected), 1e-3f);
}

TEST(ShatterPiece, OtherStatesAreRemovedAtOnce) {
    ShatterRig r;
    r.m(1).state = 7;
    r.tick(1);
    EXPECT_TRUE(r.removed(1));
}

// The other tests call the routine directly. This one ties it to its registry row.
TEST(ShatterPiece, TheRegistryRowRunsThePieces) {
    EXPECT_EQ(test::only_row_routine("U553"), &shatter_piece_update);
}

// ---- Headless ----------------------------------------------------------------------

// Group 5 (a class-892 piece and two others) and group 6 (one piece), all
// updated every tick in row order; at tick 40 one hit on row 2 breaks group
// 5 while group 6 stands; at tick 300, the hero moved below it, a hit
// without bit 0x80000 leaves it, and one with the bit at 360 breaks it.
struct ShatterRun {
    ShatterRig rig;
    // Row 3 comes after row 2, the one that gets hit, so it is already in state 2 when its turn
    // comes on tick 40 and bursts then. Rows 1 and 2 are thrown on tick 41.
    ShatterRun() { rig.m(3).class_id = kShatterBurstClass; }
    void tick(uint64_t t) {
        // Hits go in before the updates below, so they are taken on the same tick.
        if (t == 40) rig.hit(2);
        if (t == 300) {
            // The hero gets the piece's exact position, so the later throw has no flat direction
            // to push along and only the random vector moves the piece sideways.
            rig.level.hero.position = rig.m(4).position;
            rig.hit(4, 0x10000);
        }
        if (t == 360) rig.hit(4);
        // One context serves all four pieces, so they share a frame number, unlike calls to the
        // rig's own tick().
        ServicesContext ctx = rig.level.context(rig.frame++);
        for (uint64_t s = 1; s <= 4; ++s)
            if (rig.m(s).state < 253) shatter_piece_update(ctx, s);
    }
};

// The seed is included because a changed number of random draws may not show in the pieces until
// much later.
void shatter_digest(Digest& d, const std::unique_ptr<ShatterRun>& r) {
    for (const MobyRecord& m : r->rig.level.table.records) d.add(m.state, m.position, m.rotation, m.pvars);
    d.add(r->rig.level.seed);
    for (const auto& [type, count] : r->rig.level.game.particle_types.counts) d.add(uint64_t{type}, count);
}

// These values stand for this exact set-up: the start seed, the hit ticks, the row order and the
// fields in the digest. A change to any of them calls for new values, even if the pieces behave as
// before.
const test::GoldenDigests kShatterGoldens[] = {
    {"ShatterPieces", 600, 0xaabacb91de57e48f,
     {0xb04f92daadd86c9d, 0x3d22a1af0544ac9f, 0xf23b94f0470e4509, 0x5bb613658344e17b, 0x5bb613658344e17b,
      0x5bb613658344e17b, 0x37f162e37b31a486, 0xd740e3d6b59d8d27, 0x241577bd83c06955, 0x5c649792710e16b3,
      0x5c649792710e16b3}},
};

// Two fresh runs are compared first, which catches state left over between runs. The pinned values
// then catch a change that is the same in each run.
TEST(ShatterPieceHeadless, AGroupBrokenByOneHitRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ShatterRun>(); };
    const auto tick = [](std::unique_ptr<ShatterRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, shatter_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, shatter_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kShatterGoldens, "ShatterPieces", digests));
    // The digests do not tell which pieces are gone, so a third run is played to its end and its
    // rows are read. The last group breaks at tick 360, and even a throw straight up at 0.25 falls
    // 16 below its start in about 133 ticks, so 600 leaves room.
    auto end = build();
    for (uint64_t t = 0; t < 600; ++t) end->tick(t);
    for (uint64_t s = 1; s <= 4; ++s) EXPECT_TRUE(end->rig.removed(s)) << s;
}

}  // namespace
}  // namespace qz::game
