// The destructible flyer: its size and speed by the hero's distance, its
// opacity by height, the hits that count and those that only free the slot,
// the burst that raises story flag 0 and removes slots 1 to 4 but not 0; and
// the flyer scene trigger: removed without a camera, the scaled scene length,
// firing on the hero or on its group's signal, the camera scene counted out,
// the closing request with its hero override, and re-arming.
#include <bit>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/dispatch.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/flyer_paths.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"
#include "qz-game/tests/support/shape_records.hpp"

namespace qz::game {
namespace {

namespace fkt_dpv = destructible_flyer_pvar;
namespace fkt_spv = scene_trigger_pvar;

// The tests write plain host floats, while records and block words hold Ps2Float, so values cross
// over here on the way in and through to_host() on the way out.
Ps2Float fkt_f(float x) { return Ps2Float::from_host(x); }

// The factor is 1 up to distance 20 and 0.5 from 200 on, with a straight line between: 1.0555556 -
// 110 * 0.0027777778 = 0.75 at 110, halfway down.
TEST(DestructibleFlyer, NearnessAndHeightTables) {
    struct Near {
        float distance, factor;
    };
    const Near near[] = {{0, 1.0f}, {20, 1.0f}, {110, 0.75f}, {200, 0.5f}, {250, 0.5f}};
    for (const Near& c : near) EXPECT_NEAR(flyer_nearness_factor(c.distance), c.factor, 1e-6f) << c.distance;
    // Compared exactly, not nearly: 30 lies on the sloping part, and the product followed by the
    // sum pins both constants and the order of the float operations.
    EXPECT_EQ(flyer_nearness_factor(30.0f), 30.0f * -0.0027777778f + 1.0555556f);
    struct Height {
        float z;
        uint8_t opacity;
    };
    // Opacity falls by 128 / 50 = 2.56 per unit between 125 and 175, and the result is cut, not
    // rounded: at 174 one unit is left, 2.56, which gives 2; at 126 it is 49 * 2.56 = 125.44,
    // which gives 125.
    const Height heights[] = {{100, 128}, {125, 128}, {150, 64}, {174, 2}, {175, 0}, {300, 0}, {126, 125}};
    for (const Height& c : heights) EXPECT_EQ(flyer_height_opacity(c.z), c.opacity) << c.z;
}

// Holds one flyer in slot 1 and five effect mobys in rows 3 to 7. The tests change the flyer's
// record, its block or the view position between ticks, and tick() calls the class update
// directly, without the dispatcher.
struct DestructibleRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(8, 40);
    uint64_t frame = 1;
    // The glow's expected fourth lane, 4.5: the hits test writes 7.0 to the look-ahead point's w
    // and 2.5 to the current point's w before the burst, and their difference is the last step.
    float glow_w = 7.0f - 2.5f;
    DestructibleRig() {
        // The flyer's block is zeroed below, so its path index is 0 and this loop is the path it
        // follows.
        level.game.path_table = {test::flyer_closed_loop()};
        // Slots from 1 up are freed first, so that mobys found later were either set up here or
        // spawned by the update under test.
        for (uint64_t s = 1; s < level.table.size(); ++s) level.table.records[s].state = moby_state::kFree;
        MobyRecord& m = level.table.records[1];
        m = MobyRecord{};
        m.state = 0;
        m.class_id = 700;
        m.scale = fkt_f(2.0f);
        // The update does nothing when the block is even one byte shorter than this, so a smaller
        // size would make the expectations fail at state 0.
        m.pvars.assign(fkt_dpv::kBlock, 0);
        m.position = {fkt_f(140), fkt_f(100), fkt_f(20), fkt_f(1)};
        pvar_write_f32(level.table, 1, flyer_pvar::kSpeed, fkt_f(0.6f));
        pvar_write_f32(level.table, 1, flyer_pvar::kYawDivisor, fkt_f(4.0f));
        // Effect slot e names row 3 + e, one 32-bit word per slot: slot 0 is row 3 and slots 1 to
        // 4 are rows 4 to 7. The tests below convert back with row - 3.
        for (uint64_t e = 0; e < 5; ++e) {
            const uint64_t row = 3 + e;
            pvar_write_u32(level.table, 1, flyer_pvar::kEffectRows + 4 * e, static_cast<uint32_t>(row));
            level.table.records[row] = MobyRecord{};
            level.table.records[row].state = 1;
            level.table.records[row].pvars.assign(144, 0);
        }
        // The same place as the flyer, so the first tick sees the hero within 20 units and leaves
        // the size at its full value.
        level.view_position = {fkt_f(140), fkt_f(100), fkt_f(20), fkt_f(1)};
    }
    MobyRecord& m(uint64_t s) { return level.table.records[s]; }
    // The frame number goes up by one with each call, so two rigs ticked equally often are also on
    // the same frame.
    void tick() {
        ServicesContext ctx = level.context(frame++);
        destructible_flyer_update(ctx, 1);
    }
    // Writes the damage record first and then points the flyer's damage_slot at it. The record's
    // target is by default 1, the flyer's own slot; at() throws for an entry outside the damage
    // table.
    void hit(uint8_t entry, int32_t kind, uint64_t source_kind, uint64_t target = 1) {
        DamageRecord& r = level.game.damage_table.records.at(entry);
        r.target = target;
        r.hit_kind = kind;
        r.source_kind = source_kind;
        m(1).damage_slot = entry;
    }
};

// One rig runs through the whole test. Size and speed are worked out from the stored base values
// each time, not from the last result.
TEST(DestructibleFlyer, GrowsNearTheHeroAndFadesWithHeight) {
    DestructibleRig rig;
    rig.tick();
    EXPECT_EQ(rig.m(1).state, 1);
    // The base values are taken from the record and the block on the first tick; later ticks
    // overwrite scale and kSpeed, so these copies are what keeps the original 2.0 and 0.6.
    EXPECT_EQ(pvar_read_word(rig.level.table, 1, fkt_dpv::kBaseScale).to_host(), 2.0f);
    EXPECT_EQ(pvar_read_word(rig.level.table, 1, fkt_dpv::kBaseSpeed).to_host(), 0.6f);
    EXPECT_EQ(rig.m(1).scale.to_host(), 2.0f) << "the hero beside it: full size";
    EXPECT_EQ(at(rig.m(1).pvars, fkt_dpv::kAliveByte), 1);
    EXPECT_EQ(at(rig.m(1).pvars, fkt_dpv::kAliveValue), 100);
    EXPECT_EQ(rig.m(1).flags & 0x1000, 0x1000);
    EXPECT_EQ(rig.m(1).alpha, 128);
    // The hero 110 units off: three quarters of size and speed.
    rig.level.view_position = {fkt_f(140), fkt_f(100), fkt_f(130), fkt_f(1)};
    rig.tick();
    EXPECT_NEAR(rig.m(1).scale.to_host(), 1.5f, 1e-5f);
    EXPECT_NEAR(pvar_read_word(rig.level.table, 1, flyer_pvar::kSpeed).to_host(), 0.45f, 1e-5f);
    // A hero position at infinity counts as the largest float: half size.
    rig.level.view_position = {fkt_f(INFINITY), fkt_f(100), fkt_f(20), fkt_f(1)};
    rig.tick();
    // Half of the base 2.0. Had the factor been applied to the previous 1.5, this would be 0.75.
    EXPECT_EQ(rig.m(1).scale.to_host(), 1.0f);
    // Raised to 150: half opacity.
    rig.level.game.path_table[0] = {};
    // Six points on a level line, so the height is 150 wherever on the path the flyer is placed:
    // 128 - 25 * 2.56 = 64.
    for (int i = 0; i < 6; ++i)
        rig.level.game.path_table[0].push_back({fkt_f(10.0f * i), fkt_f(0), fkt_f(150), fkt_f(0)});
    // Back to state 0, so that the flyer initialises again and is placed on the replaced path.
    rig.m(1).state = 0;
    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.m(1).alpha, 64);
    // Too short a block: nothing at all.
    DestructibleRig short_block;
    short_block.m(1).pvars.resize(fkt_dpv::kBlock - 1);
    short_block.tick();
    // State 0 is kept, which shows that the size is checked before initialisation begins.
    EXPECT_EQ(short_block.m(1).state, 0);
}

