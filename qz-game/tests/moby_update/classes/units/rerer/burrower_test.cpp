// The rerer burrower: the short block, the three ways it starts and the
// start's draws (and the empty wait range that stops the program), the alert
// request, the surplus cull and its wrapping counter, the pack that keeps a
// buried member down, the hit that wakes the whole pack, the strength marker
// on the knock-back, the target with and without the hero, the chase held at
// the territory's edge, the heights that remove it, the death throw and its
// scatter, the registry row and a headless run of a pack.
#include "qz-game/src/moby_update/classes/units/rerer/burrower.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace rbt_p = rerer_burrower_pvar;
namespace rbt_s = rerer_burrower_state;
namespace rbt_h = creature_host;

// Rows count from 1, as in the digest at the end, which starts its walk there. Packs are numbered
// upwards from kRbtA, so kRbtB is also the second member of a pack that starts at kRbtA.
constexpr uint64_t kRbtA = 1, kRbtB = 2;

// The rig holds ten rows; the largest pack built on it has seven. The hero starts at (150, 150),
// about 57 from a burrower at (110, 110) and so well outside even the widened sense range of 20:
// nothing reacts to him until a test moves him. The fixed seed makes each run draw the same
// numbers.
struct RererBurrowerRig : test::UnitArena {
    RererBurrowerRig() : UnitArena(10) {
        rerer_field();
        hero_at(150, 150, 30);
        ctx.seed = 0x6b2du;
    }
    // One tick of one unit: the update first, then its animation. The update may remove the row,
    // so it is looked up again before the animation is advanced. Tests that must see exactly what
    // the update left call rerer_burrower_update themselves instead.
    void step(uint64_t row) {
        rerer_burrower_update(ctx, row);
        if (!gone(row)) moby_anim_advance(ctx, row);
    }
    // The frame counter goes up once per tick, not once per row, and the rows run in the order
    // given. Rows left out stand still and keep their state and signal, which several tests use to
    // read what a neighbour has sent them. A row removed part way through is skipped from then on.
    void steps(std::initializer_list<uint64_t> rows, int n) {
        for (int i = 0; i < n; ++i) {
            ctx.frame += 1;
            for (uint64_t r : rows)
                if (!gone(r)) step(r);
        }
    }
    float f(uint64_t row, uint64_t at) { return rbt_h::pvar_f32(ctx.table, row, at); }
    void set_f(uint64_t row, uint64_t at, float v) { rbt_h::set_pvar_f32(ctx.table, row, at, v); }
    // The bits are written unchanged as a 32-bit word, so a count or a switch set here must not be
    // read back as a float, except to compare it with zero.
    void set_i(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v)); }
    uint8_t state(uint64_t row) { return moby(row).state; }
    // Group g of the rows, in order, and the end mark.
    void pack(uint8_t g, const std::vector<uint64_t>& rows) {
        // The list is indexed by the group number itself: group 3 in an empty list grows it to
        // four entries and fills the last. Membership is kept twice, in the list and in each
        // record's group field, and the two have to agree. An earlier list for the same group is
        // replaced.
        auto& groups = game().groups.groups;
        if (groups.size() <= g) groups.resize(size_t{g} + 1);
        std::vector<uint16_t> list;
        for (uint64_t row : rows) {
            list.push_back(static_cast<uint16_t>(row));
            moby(row).group = g;
        }
        list.push_back(0xffff);
        groups[g] = list;
    }
    uint64_t particles_of(uint8_t type) {
        // The counts are kept by particle type, and a type that has not been spawned has no entry,
        // hence the 0. They add up over the run, so a test that wants one event's particles takes
        // the difference of two readings.
        const auto& c = game().particle_types.counts;
        const auto it = c.find(type);
        return it == c.end() ? 0 : it->second;
    }
};

// The start chooses by three things in turn. A block one byte short of kSize leaves the unit in
// kStart, untouched. The buried case also carries a home with w = 1, which shows that being buried
// wins over the leap. Only the leaping unit keeps the home it was given, x = 120; the others take
// their spawn point, x = 110.
TEST(RererBurrower, AShortBlockIsLeftAloneAndTheStartPicksItsState) {
    struct Case {
        const char* name;
        uint64_t size;
        bool buried;
        float home_w;
        uint8_t state;
        bool home_is_spawn;
    };
    const Case cases[] = {
        {"short", rbt_p::kSize - 1, false, 0.0f, rbt_s::kStart, false},
        {"standing", rbt_p::kSize, false, 0.0f, rbt_s::kIdle, true},
        {"buried", rbt_p::kSize, true, 1.0f, rbt_s::kBuried, true},
        {"leaping home", rbt_p::kSize, false, 1.0f, rbt_s::kLeapStart, false},
    };
    for (const Case& c : cases) {
        RererBurrowerRig r;
        r.burrower(kRbtA, 110, 110, c.buried);
        // Each field gets a value the start has to change or keep: a height one above the floor at
        // 30, the 0x1000 flag that goes when it is buried or leaping, the 0x0010 flag that stays
        // throughout, and a spawn mark of 40 that the leaping start puts back to 0.
        r.moby(kRbtA).position.z = rbt_h::w(31.0f);
        r.moby(kRbtA).flags = 0x1000 | 0x0010;
        r.moby(kRbtA).kept_in_grid = 1;
        r.moby(kRbtA).spawn_mark = 40;
        pvar_write_vec4(r.ctx.table, kRbtA, rbt_p::kHome, rbt_h::point(120, 112, 30, c.home_w));
        // The block is cut to its length after the home has been written, so that write still
        // finds the block as the arena made it.
        r.moby(kRbtA).pvars.resize(c.size);
        r.step(kRbtA);
        EXPECT_EQ(r.state(kRbtA), c.state) << c.name;
        if (c.size < rbt_p::kSize) {
            EXPECT_EQ(rbt_h::f(r.moby(kRbtA).position.z), 31.0f) << c.name;
            continue;
        }
        EXPECT_EQ(rbt_h::f(r.moby(kRbtA).position.z), 30.0f) << c.name << ": put on the floor";
        EXPECT_EQ(r.f(kRbtA, rbt_p::kHealth), 2.0f) << c.name;
        const auto home = rbt_h::pvar_vec(r.ctx.table, kRbtA, rbt_p::kHome);
        EXPECT_EQ(home[0], c.home_is_spawn ? 110.0f : 120.0f) << c.name;
        // Bit 15 is left out of the comparison; the other fifteen have to match exactly.
        const uint16_t fl = r.moby(kRbtA).flags & 0x7fff;
        EXPECT_EQ(r.moby(kRbtA).anim.target_sequence, c.buried ? 12 : 0) << c.name;
        if (c.buried) {
            EXPECT_EQ(fl, 0x0010 | 0x41) << c.name << ": hidden, not collected";
            EXPECT_EQ(r.moby(kRbtA).kept_in_grid, 0) << c.name;
        } else if (c.home_w != 0.0f) {
            EXPECT_EQ(fl, 0x0010) << c.name;
            EXPECT_EQ(r.moby(kRbtA).spawn_mark, 0) << c.name;
            EXPECT_EQ(r.moby(kRbtA).kept_in_grid, 0) << c.name;
        } else {
            EXPECT_EQ(fl, 0x1000 | 0x0010) << c.name;
            EXPECT_EQ(r.moby(kRbtA).kept_in_grid, 1) << c.name;
        }
    }
}

