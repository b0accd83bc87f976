// The ferry keeper's set-up, its conversations and the hand-over that ends
// them, with the look-around of the talking characters.
#include "qz-game/src/moby_update/classes/units/ravazi/ferry_keeper.hpp"

#include <array>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/transport.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/look_at.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace fkf = ferry_keeper_field;
namespace fks = ferry_keeper_state;
namespace fkh = creature_host;

// Drives the keeper through set-up, waiting and talking, and reaches the ferry only through the
// moby index in the keeper's own block. A started conversation moves waiting to talking; its end
// leads back to waiting or, after the closing dialog, to the hand-over and the keeper's removal.
// The set-up and talking steps answer false once the keeper has been despawned, and the update
// must then stop without touching the slot again. In every other case the tick ends with the
// look-around.
constexpr float kKeeperPi = 3.1415927f;
constexpr float kKeeperSpotReach = 2.3f;
constexpr std::array<uint16_t, 1> kKeeperHeadClasses{kFerryKeeperClass};
constexpr uint64_t kKeeperMessage = 12, kKeeperMessageOwned = 49;
// The ferry's block holds at least its words up to the wake cuboid's.
constexpr uint64_t kKeeperFerryBlock = 164;

// Filled by name in a lambda run at compile time, so a field not set here keeps the default of
// LookConfig. Blocks, glance point and timers are byte offsets into the keeper's block.
constexpr LookConfig kKeeperLook = [] {
    LookConfig c;
    c.head_block = fkf::kHead;
    c.head_joint = 0;
    c.body_block = fkf::kBody;
    c.body_joint = 1;
    c.glance_point = fkf::kGlance;
    c.watch_timer = fkf::kWatchTimer;
    c.glance_timer = fkf::kGlanceTimer;
    c.eye_height = 1.0f;
    c.head_pitch_gain = 1.0f;
    c.head_yaw_gain = 0.5f;
    c.body_yaw_gain = 0.0f;
    c.watch_gain = 0.04f;
    c.gate_seq_a = 0;
    c.gate_seq_b = 255;
    c.seq_gate = 1;
    c.short_timers = 0;
    return c;
}();

void keeper_wake_ferry(ServicesContext& ctx, uint64_t m) { link_class1012_record(ctx, m, fkf::kFerry, true); }

// A valid moby index in the word, else none.
std::optional<uint64_t> keeper_link(const MobyArray& t, uint64_t m, uint64_t at) {
    const int32_t v = fkh::pvar_i32(t, m, at);
    // Negative means none, and the size test keeps the index inside the table: with 100 mobys 99
    // passes and 100 does not.
    if (v < 0 || static_cast<uint64_t>(v) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(v);
}

// There is one message slot: each post overwrites the id and the frames and raises the sequence
// number. Two posts in one tick leave the later id standing.
void keeper_help_message(ServicesContext& ctx, int32_t id, int32_t frames) {
    GameState& g = ctx.game;
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = id;
    g.message_frames = wrapping_cast<uint32_t>(fkh::scaled_frames(ctx, frames));
}

// False when the keeper is gone.
bool keeper_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Without an inventory the item counts as not owned. The ferry is woken before the despawn
    // because its index is read from the keeper's block.
    if (ctx.inventory != nullptr && ctx.inventory->item_byte(kFerryKeeperItem) != 0) {
        keeper_wake_ferry(ctx, m);
        despawn_moby(ctx, m);
        return false;
    }
    // With a level request pending for the keeper's group the ferry is woken right at set-up,
    // without waiting for a talk.
    if (level_request_pending(ctx, t[m].respawn_group)) keeper_wake_ferry(ctx, m);
    t[m].state = fks::kWaiting;
    // With no valid hero the keeper keeps the look it already has.
    if (ctx.hero_found && ctx.hero_slot < t.size()) {
        t[m].render_word = t[ctx.hero_slot].render_word;
        t[m].colour = t[ctx.hero_slot].colour;
    }
    pvar_write_u32(t, m, fkf::kSetUpMark, 5);
    (void)interact_script_fetch(ctx, m, fkf::kInteraction);
    const float z = fkh::f(t[m].position.z);
    // A band of 0.2 to either side of the keeper's height: standing at 5 gives 4.8 to 5.2.
    t[m].ground_band = {fkh::w(z - 0.2f), fkh::w(z + 0.2f)};
    return true;
}

void keeper_wait(ServicesContext& ctx, uint64_t m) {
    if (!moby_interact_step(ctx, m, fkf::kInteraction).started) return;
    const MobyRecord& me = ctx.table[m];
    const float h = fkh::f(me.rotation.z);
    InteractionSpot& spot = ctx.game.interaction_spot;
    spot.flag = 1;
    // A keeper at (10, 20) heading a quarter turn puts the spot at (10, 22.3), and the added half
    // turn makes the hero face back at the keeper.
    spot.position = {fkh::w(fkh::f(me.position.x) + kKeeperSpotReach * host::cos_f32(h)),
                     fkh::w(fkh::f(me.position.y) + kKeeperSpotReach * host::sin_f32(h)), me.position.z};
    spot.heading = fkh::w(host::one_turn_wrap(h + kKeeperPi));
    ctx.table[m].state = fks::kTalking;
    keeper_wake_ferry(ctx, m);
}

