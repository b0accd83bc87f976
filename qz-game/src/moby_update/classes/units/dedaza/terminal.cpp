// The level-4 checkpoint terminal and item pickup (see terminal.hpp).
#include "qz-game/src/moby_update/classes/units/dedaza/terminal.hpp"

#include <array>

#include "qz-game/src/cinematic/cinematic.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/conversation_end.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace tep = dedaza_terminal_pvar;
namespace tes = dedaza_terminal_state;
namespace pkp = dedaza_pickup_pvar;
namespace pks = dedaza_pickup_state;
using host_words::f;
using host_words::h;

// The two bits go on and off together. The pickup's update tests kSimple alone to tell whether it
// is hidden, so both must stay in this mask.
constexpr uint16_t kHiddenFlags = moby_flag::kSimple | moby_flag::kNoAnimAdvance;
constexpr std::array<uint16_t, 1> kTerminalHeadClasses{kDedazaTerminalClass};
constexpr float kTerminalShadowReach = 30.0f;
constexpr uint8_t kTerminalShadow = 24;
// Just under pi: the respawn heading faces back from the terminal's front.
constexpr float kTerminalTurnBack = 3.14159f;
constexpr float kTerminalStandOff = 2.0f;
// The flow_mode value during which the terminal's dialog is not stepped and the pickup stays
// hidden and withholds its reward.
constexpr uint32_t kFlowScene = 2;
constexpr float kItemPickupTurn = 0.0261799414f;  // 1.5 degrees a tick
constexpr float kItemPickupReach = 3.0f;
constexpr uint32_t kItemPickupGlowA = 0x4040ffffu, kItemPickupGlowB = 0x1040ffffu;
constexpr uint32_t kPickupFirstTicks = 180;
constexpr int32_t kPickupSecondFrames = 300;

// Only sets bits and clears one byte, so repeating it is harmless; the terminal's done state
// relies on that and calls it every tick.
void unit_hide(MobyRecord& m) {
    m.kept_in_grid = 0;
    m.flags = static_cast<uint16_t>(m.flags | kHiddenFlags);
}

// A new help message: the counter raised, its id and its ticks.
void help_message(GameState& g, int32_t id, uint32_t ticks) {
    // A second call in the same tick replaces the id and ticks but still raises the counter, so
    // pickup_take can advance it by two.
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = id;
    g.message_frames = ticks;
}

// The world matrix's second row made unit, zero for a zero row.
std::array<float, 3> terminal_front(const MobyRecord& m) {
    // Dividing by the length takes any scale in the matrix out of the direction, so a stand-off
    // measured along it keeps its distance.
    const float x = h(m.matrix[4]), y = h(m.matrix[5]), z = h(m.matrix[6]);
    const float length = host::sqrt_f32(x * x + y * y + z * z);
    // Guards the division. With a zero front the respawn point falls on the terminal's own
    // position.
    if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
    return {x / length, y / length, z / length};
}

void terminal_start(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // A group already on record goes straight to done, and the interaction script is not fetched
    // for it.
    if (level_request_pending(ctx, m.respawn_group)) {
        m.state = tes::kDone;
        unit_hide(m);
        return;
    }
    // The update runs one state handler a tick, so the first wait step comes on the next tick.
    m.state = tes::kWaiting;
    (void)interact_script_fetch(ctx, slot, tep::kInteraction);
}

void terminal_wait(ServicesContext& ctx, uint64_t slot) {
    // The word is read as signed, so 0xFFFFFFFF becomes -1 and means no cuboid. The index and the
    // level record are both tested before the box test, which runs only when they pass.
    const int32_t cuboid = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, tep::kPromptCuboid));
    const bool inside = cuboid >= 0 && ctx.game.shared_level_record != nullptr &&
                        point_in_hero_joint_box(ctx, ctx.hero.position, cuboid);
    // Written before the interaction step, which works on the block holding this value, so the
    // step gets this tick's prompt.
    pvar_write_f32(ctx.table, slot, tep::kPrompt, f(inside ? 255.0f : 1.0f));
    if (moby_interact_step(ctx, slot, tep::kInteraction).started) ctx.table[slot].state = tes::kTalking;
}

