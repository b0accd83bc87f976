// The three zurorad talkers: their removal at set-up, 1130's move to its
// after-talk place and its end (cinematic 10, message 8008, the hero's place
// committed), 1144's approach and its guarded interaction step, 1283's entry
// state 2 and its two endings (item 27 handed over, the health bar taken),
// the idle pick's draws, the ground band; a headless run of each
// conversation under a pad script, pinned.
#include "qz-game/src/moby_update/classes/units/zurorad/talkers.hpp"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace ztp = zurorad_talker_pvar;

constexpr uint64_t kZtRow = 3, kZtWake = 1;
constexpr float kZtX = 130.0f, kZtY = 100.0f, kZtZ = 8.0f;
constexpr float kZtPi = 3.1415927f;
// The after-talk place (1130) and the committed place (1283): a level
// matrix at (126, 104, 8) turned to 0.5.
constexpr float kZtPlaceX = 126.0f, kZtPlaceY = 104.0f, kZtPlaceHeading = 0.5f;

enum class ZtWho { A1130, B1144, C1283 };

struct ZtCase {
    ZtWho who;
    uint16_t cls;
    uint64_t block;
    void (*update)(ServicesContext&, uint64_t);
};
const ZtCase kZt1130{ZtWho::A1130, 1130, 32, &talker_1130_update};
const ZtCase kZt1144{ZtWho::B1144, 1144, 32, &talker_1144_update};
const ZtCase kZt1283{ZtWho::C1283, 1283, 0, &talker_1283_update};

// A talker at row 3 facing +x, with a press-started script of five entries
// (each moving on to the next, each with a message that holds the
// conversation) in talk slot 0, its radius 2.5, the level's item messages,
// the hero far away and facing it.
struct ZtRig : test::UnitArena {
    ZtCase c;
    uint64_t frame = 1;
    int32_t place = 0;
    LevelGroupRecords groups;
    explicit ZtRig(const ZtCase& which) : UnitArena(4), c(which) {
        groups.level = game().current_level;
        ctx.level_groups = &groups;
        animated(c.cls, 3, 20);
        MobyRecord& m = moby(kZtRow);
        m.class_id = c.cls;
        m.state = 0;
        m.respawn_group = 255;
        m.position = {f(kZtX), f(kZtY), f(kZtZ), f(1)};
        m.rotation = {f(0), f(0), f(0), f(0)};
        m.pvars.assign(420, 0);
        auto record = std::make_shared<SharedLevelRecord>(*game().shared_level_record);
        auto shapes = std::make_shared<formats::LevelShapes>(*record->shapes);
        formats::ShapeRecord at = test::cuboid_at(kZtPlaceX, kZtPlaceY, kZtZ);
        test::put_shape_float(at, 116, 0.25f);
        test::put_shape_float(at, 120, kZtPlaceHeading);
        shapes->cuboids.push_back(at);
        place = static_cast<int32_t>(shapes->cuboids.size() - 1);
        record->shapes = shapes;
        game().shared_level_record = record;
        talker(kZtRow, c.block);
        auto tables = std::make_shared<TalkTables>(*game().level_tables);
        tables->node_lists = {{}};
        for (uint16_t i = 0; i < 5; ++i)
            tables->node_lists[0].push_back(InteractionEntry{5, 7, static_cast<uint16_t>(i < 4 ? i + 1 : 4), 0, 0, 0, 0, 0});
        tables->item_messages.assign(74, -1);
        tables->item_messages[27] = 20027;
        tables->item_messages[64] = 20064;
        game().level_tables = tables;
        game().level_bytes.assign(128, 0);
        game().owned_items.assign(37, 0);
        game().cinematic_seen.assign(20, 0);
        word(ztp::kPlace1130, place);
        word(ztp::kCommit1283, place);
        word(ztp::kWake1283, -1);
        word(c.block + ztp::kScript, 0);
        hero_far();
    }
    void word(uint64_t offset, int32_t v) { pvar_write_u32(ctx.table, kZtRow, offset, uint32_t(v)); }
    int16_t outcome() { return int16_t(pvar_read_u16(ctx.table, kZtRow, c.block + ztp::kOutcome)); }
    void set_outcome(int16_t v) { pvar_write_u16(ctx.table, kZtRow, c.block + ztp::kOutcome, uint16_t(v)); }
    void hero_far() { hero_at(170, 100); }
    // 2 ahead of the moby along its heading, facing it.
    void hero_facing() {
        const MobyRecord& m = moby(kZtRow);
        const float h = m.rotation.z.to_host();
        hero_at(m.position.x.to_host() + 2.0f * host::cos_f32(h), m.position.y.to_host() + 2.0f * host::sin_f32(h));
        ctx.hero.rotation = {f(0), f(0), f(h - kZtPi), f(0)};
    }
    void update(uint32_t pad = 0) {
        ctx.frame = frame++;
        game().pad_bits = pad;
        c.update(ctx, kZtRow);
    }
    // The dialog hands the conversation back.
    void hand_back() { game().interaction_lock = 1; }
    uint8_t state() { return moby(kZtRow).state; }
    bool removed() { return gone(kZtRow); }
    std::vector<uint32_t> flow_kinds() {
        std::vector<uint32_t> k;
        for (const FlowRequest& r : game().flow_requests) k.push_back(r.kind);
        return k;
    }
};

