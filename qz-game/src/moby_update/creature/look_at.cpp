/*
 * Steers a creature's head and body toward the hero's look point while he moves about nearby in
 * front, and otherwise toward randomly drawn glance points. The step function advances two
 * countdowns kept in the moby's private bytes and stores clamped target angles in the two
 * manipulator blocks. The gain and damping it returns go on to the joint update, which runs the
 * manipulator drivers on those blocks, so the step comes first in a tick.
 */
#include "qz-game/src/moby_update/creature/look_at.hpp"

#include <algorithm>
#include <vector>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr float kLookPi = 3.1415927f;
constexpr float kLookTwoPi = 6.2831855f;
constexpr float kLookHalfPi = 1.5707964f;
constexpr float kLookSixthPi = 0.5235988f;
constexpr float kLookDegree = 0.017453292f;  // the word 0x3C8EFA35
constexpr float kLookGlanceGain = 0.02f;
constexpr float kLookDamping = 0.3f;

int32_t look_timer(const MobyArray& t, uint64_t moby, uint64_t at, bool short_timer) {
    return short_timer ? creature_host::pvar_i16(t, moby, at) : creature_host::pvar_i32(t, moby, at);
}
void look_put_timer(MobyArray& t, uint64_t moby, uint64_t at, bool short_timer, int32_t v) {
    if (short_timer)
        pvar_write_u16(t, moby, at, wrapping_cast<uint16_t>(v));
    else
        pvar_write_u32(t, moby, at, static_cast<uint32_t>(v));
}

float look_finite(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

}  // namespace

