// The level-9 small units: the help trigger's story flag (raised again on
// every tick its word is 0), its slot-91 bookkeeping and message; the path
// platform through its row in mode 1; the debris chunk's flight, removal,
// skid on surface class 1, bounce and burst (its draws in order, without a
// particle system too); and a headless run of all three, pinned.
#include "qz-game/src/moby_update/classes/units/zaduvo/small.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace zchunk_t = zaduvo_chunk_pvar;

// The rig helpers default to this slot, so a test with a single unit never has to name one; the
// headless run passes its slots explicitly.
constexpr uint64_t kZaduvoSmallSlot = 1;
// Indexes into the table unit_routines() returns. TheRowsRunTheirRoutines ties each one to its
// function, and the other tests then call those functions directly.
constexpr uint64_t kZaduvoHelpRow = 58;
constexpr uint64_t kZaduvoPathRow = 486;
constexpr uint64_t kZaduvoChunkRow = 489;

// Cuboid 0 at (20, 0, 0), cuboid 1 at (40, 0, 0), half-size 2; the help
// table holds message 9001 at entry 3.
struct ZaduvoSmallRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(6, 8);
    InventoryCopy inventory;
    // Starts at 1 because the help trigger does nothing on frame 0; a test that wants that case
    // sets the field itself.
    uint64_t frame = 1;
    ZaduvoSmallRig() {
        level.game.current_level = 9;
        // The level number is held in two places and both must say 9. The slot-91 test expects bit
        // 9 in the level mask.
        level.game.help_state.progress.level = 9;
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(20, 0, 0), test::cuboid_at(40, 0, 0)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        level.game.shared_level_record = record;
        // Two 16-bit words per entry, so entry 3 begins at word 6. The filler of 1 keeps 9001
        // unique, which means a lookup by message can only end at entry 3.
        std::vector<uint16_t> table(2 * kHintSlots, 1);
        table[6] = 9001;
        level.game.help_state.help_table = std::make_shared<const std::vector<uint16_t>>(table);
        // Far outside both cuboids, so nothing is asked for until a test moves the hero.
        hero_at(500, 0, 0);
    }
    MobyRecord& m(uint64_t slot = kZaduvoSmallSlot) { return level.table.records[slot]; }
    // Turns a slot into a live unit with a zeroed variable block of the given size. Words a test
    // leaves unset therefore read as 0, which for the help trigger means cuboid 0.
    MobyRecord& place(uint64_t slot, uint16_t class_id, uint64_t block, std::array<float, 3> at = {0, 0, 0}) {
        MobyRecord& r = m(slot);
        r.class_id = class_id;
        // The path platform tests put this back to 0 afterwards, since that routine is to be run
        // from its first state.
        r.state = 1;
        r.pvars.assign(block, 0);
        r.position = {f(at[0]), f(at[1]), f(at[2]), f(0.0f)};
        return r;
    }
    void set(uint64_t at, uint32_t v, uint64_t slot = kZaduvoSmallSlot) { pvar_write_u32(level.table, slot, at, v); }
    void set_f(uint64_t at, float v, uint64_t slot = kZaduvoSmallSlot) { pvar_write_f32(level.table, slot, at, f(v)); }
    float f32(uint64_t at, uint64_t slot = kZaduvoSmallSlot) { return pvar_read_word(level.table, slot, at).to_host(); }
    int32_t i32(uint64_t at, uint64_t slot = kZaduvoSmallSlot) {
        return static_cast<int32_t>(pvar_read_u32(level.table, slot, at));
    }
    // Runs one routine once and moves the frame on afterwards, so the first tick sees the value
    // `frame` was set to. The inventory goes in by pointer, so a change to its bytes between ticks
    // is seen on the next one.
    void tick(UnitRoutine routine, uint64_t slot = kZaduvoSmallSlot) {
        ServicesContext ctx = level.context(frame++);
        ctx.inventory = &inventory;
        routine(ctx, slot);
    }
    void hero_at(float x, float y, float z) { level.hero.position = {f(x), f(y), f(z), f(1.0f)}; }
    bool gone(uint64_t slot = kZaduvoSmallSlot) { return moby_state::is_removed(m(slot).state); }
    // A flag list too short to hold the flag reads as 0, so the tests need not size the list
    // before the trigger has raised anything.
    uint8_t flag14() const {
        const auto& s = level.game.story_flags;
        return s.size() > kZaduvoHelpStoryFlag ? s[kZaduvoHelpStoryFlag] : 0;
    }
    int32_t queued() const { return level.game.help_state.queue.count; }
};

