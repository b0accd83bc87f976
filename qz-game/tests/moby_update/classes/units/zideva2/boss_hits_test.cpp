// The level-18 boss's fall watch, hit step and camera step: the stage
// floors, the distance code and the camera targets as numbers; hits from
// each kind of source down to the floor, the stage laid out or the final
// part begun, the fight reset, the children kept, the countdown watched;
// the camera pair eased and reported, the code-18 camera switched to, the
// health shown and withdrawn; and a headless fight, pinned.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "qz-game/src/cameras/camera_commands.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/dadurude_rerer_shared.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"
#include "qz-game/src/moby_update/classes/units/zideva2/boss.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/tick_state_services.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/zideva2_arena.hpp"

namespace qz::game {
namespace {

namespace vbh = vuduza_boss_hit_pvar;
using test::kZideva2BossRow;
using test::kZideva2ChildARow;
using test::kZideva2ChildBRow;

// Rows beyond the boss arena's: a hit source, the countdown moby, four
// rail sections, a class-587 pad and three pylons (group 5); free slots
// from row 24.
constexpr uint64_t kVbhSourceRow = 13, kVbhCountdownRow = 14, kVbhFirstRail = 15, kVbhPadRow = 19,
                   kVbhFirstPylon = 20, kVbhFirstFree = 24;
// The rig sizes the group table to six so that this index exists. The damage entry below has the
// same value by coincidence; the two index different tables.
constexpr int32_t kVbhPylonGroup = 5;
constexpr uint8_t kVbhEntry = 5;
// The default flag word that makes a damage record count as a hit. The cases further down show
// that 0x80000 alone does not count, while 0x200000 does.
constexpr uint32_t kVbhHit = 0x10000;

// The floors are written out as literals rather than computed, so the comparison does not share
// the arithmetic of the function it checks. The odd last digits, such as 200.00002, are the
// single-precision results and are compared exactly. Stage 5 takes the default, 0; the tests pass
// nothing outside 0 to 5.
float vbh_floor_of(int32_t stage) {
    switch (stage) {
        case 0: return 250.0f;
        case 1: return 200.00002f;
        case 2: return 150.0f;
        case 3: return 100.00001f;
        case 4: return 50.000004f;
        default: return 0.0f;
    }
}

// The boss begins in state 12 at stage 0 with 350 health, which the tests rely on when they do not
// set these themselves. State lives in the arena and each step builds a new services context over
// it, so one rig can run several steps in a row; cases that must not affect each other take a new
// rig.
struct VbhRig {
    test::Zideva2Arena arena{kVbhFirstFree, 6};