TEST(DestructibleFlyer, HitsThatCountAndHitsThatDoNot) {
    struct Case {
        const char* name;
        int32_t kind;
        uint64_t source_kind;
        uint64_t target;
        bool destroyed;
    };
    // Rows two to four differ from the first in one field each, so each checks a single condition.
    // Bit 7 is counted within the upper half of hit_kind: 0x0083 has it and 0x0003 has not.
    const Case cases[] = {
        {"a counting hit", 0x00830000, 1, 1, true},
        {"bit 7 clear: nothing counts", 0x00030000, 1, 1, false},
        {"a counting hit of kind 2", 0x00830000, 2, 1, false},
        {"a record of another moby", 0x00830000, 1, 2, false},
    };
    for (const Case& c : cases) {
        // A new rig for each case, because a raised story flag or a removed flyer would carry over
        // into the next one.
        DestructibleRig rig;
        // Initialisation comes first: the hit is meant to meet a flyer already in state 1.
        rig.tick();
        rig.hit(9, c.kind, c.source_kind, c.target);
        // Byte 12 is the fourth lane of a 16-byte vector. Both lanes are set just before the tick
        // that bursts the flyer, since following the path may write these vectors.
        pvar_write_f32(rig.level.table, 1, flyer_pvar::kLookAhead + 12, fkt_f(7.0f));
        pvar_write_f32(rig.level.table, 1, flyer_pvar::kCurrent + 12, fkt_f(2.5f));
        rig.tick();
        // The slot goes back to 255 whether or not the hit counted; otherwise the same damage
        // record would be looked at again on the next tick.
        EXPECT_EQ(rig.m(1).damage_slot, 255) << c.name << ": the slot is freed";
        const bool gone = rig.m(1).state != 1;
        EXPECT_EQ(gone, c.destroyed) << c.name;
        // The flag list may still be empty when nothing was raised, so its size is tested before
        // word 0 is read.
        const bool flag = !rig.level.game.story_flags.empty() && (rig.level.game.story_flags[0] & 1) != 0;
        EXPECT_EQ(flag, c.destroyed) << c.name;
        if (c.destroyed) {
            // The glow drifts with the flyer's last step, all four lanes.
            bool glow = false;
            // The rig's own mobys end at row 7, so a glow spawned by the burst is looked for from
            // row 8. The block must hold 16 bytes before its word at byte 12 can be read.
            for (uint64_t row = 8; row < rig.level.table.size(); ++row) {
                const MobyRecord& g = rig.m(row);
                if (g.class_id != 1510 || g.pvars.size() < 16) continue;
                glow = true;
                EXPECT_EQ(pvar_read_word(rig.level.table, row, 12).to_host(), rig.glow_w) << c.name;
            }
            EXPECT_TRUE(glow) << c.name;
            EXPECT_EQ(rig.m(3).state, 1) << "slot 0's effect moby stays";
            for (uint64_t row = 4; row <= 7; ++row) EXPECT_NE(rig.m(row).state, 1) << "slot " << row - 3 << " removed";
        }
    }
    // The burst is the plain one, its shells in their own colours: the
    // same shells as the explosion alone at the flyer's place.
    {
        // Both rigs are ticked once and so enter frame 2 in the same condition. One then takes the
        // hit, while the other calls the explosion directly with the flyer's slot and position.
        DestructibleRig burst, alone;
        for (DestructibleRig* r : {&burst, &alone}) r->tick();
        burst.hit(9, 0x00830000, 1);
        burst.tick();
        ServicesContext ctx = alone.level.context(alone.frame++);
        explode_at(ctx, kFlyerExplosion, 1, alone.m(1).position, 0);
        // Collects whole records in table order, so the comparison covers their slots' order as
        // well as their fields. States of 128 and up are left out; removed mobys have theirs in
        // that range.
        const auto shells = [](const DestructibleRig& r) {
            std::vector<MobyRecord> out;
            for (const MobyRecord& m : r.level.table.records)
                if (m.class_id == kBlastShellClass && m.state < 128) out.push_back(m);
            return out;
        };
        // Two empty lists would compare equal, so the reference explosion has to have made shells.
        ASSERT_FALSE(shells(alone).empty());
        EXPECT_EQ(shells(burst), shells(alone));
    }
    // Effect rows outside the table are skipped: the flyer still goes.
    {
        DestructibleRig edge;
        edge.tick();
        // Slot 1 gets the first row past the end of the table and slot 2 gets 0xffffffff. Slots 3
        // and 4 keep rows 6 and 7, which shows that the removal goes on after a bad row.
        pvar_write_u32(edge.level.table, 1, flyer_pvar::kEffectRows + 4, static_cast<uint32_t>(edge.level.table.size()));
        pvar_write_u32(edge.level.table, 1, flyer_pvar::kEffectRows + 8, static_cast<uint32_t>(-1));
        edge.hit(9, 0x00830000, 1);
        edge.tick();
        EXPECT_GE(edge.m(1).state, 253) << "removed";
        EXPECT_EQ(edge.m(4).state, 1) << "slot 1's row is outside: its old moby stays";
        EXPECT_EQ(edge.m(5).state, 1) << "slot 2 has none";
        EXPECT_NE(edge.m(6).state, 1) << "slot 3's moby goes";
    }
    // The burst's record, word by word as the class gives it.
    const ExplosionRecord burst{0.0f, 0.0f, 4.0f, 2.0f, 100000.0f, 3.0f, 15.0f, 20, 3, 4, 1, 1, 1};
    EXPECT_EQ(kFlyerExplosion, burst);
    DestructibleRig outside;
    outside.tick();
    // An index past the damage table must be rejected before it is used to read a record; the
    // flyer then stays in state 1 and the slot is set to 255.
    outside.m(1).damage_slot = 200;
    outside.tick();
    EXPECT_EQ(outside.m(1).damage_slot, 255) << "a slot outside the table is released";
    EXPECT_EQ(outside.m(1).state, 1);
}

