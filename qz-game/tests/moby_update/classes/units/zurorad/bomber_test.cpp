// The bomber class over the creature arena: the path bomber's set-up (and its
// group removed once its level byte is set), the start delay that runs only
// with the hero near the path's end, a step of 0 circling its point, the
// blast at the last point (the target, the loose pieces, the big piece
// removed, the debris and its draws), the bomb's fall and burst, the drone's
// approach, dive and strike, the hits; a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/bomber.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

namespace ch = creature_host;
namespace bpv = bomber_pvar;
namespace bst = bomber_state;

// Row numbers of the mobys the tests refer to. The same numbers fill the group's list, and a
// drone's kTarget word holds the row plus one, so that 0 can stand for no target.
constexpr uint64_t kBomberRow = 1, kTargetRow = 2, kLooseRow = 3, kBigRow = 4, kOtherRow = 5, kTurretRow = 6;
constexpr uint8_t kBomberGroup = 4;

// A path bomber in row 1 at the start of path 0 (three points 40 above the
// floor), its group 4 of a class-424 target, a class-547 piece, a class-550
// piece above scale 1500 and a class-600 moby; debris cuboid 0 around
// (140, 140, 30); the turret (row 6) with a 176-byte block; the hero far off.
struct BomberField : test::ArenaRig {
    // The number of dynamic slots limits how many mobys can be spawned. The default of 64 leaves
    // room for a blast's three effect mobys and its 30 debris pieces; the draw-counting test
    // passes smaller numbers to starve the debris.
    explicit BomberField(uint64_t dynamic = 64) : ArenaRig(8, test::SyntheticLevelBuilder().dynamic_slots(dynamic)) {
        GameState& g = game();
        // Path 0 has a first leg of 10 straight along +x, so the starting heading is 0, and a
        // second leg of about 11.5. Path 1 is a single leg of 2, which makes its point 1 the last
        // one as well.
        g.path_table = {{ch::point(100, 100, 48, 0), ch::point(110, 100, 48, 0), ch::point(120, 104, 44, 0)},
                        {ch::point(120, 120, 48, 0), ch::point(122, 120, 48, 0)}};
        formats::ShapeRecord box = test::cuboid_at(140, 140, 30);
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {box};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        g.shared_level_record = record;
        // Grown only when too short, so that the tests can read and write bytes 44 to 49 by index.
        if (g.level_bytes.size() < 128) g.level_bytes.resize(128);
        MobyRecord& b = moby(kBomberRow);
        b.class_id = 435;
        b.state = bst::kSetUp;
        // The block has to exist before the seti and setf calls below write their words into it.
        b.pvars.assign(bpv::kBlock, 0);
        // Away from path point 0 at (100, 100, 48), so a set-up that failed to move the bomber
        // would show.
        place(kBomberRow, 90, 90, 40);
        seti(kBomberRow, bpv::kPath, 0);
        seti(kBomberRow, bpv::kStep, 1);
        seti(kBomberRow, bpv::kDebrisCuboid, 0);
        // Measured from the path's last point, (120, 104, 44) on path 0: a hero at x = 125 is 5
        // away and inside, one at x = 200 is 80 away and outside.
        setf(kBomberRow, bpv::kTriggerRadius, 20.0f);
        const std::array<uint16_t, 4> classes{424, 547, 550, 600};
        const std::array<uint64_t, 4> rows{kTargetRow, kLooseRow, kBigRow, kOtherRow};
        // The bomber heads its own group's list, so removing the group removes the bomber too.
        std::vector<uint16_t> list{static_cast<uint16_t>(kBomberRow)};
        for (size_t k = 0; k < rows.size(); ++k) {
            MobyRecord& m = moby(rows[k]);
            m.class_id = classes[k];
            m.state = 1;
            m.group = kBomberGroup;
            m.scale = ch::w(k == 2 ? 2000.0f : 1.0f);
            // The four stand at x = 122, 124, 126 and 128, all to one side of the last path point,
            // so a throw away from the bomber has a clear direction across.
            place(rows[k], 122.0f + 2.0f * static_cast<float>(k), 106, 10);
            list.push_back(static_cast<uint16_t>(rows[k]));
        }
        // The end mark of the group's list; it has to come after the last row.
        list.push_back(0xFFFF);
        g.groups.groups.resize(kBomberGroup + 1);
        g.groups.groups[kBomberGroup] = list;
        b.group = kBomberGroup;
        // The turret is left out of the group's list, which is why it outlives the removal of the
        // group.
        MobyRecord& turret = moby(kTurretRow);
        turret.class_id = 440;
        turret.state = 1;
        turret.pvars.assign(176, 0);
        place(kTurretRow, 100, 140, 12);
        setf(kTurretRow, 152, 30.0f);
        // The word a drone's strike lowers: 200 less 60 for each strike.
        seti(kTurretRow, 88, 200);
        hero_at(300, 300, 10);
    }
    // The cast keeps the bits, so negative values such as a selector of -2 or a health near
    // INT32_MIN go in unchanged.
    void seti(uint64_t row, uint64_t at, int32_t v) { pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v)); }
    void setf(uint64_t row, uint64_t at, float v) { ch::set_pvar_f32(ctx.table, row, at, v); }
    int32_t geti(uint64_t row, uint64_t at) { return ch::pvar_i32(ctx.table, row, at); }
    // Moves the view along with the hero, 5 above it, so that neither is left at an earlier spot.
    void hero_at(float x, float y, float z) {
        ctx.hero.position = ch::point(x, y, z, 1);
        ctx.view_position = ch::point(x, y, z + 5, 1);
    }
    void tick(uint64_t row = kBomberRow) { zurorad_bomber_update(ctx, row); }
    void ticks(int n, uint64_t row = kBomberRow) {
        for (int k = 0; k < n; ++k) tick(row);
    }
    // Counts states 253 and up as removed, while live_of below counts states under 128; a moby in
    // between is neither.
    bool gone(uint64_t row) { return moby(row).state >= 253; }
    // Events are matched by their sound field. The rig never clears the list, so the count covers
    // everything since the rig was built.
    size_t events(int32_t kind) {
        const auto& e = game().moby_events;
        return static_cast<size_t>(std::count_if(e.begin(), e.end(), [&](const MobyEvent& m) { return m.sound == kind; }));
    }
    size_t live_of(uint16_t c) {
        size_t n = 0;
        for (const MobyRecord& m : ctx.table.records) n += m.class_id == c && m.state < 128;
        return n;
    }
    // A spawned moby of class 435 in the given state at the point.
    uint64_t spawned(uint8_t state, float x, float y, float z) {
        // The new moby is put straight into the wanted state, past the set-up, and its block is
        // zeroed, so a word the caller does not write reads 0. The slot is checked with EXPECT
        // because gtest's ASSERT macros cannot be used in a function that returns a value.
        const SlotSpawn s = spawn_moby(ctx, 435);
        EXPECT_TRUE(s.taken);
        moby(s.slot).state = state;
        moby(s.slot).pvars.assign(bpv::kBlock, 0);
        place(s.slot, x, y, z);
        return s.slot;
    }
    // Only submits the hit; the target's next tick acts on it. The class-600 moby serves as the
    // source.
    void hit(uint64_t row, int32_t kind, uint64_t source_kind = 1) {
        HitTemplate h;
        h.source_kind = source_kind;
        h.source = kOtherRow;
        h.hit_kind = kind;
        h.strength = ch::w(1.0f);
        damage_submit(ctx.table, game().damage_table, row, h);
    }
};

