// The mine drone: its two rows and their short blocks, the start's checks
// and the reset onto the path (segment lengths, heading, a one-point path),
// waking in the trigger cuboid and the mine it spawns and carries, the path
// speed by row and level, the hits (the carried mine's for one row only),
// the wreck's two ends, the exhaust, the bobbing, the easing against a plain
// model, and a headless run of a drone laying its mine.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/mine_drone.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/unit_rows.hpp"
#include "qz-game/tests/support/vazida_level.hpp"

namespace qz::game {
namespace {

namespace vmdt_h = creature_host;
namespace vmdt_p = vazida_mine_drone_pvar;
namespace vmdt_s = vazida_mine_drone_state;

// Row numbers in the moby table. A link word stores row + 1, so the drone in row 1 appears as 2 in
// its mine's carrier word, and 0 means no link.
constexpr uint64_t kVmdtDrone = 1;
// A row other than the drone's, used where the hero touches something else.
constexpr uint64_t kVmdtOther = 2;

// Drones on the vazida arena with a particle pool; the hero away from the
// trigger cuboid (cuboid 0 around (140, 140, 8)).
struct DroneRig : test::VazidaLevel {
    // The rig owns the pool and ctx keeps a bare pointer to it, so the pool has to live as long as
    // updates run on this rig. Sitting on the heap, it keeps its address.
    std::unique_ptr<ParticleSystem> pool = std::make_unique<ParticleSystem>();
    DroneRig() {
        // A fixed seed makes the random draws repeatable. Several tests save ctx.seed before a
        // tick and count the generator steps to its value afterwards.
        ctx.seed = 0x1357u;
        ctx.particles = pool.get();
        ctx.hero.state_kind = hero_kind::kGrind;
        hero_at(100, 150, 8);
    }
    // The accessors below read and write the row's pvar block by byte offset and default to the
    // drone's row. Pass a row to look into the mine's block instead.
    float f(uint64_t at, uint64_t row = kVmdtDrone) { return vmdt_h::pvar_f32(ctx.table, row, at); }
    int32_t i(uint64_t at, uint64_t row = kVmdtDrone) { return vmdt_h::pvar_i32(ctx.table, row, at); }
    void set(uint64_t at, float v, uint64_t row = kVmdtDrone) { vmdt_h::set_pvar_f32(ctx.table, row, at, v); }
    // Signed values go in through the unsigned 32-bit writer with their bits unchanged, so -1
    // reads back as -1 through i().
    void seti(uint64_t at, int32_t v, uint64_t row = kVmdtDrone) {
        pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v));
    }
    float x(uint64_t row = kVmdtDrone) { return moby(row).position.x.to_host(); }
    float y(uint64_t row = kVmdtDrone) { return moby(row).position.y.to_host(); }
    float z(uint64_t row = kVmdtDrone) { return moby(row).position.z.to_host(); }
    float heading(uint64_t row = kVmdtDrone) { return moby(row).rotation.z.to_host(); }
    // One update of the row, no animation step.
    void step(uint64_t row = kVmdtDrone) {
        // The frame counter moves on with each step, as the update may read it. Animation fields
        // stay as a test planted them until the update itself changes them.
        ++ctx.frame;
        // Any class other than 923 goes to the 1401 routine, so a row passed here should be one of
        // the two drones.
        if (moby(row).class_id == kVazidaMineDrone923Class) vazida_mine_drone_update_923(ctx, row);
        else vazida_mine_drone_update_1401(ctx, row);
    }
    // A drone woken in the cuboid and one tick into its outward flight; the
    // hero back outside. Its mine's row, or none.
    std::optional<uint64_t> flying(uint16_t class_id, int32_t mode) {
        // The order matters: the first step runs the start and hides the drone, the second finds
        // the hero in the cuboid and wakes it, the third is the first tick of flight. Modes that
        // carry no mine, such as mode 1, return nullopt although the drone does fly.
        drone(kVmdtDrone, class_id, mode);
        step();
        hero_at(140, 140, 8);
        step();
        hero_at(100, 150, 8);
        step();
        return vazida_mine_drone_mine_link(ctx, kVmdtDrone);
    }
    // Files a hit that the drone's next update serves. The default kind 0x10000 is one of the two
    // bits in the mask 0x210000 that can wreck a drone, and source kind 0 is one it accepts.
    void strike(uint64_t row, uint64_t source_kind = 0, int32_t hit_kind = 0x10000) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.source = 0;
        h.hit_kind = hit_kind;
        h.strength = vmdt_h::w(1.0f);
        // Submitting records the entry in the row's damage_slot; 255 there means no hit is
        // waiting.
        damage_submit(ctx.table, game().damage_table, row, h);
    }
    uint64_t count23() { return game().particle_types.counts[23]; }
};

// ---- Rows and blocks --------------------------------------------------------------------

TEST(VazidaMineDrone, EachRowRunsItsOwnEntry) {
    // Pairs a registry row's name with the routine it must hold, so swapping the two entries fails
    // here even though both routines have the same signature.
    struct Case {
        const char* name;
        UnitRoutine routine;
    };
    const Case cases[] = {{"U509 923", &vazida_mine_drone_update_923}, {"U521 1401", &vazida_mine_drone_update_1401}};
    for (const Case& c : cases) {
        EXPECT_EQ(test::only_row_routine(c.name), c.routine) << c.name;
    }
}

TEST(VazidaMineDrone, OnlyTheLevel14RowGrowsAShortBlock) {
    struct Case {
        uint16_t class_id;
        size_t block;
        bool runs;
    };
    // 256 bytes is the size the drone needs. The 923 row grows 200 to 256 and runs; the 1401 row
    // with 200 or even 255 bytes is left as it was, and runs from 256 up.
    const Case cases[] = {
        {kVazidaMineDrone923Class, 200, true},
        {kVazidaMineDrone923Class, 256, true},
        {kVazidaMineDrone1401Class, 200, false},
        {kVazidaMineDrone1401Class, 255, false},
        {kVazidaMineDrone1401Class, 256, true},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(kVmdtDrone, c.class_id, 0);
        // The block is cut after drone() has set the row up, so the short size is what the update
        // meets.
        r.moby(kVmdtDrone).pvars.resize(c.block);
        // A flash under way and a hit: neither is served by a drone that does not run.
        pvar_write_u16(r.ctx.table, kVmdtDrone, vmdt_p::kFlash, 5);
        r.strike(kVmdtDrone);
        // Kept for the rows that do not run: their pending hit must still sit in this same slot
        // after the step.
        const uint8_t slot = r.moby(kVmdtDrone).damage_slot;
        r.step();
        const MobyRecord& m = r.moby(kVmdtDrone);
        // The expected size is the larger of the given block and 256 when the drone runs, and the
        // given block otherwise: 200 becomes 256 for 923 and stays 200 for 1401.
        EXPECT_EQ(m.pvars.size(), std::max<size_t>(c.block, c.runs ? 256 : 0)) << c.class_id << " " << c.block;
        // A drone that runs goes to the wreck on its very first update, so a waiting hit takes
        // effect even on the tick of the start.
        EXPECT_EQ(m.state, c.runs ? vmdt_s::kWreck : vmdt_s::kStart) << c.class_id << " " << c.block;
        EXPECT_EQ(m.damage_slot, c.runs ? 255 : slot) << c.class_id << " " << c.block;
        // The flash counter drops by one per update that runs, 5 to 4. An untouched 5 shows the
        // update left before reaching it.
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kVmdtDrone, vmdt_p::kFlash), c.runs ? 4 : 5) << c.class_id << " " << c.block;
    }
}