// ---- The scene trigger -------------------------------------------------------------

class FlyerRecordingBigHead final : public SceneBigHead {
public:
    // Keeps the class list of each call, while joint and scale hold the last call's values. Their
    // starting values, 99 and 0, differ from the expected 0 and 2.1, so a call that never came
    // cannot pass.
    std::vector<std::vector<uint16_t>> calls;
    uint32_t joint = 99;
    float scale = 0;
    void manip(ServicesContext&, std::span<const uint16_t> classes, uint32_t j, float s) override {
        // The span merely refers to the caller's storage, so the classes are copied to be still
        // valid when the test reads them.
        calls.emplace_back(classes.begin(), classes.end());
        joint = j;
        scale = s;
    }
};

// The trigger sits in slot 1 of a level with three cuboids: 0 at the origin is the trigger volume,
// 1 at (50, 60, 70) the camera and 2 at (5, 6, 7) the hero's placement. A test passes other
// indices to take one of them away.
struct FlyerTriggerRig {
    test::MobyRunLevel level = test::MobyRunLevel::plain(2, 2);
    FlyerRecordingBigHead heads;
    uint64_t frame = 1;
    FlyerTriggerRig(int32_t length = 3, int32_t camera = 1, int32_t placement = 2) {
        auto shapes = std::make_shared<formats::LevelShapes>();
        shapes->cuboids = {test::cuboid_at(0, 0, 0), test::cuboid_at(50, 60, 70), test::cuboid_at(5, 6, 7)};
        test::put_shape_float(shapes->cuboids[1], 120, 0.75f);  // the camera cuboid's yaw
        // The level's record is copied, given the cuboids and put back, because it is held by
        // shared pointer and a change in place would reach its other holders.
        auto record = std::make_shared<SharedLevelRecord>(*level.game.shared_level_record);
        record->shapes = shapes;
        level.game.shared_level_record = record;
        MobyRecord& m = level.table.records[1];
        m = MobyRecord{};
        m.state = 0;
        m.class_id = 900;
        // The destroyed and respawn cases at the end use this spawn id, 12, as their key.
        m.spawn_id = 12;
        m.pvars.assign(fkt_spv::kBlock, 0);
        i32(fkt_spv::kTriggerCuboid, 0);
        i32(fkt_spv::kCameraCuboid, camera);
        i32(fkt_spv::kPlacementCuboid, placement);
        i32(fkt_spv::kLength, length);
        level.view_position = {fkt_f(40), fkt_f(0), fkt_f(0), fkt_f(1)};  // outside the trigger
    }
    // The bits are kept as they are, so an index of -1 is stored as 0xffffffff and ri32 reads it
    // back as -1.
    void i32(uint64_t o, int32_t v) { pvar_write_u32(level.table, 1, o, std::bit_cast<uint32_t>(v)); }
    int32_t ri32(uint64_t o) { return std::bit_cast<int32_t>(pvar_read_u32(level.table, 1, o)); }
    MobyRecord& m() { return level.table.records[1]; }
    void tick() {
        ServicesContext ctx = level.context(frame++);
        flyer_scene_trigger_update(ctx, 1, heads);
    }
    // Moves the view position, which is what the trigger tests against its cuboid; the hero's own
    // position is a separate field that one case below sets by itself.
    void hero_inside() { level.view_position = {fkt_f(0.5f), fkt_f(0.5f), fkt_f(0), fkt_f(1)}; }
    std::vector<uint16_t> kinds() const {
        std::vector<uint16_t> out;
        for (const SceneRequest& r : level.game.scene_requests) out.push_back(r.code);
        return out;
    }
};