TEST(ZuroradTalkers, TheRegistryRowsRunTheTalkers) {
    const auto routines = unit_routines();
    const struct {
        const char* name;
        size_t row;
        UnitRoutine routine;
    } rows[] = {{"U297 1130", 316, &talker_1130_update},
                {"U298 1144", 317, &talker_1144_update},
                {"U299 1283", 318, &talker_1283_update}};
    for (const auto& r : rows) {
        ASSERT_EQ(kUnitRows[r.row].name, r.name);
        EXPECT_EQ(routines[r.row], r.routine) << r.name;
    }
}

// Removed at set-up when its group is done; 1130 and 1144 only once their
// own cinematic has been seen, 1283 always.
TEST(ZuroradTalkers, TheSetUpRemovesACharacterWhoseGroupIsDone) {
    struct Case {
        const ZtCase* who;
        bool group_done;  // a kind-2 request for it queued
        int seen;         // the cinematic marked seen, -1 none
        bool removed;
        bool table_done = false;  // its state 255 in the level's group table
    };
    const Case cases[] = {
        {&kZt1130, true, 10, true},   {&kZt1130, true, 9, false},  {&kZt1130, false, 10, false},
        {&kZt1130, true, -1, false},  {&kZt1144, true, 9, true},   {&kZt1144, true, 10, false},
        {&kZt1144, false, 9, false},  {&kZt1283, true, -1, true},  {&kZt1283, false, -1, false},
        {&kZt1283, false, -1, true, true}, {&kZt1130, false, 10, true, true},
    };
    for (const Case& k : cases) {
        ZtRig r(*k.who);
        r.moby(kZtRow).respawn_group = 6;
        if (k.group_done) level_request_2(r.ctx, 6);
        if (k.table_done) r.groups.states[6] = 255;
        if (k.seen >= 0) r.game().cinematic_seen[size_t(k.seen)] = 1;
        r.update();
        EXPECT_EQ(r.removed(), k.removed) << k.who->cls << " seen " << k.seen << " done " << k.group_done;
        if (!k.removed) {
            EXPECT_EQ(r.state(), 1) << k.who->cls;
        }
    }
}