    VbhRig() {
        MobyArray& t = arena.level.table;
        // A living hero is a precondition of most tests: with health 0 the hit step neither
        // restarts the fight nor moves on to the next stage.
        arena.level.hero.health = 8;
        // Weight class 0: a hit deals its strength.
        pvar_write_u8(t, kZideva2BossRow, vbh::kHitBlock + 8, 0);
        // Zero would be a real value for these three: row 0 can hold the countdown moby, slot 0 is
        // a camera slot and region 0 is a region. They are therefore set to -1, meaning none, and
        // a test that needs one sets it.
        set_i(vbh::kCountdownIndex, -1);
        set_i(vbh::kCameraSlot, -1);
        set_i(vbh::kTargetRegion, -1);
        // Rail references hold plain row numbers, so a negative value is what marks an empty one.
        for (uint64_t k = 0; k < 8; ++k) set_i(vbh::kRailRefs + 4 * k, -1);
        // Class 99 gets no special treatment in the hit rules, so a hit from this row deals its
        // plain strength until a test changes the class.
        MobyRecord& src = t.records[kVbhSourceRow];
        src.state = 1;
        src.class_id = 99;
        MobyRecord& c = t.records[kVbhCountdownRow];
        c.class_id = kVuduzaCountdownPadClass;
        c.state = 1;
        // The block is given its full size because the hit step ignores a countdown moby whose
        // block is too short, as the countdown cases show with 112 bytes.
        c.pvars.assign(vuduza_countdown_pad_pvar::kBlock, 0);
        for (uint64_t i = 0; i < 4; ++i) {
            MobyRecord& r = t.records[kVbhFirstRail + i];
            r.class_id = kGrindPathClass;
            // State 2 differs from the state 1 that a fight reset gives the rails, so a rail the
            // reset has missed can be told apart.
            r.state = 2;
            r.pvars.assign(grind_path_pvar::kBlock, 0);
        }
        t.records[kVbhPadRow].class_id = 587;
        t.records[kVbhPadRow].state = 1;
        arena.level.game.groups.groups.resize(6);
        // Placed so that one pylon clearly wins the bearing test. From the base point (110, 100)
        // the hero at (100, 130) lies at about 108 degrees. The pylons lie at about 63, 180 and
        // -18 degrees, so they differ from him by about 45, 72 and 127. The third one, row 22, is
        // the expected choice and its reference reads 23.
        const float pylons[3][2] = {{120, 120}, {80, 100}, {140, 90}};
        std::vector<uint16_t> rows;
        for (uint64_t i = 0; i < 3; ++i) {
            MobyRecord& p = t.records[kVbhFirstPylon + i];
            p.class_id = kVuduzaPylonClass;
            p.state = 1;
            p.group = kVbhPylonGroup;
            p.position = {Ps2Float::from_host(pylons[i][0]), Ps2Float::from_host(pylons[i][1]),
                          Ps2Float::from_host(20.0f), Ps2Float::from_host(1.0f)};
            rows.push_back(static_cast<uint16_t>(kVbhFirstPylon + i));
        }
        // The group's list must name the same rows whose group field was set above, since the boss
        // is given just the group number on the next line.
        arena.level.game.groups.groups[kVbhPylonGroup] = rows;
        set_i(vbh::kPylonGroup, kVbhPylonGroup);
        // Fifteen sequences of 48 frames, for the animations the hits start.
        std::vector<int16_t> frames;
        for (int16_t k = 0; k < 48; ++k) frames.push_back(static_cast<int16_t>(16 * k));
        const test::SequenceShape seq{{0.0f, 0.0f, 0.0f, 1024.0f}, 255, {}, frames, 1.0f};
        // Indices 0 to 14 exist this way; 14, the flinch, is the highest sequence the tests expect
        // to be started.
        arena.level.classes->data[1422] = test::encoded_class(std::vector<std::optional<test::SequenceShape>>(15, seq));
    }
    MobyArray& t() { return arena.level.table; }
    MobyRecord& m(uint64_t row = kZideva2BossRow) { return arena.m(row); }
    GameState& game() { return arena.level.game; }
    HeroRecord& hero() { return arena.level.hero; }
    // Rows are named in two ways in the boss's pvars. The pylon, child, carrier, aura and hero
    // contact references hold the row plus one, while the countdown index and the rail references
    // hold the row itself. An expectation that mixes the two is off by one.
    uint32_t u32(uint64_t at) { return pvar_read_u32(t(), kZideva2BossRow, at); }
    int32_t i32(uint64_t at) { return static_cast<int32_t>(u32(at)); }
    float f32(uint64_t at) { return pvar_read_word(t(), kZideva2BossRow, at).to_host(); }
    // The flash record's colour byte, set by a damaging hit.
    uint8_t flash_colour() { return m().pvars.at(vbh::kTimers + 7); }
    // The cast stores a negative number as its two's complement word, so -1 goes in as 0xffffffff
    // and reads back as -1 through i32.
    void set_i(uint64_t at, int32_t v) { pvar_write_u32(t(), kZideva2BossRow, at, static_cast<uint32_t>(v)); }
    void set_f(uint64_t at, float v) { pvar_write_f32(t(), kZideva2BossRow, at, Ps2Float::from_host(v)); }
    // A hit of the strength on the boss in entry 5, the hit block's cooldown cleared.
    DamageRecord& hit(float strength, uint64_t source_kind = 0, uint32_t flags = kVbhHit) {
        DamageRecord& r = game().damage_table.records[kVbhEntry];
        // Clears what an earlier hit in the same rig left in the entry, so that fields not set
        // below are at their defaults.
        r = DamageRecord{};
        r.source_kind = source_kind;
        r.source = kVbhSourceRow;
        r.target = kZideva2BossRow;
        r.hit_kind = static_cast<int32_t>(flags);
        r.strength = Ps2Float::from_host(strength);
        // The boss finds its hit through this slot number, and the hit step puts it back to 255.
        // It has to be set again for each hit, which is why a test calls this before each step
        // that should hurt.
        m().damage_slot = kVbhEntry;
        pvar_write_u16(t(), kZideva2BossRow, vbh::kHitBlock + 28, 0);
        // The reference lets a test alter the record after it is filled and before the step reads
        // it, for example to name another target.
        return r;
    }
    void hit_step() {
        ServicesContext ctx = arena.context();
        vuduza_boss_hit_step(ctx, kZideva2BossRow);
    }
    void fall_watch() {
        ServicesContext ctx = arena.context();
        vuduza_boss_fall_watch(ctx, kZideva2BossRow);
    }
    void camera_step() {
        ServicesContext ctx = arena.context();
        vuduza_boss_camera_step(ctx, kZideva2BossRow);
    }
    void codes(std::vector<uint8_t> list) { game().unit_maps.lists[kLevelCameraKinds] = {std::move(list)}; }
    // Gives the codes in the order the requests were made, so a test can check the sequence as
    // well as the set.
    std::vector<uint16_t> scene_codes() {
        std::vector<uint16_t> out;
        for (const SceneRequest& s : game().scene_requests) out.push_back(s.code);
        return out;
    }
};

// ---- Numbers --------------------------------------------------------------------------

TEST(VuduzaBossHits, HealthFloorOfEachStageInSinglePrecision) {
    for (int32_t s = 0; s <= 5; ++s) EXPECT_EQ(vuduza_boss_health_floor(s), vbh_floor_of(s)) << s;
    // The function does not hold the stage to its range: one past the end gives a negative floor
    // and one before the start continues the steps of 50 upward.
    EXPECT_EQ(vuduza_boss_health_floor(6), -50.000004f);
    EXPECT_EQ(vuduza_boss_health_floor(-1), 300.0f);
}

// Read the rule as half of eight times the distance, then less one. At 10 that is 80, 40, 39. At
// 0.25 it is 2, 1, 0, and anything nearer would fall below zero and is held at 0. At 63.9 the
// result is cut to 254, at 64 it is exactly 255, and from there on it stays. Not-a-number gives 0.
TEST(VuduzaBossHits, DistanceCodeIsHalfOfEightTimesTheDistanceLessOneHeldToAByte) {
    struct Case {
        float d;
        uint8_t code;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {{0.0f, 0},    {0.24f, 0},  {0.25f, 0},   {0.5f, 1},   {10.0f, 39},
                          {63.9f, 254}, {64.0f, 255}, {64.5f, 255}, {1e9f, 255}, {inf, 255},
                          {std::nanf(""), 0}};
    for (const Case& c : cases) EXPECT_EQ(vuduza_boss_distance_code(c.d), c.code) << c.d;
}

TEST(VuduzaBossHits, CameraTargetsByTheHerosDistance) {
    struct Case {
        float d;
        float first, second;
    };
    // The pair is (16, 5) up to a distance of 6 and (9, 3) from 16 on, with a straight line
    // between. At 11, halfway, both values are the means: 12.5 and 4. Not-a-number falls to the
    // near pair.
    const Case cases[] = {{0.0f, 16.0f, 5.0f},  {6.0f, 16.0f, 5.0f},  {11.0f, 12.5f, 4.0f},
                          {16.0f, 9.0f, 3.0f}, {20.0f, 9.0f, 3.0f}, {std::nanf(""), 16.0f, 5.0f}};
    for (const Case& c : cases) {
        const std::array<float, 2> t = vuduza_boss_camera_targets(c.d);
        EXPECT_FLOAT_EQ(t[0], c.first) << c.d;
        EXPECT_FLOAT_EQ(t[1], c.second) << c.d;
    }
}

// ---- Hits ------------------------------------------------------------------------------

TEST(VuduzaBossHits, AHitStopsAtTheFloorAndTheNextOneEndsTheStage) {
    VbhRig r;
    // 260 less 10 lands exactly on the stage 0 floor of 250. Reaching the floor is not crossing
    // it, so this first hit leaves the stage alone.
    r.set_f(vbh::kHealth, 260.0f);
    r.hit(10.0f);
    r.hit_step();
    EXPECT_EQ(r.f32(vbh::kHealth), 250.0f);
    EXPECT_EQ(r.m().state, 12) << "at the floor the stage goes on";
    EXPECT_EQ(r.i32(vbh::kHealthInt), 250);
    EXPECT_EQ(r.m().damage_slot, 255);
    EXPECT_EQ(r.flash_colour(), 240);
    // This would take health to 249.5. It is held at 250, and the crossing is what ends the stage,
    // however small the hit.
    r.hit(0.5f);
    r.hit_step();
    EXPECT_EQ(r.f32(vbh::kHealth), 250.0f);
    EXPECT_EQ(r.m().state, 3) << "the next stage laid out";
    EXPECT_EQ(r.i32(vbh::kStage), 1);
    EXPECT_EQ(r.u32(vbh::kPathIndex), 1u);
    EXPECT_EQ(r.u32(vbh::kPathPoint), 1u);
    // The counter takes the full strength of both hits, 10 and 0.5, although health went down by
    // 10 alone.
    EXPECT_EQ(r.f32(vbh::kDamageOther), 10.5f);
}

TEST(VuduzaBossHits, SourcesAndSlotsThatDealNoDamageOrScaleIt) {
    struct Case {
        const char* name;
        uint16_t source_class;
        uint8_t source_template;
        uint64_t kind;
        uint32_t flags;
        uint8_t slot;
        uint8_t state;
        float strength;
        float taken;
    };
    // The strength of 30 is chosen so that even the tripled hit stays clear of the floor: class
    // 177 turns it into 90 and health ends at 260, above 250. Nothing is cut off, so health lost
    // and damage counted must agree in each row. States 2, 12 and 19 take damage here; 10 and 20
    // do not.
    const Case cases[] = {
        {"plain hit", 99, 0, 0, kVbhHit, kVbhEntry, 12, 30.0f, 30.0f},
        {"moby hit", 99, 0, 1, kVbhHit, kVbhEntry, 12, 30.0f, 30.0f},
        {"kind 2", 99, 0, 2, kVbhHit, kVbhEntry, 12, 30.0f, 0.0f},
        {"own lob", 564, 0, 1, kVbhHit, kVbhEntry, 12, 30.0f, 0.0f},
        {"own ring", 624, 0, 1, kVbhHit, kVbhEntry, 12, 30.0f, 0.0f},
        {"unarmed mine", 568, 0, 1, kVbhHit, kVbhEntry, 12, 30.0f, 0.0f},
        {"armed mine", 568, 1, 1, kVbhHit, kVbhEntry, 12, 30.0f, 30.0f},
        {"class 177", 177, 0, 1, kVbhHit, kVbhEntry, 12, 30.0f, 90.0f},
        // The evaluation gives a class-305 source the weight class's damage (1.0).
        {"class 305", 305, 0, 1, kVbhHit, kVbhEntry, 12, 30.0f, 0.666f},
        {"mine bit 0x200000", 99, 0, 0, 0x200000, kVbhEntry, 12, 30.0f, 30.0f},
        {"no hit bits", 99, 0, 0, 0x80000, kVbhEntry, 12, 30.0f, 0.0f},
        {"slot past the table", 99, 0, 0, kVbhHit, 200, 12, 30.0f, 0.0f},
        {"no slot", 99, 0, 0, kVbhHit, 255, 12, 30.0f, 0.0f},
        {"intro fight", 99, 0, 0, kVbhHit, kVbhEntry, 2, 30.0f, 30.0f},
        {"chase", 99, 0, 0, kVbhHit, kVbhEntry, 19, 30.0f, 30.0f},
        {"path travel", 99, 0, 0, kVbhHit, kVbhEntry, 10, 30.0f, 0.0f},
        {"drone release", 99, 0, 0, kVbhHit, kVbhEntry, 20, 30.0f, 0.0f},
    };
    for (const Case& c : cases) {
        VbhRig r;
        r.m().state = c.state;
        r.m(kVbhSourceRow).class_id = c.source_class;
        r.m(kVbhSourceRow).template_byte = c.source_template;
        r.hit(c.strength, c.kind, c.flags);
        // Set after the record is filled, because hit() writes entry 5 here itself. In the cases
        // with 200 and 255 a valid record still waits in entry 5, so an untouched health shows
        // that the slot decides.
        r.m().damage_slot = c.slot;
        r.hit_step();
        EXPECT_FLOAT_EQ(r.f32(vbh::kHealth), 350.0f - c.taken) << c.name;
        EXPECT_FLOAT_EQ(r.f32(vbh::kDamageOther), c.taken) << c.name;
        // The slot is cleared whether or not the hit counted, so a refused hit is not looked at
        // again in a later step.
        EXPECT_EQ(r.m().damage_slot, 255) << c.name;
        // The flash follows the damage that counted and not the mere presence of a record.
        EXPECT_EQ(r.flash_colour(), c.taken > 0.0f ? 240 : 0) << c.name;
    }
    // A hit naming another moby is no hit.
    VbhRig other;
    // The slot still points at a filled entry; just the target row inside it is wrong. The entry
    // is refused and the slot is cleared all the same.
    other.hit(30.0f).target = kVbhSourceRow;
    other.hit_step();
    EXPECT_EQ(other.f32(vbh::kHealth), 350.0f);
    EXPECT_EQ(other.m().damage_slot, 255);
}

TEST(VuduzaBossHits, ZeroDamageAddsNothingAndStartsNoFlash) {
    VbhRig r;
    // Health already stands on the floor, the one place where a rule of "at or below" instead of
    // "below" would end the stage without any damage.
    r.set_f(vbh::kHealth, 250.0f);
    r.hit(0.0f);
    r.hit_step();
    EXPECT_EQ(r.f32(vbh::kHealth), 250.0f);
    EXPECT_EQ(r.f32(vbh::kDamageOther), 0.0f);
    EXPECT_EQ(r.flash_colour(), 0);
    EXPECT_EQ(r.m().state, 12) << "a zero hit on the floor ends no stage";
}

TEST(VuduzaBossHits, DamageWhileGrindingIsCountedApartAlsoWhenTheFloorCutsIt) {
    for (const bool grinding : {false, true}) {
        VbhRig r;
        // A hit of 12 from 255 would reach 243 and is cut at 250, so health loses 5. The counter
        // must still get 12, which separates counting the strength from counting the health lost.
        r.set_f(vbh::kHealth, 255.0f);
        // State kind 15 is the one that sends damage to the grinding counter; 4 stands for any
        // ordinary one.
        r.hero().state_kind = grinding ? 15 : 4;
        r.hit(12.0f);
        r.hit_step();
        EXPECT_EQ(r.f32(vbh::kHealth), 250.0f);
        EXPECT_EQ(r.f32(vbh::kDamageGrinding), grinding ? 12.0f : 0.0f);
        EXPECT_EQ(r.f32(vbh::kDamageOther), grinding ? 0.0f : 12.0f);
        EXPECT_EQ(r.m().state, 3) << "crossed the floor";
    }
}

TEST(VuduzaBossHits, EachStagesFloorAndWhereItsEndLeads) {
    struct Case {
        int32_t stage;
        uint8_t state;
        int32_t stage_after;
    };
    // Stages 0 and 1 lead to state 3 and the stage number goes up at once. Stages 2, 3 and 4 lead
    // to state 21 and keep their number, so code that reads the stage after such a hit still sees
    // the one that has just ended.
    const Case cases[] = {{0, 3, 1}, {1, 3, 2}, {2, 21, 2}, {3, 21, 3}, {4, 21, 4}};
    for (const Case& c : cases) {
        VbhRig r;
        r.set_i(vbh::kStage, c.stage);
        // One above the floor with a hit of 3 crosses it by 2, whatever the stage, so each row
        // tests the end of its own stage.
        r.set_f(vbh::kHealth, vbh_floor_of(c.stage) + 1.0f);
        r.set_f(vbh::kDamageGrinding, 7.0f);
        r.m().anim.target_sequence = 3;
        r.hit(3.0f);
        r.hit_step();
        EXPECT_EQ(r.f32(vbh::kHealth), vbh_floor_of(c.stage)) << c.stage;
        EXPECT_EQ(r.m().state, c.state) << c.stage;
        EXPECT_EQ(r.i32(vbh::kStage), c.stage_after) << c.stage;
        // Entering state 21 zeroes both damage counters, including the 3 just dealt by this hit.
        // The way into state 3 keeps them, which the other branch checks with the 7 put in
        // beforehand.
        if (c.state == 21) {
            EXPECT_EQ(r.f32(vbh::kDamageOther), 0.0f);
            EXPECT_EQ(r.f32(vbh::kDamageGrinding), 0.0f);
            // Seen from the base point (110, 100), the pylon whose bearing
            // differs most from the hero's (at (100, 130)).
            EXPECT_EQ(r.u32(vbh::kPylonRef), kVbhFirstPylon + 3u) << c.stage;
            EXPECT_EQ(r.m().anim.target_sequence, 0) << c.stage;
        } else {
            EXPECT_EQ(r.f32(vbh::kDamageGrinding), 7.0f);
        }
    }
}

TEST(VuduzaBossHits, HealthZeroDefeatsTheBossWithoutEndingTheStage) {
    VbhRig r;
    // Stage 5 has the floor 0, so the same hit reaches both the floor and the end of the health.
    // Defeat must win: the state becomes 26 and the stage number stays.
    r.set_i(vbh::kStage, 5);
    r.set_f(vbh::kHealth, 4.0f);
    r.set_i(vbh::kHealthShown, 1);
    r.set_i(vbh::kTimerB, 77);
    r.m().anim.target_sequence = 3;
    r.hit(10.0f);
    r.hit_step();
    EXPECT_EQ(r.f32(vbh::kHealth), 0.0f);
    EXPECT_EQ(r.m().state, 26);
    EXPECT_EQ(r.i32(vbh::kStage), 5);
    EXPECT_EQ(r.i32(vbh::kTimerB), 0);
    // Health was marked as shown beforehand, so the defeat has something to withdraw; that
    // accounts for the single event log entry checked at the end.
    EXPECT_EQ(r.i32(vbh::kHealthShown), -1);
    EXPECT_EQ(r.i32(vbh::kLoopSound), -1);
    EXPECT_EQ(r.m().anim.target_sequence, 0);
    // Blended in over 20 frames, as a twin started so shows.
    VbhRig twin;
    twin.m().anim.target_sequence = 3;
    {
        ServicesContext ctx = twin.arena.context();
        moby_play_anim(ctx, kZideva2BossRow, 0, 0, 20);
    }
    // The whole animation record is compared, so a different blend length or start frame would
    // show even though the target sequence is the same.
    EXPECT_EQ(r.m().anim, twin.m().anim);
    ASSERT_EQ(r.game().event_log.entries.size(), 1u);
    EXPECT_EQ(r.game().event_log.entries[0].kind, 2u);
    // The second word is the boss's key, with its spawn id 40 in the upper half and 876 in the
    // lower; the health display tests further down check the same layout for other ids.
    EXPECT_EQ(r.game().event_log.entries[0].payload,
              (std::array<uint32_t, 5>{10, 40u * 65536 + 876, 16, 350, 0xffffu | 6u << 16}));
}

TEST(VuduzaBossHits, FlinchOnlyInTheIntroFightForAFlaggedCountedHit) {
    struct Case {
        uint8_t state;
        uint32_t flags;
        uint16_t source_class;
        uint8_t sequence;
    };
    // Each row after the first takes away one condition: the 0x80000 flag, the state 2, and a
    // source whose hit counts. Sequence 14 needs the three together.
    const Case cases[] = {{2, kVbhHit | 0x80000, 99, 14}, {2, kVbhHit, 99, 0},
                          {12, kVbhHit | 0x80000, 99, 0}, {2, kVbhHit | 0x80000, 564, 0}};
    for (const Case& c : cases) {
        VbhRig r;
        r.m().state = c.state;
        r.m(kVbhSourceRow).class_id = c.source_class;
        r.hit(5.0f, 1, c.flags);
        r.hit_step();
        EXPECT_EQ(r.m().anim.target_sequence, c.sequence) << int(c.state) << " " << c.flags;
    }
}

// ---- Reset ----------------------------------------------------------------------------

TEST(VuduzaBossHits, ResetWaitsForTheHeroAliveThenRestartsAtStageZero) {
    VbhRig r;
    r.set_i(vbh::kStage, 2);
    for (uint64_t k = 0; k < 4; ++k) r.set_i(vbh::kRailRefs + 4 * k, static_cast<int32_t>(kVbhFirstRail + k));
    // Row 18 stays in state 2 as a witness: a negative reference has to be skipped and not used as
    // an index.
    r.set_i(vbh::kRailRefs + 12, -3);  // the fourth names no row
    r.game().console_globals[kVuduzaFightResetGlobal] = 1;
    // With the hero dead the request is neither carried out nor dropped. It stays set, so the step
    // after his return can act on it.
    r.hero().health = 0;
    r.hit_step();
    EXPECT_EQ(r.i32(vbh::kStage), 2);
    EXPECT_EQ(r.m().state, 12);
    EXPECT_EQ(r.game().console_globals[kVuduzaFightResetGlobal], 1u);
    r.hero().health = 3;
    r.hit_step();
    EXPECT_EQ(r.game().console_globals[kVuduzaFightResetGlobal], 0u);
    // The restart and the laying out of the following stage happen in one step, so stage 0 is
    // never seen from outside; the visible result is stage 1 in state 3.
    EXPECT_EQ(r.i32(vbh::kStage), 1) << "stage 0, then stage 1 laid out";
    EXPECT_EQ(r.m().state, 3);
    for (uint64_t k = 0; k < 3; ++k) EXPECT_EQ(r.m(kVbhFirstRail + k).state, 1) << k;
    EXPECT_EQ(r.m(kVbhFirstRail + 3).state, 2);
}

// The damage and the cut at the floor still apply with the hero dead. What is held back is the
// move to the next stage: state and stage number stay as they were.
TEST(VuduzaBossHits, AStageEndedWhileTheHeroIsDeadIsNotAdvanced) {
    VbhRig r;
    r.set_f(vbh::kHealth, 251.0f);
    r.hero().health = 0;
    r.hit(5.0f);
    r.hit_step();
    EXPECT_EQ(r.f32(vbh::kHealth), 250.0f);
    EXPECT_EQ(r.m().state, 12);
    EXPECT_EQ(r.i32(vbh::kStage), 0);
}

// The next stage: the start 25 from the arena's centre toward the path's
// first point, facing the centre; the carrier launched with its five points.
TEST(VuduzaBossHits, NextStageLaysOutTheStartAndLaunchesTheCarrier) {
    VbhRig r;
    MobyRecord& carrier = r.m(kVbhSourceRow);
    // The hit source's row doubles as the carrier. Its block must hold five vectors of 16 bytes,
    // at offsets 0 to 64, so at least 80 bytes.
    carrier.pvars.assign(128, 0);
    r.set_i(vbh::kCarrierRef, static_cast<int32_t>(kVbhSourceRow + 1));
    r.set_i(vbh::kStageCuboids, 0);
    r.set_i(vbh::kLandingCuboids, 3);
    // The groups are one word per stage and offset 4 is the entry of stage 1. Finding 9 in the
    // current group shows that the stage was raised before the lookup.
    r.set_i(vbh::kStageGroups + 4, 9);
    r.set_f(vbh::kMoveSpeed, 2.0f);
    r.set_f(vbh::kHealth, 251.0f);
    r.hit(5.0f);
    r.hit_step();
    ASSERT_EQ(r.m().state, 3);
    EXPECT_EQ(r.u32(vbh::kCurrentGroup), 9u);
    EXPECT_EQ(r.f32(vbh::kMoveSpeed), 0.0f);
    // Path 1 starts at (200, 100, 40, 5); the arena (cuboid 0) at (100, 100, 30).
    const Ps2Vec start = pvar_read_vec4(r.t(), kZideva2BossRow, vbh::kStageStartPos);
    // The direction from the centre (100, 100) to the path's first point (200, 100) is straight
    // along x, so 25 along it is 125. The height comes from the arena and not from the path's 40,
    // and facing back to the centre is a turn of pi.
    EXPECT_FLOAT_EQ(start.x.to_host(), 125.0f);
    EXPECT_FLOAT_EQ(start.y.to_host(), 100.0f);
    EXPECT_FLOAT_EQ(start.z.to_host(), 30.0f);
    EXPECT_FLOAT_EQ(pvar_read_word(r.t(), kZideva2BossRow, vbh::kStageStartRot + 8).to_host(), 3.1415927f);
    EXPECT_EQ(carrier.state, 2);
    // The lift point 20 toward the centre and 3 higher.
    const Ps2Vec lift = pvar_read_vec4(r.t(), kVbhSourceRow, 0);
    // 20 back from the start at x = 125 gives 105, and 3 above its height of 30 gives 33.
    EXPECT_NEAR(lift.x.to_host(), 105.0f, 1e-4f);
    EXPECT_NEAR(lift.z.to_host(), 33.0f, 1e-5f);
    // No ground below the landing box (90, 90, 20): its height 0; the landing
    // point 15 away from the arena's centre, 15 up.
    const Ps2Vec landing = pvar_read_vec4(r.t(), kVbhSourceRow, 16);
    // The box lies at (-10, -10) from the centre, a diagonal, so 15 further out is about 10.61
    // less on each axis, near 79.39.
    EXPECT_NEAR(landing.x.to_host(), 90.0f - 15.0f * 0.70710677f, 1e-4f);
    EXPECT_NEAR(landing.y.to_host(), 90.0f - 15.0f * 0.70710677f, 1e-4f);
    EXPECT_FLOAT_EQ(landing.z.to_host(), 15.0f);
    // Tilted 10 degrees down along the lift, 20 up toward the path's start.
    const Ps2Vec r1 = pvar_read_vec4(r.t(), kVbhSourceRow, 32), r2 = pvar_read_vec4(r.t(), kVbhSourceRow, 48);
    EXPECT_EQ(r1, (Ps2Vec{Ps2Float::from_host(0.0f), Ps2Float::from_host(-0.17453292f), Ps2Float::from_host(0.0f),
                          Ps2Float::from_host(0.0f)}));
    EXPECT_EQ(r2.x.to_host(), 0.0f);
    EXPECT_FLOAT_EQ(r2.y.to_host(), 0.34906584f);
    // The yaw is taken from the landing point to the path's start, here about 120.6 along x and
    // 20.6 along y, so roughly 0.17.
    EXPECT_NEAR(r2.z.to_host(), std::atan2(100.0f - landing.y.to_host(), 200.0f - landing.x.to_host()), 1e-5f);
    EXPECT_EQ(r2.w.to_host(), 0.0f);
    const Ps2Vec q = pvar_read_vec4(r.t(), kVbhSourceRow, 64);
    EXPECT_FLOAT_EQ(q.z.to_host(), 0.0f);
    EXPECT_FLOAT_EQ(q.w.to_host(), 0.7853982f) << "the landing point's bearing toward the box";
}

// The ground below the landing box is probed from 20.5 above it; the second
// carrier ride lands at the second landing box, away from the second arena.
TEST(VuduzaBossHits, LandingHeightIsTheGroundFromTwentyAndAHalfAboveTheBox) {
    struct Case {
        int32_t stage;
        double ground;
        float z;
        float x;
    };
    const float side = 15.0f * 0.70710677f;
    // The box stands at height 20, so the probe begins at 40.5. Ground at 40.25 is found and the
    // landing point is 15 above it, at 55.25. Ground at 40.5625 or 45 lies above the start of the
    // probe and is missed; the height then counts as 0 and the landing point is at 15.
    const Case cases[] = {{0, 40.25, 40.25f + 15.0f, 90.0f - side},
                          {0, 40.5625, 15.0f, 90.0f - side},
                          {0, 45.0, 15.0f, 90.0f - side},
                          // From the box at (90, 90) away from cuboid 1 at (200, 100).
                          {1, 40.25, 40.25f + 15.0f, 90.0f - 15.0f * 0.9958932f},
                          // The dive box at (120, 100) as the landing box, away from (100, 100).
                          {2, 40.25, 40.25f + 15.0f, 135.0f}};
    for (const Case& c : cases) {
        VbhRig r;
        r.arena.ground_at(c.ground);
        r.m(kVbhSourceRow).pvars.assign(128, 0);
        r.set_i(vbh::kCarrierRef, static_cast<int32_t>(kVbhSourceRow + 1));
        // In this table stage 2 is a label for a second layout of stage 0, not a stage the boss is
        // put in. The real stage must stay 0 or 1, as later ones end in state 21 without a carrier
        // ride.
        const int32_t stage = c.stage == 2 ? 0 : c.stage;
        r.set_i(vbh::kLandingCuboids, c.stage == 0 ? 3 : c.stage == 2 ? 2 : 0);
        // The landing boxes are one word per ride. The entry not under test is given cuboid 0, so
        // reading the wrong one would land somewhere else and fail.
        r.set_i(vbh::kLandingCuboids + 4, c.stage == 1 ? 3 : 0);
        r.set_i(vbh::kStage, stage);
        r.set_f(vbh::kHealth, vbh_floor_of(stage) + 1.0f);
        r.hit(5.0f);
        r.hit_step();
        ASSERT_EQ(r.m().state, 3) << c.ground;
        const Ps2Vec landing = pvar_read_vec4(r.t(), kVbhSourceRow, 16);
        EXPECT_NEAR(landing.z.to_host(), c.z, 1e-4f) << c.stage << " " << c.ground;
        EXPECT_NEAR(landing.x.to_host(), c.x, 1e-3f) << c.stage << " " << c.ground;
        if (c.stage == 2) { EXPECT_NEAR(landing.y.to_host(), 100.0f, 1e-4f); }
    }
}

// ---- Children -------------------------------------------------------------------------

TEST(VuduzaBossHits, ARemovedChildIsSpawnedAgainAndAttachedInTheSameStep) {
    VbhRig r;
    // The flag 0x10 and the spawn mark are set on the boss because the children are expected to
    // carry them afterwards: the new child has both, and the child that was kept has the flag.
    r.m().flags = 0x10;
    r.m().spawn_mark = 0x200;
    // State 253 is how a removed moby looks to the step, which then replaces it instead of
    // attaching it.
    r.m(kZideva2ChildARow).state = 253;
    r.hit_step();
    const uint32_t a = r.u32(vbh::kChildARef);
    // The reference is the row plus one, and the free rows start at 24, so a newly spawned child
    // gives at least 25.
    ASSERT_GE(a, kVbhFirstFree + 1);
    const MobyRecord& child = r.m(a - 1);
    EXPECT_EQ(child.class_id, 1423);
    EXPECT_EQ(child.activation_distance, 255);
    EXPECT_EQ(child.always_active, 1);
    EXPECT_EQ(child.flags & 0x110, 0x110);
    EXPECT_EQ(child.spawn_mark, 0x200);
    EXPECT_EQ(r.m(kZideva2ChildBRow).flags & 0x110, 0x110);
    EXPECT_EQ(r.u32(vbh::kChildBRef), kZideva2ChildBRow + 1);
}

TEST(VuduzaBossHits, WhileChildASpawnFailsChildBKeepsItsLastPlacement) {
    VbhRig r;
    for (uint64_t row = kVbhFirstFree; row < r.t().size(); ++row) r.m(row).state = 1;  // no free slot
    r.m(kZideva2ChildARow).state = 253;
    const Ps2Vec kept{Ps2Float::from_host(1.0f), Ps2Float::from_host(2.0f), Ps2Float::from_host(3.0f), {}};
    // A position that no placement by the boss would give, so any attempt to attach this child
    // would show. It also shows that the failure with the first child stops the work on the second
    // one.
    r.m(kZideva2ChildBRow).position = kept;
    r.hit_step();
    // After a failed spawn the old reference is kept, not zeroed.
    EXPECT_EQ(r.u32(vbh::kChildARef), kZideva2ChildARow + 1);
    EXPECT_EQ(r.m(kZideva2ChildBRow).position, kept);
}

// The target search answers the hero unless a region is named that he is
// not in; with no target the reference is the hero's all the same.
TEST(VuduzaBossHits, TargetIsTheHeroUnlessOutsideTheNamedRegion) {
    for (const int32_t region : {-1, 0}) {
        VbhRig r;
        r.set_i(vbh::kTargetRegion, region);
        r.hit_step();
        // Kind 2 marks the search that found nobody; the target position is then zero while the
        // reference still reads 1. A reader has to check the kind and not the reference.
        EXPECT_EQ(r.u32(vbh::kTargetKind), region < 0 ? 0u : 2u) << region;
        EXPECT_EQ(r.u32(vbh::kTargetRef), 1u) << region;
        const Ps2Vec at = pvar_read_vec4(r.t(), kZideva2BossRow, vbh::kTargetInfo);
        EXPECT_EQ(at.y.to_host(), region < 0 ? 130.0f : 0.0f) << region;
    }
}

// ---- Countdown ------------------------------------------------------------------------

TEST(VuduzaBossHits, CountdownRunOutSendsTheBossToTheLostSceneAndAStopStartsTheChase) {
    struct Case {
        uint8_t boss_state;
        uint8_t pad_state;
        uint32_t ticks_left;
        size_t block;
        uint8_t boss_after;
        uint8_t pad_after;
    };
    // Pad state 2 with no ticks left means run out: the boss goes to state 7 and the pad is left
    // alone. Pad state 3 means stopped: the boss goes to state 19 and the pad to 1. In the rows
    // here boss states 12 and 16 react while 10 and 20 do not, and a pad block of 112 bytes counts
    // as no countdown at all.
    const Case cases[] = {{12, 2, 0, 116, 7, 2},  {16, 2, 0, 116, 7, 2},  {12, 2, 5, 116, 12, 2},
                          {12, 2, 0, 112, 12, 2}, {12, 3, 0, 116, 19, 1}, {10, 3, 0, 116, 10, 3},
                          {20, 2, 0, 116, 20, 2}, {12, 1, 0, 116, 12, 1}};
    for (const Case& c : cases) {
        VbhRig r;
        r.set_i(vbh::kCountdownIndex, static_cast<int32_t>(kVbhCountdownRow));
        // Rows below 0 and past the table name no countdown moby.
        for (const int32_t none : {-1, static_cast<int32_t>(r.t().size())}) {
            // These calls run before the real index is set, on the same rig, to show that an index
            // outside the table changes nothing. The pad is still in state 1 here.
            r.set_i(vbh::kCountdownIndex, none);
            r.m().state = c.boss_state;
            r.hit_step();
            EXPECT_EQ(r.m().state, c.boss_state) << none;
        }
        r.set_i(vbh::kCountdownIndex, static_cast<int32_t>(kVbhCountdownRow));
        r.m().state = c.boss_state;
        MobyRecord& pad = r.m(kVbhCountdownRow);
        pad.state = c.pad_state;
        pvar_write_u32(r.t(), kVbhCountdownRow, vuduza_countdown_pad_pvar::kTicks, c.ticks_left);
        // Shortened after the tick count is written, since that write needs the full block.
        pad.pvars.resize(c.block);
        r.hit_step();
        EXPECT_EQ(r.m().state, c.boss_after) << int(c.boss_state) << " " << int(c.pad_state);
        // Putting the pad back to 1 uses up the stop, so it starts one chase. In boss state 10 the
        // pad stays at 3, and the stop is still there to be seen later.
        EXPECT_EQ(pad.state, c.pad_after) << int(c.boss_state) << " " << int(c.pad_state);
        if (c.boss_after == 7) {
            EXPECT_EQ(r.m().flags & 0x41, 0x41);
            EXPECT_EQ(r.u32(vbh::kResumeState), 25u);
            ASSERT_EQ(r.game().flow_requests.size(), 1u);
        }
        if (c.boss_after == 19) {
            // Both timers are set in the step that enters the chase, so they are read here before
            // any later tick has run them down.
            EXPECT_EQ(r.i32(vbh::kTimerB), 600);
            EXPECT_EQ(r.i32(vbh::kTimerA), 20);
            const uint32_t aura = r.u32(vbh::kAuraRef);
            ASSERT_GE(aura, kVbhFirstFree + 1);
            EXPECT_EQ(r.m(aura - 1).class_id, 628);
            EXPECT_EQ(pvar_read_word(r.t(), aura - 1, vuduza_aura_pvar::kRadius).to_host(), 5.8f);
            const Ps2Vec at = r.m(aura - 1).position;
            EXPECT_EQ(at.x.to_host(), 110.0f) << "at the base point";
            EXPECT_EQ(r.m().anim.target_sequence, 1);
        }
    }
}

TEST(VuduzaBossHits, TheCountdownMobyMayStandInRowZero) {
    VbhRig r;
    // The index is a plain row number, so 0 is a valid one and must not be taken for none.
    r.set_i(vbh::kCountdownIndex, 0);
    MobyRecord& pad = r.m(0);
    pad.state = 3;
    pad.pvars.assign(vuduza_countdown_pad_pvar::kBlock, 0);
    r.hit_step();
    EXPECT_EQ(r.m().state, 19);
    EXPECT_EQ(pad.state, 1);
}

// ---- Fall watch -----------------------------------------------------------------------

TEST(VuduzaBossHits, FallWatchCountsOneFallFromAClass587Moby) {
    struct Case {
        uint64_t stood_on;
        uint32_t count;
    };
    const Case cases[] = {{kVbhPadRow, 1}, {kVbhSourceRow, 0}};
    for (const Case& c : cases) {
        VbhRig r;
        // The first call happens on the ground and stores the contact. The later calls happen in
        // the air, where the stored contact is the sole way to know what he fell from.
        r.hero().ground_hit_kind = 1;
        r.hero().ground_hit_moby = c.stood_on;
        r.fall_watch();
        // In the air the last contact is kept.
        r.hero().ground_hit_kind = 0;
        // Zeroed together with the kind, so code that read the moby without checking the kind
        // would take row 0 for the last contact.
        r.hero().ground_hit_moby = 0;
        r.hero().state = 119;
        r.fall_watch();
        // The second call in the same fall must not count again; the noted mark set by the first
        // one prevents it.
        r.fall_watch();
        // The fall is noted whatever he stood on. Whether it is counted depends on the class, 587
        // for the pad row.
        EXPECT_EQ(r.u32(vbh::kFallNoted), 1u);
        EXPECT_EQ(r.game().console_globals[kVuduzaFallCountGlobal], c.count) << c.stood_on;
    }
    VbhRig alive;
    alive.hero().ground_hit_kind = 1;
    alive.hero().ground_hit_moby = kVbhPadRow;
    alive.hero().state = 1;
    alive.fall_watch();
    EXPECT_EQ(alive.u32(vbh::kFallNoted), 0u);
    EXPECT_EQ(alive.u32(vbh::kHeroContactRef), kVbhPadRow + 1);
    // Asked with contains, since reading the global with the index operator would create it and
    // hide a missing write.
    EXPECT_FALSE(alive.game().console_globals.contains(kVuduzaFallCountGlobal));
}

// ---- Camera ---------------------------------------------------------------------------

// The pair of slot 0 after enough camera steps to settle on its targets.
struct VbhCameraCase {
    const char* name;
    uint8_t state;
    float hero_x, hero_y;
    uint32_t hero_kind;
    // The close pair (10, 1) in the chase needs a grinding hero, this mark still clear and little
    // grinding damage. Once the mark is set, the choice falls back to the distance from the
    // arena's centre: at (120, 100) that is 20 and gives (14, 4).
    uint32_t close_view_done;
    // 10 keeps the close pair and 26 gives it up; the hero is then 50 from the centre, which
    // selects the far pair (9, 3).
    float grind_damage;
    float first, second;
};

TEST(VuduzaBossHits, CameraPairSettlesOnTheTargetsOfTheState) {
    // The base point at (110, 100); the arena's centre at (100, 100).
    const VbhCameraCase cases[] = {
        {"near", 12, 112, 100, 4, 0, 0, 16, 5},       {"11 away", 12, 121, 100, 4, 0, 0, 12.5f, 4},
        {"20 away", 12, 130, 100, 4, 0, 0, 9, 3},      {"arrival", 9, 130, 100, 4, 0, 0, 10, 5},
        {"state 6", 6, 130, 100, 4, 0, 0, 10, 5},     {"chase grinding", 19, 150, 100, 15, 0, 10, 10, 1},
        {"chase, view done", 19, 120, 100, 15, 1, 10, 14, 4}, {"chase, hurt", 19, 150, 100, 15, 0, 26, 9, 3},
        {"chase near the arena", 19, 110, 120, 4, 0, 0, 14, 4}, {"chase far", 19, 150, 100, 4, 0, 0, 9, 3},
    };
    for (const VbhCameraCase& c : cases) {
        VbhRig r;
        r.set_i(vbh::kCameraSlot, 0);
        r.game().camera_pairs = {{0.0f, 0.0f}};
        r.m().state = c.state;
        // States 9 and 6 are tested at 20 away, where the distance rule would give (9, 3), so
        // their fixed pair (10, 5) cannot come from that rule.
        r.arena.hero_at(c.hero_x, c.hero_y, 20);
        r.hero().state_kind = c.hero_kind;
        r.set_i(vbh::kCloseViewDone, static_cast<int32_t>(c.close_view_done));
        r.set_f(vbh::kDamageGrinding, c.grind_damage);
        // Each step moves the pair a little and the speed is kept between steps, so it needs many
        // steps to come to rest within the tolerance.
        for (int i = 0; i < 2000; ++i) r.camera_step();
        EXPECT_NEAR(r.game().camera_pairs[0][0], c.first, 1e-3f) << c.name;
        EXPECT_NEAR(r.game().camera_pairs[0][1], c.second, 1e-3f) << c.name;
    }
}

TEST(VuduzaBossHits, CameraPairEasesByTheSeekAndIsReportedAsKind22) {
    VbhRig r;
    r.set_i(vbh::kCameraSlot, 1);
    r.game().camera_pairs = {{0.0f, 0.0f}, {9.0f, 5.0f}};
    // Two away from the base point, which selects the near pair. The slot's second value is
    // already at its target of 5, so the first one alone moves.
    r.arena.hero_at(112, 100, 20);
    r.camera_step();
    // Toward (16, 5): the first value starts at the seek's acceleration.
    EXPECT_FLOAT_EQ(r.game().camera_pairs[1][0], 9.0f + 0.0022222225f);
    EXPECT_FLOAT_EQ(r.game().camera_pairs[1][1], 5.0f);
    // The speed is kept in the boss's pvars. Starting from rest, the first step's movement equals
    // the speed just gained.
    EXPECT_FLOAT_EQ(r.f32(vbh::kCameraSpeedA), 0.0022222225f);
    ASSERT_FALSE(r.game().scene_requests.empty());
    const SceneRequest& q = r.game().scene_requests.back();
    EXPECT_EQ(q.code, 22);
    const ScenePayload* body = std::get_if<ScenePayload>(&q.body);
    ASSERT_NE(body, nullptr);
    uint32_t a = 0, b = 0;
    uint64_t slot = 0;
    // The payload is read back byte by byte, lowest byte first: the pair as two floats at 0 and 4,
    // then the slot as eight bytes from 12. Bytes 8 to 11 are not checked, and from 20 on the rest
    // must be zero.
    for (size_t i = 0; i < 4; ++i) a |= uint32_t{body->bytes[i]} << (8 * i);
    for (size_t i = 0; i < 4; ++i) b |= uint32_t{body->bytes[4 + i]} << (8 * i);
    for (size_t i = 0; i < 8; ++i) slot |= uint64_t{body->bytes[12 + i]} << (8 * i);
    EXPECT_EQ(Ps2Float::from_bits(a).to_host(), r.game().camera_pairs[1][0]);
    EXPECT_EQ(Ps2Float::from_bits(b).to_host(), 5.0f);
    EXPECT_EQ(slot, 1u);
    for (size_t i = 20; i < body->bytes.size(); ++i) EXPECT_EQ(body->bytes[i], 0) << i;

    // A slot past the table reads (0, 0), is not written and is still reported.
    VbhRig past;
    // The table has one pair, so slot 4 lies outside it. The pair it holds must stay as it was,
    // since a write held to the last entry would change it.
    past.set_i(vbh::kCameraSlot, 4);
    past.game().camera_pairs = {{1.0f, 1.0f}};
    past.camera_step();
    EXPECT_EQ(past.game().camera_pairs, (std::vector<std::array<float, 2>>{{1.0f, 1.0f}}));
    EXPECT_EQ(past.scene_codes().back(), 22);
    // No slot: no steering and no report.
    VbhRig none;
    none.camera_step();
    EXPECT_TRUE(none.game().scene_requests.empty());
}

// The pair goes round: the camera side copies the level cameras' pairs in,
// the boss eases its slot's pair, and its kind-22 request writes the pair
// into that camera's focus block, whence the next copy reads it.
TEST(VuduzaBossHits, CameraPairRoundTripsThroughTheFocusBlockOfItsCamera) {
    VbhRig r;
    r.set_i(vbh::kCameraSlot, 1);
    r.arena.hero_at(112, 100, 20);
    HeroRecord camera_hero;
    CameraContext context;
    context.tag = 1;
    context.hero = &camera_hero;
    FollowCamera camera = follow_camera_new(context, CameraSettings{});
    // The fields f52 and f56 of this block hold the pair. The camera before it in the list has no
    // such block, so it must read as (0, 0) and must not gain a block from the writes.
    LevelCamera focus;
    focus.kind18 = formats::CameraParams18{};
    focus.kind18->f52 = Ps2Float::from_host(9.0f);
    focus.kind18->f56 = Ps2Float::from_host(3.0f);
    camera.level_cameras = {LevelCamera{}, focus};
    float last = 9.0f;
    for (int tick = 0; tick < 3; ++tick) {
        // The order within a tick matters: copy the pairs in, ease, then apply the requests.
        // Without the last part the next copy would bring back the old value and the pair would
        // not get on.
        r.game().camera_pairs = level_camera_pairs(camera.level_cameras);
        EXPECT_EQ(r.game().camera_pairs.size(), 2u);
        EXPECT_EQ(r.game().camera_pairs[0], (std::array<float, 2>{0.0f, 0.0f}));
        EXPECT_EQ(r.game().camera_pairs[1][0], last) << tick;
        r.camera_step();
        // Draining empties the requests as they are handed over, so each tick applies its own
        // report.
        follow_camera_apply_commands(camera, hero_requests_drain(r.game()), context, scripted_camera_commands_built());
        EXPECT_GT(camera.level_cameras[1].kind18->f52.to_host(), last) << tick;
        last = camera.level_cameras[1].kind18->f52.to_host();
    }
    EXPECT_FALSE(camera.level_cameras[0].kind18.has_value());
}

TEST(VuduzaBossHits, CloseViewTimerCountsDownToZero) {
    for (const uint32_t v : {0u, 1u, 2u, 40u}) {
        VbhRig r;
        r.set_i(vbh::kCloseViewTimer, static_cast<int32_t>(v));
        r.camera_step();
        // The expectation avoids 0 - 1, which would wrap round in an unsigned word; a timer at 0
        // has to stay there.
        EXPECT_EQ(r.u32(vbh::kCloseViewTimer), v >= 2 ? v - 1 : 0u) << v;
    }
}

TEST(VuduzaBossHits, TheCode18CameraAmongTheFirst48IsSwitchedTo) {
    struct Case {
        const char* name;
        uint8_t state;
        uint64_t at;  // entry of code 18; past the list for none
        bool on_pad;
        uint32_t pylon_scene;
        std::vector<uint16_t> codes;
    };
    // Code 23 is the switch, with the entry as its extra. Codes 10 and 11 follow when the hero
    // stands on the pad or the pylon scene has run, and the state allows it: 10, 11 and 27 do
    // here, 0 and 1 do not. Entries 47 and 50 lie on either side of the limit of 48.
    const Case cases[] = {
        {"entry 3, state 1", 1, 3, true, 0, {23}},
        {"entry 3, state 11 off the pad", 11, 3, false, 0, {23}},
        {"entry 3, state 11 on the pad", 11, 3, true, 0, {23, 10, 11}},
        {"entry 3, state 10, pylon scene run", 10, 3, false, 1, {23, 10, 11}},
        {"entry 50", 27, 50, true, 1, {}},
        {"entry 47", 27, 47, false, 1, {23, 10, 11}},
        {"entry 0", 0, 0, false, 1, {23}},
    };
    for (const Case& c : cases) {
        VbhRig r;
        std::vector<uint8_t> list(60, 3);
        list[c.at] = 18;
        // A second code 18 further on shows that the search stops at the first one: the request
        // must carry 3.
        if (c.at == 3) list[50] = 18;
        r.codes(list);
        r.m().state = c.state;
        // Marked as shown beforehand, so the switch has to withdraw it. With no camera found the
        // mark stays and no event is logged.
        r.set_i(vbh::kHealthShown, 1);
        r.hero().ground_hit_kind = c.on_pad ? 1 : 0;
        r.hero().ground_hit_moby = kVbhPadRow;
        if (c.pylon_scene != 0) r.game().console_globals[kVuduzaPylonSceneGlobal] = c.pylon_scene;
        r.camera_step();
        EXPECT_EQ(r.scene_codes(), c.codes) << c.name;
        const bool found = !c.codes.empty();
        if (found) { EXPECT_EQ(r.game().scene_requests[0].extra, c.at) << c.name; }
        EXPECT_EQ(r.i32(vbh::kHealthShown), found ? -1 : 1) << c.name;
        EXPECT_EQ(r.game().event_log.entries.size(), found ? 1u : 0u) << c.name;
        // The contact mark does not depend on the camera: it is set in the entry 50 case too,
        // where nothing is switched to.
        EXPECT_EQ(r.u32(vbh::kContact587Seen), c.on_pad ? 1u : 0u) << c.name;
    }
}

TEST(VuduzaBossHits, HealthIsShownEveryTickOfAShowingStateAndHiddenOnce) {
    VbhRig r;
    r.set_i(vbh::kHealthInt, 123);
    r.camera_step();
    r.camera_step();
    // Two entries per step, one of kind 5 carrying the health and one of kind 0, and the second
    // step repeats them although nothing has changed.
    ASSERT_EQ(r.game().event_log.entries.size(), 4u);
    EXPECT_EQ(r.game().event_log.entries[0].kind, 5u);
    EXPECT_EQ(r.game().event_log.entries[0].payload[1], 123u);
    EXPECT_EQ(r.game().event_log.entries[1].kind, 0u);
    EXPECT_EQ(r.i32(vbh::kHealthShown), 1);
    vuduza_boss_hide_health(r.t(), r.game(), kZideva2BossRow);
    // The second call finds the mark already at -1 and logs nothing, so the count stops at 5.
    vuduza_boss_hide_health(r.t(), r.game(), kZideva2BossRow);
    EXPECT_EQ(r.game().event_log.entries.size(), 5u);
    // A boss with a negative spawn id is keyed by its row.
    VbhRig anon;
    anon.m().spawn_id = -1;
    anon.camera_step();
    // The upper half holds the row with bit 0x8000 set in place of the spawn id, which keeps it
    // apart from a real id of the same number; the lower half is still 876.
    EXPECT_EQ(anon.game().event_log.entries[0].payload[0], (kZideva2BossRow | 0x8000u) << 16 | 876u);
    // Spawn id 0 is an id like any other.
    VbhRig first;
    first.m().spawn_id = 0;
    first.camera_step();
    EXPECT_EQ(first.game().event_log.entries[0].payload[0], 876u);
    // No health: nothing shown.
    VbhRig dead;
    dead.set_f(vbh::kHealth, 0.0f);
    dead.camera_step();
    EXPECT_TRUE(dead.game().event_log.entries.empty());
}

// A contact moby past the table is nobody's: no mark, no stop.
TEST(VuduzaBossHits, AContactPastTheTableMarksNothing) {
    VbhRig r;
    r.codes({3, 18});
    r.m().state = 11;
    r.hero().ground_hit_kind = 1;
    // One past the last row is the smallest invalid value and would catch a bound check that is
    // off by one. In state 11 a real pad contact would add the codes 10 and 11.
    r.hero().ground_hit_moby = r.t().size();
    r.camera_step();
    EXPECT_EQ(r.u32(vbh::kContact587Seen), 0u);
    EXPECT_EQ(r.scene_codes(), (std::vector<uint16_t>{23}));
}

// ---- Headless -------------------------------------------------------------------------

// The boss through its registry routine for 600 ticks in the hub, chased
// by hits: a hit of 8 every 25 ticks (from a class-177 source every fourth),
// the hero grinding between 100 and 160, the countdown stopped at 300 and
// run out at 450, the reset asked for at 520; the camera slot 0 of two.
struct VbhFightRun {
    VbhRig rig;
    VbhFightRun() {
        rig.set_i(vbh::kCameraSlot, 0);
        rig.set_i(vbh::kCountdownIndex, static_cast<int32_t>(kVbhCountdownRow));
        // Code 18 is present, at entry 2, so the branch that switches cameras runs in the fight as
        // well.
        rig.codes({3, 3, 18});
        for (uint64_t k = 0; k < 4; ++k)
            rig.set_i(vbh::kRailRefs + 4 * k, static_cast<int32_t>(kVbhFirstRail + k));
    }
    void tick(uint64_t t) {
        GameState& g = rig.game();
        // The pairs are put back before each tick, so what the easing carries from one tick to the
        // next is the speed in the boss's pvars and not the pair.
        g.camera_pairs = {{9.0f, 3.0f}, {0.0f, 0.0f}};
        rig.hero().state_kind = t >= 100 && t < 160 ? 15 : 4;
        // The two periods, 40 and 30 ticks, differ, so the same position returns after 120 ticks.
        // He moves over x 100 to 139 and y 101 to 130, which varies his distance and bearing for
        // the boss.
        rig.arena.hero_at(100.0f + static_cast<float>(t % 40), 130.0f - static_cast<float>(t % 30), 20.0f);
        if (t % 25 == 0) {
            // At ticks 0, 100, 200 and so on the class-177 source triples the 8 to 24; the other
            // hits deal 8 if the boss's state takes damage.
            rig.m(kVbhSourceRow).class_id = t % 100 == 0 ? 177 : 99;
            rig.hit(8.0f, 1);
        }
        MobyRecord& pad = rig.m(kVbhCountdownRow);
        if (t == 300) pad.state = 3;
        if (t == 450) pad.state = 2;
        if (t == 520) g.console_globals[kVuduzaFightResetGlobal] = 1;
        // Whatever the boss became, back to the hub for the next hit.
        if (rig.m().state != 12 && t % 50 == 0) rig.m().state = 12;
        ServicesContext ctx = rig.arena.context();
        ++rig.arena.frame;
        vuduza_boss_update(ctx, kZideva2BossRow);
    }
};

void vbh_digest(Digest& d, const std::unique_ptr<VbhFightRun>& r) {
    const test::MobyRunLevel& l = r->rig.arena.level;
    // The raw pvar blocks are hashed, so timers, speeds and references take part without being
    // named. Of the scene requests the code and the extra are hashed but not the payload, and the
    // animation record is left out.
    for (const MobyRecord& m : l.table.records)
        d.add(m.class_id, m.state, m.position, m.flags, m.spawn_mark, m.damage_slot, m.pvars);
    for (const FlowRequest& f : l.game.flow_requests) d.add(f.kind, f.value, f.extra);
    for (const SceneRequest& s : l.game.scene_requests) d.add(s.code, s.extra);
    for (const EventLogEntry& e : l.game.event_log.entries) d.add(e.sequence, e.kind, e.payload);
    for (const auto& [k, v] : l.game.console_globals) d.add(k, v);
    // The seed is included so that two runs which have drifted apart in it differ at once, even
    // before a moby shows the effect.
    d.add(l.seed);
}

// Any change in a hashed field changes these values, so an intended change in behaviour needs them
// taken again. The name and the tick count have to agree with the headless test below.
const test::GoldenDigests kVbhGoldens[] = {
    {"VuduzaBossHits", 600, 0x19b1c581f8eae63f,
     {0x7f2b02e1564c3c21, 0xd7c1790d21ba514a, 0x244a1aae96f4e71c, 0x9fc4c8dce2f76700, 0xd7d1e388d5a6da71,
      0x4d7090273c6f0767, 0xc04332209f71010c, 0xd560e1e1648104ec, 0x42ed61ae1d8d6928, 0x870a0e7d8191a5b6,
      0x5e3f5aa200b7e409}},
};

TEST(VuduzaBossHitsHeadless, AHubFightUnderHitsRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<VbhFightRun>(); };
    const auto tick = [](std::unique_ptr<VbhFightRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, vbh_digest, 600);
    // A second run from a new rig is compared with the first. If this fails the run itself is not
    // repeatable; if this holds and the pinned comparison fails, the behaviour has changed.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, vbh_digest, 600)));
    EXPECT_TRUE(test::matches_golden(kVbhGoldens, "VuduzaBossHits", digests));
    // Guards against a fight that stands still, which would be repeatable too and would tell
    // little.
    EXPECT_GT(test::distinct_digests(digests), 500u);
    // The run went the way it says: the stage laid out, the carrier ride,
    // the hub (whose attacks the hits cut short before any chase), the
    // final part, the stage restarted by the reset.
    auto r = build();
    std::set<uint8_t> seen;
    std::set<int32_t> stages;
    for (uint64_t t = 0; t < 600; ++t) {
        r->tick(t);
        // The state is sampled after each tick, so one that is entered and left within a single
        // tick does not appear in the set.
        seen.insert(r->rig.m().state);
        stages.insert(r->rig.i32(vbh::kStage));
    }
    EXPECT_EQ(seen, (std::set<uint8_t>{3, 7, 12, 21}));
    // Stage 2 is the highest reached, since its end leads to state 21 without raising the number.
    EXPECT_EQ(stages, (std::set<int32_t>{0, 1, 2}));
    // The request made at tick 520 has been taken up by the end; with the hero alive it does not
    // stay pending.
    EXPECT_EQ(r->rig.game().console_globals[kVuduzaFightResetGlobal], 0u);
}

}  // namespace
}  // namespace qz::game
