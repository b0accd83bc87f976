// The dadurude transporter: the prompt texts, the beam level's step and the
// band's half-height, the start (arms spawned, hidden behind a group), the
// arms' placing, the hero's arrival on the pad and the button, the opening
// and the hero's walk, the send (destination, alternate destination taken
// only while its group is cleared, the sound pair, the fade bytes), a
// missing destination, the receiving pad closing, the beam's quads, and a
// headless transport there and back, pinned.
#include "qz-game/src/moby_update/classes/units/dadurude/transporter.hpp"

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/moby_runtime/hero_snapshot.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/classes/units/unit_hooks.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/moby_run_level.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace tpv = dadurude_transporter_pvar;
namespace tst = dadurude_transporter_state;

// Each number is a row of the moby table. Destination fields hold the row itself, so 2 names pad
// B, while arm links hold the row plus one.
constexpr uint64_t kPadA = 1, kPadB = 2, kPadC = 3, kPadNeighbour = 4;
constexpr uint16_t kTransporterBeamRow = 268;
// Heights expected further down derive from this: the arms turn about 149.6, the arriving hero is
// put at 150.2 and the beam's band is centred on 151.
constexpr float kTransporterPadZ = 150.0f;

// Level 11: pad A at (10, 10) sends to B at (40, 20) facing 0.5; pad C at
// (70, 5) is the alternate destination of A under group 3 (not cleared).
// Slot 4 holds a moby beside A; free slots after it take the arms.
struct TransporterRig {
    // This gives a table of 17 rows, 0 to 16, so row 17 is the first one outside it; the
    // missing-destination and beam tests depend on that.
    test::MobyRunLevel level = test::MobyRunLevel::plain(4, 12);
    LevelGroupRecords groups;
    uint64_t frame = 10;
    TransporterRig() {
        level.game.current_level = 11;
        groups.level = 11;
        place(kPadA, 10.0f, 10.0f, 0.0f, kPadB);
        place(kPadB, 40.0f, 20.0f, 0.5f, kPadA);
        place(kPadC, 70.0f, 5.0f, -1.0f, kPadA);
        set(kPadA, tpv::kAlternate, uint32_t(kPadC));
        // This has to come after place(), which wipes the whole block. The group is written as a
        // single byte, unlike the words that set() writes.
        level.table.records[kPadA].pvars[tpv::kAlternateGroup] = 3;
        MobyRecord& n = level.table.records[kPadNeighbour];
        n.class_id = 101;
        n.state = 1;
        n.position = {f(10.5f), f(10.0f), f(kTransporterPadZ), f(0)};
        // Standing at pad A's centre does not by itself count as being on it; stand_on() supplies
        // the contact that the update looks at.
        level.hero.position = {f(10.0f), f(10.0f), f(kTransporterPadZ), f(0)};
    }
    // Zeroes the block and then writes -1 into the optional fields, because 0 is a real value for
    // them: group 0 can hide a pad, and the sound pair 0, 0 is handed on. The pad is left idle, so
    // a test that wants arms must set kStart and tick once.
    void place(uint64_t slot, float x, float y, float heading, uint64_t destination) {
        MobyRecord& m = level.table.records[slot];
        m.class_id = kDadurudeTransporterClass;
        m.state = tst::kIdle;
        m.position = {f(x), f(y), f(kTransporterPadZ), f(0)};
        m.rotation = {f(0), f(0), f(heading), f(0)};
        m.pvars.assign(kDadurudeTransporterBlock, 0);
        set(slot, tpv::kDestination, uint32_t(destination));
        set(slot, tpv::kAlternate, uint32_t(-1));
        set(slot, tpv::kVisibilityGroup, uint32_t(-1));
        set(slot, tpv::kArrivalFirst, uint32_t(-1));
        set(slot, tpv::kArrivalSecond, uint32_t(-1));
    }
    void set(uint64_t slot, uint64_t offset, uint32_t v) { pvar_write_u32(level.table, slot, offset, v); }
    void set_f(uint64_t slot, uint64_t offset, float v) { pvar_write_f32(level.table, slot, offset, f(v)); }
    // Reads the word back as signed, so a field stored as uint32_t(-1) compares equal to -1.
    int32_t word(uint64_t slot, uint64_t offset) const {
        return static_cast<int32_t>(pvar_read_u32(level.table, slot, offset));
    }
    float value(uint64_t slot, uint64_t offset) const { return pvar_read_word(level.table, slot, offset).to_host(); }
    MobyRecord& moby(uint64_t slot) { return level.table.records[slot]; }
    // The context is built anew from the current frame and points at the rig's own groups, so a
    // group state changed between ticks is seen by the next update.
    ServicesContext context() {
        ServicesContext ctx = level.context(frame);
        ctx.level_groups = &groups;
        return ctx;
    }
    // The frame moves on before the context is built, so the first tick runs as frame 11 and
    // snapshot() afterwards looks for that same frame. The button bits are rewritten on each call,
    // so a press lasts one tick. Only the given pad is updated, and the deferred calls are left to
    // pile up.
    void tick(uint64_t slot, bool press = false) {
        ++frame;
        level.game.pad_bits = press ? 0x10u : 0u;
        ServicesContext ctx = context();
        dadurude_transporter_update(ctx, slot);
    }
    // The hero on the pad by his ground contact.
    void stand_on(uint64_t slot) {
        level.hero.ground_hit_kind = 1;
        level.hero.ground_hit_moby = slot;
    }
    std::optional<HeroSnapshot> snapshot() const {
        // A snapshot cached under an earlier frame counts as none. That is how a test can tell
        // that the latest tick wrote nothing to the hero.
        if (!level.game.hero_snapshot_cache || level.game.hero_snapshot_cache->first != frame) return std::nullopt;
        return level.game.hero_snapshot_cache->second;
    }
    size_t beam_calls(uint64_t slot) const {
        size_t n = 0;
        // The rig's tick() does not clear this list, so the count covers the ticks so far: one
        // request a tick gives 30 after 30 ticks.
        for (const DeferredCall& c : level.game.deferred.calls)
            n += c.kind == deferred_kind::kBatches && c.value == kTransporterBeamRow && c.argument == slot;
        return n;
    }
    // Pad A opened by the hero and left in state 3 with its beam at `beam`.
    void ready_to_send(float beam) {
        // Skips the opening by writing its end result: arms fully out and fully tilted. With a
        // beam of 0 the very next tick sends; with 1.95 the beam has its whole fall ahead.
        moby(kPadA).state = tst::kSending;
        set_f(kPadA, tpv::kBeam, beam);
        set_f(kPadA, tpv::kExtension, 1.0f);
        set_f(kPadA, tpv::kTilt, 1.0f);
    }
};