// Set-up: the first animation (unless already requested), the talk radius
// (1283 keeps the level's), the update distance.
TEST(ZuroradTalkers, TheSetUpWritesTheRadiusAndTheFirstAnimation) {
    struct Case {
        const ZtCase* who;
        float radius;
        uint8_t sequence;
        uint8_t distance;
        float step;  // the blend's step a tick: 1 / its ticks (0: no blend started)
    };
    const Case cases[] = {{&kZt1130, 3.0f, 1, 255, 1.0f / 10}, {&kZt1144, 4.0f, 1, 0, 1.0f / 20},
                          {&kZt1283, 2.5f, 0, 255, 0.0f}};
    for (const Case& k : cases) {
        ZtRig r(*k.who);
        r.update();
        EXPECT_EQ(pvar_read_word(r.ctx.table, kZtRow, k.who->block + ztp::kRadius).to_host(), k.radius) << k.who->cls;
        EXPECT_EQ(r.moby(kZtRow).anim.target_sequence, k.sequence) << k.who->cls;
        EXPECT_EQ(r.moby(kZtRow).activation_distance, k.distance) << k.who->cls;
        if (k.step != 0.0f) {
            EXPECT_NEAR(r.moby(kZtRow).anim.step.to_host(), k.step, 1e-5f) << k.who->cls;
        }
    }
    // A short block is grown with zero bytes to the unit's size.
    const struct {
        const ZtCase* who;
        size_t size;
    } sizes[] = {{&kZt1130, 400}, {&kZt1144, 412}, {&kZt1283, 380}};
    for (const auto& s : sizes) {
        ZtRig r(*s.who);
        r.moby(kZtRow).pvars.assign(s.who->block + 16, 0);
        r.update();
        EXPECT_EQ(r.moby(kZtRow).pvars.size(), s.size) << s.who->cls;
    }
}

TEST(ZuroradTalkers, OneThirtyMovesToItsPlaceAtTheFirstConversation) {
    ZtRig r(kZt1130);
    r.update();
    ASSERT_EQ(r.state(), 1);
    r.hero_facing();
    r.update();  // no press: nothing
    EXPECT_EQ(r.state(), 1);
    r.update(kInteractButton);
    ASSERT_EQ(r.state(), 2);
    const MobyRecord& m = r.moby(kZtRow);
    EXPECT_EQ(m.position.x.to_host(), kZtPlaceX);
    EXPECT_EQ(m.position.y.to_host(), kZtPlaceY);
    EXPECT_EQ(m.rotation.y.to_host(), 0.25f);
    EXPECT_EQ(m.rotation.z.to_host(), kZtPlaceHeading);
    EXPECT_EQ(r.game().level_bytes[44], 1);
    ASSERT_FALSE(r.game().change_log.empty());
    EXPECT_EQ(r.game().change_log.back(), (ProgressChange{ProgressKind::Flag, 1, 0, 44, 0}));
    // Level byte 44 already set: it starts there; a missing matrix leaves it.
    struct Case {
        int32_t matrix;
        float x;
    };
    for (const Case& k : {Case{r.place, kZtPlaceX}, Case{-1, kZtX}, Case{999, kZtX}}) {
        ZtRig s(kZt1130);
        s.game().level_bytes[44] = 1;
        s.word(ztp::kPlace1130, k.matrix);
        s.update();
        EXPECT_EQ(s.state(), 2) << k.matrix;
        EXPECT_EQ(s.moby(kZtRow).position.x.to_host(), k.x) << k.matrix;
    }
}

// The hero's place in the conversation: the unit's distance ahead of it,
// facing back (heading + pi, wrapped); level bytes too short for byte 44
// count as unset.
TEST(ZuroradTalkers, TheSpotIsAheadFacingBack) {
    struct Case {
        const ZtCase* who;
        float d;
        float heading;
        float back;  // heading + pi, wrapped
    };
    const Case cases[] = {{&kZt1130, 2.2f, 0.75f, (0.75f + kZtPi) - kZtPi - kZtPi},
                          {&kZt1283, 2.7f, 0.75f, (0.75f + kZtPi) - kZtPi - kZtPi},
                          {&kZt1283, 2.7f, -0.75f, -0.75f + kZtPi},
                          {&kZt1144, 2.2f, -2.5f, -2.5f + kZtPi}};
    for (const Case& k : cases) {
        ZtRig r(*k.who);
        r.game().level_bytes.assign(44, 1);
        r.word(ztp::kPlace1130, -1);
        r.update();
        r.moby(kZtRow).rotation.z = f(k.heading);
        if (k.who->who == ZtWho::A1130) {
            ASSERT_EQ(r.state(), 1) << "byte 44 lies past the table";
            r.moby(kZtRow).state = 2;
        }
        r.update();
        r.hero_facing();
        r.ctx.hero.still_frames = 100;
        if (k.who->who == ZtWho::B1144) r.update();  // the hero within 8: state 2
        r.update(kInteractButton);
        const InteractionSpot& spot = r.game().interaction_spot;
        ASSERT_EQ(spot.flag, 1) << k.who->cls;
        EXPECT_EQ(spot.position[0].to_host(), kZtX + host::cos_f32(k.heading) * k.d) << k.who->cls;
        EXPECT_EQ(spot.position[1].to_host(), kZtY + host::sin_f32(k.heading) * k.d) << k.who->cls;
        EXPECT_EQ(spot.position[2].to_host(), kZtZ) << k.who->cls;
        EXPECT_EQ(spot.heading.to_host(), k.back) << k.who->cls << " " << k.heading;
    }
}

