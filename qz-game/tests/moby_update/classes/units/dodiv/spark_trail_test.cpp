// The level-10 spark trail and its embers: the walk at 1/12 a tick with its
// light and looping sound, the embers dropped on odd frames in about half
// the ticks, the end of the path (light out, sound stopped, the wait, the
// new walk), the controller without a usable path, full light slots and a
// missing sound provider, and the ember's slide, swell and shrink, its hurt
// and its end.
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dodiv/spark_trail.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace strail_pv = dodiv_spark_pvar;
namespace ember_pv = dodiv_ember_pvar;

// An ember stores its controller as row + 1, so for this row the stored word is 2.
constexpr uint64_t kStRow = 1;
constexpr uint64_t kStVictim = 2;

PathPoints spark_path(const std::vector<std::array<float, 3>>& at) {
    PathPoints p;
    for (const auto& a : at) p.push_back({f(a[0]), f(a[1]), f(a[2]), f(0.0f)});
    return p;
}

// A controller (row 1) on path 0, a straight line of 1 unit along x at
// height 5, two points; row 2 a moby of another class that takes hits.
struct SparkTrailRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 6);
    // Starts at 1, an odd frame, because the ember drop depends on the frame's parity. Both tick
    // helpers draw from this one counter.
    uint64_t frame = 1;
    SparkTrailRig() {
        level.game.path_table = {spark_path({{10, 10, 5}, {11, 10, 5}})};
        // Ember sizes are fractions of this class scale, so a half-grown ember in the tests below
        // has scale 1.0.
        level.classes->templates[kDodivEmberClass] = MobySpawnTemplate{.scale = f(2.0f)};
        MobyRecord& m = level.table.records[kStRow];
        m.class_id = kDodivSparkClass;
        m.state = 0;
        // Far from the path's x of 10 to 11, so a light or ember placed from the controller's own
        // position instead of the walked point shows up at once.
        m.position = {f(50.0f), f(50.0f), f(5.0f), f(0.0f)};
        // Zeroes stand for path 0, distance 0 and no wait. The light and voice words must then be
        // set to -1, because 0 is a valid slot and a valid voice.
        m.pvars.assign(strail_pv::kBlock, 0);
        set(strail_pv::kLight, -1);
        set(strail_pv::kVoice, -1);
        MobyRecord& v = level.table.records[kStVictim];
        v.class_id = 100;
        v.state = 0;
        v.flags |= 0x4000;
    }
    MobyRecord& m(uint64_t row = kStRow) { return level.table.records[row]; }
    // Words are stored unsigned; the cast lets a test compare with -1, the mark for no light, no
    // voice or no path.
    int32_t i32(uint64_t at, uint64_t row = kStRow) { return static_cast<int32_t>(pvar_read_u32(level.table, row, at)); }
    float f32(uint64_t at, uint64_t row = kStRow) { return pvar_read_word(level.table, row, at).to_host(); }
    void set(uint64_t at, int32_t v, uint64_t row = kStRow) {
        pvar_write_u32(level.table, row, at, static_cast<uint32_t>(v));
    }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        dodiv_spark_update(ctx, kStRow);
    }
    void tick_ember(uint64_t row) {
        ServicesContext ctx = level.context(frame++);
        dodiv_ember_update(ctx, row);
    }
    // Looks through the dynamic rows alone and skips states from 128 up, so an ember that has
    // already been removed is not counted.
    std::vector<uint64_t> embers() {
        std::vector<uint64_t> e;
        for (uint64_t s = level.table.first_dynamic; s < level.table.size(); ++s)
            if (m(s).class_id == kDodivEmberClass && m(s).state < 128) e.push_back(s);
        return e;
    }
    // Nothing in the rig empties the event list, so this counts the controller's requests over all
    // ticks run so far, not over the last one.
    size_t sound_requests() {
        size_t n = 0;
        for (const MobyEvent& e : level.game.moby_events) n += e.slot == kStRow;
        return n;
    }
};

// The other tests call the two update functions directly, so a wrong entry in the routine table
// would show up here and not in them.
TEST(DodivSparkTrail, RowsRunTheirRoutines) {
    EXPECT_EQ(unit_routines()[461], &dodiv_spark_update);
    EXPECT_EQ(unit_routines()[462], &dodiv_ember_update);
}

