// Crates: the tables of kinds, debris classes and piece counts, the quarter
// turn, hits and what they break, the explosive crate's fuse, falling and
// landing, stacks, the respawn wait and the choice of ammunition; one
// headless run per crate class.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>

#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/scheduler/initial_pass.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/crate_.hpp"
#include "qz-game/src/moby_update/scheduler/frame_run.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/moby_runtime/spatial_grid.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// The class templates and the placed records carry this same address. The single-crate tests call
// crate_update directly, while the headless runs go through moby_initial_pass and moby_frame_run.
constexpr uint32_t kCrateTestRoutine = 0x2ea178;

// Crates placed on the bolt level's floor (z 8); the hero far away.
struct CrateLevel {
    test::BoltLevel b;
    // Contexts made by context() point at this member, so a context must not outlive its
    // CrateLevel.
    InventoryCopy inventory;
    // The hero stands at (-30, -30) and a crate by default at (20, 20), about 70 units apart, so
    // he touches nothing unless a test moves him. The templates matter after placement too: a
    // crate that comes back takes its in-grid byte from its class's template.
    explicit CrateLevel(uint64_t statics = 3, uint64_t dynamic = 40) : b(statics, dynamic, -30.0f, -30.0f) {
        for (uint16_t c : {500, 501, 502, 505, 511}) {
            MobySpawnTemplate t;
            t.has_update = 1;
            t.routine_address = kCrateTestRoutine;
            t.scale = f(1.0f);
            t.kept_in_grid = 1;
            b.level.classes->templates[c] = t;
        }
    }
    // A set-up crate of `cls` in `slot` at (x, y, floor + z), intact.
    MobyRecord& crate(uint64_t slot, uint16_t cls, float x = 20.0f, float y = 20.0f, float z = 0.0f) {
        b.place(slot, cls, x, y, z);
        MobyRecord& m = b.level.table.records[slot];
        m.routine_address = kCrateTestRoutine;
        m.state = 1;
        // This is the pattern of a visible crate. A hidden one has 0x1 in place of 0x1000 and
        // swaps back on its return, which the respawn test checks with the mask 0x1001.
        m.flags = 0x1000;
        m.kept_in_grid = 1;
        m.base_reward = 10;
        m.reward_slot = -1;
        m.spawn_mark = 64;
        m.pvars.assign(crate_pvar::kBlock, 0);
        set(slot, crate_pvar::kFlags, crate_flag::kSetUp);
        set(slot, crate_pvar::kDropPath, uint32_t(-1));
        // The set-up flag makes the update skip set-up, so the fixture writes the probe height of
        // 1.0 that set-up would have stored. Tests of set-up itself put state and kFlags back to 0
        // after this call.
        pvar_write_f32(b.level.table, slot, crate_pvar::kProbeHeight, f(1.0f));
        return m;
    }
    void set(uint64_t slot, uint64_t offset, uint32_t v) { pvar_write_u32(b.level.table, slot, offset, v); }
    uint32_t get(uint64_t slot, uint64_t offset) { return pvar_read_u32(b.level.table, slot, offset); }
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    ServicesContext context(uint64_t frame) {
        ServicesContext ctx = b.context(frame);
        ctx.inventory = &inventory;
        return ctx;
    }
    // Updates one slot outside the frame run, so the caller picks the frame number. Tests use this
    // to break two crates on chosen frames or to jump ahead.
    void update(uint64_t slot, uint64_t frame) {
        ServicesContext ctx = context(frame);
        crate_update(ctx, slot);
    }
    // A hit on the crate as the damage ring holds it.
    void hit(uint64_t slot, int32_t flags, float strength = 1.0f, uint64_t kind = 1, uint64_t source = 0) {
        // The hit is only queued here; the crate's next update reads it and leaves damage_slot at
        // 255. The source is a slot number, by which the crate can look up the class of whoever
        // threw the hit.
        HitTemplate h;
        h.source_kind = kind;
        h.source = source;
        h.hit_kind = flags;
        h.strength = f(strength);
        damage_submit(b.level.table, b.level.game.damage_table, slot, h);
    }
    size_t calls(std::string_view name) { return b.level.rig->log.count(name); }
    // The crate as the moby queries see it: its top face (a unit square 1.0
    // above its position, facing either way) in the grid.
    void solid(uint64_t slot) {
        GameState& g = b.level.game;
        if (!g.spatial_grid) g.spatial_grid = std::make_shared<SpatialGrid>();
        // The level holds its collision map as a pointer to const, so a copy is extended and
        // swapped in. Classes made solid earlier stay in the map, as when a platform and a crate
        // are both solid.
        ClassCollisionMap map = g.class_collisions ? *g.class_collisions : ClassCollisionMap{};
        test::ClassCollisionSpec spec;
        // Collision vertices count 1024 to a unit: 512 is 0.5 and 1024 is 1.0. Both triangles of
        // the square appear in either winding, (0, 1, 2) and (0, 2, 1), so a probe meets the face
        // from above and from below.
        spec.vertices = {{-512, -512, 1024}, {512, -512, 1024}, {512, 512, 1024}, {-512, 512, 1024}};
        spec.faces = {{0, 1, 2, 10}, {0, 2, 3, 10}, {0, 2, 1, 10}, {0, 3, 2, 10}};
        MobyRecord& r = m(slot);
        map[r.class_id] = test::read_class_collision(spec);
        g.class_collisions = std::make_shared<const ClassCollisionMap>(map);
        // The bounds must be set before grid_enter, which files the slot by them. They are taken
        // from the position at this moment, so call solid() once the crate is where the test wants
        // it. The radius of 1.5 covers the face's corners, which lie sqrt(0.25 + 0.25 + 1), about
        // 1.22, from the position.
        r.bounds = scale_to_query_units(r.position);
        r.bounds.w = scale_to_query_units(f(1.5f));
        r.scale = f(1.0f);
        r.kept_in_grid = 1;
        test::grid_enter(g.spatial_grid->cells, static_cast<uint16_t>(slot), r.bounds);
        r.grid_rect = grid_cell_rect(r.bounds);
    }
    // Moby group g of the given slots.
    void group(uint8_t g, const std::vector<uint16_t>& slots) {
        // Membership is kept twice, in the group's slot list and in each record's group byte, and
        // both are written here. Group 4 on an empty list grows it to five entries, the first four
        // empty. The tests use 255 for a crate without a group.
        auto& groups = b.level.game.groups.groups;
        if (groups.size() <= g) groups.resize(g + 1u);
        groups[g] = slots;
        for (uint16_t s : slots) m(s).group = g;
    }
    // A removed slot can keep its class id, so the state is tested as well; counting by class
    // alone would include pieces and crates that are already gone.
    size_t of_class(uint16_t cls) {
        size_t n = 0;
        for (const MobyRecord& r : b.level.table.records)
            if (r.class_id == cls && r.state < moby_state::kRemovedStatic) ++n;
        return n;
    }
};

// Kinds 0, 12 and 13 have no item and give -1, and so does 255, which lies past the fourteen
// kinds. Kind 4 gives item 20, which the pickup tests below rely on.
TEST(CrateTables, AmmoKindsAndTheirWeapons) {
    const int32_t items[] = {-1, 10, 16, 15, 20, 17, 11, 24, 13, 25, 19, 23, -1, -1};
    for (uint8_t k = 0; k < 14; ++k) EXPECT_EQ(crate_ammo_item(k), items[k]) << int(k);
    EXPECT_EQ(crate_ammo_item(255), -1);
}

TEST(CrateTables, DebrisClassesByCrateClass) {
    // Rows outside 500 to 511 (499, 512 and 0) fall back to 149. Some classes share debris: 507 to
    // 510 all give 369, and 511 gives the 357 of class 500.
    const struct {
        uint16_t crate, big;
    } rows[] = {{500, 357}, {501, 348}, {502, 354}, {503, 351}, {504, 360}, {505, 363}, {506, 366},
                {507, 369}, {508, 369}, {509, 369}, {510, 369}, {511, 357}, {499, 149}, {512, 149}, {0, 149}};
    for (const auto& r : rows) EXPECT_EQ(crate_debris_class(r.crate), r.big) << r.crate;
}

TEST(CrateTables, PieceCountsByFreeSlots) {
    // The counts are big pieces, then small ones. The rows sit on both sides of each limit: 100
    // free slots still give {1, 0} and 101 give {2, 1}, with further changes after 150 and after
    // 200.
    const struct {
        uint32_t free;
        CratePieceCounts counts;
    } rows[] = {{0, {1, 0}},   {100, {1, 0}}, {101, {2, 1}}, {150, {2, 1}}, {151, {2, 2}},
                {200, {2, 2}}, {201, {4, 4}}, {5000, {4, 4}}};
    for (const auto& r : rows) EXPECT_EQ(crate_piece_counts(r.free), r.counts) << r.free;
}

// Both ends belong to the range: 500 and 540 are crates, 499 and 541 are not.
TEST(CrateTables, CrateClassesForTheLinks) {
    EXPECT_FALSE(is_crate_class(499));
    EXPECT_TRUE(is_crate_class(500));
    EXPECT_TRUE(is_crate_class(540));
    EXPECT_FALSE(is_crate_class(541));
}

