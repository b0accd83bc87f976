// The water pump in hand: the gates of a use, the "in" pose and its two
// outcomes, the wait of a cancelled use, the breaks (off the panel, put
// away), the full pump's drips and hose, and a pinned run from the draw
// through a whole water move.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/hero/dadudedurerevu/dadudedurerevu.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/item_rig.hpp"
#include "qz-game/tests/support/rng_steps.hpp"
#include "qz-game/tests/support/synthetic_level.hpp"

namespace qz::game::test {
namespace {

// Runs the pump's item handler one tick at a time on a PumpRig, a hero standing on the panel with
// the pump ready. The mode byte moves from 0 (draw) over 1 (waiting for the model) to 2 (ready),
// then 3 (the "in" pose) and 4 (water moving) or 5 (waiting after a cancel), and back to 2. The
// handler does not change the hero's state itself but queues deferred actions, so most tests set
// the state by hand and inspect the queue. PumpRun plays the queue back between ticks to cover a
// whole use.
constexpr uint16_t kPumpModelClass = 410;
// Rows in the moby table. The panel's private words name the control by its row, so these numbers
// must agree with what set_words writes.
constexpr uint64_t kPumpPanelRow = 1, kPumpControlRow = 2;

// The hero at (10, 20, 30) on the panel (row 1: control row 2, cuboids 0
// and 1) with the pump drawn and ready; the control allows either use
// (status 3); two cuboids at (1, 2, 3) and (11, 22, 33).
struct PumpRig : ItemRig {
    // The services closures run on a context over the rig's table, hero and
    // game state.
    RecordingGameServices svc;
    FakeClassProvider svc_classes;
    NoShotSpawns shots;
    SilentGunSounds sounds;
    // Built from shots and sounds, so it has to stay declared after them: members are initialised
    // in the order of their declaration.
    GunItemHandlers guns{shots, sounds};
    std::unique_ptr<GameState> state = std::make_unique<GameState>();
    PumpRig() {
        ItemClassRecord pump;
        pump.class_id = kPumpModelClass;
        pump.pose = item_class_pose(3, 4);
        pump.scale = rf(0.5f);
        // The class list is shared, so the pump is added to a copy and the copy is then put in
        // place of the list.
        auto classes = std::make_shared<std::vector<ItemClassRecord>>(*model.classes);
        classes->push_back(pump);
        model.classes = classes;
        model.slots[kDadudedurerevuItem] = {0, kPumpModelClass, 0};
        hero.position = {rf(10), rf(20), rf(30), {}};
        hero.look_point = {rf(10), rf(20), rf(30.5f), {}};
        hero.held_item_id = kDadudedurerevuItem;
        hero.held_item_tag = 2;
        hero.attack_button_mask = pad::kCircle;
        HeldItem m;
        m.held_item_class = kPumpModelClass;
        m.held_item_position = {rf(10.5f), rf(20), rf(31)};
        // The row along +z gives the nozzle axis for the drip test. Its length of 2 means that the
        // direction must be normalised before use.
        m.held_item_rows = {Ps2Vec{rf(1), {}, {}, {}}, Ps2Vec{{}, {}, rf(2), {}}, Ps2Vec{{}, rf(1), {}, {}}};
        m.held_item_mode = 2;
        hero.held_item = m;
        hero.ground_hit_kind = 1;
        hero.ground_hit_moby = kPumpPanelRow;
        MobyRecord& panel = mobys.records[kPumpPanelRow];
        panel.class_id = kPumpPanelClass;
        set_words(2, 0, 1);
        // The state works as two bits: 1 admits a full pump, 2 an empty one, and 3 either.
        mobys.records[kPumpControlRow].state = 3;
        formats::LevelShapes shapes;
        const auto cuboid = [](std::array<float, 3> c) {
            formats::Record128 r;
            // Only the centre is written, so both cuboids have zero angles.
            const std::array<size_t, 3> at{48, 52, 56};
            for (size_t k = 0; k < 3; ++k) {
                const uint32_t bits = Ps2Float::from_host(c[k]).bits;
                for (size_t j = 0; j < 4; ++j) r.bytes[at[k] + j] = static_cast<uint8_t>(bits >> (8 * j));
            }
            return r;
        };
        shapes.cuboids = {cuboid({1, 2, 3}), cuboid({11, 22, 33})};
        SharedLevelRecord rec;
        rec.shapes = std::make_shared<const formats::LevelShapes>(shapes);
        state->shared_level_record = std::make_shared<const SharedLevelRecord>(rec);
        state->current_level = 4;
        // Each services call gets a new context over the rig's own data, so its effects can be
        // read from the rig afterwards. The rule holds this rig's address, so ticks have to run on
        // the object it was built in.
        svc.run_rule = [this](const std::function<void(ServicesContext&)>& body) {
            ServicesContext ctx = services_context_new(mobys, hero, seed, svc_classes, *state, 0);
            body(ctx);
        };
        // The button history is a ring of 30 entries. With 30 frames seen all of them count as
        // valid, and ring_pos is one past the latest.
        pad.frames_seen = 30;
        pad.ring_pos = 12;
    }
    // Lays out the panel's twelve private bytes as three little-endian words: the control's row
    // and the two cuboid indices. An index of -1 is stored as 0xFFFFFFFF.
    void set_words(uint32_t control, int32_t first, int32_t second) {
        std::vector<uint8_t>& p = mobys.records[kPumpPanelRow].pvars;
        p.assign(12, 0);
        const std::array<uint32_t, 3> w{control, static_cast<uint32_t>(first), static_cast<uint32_t>(second)};
        for (size_t k = 0; k < 3; ++k)
            for (size_t j = 0; j < 4; ++j) p[4 * k + j] = static_cast<uint8_t>(w[k] >> (8 * j));
    }
    // A press of the fire button `ago` ticks back (1 the latest entry), held.
    void press_back(int ago) {
        // With ring_pos at 12, a press 1 back lands in entry 11 and one 13 back wraps to entry 29.
        // Adding 30 keeps the remainder from going negative.
        pad.pressed_history[static_cast<size_t>((pad.ring_pos - ago + 30) % 30)] = pad::kCircle;
        pad.buttons = pad::kCircle;
    }
    void run() {
        guns.run_handler(kDadudedurerevuItem, hero, mobys, anim, tick(), svc, seed);
        // Raised after the handler, so the tick just run still saw the old frame number.
        ++frame;
    }
    uint8_t& mode() { return hero.held_item->held_item_mode; }
    PumpState& pump() { return hero.equipment.pump; }
    uint8_t& control() { return mobys.records[kPumpControlRow].state; }
};

// Kind 0 asks for a state change: the second field says whether it is forced, the third is the
// state. Kind 1 below starts an animation, with the sequence in the second field.
DeferredAction set_state(uint32_t s, bool forced) { return {0, static_cast<uint8_t>(forced ? 1 : 0), int32_t(s), 0}; }
DeferredAction start_anim(uint8_t seq) { return {1, seq, 6, 0}; }

TEST(DadudedurerevuUse, AUseStartsOnlyWhenEveryGateHolds) {
    struct Case {
        const char* what;
        void (*arrange)(PumpRig&);
        bool starts;
    };
    const Case cases[] = {
        {"every gate holds", [](PumpRig&) {}, true},
        {"the press is the eighth entry back", [](PumpRig& r) {
             // The loop has already entered a press one tick back, so the history is emptied
             // before an older press is placed. Otherwise the recent press would start the use.
             r.pad.pressed_history = {};
             r.press_back(8);
         }, true},
        {"the press is older than eight entries", [](PumpRig& r) {
             r.pad.pressed_history = {};
             r.press_back(9);
         }, false},
        {"the ring has seen only two ticks", [](PumpRig& r) {
             r.pad.pressed_history = {};
             r.press_back(3);
             // The look-back is limited by the frames seen as well as by eight entries. A press 3
             // back would pass the second limit, but it lies beyond the two ticks recorded.
             r.pad.frames_seen = 2;
         }, false},
        {"the button was let go", [](PumpRig& r) { r.pad.buttons = 0; }, false},
        {"not on a moby", [](PumpRig& r) { r.hero.ground_hit_kind = 0; }, false},
        {"on a moby of another class", [](PumpRig& r) { r.mobys.records[kPumpPanelRow].class_id = 340; }, false},
        {"a panel of eleven private bytes", [](PumpRig& r) { r.mobys.records[kPumpPanelRow].pvars.resize(11); },
         false},
        {"item switching held off", [](PumpRig& r) { r.hero.item_switch_lockout = 1; }, false},
        {"the control past the table", [](PumpRig& r) { r.set_words(4, 0, 1); }, false},
        {"empty and the control allows only a full use", [](PumpRig& r) { r.control() = 1; }, false},
        {"full and the control allows only a full use", [](PumpRig& r) {
             // Control state 1 refuses the empty pump in the case before and accepts the full one
             // here; state 2 does the reverse for the full pump below.
             r.control() = 1;
             r.hero.hydro_full = 1;
         }, true},
        {"full and the control allows only an empty use", [](PumpRig& r) {
             r.control() = 2;
             r.hero.hydro_full = 1;
         }, false},
        {"a walking state", [](PumpRig& r) { r.hero.state_kind = 1; }, true},
        {"a state of kind 2", [](PumpRig& r) { r.hero.state_kind = 2; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PumpRig r;
        r.hero.state = 0;
        r.hero.state_kind = 0;
        r.press_back(1);
        // Runs last, after the defaults and the press, so that a case can undo any of them.
        c.arrange(r);
        r.hero.equipment.pump.drip_wait = 99;  // no drip in this tick
        r.run();
        // A use that starts goes straight to mode 3. A refused one stays ready at 2 and queues
        // nothing.
        EXPECT_EQ(r.mode(), c.starts ? 3 : 2);
        if (!c.starts) {
            EXPECT_TRUE(r.hero.deferred_actions.empty());
            continue;
        }
        // The full and the empty pump have separate "in" animations, while the requested state,
        // 56, is the same for both.
        const uint8_t seq = r.hero.hydro_full != 0 ? 131 : 70;
        EXPECT_EQ(r.hero.deferred_actions, (std::vector<DeferredAction>{set_state(56, false), start_anim(seq)}));
    }
}

TEST(DadudedurerevuUse, TheInPoseWaitsForItsEndThenMovesTheWaterOrCancels) {
    struct Case {
        uint8_t full;
        int32_t second;  // the panel's second cuboid word
        int32_t from, to;
    };
    // An empty pump moves from the panel's second cuboid to its first, a full one the other way. A
    // second word of -1 means there is no place to move to and the use is cancelled, so from and
    // to are not read in those rows.
    const Case cases[] = {{0, 1, 1, 0}, {1, 1, 0, 1}, {0, -1, 0, 0}, {1, -1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "full " << int(c.full) << " second " << c.second);
        PumpRig r;
        r.set_words(2, 0, c.second);
        r.hero.hydro_full = c.full;
        r.hero.state = 56;
        r.hero.state_kind = 19;
        r.mode() = 3;
        r.pump().drip_wait = 99;
        // Left over on purpose from an earlier move: the start has to reset it, or the new move
        // would begin three quarters of the way along.
        r.pump().move.blend = rf(0.75f);
        r.run();  // the pose still plays
        EXPECT_EQ(r.mode(), 3);
        EXPECT_TRUE(r.hero.deferred_actions.empty());
        // The handler waits for this flag, so the first run above must change nothing and the
        // second one ends the pose.
        r.anim.state.flags = anim_flag::kEnded;
        r.run();
        EXPECT_EQ(r.hero.deferred_actions,
                  (std::vector<DeferredAction>{set_state(57, false), start_anim(c.full != 0 ? 132 : 71)}));
        ASSERT_EQ(r.hero.sound_commands.size(), 1u);
        EXPECT_EQ(r.hero.sound_commands[0].kind, sound_command::kPlayOnce);
        // Sound 20 for the empty pump and 21 for the full one, chosen by the state before the use.
        EXPECT_EQ(r.hero.sound_commands[0].sound, 20u + c.full);
        if (c.second != -1) {
            EXPECT_EQ(r.mode(), 4);
            EXPECT_EQ(r.pump().move.stage, 0);
            EXPECT_EQ(r.pump().move.blend, Ps2Float{});
            EXPECT_EQ(r.pump().move.from, c.from);
            EXPECT_EQ(r.pump().move.to, c.to);
            // Starting the move does not toggle the pump or tell the control. Both happen later,
            // when the water level reaches the top.
            EXPECT_EQ(r.hero.hydro_full, c.full);
            ASSERT_EQ(r.state->scene_requests.size(), 1u);
            const ScenePoints& p = std::get<ScenePoints>(r.state->scene_requests[0].body);
            EXPECT_EQ(p.second, (std::array<Ps2Float, 3>{rf(10), rf(20), rf(30.5f)}));
            EXPECT_EQ(r.control(), 3);
        } else {
            // Cancelled: the pump toggles all the same and the control hears it.
            EXPECT_EQ(r.mode(), 5);
            EXPECT_EQ(r.pump().hydro_wait, 100);
            EXPECT_EQ(r.hero.hydro_full, 1 - c.full);
            // The control learns the new state: 8 for a pump that is now full, 4 for one now
            // empty. For an empty pump before the use, 4 + 4 * (1 - 0) = 8.
            EXPECT_EQ(r.control(), 4 + 4 * (1 - c.full));
            EXPECT_TRUE(r.state->scene_requests.empty());
        }
    }
}

// The wait is counted down only while the hero stands on the panel, and the use ends when it runs
// out.
TEST(DadudedurerevuUse, ACancelledUseWaitsAHundredTicksOnThePanel) {
    PumpRig r;
    r.hero.state = 57;
    r.hero.state_kind = 19;
    r.mode() = 5;
    r.pump().hydro_wait = 100;
    r.hero.ground_hit_kind = 0;  // off the panel the wait stands still
    r.run();
    EXPECT_EQ(r.pump().hydro_wait, 100);
    r.hero.ground_hit_kind = 1;
    // Ninety-nine ticks bring 100 down to 1 with the mode still at 5. The hundredth makes the pump
    // ready and forces the hero back to state 0.
    for (int t = 0; t < 99; ++t) r.run();
    EXPECT_EQ(r.pump().hydro_wait, 1);
    EXPECT_EQ(r.mode(), 5);
    EXPECT_TRUE(r.hero.deferred_actions.empty());
    r.run();
    EXPECT_EQ(r.mode(), 2);
    EXPECT_EQ(r.hero.deferred_actions, (std::vector<DeferredAction>{set_state(0, true)}));
    // Not in a pump pose: ready again without a state change.
    PumpRig q;
    // The forced state change belongs to a hero still in a pump pose. Outside one, with kind 0,
    // the mode goes back to 2 and the queue stays empty.
    q.mode() = 5;
    q.pump().hydro_wait = 1;
    q.hero.state_kind = 0;
    q.run();
    EXPECT_EQ(q.mode(), 2);
    EXPECT_TRUE(q.hero.deferred_actions.empty());
}

TEST(DadudedurerevuUse, LeavingThePanelOrPuttingAwayBreaksTheMoveOff) {
    struct Case {
        const char* what;
        uint8_t mode;
        bool off_panel, put_away;
        uint32_t kind;
        bool cancels, exits;
    };
    // Two independent rules: the water move is cancelled when the mode is 4, and the hero is
    // forced out when its state is of kind 19. The second row has the first without the second,
    // the fourth and fifth the reverse.
    const Case cases[] = {
        {"moving, off the panel in the pose", 4, true, false, 19, true, true},
        {"moving, off the panel out of the pose", 4, true, false, 0, true, false},
        {"moving, put away", 4, false, true, 19, true, true},
        {"in the pose, off the panel", 3, true, false, 19, false, true},
        {"in the pose, put away", 3, false, true, 19, false, true},
        {"ready, put away out of the pose", 2, false, true, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PumpRig r;
        r.mode() = c.mode;
        r.hero.state_kind = c.kind;
        r.hero.ground_hit_kind = c.off_panel ? 0 : 1;
        // Tag 2 is the item in hand, and 3 stands for one being put away.
        r.hero.held_item_tag = c.put_away ? 3 : 2;
        // A move already under way, so that a cancel has a flag and a level to clear and a case
        // without one can show them kept.
        r.state->water_move_flag = 1;
        r.state->water_move_level = rf(0.5f);
        r.run();
        // Breaking off leaves the mode byte as it was; the effects are in the water words, the
        // requests and the queue.
        EXPECT_EQ(r.mode(), c.mode);
        EXPECT_EQ(r.svc.runs, c.cancels ? 1u : 0u);
        if (c.cancels) {
            EXPECT_EQ(r.state->water_move_flag, 0);
            EXPECT_EQ(r.state->water_move_level, Ps2Float{});
            ASSERT_EQ(r.state->scene_requests.size(), 1u);
            EXPECT_EQ(r.state->scene_requests[0].code, scene_kind::kLevel);
            EXPECT_EQ(r.state->scene_requests[0].word, 3u);
            EXPECT_EQ(r.state->scene_requests[0].argument, 4u);
        } else {
            EXPECT_EQ(r.state->water_move_flag, 1);
        }
        EXPECT_EQ(r.hero.deferred_actions, c.exits ? std::vector<DeferredAction>{set_state(0, true)}
                                                   : std::vector<DeferredAction>{});
    }
}

TEST(DadudedurerevuUse, TheMoveTogglesThePumpAtTheTopAndEndsInTheOutPose) {
    struct Case {
        uint8_t stage;
        float level;
        uint8_t full;
        bool toggles, ends;
    };
    // 0.95 lies within one tick's step of the top and 0.05 within one step of the bottom, so these
    // rows cross the limit in the single tick run. The rows at 0.5 do not get there.
    const Case cases[] = {
        {0, 0.95f, 0, true, false}, {0, 0.95f, 1, true, false}, {0, 0.5f, 0, false, false},
        {2, 0.05f, 1, false, true}, {2, 0.05f, 0, false, true},  {2, 0.5f, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << int(c.stage) << " level " << c.level << " full "
                                        << int(c.full));
        PumpRig r;
        r.mode() = 4;
        r.hero.hydro_full = c.full;
        r.pump().move.stage = c.stage;
        r.pump().drip_wait = 99;
        r.state->water_move_level = rf(c.level);
        r.run();
        EXPECT_EQ(r.svc.runs, 1u);
        EXPECT_EQ(r.hero.hydro_full, c.toggles ? 1 - c.full : c.full);
        // The control is told in the same tick as the toggle, with 8 for full or 4 for empty; in
        // the other rows it keeps its 3.
        EXPECT_EQ(r.control(), c.toggles ? 4 + 4 * (1 - c.full) : 3);
        EXPECT_EQ(r.state->water_move_flag, c.toggles ? 1 : 0);
        EXPECT_EQ(r.mode(), c.ends ? 2 : 4);
        if (c.ends) {
            // The "out" animation follows the pump as it is after the move: 72 when full, 133 when
            // empty. The state change is not forced, unlike the one that breaks a use off.
            EXPECT_EQ(r.hero.deferred_actions,
                      (std::vector<DeferredAction>{set_state(58, false), start_anim(c.full != 0 ? 72 : 133)}));
        } else {
            EXPECT_TRUE(r.hero.deferred_actions.empty());
        }
    }
}

TEST(DadudedurerevuFull, ItDripsOutsideTheUsePosesAndSwingsTheHose) {
    struct Case {
        uint32_t state;
        bool drips, all_slots;
    };
    // States 56 and 57 hold back both the drip and the second and third hose slots. State 58, the
    // way out, already has them again.
    const Case cases[] = {{0, true, true}, {56, false, false}, {57, false, false}, {58, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        PumpRig r;
        r.hero.hydro_full = 1;
        r.hero.state = c.state;
        r.hero.ride_carry = {rf(1), rf(2), rf(3), {}};
        // Not yet ready, which shows that dripping depends on the pump being full and on the
        // hero's state, not on mode 2.
        r.mode() = 1;
        const uint32_t s0 = r.seed;
        r.run();
        EXPECT_EQ(steps_between(s0, r.seed), c.drips ? 6 : 0);
        ASSERT_EQ(r.hero.effect_requests.size(), c.drips ? 1u : 0u);
        if (c.drips) {
            const WakeDropRequest* d = r.hero.effect_requests[0].as<WakeDropRequest>();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(r.hero.effect_requests[0].kind, 8u);
            EXPECT_EQ(d->variant, 2u);
            EXPECT_GE(d->life, 90u);
            EXPECT_LE(d->life, 120u);
            // Against the nozzle axis (+z here), with 0.8 of the carried
            // motion across and all of it upward.
            EXPECT_NEAR(d->velocity.x.to_host(), 0.8, 1e-6);
            EXPECT_NEAR(d->velocity.y.to_host(), 1.6, 1e-6);
            // Upward the speed is 3 less a push of 0.0167 to 0.05, plus a rise of -0.0083 to
            // 0.0333, so it lies between about 2.9417 and 3.0167.
            EXPECT_LT(d->velocity.z.to_host(), 3.0 - 0.016666668 + 0.033333335 + 1e-6);
            EXPECT_GT(d->velocity.z.to_host(), 3.0 - 0.05 - 0.008333334 - 1e-6);
            EXPECT_GE(r.pump().drip_wait, 5);
            EXPECT_LE(r.pump().drip_wait, 15);
        }
        const auto& bank = r.hero.item_spring_bank;
        // The low half holds the slot's number, counted from 1, and the high half 0xF0 plus the
        // index: 0x00F00001 here, 0x00F10002 for the next slot.
        EXPECT_EQ(bank[0].code, 1u | 0xF0u << 16);
        EXPECT_EQ(bank[0].stiffness, rf(0.02f));
        EXPECT_EQ(bank[0].damping, rf(0.3f));
        EXPECT_EQ(bank[0].scale_request, rf(2.3f));
        for (size_t k = 1; k < 3; ++k) {
            SCOPED_TRACE(k);
            if (!c.all_slots) {
                // A low half of 0xFFFF marks a slot that is not in use; the rest of the entry is
                // not checked.
                EXPECT_EQ(bank[k].code & 0xFFFFu, 0xFFFFu);
                continue;
            }
            EXPECT_EQ(bank[k].code, static_cast<uint32_t>(k + 1) | (0xF0u + static_cast<uint32_t>(k)) << 16);
            EXPECT_EQ(bank[k].stiffness, rf(0.02f));
            EXPECT_EQ(bank[k].damping, rf(0.3f));
            // 1024 / 0.5 model scale, a fifth of it outward.
            EXPECT_EQ(bank[k].offset_impulse[0], rf(-409.6f));
        }
    }
    // An empty pump neither drips nor touches the hose.
    PumpRig e;
    e.mode() = 1;
    e.run();
    EXPECT_TRUE(e.hero.effect_requests.empty());
    EXPECT_EQ(e.hero.item_spring_bank, hero_item_spring_bank());
}

TEST(DadudedurerevuFull, TheDrawPlaysItsSoundThenWaitsForTheModel) {
    PumpRig r;
    r.mode() = 0;
    r.run();
    EXPECT_EQ(r.mode(), 1);
    // The draw sound is queued in the tick that leaves mode 0. The model's progress is looked at
    // from the next tick on.
    EXPECT_EQ(r.hero.equipment.trigger_sounds, std::vector<int32_t>{0});
    r.run();
    EXPECT_EQ(r.mode(), 1);
    // The flag value 1 is not enough to make the pump ready; 2, set below, is.
    r.hero.held_item->layer.anim.advance_flags = 1;
    r.run();
    EXPECT_EQ(r.mode(), 1);
    r.hero.held_item->layer.anim.advance_flags = 2;
    r.run();
    EXPECT_EQ(r.mode(), 2);
    // Nothing at all without a model.
    PumpRig n;
    // Without the held item there is no mode to read, so the handler must return before it looks
    // at the press or calls the services.
    n.hero.held_item.reset();
    n.press_back(1);
    n.run();
    EXPECT_TRUE(n.hero.deferred_actions.empty());
    EXPECT_EQ(n.svc.runs, 0u);
}

// The hero core's side of the poses, played by the rig: a deferred set-state
// takes the hero into that state (kind 19 for the three pump poses) and the
// "in" pose's sequence ends on its sixth tick.
struct PumpRun {
    PumpRig r;
    // Counts the ticks spent in state 56 and restarts at every state change.
    int in_pose_ticks = 0;
    // One entry for each tick, as in states, so a tick's index is the same in both.
    std::vector<uint64_t> digests;
    std::vector<uint32_t> states;
    void tick() {
        r.run();
        // The queue is taken and emptied in one step, so an action is played once and the next
        // tick starts with an empty queue.
        for (const DeferredAction& a : std::exchange(r.hero.deferred_actions, {}))
            if (a.kind == 0) {
                r.hero.state = static_cast<uint32_t>(a.value);
                r.hero.state_kind = r.hero.state >= 56 && r.hero.state <= 58 ? 19 : 0;
                in_pose_ticks = 0;
            }
        // The count goes up only in state 56, and the tick that enters it counts as the first. The
        // sixth sets the flag, the handler sees it one tick later, and so 57 follows 56 after six
        // ticks.
        r.anim.state.flags = r.hero.state == 56 && ++in_pose_ticks >= 6 ? anim_flag::kEnded : 0;
        // The "out" pose is cut to nothing: 58 becomes 0 before the state is recorded, so it does
        // not appear in states.
        if (r.hero.state == 58) {
            r.hero.state = 0;
            r.hero.state_kind = 0;
        }
        states.push_back(r.hero.state);
        // The entry that becomes the latest is cleared before the position moves on. A press
        // therefore ages by one entry per tick and drops out of the look-back.
        r.pad.pressed_history[static_cast<size_t>(r.pad.ring_pos)] = 0;
        r.pad.ring_pos = static_cast<int16_t>((r.pad.ring_pos + 1) % 30);
        Digest d;
        const PumpState& p = r.pump();
        // Covers the values that steer the pump, with the seed among them, so an extra or missing
        // random draw shows even when nothing visible changes. The order of the arguments is part
        // of the digest.
        d.add(r.mode(), r.hero.hydro_full, p.hydro_wait, p.drip_wait, p.move.stage, p.move.blend, p.move.blend_speed,
              r.state->water_move_flag, r.state->water_move_level, r.state->scene_requests.size(), r.control(),
              r.hero.effect_requests.size(), r.seed);
        digests.push_back(d.finish());
    }
};

PumpRun pump_full_run() {
    PumpRun run;
    run.r.mode() = 0;
    run.r.hero.state = 0;
    run.r.hero.state_kind = 0;
    // The model counts as ready from the start: the first tick goes from mode 0 to 1, the second
    // to 2, and the third stays ready.
    run.r.hero.held_item->layer.anim.advance_flags = 2;
    for (int t = 0; t < 3; ++t) run.tick();  // the draw
    run.r.press_back(1);
    // Both conditions are needed: the mode is already 2 before the use begins, and the pump is
    // full well before the move ends. The limit of 400 stops a run that gets stuck.
    for (int t = 0; t < 400 && !(run.r.mode() == 2 && run.r.hero.hydro_full == 1); ++t) run.tick();
    run.r.pad.buttons = 0;
    for (int t = 0; t < 30; ++t) run.tick();  // full: dripping
    return run;
}

TEST(DadudedurerevuRun, ADrawAUseAndTheWaterMovedBetweenTheCuboids) {
    const PumpRun a = pump_full_run();
    const PumpRun b = pump_full_run();
    // Two runs from the same start must agree in every tick, which rules out a dependence on
    // addresses or uninitialised values before the fixed digests are compared.
    EXPECT_EQ(a.digests, b.digests);
    const PumpRig& r = a.r;
    EXPECT_EQ(r.hero.hydro_full, 1);
    EXPECT_EQ(r.state->water_move_flag, 0);
    EXPECT_EQ(r.state->water_move_level, Ps2Float{});
    // The control's word for a pump that is now full, 4 + 4.
    EXPECT_EQ(r.mobys.records[kPumpControlRow].state, 8);
    EXPECT_EQ(r.hero.equipment.pump.move.blend, rf(1.0f));
    // The view first, the empty cuboid's place when the level is up, the
    // easing toward the full one, and the level at the end.
    const std::vector<SceneRequest>& q = r.state->scene_requests;
    ASSERT_GE(q.size(), 4u);
    EXPECT_EQ(q.front().code, scene_kind::kPoints);
    EXPECT_EQ(q[1].code, scene_kind::kRecords);
    EXPECT_EQ(q.back().code, scene_kind::kLevel);
    // Everything between the opening view and the closing level request must be a records request,
    // so no second view or early level change slips in.
    for (size_t k = 1; k + 1 < q.size(); ++k) EXPECT_EQ(q[k].code, scene_kind::kRecords) << k;
    // The states the hero went through: 56, then 57 for the whole move, then
    // out through 58.
    const auto first = [&](uint32_t s) { return std::find(a.states.begin(), a.states.end(), s) - a.states.begin(); };
    EXPECT_LT(first(56), first(57));
    EXPECT_EQ(first(57) - first(56), 6);
    // The full pump dripped in the last 30 ticks (every 5 to 15).
    EXPECT_GE(r.hero.effect_requests.size(), 2u);
    EXPECT_LE(r.hero.effect_requests.size(), 7u);
    // The draw (3 ticks), the start, 6 ticks of the "in" pose, the move in
    // the "use" pose, then 30 ticks full.
    EXPECT_EQ(a.digests.size(), 269u);
    EXPECT_EQ(std::count(a.states.begin(), a.states.end(), 57u), 229);
    struct Pin {
        size_t tick;
        uint64_t digest;
    };
    // Samples from the start of the use to the last tick, 268. An exact digest also catches a
    // change in the last bit of a float, which the range checks above would let through.
    const Pin pins[] = {{3, 0x37427b60633bdfa1},
                        {10, 0x92004ef71bb490ac},
                        {60, 0xde49f71f3c834d87},
                        {150, 0x8c0ca72867682301},
                        {268, 0xe92a8daf8d593a90}};
    for (const Pin& p : pins) {
        // Checked before the lookup, so a run that came out shorter fails here instead of reading
        // past the end.
        ASSERT_LT(p.tick, a.digests.size());
        EXPECT_EQ(a.digests[p.tick], p.digest) << "tick " << p.tick << std::hex << " digest 0x" << a.digests[p.tick];
    }
}

}  // namespace
}  // namespace qz::game::test
