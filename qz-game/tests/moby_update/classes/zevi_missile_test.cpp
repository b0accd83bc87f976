// The Z.E.V.I.'s missile launch: the block with and without a target, the
// target's lock bit, the rotation, scale, matrix and launch sound, the wall
// between the firer and the launch point, a failed spawn, the draws of a
// salvo, the launcher's seam and a pinned salvo of four.
#include "qz-game/src/moby_update/classes/zevi_missile.hpp"

#include <bit>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/core/digest.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/collision_fixtures.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game {
namespace {

namespace zf = zevi_missile_field;

// Offsets count in bytes from the start of the row's block, so kLaunch + 4 is the y of a point
// whose x sits at kLaunch.
float zmt_f(const MobyArray& t, uint64_t row, uint64_t o) { return pvar_read_word(t, row, o).to_host(); }
// Reinterprets the word's bits instead of converting them. A float field checked as 0 through this
// reader must therefore be +0.0, since -0.0 would read as a nonzero integer.
int32_t zmt_i(const MobyArray& t, uint64_t row, uint64_t o) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, o));
}

// Spawns into the first free dynamic slot (a test takes the rule away to
// make it fail); the segment query answers what the test sets.
test::RecordingGameServices zevi_services() {
    test::RecordingGameServices game;
    game.spawn_rule = test::spawn_into_slots;
    return game;
}

// Rows 0 and 1 are placed by the rig: row 0 is the firer and row 1 the target, so spawned missiles
// start at row 2.
constexpr uint64_t kZmtTarget = 1;
constexpr uint64_t kZmtFirst = 2;  // the first dynamic row

// The seed is a member that each launch advances, so draws add up over several launches from one
// rig. Tests that need independent cases build a new rig for each.
struct ZeviRig {
    HeroRecord hero;
    MobyArray mobys = test::synthetic_moby_table(2, 6);
    test::RecordingGameServices game = zevi_services();
    ItemTickInfo tick;
    uint32_t seed = 0x0BADF00Du;
    ZeviRig() {
        // Names row 0 as the firer. A test that wants no firer puts a row past the table here.
        tick.env.hero_row = 0;
        tick.frame = 12;
        mobys[0].state = 1;
        mobys[0].position = test::vec(10, 20, 3);
        MobyRecord& t = mobys[kZmtTarget];
        t.state = 1;
        t.class_id = 612;
        t.position = test::vec(30, 20, 4);
    }
    // A target-information block of `size` bytes at offset 8.
    void target_block(uint64_t size) {
        // The zero fill has to come before the offset byte, because assign would wipe it. The size
        // must be at least 1 for that byte to exist. With the offset at 8, the lock byte lands at
        // 8 + 30 = 38.
        MobyRecord& t = mobys[kZmtTarget];
        t.flags = static_cast<uint16_t>(t.flags | 0x20);
        t.pvars.assign(size, 0);
        t.pvars[0] = 8;
    }
    // Returns 1 for a spawned missile and 0 for a failed spawn. The launch point is fixed at (11,
    // 20, 4), one unit in x and one in z from the firer, so the wall query has a segment of known
    // ends.
    int32_t launch(bool has_target, uint64_t target = kZmtTarget, float height = 0.75f) {
        return zevi_missile_launch(hero, mobys, tick, game, seed, height, 0.5f, -0.25f, test::vec(11, 20, 4),
                                   has_target, target);
    }
};