// 1130 in state 3: it waits while a level-flow step runs or its own
// conversation is open, goes back to state 2 for an outcome other than 3,
// and for 3 plays its cinematic, shows message 8008, commits the hero's
// place and leaves.
TEST(ZuroradTalkers, OneThirtyEndsOnOutcomeThree) {
    struct Case {
        const char* what;
        uint32_t flow_mode;
        bool held;
        int16_t outcome;
        uint8_t group;
        uint8_t state;  // after the tick; 0: removed
    };
    const Case cases[] = {{"level flow runs", 2, false, 3, 255, 3}, {"its conversation open", 0, true, 3, 255, 3},
                          {"outcome 2", 0, false, 2, 255, 2},        {"outcome 4", 0, false, 4, 255, 2},
                          {"outcome 3", 0, false, 3, 255, 0},        {"outcome 3 with a group", 0, false, 3, 7, 0}};
    for (const Case& k : cases) {
        ZtRig r(kZt1130);
        r.moby(kZtRow).respawn_group = k.group;
        r.update();
        r.moby(kZtRow).state = 3;
        r.game().flow_mode = k.flow_mode;
        if (k.held) {
            r.game().interaction_active = 1;
            r.game().interaction_moby = kZtRow;
        }
        r.set_outcome(k.outcome);
        r.ctx.hero.position = {f(121.5f), f(99.0f), f(8.25f), f(1)};
        r.ctx.hero.rotation = {f(0.5f), f(0.5f), f(-2.0f), f(0)};
        const int32_t seq = r.game().message_seq;
        r.update();
        GameState& g = r.game();
        if (k.state == 0) {
            EXPECT_TRUE(r.removed()) << k.what;
            EXPECT_EQ(g.cinematic_seen[10], 1) << k.what;
            EXPECT_EQ(g.message_seq, seq + 1) << k.what;
            EXPECT_EQ(g.message_id, 8008) << k.what;
            EXPECT_EQ(g.message_frames, 1180u) << k.what;
            const std::vector<uint32_t> want = k.group == 255 ? std::vector<uint32_t>{5} : std::vector<uint32_t>{2, 5};
            EXPECT_EQ(r.flow_kinds(), want) << k.what;
            EXPECT_EQ(g.restart_record.set, 1) << k.what;
            EXPECT_EQ(g.restart_record.position[0].to_host(), 121.5f) << k.what;
            EXPECT_EQ(g.restart_record.position[2].to_host(), 8.25f) << k.what;
            EXPECT_EQ(g.restart_record.rotation[0].to_host(), 0.0f) << k.what;
            EXPECT_EQ(g.restart_record.rotation[2].to_host(), -2.0f) << k.what;
        } else {
            EXPECT_FALSE(r.removed()) << k.what;
            EXPECT_EQ(r.state(), k.state) << k.what;
            EXPECT_EQ(g.cinematic_seen[10], 0) << k.what;
            EXPECT_EQ(g.message_seq, seq) << k.what;
            EXPECT_EQ(g.restart_record.set, 0) << k.what;
            EXPECT_EQ(r.moby(kZtRow).pvars[32 + 8], k.state == 2 ? 1 : 0) << k.what << ": the mark";
        }
    }
}

// 1144 marks its group done when the hero comes within 8 (2-D).
TEST(ZuroradTalkers, OneFortyFourWakesWithinEight) {
    struct Case {
        float dx, dz;
        uint8_t group;
        uint8_t state;
        std::vector<uint32_t> kinds;
    };
    const Case cases[] = {{7.9f, 30.0f, 4, 2, {2}}, {8.0f, 0.0f, 4, 1, {}}, {5.0f, 0.0f, 255, 2, {}}};
    for (const Case& k : cases) {
        ZtRig r(kZt1144);
        r.moby(kZtRow).respawn_group = k.group;
        r.update();
        r.hero_at(kZtX + k.dx, kZtY, kZtZ + k.dz);
        r.update();
        EXPECT_EQ(r.state(), k.state) << k.dx;
        EXPECT_EQ(r.flow_kinds(), k.kinds) << k.dx;
    }
}