float transporter_distance(const Ps2Vec& a, float x, float y, float z) {
    // The squares are summed in double, which keeps rounding in the measurement well below the
    // 1e-5 tolerance used for arm positions.
    const double dx = a.x.to_host() - x, dy = a.y.to_host() - y, dz = a.z.to_host() - z;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// ---- Small rules -------------------------------------------------------------------

TEST(DadurudeTransporterRules, PromptTextsByIndex) {
    // Indices 0 to 4 have a text; anything else gives 0, on both sides of the range, so a bad
    // value in the block cannot pick a text.
    const struct {
        int32_t index, text;
    } cases[] = {{0, 11021}, {1, 11020}, {2, 11020}, {3, 11019}, {4, 11020}, {5, 0}, {-1, 0}, {1000, 0}};
    for (const auto& c : cases) EXPECT_EQ(dadurude_transporter_prompt_text(c.index), c.text) << c.index;
}

TEST(DadurudeTransporterRules, BeamStepsAFifteenthAndTakesTheTargetWithinIt) {
    // The results are compared exactly because the level must arrive on its target and not hover
    // near it. From 0.05 to 0 the gap is under one step, so the target itself is returned; a gap
    // of exactly one step, 0.06666667, does the same. A level already on target stays put.
    const struct {
        float level, target, next;
    } cases[] = {
        {1.95f, 0.0f, 1.95f - 0.06666667f}, {0.0f, 1.95f, 0.06666667f}, {0.05f, 0.0f, 0.0f},
        {1.9f, 1.95f, 1.95f},               {0.06666667f, 0.0f, 0.0f},  {1.95f, 1.95f, 1.95f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dadurude_transporter_beam_toward(c.level, c.target), c.next) << c.level << " -> " << c.target;
}

TEST(DadurudeTransporterRules, BandHalfHeightGrowsFromAThinRingBelow115) {
    // 0.1 from 1.15 up; (1.15 - b) x 2 + 0.1 between, capped at 1.1 from 0.65 down.
    const struct {
        // For 0.9 the sum is (1.15 - 0.9) x 2 + 0.1 = 0.6. At 1.15 the slope gives 0.1 and at 0.65
        // it gives 1.1, so the three pieces meet without a jump.
        float b, half;
    } cases[] = {{1.95f, 0.1f}, {1.15f, 0.1f}, {0.9f, 0.6f}, {0.65f, 1.1f}, {0.3f, 1.1f}, {0.0f, 1.1f}};
    for (const auto& c : cases) EXPECT_NEAR(dadurude_transporter_beam_height(c.b), c.half, 1e-6f) << c.b;
}

// ---- Start and arms ----------------------------------------------------------------

TEST(DadurudeTransporterStart, SpawnsThreeArmsAndHidesBehindAnUnclearedGroup) {
    // A group state of 255 means cleared. The two rows for group 0 show that only -1 stands for no
    // group; treating 0 as none would leave that pad visible while its group stands.
    const struct {
        const char* what;
        int32_t group;
        uint8_t group_state;
        bool hidden;
    } cases[] = {
        {"no group", -1, 0, false},
        {"group not cleared", 5, 0, true},
        {"group cleared", 5, 255, false},
        {"group 0 not cleared", 0, 0, true},
        {"group 0 cleared", 0, 255, false},
    };
    for (const auto& c : cases) {
        TransporterRig r;
        r.moby(kPadA).state = tst::kStart;
        r.set(kPadA, tpv::kVisibilityGroup, uint32_t(c.group));
        // With no group the index would be -1 turned into a huge size_t, so the write is skipped.
        if (c.group >= 0) r.groups.states[size_t(c.group)] = c.group_state;
        // One tick does the whole start: it spawns and places the arms, settles whether they are
        // hidden, and moves the pad to idle.
        r.tick(kPadA);
        EXPECT_EQ(r.moby(kPadA).state, tst::kIdle) << c.what;
        EXPECT_EQ((r.moby(kPadA).flags & 1) != 0, c.hidden) << c.what;
        for (uint64_t k = 0; k < 3; ++k) {
            // Links lie four bytes apart and hold the row plus one, so a link of 6 names row 5.
            // The check must stop the test before the subtraction below, since a link of 0 would
            // wrap round to an enormous row.
            const int32_t link = r.word(kPadA, tpv::kArms + 4 * k);
            ASSERT_GT(link, int32_t(kPadNeighbour)) << c.what << ": arm " << k << " in a free slot";
            const MobyRecord& arm = r.moby(uint64_t(link) - 1);
            EXPECT_EQ(arm.class_id, 315) << c.what;
            EXPECT_EQ((arm.flags & 1) != 0, c.hidden) << c.what << " arm " << k;
            // Hidden arms also give up always_active, and visible ones have it set, so the two
            // fields have to change together.
            EXPECT_EQ(arm.always_active, c.hidden ? 0 : 1) << c.what << " arm " << k;
            // Closed arms: 1.2 from the point 0.4 under the pad, tilted to -20 degrees.
            EXPECT_NEAR(transporter_distance(arm.position, 10.0f, 10.0f, kTransporterPadZ - 0.4f), 1.2f, 1e-5f)
                << c.what;
            EXPECT_FLOAT_EQ(arm.rotation.y.to_host(), -0.34906584f) << c.what;
        }
    }
}

// The idle update looks at the group again on each tick. The second tick leaves the group standing
// to show that hiding lasts, and only the third, after the state becomes 255, brings back the pad,
// its always_active and its arms.
TEST(DadurudeTransporterStart, HiddenPadShowsOnceItsGroupIsCleared) {
    TransporterRig r;
    r.moby(kPadA).state = tst::kStart;
    r.set(kPadA, tpv::kVisibilityGroup, 5);
    r.tick(kPadA);
    ASSERT_NE(r.moby(kPadA).flags & 1, 0);
    r.tick(kPadA);
    EXPECT_NE(r.moby(kPadA).flags & 1, 0) << "still hidden while the group stands";
    r.groups.states[5] = 255;
    r.tick(kPadA);
    EXPECT_EQ(r.moby(kPadA).flags & 1, 0);
    EXPECT_EQ(r.moby(kPadA).always_active, 1);
    const int32_t arm = r.word(kPadA, tpv::kArms);
    EXPECT_EQ(r.moby(uint64_t(arm) - 1).flags & 1, 0) << "the arms show with the pad";
}

TEST(DadurudeTransporterArms, ExtensionSlidesAcrossAndTiltSwingsDown) {
    const struct {
        // The slide runs from -1.2 to 1.2 as extension goes from 0 to 1, so 0.25 gives -1.2 + 0.25
        // x 2.4 = -0.6. Tilt takes up to 60 degrees off the resting pitch of -20, so 0.5 gives -50
        // degrees, about -0.8727 radians.
        float extension, tilt, slide, pitch;
    } cases[] = {
        {0.0f, 0.0f, -1.2f, -0.34906584f},
        {0.5f, 0.0f, 0.0f, -0.34906584f},
        {1.0f, 1.0f, 1.2f, -0.34906584f - 1.0471976f},
        {0.25f, 0.5f, -0.6f, -0.34906584f - 0.5235988f},
    };
    for (const auto& c : cases) {
        TransporterRig r;
        r.moby(kPadA).state = tst::kStart;
        r.tick(kPadA);
        const int32_t link = r.word(kPadA, tpv::kArms + 4);
        // This must be a copy, since place_arms() below moves the same record and the closed
        // position would be lost.
        const Ps2Vec closed = r.moby(uint64_t(link) - 1).position;
        r.set_f(kPadA, tpv::kExtension, c.extension);
        r.set_f(kPadA, tpv::kTilt, c.tilt);
        ServicesContext ctx = r.context();
        // Called directly and not through a tick, so the idle state has no chance to alter the
        // extension and tilt just written.
        dadurude_transporter_place_arms(ctx, kPadA);
        const MobyRecord& arm = r.moby(uint64_t(link) - 1);
        const float base_z = kTransporterPadZ - 0.4f;
        // Distance carries no sign: -0.6 and 0.6 look the same here, so the projection that
        // follows settles the side.
        EXPECT_NEAR(transporter_distance(arm.position, 10.0f, 10.0f, base_z), std::abs(c.slide), 1e-5f) << c.extension;
        // Along the same axis as the closed arm (which sits at -1.2 along it).
        const float along = ((arm.position.x.to_host() - 10.0f) * (closed.x.to_host() - 10.0f) +
                             (arm.position.y.to_host() - 10.0f) * (closed.y.to_host() - 10.0f) +
                             (arm.position.z.to_host() - base_z) * (closed.z.to_host() - base_z)) /
                            -1.2f;
        // The closed arm sits at -1.2 along the axis, so the dot product of the two offsets is
        // slide x -1.2, and dividing by -1.2 leaves the signed slide. For extension 0.25 that is
        // 0.72 / -1.2 = -0.6.
        EXPECT_NEAR(along, c.slide, 1e-5f) << c.extension;
        EXPECT_FLOAT_EQ(arm.rotation.y.to_host(), c.pitch) << c.tilt;
    }
}

// ---- The hero on the pad -----------------------------------------------------------

TEST(DadurudeTransporterIdle, PromptAndButtonOnlyForTheHeroStandingOnAUsablePad) {
    // In the rows that must not react, the button is pressed as well, so the pad's state shows
    // that the press was refused and not merely absent.
    const struct {
        const char* what;
        int32_t destination;
        uint64_t stands_on;  // 0: not on a pad
        int16_t airborne;
        bool press;
        bool prompt;
        uint8_t state;
    } cases[] = {
        {"on the pad, no button", int32_t(kPadB), kPadA, 0, false, true, tst::kIdle},
        {"on the pad, button", int32_t(kPadB), kPadA, 0, true, true, tst::kOpening},
        {"no destination", -1, kPadA, 0, true, false, tst::kIdle},
        {"in the air", int32_t(kPadB), kPadA, 3, true, false, tst::kIdle},
        {"on the other pad", int32_t(kPadB), kPadB, 0, true, false, tst::kIdle},
        {"nowhere", int32_t(kPadB), 0, 0, true, false, tst::kIdle},
    };
    for (const auto& c : cases) {
        TransporterRig r;
        r.set(kPadA, tpv::kDestination, uint32_t(c.destination));
        // Prompt index 3 maps to text 11019, the value expected below.
        r.set(kPadA, tpv::kPrompt, 3);
        if (c.stands_on != 0) r.stand_on(c.stands_on);
        r.level.hero.airborne_frames = c.airborne;
        r.tick(kPadA, c.press);
        EXPECT_EQ(r.moby(kPadA).state, c.state) << c.what;
        // The prompt is raised on the same tick that takes the button, so the activated case
        // expects both the box and the state change.
        EXPECT_EQ(r.level.game.message_box_owner == 11, c.prompt) << c.what;
        if (c.prompt) {
            EXPECT_EQ(r.level.game.message_box_text_id, 11019) << c.what;
        }
        const bool activated = c.state == tst::kOpening;
        // Activation queues exactly one event, its sound, and a refused press queues none. Raising
        // the prompt alone adds nothing here.
        EXPECT_EQ(r.level.game.moby_events.size(), activated ? 1u : 0u) << c.what;
        const std::optional<HeroSnapshot> s = r.snapshot();
        // A tick that asks nothing of the hero may leave no snapshot at all, so its presence is
        // checked before the first override slot is read.
        EXPECT_EQ(s.has_value() && s->overrides[0].kind == kWalkToPointOverride, activated) << c.what;
    }
}

// The pad counts the hero on it by his contact in force: the ground contact,
// or the ledge contact while he hangs; a pad he merely stands near (named
// his interaction target) or a ground moby that does not count is not
// stood on.
TEST(DadurudeTransporterIdle, TheHerosContactInForceNamesThePad) {
    // Hero state 28 is the hanging one: there the ledge contact replaces the ground contact
    // altogether, even when the ground contact names this pad. In other states the ledge contact
    // is ignored. A non-zero ground_hold cancels the ground contact.
    const struct {
        const char* what;
        uint64_t ground, ledge;  // the moby each contact names, 0 none
        uint32_t hero_state;
        uint16_t ground_hold;
        bool near_only;
        bool reacts;
    } cases[] = {
        {"ground contact", kPadA, 0, 0, 0, false, true},
        {"ground contact that does not count", kPadA, 0, 0, 1, false, false},
        {"only near it", 0, 0, 0, 0, true, false},
        {"hanging on its ledge", kPadB, kPadA, 28, 0, false, true},
        {"hanging elsewhere, ground contact on it", kPadA, kPadB, 28, 0, false, false},
        {"walking, ledge contact on it", 0, kPadA, 1, 0, false, false},
    };
    for (const auto& c : cases) {
        TransporterRig r;
        HeroRecord& hero = r.level.hero;
        hero.ground_hit_kind = c.ground != 0 ? 1 : 0;
        hero.ground_hit_moby = c.ground;
        hero.ledge_hit_kind = c.ledge != 0 ? 1 : 0;
        hero.ledge_hit_moby = c.ledge;
        hero.state = c.hero_state;
        hero.ground_hold = c.ground_hold;
        // The interaction target names pad A while both contact kinds are 0, so a reaction here
        // could only come from nearness.
        if (c.near_only) hero.interaction_target = {1, kPadA};
        r.tick(kPadA, true);
        EXPECT_EQ(r.moby(kPadA).state, c.reacts ? tst::kOpening : tst::kIdle) << c.what;
        EXPECT_EQ(r.level.game.message_box_owner == 11, c.reacts) << c.what;
    }
}

TEST(DadurudeTransporterIdle, ActivationWalksTheHeroToTheCentreAndTakesTheFirstFreeSlot) {
    TransporterRig r;
    r.stand_on(kPadA);
    r.moby(kPadA).rotation.z = f(0.75f);
    // Both speeds start non-zero so that reading 0 afterwards proves that activation reset them.
    r.set_f(kPadA, tpv::kSpeedFirst, 0.3f);
    r.set_f(kPadA, tpv::kSpeedSecond, 0.4f);
    // The snapshot is kept per frame and tick() advances the frame first. Slot 0 is therefore
    // filled for frame 11, the counter is put back to 10, and the tick then runs as 11 and finds
    // the slot taken. Without this shift the update would work on a different frame's snapshot.
    ++r.frame;
    {
        ServicesContext ctx = r.context();
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        s.overrides[0].kind = 1;  // taken already
    }
    --r.frame;
    r.tick(kPadA, true);
    ASSERT_EQ(r.moby(kPadA).state, tst::kOpening);
    EXPECT_EQ(r.value(kPadA, tpv::kSpeedFirst), 0.0f);
    EXPECT_EQ(r.value(kPadA, tpv::kSpeedSecond), 0.0f);
    const std::optional<HeroSnapshot> s = r.snapshot();
    ASSERT_TRUE(s.has_value());
    // The earlier request must survive: activation may use only a slot that is free, here slot 1.
    EXPECT_EQ(s->overrides[0].kind, 1);
    ASSERT_EQ(s->overrides[1].kind, kWalkToPointOverride);
    const WalkToPoint walk = walk_to_point_of(s->overrides[1]);
    EXPECT_EQ(walk.point[0].to_host(), 10.0f);
    EXPECT_EQ(walk.point[1].to_host(), 10.0f);
    EXPECT_EQ(walk.point[2].to_host(), kTransporterPadZ);
    EXPECT_EQ(walk.heading.to_host(), 0.75f);
    // The walk is handed over as not yet done; the pad then follows its progress through the
    // hero's state during the opening.
    EXPECT_EQ(walk.done, 0u);
    ASSERT_EQ(r.level.game.moby_events.size(), 1u);
    EXPECT_EQ(r.level.game.moby_events[0].sound, 0) << "sound 0 of the pad's class";
}

// The press hits what stands within 1.5 of the pad (not the pad itself):
// strength 20, hit flags 0x10000, severity 1, pushed along the pad's
// heading and up by 1.0; a moby farther off is left alone.
TEST(DadurudeTransporterIdle, ActivationHitsWhatStandsOnThePadAlongItsFacing) {
    // Distances from the pad are 0.5 for kOnPad and 2.0 for kFarOff, one on each side of the 1.5
    // reach.
    constexpr uint64_t kArenaPad = 1, kOnPad = 2, kFarOff = 3;
    constexpr float kArenaHeading = 0.5f;
    test::ArenaRig a(4);
    MobyRecord& pad = a.moby(kArenaPad);
    pad.class_id = kDadurudeTransporterClass;
    pad.state = tst::kIdle;
    pad.rotation.z = f(kArenaHeading);
    pad.pvars.assign(kDadurudeTransporterBlock, 0);
    // The destination only has to name a row that exists, or the pad would refuse the button;
    // kOnPad serves, as this single tick never gets as far as sending.
    for (const auto& [offset, v] : {std::pair{tpv::kDestination, uint32_t(kOnPad)}, {tpv::kAlternate, uint32_t(-1)},
                                    {tpv::kVisibilityGroup, uint32_t(-1)}, {tpv::kArrivalFirst, uint32_t(-1)},
                                    {tpv::kArrivalSecond, uint32_t(-1)}})
        pvar_write_u32(a.ctx.table, kArenaPad, offset, v);
    a.place(kArenaPad, 120.0f, 120.0f, 8.0f);
    a.place(kOnPad, 120.5f, 120.0f, 8.0f);
    a.place(kFarOff, 122.0f, 120.0f, 8.0f);
    a.moby(kOnPad).class_id = 101;
    a.moby(kFarOff).class_id = 102;
    // All three get the same treatment, so what spares the pad and the far moby is the hit's own
    // rule and not a difference in setup.
    for (const uint64_t m : {kArenaPad, kOnPad, kFarOff}) a.solid(m, 0.25f);
    a.ctx.hero.ground_hit_kind = 1;
    a.ctx.hero.ground_hit_moby = kArenaPad;
    a.game().pad_bits = 0x10;
    dadurude_transporter_update(a.ctx, kArenaPad);
    ASSERT_EQ(a.moby(kArenaPad).state, tst::kOpening);
    EXPECT_EQ(a.moby(kArenaPad).damage_slot, 255) << "not the pad itself";
    EXPECT_EQ(a.moby(kFarOff).damage_slot, 255) << "beyond 1.5";
    // 255 marks a moby with no damage record, so this must hold before the slot is used as an
    // index.
    ASSERT_NE(a.moby(kOnPad).damage_slot, 255);
    const DamageRecord& r = a.game().damage_table.records[a.moby(kOnPad).damage_slot];
    EXPECT_EQ(r.source, kArenaPad);
    EXPECT_EQ(r.strength.to_host(), 20.0f);
    EXPECT_EQ(r.hit_kind, 0x10000);
    EXPECT_EQ(r.byte_a, 0);
    EXPECT_EQ(r.byte_b, 1) << "severity 1";
    // The push is not scaled to unit length: for heading 0.5 it is about (0.878, 0.479, 1.0), with
    // the upward 1.0 added as it is.
    EXPECT_FLOAT_EQ(r.direction.x.to_host(), std::cos(kArenaHeading));
    EXPECT_FLOAT_EQ(r.direction.y.to_host(), std::sin(kArenaHeading));
    EXPECT_EQ(r.direction.z.to_host(), 1.0f);
}

// An arm link of 1 names row 0, which is placed like any other.
TEST(DadurudeTransporterArms, ALinkOfOneNamesRowZero) {
    TransporterRig r;
    r.moby(0).class_id = 315;
    // Only the first link is set; the other two keep the 0 of the cleared block. Link 1 minus one
    // is row 0, so a link must be judged before the subtraction and not by whether the resulting
    // row is zero.
    r.set(kPadA, tpv::kArms, 1);
    r.set_f(kPadA, tpv::kTilt, 1.0f);
    ServicesContext ctx = r.context();
    dadurude_transporter_place_arms(ctx, kPadA);
    // Full tilt gives -20 - 60 = -80 degrees, about -1.3963 radians, while the extension is still
    // 0 and keeps the arm at 1.2.
    EXPECT_FLOAT_EQ(r.moby(0).rotation.y.to_host(), -0.34906584f - 1.0471976f);
    EXPECT_NEAR(transporter_distance(r.moby(0).position, 10.0f, 10.0f, kTransporterPadZ - 0.4f), 1.2f, 1e-5f);
}

// ---- Opening, sending, receiving ---------------------------------------------------

TEST(DadurudeTransporterOpening, ArmsOpenThenTheHerosWalkDecides) {
    // The hero's state matters only once the arms are fully open. 103 lets the beam start, 101 and
    // 102 keep the pad waiting, 0 counts as a walk given up, and a prompt still on screen holds
    // the pad back even at 103.
    const struct {
        const char* what;
        uint32_t hero_state;
        bool prompt_up;
        uint8_t state;
    } cases[] = {
        {"turning at the point", 103, false, tst::kSending},
        {"still walking", 101, false, tst::kOpening},
        {"about to turn", 102, false, tst::kOpening},
        {"walk broken off", 0, false, tst::kReceiving},
        {"prompt still up", 103, true, tst::kOpening},
    };
    for (const auto& c : cases) {
        TransporterRig r;
        r.moby(kPadA).state = tst::kOpening;
        r.level.hero.state = c.hero_state;
        int ticks = 0;
        // The limit of 400 keeps a pad that never finishes tilting from looping for ever; the
        // assertion after the loop then reports it.
        while (r.value(kPadA, tpv::kTilt) < 1.0f && ticks < 400) {
            // The values are taken before the tick, so the tilt must stand still even on the tick
            // in which the extension reaches 1.
            const float e = r.value(kPadA, tpv::kExtension), t = r.value(kPadA, tpv::kTilt);
            r.tick(kPadA);
            ++ticks;
            if (e < 1.0f) {
                EXPECT_EQ(r.value(kPadA, tpv::kTilt), t) << c.what << ": the tilt waits for the extension";
            }
            // The state must hold on the tick that completes the tilt too, whatever the hero does;
            // the decision belongs to the tick after it.
            ASSERT_EQ(r.moby(kPadA).state, tst::kOpening) << c.what << " tick " << ticks;
        }
        ASSERT_LT(ticks, 400) << c.what;
        EXPECT_EQ(r.value(kPadA, tpv::kExtension), 1.0f) << c.what;
        // The prompt is put up only now, so it bears on the deciding tick alone and not on the
        // opening of the arms.
        if (c.prompt_up) r.level.game.message_box_owner = 11;
        r.tick(kPadA);
        EXPECT_EQ(r.moby(kPadA).state, c.state) << c.what;
        // Moving to the send loads the beam at its full 1.95, ready to fall. A walk given up goes
        // to receiving with the beam at 0, so it rises first and the arms then close.
        EXPECT_EQ(r.value(kPadA, tpv::kBeam), c.state == tst::kSending ? 1.95f : 0.0f) << c.what;
    }
}

TEST(DadurudeTransporterSend, BeamFallsWithTheFadeBytesAndIsQueuedEachTick) {
    TransporterRig r;
    r.ready_to_send(1.95f);
    int ticks = 0;
    float last = 1.95f;
    // The comparison with exactly 0 ends the loop only because the last step takes the target
    // itself: 29 steps leave about 0.0167, and the 30th tick makes it 0.
    while (r.value(kPadA, tpv::kBeam) != 0.0f && ticks < 100) {
        r.tick(kPadA);
        ++ticks;
        const float b = r.value(kPadA, tpv::kBeam);
        EXPECT_EQ(r.moby(kPadA).state, tst::kSending);
        // The 30th tick counts as well, although it ends with the beam at 0. Ticks that begin at 0
        // queue nothing, as the missing-destination test shows.
        EXPECT_EQ(r.beam_calls(kPadA), size_t(ticks)) << "one beam request a tick";
        const std::optional<HeroSnapshot> s = r.snapshot();
        // Twelve steps bring the beam to about 1.15, where rounding decides the side, so the
        // expectation follows the stored level and not the tick number.
        if (b < 1.15f) {
            ASSERT_TRUE(s.has_value()) << b;
            EXPECT_EQ(s->camera_flag, 1) << b;
            EXPECT_EQ(s->camera_flag_value, b < 0.65f ? 1 : 0) << b;
        } else {
            EXPECT_FALSE(s.has_value()) << b;
        }
        EXPECT_LT(b, last);
        last = b;
    }
    EXPECT_EQ(ticks, 30) << "1.95 in steps of a fifteenth, the last one snapped";
    EXPECT_EQ(r.moby(kPadA).state, tst::kSending) << "the send comes on the tick after";
}

// A beam level whose next step down lands exactly on `edge`.
float transporter_level_landing_on(float edge) {
    // Adding one step to the edge may not undo the subtraction exactly in float. The loop
    // therefore shifts the level by one representable value at a time, up when the step lands too
    // low and down when it lands too high, for at most 16 tries.
    float x = edge + 0.06666667f;
    for (int i = 0; i < 16 && dadurude_transporter_beam_toward(x, 0.0f) != edge; ++i)
        x = std::nextafter(x, dadurude_transporter_beam_toward(x, 0.0f) < edge ? 2.0f : 0.0f);
    return x;
}

TEST(DadurudeTransporterSend, FadeBytesAtExactly115And065) {
    // Both limits are strict. At exactly 1.15 the snapshot is untouched, and at exactly 0.65 the
    // fade is on but the hero is not yet hidden.
    const struct {
        float edge;
        bool faded;
        uint8_t hidden;
    } cases[] = {{1.15f, false, 0}, {0.65f, true, 0}};
    for (const auto& c : cases) {
        TransporterRig r;
        const float from = transporter_level_landing_on(c.edge);
        // The search gives back its last value even if it ran out of tries, so the landing is
        // confirmed before anything is built on it.
        ASSERT_EQ(dadurude_transporter_beam_toward(from, 0.0f), c.edge);
        r.ready_to_send(from);
        r.tick(kPadA);
        ASSERT_EQ(r.value(kPadA, tpv::kBeam), c.edge);
        const std::optional<HeroSnapshot> s = r.snapshot();
        ASSERT_EQ(s.has_value(), c.faded) << c.edge;
        if (c.faded) {
            EXPECT_EQ(s->camera_flag, 1) << c.edge;
            EXPECT_EQ(s->camera_flag_value, c.hidden) << c.edge << ": hidden only below 0.65";
        }
    }
}

TEST(DadurudeTransporterSend, DestinationChosenAtTheMomentOfSending) {
    // A request still pending for group 3 counts like a cleared group, although the stored state
    // is 0. Without an alternate, the group's 255 changes nothing.
    const struct {
        const char* what;
        int32_t alternate;
        uint8_t alternate_group_state;
        bool flow_request;
        uint64_t to;
    } cases[] = {
        {"alternate group standing", int32_t(kPadC), 0, false, kPadB},
        {"alternate group cleared", int32_t(kPadC), 255, false, kPadC},
        {"alternate group's request pending", int32_t(kPadC), 0, true, kPadC},
        {"no alternate", -1, 255, false, kPadB},
    };
    for (const auto& c : cases) {
        TransporterRig r;
        r.set(kPadA, tpv::kAlternate, uint32_t(c.alternate));
        r.groups.states[3] = c.alternate_group_state;
        if (c.flow_request) {
            ServicesContext ctx = r.context();
            level_request_2(ctx, 3);
        }
        r.ready_to_send(0.0f);
        r.tick(kPadA);
        // The sender goes back to rest in one tick: idle, beam loaded to 1.95 again and arms
        // closed at once, with no closing movement.
        EXPECT_EQ(r.moby(kPadA).state, tst::kIdle) << c.what;
        EXPECT_EQ(r.value(kPadA, tpv::kBeam), 1.95f) << c.what;
        EXPECT_EQ(r.value(kPadA, tpv::kExtension), 0.0f) << c.what;
        EXPECT_EQ(r.value(kPadA, tpv::kTilt), 0.0f) << c.what;
        const MobyRecord& to = r.moby(c.to);
        // Only pad A is updated here, so these fields of the receiving pad were written by the
        // sender. It starts with open arms and the beam at 0, which is what the receiving state
        // needs to raise the beam and then close.
        EXPECT_EQ(to.state, tst::kReceiving) << c.what;
        EXPECT_EQ(r.value(c.to, tpv::kBeam), 0.0f) << c.what;
        EXPECT_EQ(r.value(c.to, tpv::kExtension), 1.0f) << c.what;
        EXPECT_EQ(r.value(c.to, tpv::kTilt), 1.0f) << c.what;
        const uint64_t other = c.to == kPadB ? kPadC : kPadB;
        EXPECT_EQ(r.moby(other).state, tst::kIdle) << c.what;
        const std::optional<HeroSnapshot> s = r.snapshot();
        ASSERT_TRUE(s.has_value()) << c.what;
        EXPECT_EQ(s->pose_position[0], to.position.x) << c.what;
        EXPECT_EQ(s->pose_position[1], to.position.y) << c.what;
        // The hero is set down 0.2 above the pad's position and is still hidden at that moment,
        // with the same fade bytes as a beam below 0.65.
        EXPECT_EQ(s->pose_position[2].to_host(), kTransporterPadZ + 0.2f) << c.what;
        EXPECT_EQ(s->camera_flag, 1) << c.what;
        EXPECT_EQ(s->camera_flag_value, 1) << c.what;
        ASSERT_FALSE(r.level.game.moby_events.empty()) << c.what;
        EXPECT_EQ(r.level.game.moby_events.back().sound, 1) << c.what << ": sound 1 at the destination";
        EXPECT_EQ(r.level.game.moby_events.back().slot, c.to) << c.what;
        EXPECT_EQ(r.level.game.moby_events.back().kind, 0u) << c.what << ": option 0";
    }
}

TEST(DadurudeTransporterSend, SoundPairHandedOnlyWhenBothAreSet) {
    // -1 in either field means that no pair is handed over. The 0, 0 row must go through, since 0
    // is a valid value and not a sign of absence. The fields are read from the sending pad.
    const struct {
        int32_t first, second;
        bool handed;
    } cases[] = {{7, 9, true}, {-1, 9, false}, {7, -1, false}, {0, 0, true}};
    for (const auto& c : cases) {
        TransporterRig r;
        r.set(kPadA, tpv::kArrivalFirst, uint32_t(c.first));
        r.set(kPadA, tpv::kArrivalSecond, uint32_t(c.second));
        r.ready_to_send(0.0f);
        r.tick(kPadA);
        const auto& values = r.level.rig->sound.values_set;
        ASSERT_EQ(values.size(), c.handed ? 1u : 0u) << c.first << " " << c.second;
        if (c.handed) {
            EXPECT_EQ(values[0], std::make_pair(uint32_t(c.first), uint32_t(c.second)));
        }
    }
}

TEST(DadurudeTransporterSend, MissingDestinationWaitsWithTheBeamOut) {
    // The three values cover a negative row, the first row past the end of the 17-row table, and
    // one far outside it.
    for (const int32_t d : {-5, 17, 9999}) {
        TransporterRig r;
        ASSERT_EQ(r.level.table.size(), 17u);
        r.set(kPadA, tpv::kDestination, uint32_t(d));
        r.ready_to_send(0.0f);
        // Several ticks show that the pad keeps waiting without drifting to another state, raising
        // the beam again or repeating a sound.
        for (int i = 0; i < 5; ++i) r.tick(kPadA);
        EXPECT_EQ(r.moby(kPadA).state, tst::kSending) << d;
        EXPECT_EQ(r.value(kPadA, tpv::kBeam), 0.0f) << d;
        EXPECT_EQ(r.beam_calls(kPadA), 0u) << d << ": a beam at 0 is not drawn";
        EXPECT_TRUE(r.level.game.moby_events.empty()) << d;
    }
}

TEST(DadurudeTransporterReceive, BeamRisesThenTiltAndExtensionCloseAndTheLowFlagIsSet) {
    const struct {
        // The byte is set only when the hero's height is below 138: 137.9 sets it and exactly
        // 138.0 does not.
        float hero_z;
        bool low;
    } cases[] = {{137.9f, true}, {138.0f, false}, {150.0f, false}};
    for (const auto& c : cases) {
        TransporterRig r;
        // The bytes need room for index 85, which the pad may set and the test reads, and start at
        // 0 so that a 1 can only come from this run.
        r.level.game.level_bytes.assign(128, 0);
        r.level.hero.position.z = f(c.hero_z);
        r.moby(kPadB).state = tst::kReceiving;
        r.set_f(kPadB, tpv::kExtension, 1.0f);
        r.set_f(kPadB, tpv::kTilt, 1.0f);
        int ticks = 0;
        while (r.moby(kPadB).state == tst::kReceiving && ticks < 600) {
            // The values from before the tick say which stage it belongs to. The order is beam,
            // then tilt, then extension, the reverse of the opening, and no two stages move in one
            // tick.
            const float b = r.value(kPadB, tpv::kBeam), t = r.value(kPadB, tpv::kTilt);
            const float e = r.value(kPadB, tpv::kExtension);
            r.tick(kPadB);
            ++ticks;
            if (b < 1.95f) {
                EXPECT_EQ(r.value(kPadB, tpv::kTilt), t) << "the arms wait for the beam";
            } else if (t > 0.0f) {
                EXPECT_EQ(r.value(kPadB, tpv::kExtension), e) << "the extension waits for the tilt";
            }
        }
        EXPECT_EQ(r.moby(kPadB).state, tst::kIdle) << c.hero_z;
        EXPECT_EQ(r.value(kPadB, tpv::kBeam), 1.95f);
        EXPECT_EQ(r.value(kPadB, tpv::kTilt), 0.0f);
        EXPECT_EQ(r.value(kPadB, tpv::kExtension), 0.0f);
        // Rising from 0, 29 steps reach about 1.9333 and the 30th takes 1.95. The ticks that close
        // the arms add no requests, so the count stays at 30.
        EXPECT_EQ(r.beam_calls(kPadB), 30u) << "the beam is drawn while it rises";
        EXPECT_EQ(r.level.game.level_bytes[85], c.low ? 1 : 0) << c.hero_z;
    }
}

TEST(DadurudeTransporter, ShortBlockDoesNothing) {
    TransporterRig r;
    r.moby(kPadA).state = tst::kStart;
    // 63 bytes is one short of the smallest block that the beam test draws from, so the update has
    // to leave before touching any field.
    r.moby(kPadA).pvars.resize(63);
    r.tick(kPadA);
    EXPECT_EQ(r.moby(kPadA).state, tst::kStart);
    EXPECT_EQ(r.moby(5).class_id, r.moby(6).class_id) << "no arms spawned";
}

// ---- The beam's quads ----------------------------------------------------------------

TEST(DadurudeTransporterBeamFx, BandOfRadiusBAboutHeightOneWithItsHalfHeight) {
    // The half-heights follow the band rule: a beam of 1.0 gives (1.15 - 1.0) x 2 + 0.1 = 0.4, so
    // its band reaches from 150.6 to 151.4.
    const struct {
        float b, half;
    } cases[] = {{1.95f, 0.1f}, {1.0f, 0.4f}, {0.5f, 1.1f}};
    for (const auto& c : cases) {
        TransporterRig r;
        MobyRecord& m = r.moby(kPadA);
        // Sets the diagonal to 1 and the rest to 0, so the pad adds no turn or scale and the
        // expected corners follow from its position alone.
        m.matrix = {};
        m.matrix[0] = f(1.0f);
        m.matrix[5] = f(1.0f);
        m.matrix[10] = f(1.0f);
        r.set_f(kPadA, tpv::kBeam, c.b);
        const FxBatch batch = dadurude_transporter_beam_fx(r.level.table, kPadA, 60);
        ASSERT_TRUE(batch.has_value()) << c.b;
        EXPECT_EQ(batch->texture, 19u);
        EXPECT_EQ(batch->flag_a, 1);
        EXPECT_EQ(batch->flag_b, 0);
        ASSERT_EQ(batch->prims.size(), 32u);
        for (size_t i = 0; i < 32; ++i) {
            const FxPrim& q = batch->prims[i];
            for (size_t k = 0; k < 4; ++k) {
                const float dx = q.corners[k][0] - 10.0f, dy = q.corners[k][1] - 10.0f;
                EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), c.b, 1e-4f) << c.b << " quad " << i;
                // Even corners lie on the lower edge and odd ones on the upper; corners 0 and 1
                // begin the quad, and corner 2 is where the next one starts.
                const float rise = k % 2 == 0 ? 1.0f - c.half : 1.0f + c.half;
                EXPECT_NEAR(q.corners[k][2], kTransporterPadZ + rise, 1e-4f) << c.b << " quad " << i;
                EXPECT_EQ(q.colours[k], 0x60408080u);
            }
            // Quad i starts at angle i/32 of a turn from -pi.
            const float a = static_cast<float>(i) * 6.28318f * 0.03125f - 3.14159f;
            // Quad 0 begins at about -pi, at (10 - b, 10); quad 8 is a quarter turn on, at (10, 10
            // - b).
            EXPECT_NEAR(q.corners[0][0], 10.0f + c.b * std::cos(a), 1e-4f) << i;
            EXPECT_NEAR(q.corners[0][1], 10.0f + c.b * std::sin(a), 1e-4f) << i;
            // Neighbouring quads must share the edge exactly, not just closely, or thin gaps could
            // show in the band. The last quad has no next entry to read, so it is compared with
            // itself.
            EXPECT_EQ(q.corners[2][0], i + 1 < 32 ? batch->prims[i + 1].corners[0][0] : q.corners[2][0]);
        }
    }
}

