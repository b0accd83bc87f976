// The level-16 ambush arena and its sliding blocks: the short block and the
// missing cuboid, the start with and without a camera path (the blocks
// raised at once), the hero walking in (the countdown, the path value, the
// scene request, the blocks going down and the nearest one's sound), the
// closing countdown and the guards woken, the camera following the hero
// across the cuboid, the opening countdown that runs only while no guard
// lives, the exit (hero placed, the hit, the level value), the arena
// without a camera path, the blocks' slide; and a headless run of a fight,
// pinned.
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/classes/units/vazida/arena.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"
#include "qz-game/tests/support/unit_rows.hpp"

namespace qz::game {
namespace {

namespace vat_h = creature_host;
namespace vat_p = vazida_arena_pvar;
namespace vat_b = vazida_slide_block_pvar;

// These constants are row numbers in the moby table, and the arena's own row doubles as the source
// written on its hit. The four blocks and three guard-group members are spelled out again in the
// rig's group() calls, so a new row has to be added in both places.
constexpr uint64_t kVatArena = 1;
constexpr std::array<uint64_t, 4> kVatBlocks{2, 3, 4, 5};
constexpr std::array<uint64_t, 2> kVatGuards{6, 7};
constexpr uint64_t kVatBystander = 8;  // in the guard group, of another class
constexpr uint64_t kVatVictim = 9;     // stands at the exit
constexpr uint8_t kVatBlockGroup = 3, kVatGuardGroup = 4;
// The rig appends its two cuboids and its path with push_back, so 5, 6 and 2 are right only while
// the level underneath brings exactly five cuboids and two paths. If that base level grows, these
// numbers must move with it.
constexpr int32_t kVatCuboid = 5, kVatExit = 6, kVatPath = 2;

// A cuboid of half-size `half` around the centre, axis-aligned: the
// local-to-world rows `half` times the identity, the inverse rows 1 / half;
// its rotation angles (0, 0, yaw).
formats::ShapeRecord vat_cuboid(float cx, float cy, float cz, float half, float yaw = 0.0f) {
    // Offsets are in bytes, with rows of four floats. The diagonal of the first matrix therefore
    // falls at 0, 16 + 4 and 32 + 8, and that of the inverse at 64, 80 + 4 and 96 + 8. With half 8
    // a point 4 from the centre along an axis has the local coordinate 4 x 0.125 = 0.5, and the
    // faces lie at -1 and 1.
    formats::ShapeRecord r{};
    const auto put = [&](size_t at, float v) { test::put_shape_float(r, at, v); };
    put(0, half);
    put(20, half);
    put(40, half);
    put(48, cx);
    put(52, cy);
    put(56, cz);
    put(60, 1.0f);
    put(64, 1.0f / half);
    put(84, 1.0f / half);
    put(104, 1.0f / half);
    put(120, yaw);
    return r;
}

// The arena cuboid (5) of half-size 8 around (110, 110, 8); the exit
// cuboid (6) at (110, 122, 8) with the yaw 1.25; the camera path (2) from
// (100, 100, 20) to (120, 100, 24). Blocks on a ring round the arena's
// centre, each facing up (its first row (0, 0, 2), of length 2); two
// class-541 guards and a bystander in the guard group; a victim at the exit.
struct VatArenaRig : test::UnitArena {
    VatArenaRig() : UnitArena(10) {
        game().current_level = 16;
        // Zeroed so that a mark shows as a 1. The tests read values 114 to 117, so the list must
        // be longer than that.
        game().level_bytes.assign(200, 0);
        // The shapes hang off a shared record, so both are copied, the copies are changed, and
        // then the pointer is swapped. Appending in place would alter the level for every other
        // holder of the same record.
        auto shapes = std::make_shared<formats::LevelShapes>(*game().shared_level_record->shapes);
        shapes->cuboids.push_back(vat_cuboid(110, 110, 8, 8));
        shapes->cuboids.push_back(vat_cuboid(110, 122, 8, 2, 1.25f));
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        record->shapes = shapes;
        game().shared_level_record = record;
        game().path_table.push_back({vat_h::point(100, 100, 20, 1), vat_h::point(120, 100, 24, 1)});
        arena(kVatArena, kVatPath);
        const std::array<std::array<float, 2>, 4> ring{{{104, 110}, {116, 110}, {110, 104}, {110, 116}}};
        for (size_t k = 0; k < kVatBlocks.size(); ++k) block(kVatBlocks[k], ring[k][0], ring[k][1]);
        for (uint64_t g : kVatGuards) guard(g);
        guard(kVatBystander);
        // The class is changed after guard() has run, so the bystander sleeps in the same state
        // and with the same flags as the real guards. Class alone tells it apart, which is what
        // the waking test relies on.
        moby(kVatBystander).class_id = 903;
        group(kVatBlockGroup, {kVatBlocks[0], kVatBlocks[1], kVatBlocks[2], kVatBlocks[3]});
        group(kVatGuardGroup, {kVatGuards[0], kVatGuards[1], kVatBystander});
        moby(kVatVictim).class_id = 904;
        stand(kVatVictim, 110, 123, 8);
        moby(kVatVictim).state = 1;
        // The arena cuboid spans 102 to 118 in x and y, so the hero starts well outside it and no
        // fight begins until a test moves him.
        hero_at(140, 150);
        // The blocks have had their first tick (their homes kept) before the
        // arena's first.
        for (uint64_t b : kVatBlocks) vazida_slide_block_update(ctx, b);
    }
    // Resets the row to an unstarted arena, so a test that wants another state must set it after
    // this call. The size parameter lets a test build a parameter block too short to be used.
    void arena(uint64_t row, int32_t path, uint64_t size = vat_p::kBlock) {
        MobyRecord& m = moby(row);
        m.class_id = kVazidaArenaClass;
        m.state = 0;
        m.kept_in_grid = 1;
        m.always_active = 1;
        m.pvars.assign(size, 0);
        place(row, 110, 110, 8);
        // An odd heading, different from the exit's yaw of 1.25, so that the camera's look and the
        // push of the hit can be traced to the arena and the hero's pose to the exit.
        m.rotation.z = vat_h::w(0.75f);
        // A short block has no room for all the fields, so it stays all zero and nothing is
        // written to it.
        if (size < vat_p::kBlock) return;
        set(row, vat_p::kCuboid, kVatCuboid);
        set(row, vat_p::kBlockGroup, kVatBlockGroup);
        set(row, vat_p::kGuardGroup, kVatGuardGroup);
        set(row, vat_p::kCameraPath, path);
        set(row, vat_p::kExitCuboid, kVatExit);
        set(row, vat_p::kPathValue, 7);
        set(row, vat_p::kNumber, 3);
    }
    void block(uint64_t row, float x, float y) {
        MobyRecord& m = moby(row);
        m.class_id = kVazidaSlideBlockClass;
        m.state = 0;
        m.pvars.assign(vat_b::kBlock, 0);
        place(row, x, y, 8);
        for (size_t k = 0; k < 16; ++k) m.matrix[k] = vat_h::w(0.0f);
        m.matrix[2] = vat_h::w(2.0f);
    }
    // A sleeping guard is in state 1, simple and not always active. Waking changes all three, and
    // the tests check each of them.
    void guard(uint64_t row) {
        MobyRecord& m = moby(row);
        m.class_id = kVazidaArenaGuardClass;
        m.state = 1;
        m.flags = moby_flag::kSimple;
        m.always_active = 0;
        place(row, 112, 112, 8);
    }
    // The cast keeps the bits, so -1 is stored as 0xFFFFFFFF and reads back as -1 through i().
    void set(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, static_cast<uint32_t>(v)); }
    int32_t i(uint64_t at) { return vat_h::pvar_i32(ctx.table, kVatArena, at); }
    float fv(uint64_t row, uint64_t at) { return vat_h::pvar_f32(ctx.table, row, at); }
    // The arena runs before the blocks, so a block it sets moving takes its first step in the same
    // tick. The start test needs this order: it expects the blocks raised and back at rest after a
    // single tick. Guards have no update here, so their state changes only when the arena or a
    // test writes it.
    void tick() {
        ++ctx.frame;
        vazida_arena_update(ctx, kVatArena);
        for (uint64_t b : kVatBlocks) vazida_slide_block_update(ctx, b);
    }
    // 254 lies in the range from 128 up, which the removal test treats as gone, and the arena no
    // longer counts such a row as living.
    void kill(uint64_t row) { moby(row).state = 254; }
    // Ticks until the arena's state changes (at most n); the ticks taken.
    int until_state_leaves(uint8_t s, int n) {
        // The tick that makes the change is counted too. A result of n can mean either a change on
        // the last tick or none at all, so callers choose n above the expected count or check the
        // state afterwards.
        int k = 0;
        while (moby(kVatArena).state == s && k < n) {
            tick();
            ++k;
        }
        return k;
    }
};

// The pointers lead into the state's own request list and go stale once it grows or is cleared.
// Callers use them before the next tick.
std::vector<const SceneRequest*> vat_requests(const GameState& g, uint16_t code) {
    std::vector<const SceneRequest*> out;
    for (const SceneRequest& r : g.scene_requests)
        if (r.code == code) out.push_back(&r);
    return out;
}

// The first word is an integer and is converted by value, so a stored 1 comes out as 1.0. The
// other three hold float bits and are reinterpreted unchanged.
std::array<float, 4> vat_record_words(const std::array<uint8_t, 16>& b) {
    std::array<uint32_t, 4> w{};
    std::memcpy(w.data(), b.data(), 16);
    return {static_cast<float>(w[0]), std::bit_cast<float>(w[1]), std::bit_cast<float>(w[2]),
            std::bit_cast<float>(w[3])};
}

TEST(VazidaArena, AShortBlockOrNoCuboidRemovesOnlyAnUnstartedArena) {
    struct Case {
        const char* what;
        uint64_t size;
        int32_t cuboid;
        uint8_t state;
        bool removed;
    };
    // The checks that remove an arena apply in state 0. In a later state the same faults make the
    // tick do nothing, and a cuboid number past the end of the list is not a reason for removal,
    // unlike -1.
    const Case cases[] = {
        {"block of 39 bytes", vat_p::kBlock - 1, kVatCuboid, 0, true},
        {"no cuboid", vat_p::kBlock, -1, 0, true},
        {"no cuboid, fighting", vat_p::kBlock, -1, 3, false},
        {"block of 39 bytes, waiting", vat_p::kBlock - 1, kVatCuboid, 1, false},
        {"cuboid past the list", vat_p::kBlock, 99, 0, false},
    };
    for (const Case& c : cases) {
        VatArenaRig r;
        r.arena(kVatArena, kVatPath, c.size);
        // A short block cannot take the field, and its case does not depend on the cuboid.
        if (c.size >= vat_p::kBlock) r.set(kVatArena, vat_p::kCuboid, c.cuboid);
        r.moby(kVatArena).state = c.state;
        // The hero stands inside the cuboid, so a waiting arena that went on with its work would
        // move to state 2. Staying in state 1 shows that the tick stopped early.
        r.hero_at(110, 110);
        r.tick();
        if (c.removed) {
            EXPECT_GE(r.moby(kVatArena).state, 128) << c.what;
            continue;
        }
        EXPECT_LT(r.moby(kVatArena).state, 128) << c.what;
        // From state 0 a surviving arena may well move on, so the exact state is compared only for
        // arenas that had already started.
        if (c.state != 0) {
            EXPECT_EQ(r.moby(kVatArena).state, c.state) << c.what << ": nothing done";
        }
    }
}

TEST(VazidaArena, StartsWithItsBlocksRaisedAtOnceOrHidesWithoutACameraPath) {
    VatArenaRig r;
    r.tick();
    EXPECT_EQ(r.moby(kVatArena).state, 1);
    for (uint64_t b : kVatBlocks) {
        // Target and offset are written together at the start, so the blocks have no way to slide.
        // Later changes write the target alone and let the block's own update close the gap.
        EXPECT_EQ(r.fv(b, vat_b::kTarget), 1.5f) << b;
        EXPECT_EQ(r.fv(b, vat_b::kOffset), 1.5f) << b << ": both offsets";
        // Its first tick, moving: already there, resting again, raised by 1.5
        // along its facing (length 2, cut to 1.5).
        EXPECT_EQ(r.moby(b).state, 2) << b;
        EXPECT_EQ(r.moby(b).position.z.to_host(), 9.5f) << b;
    }
    EXPECT_TRUE(r.game().moby_events.empty()) << "no sound at the start";

    VatArenaRig fixed;
    // The missing path has to be set before the first tick, because that tick picks between
    // waiting in state 1 and the variant without a camera in state 5.
    fixed.set(kVatArena, vat_p::kCameraPath, -1);
    fixed.tick();
    const MobyRecord& m = fixed.moby(kVatArena);
    EXPECT_EQ(m.state, 5);
    EXPECT_EQ(m.kept_in_grid, 0);
    EXPECT_EQ(m.always_active, 0);
    EXPECT_NE(m.flags & moby_flag::kSimple, 0);
    for (uint64_t b : kVatBlocks) EXPECT_EQ(fixed.fv(b, vat_b::kTarget), 0.0f) << "untouched";
}

TEST(VazidaArena, TheHeroWalkingInLowersTheBlocksAndCountsDown) {
    for (int32_t value : {7, 0, -1}) {
        // The factor scales the frame count: 60 frames become 60 ticks at 1 and 120 ticks at 2.
        for (float factor : {1.0f, 2.0f}) {
            VatArenaRig r;
            r.game().frame_time_factor = vat_h::w(factor);
            r.tick();
            // Here x is inside, as 117.9 is below 118, but y = 120 is past the face at 118. One
            // axis out of range is enough to keep the arena waiting.
            r.hero_at(117.9f, 120, 8);  // outside
            r.set(kVatArena, vat_p::kPathValue, value);
            r.tick();
            EXPECT_EQ(r.moby(kVatArena).state, 1) << "not yet inside";
            r.hero_at(117.9f, 112.0f, 8.0f);
            // The z word is a denormal and w is not 1. The two checks below then show the order of
            // steps: the request copies the view position as it stands, and afterwards the stored
            // position has its denormal flushed to zero and its w set to 1.
            r.ctx.view_position = vat_h::point(117.9f, 112.0f, std::bit_cast<float>(0x00000010u), 3.0f);
            const size_t requests = r.game().scene_requests.size();
            r.tick();
            EXPECT_EQ(r.moby(kVatArena).state, 2);
            EXPECT_EQ(r.i(vat_p::kCountdown), factor == 1.0f ? 60 : 120);
            const HeroSnapshot s = hero_snapshot(r.ctx);
            // The first of the two values says whether a path value was given and the second is
            // the value. Zero is therefore a real path value, and only a negative one leaves the
            // pair unset.
            if (value >= 0) {
                EXPECT_EQ(s.two_values[0], 1);
                EXPECT_EQ(s.two_values[1], value);
            } else {
                EXPECT_EQ(s.two_values[0], 0) << "no path value";
            }
            // The count taken just before the tick keeps requests from earlier ticks out of the
            // check.
            ASSERT_EQ(r.game().scene_requests.size(), requests + 1);
            const SceneRequest& q = r.game().scene_requests.back();
            ASSERT_EQ(q.code, scene_kind::kPoints);
            const ScenePoints& p = std::get<ScenePoints>(q.body);
            EXPECT_EQ(p.sub_kind, 1);
            EXPECT_EQ(p.point[0].to_host(), 117.9f);
            EXPECT_EQ(p.point[2].bits, 0x00000010u) << "the request keeps the word";
            EXPECT_EQ(r.ctx.view_position.z.bits, 0u) << "the view position flushed";
            EXPECT_EQ(r.ctx.view_position.w.to_host(), 1.0f);
            for (uint64_t b : kVatBlocks) {
                EXPECT_EQ(r.fv(b, vat_b::kTarget), 0.0f) << b;
                // State 1 is the moving state. The block has already made one step of its slide in
                // this tick and is not yet at rest.
                EXPECT_EQ(r.moby(b).state, 1) << b;
            }
            // The blocks slide down: only the target moved.
            EXPECT_LT(r.fv(kVatBlocks[0], vat_b::kOffset), 1.5f);
            // The slide starts from rest, so the first step is tiny and the offset stays close to
            // 1.5.
            EXPECT_GT(r.fv(kVatBlocks[0], vat_b::kOffset), 1.4f);
            ASSERT_EQ(r.game().moby_events.size(), 1u);
            // From (117.9, 112) the block at (116, 110) is 1.9 and 2 away across, while (110, 116)
            // is 7.9 and 4 away. All blocks stand at the same height, so z does not change the
            // order.
            EXPECT_EQ(r.game().moby_events[0].slot, kVatBlocks[1]) << "(116, 110) is nearest";
            EXPECT_EQ(r.game().moby_events[0].sound, 1);
            EXPECT_EQ(r.game().moby_events[0].kind, 0u);
        }
    }
}

// The nearest block by 3-D distance to the view position, from 1000 down;
// the first of equal ones; other classes are left out.
TEST(VazidaArena, TheNearestBlockIsChosenAmongTheGroupsBlocks) {
    struct Case {
        const char* what;
        std::array<float, 3> view;
        bool other_class_first;
        std::optional<uint64_t> nearest;
    };
    // Distances are measured to blocks standing at height 8. The view at height 1007 is 999 above
    // the first block and finds it; at 1008 the distance is exactly 1000, which is not below the
    // starting limit, so no block is chosen. From the centre each block is 6 away and the group's
    // order decides.
    const Case cases[] = {
        {"by (104, 110)", {103, 110, 8}, false, kVatBlocks[0]},
        {"by (110, 116), higher", {110, 117, 20}, false, kVatBlocks[3]},
        {"at the centre: all four equal", {110, 110, 8}, false, kVatBlocks[0]},
        {"the first is of another class", {110, 110, 8}, true, kVatBlocks[1]},
        {"999 away", {104, 110, 1007}, false, kVatBlocks[0]},
        {"1000 away", {104, 110, 1008}, false, std::nullopt},
    };
    for (const Case& c : cases) {
        VatArenaRig r;
        // The row stays in the group, so membership alone does not make it a block. It is neither
        // chosen nor set moving.
        if (c.other_class_first) r.moby(kVatBlocks[0]).class_id = 903;
        r.ctx.view_position = vat_h::point(c.view[0], c.view[1], c.view[2], 1);
        // Called directly, without an arena tick, so the blocks are still at their homes and not
        // raised by 1.5.
        const std::optional<uint64_t> got = vazida_arena_set_blocks(r.ctx, kVatBlockGroup, 0.25f, false);
        EXPECT_EQ(got, c.nearest) << c.what;
        // These checks hold for the case 1000 away as well: the blocks are set moving whether or
        // not one is near enough to be returned.
        EXPECT_EQ(r.moby(kVatBlocks[0]).state, c.other_class_first ? 2 : 1) << c.what;
        EXPECT_EQ(r.fv(kVatBlocks[0], vat_b::kTarget), c.other_class_first ? 0.0f : 0.25f) << c.what;
    }
    VatArenaRig none;
    EXPECT_EQ(vazida_arena_set_blocks(none.ctx, 40, 0.0f, false), std::nullopt) << "no such group";
    // A block too short for its offsets is still set moving and counted.
    VatArenaRig shortb;
    shortb.moby(kVatBlocks[0]).pvars.assign(vat_b::kBlock - 1, 0);
    shortb.ctx.view_position = vat_h::point(104, 110, 8, 1);
    EXPECT_EQ(vazida_arena_set_blocks(shortb.ctx, kVatBlockGroup, 0.5f, true), kVatBlocks[0]);
    EXPECT_EQ(shortb.moby(kVatBlocks[0]).state, 1);
    // The parameter block must come back all zero and of the same length: nothing is written into
    // one that cannot hold all the offsets.
    EXPECT_EQ(shortb.moby(kVatBlocks[0]).pvars, std::vector<uint8_t>(vat_b::kBlock - 1, 0));
}

TEST(VazidaArena, ClosesForSixtyFramesThenWakesItsGuards) {
    VatArenaRig r;
    r.tick();
    r.hero_at(112, 112);
    r.tick();
    ASSERT_EQ(r.moby(kVatArena).state, 2);
    r.hero_at(140, 150);  // the hero leaves again: the closing goes on
    // The tick that saw the hero enter loaded 60 without counting, so the next sixty ticks bring
    // it to zero and the sixtieth changes the state.
    const int ticks = r.until_state_leaves(2, 100);
    EXPECT_EQ(ticks, 60);
    const MobyRecord& m = r.moby(kVatArena);
    EXPECT_EQ(m.state, 3);
    // The arena's own flags go the opposite way to the guards': it becomes simple and gives up
    // being always active as the fight begins.
    EXPECT_EQ(m.always_active, 0);
    EXPECT_NE(m.flags & moby_flag::kSimple, 0);
    // The countdown is loaded again at once, ready for the opening. It keeps this value until no
    // guard lives.
    EXPECT_EQ(r.i(vat_p::kCountdown), 60);
    for (uint64_t g : kVatGuards) {
        EXPECT_EQ(r.moby(g).state, 2) << g;
        EXPECT_EQ(r.moby(g).always_active, 1) << g;
        EXPECT_EQ(r.moby(g).flags & moby_flag::kSimple, 0) << g;
    }
    EXPECT_EQ(r.moby(kVatBystander).state, 1) << "another class sleeps on";
    EXPECT_EQ(r.moby(kVatBystander).flags & moby_flag::kSimple, moby_flag::kSimple);
    // The blocks are down some 75 ticks after they set off.
    for (int k = 0; k < 15; ++k) r.tick();
    for (uint64_t b : kVatBlocks) {
        EXPECT_EQ(r.moby(b).state, 2) << b;
        EXPECT_EQ(r.fv(b, vat_b::kOffset), 0.0f) << b;
        EXPECT_EQ(r.moby(b).position.z.to_host(), 8.0f) << b;
    }
}

// While the fight lasts the camera's progress seeks the hero's place across
// the cuboid's second axis, and the camera request lies that far along the
// path's first two points, looking along the arena's heading.
TEST(VazidaArena, TheCameraFollowsTheHeroAcrossTheCuboid) {
    struct Case {
        float hero_y;
        float goal;
    };
    // The goal is the hero's local second coordinate mapped from -1..1 to 0..1. For y = 114 that
    // is (114 - 110) / 8 = 0.5, then 0.5 + 0.5 x 0.5 = 0.75. The faces at 102 and 118 give 0 and
    // 1.
    const Case cases[] = {{110, 0.5f}, {118, 1.0f}, {102, 0.0f}, {114, 0.75f}};
    for (const Case& c : cases) {
        VatArenaRig r;
        r.tick();
        // Jumps straight into the fight. The guards are alive, so the opening count does not run
        // and the arena stays in state 3 for all 400 ticks.
        r.moby(kVatArena).state = 3;
        r.hero_at(111, c.hero_y, 9);
        float progress = 0.0f, speed = 0.0f;
        for (int k = 0; k < 400; ++k) {
            // Cleared on each pass so that the size check below means one camera request per tick.
            r.game().scene_requests.clear();
            r.tick();
            const float p = r.fv(kVatArena, vat_p::kProgress), s = r.fv(kVatArena, vat_p::kProgressSpeed);
            // At this top speed the camera needs at least 30 ticks for the whole path. The next
            // check bounds how much the speed itself may change in one tick, so the camera neither
            // jumps nor jerks.
            EXPECT_LE(std::fabs(s), 0.033333335f + 1e-9f) << c.hero_y;
            EXPECT_LE(std::fabs(s - speed), 0.0002777778f * 2 + 1e-9f) << c.hero_y;
            progress = p;
            speed = s;
            const auto records = vat_requests(r.game(), scene_kind::kRecords);
            ASSERT_EQ(records.size(), 1u) << c.hero_y << " tick " << k;
            const SceneRecordPair& pair = std::get<SceneRecordPair>(records[0]->body);
            // The first record is a 1 followed by the camera's place, and the second ends in the
            // arena's heading. At progress 0.5 the place is halfway between the path's points:
            // (110, 100, 22).
            const std::array<float, 4> at = vat_record_words(pair.records[0]);
            EXPECT_EQ(at[0], 1.0f);
            EXPECT_FLOAT_EQ(at[1], 100.0f + 20.0f * p) << c.hero_y;
            EXPECT_FLOAT_EQ(at[2], 100.0f);
            EXPECT_FLOAT_EQ(at[3], 20.0f + 4.0f * p) << c.hero_y;
            const std::array<float, 4> look = vat_record_words(pair.records[1]);
            EXPECT_EQ(look[1], 0.0f);
            EXPECT_EQ(look[2], 0.0f);
            EXPECT_EQ(look[3], 0.75f);
        }
        EXPECT_NEAR(progress, c.goal, 1e-4f) << c.hero_y;
        EXPECT_EQ(hero_snapshot(r.ctx).two_values[1], 7);
    }
    // A path of one point asks nothing; no path asks nothing either.
    for (int32_t path : {-1, 3, kVatPath}) {
        VatArenaRig r;
        // The rig's own path is number 2, so this one gets number 3 and has a single point, too
        // few to interpolate between.
        r.game().path_table.push_back({vat_h::point(1, 2, 3, 1)});
        r.tick();
        // Changed after the first tick, so the arena has already started as one with a camera and
        // the fighting state meets the unusable path.
        r.set(kVatArena, vat_p::kCameraPath, path);
        r.moby(kVatArena).state = 3;
        r.hero_at(111, 118, 9);
        r.tick();
        EXPECT_EQ(vat_requests(r.game(), scene_kind::kRecords).size(), path == kVatPath ? 1u : 0u) << path;
        EXPECT_GT(r.fv(kVatArena, vat_p::kProgress), 0.0f) << path << ": the progress moves all the same";
    }
}

// The opening countdown runs only on ticks on which no guard lives.
TEST(VazidaArena, OpensSixtyFramesOfNoLivingGuardAfterTheLastFell) {
    VatArenaRig r;
    r.tick();
    r.hero_at(112, 112);
    r.tick();
    r.until_state_leaves(2, 100);
    ASSERT_EQ(r.moby(kVatArena).state, 3);
    // The bystander goes first because any living member of the guard group holds the count,
    // whatever its class.
    r.kill(kVatBystander);
    for (int k = 0; k < 100; ++k) r.tick();
    EXPECT_EQ(r.i(vat_p::kCountdown), 60) << "guards alive: no count";
    r.kill(kVatGuards[0]);
    for (int k = 0; k < 30; ++k) r.tick();
    EXPECT_EQ(r.i(vat_p::kCountdown), 60);
    r.kill(kVatGuards[1]);
    for (int k = 0; k < 20; ++k) r.tick();
    EXPECT_EQ(r.i(vat_p::kCountdown), 40);
    // A guard that comes back pauses the count at 40. It is not loaded with 60 again, so after the
    // second fall 40 ticks are enough.
    r.moby(kVatGuards[1]).state = 2;  // alive again for a while
    for (int k = 0; k < 20; ++k) r.tick();
    EXPECT_EQ(r.i(vat_p::kCountdown), 40);
    r.kill(kVatGuards[1]);
    // Both lists are emptied so that the sizes checked below belong to the opening alone.
    r.game().moby_events.clear();
    r.game().scene_requests.clear();
    // (107, 107) is 3 and 3 away from both (104, 110) and (110, 104), a true tie that the group's
    // order settles.
    r.hero_at(107, 107);
    EXPECT_EQ(r.until_state_leaves(3, 100), 40);
    const MobyRecord& m = r.moby(kVatArena);
    EXPECT_EQ(m.state, 4);
    // The flags taken away for the fight are given back when the arena opens.
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.flags & moby_flag::kSimple, 0);
    // Scene kind 5 with 3, then the placement at the exit with its yaw.
    const auto level = vat_requests(r.game(), scene_kind::kLevel);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0]->word, 3);
    EXPECT_EQ(vat_requests(r.game(), scene_kind::kPlacement).size(), 1u);
    const HeroSnapshot s = hero_snapshot(r.ctx);
    EXPECT_EQ(s.posed, 1u);
    EXPECT_EQ(s.pose_position[0].to_host(), 110.0f);
    EXPECT_EQ(s.pose_position[1].to_host(), 122.0f);
    EXPECT_EQ(s.pose_heading[0].to_host(), 1.25f);
    // The hit at the exit: the victim 1 away.
    ASSERT_NE(r.moby(kVatVictim).damage_slot, 255);
    const DamageRecord& d = r.game().damage_table.records[r.moby(kVatVictim).damage_slot];
    EXPECT_EQ(d.source, kVatArena);
    EXPECT_EQ(d.hit_kind, 0x10000);
    EXPECT_EQ(d.strength.to_host(), 50.0f);
    // The heading of 0.75 is the arena's own. The exit's yaw of 1.25 goes into the hero's pose and
    // not into the push.
    EXPECT_NEAR(d.direction.x.to_host(), std::cos(0.75f), 1e-5f) << "pushed along the arena's heading";
    EXPECT_NEAR(d.direction.y.to_host(), std::sin(0.75f), 1e-5f);
    // Level value 114 + 3 and its log entry.
    EXPECT_EQ(r.game().level_bytes[117], 1);
    ASSERT_FALSE(r.game().change_log.empty());
    EXPECT_EQ(r.game().change_log.back().index, 117u);
    EXPECT_EQ(r.game().change_log.back().small, 1);
    // The blocks rise, the nearest to the hero sounding.
    for (uint64_t b : kVatBlocks) EXPECT_EQ(r.fv(b, vat_b::kTarget), 1.5f) << b;
    ASSERT_EQ(r.game().moby_events.size(), 1u);
    EXPECT_EQ(r.game().moby_events[0].slot, kVatBlocks[0]) << "(104, 110) and (110, 104) tie: the first";
    // State 4 is final: over 200 more ticks the blocks finish rising, and no second sound is
    // queued.
    for (int k = 0; k < 200; ++k) r.tick();
    EXPECT_EQ(r.moby(kVatArena).state, 4) << "never again";
    for (uint64_t b : kVatBlocks) EXPECT_EQ(r.moby(b).position.z.to_host(), 9.5f) << b;
    EXPECT_EQ(r.game().moby_events.size(), 1u);
}