// 1144 runs its interaction step only while the hero's first contact
// record is clear, and not while the hero has stood still for at most 30
// ticks with the conversation at its first entry.
TEST(ZuroradTalkers, OneFortyFourStepsOnlyWhenTheHeroIsFree) {
    struct Case {
        uint64_t contact;
        uint16_t still;
        uint16_t entry;
        bool steps;
    };
    const Case cases[] = {{0, 31, 0, true},  {0, 30, 0, false}, {0, 0, 0, false}, {0, 30, 1, true},
                          {1, 31, 0, false}, {1, 30, 1, false}, {0, 200, 3, true}};
    for (const Case& k : cases) {
        ZtRig r(kZt1144);
        r.update();
        r.hero_facing();
        r.update();
        ASSERT_EQ(r.state(), 2);
        pvar_write_u16(r.ctx.table, kZtRow, 32 + ztp::kEntry, k.entry);
        r.ctx.hero.collision_hit_kind = k.contact;
        r.ctx.hero.still_frames = k.still;
        r.game().interaction_spot = {};
        r.update(kInteractButton);
        EXPECT_EQ(r.game().interaction_spot.flag, k.steps ? 1 : 0) << k.contact << " " << k.still << " " << k.entry;
        EXPECT_EQ(r.game().interaction_active, k.steps ? 1u : 0u) << k.contact << " " << k.still << " " << k.entry;
    }
}

TEST(ZuroradTalkers, OneFortyFourLeavesOnOutcomeFour) {
    for (int16_t outcome : {3, 4, 5}) {
        ZtRig r(kZt1144);
        r.update();
        r.hero_at(kZtX + 5.0f, kZtY);
        r.update();
        r.set_outcome(outcome);
        r.ctx.hero.collision_hit_kind = 1;
        r.update();
        EXPECT_EQ(r.removed(), outcome == 4) << outcome;
        EXPECT_EQ(r.game().cinematic_seen[9], outcome == 4 ? 1 : 0) << outcome;
        EXPECT_EQ(r.flow_kinds(), outcome == 4 ? std::vector<uint32_t>{5} : std::vector<uint32_t>{}) << outcome;
    }
}