// The quarter turn: whole steps of 1.57 from the heading toward the hero,
// brought into [-pi, pi) by two console steps of pi.
TEST(CrateQuarterTurn, WholeStepsTowardTheHero) {
    // The step is 1.57 and not half of pi, so two steps make 3.14, which stays just below pi and
    // is not wrapped.
    const Ps2Float step = Ps2Float::from_bits(0x3FC8F5C3u);
    const auto steps = [&](int k) { return ps2_int_to_float(k) * step; };
    // The rows follow (a - heading + pi) / 1.57, cut toward zero. For 1.0 and 0.5 that is 3.64 /
    // 1.57 = 2.32, so two steps. For 3.1 and -3.1 it is 9.34 / 1.57 = 5.95, so five steps or 7.85,
    // which two subtractions of pi bring down to about 1.57.
    const struct {
        float a, heading;
        Ps2Float turn;
    } cases[] = {
        {0.0f, 0.0f, steps(2)},            // 3.14, just below pi
        {-3.1f, 0.0f, steps(0)},           // (0.04) / 1.57 cuts to 0
        {-3.1415925f, 0.0f, steps(0)},     // exactly 0
        {3.1f, -3.1f, steps(5) - ps2::kPi - ps2::kPi},  // 7.85: above pi, loses 2 pi
        {1.0f, 0.5f, steps(2)},
        {-3.0f, 3.0f, steps(-1) - ps2::kZero},  // (-2.86) / 1.57 cuts to -1
    };
    for (const auto& c : cases) {
        const Ps2Float t = crate_quarter_turn(f(c.a), f(c.heading));
        // Bits are compared, so a result one unit off in the last place fails, and so does a zero
        // of the other sign.
        EXPECT_EQ(t.bits, c.turn.bits) << c.a << " " << c.heading << " gave " << t.to_host();
    }
}

// K of 2^26 and more: a console step of pi no longer moves it. The turn still
// ends, in [-pi, pi).
TEST(CrateQuarterTurn, AHugeTurnEndsInsideThePiRange) {
    // With 1.1e8 the count is about 7.0e7, just past 2^26 (6.7e7), and 1e30 is far beyond it. A
    // loop that does nothing but subtract pi would never finish on such values; the checks below
    // ask for a finite result in the half-open range.
    for (float heading : {1e30f, -1e30f, 1.1e8f, -1.1e8f, std::numeric_limits<float>::infinity()}) {
        const Ps2Float t = crate_quarter_turn(f(0.0f), Ps2Float::from_host(heading));
        const float x = t.to_host();
        EXPECT_TRUE(std::isfinite(x)) << heading;
        EXPECT_GE(x, -3.1415927f) << heading;
        EXPECT_LT(x, 3.1415927f) << heading;
    }
}

// The update that reads the hit does the whole break: it hides the crate, takes it out of the
// grid, throws the bolts and makes the debris. Removal comes one update later, because state 3 is
// where the crate decides between going for good and waiting to respawn.
TEST(Crates, AWrenchHitBreaksABoltCrateAndThrowsItsBolts) {
    CrateLevel c;
    c.crate(1, 500);
    c.set(1, crate_pvar::kDropPath, 3);
    c.hit(1, 0x10000);
    c.update(1, 5);
    MobyRecord& m = c.m(1);
    EXPECT_EQ(m.state, 3);
    EXPECT_NE(m.flags & 0x1, 0) << "hidden";
    EXPECT_EQ(m.kept_in_grid, 0);
    EXPECT_EQ(m.timer_byte, 15);
    EXPECT_EQ(m.damage_slot, 255);
    // This is an ASSERT because the next two lines read the last log entry, which needs a log that
    // is not empty.
    ASSERT_EQ(c.calls("drop_bolts"), 1u);
    EXPECT_EQ(c.b.level.rig->log.calls().back().substr(0, 14), "drop_bolts(1, ") << "the crate's own bolts";
    EXPECT_NE(c.b.level.rig->log.calls().back().find(", 3)"), std::string::npos) << "along its drop path";
    // The default level has 40 dynamic slots, so the free count stays under 100 and the lowest row
    // of the piece table, {1, 0}, applies.
    EXPECT_EQ(c.of_class(357), 1u) << "one big piece with 100 or fewer free slots";
    EXPECT_EQ(c.of_class(358), 0u);
    c.update(1, 6);
    EXPECT_EQ(m.state, moby_state::kRemovedStatic) << "a crate that does not respawn is removed";
}

// State 3 is a broken crate, 5 an explosive one with its fuse lit and 1 an intact one. The bit
// 0x1000000 on its own is a contact, which lights class 505 but leaves class 500 whole; joined by
// another bit, even 0x1, it breaks class 500 too. Class 502 ignores 0x10000 and gives way to
// 0x20000.
TEST(Crates, WhichHitsBreakWhichCrates) {
    const struct {
        const char* what;
        uint16_t cls;
        int32_t flags;
        float strength;
        uint64_t kind;
        uint8_t state;
    } cases[] = {
        {"a wrench hit", 500, 0x10000, 1.0f, 1, 3},
        {"a blast", 500, 0x20000, 1.0f, 1, 3},
        {"bit 0x800000", 500, 0x800000, 1.0f, 1, 3},
        {"bit 0x1000000 with another", 500, 0x1000001, 1.0f, 1, 3},
        {"no damaging bit", 500, 0x1, 1.0f, 1, 1},
        {"a kind-2 hit", 500, 0x10000, 1.0f, 2, 1},
        {"no strength", 500, 0x10000, 0.0f, 1, 1},
        {"a negative strength", 500, 0x10000, -1.0f, 1, 1},
        {"a contact hit", 500, 0x1000000, 1.0f, 1, 1},
        {"the sturdy crate and a wrench", 502, 0x10000, 1.0f, 1, 1},
        {"the sturdy crate and a blast", 502, 0x20000, 1.0f, 1, 3},
        {"the health crate", 501, 0x10000, 1.0f, 1, 3},
        {"the explosive crate", 505, 0x10000, 1.0f, 1, 5},
        {"the explosive crate, contact", 505, 0x1000000, 1.0f, 1, 5},
    };
    for (const auto& k : cases) {
        CrateLevel c;
        c.crate(1, k.cls);
        c.hit(1, k.flags, k.strength, k.kind);
        c.update(1, 5);
        EXPECT_EQ(c.m(1).state, k.state) << k.what;
        // A refused hit is used up as well, so it cannot act again on a later tick.
        EXPECT_EQ(c.m(1).damage_slot, 255) << k.what;
    }
}

// The fixture gives every crate a reward of 10, so the 0 found afterwards shows that the break
// cleared it.
TEST(Crates, AHealthCrateReleasesNoBolts) {
    CrateLevel c;
    c.crate(1, 501);
    c.hit(1, 0x10000);
    c.update(1, 5);
    EXPECT_EQ(c.calls("drop_bolts"), 0u);
    EXPECT_EQ(c.m(1).base_reward, 0);
    EXPECT_TRUE(c.b.level.game.destroyed_ids.contains({1, 1})) << "its destruction is recorded";
}

// The hit names slot 2 as its source, and the class in that slot decides. 556 and 717 hold the
// bolts back, while 555 is the control that pays out. The reward reads 10 again in all three
// cases, so withholding the bolts does not lose them.
TEST(Crates, BrokenByAThrowerARespawningCrateKeepsItsBoltsForLater) {
    for (uint16_t thrower : {556, 717, 555}) {
        CrateLevel c;
        c.crate(1, 500);
        c.m(2).class_id = thrower;
        c.m(2).state = 1;
        pvar_write_u8(c.b.level.table, 1, crate_pvar::kRespawns, 1);
        c.hit(1, 0x10000, 1.0f, 1, 2);
        c.update(1, 5);
        EXPECT_EQ(c.calls("drop_bolts"), thrower == 555 ? 1u : 0u) << thrower;
        EXPECT_EQ(c.m(1).base_reward, 10) << "restored after the release";
    }
}

TEST(Crates, TheExplosiveCratesFuseBeepsBlinksAndBlasts) {
    CrateLevel c;
    MobyRecord& m = c.crate(1, 505);
    // Four different values make it visible that the blink gives back the crate's own colour and
    // not some default.
    m.colour = {1, 2, 3, 4};
    c.b.level.hero.collision_hit_moby = 1;  // the hero touches it
    c.update(1, 2);
    EXPECT_EQ(m.state, 5);
    // A touch lights the fuse with a timer of 0. The next update loads 3 x 60 - 1 = 179 and counts
    // it down to 178 in the same tick.
    EXPECT_EQ(m.timer_byte, 0);
    // The touch ends here, so that what follows comes from the fuse alone.
    c.b.level.hero.collision_hit_moby = 0;
    std::vector<uint64_t> beeps;
    uint64_t broke = 0;
    for (uint64_t t = 0; t < 200 && broke == 0; ++t) {
        // The event list keeps growing across updates, so only entries past the old size belong to
        // this tick. Sound 1 is the beep; the break plays sound 0.
        const size_t before = c.b.level.game.moby_events.size();
        c.update(1, 10 + t);
        for (size_t e = before; e < c.b.level.game.moby_events.size(); ++e)
            if (c.b.level.game.moby_events[e].sound == 1) beeps.push_back(t);
        const std::array<uint8_t, 4> red{0xc8, 0x40, 0x40, 0}, own{1, 2, 3, 4};
        // The checks run after the update, so the timer already stands one below the n that the
        // tick used: at t = 0, n is 179 and the timer 178. The colours go by n, hence 178 at t = 1
        // and 159 at t = 20.
        if (t == 0) {
            EXPECT_EQ(m.timer_byte, 178) << "3 x 60 - 1, counted once";
        } else if (t == 1) {
            EXPECT_EQ(m.colour, red) << "178 mod 60 = 58";
        } else if (t == 20) {
            EXPECT_EQ(m.colour, own) << "159 mod 60 = 39";
        } else if (t == 170) {
            EXPECT_EQ(m.colour, red) << "9 left";
        }
        if (m.state == 3) broke = t;
    }
    // n = 179 - t; beeps at n mod 60 = 57 and at n = 13.
    EXPECT_EQ(beeps, (std::vector<uint64_t>{2, 62, 122, 166}));
    EXPECT_EQ(broke, 178u) << "it breaks where n reaches 1";
    EXPECT_EQ(m.colour, (std::array<uint8_t, 4>{1, 2, 3, 4})) << "restored before it breaks";
    EXPECT_EQ(c.calls("drop_bolts"), 1u);
    // The break leaves the blast step at 1. Twenty updates raise it from 1 to 21, and the update
    // that finds 21 removes the crate.
    EXPECT_EQ(at(m.pvars, crate_pvar::kBlastStep), 1);
    // The growing blast: scaled 20 steps, then the crate goes.
    for (int s = 1; s <= 20; ++s) {
        c.update(1, 400 + uint64_t(s));
        EXPECT_EQ(at(m.pvars, crate_pvar::kBlastStep), s + 1);
    }
    c.update(1, 430);
    EXPECT_EQ(m.state, moby_state::kRemovedStatic);
}