TEST(DodivSparkTrail, WalksLitAndSoundingDroppingEmbersOnOddFrames) {
    SparkTrailRig r;
    // A copy, because rand_next advances the seed it is given. Spending the level's own seed here
    // would shift the draw that the tick is about to make.
    uint32_t first = r.level.seed;
    size_t odd_reached = rand_bit16(rand_next(first)) ? 0 : 1;  // frame 1
    r.tick();
    EXPECT_EQ(r.m().state, 1) << "a wait of 0 starts the walk at once";
    EXPECT_EQ(r.m().activation_distance, 255);
    // The tick that ends the wait also takes the first step, so the distance is already 1/12 and
    // not 0.
    EXPECT_FLOAT_EQ(r.f32(strail_pv::kDistance), 0.083333336f);
    const int32_t light = r.i32(strail_pv::kLight);
    ASSERT_EQ(light, 0) << "the first free slot";
    const LightSlot& slot = r.level.game.light_slots.slots[0];
    EXPECT_EQ(slot.state, 1);
    EXPECT_EQ(slot.colour[2], f(0.5f).bits);
    // The path begins at x 10, so one step of 1/12 puts the light at 10.0833 while the controller
    // stays at x 50.
    EXPECT_FLOAT_EQ(slot.sphere[0].to_host(), 10.083333f);
    EXPECT_EQ(slot.sphere[3].to_host(), 3.0f);
    EXPECT_EQ(r.level.game.light_slots.keys[0], 1u);
    // Over 11 ticks of the 1-unit path (the 12th reaches its end): odd frames
    // whose draw has bit 16 clear drop an ember there, and those ticks also
    // see to the sound. Frames 1..11 are walked here.
    for (uint64_t fr = 2; fr <= 11; ++fr) {
        // Read afresh before each tick, so the forecast holds however many draws the tick before
        // it used, for instance in dropping an ember.
        uint32_t s = r.level.seed;
        // Both conditions are needed for an ember: on an even frame a clear bit lets the tick
        // reach the sound but drops nothing.
        odd_reached += (fr & 1u) != 0 && !rand_bit16(rand_next(s));
        r.tick();
        ASSERT_EQ(r.m().state, 1) << fr;
        EXPECT_EQ(r.level.game.light_slots.keys[0], 1u) << "the slot is kept, not taken again";
    }
    size_t expected_embers = 0;
    // The test never updates the embers, so their words are still those of the spawn, such as the
    // full life of 120.
    for (uint64_t s : r.embers()) {
        ++expected_embers;
        EXPECT_EQ(r.m(s).spawn_mark, 255) << "its draw distance";
        EXPECT_NE(r.m(s).render_word, 255u) << "its light word is not the draw distance";
        EXPECT_EQ(r.m(s).alpha, 64);
        EXPECT_EQ(r.m(s).colour, (std::array<uint8_t, 4>{127, 64, 0, 0}));
        EXPECT_EQ(r.i32(ember_pv::kLife, s), 120);
        EXPECT_EQ(r.i32(ember_pv::kController, s), static_cast<int32_t>(kStRow + 1));
        EXPECT_FLOAT_EQ(r.f32(ember_pv::kSegment, s), 1.0f);
        const float k = r.f32(ember_pv::kSlowing, s);
        EXPECT_GT(k, 0.97f);
        EXPECT_LE(k, 0.999f);
        // The path runs along x from 10, so an ember's distance is also its x offset: one dropped
        // at 0.25 lies at x 10.25.
        EXPECT_NEAR(r.m(s).position.x.to_host(), 10.0f + r.f32(ember_pv::kDistance, s), 1e-5f) << "dropped at the point";
    }
    const size_t sounding = r.sound_requests();
    EXPECT_GT(odd_reached, 0u);
    EXPECT_EQ(expected_embers, odd_reached) << "one on each odd frame whose draw let the tick go on";
    EXPECT_GE(sounding, 1u);
    ASSERT_FALSE(r.level.game.moby_events.empty());
    const MobyEvent& e = r.level.game.moby_events[0];
    EXPECT_EQ(e.kind, 12u) << "the looping parameter";
    EXPECT_EQ(e.class_id_again, kDodivEmberClass) << "the ember class's sound";
    EXPECT_EQ(r.i32(strail_pv::kVoice), 0) << "the recording provider's first voice";
    EXPECT_EQ(sounding, 1u) << "a playing voice is only moved";
    ASSERT_FALSE(r.level.rig->sound.owners_set.empty());
    const auto& at = r.level.rig->sound.owner_points.back();
    EXPECT_EQ(at[2].to_host(), 5.0f) << "the voice follows the walked point";
    EXPECT_GT(at[0].to_host(), 10.0f);
}

