/*
 * Drives one moby through four states: set up, wait for the hero, post the map message, remove.
 * The hero is noticed by distance alone, and the touch only hides the moby and requests a flow
 * change; the message and the event flags follow in a later call. The taken flag links both ends,
 * being set with the message and read at setup, so a pickup whose map is already taken removes
 * itself at once.
 */
#include "qz-game/src/moby_update/classes/units/fleet/map_pickup.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace pickup_pv = map_pickup_pvar;
namespace pickup_st = map_pickup_state;

// The flow mode in which the pickup stands still, and the one in which its
// message waits.
constexpr uint32_t kPickupFrozenMode = 15, kPickupSceneMode = 2;
constexpr uint32_t kPickupHeroHeldState = 50;
constexpr float kPickupTurn = 0.026179941f;  // pi / 120 a frame
constexpr float kPickupReach = 3.0f;
constexpr uint32_t kPickupGlowA = 0x4040FFFFu, kPickupGlowB = 0x1040FFFFu;
constexpr uint16_t kPickupHidden = 0x41;
constexpr uint16_t kPickupFlagLog = 257;

Ps2Float pickup_f(float v) { return Ps2Float::from_host(v); }

// An index past the end of level_bytes reads as not set, so a short table leaves the pickup in
// place.
bool pickup_flag_set(const GameState& g, uint64_t flag) {
    return flag < g.level_bytes.size() && at(g.level_bytes, flag) != 0;
}

void pickup_mark(ServicesContext& ctx, uint64_t flag) {
    set_level_byte(ctx, flag, 1);
    ctx.game.item_events.push_back({kPickupFlagLog, wrapping_cast<uint32_t>(flag)});
}

void pickup_start(ServicesContext& ctx, uint64_t slot) {
    pulse4_init(ctx, slot, pickup_pv::kPulse, {pickup_f(-1.0f), pickup_f(-2.25f), pickup_f(1.25f), pickup_f(2.5f)},
                {pickup_f(2.5f), pickup_f(3.0f), pickup_f(3.0f), pickup_f(2.5f)});
    if (pickup_flag_set(ctx.game, kMapPickupTakenFlag)) {
        despawn_moby(ctx, slot);
        return;
    }
    MobyRecord& m = ctx.table[slot];
    m.state = pickup_st::kWaiting;
    // The raise happens once, because the state leaves kStart in the same call; a moby placed at z
    // 10 waits at 11.
    m.position.z = pickup_f(m.position.z.to_host() + 1.0f);
}

void pickup_wait(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const float x = m.position.x.to_host(), y = m.position.y.to_host(), z = m.position.z.to_host();
    pulse_glow_emit(ctx, slot, pickup_pv::kPulse, {x, y, z + 0.5f}, 1.0f, true, kPickupGlowA, kPickupGlowB);
    const Ps2Vec& hero = ctx.hero.position;
    const float dx = x - hero.x.to_host(), dy = y - hero.y.to_host(), dz = z - hero.z.to_host();
    // The distance is measured in three dimensions from the raised position, so height counts: a
    // hero 2 across and 2 below is about 2.83 away and takes it, while one exactly 3 away does
    // not.
    if (!(host::sqrt_f32(dx * dx + dy * dy + dz * dz) < kPickupReach) || ctx.hero.state == kPickupHeroHeldState)
        return;
    MobyRecord& w = ctx.table[slot];
    // The bits are or-ed in so that the other flags survive; the moby itself must stay, since its
    // next state still has to post the message.
    w.flags = static_cast<uint16_t>(w.flags | kPickupHidden);
    level_request_0(ctx, 1, 0);
    ctx.table[slot].state = pickup_st::kTaken;
}

void pickup_taken(ServicesContext& ctx, uint64_t slot) {
    GameState& g = ctx.game;
    // The state is left alone here, so the hidden pickup tries again on each call until the flow
    // mode changes.
    if (g.flow_mode == kPickupSceneMode) return;
    g.message_seq = strict_add(g.message_seq, 1);
    g.message_id = kMapPickupMessage;
    g.message_frames = wrapping_cast<uint32_t>(formats::ps2_scale_frames(g.frame_time_factor, 180));
    pickup_mark(ctx, kMapPickupSecondFlag);
    pickup_mark(ctx, kMapPickupTakenFlag);
    ctx.table[slot].state = pickup_st::kGone;
    level_request_5(ctx);
}

}  // namespace

void map_pickup_update(ServicesContext& ctx, uint64_t slot) {
    // Leaving before the turn as well as the state switch holds the angle, the glow and the state
    // unchanged in this mode.
    if (ctx.game.flow_mode == kPickupFrozenMode) return;
    if (ctx.table[slot].pvars.size() < pickup_pv::kBlock) pvar_extend(ctx.table, slot, pickup_pv::kBlock);
    {
        MobyRecord& m = ctx.table[slot];
        // The turn runs in every state; at 1.5 degrees a frame a full circle takes 240 frames.
        m.rotation.z = pickup_f(wrap_angle(m.rotation.z.to_host() + kPickupTurn));
        const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(m.class_id);
        m.scale = t ? t->scale : pickup_f(1.0f);
    }
    switch (ctx.table[slot].state) {
        case pickup_st::kStart: pickup_start(ctx, slot); return;
        case pickup_st::kWaiting: pickup_wait(ctx, slot); return;
        case pickup_st::kTaken: pickup_taken(ctx, slot); return;
        // Removal comes one call after the message, or later if the frozen mode intervenes.
        case pickup_st::kGone: despawn_moby(ctx, slot); return;
        default: return;
    }
}

}  // namespace qz::game