// The seed tells the two cases apart. A fuse with 5 ticks left only counts on to 4 and draws
// nothing, while one with 170 left is replaced by a drawn length.
TEST(Crates, ASecondHitShortensALongFuseOnly) {
    for (int lit_for : {5, 170}) {
        CrateLevel c;
        MobyRecord& m = c.crate(1, 505);
        m.state = 5;
        m.timer_byte = uint8_t(lit_for);
        c.hit(1, 0x10000);
        const uint32_t seed = c.b.level.seed;
        c.update(1, 5);
        if (lit_for == 5) {
            EXPECT_EQ(m.timer_byte, 4) << "15 or fewer ticks left: the hit changes nothing";
            EXPECT_EQ(c.b.level.seed, seed);
        } else {
            // The draw is repeated on a copy of the seed taken before the update. A value from 5
            // to 15 is cut to a whole number and then loses one for the current tick: 9.7 becomes
            // 9 and leaves 8, so the timer ends between 4 and 14.
            uint32_t s = seed;
            const uint8_t drawn = uint8_t(ps2_rand_float(s, f(5.0f), f(15.0f)).to_host());
            EXPECT_EQ(m.timer_byte, uint8_t(drawn - 1));
            EXPECT_GE(m.timer_byte, 4);
            EXPECT_LE(m.timer_byte, 14);
        }
    }
}

// A touch leaves the timer at 0 and gets the long count on the next tick. A blast stores 1
// instead, which is the value at which a lit crate breaks, so the crate goes on the very next
// update.
TEST(Crates, ABlastHitLightsAOneTickFuse) {
    CrateLevel c;
    MobyRecord& m = c.crate(1, 505);
    c.hit(1, 0x20000);
    c.update(1, 5);
    EXPECT_EQ(m.state, 5);
    EXPECT_EQ(m.timer_byte, 1);
    c.update(1, 6);
    EXPECT_EQ(m.state, 3) << "n = 1 breaks at once";
}

// Falling: gravity of 0.0027222222 a tick up to 0.3, landing on the floor;
// an explosive crate landing faster than 1/120 a tick lights its fuse.
TEST(Crates, AFallingCrateLandsAndAFastLandingLightsTheFuse) {
    // From 0.001 the crate lands within its first tick, at no more than 0.0027, below 1/120
    // (0.0083), so the fuse stays dark. From 0.5 it lands at about 0.05 a tick. From 20 it reaches
    // the limit: 0.3 takes about 110 ticks and 16.5 units of fall.
    const struct {
        float height;
        bool lit;
    } cases[] = {{0.001f, false}, {0.5f, true}, {20.0f, true}};
    for (const auto& k : cases) {
        CrateLevel c;
        MobyRecord& m = c.crate(1, 505, 20.0f, 20.0f, k.height);
        c.set(1, crate_pvar::kFlags, crate_flag::kSetUp | crate_flag::kDisturbed);
        float fastest = 0.0f;
        // The loop ends when the crate comes to rest and drops its disturbed flag, or when landing
        // lights the fuse and moves it to state 5. The drop from 20 needs about 122 ticks, well
        // inside 400.
        for (uint64_t t = 0; t < 400 && m.state == 1 && (c.get(1, crate_pvar::kFlags) & crate_flag::kDisturbed) != 0; ++t) {
            const float before = m.position.z.to_host();
            c.update(1, 10 + t);
            fastest = std::min(fastest, m.position.z.to_host() - before);
            if (t == 0 && k.height > 1.0f) {
                EXPECT_NEAR(before - m.position.z.to_host(), 0.0027222222f, 2e-6f);
            }
        }
        // The comparison is exact because landing puts the crate on the floor height itself and
        // does not leave it where the last step ended.
        EXPECT_EQ(m.position.z.to_host(), test::kBoltFloor) << k.height;
        EXPECT_EQ(m.state == 5, k.lit) << k.height;
        EXPECT_GE(fastest, -0.30001f);
    }
}

TEST(Crates, WhenTheBottomOfAStackBreaksTheRestFallsOntoWhatIsBelow) {
    // Slots 1 to 3 start as a finished stack with hand-written links and are then lifted by 3.0 as
    // a whole. Breaking slot 1 must clear the link from slot 2 down to it and leave the pair 2 and
    // 3 joined, so that they fall together.
    CrateLevel c(4);
    for (uint64_t s = 1; s <= 3; ++s) {
        c.crate(s, 500, 20.0f, 20.0f, float(s - 1));
        c.m(s).group = 255;
    }
    // Links name slot + 1.
    c.set(1, crate_pvar::kAbove, 3);
    c.set(2, crate_pvar::kBelow, 2), c.set(2, crate_pvar::kAbove, 4);
    c.set(3, crate_pvar::kBelow, 3);
    c.m(1).position.z = f(test::kBoltFloor + 3.0f);  // the bottom crate held up on nothing: it is removed below
    c.m(2).position.z = f(test::kBoltFloor + 4.0f);
    c.m(3).position.z = f(test::kBoltFloor + 5.0f);
    c.hit(1, 0x10000);
    c.update(1, 5);
    ASSERT_EQ(c.m(1).state, 3);
    EXPECT_EQ(c.get(2, crate_pvar::kBelow), 0u) << "unlinked";
    EXPECT_EQ(c.get(3, crate_pvar::kBelow), 3u) << "still on the middle crate";
    float top = 0.0f;
    // The middle crate falls 4.0, which takes about 54 ticks at 0.00272 a tick squared, so 200
    // ticks leave plenty of time to settle. All three slots are updated under one frame number, as
    // in a frame run.
    for (uint64_t t = 0; t < 200; ++t) {
        const float before = c.m(2).position.z.to_host();
        for (uint64_t s = 1; s <= 3; ++s) c.update(s, 6 + t);
        top = std::min(top, c.m(2).position.z.to_host() - before);
    }
    EXPECT_EQ(c.m(2).position.z.to_host(), test::kBoltFloor);
    EXPECT_EQ(c.m(3).position.z.to_host(), test::kBoltFloor + 1.0f) << "exactly 1.0 above the one below";
    EXPECT_GE(top, -0.30001f) << "at most 0.3 a tick";
    EXPECT_EQ(c.get(2, crate_pvar::kFlags) & crate_flag::kDisturbed, 0u) << "at rest";
}

// Both links of slot 1 hold 3 and so name slot 2, and both links of slot 2 hold 2 and name slot 1.
// A walk up or down would go 1, 2, 1, 2 without end unless it notices a crate it has already
// handled.
TEST(Crates, ACycleOfStackLinksEndsTheWalks) {
    CrateLevel c(3);
    c.crate(1, 500, 20.0f, 20.0f, 0.5f);
    c.crate(2, 500, 20.0f, 20.0f, 1.5f);
    c.set(1, crate_pvar::kAbove, 3), c.set(1, crate_pvar::kBelow, 3);
    c.set(2, crate_pvar::kAbove, 2), c.set(2, crate_pvar::kBelow, 2);
    c.set(1, crate_pvar::kFlags, crate_flag::kSetUp | crate_flag::kDisturbed);
    for (uint64_t t = 0; t < 5; ++t) c.update(1, 10 + t);  // ends
    // The updates run on frames 10 to 14 while both stamps stay at 10, so the later ticks did not
    // handle the pair again.
    EXPECT_EQ(c.get(1, crate_pvar::kPassFrame), 10u) << "handled once by the first pass";
    EXPECT_EQ(c.get(2, crate_pvar::kPassFrame), 10u);
}

TEST(Crates, AFallingCrateBreaksOnTheHerosHead) {
    // The crate's bottom is at 10 and the hero, 1.5 tall, stands at 10 + dz. With -1.49 his head
    // is at 10.01, inside the crate, and it breaks; with -1.5 the head only reaches 10.0 and it
    // does not. From dz = 0 upward his feet are level with the crate or above it. Sideways the
    // limit lies between 0.54 and 0.56.
    const struct {
        float dx, dz;
        bool breaks;
    } cases[] = {{0.0f, -1.0f, true},  {0.54f, -1.0f, true},  {0.56f, -1.0f, false},
                 {0.0f, -1.49f, true}, {0.0f, -1.5f, false}, {0.0f, 0.0f, false}, {0.0f, 0.1f, false}};
    for (const auto& k : cases) {
        CrateLevel c;
        MobyRecord& m = c.crate(1, 500, 20.0f, 20.0f, 10.0f);
        c.set(1, crate_pvar::kFlags, crate_flag::kSetUp | crate_flag::kDisturbed);
        c.b.hero_at(20.0f + k.dx, 20.0f, 10.0f + k.dz);  // hero height 0.8 + 0.7
        c.update(1, 5);
        EXPECT_EQ(c.calls("drop_bolts"), k.breaks ? 1u : 0u) << k.dx << " " << k.dz;
        EXPECT_EQ(m.state == 1, !k.breaks) << k.dx << " " << k.dz;
    }
}