// Guards the wiring only: a routine can pass all its own tests and still never run in a level if
// its row points elsewhere.
TEST(ZaduvoSmall, TheRowsRunTheirRoutines) {
    const auto rows = unit_routines();
    EXPECT_EQ(rows[kZaduvoHelpRow], &zaduvo_help_update);
    EXPECT_EQ(rows[kZaduvoPathRow], &zaduvo_path_platform_update);
    EXPECT_EQ(rows[kZaduvoChunkRow], &zaduvo_chunk_update);
}

// ---- Help trigger ------------------------------------------------------------------------

struct ZaduvoHelpRig : ZaduvoSmallRig {
    // A cuboid of -1 is stored as 0xFFFFFFFF and stands for no box. A block under 4 bytes has no
    // room for the word, so nothing is written and the routine must cope with the short block.
    explicit ZaduvoHelpRig(int32_t cuboid = 0, uint64_t block = 4) {
        place(kZaduvoSmallSlot, 1000, block);
        if (block >= 4) set(zaduvo_help_pvar::kCuboid, static_cast<uint32_t>(cuboid));
    }
};

// The trigger writes 0 to its word on every tick except frame 0. A word of 7 thus costs one tick
// without the flag, and the tick after that finds 0 and raises it.
TEST(ZaduvoHelp, RaisesItsFlagOnEveryTickItsWordIsZero) {
    struct Case {
        const char* what;
        uint64_t frame;
        // An empty value means the word has no entry in the globals, which must act like an entry
        // of 0. In `after`, empty means that no entry may have been created.
        std::optional<uint32_t> word;
        bool raised;
        std::optional<uint32_t> after;
    };
    const Case cases[] = {
        {"word absent", 5, std::nullopt, true, 0u},
        {"word 0", 5, 0u, true, 0u},
        {"word set: not raised, cleared", 5, 7u, false, 0u},
        {"frame 0: nothing", 0, std::nullopt, false, std::nullopt},
        {"frame 0, word set: kept", 0, 7u, false, 7u},
    };
    for (const Case& c : cases) {
        // No box, so the message half of the routine stays out of these cases.
        ZaduvoHelpRig r(-1);
        r.frame = c.frame;
        if (c.word) r.level.game.console_globals[kZaduvoHelpWord] = *c.word;
        r.tick(zaduvo_help_update);
        EXPECT_EQ(r.flag14(), c.raised ? 1 : 0) << c.what;
        const auto& g = r.level.game.console_globals;
        // Looked up with find, because operator[] would insert the missing entry and hide the
        // difference between absent and 0.
        const auto it = g.find(kZaduvoHelpWord);
        EXPECT_EQ(it != g.end(), c.after.has_value()) << c.what;
        if (it != g.end() && c.after) {
            EXPECT_EQ(it->second, *c.after) << c.what;
        }
    }
    // Cleared by someone else, the flag is raised again the next tick: the
    // word the trigger wrote is 0.
    ZaduvoHelpRig again(-1);
    again.tick(zaduvo_help_update);
    ASSERT_EQ(again.flag14(), 1);
    again.level.game.story_flags[kZaduvoHelpStoryFlag] = 0;
    again.tick(zaduvo_help_update);
    EXPECT_EQ(again.flag14(), 1);
}