TEST(VazidaArena, OpeningWithoutExitOrNumberSkipsThePlacementTheHitAndTheMark) {
    VatArenaRig r;
    r.tick();
    r.set(kVatArena, vat_p::kExitCuboid, -1);
    r.set(kVatArena, vat_p::kNumber, -1);
    // The state is forced to the fight and the countdown to 1, so with the whole group dead the
    // very next tick opens the arena.
    r.moby(kVatArena).state = 3;
    for (uint64_t g : kVatGuards) r.kill(g);
    r.kill(kVatBystander);
    r.set(kVatArena, vat_p::kCountdown, 1);
    r.tick();
    EXPECT_EQ(r.moby(kVatArena).state, 4);
    EXPECT_EQ(hero_snapshot(r.ctx).posed, 0u);
    EXPECT_EQ(r.moby(kVatVictim).damage_slot, 255);
    EXPECT_TRUE(r.game().change_log.empty());
    // The level scene request does not depend on the exit or the number and is still sent once.
    EXPECT_EQ(vat_requests(r.game(), scene_kind::kLevel).size(), 1u);
}

TEST(VazidaArena, WithoutACameraPathItFightsWhileTheHeroStaysAndOpensAtOnce) {
    VatArenaRig r;
    r.set(kVatArena, vat_p::kCameraPath, -1);
    r.tick();
    // The first tick moves the arena to state 5. This second one shows that it waits there while
    // the hero is outside.
    r.tick();
    EXPECT_EQ(r.moby(kVatArena).state, 5);
    r.hero_at(112, 112);
    r.tick();
    // State 6 comes on the entering tick itself, with the guards already woken: there is no
    // closing countdown here.
    EXPECT_EQ(r.moby(kVatArena).state, 6);
    for (uint64_t g : kVatGuards) EXPECT_EQ(r.moby(g).state, 2) << g;
    for (uint64_t b : kVatBlocks) EXPECT_EQ(r.fv(b, vat_b::kTarget), 0.0f) << b;
    EXPECT_TRUE(r.game().moby_events.empty()) << "the blocks go down without a sound";
    EXPECT_TRUE(r.game().scene_requests.empty());
    EXPECT_EQ(hero_snapshot(r.ctx).two_values[0], 0) << "not on the entering tick";
    // The path value is given from the second tick of the fight on, and on each tick only if the
    // hero is inside at that moment.
    r.tick();
    EXPECT_EQ(hero_snapshot(r.ctx).two_values[1], 7) << "inside: the path value";
    r.hero_at(140, 150);
    r.tick();
    EXPECT_EQ(hero_snapshot(r.ctx).two_values[0], 0) << "outside: none";
    r.kill(kVatBystander);
    r.kill(kVatGuards[0]);
    // One guard is left, and that keeps the arena in state 6 even though the hero has gone
    // outside.
    r.tick();
    EXPECT_EQ(r.moby(kVatArena).state, 6);
    r.kill(kVatGuards[1]);
    r.tick();
    EXPECT_EQ(r.moby(kVatArena).state, 4) << "no countdown";
    for (uint64_t b : kVatBlocks) EXPECT_EQ(r.fv(b, vat_b::kTarget), 1.5f) << b;
    ASSERT_EQ(r.game().moby_events.size(), 1u);
    // The mark is made here as well, while the placement, the hit and the scene request belong to
    // the variant with a camera path.
    EXPECT_EQ(r.game().level_bytes[117], 1);
    EXPECT_TRUE(r.game().scene_requests.empty()) << "no scene, no placement";
    EXPECT_EQ(r.moby(kVatVictim).damage_slot, 255);
}

