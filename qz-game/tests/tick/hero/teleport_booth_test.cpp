// Teleport booths: the help texts, the beam's step, the start states, the
// conditions of use, the cuboid activation, the enable word, the walk-in
// and the transfer to the partner, and two headless booth transfers: one with
// the hero's states given, one with the hero himself walking in.
#include "qz-game/src/moby_update/classes/teleport_booth.hpp"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero/hero_core.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/tests/support/bolt_level.hpp"
#include "qz-game/src/tick/hero_interaction.hpp"
#include "qz-game/src/tick/hero_overrides.hpp"
#include "qz-game/src/tick/play.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/hero_fakes.hpp"
#include "qz-game/tests/support/shape_records.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;

// These are row numbers in the moby table. The same values serve as partner words, as the hero's
// target slot and as the slot expected in moby events, so a booth's row and the links to it must
// change together.
constexpr uint64_t kBoothA = 1, kBoothB = 2;

// Level 1: booth A in slot 1 at (10, 10), its partner B in slot 2 at
// (30, 30) facing 0.5 (help variant 1), both idle; cuboid 0 about (20, 20, floor + 1) of
// half-size 2 activates; the hero stands at A, A his interaction target.
struct BoothLevel {
    test::BoltLevel b{3, 4, 10.0f, 10.0f};
    LevelGroupRecords groups;
    // The frame is advanced before it is used, so the first tick runs at 11. snapshot() compares
    // against this counter, so anything that builds a context must use the same value.
    uint64_t frame = 10;
    BoothLevel() {
        auto shapes = std::make_shared<formats::LevelShapes>();
        // Both booths start with cuboid word -1, so this shape has no effect until a test writes
        // index 0 into kCuboid.
        shapes->cuboids = {test::cuboid_at(20.0f, 20.0f, test::kBoltFloor + 1.0f)};
        auto record = std::make_shared<SharedLevelRecord>();
        record->shapes = shapes;
        game().shared_level_record = record;
        // The last argument is the spawn id, the key under which an activation is remembered: 11
        // for A and 12 for B. It is separate from the row number.
        place(kBoothA, 10.0f, 10.0f, 0.0f, kBoothB, 11);
        place(kBoothB, 30.0f, 30.0f, 0.5f, kBoothA, 12);
        set(kBoothB, booth_pvar::kVariant, 1);  // text 13003: B's prompt is told apart from A's
        groups.level = 1;
        groups.states.fill(255);
        // The first field is the target flag and the second the row. A booth needs both, the flag
        // set and its own row, before it reacts to the hero.
        b.level.hero.interaction_target = {1, kBoothA};
    }
    // The block is zeroed first and then -1 goes into the words where 0 would be a real value: row
    // 0, cuboid 0, level group 0 and voice 0. A new pvar word that holds an index needs the same
    // treatment. Group 255 keeps the booth out of the moby groups, whose numbering also starts at
    // 0.
    void place(uint64_t slot, float x, float y, float yaw, uint64_t partner, int16_t id) {
        MobyRecord& m = b.level.table.records[slot];
        m.class_id = 1135;
        m.state = booth_state::kIdle;
        m.spawn_id = id;
        m.group = 255;
        m.position = {f(x), f(y), f(test::kBoltFloor), f(0)};
        m.rotation = {f(0), f(0), f(yaw), f(0)};
        m.pvars.assign(booth_pvar::kSize, 0);
        set(slot, booth_pvar::kPartner, uint32_t(partner));
        set(slot, booth_pvar::kCuboid, uint32_t(-1));
        set(slot, booth_pvar::kLevelGroup, uint32_t(-1));
        set(slot, booth_pvar::kVoices, uint32_t(-1));
        set(slot, booth_pvar::kVoices + 4, uint32_t(-1));
    }
    // Writes raw bits, so a float has to be passed as its pattern: 0x3f800000 is 1.0f, and
    // uint32_t(-1) reads back through word() as -1.
    void set(uint64_t slot, uint64_t offset, uint32_t v) { pvar_write_u32(b.level.table, slot, offset, v); }
    int32_t word(uint64_t slot, uint64_t offset) const {
        return static_cast<int32_t>(pvar_read_u32(b.level.table, slot, offset));
    }
    float value(uint64_t slot, uint64_t offset) const { return pvar_read_word(b.level.table, slot, offset).to_host(); }
    MobyRecord& moby(uint64_t slot) { return b.level.table.records[slot]; }
    GameState& game() { return b.level.game; }
    HeroRecord& hero() { return b.level.hero; }
    // One update of each booth (A, then B) at the next frame.
    void tick(bool press = false) {
        // The frame moves on first, so that a snapshot left by this tick carries the number
        // snapshot() looks for afterwards. A runs before B, so when A hands the hero over, B
        // already updates in its new state within the same tick. The pad bits are rewritten on
        // each call, so a press lasts one tick.
        ++frame;
        game().pad_bits = press ? 0x10u : 0u;
        ServicesContext ctx = b.context(frame);
        ctx.level_groups = &groups;
        teleporter_update(ctx, kBoothA);
        teleporter_update(ctx, kBoothB);
    }
    // Gives a context at the current frame without advancing it, for tests that call
    // teleporter_transfer directly. What the transfer leaves in the cache is then still visible to
    // snapshot().
    ServicesContext context() {
        ServicesContext ctx = b.context(frame);
        ctx.level_groups = &groups;
        return ctx;
    }
    // A cached snapshot from an earlier frame counts as none. This lets a test claim that a given
    // tick asked nothing of the hero, even when an earlier one did.
    std::optional<HeroSnapshot> snapshot() const {
        if (!b.level.game.hero_snapshot_cache || b.level.game.hero_snapshot_cache->first != frame) return std::nullopt;
        return b.level.game.hero_snapshot_cache->second;
    }
};