// ---- Start and reset ---------------------------------------------------------------------

TEST(VazidaMineDrone, TheStartChecksItsDataAndHidesOnItsPath) {
    struct Case {
        const char* what;
        int32_t mode, outward, back, trigger;
        bool removed;
        uint8_t state;
        float x, y, heading;
    };
    // Path 6 leaves its first point (146, 108) by (-10, 4), which gives a heading of about 2.76
    // radians.
    const float back_heading = std::atan2(4.0f, -10.0f);
    // Mode 0 needs two paths with points and a trigger; mode 1 drops the need for a return path;
    // mode 2 needs none of them. A trigger of -1 removes the drone, but 57 passes the start
    // although no such cuboid exists. In the removed rows the trailing zeros are fillers that the
    // loop does not compare.
    const Case cases[] = {
        {"mode 0", 0, 5, 6, 0, false, vmdt_s::kHidden, 130, 100, 0.0f},
        {"outward path 6", 0, 6, 5, 0, false, vmdt_s::kHidden, 146, 108, back_heading},
        {"a two-point outward path", 0, test::kVazidaPostPath, 6, 0, false, vmdt_s::kHidden, 100, 110, 0.0f},
        {"no outward path", 0, -1, 6, 0, true, 0, 0, 0, 0},
        {"empty outward path", 0, test::kVazidaEmptyPath, 6, 0, true, 0, 0, 0, 0},
        {"outward path past the table", 0, 99, 6, 0, true, 0, 0, 0, 0},
        {"empty return path", 0, 5, test::kVazidaEmptyPath, 0, true, 0, 0, 0, 0},
        {"no return path", 0, 5, -1, 0, true, 0, 0, 0, 0},
        {"mode 1 without a return path", 1, 5, -1, 0, false, vmdt_s::kHidden, 130, 100, 0.0f},
        {"mode 1 without a trigger", 1, 5, 6, -1, true, 0, 0, 0, 0},
        {"mode 0 without a trigger", 0, 5, 6, -1, true, 0, 0, 0, 0},
        {"a trigger naming no cuboid", 0, 5, 6, 57, false, vmdt_s::kHidden, 130, 100, 0.0f},
        {"mode 2 needs nothing", 2, -1, -1, -1, false, vmdt_s::kHover, 120, 120, 0.5f},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(kVmdtDrone, kVazidaMineDrone1401Class, c.mode, 120, 120, 12);
        // From here to the cursor segment the row is filled with stale non-zero values, so a field
        // that the start forgets to clear shows up in the checks below.
        r.moby(kVmdtDrone).rotation.z = vmdt_h::w(0.5f);
        r.moby(kVmdtDrone).kept_in_grid = 1;
        r.seti(vmdt_p::kOutward, c.outward);
        r.seti(vmdt_p::kReturn, c.back);
        r.seti(vmdt_p::kTrigger, c.trigger);
        r.seti(vmdt_p::kMine, 9);
        r.set(vmdt_p::kRates, 0.5f);
        r.set(vmdt_p::kRates + 4, -0.5f);
        r.set(vmdt_p::kRates + 8, 0.1f);
        r.set(vmdt_p::kTurnSpeed, 0.25f);
        r.seti(vmdt_p::kCursorSegment, 1);
        // Saved so that the start tick can be shown to use no random numbers, which keeps later
        // draws independent of when a drone starts.
        const uint32_t seed = r.ctx.seed;
        r.step();
        EXPECT_EQ(r.gone(kVmdtDrone), c.removed) << c.what;
        // A removed row has no state or position worth comparing, so the case ends here.
        if (c.removed) continue;
        const MobyRecord& m = r.moby(kVmdtDrone);
        EXPECT_EQ(m.state, c.state) << c.what;
        EXPECT_FLOAT_EQ(r.x(), c.x) << c.what;
        EXPECT_FLOAT_EQ(r.y(), c.y) << c.what;
        EXPECT_FLOAT_EQ(r.heading(), c.heading) << c.what;
        // The mine link and the turn speed are cleared in mode 2 as well, so these two checks come
        // before the split between hovering and hidden drones.
        EXPECT_EQ(r.i(vmdt_p::kMine), 0) << c.what;
        EXPECT_EQ(r.f(vmdt_p::kTurnSpeed), 0.0f) << c.what;
        EXPECT_EQ(r.ctx.seed, seed) << c.what << ": no draws on the start tick";
        // Mode 2 goes straight to hovering in sequence 4 and is not put on a path: it keeps its
        // placed position (120, 120) and its heading 0.5.
        if (c.state == vmdt_s::kHover) {
            EXPECT_EQ(m.anim.target_sequence, 4) << c.what;
            EXPECT_EQ(m.anim.current_frame, 0) << c.what;
            EXPECT_EQ(m.flags & 0x41, 0) << c.what;
            continue;
        }
        // Both bits of 0x41 are set together while the drone hides and cleared together when it
        // wakes; a hovering drone has neither.
        EXPECT_EQ(m.flags & 0x41, 0x41) << c.what;
        EXPECT_EQ(m.activation_distance, 128) << c.what;
        EXPECT_EQ(m.kept_in_grid, 0) << c.what;
        EXPECT_EQ(r.i(vmdt_p::kCursorSegment), 0) << c.what;
        // The three rates are consecutive floats, one for x, y and z, 4 bytes apart.
        for (const uint64_t at : {vmdt_p::kRates, vmdt_p::kRates + 4, vmdt_p::kRates + 8})
            EXPECT_EQ(r.f(at), 0.0f) << c.what << " " << at;
    }
}

TEST(VazidaMineDrone, TheResetWritesTheSegmentLengthsIntoTheLevelsPaths) {
    struct Case {
        int32_t mode;
        bool back_written;
    };
    // Modes 0 and 3 come back along the return path, so its lengths are written too. Mode 1 stays
    // at the end, so its return path must be left alone.
    for (const Case c : {Case{0, true}, Case{1, false}, Case{3, true}}) {
        DroneRig r;
        // Each w starts as 7, a length that none of these segments has, so a value still at 7
        // proves that the reset did not write that point.
        for (PathPoints& p : r.game().path_table)
            for (Ps2Vec& v : p) v.w = vmdt_h::w(7.0f);
        r.drone(kVmdtDrone, kVazidaMineDrone923Class, c.mode);
        // The reset is called directly, without the start's checks, so the paths are the one thing
        // under test.
        vazida_mine_drone_reset(r.ctx, kVmdtDrone);
        const auto w = [&](int32_t path, size_t k) { return r.game().path_table[static_cast<size_t>(path)][k].w.to_host(); };
        // A segment's length goes into the w of the point it starts from. The outward path has two
        // segments of 10, so points 0 and 1 get 10, and the last point has no segment to store.
        EXPECT_FLOAT_EQ(w(test::kVazidaDroneOutPath, 0), 10.0f) << c.mode;
        EXPECT_FLOAT_EQ(w(test::kVazidaDroneOutPath, 1), 10.0f) << c.mode;
        EXPECT_FLOAT_EQ(w(test::kVazidaDroneOutPath, 2), 7.0f) << c.mode << ": the last point keeps its own";
        // The first return segment is (-10, 4), so its length is the root of 100 + 16, about
        // 10.77.
        EXPECT_FLOAT_EQ(w(test::kVazidaDroneBackPath, 0), c.back_written ? static_cast<float>(std::sqrt(116.0)) : 7.0f)
            << c.mode;
        EXPECT_FLOAT_EQ(w(test::kVazidaDroneBackPath, 1), c.back_written ? static_cast<float>(std::sqrt(180.0)) : 7.0f)
            << c.mode;
        EXPECT_FLOAT_EQ(w(test::kVazidaDroneBackPath, 2), 7.0f) << c.mode;
        EXPECT_FLOAT_EQ(w(test::kVazidaPostPath, 0), 7.0f) << c.mode << ": other paths untouched";
    }
    // Path numbers outside the table, an empty path and a path of one point have no segment to
    // measure. The calls must return without touching memory outside the table, and the lone point
    // keeps its w of 0.
    DroneRig r;
    vazida_mine_drone_path_lengths(r.ctx, -1);
    vazida_mine_drone_path_lengths(r.ctx, 99);
    vazida_mine_drone_path_lengths(r.ctx, test::kVazidaEmptyPath);
    vazida_mine_drone_path_lengths(r.ctx, test::kVazidaOnePointPath);
    EXPECT_EQ(r.game().path_table[test::kVazidaOnePointPath][0].w.to_host(), 0.0f);
}

