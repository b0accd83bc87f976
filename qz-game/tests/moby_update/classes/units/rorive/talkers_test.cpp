// The three rorive talkers: their removal at set-up (cinematic 7 seen, item
// 23 owned), the set-up's radius, ground and band, the hero's spot, the ends
// of their conversations (cinematic 7; item 23 and message 5014; level byte
// 0 and message 5013), the warp talker's entry reset, signals and warps, the
// first-message rewrite, the flip count and the joints it swells; a
// headless run of each conversation to its end, pinned.
#include "qz-game/src/moby_update/classes/units/rorive/talkers.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/unit_creatures.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace rtp = rorive_talker_pvar;

constexpr uint64_t kRtRow = 3, kRtActor = 2;
// On the arena's floor (z 8), the character standing a little above it.
constexpr float kRtX = 110.0f, kRtY = 100.0f, kRtZ = 8.5f, kRtFloor = 8.0f;
constexpr float kRtPi = 3.1415927f;

enum class RtWho { Cinematic, Gift, Warp };

struct RtCase {
    RtWho who;
    uint16_t cls;
    void (*update)(ServicesContext&, uint64_t);
    const char* name;
};
const RtCase kRt919{RtWho::Cinematic, 919, &cinematic_talker_update, "919"};
const RtCase kRt925{RtWho::Gift, 925, &gift_talker_update, "925"};
const RtCase kRt918{RtWho::Warp, 918, &warp_talker_update, "918"};

// A talker at row 3 facing +x with a press-started script of seven entries
// in talk slot 0 (each moving on to the next, the last to itself, each
// with a message that holds the conversation), its radius 2.5, the level's
// item messages (20000 + i), the hero far away.
struct RtRig : test::UnitArena {
    RtCase c;
    uint64_t frame = 1;
    explicit RtRig(const RtCase& which) : UnitArena(4), c(which) {
        animated(c.cls, 3, 20);
        animated(kRoriveWarpTalkerClass, 4, 20);
        MobyRecord& m = moby(kRtRow);
        m.class_id = c.cls;
        m.state = 0;
        m.respawn_group = 255;
        m.position = {f(kRtX), f(kRtY), f(kRtZ), f(1)};
        m.rotation = {f(0), f(0), f(0), f(0)};
        m.pvars.assign(16, 0);
        talker(kRtRow, 0);
        m.pvars.resize(64, 0);
        auto tables = std::make_shared<TalkTables>(*game().level_tables);
        tables->node_lists = {{}};
        for (uint16_t i = 0; i < 7; ++i)
            tables->node_lists[0].push_back(
                InteractionEntry{5, 7, static_cast<uint16_t>(i < 6 ? i + 1 : 6), 0, 0, 0, 0, 0});
        tables->item_messages.assign(74, -1);
        for (int32_t i = 0; i < 74; ++i) tables->item_messages[size_t(i)] = 20000 + i;
        game().level_tables = tables;
        game().level_bytes.clear();
        game().owned_items.assign(37, 0);
        game().cinematic_seen.assign(20, 0);
        game().interaction_values.assign(121, 0);
        hero_far();
    }
    void hero_far() { hero_at(150, 100); }
    // 2 ahead of the moby along its heading, facing it.
    void hero_facing() {
        const MobyRecord& m = moby(kRtRow);
        const float h = m.rotation.z.to_host();
        hero_at(m.position.x.to_host() + 2.0f * host::cos_f32(h), m.position.y.to_host() + 2.0f * host::sin_f32(h),
                kRtFloor);
        ctx.hero.rotation = {f(0), f(0), f(h - kRtPi), f(0)};
    }
    void update(uint32_t pad = 0) {
        ctx.frame = frame++;
        game().pad_bits = pad;
        c.update(ctx, kRtRow);
    }
    uint16_t u16(uint64_t offset) { return pvar_read_u16(ctx.table, kRtRow, offset); }
    void set_u16(uint64_t offset, uint16_t v) { pvar_write_u16(ctx.table, kRtRow, offset, v); }
    float f32(uint64_t offset) { return pvar_read_word(ctx.table, kRtRow, offset).to_host(); }
    int32_t flips() { return int32_t(pvar_read_u32(ctx.table, kRtRow, rtp::kFlips)); }
    void hand_back() { game().interaction_lock = 1; }
    uint8_t state() { return moby(kRtRow).state; }
    bool removed() { return gone(kRtRow); }
    std::vector<uint32_t> flow_kinds() {
        std::vector<uint32_t> k;
        for (const FlowRequest& r : game().flow_requests) k.push_back(r.kind);
        return k;
    }
    std::vector<std::pair<uint32_t, uint32_t>>& music() { return run.sound.values_set; }
};

