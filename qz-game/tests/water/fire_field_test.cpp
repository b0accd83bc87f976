// The fire field and its manager: the shared timings and scroll, the
// reservation of cells from the cursor, flame and ember cells, the indexes
// that are drawn for but never stored, the field's particles (their alpha
// and life over the ranges of the level data, empty ones too) and its
// deferred step, the cells' hold, fade-out, re-placement and fade-in against
// a plain model, and a headless run of two fields with pinned digests.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/cameras/view_record.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_update/classes/fire_field.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/scheduler/moby_routines.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/water/fire_field_cells.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace fire_field_pv = fire_field_pvar;

// A cuboid of axes (3, 0, 0), (0, 4, 0), (0, 0, 1) about (cx, cy, cz).
formats::ShapeRecord fire_cuboid(float cx, float cy, float cz) {
    // Zeroed, so only the words that are not 0 need to be put.
    formats::ShapeRecord r{};
    auto put = [&](size_t at, float v) {
        const uint32_t w = std::bit_cast<uint32_t>(v);
        // Low byte first whatever the host's own order, as the record holds little-endian floats.
        for (size_t i = 0; i < 4; ++i) r.bytes[at + i] = uint8_t(w >> (8 * i));
    };
    // The record is four rows of 16 bytes. Byte 20 is row 1's y (16 + 4), byte 40 is row 2's z (32
    // + 8), and byte 48 starts the centre, whose fourth word is 1.
    put(0, 3.0f);
    put(20, 4.0f);
    put(40, 1.0f);
    put(48, cx);
    put(52, cy);
    put(56, cz);
    put(60, 1.0f);
    return r;
}