// With the pack wait there are three draws: the emergence delay, the wander pause and the mirror.
// Without it there are two, and the delay stays 0. The order matters, as the mirror is decided by
// the last value drawn.
TEST(RererBurrower, TheStartDrawsItsWaitsAndMirrorsOnAnEvenSeed) {
    for (const bool wait : {false, true}) {
        for (const uint32_t seed : {0x6b2du, 0x6b2eu, 0x1234u}) {
            RererBurrowerRig r;
            r.burrower(kRbtA, 110, 110, false);
            r.set_i(kRbtA, rbt_p::kPackWait, wait ? 1 : 0);
            r.ctx.seed = seed;
            // The update is called without the animation advance, so the steps counted between the
            // two seeds are the update's alone.
            rerer_burrower_update(r.ctx, kRbtA);
            const uint32_t draws = wait ? 2 : 1;
            EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), draws + 1) << "the waits and the mirror's draw";
            const int16_t delay = rbt_h::pvar_i16(r.ctx.table, kRbtA, rbt_p::kEmergeDelay);
            if (wait) {
                EXPECT_GE(delay, 20);
                EXPECT_LE(delay, 170);
            } else {
                EXPECT_EQ(delay, 0);
            }
            const uint16_t pause = pvar_read_u16(r.ctx.table, kRbtA, rbt_p::kWanderPause);
            EXPECT_GE(pause, 120);
            EXPECT_LE(pause, 700);
            // The value of the mirror's own draw is worked out again from the starting seed: two
            // steps on without the pack wait, three with it. An even value, with its lowest bit 0,
            // sets the mirror flag.
            const uint32_t last = rand_steps(seed, static_cast<int>(draws) + 1);
            const bool mirrored = (r.moby(kRbtA).flags & moby_flag::kMirrorMiddleRow) != 0;
            EXPECT_EQ(mirrored, (last & 1u) == 0) << seed;
            const auto spawn = rbt_h::pvar_vec(r.ctx.table, kRbtA, rbt_p::kWander);
            EXPECT_EQ(spawn[0], 110.0f);
            EXPECT_EQ(spawn[1], 110.0f);
        }
    }
}

// The negative frame time factor leaves the emergence range empty. The standing unit has no pack
// wait, skips that draw and starts normally under the same factor; the buried one has it and runs
// into the division. EXPECT_DEATH runs the statement in a child process, so the program's end
// there does not end the test run.
TEST(RererBurrower, AnEmptyEmergenceRangeStopsTheStartAsTheConsoleDoes) {
    RererBurrowerRig plain;
    plain.burrower(kRbtA, 110, 110, false);
    plain.game().frame_time_factor = Ps2Float::from_host(-0.01f);
    rerer_burrower_update(plain.ctx, kRbtA);
    EXPECT_EQ(plain.state(kRbtA), rbt_s::kIdle) << "without the pack wait there is no emergence draw";
    RererBurrowerRig r;
    r.burrower(kRbtA, 110, 110, true);
    r.game().frame_time_factor = Ps2Float::from_host(-0.01f);
    EXPECT_DEATH(rerer_burrower_update(r.ctx, kRbtA), "rand_range: division by zero \\(break 7 on the PS2\\)");
}

// The request is used up on the tick that sees it, and sets a timer of 240. The standing unit
// counts down on that same tick, giving 239. After 238 more ticks it is at 1 and the range is
// still 20; one more brings 0 and the normal 12. The buried unit takes the timer but neither
// counts it nor widens its range.
TEST(RererBurrower, AnAlertRequestWidensTheSenseRangeForItsCountdown) {
    RererBurrowerRig r;
    r.burrower(kRbtA, 110, 110, false);
    r.burrower(kRbtB, 112, 104, true);
    // This first tick runs the start, so the request is made to units that are already idle or
    // buried.
    r.steps({kRbtA, kRbtB}, 1);
    for (uint64_t row : {kRbtA, kRbtB}) r.set_i(row, rbt_p::kAlertRequest, 1);
    r.steps({kRbtA, kRbtB}, 1);
    for (uint64_t row : {kRbtA, kRbtB}) EXPECT_EQ(r.f(row, rbt_p::kAlertRequest), 0.0f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRbtA, rbt_p::kAlertTimer), 239u);
    EXPECT_EQ(r.f(kRbtA, rbt_p::kRange), 20.0f);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRbtB, rbt_p::kAlertTimer), 240u) << "not counted while buried";
    EXPECT_EQ(r.f(kRbtB, rbt_p::kRange), 12.0f);
    r.steps({kRbtA}, 238);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRbtA, rbt_p::kAlertTimer), 1u);
    EXPECT_EQ(r.f(kRbtA, rbt_p::kRange), 20.0f);
    r.steps({kRbtA}, 1);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRbtA, rbt_p::kAlertTimer), 0u);
    EXPECT_EQ(r.f(kRbtA, rbt_p::kRange), 12.0f);
}