TEST(RoriveTalkers, TheRegistryRowsRunTheTalkers) {
    const auto routines = unit_routines();
    const struct {
        const char* name;
        size_t row;
        UnitRoutine routine;
    } rows[] = {{"U200 918", 312, &warp_talker_update},
                {"U201 919", 313, &cinematic_talker_update},
                {"U203 925", 314, &gift_talker_update}};
    for (const auto& r : rows) {
        ASSERT_EQ(kUnitRows[r.row].name, r.name);
        EXPECT_EQ(routines[r.row], r.routine) << r.name;
    }
}

// 919 with cinematic 7 seen and 925 with item 23 owned vanish on their first
// tick with nothing else done; a list too short for the entry counts as
// unset.
TEST(RoriveTalkers, TheSetUpRemovesACharacterWhoseDeedIsDone) {
    struct Case {
        const RtCase* who;
        size_t list;  // the cinematic-seen or owned-item list's length
        bool set;     // entry 7 (919) or 23 (925) set when the list holds it
        bool removed;
    };
    const Case cases[] = {{&kRt919, 20, true, true},  {&kRt919, 8, true, true},  {&kRt919, 7, true, false},
                          {&kRt919, 20, false, false}, {&kRt919, 0, false, false}, {&kRt925, 37, true, true},
                          {&kRt925, 24, true, true},   {&kRt925, 23, true, false}, {&kRt925, 37, false, false}};
    for (const Case& k : cases) {
        RtRig r(*k.who);
        std::vector<uint8_t>& list = k.who->who == RtWho::Cinematic ? r.game().cinematic_seen : r.game().owned_items;
        list.assign(k.list, 0);
        const size_t entry = k.who->who == RtWho::Cinematic ? 7 : 23;
        if (k.set && entry < list.size()) list[entry] = 1;
        const uint32_t seed = r.ctx.seed;
        r.update();
        EXPECT_EQ(r.removed(), k.removed) << k.who->name << " " << k.list << " " << k.set;
        if (k.removed) {
            EXPECT_TRUE(r.game().flow_requests.empty());
            EXPECT_TRUE(r.game().change_log.empty());
            EXPECT_EQ(r.ctx.seed, seed) << "no look after the removal";
        } else {
            EXPECT_EQ(r.state(), 1) << k.who->name;
        }
    }
}

// The set-up: 919's radius 3.7 and band around its height; 925 raised by
// 0.5 and put on the ground below (0 off the floor); 918 on the ground with
// its band and sequence 0 started; each block grown to its size.
TEST(RoriveTalkers, TheSetUpPlacesEachCharacter) {
    struct Case {
        const RtCase* who;
        float x;
        float z;       // after the set-up
        bool band;     // the band (z - 0.2, z + 0.2) written
        float radius;  // the level's 2.5 unless the unit sets its own
        size_t size;
    };
    const Case cases[] = {{&kRt919, kRtX, kRtZ, true, 3.7f, 352},   {&kRt925, kRtX, kRtFloor, false, 2.5f, 352},
                          {&kRt925, 60.0f, 0.0f, false, 2.5f, 352}, {&kRt918, kRtX, kRtFloor, true, 2.5f, 612},
                          {&kRt918, 60.0f, 0.0f, true, 2.5f, 612}};
    for (const Case& k : cases) {
        RtRig r(*k.who);
        r.moby(kRtRow).position.x = f(k.x);
        r.moby(kRtRow).anim.current_sequence = 2;
        r.moby(kRtRow).anim.target_sequence = 2;
        r.update();
        const MobyRecord& m = r.moby(kRtRow);
        EXPECT_EQ(m.state, 1) << k.who->name;
        EXPECT_EQ(m.position.z.to_host(), k.z) << k.who->name << " " << k.x;
        EXPECT_EQ(r.f32(rtp::kRadius), k.radius) << k.who->name;
        EXPECT_EQ(m.pvars.size(), k.size) << k.who->name;
        if (k.band) {
            EXPECT_EQ(m.ground_band[0].to_host(), k.z - 0.2f) << k.who->name;
            EXPECT_EQ(m.ground_band[1].to_host(), k.z + 0.2f) << k.who->name;
        } else {
            EXPECT_EQ(m.ground_band[0].to_host(), 0.0f) << k.who->name;
        }
        if (k.who->who == RtWho::Warp) {
            EXPECT_EQ(m.anim.target_sequence, 0) << "sequence 0 started";
            EXPECT_NEAR(m.anim.step.to_host(), 1.0f / 20, 1e-5f) << "blended over 20 frames";
        }
    }
}

// 918's set-up starts sequence 0 only when another one is current.
TEST(RoriveTalkers, WarpTalkerSetUpKeepsSequenceZeroPlaying) {
    RtRig r(kRt918);
    r.moby(kRtRow).anim.current_sequence = 0;
    r.moby(kRtRow).anim.target_sequence = 2;  // asked for, not yet current
    r.update();
    EXPECT_EQ(r.moby(kRtRow).anim.target_sequence, 2);
}

