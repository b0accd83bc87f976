// The level-16 nest (see nest.hpp).
#include "qz-game/src/moby_update/classes/units/vazida/nest.hpp"

#include <array>
#include <optional>
#include <vector>

#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/fx/creature_fx.hpp"
#include "qz-game/src/moby_update/creature/fx/scene_actor_fx.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/animation.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/fixed_spawns.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vns_p = vazida_nest_pvar;
namespace vns_s = vazida_nest_state;
namespace vns_h = creature_host;

// The base and span cover 180 to 360 frames with both ends included, because a remainder by 181
// runs from 0 to 180.
constexpr int32_t kNestWaitBase = 180, kNestWaitSpan = 181;
constexpr float kNestReach = 3.0f;
constexpr float kNestRisen = 0.2f;
// This code moves the linked creature only from 1 to 7; the step from 7 to 8 is waited for here,
// not made.
constexpr uint8_t kLinkedAsleep = 1, kLinkedWaking = 7, kLinkedRising = 8;
constexpr uint8_t kWaiterWaiting = 6, kWaiterOutState = 4;
constexpr float kNestProbeAbove = 1.0f, kNestProbeDepth = 0.5f;
constexpr float kNestSpotLift = 0.3f, kNestSpotRadius = 0.2f;
constexpr int kNestBursts = 3;
constexpr float kNestBurstRadius = 0.0f;
constexpr uint8_t kWaiterSequence = 2;
constexpr int32_t kWaiterBlend = 1;
constexpr uint16_t kWaiterHidden = 0x41, kWaiterShown = 0x1000;
constexpr int32_t kWaiterFrames = 180;

// The countdown: 180 + (the draw's 15-bit field mod 181) frames, scaled.
void vns_draw_countdown(ServicesContext& ctx, uint64_t slot) {
    // The 15-bit field is never negative, so neither is the remainder. A field of 32767 leaves 6,
    // which gives 186 frames before scaling.
    const int32_t span = static_cast<int32_t>(rand_field15(rand_next(ctx.seed))) % kNestWaitSpan;
    pvar_write_u32(ctx.table, slot, vns_p::kCountdown,
                   wrapping_cast<uint32_t>(vns_h::scaled_frames(ctx, kNestWaitBase + span)));
}

// How far the linked creature has risen; one whose block ends before the
// rise has not risen at all.
float vns_linked_rise(const MobyArray& t, uint64_t linked) {
    // The float takes bytes 52 to 55, so the block must hold 56 bytes to be read. The 0 returned
    // otherwise never passes the 0.2 threshold in the waking state.
    if (t[linked].pvars.size() < vns_p::kLinkedRise + 4) return 0.0f;
    return vns_h::pvar_f32(t, linked, vns_p::kLinkedRise);
}

// The first member of the group of class 270 in state 6.
std::optional<uint64_t> vns_waiter(const ServicesContext& ctx, uint64_t slot) {
    // The group is read again on each call, and the first match in the order of group_members
    // wins. Indices past the end of the table are skipped rather than read.
    const int32_t group = vns_h::pvar_i32(ctx.table, slot, vns_p::kGroup);
    for (uint64_t m : group_members(ctx, group)) {
        if (m >= ctx.table.size()) continue;
        const MobyRecord& r = ctx.table[m];
        if (r.class_id == kVazidaNestWaiterClass && r.state == kWaiterWaiting) return m;
    }
    return std::nullopt;
}

// The waiting creature sent out at the linked creature's spot on the ground.
void vns_send_out(ServicesContext& ctx, uint64_t linked, uint64_t waiter) {
    MobyArray& t = ctx.table;
    const Ps2Vec p = t[linked].position;
    const Ps2Vec from{p.x, p.y, vns_h::w(vns_h::f(p.z) + kNestProbeAbove), p.w};
    const uint32_t ground = probe_ground_height(ctx, vns_h::w(kNestProbeDepth), from, 0);
    const Ps2Vec spot{p.x, p.y, Ps2Float{ground}, p.w};
    // The waiter is moved before the spot is tested, so it stands there even when the test below
    // fails.
    t[waiter].position = spot;
    // With the centre 0.3 above the ground and a radius of 0.2, the lowest point of the probe is
    // 0.1 clear of level ground, so the floor itself does not count as a blockage.
    const Ps2Vec raised{spot.x, spot.y, vns_h::w(vns_h::f(spot.z) + kNestSpotLift), spot.w};
    const CollisionResult probe = collision_probe_ctx(ctx, raised, vns_h::w(kNestSpotRadius), 0, 1, waiter);
    // On a blocked spot the waiter gets an event instead of being started. This function leaves
    // its state at 6 and its block and flags untouched.
    if (probe.kind != kHitNone) {
        for (int k = 0; k < kNestBursts; ++k) spawn_burst_random(ctx, spot, kNestBurstRadius);
        push_moby_event(ctx, 1, 0, waiter);
        return;
    }
    // A waiter whose block ends before the words written below is grown to
    // hold them (zeros); what it holds stays.
    pvar_extend(t, waiter, vns_p::kWaiterBlock);
    vns_h::set_pvar_f32(t, waiter, vns_p::kWaiterOut, 1.0f);
    // The sequence is started only when another one is current, so a waiter already playing it is
    // not set back to its beginning.
    if (t[waiter].anim.current_sequence != kWaiterSequence)
        moby_play_anim(ctx, waiter, kWaiterSequence, 0, kWaiterBlend);
    t[waiter].flags = static_cast<uint16_t>((t[waiter].flags & ~kWaiterHidden) | kWaiterShown);
    // Leaving state 6 takes the creature out of the choice made by vns_waiter, so a later round
    // picks another one.
    t[waiter].state = kWaiterOutState;
    // The grid setting comes from the class's spawn template and falls back to 0 when the class
    // has none.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[waiter].class_id);
    t[waiter].kept_in_grid = tpl ? tpl->kept_in_grid : uint8_t{0};
    pvar_write_u16(t, waiter, vns_p::kWaiterTimer,
                   wrapping_cast<uint16_t>(vns_h::scaled_frames(ctx, kWaiterFrames)));
}