TEST(ZeviMissileLaunch, WithoutATargetTheTargetFieldsStayZero) {
    ZeviRig r;
    r.mobys[kZmtFirst].scale = Ps2Float::from_host(2.0f);  // the free slot's old scale is replaced at spawn
    // A copy taken before the launch. Replaying the same draws on it yields the expected values
    // and, at the end, the expected seed.
    uint32_t model = r.seed;
    ASSERT_EQ(r.launch(false), 1);
    const MobyArray& t = r.mobys;
    const MobyRecord& m = t[kZmtFirst];
    ASSERT_EQ(m.class_id, kZeviMissileClass);
    ASSERT_EQ(m.pvars.size(), zf::kSize);
    // The words are compared as raw bits, so all four bytes of each must be clear.
    for (const uint64_t o : {0, 4, 8, 12, 40, 44, 48, 52, 56, 68, 88, 92}) EXPECT_EQ(zmt_i(t, kZmtFirst, o), 0) << o;
    EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kLaunch), 11.0f);
    EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kLaunch + 4), 20.0f);
    EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kLaunch + 8), 4.0f);
    // Rows are stored plus one, which leaves 0 free to mean none: firer row 0 is kept as 1.
    EXPECT_EQ(zmt_i(t, kZmtFirst, zf::kFirer), 1);
    EXPECT_EQ(zmt_i(t, kZmtFirst, zf::kLife), 250);
    // The four draws, in order.
    const float pa = rand_float_host(model, -3.14159265f, 3.14159265f);
    // Each call advances the model seed, so the two phases must be drawn before the two rates;
    // swapping any pair with different ranges would change the values checked below.
    const float pb = rand_float_host(model, -3.14159265f, 3.14159265f);
    const float ra = rand_float_host(model, -0.00967f, 0.00967f);
    const float rb = rand_float_host(model, -0.02406f, 0.02406f);
    EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kPhases), pa);
    EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kPhases + 4), pb);
    EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kRateA), ra);
    EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kRateB), rb);
    // Equal seeds mean the launch made these four draws and no more; a fifth would leave its seed
    // one step further on.
    EXPECT_EQ(r.seed, model);
    // The launch takes the z angle (0.5) before the y angle (-0.25), so crossed arguments would
    // show here.
    EXPECT_EQ(m.rotation.y.to_host(), -0.25f);
    EXPECT_EQ(m.rotation.z.to_host(), 0.5f);
    EXPECT_EQ(m.rotation.x.to_host(), 0.0f);
    EXPECT_EQ(m.state, 0);
    EXPECT_EQ(m.activation_distance, 255);
    EXPECT_EQ(m.always_active, 1);
    EXPECT_EQ(m.spawn_mark, 255) << "its view radius";
    EXPECT_EQ(m.scene_state, 0);
    EXPECT_EQ(m.position.x.to_host(), 11.0f);
}

TEST(ZeviMissileLaunch, QuartersTheScaleAndBuildsTheMatrixAndTheSound) {
    ZeviRig r;
    ASSERT_EQ(r.launch(false), 1);
    const MobyRecord& m = r.mobys[kZmtFirst];
    // Spawns the same class into a separate table to learn its starting scale, because the launch
    // has already quartered the scale of the missile in the rig.
    const float spawned_scale = [] {
        MobyArray t = test::synthetic_moby_table(2, 1);
        return t[moby_slot_spawn(t, kZeviMissileClass, std::nullopt, 0).slot].scale.to_host();
    }();
    EXPECT_EQ(m.scale.to_host(), spawned_scale * 0.25f);
    // Built from the angles alone, in x, y, z order, so the quartered scale must not enter the
    // missile's matrix. The comparison is by bits and catches a difference in the last place.
    const Ps2Mat4 rows = matrix_from_euler_ps2({Ps2Float{}, Ps2Float::from_host(-0.25f), Ps2Float::from_host(0.5f)});
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.matrix[4 * i].bits, rows[i].x.bits) << i;
        EXPECT_EQ(m.matrix[4 * i + 1].bits, rows[i].y.bits) << i;
        EXPECT_EQ(m.matrix[4 * i + 2].bits, rows[i].z.bits) << i;
    }
    // Elements 12 to 14 hold the translation, which has to match the launch point; x and z are
    // checked here.
    EXPECT_EQ(m.matrix[12].to_host(), 11.0f);
    EXPECT_EQ(m.matrix[14].to_host(), 4.0f);
    ASSERT_EQ(r.hero.equipment.gadget_sound_queue.size(), 1u);
    const GadgetSoundCommand& s = r.hero.equipment.gadget_sound_queue[0];
    EXPECT_EQ(s.kind, 8);
    EXPECT_EQ(s.sub, kZeviMissileClass);
    // The sound's position is split over two fields: x goes in word, while y and z share the
    // 64-bit a. With y = 20.0 (0x41A00000) in the low half and z = 4.0 (0x40800000) in the high
    // half, a is 0x4080000041A00000.
    EXPECT_EQ(s.word, Ps2Float::from_host(11.0f).bits);
    EXPECT_EQ(s.a, uint64_t{Ps2Float::from_host(20.0f).bits} | uint64_t{Ps2Float::from_host(4.0f).bits} << 32);
    EXPECT_EQ(s.b, 1u);
    // The plain row of the missile, without the plus one that the block's firer and target words
    // carry.
    EXPECT_EQ(s.c, kZmtFirst);
}