// The hero's place in the conversation: the unit's distance ahead of it,
// facing back (heading + pi, wrapped).
TEST(RoriveTalkers, TheSpotIsAheadFacingBack) {
    struct Case {
        const RtCase* who;
        float d;
        float heading;
        float back;
    };
    const Case cases[] = {{&kRt919, 2.5f, 0.75f, (0.75f + kRtPi) - kRtPi - kRtPi},
                          {&kRt925, 2.0f, -0.75f, -0.75f + kRtPi},
                          {&kRt918, 2.0f, 2.5f, (2.5f + kRtPi) - kRtPi - kRtPi},
                          {&kRt919, 2.5f, 0.0f, -kRtPi}};
    for (const Case& k : cases) {
        RtRig r(*k.who);
        r.update();
        r.moby(kRtRow).rotation.z = f(k.heading);
        r.hero_facing();
        r.update(kInteractButton);
        const InteractionSpot& spot = r.game().interaction_spot;
        ASSERT_EQ(spot.flag, 1) << k.who->name;
        const MobyRecord& m = r.moby(kRtRow);
        EXPECT_EQ(spot.position[0].to_host(), m.position.x.to_host() + k.d * host::cos_f32(k.heading)) << k.who->name;
        EXPECT_EQ(spot.position[1].to_host(), m.position.y.to_host() + k.d * host::sin_f32(k.heading)) << k.who->name;
        EXPECT_EQ(spot.position[2], m.position.z) << k.who->name;
        EXPECT_EQ(spot.heading.to_host(), k.back) << k.who->name;
        EXPECT_EQ(r.state(), k.who->who == RtWho::Warp ? 3 : 1) << k.who->name;
    }
}

// The ends: on any tick of state 1 whose finished entry holds the value. 919 on 5: cinematic 7 and a kind-5 flow
// request; 925 on 3 or 4: item 23 (its second message when the hero has it
// already), then message 5014 for 180 frames, a kind-5 request.
TEST(RoriveTalkers, TheEndOfAConversationOnItsEntry) {
    struct Case {
        const RtCase* who;
        uint16_t finished;
        uint8_t had_item;
        bool ends;
    };
    const Case cases[] = {{&kRt919, 5, 0, true},  {&kRt919, 4, 0, false}, {&kRt919, 3, 0, false},
                          {&kRt925, 3, 0, true},  {&kRt925, 4, 1, true},  {&kRt925, 5, 0, false},
                          {&kRt925, 2, 0, false}, {&kRt919, 0xFFFF, 0, false}};
    for (const Case& k : cases) {
        RtRig r(*k.who);
        r.ctx.hero.owned_items[23] = k.had_item;
        r.update();
        r.update();  // the interaction block filled: no entry finished yet
        ASSERT_FALSE(r.removed());
        r.set_u16(rtp::kFinished, k.finished);
        r.update();
        GameState& g = r.game();
        EXPECT_EQ(r.removed(), k.ends) << k.who->name << " " << k.finished;
        EXPECT_EQ(r.flow_kinds(), k.ends ? std::vector<uint32_t>{5} : std::vector<uint32_t>{}) << k.who->name;
        if (k.who->who == RtWho::Cinematic) {
            EXPECT_EQ(g.cinematic_seen[7], k.ends ? 1 : 0);
            continue;
        }
        EXPECT_EQ(g.owned_items[23], k.ends ? 1 : 0);
        if (!k.ends) continue;
        EXPECT_EQ(g.change_log.back(), (ProgressChange{ProgressKind::GiveItem, 1, 0, 23, 0}));
        EXPECT_EQ(g.message_seq, 2) << "the item's message, then the talker's";
        EXPECT_EQ(g.message_id, 5014);
        EXPECT_EQ(g.message_frames, 180u);
    }
    // The item's own message as the talker's overwrites it: seen through a
    // table without message 23 (-1: none shown).
    RtRig r(kRt925);
    auto tables = std::make_shared<TalkTables>(*r.game().level_tables);
    tables->item_messages[23] = -1;
    r.game().level_tables = tables;
    r.update();
    r.update();
    r.set_u16(rtp::kFinished, 3);
    r.update();
    EXPECT_EQ(r.game().message_seq, 1);
}