TEST(DadurudeTransporterBeamFx, NoneForARowOutsideTheTableOrAShortBlockAndDispatchedForRow268) {
    const struct {
        size_t block;
        uint64_t row;
        // The same answer is expected from the direct call and from the dispatcher, so a block of
        // 63 bytes or row 17 must give no batch by either way.
        bool drawn;
    } cases[] = {{64, kPadA, true}, {63, kPadA, false}, {0, kPadA, false}, {64, 17, false}, {64, 9999, false}};
    for (const auto& c : cases) {
        TransporterRig r;
        r.moby(kPadA).pvars.resize(c.block);
        EXPECT_EQ(dadurude_transporter_beam_fx(r.level.table, c.row, 60).has_value(), c.drawn) << c.block << " " << c.row;
        LevelUnitHooks hooks;
        EXPECT_EQ(unit_fx_hooks_b2_with(hooks, r.level.table, r.level.game, kTransporterBeamRow, c.row).has_value(),
                  c.drawn)
            << c.block << " " << c.row;
    }
}

// ---- Headless ----------------------------------------------------------------------

// Pads A and B from their start; the hero stands on A, presses at tick 20,
// walks (states 101, 102, 103) while A opens; once B receives him he stands
// on B and after it has closed presses again to go back. 900 ticks.
struct TransporterRun {
    TransporterRig rig;
    TransporterRun() {
        rig.moby(kPadA).state = tst::kStart;
        rig.moby(kPadB).state = tst::kStart;
        // The sending pad's pair is the one used, so it is handed over on the way back from B; pad
        // A keeps -1 in both fields and hands none on the way out.
        rig.set(kPadB, tpv::kArrivalFirst, 4);
        rig.set(kPadB, tpv::kArrivalSecond, 2);
        rig.level.game.level_bytes.assign(128, 0);
        rig.stand_on(kPadA);
    }
    // The hero is scripted first, from the pad states the previous tick left, and the pads are
    // updated after him. Swapping the two halves would shift the hero's states by a tick and
    // change the digests.
    void tick(uint64_t t) {
        HeroRecord& hero = rig.level.hero;
        // Emptied on each tick, so the number that goes into the digest is that tick's requests
        // and not a running total.
        rig.level.game.deferred.calls.clear();
        for (uint64_t pad : {kPadA, kPadB}) {
            if (rig.moby(pad).state == tst::kOpening) {
                // 100 stands in for a walk under way, because a pad with open arms that finds 0
                // treats the walk as given up. Once the tilt is 1 the state climbs one a tick
                // through 101 and 102 to 103, which starts the beam.
                if (hero.state == 0)
                    hero.state = 100;
                else if (rig.value(pad, tpv::kTilt) >= 1.0f && hero.state < 103)
                    ++hero.state;
            }
            if (rig.moby(pad).state == tst::kReceiving) {
                // The state returns to 0 so that the next trip starts its walk afresh; left at 103
                // it would skip the climb. Moving the contact as well is what lets the second
                // press act on the pad he has arrived at.
                hero.state = 0;
                hero.position = rig.moby(pad).position;
                rig.stand_on(pad);
            }
        }
        // The prompt comes back while he stands on an idle pad, so it is taken down every tenth
        // tick. Left up, it would hold an opening pad for ever.
        if (rig.level.game.message_box_owner == 11 && t % 10 == 9) rig.level.game.message_box_owner = 0;
        const bool press = t == 20 || t == 400;
        ++rig.frame;
        rig.level.game.pad_bits = press ? 0x10u : 0u;
        // A runs before B, so when A sends, B begins receiving within the same tick; on the way
        // back A has already run and begins on the next. The pinned digests depend on this order.
        for (uint64_t pad : {kPadA, kPadB}) {
            ServicesContext ctx = rig.context();
            dadurude_transporter_update(ctx, pad);
        }
        // The pressing tick raises the prompt and starts the opening together, so the box is
        // closed here for the pad not to wait on it.
        if (press) rig.level.game.message_box_owner = 0;
    }
};