TEST(ZeviMissileLaunch, ATargetIsAimedAtAndLockedWhenItsBlockIsLongEnough) {
    struct Case {
        bool has_block;
        uint64_t block_size;
        bool locked;
    };
    // Offset 8: the lock byte at 38 needs a block of at least 40 bytes.
    for (const Case c : {Case{false, 0, false}, Case{true, 39, false}, Case{true, 40, true}}) {
        ZeviRig r;
        if (c.has_block) r.target_block(c.block_size);
        ASSERT_EQ(r.launch(true), 1);
        const MobyArray& t = r.mobys;
        EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kTargetPoint), 30.0f);
        EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kTargetPoint + 4), 20.0f);
        // The height is added to the target's z: 4 + 0.75 = 4.75. The x and y are the target's
        // own.
        EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kTargetPoint + 8), 4.75f);
        EXPECT_EQ(zmt_f(t, kZmtFirst, zf::kHeight), 0.75f);
        // Row 1 plus one, so the word holds 2.
        EXPECT_EQ(zmt_i(t, kZmtFirst, zf::kTarget), int32_t{kZmtTarget + 1});
        EXPECT_EQ(zmt_i(t, kZmtFirst, zf::kTargetClass), 612);
        // Keeps the test from indexing past the block: without one there is no byte 38 to read.
        if (c.has_block && c.block_size > 38) {
            EXPECT_EQ(t[kZmtTarget].pvars[38] == 0x80, c.locked) << c.block_size;
        }
    }
    // A row past the table is no target, the first past it too.
    for (const bool first_past : {false, true}) {
        ZeviRig r;
        // The launch still succeeds and the bad row is dropped, leaving both target words as in a
        // launch without a target. Passing size() itself catches a bound that is off by one.
        ASSERT_EQ(r.launch(true, first_past ? r.mobys.size() : 999), 1);
        EXPECT_EQ(zmt_i(r.mobys, kZmtFirst, zf::kTarget), 0);
        EXPECT_EQ(zmt_i(r.mobys, kZmtFirst, zf::kTargetClass), 0);
    }
}

TEST(ZeviMissileLaunch, AWallBetweenTheFirerAndTheLaunchPointStartsItExploding) {
    struct Case {
        uint64_t kind;
        bool blocked;
    };
    // Kind 0 is a hit, so the launch can't treat the kind as a plain true or false. kHitNone and
    // the all-ones value both count as a miss.
    for (const Case c : {Case{kHitNone, false}, Case{~uint64_t{0}, false}, Case{0, true}, Case{1, true}}) {
        ZeviRig r;
        r.game.line_answer.kind = c.kind;
        r.game.line_answer.point = test::vec(10.5f, 20, 3.5f);
        ASSERT_EQ(r.launch(false), 1);
        const MobyRecord& m = r.mobys[kZmtFirst];
        ASSERT_EQ(r.game.count('s'), 1u);
        EXPECT_EQ(r.game.of_kind('s').at(0).from.x.to_host(), 10.0f) << "from the firer";
        EXPECT_EQ(r.game.of_kind('s').at(0).to.x.to_host(), 11.0f);
        // The firer's own row, so the query leaves out the moby whose position it starts from.
        EXPECT_EQ(r.game.of_kind('s').at(0).ignore_index, 0u);
        EXPECT_EQ(r.game.of_kind('s').at(0).flags, 0u);
        EXPECT_EQ(r.game.of_kind('s').at(0).mode, 1u);
        EXPECT_EQ(m.scene_state, c.blocked ? 2 : 0) << c.kind;
        EXPECT_EQ(zmt_i(r.mobys, kZmtFirst, zf::kInWall), c.blocked ? 1 : 0);
        // A hit moves the missile from the launch point at x = 11 back to the hit point at 10.5.
        EXPECT_EQ(m.position.x.to_host(), c.blocked ? 10.5f : 11.0f);
        EXPECT_EQ(zmt_f(r.mobys, kZmtFirst, zf::kLaunch), 11.0f) << "the launch point stays the spawn point";
    }
    // Without a firer the query runs from the spawn point itself.
    ZeviRig r;
    // Row 999 lies past the table, so no firer is found. The query then starts at x = 11, the
    // launch point, and the firer word stays 0.
    r.tick.env.hero_row = 999;
    ASSERT_EQ(r.launch(false), 1);
    EXPECT_EQ(r.game.of_kind('s').at(0).from.x.to_host(), 11.0f);
    EXPECT_EQ(zmt_i(r.mobys, kZmtFirst, zf::kFirer), 0);
}

TEST(ZeviMissileLaunch, AFailedSpawnDrawsNothing) {
    ZeviRig r;
    // Without a rule the spawn fails, and the launch has to give up before its other effects. A
    // draw made first would shift the random sequence for whatever uses the seed next.
    r.game.spawn_rule = nullptr;
    const uint32_t before = r.seed;
    EXPECT_EQ(r.launch(true), 0);
    EXPECT_EQ(r.seed, before);
    EXPECT_TRUE(r.hero.equipment.gadget_sound_queue.empty());
    EXPECT_TRUE((r.game.count('s') == 0));
}