// The message needs all of these at once: the hero in the trigger's own box, slot 91 with a shown
// count of exactly 0, and the help system not busy. Each failing case breaks one of them.
TEST(ZaduvoHelp, AsksForItsMessageInsideItsBoxWhileSlot91IsUnseen) {
    struct Case {
        const char* what;
        int32_t cuboid;
        float hero_x;
        int16_t shown;
        bool busy;
        bool asked;
    };
    // Cuboid 0 spans x 18 to 22, so 22.0 lies on its face and counts as inside while 22.5 does
    // not. Cuboid 1 spans 38 to 42, and index 7 is past the two the rig builds.
    const Case cases[] = {
        {"inside", 0, 20.0f, 0, false, true},
        {"inside, on the edge", 0, 22.0f, 0, false, true},
        {"outside", 0, 22.5f, 0, false, false},
        {"inside the other box", 1, 20.0f, 0, false, false},
        {"no box", -1, 20.0f, 0, false, false},
        {"a missing box", 7, 20.0f, 0, false, false},
        {"slot seen", 0, 20.0f, 1, false, false},
        {"slot off", 0, 20.0f, -1, false, false},
        {"help busy", 0, 20.0f, 0, true, false},
    };
    for (const Case& c : cases) {
        ZaduvoHelpRig r(c.cuboid);
        r.hero_at(c.hero_x, 0, 0);
        // Stored only for a nonzero count, so the other cases run on a slot that was never
        // written. Both 1 and -1 must silence the trigger: the test is for 0, not for a positive
        // count.
        if (c.shown != 0) help_record_store(r.level.game, kZaduvoHelpSlot, {0, c.shown, 0});
        if (c.busy) r.level.game.help_state.busy = 1;
        r.tick(zaduvo_help_update);
        const HelpState& h = r.level.game.help_state;
        // A reset word of -1 means nothing has been asked for, so it doubles as the check that the
        // trigger stayed silent.
        EXPECT_EQ(h.reset_word, c.asked ? kZaduvoHelpMessage : -1) << c.what;
        EXPECT_EQ(r.queued(), c.asked ? 1 : 0) << c.what;
        if (c.asked) {
            EXPECT_EQ(h.pending_index, kZaduvoHelpSlot) << c.what;
            EXPECT_EQ(h.queue.entries[0], 3) << c.what << ": the table entry of 9001";
        }
    }
    ZaduvoHelpRig short_block(0, 2);  // counts as cuboid 0
    short_block.hero_at(20, 0, 0);
    short_block.tick(zaduvo_help_update);
    EXPECT_EQ(short_block.level.game.help_state.reset_word, kZaduvoHelpMessage);
}

// Holding the item marks the slot wherever the hero stands: on the first tick he is still at x
// 500. Once the count is 1, entering the box brings no message and the count does not go up again.
TEST(ZaduvoHelp, Item11MarksSlot91SeenAndTheBoxIsNotTestedAfter) {
    ZaduvoHelpRig r(0);
    r.level.game.help_state.progress.play_time = 1800;
    r.inventory.bytes[kZaduvoHelpItem] = 1;
    r.tick(zaduvo_help_update);
    const HintSlot s = hint_slot(r.level.game, kZaduvoHelpSlot);
    EXPECT_EQ(s.shown, 1);
    EXPECT_EQ(s.stamp, 3) << "the help clock's minute";
    // Bit 9 for level 9 plus the top bit, 0x80000200 in all.
    EXPECT_EQ(s.level_mask, (1u << 9) | 0x80000000u);
    EXPECT_EQ(r.level.game.help_state.reset_word, -1) << "the hero is away";
    r.hero_at(20, 0, 0);
    r.tick(zaduvo_help_update);
    EXPECT_EQ(r.level.game.help_state.reset_word, -1) << "seen: the box is no longer tested";
    EXPECT_EQ(hint_slot(r.level.game, kZaduvoHelpSlot).shown, 1) << "counted once";

    // The mark made on this tick must not silence the request on the same tick. Testing the box
    // only after rereading the slot would lose the message here.
    ZaduvoHelpRig both(0);  // the item met inside the box: marked and asked on the same tick
    both.inventory.bytes[kZaduvoHelpItem] = 1;
    both.hero_at(20, 0, 0);
    both.tick(zaduvo_help_update);
    EXPECT_EQ(hint_slot(both.level.game, kZaduvoHelpSlot).shown, 1);
    EXPECT_EQ(both.level.game.help_state.reset_word, kZaduvoHelpMessage);
}

// ---- Path platform -----------------------------------------------------------------------