// The closing dialog was shown: the messages, the item, the hand-over and
// the keeper's leaving.
void keeper_close(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    t[m].state = fks::kWaiting;
    // The table entry depends on the hero's gate: 49 while it is set, otherwise 12. A table too
    // short for the entry, or a -1 in it, posts nothing.
    const uint64_t e = ctx.hero.hero_gate_c != 0 ? kKeeperMessageOwned : kKeeperMessage;
    const std::vector<int32_t>& messages = g.level_tables->item_messages;
    if (e < messages.size() && at(messages, e) != -1) keeper_help_message(ctx, at(messages, e), 300);
    if (g.owned_items.size() > kFerryKeeperItem) at(g.owned_items, kFerryKeeperItem) = 1;
    // The progress entry is logged even if the owned-items array is too short to hold item 12.
    g.change_log.push_back({ProgressKind::GiveItem, 1, 0, kFerryKeeperItem, 0});
    keeper_help_message(ctx, kFerryKeeperLastMessage, 180);
    if (const std::optional<uint64_t> other = keeper_link(t, m, fkf::kRemovedMoby)) {
        // The spawn id is marked while the slot still holds that moby, so this has to come before
        // its despawn.
        moby_mark_spawn_id(ctx, *other);
        despawn_moby(ctx, *other);
    }
    // The hand-over reads the ferry's index and the wake cuboid from the keeper's block, so it
    // must precede the keeper's own despawn, which comes last.
    ferry_keeper_handover(ctx, m);
    level_request_5(ctx);
    despawn_moby(ctx, m);
}

// False when the keeper is gone.
bool keeper_talk(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (ctx.game.flow_mode == 2 || conversation_held_by(ctx.game, m)) {
        // The start of the talk woke the ferry. While the closing dialog is on offer the hand-over
        // is repeated every tick, so the ferry is dormant again before the conversation is over.
        if (fkh::pvar_i16(t, m, fkf::kOfferedDialog) == kFerryKeeperClosingDialog) ferry_keeper_handover(ctx, m);
        return true;
    }
    // Tested only once the conversation has let go. Any other last dialog takes the ordinary
    // ending below, which returns to waiting so the hero can talk again.
    if (fkh::pvar_i16(t, m, fkf::kLastDialog) == kFerryKeeperClosingDialog) {
        keeper_close(ctx, m);
        return false;
    }
    const uint8_t group = t[m].respawn_group;
    // Group 255 means the keeper has no respawn group, so no reset is queued.
    if (group != 255) level_request_2(ctx, group);
    keeper_wake_ferry(ctx, m);
    const int32_t cuboid = fkh::pvar_i32(t, m, fkf::kCheckpointCuboid);
    checkpoint_commit_at_cuboid(ctx, cuboid);
    t[m].state = fks::kWaiting;
    return true;
}

}  // namespace

void ferry_keeper_handover(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> ferry = keeper_link(t, m, fkf::kFerry);
    // The class is checked as well as the index, so that these words are never written into the
    // block of some other moby in that slot.
    if (!ferry || t[*ferry].class_id != kFerryClass) return;
    // The block is grown before the writes, which reach up to the wake cuboid's word. Repeating
    // the hand-over is harmless, since it stores the same values again.
    pvar_ensure_len(ctx, *ferry, kKeeperFerryBlock);
    pvar_write_u32(t, *ferry, transport_field::kActive, 0);
    pvar_write_u32(t, *ferry, transport_field::kWakeNotice, 0);
    // Copied as raw bits, so a negative cuboid stays negative: -1 travels as 0xFFFFFFFF.
    pvar_write_u32(t, *ferry, transport_field::kWakeCuboid, pvar_read_u32(t, m, fkf::kHandoverCuboid));
}

void ravazi_ferry_keeper_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    pvar_extend(t, m, fkf::kBlock);
    // The interaction block starts at byte 128 here, not at the start of the block, so its offset
    // is passed along.
    conversation_end(ctx, m, fkf::kInteraction);
    scene_big_head_manip(ctx, kKeeperHeadClasses, 0, fkh::w(2.3f));
    switch (t[m].state) {
        case fks::kStart:
            // The keeper was despawned in the call, so the look-around below must not run on this
            // slot.
            if (!keeper_start(ctx, m)) return;
            break;
        case fks::kWaiting: keeper_wait(ctx, m); break;
        case fks::kTalking:
            if (!keeper_talk(ctx, m)) return;
            break;
        default: break;
    }
    // Runs after the state step, on the set-up tick too. The first call works out the rate and
    // damping that the second needs to turn the joints, and both must get the same configuration.
    const auto [rate, damping] = look_at_hero_step(ctx, m, kKeeperLook);
    look_joints_update(ctx, m, kKeeperLook, rate, damping);
}

}  // namespace qz::game