// The arena number n marks level value 114 + n; a negative one marks none.
TEST(VazidaArena, TheArenaNumberNamesTheLevelValueItMarks) {
    // Zero is a valid number and marks value 114, so the test for a missing number has to be below
    // zero and not zero itself.
    for (int32_t n : {0, 3, -1}) {
        VatArenaRig r;
        r.set(kVatArena, vat_p::kCameraPath, -1);
        r.set(kVatArena, vat_p::kNumber, n);
        // Set to the fight before any tick. With the group dead and no countdown in this variant,
        // a single tick opens it.
        r.moby(kVatArena).state = 6;
        for (uint64_t g : kVatGuards) r.kill(g);
        r.kill(kVatBystander);
        r.tick();
        EXPECT_EQ(r.moby(kVatArena).state, 4) << n;
        if (n < 0) {
            EXPECT_TRUE(r.game().change_log.empty());
            continue;
        }
        ASSERT_EQ(r.game().change_log.size(), 1u) << n;
        EXPECT_EQ(r.game().change_log[0].index, static_cast<uint64_t>(114 + n));
        EXPECT_EQ(r.game().level_bytes[static_cast<size_t>(114 + n)], 1);
    }
}

// A turned arena cuboid off the axes' diagonal: its second local axis runs
// along world x, so the camera follows the hero's x about the centre's x.
TEST(VazidaArena, TheCameraReadsTheCuboidsSecondLocalAxis) {
    VatArenaRig r;
    auto shapes = std::make_shared<formats::LevelShapes>(*r.game().shared_level_record->shapes);
    // The centre has different x and y, so mixing up the axes would show. The hero at x = 134 has
    // the local second coordinate (134 - 130) x 0.125 = 0.5 and so the goal 0.75; reading his y =
    // 111 instead would give about 0.56.
    formats::ShapeRecord turned = vat_cuboid(130, 110, 8, 8);
    test::put_shape_float(turned, 64, 0.0f);
    test::put_shape_float(turned, 68, 0.125f);
    test::put_shape_float(turned, 80, 0.125f);
    test::put_shape_float(turned, 84, 0.0f);
    shapes->cuboids[kVatCuboid] = turned;
    auto record = std::make_shared<SharedLevelRecord>(*r.game().shared_level_record);
    record->shapes = shapes;
    r.game().shared_level_record = record;
    r.tick();
    r.moby(kVatArena).state = 3;
    r.hero_at(134, 111, 9);
    for (int k = 0; k < 400; ++k) r.tick();
    EXPECT_NEAR(r.fv(kVatArena, vat_p::kProgress), 0.75f, 1e-4f);
}

