// The scene character of level 6 (see scene_npc.hpp).
#include "qz-game/src/moby_update/classes/units/ririz/scene_npc.hpp"

#include <array>
#include <cstring>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ririz/arena_boss.hpp"
#include "qz-game/src/moby_update/classes/units/vazera/prize.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/talk_reach.hpp"

namespace qz::game {

namespace {

namespace snpc_pv = scene_npc_pvar;
namespace snpc_st = scene_npc_state;
using creature_host::finite_or_limit;
using host_words::f;
using host_words::h;

constexpr float kSnpcPi = 3.1415927f;
constexpr float kSnpcTurn = 6.2831855f;
constexpr uint32_t kSnpcItem = 29;
constexpr uint32_t kSnpcStepValue = 47;
constexpr uint32_t kSnpcHeldHero = 114;
constexpr int32_t kSnpcHelpText = 6005;
constexpr uint32_t kSnpcHelpTag = 44;
constexpr uint8_t kSnpcNoGroup = 255;
constexpr uint16_t kSnpcHidden = 0x0001;  // not drawn
// The hero phase that switches linked moby A while the character waits, and that lets it leave
// after the cut-scene.
constexpr uint32_t kSnpcLeavePhase = 15;
constexpr std::array<uint16_t, 1> kSnpcBigHeadClasses = {kSceneNpcClass};
constexpr std::array<float, 3> kSnpcCameraAt = {178.47f, 319.76f, 146.31f};
// The second and third values are the pitch and yaw at the start of the camera drift.
// snpc_cut_scene repeats all three as literals, so a change here has to be made there too.
constexpr std::array<float, 3> kSnpcCameraLook = {0.07f, 0.18f, -1.77f};

// The head at 0x40 (joint 0) and the body at 0xc0 (joint 2), the glance point
// at 0x140 with its countdowns at 0x158 and 0x15c, the eyes 1.0 up, the whole
// pitch to the head.
constexpr LookConfig kSnpcLook = [] {
    LookConfig c;
    c.head_block = 0x40;
    c.head_joint = 0;
    c.body_block = 0xc0;
    c.body_joint = 2;
    c.glance_point = 0x140;
    c.watch_timer = 0x158;
    c.glance_timer = 0x15c;
    c.eye_height = 1.0f;
    c.head_pitch_gain = 1.0f;
    return c;
}();

int32_t snpc_i32(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
int32_t snpc_scaled(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The linked moby at the offset, switched by the boss's reaction a or b when
// it names a row of the table.
void snpc_switch(ServicesContext& ctx, uint64_t row, uint64_t at, bool first) {
    const int32_t m = snpc_i32(ctx, row, at);
    if (m < 0 || uint64_t(m) >= ctx.table.size()) return;
    if (first) ririz_u233_hit_a(ctx, uint64_t(m));
    else ririz_u233_hit_b(ctx, uint64_t(m));
}

// snpc_dialog calls this on each tick it gets past its waiting test. Without the comparison the
// animation would be started afresh each time.
void snpc_play_if_new(ServicesContext& ctx, uint64_t row, uint8_t sequence) {
    if (ctx.table[row].anim.target_sequence == sequence) return;
    moby_play_anim(ctx, row, sequence, 0, snpc_scaled(ctx, 10));
}

// Whether a live class-827 member of the blocking group holds the dialog
// back; a group outside -128..127 holds nothing.
bool snpc_blocked(const ServicesContext& ctx, uint64_t row) {
    const int32_t g = snpc_i32(ctx, row, snpc_pv::kBlockingGroup);
    if (g < -128 || g > 127) return false;
    for (const uint64_t m : group_members(ctx, g)) {
        const MobyRecord& c = ctx.table[m];
        // States 16, 253 and 254 count as no longer alive. One member in any other state is enough
        // to block.
        if (c.class_id == kSceneNpcBlocker && c.state != 16 && c.state != 253 && c.state != 254) return true;
    }
    return false;
}

// All four words must be at rest and the help table filled. The caller asks once, so a busy help
// system means the text is left out, not put off.
bool snpc_help_idle(const GameState& g) {
    const HelpState& help = g.help_state;
    return help.open == 0 && help.reset_word == -1 && help.busy == 0 && help.second_word == -1 &&
           !help.help_table->empty();
}

// The hero at his own place and yaw, non-finite values at the limit of their sign.
void snpc_place_hero(ServicesContext& ctx, uint32_t argument, bool scene) {
    const Ps2Vec& p = ctx.hero.position;
    const std::array<Ps2Float, 3> at_p{f(finite_or_limit(h(p.x))), f(finite_or_limit(h(p.y))),
                                       f(finite_or_limit(h(p.z)))};
    // Only the yaw is passed on, with the other two angles zero, so the hero is placed upright.
    // The same routine holds him at the start of the cut-scene and releases him at its end.
    const Ps2Float yaw = f(finite_or_limit(h(ctx.hero.rotation.z)));
    hero_snapshot_place(ctx, at_p, Ps2Vec{Ps2Float{}, Ps2Float{}, yaw, Ps2Float{}}, argument, scene);
}

std::array<Ps2Float, 3> snpc_words3(const std::array<float, 3>& v) { return {f(v[0]), f(v[1]), f(v[2])}; }
std::array<uint8_t, 16> snpc_record(const std::array<float, 3>& v) {
    std::array<uint8_t, 16> out{};
    // Four 4-byte words fill the 16-byte record exactly: the integer 1, then the bit patterns of
    // the three floats.
    const uint32_t words[4] = {1u, f(v[0]).bits, f(v[1]).bits, f(v[2]).bits};
    std::memcpy(out.data(), words, sizeof(words));
    return out;
}

// State 0; false when the character left.
bool snpc_set_up(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    // The size test guards the lookup, and a list too short for item 29 counts as not owning it.
    // After the despawn, false tells the caller to leave the row alone.
    if (kSnpcItem < g.owned_items.size() && at(g.owned_items, kSnpcItem) != 0) {
        despawn_moby(ctx, row);
        return false;
    }
    MobyArray& t = ctx.table;
    // With a nonzero value the character takes its step forward now. Otherwise the flag at
    // kStepPending puts the step off until the first dialog starts, in snpc_wait.
    if (kSnpcStepValue < g.interaction_values.size() && at(g.interaction_values, kSnpcStepValue) != 0) {
        scene_npc_step_forward(ctx, row);
        pvar_write_u16(t, row, snpc_pv::kStepPending, 0);
    } else {
        snpc_play_if_new(ctx, row, 1);
        pvar_write_u16(t, row, snpc_pv::kStepPending, 1);
        snpc_switch(ctx, row, snpc_pv::kLinkB, false);
    }
    // snpc_wait counts this down only on unblocked ticks. A stored 45 falls to 1 in 44 of them,
    // and the 45th is the first that may start a dialog.
    pvar_write_u16(t, row, snpc_pv::kDelay, wrapping_cast<uint16_t>(snpc_scaled(ctx, 45)));
    snpc_switch(ctx, row, snpc_pv::kLinkA, false);
    t[row].state = snpc_st::kWaiting;
    (void)interact_script_fetch(ctx, row, 0);
    return true;
}

// Puts the talk spot 2.2 units in front of the character, facing back at it. With yaw pi/2 the
// opposite heading is 3pi/2, which is past pi and becomes -pi/2. One correction is enough for a
// yaw within -pi..pi.
void snpc_talk_spot(ServicesContext& ctx, uint64_t row) {
    const MobyRecord& m = ctx.table[row];
    const float a = h(m.rotation.z);
    float back = a + kSnpcPi;
    if (back >= kSnpcPi) back -= kSnpcTurn;
    else if (back < -kSnpcPi) back += kSnpcTurn;
    InteractionSpot& spot = ctx.game.interaction_spot;
    spot.flag = 1;
    spot.position = {f(h(m.position.x) + host::cos_f32(a) * 2.2f), f(h(m.position.y) + host::sin_f32(a) * 2.2f),
                     m.position.z};
    spot.heading = f(back);
}

// The dialog is offered only with no blocker alive and the delay run out. The on-screen call at
// the top and the hero phase test at the end run on blocked ticks as well.
void snpc_wait(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    moby_joint_on_screen(ctx, row, 0, snpc_pv::kTalkCuboid, 3.7f);
    if (!snpc_blocked(ctx, row)) {
        const uint16_t delay = pvar_read_u16(t, row, snpc_pv::kDelay);
        if (delay > 1) {
            pvar_write_u16(t, row, snpc_pv::kDelay, uint16_t(delay - 1));
        } else {
            pvar_write_u16(t, row, snpc_pv::kDelay, 0);
            if (moby_interact_step(ctx, row, 0).started) {
                t[row].state = snpc_st::kDialog;
                // The step has to come before snpc_talk_spot, which measures from the character's
                // position. The other way round, the spot would belong to the place it has just
                // left.
                if (pvar_read_u16(t, row, snpc_pv::kStepPending) != 0) {
                    scene_npc_step_forward(ctx, row);
                    pvar_write_u16(t, row, snpc_pv::kStepPending, 0);
                }
                snpc_talk_spot(ctx, row);
            }
        }
    }
    if (ctx.hero.state_phase == kSnpcLeavePhase) snpc_switch(ctx, row, snpc_pv::kLinkA, true);
}

void snpc_start_cut_scene(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    // The item's message (its other line when the hero owns it) and the item
    // itself, logged in the progress.
    grant_item(ctx, kSnpcItem, 1);
    level_request_5(ctx);
    if (snpc_help_idle(g)) {
        // Taking reset_word away from -1 also keeps snpc_cut_scene from seeing the help as quiet,
        // so the scene is not cut short while the text is pending.
        g.help_state.reset_word = kSnpcHelpText;
        g.help_state.pending_index = kSnpcHelpTag;
        queue_help_message(ctx, static_cast<int16_t>(kSnpcHelpText));
    }
    // The scene starts fully faded, and snpc_cut_scene brings the picture in from there.
    g.fade_level = f(1.0f);
    pvar_write_f32(ctx.table, row, snpc_pv::kProgress, f(0.0f));
    scene_request_0(ctx, snpc_words3(kSnpcCameraAt), snpc_words3(kSnpcCameraLook), 1, 0, 0);
    snpc_place_hero(ctx, kSnpcHeldHero, true);
    snpc_switch(ctx, row, snpc_pv::kLinkB, false);
    MobyRecord& m = ctx.table[row];
    // Clearing this also turns off the ground and shadow step in scene_npc_update, which fits a
    // character that is no longer drawn.
    m.always_active = 0;
    m.flags = static_cast<uint16_t>(m.flags | kSnpcHidden);
    m.state = snpc_st::kCutScene;
}

void snpc_dialog(ServicesContext& ctx, uint64_t row) {
    // The result is read only once the conversation has let go of this character, so an answer
    // still open is not acted on.
    if (ctx.game.flow_mode == 2 || conversation_held_by(ctx.game, row)) return;
    snpc_play_if_new(ctx, row, 0);
    const int16_t result = wrapping_cast<int16_t>(pvar_read_u16(ctx.table, row, snpc_pv::kResult));
    // Anything below 2, negative values included, ends the talk and goes back to waiting. The
    // delay is already 0 by then, so the next talk can start on the next unblocked tick. A result
    // above 2 changes nothing and is looked at again next tick.
    if (result < 2) {
        const uint8_t group = ctx.table[row].respawn_group;
        if (group != kSnpcNoGroup) level_request_2(ctx, group);
        snpc_switch(ctx, row, snpc_pv::kLinkB, true);
        ctx.table[row].state = snpc_st::kWaiting;
    } else if (result == 2) {
        snpc_start_cut_scene(ctx, row);
    }
}

void snpc_cut_scene(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float d = h(pvar_read_word(t, row, snpc_pv::kProgress));
    float speed = h(pvar_read_word(t, row, snpc_pv::kProgressSpeed));
    // The progress runs from 0 to 1. From rest the speed grows by 1/36000 a tick up to 1/600,
    // which takes 60 ticks and covers about 0.05. Braking mirrors that, and the 0.9 between takes
    // 540 ticks, so the full drift lasts about 660 ticks.
    seek_with_braking(1.0f, 0.000027778f, 0.000027778f, 0.001666667f, d, speed);
    pvar_write_f32(t, row, snpc_pv::kProgress, f(d));
    pvar_write_f32(t, row, snpc_pv::kProgressSpeed, f(speed));
    if (d > 0.1f) snpc_switch(ctx, row, snpc_pv::kLinkA, true);
    // Pitch goes from 0.18 to 0.13 and yaw from -1.77 to -1.21 over the whole drift. The position
    // below moves with the same progress, so all parts arrive together.
    const float pitch = wrap_angle(-0.050000012f * d + 0.18f);
    const float yaw = wrap_angle(0.55999994f * d - 1.77f);
    SceneRequest cut;
    cut.code = scene_kind::kCameraPoints;
    cut.body = ScenePoints{1, 0, snpc_words3(kSnpcCameraAt), snpc_words3(kSnpcCameraLook), 0};
    ctx.game.scene_requests.push_back(cut);
    scene_request_1(ctx,
                    snpc_record({kSnpcCameraAt[0] - 5.919998f * d, kSnpcCameraAt[1] - 3.75f * d,
                                 kSnpcCameraAt[2] - 1.0399933f * d}),
                    snpc_record({0.07f, pitch, yaw}));
    GameState& g = ctx.game;
    const bool help_quiet = g.help_state.open == 0 && g.help_state.reset_word == -1;
    // The scene ends at full progress, or earlier once the help is closed, but not before progress
    // 0.2, about 150 ticks in. The test is made anew each tick, so help that opens during an early
    // fade-out turns the fade round.
    const bool out = d >= 1.0f || (d > 0.2f && help_quiet);
    const float fade = vazera_prize_fade_step(h(g.fade_level), out ? 1.0f : 0.0f);
    g.fade_level = f(fade);
    // A full fade alone is not enough, because the scene also begins at 1.0. Only a fade-out that
    // was asked for and has arrived may release the hero and the camera, so that the change of
    // view stays hidden.
    if (!out || fade != 1.0f) return;
    snpc_place_hero(ctx, 0, false);
    scene_request_5(ctx, 0);
    t[row].state = snpc_st::kFadeBack;
}

void snpc_fade_back(ServicesContext& ctx, uint64_t row) {
    const float fade = vazera_prize_fade_step(h(ctx.game.fade_level), 0.0f);
    ctx.game.fade_level = f(fade);
    // The exact comparison relies on the fade step landing on 0.0 itself and not just close to it.
    if (fade == 0.0f) ctx.table[row].state = snpc_st::kLeave;
}

// State 5; false when the character left.
bool snpc_leave(ServicesContext& ctx, uint64_t row) {
    if (ctx.hero.state_phase != kSnpcLeavePhase) return true;
    // The link is read from this row's block, so the switch has to come before the despawn.
    snpc_switch(ctx, row, snpc_pv::kLinkB, true);
    despawn_moby(ctx, row);
    return false;
}

}  // namespace

void scene_npc_step_forward(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const float x = h(m.matrix[0]), y = h(m.matrix[1]), z = h(m.matrix[2]);
    const float length = host::sqrt_f32(x * x + y * y + z * z);
    // The row is made unit length, so the step is two units at any scale: a row (0, 3, 0) adds 2
    // to y. The test avoids a division by zero.
    if (length != 0.0f) {
        m.position.x = f(h(m.position.x) + x / length * 2.0f);
        m.position.y = f(h(m.position.y) + y / length * 2.0f);
        m.position.z = f(h(m.position.z) + z / length * 2.0f);
    }
    const GroundBelow ground = probe_ground_below(ctx, m.position, 0.5f, 0);
    // The height is always replaced, so the z part of the step only shifts the point the floor
    // probe starts from.
    ctx.table[row].position.z = f(ground.hit ? ground.height : 0.0f);
}

void scene_npc_update(ServicesContext& ctx, uint64_t row) {
    // Comes first because the code below reads and writes offsets up to 0x17c, which a shorter
    // block would not hold.
    pvar_extend(ctx.table, row, snpc_pv::kBlock);
    conversation_end(ctx, row);
    scene_big_head_manip(ctx, kSnpcBigHeadClasses, 1, f(2.3f));
    {
        const MobyRecord& m = ctx.table[row];
        const float dx = h(ctx.view_position.x) - h(m.position.x);
        const float dy = h(ctx.view_position.y) - h(m.position.y);
        const float dz = h(ctx.view_position.z) - h(m.position.z);
        if (m.always_active != 0 && host::sqrt_f32(dx * dx + dy * dy + dz * dz) < 24.0f) {
            moby_ground_band(ctx, row);
            ctx.table[row].shadow_byte = 19;
        }
    }
    switch (ctx.table[row].state) {
        case snpc_st::kSetUp:
            // A false result means the row was despawned. Returning at once keeps the look step
            // below from working on a moby that is gone.
            if (!snpc_set_up(ctx, row)) return;
            break;
        case snpc_st::kWaiting: snpc_wait(ctx, row); break;
        case snpc_st::kDialog: snpc_dialog(ctx, row); break;
        case snpc_st::kCutScene: snpc_cut_scene(ctx, row); break;
        case snpc_st::kFadeBack: snpc_fade_back(ctx, row); break;
        case snpc_st::kLeave:
            if (!snpc_leave(ctx, row)) return;
            break;
        default: break;
    }
    // Runs in every state that keeps the character, also while it is hidden, so head and body go
    // on following the hero through the cut-scene.
    const auto [rate, damping] = look_at_hero_step(ctx, row, kSnpcLook);
    look_joints_update(ctx, row, kSnpcLook, rate, damping);
}

}  // namespace qz::game