// The crate goes from state 3 to state 6, where it is hidden and counts down, and back to state 1.
// The wait is drawn in the update that enters state 6.
TEST(Crates, ARespawningCrateWaitsOutOfViewThenComesBack) {
    const struct {
        uint32_t level;
        uint32_t lo, hi;  // the wait's range
    } cases[] = {{0, 30, 60}, {18, 0, 255}};
    for (const auto& k : cases) {
        CrateLevel c;
        c.b.level.game.current_level = k.level;
        MobyRecord& m = c.crate(1, 500);
        pvar_write_u8(c.b.level.table, 1, crate_pvar::kRespawns, 1);
        c.hit(1, 0x10000);
        c.update(1, 5);
        ASSERT_EQ(m.state, 3);
        // The seed is copied after the breaking update, because the break makes draws of its own,
        // and before the update that draws the wait.
        uint32_t seed = c.b.level.seed;
        c.update(1, 6);
        ASSERT_EQ(m.state, 6);
        const uint32_t r = rand_field15(rand_next(seed));
        // On level 18 the wait is drawn from 300 to 720 but kept in one byte, so it wraps: 300 is
        // stored as 44 and 512 as 0. Elsewhere it is 30 to 60 and fits.
        const uint32_t wait = k.level == 18 ? (r % 421 + 300) & 0xff : r % 31 + 30;
        EXPECT_EQ(at(m.pvars, crate_pvar::kRespawnCount), wait);
        EXPECT_GE(wait, k.lo);
        EXPECT_LE(wait, k.hi);
        EXPECT_EQ(m.base_reward, 1) << "a 1-bolt reward for later breaks";
        EXPECT_EQ(m.always_active, 0);
        EXPECT_EQ(m.flags & 0x1001, 0x1);
        // An update without a view leaves the count alone as well: the loop below still needs the
        // full wait, counted from its own first tick.
        c.update(1, 7);
        EXPECT_EQ(m.state, 6) << "no view: it stays hidden";
        // A view looking away from the crate: its spot is out of view.
        ViewRecord away;
        // A tangent of 1 goes with a secant of sqrt(2), both for 45 degrees, so the two pairs have
        // to be changed together. The position counts 1024 to a unit, which puts the view at (20,
        // 20, 60), straight above the crate.
        away.tan_x = 1.0f, away.tan_y = 1.0f, away.sec_x = 1.4142135f, away.sec_y = 1.4142135f;
        away.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        away.position = {f(20 * 1024), f(20 * 1024), f(60 * 1024)};
        uint32_t ticks = 0;
        // The bound of 300 lies above 255, the longest wait a byte can hold, so a crate that never
        // returns fails the test and does not hang it.
        while (m.state == 6 && ticks < 300) {
            ServicesContext ctx = c.context(8 + ticks);
            ctx.view = &away;
            crate_update(ctx, 1);
            ++ticks;
        }
        EXPECT_EQ(ticks, std::max<uint32_t>(wait, 1)) << "a count of 0 comes back on the first tick";
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(m.always_active, 1);
        EXPECT_EQ(m.flags & 0x1001, 0x1000);
        EXPECT_EQ(m.kept_in_grid, 1) << "the template's in-grid byte";
    }
}

TEST(CrateAmmo, TheHerosNeedsChooseTheItem) {
    // The lists held, have and max run in parallel, one entry per item. A maximum of 0 takes an
    // item out of the choice, which is why {16, 17} with maxima 0 and 5 leaves 17. When no item
    // qualifies, the choice falls back to item 10.
    const struct {
        const char* what;
        std::vector<uint32_t> held;
        std::vector<int32_t> have;
        std::vector<uint16_t> max;
        int32_t fixed;
        std::vector<int32_t> candidates;
    } cases[] = {
        {"a fixed kind", {10, 16}, {0, 0}, {10, 10}, 16, {16}},
        {"one not full", {10, 16, 17}, {10, 3, 5}, {10, 10, 5}, -1, {16}},
        {"two not full", {10, 16, 17}, {1, 3, 5}, {10, 10, 5}, -1, {10, 16}},
        {"every one full", {16, 17}, {10, 5}, {10, 5}, -1, {16, 17}},
        {"full, one without maximum", {16, 17}, {0, 5}, {0, 5}, -1, {17}},
        {"nothing held", {}, {}, {}, -1, {10}},
        {"held, none with maximum", {16}, {0}, {0}, -1, {10}},
    };
    for (const auto& k : cases) {
        CrateLevel c;
        c.crate(1, 500);
        for (size_t i = 0; i < k.held.size(); ++i) {
            c.inventory.bytes[k.held[i]] = 1;
            c.inventory.values[k.held[i]] = k.have[i];
            c.inventory.first_words[k.held[i]] = k.max[i];
        }
        for (uint32_t seed : {1u, 77u, 1234567u}) {
            c.b.level.seed = seed;
            ServicesContext ctx = c.context(5);
            // The item goes in as the crate's fixed kind, or -1 for none, and comes back as the
            // choice.
            int32_t item = k.fixed;
            const int32_t n = choose_crate_ammo(ctx, true, 1, item);
            EXPECT_NE(std::find(k.candidates.begin(), k.candidates.end(), item), k.candidates.end()) << k.what;
            EXPECT_TRUE(n == 1 || n == 2);
            // The draws: one for the item (when a list chose it), then one for the count.
            uint32_t s = seed;
            // A choice from a list costs a draw even when the list has one entry, as with {16}. A
            // fixed kind and the fallback to item 10 cost none. The test knows the fallback by a
            // lone candidate of 10, so a new row whose list holds just item 10 would need another
            // mark.
            if (k.fixed < 1 && !(k.candidates.size() == 1 && k.candidates[0] == 10)) rand_next(s);
            // A crate gives two pickups when the draw below 5 comes out 0, and one otherwise.
            EXPECT_EQ(n, ps2_randi(s, 5) != 0 ? 1 : 2) << k.what;
            EXPECT_EQ(c.b.level.seed, s) << k.what;
        }
    }
}

TEST(CrateAmmo, ARespawnedCrateChoosesFromTheNeedsAgain) {
    CrateLevel c;
    c.crate(1, 500);
    c.inventory.bytes[17] = 1;
    c.inventory.values[17] = 1;
    c.inventory.first_words[17] = 5;
    // This is the same pair that breaking a crate in slot 1 records, so the crate counts as broken
    // once before. With the history check on, its fixed item 16 gives way to 17, of which the hero
    // has 1 of 5.
    c.b.level.game.destroyed_ids.insert({1, 1});
    ServicesContext ctx = c.context(5);
    int32_t item = 16;
    choose_crate_ammo(ctx, true, 1, item);
    EXPECT_EQ(item, 17);
    item = 16;
    choose_crate_ammo(ctx, false, 1, item);
    EXPECT_EQ(item, 16) << "without the history check the kind holds";
}

TEST(Crates, AnAmmoCrateThrowsPickupsAndNoBolts) {
    CrateLevel c;
    MobySpawnTemplate t;
    t.scale = f(1.0f);
    c.b.level.classes->templates[223] = t;  // item 20's pickup
    c.crate(1, 500);
    // Contents of 1 turn the crate from bolts to ammunition, and ammo kind 4 stands for item 20,
    // whose pickup is class 223. That class needs the template set above, since the constructor
    // adds crate classes only.
    pvar_write_u16(c.b.level.table, 1, crate_pvar::kContents, 1);
    pvar_write_u8(c.b.level.table, 1, crate_pvar::kAmmoKind, 4);
    pvar_write_u16(c.b.level.table, 1, crate_pvar::kPickupTag, 0x1234);
    c.hit(1, 0x10000);
    c.update(1, 5);
    EXPECT_EQ(c.calls("drop_bolts"), 0u);
    size_t pickups = 0;
    // The pickups take whatever slots are free, so the whole table is searched and removed slots
    // are passed over.
    for (uint64_t s = 0; s < c.b.level.table.size(); ++s) {
        const MobyRecord& p = c.m(s);
        if (p.class_id != 223 || p.state >= moby_state::kRemovedStatic) continue;
        ++pickups;
        EXPECT_EQ(pvar_read_u16(c.b.level.table, s, 4), 0x1234);
        EXPECT_EQ(pvar_read_u32(c.b.level.table, s, 8), 20u) << "item 20";
        // The private words at 16, 20 and 24 hold the speed per tick. A rise of 4 to 6 units a
        // second comes to 0.0667 to 0.1 a tick.
        const float vz = pvar_read_word(c.b.level.table, s, 24).to_host();
        EXPECT_GE(vz, 4.0f / 60.0f - 1e-6f);
        EXPECT_LE(vz, 6.0f / 60.0f + 1e-6f);
    }
    EXPECT_TRUE(pickups == 1 || pickups == 2) << pickups;
}

// The pickups' horizontal speed is drawn up to 2.5 / 60 a tick.
TEST(Crates, AmmoPickupsFlyOutAtMost2Point5ASecond) {
    // The release is called directly, without a hit or debris, once for each of 60 seeds. The
    // lower bound keeps the upper one meaningful: the fastest pickup has to come close to the
    // limit of 0.0417 a tick, so speeds that are far too small fail as well.
    float fastest = 0.0f;
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        CrateLevel c;
        MobySpawnTemplate t;
        t.scale = f(1.0f);
        c.b.level.classes->templates[223] = t;
        c.crate(1, 500);
        pvar_write_u16(c.b.level.table, 1, crate_pvar::kContents, 1);
        pvar_write_u8(c.b.level.table, 1, crate_pvar::kAmmoKind, 4);
        c.b.level.seed = seed * 7919u;
        ServicesContext ctx = c.context(5);
        crate_release(ctx, 1);
        for (uint64_t s = 0; s < c.b.level.table.size(); ++s) {
            if (c.m(s).class_id != 223 || c.m(s).state >= moby_state::kRemovedStatic) continue;
            const float vx = pvar_read_word(c.b.level.table, s, 16).to_host();
            const float vy = pvar_read_word(c.b.level.table, s, 20).to_host();
            fastest = std::max(fastest, std::hypot(vx, vy));
        }
    }
    EXPECT_LE(fastest, 2.5f / 60.0f + 1e-6f);
    EXPECT_GT(fastest, 2.2f / 60.0f);
}