// ---- Sliding blocks ------------------------------------------------------------------------

TEST(VazidaSlideBlock, SlidesAlongItsFacingToTheTargetAndRests) {
    struct Case {
        const char* what;
        std::array<float, 3> axis;
        float target;
    };
    // The axis is brought to length 1 before use. With (3, 4, 0) and the target -2 the block ends
    // at 104 - 1.2 and 110 - 1.6. A zero axis cannot be normalised: the offset still runs to its
    // target but the block stays at home.
    const Case cases[] = {
        {"up, length 2", {0, 0, 2}, 1.5f},
        {"sideways, length 5", {3, 4, 0}, -2.0f},
        {"no axis", {0, 0, 0}, 1.0f},
    };
    for (const Case& c : cases) {
        VatArenaRig r;
        const uint64_t b = kVatBlocks[0];
        // Back to state 0 so that the next update takes the block's present place as its home
        // again.
        r.moby(b).state = 0;
        r.moby(b).position.w = vat_h::w(1.0f);
        for (size_t k = 0; k < 3; ++k) r.moby(b).matrix[k] = vat_h::w(c.axis[k]);
        vazida_slide_block_update(r.ctx, b);
        EXPECT_EQ(r.moby(b).state, 2) << c.what;
        EXPECT_EQ(pvar_read_vec4(r.ctx.table, b, vat_b::kHome), r.moby(b).position) << c.what;
        vazida_slide_block_update(r.ctx, b);
        EXPECT_EQ(r.moby(b).position, pvar_read_vec4(r.ctx.table, b, vat_b::kHome)) << "resting: nothing";
        // The target alone does not start a block, since a resting one does nothing. State 1 has
        // to be set with it.
        vat_h::set_pvar_f32(r.ctx.table, b, vat_b::kTarget, c.target);
        r.moby(b).state = 1;
        const float len = std::sqrt(c.axis[0] * c.axis[0] + c.axis[1] * c.axis[1] + c.axis[2] * c.axis[2]);
        float speed = 0.0f, offset = 0.0f;
        int ticks = 0;
        while (r.moby(b).state == 1 && ticks < 500) {
            vazida_slide_block_update(r.ctx, b);
            ++ticks;
            const float o = r.fv(b, vat_b::kOffset), s = r.fv(b, vat_b::kSpeed);
            EXPECT_LE(std::fabs(s), 0.13333334f + 1e-7f) << c.what;
            EXPECT_LE(std::fabs(s - speed), 0.0011111113f * 2 + 1e-7f) << c.what;
            speed = s;
            offset = o;
            const std::array<float, 3> p = {r.moby(b).position.x.to_host(), r.moby(b).position.y.to_host(),
                                            r.moby(b).position.z.to_host()};
            const std::array<float, 3> home{104, 110, 8};
            for (size_t k = 0; k < 3; ++k) {
                // The place is the home plus the offset along the axis, worked out afresh each
                // tick, so rounding does not pile up over a long slide.
                const float want = len == 0.0f ? home[k] : home[k] + c.axis[k] / len * o;
                EXPECT_NEAR(p[k], want, 1e-5f) << c.what << " axis " << k;
            }
            EXPECT_EQ(r.moby(b).position.w.to_host(), 1.0f) << c.what;
        }
        EXPECT_EQ(r.moby(b).state, 2) << c.what;
        // Compared exactly: the last step lands on the target itself and does not stop just short
        // of it.
        EXPECT_EQ(offset, c.target) << c.what;
        EXPECT_GT(ticks, 20) << c.what << ": it slides";
    }
}