TEST(FlyerSceneTrigger, InitialisationAndItsRemoval) {
    FlyerTriggerRig none(3, -1);
    none.tick();
    // Two checks are needed: not 0 means that the update acted at all, and not 1 that it did not
    // arm.
    EXPECT_NE(none.m().state, 0) << "removed without a camera cuboid";
    EXPECT_NE(none.m().state, 1);
    FlyerTriggerRig rig(40);
    // The length is multiplied by the frame time factor on initialisation: 40 * 1.2 = 48. A second
    // tick that scaled again would give 57.
    rig.level.game.frame_time_factor = fkt_f(1.2f);
    rig.tick();
    EXPECT_EQ(rig.m().state, 1);
    EXPECT_EQ(rig.ri32(fkt_spv::kLength), 48) << "the length scaled once";
    EXPECT_EQ(rig.m().activation_distance, 255);
    EXPECT_EQ(rig.m().spawn_mark, 255);
    rig.tick();
    EXPECT_EQ(rig.ri32(fkt_spv::kLength), 48);
    // The head change is asked for on both ticks, the initialising one included.
    ASSERT_EQ(rig.heads.calls.size(), 2u);
    EXPECT_EQ(rig.heads.calls[0], (std::vector<uint16_t>{920, 447}));
    EXPECT_EQ(rig.heads.joint, 0u);
    EXPECT_EQ(rig.heads.scale, 2.1f);
    FlyerTriggerRig short_block;
    // One byte short, and the update returns before both the head call and the initialisation.
    short_block.m().pvars.resize(fkt_spv::kBlock - 1);
    short_block.tick();
    EXPECT_EQ(short_block.m().state, 0);
    EXPECT_TRUE(short_block.heads.calls.empty());
}