TEST(Crates, CratesBrokenWithinAFrameOfEachOtherPlayOneSound) {
    // The second crate breaks 0, 1 or 2 frames after the first. Up to one frame apart it is silent
    // and also leaves crate_sound_frame at 50, so the quiet span is measured from the last sound
    // played and not from the last break. Two frames apart it plays again and stores 52.
    for (uint64_t apart : {0u, 1u, 2u}) {
        CrateLevel c;
        c.crate(1, 500);
        c.crate(2, 500, 30.0f, 30.0f);
        c.hit(1, 0x10000);
        c.hit(2, 0x10000);
        c.update(1, 50);
        c.update(2, 50 + apart);
        size_t sounds = 0;
        for (const MobyEvent& e : c.b.level.game.moby_events) sounds += e.sound == 0 ? 1 : 0;
        EXPECT_EQ(sounds, apart < 2 ? 1u : 2u) << apart;
        EXPECT_EQ(c.b.level.game.crate_sound_frame, apart < 2 ? 50 : 52);
    }
}

TEST(Crates, BreakPiecesFollowTheFreeSlots) {
    // The four pool sizes are meant to reach the four rows of the piece table, from {1, 0} up to
    // {4, 4}.
    for (uint64_t dynamic : {20u, 120u, 160u, 230u}) {
        CrateLevel c(3, dynamic);
        c.crate(1, 500);
        // The recount has to come before free_count is read, and the expected counts before the
        // hit, because the debris itself takes free slots.
        moby_free_slots_recount(c.b.level.table, 0);
        const CratePieceCounts want = crate_piece_counts(c.b.level.table.free_count);
        c.hit(1, 0x10000);
        c.update(1, 5);
        EXPECT_EQ(c.of_class(357), size_t(want.big)) << dynamic;
        EXPECT_EQ(c.of_class(358), size_t(want.small)) << dynamic;
    }
}

TEST(Crates, SetUpTurnsABoltCrateHalfTheTimeAndGrounds) {
    int turned = 0;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        CrateLevel c;
        MobyRecord& m = c.crate(1, 500, 20.0f, 20.0f, 0.3f);
        // State 0 and cleared flags send the update through set-up, which the fixture otherwise
        // marks as done.
        m.state = 0;
        m.group = 255;
        c.set(1, crate_pvar::kFlags, 0);
        c.b.level.seed = seed;
        uint32_t s = seed;
        // One random bit decides the turn, so the test repeats that draw on a copy of the seed.
        // The bounds after the loop make sure that both outcomes occur among the 40 seeds.
        const bool turn = rand_bit16(rand_next(s));
        c.update(1, 5);
        EXPECT_EQ(m.state, 1);
        EXPECT_EQ(m.position.z.to_host(), test::kBoltFloor) << "grounded by the probe";
        // 0x3FC90FDB is pi / 2 to float precision, a different number from the 1.57 step that
        // crate_quarter_turn uses.
        EXPECT_EQ(m.rotation.z.bits, turn ? 0x3FC90FDBu : 0u);
        EXPECT_EQ(c.get(1, crate_pvar::kFlags), crate_flag::kSetUp | crate_flag::kDisturbed | crate_flag::kWasDisturbed);
        EXPECT_EQ(pvar_read_word(c.b.level.table, 1, crate_pvar::kProbeHeight).to_host(), 1.0f);
        turned += turn ? 1 : 0;
    }
    EXPECT_GT(turned, 5);
    EXPECT_LT(turned, 35);
}

// Set-up compares the word of the crate's respawn_group with kThreshold, here 4. A word of 2
// removes the crate before it makes an orb; a word of 5 keeps it and makes one object of class
// 806. The update helper does not fill in level_groups, so the context is built by hand.
TEST(Crates, AHealthCrateBelowItsThresholdGoesAndOtherwiseHoldsAnOrb) {
    for (uint32_t word : {2u, 5u}) {
        CrateLevel c;
        LevelGroupRecords groups;
        groups.words[3] = word;
        MobyRecord& m = c.crate(1, 501);
        m.state = 0;
        m.respawn_group = 3;
        c.set(1, crate_pvar::kFlags, 0);
        c.set(1, crate_pvar::kThreshold, 4);
        ServicesContext ctx = c.context(5);
        ctx.level_groups = &groups;
        crate_update(ctx, 1);
        if (word < 4) {
            EXPECT_EQ(m.state, moby_state::kRemovedStatic);
            EXPECT_EQ(c.of_class(806), 0u);
        } else {
            EXPECT_EQ(m.state, 1);
            ASSERT_EQ(c.of_class(806), 1u);
        }
    }
}

// State 6 is the hidden wait of a broken crate, so this one enters the level as if it had been
// broken already. The fixture starts the flags at 0x1000, so the mask also shows that set-up took
// that bit away.
TEST(Crates, TheLevel18CrateStartsHiddenWithAHundredInside) {
    CrateLevel c;
    c.b.level.game.current_level = 18;
    MobyRecord& m = c.crate(1, 511);
    m.state = 0;
    c.set(1, crate_pvar::kFlags, 0);
    pvar_write_u8(c.b.level.table, 1, crate_pvar::kRespawns, 1);
    c.update(1, 5);
    EXPECT_EQ(m.state, 6);
    EXPECT_EQ(m.flags & 0x1041, 0x41);
    EXPECT_EQ(pvar_read_u16(c.b.level.table, 1, crate_pvar::kContents), 100);
}

// Set-up of a group: each member probes down and rests on the crate of its
// group it finds (placed exactly 1.0 above it), else on the ground; the links
// follow.
TEST(Crates, AGroupSetUpStacksItsCrates) {
    CrateLevel c(4);
    for (uint64_t s = 1; s <= 3; ++s) {
        // The heights are 0.1, 1.15 and 2.2. With top faces 1.0 above their positions, the upper
        // two crates start 0.05 over the one beneath, near enough for the probe to find it.
        MobyRecord& r = c.crate(s, 502, 20.0f, 20.0f, 0.1f + 1.05f * float(s - 1));
        r.state = 0;
        c.set(s, crate_pvar::kFlags, 0);
        c.solid(s);
    }
    MobyRecord& gone = c.crate(4, 502, 30.0f, 30.0f);
    gone.state = moby_state::kRemoved;
    c.set(4, crate_pvar::kFlags, 0);
    c.group(4, {1, 2, 3, 4});
    // One update of slot 1 sets up the whole group. The other members keep state 0 until their own
    // update, but they are already placed, linked and flagged by then.
    c.update(1, 5);
    EXPECT_EQ(c.get(4, crate_pvar::kFlags), 0u) << "only living members are set up";
    for (uint64_t s = 1; s <= 3; ++s) {
        EXPECT_EQ(c.m(s).state, s == 1 ? 1 : 0) << "only the updated crate leaves state 0";
        EXPECT_NE(c.get(s, crate_pvar::kFlags) & crate_flag::kSetUp, 0u) << s;
    }
    EXPECT_EQ(c.m(1).position.z.to_host(), test::kBoltFloor) << "the bottom on the ground";
    EXPECT_EQ(c.get(1, crate_pvar::kBelow), 0u);
    EXPECT_EQ(c.get(1, crate_pvar::kAbove), 3u);
    EXPECT_EQ(c.get(2, crate_pvar::kBelow), 2u);
    EXPECT_EQ(c.get(2, crate_pvar::kAbove), 4u);
    EXPECT_EQ(c.get(3, crate_pvar::kBelow), 3u);
    EXPECT_EQ(c.get(3, crate_pvar::kAbove), 0u);
}

TEST(Crates, AnUngroupedCrateOnAnotherCrateStaysWhereItIs) {
    CrateLevel c(3);
    c.crate(1, 500);
    c.solid(1);
    // The top face of slot 1 lies at 1.0, so the probe from 1.2 meets the crate before the ground.
    // A grouped crate would be lowered onto it and linked; without a group it keeps its 1.2 and
    // gets no link.
    MobyRecord& top = c.crate(2, 500, 20.0f, 20.0f, 1.2f);
    top.state = 0;
    top.group = 255;
    c.set(2, crate_pvar::kFlags, 0);
    c.update(2, 5);
    EXPECT_EQ(top.position.z.to_host(), test::kBoltFloor + 1.2f) << "a hit crate changes nothing";
    EXPECT_EQ(c.get(2, crate_pvar::kFlags) & crate_flag::kOnObject, 0u);
    EXPECT_EQ(c.get(2, crate_pvar::kBelow), 0u);

    // A below link the level placed stays as it is.
    CrateLevel d(3);
    d.crate(1, 500);
    d.solid(1);
    MobyRecord& linked = d.crate(2, 500, 20.0f, 20.0f, 1.2f);
    linked.state = 0;
    linked.group = 255;
    d.set(2, crate_pvar::kFlags, 0);
    d.set(2, crate_pvar::kBelow, 2);
    d.update(2, 5);
    EXPECT_EQ(d.get(2, crate_pvar::kBelow), 2u);
}