TEST(ZuroradBomber, SetUpPlacesItAtThePathStartAndWaits) {
    BomberField f;
    f.tick();
    const MobyRecord& b = f.moby(kBomberRow);
    EXPECT_EQ(b.state, bst::kWaiting);
    EXPECT_EQ(b.position, f.game().path_table[0][0]);
    // The bomber stands on point 0 with this word at 1, the index of the point it will face when
    // its run starts.
    EXPECT_EQ(f.geti(kBomberRow, bpv::kReached), 1);
    // With the selector at 0 the set-up writes this delay itself, over whatever the block held.
    // Tests that want a shorter wait must therefore write it after the set-up tick.
    EXPECT_EQ(f.geti(kBomberRow, bpv::kStartDelay), formats::ps2_scale_frames(f.game().frame_time_factor, 10));
    EXPECT_EQ(b.spawn_mark, 0);
    EXPECT_EQ(b.kept_in_grid, 0);

    // A selector of its own keeps the level's delay and reads its own byte.
    BomberField own;
    own.seti(kBomberRow, bpv::kSelector, 3);
    own.seti(kBomberRow, bpv::kStartDelay, 77);
    // A trap: a selector of 3 reads byte 47, so a bomber that still looked at byte 44 would be
    // removed here instead of waiting.
    own.game().level_bytes[44] = 1;
    own.tick();
    EXPECT_EQ(own.moby(kBomberRow).state, bst::kWaiting);
    EXPECT_EQ(own.geti(kBomberRow, bpv::kStartDelay), 77);

    // Without a path it stays where the level put it.
    BomberField lost;
    // The table holds paths 0 and 1 only, so index 9 names none.
    lost.seti(kBomberRow, bpv::kPath, 9);
    const Ps2Vec placed = lost.moby(kBomberRow).position;
    lost.tick();
    EXPECT_EQ(lost.moby(kBomberRow).state, bst::kWaiting);
    EXPECT_EQ(lost.moby(kBomberRow).position, placed);
    // The hero stands on path 0's last point, but a bomber without a path has no end point to
    // measure from, so its delay never runs out.
    lost.hero_at(120, 104, 44);
    lost.ticks(50);
    EXPECT_EQ(lost.moby(kBomberRow).state, bst::kWaiting);
}