TEST(VazidaMineDrone, AOnePointPathFacesAwayFromTheOriginAndEndsAtOnce) {
    DroneRig r;
    // Mode 1 keeps the test to the outward path: it needs no return path and spawns no mine.
    r.drone(kVmdtDrone, kVazidaMineDrone1401Class, 1);
    r.seti(vmdt_p::kOutward, test::kVazidaOnePointPath);
    r.step();
    EXPECT_FLOAT_EQ(r.x(), 120.0f);
    EXPECT_FLOAT_EQ(r.y(), 96.0f);
    // With no second point to look toward, the expected heading is that of (0, 0) minus (120, 96),
    // about -2.47 radians.
    EXPECT_FLOAT_EQ(r.heading(), std::atan2(-96.0f, -120.0f));
    r.hero_at(140, 140, 8);
    r.step();
    // The waking tick changes the state without advancing along the path, so even a path with no
    // length shows kOutward for one tick.
    ASSERT_EQ(r.moby(kVmdtDrone).state, vmdt_s::kOutward);
    r.step();
    EXPECT_EQ(r.moby(kVmdtDrone).state, vmdt_s::kAtEnd) << "the end on the first flight tick";
    EXPECT_EQ(r.moby(kVmdtDrone).anim.target_sequence, 3);
}

// ---- Waking and the mine --------------------------------------------------------------

TEST(VazidaMineDrone, TheHeroInTheCuboidWakesItWithAMineByMode) {
    struct Case {
        const char* what;
        int32_t mode, trigger;
        float hx, hy;
        bool wakes, mine;
        uint8_t sequence;
        bool templated = true;
        bool full = false;
    };
    // The cuboid's edge counts as outside: x = 142.5 does not wake the drone, while (141, 139)
    // does. The last row shows that sequence 2 follows from the mode, not from the mine: with no
    // free slot the drone still flies in sequence 2, carrying nothing.
    const Case cases[] = {
        {"hero outside", 0, 0, 100, 150, false, false, 0},
        {"hero at the cuboid's edge", 0, 0, 142.5f, 140, false, false, 0},
        {"trigger naming no cuboid", 0, 57, 140, 140, false, false, 0},
        {"mode 0", 0, 0, 140, 140, true, true, 2},
        {"mode 3 carries one too", 3, 0, 141, 139, true, true, 2},
        {"mode 1", 1, 0, 140, 140, true, false, 0},
        {"a class without a template", 1, 0, 140, 140, true, false, 0, false},
        {"no free slot for the mine", 0, 0, 140, 140, true, false, 2, true, true},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(kVmdtDrone, kVazidaMineDrone923Class, c.mode);
        r.seti(vmdt_p::kTrigger, c.trigger);
        // Erased after drone() has built the row, so the drone exists but waking finds no
        // template. kept_in_grid then stays at the 0 that the reset gave it.
        if (!c.templated) r.level.level.classes->templates.erase(kVazidaMineDrone923Class);
        r.step();
        // Sequence, frame and heading get values that neither start nor waking writes, so the
        // checks can tell a change made by waking from a leftover. The heading must survive and
        // the frame must return to 0.
        r.moby(kVmdtDrone).anim.target_sequence = 4;
        r.moby(kVmdtDrone).anim.current_frame = 5;
        r.moby(kVmdtDrone).rotation.z = vmdt_h::w(0.3f);
        r.hero_at(c.hx, c.hy, 8);
        if (c.full) {
            // A non-zero state marks a slot as taken. Filling the whole dynamic range leaves the
            // spawn no row to use.
            for (uint64_t s = r.ctx.table.first_dynamic; s < r.ctx.table.size(); ++s) r.moby(s).state = 1;
        }
        // The snapshot must come before the step, because made_since() finds the new mine by
        // comparing against it. It returns the table's size when no row was added.
        const std::vector<bool> before = r.live();
        const uint32_t seed = r.ctx.seed;
        const uint64_t puffs = r.count23();
        r.step();
        const MobyRecord& m = r.moby(kVmdtDrone);
        EXPECT_EQ(r.count23(), puffs) << c.what << ": no exhaust";
        EXPECT_FLOAT_EQ(r.heading(), 0.3f) << c.what;
        if (!c.wakes) {
            // While hidden, the drone must cost nothing: no flags change, no draws and no spawned
            // row.
            EXPECT_EQ(m.state, vmdt_s::kHidden) << c.what;
            EXPECT_EQ(m.flags & 0x41, 0x41) << c.what;
            EXPECT_EQ(r.ctx.seed, seed) << c.what;
            EXPECT_EQ(r.made_since(before), r.ctx.table.size()) << c.what;
            continue;
        }
        EXPECT_EQ(m.state, vmdt_s::kOutward) << c.what;
        EXPECT_EQ(m.flags & 0x41, 0) << c.what;
        EXPECT_EQ(m.kept_in_grid, c.templated ? 1 : 0) << c.what << ": the class's grid setting";
        EXPECT_EQ(m.anim.target_sequence, c.sequence) << c.what;
        EXPECT_EQ(m.anim.current_frame, 0) << c.what;
        const uint64_t made = r.made_since(before);
        if (!c.mine) {
            EXPECT_EQ(made, r.ctx.table.size()) << c.what;
            EXPECT_EQ(r.i(vmdt_p::kMine), 0) << c.what;
            EXPECT_EQ(r.ctx.seed, seed) << c.what;
            continue;
        }
        ASSERT_LT(made, r.ctx.table.size()) << c.what;
        // The link runs both ways as row + 1: the drone's word names the mine, and the mine's
        // carrier word names the drone. Changing one side alone breaks the pair.
        EXPECT_EQ(r.i(vmdt_p::kMine), static_cast<int32_t>(made) + 1) << c.what;
        // One draw for each spin axis and none for anything else. An extra draw would shift the
        // random numbers of whatever updates after this drone.
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 3u) << c.what << ": the three spin rates";
        const MobyRecord& mine = r.moby(made);
        namespace mp = vazida_mine_pvar;
        EXPECT_EQ(mine.class_id, kVazidaMineClass) << c.what;
        EXPECT_EQ(mine.state, vazida_mine_state::kIdle) << c.what;
        EXPECT_EQ(r.i(mp::kCarrier, made), static_cast<int32_t>(kVmdtDrone) + 1) << c.what;
        EXPECT_EQ(r.f(mp::kRest, made), -1.0f) << c.what;
        EXPECT_EQ(r.f(mp::kLift, made), 0.0f) << c.what;
        EXPECT_EQ(r.f(mp::kGlow, made), 0.0f) << c.what;
        // Lower and upper bounds per axis, the upper being twice the lower: 0.6 to 1.2, 0.4 to 0.8
        // and 0.2 to 0.4 degrees, written in radians. The lower bound may occur, the upper may
        // not.
        const std::array<std::array<float, 2>, 3> spins{{{0.010471975f, 0.02094395f},
                                                         {0.006981317f, 0.013962634f},
                                                         {0.0034906585f, 0.006981317f}}};
        for (uint64_t k = 0; k < 3; ++k) {
            const float s = r.f(mp::kSpin + 4 * k, made);
            EXPECT_GE(s, spins[k][0]) << c.what << " axis " << k;
            EXPECT_LT(s, spins[k][1]) << c.what << " axis " << k;
        }
        EXPECT_FLOAT_EQ(mine.rotation.z.to_host(), 0.3f) << c.what << ": the drone's heading";
        EXPECT_EQ(mine.activation_distance, 255) << c.what;
        EXPECT_EQ(mine.always_active, 1) << c.what;
        EXPECT_EQ(mine.spawn_mark, 255) << c.what;
        // Carried at once: 0.1 along the drone's first and third rows.
        EXPECT_FLOAT_EQ(mine.position.x.to_host(), 130.1f) << c.what;
        EXPECT_FLOAT_EQ(mine.position.y.to_host(), 100.0f) << c.what;
        EXPECT_FLOAT_EQ(mine.position.z.to_host(), 12.1f) << c.what;
    }
}