TEST(Crates, TheLevel15CrateNearItsSpotThrowsUncountedBolts) {
    // The spot is a square around (166, 193) and not a circle. The second row is 5.9 off in x and
    // 4.9 in y, about 7.7 away in a straight line, and still counts, while 6.0 along a single axis
    // does not.
    const struct {
        float x, y;
        bool spot;
    } cases[] = {{166.0f, 193.0f, true}, {171.9f, 188.1f, true}, {172.0f, 193.0f, false}, {166.0f, 199.0f, false}};
    for (const auto& k : cases) {
        CrateLevel c;
        c.b.level.game.current_level = 15;
        // The value is set to 1 beforehand, so the check at the end can tell that the release put
        // the old value back and did not simply clear it.
        c.b.level.game.group_unlisted = 1;
        c.crate(1, 500, k.x, k.y);
        c.set(1, crate_pvar::kDropPath, 3);
        c.hit(1, 0x10000);
        c.update(1, 5);
        ASSERT_EQ(c.calls("drop_bolts"), 1u);
        const std::string call = c.b.level.rig->log.calls().back();
        EXPECT_EQ(call.ends_with(", -1)"), k.spot) << call;
        EXPECT_EQ(c.b.level.game.group_unlisted, 1) << "restored";
    }
}

// Level 18: a grouped crate whose spot is out of view comes back only while
// the hero runs short of ammunition (three weapons below 0.8 of their
// maximum, or all of at most two).
TEST(Crates, OnLevel18AGroupedCrateComesBackOnlyWhileTheHeroIsShort) {
    // Below 0.8 means 7 of 10 counts as short and 8 does not. {7, 7, 8} has two short weapons out
    // of three and fails; {1, 1, 1, 10} has three and passes in spite of the full one. An empty
    // list passes because no weapon in it is well stocked.
    const struct {
        std::vector<int32_t> have;  // of maximum 10 each
        bool back;
    } cases[] = {{{7, 7, 7}, true}, {{7, 7, 8}, false}, {{7, 9}, false}, {{7, 7}, true}, {{8}, false}, {{}, true},
                 {{1, 1, 1, 10}, true}};
    for (const auto& k : cases) {
        CrateLevel c;
        c.b.level.game.current_level = 18;
        MobyRecord& m = c.crate(1, 500);
        c.group(2, {1});
        // The crate starts in the hidden state with a respawn count of 0, so one update is enough
        // to show whether it comes back.
        m.state = 6;
        pvar_write_u8(c.b.level.table, 1, crate_pvar::kRespawns, 1);
        for (size_t i = 0; i < k.have.size(); ++i) {
            c.inventory.bytes[10 + i] = 1;
            c.inventory.values[10 + i] = k.have[i];
            c.inventory.first_words[10 + i] = 10;
        }
        ViewRecord away;
        away.tan_x = 1.0f, away.tan_y = 1.0f, away.sec_x = 1.4142135f, away.sec_y = 1.4142135f;
        away.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        away.position = {f(20 * 1024), f(20 * 1024), f(60 * 1024)};
        ServicesContext ctx = c.context(5);
        ctx.view = &away;
        crate_update(ctx, 1);
        EXPECT_EQ(m.state == 1, k.back) << k.have.size();
    }
}

// The draws of a break, in the break's own order, against a plain model: per big
// piece the speed, the rise and a step, per small piece the offset, the
// speed, the direction, two angles, a step and one time in six the spin,
// each piece then the child's own six draws (three angles, two spins, a
// size). No particle system: the smoke draws nothing.
TEST(CrateBreakFx, DrawsInTheBreaksOrderAgainstAPlainModel) {
    // This advances the seed by a piece's own six draws and drops the values, since the test is
    // concerned only with where the sequence stands afterwards.
    const auto child = [](uint32_t& s) {
        for (int i = 0; i < 3; ++i) ps2_rand_angle(s);
        ps2_rand_signed(s, f(0.0f), f(360.0f));
        ps2_rand_signed(s, f(0.0f), f(360.0f));
        ps2_rand_float(s, f(0.0f), f(1.0f));
    };
    for (uint32_t seed : {1u, 99u, 0x12345678u, 0xfedcba98u}) {
        // With 230 dynamic slots the free count is above 200, so the break makes four big and four
        // small pieces, the lengths of the two loops below.
        CrateLevel c(3, 230);
        c.b.level.with_providers = false;
        c.crate(1, 500);
        c.b.level.seed = seed;
        uint32_t s = seed;
        std::vector<float> rises;
        std::vector<int16_t> spins;
        for (int k = 0; k < 4; ++k) {
            ps2_rand_float(s, f(1.0f), f(5.0f));
            rises.push_back((ps2_rand_float(s, f(4.0f), f(9.0f)) / f(60.0f)).to_host());
            rand_next(s);
            child(s);
        }
        for (int k = 0; k < 4; ++k) {
            ps2_rand_float(s, f(-0.5f), f(0.5f));
            ps2_rand_float(s, f(-0.5f), f(0.5f));
            ps2_rand_float(s, f(0.0f), f(1.0f));
            const Ps2Float speed = ps2_rand_float(s, f(6.0f), f(12.0f)) / f(60.0f);
            Ps2Vec v{};
            ps2_rand_direction(s, speed, speed, v);
            ps2_rand_angle(s);
            ps2_rand_angle(s);
            // A small piece spins at 1 unless the draw before is a multiple of 6; only then is a
            // second value from 3 to 6 drawn. That extra draw shifts all later ones, so the model
            // has to branch exactly as the break does.
            int16_t spin = 1;
            if (rand_field15(rand_next(s)) % 6 == 0)
                spin = int16_t(formats::ps2_float_to_int(ps2_rand_float(s, f(3.0f), f(6.0f))));
            spins.push_back(spin);
            child(s);
        }
        ServicesContext ctx = c.context(5);
        crate_break_fx(ctx, 1, false);
        // Equal seeds show that the same number of draws was made. The rises and spins checked
        // below show that the values also went to the right uses.
        EXPECT_EQ(c.b.level.seed, s) << seed;
        // The values are gathered in slot order and compared with the order of the draws, so the
        // pieces must take free slots from low to high.
        std::vector<float> got_rises;
        std::vector<int16_t> got_spins;
        for (uint64_t k = 0; k < c.b.level.table.size(); ++k) {
            const MobyRecord& p = c.m(k);
            if (p.state >= moby_state::kRemovedStatic) continue;
            if (p.class_id == 357) got_rises.push_back(pvar_read_word(c.b.level.table, k, 24).to_host());
            if (p.class_id == 358) got_spins.push_back(int16_t(pvar_read_u16(c.b.level.table, k, 12)));
        }
        EXPECT_EQ(got_rises, rises) << seed;
        EXPECT_EQ(got_spins, spins) << seed;
    }
}

// The explosive break: its burst of fire and flashes by the hero's distance
// and the frame of the last burst.
TEST(CrateBreakFx, TheExplosiveBurstByDistance) {
    // Three of the five flashes depend on distance: 12 gets them, 9 and 3 do not. They are also
    // left out when the last burst was on the previous frame, here 4 against the current 5. The
    // other two appear in every row.
    const struct {
        float distance;
        bool burst_last_frame;
        size_t flashes;
    } cases[] = {{12.0f, false, 5}, {12.0f, true, 2}, {9.0f, false, 2}, {3.0f, false, 2}};
    for (const auto& k : cases) {
        CrateLevel c(3, 60);
        c.crate(1, 505);
        c.b.hero_at(20.0f + k.distance, 20.0f, 0.0f);
        c.b.level.game.crate_burst_frame = k.burst_last_frame ? 4 : 0;
        ServicesContext ctx = c.context(5);
        crate_break_fx(ctx, 1, true);
        EXPECT_EQ(c.of_class(112), k.flashes) << k.distance;
        std::vector<std::array<uint32_t, 3>> flashes;  // colour (r | g << 8 | b << 16), alpha, life
        for (uint64_t s = 0; s < c.b.level.table.size(); ++s) {
            const MobyRecord& e = c.m(s);
            if (e.class_id != 112 || e.state >= moby_state::kRemovedStatic) continue;
            // Red lies in the lowest byte, so 0x207f stands for red 0x7f, green 0x20 and no blue.
            flashes.push_back({uint32_t(e.colour[0]) | uint32_t(e.colour[1]) << 8 | uint32_t(e.colour[2]) << 16,
                               e.alpha, pvar_read_u32(c.b.level.table, s, 20)});
        }
        // The flashes are expected in slot order, the three optional ones first and the two common
        // ones after them.
        std::vector<std::array<uint32_t, 3>> want;
        if (k.flashes == 5)
            want = {{0x7f7f7f, 32, 15}, {0x207f, 32, 24}, {0x407f, 48, 20}};
        want.push_back({0x1060, 64, 27});
        want.push_back({0x20, 32, 29});
        EXPECT_EQ(flashes, want) << k.distance;
        EXPECT_EQ(c.m(1).state, 3);
        EXPECT_EQ(at(c.m(1).pvars, crate_pvar::kBlastStep), 1);
    }
}

// A platform in slot 3: flag 0x20 and its frame record at private offset 32
// (the flags word at +60), solid like a crate.
void crate_platform_at(CrateLevel& c, float x, float y, float z) {
    MobyRecord& p = c.m(3);
    p.class_id = 300;
    p.state = 1;
    p.flags |= moby_flag::kTarget;
    p.position = {f(x), f(y), f(test::kBoltFloor + z), f(0)};
    p.matrix = {};
    // The diagonal of ones makes the platform's frame unrotated, so a crate's local position is
    // plainly its offset from the platform.
    p.matrix[0] = p.matrix[5] = p.matrix[10] = p.matrix[15] = f(1);
    p.pvars.assign(128, 0);
    // The word at 8 holds the offset of the frame record. Its flags word lies at 32 + 60 = 92,
    // inside the 128 bytes assigned just before.
    pvar_write_u32(c.b.level.table, 3, 8, 32);
    // This comes last because it reads the class and the position set above.
    c.solid(3);
}