// The counter is a signed 16-bit number. From 32767 the first tick wraps it to -32768 and the
// second brings it to -32767. The test makes no pack for the unit, so it stays idle whatever the
// count.
TEST(RererBurrower, TheCullCounterWrapsPast32767) {
    RererBurrowerRig r;
    r.burrower(kRbtA, 110, 110, false);
    r.steps({kRbtA}, 1);
    pvar_write_u16(r.ctx.table, kRbtA, rbt_p::kCull, 1);
    pvar_write_u16(r.ctx.table, kRbtA, rbt_p::kCullTicks, 32767);
    r.steps({kRbtA}, 2);
    EXPECT_EQ(rbt_h::pvar_i16(r.ctx.table, kRbtA, rbt_p::kCullTicks), -32767);
    EXPECT_EQ(r.state(kRbtA), rbt_s::kIdle);
}

TEST(RererBurrower, TheCullDrawsOnlyPast900Ticks) {
    // The same tick with the counter one below and at the threshold: only
    // the second draws.
    std::array<uint32_t, 2> seeds{};
    // Each update adds one before the comparison, so 899 becomes 900, not yet past the threshold,
    // and 900 becomes 901, which draws. Both rigs are otherwise alike and start the tick from the
    // same seed, so the one step between their final seeds is the cull's draw.
    for (const int16_t before : {int16_t{899}, int16_t{900}}) {
        RererBurrowerRig r;
        for (uint64_t row = kRbtA; row < kRbtA + 4; ++row) r.burrower(row, 100 + 4.0f * static_cast<float>(row), 100, false);
        r.pack(3, {kRbtA, kRbtA + 1, kRbtA + 2, kRbtA + 3});
        // All four members run their start before the seed is fixed, so the start's draws stay out
        // of the count.
        for (uint64_t row = kRbtA; row < kRbtA + 4; ++row) rerer_burrower_update(r.ctx, row);
        pvar_write_u16(r.ctx.table, kRbtA, rbt_p::kCull, 1);
        pvar_write_u16(r.ctx.table, kRbtA, rbt_p::kCullTicks, static_cast<uint16_t>(before));
        r.ctx.seed = 0x3c71u;
        rerer_burrower_update(r.ctx, kRbtA);
        seeds[before == 900 ? 1 : 0] = r.ctx.seed;
    }
    EXPECT_EQ(test::lcg_steps(seeds[0], seeds[1]), 1u);
}

// Each case after the first changes a single condition: drawn, one member fewer, the cull switched
// off, no hero. The failing cases run the whole 1500 ticks, so a strike that comes late would
// still be caught.
TEST(RererBurrower, TheCullStrikesOnlyAHiddenMemberOfAPackOfFour) {
    struct Case {
        const char* name;
        uint64_t members;
        uint8_t visible;
        bool enabled;
        bool hero;
        bool struck;
    };
    const Case cases[] = {
        {"hidden in a pack of four", 4, 0, true, true, true},
        {"drawn", 4, 1, true, true, false},
        {"a pack of three", 3, 0, true, true, false},
        {"not enabled", 4, 0, false, true, false},
        {"no hero", 4, 0, true, false, false},
    };
    for (const Case& c : cases) {
        RererBurrowerRig r;
        std::vector<uint64_t> rows;
        for (uint64_t i = 0; i < c.members; ++i) {
            r.burrower(kRbtA + i, 100 + 4.0f * static_cast<float>(i), 100, false);
            rows.push_back(kRbtA + i);
        }
        r.pack(3, rows);
        r.steps({kRbtA}, 1);
        r.moby(kRbtA).always_active = c.visible;
        r.ctx.hero_found = c.hero;
        pvar_write_u16(r.ctx.table, kRbtA, rbt_p::kCull, c.enabled ? 1 : 0);
        pvar_write_u16(r.ctx.table, kRbtA, rbt_p::kCullTicks, 900);
        // The other members are set to idle by hand, without running their start, and are not
        // stepped afterwards. Nothing but the unit under test moves or draws.
        for (uint64_t row = kRbtA + 1; row < kRbtA + c.members; ++row) r.moby(row).state = rbt_s::kIdle;
        bool struck = false;
        int ticks = 0;
        // At 1 in 69 a tick, the odds of no strike in 1500 ticks are about 3 in 10 billion, and
        // the fixed seed makes the outcome the same each run. The count includes the tick that
        // strikes: a strike on the first tick would leave 1, which the check below rejects.
        for (int t = 0; t < 1500 && !struck; ++t, ++ticks) {
            r.steps({kRbtA}, 1);
            struck = r.state(kRbtA) == rbt_s::kHurt || r.state(kRbtA) == rbt_s::kDying;
        }
        EXPECT_EQ(struck, c.struck) << c.name;
        if (c.struck) {
            EXPECT_GT(ticks, 1) << c.name << ": a chance of 1 in 69 a tick";
        }
        if (!struck) continue;
        // The cull goes through the damage table, as a hit whose source is the hero's slot. The
        // unit then answers it as it would a hit from outside, which is why its pack is alerted as
        // well.
        bool by_hero = false;
        for (const DamageRecord& d : r.game().damage_table.records)
            by_hero = by_hero || (d.target == kRbtA && d.source == r.ctx.hero_slot && d.hit_kind == 0x10000);
        EXPECT_TRUE(by_hero) << c.name << ": the hero's hit on itself";
        EXPECT_NE(r.moby(kRbtA + 1).scene_state, 0) << c.name << ": the pack hears it";
    }
}