// 918 at entry 3 goes back to 2 (3 kept as finished), clears a signal that
// came with it, puts the hero at spot A with a restart at spot B and asks
// for music (2, 6).
TEST(RoriveTalkers, WarpTalkerEntryThreeWarpsToSpotA) {
    RtRig r(kRt918);
    r.update();
    r.update();  // the interaction block filled
    r.set_u16(rtp::kEntry, 3);
    r.moby(kRtRow).scene_state = 1;  // discarded in the same tick
    r.update();
    EXPECT_EQ(r.u16(rtp::kEntry), 2);
    EXPECT_EQ(r.u16(rtp::kFinished), 3);
    EXPECT_EQ(pvar_read_u32(r.ctx.table, kRtRow, rtp::kEntryFrame), uint32_t(r.ctx.frame));
    EXPECT_EQ(r.moby(kRtRow).scene_state, 0);
    EXPECT_EQ(r.music(), (std::vector<std::pair<uint32_t, uint32_t>>{{2, 6}}));
    const HeroSnapshot s = hero_snapshot(r.ctx);
    EXPECT_EQ(s.pose_position[0].to_host(), 277.4f);
    EXPECT_EQ(s.pose_position[1].to_host(), 337.0f);
    EXPECT_EQ(s.pose_position[2].to_host(), 73.0f);
    EXPECT_EQ(s.pose_heading[0].to_host(), -2.1f);
    EXPECT_EQ(s.flag_word, 1u);
    float xy[2];
    std::memcpy(xy, s.flag_extra.data(), sizeof(xy));
    EXPECT_EQ(xy[0], 294.51f);
    EXPECT_EQ(xy[1], 223.43f);
    EXPECT_EQ(s.copied_vector.x.to_host(), 100.08f);
    EXPECT_EQ(s.copied_vector.y.to_host(), 0.0f);
    EXPECT_EQ(s.copied_vector.z.to_host(), 0.11f);
    EXPECT_EQ(s.copied_vector.w.to_host(), 1.55f);
}

// The signals of 918 in state 1: 1 warps to B (music 0, 8), moves on to
// entry 4 while level byte 0 is unset and lets the hero talk without
// facing; 2 warps to B with the music; 3 warps to A without it; in any
// other state than 0, 1 or 3 a signal warps to B.
TEST(RoriveTalkers, WarpTalkerSignals) {
    struct Case {
        uint8_t state;
        uint8_t signal;
        bool level_byte;  // level byte 0 set
        float x;          // the hero's placement, 0: none
        std::vector<std::pair<uint32_t, uint32_t>> music;
        uint16_t entry;  // afterwards
        uint8_t no_facing;
    };
    const Case cases[] = {{1, 1, false, 294.51f, {{0, 8}}, 4, 1}, {1, 1, true, 294.51f, {{0, 8}}, 0, 1},
                          {1, 2, false, 294.51f, {{0, 8}}, 0, 0}, {1, 3, false, 277.4f, {}, 0, 0},
                          {1, 4, false, 0.0f, {}, 0, 0},          {5, 2, false, 294.51f, {}, 0, 0},
                          {5, 1, false, 294.51f, {}, 0, 0},       {5, 0, false, 0.0f, {}, 0, 0},
                          {3, 1, false, 0.0f, {}, 0, 0}};
    for (const Case& k : cases) {
        RtRig r(kRt918);
        r.update();
        if (k.level_byte) {
            r.game().level_bytes.assign(128, 0);
            r.game().level_bytes[0] = 1;
        }
        r.moby(kRtRow).state = k.state;
        r.moby(kRtRow).scene_state = k.signal;
        r.update();
        const std::string what = std::to_string(k.state) + "/" + std::to_string(k.signal);
        const HeroSnapshot s = hero_snapshot(r.ctx);
        EXPECT_EQ(s.posed != 0 ? s.pose_position[0].to_host() : 0.0f, k.x) << what;
        EXPECT_EQ(r.music(), k.music) << what;
        EXPECT_EQ(r.u16(rtp::kEntry), k.entry) << what;
        EXPECT_EQ(r.moby(kRtRow).pvars[rtp::kNoFacing], k.no_facing) << what;
        const bool cleared = k.signal <= 3 && k.state != 3;
        EXPECT_EQ(r.moby(kRtRow).scene_state, cleared ? 0 : k.signal) << what;
    }
}

// 918 in state 3 waits while a scene runs or its conversation is open; then
// back to 1, and when it finished on entry 4, level byte 0 (the table grown
// to 128 and the change logged), message 5013 for 300 frames and a kind-5
// request.
TEST(RoriveTalkers, WarpTalkerEndsOnEntryFour) {
    struct Case {
        uint32_t flow_mode;
        bool held;
        uint16_t finished;
        uint8_t state;
        bool ends;
    };
    const Case cases[] = {{2, false, 4, 3, false}, {0, true, 4, 3, false}, {0, false, 3, 1, false},
                          {0, false, 4, 1, true}};
    for (const Case& k : cases) {
        RtRig r(kRt918);
        r.update();
        r.moby(kRtRow).state = 3;
        r.game().flow_mode = k.flow_mode;
        if (k.held) {
            r.game().interaction_active = 1;
            r.game().interaction_moby = kRtRow;
        }
        r.set_u16(rtp::kFinished, k.finished);
        r.update();
        GameState& g = r.game();
        EXPECT_EQ(r.state(), k.state) << k.flow_mode << k.held << k.finished;
        EXPECT_FALSE(r.removed());
        EXPECT_EQ(r.flow_kinds(), k.ends ? std::vector<uint32_t>{5} : std::vector<uint32_t>{});
        if (!k.ends) {
            EXPECT_TRUE(g.level_bytes.empty());
            continue;
        }
        ASSERT_EQ(g.level_bytes.size(), 128u);
        EXPECT_EQ(g.level_bytes[0], 1);
        EXPECT_EQ(g.change_log.back(), (ProgressChange{ProgressKind::Flag, 1, 0, 0, 0}));
        EXPECT_EQ(g.message_id, 5013);
        EXPECT_EQ(g.message_frames, 300u);
    }
}