TEST(ZuroradBomber, SetLevelByteRemovesTheWholeGroup) {
    // Selectors of 0 or less read byte 44; a positive one reads 44 plus itself, so 1 gives 45 and
    // 5 gives 49.
    const struct {
        int32_t selector;
        uint64_t byte;
    } cases[] = {{0, 44}, {-2, 44}, {1, 45}, {5, 49}};
    for (const auto& c : cases) {
        BomberField f;
        f.seti(kBomberRow, bpv::kSelector, c.selector);
        f.game().level_bytes[c.byte] = 1;
        // One tick is enough, because the byte is tested in the set-up, before any waiting.
        f.tick();
        for (uint64_t row : {kBomberRow, kTargetRow, kLooseRow, kBigRow, kOtherRow})
            EXPECT_TRUE(f.gone(row)) << c.selector << " row " << row;
        EXPECT_FALSE(f.gone(kTurretRow));
    }
}

TEST(ZuroradBomber, StartDelayRunsOnlyWithTheHeroNearThePathEnd) {
    BomberField f;
    f.tick();
    const int32_t delay = f.geti(kBomberRow, bpv::kStartDelay);
    f.ticks(40);
    EXPECT_EQ(f.moby(kBomberRow).state, bst::kWaiting);
    EXPECT_EQ(f.geti(kBomberRow, bpv::kStartDelay), delay);
    f.hero_at(125, 104, 44);  // 5 from the last point
    // Leaves one tick of the delay to go. With a delay of 10, nine ticks pass here, the 20 outside
    // count for nothing, and the single tick after the return starts the run. A delay that
    // restarted when the hero left would fail that last step.
    f.ticks(delay - 1);
    EXPECT_EQ(f.moby(kBomberRow).state, bst::kWaiting);
    f.hero_at(200, 104, 44);  // outside again: the delay holds
    f.ticks(20);
    EXPECT_EQ(f.moby(kBomberRow).state, bst::kWaiting);
    f.hero_at(125, 104, 44);
    f.tick();
    EXPECT_EQ(f.moby(kBomberRow).state, bst::kRun);
    EXPECT_EQ(f.moby(kBomberRow).spawn_mark, 64);
    EXPECT_EQ(f.moby(kBomberRow).kept_in_grid, 0);  // no class template
    EXPECT_EQ(f.events(1), 1u);
    EXPECT_FLOAT_EQ(f.moby(kBomberRow).rotation.z.to_host(), 0.0f);  // toward point 1, along +x
    // A scene in progress holds the waiting bomber.
    BomberField held;
    held.tick();
    held.hero_at(125, 104, 44);
    // The hero is already within the radius for these 40 ticks, so the flow mode alone keeps the
    // bomber waiting.
    held.game().flow_mode = 2;
    held.ticks(40);
    EXPECT_EQ(held.moby(kBomberRow).state, bst::kWaiting);
}

// The flight to the end and the blast there.
TEST(ZuroradBomber, FliesItsPathInFixedStepsAndBlowsUpAtTheEnd) {
    BomberField f;
    f.tick();
    // Written after the set-up tick, which would otherwise put its own delay over it; the next
    // tick near the hero then starts the run.
    f.seti(kBomberRow, bpv::kStartDelay, 1);
    f.hero_at(125, 104, 44);
    f.tick();
    ASSERT_EQ(f.moby(kBomberRow).state, bst::kRun);
    // Taken after the starting tick, so the distance measured is that of one whole flying tick.
    const Ps2Vec before = f.moby(kBomberRow).position;
    f.tick();
    const Ps2Vec after = f.moby(kBomberRow).position;
    const float dx = after.x.to_host() - before.x.to_host(), dy = after.y.to_host() - before.y.to_host();
    const float dz = after.z.to_host() - before.z.to_host();
    // The step is 5/12 along the flight direction, height included, not 5/12 on each axis.
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 0.4166667f, 1e-5f);
    // Kept from before the blast to show that a group member of another class is neither moved nor
    // given a block.
    const std::vector<uint8_t> other = f.moby(kOtherRow).pvars;
    const Ps2Vec other_at = f.moby(kOtherRow).position;
    // The cap of 400 ticks ends the loop if the bomber never arrives, so the test fails instead of
    // hanging.
    int n = 0;
    while (f.moby(kBomberRow).state == bst::kRun && n < 400) f.tick(), ++n;
    ASSERT_EQ(f.moby(kBomberRow).state, bst::kEnd);
    EXPECT_GT(n, 40);  // 24 of path at 5/12 a tick
    // The blast sets the byte that the set-up tests, so a bomber set up later with the same
    // selector removes its group at once.
    EXPECT_EQ(f.game().level_bytes[44], 1);
    EXPECT_TRUE(f.gone(kTargetRow));
    EXPECT_TRUE(f.gone(kBigRow));
    EXPECT_EQ(f.moby(kLooseRow).state, 1);  // thrown
    EXPECT_EQ(f.moby(kOtherRow).state, 1);  // left alone
    EXPECT_EQ(f.moby(kOtherRow).pvars, other);
    EXPECT_EQ(f.moby(kOtherRow).position, other_at);
    // The rig gives this piece no block; the blast has to provide one large enough for the piece's
    // motion words before it writes the velocity at offset 48.
    EXPECT_GE(f.moby(kLooseRow).pvars.size(), 64u);
    // Thrown away from the bomber at 0.2 a tick across, rising.
    const Ps2Vec v = pvar_read_vec4(f.ctx.table, kLooseRow, 48);
    // The speed across is the same for each throw, and only the rise varies, between 8/60 and
    // 12/60 a tick.
    EXPECT_NEAR(std::hypot(v.x.to_host(), v.y.to_host()), 0.2f, 1e-6f);
    EXPECT_GE(v.z.to_host(), 0.13333334f);
    EXPECT_LE(v.z.to_host(), 0.20000002f);
    // Each debris piece draws its class from a pair, so only the sum is fixed. The pair is 782 and
    // 783 when the blast destroyed a target, and 784 and 785 when it did not.
    EXPECT_EQ(f.live_of(782) + f.live_of(783), 30u);  // the target destroyed
    EXPECT_EQ(f.live_of(784) + f.live_of(785), 0u);
    EXPECT_EQ(f.events(2), 1u);
    // A level-placed bomber is only removed at its end.
    f.tick();
    EXPECT_TRUE(f.gone(kBomberRow));
}