TEST(VazidaMineDrone, TheCarriedMineSitsOffTheUnitRows) {
    struct Case {
        const char* what;
        std::array<float, 3> row0, row2;
        std::array<float, 3> offset;
    };
    // Rows are scaled to unit length before the 0.1 is applied, so (0, 3, 0) gives 0.1 in y and
    // not 0.3, and (0, 0, -2) gives -0.1 in z. A zero row adds nothing instead of dividing by
    // zero.
    const Case cases[] = {
        {"identity", {1, 0, 0}, {0, 0, 1}, {0.1f, 0, 0.1f}},
        {"long rows", {0, 3, 0}, {0, 0, -2}, {0, 0.1f, -0.1f}},
        {"a zero first row", {0, 0, 0}, {0, 0, 4}, {0, 0, 0.1f}},
        {"both rows zero", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        DroneRig r;
        const std::optional<uint64_t> mine = r.flying(kVazidaMineDrone1401Class, 0);
        ASSERT_TRUE(mine) << c.what;
        MobyRecord& d = r.moby(kVmdtDrone);
        // The matrix holds four lanes per row, so the third row begins at index 8. The fourth
        // lanes are left as they were.
        for (size_t k = 0; k < 3; ++k) {
            d.matrix[k] = vmdt_h::w(c.row0[k]);
            d.matrix[8 + k] = vmdt_h::w(c.row2[k]);
        }
        // Read before the step, because the mine is placed from where the drone stood when the
        // tick began. Comparing with the position after the step would mix in that tick's
        // movement.
        const std::array<float, 3> p{r.x(), r.y(), r.z()};
        r.step();
        const MobyRecord& m = r.moby(*mine);
        EXPECT_FLOAT_EQ(m.position.x.to_host(), p[0] + c.offset[0]) << c.what;
        EXPECT_FLOAT_EQ(m.position.y.to_host(), p[1] + c.offset[1]) << c.what;
        EXPECT_FLOAT_EQ(m.position.z.to_host(), p[2] + c.offset[2]) << c.what;
    }
}

TEST(VazidaMineDrone, TheMineWordNamesARowOfTheTableOrNone) {
    struct Case {
        int32_t word;
        std::optional<uint64_t> row;
    };
    DroneRig r;
    r.drone(kVmdtDrone, kVazidaMineDrone1401Class, 0);
    const int32_t n = static_cast<int32_t>(r.ctx.table.size());
    // For a table of n rows the valid words are 1 to n, naming rows 0 to n - 1. Zero, negative
    // words and n + 1 give no row, so a bad word cannot index past the table.
    const Case cases[] = {{0, std::nullopt}, {-5, std::nullopt}, {1, 0}, {2, 1},
                          {n, static_cast<uint64_t>(n - 1)}, {n + 1, std::nullopt}};
    for (const Case& c : cases) {
        r.seti(vmdt_p::kMine, c.word);
        EXPECT_EQ(vazida_mine_drone_mine_link(r.ctx, kVmdtDrone), c.row) << c.word;
    }
}

// ---- Flight --------------------------------------------------------------------------

TEST(VazidaMineDrone, ThePathSpeedComesByRowAndLevel) {
    struct Case {
        const char* what;
        uint16_t class_id;
        float own;
        uint32_t level;
        float speed;
    };
    // A 923 drone uses its own speed when that is not zero, and otherwise 20, or 25 on level 14. A
    // 1401 drone flies at 25 and ignores both its own 30 and the level.
    const Case cases[] = {
        {"923 on level 16", kVazidaMineDrone923Class, 0.0f, 16, 20.0f},
        {"923 on level 14", kVazidaMineDrone923Class, 0.0f, 14, 25.0f},
        {"923 with its own", kVazidaMineDrone923Class, 30.0f, 16, 30.0f},
        {"1401 on level 16", kVazidaMineDrone1401Class, 0.0f, 16, 25.0f},
        {"1401 with its own", kVazidaMineDrone1401Class, 30.0f, 14, 25.0f},
    };
    for (const Case& c : cases) {
        DroneRig r;
        // The level is set before the first update, so it holds for the start as well as for the
        // flight.
        r.game().current_level = c.level;
        r.drone(kVmdtDrone, c.class_id, 0);
        r.set(vmdt_p::kSpeed, c.own);
        r.step();
        r.hero_at(140, 140, 8);
        r.step();
        ASSERT_EQ(r.moby(kVmdtDrone).state, vmdt_s::kOutward) << c.what;
        r.step();
        EXPECT_EQ(r.i(vmdt_p::kCursorSegment), 0) << c.what;
        // Speeds are per second at 60 ticks: 25 moves the cursor about 0.4167 per tick. The waking
        // tick adds nothing, so after the first flight tick the cursor has gone exactly one step.
        EXPECT_FLOAT_EQ(r.f(vmdt_p::kCursorDistance), c.speed * 0.016666668f) << c.what;
        r.step();
        // Even at 30 a second two ticks cover just 1 unit of a segment 10 long, so the distance is
        // not yet carried into the next segment.
        EXPECT_FLOAT_EQ(r.f(vmdt_p::kCursorDistance), c.speed * 0.016666668f * 2.0f) << c.what;
    }
}

// The easing of each lane against v += 0.01 d - 0.2 v (limited to |d|) and
// p += v, over many ticks.
TEST(VazidaMineDrone, TheEasingFollowsTheDampedModel) {
    struct Case {
        const char* what;
        std::array<float, 3> start, rate, target;
        int ticks;
    };
    // From rest with a gap of 10, the rate is 0.1 after one tick and 0.1 + 0.099 - 0.02 = 0.179
    // after two, so the lane moves to 0.1 and then 0.279. In the third row a rate of 5 against a
    // gap of 1 would give 4.01, is cut to 1, and the lane lands on its target.
    const Case cases[] = {
        {"from rest", {0, 0, 0}, {0, 0, 0}, {10, -4, 2}, 300},
        {"moving away", {5, 5, 5}, {-0.3f, 0.2f, 0.0f}, {6, 4, 5}, 200},
        {"a rate past the gap is held to it", {0, 0, 0}, {5, -5, 0.5f}, {1, -1, 0.25f}, 3},
        {"on the target", {3, 3, 3}, {0, 0, 0}, {3, 3, 3}, 10},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(kVmdtDrone, kVazidaMineDrone1401Class, 0, c.start[0], c.start[1], c.start[2]);
        for (uint64_t k = 0; k < 3; ++k) r.set(vmdt_p::kRates + 4 * k, c.rate[k]);
        // The model runs in double and starts from the same values as the drone. It carries its
        // own state from tick to tick, so errors that build up over hundreds of ticks show too.
        std::array<double, 3> p{c.start[0], c.start[1], c.start[2]}, v{c.rate[0], c.rate[1], c.rate[2]};
        const Ps2Vec goal = vmdt_h::point(c.target[0], c.target[1], c.target[2]);
        for (int t = 0; t < c.ticks; ++t) {
            // The easing is called alone, without the drone's update, so no path cursor or state
            // change moves the goal.
            vazida_mine_drone_ease_to(r.ctx, kVmdtDrone, goal);
            for (size_t k = 0; k < 3; ++k) {
                // The gap is taken before the move. Limiting the rate to it is what prevents
                // overshoot, and on the target the gap is 0, so the rate becomes 0 as well.
                const double d = c.target[k] - p[k];
                v[k] = std::clamp(v[k] + 0.01 * d - 0.2 * v[k], -std::fabs(d), std::fabs(d));
                p[k] += v[k];
            }
            const std::array<float, 3> got{r.x(), r.y(), r.z()};
            for (size_t k = 0; k < 3; ++k) {
                // An ASSERT stops at the first tick that drifts, which names the place where the
                // two part instead of reporting each later tick.
                ASSERT_NEAR(got[k], p[k], 1e-3) << c.what << " tick " << t << " lane " << k;
                ASSERT_NEAR(r.f(vmdt_p::kRates + 4 * k), v[k], 1e-4) << c.what << " tick " << t << " lane " << k;
            }
        }
    }
}

TEST(VazidaMineDrone, ItTurnsAlongItsPathOnlyWhenBothLanesDiffer) {
    struct Case {
        const char* what;
        int32_t path;
        bool turns;
    };
    // Path 5 starts along +x (no y difference); path 6 starts toward
    // (-10, 4): both lanes differ.
    for (const Case c : {Case{"along x", test::kVazidaDroneOutPath, false}, Case{"slanting", test::kVazidaDroneBackPath, true}}) {
        DroneRig r;
        r.drone(kVmdtDrone, kVazidaMineDrone1401Class, 0);
        r.seti(vmdt_p::kOutward, c.path);
        r.step();
        // Set after the start, because the start writes the path's own heading over it.
        r.moby(kVmdtDrone).rotation.z = vmdt_h::w(1.0f);
        r.hero_at(140, 140, 8);
        r.step();
        r.step();
        // An exact comparison is right here: without a turn the heading must not be written with
        // even a slightly different value.
        EXPECT_EQ(r.heading() != 1.0f, c.turns) << c.what;
        if (c.turns) {
            EXPECT_GT(r.heading(), 1.0f) << c.what << ": toward 2.76";
        }
    }
}

TEST(VazidaMineDrone, ItLaysItsMineAtTheEndAndHidesAfterItsReturn) {
    DroneRig r;
    const std::optional<uint64_t> mine = r.flying(kVazidaMineDrone923Class, 0);
    ASSERT_TRUE(mine);
    // The count runs on through the three loops, so the limits 400, 800 and 1600 are totals. They
    // keep a drone that is stuck in a state from hanging the test.
    int ticks = 0;
    while (r.moby(kVmdtDrone).state == vmdt_s::kOutward && ticks < 400) {
        r.frame(kVmdtDrone);
        ++ticks;
    }
    ASSERT_EQ(r.moby(kVmdtDrone).state, vmdt_s::kAtEnd);
    // The path is 10 + 10 units long and each tick covers a third of a unit, which makes 60 ticks.
    // The margin of 2 takes in the flight tick already spent in flying().
    EXPECT_NEAR(ticks, 60, 2) << "20 units at 20 a second";
    // Distance on the ground from (146, 108), the last point of the outward path.
    const auto from_end = [&] { return std::hypot(r.x() - 146.0f, r.y() - 108.0f); };
    // The cursor reaches the end before the drone does, since the drone eases after it. This
    // remaining gap must shrink while the drone waits at the end.
    const float arrived = from_end();
    EXPECT_EQ(r.moby(*mine).state, vazida_mine_state::kIdle) << "still carried";
    while (r.moby(kVmdtDrone).state == vmdt_s::kAtEnd && ticks < 800) {
        r.frame(kVmdtDrone);
        ++ticks;
    }
    ASSERT_EQ(r.moby(kVmdtDrone).state, vmdt_s::kReturn);
    EXPECT_EQ(r.moby(*mine).state, vazida_mine_state::kArmed) << "let go";
    // The link is cleared together with the release, so later updates of the drone no longer place
    // this mine.
    EXPECT_EQ(r.i(vmdt_p::kMine), 0);
    EXPECT_LT(from_end(), arrived) << "eased on toward the last point";
    // The test updates the drone's row and not the mine's, so a change from this position during
    // the return could come only from the drone still carrying it.
    const std::array<float, 2> dropped{r.moby(*mine).position.x.to_host(), r.moby(*mine).position.y.to_host()};
    while (r.moby(kVmdtDrone).state == vmdt_s::kReturn && ticks < 1600) {
        r.frame(kVmdtDrone);
        ++ticks;
    }
    const MobyRecord& m = r.moby(kVmdtDrone);
    // Hiding again puts back the state of the start: first point, heading, cursor and rates. That
    // lets the hero wake the same drone a second time.
    ASSERT_EQ(m.state, vmdt_s::kHidden);
    EXPECT_EQ(m.flags & 0x41, 0x41);
    EXPECT_EQ(m.kept_in_grid, 0);
    EXPECT_FLOAT_EQ(r.x(), 130.0f);
    EXPECT_FLOAT_EQ(r.y(), 100.0f);
    EXPECT_FLOAT_EQ(r.heading(), 0.0f);
    for (const uint64_t at : {vmdt_p::kCursorDistance, vmdt_p::kRates, vmdt_p::kRates + 4, vmdt_p::kRates + 8,
                              vmdt_p::kTurnSpeed})
        EXPECT_EQ(r.f(at), 0.0f) << at;
    EXPECT_EQ(r.i(vmdt_p::kCursorSegment), 0);
    EXPECT_EQ(r.moby(*mine).position.x.to_host(), dropped[0]) << "the mine stays where it was let go";
    EXPECT_EQ(r.moby(*mine).position.y.to_host(), dropped[1]);
}

TEST(VazidaMineDrone, Mode1StaysAtTheEndTurningTowardTheHero) {
    DroneRig r;
    // Mode 1 flies the same outward path but spawns nothing, so there is no mine row to return.
    EXPECT_FALSE(r.flying(kVazidaMineDrone1401Class, 1));
    for (int t = 0; t < 400 && r.moby(kVmdtDrone).state != vmdt_s::kHover; ++t) r.frame(kVmdtDrone);
    ASSERT_EQ(r.moby(kVmdtDrone).state, vmdt_s::kHover);
    EXPECT_EQ(r.moby(kVmdtDrone).anim.target_sequence, 4);
    // Kept as exact values, since a hovering drone must not move at all, not even by the last of
    // its easing.
    const std::array<float, 2> p{r.x(), r.y()};
    // Far enough from the cuboid in x, and in a direction that makes the drone turn by a clear
    // angle.
    r.hero_at(146, 140, 8);
    for (int t = 0; t < 600; ++t) r.frame(kVmdtDrone);
    EXPECT_EQ(r.x(), p[0]) << "no easing while it hovers";
    EXPECT_EQ(r.y(), p[1]);
    // The turn approaches the hero's direction gradually, so 600 ticks are allowed for it and the
    // result is held to 0.01 radians.
    EXPECT_NEAR(r.heading(), std::atan2(140.0f - p[1], 146.0f - p[0]), 0.01f);
    EXPECT_EQ(r.moby(kVmdtDrone).state, vmdt_s::kHover) << "for good";
}

// ---- Hits and the wreck ------------------------------------------------------------------

TEST(VazidaMineDrone, HitsOnTheDroneAndOnItsMineByRow) {
    struct Case {
        const char* what;
        uint16_t class_id;
        bool at_mine;
        uint64_t source_kind;
        int32_t hit_kind;
        bool wrecked;
    };
    // A wreck needs source kind 0 and a bit of the mask 0x210000, so 0x10000 and 0x200000 count
    // while 0x20000 and 0x0001 do not. A hit on the carried mine brings down the 1401 drone, while
    // the 923 drone flies on.
    const Case cases[] = {
        {"1401 shot at its mine", kVazidaMineDrone1401Class, true, 0, 0x10000, true},
        {"923 shot at its mine", kVazidaMineDrone923Class, true, 0, 0x10000, false},
        {"923 shot", kVazidaMineDrone923Class, false, 0, 0x10000, true},
        {"1401 shot", kVazidaMineDrone1401Class, false, 0, 0x200000, true},
        {"a hit without a live flag", kVazidaMineDrone1401Class, false, 0, 0x20000, false},
        {"at its mine without a live flag", kVazidaMineDrone1401Class, true, 0, 0x0001, false},
        {"a hit of kind 2", kVazidaMineDrone1401Class, false, 2, 0x10000, false},
        {"at its mine, kind 2", kVazidaMineDrone1401Class, true, 2, 0x10000, false},
    };
    for (const Case& c : cases) {
        DroneRig r;
        const std::optional<uint64_t> mine = r.flying(c.class_id, 0);
        ASSERT_TRUE(mine) << c.what;
        // Placed after flying(), so the wake is over. The drone's first segment runs along x at y
        // = 100, so a hero at the same y gives a throw with no y part.
        r.hero_at(120, 100, 8);  // behind the drone along -x
        const uint64_t target = c.at_mine ? *mine : kVmdtDrone;
        // A non-zero value planted to show that becoming a wreck clears this byte.
        r.moby(kVmdtDrone).pvars[vmdt_p::kWalker + 61] = 9;
        r.strike(target, c.source_kind, c.hit_kind);
        r.step();
        const MobyRecord& m = r.moby(kVmdtDrone);
        EXPECT_EQ(m.state, c.wrecked ? vmdt_s::kWreck : vmdt_s::kOutward) << c.what;
        EXPECT_EQ(m.damage_slot, 255) << c.what;
        // The 1401 routine clears unusable entries from the target's slot, its mine's included.
        // Left in place, such an entry would still be waiting on later ticks.
        if ((c.hit_kind & 0x210000) == 0 && c.class_id == kVazidaMineDrone1401Class) {
            EXPECT_EQ(r.moby(target).damage_slot, 255) << c.what << ": an entry without a live flag is cleared";
        }
        if (!c.wrecked) continue;
        namespace p = vmdt_p;
        EXPECT_EQ(m.pvars[p::kFlashRed], 120) << c.what;
        // These read the walker block at fixed offsets from its start. Its first two floats are
        // the x and y of the throw, checked at the end.
        EXPECT_FLOAT_EQ(r.f(p::kWalker + 16), 0.008f) << c.what;
        EXPECT_FLOAT_EQ(r.f(p::kWalker + 20), 0.0005f) << c.what;
        EXPECT_EQ(r.i(p::kWalker + 36), 1) << c.what;
        EXPECT_EQ(r.f(p::kWalker + 24), 0.40000004f) << c.what;
        EXPECT_EQ(r.f(p::kWalker + 28), 0.20000002f) << c.what;
        EXPECT_EQ(m.pvars[p::kWalker + 61], 0) << c.what;
        EXPECT_GT(r.f(p::kWalker), 0.0f) << c.what << ": thrown away from the hero, along +x";
        EXPECT_NEAR(r.f(p::kWalker + 4), 0.0f, 1e-6f) << c.what;
    }
}

TEST(VazidaMineDrone, TheWreckExplodesOnContactOrGoesQuietlyBelowFive) {
    struct Case {
        const char* what;
        float x, z;
        bool explodes;
    };
    // Both drones hover in place until shot. The one at x = 120 meets the floor and explodes; the
    // one at x = 60 has nothing beneath it and is removed once it falls from 9 to below 5.
    const Case cases[] = {
        {"over the floor", 120, 12, true},
        {"over no ground", 60, 9, false},
    };
    std::vector<size_t> event_counts;
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(kVmdtDrone, kVazidaMineDrone1401Class, 2, c.x, 120, c.z);
        r.step();
        r.strike(kVmdtDrone);
        r.step();
        ASSERT_EQ(r.moby(kVmdtDrone).state, vmdt_s::kWreck) << c.what;
        // Counted once the wreck state is set, so puffs from the hovering tick do not enter the
        // comparison.
        const uint64_t puffs = r.count23();
        int ticks = 0;
        // Overwritten on each tick, so after the loop it holds the draws of the tick that removed
        // the drone, which is where the explosion would draw.
        uint32_t draws = 0;
        // Emptied so that the size afterwards is the number of shakes from the fall alone, and
        // entry 0 is the explosion's.
        r.game().shake_requests.clear();
        const size_t events = r.game().moby_events.size();
        float last_z = 0;
        while (!r.gone(kVmdtDrone) && ticks < 600) {
            // The height before the update. Together with the height afterwards it shows that the
            // removal came on the very tick that crossed 5, neither earlier nor later.
            last_z = r.z();
            const uint32_t before = r.ctx.seed;
            r.frame(kVmdtDrone);
            draws = test::lcg_steps(before, r.ctx.seed);
            ++ticks;
        }
        ASSERT_TRUE(r.gone(kVmdtDrone)) << c.what;
        EXPECT_EQ(r.count23(), puffs) << c.what << ": no exhaust while falling";
        EXPECT_EQ(draws > 0, c.explodes) << c.what << ": the explosion's fire";
        EXPECT_EQ(r.game().shake_requests.size(), c.explodes ? 1u : 0u) << c.what;
        // The difference is stored and not compared with a fixed number, because the test asks
        // just that both ends raise equally many events.
        event_counts.push_back(r.game().moby_events.size() - events);
        if (c.explodes) {
            EXPECT_FLOAT_EQ(r.game().shake_requests[0].strength.to_host(), 0.1f) << c.what << ": an explosion of scale 1";
        }
        if (!c.explodes) {
            EXPECT_GE(last_z, 5.0f) << c.what << ": removed on the tick it passed 5";
            EXPECT_LT(r.z(), 5.0f) << c.what;
        }
    }
    ASSERT_EQ(event_counts.size(), 2u);
    EXPECT_EQ(event_counts[0], event_counts[1]) << "the explosion adds no sound event to the removal's";
}