TEST(TeleporterHelpText, TheTablesByLevelAndVariant) {
    // Levels share two tables and differ in where they start. Level 17 begins at entry 6 of the
    // first table, so variant 5 is its last (6 + 5 = 11) and 6 gives nothing. Levels 12, 16 and 18
    // begin at entries 2, 4 and 6 of the second. Variant 0xfffffffa on level 17 guards the sum:
    // 0xfffffffa + 6 wraps to 0 in 32 bits and would pass a check made only after the addition.
    // Text 0 is a result and differs from having no text.
    const struct {
        uint32_t level, variant;
        std::optional<int32_t> text;
    } cases[] = {
        {1, 0, 13002},  {7, 1, 13003},  {13, 11, 0},     {13, 12, std::nullopt}, {8, 0, 8015},
        {8, 11, 1},     {12, 0, 12010}, {12, 9, 1},      {12, 10, std::nullopt}, {16, 0, 21487},
        {16, 7, 1},     {16, 8, std::nullopt}, {17, 0, 17006}, {17, 5, 0},      {17, 6, std::nullopt},
        {18, 0, 18004}, {18, 1, 18003}, {18, 5, 1},      {18, 6, std::nullopt}, {2, 0, std::nullopt},
        {0, 0, std::nullopt}, {1, 0xffffffffu, std::nullopt}, {17, 0xfffffffau, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(teleporter_help_text(c.level, c.variant), c.text) << c.level << " " << c.variant;
    // Every entry of both tables, through levels 1 (A) and 8 (B).
    const int32_t a[12] = {13002, 13003, 1036, 1035, 7001, 7002, 17006, 17007, 17008, 17005, 17003, 0};
    // The closing entries 0, 2, 0 and 1 are returned like the others, so small numbers must not be
    // treated as a missing text.
    const int32_t b[12] = {8015, 8013, 12010, 12011, 21487, 21488, 18004, 18003, 0, 2, 0, 1};
    for (uint32_t v = 0; v < 12; ++v) {
        EXPECT_EQ(teleporter_help_text(1, v), a[v]) << v;
        EXPECT_EQ(teleporter_help_text(8, v), b[v]) << v;
    }
}

TEST(TeleporterBeam, StepsAtMostOneFifteenthAndSnapsOntoTheGoal) {
    // The rows cover a full step each way, a gap smaller than a step (0.05 down to 0, 1.9 up to
    // 1.95), no gap, and a gap of exactly one step. The results are compared exactly, because a
    // beam that stopped just short of its goal would not equal the end value.
    const struct {
        float level, goal, next;
    } cases[] = {
        {1.95f, 0.0f, 1.95f - kBoothBeamStep}, {0.0f, 1.95f, kBoothBeamStep}, {0.05f, 0.0f, 0.0f},
        {1.9f, 1.95f, 1.95f},                  {1.95f, 1.95f, 1.95f},          {kBoothBeamStep, 0.0f, 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(teleporter_beam_toward(c.level, c.goal), c.next) << c.level << " " << c.goal;
}

TEST(TeleporterStart, ActiveOrRememberedBoothsComeOnAndOthersHide) {
    // Any one of three sources brings a booth on: its own start word, a nonzero byte under its
    // spawn id, or the pair of level and spawn id in the level set. An entry that exists with
    // value 0 does not count. The 255 in id_flag belongs to this table only and leaves the map
    // without an entry.
    const struct {
        const char* what;
        uint32_t start_active;
        uint8_t id_flag;        // 255: no entry
        bool on_level;
        uint8_t state;
    } cases[] = {
        {"start active", 1, 255, false, booth_state::kIdle},
        {"activation map", 0, 1, false, booth_state::kIdle},
        {"a zero byte in the map", 0, 0, false, booth_state::kInactive},
        {"level set", 0, 255, true, booth_state::kIdle},
        {"neither", 0, 255, false, booth_state::kInactive},
    };
    for (const auto& c : cases) {
        BoothLevel l;
        l.moby(kBoothA).state = booth_state::kInitial;
        l.set(kBoothA, booth_pvar::kStartActive, c.start_active);
        if (c.id_flag != 255) l.game().booths.activated_ids[11] = c.id_flag;
        if (c.on_level) l.game().booths.activated_on_level.insert({1, 11});
        l.hero().interaction_target = {};
        l.tick();
        // Coming on takes two ticks, kInitial to kBecomingActive and then to kIdle. A hidden booth
        // is kInactive after the first tick and stays there, since its cuboid word is -1. Bit 0 of
        // the flags is the hidden bit.
        const bool hidden = c.state == booth_state::kInactive;
        EXPECT_EQ(l.moby(kBoothA).state, hidden ? c.state : booth_state::kBecomingActive) << c.what;
        EXPECT_EQ(l.moby(kBoothA).activation_distance, 255) << c.what;
        EXPECT_EQ(l.moby(kBoothA).flags & 1, hidden ? 1 : 0) << c.what;
        l.tick();
        EXPECT_EQ(l.moby(kBoothA).state, c.state) << c.what << ", a tick later";
    }
}

TEST(TeleporterUse, TheHeroMustTargetAFreeBoothThatHasAPartner) {
    // Each row breaks or varies one condition of a setup that otherwise works, so a failure points
    // at that condition. The press is given in every row, and the state and the text are checked
    // together because the prompt must not appear at a booth that would refuse the hero.
    const struct {
        const char* what;
        std::function<void(BoothLevel&)> change;
        bool reacts;
    } cases[] = {
        {"all conditions met", [](BoothLevel&) {}, true},
        {"no partner", [](BoothLevel& l) { l.set(kBoothA, booth_pvar::kPartner, uint32_t(-1)); }, false},
        {"another target", [](BoothLevel& l) { l.hero().interaction_target = {1, kBoothB}; }, false},
        {"target flag clear", [](BoothLevel& l) { l.hero().interaction_target = {0, kBoothA}; }, false},
        {"hero busy", [](BoothLevel& l) { l.hero().interaction_busy = 1; }, false},
        {"in the giant's body", [](BoothLevel& l) { l.hero().active_body = 2; }, false},
        {"level group not 255", [](BoothLevel& l) {
             // A level group word other than -1 ties the booth to that group's state, and 255 is
             // the state that lets the hero in. The constructor fills all states with 255, so the
             // group has to be lowered here for the booth to refuse.
             l.set(kBoothA, booth_pvar::kLevelGroup, 3);
             l.groups.states[3] = 0;
         }, false},
        {"level group 255", [](BoothLevel& l) { l.set(kBoothA, booth_pvar::kLevelGroup, 3); }, true},
        {"level group with a queued request", [](BoothLevel& l) {
             l.set(kBoothA, booth_pvar::kLevelGroup, 3);
             l.groups.states[3] = 0;
             // The queued request is enough on its own: the group's state is still 0, as in the
             // refusing row above, yet the booth reacts.
             l.game().flow_requests.push_back({2, 3, 0});
         }, true},
    };
    for (const auto& c : cases) {
        BoothLevel l;
        c.change(l);
        l.tick(true);
        EXPECT_EQ(l.moby(kBoothA).state, c.reacts ? booth_state::kWalkIn : booth_state::kIdle) << c.what;
        // With B as the target the text may be B's own 13003, so the check asks for A's number and
        // not for an empty message.
        EXPECT_EQ(l.game().message_box_text_id == 13002, c.reacts) << c.what;
    }
}

TEST(TeleporterUse, WithoutThePressOnlyTheHelpTextShows) {
    BoothLevel l;
    l.tick(false);
    EXPECT_EQ(l.moby(kBoothA).state, booth_state::kIdle);
    EXPECT_EQ(l.game().message_box_text_id, 13002);
    EXPECT_FALSE(l.snapshot());
}

TEST(TeleporterUse, ThePressWalksTheHeroToTheBooth) {
    BoothLevel l;
    // The speed starts at 1.0 so that the expected 0 afterwards proves the press resets it; a
    // fresh block would hold 0 anyway.
    l.set(kBoothA, booth_pvar::kSpeedA, 0x3f800000u);
    l.tick(true);
    EXPECT_EQ(l.word(kBoothA, booth_pvar::kEntering), -1);
    EXPECT_EQ(l.value(kBoothA, booth_pvar::kSpeedA), 0.0f);
    ASSERT_TRUE(l.game().moby_events.size() >= 1);
    EXPECT_EQ(l.game().moby_events.back().slot, kBoothA);
    const std::optional<HeroSnapshot> s = l.snapshot();
    ASSERT_TRUE(s);
    // The walk is requested through the first override slot. The first three words of its block
    // are A's position, compared as bits, so the values must be passed on without any arithmetic.
    const HeroOverride& o = s->overrides[0];
    EXPECT_EQ(o.kind, 4);
    EXPECT_EQ(o.word_arg, 0u);
    uint32_t words[4];
    std::memcpy(words, o.block.data(), sizeof(words));
    EXPECT_EQ(words[0], f(10.0f).bits);
    EXPECT_EQ(words[1], f(10.0f).bits);
    EXPECT_EQ(words[2], f(test::kBoltFloor).bits);
    EXPECT_EQ(words[3], f(0.0f).bits);
}

TEST(TeleporterWalkIn, TheDoorsOpenThenTheHerosWalkDecides) {
    // Once the doors are open, hero state 103 starts the beam out, while 101 and 102 keep the
    // booth waiting. Any other state, here 0 and 104, sends it to kBeamIn, so the hero is not
    // beamed away. A mode word of 4 holds the booth in kWalkIn even at 103.
    const struct {
        uint32_t hero_state;
        uint32_t mode_word;
        uint8_t state;
    } cases[] = {
        {103, 0, booth_state::kBeamOut}, {101, 0, booth_state::kWalkIn}, {102, 0, booth_state::kWalkIn},
        {0, 0, booth_state::kBeamIn},    {104, 0, booth_state::kBeamIn}, {103, 4, booth_state::kWalkIn},
    };
    for (const auto& c : cases) {
        BoothLevel l;
        l.moby(kBoothA).state = booth_state::kWalkIn;
        l.hero().state = c.hero_state;
        l.game().booths.mode_word = c.mode_word;
        int ticks = 0;
        // The hero's state is already set while the doors move, so the assertion in the loop shows
        // that the booth ignores it until then. That includes the tick on which the second door
        // reaches 1.0; the decision falls on the next one. The limit of 400 ends the loop if the
        // doors never open.
        while (l.value(kBoothA, booth_pvar::kDoorB) < 1.0f && ticks < 400) {
            l.tick();
            ++ticks;
            ASSERT_EQ(l.moby(kBoothA).state, booth_state::kWalkIn) << "doors first";
        }
        ASSERT_LT(ticks, 400);
        EXPECT_EQ(l.value(kBoothA, booth_pvar::kDoorA), 1.0f);
        l.tick();
        EXPECT_EQ(l.moby(kBoothA).state, c.state) << c.hero_state << " " << c.mode_word;
        // The beam word was 0 until now, so finding it full shows that entering kBeamOut sets it,
        // and that the first step down comes a tick later.
        if (c.state == booth_state::kBeamOut) {
            EXPECT_EQ(l.value(kBoothA, booth_pvar::kBeam), kBoothBeamFull);
        }
    }
}

// Beaming out (3, from 1.95 down) and in (4 from 0 up; 8 likewise but
// without the override): below 1.15 the hero's override pair is set, its
// value (the dim flag) below 0.65; every beaming tick queues the beam call.
TEST(TeleporterBeam, TheHeroOverridePairFollowsTheBeamLevel) {
    // The last row checks the edge at 0.65. Its first tick takes the beam from 0.65 plus one step
    // to 0.65, which is not below the limit, so the flag value must still be 0. From there, at a
    // fifteenth per tick, 0.65 is used up in ten more ticks, the last of them a snap to 0, which
    // makes eleven.
    const struct {
        uint8_t state;
        float from;
        bool overrides;
        int ticks;  // until the beam is at its goal
    } cases[] = {{booth_state::kBeamOut, 1.95f, true, 29},
                 {booth_state::kBeamIn, 0.0f, true, 29},
                 {booth_state::kClosing, 0.0f, false, 29},
                 {booth_state::kBeamOut, 0.65f + kBoothBeamStep, true, 11}};  // through exactly 0.65
    for (const auto& c : cases) {
        BoothLevel l;
        l.moby(kBoothA).state = c.state;
        pvar_write_f32(l.b.level.table, kBoothA, booth_pvar::kBeam, f(c.from));
        // With a usable partner the hero would be handed over when the beam reaches 0, and A's
        // beam would be reset to full, which the model below does not follow.
        l.set(kBoothA, booth_pvar::kPartner, uint32_t(-1));  // no transfer at 0
        float model = c.from;
        const float goal = c.state == booth_state::kBeamOut ? 0.0f : kBoothBeamFull;
        for (int k = 0; k < c.ticks; ++k) {
            // Emptying the list before each tick makes the count of one below mean one call per
            // tick. It also shows that B, idle at the same time, queues none.
            l.game().deferred.calls.clear();
            l.tick();
            // Repeats the stepping rule in float, including the snap at a gap of exactly one step.
            // It must do the same operations in the same order as the booth, since the comparison
            // is exact.
            model = std::abs(goal - model) <= kBoothBeamStep ? goal : model + (goal > model ? kBoothBeamStep : -kBoothBeamStep);
            ASSERT_EQ(l.value(kBoothA, booth_pvar::kBeam), model) << int(c.state) << " tick " << k;
            ASSERT_EQ(l.game().deferred.calls.size(), 1u);
            EXPECT_EQ(l.game().deferred.calls[0].argument, kBoothA);
            const std::optional<HeroSnapshot> s = l.snapshot();
            const bool set = c.overrides && model < 1.15f;
            // A snapshot may exist without the camera flag, so the check asks for both. In the
            // kClosing row the flag must stay clear at low beam levels too.
            EXPECT_EQ(s.has_value() && s->camera_flag == 1, set) << int(c.state) << " at " << model;
            if (set) {
                EXPECT_EQ(s->camera_flag_value, model < 0.65f ? 1 : 0) << int(c.state) << " at " << model;
            }
        }
    }
}

TEST(TeleporterUse, TheHelpTextGoesToMessageSlotFour) {
    BoothLevel l;
    l.tick();
    EXPECT_EQ(l.game().message_box_owner, 4u);
    EXPECT_EQ(l.game().message_box_text_id, 13002);
}

TEST(TeleporterTransfer, TheHeroArrivesAboveThePartnerAndTheBoothsSwap) {
    BoothLevel l;
    // The starting values differ from the expected ones, so that each result has to be written by
    // the transfer. A's second door is left at 0, which shows that B's doors are both set open and
    // not copied from A.
    l.set(kBoothA, booth_pvar::kBeam, 0);
    l.set(kBoothA, booth_pvar::kDoorA, 0x3f800000u);
    l.set(kBoothB, booth_pvar::kBeam, 0x3f800000u);
    ServicesContext ctx = l.context();
    teleporter_transfer(ctx, kBoothA);
    const std::optional<HeroSnapshot> s = l.snapshot();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->pose_position[0].to_host(), 30.0f);
    EXPECT_EQ(s->pose_position[1].to_host(), 30.0f);
    // The hero is placed 0.2 above B's floor height and takes B's yaw of 0.5. The camera flag pair
    // is set in the same snapshot, because B starts with its beam at 0, below both limits.
    EXPECT_EQ(s->pose_position[2].to_host(), test::kBoltFloor + 0.2f);
    EXPECT_EQ(s->pose_heading[0].to_host(), 0.5f);
    EXPECT_EQ(s->overrides[0].kind, hero_override::kPose);
    EXPECT_EQ(s->camera_flag, 1);
    EXPECT_EQ(s->camera_flag_value, 1);
    EXPECT_EQ(l.moby(kBoothB).state, booth_state::kBeamIn);
    EXPECT_EQ(l.value(kBoothB, booth_pvar::kBeam), 0.0f);
    EXPECT_EQ(l.value(kBoothB, booth_pvar::kDoorA), 1.0f);
    EXPECT_EQ(l.value(kBoothB, booth_pvar::kDoorB), 1.0f);
    EXPECT_EQ(l.moby(kBoothA).state, booth_state::kIdle);
    EXPECT_EQ(l.value(kBoothA, booth_pvar::kBeam), kBoothBeamFull);
    EXPECT_EQ(l.value(kBoothA, booth_pvar::kDoorA), 0.0f);
    ASSERT_EQ(l.game().moby_events.size(), 1u);
    EXPECT_EQ(l.game().moby_events[0].slot, kBoothB);
    EXPECT_EQ(l.game().moby_events[0].sound, 1);
}

TEST(TeleporterTransfer, TheBoothsTwoVoicesStop) {
    // The two words hold voice indexes, and -1 means no voice. Both voices carry A's row, yet in
    // the second row voice 9 goes on playing, so the transfer stops voices by index and not by
    // owner.
    const struct {
        uint32_t first, second;
        bool first_stops, second_stops;
    } cases[] = {{7, 9, true, true}, {7, uint32_t(-1), true, false}, {uint32_t(-1), 9, false, true}};
    for (const auto& c : cases) {
        BoothLevel l;
        l.set(kBoothA, booth_pvar::kVoices, c.first);
        l.set(kBoothA, booth_pvar::kVoices + 4, c.second);
        auto& voices = l.b.level.rig->sound.voices;
        voices[7] = {true, uint32_t(kBoothA), 1};
        voices[9] = {true, uint32_t(kBoothA), 1};
        ServicesContext ctx = l.context();
        teleporter_transfer(ctx, kBoothA);
        EXPECT_EQ(voices[7].active, !c.first_stops) << c.first << " " << c.second;
        EXPECT_EQ(voices[9].active, !c.second_stops) << c.first << " " << c.second;
    }
}

TEST(TeleporterTransfer, AnUnusablePartnerChangesNothing) {
    // The values fail for different reasons: -1 and 0x80000000 are negative as signed words, while
    // 3 is a real row whose block is one byte too short.
    for (uint32_t partner : {uint32_t(-1), 3u, 100u, 0x80000000u}) {
        BoothLevel l;
        l.set(kBoothA, booth_pvar::kPartner, partner);
        l.moby(3).pvars.assign(booth_pvar::kSize - 1, 0);  // slot 3: a block too short
        // The copy is taken after the setup, so comparing the whole table catches a write to
        // either booth as well as one to the unusable partner. A transfer must check the partner
        // before it changes anything.
        const MobyArray before = l.b.level.table;
        ServicesContext ctx = l.context();
        teleporter_transfer(ctx, kBoothA);
        EXPECT_EQ(l.b.level.table, before) << partner;
        EXPECT_FALSE(l.snapshot()) << partner;
    }
}

TEST(TeleporterActivation, EnteringTheCuboidSwitchesTheBoothOnAndIsRemembered) {
    BoothLevel l;
    l.set(kBoothB, booth_pvar::kCuboid, 0);
    l.moby(kBoothB).state = booth_state::kInactive;
    l.moby(kBoothB).flags = 1;
    // The link word holds the row plus one, so that 0 can mean no link: 4 names row 3.
    l.set(kBoothB, booth_pvar::kLinked, 4);  // slot 3, hidden
    l.moby(3).flags = 1;
    l.tick();
    EXPECT_EQ(l.moby(kBoothB).state, booth_state::kInactive) << "the hero is not inside yet";
    // The third argument is the height above the floor. The cuboid reaches from one below the
    // floor to three above it, so a hero standing on the floor is inside. Unlike a booth that
    // starts active, this one goes to kIdle on the same tick.
    l.b.hero_at(20.0f, 20.0f, 0.0f);
    l.tick();
    EXPECT_EQ(l.moby(kBoothB).state, booth_state::kIdle);
    EXPECT_EQ(l.moby(kBoothB).flags & 1, 0);
    EXPECT_EQ(l.moby(kBoothB).always_active, 1);
    EXPECT_EQ(l.game().booths.activated_ids.at(12), 1);
    EXPECT_EQ(l.moby(3).flags & 1, 0) << "the linked moby is shown";
    EXPECT_EQ(l.moby(3).always_active, 1);
    EXPECT_TRUE(l.game().booths.activated_on_level.contains({1, 12}));
    {
        // Spawn id 0 is remembered too, and a link word of 1 shows row 0.
        BoothLevel zero;
        zero.set(kBoothB, booth_pvar::kCuboid, 0);
        zero.moby(kBoothB).state = booth_state::kInactive;
        // A spawn id of 0 is an ordinary key, so code that took it for "none" would forget this
        // booth.
        zero.moby(kBoothB).spawn_id = 0;
        zero.set(kBoothB, booth_pvar::kLinked, 1);
        zero.moby(0).flags = 1;
        zero.b.hero_at(20.0f, 20.0f, 0.0f);
        zero.tick();
        EXPECT_EQ(zero.moby(kBoothB).state, booth_state::kIdle);
        EXPECT_EQ(zero.game().booths.activated_ids.at(0), 1);
        EXPECT_TRUE(zero.game().booths.activated_on_level.contains({1, 0}));
        EXPECT_EQ(zero.moby(0).flags & 1, 0) << "row 0 is shown";
    }
    // A booth of a group switches its whole group on.
    BoothLevel g;
    g.set(kBoothB, booth_pvar::kCuboid, 0);
    g.moby(kBoothB).state = booth_state::kInactive;
    // Group 0 is an index into the group lists, here holding B and row 3. Row 3 starts at state 9,
    // so kIdle can only come from the group being switched on.
    g.moby(kBoothB).group = 0;
    g.game().groups.groups = {std::vector<uint16_t>{uint16_t(kBoothB), 3}};
    g.moby(3).state = 9;
    g.b.hero_at(20.0f, 20.0f, 0.0f);
    g.tick();
    EXPECT_EQ(g.moby(3).state, booth_state::kIdle);
}

TEST(TeleporterAvailability, AnEnableGatedBoothExistsOnlyWhileTheWordIsSet) {
    BoothLevel l;
    // While the enable word is 0 the booth sets both flag bits of 0x41 and returns before it looks
    // at the press. Once the word is set, a single update clears the bits and also accepts the
    // press, so the gate has to be handled before the conditions of use.
    l.set(kBoothA, booth_pvar::kEnableGated, 1);
    l.tick(true);
    EXPECT_EQ(l.moby(kBoothA).flags & 0x41, 0x41);
    EXPECT_EQ(l.moby(kBoothA).state, booth_state::kIdle) << "the update ends";
    l.game().booths.enable_word = 1;
    l.tick(true);
    EXPECT_EQ(l.moby(kBoothA).flags & 0x41, 0);
    EXPECT_EQ(l.moby(kBoothA).state, booth_state::kWalkIn);
}

TEST(TeleporterUpdate, AShortBlockDoesNothing) {
    BoothLevel l;
    // One byte less than kSize is already too short. The press is given and all other conditions
    // hold, so an unchanged record shows that the length is checked before any field is written.
    l.moby(kBoothA).pvars.resize(booth_pvar::kSize - 1);
    const MobyRecord before = l.moby(kBoothA);
    l.tick(true);
    EXPECT_EQ(l.moby(kBoothA), before);
}

// ---- Headless: a booth transfer ----------------------------------------------

// The hero presses at A, walks in (101 after the press, 103 once both doors
// stand open), is beamed to B and arrives; B closes behind him.
void booth_run_tick(BoothLevel& l, uint64_t t) {
    const bool press = t == 5;
    if (l.moby(kBoothA).state == booth_state::kWalkIn)
        l.hero().state = l.value(kBoothA, booth_pvar::kDoorB) >= 1.0f && t > 40 ? 103 : 101;
    else if (l.moby(kBoothA).state != booth_state::kBeamOut)
        l.hero().state = 0;
    l.tick(press);
    if (const std::optional<HeroSnapshot> s = l.snapshot(); s && s->posed != 0)
        l.b.hero_at(s->pose_position[0].to_host(), s->pose_position[1].to_host(),
                    s->pose_position[2].to_host() - test::kBoltFloor);
}

void booth_run_digest(Digest& d, const BoothLevel& l) { test::digest_fields(d, l.b.level); }

// The name is the key the test passes to matches_golden, and 240 is the length of its run. A
// wanted change in behaviour that touches the digested fields needs new values here.
const test::GoldenDigests kBoothGoldens[] = {
    {"BoothRun.Transfer", 240, 0x110d93a8d955c423,
     {0x2f525c0dbf3ffc52, 0x42215baee05203e9, 0x9f5927af503b239b, 0xb8585f7ec615abf3, 0xd86ea58c0566a2f5}},
};

TEST(BoothRun, ABoothTransferIsRepeatableAndPinned) {
    // Each run gets a new level, so two equal runs mean that nothing outside it influences the
    // result. The digests cannot say what happened, so a third run below checks the outcome in
    // plain terms.
    const auto build = [] { return BoothLevel{}; };
    const auto first = test::run_headless(build, booth_run_tick, booth_run_digest, 240);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(build, booth_run_tick, booth_run_digest, 240)));
    EXPECT_TRUE(test::matches_golden(kBoothGoldens, "BoothRun.Transfer", first));

    BoothLevel l;
    bool beamed = false;
    uint64_t deferred = 0;
    for (uint64_t t = 0; t < 240; ++t) {
        booth_run_tick(l, t);
        for (const DeferredCall& c : l.game().deferred.calls)
            deferred += c.value == 266 && c.kind == 9 && c.argument < 3 ? 1 : 0;
        l.game().deferred.calls.clear();  // the moby run drains them every frame
        // Kept once true, and compared exactly, since the placement passes on B's x of 30
        // unchanged.
        beamed = beamed || l.b.level.hero.position.x.to_host() == 30.0f;
    }
    EXPECT_TRUE(beamed) << "the hero reached the partner";
    EXPECT_GT(deferred, 20u) << "the beam's deferred call, every beaming tick";
    EXPECT_EQ(l.moby(kBoothA).state, booth_state::kIdle);
    EXPECT_EQ(l.moby(kBoothB).state, booth_state::kIdle) << "B closed behind the hero";
    EXPECT_EQ(l.value(kBoothB, booth_pvar::kDoorA), 0.0f);
    // The beam word began at 0, so the full value shows that B's beam ran up to its goal. Full is
    // the resting level of a booth after use.
    EXPECT_EQ(l.value(kBoothB, booth_pvar::kBeam), kBoothBeamFull);
}

// ---- Headless: the hero walks in -------------------------------------------

// The hero in the room at (100.5, 102) on the floor; booth A 2 east of him
// facing north, within his reach (rows 2 and 3 after the room's hero and
// lift), its partner B out of reach on the upper floor at (116, 104). Each tick: the interaction search names his target, the
// booths update (the press at tick 5), the tick's part after the moby run is
// done as the game tick does it (a placement moves the hero, then the
// override slots), and the hero's frame update runs.
constexpr uint64_t kWalkBoothA = 2, kWalkBoothB = 3;
// A's heading is a quarter turn, not 0, so the hero has to end up at a heading that an unset value
// could not give by chance.
constexpr float kWalkBoothAX = 102.5f, kWalkY = 102.0f, kWalkHeadingA = 1.5707964f;
constexpr float kWalkBoothBX = 116.0f, kWalkBoothBY = 104.0f;

// Unlike BoothLevel, this joins the booths to the hero's real frame update: the walk and his
// states 101 and 103 come from the rig, and the test supplies only the press. The core and play
// members last for the whole run, because the overrides are applied through them each time.
struct BoothWalkRun {
    std::unique_ptr<test::HeroRig> rig = std::make_unique<test::HeroRig>();
    GameState game;
    // Must be declared before the provider below, which is built from it, as members are
    // initialised in the order of their declaration.
    std::shared_ptr<const ClassTemplateTable> templates = std::make_shared<const ClassTemplateTable>();
    TemplateClassProvider classes{templates};
    LevelGroupRecords groups;
    HeroCore core;
    Play play;
    uint64_t frame = 10;
    BoothWalkRun() {
        game.current_level = 1;
        groups.level = 1;
        groups.states.fill(255);
        // Keeps the room's own rows 0 and 1 and adds two empty ones for the booths, so their row
        // constants depend on the room holding exactly two mobys.
        rig->mobys.records.resize(4);
        place(kWalkBoothA, kWalkBoothAX, kWalkY, float(test::room::kFloor), kWalkHeadingA, kWalkBoothB);
        place(kWalkBoothB, kWalkBoothBX, kWalkBoothBY, float(test::room::kUpper), 0.0f, kWalkBoothA);
    }
    void place(uint64_t slot, float x, float y, float z, float yaw, uint64_t partner) {
        MobyRecord& m = rig->mobys.records[slot];
        m = MobyRecord{};
        m.class_id = 1135;
        // Both booths start at kInitial with the start word set, so they pass through
        // kBecomingActive to kIdle by themselves before the press at tick 5.
        m.state = booth_state::kInitial;
        m.group = 255;
        m.position = {f(x), f(y), f(z), f(0)};
        m.rotation = {f(0), f(0), f(yaw), f(0)};
        m.pvars.assign(booth_pvar::kSize, 0);
        for (const auto& [offset, v] : {std::pair{booth_pvar::kPartner, uint32_t(partner)},
                                        {booth_pvar::kCuboid, uint32_t(-1)}, {booth_pvar::kLevelGroup, uint32_t(-1)},
                                        {booth_pvar::kStartActive, 1u}, {booth_pvar::kVoices, uint32_t(-1)},
                                        {booth_pvar::kVoices + 4, uint32_t(-1)}})
            pvar_write_u32(rig->mobys, slot, offset, v);
    }
    void tick(bool press) {
        ++frame;
        game.pad_bits = press ? 0x10u : 0u;
        HeroRecord& hero = rig->hero;
        // This has to come before the booths, which read the target in the same tick. Nothing else
        // in this run sets it.
        hero_interaction_search(hero, rig->mobys);
        ServicesContext ctx = services_context_new(rig->mobys, hero, rig->seed, classes, game, frame);
        ctx.level_groups = &groups;
        teleporter_update(ctx, kWalkBoothA);
        teleporter_update(ctx, kWalkBoothB);
        // The cache keeps its last snapshot, so without the frame check an old placement or walk
        // request would be applied again on later ticks.
        if (game.hero_snapshot_cache && game.hero_snapshot_cache->first == frame) {
            const HeroSnapshot s = game.hero_snapshot_cache->second;
            if (s.posed != 0) {
                // The placement comes before the overrides, so they work on the hero where he
                // arrives. Only x, y, z and the yaw are replaced.
                hero.position = {s.pose_position[0], s.pose_position[1], s.pose_position[2], hero.position.w};
                hero.rotation.z = s.pose_heading[0];
            }
            // The overrides act on the hero inside play, so he is copied in and back out. Without
            // the copy back the rig would step a hero who never received the walk request.
            play.tick.hero = hero;
            hero_overrides_apply(core, s, play, rig->args(), nullptr);
            hero = play.tick.hero;
        }
        // The rig gets an empty pad frame: the press reaches the booths through the game's pad
        // bits, and all the hero's movement comes from the overrides.
        rig->step(PadFrame{});
    }
    uint8_t state(uint64_t slot) const { return rig->mobys.records[slot].state; }
};

void booth_walk_tick(std::unique_ptr<BoothWalkRun>& r, uint64_t t) { r->tick(t == 5); }

// The booths' states and whole pvar blocks go into the digest beside the rig's fields, so a change
// in doors or beam shows even when the hero's path stays the same.
void booth_walk_digest(Digest& d, const std::unique_ptr<BoothWalkRun>& r) {
    test::digest_fields(d, *r->rig);
    for (const uint64_t slot : {kWalkBoothA, kWalkBoothB})
        d.add(r->rig->mobys.records[slot].state, r->rig->mobys.records[slot].pvars);
}

const test::GoldenDigests kBoothWalkGoldens[] = {
    {"BoothRun.WalkIn", 300, 0xb0d187067746b73d,
     {0xeb008833d3b2bd23, 0x83428aaafb6f63b5, 0x10601e560f268394, 0x66886132d49180e6, 0x21d06b3cd73d4dfe,
      0x31e7ba3b0e5c8b58}},
};

// A opens (2), the hero walks to its middle (101) and turns to its heading
// (103), A beams him out (3) and he arrives above B, which beams him in (4)
// and closes (1); A is idle again.
TEST(BoothRun, TheHeroWalksInTurnsAndIsBeamedToThePartner) {
    const auto build = [] { return std::make_unique<BoothWalkRun>(); };
    const auto first = test::run_headless(build, booth_walk_tick, booth_walk_digest, 300);
    EXPECT_TRUE(test::same_digests(first, test::run_headless(build, booth_walk_tick, booth_walk_digest, 300)));
    EXPECT_TRUE(test::matches_golden(kBoothWalkGoldens, "BoothRun.WalkIn", first));

    BoothWalkRun r;
    // A value is added only when it differs from the last, so the lists hold the order of states
    // and not their length. Sampling starts after the first tick, which is why kInitial does not
    // appear.
    std::vector<uint8_t> a_states, b_states;
    std::vector<uint32_t> hero_states;
    float turned_at = 0, yaw_at_turn = 0;
    bool at_b = false;
    for (uint64_t t = 0; t < 300; ++t) {
        r.tick(t == 5);
        const HeroRecord& h = r.rig->hero;
        // Checked one tick before the press, since a press with no target would do nothing and the
        // later failures would be harder to read.
        if (t == 4) {
            EXPECT_EQ(h.interaction_target, (HeroSlotRef{1, kWalkBoothA})) << "A is within reach";
        }
        if (a_states.empty() || a_states.back() != r.state(kWalkBoothA)) a_states.push_back(r.state(kWalkBoothA));
        if (b_states.empty() || b_states.back() != r.state(kWalkBoothB)) b_states.push_back(r.state(kWalkBoothB));
        if (hero_states.empty() || hero_states.back() != h.state) {
            hero_states.push_back(h.state);
            // Position and yaw are taken on the tick when state 103 first shows, before the beam
            // moves the hero. The expected list of hero states has 103 exactly once, so these
            // values are sure to have been sampled and are not the initial zeros.
            if (h.state == 103) {
                turned_at = std::hypot(h.position.x.to_host() - kWalkBoothAX, h.position.y.to_host() - kWalkY);
                yaw_at_turn = h.rotation.z.to_host();
            }
        }
        at_b = at_b || (h.position.x.to_host() == kWalkBoothBX && h.position.y.to_host() == kWalkBoothBY);
    }
    using S = std::vector<uint8_t>;
    EXPECT_EQ(a_states, (S{booth_state::kBecomingActive, booth_state::kIdle, booth_state::kWalkIn,
                           booth_state::kBeamOut, booth_state::kIdle}));
    EXPECT_EQ(b_states, (S{booth_state::kBecomingActive, booth_state::kIdle, booth_state::kBeamIn, booth_state::kIdle}));
    EXPECT_EQ(hero_states, (std::vector<uint32_t>{0, 101, 103, 0}));
    EXPECT_LT(turned_at, 0.2f) << "the hero stands at A's middle";
    // The remainder brings the difference into the range from minus pi to pi, so headings a full
    // turn apart count as equal: -4.712 against 1.571 differs by -6.283 and leaves about 0. The
    // limit is two degrees in radians.
    EXPECT_LE(std::abs(std::remainder(yaw_at_turn - kWalkHeadingA, 6.2831853f)), 0.0349066f);
    EXPECT_TRUE(at_b) << "beamed to B";
}

}  // namespace
}  // namespace qz::game