TEST(ZuroradBomber, TwoPointPathBlowsUpOnItsFirstFlyingTickWithoutATarget) {
    BomberField f;
    // On this path point 1 is already the last, so the first flying tick ends the run without
    // covering the leg.
    f.seti(kBomberRow, bpv::kPath, 1);
    // With the class-424 moby retyped, the blast finds no target in the group, and this row must
    // survive it.
    f.moby(kTargetRow).class_id = 600;
    // Two loose pieces below the blast point: one straight under it, one a
    // unit across.
    f.moby(kBigRow).class_id = 551;
    // With class 551 and scale 1 this row is thrown like the other loose piece; as the rig sets it
    // up, at class 550 and scale 2000, the blast would remove it.
    f.moby(kBigRow).scale = ch::w(1.0f);
    f.place(kLooseRow, 120, 120, 10);
    f.place(kBigRow, 121, 120, 10);
    f.tick();
    f.seti(kBomberRow, bpv::kStartDelay, 1);
    f.hero_at(122, 120, 48);
    // A wrong heading on purpose: the starting tick has to turn the bomber to 0, not merely leave
    // it there.
    f.moby(kBomberRow).rotation.z = ch::w(1.0f);
    f.tick();
    ASSERT_EQ(f.moby(kBomberRow).state, bst::kRun);
    EXPECT_EQ(f.moby(kBomberRow).rotation.z.to_host(), 0.0f);  // toward point 1
    f.tick();
    EXPECT_EQ(f.moby(kBomberRow).state, bst::kEnd);
    EXPECT_EQ(f.live_of(784) + f.live_of(785), 30u);  // no target destroyed
    EXPECT_FALSE(f.gone(kTargetRow));
    // The piece straight below has an offset of (0, 0) across, which has no direction. It must get
    // a speed of exactly 0 across, not a NaN from dividing by a zero length.
    const Ps2Vec under = pvar_read_vec4(f.ctx.table, kLooseRow, 48);
    EXPECT_EQ(under.x.to_host(), 0.0f);
    EXPECT_EQ(under.y.to_host(), 0.0f);
    // An offset of (1, 0) across becomes a unit direction along +x, times 0.2.
    const Ps2Vec across = pvar_read_vec4(f.ctx.table, kBigRow, 48);
    EXPECT_FLOAT_EQ(across.x.to_host(), 0.20000002f);
    EXPECT_EQ(across.y.to_host(), 0.0f);
}

TEST(ZuroradBomber, AStepOfZeroCirclesItsPoint) {
    BomberField f;
    f.seti(kBomberRow, bpv::kStep, 0);
    f.tick();
    f.seti(kBomberRow, bpv::kStartDelay, 1);
    f.hero_at(125, 104, 44);
    // One tick starts the run and 599 fly it. At 5/12 a tick that is about 250 units, more than
    // ten times the path's length, so a bomber that moved on from point to point would long since
    // have blown up.
    f.ticks(600);
    EXPECT_EQ(f.moby(kBomberRow).state, bst::kRun);
    EXPECT_EQ(f.geti(kBomberRow, bpv::kReached), 1);
    EXPECT_EQ(f.game().level_bytes[44], 0);
}

