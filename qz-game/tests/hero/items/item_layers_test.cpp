// The item layers: the frame advance against a plain model, the hold pose
// rule, the hold layers' wanting and fades, the item-use layers' restart,
// end and fades, and the hand pose's choices and fade.
#include <gtest/gtest.h>

#include <vector>

#include "qz-game/src/hero/aim_frame.hpp"
#include "qz-game/src/hero/guns/roridev.hpp"
#include "qz-game/src/hero/items/item_layers.hpp"
#include "qz-game/src/hero/tesla/rodoz_aved.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/hero/engine_services.hpp"
#include "qz-game/tests/support/hero_anim_fakes.hpp"

namespace qz::game::test {
namespace {

float il_h(Ps2Float v) { return v.to_host(); }
Ps2Float il_f(float v) { return Ps2Float::from_host(v); }

// ---- The frame advance -------------------------------------------------------------

// The advance written plainly: frames walked while the phase is 1 or more.
struct PlainAdvance {
    float phase, rate;
    int frame, next, advanced;
};
PlainAdvance plain_advance(float phase, float rate, int next, int count, const std::vector<float>& d) {
    if (phase > 0.99f && phase < 1.01f) phase = 1.0f;
    int frame = 0, advanced = 0;
    bool any = false;
    for (int n = 0; n < 256 && phase >= 1.0f; ++n) {
        any = true;
        frame = next;
        if (next + 1 < count) {
            next = next + 1;
            if (advanced != 3) advanced = 1;
        } else {
            next = 0;
            advanced = 3;
        }
        const float dur = frame < static_cast<int>(d.size()) ? d[static_cast<size_t>(frame)] : 1.0f;
        phase = (phase - 1.0f) / rate * dur;
        rate = dur;
    }
    if (!any) advanced = 0;
    return {phase, rate, frame, next, advanced};
}

TEST(ItemLayerAdvance, WalksTheFramesAsThePlainModel) {
    struct Case {
        float phase, rate;
        int next, count;
        std::vector<float> durations;
    };
    const Case cases[] = {
        {0.5f, 0.2f, 2, 6, {}},                       // no frame: advanced 0
        {0.995f, 0.2f, 2, 6, {}},                     // snapped to 1
        {1.0099f, 0.5f, 1, 4, {}},                    // snapped too
        {1.02f, 0.5f, 1, 4, {}},                      // not snapped
        {1.3f, 0.25f, 4, 5, {1, 1, 1, 1, 0.5f}},       // the last frame: wraps (3)
        {3.5f, 1.0f, 3, 5, {1, 1, 1, 1, 1}},           // three frames, one wrap: 3 kept
        {2.0f, 0.5f, 0, 3, {0.5f, 2.0f, 0.25f}},       // durations change the rate
        {1000.0f, 1.0f, 0, 4, {}},                    // stops after 256 frames
        {1.5f, 1.0f, 0, 0, {}},                       // a sequence without frames wraps at once
    };
    for (const Case& c : cases) {
        RecordingHeroAnim anim;
        anim.frame_counts[7] = static_cast<uint32_t>(c.count);
        for (size_t i = 0; i < c.durations.size(); ++i)
            anim.frame_scales[{7, static_cast<uint8_t>(i)}] = il_f(c.durations[i]);
        ItemLayer l;
        l.phase = il_f(c.phase);
        l.rate = il_f(c.rate);
        l.from_frame = 9;
        l.to_frame = static_cast<uint8_t>(c.next);
        l.flags = 7;
        item_layer_advance(l, 7, anim);
        const PlainAdvance p = plain_advance(c.phase, c.rate, c.next, c.count, c.durations);
        SCOPED_TRACE(testing::Message() << "phase " << c.phase << " next " << c.next);
        EXPECT_EQ(l.phase.bits, il_f(p.phase).bits);
        EXPECT_EQ(l.rate.bits, il_f(p.advanced == 0 ? c.rate : p.rate).bits);
        EXPECT_EQ(l.flags, p.advanced);
        EXPECT_EQ(l.to_frame, p.next);
        EXPECT_EQ(l.from_frame, p.advanced != 0 ? p.frame : 9);
    }
}

// ---- The hold pose rule ------------------------------------------------------------

TEST(HoldLayerPoseRule, BySequenceFrameAndBoard) {
    struct Case {
        uint8_t sequence, frame;
        uint32_t kind;
        uint8_t board;
        HoldPoseRule rule;
    };
    const Case cases[] = {
        {28, 25, 0, 0, {true, 0.0f}},         {28, 26, 0, 0, {true, -1.3089969f}},
        {29, 40, 0, 0, {true, -1.3089969f}},  {31, 26, 0, 0, {true, -1.3089969f}},
        {30, 26, 0, 0, {}},                   {55, 0, 0, 0, {true, -0.9599311f}},
        {49, 0, 0, 0, {true, 0.0f}},          {50, 0, 0, 0, {true, 0.0f}},
        {74, 0, 0, 0, {true, 0.0f}},          {75, 0, 0, 0, {true, 0.0f}},
        {80, 0, 0, 0, {true, 0.0f}},          {96, 0, 0, 0, {true, 0.0f}},
        {109, 0, 0, 0, {true, 0.0f}},         {110, 0, 0, 0, {true, 0.0f}},
        {105, 0, 22, 1, {true, 0.0f}},        {108, 0, 22, 1, {true, 0.0f}},
        {105, 0, 22, 0, {}},                  {106, 0, 21, 1, {}},
        {104, 0, 22, 1, {}},                  {3, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        HeroRecord hero;
        hero.state_kind = c.kind;
        hero.board_active = c.board;
        EXPECT_EQ(hold_layer_pose_rule(hero, c.sequence, c.frame), c.rule) << int{c.sequence} << " " << int{c.frame};
    }
}

// ---- The hold layers ----------------------------------------------------------------

// A walk (sequence 3, its own target) under the layers.
struct HoldRig {
    HeroRecord hero;
    RecordingHeroAnim anim;
    HoldRig() {
        anim.answer.active_seq = 3;
        anim.answer.target_seq = 3;
        anim.answer.phase = il_f(0.25f);
        anim.answer.from_frame = 4;
        anim.answer.to_frame = 5;
        anim.frame_counts[3] = 20;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) hold_layers_step(hero, anim);
    }
};

TEST(HoldLayers, TheSlotFlagsWantOneOrBothLayers) {
    struct Case {
        uint8_t flags;
        uint8_t state0, state1;
    };
    for (const Case& c : {Case{0, 2, 2}, Case{1, 0, 2}, Case{2, 0, 0}, Case{3, 0, 2}}) {
        HoldRig r;
        r.hero.item_layer_serial = 40;
        r.hero.equipment.class_flags = c.flags;
        r.ticks(1);
        EXPECT_EQ(r.hero.hold_layers[0].state, c.state0) << int{c.flags};
        EXPECT_EQ(r.hero.hold_layers[1].state, c.state1) << int{c.flags};
        if (c.state0 == 0) {
            EXPECT_EQ(r.hero.hold_layers[0].serial, 41u);
            EXPECT_EQ(r.hero.hold_layers[0].joint_list, 12);
            EXPECT_EQ(r.hero.hold_layers[0].source, 1);
            // It follows the walk: its sequence, next frame and phase.
            EXPECT_EQ(r.hero.hold_layers[0].to_seq, 3);
            EXPECT_EQ(r.hero.hold_layers[0].from_seq, 3);
            EXPECT_EQ(r.hero.hold_layers[0].from_frame, 4);
            EXPECT_EQ(r.hero.hold_layers[0].to_frame, 5);
            EXPECT_EQ(r.hero.hold_layers[0].phase.bits, il_f(0.25f).bits);
        }
        if (c.state1 == 0) {
            EXPECT_EQ(r.hero.hold_layers[1].serial, 42u);
            EXPECT_EQ(r.hero.hold_layers[1].joint_list, 13);
            EXPECT_EQ(r.hero.hold_layers[1].source, 2);
        }
        EXPECT_EQ(r.hero.item_layer_serial, 40 + (c.state0 == 0) + (c.state1 == 0));
    }
}

TEST(HoldLayers, WeightsRiseByATenthAndFadeByATenthOrTwoWithAnItemUseLayer) {
    HoldRig r;
    r.hero.equipment.class_flags = 2;
    std::vector<float> rise;
    for (int i = 0; i < 11; ++i) {
        r.ticks(1);
        rise.push_back(il_h(r.hero.hold_layers[0].weight));
    }
    EXPECT_FLOAT_EQ(rise[0], 0.1f);
    EXPECT_FLOAT_EQ(rise[4], 0.5f);
    EXPECT_EQ(rise[9], 1.0f);
    EXPECT_EQ(rise[10], 1.0f);
    // A switch to an item whose slot flags are 0 sets them fading: both fade
    // out and stay off; with an item-use layer playing (resume-layer byte
    // clear) twice as fast: ten ticks, or six (five double steps leave a
    // single-precision residue).
    for (const bool item_use : {false, true}) {
        HoldRig f = r;
        f.hero.equipment.class_flags = 0;
        for (ItemLayer& l : f.hero.hold_layers) l.state = 1;
        if (item_use) f.hero.item_layers[0].state = 0;
        int ticks = 0;
        while (f.hero.hold_layers[1].state != 2 && ticks < 30) {
            f.ticks(1);
            ++ticks;
        }
        EXPECT_EQ(ticks, item_use ? 6 : 10) << item_use;
        EXPECT_EQ(f.hero.hold_layers[0].state, 2);
        f.ticks(5);
        EXPECT_EQ(f.hero.hold_layers[0].state, 2);
        EXPECT_EQ(f.hero.hold_layers[1].state, 2);
    }
    // Unwanted but not fading (no switch): the step's fall and the rise of
    // a layer in state 0 cancel, as written.
    HoldRig u = r;
    u.hero.equipment.class_flags = 0;
    u.ticks(3);
    EXPECT_EQ(u.hero.hold_layers[0].state, 0);
    EXPECT_EQ(il_h(u.hero.hold_layers[0].weight), 1.0f);
    // An item-use layer fading out (resume byte set) is no overlay.
    HoldRig g = r;
    g.hero.item_layers[0].state = 0;
    g.hero.item_layer_release = 1;
    g.ticks(1);
    EXPECT_EQ(il_h(g.hero.hold_layers[0].weight), 1.0f);
}

TEST(HoldLayers, HiddenItemsFadeTheLayersThroughStateOne) {
    HoldRig r;
    r.hero.equipment.class_flags = 1;
    r.ticks(10);
    r.hero.hide_request = 1;
    r.ticks(1);
    EXPECT_EQ(r.hero.hold_layers[0].state, 1);
    EXPECT_FLOAT_EQ(il_h(r.hero.hold_layers[0].weight), 0.9f);
    // Wanted again, a fading layer still fades.
    r.hero.hide_request = 0;
    r.ticks(8);
    EXPECT_EQ(r.hero.hold_layers[0].state, 1);
    r.ticks(1);
    EXPECT_EQ(r.hero.hold_layers[0].state, 2);
    // And comes back with a new stamp.
    const int32_t serial = r.hero.item_layer_serial;
    r.ticks(1);
    EXPECT_EQ(r.hero.hold_layers[0].state, 0);
    EXPECT_EQ(r.hero.hold_layers[0].serial, static_cast<uint32_t>(serial + 1));
}

TEST(HoldLayers, APoseSequenceBlendsInItsOwnPoseAndTurnsTheNeck) {
    HoldRig r;
    r.hero.equipment.class_flags = 1;
    r.ticks(2);  // following the walk
    r.anim.answer.active_seq = 55;
    r.anim.answer.target_seq = 55;
    r.anim.frame_counts[0] = 8;
    r.ticks(1);
    const ItemLayer& l = r.hero.hold_layers[0];
    EXPECT_EQ(l.blend_in, 1);
    EXPECT_EQ(l.to_seq, 0);
    EXPECT_EQ(l.from_seq, 3);
    EXPECT_EQ(l.to_frame, 0);
    EXPECT_EQ(l.rate.bits, il_f(1.0f / 15.0f).bits);
    EXPECT_EQ(l.phase.bits, il_f(1.0f / 15.0f).bits);
    EXPECT_EQ(l.flags, 0);
    for (const size_t s : {size_t{1}, size_t{2}}) {
        EXPECT_EQ(r.hero.spring_bank[s].angle_impulse[1].bits, il_f(-0.9599311f).bits);
        EXPECT_EQ(r.hero.spring_bank[s].stiffness.bits, il_f(0.05f).bits);
        EXPECT_EQ(r.hero.spring_bank[s].damping.bits, il_f(0.3f).bits);
    }
    // It goes on at the same rate: 15 ticks to the pose's first frame.
    r.ticks(13);
    EXPECT_EQ(l.to_frame, 0);
    r.ticks(1);
    EXPECT_EQ(l.to_frame, 1);
    EXPECT_EQ(l.flags, 1);
    // Back to the walk: the layer takes the walk's sequence at its first
    // frame, still, then blends in by a tenth a tick.
    r.anim.answer.active_seq = 3;
    r.anim.answer.target_seq = 3;
    r.ticks(1);
    EXPECT_EQ(l.blend_started, 1);
    EXPECT_EQ(l.to_seq, 3);
    EXPECT_EQ(l.speed.bits, 0u);
    r.ticks(10);
    EXPECT_EQ(l.blend_in, 0);
}

// A layer that has blended in its pose but has no rate yet waits, its
// speed 1.0 (no advance, its bytes kept); a crossfade whose phase reaches
// exactly 1.0 ends on that tick.
TEST(HoldLayers, TheWaitingPoseAndTheCrossfadesEnd) {
    HoldRig r;
    r.hero.equipment.class_flags = 1;
    r.anim.answer.active_seq = 55;
    r.anim.answer.target_seq = 55;
    ItemLayer& l = r.hero.hold_layers[0];
    l.state = 0;
    l.blend_in = 1;
    l.to_seq = 0;
    l.rate = il_f(0.0f);
    l.phase = il_f(0.5f);
    l.flags = 1;
    l.blend_flag = 1;
    r.ticks(1);
    EXPECT_EQ(l.speed.bits, il_f(1.0f).bits);
    EXPECT_EQ(l.phase.bits, il_f(0.5f).bits);
    EXPECT_EQ(l.flags, 1);
    EXPECT_EQ(l.blend_flag, 1);
    // A crossfade from 3 to 4 while the base blends from 5 to 6.
    HoldRig c;
    c.hero.equipment.class_flags = 1;
    c.anim.answer.active_seq = 5;
    c.anim.answer.target_seq = 6;
    ItemLayer& x = c.hero.hold_layers[0];
    x.state = 0;
    x.from_seq = 3;
    x.to_seq = 4;
    x.to_frame = 2;
    x.rate = il_f(0.0f);
    x.phase = il_f(1.0f - 0.15f);
    ASSERT_EQ(il_h(x.phase) + 0.15f, 1.0f);
    c.ticks(1);
    EXPECT_EQ(x.from_seq, 4);
    EXPECT_EQ(x.from_frame, 2);
    EXPECT_EQ(x.blend_flag, 0);
    // Short of 1.0 it goes on.
    HoldRig d = c;
    ItemLayer& y = d.hero.hold_layers[0];
    y.from_seq = 3;
    y.phase = il_f(0.5f);
    d.ticks(1);
    EXPECT_EQ(y.from_seq, 3);
    EXPECT_EQ(y.blend_flag, 1);
}

// ---- The item-use layers -----------------------------------------------------------

struct UseRig {
    HeroRecord hero;
    RecordingHeroAnim anim;
    UseRig() {
        hero.held_item_id = kRoridevItem;
        hero.item_pose_item = static_cast<int32_t>(kRoridevItem);
        hero.item_pose_table.resize(20);
        hero.item_pose_table[kRoridevItem].layer_seq = 60;
        hero.item_pose_table[kRoridevItem].layer_seq_crouch = 61;
        hero.item_layers[0].state = 0;
        hero.item_layers[0].to_seq = 60;
        hero.item_layers[0].speed = il_f(1.0f);
        hero.item_layers[0].rate = il_f(0.125f);
        hero.item_pose_active = 1;
        hero.item_pose_release = 1;
        anim.answer.active_seq = 3;
        anim.answer.from_frame = 6;
        anim.frame_counts[60] = 4;
        anim.frame_counts[61] = 4;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) item_use_layers_step(hero, anim);
    }
};

TEST(ItemUseLayers, RestartOnThePosturesSequenceAndRiseByAFifth) {
    UseRig r;
    r.hero.state_kind = 12;  // crouching: word 3
    r.ticks(1);
    const ItemLayer& l = r.hero.item_layers[0];
    EXPECT_EQ(l.to_seq, 61);
    EXPECT_EQ(r.hero.item_pose_seq, 61);
    EXPECT_EQ(l.from_seq, 3);
    EXPECT_EQ(l.from_frame, 6);
    EXPECT_EQ(l.rate.bits, il_f(0.125f).bits);
    EXPECT_EQ(l.phase.bits, il_f(0.25f).bits);
    EXPECT_FLOAT_EQ(il_h(l.weight), 0.2f);
    EXPECT_EQ(r.hero.item_layers[1].state, 2);  // an off layer stays off
    // The same sequence plays on: a frame every eight ticks.
    r.ticks(6);
    EXPECT_EQ(l.to_frame, 1);
    EXPECT_EQ(il_h(l.weight), 1.0f);
    // Another item in hand than the table's: no restart.
    r.hero.held_item_id = 16;
    r.hero.state_kind = 0;
    r.ticks(1);
    EXPECT_EQ(l.to_seq, 61);
}

TEST(ItemUseLayers, AWrapEndsTheUseUnlessFiredAndTheResumeByteFadesThem) {
    struct Case {
        uint8_t fired;
        uint8_t release_after;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 0}}) {
        UseRig r;
        r.hero.item_pose_release = c.fired;
        r.hero.item_layers[0].to_frame = 3;  // the last of four
        r.hero.item_layers[0].phase = il_f(0.9f);
        r.ticks(1);
        EXPECT_EQ(r.hero.item_layers[0].flags, 3);
        EXPECT_EQ(r.hero.item_layer_release, c.release_after);
        EXPECT_EQ(r.hero.item_pose_active, c.release_after == 1 ? 0 : 1);
    }
    struct Fade {
        uint8_t release;
        int ticks;
    };
    for (const Fade& f : {Fade{1, 15}, Fade{2, 4}, Fade{5, 15}}) {
        UseRig r;
        r.hero.item_layers[0].weight = il_f(1.0f);
        r.hero.item_layers[1] = r.hero.item_layers[0];
        r.hero.item_layer_release = f.release;
        int n = 0;
        while (r.hero.item_layers[0].state != 2 && n < 40) {
            r.ticks(1);
            ++n;
        }
        EXPECT_EQ(n, f.ticks) << int{f.release};
        // The first layer's end ends the step: the second is one step behind.
        EXPECT_GT(il_h(r.hero.item_layers[1].weight), 0.0f);
    }
}