// 1283: entry state 2 commits its matrix and wakes its moby; outcome 3 asks
// for flow step 10 and next tick hands over item 27 and goes; outcome 4
// takes the health bar and clears the outcome.
TEST(ZuroradTalkers, TwelveEightyThreeFollowsItsConversation) {
    {
        ZtRig r(kZt1283);
        r.word(ztp::kWake1283, int32_t(kZtWake));
        r.update();
        r.update();  // the interaction block set up
        pvar_write_u16(r.ctx.table, kZtRow, ztp::kEntry, 2);
        r.update();
        EXPECT_EQ(r.state(), 2);
        EXPECT_EQ(r.game().restart_record.set, 1);
        EXPECT_EQ(r.game().restart_record.position[0].to_host(), kZtPlaceX);
        EXPECT_EQ(r.game().restart_record.rotation[2].to_host(), kZtPlaceHeading);
        EXPECT_EQ(r.moby(kZtWake).scene_state, 1);
        const HeroOverride o = hero_snapshot(r.ctx).overrides[0];
        EXPECT_EQ(o.kind, 0);
        EXPECT_EQ(o.byte_arg, 1);
        EXPECT_EQ(o.word_arg, 50u);
        for (int k = 0; k < 3; ++k) r.update();
        EXPECT_EQ(r.state(), 2) << "states 2 to 4 do nothing";
    }
    {
        // No moby to wake (out of range): no override.
        ZtRig r(kZt1283);
        r.word(ztp::kWake1283, 999);
        r.update();
        r.update();  // the interaction block set up
        pvar_write_u16(r.ctx.table, kZtRow, ztp::kEntry, 2);
        r.update();
        EXPECT_EQ(r.state(), 2);
        EXPECT_EQ(hero_snapshot(r.ctx).overrides[0].kind, 255);
    }
    struct Case {
        uint8_t had_item;
        size_t messages;
        int32_t message;  // 0: none
        uint8_t group;
    };
    const Case cases[] = {{0, 74, 20027, 255}, {1, 74, 20064, 255}, {1, 64, 0, 255}, {0, 74, 20027, 3}};
    for (const Case& k : cases) {
        ZtRig r(kZt1283);
        r.moby(kZtRow).respawn_group = k.group;
        auto tables = std::make_shared<TalkTables>(*r.game().level_tables);
        tables->item_messages.resize(k.messages);
        r.game().level_tables = tables;
        r.ctx.hero.owned_items[27] = k.had_item;
        r.update();
        r.update();
        r.set_outcome(3);
        r.update();
        ASSERT_EQ(r.state(), 5);
        ASSERT_EQ(r.game().flow_requests.size(), 1u);
        EXPECT_EQ(r.game().flow_requests[0].kind, 10u);
        EXPECT_EQ(r.game().flow_requests[0].value, 1);
        const int32_t seq = r.game().message_seq;
        r.update();
        EXPECT_TRUE(r.removed());
        GameState& g = r.game();
        EXPECT_EQ(g.message_seq, k.message != 0 ? seq + 1 : seq) << k.message;
        if (k.message != 0) {
            EXPECT_EQ(g.message_id, k.message);
            EXPECT_EQ(g.message_frames, 300u);
        }
        EXPECT_EQ(g.owned_items[27], 1);
        EXPECT_EQ(g.change_log.back(), (ProgressChange{ProgressKind::GiveItem, 1, 0, 27, 0}));
        const std::vector<uint32_t> want =
            k.group == 255 ? std::vector<uint32_t>{10, 5} : std::vector<uint32_t>{10, 2, 5};
        EXPECT_EQ(r.flow_kinds(), want);
    }
    {
        ZtRig r(kZt1283);
        r.update();
        r.update();
        r.set_outcome(4);
        r.update();
        EXPECT_EQ(r.state(), 1);
        EXPECT_EQ(r.outcome(), -1);
        EXPECT_EQ(hero_snapshot(r.ctx).overrides[0].kind, flow_override::kNoHealth);
        EXPECT_TRUE(r.game().flow_requests.empty());
    }
}

// The idle pick at the end of a sequence: a draw, and a second one (the
// sequence to start) only when the first names another sequence than the
// one playing; nothing before the end.
TEST(ZuroradTalkers, TheIdlePickDrawsOnceOrTwice) {
    for (uint8_t playing : {1, 2}) {
        for (uint32_t seed : {1u, 2u, 3u, 12345u, 0x9e3779b9u}) {
            ZtRig r(kZt1130);
            r.game().level_bytes[44] = 1;
            r.update();
            ASSERT_EQ(r.state(), 2);
            r.moby(kZtRow).anim.target_sequence = playing;
            r.moby(kZtRow).anim.advance_flags = 2;
            r.ctx.seed = seed;
            uint32_t model = seed;
            const uint32_t first = (rand_next(model) >> 16 & 1u) + 1;
            uint8_t want = playing;
            if (first != playing) want = uint8_t((rand_next(model) >> 16 & 1u) + 1);
            // The look-around draws after the pick: compare the pick's
            // draws on a context of their own.
            r.update();
            EXPECT_EQ(r.moby(kZtRow).anim.target_sequence, want) << seed << " " << int(playing);
            ZtRig quiet(kZt1130);
            quiet.game().level_bytes[44] = 1;
            quiet.update();
            quiet.moby(kZtRow).anim.target_sequence = playing;
            quiet.moby(kZtRow).anim.advance_flags = 0;
            quiet.ctx.seed = seed;
            quiet.update();
            EXPECT_EQ(quiet.moby(kZtRow).anim.target_sequence, playing) << "before the end";
        }
    }
}

