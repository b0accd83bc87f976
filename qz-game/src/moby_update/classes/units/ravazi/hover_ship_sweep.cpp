// The hover ship's sweep point: its glide and turn, the owner's beam sound
// and bursts, its life and its end.
#include <bit>
#include <cmath>
#include <numbers>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/hover_ship.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/react/hit_react.hpp"
#include "qz-game/src/moby_update/creature/region/targets.hpp"
#include "qz-game/src/moby_update/services/gun_tracer.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace hswf = hover_sweep_field;
namespace swh = creature_host;

constexpr float kSweepPi = std::numbers::pi_v<float>;
constexpr float kSweepTwoPi = 2.0f * kSweepPi;

// The owner and, for a beam owner whose block holds it, its voice word.
struct SweepOwner {
    bool valid = false;
    uint64_t row = 0;
    bool has_voice = false;
    uint64_t voice_at = 0;
};

// Resolves the link on every update instead of keeping a pointer. has_voice is only ever set
// together with valid, and it must be true before any of the voice helpers below may touch the
// owner's block.
SweepOwner sweep_owner(const MobyArray& t, uint64_t m) {
    const int32_t o = swh::pvar_i32(t, m, hswf::kOwner);
    SweepOwner w;
    // The link holds the owner's row plus one, so 5 means row 4, while zero, negatives and rows
    // past the table's end all give an invalid owner.
    if (o <= 0 || static_cast<uint64_t>(o - 1) >= t.size()) return w;
    w.valid = true;
    w.row = static_cast<uint64_t>(o - 1);
    const uint16_t c = t[w.row].class_id;
    if (c == kHoverShipClass || c == kHoverSweepTurretOwnerClass) {
        w.voice_at = c == kHoverShipClass ? hover_ship_field::kVoice : 440;
        // The four-byte word must fit whole: for the ship at offset 592 the block needs at least
        // 596 bytes, otherwise the sweep point flies and fires without sound.
        w.has_voice = t[w.row].pvars.size() >= w.voice_at + 4;
    }
    return w;
}

int32_t sweep_voice(const MobyArray& t, const SweepOwner& o) { return swh::pvar_i32(t, o.row, o.voice_at); }
void sweep_set_voice(MobyArray& t, const SweepOwner& o, int32_t v) {
    pvar_write_u32(t, o.row, o.voice_at, std::bit_cast<uint32_t>(v));
}

void sweep_stop_voice(ServicesContext& ctx, const SweepOwner& o) {
    const int32_t v = sweep_voice(ctx.table, o);
    if (v != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(v), wrapping_cast<uint32_t>(o.row));
    // Written even when there is no sound service, so the owner's block never keeps a stale voice
    // and a repeated call releases nothing.
    sweep_set_voice(ctx.table, o, -1);
}

// (x, y) / |(x, y)|, zero for a zero vector.
void sweep_unit(float& x, float& y) {
    const float q = x * x + y * y;
    // A point at rest would otherwise divide by zero and put NaN into the hit direction.
    if (q == 0.0f) {
        x = y = 0.0f;
        return;
    }
    const float l = host::sqrt_f32(q);
    x /= l;
    y /= l;
}