// 918's set-up gives its first entry message 13 (in a copy of the shared
// tables) unless interaction values 16 and 17 are both set.
TEST(RoriveTalkers, WarpTalkerFirstMessageUntilValuesSixteenAndSeventeen) {
    struct Case {
        size_t values;
        int32_t v16, v17;
        bool rewritten;
    };
    const Case cases[] = {{121, 1, 1, false}, {121, 1, 0, true}, {121, 0, 1, true}, {17, 1, 0, true},
                          {18, 1, 1, false}};
    {
        // A talk slot the level's range allows but the scripts do not reach:
        // nothing to rewrite.
        RtRig r(kRt918);
        auto tables = std::make_shared<TalkTables>(*r.game().level_tables);
        tables->level_ranges[r.game().current_level + 1] = 2;
        r.game().level_tables = tables;
        r.game().interaction_slots[kRtRow] = 1;
        const std::shared_ptr<const TalkTables> before = r.game().level_tables;
        r.update();
        EXPECT_EQ(r.game().level_tables, before);
    }
    for (const Case& k : cases) {
        RtRig r(kRt918);
        auto& v = r.game().interaction_values;
        v.assign(k.values, 0);
        if (k.values > 16) v[16] = k.v16;
        if (k.values > 17) v[17] = k.v17;
        const std::shared_ptr<const TalkTables> before = r.game().level_tables;
        r.update();
        const TalkTables& now = *r.game().level_tables;
        EXPECT_EQ(now.node_lists[0][0].start_message, k.rewritten ? 13 : 7) << k.values << k.v16 << k.v17;
        EXPECT_EQ(before->node_lists[0][0].start_message, 7) << "the shared tables stay";
        EXPECT_EQ(now.node_lists[0][1].start_message, 7);
    }
}

// The flip count: a flip (state 11) at its 15th frame counts up to 20; a
// crouch (state 4) past 20 scaled frames counts down to 0 on every tenth
// frame; only within 15 of the character and 70 degrees of its heading.
TEST(RoriveTalkers, WarpTalkerCountsTheFlips) {
    struct Case {
        int32_t before;
        uint32_t hero_state;
        int32_t state_frames;
        uint64_t frame;   // the tick's frame counter
        float distance;   // along the heading turned by `angle`
        float angle;
        int32_t after;
        bool published;
    };
    const Case cases[] = {
        {0, 11, 15, 7, 5.0f, 0.0f, 1, true},       {19, 11, 15, 7, 5.0f, 0.0f, 20, true},
        {20, 11, 15, 7, 5.0f, 0.0f, 20, true},     {3, 11, 14, 7, 5.0f, 0.0f, 3, false},
        {3, 11, 16, 7, 5.0f, 0.0f, 3, false},      {3, 4, 21, 20, 5.0f, 0.0f, 2, true},
        {0, 4, 21, 20, 5.0f, 0.0f, 0, true},       {3, 4, 20, 20, 5.0f, 0.0f, 3, false},
        {3, 4, 21, 21, 5.0f, 0.0f, 3, false},      {3, 11, 15, 7, 14.9f, 0.0f, 4, true},
        {3, 11, 15, 7, 15.0f, 0.0f, 3, false},     {3, 11, 15, 7, 5.0f, 1.2f, 4, true},
        {3, 11, 15, 7, 5.0f, -1.2f, 4, true},      {3, 11, 15, 7, 5.0f, 1.25f, 3, false},
        {3, 11, 15, 7, 5.0f, kRtPi, 3, false},
    };
    for (const Case& k : cases) {
        RtRig r(kRt918);
        r.update();
        pvar_write_u32(r.ctx.table, kRtRow, rtp::kFlips, uint32_t(k.before));
        r.hero_at(kRtX + k.distance * host::cos_f32(k.angle), kRtY + k.distance * host::sin_f32(k.angle), kRtFloor);
        r.ctx.hero.state = k.hero_state;
        r.ctx.hero.state_frames = k.state_frames;
        r.frame = k.frame;
        r.update();
        const std::string what = std::to_string(k.before) + " " + std::to_string(k.hero_state) + " " +
                                 std::to_string(k.distance) + " " + std::to_string(k.angle);
        EXPECT_EQ(r.flips(), k.after) << what;
        const auto it = r.game().console_words_b.find(kRoriveFlipWord);
        EXPECT_EQ(it != r.game().console_words_b.end(), k.published) << what;
        if (k.published && it != r.game().console_words_b.end()) {
            EXPECT_EQ(it->second, uint32_t(k.after)) << what;
        }
    }
}