// Set up on a moving object, the crate keeps its pose in the object's frame
// and goes where the object goes.
TEST(Crates, ACrateOnAPlatformRidesAlong) {
    CrateLevel c(4);
    crate_platform_at(c, 20.0f, 20.0f, 0.0f);
    MobyRecord& m = c.crate(1, 502, 20.5f, 20.0f, 1.2f);
    m.state = 0;
    m.group = 255;
    m.rotation = {f(0.1f), f(0.2f), f(0.5f), f(0)};
    c.set(1, crate_pvar::kFlags, 0);
    c.update(1, 5);
    // The platform link holds slot + 1, like the stack links: 4 for slot 3.
    EXPECT_EQ(c.get(1, crate_pvar::kPlatform), 4u);
    EXPECT_NE(c.get(1, crate_pvar::kFlags) & crate_flag::kOnObject, 0u);
    EXPECT_EQ(m.reserved_7f80, 0x7f80);
    const Ps2Vec local = pvar_read_vec4(c.b.level.table, 1, crate_pvar::kLocalPosition);
    EXPECT_NEAR(local.x.to_host(), 0.5f, 1e-5f);
    EXPECT_NEAR(local.z.to_host(), 1.2f, 1e-5f);
    // Moving the platform is enough to carry the crate. The local pose (0.5, 0, 1.2) stays stored,
    // so the new x is 22.0 + 0.5 = 22.5 and the recorded move is 2.0. On the next update the
    // platform is still and the move goes back to 0.
    c.m(3).position.x = f(22.0f);
    c.update(1, 6);
    EXPECT_NEAR(m.position.x.to_host(), 22.5f, 1e-5f) << "carried by the platform";
    EXPECT_NEAR(m.position.z.to_host(), test::kBoltFloor + 1.2f, 1e-5f);
    EXPECT_NEAR(m.rotation.x.to_host(), 0.1f, 1e-5f);
    EXPECT_NEAR(m.rotation.y.to_host(), 0.2f, 1e-5f);
    EXPECT_NEAR(m.rotation.z.to_host(), 0.5f, 1e-5f);
    EXPECT_NEAR(pvar_read_word(c.b.level.table, 1, crate_pvar::kVelocity).to_host(), 2.0f, 1e-5f) << "the move of the tick";
    c.update(1, 7);  // the stored local pose gives the same pose again
    EXPECT_NEAR(m.position.x.to_host(), 22.5f, 1e-5f);
    EXPECT_NEAR(m.rotation.x.to_host(), 0.1f, 1e-5f);
    EXPECT_NEAR(m.rotation.y.to_host(), 0.2f, 1e-5f);
    EXPECT_NEAR(m.rotation.z.to_host(), 0.5f, 1e-5f);
    EXPECT_NEAR(pvar_read_word(c.b.level.table, 1, crate_pvar::kVelocity).to_host(), 0.0f, 1e-5f);
}

// A group stack set up on a platform: the crate above takes the bottom's
// platform and local pose, 1.0 higher.
TEST(Crates, AGroupStackOnAPlatformRidesItAsOne) {
    CrateLevel c(4);
    crate_platform_at(c, 20.0f, 20.0f, 0.0f);
    for (uint64_t s = 1; s <= 2; ++s) {
        // The heights are 1.1 and 2.15 over a platform whose top is at 1.0, so the bottom crate
        // finds the platform and the second finds the bottom crate.
        MobyRecord& r = c.crate(s, 502, 20.0f, 20.0f, 1.1f + 1.05f * float(s - 1));
        r.state = 0;
        c.set(s, crate_pvar::kFlags, 0);
        c.solid(s);
    }
    c.group(5, {1, 2});
    c.update(1, 5);
    EXPECT_EQ(c.get(1, crate_pvar::kPlatform), 4u);
    EXPECT_EQ(c.get(2, crate_pvar::kPlatform), 4u) << "copied up the stack";
    EXPECT_EQ(pvar_read_word(c.b.level.table, 1, crate_pvar::kHeightOffset).to_host(), 0.0f);
    // Both crates store the same local position, and the 1.0 between them is kept in kHeightOffset
    // alone.
    EXPECT_EQ(pvar_read_word(c.b.level.table, 2, crate_pvar::kHeightOffset).to_host(), 1.0f);
    EXPECT_EQ(pvar_read_vec4(c.b.level.table, 2, crate_pvar::kLocalPosition), pvar_read_vec4(c.b.level.table, 1, crate_pvar::kLocalPosition));
    EXPECT_EQ(c.m(2).activation_distance, 255);
    EXPECT_NE(c.get(2, crate_pvar::kFlags) & crate_flag::kOnObject, 0u);
}

// The bolt crate's quarter turn wraps below -pi as the bolts do: two lowest
// fraction bits cleared, the magnitude compared with pi.
TEST(Crates, TheSetUpTurnWrapsJustBelowMinusPi) {
    const Ps2Float quarter = Ps2Float::from_bits(0x3FC90FDBu);
    for (uint32_t target : {0xC0490FDDu, 0xC0490FDBu}) {
        // A heading whose turned value is exactly the target.
        std::optional<Ps2Float> heading;
        // Subtracting and adding again can round to a neighbouring float, so up to eight bit
        // patterns on either side are tried until one heading gives the target exactly.
        const Ps2Float guess = Ps2Float::from_bits(target) - quarter;
        for (int d = -8; d <= 8 && !heading; ++d) {
            const Ps2Float h = Ps2Float::from_bits(uint32_t(int64_t(guess.bits) + d));
            if ((h + quarter).bits == target) heading = h;
        }
        ASSERT_TRUE(heading) << std::hex << target;
        uint32_t seed = 1;
        // The crate turns only when its random bit is set, so the first seed that sets it is used.
        // The draw is made on a copy, which leaves the seed itself as it was before the draw.
        for (;; ++seed) {
            uint32_t s = seed;
            if (rand_bit16(rand_next(s))) break;
        }
        CrateLevel c;
        MobyRecord& m = c.crate(1, 500);
        m.state = 0;
        m.group = 255;
        m.rotation.z = *heading;
        c.set(1, crate_pvar::kFlags, 0);
        c.b.level.seed = seed;
        c.update(1, 5);
        const Ps2Float t = Ps2Float::from_bits(target);
        // Clearing the two lowest bits turns 0x40490FDD into 0x40490FDC, which is still above pi
        // (0x40490FDB), so that value wraps. Pi itself becomes 0x40490FD8 and does not.
        const bool wraps = ((target & 0x7fffffffu) & ~3u) > 0x40490FDBu;
        // Pi is added twice and not 2 pi once, since each console addition rounds and the bits
        // have to match.
        EXPECT_EQ(m.rotation.z.bits, (wraps ? t + ps2::kPi + ps2::kPi : t).bits) << std::hex << target;
        EXPECT_EQ(wraps, target != 0xC0490FDBu);
    }
}

// A stack's crate with contents and a crate above it takes a place on its
// drop path, by the path's first point word.
TEST(Crates, AStackedCrateWithContentsClaimsAPlaceOnItsPath) {
    // Words 5 and 0x200 are taken over and start at 0x11; 0x12 and 0x13 count up by one. The words
    // 1, 3, 0x111 and 0x14 refuse: they stay as they are and the crate's path becomes -1. A path
    // without points also gives -1.
    const struct {
        uint32_t w;
        size_t points;
        int32_t path;
        uint32_t first;  // the first point's word after
    } cases[] = {{1, 4, -1, 1},       {3, 4, -1, 3},       {0x111, 4, -1, 0x111}, {5, 4, 0, 0x11},
                 {0x200, 4, 0, 0x11}, {0x12, 4, 0, 0x13}, {0x13, 4, 0, 0x14},   {0x14, 4, -1, 0x14},
                 {0x12, 0, -1, 0}};
    for (const auto& k : cases) {
        CrateLevel c(3);
        // The level's record is copied so that its other fields stay valid. The test keeps its own
        // pointer to the copy, which lets it check at the end that the claim went into a new
        // record and left this one untouched.
        auto record = std::make_shared<SharedLevelRecord>(*c.b.level.game.shared_level_record);
        PathPoints path;
        for (size_t i = 0; i < k.points; ++i)
            path.push_back({f(float(i)), f(0), f(0), Ps2Float::from_bits(i == 0 ? k.w : 7u)});
        record->paths = {path};
        c.b.level.game.shared_level_record = record;
        for (uint64_t s = 1; s <= 2; ++s) {
            MobyRecord& r = c.crate(s, 502, 20.0f, 20.0f, 0.1f + 1.05f * float(s - 1));
            r.state = 0;
            c.set(s, crate_pvar::kFlags, 0);
            c.solid(s);
        }
        c.set(1, crate_pvar::kDropPath, 0);
        pvar_write_u16(c.b.level.table, 1, crate_pvar::kContents, 1);
        c.group(4, {1, 2});
        c.update(1, 5);
        ASSERT_EQ(c.get(1, crate_pvar::kAbove), 3u);
        EXPECT_EQ(int32_t(c.get(1, crate_pvar::kDropPath)), k.path) << std::hex << k.w;
        const auto& after = c.b.level.game.shared_level_record->paths[0];
        ASSERT_EQ(after.size(), k.points);
        if (k.points > 0) {
            EXPECT_EQ(after[0].w.bits, k.first) << std::hex << k.w;
            // Starting a word at 0x11 also clears the second point's word, which was set to 7
            // above. Counting up or refusing leaves that 7 in place.
            EXPECT_EQ(after[1].w.bits, k.first == 0x11 && k.w != 0x11 ? 0u : 7u) << std::hex << k.w;
            EXPECT_EQ(record->paths[0][0].w.bits, k.w) << "copy on write";
        }
    }
}