// In a big-head scene the first listed actor of the unit's classes gets
// the head scaling on its joint 0 (1283 also lists class 774; 1130 and
// 1144 list only their own).
TEST(ZuroradTalkers, InABigHeadSceneTheHeadGrows) {
    struct Case {
        const ZtCase* who;
        uint16_t actor_class;
        bool grows;
        float scale;
    };
    const Case cases[] = {{&kZt1130, 1130, true, 2.75f}, {&kZt1144, 1144, true, 2.75f},
                          {&kZt1283, 1283, true, 2.3f},  {&kZt1283, 774, true, 2.3f},
                          {&kZt1130, 1144, false, 0.0f}, {&kZt1144, 774, false, 0.0f},
                          // Class 0 is none of 1130's or 1144's (their lists hold one class).
                          {&kZt1130, 0, false, 0.0f},    {&kZt1144, 0, false, 0.0f}};
    for (const Case& k : cases) {
        ZtRig r(*k.who);
        GameState& g = r.game();
        g.scene_state = 2;
        g.option_bytes[0] = 1;
        g.class_map_c[k.actor_class] = {3};  // joint 0 of the class: the record's joint 3
        r.moby(2).class_id = k.actor_class;
        r.moby(2).state = 1;
        PendingScene scene;
        scene.actors.resize(1);
        scene.actors[0].moby = 2;
        g.pending_scene = scene;
        r.update();
        EXPECT_EQ(g.big_head_actor.has_value(), k.grows) << k.who->cls << " " << k.actor_class;
        if (!k.grows) continue;
        EXPECT_EQ(g.big_head_actor, std::optional<uint64_t>(2));
        ASSERT_FALSE(r.moby(2).manipulators.empty());
        EXPECT_EQ(r.moby(2).manipulators[0].joint, 3);
        EXPECT_EQ(r.moby(2).manipulators[0].scale[1], f(k.scale)) << k.who->cls;
    }
}

// The ground band: with the always-active byte and the camera within the
// unit's range, the band is set and the shadow byte gets its value.
TEST(ZuroradTalkers, TheGroundBandNearTheCamera) {
    struct Case {
        const ZtCase* who;
        float distance;
        uint8_t active;
        uint8_t shadow;
    };
    const Case cases[] = {{&kZt1130, 23.9f, 1, 19}, {&kZt1130, 24.0f, 1, 0}, {&kZt1130, 5.0f, 0, 0},
                          {&kZt1144, 29.9f, 1, 24}, {&kZt1144, 30.0f, 1, 0}, {&kZt1283, 1.0f, 1, 0}};
    for (const Case& k : cases) {
        ZtRig r(*k.who);
        r.moby(kZtRow).always_active = k.active;
        r.hero_far();
        r.ctx.view_position = {f(kZtX), f(kZtY), f(kZtZ + k.distance), f(1)};
        r.update();
        EXPECT_EQ(r.moby(kZtRow).shadow_byte, k.shadow) << k.who->cls << " " << k.distance;
    }
}

// ---- Headless runs: each conversation to its end under a pad script ------

struct ZtRun {
    ZtRig r;
    explicit ZtRun(const ZtCase& c) : r(c) { r.moby(kZtRow).respawn_group = 5; r.word(ztp::kWake1283, int32_t(kZtWake)); }
    // The hero walks up at tick 30 and presses every 40 ticks from 50; the
    // dialog hands each conversation back 20 ticks after it started. 1130
    // ends when its script has reached entry 3; 1144 ends on outcome 4 and
    // 1283, committed and its moby woken once the script reached entry 2,
    // on outcome 3, as the dialog's results (set by the test, as the dialog
    // would).
    uint64_t started_at = 0;
    void tick(uint64_t k) {
        if (r.removed()) return;
        if (k == 30 || k == 200) r.hero_facing();
        if (r.game().interaction_active == 1 && started_at == 0) started_at = k;
        if (started_at != 0 && k == started_at + 20) {
            r.hand_back();
            started_at = 0;
        }
        if (r.c.who == ZtWho::B1144 && k == 420) r.set_outcome(4);
        if (r.c.who == ZtWho::C1283 && k == 420) {
            // Its scene over (no unit here does this), it listens again.
            r.moby(kZtRow).state = 1;
            r.set_outcome(3);
        }
        r.ctx.hero.still_frames = static_cast<uint16_t>(k);
        r.update(k >= 50 && k % 40 == 10 ? kInteractButton : 0);
    }
};