TEST(ZaduvoPathPlatform, RunsTheSharedPlatformWithoutItsRevealStep) {
    struct Case {
        const char* what;
        UnitRoutine routine;
        bool hidden;
    };
    // Captures nothing, so it converts to the plain function pointer the case table holds.
    const auto mode0 = [](ServicesContext& ctx, uint64_t slot) { path_platform_update(ctx, slot, 0); };
    const Case cases[] = {{"the row", &zaduvo_path_platform_update, false}, {"mode 0", mode0, true}};
    for (const Case& c : cases) {
        ZaduvoSmallRig r;
        // One path of two points, from x 10 to x 20, which the path word of 0 selects. An x of 20
        // after the tick therefore means the platform was put at the far end.
        r.level.game.path_table = {{Ps2Vec{f(10), f(10), f(5), f(0)}, Ps2Vec{f(20), f(10), f(5), f(0)}}};
        MobyRecord& p = r.place(kZaduvoSmallSlot, 1150, path_platform_pvar::kSize);
        p.state = 0;
        r.set_f(path_platform_pvar::kTravel, 2.0f);
        r.set(path_platform_pvar::kPath, 0);
        r.set(path_platform_pvar::kActivation, 0xFFFFFFFFu);
        r.set(path_platform_pvar::kWake, 1);  // the hero is away from it
        r.tick(c.routine);
        // Hidden means both bits of 0x41 are set; comparing against the whole mask keeps one bit
        // alone from passing as hidden.
        EXPECT_EQ((r.m().flags & 0x41) == 0x41, c.hidden) << c.what;
        if (!c.hidden) {
            EXPECT_EQ(r.m().position.x.to_host(), 20.0f) << c.what << ": placed at its last point";
        }
    }
}

// ---- Debris chunk ------------------------------------------------------------------------

// A chunk at (100, 100, 30) seen from (100, 100, 20); the floor (when built)
// at z 20 over x, y 96..108.
struct ZaduvoChunkRig : ZaduvoSmallRig {
    // The defaults give a chunk in open air with life to spare. The two spins get opposite signs,
    // so a routine that swapped them would be caught, and the fourth velocity lane is nonzero so
    // that tests can see it handled too.
    explicit ZaduvoChunkRig(std::array<float, 3> v = {0.1f, 0.2f, -0.3f}, int32_t life = 50, float spin = 0.5f) {
        place(kZaduvoSmallSlot, 320, 0, {100, 100, 30});
        m().scale = f(1.0f);
        level.view_position = {f(100), f(100), f(20), f(0)};
        // The block begins empty and is grown here to its full size before any word is written.
        pvar_extend(level.table, kZaduvoSmallSlot, zchunk_t::kBlock);
        pvar_write_vec4(level.table, kZaduvoSmallSlot, zchunk_t::kVelocity, {f(v[0]), f(v[1]), f(v[2]), f(0.5f)});
        set_f(zchunk_t::kSpinZ, spin);
        set_f(zchunk_t::kSpinY, -spin);
        set(zchunk_t::kLife, static_cast<uint32_t>(life));
    }
    // The bounds are cells of 4 units with both ends included: cell 24 begins at 96 and cell 26
    // ends at 27 * 4 = 108. Tests that do not call this fly the chunk through empty space.
    void floor(uint8_t surface) {
        test::LevelBuilder b;
        b.floor(24, 26, 24, 26, 20.0, surface);
        level.world->level = b.build();
    }
    Ps2Vec velocity() { return pvar_read_vec4(level.table, kZaduvoSmallSlot, zchunk_t::kVelocity); }
    const auto& sparks() { return level.rig->particles.type27; }
};