// Each debris piece takes ten draws of its own and three of its spin; a
// piece that finds no slot takes only its class draw.
TEST(ZuroradBomber, DebrisDrawsPerPiece) {
    // Runs one blast with the given number of free slots and returns how many steps the random
    // generator made in that one tick.
    const auto blast_steps = [](uint64_t dynamic) {
        BomberField f(dynamic);
        f.seti(kBomberRow, bpv::kPath, 1);
        // Retyped so that the blast neither destroys nor throws anything in the group; the draws
        // for a throw would otherwise mix with those of the debris.
        for (uint64_t row : {kTargetRow, kLooseRow, kBigRow}) f.moby(row).class_id = 600;
        f.tick();
        f.seti(kBomberRow, bpv::kStartDelay, 1);
        f.hero_at(122, 120, 48);
        f.tick();
        // Read after the set-up and starting ticks, so only the blast tick is counted.
        const uint32_t before = f.ctx.seed;
        f.tick();
        EXPECT_EQ(f.moby(kBomberRow).state, bst::kEnd);
        return test::lcg_steps(before, f.ctx.seed);
    };
    // The blast's own effect mobys take the first three free slots; each slot
    // past them is one more piece, 30 at the most.
    const uint32_t base = blast_steps(3);
    // A piece that gets a slot takes 13 draws instead of 1, so each further slot adds 12. Ten
    // slots past the three add 120, thirty add 360, and 60 slots add no more than 33 because the
    // blast stops at 30 pieces.
    EXPECT_EQ(blast_steps(4) - base, 12u);
    EXPECT_EQ(blast_steps(13) - base, 10u * 12u);
    EXPECT_EQ(blast_steps(33) - base, 30u * 12u);
    EXPECT_EQ(blast_steps(60) - base, 30u * 12u);
}

TEST(ZuroradBomber, BombFallsAlongItsHeadingAndBursts) {
    // The hero differs between cases only in x and otherwise stands at y = 120, z = 100. At the
    // speed of 1/3 a tick checked below, the two edge cases go from 5.2 to about 4.87 and from
    // 499.8 to about 500.13 in one tick. The last case starts 8 from the hero.
    struct Case {
        const char* name;
        float x, y, z, heading, pitch;
        float hero_x;
        int at_most;  // ticks before it bursts (0: not within 30)
    };
    const Case cases[] = {
        {"open air", 120, 120, 100, 0.0f, 0.0f, 300, 0},
        {"leaves the box across x", 5.2f, 120, 100, 3.14159265f, 0.0f, 300, 2},
        {"leaves the box in y", 120, 499.8f, 100, 1.5707964f, 0.0f, 300, 2},
        {"near the hero", 120, 120, 100, 0.0f, 0.0f, 128, 1},
    };
    for (const Case& c : cases) {
        BomberField f;
        f.hero_at(c.hero_x, 120, 100);
        const uint64_t bomb = f.spawned(bst::kBomb, c.x, c.y, c.z);
        f.moby(bomb).rotation.z = ch::w(c.heading);
        // The target heading equals the current one, so the bomb flies straight and does not turn
        // off its course.
        f.setf(bomb, bpv::kAzimuth, c.heading);
        int n = 0;
        while (f.moby(bomb).state == bst::kBomb && n < 30) f.tick(bomb), ++n;
        // The open-air bomb must use up all 30 ticks, about 10 units of flight, without bursting.
        // This is also the only case whose speed is measured.
        if (c.at_most == 0) {
            EXPECT_EQ(f.moby(bomb).state, bst::kBomb) << c.name;
            const ch::Vec4 v = ch::pvar_vec(f.ctx.table, bomb, bpv::kVelocity);
            EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 1.0f / 3.0f, 1e-6f) << c.name;
        } else {
            EXPECT_LE(n, c.at_most) << c.name;
            EXPECT_EQ(f.moby(bomb).state, bst::kEnd) << c.name;
            // The end state lasts one tick; the tick after the burst removes the spawned bomb.
            f.tick(bomb);
            EXPECT_TRUE(f.gone(bomb)) << c.name;
        }
    }
    // The heading and pitch turn half a degree a tick toward their targets.
    BomberField f;
    const uint64_t bomb = f.spawned(bst::kBomb, 120, 120, 100);
    // Both targets are far beyond the 0.087 that ten ticks can turn, so neither is reached and the
    // full rate shows.
    f.setf(bomb, bpv::kAzimuth, 1.0f);
    f.setf(bomb, bpv::kElevation, -0.5f);
    f.ticks(10, bomb);
    EXPECT_NEAR(f.moby(bomb).rotation.z.to_host(), 10 * 0.008726646f, 1e-5f);
    // An elevation target of -0.5 turns rotation.y upward: the two have opposite signs.
    EXPECT_NEAR(f.moby(bomb).rotation.y.to_host(), 10 * 0.008726646f, 1e-5f);
    // The roll has no target; it gains 6 degrees on each tick.
    EXPECT_NEAR(f.moby(bomb).rotation.x.to_host(), 10 * 0.104719765f, 1e-5f);
}