// The limit is six members out. With six standing, the buried one is the seventh and has to stay
// down though the hero is 4 away; with five it may come up. The 400 ticks are more than the
// longest emergence delay of 170.
TEST(RererBurrower, ABuriedMemberStaysDownWhileSixOfItsPackAreOut) {
    for (const uint64_t out : {6u, 5u}) {
        RererBurrowerRig r;
        std::vector<uint64_t> rows;
        for (uint64_t i = 0; i < out; ++i) {
            r.burrower(2 + i, 84 + 2.0f * static_cast<float>(i), 84, false);
            rows.push_back(2 + i);
        }
        r.burrower(kRbtA, 110, 110, true);
        rows.push_back(kRbtA);
        r.pack(5, rows);
        // Each member runs its start once, so that the standing ones count as out. After that only
        // the buried one is stepped, and the number out cannot change under it.
        for (uint64_t row : rows) rerer_burrower_update(r.ctx, row);
        r.hero_at(114, 110, 30);
        bool erupted = false;
        for (int t = 0; t < 400 && !erupted; ++t) {
            r.steps({kRbtA}, 1);
            erupted = r.state(kRbtA) != rbt_s::kBuried;
        }
        // With five out the loop ends on the very tick the buried one erupts, and the word still
        // reads 5: the count is taken without the one coming up.
        EXPECT_EQ(r.game().console_globals.at(kRererBurrowerOutWord), out) << "the pack's members out";
        EXPECT_EQ(erupted, out < 6) << out << " out";
    }
}

TEST(RererBurrower, AHitOnOneMemberWakesThePackAndTheBuriedErupt) {
    // A hurt member alerts its pack again on the same tick (1 over the hit's
    // 7): the buried wait out their emergence delays. A lethal hit leaves the
    // 7, and the buried erupt at once.
    struct Case {
        const char* name;
        float strength;
        uint8_t state, signal;
        bool at_once;
    };
    const Case cases[] = {
        {"hurt", 0.5f, rbt_s::kHurt, rerer_burrower_signal::kAlert, false},
        {"lethal", 40.0f, rbt_s::kDying, rerer_burrower_signal::kHit, true},
    };
    for (const Case& c : cases) {
        RererBurrowerRig r;
        r.burrower_pack(kRbtA, 4);
        for (uint64_t row = kRbtA; row < kRbtA + 6; ++row) rerer_burrower_update(r.ctx, row);
        r.hit(kRbtA, c.strength, false);
        // Only the member that was hit is stepped. The others have not yet run, so their signals
        // still stand as they were sent and can be read below.
        r.steps({kRbtA}, 1);
        EXPECT_EQ(r.state(kRbtA), c.state) << c.name;
        for (uint64_t row = kRbtA + 1; row < kRbtA + 6; ++row)
            EXPECT_EQ(r.moby(row).scene_state, c.signal) << c.name << " " << row;
        // The pack's first four rows stand and the last two are buried, so this is the first of
        // the buried pair.
        const uint64_t buried = kRbtA + 4;
        ASSERT_EQ(r.state(buried), rbt_s::kBuried) << c.name;
        const int16_t delay = rbt_h::pvar_i16(r.ctx.table, buried, rbt_p::kEmergeDelay);
        const uint64_t clods = r.particles_of(2);
        r.steps({buried}, 1);
        EXPECT_EQ(r.state(buried) == rbt_s::kErupt, c.at_once) << c.name;
        if (!c.at_once) {
            EXPECT_EQ(rbt_h::pvar_i16(r.ctx.table, buried, rbt_p::kEmergeDelay), delay - 1) << c.name;
            // A delay of 20 shows the count: the tick above leaves 19, these 18 leave 1 with the
            // unit still buried, and the next one erupts. The start draws at least 20, so the
            // number of ticks here stays positive.
            r.steps({buried}, delay - 2);
            EXPECT_EQ(r.state(buried), rbt_s::kBuried) << c.name << ": the delay's last tick";
            r.steps({buried}, 1);
            EXPECT_EQ(r.state(buried), rbt_s::kErupt) << c.name;
        }
        EXPECT_EQ(r.particles_of(2) - clods, 27u) << c.name << ": the clods of the eruption";
        EXPECT_NE(r.moby(buried).flags & 0x1000, 0) << c.name;
        EXPECT_EQ(r.moby(buried).flags & 0x41, 0x41) << c.name << ": still hidden on the tick it erupts";
        EXPECT_EQ(r.moby(buried).anim.target_sequence, 7) << c.name;
        // Erupting, the hidden bits go; once the eruption's sequence ends it chases.
        r.steps({buried}, 1);
        EXPECT_EQ(r.moby(buried).flags & 0x41, 0) << c.name;
        r.steps({buried}, 20);
        EXPECT_EQ(r.state(buried), rbt_s::kErupt) << c.name << ": until its sequence ends";
        r.steps({buried}, 40);
        EXPECT_NE(r.state(buried), rbt_s::kErupt) << c.name;
    }
}

// The total is 27 clods times 12 draws, 324 in all. It has to be exact, so a draw added anywhere
// in that tick, even outside the clods, fails the test.
TEST(RererBurrower, TheEruptionDrawsElevenTimesAClodBesidesTheSpawnsOwn) {
    RererBurrowerRig r;
    r.burrower(kRbtA, 110, 110, true);
    r.set_i(kRbtA, rbt_p::kPackWait, 0);
    r.steps({kRbtA}, 1);
    r.moby(kRbtA).scene_state = rerer_burrower_signal::kHit;
    // The seed is read after the start has run, so the wander pause and the mirror are not
    // counted.
    const uint32_t before = r.ctx.seed;
    r.steps({kRbtA}, 1);
    ASSERT_EQ(r.state(kRbtA), rbt_s::kErupt);
    // No particle system: each spawn stands for its own single draw.
    EXPECT_EQ(test::lcg_steps(before, r.ctx.seed), 27u * (11u + 1u));
}