TEST(VazidaSlideBlock, AShortBlockIsInert) {
    VatArenaRig r;
    const uint64_t b = kVatBlocks[0];
    r.moby(b).pvars.assign(vat_b::kBlock - 1, 0);
    // Both the state that keeps the home and the state that slides need the full parameter block,
    // so each is tried. The place stays the one the rig gave it.
    for (uint8_t s : {uint8_t{0}, uint8_t{1}}) {
        r.moby(b).state = s;
        vazida_slide_block_update(r.ctx, b);
        EXPECT_EQ(r.moby(b).state, s);
        EXPECT_EQ(r.moby(b).position.x.to_host(), 104.0f);
    }
}

TEST(VazidaArena, TheRegistryRowsRunThem) {
    struct Case {
        const char* name;
        UnitRoutine routine;
    };
    const Case cases[] = {{"U552 654", &vazida_arena_update}, {"U499", &vazida_slide_block_update}};
    // The other tests call the two routines directly. This one ties them to the registry rows of
    // these names.
    for (const Case& c : cases) {
        EXPECT_EQ(test::only_row_routine(c.name), c.routine) << c.name;
    }
}

// ---- Headless ------------------------------------------------------------------------------

// 600 ticks of a fight: the hero walks in at tick 60 and about the arena;
// the guards fall at ticks 250 and 300, the bystander at 310, the second
// guard stands up again at 320 and falls at 380.
struct ArenaRun {
    VatArenaRig rig;
    // The script's changes come before the rig's tick, so a guard killed at tick t already counts
    // as dead in tick t.
    void tick(uint64_t t) {
        if (t == 60) rig.hero_at(112, 104);
        if (t > 60 && t < 440) {
            // An ellipse with radii 5 and 6.5 stays inside the cuboid of half-size 8 while moving
            // the hero along the axis the camera reads. From tick 440 on he stands still.
            const float a = 0.02f * static_cast<float>(t);
            rig.hero_at(110.0f + 5.0f * std::cos(a), 110.0f + 6.5f * std::sin(a), 8);
        }
        if (t == 250) rig.kill(kVatGuards[0]);
        if (t == 300) rig.kill(kVatGuards[1]);
        // The guards are both dead from tick 300, but the count starts only here, because the
        // bystander is in the group and still alive until now.
        if (t == 310) rig.kill(kVatBystander);
        if (t == 320) rig.moby(kVatGuards[1]).state = 2;
        if (t == 380) rig.kill(kVatGuards[1]);
        rig.tick();
    }
};