constexpr uint32_t kSplashActor = 3;
constexpr float kSplashReach = 0.075f;
constexpr float kSplashDrops = 20000.0f, kSplashSparks = 1000.0f;

// One splash from the first joint along the direction from the second.
void vsp_splash(ServicesContext& ctx, const SceneActor& actor, uint32_t first, uint32_t second) {
    const std::array<float, 4> a = scene_joint_position(actor, first);
    const std::array<float, 4> b = scene_joint_position(actor, second);
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    const float length = host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    // The offset between the joints is scaled to a length of 0.075: joints 0.3 apart give a factor
    // of 0.25. Joints at the same place give a zero direction instead of a division by zero.
    const float k = length == 0.0f ? 0.0f : kSplashReach / length;
    const Ps2Vec direction = vns_h::point(dx * k, dy * k, dz * k, a[3] - b[3]);
    const Ps2Vec from = vns_h::point(a[0], a[1], a[2], a[3]);
    const Ps2Vec at_actor = vns_h::point(actor.position[0], actor.position[1], actor.position[2], 1.0f);
    creature_splash_fx(ctx, vns_h::w(kSplashDrops), vns_h::w(kSplashSparks), from, at_actor, direction);
}

}  // namespace

void vazida_scene_splash_update(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    // The first tick only arms the moby and sprays nothing; splashes can start on the second.
    if (m.state == 0) {
        m.state = 1;
        m.activation_distance = 255;
        return;
    }
    if (m.state != 1) return;
    const GameState& game = ctx.game;
    // The scene must be known to exist before its number is read, so the order of these tests
    // matters.
    if (game.flow_mode != 2 || !game.pending_scene || game.pending_scene->scene != 0) return;
    if (game.pending_scene->actors.size() <= kSplashActor) return;
    // A copy: the effects may not change the scene's list.
    const SceneActor actor = game.pending_scene->actors[kSplashActor];
    vsp_splash(ctx, actor, 6, 4);
    vsp_splash(ctx, actor, 7, 5);
}

// The nest goes from start to counting, then switches between counting and waking. The checks
// ahead of the switch run on each tick, so when the hero leaves the cuboid the state and the
// countdown stay frozen and resume when he returns.
void vazida_nest_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vns_p::kBlock) return;
    const int32_t cuboid = vns_h::pvar_i32(t, slot, vns_p::kCuboid);
    const int32_t link = vns_h::pvar_i32(t, slot, vns_p::kLinked);
    // The sign of the link is tested before the cast, since a negative index would turn into a
    // huge unsigned one.
    if (cuboid == -1 || link < 0 || static_cast<uint64_t>(link) >= t.size()) return;
    if (!hero_in_cuboid(ctx, cuboid)) return;
    const uint64_t linked = static_cast<uint64_t>(link);
    switch (t[slot].state) {
        case vns_s::kStart:
            t[slot].state = vns_s::kCounting;
            vns_draw_countdown(ctx, slot);
            return;
        case vns_s::kCounting: {
            const float gap = vns_h::flat_gap(vns_h::vec(ctx.hero.position), vns_h::vec(t[linked].position));
            // The countdown below is reached only while both conditions hold; otherwise it pauses
            // with its value kept. The negated comparison also stops on a gap that is not a
            // number.
            if (!(gap > kNestReach) || !vns_waiter(ctx, slot)) return;
            // A result of 0 keeps the nest counting; anything else lets the round go on.
            if (pvar_countdown_u32(t, slot, vns_p::kCountdown) == 0) return;
            t[slot].state = vns_s::kWaking;
            // A linked creature that is not in state 1 is left alone. Unless it is in 7 or 8, the
            // waking state then drops back to counting on the next tick the hero is inside.
            if (t[linked].state == kLinkedAsleep) {
                push_moby_event(ctx, 0, 0, linked);
                t[linked].state = kLinkedWaking;
            }
            // The next interval is drawn now, so both ways back to counting find a fresh
            // countdown.
            vns_draw_countdown(ctx, slot);
            return;
        }
        case vns_s::kWaking: {
            const uint8_t s = t[linked].state;
            if (s == kLinkedWaking) return;
            if (s != kLinkedRising) {
                t[slot].state = vns_s::kCounting;
                return;
            }
            // While the creature is in state 8 but not above 0.2, the nest stays in this state and
            // tests again next tick.
            if (!(vns_linked_rise(t, linked) > kNestRisen)) return;
            t[slot].state = vns_s::kCounting;
            // The waiter is looked up again because the one seen when the countdown ended may have
            // left state 6 since. With none left the round ends and nobody is sent.
            if (const std::optional<uint64_t> w = vns_waiter(ctx, slot)) vns_send_out(ctx, linked, *w);
            return;
        }
        default: return;
    }
}

}  // namespace qz::game