TEST(RererBurrower, TheClodsAndTheScatterLieAroundIt) {
    RererBurrowerRig r;
    ParticleSystem particles;
    // With a particle system installed the spawns are carried out, and the run's log keeps their
    // parameters by type; the checks below read that log.
    r.run.install(r.ctx, &particles);
    r.burrower(kRbtA, 110, 105, true);
    r.set_i(kRbtA, rbt_p::kPackWait, 0);
    r.steps({kRbtA}, 1);
    r.moby(kRbtA).scene_state = rerer_burrower_signal::kHit;
    r.steps({kRbtA}, 1);
    ASSERT_EQ(r.state(kRbtA), rbt_s::kErupt);
    const auto& clods = r.run.particles.type02;
    ASSERT_EQ(clods.size(), 27u);
    const auto at = rbt_h::vec(r.moby(kRbtA).position);
    auto in = [](float v, float lo, float hi) { return v >= lo && v <= hi; };
    for (const Type02Params& c : clods) {
        const auto p = rbt_h::vec(c.position);
        EXPECT_TRUE(in(p[0] - at[0], -0.25f, 0.25f) && in(p[1] - at[1], -0.25f, 0.25f)) << p[0] << " " << p[1];
        EXPECT_TRUE(in(p[2] - at[2], -0.75f, -0.25f)) << "below the surface: " << p[2];
        EXPECT_EQ(rbt_h::f(c.velocity[0]), 0.0f);
        // Velocities are per tick, so times 60 they are per second: the clods rise at 2 to 7 units
        // a second. The horizontal check allows a hair over 3 because the length is rebuilt from
        // two rounded parts.
        EXPECT_TRUE(in(rbt_h::f(c.velocity[2]) * 60.0f, 2.0f, 7.0f)) << rbt_h::f(c.velocity[2]);
        const float hx = rbt_h::f(c.end_velocity[0]) * 60.0f, hy = rbt_h::f(c.end_velocity[1]) * 60.0f;
        EXPECT_LE(std::hypot(hx, hy), 3.0f * 1.0001f);
        EXPECT_TRUE(in(rbt_h::f(c.end_velocity[2]) * 60.0f, -1.0f, -0.1f)) << rbt_h::f(c.end_velocity[2]);
        EXPECT_EQ(rbt_h::f(c.start_size), 0.3f);
        EXPECT_EQ(rbt_h::f(c.end_size), 0.55f);
        EXPECT_EQ(c.start_colour, 0xa0f0e8e0u);
        EXPECT_EQ(c.end_colour, 0x20f0e8e0u);
        EXPECT_TRUE(in(static_cast<float>(c.time_a), 1, 9) && in(static_cast<float>(c.time_b), 15, 24) &&
                    in(static_cast<float>(c.time_c), 40, 69))
            << c.time_a << " " << c.time_b << " " << c.time_c;
        EXPECT_EQ(c.options, 0x10017);
    }
    // The death: the throw, the burst and the scatter on the ground.
    r.steps({kRbtA}, 80);
    r.hit(kRbtA, 40.0f, false);
    Ps2Vec last{};
    // The position is taken before each tick because the record is gone after the one that removes
    // it. The last value kept is therefore where the body lay when that tick began.
    for (int t = 0; t < 300 && !r.gone(kRbtA); ++t) {
        last = r.moby(kRbtA).position;
        r.steps({kRbtA}, 1);
    }
    ASSERT_TRUE(r.gone(kRbtA));
    const auto& scatter = r.run.particles.type52;
    ASSERT_FALSE(scatter.empty());
    const auto end = rbt_h::vec(last);
    for (const auto& s : scatter) {
        EXPECT_EQ(s.colour, 0x38002028u);
        EXPECT_EQ(s.second_colour, 0x2020u);
        EXPECT_TRUE(in(static_cast<float>(s.life), 100, 180)) << s.life;
        EXPECT_TRUE(in(rbt_h::f(s.start_size), 0.0f, 1.5f) && in(rbt_h::f(s.end_size), 1.5f, 5.7f));
    }
    // The hit may leave scatter of its own along the way, so only the last entry is held against
    // the final position. It lies 0.025 above that height.
    const auto p = rbt_h::vec(scatter.back().position);
    EXPECT_LE(std::hypot(p[0] - end[0], p[1] - end[1]), 0.8f) << "the burst's scatter round where it lay";
    EXPECT_FLOAT_EQ(p[2], end[2] + 0.025f);
}