TEST(ZeviMissileLaunch, ASalvoDrawsFourTimesAMissile) {
    for (const uint32_t n : {1u, 2u, 4u}) {
        ZeviRig r;
        const uint32_t before = r.seed;
        // Launches with and without a target alternate, showing that the target does not change
        // the number of draws: four missiles take 16 steps.
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(r.launch(i % 2 == 0), 1);
        EXPECT_EQ(test::steps_between(before, r.seed), static_cast<int>(4 * n)) << n;
    }
}

TEST(ZeviMissileSeam, TheLaunchersRocketsAreMissiles) {
    ZeviRig r;
    ZeviMissileRockets rockets;
    rockets.spawn(r.hero, r.mobys, r.tick, r.game, r.seed, 1, kZmtTarget, 1.5f, test::vec(11, 20, 4), 0.5f, -0.25f);
    // The lock argument is 0 but a valid target row is still passed; the row must be ignored.
    rockets.spawn(r.hero, r.mobys, r.tick, r.game, r.seed, 0, kZmtTarget, 1.5f, test::vec(11, 20, 4), 0.5f, -0.25f);
    EXPECT_EQ(rockets.launched, 2u);
    EXPECT_EQ(zmt_i(r.mobys, kZmtFirst, zf::kTarget), int32_t{kZmtTarget + 1});
    // The target's z of 4 plus the lock's height of 1.5.
    EXPECT_EQ(zmt_f(r.mobys, kZmtFirst, zf::kTargetPoint + 8), 5.5f)
        << "aimed at the lock's height above the target's position";
    EXPECT_EQ(zmt_f(r.mobys, kZmtFirst, zf::kHeight), 1.5f);
    EXPECT_EQ(zmt_i(r.mobys, kZmtFirst + 1, zf::kTarget), 0) << "no lock, no target";
    r.game.spawn_rule = nullptr;
    rockets.spawn(r.hero, r.mobys, r.tick, r.game, r.seed, 1, kZmtTarget, 1.5f, test::vec(11, 20, 4), 0.5f, -0.25f);
    // The count covers missiles that really spawned, so the failed third call leaves it at 2.
    EXPECT_EQ(rockets.launched, 2u);
}

// ---- Headless ------------------------------------------------------------------

// A salvo of four, nine ticks apart, at a target with a block; the third
// launched behind a wall.
struct ZeviSalvoLevel {
    ZeviRig rig;
};

// Hashes each moby record, the seed and the sound queue's length. The frame number is left out, so
// a tick without a launch keeps the digest unchanged. The contents of a sound command are checked
// in the matrix and sound test instead.
void zmt_digest(Digest& d, const ZeviSalvoLevel& level) {
    for (const MobyRecord& m : level.rig.mobys.records) digest_fields(d, m);
    d.add(level.rig.seed, level.rig.hero.equipment.gadget_sound_queue.size());
}

// The name and the 40 ticks must agree with the run below. A deliberate change to the missile's
// fields or to the order of its draws changes the hashed state and needs new digests.
const test::GoldenDigests kZeviSalvoGoldens[] = {
    {"zevi salvo of 4", 40, 0x4373a7a57441d03a,
     {0x95dd9f4c2a2d8a85, 0x82ef258c64d63560}},
};

TEST(ZeviMissileHeadless, ASalvoOfFourIsPinned) {
    auto build = [] {
        ZeviSalvoLevel l;
        // 48 bytes is above the 40 that the lock byte needs, so the salvo also covers locking.
        l.rig.target_block(48);
        return l;
    };
    auto tick = [](ZeviSalvoLevel& l, uint64_t t) {
        ZeviRig& r = l.rig;
        r.tick.frame = static_cast<int32_t>(t);
        // Tick 18 is the third launch. The answer has to be set before the launch, which makes its
        // query within the same tick.
        r.game.line_answer.kind = t == 18 ? 0 : kHitNone;
        r.game.line_answer.point = test::vec(10.5f, 20, 3.5f);
        // Launches fall on ticks 0, 9, 18 and 27. Tick 36 is a multiple of nine too, and the t <
        // 36 bound keeps it out.
        if (t % 9 == 0 && t < 36) r.launch(true, kZmtTarget, 0.5f);
    };
    EXPECT_TRUE(test::runs_repeatably(build, tick, zmt_digest, 40));
    const std::vector<uint64_t> run = test::run_headless(build, tick, zmt_digest, 40);
    // Nothing here updates the missiles between launches, so the state changes four times in 40
    // ticks. The first launch is on tick 0, so the empty level adds no fifth digest.
    EXPECT_EQ(test::distinct_digests(run), 4u) << "one state a launch";
    EXPECT_TRUE(test::matches_golden(kZeviSalvoGoldens, "zevi salvo of 4", run));
}

}  // namespace
}  // namespace qz::game