TEST(ItemUseLayers, AnEmptiedLimitedItemEndsItsUse) {
    struct Case {
        uint8_t limited;
        int32_t ammo;
        uint8_t fired;
        bool ended;
    };
    for (const Case& c : {Case{1, 0, 1, true}, Case{1, 1, 1, false}, Case{0, 0, 1, false}, Case{1, 0, 0, false}}) {
        UseRig r;
        r.hero.equipment.ammo_limited[kRoridevItem] = c.limited;
        r.hero.item_counts[kRoridevItem] = c.ammo;
        r.hero.item_pose_release = c.fired;
        r.hero.item_pose_begin_request = 1;
        r.ticks(1);
        EXPECT_EQ(r.hero.item_pose_active == 0, c.ended) << int{c.limited} << c.ammo << int{c.fired};
        EXPECT_EQ(r.hero.item_pose_begin_request == 0, c.ended);
        if (c.ended) {
            EXPECT_EQ(r.hero.item_layer_release, 1);
        }
    }
    // An id past the item table (the first one out) is no limited item.
    UseRig r;
    r.hero.held_item_id = 37;
    r.ticks(1);
    EXPECT_EQ(r.hero.item_pose_active, 1);
}

// After the layers the upper-body aim frame is laid out: the hero's rotation
// rows, or the rail's frame while grinding; not on the tick a layer fades
// out to off (the step ends there), and also with both layers off.
TEST(ItemUseLayers, TheAimFrameFollowsTheLayersUnlessOneSwitchesOff) {
    struct Case {
        const char* what;
        uint32_t kind;
        uint8_t first_state, release;
        float weight;
        bool laid_out;
    };
    const Case cases[] = {
        {"a layer on", 0, 0, 0, 0.4f, true},
        {"grinding", 15, 0, 0, 0.4f, true},
        {"fading, still on", 0, 1, 1, 0.5f, true},
        {"fading to off", 0, 1, 1, 0.05f, false},
        {"both off", 0, 2, 0, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseRig r;
        HeroRecord& h = r.hero;
        h.state_kind = c.kind;
        h.rotation = {il_f(0.1f), il_f(-0.2f), il_f(1.0f), {}};
        const Ps2Mat34 m = formats::euler_to_matrix(h.rotation.x, h.rotation.y, h.rotation.z);
        h.rotation_matrix = {m[0], m[1], m[2], Ps2Vec{{}, {}, {}, ps2::kOne}};
        h.boots.lean_angle = il_f(0.3f);
        h.boots.grind_yaw = il_f(2.5f);
        h.grind_angle_offset = il_f(-1.5707964f);
        h.item_layers[0].state = c.first_state;
        h.item_layers[0].weight = il_f(c.weight);
        h.item_layer_release = c.release;
        r.ticks(1);
        const std::array<Ps2Vec, 3> want = !c.laid_out      ? std::array<Ps2Vec, 3>{}
                                           : c.kind == 15 ? hero_grind_aim_rows(h)
                                                          : hero_default_aim_rows(h);
        EXPECT_EQ(h.equipment.aim.aim_rows, want);
        if (c.kind == 15) {
            EXPECT_NE(want, hero_default_aim_rows(h));
        }
    }
}

// ---- The hand pose ----------------------------------------------------------------------

// A target block at 16 whose grip byte (block byte 60) is `grip`.
void il_grip(MobyRecord& m, int grip) {
    m.flags |= 0x20;
    m.pvars.assign(128, 0);
    m.pvars[0] = 16;
    m.pvars[16 + 60] = static_cast<uint8_t>(grip);
}

struct HandRig {
    HeroRecord hero;
    RecordingHeroAnim anim;
    MobyArray mobys;
    HandRig() {
        mobys.records.resize(4);
        anim.answer.active_seq = 3;
        anim.answer.target_seq = 3;
        anim.frame_counts[118] = 6;
    }
    void ticks(int n) {
        for (int i = 0; i < n; ++i) hand_pose_step(hero, anim, mobys);
    }
    const ItemLayer& layer() const { return hero.hand_pose_layer; }
};

TEST(HandPose, TheRoridevInUseHoldsSequence118AtFourFifthsThenFades) {
    HandRig r;
    r.hero.held_item_id = kRoridevItem;
    r.hero.held_item_tag = 2;
    r.hero.held_item.emplace();
    r.hero.item_pose_active = 1;
    r.hero.item_layer_serial = 7;
    r.ticks(1);
    EXPECT_EQ(r.layer().state, 0);
    EXPECT_EQ(r.layer().serial, 8u);
    EXPECT_EQ(r.layer().joint_list, 24);
    EXPECT_EQ(r.layer().to_seq, 118);
    EXPECT_EQ(r.layer().phase.bits, il_f(0.125f).bits);
    EXPECT_FLOAT_EQ(il_h(r.layer().weight), 0.05f);
    r.ticks(15);
    EXPECT_FLOAT_EQ(il_h(r.layer().weight), 0.8f);
    r.ticks(2);
    EXPECT_FLOAT_EQ(il_h(r.layer().weight), 0.8f);
    EXPECT_EQ(r.layer().serial, 8u);
    // The use over: a twentieth a tick, off at 0.
    r.hero.item_pose_active = 0;
    int n = 0;
    while (r.layer().state != 2 && n < 40) {
        r.ticks(1);
        ++n;
    }
    EXPECT_EQ(n, 16);
    // Without a model in hand there is no pose.
    HandRig bare = r;
    bare.hero.held_item.reset();
    bare.hero.item_pose_active = 1;
    bare.ticks(1);
    EXPECT_EQ(bare.layer().state, 2);
}

TEST(HandPose, TheChoicesAndTheirOrder) {
    struct Case {
        const char* name;
        uint32_t carry;
        int grip;  // -1: the carried moby has no target block
        uint32_t kind;
        int16_t heavy;
        uint8_t hold_pose;
        int32_t health;
        int32_t air;
        uint8_t gun_active;
        int sequence;  // -1 none
        float weight;  // after one tick from off (0.05 unless at once)
    };
    const Case cases[] = {
        {"nothing", 0, -1, 0, 0, 0, 4, 10000, 0, -1, 0.0f},
        {"carried, no target block", 2, -1, 0, 0, 0, 4, 10000, 0, 121, 0.05f},
        {"grip 0 at once", 2, 0, 1, 0, 0, 4, 10000, 0, 121, 1.0f},
        {"grip 2", 2, 2, 0, 0, 0, 4, 10000, 0, 119, 0.05f},
        {"grip 3", 2, 3, 0, 0, 0, 4, 10000, 0, 117, 0.05f},
        {"grip 4: none", 2, 4, 0, 0, 0, 4, 10000, 0, -1, 0.0f},
        {"heavy hold 2", 0, -1, 0, 5, 2, 4, 10000, 0, 120, 0.05f},
        {"heavy hold 3 over a grip", 2, 2, 0, 5, 3, 4, 10000, 0, 117, 0.05f},
        {"heavy hold 1: the grip stays", 2, 2, 0, 5, 1, 4, 10000, 0, 119, 0.05f},
        {"heavy timer out", 0, -1, 0, 0, 3, 4, 10000, 0, -1, 0.0f},
        {"health 1", 0, -1, 0, 5, 2, 1, 10000, 0, 123, 0.05f},
        {"under water", 0, -1, 17, 0, 0, 1, 10000, 0, 120, 0.05f},
        {"gun in use over all", 2, 0, 17, 0, 0, 1, 10000, 1, 118, 0.05f},
    };
    for (const Case& c : cases) {
        HandRig r;
        r.hero.carry_word = c.carry;
        if (c.grip >= 0) il_grip(r.mobys.records[1], c.grip);
        r.hero.state_kind = c.kind;
        r.hero.item_select_countdown_b = c.heavy;
        r.hero.equipment.hold_pose = c.hold_pose;
        r.hero.health = c.health;
        r.hero.air_timer = c.air;
        if (c.gun_active) {
            r.hero.held_item_id = kRodozAvedItem;
            r.hero.held_item_tag = 2;
            r.hero.held_item.emplace();
            r.hero.item_pose_active = 1;
        }
        r.ticks(1);
        SCOPED_TRACE(c.name);
        if (c.sequence < 0) {
            EXPECT_EQ(r.layer().state, 2);
            continue;
        }
        EXPECT_EQ(r.layer().state, 0);
        EXPECT_EQ(r.layer().to_seq, c.sequence);
        EXPECT_FLOAT_EQ(il_h(r.layer().weight), c.weight);
    }
}

TEST(HandPose, TheTargetWeights) {
    struct Case {
        uint32_t kind;
        int grip;
        int32_t health;
        int32_t air;
        float weight;
    };
    const Case cases[] = {
        {1, 1, 4, 10000, 0.7f}, {0, 1, 4, 10000, 1.0f}, {1, 3, 4, 10000, 0.7f}, {0, -1, 1, 10000, 0.8f},
        {17, -1, 4, 10000, 0.25f}, {17, -1, 4, 5000, 0.75f}, {17, -1, 4, 2000, 1.0f}, {17, -1, 4, 0, 1.0f},
    };
    for (const Case& c : cases) {
        HandRig r;
        r.hero.state_kind = c.kind;
        r.hero.health = c.health;
        r.hero.air_timer = c.air;
        if (c.grip >= 0) {
            r.hero.carry_word = 2;
            il_grip(r.mobys.records[1], c.grip);
        }
        r.ticks(40);
        EXPECT_FLOAT_EQ(il_h(r.layer().weight), c.weight) << c.kind << " " << c.grip << " " << c.air;
    }
    // Breathing gear: no pose under water.
    HandRig r;
    r.hero.state_kind = 17;
    r.hero.has_o2_mask = 1;
    r.ticks(1);
    EXPECT_EQ(r.layer().state, 2);
}

}  // namespace
}  // namespace qz::game::test