// The order and the choice of what is added are part of the pinned values, so a field added here
// changes every digest even if the arena behaves the same.
void vat_digest(Digest& d, const std::unique_ptr<ArenaRun>& r) {
    const MobyRecord& a = r->rig.ctx.table[kVatArena];
    d.add(a.state, a.flags, a.always_active, a.pvars);
    for (uint64_t b : kVatBlocks) {
        const MobyRecord& m = r->rig.ctx.table[b];
        d.add(m.state, m.position, m.pvars);
    }
    for (uint64_t g : kVatGuards) d.add(r->rig.ctx.table[g].state, r->rig.ctx.table[g].flags);
    const GameState& g = r->rig.game();
    d.add(static_cast<uint64_t>(g.scene_requests.size()), static_cast<uint64_t>(g.moby_events.size()),
          static_cast<uint64_t>(g.change_log.size()), r->rig.ctx.view_position);
    for (const SceneRequest& q : g.scene_requests) {
        d.add(q.code, q.word, q.argument, q.extra);
        if (const auto* pair = std::get_if<SceneRecordPair>(&q.body)) d.add(pair->records[0], pair->records[1]);
    }
}

// These values cover the rig, the script and the digest as well as the routines. They should be
// replaced only after a change in behaviour that is meant.
const test::GoldenDigests kArenaGoldens[] = {
    {"VazidaArenaFight", 600, 0x3bd5b5d35fa4bbc6,
     {0x2fc5644ac6eef940, 0xa4f5b0ab869bcfcb, 0x310daa9c908bd85a, 0x62e46a4868bb4c59, 0xe7a8021ac883f9b6,
      0xb8663fcb62af1f41, 0xd98ff6e5814c9fa1, 0xb7c077f54cb11018, 0x1cb3839ffabce40c, 0xdd45da514c2026e9,
      0xdd45da514c2026e9}},
};

TEST(VazidaArenaHeadless, AFightRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<ArenaRun>(); };
    const auto tick = [](std::unique_ptr<ArenaRun>& r, uint64_t t) { r->tick(t); };
    // Two runs from fresh rigs are compared first, which separates a result that varies from run
    // to run from one that is steady but differs from the pinned one.
    const auto digests = test::run_headless(build, tick, vat_digest, 600);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vat_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kArenaGoldens, "VazidaArenaFight", digests));
    // Guards against a run in which nothing happens, which would repeat perfectly and still prove
    // little.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // The fight as told: shut at 60, the fight from 120; none lives over
    // ticks 310 to 319 (10 counted) and from 380 on (50 more): open at 429.
    ArenaRun run;
    int fight = -1, done = -1;
    for (uint64_t t = 0; t < 600; ++t) {
        run.tick(t);
        const uint8_t s = run.rig.moby(kVatArena).state;
        if (s == 3 && fight < 0) fight = static_cast<int>(t);
        if (s == 4 && done < 0) done = static_cast<int>(t);
    }
    EXPECT_EQ(fight, 120);
    EXPECT_EQ(done, 429);
    EXPECT_EQ(run.rig.game().level_bytes[117], 1);
}

}  // namespace
}  // namespace qz::game