// The expected values repeat the routine's float operations, because the comparisons are exact.
// Position moves by the old velocity, and gravity is taken off afterwards: z lands on 30 - 0.3,
// not a little lower.
TEST(ZaduvoChunk, FliesSpinsAndFallsInTheOpen) {
    ZaduvoChunkRig r;
    r.m().rotation = {f(0), f(-3.0f), f(3.0f), f(0)};
    r.m().pvars.resize(16);  // the velocity only: grown back to 32 bytes, the rest read as 0
    r.tick(zaduvo_chunk_update);
    ASSERT_EQ(r.m().pvars.size(), zchunk_t::kBlock);
    EXPECT_TRUE(r.gone()) << "a grown block's life of 0 bursts it";

    ZaduvoChunkRig s;
    s.m().rotation = {f(0), f(-3.0f), f(3.0f), f(0)};
    const uint32_t seed = s.level.seed;
    s.tick(zaduvo_chunk_update);
    EXPECT_EQ(s.m().position.x.to_host(), 100.0f + 0.1f);
    EXPECT_EQ(s.m().position.y.to_host(), 100.0f + 0.2f);
    EXPECT_EQ(s.m().position.z.to_host(), 30.0f + -0.3f);
    EXPECT_EQ(s.m().position.w.to_host(), 0.5f) << "four lanes";
    // 3.0 + 0.5 passes pi, so a full turn comes off and leaves about -2.783; the y angle mirrors
    // this at about +2.783.
    EXPECT_EQ(s.m().rotation.z.to_host(), (3.0f + 0.5f) - 6.2831855f) << "wrapped below pi";
    EXPECT_EQ(s.m().rotation.y.to_host(), (-3.0f + -0.5f) + 6.2831855f) << "wrapped from below -pi";
    EXPECT_EQ(s.velocity().z.to_host(), -0.3f - 0.0035388893f);
    EXPECT_EQ(s.velocity().x.to_host(), 0.1f);
    EXPECT_EQ(s.i32(zchunk_t::kLife), 49);
    EXPECT_EQ(s.level.seed, seed) << "no draws in flight";
    EXPECT_FALSE(s.gone());
}

// Both box limits are inclusive, and so is the camera distance of 64. The velocity is zero, so the
// position tested is the one written here, and in the box cases the camera sits close by so that
// distance cannot be the cause.
TEST(ZaduvoChunk, IsRemovedOutsideTheLevelBoxOrFarFromTheCamera) {
    struct Case {
        const char* what;
        std::array<float, 3> at;
        std::array<float, 3> eye;
        bool removed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"inside", {100, 100, 30}, {100, 100, 30}, false},
        {"x at 2", {2, 100, 30}, {2, 100, 30}, false},
        {"x below 2", {1.9f, 100, 30}, {1.9f, 100, 30}, true},
        {"y above 1021", {100, 1021.5f, 30}, {100, 1021.5f, 30}, true},
        {"z at 1021", {100, 100, 1021}, {100, 100, 1021}, false},
        {"z NaN", {100, 100, nan}, {100, 100, 30}, true},
        {"64 from the camera", {100, 100, 30}, {100, 100, 94}, false},
        {"64.5 from the camera", {100, 100, 30}, {100, 100, 94.5f}, true},
    };
    for (const Case& c : cases) {
        ZaduvoChunkRig r({0, 0, 0});
        r.m().position = {f(c.at[0]), f(c.at[1]), f(c.at[2]), f(0)};
        r.level.view_position = {f(c.eye[0]), f(c.eye[1]), f(c.eye[2]), f(0)};
        r.tick(zaduvo_chunk_update);
        EXPECT_EQ(r.gone(), c.removed) << c.what;
        // Leaving the level is a quiet removal, not a burst, so no sparks may appear.
        EXPECT_TRUE(r.sparks().empty()) << c.what;
    }
}