// The unit has 2.0 health: a strength of 1.5 leaves 0.5 and it is hurt, while 2.0 leaves exactly
// nothing and it dies. Without the marker the push makes no difference. With it the flat speed is
// multiplied by the push's length, 0.0633333 × 2 = 0.1266667, and the lift by its third lane,
// 0.125 × 0.5 = 0.0625.
TEST(RererBurrower, TheStrengthMarkerAloneScalesTheKnockSpeeds) {
    struct Case {
        const char* name;
        float strength;
        bool marked;
        float flat, lift;
        uint8_t state;
    };
    // The push (2, 0, 0.5): its horizontal length 2 and its third lane 0.5.
    const Case cases[] = {
        {"hurt", 0.5f, false, 0.0633333f, 0.125f, rbt_s::kHurt},
        {"hurt, marked", 0.5f, true, 0.0633333f * 2.0f, 0.125f * 0.5f, rbt_s::kHurt},
        {"hurt, a quarter left", 1.5f, false, 0.0633333f, 0.125f, rbt_s::kHurt},
        {"nothing left", 2.0f, false, 0.1333333f, 0.16666667f, rbt_s::kDying},
        {"lethal", 40.0f, false, 0.1333333f, 0.16666667f, rbt_s::kDying},
        {"lethal, marked", 40.0f, true, 0.1333333f * 2.0f, 0.16666667f * 0.5f, rbt_s::kDying},
    };
    for (const Case& c : cases) {
        RererBurrowerRig r;
        r.burrower(kRbtA, 110, 110, false);
        r.steps({kRbtA}, 1);
        // Byte 349 is given a 3 beforehand, so that the 0 found after the hit shows that this tick
        // cleared it.
        pvar_write_u8(r.ctx.table, kRbtA, 349, 3);
        r.hit(kRbtA, c.strength, c.marked, 2.0f, 0.5f);
        r.steps({kRbtA}, 1);
        EXPECT_EQ(rbt_h::pvar_u8(r.ctx.table, kRbtA, 349), 0) << c.name;
        EXPECT_EQ(r.state(kRbtA), c.state) << c.name;
        EXPECT_FLOAT_EQ(r.f(kRbtA, rbt_p::kFlatSpeed), c.flat) << c.name;
        EXPECT_FLOAT_EQ(r.f(kRbtA, rbt_p::kLiftSpeed), c.lift) << c.name;
        const bool lethal = c.state == rbt_s::kDying;
        EXPECT_EQ(rbt_h::pvar_u8(r.ctx.table, kRbtA, rbt_p::kTimerLength), lethal ? 120 : 250) << c.name;
        EXPECT_EQ(r.moby(kRbtA).flags & 0x1000, 0) << c.name;
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kRbtA, rbt_p::kHurtTimer), lethal ? 0 : 60) << c.name;
    }
}

// Turning, chasing and entering the bite go by the position in the hero's record, whether or not
// he was found. Only the damage depends on his presence: without him the bite state is still
// reached, but no hit of kind 1 is recorded.
TEST(RererBurrower, ItTurnsToTheHeroRecordsPositionAndBitesOnlyAPresentHero) {
    for (const bool present : {true, false}) {
        RererBurrowerRig r;
        r.burrower(kRbtA, 110, 110, false);
        r.moby(kRbtA).always_active = 1;
        r.steps({kRbtA}, 1);
        r.hero_at(116, 110, 30);
        r.ctx.hero_found = present;
        r.steps({kRbtA}, 1);
        EXPECT_EQ(r.state(kRbtA), rbt_s::kTurn) << present;
        bool bitten = false, bit = false;
        for (int t = 0; t < 600; ++t) {
            r.steps({kRbtA}, 1);
            bit = bit || r.state(kRbtA) == rbt_s::kBite;
            for (const DamageRecord& d : r.game().damage_table.records)
                bitten = bitten || (d.source == kRbtA && d.hit_kind == 1);
        }
        EXPECT_TRUE(bit) << present << ": it reaches the hero record's position";
        EXPECT_EQ(bitten, present);
    }
}

// The switch lies between 0.94 radians (53.9 degrees) and 0.98 (56.1). The two headings are on
// opposite sides, so the test also needs the size of the angle to count and not its sign.
TEST(RererBurrower, ItTurnsInPlaceOrStepsRoundByHowFarTheTargetLiesAside) {
    struct Case {
        float heading;
        uint8_t sequence;
        float speed;
    };
    // The hero due east of it: facing east, 54 degrees off, 56 off, west.
    const Case cases[] = {
        {0.0f, 2, 1.55f}, {0.94f, 2, 1.55f}, {-0.98f, 17, 1.0f}, {3.0f, 17, 1.0f}};
    for (const Case& c : cases) {
        RererBurrowerRig r;
        r.burrower(kRbtA, 110, 110, false);
        r.steps({kRbtA}, 1);
        r.moby(kRbtA).rotation.z = rbt_h::w(c.heading);
        r.hero_at(116, 110, 30);
        rerer_burrower_update(r.ctx, kRbtA);
        EXPECT_EQ(r.state(kRbtA), rbt_s::kTurn) << c.heading;
        EXPECT_EQ(r.moby(kRbtA).anim.target_sequence, c.sequence) << c.heading;
        EXPECT_EQ(rbt_h::f(r.moby(kRbtA).anim.speed), c.speed) << c.heading;
    }
}

// The hero stands at x = 130, beyond the territory's edge at 124. The unit starts 4 short of the
// edge, and a weave of 0 keeps it running straight at him. It is set to chase by hand to leave out
// the turn.
TEST(RererBurrower, AChaseHeldAtTheTerritoryEdgeTurnsIntoAWalkHome) {
    RererBurrowerRig r;
    r.burrower(kRbtA, 120, 110, false);
    r.set_f(kRbtA, rbt_p::kWeaveDegrees, 0.0f);
    r.steps({kRbtA}, 1);
    r.hero_at(130, 110, 30);
    r.moby(kRbtA).rotation.z = rbt_h::w(0.0f);
    r.moby(kRbtA).state = rbt_s::kChase;
    int held = 0;
    for (int t = 0; t < 400 && r.state(kRbtA) == rbt_s::kChase; ++t) {
        r.steps({kRbtA}, 1);
        EXPECT_LE(rbt_h::f(r.moby(kRbtA).position.x), 124.0f) << "kept inside its territory";
        // The position is clamped to the edge, so it equals 124.0 exactly while it is held and the
        // ticks can be counted by comparison.
        held += rbt_h::f(r.moby(kRbtA).position.x) == 124.0f ? 1 : 0;
    }
    EXPECT_EQ(r.state(kRbtA), rbt_s::kHome);
    EXPECT_GT(held, 10) << "held at the edge for more than ten ticks first";
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRbtA, rbt_p::kHomeTicks), 0u);
}