// The swell of the joints: scale 1 + 0.15 c (at most 3.7) and the sway
// sin((frame mod 128) / 128 pi) x 35 degrees, both records applied to the
// joints (the scale taken into the record, the sway turned toward); a count
// of 0 or none applies the records as they stand: at rest after the first
// tick, they come off the joints (their records cleared).
TEST(RoriveTalkers, WarpTalkerBobsItsJointsWithTheCount) {
    struct Case {
        bool present;
        uint32_t count;
        uint64_t frame;
        float scale;
    };
    const Case cases[] = {{false, 0, 40, 0.0f}, {true, 0, 40, 0.0f},   {true, 2, 40, 1.3f},
                          {true, 18, 200, 3.7f}, {true, 20, 64, 3.7f}, {true, 17, 1, 1.0f + 0.15f * 17.0f}};
    for (const Case& k : cases) {
        RtRig r(kRt918);
        r.update();
        if (k.present) r.game().console_words_b[kRoriveFlipWord] = k.count;
        r.ctx.frame = k.frame;
        warp_talker_bob_joints(r.ctx, kRtRow, kRtRow);
        const bool swell = k.present && k.count != 0;
        const float sway = swell ? host::sin_f32(float(k.frame % 128) / 128.0f * kRtPi) * 0.61086524f : 0.0f;
        for (uint64_t record : {rtp::kBobA, rtp::kBobB}) {
            for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(r.f32(record + 32 + 4 * i), k.scale) << k.count << " " << record;
            if (swell) {
                EXPECT_EQ(r.f32(record + 112), 1.0f) << "the target taken";
            }
            EXPECT_EQ(r.f32(record + 100), 0.0f) << "the sway taken";
            const float turned = r.f32(record + 68);
            if (sway == 0.0f) {
                EXPECT_EQ(turned, 0.0f) << k.count;
            } else {
                EXPECT_GT(turned, 0.0f) << k.count << " " << k.frame;
                EXPECT_LE(turned, sway) << k.count << " " << k.frame;
            }
        }
        EXPECT_GE(r.moby(kRtRow).pvars.size(), 612u);
    }
}

// In a scene (flow mode 2) 918 swells the joints of every class-918 actor
// while its count is nonzero, and neither applies its look nor its own
// swell; out of a scene it swells its own joints.
TEST(RoriveTalkers, WarpTalkerInASceneBobsItsActors) {
    struct Case {
        uint32_t flow_mode;
        uint32_t count;
        uint16_t actor_class;
        bool actor_bobbed;
        bool own_joints;
    };
    const Case cases[] = {{2, 3, 918, true, false}, {2, 0, 918, false, false}, {2, 3, 919, false, false},
                          {0, 3, 918, false, true}};
    for (const Case& k : cases) {
        RtRig r(kRt918);
        GameState& g = r.game();
        g.class_map_c[918] = {0, 1, 2, 3};
        g.class_map_c[919] = {0, 1, 2, 3};
        r.update();
        r.update();  // the records at rest come off the joints
        r.moby(kRtActor).class_id = k.actor_class;
        r.moby(kRtActor).state = 1;
        PendingScene scene;
        scene.actors.resize(2);
        scene.actors[1].moby = kRtActor;
        g.pending_scene = scene;
        g.flow_mode = k.flow_mode;
        g.console_words_b[kRoriveFlipWord] = k.count;
        r.update();
        EXPECT_EQ(!r.moby(kRtActor).manipulators.empty(), k.actor_bobbed) << k.flow_mode << " " << k.count;
        bool own = false;
        for (const JointManipulator& j : r.moby(kRtRow).manipulators) own = own || j.joint == 2 || j.joint == 3;
        EXPECT_EQ(own, k.own_joints) << k.flow_mode << " " << k.count;
    }
}

// The warp talker's idle choice: at the end of a sequence one draw picks 2
// (bit 16 clear) or 0; the countdown's expiry in an idle sequence starts 1.
TEST(RoriveTalkers, WarpTalkerIdleChoiceIsOneDraw) {
    for (uint32_t seed : {1u, 2u, 3u, 12345u, 0x9e3779b9u}) {
        for (uint8_t playing : {0, 1, 2}) {
            RtRig r(kRt918);
            r.update();
            r.hero_far();
            pvar_write_u32(r.ctx.table, kRtRow, 0x244, 100);  // the countdown running
            r.moby(kRtRow).anim.current_sequence = playing;
            r.moby(kRtRow).anim.target_sequence = playing;
            r.moby(kRtRow).anim.advance_flags = 2;
            r.ctx.seed = seed;
            uint32_t model = seed;
            const uint8_t want = (rand_next(model) & 0x10000u) == 0 ? 2 : 0;
            ServicesContext& c = r.ctx;
            c.frame = r.frame++;
            warp_talker_update(c, kRtRow);
            EXPECT_EQ(r.moby(kRtRow).anim.target_sequence, want) << seed << " " << int(playing);
        }
    }
}