// ---- Exhaust and bobbing -------------------------------------------------------------------

TEST(VazidaMineDrone, TheExhaustIsTwoOrangePuffsAndThreeWhiteOnes) {
    struct Case {
        const char* what;
        uint16_t class_id;
        bool particles;
        float size;
    };
    const Case cases[] = {
        {"923", kVazidaMineDrone923Class, true, 100000.0f},
        {"1401", kVazidaMineDrone1401Class, true, 99840.0f},
        {"without a particle system", kVazidaMineDrone1401Class, false, 0.0f},
    };
    for (const Case& c : cases) {
        DroneRig r;
        if (!c.particles) r.ctx.particles = nullptr;
        // Mode 2 hovers where it is placed, so the puffs can be checked against fixed coordinates.
        r.drone(kVmdtDrone, c.class_id, 2, 120, 110, 12);
        // Tilted: every lane of the first and third rows counts.
        MobyRecord& d = r.moby(kVmdtDrone);
        // The rows are deliberately not of unit length. The exhaust uses them as they stand,
        // unlike the carried mine's offset, which scales them first.
        const std::array<float, 3> row0{0.6f, 0.8f, 0.2f}, row2{-0.3f, 0.4f, 0.9f};
        d.matrix = {};
        for (size_t k = 0; k < 3; ++k) {
            d.matrix[k] = vmdt_h::w(row0[k]);
            d.matrix[8 + k] = vmdt_h::w(row2[k]);
        }
        // An unusual w, to show that the puffs take theirs from the drone's position.
        d.position.w = vmdt_h::w(3.0f);
        const std::array<float, 3> at{120, 110, 12};
        r.step();
        auto& sent = r.run.particles.type23;
        // Cleared after the start tick, so entries 0 to 4 belong to one tick: two orange puffs,
        // then three white.
        sent.clear();
        const uint32_t seed = r.ctx.seed;
        const uint64_t counted = r.count23();
        // The pool's creation count before the tick is the index of the first new puff. This holds
        // because the rig's pool is fresh and has not wrapped.
        const uint64_t first = r.pool->created_count;
        r.step();
        // The type's counter rises by 5 even without a particle system, so the count does not
        // depend on puffs being created.
        EXPECT_EQ(r.count23() - counted, 5u) << c.what;
        if (!c.particles) {
            EXPECT_TRUE(sent.empty()) << c.what;
            // The two orange puffs each take a draw of two steps whether or not they can be
            // created. The white puffs' rotation draws fall away without a pool: 4 steps instead
            // of 4 + 3 = 7.
            EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 4u) << c.what << ": two two-step draws";
            continue;
        }
        EXPECT_EQ(test::lcg_steps(seed, r.ctx.seed), 7u) << c.what << ": and one rotation draw per white puff";
        ASSERT_EQ(sent.size(), 5u) << c.what;
        for (size_t k = 0; k < 5; ++k) {
            const bool orange = k < 2;
            const auto& s = sent[k];
            // Orange: 0.5 behind along the first row and 0.6 up the third;
            // white: 0.4 and 0.7.
            const float back = orange ? 0.5f : 0.4f, up = orange ? 0.6f : 0.7f;
            const std::array<float, 3> got{s.p.x.to_host(), s.p.y.to_host(), s.p.z.to_host()};
            // For an orange puff: x is 120 - 0.5 * 0.6 + 0.6 * -0.3 = 119.52, y is 110 - 0.4 +
            // 0.24 = 109.84 and z is 12 - 0.1 + 0.54 = 12.44.
            for (size_t l = 0; l < 3; ++l)
                EXPECT_NEAR(got[l], at[l] - back * row0[l] + up * row2[l], 1e-5f) << c.what << " " << k << " lane " << l;
            EXPECT_EQ(s.p.w.to_host(), 3.0f) << c.what << " " << k;
            EXPECT_EQ(s.words.jitter.to_host(), orange ? 0.2f : 0.05f) << c.what << " " << k;
            EXPECT_EQ(s.words.factor_low.to_host(), 1.0f) << c.what << " " << k;
            EXPECT_EQ(s.words.factor_high.to_host(), orange ? 0.9f : 1.0f) << c.what << " " << k;
            const std::array<float, 3> white_sizes{80000.0f, 60000.0f, 40000.0f};
            EXPECT_EQ(s.words.size.to_host(), orange ? c.size : white_sizes[k - 2]) << c.what << " " << k;
            EXPECT_EQ(s.b, orange ? 0x7F204080u : 0x7FFFFFFFu) << c.what << " " << k;
            for (const Ps2Float lane : {s.q.x, s.q.y, s.q.z, s.q.w}) EXPECT_EQ(lane.to_host(), 0.0f) << c.what;
            if (orange) {
                // The orange value is random, so its range is checked; the white ones are fixed
                // and alternate 16, -16, 16.
                EXPECT_LE(std::abs(s.a), 15) << c.what << " " << k;
            } else {
                EXPECT_EQ(s.a, k == 3 ? -16 : 16) << c.what << " " << k;
            }
            const Particle& q = r.pool->particles[first + k];
            // Orange puffs last 12 frames. White ones double from puff to puff: 2 << 0, 2 << 1 and
            // 2 << 2 give 2, 4 and 8.
            const uint16_t life = orange ? 12 : static_cast<uint16_t>(2 << (k - 2));
            EXPECT_EQ(q.frames_u16(), life) << c.what << " " << k;
            EXPECT_EQ(q.puff_fade_frames(), life) << c.what << " " << k;
            EXPECT_EQ(q.puff_phase(), 2) << c.what << " " << k;
            EXPECT_EQ(q.puff_peak_alpha(), 127) << c.what << " " << k;
            if (!orange) {
                // The two two-step draws, then one step after each white
                // puff (the recording pool draws nothing itself).
                const uint32_t draw = rand_steps(seed, static_cast<int>(k) + 3);
                EXPECT_EQ(q.angle(), rand_field15(draw) % 255) << c.what << " " << k;
            }
        }
    }
}

