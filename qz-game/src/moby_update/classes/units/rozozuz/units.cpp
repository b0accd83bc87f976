/*
 * Runs two level objects: a drop that falls, splashes and fades after landing, and a spinning
 * pickup that hands over an item when the hero comes close. The drop moves by its stored velocity
 * and tests that path for a hit; landing rewrites its motion and lifetime in the private block.
 * The pickup goes through states 0 to 3: set-up, waiting for the hero, handing over and removal.
 * Both end by despawning their own moby and return straight after it.
 */
#include "qz-game/src/moby_update/classes/units/rozozuz/units.hpp"

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_update/classes/units/vuduza/help.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/creature/water_fx.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/racer_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/water/ripple/ripple.hpp"

namespace qz::game {

namespace {

using host_words::f;
using host_words::h;

// A hit whose surface word shares any bit with this mask (bit 31 or bits 0 to 4) removes the drop
// without a splash.
constexpr uint32_t kDripRemovingSurfaces = 0x8000001Fu;
constexpr int32_t kDripLandedLife = 120;

constexpr float kHelmetPi = 3.1415927f;
// 1.5 degrees a tick, so a full turn takes 240 ticks.
constexpr float kHelmetTurn = 0.026179941f;
constexpr uint16_t kHelmetHidden = 0x41;  // not drawn, not animated
constexpr uint32_t kHelmetColourA = 0x4040FFFFu, kHelmetColourB = 0x1040FFFFu;
constexpr uint32_t kHelmetText = 9002, kHelmetHelpText = 9000;
constexpr uint64_t kHelmetHelpSlot = 52;
constexpr uint16_t kHelmetEvent = 262;
constexpr uint32_t kHelmetAltItem = 44;

// Takes off or adds one full turn at most, which is enough for an angle that grows by a small step
// each tick: 3.15 becomes about -3.133.
float helmet_wrap(float a) {
    if (a > kHelmetPi) return a - 2.0f * kHelmetPi;
    if (a < -kHelmetPi) return a + 2.0f * kHelmetPi;
    return a;
}

// The item's texts, the item flag and event, the help message, the linked
// moby's mark, the mission and the hero's override: what a pickup hands over.
void helmet_hand_over(ServicesContext& ctx, uint64_t slot) {
    namespace hp = helmet_pvar;
    GameState& g = ctx.game;
    g.timed_text.serial = strict_add(g.timed_text.serial, 1u);
    g.timed_text.text_id = kHelmetText;
    g.timed_text.frames = 180;
    // The alternate item changes only which text is shown; ownership, event and override below all
    // use kHelmetItem.
    const uint32_t k = ctx.hero.alternate_item != 0 ? kHelmetAltItem : kHelmetItem;
    // An item text replaces the one posted just above, with the serial raised a second time. If
    // the entry is missing or -1, the first text stands.
    if (k < g.item_texts.size() && g.item_texts[k] != -1) {
        g.timed_text.serial = strict_add(g.timed_text.serial, 1u);
        g.timed_text.text_id = wrapping_cast<uint32_t>(g.item_texts[k]);
        // This duration is scaled by the frame time factor, while the 180 above is not.
        g.timed_text.frames = wrapping_cast<uint32_t>(formats::ps2_scale_frames(g.frame_time_factor, 300));
    }
    if (g.owned_items.size() > kHelmetItem) g.owned_items[kHelmetItem] = 1;
    g.item_events.push_back({kHelmetEvent, kHelmetItem});
    if (help_seen_word(g, kHelmetHelpSlot) == 0) help_request_b(ctx, kHelmetHelpText, kHelmetHelpSlot);
    const int32_t linked = wrapping_cast<int32_t>(pvar_read_u32(ctx.table, slot, hp::kLinked));
    // The index is checked for sign and range first; a bad link is only counted and the hand-over
    // goes on.
    if (linked >= 0 && static_cast<uint64_t>(linked) < ctx.table.size())
        moby_mark_spawn_id(ctx, static_cast<uint64_t>(linked));
    else
        bump_named_counter(g, kHelmetNoLink);
    const uint8_t group = ctx.table[slot].respawn_group;
    // 255 stands for no respawn group, so no request is made.
    if (group != 255) level_request_2(ctx, group);
    // The override is written into the snapshot that the refresh returns, so the refresh has to
    // come first.
    HeroSnapshot& snap = hero_snapshot_refresh(ctx);
    snap.override_pair = {1, kHelmetItem};
}

}  // namespace

void drip_update(ServicesContext& ctx, uint64_t slot) {
    namespace dp = drip_pvar;
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < dp::kBlock) return;
    Ps2Vec v = pvar_read_vec4(t, slot, dp::kVelocity);
    // Gravity is applied before the move, so this tick's step already uses the new speed.
    v.z = f(h(v.z) - h(pvar_read_word(t, slot, dp::kGravity)));
    pvar_write_f32(t, slot, dp::kVelocity + 8, v.z);
    t[slot].rotation.x = f(h(t[slot].rotation.x) + h(pvar_read_word(t, slot, dp::kSpin)));