// 925 with its shadow flag set and the camera nearer than 40 sets its ground
// band from the ground below and its shadow byte to 32.
TEST(RoriveTalkers, GiftTalkerShadowNearTheCamera) {
    struct Case {
        uint8_t shadow_flag;
        float camera;  // above the character
        uint8_t shadow;
    };
    for (const Case& k : {Case{1, 39.9f, 32}, Case{1, 40.0f, 0}, Case{0, 5.0f, 0}}) {
        RtRig r(kRt925);
        r.moby(kRtRow).always_active = k.shadow_flag;
        r.update();
        r.ctx.view_position = {f(kRtX), f(kRtY), f(kRtFloor + k.camera), f(1)};
        r.update();
        const MobyRecord& m = r.moby(kRtRow);
        EXPECT_EQ(m.shadow_byte, k.shadow) << k.camera;
        EXPECT_EQ(m.ground_band[0].to_host(), k.shadow != 0 ? kRtFloor - 0.2f : 0.0f) << k.camera;
    }
}

// In a big-head scene the first actor of the unit's class gets the head
// scale on its joint 0 (919: 2.3, the others 2.75); with the big-head
// setting off nothing happens.
TEST(RoriveTalkers, InABigHeadSceneTheHeadGrows) {
    struct Case {
        const RtCase* who;
        uint16_t actor_class;
        uint8_t setting;
        bool grows;
        float scale;
    };
    const Case cases[] = {{&kRt919, 919, 1, true, 2.3f},  {&kRt925, 925, 1, true, 2.75f},
                          {&kRt918, 918, 1, true, 2.75f}, {&kRt919, 918, 1, false, 0.0f},
                          {&kRt925, 925, 0, false, 0.0f}, {&kRt925, 0, 1, false, 0.0f}};
    for (const Case& k : cases) {
        RtRig r(*k.who);
        GameState& g = r.game();
        g.scene_state = 2;
        g.option_bytes[0] = k.setting;
        g.class_map_c[k.actor_class] = {3};
        r.moby(kRtActor).class_id = k.actor_class;
        r.moby(kRtActor).state = 1;
        PendingScene scene;
        scene.actors.resize(1);
        scene.actors[0].moby = kRtActor;
        g.pending_scene = scene;
        r.update();
        EXPECT_EQ(g.big_head_actor.has_value(), k.grows) << k.who->name << " " << k.actor_class;
        if (!k.grows) continue;
        ASSERT_FALSE(r.moby(kRtActor).manipulators.empty());
        EXPECT_EQ(r.moby(kRtActor).manipulators[0].joint, 3);
        EXPECT_EQ(r.moby(kRtActor).manipulators[0].scale[1], f(k.scale)) << k.who->name;
    }
}

// ---- Headless runs: each conversation to its end ------------------------

// The hero walks up by tick 46 and presses every 40 ticks from 50; the
// dialog hands each conversation back 20 ticks after it started. 919's
// script is handed back on entry 5 (its end), 925's on entry 3; 918 is
// signalled (1) at tick 300 once it reached entry 3 and was warped back,
// and its conversation at entry 4 starts without a press; the hero flips
// in front of it four times and crouches a while.
struct RtRun {
    RtRig r;
    uint64_t started_at = 0;
    explicit RtRun(const RtCase& c) : r(c) {}
    void tick(uint64_t k) {
        if (r.removed()) return;
        // The first idle variation ends at tick 35 (the rig's animation does
        // not run by itself), and the hero walks up from 6 away over ticks
        // 36 to 46, in front: the look watches him.
        if (k == 35) {
            r.moby(kRtRow).anim.current_sequence = r.moby(kRtRow).anim.target_sequence;
            r.moby(kRtRow).anim.advance_flags = 2;
        }
        if (k == 36) r.moby(kRtRow).anim.advance_flags = 0;
        if (k >= 36 && k <= 46) {
            r.hero_facing();
            const float h = r.moby(kRtRow).rotation.z.to_host(), d = 0.4f * float(46 - k);
            r.hero_at(r.ctx.hero.position.x.to_host() + d * host::cos_f32(h),
                      r.ctx.hero.position.y.to_host() + d * host::sin_f32(h), kRtFloor);
            const float step = k < 46 ? -0.4f : 0.0f;
            r.ctx.hero.frame_displacement = {f(step * host::cos_f32(h)), f(step * host::sin_f32(h)), f(0), f(0)};
        }
        if (r.game().interaction_active == 1 && started_at == 0) started_at = k;
        if (started_at != 0 && k == started_at + 20) {
            r.hand_back();
            started_at = 0;
        }
        if (r.c.who == RtWho::Warp) {
            if (k == 330) r.moby(kRtRow).scene_state = 1;
            const uint64_t flip = k % 100;
            r.ctx.hero.state = k >= 100 && k < 500 && flip < 30 ? 11 : (k >= 520 && k < 560 ? 4 : 0);
            r.ctx.hero.state_frames = r.ctx.hero.state == 4 ? int32_t(k - 520) : int32_t(flip);
        }
        r.update(k >= 50 && k % 40 == 10 ? kInteractButton : 0);
    }
};