TEST(DodivSparkTrail, AtThePathsEndItGoesDarkWaitsAndWalksAgain) {
    SparkTrailRig r;
    int ticks = 0;
    // The rig starts in state 0, the same state the controller returns to at the end, so the first
    // tick has to be forced. The cap of 100 ends the loop if the walk never finishes.
    while (r.m().state == 1 || ticks == 0) {
        r.tick();
        if (++ticks > 100) break;
    }
    ASSERT_EQ(r.m().state, 0);
    EXPECT_GE(ticks, 12) << "1 unit at 1/12 a tick";
    EXPECT_EQ(r.i32(strail_pv::kWait), 120);
    EXPECT_EQ(r.level.game.light_slots.slots[0].state, 1) << "still lit on the tick the end is found";
    const int32_t voice = r.i32(strail_pv::kVoice);
    // The release check below compares against this voice, so the walk must have reached its sound
    // step at least once.
    ASSERT_GE(voice, 0);
    r.tick();
    EXPECT_EQ(r.level.game.light_slots.slots[0].state, 0);
    EXPECT_EQ(r.i32(strail_pv::kLight), -1);
    EXPECT_EQ(r.i32(strail_pv::kVoice), -1);
    ASSERT_EQ(r.level.rig->sound.releases.size(), 1u);
    EXPECT_EQ(r.level.rig->sound.releases[0], (std::pair<uint32_t, uint32_t>{uint32_t(voice), uint32_t(kStRow)}));
    // Putting out the light, releasing the voice and the first countdown step all fall in one
    // tick: 120 becomes 119.
    EXPECT_EQ(r.i32(strail_pv::kWait), 119);
    // 119 less 118 leaves 1. The next tick brings the wait to 0 and walks at once, so the new walk
    // starts on the 120th tick after the end was found.
    for (int i = 0; i < 118; ++i) r.tick();
    EXPECT_EQ(r.m().state, 0);
    EXPECT_EQ(r.i32(strail_pv::kWait), 1);
    r.tick();
    EXPECT_EQ(r.m().state, 1);
    EXPECT_FLOAT_EQ(r.f32(strail_pv::kDistance), 0.083333336f) << "from the beginning";
}

TEST(DodivSparkTrail, WithoutAUsablePathItStaysDarkAndSilent) {
    struct Case {
        const char* what;
        int32_t path;
        PathPoints points;
    };
    const Case cases[] = {
        {"one point", 0, spark_path({{1, 1, 1}})},
        {"no points", 0, {}},
        {"past the table", 7, spark_path({{1, 1, 1}, {2, 1, 1}})},
    };
    for (const Case& c : cases) {
        SparkTrailRig r;
        r.level.game.path_table = {c.points};
        r.set(strail_pv::kPath, c.path);
        const uint32_t seed = r.level.seed;
        for (int i = 0; i < 5; ++i) r.tick();
        // The wait still ends and the state still moves to 1; it is the walking step that finds no
        // usable path and does nothing.
        EXPECT_EQ(r.m().state, 1) << c.what;
        EXPECT_EQ(r.i32(strail_pv::kLight), -1) << c.what;
        EXPECT_TRUE(r.level.game.moby_events.empty()) << c.what;
        EXPECT_TRUE(r.embers().empty()) << c.what;
        // An unchanged seed shows that the path is checked before the random draw, so a bad path
        // does not disturb the random sequence for other mobies.
        EXPECT_EQ(r.level.seed, seed) << c.what << ": no draws";
    }
    // A light slot word outside 0..7 is only forgotten.
    for (const int32_t held : {8, -7}) {
        SparkTrailRig r;
        r.set(strail_pv::kLight, held);
        // Keeps the controller waiting. With a wait of 0 it would start walking in the same tick
        // and could take a new light, which would hide the cleared word.
        r.set(strail_pv::kWait, 5);
        r.tick();
        EXPECT_EQ(r.i32(strail_pv::kLight), -1) << held;
        for (const LightSlot& l : r.level.game.light_slots.slots) EXPECT_EQ(l.state, 0) << held;
    }
    SparkTrailRig gone;
    // Unlike an index past the table, which leaves the controller idle in state 1, -1 ends it;
    // states from 253 up mean removed.
    gone.set(strail_pv::kPath, -1);
    gone.tick();
    EXPECT_GE(gone.m().state, 253) << "a path of -1 removes it";
}