// The manager in slot 1, fields in slots 2 and 3 over cuboids 0 and 1; the
// hero at (hx, hy).
struct FireLevel {
    test::BoltLevel b;
    explicit FireLevel(float hx = 10.0f, float hy = 10.0f) : b(4, 2, hx, hy) {
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {fire_cuboid(10.0f, 10.0f, 9.0f), fire_cuboid(30.0f, 10.0f, 9.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        // Must be in place before a field's first update, which looks its cuboid up through this
        // record.
        b.level.game.shared_level_record = record;
        b.place(1, 809, 0.0f, 0.0f, 0.0f);
        // 0 marks a manager that has not run yet: its first update sets the shared timings and
        // turns this into 1.
        m(1).kept_in_grid = 0;
        // 6 flames and 2 embers here, 4 flames in the next field. After set_up field 2 therefore
        // owns cells 0 to 7 and field 3 cells 8 to 11, the numbers the tests below count on.
        field(2, 0, 6, 2);
        field(3, 1, 4, 0);
    }
    MobyRecord& m(uint64_t slot) { return b.level.table.records[slot]; }
    MobyArray& t() { return b.level.table; }
    GameState& game() { return b.level.game; }
    FireCellTable& cells() { return b.level.game.fire_cells; }
    void wf(uint64_t slot, uint64_t offset, float v) { pvar_write_f32(t(), slot, offset, f(v)); }
    void field(uint64_t slot, int32_t cuboid, int16_t flames, int16_t embers) {
        // Slot 2 lands at x 10 and slot 3 at x 30, over the centres of cuboids 0 and 1.
        b.place(slot, 760, 10.0f + 20.0f * float(slot - 2), 10.0f, 1.0f);
        // 96 bytes is the shortest block a field works with; with 95 it stays idle. It is assigned
        // before the writes below so that they have a block to go into.
        m(slot).pvars.assign(96, 0);
        m(slot).state = 0;
        // The cast keeps the bits of a negative count, which the field reads back as signed.
        pvar_write_u16(t(), slot, fire_field_pv::kFlames, static_cast<uint16_t>(flames));
        pvar_write_u32(t(), slot, fire_field_pv::kCuboid, static_cast<uint32_t>(cuboid));
        // A float range is its least value followed by its greatest 4 bytes on; the 16-bit alpha
        // range has its greatest 2 bytes on. The scroll and size ranges are repeated as plain
        // numbers in model_set_up, so a change here must be made there too.
        wf(slot, fire_field_pv::kScrollRange, 0.01f);
        wf(slot, fire_field_pv::kScrollRange + 4, 0.03f);
        wf(slot, fire_field_pv::kSizeARange, 0.5f);
        wf(slot, fire_field_pv::kSizeARange + 4, 1.0f);
        wf(slot, fire_field_pv::kSizeBRange, 1.0f);
        wf(slot, fire_field_pv::kSizeBRange + 4, 2.0f);
        wf(slot, fire_field_pv::kRise, 1.5f);
        wf(slot, fire_field_pv::kParticleSize, 2000.0f);
        wf(slot, fire_field_pv::kParticleSize + 4, 4000.0f);
        pvar_write_u16(t(), slot, fire_field_pv::kParticleAlpha, 40);
        pvar_write_u16(t(), slot, fire_field_pv::kParticleAlpha + 2, 90);
        pvar_write_u32(t(), slot, fire_field_pv::kParticleLife, 20);
        pvar_write_u32(t(), slot, fire_field_pv::kParticleLife + 4, 40);
        // Read as one word with the low byte first, these three give the colour 0x332211.
        pvar_write_u8(t(), slot, fire_field_pv::kColourBytes, 0x11);
        pvar_write_u8(t(), slot, fire_field_pv::kColourBytes + 1, 0x22);
        pvar_write_u8(t(), slot, fire_field_pv::kColourBytes + 2, 0x33);
        pvar_write_u16(t(), slot, fire_field_pv::kEmbers, static_cast<uint16_t>(embers));
        pvar_write_u16(t(), slot, fire_field_pv::kParticlesOn, 1);
        wf(slot, fire_field_pv::kEmberB, 0.25f);
    }
    // The context is thrown away after the call. The changes last because they go to the level,
    // the generator's seed included.
    void run(void (*update)(ServicesContext&, uint64_t), uint64_t slot, uint64_t frame = 1) {
        ServicesContext ctx = b.context(frame);
        update(ctx, slot);
    }
    // The order matters. The manager's first update resets the cell cursor and sets the timings
    // from which the flames take their holds, and the fields then reserve their cells one after
    // the other, slot 2 first.
    void set_up() {
        run(fire_field_manager_update, 1);
        run(fire_field_update, 2);
        run(fire_field_update, 3);
    }
    int16_t i16(uint64_t slot, uint64_t offset) { return static_cast<int16_t>(pvar_read_u16(t(), slot, offset)); }
    float pf(uint64_t slot, uint64_t offset) { return pvar_read_word(t(), slot, offset).to_host(); }
};

TEST(FireFieldManager, SetsTheSharedTimingsOnceThenScrolls) {
    // The timings are 60 ticks times the frame time factor: 60 at 1.0 and 30 at 0.5, with both
    // rates one over that count.
    for (const float factor : {1.0f, 0.5f}) {
        FireLevel l;
        l.game().frame_time_factor = f(factor);
        // Values the set-up has to overwrite; left at their defaults they could hide a missing
        // reset.
        l.cells().fire_cursor = 77;
        l.m(1).alpha = 3;
        l.run(fire_field_manager_update, 1);
        const int32_t n = factor == 1.0f ? 60 : 30;
        EXPECT_EQ(l.m(1).kept_in_grid, 1);
        EXPECT_EQ(l.m(1).alpha, 255);
        EXPECT_EQ(l.cells().fire_cursor, 0);
        EXPECT_EQ(l.cells().fire_hold_step, n);
        EXPECT_EQ(l.cells().fire_fade_in, n);
        EXPECT_EQ(l.cells().fire_fade_out, n);
        EXPECT_EQ(l.cells().fire_fade_in_rate, 1.0f / float(n));
        EXPECT_EQ(l.cells().fire_fade_out_rate, 1.0f / float(n));
        EXPECT_EQ(l.cells().fire_scroll, 0.0f) << "no scroll on the set-up tick";
    }
    struct Case {
        float before, after;
    };
    // The scroll falls by 0.0025 a tick and gains 8 once it is no longer above -8. From -7.99 it
    // reaches -7.9925 and stays; from -7.998 it reaches -8.0005 and becomes about -0.0005. From -9
    // it gains 8 a single time. The expected values repeat the same float operations, so an exact
    // comparison holds.
    for (const Case c : {Case{0.0f, -0.0025f}, Case{-7.99f, -7.99f - 0.0025f}, Case{-7.998f, (-7.998f - 0.0025f) + 8.0f},
                         Case{-9.0f, (-9.0f - 0.0025f) + 8.0f}}) {
        FireLevel l;
        l.m(1).kept_in_grid = 1;
        l.cells().fire_scroll = c.before;
        l.cells().fire_cursor = 5;
        l.run(fire_field_manager_update, 1);
        EXPECT_EQ(l.cells().fire_scroll, c.after) << c.before;
        EXPECT_EQ(l.cells().fire_cursor, 5);
    }
    FireLevel other;
    other.m(1).kept_in_grid = 2;
    other.run(fire_field_manager_update, 1);
    EXPECT_EQ(other.cells().fire_scroll, 0.0f) << "a grid byte of 2 does nothing";
    EXPECT_EQ(other.cells().fire_hold_step, 0);
}

// A plain model of the cells a field's set-up makes from the seed.
struct ModelCell {
    std::array<float, 3> jitter;
    float size_a, size_b, speed;
    uint8_t flip;
};
// The seed is taken by value, so the caller's copy does not move. The order of the draws is what
// is modelled: flip, three jitters, two sizes, speed, seven in all. Swapping two of them would
// change the values of the cell.
std::vector<ModelCell> model_set_up(uint32_t seed, int flames, int embers, float ember_a, float ember_b) {
    std::vector<ModelCell> out;
    // Flames come first and embers after them, the order in which the cells lie in the table.
    for (int k = 0; k < flames + embers; ++k) {
        ModelCell c{};
        c.flip = (rand_next(seed) >> 16) & 1;
        for (float& j : c.jitter) j = ps2_rand_signed(seed, f(0.0f), f(1.0f)).to_host();
        if (k < flames) {
            c.size_a = ps2_rand_float(seed, f(0.5f), f(1.0f)).to_host();
            c.size_b = ps2_rand_float(seed, f(1.0f), f(2.0f)).to_host();
            c.speed = ps2_rand_float(seed, f(0.01f), f(0.03f)).to_host();
        } else {
            // An ember's sizes start at the field's two ember values and span 2 and 4: with 4.0
            // and 0.25 they lie in 4 to 6 and 0.25 to 4.25. Its speed range is fixed and does not
            // come from the field's block.
            c.size_a = ps2_rand_float(seed, f(ember_a), f(ember_a + 2.0f)).to_host();
            c.size_b = ps2_rand_float(seed, f(ember_b), f(ember_b + 4.0f)).to_host();
            c.speed = ps2_rand_float(seed, f(0.003f), f(0.005f)).to_host();
        }
        out.push_back(c);
    }
    return out;
}

TEST(FireField, SetUpReservesTheCellsFromTheCursorAndFillsThem) {
    FireLevel l;
    l.run(fire_field_manager_update, 1);
    // Taken after the manager's tick and before the field's, so that the model starts from the
    // state the field's first draw sees.
    const uint32_t seed = l.b.level.seed;
    l.run(fire_field_update, 2);
    const uint32_t between = l.b.level.seed;
    l.run(fire_field_update, 3);
    EXPECT_EQ(l.m(2).state, 1);
    EXPECT_EQ(l.m(2).spawn_mark, 255);
    EXPECT_EQ(l.i16(2, fire_field_pv::kFirstCell), 0);
    // Field 2 took 6 + 2 = 8 cells from cursor 0, so field 3 starts at 8 and its 4 flames leave
    // the cursor at 12.
    EXPECT_EQ(l.i16(3, fire_field_pv::kFirstCell), 8);
    EXPECT_EQ(l.cells().fire_cursor, 12);
    EXPECT_EQ(l.cells().cells.size(), 12u);
    // 6 + 4 flames; the two embers are not counted.
    EXPECT_EQ(l.cells().fire_placements, 10u) << "flame placements only";
    // The longer of the cuboid's axes 3 and 4. The half height below is half of its third axis, 1.
    EXPECT_EQ(l.pf(2, fire_field_pv::kHalfExtent), 4.0f);
    EXPECT_EQ(l.pf(2, fire_field_pv::kEmberA), 4.0f) << "the half extent with embers";
    EXPECT_EQ(l.pf(3, fire_field_pv::kEmberA), 3.0f) << "3.0 without";
    EXPECT_EQ(l.pf(2, fire_field_pv::kHalfHeight), 0.5f);
    EXPECT_EQ(pvar_read_u32(l.t(), 2, fire_field_pv::kColour), 0x332211u);
    // 8 cells at seven draws, 56 steps of the generator.
    EXPECT_EQ(between, rand_steps(seed, 7 * 8)) << "seven draws a cell";

    const std::vector<ModelCell> model = model_set_up(seed, 6, 2, 4.0f, 0.25f);
    for (size_t k = 0; k < 8; ++k) {
        const FireCell& c = l.cells().cells[k];
        const ModelCell& e = model[k];
        EXPECT_EQ(c.jitter, e.jitter) << k;
        EXPECT_EQ(c.size_a, e.size_a) << k;
        EXPECT_EQ(c.size_b, e.size_b) << k;
        EXPECT_EQ(c.scroll_speed, e.speed) << k;
        EXPECT_EQ(c.flip, e.flip) << k;
        EXPECT_EQ(c.weight, 1.0f) << k;
        EXPECT_EQ(c.scroll, 0.0f) << k;
        EXPECT_EQ(c.intensity, 0) << k;
        EXPECT_EQ(c.fade_in, 0) << k << ": flames start at full";
        EXPECT_EQ(c.fade_out, 0) << k;
        EXPECT_EQ(c.ember, k < 6 ? 0 : 1) << k;
        // The holds run 60, 120 and so on to 360, which spreads the fade-outs of a field's six
        // flames. An ember's hold stays 0.
        EXPECT_EQ(c.hold, k < 6 ? int16_t(60 * (k + 1)) : 0) << k << ": the flames go out in turn";
    }
    EXPECT_EQ(l.cells().cells[8].hold, 60) << "the second field's first flame";
}

// The half extent is the longer of the cuboid's first two axes and the half
// height half its third, each axis's length over all three components.
TEST(FireField, TheHalfExtentAndHeightAreTheCuboidsAxisLengths) {
    struct Case {
        std::array<std::array<float, 3>, 3> rows;
        float half_extent, half_height;
    };
    // Rows with whole lengths, so the results compare exactly: 5, 2 and 3 in the first case, 2, 10
    // and 5 in the second, 7, 1 and 6 in the third. The longest axis is row 0 in two cases and row
    // 1 in the other, and most rows need more than one component for their length.
    const Case cases[] = {
        {{{{3, 4, 0}, {0, 0, 2}, {1, 2, 2}}}, 5.0f, 1.5f},
        {{{{0, 0, 2}, {6, 8, 0}, {0, 3, 4}}}, 10.0f, 2.5f},
        {{{{2, 3, 6}, {0, 1, 0}, {4, 4, 2}}}, 7.0f, 3.0f},
    };
    for (const Case& c : cases) {
        FireLevel l;
        formats::ShapeRecord box = fire_cuboid(10.0f, 10.0f, 9.0f);
        // Overwrites the three axis rows and leaves the centre that fire_cuboid wrote.
        for (size_t r = 0; r < 3; ++r)
            for (size_t k = 0; k < 3; ++k) {
                const uint32_t w = std::bit_cast<uint32_t>(c.rows[r][k]);
                for (size_t i = 0; i < 4; ++i) box.bytes[16 * r + 4 * k + i] = uint8_t(w >> (8 * i));
            }
        auto shapes = std::make_shared<formats::LevelShapes>();
        // A single cuboid is enough, as field 2 uses index 0 and field 3 is not updated in this
        // test.
        shapes->cuboids = {box};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        l.game().shared_level_record = record;
        l.run(fire_field_manager_update, 1);
        l.run(fire_field_update, 2);
        EXPECT_EQ(l.pf(2, fire_field_pv::kHalfExtent), c.half_extent) << c.half_extent;
        EXPECT_EQ(l.pf(2, fire_field_pv::kEmberA), c.half_extent) << "with embers";
        EXPECT_EQ(l.pf(2, fire_field_pv::kHalfHeight), c.half_height) << c.half_height;
    }
}

TEST(FireField, AFieldWithoutItsCuboidOrBlockStaysIdle) {
    struct Case {
        const char* name;
        int32_t cuboid;
        size_t block;
        uint8_t state_after;
        bool removed;
    };
    // The level has two cuboids, so index 2 is the first past the table. A bad index is found
    // during set-up, after the state has become 1; the short block is turned away earlier and
    // leaves the state at 0. Of the bad indexes shown, -1 alone removes the moby.
    const Case cases[] = {
        {"cuboid -1 removes it", -1, 96, 1, true},
        {"cuboid -2", -2, 96, 1, false},
        {"cuboid past the table", 2, 96, 1, false},
        {"a block of 95", 0, 95, 0, false},
    };
    for (const Case& c : cases) {
        FireLevel l;
        l.run(fire_field_manager_update, 1);
        pvar_write_u32(l.t(), 2, fire_field_pv::kCuboid, static_cast<uint32_t>(c.cuboid));
        l.m(2).pvars.resize(c.block);
        const uint32_t seed = l.b.level.seed;
        l.run(fire_field_update, 2);
        // For the removed field any state from kDormant up will do, and its state_after is not
        // compared.
        if (c.removed) {
            EXPECT_GE(l.m(2).state, moby_state::kDormant) << c.name;
        } else {
            EXPECT_EQ(l.m(2).state, c.state_after) << c.name;
        }
        // No cells reserved and no draws made: a field that fails here does not shift the cells or
        // the random numbers of the fields after it.
        EXPECT_EQ(l.cells().fire_cursor, 0) << c.name;
        EXPECT_TRUE(l.cells().cells.empty()) << c.name;
        EXPECT_EQ(l.b.level.seed, seed) << c.name;
        // Idle ticks afterwards: no particles, no deferred step.
        l.run(fire_field_update, 2, 2);
        EXPECT_TRUE(l.game().deferred.second.empty()) << c.name;
        EXPECT_EQ(l.b.level.seed, seed) << c.name;
    }
}

TEST(FireField, IndexesBelowZeroOrPastTheTableAreDrawnForButNeverStored) {
    struct Case {
        const char* name;
        int32_t cursor;
        int16_t flames, embers;
        int32_t first;
        std::vector<uint8_t> stored;  // ember byte + 1 per stored cell, 0 not stored
    };
    // The table holds at most 1200 cells. From 1196 the fifth cell would be 1200 and is dropped. A
    // cursor of 40000 is kept in 16 bits as -25536, so all five indexes are negative. With -2
    // flames the four embers start at 0 - 2, so they fall on -2, -1, 0 and 1 and two of them are
    // stored.
    const Case cases[] = {
        {"near the end", 1196, 3, 2, 1196, {}},
        {"cursor past 32,767", 40000, 3, 2, 40000 - 65536, {}},
        {"cursor 32,766", 32766, 2, 1, 32766, {}},
        {"negative flame count", 0, -2, 4, 0, {2, 2}},
        {"negative ember count", 0, 3, -1, 0, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        FireLevel l;
        l.run(fire_field_manager_update, 1);
        l.cells().fire_cursor = c.cursor;
        pvar_write_u16(l.t(), 2, fire_field_pv::kFlames, static_cast<uint16_t>(c.flames));
        pvar_write_u16(l.t(), 2, fire_field_pv::kEmbers, static_cast<uint16_t>(c.embers));
        const uint32_t seed = l.b.level.seed;
        l.run(fire_field_update, 2);
        EXPECT_EQ(l.i16(2, fire_field_pv::kFirstCell), static_cast<int16_t>(c.first)) << c.name;
        // The cursor moves by the plain sum, negative counts included: -2 + 4 moves it by 2.
        EXPECT_EQ(l.cells().fire_cursor, c.cursor + c.flames + c.embers) << c.name;
        // The draws, unlike the cursor, take each count as at least 0: -2 flames and 4 embers draw
        // for 4 cells, 28 steps. Cells that cannot be stored draw as well, so the generator does
        // not depend on how full the table is.
        const int cells = std::max(0, int(c.flames)) + std::max(0, int(c.embers));
        EXPECT_EQ(l.b.level.seed, rand_steps(seed, 7 * cells)) << c.name;
        ASSERT_LE(l.cells().cells.size(), 1200u) << c.name;
        // The table is too long here for the list of stored cells, so its end is checked by hand:
        // 1196 to 1198 are flames, the third with a hold of 3 x 60 = 180, and 1199 is the first
        // ember.
        if (c.name == std::string("near the end")) {
            ASSERT_EQ(l.cells().cells.size(), 1200u) << "grown to hold 1196..1199";
            EXPECT_EQ(l.cells().cells[1199].ember, 1);
            EXPECT_EQ(l.cells().cells[1198].ember, 0);
            EXPECT_EQ(l.cells().cells[1198].hold, 180);
            EXPECT_EQ(l.cells().fire_placements, 3u);
            continue;
        }
        ASSERT_EQ(l.cells().cells.size(), c.stored.size()) << c.name;
        for (size_t k = 0; k < c.stored.size(); ++k) {
            EXPECT_EQ(l.cells().cells[k].ember + 1, c.stored[k]) << c.name << " " << k;
            EXPECT_EQ(l.cells().cells[k].weight, 1.0f) << c.name << " " << k;
        }
        // Stepping a field whose run starts below 0 touches only cells 0 and up.
        ServicesContext ctx = l.b.context(2);
        fire_field_cells_step(ctx, 2);
        EXPECT_LE(l.cells().cells.size(), c.stored.size()) << c.name;
    }
}

// A view that leaves the field out of sight: looking up from high above.
ViewRecord view_from(float x, float y, float z) {
    ViewRecord view;
    // A tangent of 1 opens the view 45 degrees to each side; the secant that goes with it is the
    // square root of 1 + 1.
    view.tan_x = 1.0f, view.tan_y = 1.0f, view.sec_x = 1.4142135f, view.sec_y = 1.4142135f;
    view.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The record holds its position in units of 1/1024.
    view.position = {f(x * 1024), f(y * 1024), f(z * 1024)};
    return view;
}

TEST(FireField, ATickThrowsOneFlameNearTheHeroAndQueuesItsStep) {
    struct Case {
        const char* name;
        float hero_x;
        uint16_t particles_on;
        bool with_system;
        int draws;
        bool spawned;
    };
    // The field stands at x 10, so hero x 137.9 is 127.9 away and 138 is exactly 128, which is
    // already too far. Without a particle system the 14 draws are still made, so the random
    // sequence is the same whether or not a particle appears.
    const Case cases[] = {
        {"near", 10.0f, 1, true, 14, true},
        {"near, no particle system", 10.0f, 1, false, 14, false},
        {"particles off", 10.0f, 0, true, 0, false},
        {"127.9 away", 137.9f, 1, true, 14, true},
        {"128 away", 138.0f, 1, true, 0, false},
    };
    for (const Case& c : cases) {
        FireLevel l(c.hero_x, 10.0f);
        l.set_up();
        pvar_write_u16(l.t(), 2, fire_field_pv::kParticlesOn, c.particles_on);
        ServicesContext ctx = l.b.context(2);
        ctx.routines = &default_moby_routines();  // the particle system's own spawn
        if (!c.with_system) ctx.particles = nullptr;
        const uint32_t seed = ctx.seed;
        // Counts the attempt rather than the particle: it goes up even when there is no particle
        // system to spawn into.
        const uint64_t counted = l.game().particle_types.counts[23];
        fire_field_update(ctx, 2);
        EXPECT_EQ(ctx.seed, rand_steps(seed, c.draws)) << c.name;
        EXPECT_EQ(l.game().particle_types.counts[23], counted + (c.draws != 0 ? 1 : 0)) << c.name;
        // Queued in every case, far hero and switched-off particles included: the cells go on
        // fading and scrolling when no flames are thrown.
        ASSERT_EQ(l.game().deferred.second.size(), 1u) << c.name;
        EXPECT_EQ(l.game().deferred.second[0].kind, deferred_kind::kFireField) << c.name;
        EXPECT_EQ(l.game().deferred.second[0].argument, 2u) << c.name;
        EXPECT_TRUE(l.game().deferred.calls.empty()) << c.name;
        EXPECT_EQ(l.b.level.particles->live_count, c.spawned ? 1 : 0) << c.name;
    }
}

TEST(FireField, TheFlameParticleRisesFromTheTopWithItsTimedFadeIn) {
    FireLevel l;
    l.set_up();
    // A copy of the seed is run through the same 14 draws before the update. The results that are
    // cast to void are not checked, but they have to be drawn, or every later value would come
    // from the wrong step.
    uint32_t seed = l.b.level.seed;
    const float u = ps2_rand_signed(seed, f(0.0f), f(1.0f)).to_host();
    const float v = ps2_rand_signed(seed, f(0.0f), f(1.0f)).to_host();
    (void)ps2_rand_signed(seed, f(0.0f), f(0.004166667f));
    (void)ps2_rand_signed(seed, f(0.0f), f(0.004166667f));
    const float size = ps2_rand_float(seed, f(2000.0f), f(4000.0f)).to_host();
    const int32_t alpha = ps2_rand_range(seed, 40, 90);
    (void)rand_next(seed);
    std::array<float, 3> j{};
    for (float& k : j) k = ps2_rand_signed(seed, f(0.0f), f(0.5f)).to_host();
    (void)rand_next(seed);
    (void)ps2_rand_float(seed, f(1.0f), f(1.01f));
    const int32_t life = ps2_rand_range(seed, 20, 40);
    const bool blend = rand_bit16(rand_next(seed));
    ServicesContext ctx = l.b.context(2);
    ctx.routines = &default_moby_routines();
    fire_field_update(ctx, 2);
    // Equal seeds show that the update made exactly the draws replayed above, no more and no
    // fewer.
    EXPECT_EQ(l.b.level.seed, seed);
    ASSERT_EQ(l.b.level.particles->live_count, 1);
    const Particle* p = &l.b.level.particles->particles[0];
    EXPECT_EQ(p->frames_u16(), uint16_t(life));
    EXPECT_EQ(p->puff_phase(), 3);
    EXPECT_EQ(p->puff_peak_alpha(), uint8_t(alpha));
    EXPECT_EQ(p->puff_fade_frames(), uint8_t(life));
    // The last draw's bit picks one of the two blend values.
    EXPECT_EQ(p->blend(), blend ? 68 : 72);
    EXPECT_EQ(p->colour() >> 24, uint32_t(alpha));
    EXPECT_EQ(p->colour() & 0xffffffu, 0x606060u);
    EXPECT_EQ(p->size().to_host(), size);
    // The point lies on the cuboid's top (z 9 + 1 + 0.5), jittered by the spawn.
    EXPECT_NEAR(p->position().x.to_host(), 10.0f + 3.0f * u + j[0], 1e-5f);
    EXPECT_NEAR(p->position().y.to_host(), 10.0f + 4.0f * v + j[1], 1e-5f);
    EXPECT_NEAR(p->position().z.to_host(), 10.5f + j[2], 1e-5f);
}

// The flame's alpha (16-bit) and life (32-bit) ranges come with the level's
// data. Each takes one generator step; an empty range (least one past
// greatest, in wrapping sums: for the life also the whole 32-bit span) gives
// its least value instead of stopping the program, and every other range
// draws as ps2_rand_range does.
TEST(FireField, TheFlamesAlphaAndLifeOverTheirRanges) {
    struct Case {
        int16_t alpha_least, alpha_most;
        int32_t life_least, life_most;
        bool alpha_empty, life_empty;
    };
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // A width is greatest - least + 1 in 32 bits, and 0 means empty. 91..90 gives 0, and so does
    // the life's full span, where 2^32 wraps to 0. The alpha's full span is 65536 wide and draws
    // as usual. 90..40 gives -49, and for the life kMax..kMin wraps to 2, so neither of them is
    // empty.
    const Case cases[] = {
        {40, 90, 20, 40, false, false},
        {60, 60, 30, 30, false, false},
        {91, 90, 20, 40, true, false},
        {40, 90, 41, 40, false, true},
        {0, -1, 0, -1, true, true},
        {-32768, 32767, kMin, kMax, false, true},
        {32767, 32766, kMax, kMax - 1, true, true},
        {-32768, -32768, kMin, kMin, false, false},
        {90, 40, 40, 20, false, false},  // reversed, but not empty
        {0, -32768, kMax, kMin, false, false},
    };
    for (const Case& c : cases) {
        const std::string what = fmt::format("alpha {}..{}, life {}..{}", c.alpha_least, c.alpha_most, c.life_least,
                                             c.life_most);
        FireLevel l;
        l.set_up();
        pvar_write_u16(l.t(), 2, fire_field_pv::kParticleAlpha, static_cast<uint16_t>(c.alpha_least));
        pvar_write_u16(l.t(), 2, fire_field_pv::kParticleAlpha + 2, static_cast<uint16_t>(c.alpha_most));
        pvar_write_u32(l.t(), 2, fire_field_pv::kParticleLife, static_cast<uint32_t>(c.life_least));
        pvar_write_u32(l.t(), 2, fire_field_pv::kParticleLife + 4, static_cast<uint32_t>(c.life_most));
        // The draws of the flame: its point, drift and size, the alpha, the
        // spin, the spawn's jitter and size, the life, the blend.
        uint32_t seed = l.b.level.seed;
        for (int k = 0; k < 5; ++k) (void)rand_next(seed);
        // The comma steps the generator once and then yields the least value, so an empty range
        // uses up the same one draw as a full one.
        const int32_t alpha =
            c.alpha_empty ? (rand_next(seed), c.alpha_least) : ps2_rand_range(seed, c.alpha_least, c.alpha_most);
        for (int k = 0; k < 6; ++k) (void)rand_next(seed);
        const int32_t drawn_life =
            c.life_empty ? (rand_next(seed), c.life_least) : ps2_rand_range(seed, c.life_least, c.life_most);
        // The life is scaled by the frame time factor after it is drawn; the alpha is not scaled.
        const int32_t life = formats::ps2_scale_frames(l.game().frame_time_factor, drawn_life);
        const bool blend = rand_bit16(rand_next(seed));
        ServicesContext ctx = l.b.context(2);
        ctx.routines = &default_moby_routines();
        fire_field_update(ctx, 2);
        EXPECT_EQ(l.b.level.seed, seed) << what;
        ASSERT_EQ(l.b.level.particles->live_count, 1) << what;
        const Particle* p = &l.b.level.particles->particles[0];
        EXPECT_EQ(p->puff_peak_alpha(), static_cast<uint8_t>(alpha)) << what;
        // The spawn sets bit 5 of the colour's alpha byte.
        EXPECT_EQ(p->colour() >> 24, (static_cast<uint32_t>(alpha) & 0xffu) | 0x20u) << what;
        // The particle keeps the low 16 bits of the life as its frames and the low 8 bits as its
        // fade, so the extreme lives of the table are compared after the same cuts.
        EXPECT_EQ(p->frames_u16(), static_cast<uint16_t>(life)) << what;
        EXPECT_EQ(p->puff_fade_frames(), static_cast<uint8_t>(life)) << what;
        EXPECT_EQ(p->blend(), blend ? 68 : 72) << what;
    }
}

// The alpha and life ranges come from the level's data. A range whose least
// value is one more than its greatest (or the life's whole 32-bit span)
// leaves the range draw nothing to divide by; the flame then takes the least
// value after the same generator step, just as a range of that one value
// gives it, and the draws after it are the same.
TEST(FireField, AnEmptyAlphaOrLifeRangeGivesItsLeastValueAsAOneValueRangeDoes) {
    struct Case {
        const char* name;
        int16_t alpha_least, alpha_most;
        int32_t life_least, life_most;
    };
    constexpr int32_t kLow = std::numeric_limits<int32_t>::min(), kHigh = std::numeric_limits<int32_t>::max();
    const Case cases[] = {
        {"alpha 91 to 90", 91, 90, 20, 40},
        {"alpha -1 to -2", -1, -2, 20, 40},
        {"life 41 to 40", 40, 90, 41, 40},
        {"life 0 to -1", 40, 90, 0, -1},
        {"life over every word", 40, 90, kLow, kHigh},
        {"both empty", 91, 90, 41, 40},
    };
    // The flame of a field whose ranges are the given ones: the seed after
    // the tick, the particle's frames, peak alpha and colour.
    const auto flame = [](int16_t a0, int16_t a1, int32_t l0, int32_t l1) {
        FireLevel l;
        l.set_up();
        pvar_write_u16(l.t(), 2, fire_field_pv::kParticleAlpha, static_cast<uint16_t>(a0));
        pvar_write_u16(l.t(), 2, fire_field_pv::kParticleAlpha + 2, static_cast<uint16_t>(a1));
        pvar_write_u32(l.t(), 2, fire_field_pv::kParticleLife, static_cast<uint32_t>(l0));
        pvar_write_u32(l.t(), 2, fire_field_pv::kParticleLife + 4, static_cast<uint32_t>(l1));
        ServicesContext ctx = l.b.context(2);
        ctx.routines = &default_moby_routines();
        fire_field_update(ctx, 2);
        EXPECT_EQ(l.b.level.particles->live_count, 1);
        const Particle& p = l.b.level.particles->particles[0];
        // The seed comes first in the result: if it matches, the draws after the alpha and the
        // life matched in number too.
        return std::array<uint32_t, 4>{l.b.level.seed, p.frames_u16(), p.puff_peak_alpha(), p.colour()};
    };
    for (const Case& c : cases) {
        // The sum is made in int and cannot wrap at 16 bits, so a greatest alpha of 32767 never
        // counts as empty.
        const bool alpha_empty = c.alpha_least == c.alpha_most + 1;
        // In 64 bits both empty forms stay apart: 41..40 has width 0 and the full span has width
        // 2^32.
        const int64_t life_width = int64_t{c.life_most} - int64_t{c.life_least} + 1;
        const bool life_empty = life_width == 0 || life_width == int64_t{1} << 32;
        const auto got = flame(c.alpha_least, c.alpha_most, c.life_least, c.life_most);
        // The reference flame replaces an empty range by least..least and keeps the other range as
        // it is, so a difference points at the empty one.
        const auto one = flame(c.alpha_least, alpha_empty ? c.alpha_least : c.alpha_most, c.life_least,
                               life_empty ? c.life_least : c.life_most);
        EXPECT_EQ(got, one) << c.name;
    }
    // A valid range still draws within itself (the one-value oracle above
    // would pass a draw that always took the least value).
    const auto spread = flame(40, 90, 20, 40);
    EXPECT_NE(spread, flame(40, 40, 20, 20));
}

TEST(FireField, OutOfViewTheFieldNeitherThrowsFlamesNorQueuesItsStep) {
    // The test sphere: 10 about the cuboid's centre raised by 9 (z 18), seen
    // up to 255 away; the camera looks up the z axis with a quarter turn of
    // view each side. Its near side leaves that reach with the camera below
    // z -247. Field 3's cuboid lies about (30, 10): 58 ahead of a camera at
    // z -40 the sphere is in sight while it lies less than about 72 aside in
    // x or in y.
    struct Case {
        uint64_t field;
        float camera_x, camera_y, camera_z;
        bool out;
    };
    // The first six cases move along z. The sphere's centre is at 18, so from -246.95 it is 264.95
    // ahead, inside 255 + 10, and from -247.05 it is 265.05 ahead, outside; from 400 it lies
    // behind. The others move aside at depth 58, where 45 degrees reach 58 + 10 x 1.414, about 72:
    // 60 aside is seen and 80 is not.
    const Case cases[] = {
        {2, 10.0f, 10.0f, -40.0f, false},  {2, 10.0f, 10.0f, -230.0f, false}, {2, 10.0f, 10.0f, -246.95f, false},
        {2, 10.0f, 10.0f, -247.05f, true}, {2, 10.0f, 10.0f, -250.0f, true},  {2, 10.0f, 10.0f, 400.0f, true},
        {3, 90.0f, 10.0f, -40.0f, false},  {3, 110.0f, 10.0f, -40.0f, true},  {3, -30.0f, 10.0f, -40.0f, false},
        {3, 30.0f, 70.0f, -40.0f, false},  {3, 30.0f, 90.0f, -40.0f, true},
    };
    for (const Case& c : cases) {
        const bool out = c.out;
        FireLevel l;
        l.set_up();
        // A named local, because the context keeps a pointer to it and the update reads it through
        // that.
        const ViewRecord view = view_from(c.camera_x, c.camera_y, c.camera_z);
        ServicesContext ctx = l.b.context(2);
        ctx.view = &view;
        const uint32_t seed = ctx.seed;
        fire_field_update(ctx, c.field);
        const std::string name = fmt::format("field {} camera ({}, {}, {})", c.field, c.camera_x, c.camera_y, c.camera_z);
        // The hero at (10, 10) is within 128 of both fields, so a seed that has not moved can be
        // put down to the view and not to the distance.
        EXPECT_EQ(ctx.seed == seed, out) << name;
        EXPECT_EQ(l.game().deferred.second.empty(), out) << name;
    }
}

TEST(FireField, AFullSecondQueueTakesNoStep) {
    FireLevel l;
    l.set_up();
    // One place is left of the 64. The first update takes it; the next one finds the queue full
    // and drops its step without growing the queue.
    l.game().deferred.second.assign(63, DeferredCall{});
    l.run(fire_field_update, 2, 2);
    EXPECT_EQ(l.game().deferred.second.size(), 64u);
    l.run(fire_field_update, 2, 3);
    EXPECT_EQ(l.game().deferred.second.size(), 64u);
}

// One flame cell's intensities by phase: hold ticks at 127, then fade-out
// steps n = F - 1 .. 1 at trunc(n / F x 127), 0 at the re-placement, then
// fade-in steps n = F - 1 .. 0 at trunc((1 - n / F) x 127), and again.
std::vector<int32_t> model_intensities(int hold, int fade, int ticks) {
    // The rate is rounded to a float first and multiplied afterwards, as in the cells' own step; n
    // / F worked out directly could truncate to another integer.
    const float rate = 1.0f / float(fade);
    std::vector<int32_t> out;
    int phase_hold = hold;
    while (int(out.size()) < ticks) {
        for (int k = 0; k < phase_hold; ++k) out.push_back(127);
        // Starts at F - 1 because the last hold tick, still at 127, has already loaded the counter
        // with F. The fade-in below starts at F - 1 for the same reason: the re-placement loads
        // it.
        for (int n = fade - 1; n >= 1; --n) out.push_back(int32_t(rate * float(n) * 127.0f));
        out.push_back(0);
        for (int n = fade - 1; n >= 0; --n) out.push_back(int32_t((1.0f - rate * float(n)) * 127.0f));
    }
    // The loop adds whole cycles and can run past the wanted count. With a hold and a fade of 60 a
    // cycle is 60 + 59 + 1 + 60 = 180 ticks.
    out.resize(size_t(ticks));
    return out;
}

TEST(FireFieldCells, FlamesHoldFadeOutMoveAndFadeInAgainstAPlainModel) {
    FireLevel l;
    l.set_up();
    // Long enough for each flame to be placed anew: the sixth holds for 360 ticks and goes dark 60
    // ticks later.
    const int ticks = 1000;
    std::vector<std::vector<int32_t>> seen(8);
    std::vector<int> placed(8, 0);
    for (int tick = 0; tick < ticks; ++tick) {
        // A full copy, since the step changes the table in place and the comparison needs the
        // cells as they were.
        const FireCellTable before = l.cells();
        ServicesContext ctx = l.b.context(uint64_t(tick) + 2);
        fire_field_cells_step(ctx, 2);
        for (size_t k = 0; k < 8; ++k) {
            const FireCell& c = l.cells().cells[k];
            seen[k].push_back(c.intensity);
            // The renderer's step works on a copy of one cell and does not move it to a new point.
            // It must agree with the game's step on every tick but the one of a re-placement.
            const FireCell renderer = fire_field_cell_step(fire_cell_params(before), before.cells[k]);
            // A flame is re-placed on the last tick of its fade-out. A running fade-in goes first,
            // so it must be over, and embers are left out because their timers do not run.
            const bool replaced = before.cells[k].ember == 0 && before.cells[k].fade_in <= 0 &&
                                  before.cells[k].fade_out > 0 && before.cells[k].fade_out <= 1;
            if (!replaced) {
                ASSERT_EQ(c, renderer) << "cell " << k << " tick " << tick;
                continue;
            }
            ++placed[k];
            EXPECT_EQ(c.intensity, 0);
            EXPECT_EQ(c.scroll, 0.0f) << "a new point scrolls from 0";
            // The new point starts dark with a full fade-in and gets the same hold as at set-up,
            // so a flame's cycle keeps its length.
            EXPECT_EQ(c.fade_in, 60);
            EXPECT_EQ(c.hold, int16_t(60 * (k + 1)));
        }
        EXPECT_EQ(l.cells().cells[6].intensity, 0) << "embers keep their intensity";
    }
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(seen[k], model_intensities(60 * int(k + 1), 60, ticks)) << "cell " << k;
        EXPECT_GE(placed[k], 1) << k;
    }
    // The 10 placements of the two set-ups, plus one for each re-placement counted above.
    EXPECT_EQ(l.cells().fire_placements, 10u + uint64_t(placed[0] + placed[1] + placed[2] + placed[3] + placed[4] +
                                                      placed[5]));
    EXPECT_EQ(l.cells().cells[8].intensity, 0) << "the other field's cells are its own";
}

TEST(FireFieldCells, EmbersOnlyScrollAndTheScrollWrapsAtMinusEight) {
    FireLevel l;
    l.set_up();
    // These references point into the cell table and are used before the step; the checks after it
    // look the cells up again.
    FireCell& ember = l.cells().cells[6];
    ember.scroll_speed = 0.5f;
    ember.scroll = -7.25f;
    // A flame would count this down to 4. The ember has to keep it.
    ember.fade_in = 5;
    FireCell& flame = l.cells().cells[0];
    flame.scroll_speed = 0.5f;
    flame.scroll = -7.5f;
    const FireCell ember_before = ember;
    ServicesContext ctx = l.b.context(2);
    fire_field_cells_step(ctx, 2);
    EXPECT_EQ(l.cells().cells[6].scroll, -7.75f);
    EXPECT_EQ(l.cells().cells[6].fade_in, ember_before.fade_in);
    EXPECT_EQ(l.cells().cells[0].scroll, 0.0f) << "-8 wraps";
    // The ember goes from -7.75 to -8.25 and wraps to -0.25. The flame above landed on -8 exactly,
    // which wraps too.
    fire_field_cells_step(ctx, 2);
    EXPECT_EQ(l.cells().cells[6].scroll, -8.25f + 8.0f);
}

TEST(FireFieldCells, ShortBlocksAndRunsPastTheTableAreNotStepped) {
    FireLevel l;
    l.set_up();
    const FireCellTable before = l.cells();
    // One byte short, so the step must leave the whole table as it was.
    l.m(2).pvars.resize(95);
    ServicesContext ctx = l.b.context(2);
    fire_field_cells_step(ctx, 2);
    EXPECT_EQ(l.cells(), before) << "a block of 95";
    l.m(2).pvars.resize(96);
    // The field still claims cells 0 to 7, but the table now ends after cell 2. The step works on
    // the three that exist and passes over the rest.
    l.cells().cells.resize(3);
    fire_field_cells_step(ctx, 2);
    EXPECT_EQ(l.cells().cells.size(), 3u) << "the table is not grown by a step";
    EXPECT_NE(l.cells().cells[0].scroll, before.cells[0].scroll);
}

TEST(FireFieldCells, TheDeferredCallStepsTheField) {
    FireLevel l;
    l.set_up();
    const FireCellTable before = l.cells();
    ServicesContext ctx = l.b.context(2);
    GameMobyRunNeighbours neighbours;
    // The argument is the field's slot, not a cell: slot 3 owns cells 8 to 11, so cell 0 of the
    // other field must not change.
    neighbours.fire_field_deferred(ctx, 3);
    EXPECT_EQ(l.cells().cells[0], before.cells[0]);
    EXPECT_NE(l.cells().cells[8], before.cells[8]);
}

// ---- Headless run ------------------------------------------------------------

// The level's second deferred queue run as the moby run does, then the
// manager and the two fields; the hero walks off and back so that the first
// field's particles stop and start again.
void fire_tick(FireLevel& l, uint64_t t) {
    // At x 200 the hero is 190 and 170 from the two fields, so both stop throwing flames; at x 30
    // he is 20 and 0 away and both start again.
    const float x = t < 150 ? 10.0f : t < 300 ? 200.0f : 30.0f;
    l.b.hero_at(x, 10.0f, 0.0f);
    ServicesContext ctx = l.b.context(t + 1);
    ctx.routines = &default_moby_routines();
    // The queue is emptied before its calls run and before the fields update, so a step queued in
    // this tick is carried out in the next one. Left in place, the two calls a tick would fill the
    // 64 places and later steps would be dropped.
    const std::vector<DeferredCall> queued = std::exchange(l.game().deferred.second, {});
    for (const DeferredCall& call : queued)
        if (call.kind == deferred_kind::kFireField) fire_field_cells_step(ctx, call.argument);
    // The same order as in set_up. On the first tick these three calls are the set-up itself, and
    // the queue above is still empty.
    fire_field_manager_update(ctx, 1);
    fire_field_update(ctx, 2);
    fire_field_update(ctx, 3);
}

void fire_digest(Digest& d, const FireLevel& l) {
    const FireCellTable& c = l.b.level.game.fire_cells;
    d.add(l.b.level.seed, c.fire_cursor, c.fire_scroll, c.fire_hold_step, c.fire_fade_in, c.fire_fade_out,
          c.fire_placements, uint64_t(c.cells.size()));
    // Added field by field, so a field added to FireCell is not covered until it is listed here,
    // and listing it changes the pinned digests.
    for (const FireCell& cell : c.cells)
        d.add(cell.jitter[0], cell.jitter[1], cell.jitter[2], cell.weight, cell.size_a, cell.size_b, cell.scroll,
              cell.scroll_speed, cell.intensity, cell.fade_in, cell.fade_out, cell.hold, cell.flip, cell.ember);
    d.add(l.b.level.particles->live_count, l.b.level.game.particle_types.failed);
}

// The name and the 600 ticks have to match those of the run below. A change in the number or order
// of the draws, or in the rounding of a cell's floats, shows up as a different digest.
const test::GoldenDigests kFireGoldens[] = {
    {"FireRun.TwoFields", 600, 0xf58e93f980934d51,
     {0x3ba05efe7a2a47ff, 0xc574066323515d7c, 0xe8a9f2833f69d3cc, 0xd35785ff0f536d84, 0x5adc6bcbaf6a5355,
      0xabe4a10d776dd97a, 0xfa2b07ee507fb555, 0x08575d1296e6ae09, 0x5c28cfd61584ae01, 0x57a02f85916bee49,
      0xbf399cbee0f8f7bd}},
};

TEST(FireRun, TwoRunsAgreeAndTheDigestsArePinned) {
    // Makes a new level for each run, so nothing is carried from the first run into the second.
    auto build = [] { return FireLevel(); };
    const auto first = test::run_headless(build, fire_tick, fire_digest, 600);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(build, fire_tick, fire_digest, 600)));
    // Guards the digest itself: if it left out the state that changes, two runs would agree
    // without showing anything. Nearly every one of the 600 ticks must hash differently.
    EXPECT_GT(test::distinct_digests(first), 590u);
    EXPECT_TRUE(test::matches_golden(kFireGoldens, "FireRun.TwoFields", first));
}

}  // namespace
}  // namespace qz::game