void rt_digest(Digest& d, const std::unique_ptr<RtRun>& run) {
    const MobyRecord& m = run->r.moby(kRtRow);
    d.add(m.state, m.position, m.rotation, m.pvars, m.anim.target_sequence, m.flags, m.scene_state, run->r.ctx.seed);
    const GameState& g = run->r.game();
    d.add(g.interaction_active, g.interaction_moby, g.interaction_spot.flag, g.message_seq, g.message_id,
          g.message_frames, static_cast<uint64_t>(g.flow_requests.size()), static_cast<uint64_t>(g.change_log.size()),
          g.cinematic_seen, g.owned_items, g.level_bytes);
    for (const auto& [key, value] : g.console_words_b) d.add(key, value);
    const HeroSnapshot s = hero_snapshot(run->r.ctx);
    d.add(s.pose_position[0], s.pose_position[1], s.pose_position[2], s.flag_word);
    for (const auto& [id, value] : run->r.run.sound.values_set) d.add(id, value);
}

const test::GoldenDigests kRtGoldens[] = {
    {"RoriveTalker919", 600, 0xa9730e77a723018d,
     {0x88f5d87b78a3e0da, 0x10da33e409569513, 0xfac2c612bf67045f, 0xc39c617bec2f2cf5, 0x8cb6038093a47cd0,
      0x6bd8344f975960e9, 0x6bd8344f975960e9, 0x6bd8344f975960e9, 0x6bd8344f975960e9, 0x6bd8344f975960e9,
      0x6bd8344f975960e9}},
    {"RoriveTalker925", 600, 0xc84e6882eddd5560,
     {0x933b814ecbc710f1, 0x7dcd8c8c7f0c8076, 0xeb8ee24425b0df80, 0xd4c055697f68b755, 0xf4b3b4617af75bca,
      0xf4b3b4617af75bca, 0xf4b3b4617af75bca, 0xf4b3b4617af75bca, 0xf4b3b4617af75bca, 0xf4b3b4617af75bca,
      0xf4b3b4617af75bca}},
    {"RoriveTalker918", 600, 0xaa3f82efac256426,
     {0xb0dcd09163940d1f, 0x499338bf3ea17c81, 0x440d0e6eee261dbb, 0x131003dae09ea12d, 0x60de43cc4b311938,
      0xf6cad800ccdfc1e9, 0x8f4c3194134bbc6a, 0x59bace183ff5edb9, 0x094e16cfde1b1ee9, 0xad6c3421deebbfb1,
      0x578e26a8c9a26de5}},
};

TEST(RoriveTalkersHeadless, EachConversationRunsToItsEndRepeatablyAndAsPinned) {
    const struct {
        const RtCase* who;
        const char* name;
    } runs[] = {{&kRt919, "RoriveTalker919"}, {&kRt925, "RoriveTalker925"}, {&kRt918, "RoriveTalker918"}};
    for (const auto& run : runs) {
        const RtCase c = *run.who;
        const auto build = [c] { return std::make_unique<RtRun>(c); };
        const auto tick = [](std::unique_ptr<RtRun>& r, uint64_t k) { r->tick(k); };
        const auto digests = test::run_headless(build, tick, rt_digest, 600);
        EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, rt_digest, 600))) << run.name;
        EXPECT_TRUE(test::matches_golden(kRtGoldens, run.name, digests));
        EXPECT_GE(test::distinct_digests(digests), 8u) << run.name;
        RtRun told(c);
        bool talked = false;
        for (uint64_t k = 0; k < 600; ++k) {
            told.tick(k);
            talked = talked || told.r.game().interaction_active == 1;
        }
        EXPECT_TRUE(talked) << run.name;
        const GameState& g = told.r.game();
        switch (c.who) {
            case RtWho::Cinematic:
                EXPECT_TRUE(told.r.removed());
                EXPECT_EQ(g.cinematic_seen[7], 1);
                break;
            case RtWho::Gift:
                EXPECT_TRUE(told.r.removed());
                EXPECT_EQ(g.owned_items[23], 1);
                EXPECT_EQ(g.message_id, 5014);
                break;
            case RtWho::Warp:
                EXPECT_FALSE(told.r.removed());
                ASSERT_EQ(g.level_bytes.size(), 128u);
                EXPECT_EQ(g.level_bytes[0], 1);
                EXPECT_EQ(g.message_id, 5013);
                EXPECT_EQ(told.r.flips(), 2) << "four flips, two steps down while crouching";
                {
                    const auto& music = told.r.run.sound.values_set;
                    const auto has = [&](uint32_t a, uint32_t b) {
                        return std::find(music.begin(), music.end(), std::make_pair(a, b)) != music.end();
                    };
                    EXPECT_TRUE(has(2, 6)) << "warped to A at entry 3";
                    EXPECT_TRUE(has(0, 8)) << "warped to B on the signal";
                }
                break;
        }
    }
}

}  // namespace
}  // namespace qz::game