// The surface byte is reduced modulo 32 before it is compared, so 33 behaves as 1.
TEST(ZaduvoChunk, SkidsOnSurfaceClassOneAndBouncesOffTheRest) {
    struct Case {
        const char* what;
        uint8_t surface;
        bool skids;
    };
    const Case cases[] = {{"class 1", 1, true}, {"class 33 (1 mod 32)", 33, true}, {"class 0", 0, false},
                          {"class 2", 2, false}};
    for (const Case& c : cases) {
        ZaduvoChunkRig r({0.1f, 0.0f, -1.0f});
        r.floor(c.surface);
        // Half a unit above the floor with a step of -1, so the move ends at 19.5 and crosses the
        // floor at 20 within one tick.
        r.m().position.z = f(20.5f);
        const uint32_t seed = r.level.seed;
        r.tick(zaduvo_chunk_update);
        ASSERT_FALSE(r.gone()) << c.what;
        // Gravity has already been applied when the hit is answered, so both outcomes scale this
        // value and not the plain -1.
        const float vz = -1.0f - 0.0035388893f;
        if (c.skids) {
            EXPECT_EQ(r.velocity().x.to_host(), 0.1f * 0.4f) << c.what;
            EXPECT_EQ(r.velocity().z.to_host(), vz * 0.4f) << c.what;
            EXPECT_EQ(r.velocity().w.to_host(), 0.5f * 0.4f) << c.what;
            EXPECT_EQ(r.f32(zchunk_t::kSpinZ), 0.5f * 0.25f) << c.what;
            EXPECT_EQ(r.f32(zchunk_t::kSpinY), -0.5f * 0.25f) << c.what;
            EXPECT_EQ(r.m().scale.to_host(), 1.0f) << c.what;
            // A skid does not put the chunk back on the surface: it stays at 19.5, and it draws no
            // random numbers.
            EXPECT_EQ(r.m().position.z.to_host(), 20.5f - 1.0f) << c.what << ": left where it went";
            EXPECT_EQ(r.level.seed, seed) << c.what;
            continue;
        }
        EXPECT_EQ(r.m().scale.to_host(), 0.8f) << c.what;
        uint32_t s = seed;
        // The draws must be made in this order, damping, then z spin, then y spin, since each
        // advances the seed the next one uses.
        const float damp = ps2_rand_float(s, f(0.3f), f(0.1f)).to_host();
        const float spin_z = ps2_rand_float(s, f(0.0f), f(-0.5f)).to_host();
        const float spin_y = ps2_rand_float(s, f(0.0f), f(0.5f)).to_host();
        EXPECT_EQ(r.level.seed, s) << c.what << ": three draws";
        EXPECT_EQ(r.velocity().x.to_host(), 0.1f * damp) << c.what;
        EXPECT_EQ(r.velocity().z.to_host(), -vz * damp) << c.what << ": mirrored off the floor";
        EXPECT_EQ(r.f32(zchunk_t::kSpinZ), spin_z) << c.what;
        EXPECT_EQ(r.f32(zchunk_t::kSpinY), spin_y) << c.what;
        EXPECT_FLOAT_EQ(r.m().position.z.to_host(), 20.05f) << c.what << ": just above the hit";
        EXPECT_EQ(r.m().position.w.to_host(), 0.5f) << c.what;
        // Even the weakest damping, 0.1, leaves a rebound of about 0.100, above the 0.0833 below
        // which the next test expects the life to end.
        EXPECT_EQ(r.i32(zchunk_t::kLife), 49) << c.what << ": still fast";
    }
}

// The step from 20.1 to 19.9 crosses the floor. The rebound is at most 0.2035 * 0.3, about 0.061,
// so every possible draw counts as slow. The life is only set to 0 on that tick; the burst waits
// for the next.
TEST(ZaduvoChunk, ASlowBounceEndsItsLifeAndTheNextTickBursts) {
    ZaduvoChunkRig r({0.0f, 0.0f, -0.2f});
    r.floor(0);
    r.m().position.z = f(20.1f);
    r.tick(zaduvo_chunk_update);
    ASSERT_FALSE(r.gone());
    EXPECT_LT(std::abs(r.velocity().z.to_host()), 0.083333336f);
    EXPECT_EQ(r.i32(zchunk_t::kLife), 0);
    r.tick(zaduvo_chunk_update);
    EXPECT_TRUE(r.gone());
    EXPECT_EQ(r.sparks().size(), 8u);
}