TEST(VazidaMineDrone, TheHerosTouchStartsTheBobAndItsEndTheRest) {
    struct Case {
        const char* what;
        uint8_t previous, current, flags;
        bool touched;
        uint8_t after, after_previous;
    };
    // A touch starts sequence 1 unless 1 is already on either side of the blend, so contact that
    // lasts does not restart the bob. Flag value 2 on a bob that is not blending sends it back to
    // sequence 4, even while the hero still touches.
    const Case cases[] = {
        {"touched", 4, 4, 0, true, 1, 4},
        {"touched in sequence 2", 2, 2, 0, true, 1, 2},
        {"touched while blending into it", 4, 1, 0, true, 1, 4},
        {"touched while blending out of it", 1, 4, 0, true, 4, 1},
        {"touching another", 4, 4, 0, false, 4, 4},
        {"the bob ends", 1, 1, 2, false, 4, 1},
        {"the bob runs", 1, 1, 1, false, 1, 1},
        {"the bob ends while touched: blending out of it", 1, 1, 2, true, 4, 1},
    };
    for (const Case& c : cases) {
        DroneRig r;
        r.drone(kVmdtDrone, kVazidaMineDrone1401Class, 2);
        r.step();
        MobyRecord& m = r.moby(kVmdtDrone);
        // In the cases, previous is the sequence being blended out of and current is the one being
        // blended into, which the record calls current_sequence and target_sequence.
        m.anim.current_sequence = c.previous;
        m.anim.target_sequence = c.current;
        m.anim.advance_flags = c.flags;
        // A marker: a newly started sequence must set it to 0, and one that goes on must leave the
        // 7.
        m.anim.next_frame = 7;
        r.ctx.hero.collision_hit_kind = 1;
        r.ctx.hero.collision_hit_moby = c.touched ? kVmdtDrone : kVmdtOther;
        r.step();
        EXPECT_EQ(r.moby(kVmdtDrone).anim.target_sequence, c.after) << c.what;
        EXPECT_EQ(r.moby(kVmdtDrone).anim.current_sequence, c.after_previous) << c.what;
        // Either side of the blend changing counts as a new start, which covers the touch and the
        // end of the bob with one rule.
        const bool started = c.after != c.current || c.after_previous != c.previous;
        EXPECT_EQ(r.moby(kVmdtDrone).anim.next_frame, started ? 0 : 7) << c.what << ": from its first frame";
    }
}