void terminal_talk(ServicesContext& ctx, uint64_t slot) {
    GameState& g = ctx.game;
    // Any result but 2 keeps the conversation going, stepped once a tick and held still while the
    // scene flow is on.
    if (at(ctx.table[slot].pvars, tep::kResult) != 2) {
        if (g.flow_mode != kFlowScene) (void)moby_interact_step(ctx, slot, tep::kInteraction);
        return;
    }
    play_cinematic(ctx, kDedazaTerminalCinematic);
    const MobyRecord& m = ctx.table[slot];
    // Group 255 stands for no group, so nothing is recorded for it.
    if (m.respawn_group != 255) level_request_2(ctx, m.respawn_group);
    const std::array<float, 3> front = terminal_front(m);
    InteractionSpot& spot = g.interaction_spot;
    // The whole spot is filled before level_request_5 is made. A terminal at (10, 20, 5) with
    // front (0, 1, 0) gives (10, 22, 5); a tilted front moves the height as well.
    spot.flag = 1;
    spot.position = {f(h(m.position.x) + kTerminalStandOff * front[0]),
                     f(h(m.position.y) + kTerminalStandOff * front[1]),
                     f(h(m.position.z) + kTerminalStandOff * front[2])};
    // The sum can pass pi, so it is wrapped: a heading of 1.0 gives 4.14159 before wrapping.
    spot.heading = f(wrap_angle(h(m.rotation.z) + kTerminalTurnBack));
    level_request_5(ctx);
    // The record is looked up afresh after the request instead of writing through the reference
    // taken before it.
    MobyRecord& w = ctx.table[slot];
    w.state = tes::kDone;
    unit_hide(w);
}

// Item 9 needs a list of at least ten entries; a shorter list counts as not got.
bool pickup_got(const GameState& g) {
    return g.owned_items.size() >= kDedazaPickupItem + 1 && at(g.owned_items, kDedazaPickupItem) != 0;
}

void item_pickup_start(ServicesContext& ctx, uint64_t slot) {
    // Comes before the ownership test, so the phase draws are made even for a pickup removed on
    // this tick. Moving it below the test would change the random sequence for whatever draws
    // next.
    pulse4_init(ctx, slot, pkp::kPulse, {f(-1.0f), f(-2.25f), f(1.25f), f(2.5f)}, {f(2.5f), f(3.0f), f(3.0f), f(2.5f)});
    if (pickup_got(ctx.game)) {
        despawn_moby(ctx, slot);
        return;
    }
    MobyRecord& m = ctx.table[slot];
    m.state = pks::kWaiting;
    // Raised by 1.0 once; the state set just above keeps this step from running again.
    m.position.z = f(h(m.position.z) + 1.0f);
}

void item_pickup_wait(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const float x = h(m.position.x), y = h(m.position.y), z = h(m.position.z);
    // The glow sits 0.25 above the pickup and is passed a false switch during the scene flow. It
    // comes before the reach test, so the tick of the pickup still emits it.
    pulse_glow_emit(ctx, slot, pkp::kPulse, {x, y, z + 0.25f}, 1.0f, ctx.game.flow_mode != kFlowScene, kItemPickupGlowA,
                    kItemPickupGlowB);
    const float dx = h(ctx.hero.position.x) - x, dy = h(ctx.hero.position.y) - y;
    // Height is ignored and the limit is exclusive: an offset of (3, 0) is still out of reach,
    // while (2, 2), about 2.83, takes the item. The negated test also treats a NaN distance as out
    // of reach.
    if (!(host::sqrt_f32(dx * dx + dy * dy) < kItemPickupReach)) return;
    MobyRecord& w = ctx.table[slot];
    w.flags = static_cast<uint16_t>(w.flags | kHiddenFlags);
    level_request_0(ctx, 2, 0);
    // The reward waits for pickup_take, which runs from the next tick on.
    w.state = pks::kTaken;
}