void transporter_digest(Digest& d, const std::unique_ptr<TransporterRun>& r) {
    // The whole table goes in, so a change to the arms, to pad C or to the neighbour shows up as
    // well as one to the two active pads.
    for (const MobyRecord& m : r->rig.level.table.records)
        d.add(m.state, m.flags, m.always_active, m.position, m.rotation, m.pvars);
    const GameState& g = r->rig.level.game;
    d.add(static_cast<uint64_t>(g.moby_events.size()), static_cast<uint64_t>(g.deferred.calls.size()),
          g.message_box_owner, g.level_bytes);
    // The cached snapshot is added together with its frame, even when it comes from an earlier
    // tick, so a write made on the wrong tick changes the digest too.
    if (g.hero_snapshot_cache) {
        const HeroSnapshot& s = g.hero_snapshot_cache->second;
        d.add(g.hero_snapshot_cache->first, s.camera_flag, s.camera_flag_value, s.pose_position);
    }
    // The seed goes in so that an extra or missing random draw is noticed even if no moby field
    // has changed yet.
    d.add(r->rig.level.seed);
}

// These values hold only for the run as scripted: changing the press ticks, the update order, or
// the fields and their order in transporter_digest() alters the digests without any change in the
// pads.
const test::GoldenDigests kTransporterGoldens[] = {
    {"DadurudeTransport", 900, 0xaccde92604b0c034,
     {0x304ac2298cc70db8, 0xf337aedbb92dc0f2, 0x31637f3d4ca695e5, 0x4eff6668e5fec8a0, 0x1b1438c47f476ea3,
      0x1b1438c47f476ea3, 0x1b1438c47f476ea3, 0xea178a3f1e7f485a, 0x855a7379acb72f7e, 0xcfc9ec04506999e9,
      0xa26ec884114397c8, 0xa26ec884114397c8, 0xa26ec884114397c8, 0xa26ec884114397c8, 0xa26ec884114397c8,
      0xa26ec884114397c8}},
};