TEST(DodivSparkTrail, NoLightUnderLoadOrWithEverySlotTakenAndRetriedEachTick) {
    SparkTrailRig busy;
    for (LightSlot& s : busy.level.game.light_slots.slots) s.state = 1;
    busy.tick();
    EXPECT_EQ(busy.i32(strail_pv::kLight), -1);
    // Freeing slot 5 alone proves two things: the search runs again on a later walking tick, and
    // it passes over the taken slots 0 to 4.
    busy.level.game.light_slots.slots[5].state = 0;
    busy.tick();
    EXPECT_EQ(busy.i32(strail_pv::kLight), 5) << "looked for again";
    SparkTrailRig loaded;
    // Slot 0 is free here, so it is the load and not a lack of slots that withholds the light.
    loaded.level.game.load_extra = f(0.81f);
    loaded.tick();
    EXPECT_EQ(loaded.i32(strail_pv::kLight), -1);
    EXPECT_EQ(loaded.level.game.light_slots.slots[0].state, 0);
}

TEST(DodivSparkTrail, WithoutASoundProviderEachSoundStepAsksAgain) {
    SparkTrailRig r;
    r.level.with_providers = false;
    size_t steps = 0;
    for (int i = 0; i < 11; ++i) {
        const uint32_t before = r.level.seed;
        r.tick();
        uint32_t s = before;
        // Frame parity is left out on purpose: the sound step depends on the draw alone, while an
        // ember also needs an odd frame.
        if (!rand_bit16(rand_next(s))) ++steps;
    }
    EXPECT_GT(steps, 0u);
    EXPECT_EQ(r.sound_requests(), steps) << "one request on every tick that reaches the sound";
    EXPECT_EQ(r.i32(strail_pv::kVoice), -1);
    // A voice left from before without a provider is neither asked for nor kept.
    SparkTrailRig kept;
    kept.level.with_providers = false;
    // Set by hand so that the controller is already walking when it holds the old voice, without
    // passing through the waiting state first.
    kept.m().state = 1;
    kept.set(strail_pv::kVoice, 3);
    for (int i = 0; i < 11; ++i) kept.tick();
    EXPECT_EQ(kept.sound_requests(), 0u);
}

// ---- The ember -----------------------------------------------------------------------

struct EmberTrailFixture {
    SparkTrailRig r;
    uint64_t e = 0;
    EmberTrailFixture() {
        // Ten units long, so an ember moving at most 1/12 a tick stays well short of the end in
        // these tests.
        r.level.game.path_table = {spark_path({{10, 10, 5}, {20, 10, 5}})};
        ServicesContext ctx = r.level.context(1);
        // The distance and the point have to agree: 1 unit along a path that starts at x 10 is x
        // 11.
        dodiv_ember_spawn(ctx, 1.0f, 10.0f, kStRow, {11, 10, 5, 0}, 0);
        e = r.embers().at(0);
    }
};

TEST(DodivSparkTrail, AnEmberSlidesOnSlowingAndTumbles) {
    EmberTrailFixture x;
    const float k = x.r.f32(ember_pv::kSlowing, x.e);
    x.r.tick_ember(x.e);
    // The distance grows by the speed from before the tick, and the speed is slowed afterwards;
    // the other order would give a slightly shorter step.
    EXPECT_FLOAT_EQ(x.r.f32(ember_pv::kDistance, x.e), 1.0f + 0.083333336f);
    // Equal to k apart from rounding. As k lies between 0.97 and 0.999, each tick takes 0.1 to 3
    // percent off the speed.
    EXPECT_FLOAT_EQ(x.r.f32(ember_pv::kSpeed, x.e), 0.083333336f * ((k - 1.0f) + 1.0f));
    EXPECT_FLOAT_EQ(x.r.m(x.e).position.x.to_host(), 11.083333f);
    EXPECT_EQ(x.r.m(x.e).rotation.w.to_host(), 0.0f);
    EXPECT_NE(x.r.m(x.e).rotation.x.bits, 0u);
    EXPECT_EQ(x.r.i32(ember_pv::kLife, x.e), 119);
    // A path index without points leaves it where it is.
    x.r.set(ember_pv::kPath, 4, x.e);
    const Ps2Vec at = x.r.m(x.e).position;
    x.r.tick_ember(x.e);
    EXPECT_EQ(x.r.m(x.e).position, at);
}