void zt_digest(Digest& d, const std::unique_ptr<ZtRun>& run) {
    const MobyRecord& m = run->r.moby(kZtRow);
    d.add(m.state, m.position, m.rotation, m.pvars, m.anim.target_sequence, m.flags, run->r.ctx.seed);
    const GameState& g = run->r.game();
    d.add(g.interaction_active, g.interaction_moby, g.interaction_spot.flag, g.message_seq, g.message_id,
          g.message_frames, static_cast<uint64_t>(g.flow_requests.size()), static_cast<uint64_t>(g.change_log.size()),
          g.cinematic_seen, g.restart_record.set, g.owned_items, g.level_bytes);
}

const test::GoldenDigests kZtGoldens[] = {
    {"ZuroradTalker1130", 600, 0x73ee9613b47614df,
     {0xfca9ff6360545616, 0xa8e48eb61b8c5ecc, 0xf8c2fb08b8d9f040, 0xf8c2fb08b8d9f040, 0x7d5555331a5c47c5,
      0x2e6a673c30286bc7, 0x2e6a673c30286bc7, 0x2e6a673c30286bc7, 0x2e6a673c30286bc7, 0x2e6a673c30286bc7,
      0x2e6a673c30286bc7}},
    {"ZuroradTalker1144", 600, 0xcf12353b3c33573a,
     {0x27742c9b0ccd5587, 0x947923282a0e9920, 0x887372a0493dfb42, 0xcb9c2feee6ea1183, 0x732ab1495f37ef06,
      0x732ab1495f37ef06, 0x732ab1495f37ef06, 0x732ab1495f37ef06, 0x732ab1495f37ef06, 0x732ab1495f37ef06,
      0x732ab1495f37ef06}},
    {"ZuroradTalker1283", 600, 0x6bd68bb1e93f8544,
     {0xec0d0d4321dc2f33, 0x97b1d50bf5575ff3, 0x6d2ebe8666b84e5b, 0x8afd32e300b6e64f, 0x3edb2f0edc45b6f8,
      0xf62abd495643457a, 0xa2090dca9b3593dc, 0xfdaded8623515c54, 0x93b29e36a949e73d, 0x93b29e36a949e73d,
      0x93b29e36a949e73d}},
};

TEST(ZuroradTalkersHeadless, EachConversationRunsToItsEndRepeatablyAndAsPinned) {
    const struct {
        const ZtCase* who;
        const char* name;
    } runs[] = {{&kZt1130, "ZuroradTalker1130"}, {&kZt1144, "ZuroradTalker1144"}, {&kZt1283, "ZuroradTalker1283"}};
    for (const auto& run : runs) {
        const ZtCase c = *run.who;
        const auto build = [c] { return std::make_unique<ZtRun>(c); };
        const auto tick = [](std::unique_ptr<ZtRun>& r, uint64_t k) { r->tick(k); };
        const auto digests = test::run_headless(build, tick, zt_digest, 600);
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, zt_digest, 600))) << run.name;
        EXPECT_TRUE(test::matches_golden(kZtGoldens, run.name, digests));
        EXPECT_GE(test::distinct_digests(digests), 8u) << run.name;
        // The run as told: a conversation started by the press, the dialog
        // handing it back, and the end.
        ZtRun told(c);
        bool talked = false;
        for (uint64_t k = 0; k < 600; ++k) {
            told.tick(k);
            talked = talked || told.r.game().interaction_active == 1;
        }
        EXPECT_TRUE(talked) << run.name;
        EXPECT_TRUE(told.r.removed()) << run.name;
        const GameState& g = told.r.game();
        switch (c.who) {
            case ZtWho::A1130:
                EXPECT_EQ(g.cinematic_seen[10], 1);
                EXPECT_EQ(g.message_id, 8008);
                EXPECT_EQ(g.level_bytes[44], 1);
                break;
            case ZtWho::B1144: EXPECT_EQ(g.cinematic_seen[9], 1); break;
            case ZtWho::C1283:
                EXPECT_EQ(g.owned_items[27], 1);
                EXPECT_EQ(told.r.moby(kZtWake).scene_state, 1);
                break;
        }
    }
}

}  // namespace
}  // namespace qz::game