// Follows the states round: 0 initialises to 1 (armed), firing gives 2 (running), the closing tick
// 3 (spent), and the group's signal brings it back to 1.
TEST(FlyerSceneTrigger, FiresOnTheHeroRunsTheSceneAndCloses) {
    FlyerTriggerRig rig(3);
    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.m().state, 1) << "the hero is outside";
    EXPECT_TRUE(rig.level.game.scene_requests.empty());
    // Junk goes into the fourth words after initialisation, so the zeros found later can only have
    // been written by the firing tick.
    for (uint64_t o : {fkt_spv::kCameraPoint + 12, fkt_spv::kCameraAngles + 12})
        pvar_write_u32(rig.level.table, 1, o, 0xabababab);
    rig.hero_inside();
    rig.tick();
    EXPECT_EQ(rig.m().state, 2);
    EXPECT_EQ(rig.m().scene_state, 1);
    EXPECT_EQ(rig.level.game.scene_flag, 1);
    // The order matters: the hero is placed before the camera points are asked for, and the next
    // lines read the points from index 1.
    EXPECT_EQ(rig.kinds(), (std::vector<uint16_t>{scene_kind::kPlacement, scene_kind::kPoints}));
    const auto& points = std::get<ScenePoints>(rig.level.game.scene_requests[1].body);
    EXPECT_EQ(points.sub_kind, 0);
    EXPECT_EQ(points.point[0].to_host(), 50.0f);
    EXPECT_EQ(points.second[2].to_host(), 0.75f);
    EXPECT_EQ(pvar_read_word(rig.level.table, 1, fkt_spv::kCameraPoint + 4).to_host(), 60.0f);
    EXPECT_EQ(pvar_read_word(rig.level.table, 1, fkt_spv::kCameraAngles + 8).to_host(), 0.75f);
    EXPECT_EQ(pvar_read_u32(rig.level.table, 1, fkt_spv::kCameraPoint + 12), 0u) << "w 0";
    EXPECT_EQ(pvar_read_u32(rig.level.table, 1, fkt_spv::kCameraAngles + 12), 0u) << "w 0";
    const HeroSnapshot& placed = rig.level.game.hero_snapshot_cache->second;
    // The x of cuboid 2; the hero himself stands at 0.5.
    EXPECT_EQ(placed.pose_position[0].to_host(), 5.0f) << "placed at the placement cuboid";
    EXPECT_EQ(placed.overrides[0].kind, 1);
    EXPECT_EQ(placed.overrides[0].word_arg, 114u);
    // Length 3: two ticks of the running scene, then it closes.
    rig.level.game.scene_requests.clear();
    // The count goes 3, 2, 1 over these two ticks, each giving one records request; the third
    // running tick reaches 0 and closes.
    rig.tick();
    rig.tick();
    EXPECT_EQ(rig.kinds(), (std::vector<uint16_t>{scene_kind::kRecords, scene_kind::kRecords}));
    const auto& pair = std::get<SceneRecordPair>(rig.level.game.scene_requests[0].body);
    // A record is raw bytes: one integer word followed by three floats. memcpy reads it without
    // depending on the alignment or the type of the byte array.
    uint32_t words[2][4];
    std::memcpy(words[0], pair.records[0].data(), 16);
    std::memcpy(words[1], pair.records[1].data(), 16);
    EXPECT_EQ(words[0][0], 1u);
    EXPECT_EQ(std::bit_cast<float>(words[0][1]), 50.0f) << "the camera point";
    EXPECT_EQ(std::bit_cast<float>(words[0][3]), 70.0f);
    EXPECT_EQ(words[1][0], 1u);
    EXPECT_EQ(std::bit_cast<float>(words[1][3]), 0.75f) << "the camera angles";
    EXPECT_EQ(rig.m().state, 2);
    // Set just before the closing tick, because the override asked for depends on the hero's body
    // at that moment.
    rig.level.hero.active_body = 2;
    rig.tick();
    EXPECT_EQ(rig.m().state, 3);
    EXPECT_EQ(rig.m().scene_state, 0);
    EXPECT_EQ(rig.level.game.scene_flag, 0);
    EXPECT_EQ(rig.ri32(fkt_spv::kLength), 0);
    ASSERT_EQ(rig.kinds().back(), scene_kind::kLevel);
    EXPECT_EQ(rig.level.game.scene_requests.back().word, 0u);
    // The closing request names the level being played; its word is 0 because the camera came from
    // a cuboid.
    EXPECT_EQ(rig.level.game.scene_requests.back().argument, rig.level.game.current_level);
    const HeroSnapshot& closed = rig.level.game.hero_snapshot_cache->second;
    bool found = false;
    // The overrides are searched, as the place at which this one is stored is not part of what is
    // tested.
    for (const HeroOverride& o : closed.overrides)
        if (o.kind == 0 && o.byte_arg == 1 && o.word_arg == 90) found = true;
    EXPECT_TRUE(found) << "body 2 asks for value 90";
    // Spent: it waits for its group's signal, then fires without the hero.
    rig.level.view_position = {fkt_f(40), fkt_f(0), fkt_f(0), fkt_f(1)};
    rig.tick();
    EXPECT_EQ(rig.m().state, 3);
    // The first tick after the signal merely arms the trigger again; scene_state is still 1, and
    // the tick after that fires.
    rig.m().scene_state = 1;
    rig.tick();
    EXPECT_EQ(rig.m().state, 1);
    rig.tick();
    EXPECT_EQ(rig.m().state, 2) << "the signal fires it";
}