TEST(ZuroradBomber, DroneApproachesDivesAndStrikesTheTurret) {
    BomberField f;
    const uint64_t drone = f.spawned(bst::kApproach, 160, 140, 60);
    // The row plus one, as 0 means no target.
    f.seti(drone, bpv::kTarget, int32_t(kTurretRow) + 1);
    f.setf(drone, bpv::kElevation, 0.3f);
    f.setf(drone, bpv::kAzimuth, 0.0f);
    // A pvar offset, not to be confused with the state of the same name in bst. A drone that has
    // this word at 0 stays where it is, as a later test shows.
    f.setf(drone, bpv::kApproach, 70.0f);
    // One counter serves both loops: the approach has up to 3000 ticks, and the approach and dive
    // together up to 6000.
    int n = 0;
    while (f.moby(drone).state == bst::kApproach && n < 3000) f.tick(drone), ++n;
    ASSERT_EQ(f.moby(drone).state, bst::kDive) << n;
    while (f.moby(drone).state == bst::kDive && n < 6000) f.tick(drone), ++n;
    ASSERT_EQ(f.moby(drone).state, bst::kEnd) << n;
    // One strike takes 60 from 200. The drone leaves its dive on the strike, so it cannot strike
    // again.
    EXPECT_EQ(f.geti(kTurretRow, 88), 140);
    EXPECT_EQ(f.events(0), 1u);
    const ch::Vec4 v = ch::pvar_vec(f.ctx.table, drone, bpv::kVelocity);
    EXPECT_EQ(v, (ch::Vec4{0, 0, 0, 0}));
    f.tick(drone);
    EXPECT_TRUE(f.gone(drone));
}

// The drone's exhaust leaves across its world rows 1 and 2; the path
// bomber trails fire and smoke, two particles a flying tick.
TEST(ZuroradBomber, ExhaustAndTrailParticles) {
    BomberField f;
    auto system = std::make_unique<ParticleSystem>();
    // The context holds a plain pointer, so the local system must outlive the ticks below.
    f.ctx.particles = system.get();
    const uint64_t drone = f.spawned(bst::kApproach, 160, 140, 60);
    f.seti(drone, bpv::kTarget, int32_t(kTurretRow) + 1);
    // The exhaust's direction comes from this matrix, so the rows are written by hand to give a
    // result that can be worked out.
    std::array<Ps2Float, 16>& m = f.moby(drone).matrix;
    m.fill(ch::w(0.0f));
    m[5] = ch::w(1.0f), m[7] = ch::w(0.5f);                        // row 1 (0, 1, 0, 0.5)
    m[8] = ch::w(1.0f), m[10] = ch::w(2.0f), m[11] = ch::w(0.25f);  // row 2 (1, 0, 2, 0.25)
    auto& out = f.run.particles.type04;
    for (int n = 0; n < 12; ++n) {
        out.clear();
        // A copy, so that predicting the draw does not advance the generator the drone is about to
        // use.
        uint32_t seed = f.ctx.seed;  // the exhaust makes the tick's only draws
        const float u = ps2_rand_float(seed, ch::w(0.0f), ch::w(1.0f)).to_host();
        f.tick(drone);
        ASSERT_EQ(out.size(), 1u);
        const Type04Params& p = out[0];
        EXPECT_EQ(p.colour_a, 0x400080ffu);
        EXPECT_EQ(p.colour_b, 0x000040ffu);
        EXPECT_EQ(p.frames, formats::ps2_scale_frames(f.game().frame_time_factor, 40));
        EXPECT_EQ(p.start_size, 100);
        EXPECT_EQ(p.growth, 200);
        EXPECT_EQ(p.blend_index, 1);
        EXPECT_EQ(p.position, f.moby(drone).position);
        const float x = p.velocity.x.to_host(), y = p.velocity.y.to_host(), z = p.velocity.z.to_host();
        EXPECT_NEAR(z, 2.0f * x, 1e-7f);  // row 2's direction
        // The speed is the drawn value over 60: a draw of 0.6 gives 0.01 a tick.
        EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), u / 60.0f, 1e-7f);
        // The sum of the fourth elements of the two rows, 0.5 + 0.25, which shows that both rows
        // are read.
        EXPECT_EQ(p.velocity.w.to_host(), 0.75f);
    }

    f.tick();
    f.seti(kBomberRow, bpv::kStartDelay, 1);
    f.hero_at(125, 104, 44);
    f.tick();
    ASSERT_EQ(f.moby(kBomberRow).state, bst::kRun);
    for (int n = 0; n < 12; ++n) {
        out.clear();
        f.tick();
        ASSERT_EQ(out.size(), 2u);
        // Fire comes first and smoke second in each tick, and the table is matched by index, so
        // the order of emission is checked too. The first pair of bounds is for the frames and the
        // second for the growth, both inclusive.
        const struct {
            int32_t lo1, hi1, lo2, hi2;
            uint32_t a, b;
            uint8_t flag;
        } rows[] = {{30, 45, 40, 70, 0x6f00afffu, 0x000000ffu, 1}, {60, 120, 100, 150, 0x1fffffffu, 0x004f4f4fu, 0}};
        for (size_t k = 0; k < 2; ++k) {
            const Type04Params& p = out[k];
            EXPECT_EQ(p.colour_a, rows[k].a);
            EXPECT_EQ(p.colour_b, rows[k].b);
            EXPECT_EQ(p.blend_index, rows[k].flag);
            EXPECT_EQ(p.start_size, 40);
            EXPECT_GE(p.frames, rows[k].lo1);
            EXPECT_LE(p.frames, rows[k].hi1);
            EXPECT_GE(p.growth, rows[k].lo2);
            EXPECT_LE(p.growth, rows[k].hi2);
            const float x = p.velocity.x.to_host(), y = p.velocity.y.to_host(), z = p.velocity.z.to_host();
            // Only a ceiling of 1/30 a tick is checked, with a small margin for rounding.
            EXPECT_LE(std::sqrt(x * x + y * y + z * z), 0.033333335f + 1e-7f);
            EXPECT_EQ(p.velocity.w.to_host(), 0.0f);
        }
    }
}