// ---- Headless --------------------------------------------------------------------------

// 900 ticks on level 16: drone 1 ("U509 923", mode 0) and drone 2 ("U521
// 1401", mode 1) wait hidden; the hero steps into the cuboid at tick 30.
// Drone 1 flies out, lays its mine and flies back into hiding; drone 2 stays
// at the end turning toward the hero. Drone 3 ("U521 1401", mode 2) hovers,
// bobs once when the hero bumps it at tick 100, until a hit at tick 500 sends it down as a wreck; the hero steps into the
// cuboid again at tick 600 and drone 1 lays a second mine.
struct DroneRun {
    DroneRig rig;
    DroneRun() {
        // The drones take rows 1 to 3 in this order, and the tick script, the digest and the final
        // checks rely on those numbers.
        rig.drone(1, kVazidaMineDrone923Class, 0);
        rig.drone(2, kVazidaMineDrone1401Class, 1);
        rig.drone(3, kVazidaMineDrone1401Class, 2, 110, 130, 11);
    }
    void tick(uint64_t t) {
        // The hero stays inside for three ticks, 30 to 32, and then leaves, so that drone 1 is not
        // woken again as soon as it hides.
        if (t == 30 || t == 600) rig.hero_at(140, 140, 8);
        if (t == 33 || t == 603) rig.hero_at(150, 120, 8);
        // Submitted before the rows are updated, so drone 3 serves the hit and becomes a wreck on
        // tick 500 itself.
        if (t == 500) rig.strike(3);
        // The hero bumps drone 3 once, which bobs.
        rig.ctx.hero.collision_hit_kind = t == 100 ? 1 : 0;
        rig.ctx.hero.collision_hit_moby = 3;
        // Rows run in ascending order, so a mine spawned by drone 1 into a later row gets its
        // first update on the same tick. Another order would change the digests.
        for (uint64_t s = 1; s < rig.ctx.table.size(); ++s) {
            const MobyRecord& m = rig.moby(s);
            // States from 128 up mark removed rows, which must not be updated again.
            if (m.state >= 128) continue;
            if (m.class_id == kVazidaMineDrone923Class || m.class_id == kVazidaMineDrone1401Class) {
                rig.frame(s);
            } else if (m.class_id == kVazidaMineClass) {
                vazida_mine_update(rig.ctx, s);
            }
        }
    }
};