TEST(FlyerSceneTrigger, ShortScenesClearedSignalsAndMissingCuboids) {
    // A length of 1 reaches 0 on the first running tick, and a length of 0 must not count on below
    // zero; neither sends a records request.
    for (int32_t length : {0, 1}) {
        FlyerTriggerRig rig(length);
        rig.tick();
        rig.hero_inside();
        rig.tick();
        rig.level.game.scene_requests.clear();
        rig.tick();
        EXPECT_EQ(rig.m().state, 3) << "length " << length << " closes on the first tick";
        EXPECT_EQ(rig.kinds(), (std::vector<uint16_t>{scene_kind::kLevel}));
    }
    // The signal cleared during the count: it closes and keeps the count.
    FlyerTriggerRig cleared(10);
    cleared.tick();
    cleared.hero_inside();
    cleared.tick();
    // Clearing scene_state ends the scene early. The tick still counts 10 down to 9, and that 9
    // stays, where a scene run to its end leaves 0.
    cleared.m().scene_state = 0;
    cleared.tick();
    EXPECT_EQ(cleared.m().state, 3);
    EXPECT_EQ(cleared.ri32(fkt_spv::kLength), 9);
    // No camera cuboid: the hero is placed (at his own position without a
    // placement cuboid) every tick and the trigger stays armed.
    FlyerTriggerRig no_camera(3, 7, 9);
    no_camera.tick();
    no_camera.hero_inside();
    // Unlike the view position, which has z 0, this has z 3, so the last check tells which of the
    // two is used for the placement.
    no_camera.level.hero.position = {fkt_f(1), fkt_f(2), fkt_f(3), fkt_f(1)};
    no_camera.tick();
    no_camera.tick();
    EXPECT_EQ(no_camera.m().state, 1);
    EXPECT_EQ(no_camera.kinds(), (std::vector<uint16_t>{scene_kind::kPlacement, scene_kind::kPlacement}));
    EXPECT_EQ(no_camera.level.game.hero_snapshot_cache->second.pose_position[2].to_host(), 3.0f);
    // A level without shapes has none of the three cuboids: the trigger
    // stays armed, and its group's signal places the hero where he stands.
    FlyerTriggerRig shapeless;
    shapeless.tick();
    // Taken away after the initialising tick. With no trigger cuboid the hero cannot be inside it,
    // so standing at the same place no longer fires.
    shapeless.level.game.shared_level_record = nullptr;
    shapeless.hero_inside();
    shapeless.tick();
    EXPECT_EQ(shapeless.m().state, 1);
    EXPECT_TRUE(shapeless.kinds().empty());
    shapeless.m().scene_state = 1;
    shapeless.tick();
    EXPECT_EQ(shapeless.m().state, 1);
    EXPECT_EQ(shapeless.kinds(), (std::vector<uint16_t>{scene_kind::kPlacement}));
    // A destroyed spawn id keeps it from firing.
    FlyerTriggerRig destroyed;
    destroyed.tick();
    // The key is the pair of level and spawn id, here the current level and 12.
    destroyed.level.game.destroyed_ids.insert({static_cast<int32_t>(destroyed.level.game.current_level), 12});
    destroyed.hero_inside();
    destroyed.tick();
    EXPECT_EQ(destroyed.m().state, 1);
    // So does a respawn of its spawn id still waiting; one that is due does not.
    for (const auto& [waiting, fires] : {std::pair{uint8_t{0}, true}, std::pair{uint8_t{1}, false}}) {
        // With word 0 the trigger leaves state 1; with word 1 it is held there although the hero
        // is inside.
        FlyerTriggerRig pending;
        pending.tick();
        pending.level.game.pending_respawn_ids[12] = waiting;
        pending.hero_inside();
        pending.tick();
        EXPECT_EQ(pending.m().state != 1, fires) << "respawn word " << int(waiting);
    }
    // Camera mode 2: the camera follows the hero with the argument.
    FlyerTriggerRig follow;
    // The block holds 1 where the request carries sub-kind 2. The argument 77 becomes the
    // request's word, and the point starts from the hero's x of 0.5, not from the camera cuboid's
    // 50.
    follow.i32(fkt_spv::kCameraMode, 1);
    follow.i32(fkt_spv::kCameraArgument, 77);
    follow.tick();
    follow.hero_inside();
    follow.tick();
    const auto& p = std::get<ScenePoints>(follow.level.game.scene_requests.back().body);
    EXPECT_EQ(p.sub_kind, 2);
    EXPECT_EQ(p.word, 77u);
    EXPECT_EQ(p.point[0].to_host(), 0.5f);
    follow.level.game.scene_requests.clear();
    // Three ticks use up the length of 3, and the last of them closes.
    follow.tick();
    follow.tick();
    follow.tick();
    ASSERT_EQ(follow.kinds().back(), scene_kind::kLevel);
    EXPECT_EQ(follow.level.game.scene_requests.back().word, 2u) << "a camera from the hero closes with 2";
}

TEST(FlyerSceneTrigger, TheDispatcherRunsBothKindsAndTheFlyerUnit) {
    using Update = void (*)(ServicesContext&, uint64_t);
    const DispatchTable& table = default_dispatch_table();
    EXPECT_EQ(table.kinds[3], static_cast<Update>(&destructible_flyer_update));
    // The cast picks the form with two parameters that the table can hold; the rig above calls the
    // one that also takes the head changer.
    EXPECT_EQ(table.kinds[45], static_cast<Update>(&flyer_scene_trigger_update));
    // The level unit "U124 845" is the path follower itself.
    size_t row = 0;
    while (row < kUnitRows.size() && kUnitRows[row].name != "U124 845") ++row;
    ASSERT_EQ(row, 295u);
    EXPECT_EQ(unit_routines()[row], &flyer_group_update);
}

}  // namespace
}  // namespace qz::game