TEST(ZaduvoChunk, AtTheEndOfItsLifeBurstsIntoEightSparksDrawnInOrder) {
    // A life of 1 runs out on this tick, while 0 and -5 were already over. All three burst at once
    // and leave 0 behind, so the count never goes further below zero.
    for (const int32_t life : {1, 0, -5}) {
        ZaduvoChunkRig r({0, 0, 0}, life);
        const uint32_t seed = r.level.seed;
        r.tick(zaduvo_chunk_update);
        EXPECT_TRUE(r.gone()) << life;
        EXPECT_EQ(r.i32(zchunk_t::kLife), 0) << life;
        // Eight sparks of six steps each make 48. An extra or missing draw would shift every later
        // random result in the level.
        ASSERT_EQ(r.sparks().size(), 8u) << life;
        // Five draws a spark, then the spawn's own step.
        EXPECT_EQ(test::steps_between(seed, r.level.seed), 8 * 6) << life;
        uint32_t s = seed;
        for (size_t i = 0; i < 8; ++i) {
            const auto& p = r.sparks()[i];
            float d[3];
            for (float& v : d) v = ps2_rand_float(s, f(-1.0f), f(1.0f)).to_host();
            const float length = ps2_rand_float(s, f(0.05f), f(0.1f)).to_host();
            const int32_t ticks = ps2_rand_range(s, 10, 15);
            // Stands for the step the spawn takes itself; without it the second spark's expected
            // values would come from the wrong place in the sequence.
            rand_next(s);
            // The three direction draws are normalised and then scaled to the drawn length. This
            // is done here in double precision, hence the small tolerance in place of an exact
            // match.
            const double n = std::sqrt(double{d[0]} * d[0] + double{d[1]} * d[1] + double{d[2]} * d[2]);
            EXPECT_NEAR(p.vector.x.to_host(), d[0] / n * length, 1e-6) << i;
            EXPECT_NEAR(p.vector.y.to_host(), d[1] / n * length, 1e-6) << i;
            EXPECT_NEAR(p.vector.z.to_host(), d[2] / n * length, 1e-6) << i;
            EXPECT_EQ(p.b, ticks) << i;
            EXPECT_EQ(static_cast<uint32_t>(p.a), 0x7f2f4f6fu) << i;
            EXPECT_EQ(p.size.to_host(), 100000.0f) << i;
            EXPECT_EQ(p.position.z.to_host(), 30.0f) << i << ": at the new position";
        }
    }
    // Both rigs start from the same seed, so equal seeds afterwards show that the burst draws its
    // numbers whether or not there is anything to take the sparks.
    ZaduvoChunkRig with({0, 0, 0}, 1), without({0, 0, 0}, 1);
    without.level.with_providers = false;
    with.tick(zaduvo_chunk_update);
    without.tick(zaduvo_chunk_update);
    EXPECT_EQ(with.level.seed, without.level.seed) << "the same draws without a particle system";
    EXPECT_TRUE(without.gone());
}

// ---- Headless ----------------------------------------------------------------------------

// A help trigger the hero walks into at tick 200 (item 11 bought at 400), a
// path platform, and a stream of chunks thrown onto a floor half of surface
// class 1 every 15 ticks; 600 ticks.
struct ZaduvoSmallRun {
    ZaduvoSmallRig rig;
    ZaduvoSmallRun() {
        test::LevelBuilder b;
        // The two strips meet at x 104: cells 24 and 25 cover 96 to 104 with class 1, and cells 26
        // and 27 cover 104 to 112 with class 0.
        b.floor(24, 25, 24, 26, 20.0, 1);
        b.floor(26, 27, 24, 26, 20.0, 0);
        rig.level.world->level = b.build();
        rig.level.view_position = {f(104), f(100), f(24), f(0)};
        // The zeroed block already names cuboid 0, the box the hero is moved into later.
        rig.place(1, 1000, 4);
        rig.level.game.path_table = {{Ps2Vec{f(10), f(10), f(5), f(0)}, Ps2Vec{f(20), f(10), f(5), f(0)}}};
        rig.place(2, 1150, path_platform_pvar::kSize).state = 0;
        rig.set_f(path_platform_pvar::kTravel, 1.0f, 2);
        rig.set(path_platform_pvar::kActivation, 0xFFFFFFFFu, 2);
        rig.set(path_platform_pvar::kWake, 1, 2);
    }
    // Takes a slot from the table and fills in what the chunk routine reads. When no slot can be
    // had the throw is skipped, so a full table thins the stream without failing the run.
    void throw_chunk(uint64_t t) {
        const SlotSpawn s = spawn_moby_slot(rig.level.table, *rig.level.classes, 320, t);
        if (!s.taken) return;
        MobyRecord& m = rig.m(s.slot);
        m.state = 1;
        m.scale = f(1.0f);
        m.pvars.assign(zchunk_t::kBlock, 0);
        // Throws come at multiples of 15, so this gives 0, 1.5 or 3.0 in turn. The fall from z 24
        // takes about 65 ticks and drifts about 3.25 in x, so the chunks come down near 102.25,
        // 103.75 and 105.25: two on class 1 and the third on class 0.
        const float side = static_cast<float>(t % 45) / 10.0f;
        m.position = {f(99.0f + side), f(100), f(24), f(0)};
        pvar_write_vec4(rig.level.table, s.slot, zchunk_t::kVelocity, {f(0.05f), f(0.01f), f(0.05f), f(0)});
        pvar_write_f32(rig.level.table, s.slot, zchunk_t::kSpinZ, f(0.3f));
        pvar_write_f32(rig.level.table, s.slot, zchunk_t::kSpinY, f(-0.2f));
        // Longer than the fall, so a chunk reaches the floor before its life runs out.
        pvar_write_u32(rig.level.table, s.slot, zchunk_t::kLife, 150);
    }
    // The scripted events come before the routines, so each takes effect on its own tick. Slots
    // then run in ascending order; that order is part of the pinned result, because the chunks
    // share one random seed.
    void tick(uint64_t t) {
        if (t % 15 == 0) throw_chunk(t);
        if (t == 200) rig.hero_at(20, 0, 0);
        // Puts the word back to its nothing-asked value, so that a later request would show up in
        // the digest.
        if (t == 300) rig.level.game.help_state.reset_word = -1;
        if (t == 400) rig.inventory.bytes[kZaduvoHelpItem] = 1;
        if (t == 450) rig.hero_at(10, 10, 5);
        rig.level.game.help_state.progress.play_time = static_cast<uint32_t>(t);
        for (uint64_t s = 1; s < rig.level.table.size(); ++s) {
            const MobyRecord& m = rig.m(s);
            // Skips slots whose state is at or past dormant, so no routine is run on them.
            if (m.state >= moby_state::kDormant) continue;
            // One more than the loop's tick, so the help trigger never meets frame 0, on which it
            // does nothing.
            ServicesContext ctx = rig.level.context(t + 1);
            ctx.inventory = &rig.inventory;
            switch (m.class_id) {
                case 1000: zaduvo_help_update(ctx, s); break;
                case 1150: zaduvo_path_platform_update(ctx, s); break;
                case 320: zaduvo_chunk_update(ctx, s); break;
                default: break;
            }
        }
    }
};