// The point to leap to is at x = 116, so the hero at 120 is 4 from it and at 150 he is 34 away.
// The last case gives another signal to show that only the leap signal sets it off. The second
// member is not stepped, which leaves the signal it was sent in place to be read.
TEST(RererBurrower, ALeapStartLeapsHomeOnTheHerosApproachOrThePacksSignal) {
    struct Case {
        const char* name;
        float hero_x;
        uint8_t signal;
        bool leaps;
    };
    const Case cases[] = {
        {"hero near the point", 120.0f, 0, true},
        {"the pack's leap signal", 150.0f, rerer_burrower_signal::kLeap, true},
        {"neither", 150.0f, rerer_burrower_signal::kAlert, false},
    };
    for (const Case& c : cases) {
        RererBurrowerRig r;
        r.burrower(kRbtA, 110, 110, false);
        r.burrower(kRbtB, 100, 100, false);
        r.pack(6, {kRbtA, kRbtB});
        pvar_write_vec4(r.ctx.table, kRbtA, rbt_p::kHome, rbt_h::point(116, 110, 30, 1));
        r.steps({kRbtA}, 1);
        ASSERT_EQ(r.state(kRbtA), rbt_s::kLeapStart) << c.name;
        r.hero_at(c.hero_x, 110, 30);
        r.moby(kRbtA).scene_state = c.signal;
        r.steps({kRbtA}, 1);
        EXPECT_EQ(r.state(kRbtA) == rbt_s::kLeap, c.leaps) << c.name;
        if (!c.leaps) continue;
        EXPECT_EQ(r.moby(kRbtB).scene_state, rerer_burrower_signal::kLeap) << c.name << ": the pack leaps too";
        EXPECT_EQ(r.moby(kRbtA).spawn_mark, 64) << c.name;
        std::set<uint8_t> seen;
        int landing = 0;
        for (int t = 0; t < 200 && r.state(kRbtA) != rbt_s::kChase; ++t) {
            r.steps({kRbtA}, 1);
            seen.insert(r.state(kRbtA));
            // The landing is counted in ticks, since a landing state that lasted for a single tick
            // would still have been seen.
            landing += r.state(kRbtA) == rbt_s::kLeapLanding ? 1 : 0;
        }
        EXPECT_GT(landing, 5) << c.name << ": it lands until the landing's sequence ends";
        EXPECT_EQ(r.state(kRbtA), rbt_s::kChase) << c.name;
        const auto p = rbt_h::vec(r.moby(kRbtA).position);
        EXPECT_NEAR(p[0], 116.0f, 1.5f) << c.name << ": it comes down at its point";
        EXPECT_NEAR(p[2], 30.0f, 0.1f) << c.name;
    }
}

// The floor is strict: idle at 26.0 stays and at 25.9 it goes. A hurt unit has a higher one, for
// at 26.9 it is removed where a chasing unit stays.
TEST(RererBurrower, HeightsBelowItsFloorsRemoveIt) {
    struct Case {
        uint8_t state;
        float z;
        bool removed;
    };
    const Case cases[] = {
        {rbt_s::kIdle, 25.9f, true},
        {rbt_s::kIdle, 26.0f, false},
        {rbt_s::kBuried, 25.9f, true},
        {rbt_s::kHurt, 26.9f, true},
        {rbt_s::kChase, 26.9f, false},
    };
    for (const Case& c : cases) {
        RererBurrowerRig r;
        r.burrower(kRbtA, 110, 110, false);
        r.steps({kRbtA}, 1);
        // State and height are set after the start has run, because the start would put the unit
        // back on the ground.
        r.moby(kRbtA).state = c.state;
        r.moby(kRbtA).position.z = rbt_h::w(c.z);
        rerer_burrower_update(r.ctx, kRbtA);
        EXPECT_EQ(r.gone(kRbtA), c.removed) << int{c.state} << " at " << c.z;
    }
}

// The removal must come within 300 ticks, and the states passed on the way are collected while the
// record is still there to be read.
TEST(RererBurrower, ALethalHitThrowsItThenItBurstsAndIsRemoved) {
    RererBurrowerRig r;
    r.burrower(kRbtA, 110, 110, false);
    r.steps({kRbtA}, 1);
    r.hit(kRbtA, 40.0f, false);
    std::set<uint8_t> seen;
    for (int t = 0; t < 300 && !r.gone(kRbtA); ++t) {
        r.steps({kRbtA}, 1);
        if (!r.gone(kRbtA)) seen.insert(r.state(kRbtA));
    }
    EXPECT_TRUE(r.gone(kRbtA));
    EXPECT_TRUE(seen.contains(rbt_s::kDying));
    EXPECT_TRUE(seen.contains(rbt_s::kDead)) << "the burst after the throw";
    EXPECT_GE(r.particles_of(52), 1u) << "the death scatter";
    EXPECT_GE(r.particles_of(2), 10u * 8u) << "the debris of the hit and of the burst";
}

// The routine is looked up in the registry by its row's name and then run as the game would run
// it. Reaching the buried state from the start shows that the row leads to this unit's update.
TEST(RererBurrower, TheRegistryRowRunsTheUnit) {
    const UnitRoutine routine = test::only_row_routine("U423 238");
    ASSERT_NE(routine, nullptr);
    RererBurrowerRig r;
    r.burrower(kRbtA, 110, 110, true);
    routine(r.ctx, kRbtA);
    EXPECT_EQ(r.state(kRbtA), rbt_s::kBuried);
}

// ---- A headless run --------------------------------------------------------------------------