TEST(DadurudeTransporterHeadless, TransportThereAndBackRunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<TransporterRun>(); };
    const auto tick = [](std::unique_ptr<TransporterRun>& r, uint64_t t) { r->tick(t); };
    const auto digests = test::run_headless(build, tick, transporter_digest, 900);
    // A second run from a fresh build must agree with the first before the pinned values mean
    // anything, as state carried over between runs would break both checks.
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, transporter_digest, 900)));
    EXPECT_TRUE(test::matches_golden(kTransporterGoldens, "DadurudeTransport", digests));
    // Guards against a run that repeats and matches but hardly moves, such as one where the press
    // is never taken.
    EXPECT_GT(test::distinct_digests(digests), 300u);
    // The hero went there and back.
    TransporterRun run;
    bool at_b = false, back_at_a = false;
    for (uint64_t t = 0; t < 900; ++t) {
        run.tick(t);
        at_b = at_b || run.rig.moby(kPadB).state == tst::kReceiving;
        // Only a receiving state after the second press counts as the return, since a walk given
        // up at A would put it in the same state earlier.
        back_at_a = back_at_a || (t > 400 && run.rig.moby(kPadA).state == tst::kReceiving);
    }
    EXPECT_TRUE(at_b && back_at_a) << "to B, then back to A";
}

}  // namespace
}  // namespace qz::game