// Folds every record, the seed and the shared help and story state into one value per tick. Events
// and sparks enter only by their number. Adding, dropping or reordering a field here changes every
// digest, even if the units behave the same.
void zaduvo_small_digest(Digest& d, const std::unique_ptr<ZaduvoSmallRun>& r) {
    const test::MobyRunLevel& l = r->rig.level;
    for (const MobyRecord& m : l.table.records)
        d.add(m.state, m.class_id, m.flags, m.position, m.rotation, m.scale, m.pvars);
    d.add(l.seed, l.game.story_flags, static_cast<uint64_t>(l.game.moby_events.size()));
    d.add(l.game.help_state.reset_word, l.game.help_state.queue.count, hint_slot(l.game, kZaduvoHelpSlot).shown);
    d.add(static_cast<uint64_t>(l.rig->particles.type27.size()));
}

// Holds for exactly this scene, script and set of digest fields; a deliberate change to any of
// them means pinning new values.
const test::GoldenDigests kZaduvoSmallGoldens[] = {
    {"ZaduvoSmall", 600, 0x8ed7acfbdb5c950e,
     {0x675d6d1dde81e349, 0x2bb3815fad75aad0, 0x7f2e3a05f8bc6bb8, 0x70808efb52a4a2b4, 0xe05a3a97c06547a0,
      0xf3c2d0def10e788a, 0x9abd4f96e5c9ff7a, 0xd65cef27fd103b5d, 0x83d38db46a16b799, 0xc44d55bd2ef50d86,
      0x26e97079ac287283}},
};

TEST(ZaduvoSmallHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ZaduvoSmallRun>(); };
    const auto tick = [](std::unique_ptr<ZaduvoSmallRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, zaduvo_small_digest, 600);
    // A second run from a fresh build must match the first, which catches state that leaks between
    // runs or depends on memory contents.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zaduvo_small_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kZaduvoSmallGoldens, "ZaduvoSmall", digests));
    // Guards against a scene that has gone still: a run where nothing moved would repeat
    // perfectly, yet give few different digests.
    EXPECT_GT(test::distinct_digests(digests), 300u);
}

}  // namespace
}  // namespace qz::game