void vmdt_digest(Digest& d, const std::unique_ptr<DroneRun>& r) {
    const MobyArray& t = r->rig.ctx.table;
    for (uint64_t s = 1; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        // Other rows are left out, so the digest covers the drones and their mines. The state is
        // not tested, so a removed row counts for as long as it keeps its class.
        if (m.class_id != kVazidaMineDrone923Class && m.class_id != kVazidaMineDrone1401Class &&
            m.class_id != kVazidaMineClass)
            continue;
        d.add(s, m.class_id, m.state, m.position, m.rotation, m.flags, m.colour, m.kept_in_grid, m.pvars,
              m.anim.target_sequence, m.anim.current_sequence, m.anim.step, m.anim.current_frame, m.anim.next_frame);
    }
    // The seed and the two particle counts catch an extra draw or puff that leaves the rows
    // themselves unchanged.
    d.add(r->rig.ctx.seed, r->rig.pool->created_count, r->rig.game().particle_types.counts[23]);
}

// The name and the tick count have to match those used in the test below. A change to a digested
// field, to the order of draws or to the script in tick() alters these values.
const test::GoldenDigests kMineDroneGoldens[] = {
    {"VazidaMineDrones", 900, 0x279cdca8b4120072,
     {0xeee9b828597be8be, 0x9f14384c4dc15068, 0x1cd85df369cca1dd, 0x3140d40115f353ef, 0xdf2599eb8e1719f9,
      0x9f407e274c1d7cda, 0x92d35780c9ab7679, 0x91191b7b76708782, 0xce4d135c911b979a, 0xdcccb725f990c2c0,
      0x3b8f308c9ee852de, 0x27ad35a4e87e3807, 0x569430bd7ff465a4, 0xbf19097bdcacd6fd, 0x9799e65bfdfca327,
      0xe179534846e790e6}},
};

TEST(VazidaMineDroneHeadless, ADroneLaysItsMineRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<DroneRun>(); };
    const auto tick = [](std::unique_ptr<DroneRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vmdt_digest, 900);
    // A second run from a fresh build must agree with the first, which separates a run that is not
    // repeatable from one that merely differs from the pinned values.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vmdt_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kMineDroneGoldens, "VazidaMineDrones", digests));
    // Guards against a run in which nothing happens: a frozen scene would repeat perfectly but
    // give few distinct digests.
    EXPECT_GT(test::distinct_digests(digests), 800u);
    // A further run, stepped by hand, because digests cannot say which state a drone was in. Entry
    // t of the vectors is the state after tick t.
    DroneRun run;
    std::vector<uint8_t> first, second, third;
    std::vector<uint64_t> mines;
    for (uint64_t t = 0; t < 900; ++t) {
        run.tick(t);
        first.push_back(run.rig.moby(1).state);
        second.push_back(run.rig.moby(2).state);
        third.push_back(run.rig.moby(3).state);
        uint64_t n = 0;
        // Counting starts past the three drone rows, and removed mines are left out by their
        // state.
        for (uint64_t s = 4; s < run.rig.ctx.table.size(); ++s)
            if (run.rig.moby(s).class_id == kVazidaMineClass && run.rig.moby(s).state < 128) ++n;
        mines.push_back(n);
    }
    EXPECT_EQ(first[29], vmdt_s::kHidden);
    EXPECT_EQ(first[30], vmdt_s::kOutward);
    EXPECT_EQ(second[30], vmdt_s::kOutward);
    EXPECT_EQ(mines[29], 0u);
    // Drone 2 wakes on the same tick but in mode 1, so the single mine is drone 1's.
    EXPECT_EQ(mines[30], 1u) << "drone 1's mine";
    const auto first_at = [](const std::vector<uint8_t>& v, uint8_t s, size_t from) {
        // If the state does not occur, the result is the vector's size, 900. The comparisons below
        // then fail, since 900 is neither below itself nor below 600.
        return static_cast<size_t>(std::find(v.begin() + static_cast<std::ptrdiff_t>(from), v.end(), s) - v.begin());
    };
    const size_t back = first_at(first, vmdt_s::kReturn, 30);
    // The search starts at the return, because drone 1 is also hidden during the first 30 ticks.
    const size_t hidden = first_at(first, vmdt_s::kHidden, back);
    EXPECT_LT(back, hidden);
    EXPECT_LT(hidden, 600u) << "hidden again before the second wake";
    EXPECT_EQ(first[600], vmdt_s::kOutward);
    // The first mine must still be live when the second appears, so laying a new one does not
    // replace the old.
    EXPECT_EQ(mines[600], 2u) << "a second mine beside the first";
    EXPECT_EQ(second[899], vmdt_s::kHover);
    EXPECT_EQ(third[499], vmdt_s::kHover);
    EXPECT_EQ(third[500], vmdt_s::kWreck);
    EXPECT_TRUE(run.rig.gone(3)) << "the wreck came down";
}

}  // namespace
}  // namespace qz::game
