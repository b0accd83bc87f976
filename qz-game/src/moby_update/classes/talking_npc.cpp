/*
 * Steps one character through a small state machine, one state per update. The first run picks a
 * state from the level; on level 1 the character then waits for its interaction, talks until the
 * conversation ends, and either waits again or plays a cinematic and is removed on the next
 * update. The state sits in the moby record and the rest in its private block, which is grown
 * before the head and body records in it are used. Each update ends with the look-around step,
 * unless the block was too short or the character was removed.
 */
#include "qz-game/src/moby_update/classes/talking_npc.hpp"

#include <array>

#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace tnf = talking_npc_field;
namespace tns = talking_npc_state;
namespace tnh = creature_host;

constexpr const char* kTalkingNpcNote = "talking npc: Zurorad turret guy states 4/5";
constexpr float kTalkingNpcPi = 3.1415927f;
constexpr std::array<uint16_t, 2> kTalkingNpcHeadClasses{kTalkingNpcClass, 811};
constexpr int32_t kTalkingNpcCinematic = 2;
constexpr int32_t kTalkingNpcHelpMessage = 1009;

// The head, body, glance and timer offsets all lie at 80 or above, in the part of the block that
// pvar_extend adds.
constexpr LookConfig kTalkingNpcLook = [] {
    LookConfig c;
    c.head_block = tnf::kHead;
    c.head_joint = 0;
    c.body_block = tnf::kBody;
    c.body_joint = 1;
    c.glance_point = tnf::kGlance;
    c.watch_timer = tnf::kWatchTimer;
    c.glance_timer = tnf::kGlanceTimer;
    c.eye_height = 1.0f;
    c.head_pitch_gain = 1.25f;
    c.head_yaw_gain = 0.5f;
    c.body_yaw_gain = 0.5f;
    c.watch_gain = 0.04f;
    c.gate_seq_a = 0;
    c.gate_seq_b = 255;
    c.seq_gate = 1;
    c.short_timers = 0;
    return c;
}();

// State 0; false when the character is gone.
bool talking_npc_start(ServicesContext& ctx, uint64_t m) {
    MobyRecord& me = ctx.table[m];
    me.activation_distance = 255;
    pvar_write_u32(ctx.table, m, tnf::kCleared, 0);
    const GameState& g = ctx.game;
    // A flag list of two entries or fewer counts as flag 2 not set.
    if (g.current_level == 1) {
        if (g.planet_flags.size() > 2 && g.planet_flags[2] != 0) {
            despawn_moby(ctx, m);
            return false;
        }
        me.state = tns::kWaiting;
    } else {
        // Neither state here leads to kWaiting, so off level 1 the interaction step is not run
        // from this state machine.
        me.state = g.current_level == 8 ? tns::kUnported : tns::kStill;
    }
    (void)interact_script_fetch(ctx, m, 0);
    return true;
}

void talking_npc_wait(ServicesContext& ctx, uint64_t m) {
    if (!moby_interact_step(ctx, m, 0).started) return;
    const MobyRecord& me = ctx.table[m];
    const float h = tnh::f(me.rotation.z);
    InteractionSpot& spot = ctx.game.interaction_spot;
    spot.flag = 1;
    // The spot lies 2.2 units along the character's heading at his own height: at (10, 5) with
    // heading 0 it is (12.2, 5).
    spot.position = {tnh::w(tnh::f(me.position.x) + 2.2f * host::cos_f32(h)),
                     tnh::w(tnh::f(me.position.y) + 2.2f * host::sin_f32(h)), me.position.z};
    // Half a turn is added so that the hero faces back at the character.
    spot.heading = tnh::w(host::one_turn_wrap(h + kTalkingNpcPi));
    ctx.table[m].state = tns::kTalking;
}

// The conversation is over: the respawn group done with its checkpoint, and
// for a marked character the cinematic, the help message and the leaving.
void talking_npc_talk(ServicesContext& ctx, uint64_t m) {
    GameState& g = ctx.game;
    if (g.interaction_active != 0 && g.interaction_moby == m) return;
    MobyArray& t = ctx.table;
    const uint8_t group = t[m].respawn_group;
    // Group 255 means no group; the request and the checkpoint are both skipped once
    // level_request_pending reports true.
    if (group != 255 && !level_request_pending(ctx, group)) {
        level_request_2(ctx, group);
        checkpoint_commit_at_cuboid(ctx, tnh::pvar_i32(t, m, tnf::kCheckpointCuboid));
    }
    // An unmarked character keeps this state and can be talked to again; a marked one has it
    // replaced by kLeaving below.
    t[m].state = tns::kWaiting;
    if (pvar_read_u16(t, m, tnf::kCinematicMark) != 4) return;
    play_cinematic(ctx, kTalkingNpcCinematic);
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = kTalkingNpcHelpMessage;
    g.message_frames = wrapping_cast<uint32_t>(tnh::scaled_frames(ctx, 1180));
    // The removal waits for the next update, so the look-around step of this one still has a live
    // moby.
    t[m].state = tns::kLeaving;
    const VisitPlace place{32, t[m].class_id, wrapping_cast<uint16_t>(t[m].spawn_id), 0};
    visit_record_read(ctx, m, place.code(), 1, 0);
    level_request_5(ctx);
}

}  // namespace

void talking_npc_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() < kTalkingNpcBlock) return;
    // Must come before the look-around step: its records start at offset 80, where the shortest
    // accepted block ends.
    pvar_extend(t, m, kTalkingNpcFullBlock);
    scene_big_head_manip(ctx, kTalkingNpcHeadClasses, 0, tnh::w(2.1f));
    conversation_end(ctx, m);
    if (t[m].always_active != 0 && creature_distance_to_view(ctx, m) < 32.0f) {
        moby_ground_band(ctx, m);
        t[m].shadow_byte = 26;
    }
    switch (t[m].state) {
        case tns::kStart:
            // The moby has been despawned here, so nothing after the switch may touch its slot.
            if (!talking_npc_start(ctx, m)) return;
            break;
        case tns::kWaiting: talking_npc_wait(ctx, m); break;
        case tns::kTalking: talking_npc_talk(ctx, m); break;
        case tns::kLeaving: despawn_moby(ctx, m); return;
        case tns::kStill: break;
        default: bump_named_counter(ctx.game, kTalkingNpcNote); break;
    }
    // The rate and damping found by the first call drive the joints in the second, so the order is
    // fixed.
    const auto [rate, damping] = look_at_hero_step(ctx, m, kTalkingNpcLook);
    look_joints_update(ctx, m, kTalkingNpcLook, rate, damping);
}

}  // namespace qz::game