std::pair<float, float> look_at_hero_step(ServicesContext& ctx, uint64_t moby, const LookConfig& config) {
    MobyRecord& m = ctx.table[moby];
    // The private bytes are grown with zeros to the farthest end of the blocks, the point and the
    // timers before they are used below. Zeroed timers mean no watching and an immediate glance
    // draw.
    const uint64_t need = std::max({config.head_block + 128, config.body_block + 128, config.glance_point + 16,
                                    config.watch_timer + 4, config.glance_timer + 4});
    if (m.pvars.size() < need) m.pvars.resize(need, 0);
    MobyArray& t = ctx.table;

    const uint8_t next = m.anim.target_sequence;
    // A closed gate leaves countdowns, glance point and target angles as they were; the caller
    // still gets a usable gain and damping.
    if (config.seq_gate == 1 && next != config.gate_seq_a && next != config.gate_seq_b)
        return {kLookGlanceGain, kLookDamping};

    const HeroRecord& hero = ctx.hero;
    const float hx = look_finite(hero.position.x), hy = look_finite(hero.position.y);
    const float lx = look_finite(hero.look_point.x), ly = look_finite(hero.look_point.y);
    const float lz = look_finite(hero.look_point.z), lw = look_finite(hero.look_point.w);
    const float px = m.position.x.to_host(), py = m.position.y.to_host(), pz = m.position.z.to_host();
    const float heading = m.rotation.z.to_host();
    const bool short_timers = config.short_timers != 0;

    // The watch countdown.
    int32_t watch = look_timer(t, moby, config.watch_timer, short_timers);
    const float a = host::angle_of(ly - py, lx - px);
    // The difference of two angles can exceed half a turn, so it is folded back: heading 3.0
    // against -3.0 gives 6.0, which becomes about 0.283.
    float e = heading - a;
    e = e < 0.0f ? -e : e;
    if (e >= kLookPi) e = kLookTwoPi - e;
    const float ex = px - hx, ey = py - hy;
    const float distance = host::sqrt_f32(ey * ey + ex * ex);
    if (distance < 8.0f && e < kLookHalfPi) {
        const float mx = hero.frame_displacement.x.to_host(), my = hero.frame_displacement.y.to_host();
        const float mz = hero.frame_displacement.z.to_host();
        const float moving = host::sqrt_f32(mz * mz + (my * my + mx * mx));
        // Motion restarts the watch. A hero standing still lets it run down, 2 to 1 and then 1 to
        // 0, after which the stored glance point takes over.
        if (moving > 0.01f)
            watch = formats::ps2_scale_frames(ctx.game.frame_time_factor, 120);
        else
            watch = watch >= 2 ? watch - 1 : 0;
    } else if (watch != 0) {
        // Leaving the range or the front half-circle ends the watch at once. The last look point
        // becomes the glance point, so the gaze rests there until the next glance draw, which may
        // come later in this same call.
        watch = 0;
        creature_host::set_pvar_f32(t, moby, config.glance_point, lx);
        creature_host::set_pvar_f32(t, moby, config.glance_point + 4, ly);
        creature_host::set_pvar_f32(t, moby, config.glance_point + 8, lz);
        creature_host::set_pvar_f32(t, moby, config.glance_point + 12, lw);
    }
    look_put_timer(t, moby, config.watch_timer, short_timers, watch);

    // The glance countdown, and a new glance when it has run out.
    int32_t glance = look_timer(t, moby, config.glance_timer, short_timers);
    if (glance >= 2) {
        glance -= 1;
    } else {
        // Three draws share one seed, in the order duration, side, elevation; reordering them
        // changes the glances.
        const Ps2Float frames =
            formats::ps2_mul(ps2_rand_float(ctx.seed, Ps2Float::from_host(180.0f), Ps2Float::from_host(300.0f)),
                             ctx.game.frame_time_factor);
        glance = saturating_cast<int32_t>(frames.to_host());
        const float side = ps2_rand_float(ctx.seed, Ps2Float::from_host(-90.0f), Ps2Float::from_host(90.0f)).to_host();
        const float yaw = wrap_angle(side * kLookDegree + heading);
        const float up = ps2_rand_float(ctx.seed, Ps2Float::from_host(0.0f), Ps2Float::from_host(30.0f)).to_host();
        const float pitch = up * kLookDegree;
        const float cp = host::cos_f32(pitch);
        // The point lies 6 units from the moby's position. At 30 degrees up, that is about 5.2
        // units out and 3 units up.
        creature_host::set_pvar_f32(t, moby, config.glance_point, px + host::cos_f32(yaw) * 6.0f * cp);
        creature_host::set_pvar_f32(t, moby, config.glance_point + 4, py + host::sin_f32(yaw) * 6.0f * cp);
        creature_host::set_pvar_f32(t, moby, config.glance_point + 8, pz + host::sin_f32(pitch) * 6.0f);
        creature_host::set_pvar_f32(t, moby, config.glance_point + 12, 0.0f);
    }
    look_put_timer(t, moby, config.glance_timer, short_timers, glance);

    // The aim.
    float tx = lx, ty = ly, tz = lz;
    float gain = config.watch_gain;
    if (watch == 0) {
        tx = creature_host::pvar_f32(t, moby, config.glance_point);
        ty = creature_host::pvar_f32(t, moby, config.glance_point + 4);
        tz = creature_host::pvar_f32(t, moby, config.glance_point + 8);
        gain = kLookGlanceGain;
    }
    const float dx = tx - px, dy = ty - py;
    const float yaw = wrap_angle(host::angle_of(dy, dx) - heading);
    // Pitch is measured from the eye height, but glance points are laid out from the moby's
    // position: with an eye height of 2, a level glance looks downward.
    const float dz = tz - (pz + config.eye_height);
    const float pitch = host::angle_of(dz, host::sqrt_f32(dy * dy + dx * dx));
    const float held_yaw = std::min(std::max(yaw, -kLookHalfPi), kLookHalfPi);
    // The sign is flipped, so a target above the eye stores a negative pitch: 45 degrees up
    // becomes -0.785 and is held at -0.524.
    const float held_pitch = std::min(std::max(-pitch, -kLookSixthPi), kLookSixthPi);
    creature_host::set_pvar_f32(t, moby, config.body_block + 96 + 8, config.body_yaw_gain * held_yaw);
    creature_host::set_pvar_f32(t, moby, config.head_block + 96 + 4, held_pitch * config.head_pitch_gain);
    creature_host::set_pvar_f32(t, moby, config.head_block + 96 + 8, held_yaw * config.head_yaw_gain);
    return {gain, kLookDamping};
}

void look_joints_update(ServicesContext& ctx, uint64_t moby, const LookConfig& config, float gain, float damping) {
    if (ctx.game.option_bytes[0] != 0) {
        std::vector<uint8_t>& b = ctx.table[moby].pvars;
        // The scale fills bytes 112 to 115 of the block, so the block must reach 116 before the
        // write.
        if (b.size() < config.head_block + 116) b.resize(config.head_block + 116, 0);
        creature_host::set_pvar_f32(ctx.table, moby, config.head_block + 112, 2.75f);
    }
    const Ps2Float g = Ps2Float::from_host(gain), d = Ps2Float::from_host(damping);
    joint_manip_update(ctx, moby, moby, config.head_block, config.head_joint, g, d);
    joint_manip_update(ctx, moby, moby, config.body_block, config.body_joint, g, d);
}

}  // namespace qz::game