TEST(ZuroradBomber, DroneWithoutItsTargetEndsAndAShortBlockIsNotHurt) {
    BomberField f;
    const uint64_t lost = f.spawned(bst::kApproach, 160, 140, 60);
    f.seti(lost, bpv::kTarget, 0);
    f.tick(lost);
    EXPECT_EQ(f.moby(lost).state, bst::kEnd);
    // Started in the dive, so both flying states are shown to check their target.
    const uint64_t far = f.spawned(bst::kDive, 160, 140, 60);
    f.seti(far, bpv::kTarget, 100000);
    f.tick(far);
    EXPECT_EQ(f.moby(far).state, bst::kEnd);
    const uint64_t past = f.spawned(bst::kApproach, 160, 140, 60);
    // The word names the row one below its value. In a table of 80 rows, 81 names row 80 while the
    // last is 79, so this is the smallest value that must be refused.
    f.seti(past, bpv::kTarget, static_cast<int32_t>(f.ctx.table.size()) + 1);  // one past the last row
    f.tick(past);
    EXPECT_EQ(f.moby(past).state, bst::kEnd);

    // One byte short of the 176 a strike needs. The word at 88 still fits in the block, so an
    // unchanged value means the size was checked first.
    f.moby(kTurretRow).pvars.resize(175);
    const int32_t health = f.geti(kTurretRow, 88);
    bomber_strike_target(f.ctx, kTurretRow);
    EXPECT_EQ(f.geti(kTurretRow, 88), health);
    // Without a top speed the drone does not move.
    const uint64_t still = f.spawned(bst::kApproach, 160, 140, 60);
    f.seti(still, bpv::kTarget, int32_t(kTurretRow) + 1);
    f.ticks(20, still);
    EXPECT_EQ(f.moby(still).position.x.to_host(), 160.0f);
    // The health word at its lowest stays there.
    f.moby(kTurretRow).pvars.resize(176);
    // Taking 60 from this would go below the lowest value and wrap to a large positive health; the
    // result must stop at INT32_MIN.
    f.seti(kTurretRow, 88, INT32_MIN + 10);
    bomber_strike_target(f.ctx, kTurretRow);
    EXPECT_EQ(f.geti(kTurretRow, 88), INT32_MIN);
}

TEST(ZuroradBomber, HitsDestroyItOutsideItsRun) {
    // The names count bits from the upper half of the hit kind: 0x10000 is its bit 0, 0x40000 its
    // bit 2 and 0x200000 its bit 5.
    const struct {
        const char* name;
        uint8_t state;
        int32_t kind;
        uint64_t source_kind;
        bool destroyed;
    } cases[] = {
        {"bit 0 while waiting", bst::kWaiting, 0x10000, 1, true},
        {"bit 5 on a bomb", bst::kBomb, 0x200000, 1, true},
        {"during the run", bst::kRun, 0x10000, 1, false},
        {"of kind 2", bst::kWaiting, 0x10000, 2, false},
        {"other bits", bst::kWaiting, 0x40000, 1, false},
    };
    for (const auto& c : cases) {
        BomberField f;
        f.moby(kBomberRow).state = c.state;
        f.hit(kBomberRow, c.kind, c.source_kind);
        f.tick();
        EXPECT_EQ(f.gone(kBomberRow), c.destroyed) << c.name;
        // Event 0 goes with the destruction, so a hit that does nothing must not raise it.
        EXPECT_EQ(f.events(0), c.destroyed ? 1u : 0u) << c.name;
        if (c.kind == 0x40000) {
            // An ignored hit does not stay attached to the moby: after the tick the slot reads
            // 255.
            EXPECT_EQ(f.moby(kBomberRow).damage_slot, 255) << c.name;
        }
    }
}