// Holds while the scene flow is on, then hands out everything in a single tick and moves to kGone,
// so the reward is given once.
void pickup_take(ServicesContext& ctx, uint64_t slot) {
    GameState& g = ctx.game;
    if (g.flow_mode == kFlowScene) return;
    // Read before the item is marked below, so the message reflects what the hero held before this
    // pickup. No inventory counts as not owned.
    const bool owned = ctx.inventory != nullptr && ctx.inventory->item_byte(kDedazaPickupItem) != 0;
    help_message(g, owned ? kDedazaPickupOwnedMessage : kDedazaPickupMessage, kPickupFirstTicks);
    // A non-zero active_body picks text 46 instead of 9. If that entry is past the list or is -1,
    // the first message stays up for its 180 ticks; otherwise the second replaces it at once.
    const uint64_t text = ctx.hero.active_body != 0 ? kDedazaPickupBodyText : kDedazaPickupText;
    if (text < g.item_texts.size() && at(g.item_texts, text) != -1)
        help_message(g, at(g.item_texts, text),
                     wrapping_cast<uint32_t>(formats::ps2_scale_frames(g.frame_time_factor, kPickupSecondFrames)));
    // A list too short for item 9 is left as it is, but the item event below is still queued.
    if (g.owned_items.size() > kDedazaPickupItem) at(g.owned_items, kDedazaPickupItem) = 1;
    g.item_events.push_back({kDedazaPickupItemEvent, kDedazaPickupItem});
    const int32_t checkpoint = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, pkp::kCheckpoint));
    // The sign is tested before the unsigned cast, and an index equal to the table size is
    // refused. Without a valid link only the checkpoint is skipped; the item is still given and
    // the pickup still goes.
    if (checkpoint < 0 || static_cast<uint64_t>(checkpoint) >= ctx.table.size()) {
        bump_named_counter(g, kDedazaPickupNoCheckpointNote);
    } else {
        const MobyRecord& c = ctx.table[static_cast<uint64_t>(checkpoint)];
        RestartPoint point;
        point.position = {c.position.x, c.position.y, c.position.z};
        point.rotation = {c.rotation.x, c.rotation.y, c.rotation.z};
        (void)checkpoint_commit(ctx, point);
    }
    // Removal is left to the kGone case on the next tick.
    ctx.table[slot].state = pks::kGone;
    level_request_5(ctx);
}

}  // namespace

void dedaza_checkpoint_terminal_update(ServicesContext& ctx, uint64_t slot) {
    // Must precede every block access, since the prompt cuboid at 320 lies in the last four bytes
    // of the extended block.
    pvar_extend(ctx.table, slot, tep::kBlock);
    // A conversation just over comes first: the terminal shows again and
    // moves its dialog on.
    (void)conversation_end(ctx, slot);
    if (ctx.table[slot].always_active != 0 && creature_distance_to_view(ctx, slot) < kTerminalShadowReach) {
        moby_ground_band(ctx, slot);
        ctx.table[slot].shadow_byte = kTerminalShadow;
    }
    scene_big_head_manip(ctx, kTerminalHeadClasses, 0, f(2.75f));
    switch (ctx.table[slot].state) {
        case tes::kStart: terminal_start(ctx, slot); break;
        case tes::kWaiting: terminal_wait(ctx, slot); break;
        case tes::kTalking: terminal_talk(ctx, slot); break;
        // Hiding is repeated every tick because the end of a conversation, handled above, can show
        // the terminal again.
        case tes::kDone: unit_hide(ctx.table[slot]); break;
        default: break;
    }
}

void dedaza_item_pickup_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, pkp::kBlock);
    {
        MobyRecord& m = ctx.table[slot];
        // A full turn takes 240 ticks. The spin and the visibility below are handled before the
        // state switch, so they apply in every state.
        m.rotation.z = f(wrap_angle(h(m.rotation.z) + kItemPickupTurn));
        if (ctx.game.flow_mode == kFlowScene) {
            m.flags = static_cast<uint16_t>(m.flags | kHiddenFlags);
        } else if ((m.flags & moby_flag::kSimple) != 0) {
            m.flags = static_cast<uint16_t>(m.flags & ~kHiddenFlags);
        }
    }
    switch (ctx.table[slot].state) {
        case pks::kStart: item_pickup_start(ctx, slot); break;
        case pks::kWaiting: item_pickup_wait(ctx, slot); break;
        case pks::kTaken: pickup_take(ctx, slot); break;
        case pks::kGone: despawn_moby(ctx, slot); break;
        default: break;
    }
}

}  // namespace qz::game