TEST(DodivSparkTrail, AnEmberSwellsHoldsShrinksHurtsWhileLargeAndEnds) {
    struct Case {
        int32_t life;      // before the tick
        // With L the life after the tick, the share is (120 - L) / 60 while L is above 90, and L /
        // 120 below 60. Life 99 gives L 98 and 22/60; life 60 gives L 59 and 59/120. From 90 down
        // to 60 the scale is left alone, marked here by -1.
        float scale;       // after it, in class scales (2.0)
        bool hurts;
    };
    // The class scale S is 2.0; it hurts above S/4.
    const Case cases[] = {
        {120, 1.0f / 60.0f, false}, {99, 22.0f / 60.0f, true},  {92, 29.0f / 60.0f, true},
        {91, -1.0f, true},          {61, -1.0f, true},          {60, 59.0f / 120.0f, true},
        {31, 30.0f / 120.0f, false}, {32, 31.0f / 120.0f, true}, {2, 1.0f / 120.0f, false},
    };
    for (const Case& c : cases) {
        EmberTrailFixture x;
        x.r.level.rig->neighbours.sphere_answer = {kStVictim, kStRow};
        // None of the swelling or shrinking cases gives 0.7, so finding it afterwards proves that
        // the scale was held. It is also above 0.5, so the held ember hurts.
        x.r.m(x.e).scale = f(0.7f);
        x.r.set(ember_pv::kLife, c.life, x.e);
        x.r.tick_ember(x.e);
        const float want = c.scale < 0.0f ? 0.7f : c.scale * 2.0f;
        EXPECT_FLOAT_EQ(x.r.m(x.e).scale.to_host(), want) << c.life;
        const bool hit = x.r.m(kStVictim).damage_slot != 255;
        // The limit itself does not hurt: life 31 gives exactly 30/120 of 2.0, which is 0.5 and no
        // hit, while life 32 gives about 0.517 and a hit.
        EXPECT_EQ(hit, c.hurts && want > 0.5f) << c.life;
        if (hit) {
            const DamageRecord& d = x.r.level.game.damage_table.records[x.r.m(kStVictim).damage_slot];
            EXPECT_EQ(d.source, kStRow) << "in the controller's name";
            EXPECT_EQ(d.strength.to_host(), 2.0f);
            EXPECT_EQ(d.byte_a, 2) << "the detonation byte";
            EXPECT_EQ(d.byte_b, 1);
            EXPECT_EQ(d.hit_kind, 0x810001);
            // The same radius is expected in each hurting case, so the reach does not grow or
            // shrink with the ember's scale.
            EXPECT_EQ(x.r.level.rig->neighbours.sphere_asked.at(0).radius.to_host(), 0.15f);
            EXPECT_EQ(x.r.level.rig->neighbours.sphere_asked.at(0).ignore_index, kStRow) << "never the dropper";
        }
    }
    // A controller in row 0 still names a row; one past the table none.
    for (const int32_t named : {1, 999}) {
        EmberTrailFixture x;
        x.r.level.rig->neighbours.sphere_answer = {kStVictim};
        x.r.set(ember_pv::kLife, 80, x.e);
        // The stored word is row + 1, so 1 means row 0. With 999 no row is found, and the victim
        // takes no hit at all.
        x.r.set(ember_pv::kController, named, x.e);
        x.r.tick_ember(x.e);
        EXPECT_EQ(x.r.m(kStVictim).damage_slot != 255, named == 1) << named;
    }
    for (const int32_t life : {1, 0, -5}) {
        EmberTrailFixture x;
        x.r.set(ember_pv::kLife, life, x.e);
        x.r.tick_ember(x.e);
        EXPECT_GE(x.r.m(x.e).state, 253) << life;
        // The life is set to 0 and not counted on below it, so -5 ends as 0 and not as -6.
        EXPECT_EQ(x.r.i32(ember_pv::kLife, x.e), 0) << life;
    }
}

}  // namespace
}  // namespace qz::game