// A pack of six (two buried, with the pack wait) in the territory while the
// hero walks in from afar, circles their home at 3 to 11 and leaves; a hit
// at 600 (a knock-back) and 1200 (lethal, on the first member).
struct RererBurrowerPack : RererBurrowerRig {
    // The run is handed this member's address, so the particle system has to live as long as the
    // pack and must not move.
    ParticleSystem particles;
    std::set<uint8_t> seen;
    RererBurrowerPack() {
        run.install(ctx, &particles);
        burrower_pack(kRbtA, 4);
        for (uint64_t row = kRbtA; row < kRbtA + 6; ++row) moby(row).always_active = 1;
    }
    void tick(uint64_t t) {
        ctx.frame = t + 1;
        // The hero turns 0.006 radians a tick, about 1.7 rounds in 1800 ticks. His distance falls
        // from 40 to about 6.5 by tick 239 and joins the circling at about 7.1 on the next, so
        // there is no great jump. From 1550 he draws away by 0.2 a tick and is near 57 at the end.
        const float a = 0.006f * static_cast<float>(t);
        float d = 7.0f + 4.0f * std::sin(0.013f * static_cast<float>(t));
        if (t < 240) d = 40.0f - 0.14f * static_cast<float>(t);
        if (t > 1550) d = 7.0f + 0.2f * static_cast<float>(t - 1550);
        hero_at(110 + d * std::cos(a), 110 + d * std::sin(a), 30);
        // Either member may have been removed before its hit is due, and a hit needs a record to
        // land on.
        if (t == 600 && !gone(kRbtA + 1)) hit(kRbtA + 1, 0.5f, false);
        if (t == 1200 && !gone(kRbtA)) hit(kRbtA, 40.0f, true, -1.0f, 1.0f);
        for (uint64_t row = kRbtA; row < kRbtA + 6; ++row) {
            if (gone(row)) continue;
            step(row);
            if (!gone(row)) seen.insert(state(row));
        }
    }
};

// These values are pinned to the fields and their order in the digest below, to the 1800 ticks and
// to the pack's script above. Changing one of those changes the digests even where the unit
// behaves as before.
const test::GoldenDigests kRererBurrowerGoldens[] = {
    {"RererBurrowerPack", 1800, 0x4b45e0e686910182,
     {0x72f44f7f988ef667, 0x7a14fc14eb860143, 0xdde4e5673c6ff275, 0x1a0f5268f6a97bf4, 0xdeec1665612a1319,
      0x852b5fb06f9e8159, 0xf5bcce13779a8588, 0x2181db900223352d, 0x82fcf5dd65f6b2d9, 0xf783bea7b4eaf4ae,
      0x733e746692572f6b, 0x4f144a41f82262bc, 0x9ef4867e808d8619, 0x1d153b1d9faf6d85, 0xdcb04d562d94ca39,
      0x57172acc58038280, 0xdb7838ed810f8ccb, 0x804eee1ea75ff697, 0xcb49635854467924, 0x01b8139b090b1794,
      0x2023c210d014e3f2, 0x164a036231371a2f, 0x0f3704f1c9df1151, 0x2b01f1b7bda3f0a1, 0x767de68b13a0c716,
      0xea133fd5dd627714, 0x5e952012ecd59be4, 0xdd3fc234776f849d, 0xb5370d65c4cf7809, 0x09188403b7b3057d,
      0xc496b55771199560}},
};

// The seed is part of the digest, so one draw too many shows at once, even before it has moved a
// unit. The pack's blocks are added whole, which brings in timers and counters that no other check
// reads.
auto rerer_burrower_digest = [](Digest& d, const std::unique_ptr<RererBurrowerPack>& v) {
    for (uint64_t s = 1; s < v->ctx.table.size(); ++s) {
        const MobyRecord& m = v->ctx.table[s];
        d.add(m.position, m.rotation, m.pvars, m.state, m.class_id, m.flags, m.scene_state, m.anim.target_sequence);
    }
    d.add(v->ctx.seed, v->particles.particles.size(), v->game().console_globals.size());
    for (const auto& [k, w] : v->game().console_globals) d.add(k, w);
    for (const DamageRecord& r : v->game().damage_table.records) d.add(r.target, r.source, r.hit_kind);
};

// The run is made twice and compared with itself before it is held against the pinned values. A
// failure of the first check means that the run is not repeatable; a failure of the second alone
// means that the behaviour has changed.
TEST(RererBurrowerHeadless, APackRunsRepeatablyAndAsPinned) {
    // The pack is built on the heap and handed round by pointer, so the addresses taken in its
    // constructor stay good.
    auto build = [] { return std::make_unique<RererBurrowerPack>(); };
    auto tick = [](std::unique_ptr<RererBurrowerPack>& v, uint64_t t) { v->tick(t); };
    const auto digests = test::run_headless(build, tick, rerer_burrower_digest, 1800);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rerer_burrower_digest, 1800)));
    EXPECT_TRUE(test::matches_golden(kRererBurrowerGoldens, "RererBurrowerPack", digests));
}

// This test names the states the run has to pass through, so a change that means new pinned
// digests still has to keep the script exercising them. The leap is not among them, as it has a
// test of its own.
TEST(RererBurrowerHeadless, APackWandersEruptsChasesBitesGoesHomeAndLosesAMember) {
    RererBurrowerPack p;
    for (uint64_t t = 0; t < 1800; ++t) p.tick(t);
    for (const uint8_t s : {rbt_s::kIdle, rbt_s::kBuried, rbt_s::kErupt, rbt_s::kTurn, rbt_s::kChase, rbt_s::kBite,
                            rbt_s::kHome, rbt_s::kHurt, rbt_s::kHurtLanding, rbt_s::kDying})
        EXPECT_TRUE(p.seen.contains(s)) << int{s};
    EXPECT_TRUE(p.gone(kRbtA)) << "the lethal hit";
    bool bitten = false;
    for (const DamageRecord& d : p.game().damage_table.records) bitten = bitten || d.hit_kind == 1;
    EXPECT_TRUE(bitten) << "the hero was bitten";
}

}  // namespace
}  // namespace qz::game