// A grouped crate comes back on a crate of its group in state 1 at its x and
// y with nothing on it; otherwise on the ground.
TEST(Crates, ARespawnedGroupCrateComesBackOnTopOfItsGroup) {
    // The crate below is not made solid, so it is found through the group list and not by a probe.
    // In state 2 it does not qualify, and the returning crate goes to the ground.
    for (uint8_t below_state : {1, 2}) {
        CrateLevel c;
        c.crate(1, 500);
        c.m(1).state = below_state;
        // The crate is 0.05 off in x and 2.0 too high, so the checks can tell that it takes over
        // the x of the crate below and stands exactly 1.0 above it.
        MobyRecord& m = c.crate(2, 500, 20.05f, 20.0f, 3.0f);
        m.state = 6;
        pvar_write_u8(c.b.level.table, 2, crate_pvar::kRespawns, 1);
        // A count of 1 runs out on the single update made below.
        pvar_write_u8(c.b.level.table, 2, crate_pvar::kRespawnCount, 1);
        c.group(2, {1, 2});
        ViewRecord away;
        away.tan_x = 1.0f, away.tan_y = 1.0f, away.sec_x = 1.4142135f, away.sec_y = 1.4142135f;
        away.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        away.position = {f(20 * 1024), f(20 * 1024), f(60 * 1024)};
        ServicesContext ctx = c.context(5);
        ctx.view = &away;
        crate_update(ctx, 2);
        ASSERT_EQ(m.state, 1);
        if (below_state == 1) {
            EXPECT_EQ(m.position.z.to_host(), test::kBoltFloor + 1.0f);
            EXPECT_EQ(m.position.x.to_host(), 20.0f) << "on that crate's x";
            EXPECT_EQ(c.get(1, crate_pvar::kAbove), 3u);
            EXPECT_EQ(c.get(2, crate_pvar::kBelow), 2u);
            EXPECT_NE(c.get(2, crate_pvar::kFlags) & crate_flag::kDisturbed, 0u);
        } else {
            EXPECT_EQ(m.position.z.to_host(), test::kBoltFloor) << "on the ground";
            EXPECT_EQ(c.get(2, crate_pvar::kBelow), 0u);
        }
    }
}

// ---- Headless runs -------------------------------------------------------------

constexpr uint64_t kCrateRunTicks = 1200;

// One crate of the class on the floor and another 1.0 above it, the hero
// walking through; every 150 ticks a hit on the bottom crate.
test::BoltLevel crate_run_level(uint16_t cls) {
    // Unlike the fixture above, these records do not carry the set-up flag, so the run goes
    // through set-up as well. The crates start 0.25 too high for the probe to bring them down.
    test::BoltLevel b(3, 120, 4.0f, 20.0f);
    for (uint16_t c : {500, 501, 502, 505, 511}) {
        MobySpawnTemplate t;
        t.has_update = 1;
        t.routine_address = kCrateTestRoutine;
        t.scale = f(1.0f);
        b.level.classes->templates[c] = t;
    }
    for (uint64_t s = 1; s <= 2; ++s) {
        b.place(s, cls, 20.0f, 20.0f, float(s - 1) + 0.25f);
        MobyRecord& m = b.level.table.records[s];
        m.routine_address = kCrateTestRoutine;
        m.base_reward = 20;
        m.reward_slot = -1;
        m.group = 255;
        m.pvars.assign(crate_pvar::kBlock, 0);
        pvar_write_u32(b.level.table, s, crate_pvar::kDropPath, uint32_t(-1));
        pvar_write_u8(b.level.table, s, crate_pvar::kRespawns, 1);
    }
    // The group is 255, so set-up does not build these links for the pair; they are written by
    // hand as slot + 1.
    pvar_write_u32(b.level.table, 1, crate_pvar::kAbove, 3);
    pvar_write_u32(b.level.table, 2, crate_pvar::kBelow, 2);
    return b;
}

void crate_run_tick(test::BoltLevel& b, uint64_t t) {
    // The hero walks from x = 4 to about 34 in 600 ticks and starts over, so he passes the crates
    // at x = 20 on ticks 320 and 920.
    b.hero_at(4.0f + float(t % 600) * 0.05f, 20.0f, 0.0f);
    ServicesContext ctx = b.context(t + 1);
    // The first tick runs the initial pass in place of a frame, and frame numbers start at 1.
    if (t == 0) {
        moby_initial_pass(b.level.holder, ctx);
        return;
    }
    if (t % 150 == 75) {
        HitTemplate h;
        h.source_kind = 1;
        // The hits fall on ticks 75, 225, 375 and so on, changing between 0x10000 and 0x20000.
        // Class 502 withstands the first kind, so without the second it would never break.
        h.hit_kind = t % 300 == 75 ? 0x10000 : 0x20000;
        h.strength = f(1.0f);
        // The hit is submitted before the frame run, so the crate can read it in the same tick.
        damage_submit(b.level.table, b.level.game.damage_table, 1, h);
    }
    moby_frame_run(b.level.holder, ctx);
    // The call log is emptied every tick so that it does not grow over the 1,200 ticks.
    b.level.rig->log.clear();
}

void crate_run_digest(Digest& d, const test::BoltLevel& b) { test::digest_fields(d, b.level); }

// A change in how crates behave, or merely in the number or order of their random draws, can alter
// these digests.
const test::GoldenDigests kCrateGoldens[] = {
    {"CrateRun.Class500", 1200, 0x2823291f9d315104,
     {0x74bc08f6ec5c6b96, 0x82e353e9be7de474, 0xe125caadcec66209, 0x8c4d6b976c36a806, 0x857d68039a70109f,
      0x762e96cf5cd3035b, 0x9027634625e166dc, 0xef6c67bde89ca85a, 0x884e209b240dc6d0, 0x2e6c9c0995eb3d7c,
      0xe70d0e874c981473, 0x94c1ef04d623a77b, 0x73031f2d83be2c31, 0xd0468dfea922c899, 0xf1f626f40652548c,
      0xb619291d5e8c46fd, 0x36f41a7641abfe32, 0x440854ad9c3356d9, 0xdea8286159c25066, 0x1b214e42d427b4ea,
      0xaaa12cade1da8de4}},
    {"CrateRun.Class502", 1200, 0x0b6d7f11851d1aff,
     {0x362b46d64f76a76e, 0x32f74f96c7bd1703, 0xbd1611460f7a613e, 0x5574ddb6908b7b86, 0xcd88488eb7bab72b,
      0x4d785cdfaf1a10bb, 0x61d15ea4e8507794, 0x6e33c9d458e955f4, 0x06aa0dcb4490c148, 0x84781604b0961e29,
      0x6742bfe5cbe859e7, 0x6f7f990c3188048c, 0x574f200ce26c26f1, 0xa41537b9f56fdd7c, 0x5cc4caadcce126a1,
      0xa9620ab3a1644537, 0x3bc8f04cbff653a6, 0x3c0ba0fc5984bbbd, 0x8c50de2d8b37e2dd, 0x1d57e104ca746329,
      0x36c7cef26d3ab8ce}},
    {"CrateRun.Class505", 1200, 0x97aced60b9a3c8ec,
     {0x23c1c0007f585fd3, 0x13908d8ba9485ad0, 0x67f64903a0774c10, 0xceb478c6dd3153d0, 0x9dd8d27c66fb1300,
      0x32b69ca396235ce6, 0x4361f2e829f9a495, 0xae63b4ec9712977e, 0xffb4b6d7b7586b11, 0x5adbdc0bdf7c8172,
      0x5a1930e125550e7a, 0xabdb188bd6f56015, 0x3ad85d46eda999ad, 0x392115d2fa4f0a08, 0xd352d08285373bb8,
      0x7a68bc8d5a989280, 0x460954e91af9ac6c, 0x7bb3433697c733b1, 0x6cfd87a74553931a, 0x4cac595aac73ce8b,
      0x4b84a0c3102351ba}},
};

// Each run builds its own level, so a difference between the two points at state left over from
// the first or at a value that was never set. The name is put together from the class number and
// must match the golden table.
TEST(CrateRun, TwoRunsAgreeAndTheDigestsArePinned) {
    for (uint16_t cls : {500, 502, 505}) {
        const auto build = [cls] { return crate_run_level(cls); };
        const auto first = test::run_headless(build, crate_run_tick, crate_run_digest, kCrateRunTicks);
        EXPECT_TRUE(test::same_digests(first, test::run_headless(build, crate_run_tick, crate_run_digest, kCrateRunTicks)));
        EXPECT_TRUE(test::matches_golden(kCrateGoldens, fmt::format("CrateRun.Class{}", cls), first));
    }
}

TEST(CrateRun, TheCratesBreakAndStayHiddenWithoutAView) {
    test::BoltLevel b = crate_run_level(500);
    bool broke = false, back = false;
    for (uint64_t t = 0; t < kCrateRunTicks; ++t) {
        crate_run_tick(b, t);
        const uint8_t s = b.level.table.records[1].state;
        // The state is read after every tick, and a return to 1 counts only once 6 has been seen,
        // because the crate also stands in state 1 before its first break.
        if (s == 6) broke = true;
        if (broke && s == 1) back = true;
    }
    EXPECT_TRUE(broke);
    EXPECT_FALSE(back) << "the headless context has no view: a hidden crate stays hidden";
}

}  // namespace
}  // namespace qz::game