// A path bomber's wait, run and blast, a bomb dropped on tick 100 and two
// drones launched at the turret on ticks 40 and 70, 600 ticks.
struct BomberRun {
    BomberField f;
    std::vector<uint64_t> extra;
    BomberRun() {
        // A fixed seed, since the debris and the throws draw from it and the digests would
        // otherwise differ from the pinned ones.
        f.ctx.seed = 4321;
    }
    // Spawns and hero moves come before the update loop, so a bomb or drone already gets its first
    // update on the tick that spawns it.
    void tick(uint64_t t) {
        if (t == 30) f.hero_at(125, 104, 44);
        if (t == 100) {
            const uint64_t b = f.spawned(bst::kBomb, 150, 150, 40);
            f.setf(b, bpv::kAzimuth, 2.0f);
            f.setf(b, bpv::kElevation, -1.2f);
            extra.push_back(b);
        }
        if (t == 40 || t == 70) {
            const uint64_t d = f.spawned(bst::kApproach, t == 40 ? 60.0f : 150.0f, 150, 70);
            f.seti(d, bpv::kTarget, int32_t(kTurretRow) + 1);
            f.setf(d, bpv::kElevation, t == 40 ? 0.4f : 0.2f);
            f.setf(d, bpv::kAzimuth, t == 40 ? 2.5f : -0.5f);
            f.setf(d, bpv::kApproach, 70.0f);
            extra.push_back(d);
        }
        f.ctx.frame = t;
        // The bomber, the bomb and the drones share class 435 and so one update. The test is made
        // at each row's turn, so a row removed earlier in the loop is skipped. Debris and thrown
        // pieces are not updated here and stay as the blast left them.
        for (uint64_t row = 0; row < f.ctx.table.size(); ++row)
            if (f.ctx.table[row].class_id == 435 && f.ctx.table[row].state < 128) zurorad_bomber_update(f.ctx, row);
    }
};

void bomber_digest(Digest& d, const std::unique_ptr<BomberRun>& r) {
    for (const MobyRecord& m : r->f.ctx.table.records)
        d.add(m.state, m.class_id, m.position, m.rotation, m.scale, m.pvars);
    // The seed shows a change in the number of draws even when no moby differs; events enter only
    // as a count.
    d.add(r->f.ctx.seed, static_cast<uint64_t>(r->f.game().moby_events.size()));
}

// A change to the scenario, to the fields in the digest or to the order of the draws changes these
// values. The name must match the one passed to matches_golden.
const test::GoldenDigests kBomberGoldens[] = {
    {"ZuroradBombers", 600, 0x2c9a5ce110d94255,
     {0x89515d6be89d60c2, 0x85184bec55470686, 0xbf905b8384c9296a, 0x7a99a59b930e6d4e, 0x3f17024bd28c1218,
      0x2e552ac10191ecee, 0x2cbf40e4bcd6afd9, 0xb5437ce41e5ea08c, 0x1917d8060a85665e, 0x4de8e31d935dc6c3,
      0x6d206f4abd32bf7c}},
};

TEST(ZuroradBomberHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<BomberRun>(); };
    const auto tick = [](std::unique_ptr<BomberRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, bomber_digest, 600);
    // The second run starts from a new object, so a difference means that something outlives a run
    // or is not repeatable.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, bomber_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kBomberGoldens, "ZuroradBombers", digests));
    // Guards against a run that repeats perfectly because nothing happens in it.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // What the run went through: the path bomber's blast, the bomb's burst
    // and both drones' strikes.
    BomberRun r;
    // A further run, because digests cannot say what took place; its end state is read directly.
    for (uint64_t t = 0; t < 600; ++t) r.tick(t);
    EXPECT_TRUE(r.f.gone(kBomberRow));
    EXPECT_TRUE(r.f.gone(kTargetRow));
    EXPECT_EQ(r.f.game().level_bytes[44], 1);
    // None of the four is left: the path bomber, the bomb and both drones have ended and been
    // removed.
    EXPECT_EQ(r.f.live_of(435), 0u);
    EXPECT_EQ(r.f.live_of(782) + r.f.live_of(783), 30u);
    EXPECT_EQ(r.f.geti(kTurretRow, 88), 200 - 2 * 60);
}

}  // namespace
}  // namespace qz::game