    const Ps2Vec old = t[slot].position;
    const Ps2Vec next{f(h(old.x) + h(v.x)), f(h(old.y) + h(v.y)), f(h(old.z) + h(v.z)), f(h(old.w) + h(v.w))};
    // The whole path from the old to the new point is tested, not just its end, so a fast drop
    // does not skip over a thin surface.
    const CollisionResult hit = collision_segment_query(ctx, old, next, 2, 0, 0);
    if (hit.kind != kHitNone) {
        if ((hit.surface_word & kDripRemovingSurfaces) != 0) {
            despawn_moby(ctx, slot);
            return;
        }
        // The flag is set further down, so this event goes out on the first landing only, while
        // the splash and the new lifetime repeat on each hit.
        if (pvar_read_u32(t, slot, dp::kLanded) == 0) push_moby_event(ctx, 0, 0, slot);
        if (ctx.game.water_state.water_bodies) {
            WaterBodies& bodies = *ctx.game.water_state.water_bodies;
            water_bodies_hit(bodies, f(creature_host::flushed(h(old.x))), f(creature_host::flushed(h(old.y))), f(0.5f),
                             f(-0.35f), 0, bodies.bodies.size(), true);
        }
        // Also lowered by the countdown below in this same tick, so it ends the tick at 119.
        pvar_write_u32(t, slot, dp::kLifetime, static_cast<uint32_t>(kDripLandedLife));
        pvar_write_u32(t, slot, dp::kLanded, 1);
        pvar_write_f32(t, slot, dp::kSpin, f(0.0f));
        // The fall becomes a slow sink with the sideways speed kept. The small gravity set below
        // adds about 0.027 over 120 ticks, which roughly doubles the sinking speed.
        pvar_write_vec4(t, slot, dp::kVelocity, Ps2Vec{v.x, v.y, f(-0.025000002f), v.w});
        pvar_write_f32(t, slot, dp::kGravity, f(0.00022222225f));
        water_splash_fx(ctx, 2.0f, Ps2Vec{old.x, old.y, hit.point.z, old.w});
    }
    MobyRecord& m = t[slot];
    // The drop goes to the end of its path even after a hit and is not held at the surface, so it
    // sinks through.
    m.position = next;
    // Shrinks by one percent a tick; over the 120 ticks after a landing about 30 percent is left.
    if (pvar_read_u32(t, slot, dp::kLanded) != 0) m.shadow_size = f(h(m.shadow_size) * 0.99f);
    const int32_t life = wrapping_cast<int32_t>(pvar_read_u32(t, slot, dp::kLifetime));
    // A lifetime of 1, 0 or less ends the drop on this tick.
    if (life >= 2) {
        pvar_write_u32(t, slot, dp::kLifetime, wrapping_cast<uint32_t>(life - 1));
        return;
    }
    pvar_write_u32(t, slot, dp::kLifetime, 0);
    despawn_moby(ctx, slot);
}

void helmet_update(ServicesContext& ctx, uint64_t slot) {
    namespace hp = helmet_pvar;
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, hp::kBlock);
    t[slot].rotation.z = f(helmet_wrap(h(t[slot].rotation.z) + kHelmetTurn));
    const int32_t scene = wrapping_cast<int32_t>(pvar_read_u32(t, slot, hp::kScene));
    switch (t[slot].state) {
        case 0:
            // The glow in state 1 works on this part of the block, so it must be set up first.
            pulse4_init(ctx, slot, hp::kPulse, {f(-1.0f), f(-2.25f), f(1.25f), f(2.5f)},
                        {f(2.5f), f(3.0f), f(3.0f), f(2.5f)});
            if (scene == -1) bump_named_counter(ctx.game, kHelmetNoScene);
            // A hero who already has the item never sees the pickup. Without an inventory the
            // check is skipped and it appears.
            if (ctx.inventory != nullptr && ctx.inventory->item_byte(kHelmetItem) != 0) {
                despawn_moby(ctx, slot);
                return;
            }
            t[slot].state = 1;
            // Raised once, since no later state leads back here.
            t[slot].position.z = f(h(t[slot].position.z) + 1.0f);
            return;
        case 1: {
            const Ps2Vec& p = t[slot].position;
            pulse_glow_emit(ctx, slot, hp::kPulse, {h(p.x), h(p.y), h(p.z)}, 1.0f, true, kHelmetColourA,
                            kHelmetColourB);
            const Ps2Vec& hero = ctx.hero.position;
            const float dx = h(p.x) - h(hero.x), dy = h(p.y) - h(hero.y), dz = h(p.z) - h(hero.z);
            // The reach is a flat circle of radius 3 with a height difference under 2 either way,
            // so a hero well above or below does not set it off.
            if (!(host::sqrt_f32(dx * dx + dy * dy) < 3.0f) || !(dz < 2.0f && dz > -2.0f)) return;
            if (ctx.hero.health == 0) return;
            // Hidden and not yet despawned, because the next two states still need the moby, its
            // link and its respawn group.
            t[slot].flags |= kHelmetHidden;
            if (scene >= 0)
                level_request_0(ctx, static_cast<uint64_t>(scene), 0);
            else
                bump_named_counter(ctx.game, kHelmetNoScene);
            t[slot].state = 2;
            return;
        }
        case 2:
            // The hand-over waits, with the pickup already hidden, for as long as the flow mode is
            // 2.
            if (ctx.game.flow_mode == 2) return;
            helmet_hand_over(ctx, slot);
            // Moving on at once keeps the hand-over to a single run.
            t[slot].state = 3;
            return;
        case 3:
            level_request_5(ctx);
            despawn_moby(ctx, slot);
            return;
        default: return;
    }
}

}  // namespace qz::game