// One flying tick, in a fixed order: build the hit message, steer, move, then sound, burst and
// life, which all work from the moved position.
void sweep_fly(ServicesContext& ctx, uint64_t m, const SweepOwner& owner, const swh::Vec4& target, BeamBursts& beams) {
    MobyArray& t = ctx.table;
    float vx = swh::pvar_f32(t, m, hswf::kVelocityX), vy = swh::pvar_f32(t, m, hswf::kVelocityY);
    float ux = vx, uy = vy;
    sweep_unit(ux, uy);
    sweep_unit(ux, uy);
    HitTemplate message;
    message.source_kind = 1;
    message.source = m;
    // Uses the direction of flight from before this tick's turn, whereas the burst's heading is
    // the turned one.
    message.direction = {swh::w(ux), swh::w(uy), ps2::kOne, Ps2Float::from_bits(kPlanarPushMarker)};
    message.hit_kind = 0x00010003;
    message.strength = swh::w(2.0f);
    message.direction_present = 0;
    message.hit_value = static_cast<int16_t>(kHoverShipSweepClass);
    message.byte_a = message.byte_b = t[m].state;
    const swh::Vec4 here = swh::vec(t[m].position);
    const float aim = swh::pvar_f32(t, m, hswf::kAimHeight);
    // A tenth of the height gap each tick, signed toward the aim height and capped: 1 above gives
    // -0.1, 5 above gives -0.5, held to -0.1333.
    float climb = (here[2] - aim) / -10.0f;
    climb = climb < -0.13333334f ? -0.13333334f : (climb > 0.13333334f ? 0.13333334f : climb);
    float g = creature_angle_of(vx, vy);
    const float f = creature_angle_to(here[0], here[1], target[0], target[1]);
    const float delta = std::fabs(g - f);
    // Takes the short way round the circle: headings 3.0 and -3.0 differ by 6.0, which becomes
    // about 0.283.
    const float off = delta < kSweepPi ? delta : kSweepTwoPi - delta;
    // With the target a quarter turn or more off the heading, the velocity is left alone and the
    // point flies straight on.
    if (off < 1.5707964f) {
        float turn = hover_ship_wrap(f - g);
        // At most about 1.5 degrees a tick; the difference is wrapped first so that the clamp
        // keeps the shorter direction.
        turn = turn < -0.026179941f ? -0.026179941f : (turn > 0.026179941f ? 0.026179941f : turn);
        g = hover_ship_wrap(g + turn);
        const HoverSinCos sc = hover_ship_sincos(g);
        const float nx = host::sqrt_f32(vx * vx + vy * vy) * sc.cos;
        vy = host::sqrt_f32(vy * vy + nx * nx) * sc.sin;
        vx = nx;
    }
    swh::set_pvar_f32(t, m, hswf::kVelocityX, vx);
    swh::set_pvar_f32(t, m, hswf::kVelocityY, vy);
    swh::set_pvar_f32(t, m, hswf::kClimb, climb);
    swh::set_pvar_f32(t, m, hswf::kAimHeight, aim);
    t[m].position.x = swh::w(here[0] + vx);
    t[m].position.y = swh::w(here[1] + vy);
    t[m].position.z = swh::w(here[2] + climb);
    if (!owner.valid) {
        // The move above still counts; the removal itself happens on the next update.
        t[m].state = kHoverSweepEnding;
        return;
    }
    const swh::Vec4 now = swh::vec(t[m].position), from = swh::vec(t[owner.row].position);
    const float dx = from[0] - now[0], dy = from[1] - now[1], dz = from[2] - now[2];
    const float d = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    // The owner's height above the target is the threshold for sound and bursts: with the ship 12
    // above, a point 9 away stays silent and one 13 away draws the beam.
    const float h = from[2] - target[2];
    if (owner.has_voice) {
        const int32_t voice = sweep_voice(t, owner);
        if (h >= d) {
            sweep_stop_voice(ctx, owner);
        } else if (ctx.sound != nullptr) {
            // With a sound service the event is raised again whenever the owner no longer holds
            // the voice; without one, only the -1 marker allows a start.
            if (!ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(owner.row)))
                sweep_set_voice(t, owner, push_moby_event(ctx, 0, 4, owner.row));
        } else if (voice == -1) {
            sweep_set_voice(t, owner, push_moby_event(ctx, 0, 4, owner.row));
        }
    }
    const int32_t life = swh::pvar_i32(t, m, hswf::kLife);
    if (d > h) {
        const int32_t n = swh::scaled_frames(ctx, 6);
        // Tests the life before it is lowered, so with n at 6 bursts fall on 12 and 6. The zero
        // check guards the remainder.
        if (n != 0 && life % n == 0) beams.beam_burst(ctx, m, owner.row, g, message);
    }
    // Met only by a point that starts its tick with no life left; a countdown from 1 ends at the
    // bottom of this function instead.
    if (life == 0) {
        t[m].state = kHoverSweepEnding;
        return;
    }
    const int32_t left = life < 2 ? 0 : life - 1;
    pvar_write_u32(t, m, hswf::kLife, std::bit_cast<uint32_t>(left));
    const uint8_t os = t[owner.row].state;
    if (left == 0 || moby_state::is_removed(os)) t[m].state = kHoverSweepEnding;
}

}  // namespace

void hover_ship_sweep_update_with(ServicesContext& ctx, uint64_t m, BeamBursts& beams) {
    MobyArray& t = ctx.table;
    if (t[m].pvars.size() < hswf::kSize) return;
    TargetPick tgt;
    creature_find_target(tgt, ctx, m, 20.0f, {}, 0, 0);
    const SweepOwner owner = sweep_owner(t, m);
    // Checked before the state is dispatched, so this ending is carried out in the same update
    // rather than a tick later.
    if (owner.valid && t[owner.row].class_id == kHoverSweepTurretOwnerClass &&
        (t[owner.row].state == 1 || t[owner.row].state == 64))
        t[m].state = kHoverSweepEnding;
    if (t[m].state == kHoverSweepFlying) {
        sweep_fly(ctx, m, owner, swh::vec(tgt.position), beams);
    } else if (t[m].state == kHoverSweepEnding) {
        // The voice word lives in the owner's block and outlasts this moby, so the sound is
        // stopped before the despawn.
        if (owner.valid && owner.has_voice) sweep_stop_voice(ctx, owner);
        despawn_moby(ctx, m);
    }
}

void hover_ship_sweep_update(ServicesContext& ctx, uint64_t m) {
    // Holds no data of its own, so one instance can serve every sweep point.
    static GameBeamBursts beams;
    hover_ship_sweep_update_with(ctx, m, beams);
}

void GameBeamBursts::beam_burst(ServicesContext& ctx, uint64_t sweep, uint64_t owner, float heading,
                                const HitTemplate& message) {
    particle_type49_spawn(ctx, sweep, owner, heading, message);
}

}  // namespace qz::game
