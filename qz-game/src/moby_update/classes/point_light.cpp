/*
 * Runs a pulsing point light one tick at a time from the moby's private block. point_light_update
 * handles start-up, delay, lifetime and the view test, places the light about its base point, then
 * passes the flag word through the radius step and the three channel steps before storing it once.
 * light_publish copies the result into one of the light slots that all lights share, and
 * point_light_release gives that slot back when the light ends or leaves the view. Position,
 * radius and colour draw from one shared random seed, so changing the order of the steps changes
 * the values drawn.
 */
#include "qz-game/src/moby_update/classes/point_light.hpp"

#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace point_light_pv = point_light_pvar;
namespace lf = point_light_flag;

float light_f32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return pvar_read_word(t, slot, offset).to_host();
}
void light_set_f32(MobyArray& t, uint64_t slot, uint64_t offset, float v) {
    pvar_write_f32(t, slot, offset, Ps2Float::from_host(v));
}
uint8_t light_u8(const MobyArray& t, uint64_t slot, uint64_t offset) { return at(t[slot].pvars, offset); }
void light_set_u8(MobyArray& t, uint64_t slot, uint64_t offset, uint8_t v) { pvar_write_u8(t, slot, offset, v); }
int16_t light_i16(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, slot, offset));
}
void light_set_i16(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u16(t, slot, offset, wrapping_cast<uint16_t>(v));
}
int32_t light_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
// A percent byte as a fraction: 50 gives 0.5. Bytes over 100 are not clamped, so 255 gives 2.55.
float light_pct(uint8_t byte) { return static_cast<float>(byte) / 100.0f; }
float light_rand(ServicesContext& ctx, float a, float b) { return rand_float_host(ctx.seed, a, b); }
// Restart periods and top holds are scaled here when their countdown is loaded; the countdown then
// drops by one a tick. The start delay and the lifetime are not scaled.
int32_t light_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// The radius step; returns the flag word.
uint32_t light_radius_step(ServicesContext& ctx, uint64_t slot, uint32_t flags) {
    // Works on a local copy of the radius and stores it once at the end. An optional restart
    // period runs first; after it comes either random mode or the grow, rest and shrink cycle. The
    // flag word is passed in and returned, not stored here, because the channel steps change the
    // same word afterwards.
    MobyArray& t = ctx.table;
    float r = light_f32(t, slot, point_light_pv::kRadius);
    const float low = light_f32(t, slot, point_light_pv::kRadiusLow), high = light_f32(t, slot, point_light_pv::kRadiusHigh);
    const uint16_t n = pvar_read_u16(t, slot, point_light_pv::kRadiusPeriod);
    bool pulse = true;
    if (n != 0) {
        const int16_t c = light_i16(t, slot, point_light_pv::kRadiusCountdown);
        // A loaded count of 3 goes to 2, then 1, and reloads on the third tick, so the period
        // lasts as many ticks as the count.
        if (c > 1) {
            light_set_i16(t, slot, point_light_pv::kRadiusCountdown, c - 1);
        } else {
            light_set_i16(t, slot, point_light_pv::kRadiusCountdown, light_frames(ctx, n));
            // Without the restart flag the period only reloads its countdown and the radius
            // carries on as it was. With it the cycle starts again from the low radius, or from a
            // fresh random one.
            if ((flags & lf::kRadiusRestart) != 0) {
                flags &= ~lf::kRadiusShrinking;
                if ((flags & lf::kRadiusRandom) != 0) {
                    r = light_rand(ctx, low, high);
                    pulse = false;
                } else {
                    r = low;
                }
            }
        }
    }
    if (pulse && (flags & lf::kRadiusRandom) != 0) {
        // Random mode: a new radius every tick unless a restart period runs.
        if (n == 0) r = light_rand(ctx, low, high);
        // Random mode leaves out the cycle below. With a period set, the radius drawn at the last
        // restart is kept until the next one.
        pulse = false;
    }
    if (pulse) {
        // Clearing the hold flag ends a rest at once, so the light cannot stay stuck at its peak.
        if ((flags & lf::kRadiusResting) != 0 && (flags & lf::kRadiusHold) == 0)
            flags &= ~(lf::kRadiusResting | lf::kRadiusHold);
        if ((flags & lf::kRadiusResting) != 0) {
            // A top hold of 0 has no countdown to run out, so the radius rests at its high value
            // for as long as the hold flag stays set.
            if (light_u8(t, slot, point_light_pv::kRadiusTopHold) != 0) {
                const uint8_t was = light_u8(t, slot, point_light_pv::kRadiusTopCountdown);
                if (was > 0) light_set_u8(t, slot, point_light_pv::kRadiusTopCountdown, static_cast<uint8_t>(was - 1));
                // A countdown loaded with 3 is seen as 3, 2 and 1 and clears the rest on the third
                // tick; shrinking starts on the tick after.
                if (was < 2) flags &= ~lf::kRadiusResting;
            }
        } else if ((flags & lf::kRadiusShrinking) != 0) {
            r -= light_f32(t, slot, point_light_pv::kRadiusShrink);
            if (r <= low) {
                r = low;
                // Only a light without a restart period turns round by itself here. With a period
                // it waits at the low radius until the countdown above clears the shrinking flag.
                if (n == 0 && (flags & lf::kRadiusRestart) != 0) flags &= ~(lf::kRadiusShrinking | lf::kRadiusResting);
            }
        } else {
            r += light_f32(t, slot, point_light_pv::kRadiusGrow);
            if (r >= high) {
                r = high;
                // The direction is set before any rest, so the radius shrinks as soon as the rest
                // is over.
                flags |= lf::kRadiusShrinking;
                if ((flags & lf::kRadiusHold) != 0) {
                    flags |= lf::kRadiusResting;
                    light_set_u8(t, slot, point_light_pv::kRadiusTopCountdown,
                                 wrapping_cast<uint8_t>(light_frames(ctx, light_u8(t, slot, point_light_pv::kRadiusTopHold))));
                }
            }
        }
    }
    light_set_f32(t, slot, point_light_pv::kRadius, r);
    return flags;
}

// The step of channel i (0 red, 1 green, 2 blue); returns the flag word.
uint32_t light_channel_step(ServicesContext& ctx, uint64_t slot, uint32_t flags, uint64_t i) {
    // The same cycle as the radius, with the channel's fields found by stride: percent bytes every
    // 5, values every 4, periods and countdowns every 2, top holds every 1. Both random branches
    // store the value themselves and leave early, so the cycle below is skipped.
    MobyArray& t = ctx.table;
    const uint64_t bytes = point_light_pv::kChannels + 5 * i;
    const float high = light_pct(light_u8(t, slot, bytes + 1));
    const uint8_t low_byte = light_u8(t, slot, bytes + 2);
    const float low = light_pct(low_byte);
    const uint32_t shift = static_cast<uint32_t>(4 * i);
    // Blue (i = 2) shifts by 8, so its hold bit is 0x1000 and its falling bit 0x8000. The random
    // bits shift by the channel alone, giving 0x40000 for blue.
    const uint32_t hold_bit = lf::kHold << shift, rest_bit = lf::kResting << shift, turn_bit = lf::kTurn << shift,
                   fall_bit = lf::kFalling << shift, random_bit = lf::kRandom << i;
    const uint64_t value_at = point_light_pv::kValues + 4 * i, countdown_at = point_light_pv::kCountdown + 2 * i;
    const uint64_t top_at = point_light_pv::kTopHold + i, top_countdown_at = point_light_pv::kTopCountdown + i;
    float v = light_f32(t, slot, value_at);
    const int16_t period = light_i16(t, slot, point_light_pv::kPeriod + 2 * i);
    if (period != 0) {
        const int16_t c = light_i16(t, slot, countdown_at);
        if (c > 1) {
            light_set_i16(t, slot, countdown_at, c - 1);
        } else {
            light_set_i16(t, slot, countdown_at, light_frames(ctx, period));
            flags &= ~fall_bit;
            v = static_cast<float>(low_byte);  // the byte itself, not a fraction
        }
        if ((flags & random_bit) != 0) {
            light_set_f32(t, slot, value_at, v);
            return flags;
        }
    } else if ((flags & random_bit) != 0) {
        light_set_f32(t, slot, value_at, light_rand(ctx, low, high));
        return flags;
    }
    if ((flags & hold_bit) == 0) flags &= ~rest_bit;
    if ((flags & rest_bit) != 0) {
        if (light_u8(t, slot, top_at) != 0) {
            const uint8_t was = light_u8(t, slot, top_countdown_at);
            // A count of 0 wraps to 255, but the rest bit is cleared on the same tick and the next
            // peak loads the count again before it is read.
            light_set_u8(t, slot, top_countdown_at, static_cast<uint8_t>(wrapping_sub(was, uint8_t{1})));
            if (was < 2) flags &= ~rest_bit;
        }
    } else if ((flags & fall_bit) != 0) {
        v -= light_pct(light_u8(t, slot, bytes + 4));
        if (v <= low) {
            v = low;
            // Without this bit, or with a restart period set, the channel stays at its low value
            // once it has fallen there.
            if (period == 0 && (flags & turn_bit) != 0) flags &= ~fall_bit;
        }
    } else {
        v += light_pct(light_u8(t, slot, bytes + 3));
        if (v >= high) {
            v = high;
            flags |= fall_bit;
            if ((flags & hold_bit) != 0) {
                flags |= rest_bit;
                light_set_u8(t, slot, top_countdown_at, wrapping_cast<uint8_t>(light_frames(ctx, light_u8(t, slot, top_at))));
            }
        }
    }
    light_set_f32(t, slot, value_at, v);
    return flags;
}

// The slot's fields from the moby: colour, weight, position and radius.
void light_fill(LightSlot& s, const MobyArray& t, uint64_t slot) {
    // A non-zero state marks the slot as taken for the search in light_publish. The colour lanes
    // hold raw float bits, so the channel words are copied unconverted and the weight is turned
    // into bits to match.
    s.state = 1;
    for (uint64_t k = 0; k < 3; ++k) at(s.colour, k) = pvar_read_u32(t, slot, point_light_pv::kValues + 4 * k);
    at(s.colour, 3) = Ps2Float::from_host(light_pct(light_u8(t, slot, point_light_pv::kWeight))).bits;
    const MobyRecord& m = t[slot];
    s.sphere = {m.position.x, m.position.y, m.position.z, pvar_read_word(t, slot, point_light_pv::kRadius)};
}

// A light that already holds a slot refreshes it in place, so it keeps the same slot from tick to
// tick. Otherwise it takes the first free one and remembers its index. When all eight are taken it
// goes without and tries again on its next tick.
void light_publish(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    LightSlots& lights = ctx.game.light_slots;
    const int32_t held = light_i32(t, slot, point_light_pv::kSlot);
    if (held >= 0 && held <= 7) {
        light_fill(at(lights.slots, static_cast<uint64_t>(held)), t, slot);
        return;
    }
    if (held != -1) return;
    // This limit stops only new claims; a light that already holds a slot has returned above.
    if (ctx.game.load_extra > Ps2Float::from_host(0.8f)) return;
    for (uint64_t k = 0; k < 8; ++k) {
        LightSlot& s = at(lights.slots, k);
        if (s.state != 0) continue;
        light_fill(s, t, slot);
        // The key goes up once per claim and not per refresh, so it changes when the slot passes
        // to a new holder.
        at(lights.keys, k) = wrapping_add(at(lights.keys, k), uint32_t{1});
        pvar_write_u32(t, slot, point_light_pv::kSlot, static_cast<uint32_t>(k));
        return;
    }
}

}  // namespace

void point_light_release(MobyArray& table, GameState& game, uint64_t slot) {
    const int32_t held = light_i32(table, slot, point_light_pv::kSlot);
    if (held == -1) return;
    if (held >= 0 && held < 8) at(game.light_slots.slots, static_cast<uint64_t>(held)).state = 0;
    pvar_write_u32(table, slot, point_light_pv::kSlot, static_cast<uint32_t>(-1));
}

// Index 0 reads offset 84 and index 2 reads offset 92. The index is widened before the multiply,
// so a large one cannot wrap round in 32 bits.
std::array<uint32_t, 3> pvar_read_words3(const std::array<uint32_t, 3>& indices, const MobyArray& table,
                                         uint64_t slot) {
    std::array<uint32_t, 3> out{};
    for (size_t k = 0; k < 3; ++k) at(out, k) = pvar_read_u32(table, slot, point_light_pv::kValues + 4 * uint64_t{at(indices, k)});
    return out;
}

// Bytes 1, 2, 3, 4, 5 give 0x0504030201; the upper 24 bits stay 0.
uint64_t pvar_read_bytes5(const std::array<uint32_t, 5>& offsets, const MobyArray& table, uint64_t slot) {
    uint64_t out = 0;
    for (size_t k = 0; k < 5; ++k) out |= uint64_t{at(table[slot].pvars, at(offsets, k))} << (8 * k);
    return out;
}

// The early returns are ordered: delay, lifetime, view. A light still in its delay does not age,
// while one outside the view goes on ageing but its pulse stands still.
void point_light_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < kPointLightBlock) return;
    if (t[slot].state == 0) {
        pvar_write_vec4(t, slot, point_light_pv::kBase, t[slot].position);
        pvar_write_f32(t, slot, point_light_pv::kRadius, pvar_read_word(t, slot, point_light_pv::kStartRadius));
        for (uint64_t i = 0; i < 3; ++i)
            light_set_f32(t, slot, point_light_pv::kValues + 4 * i, light_pct(light_u8(t, slot, point_light_pv::kChannels + 5 * i)));
        // Read after the base point is written, because byte 28 lies in that vector's w lane: the
        // delay is the low byte of the moby's own position w. A delay of 5 skips five ticks, this
        // one included.
        t[slot].scene_state = light_u8(t, slot, point_light_pv::kDelay);
        pvar_write_u32(t, slot, point_light_pv::kSlot, static_cast<uint32_t>(-1));
        t[slot].state = 1;
    }
    if (t[slot].scene_state != 0) {
        --t[slot].scene_state;
        return;
    }
    const int32_t life = light_i32(t, slot, point_light_pv::kLifetime);
    if (life != -1) {
        // A lifetime of 3 runs two ticks and despawns on the third. The light slot is released
        // before the despawn, while the block that names it can still be read; otherwise the slot
        // would stay taken.
        if (life == 0 || life == 1) {
            pvar_write_u32(t, slot, point_light_pv::kLifetime, 0);
            point_light_release(t, ctx.game, slot);
            despawn_moby(ctx, slot);
            return;
        }
        pvar_write_u32(t, slot, point_light_pv::kLifetime, wrapping_cast<uint32_t>(wrapping_sub(life, 1)));
    }
    if (ctx.view != nullptr) {
        const MobyRecord& m = t[slot];
        if (sphere_outside_view(*ctx.view, Ps2Float::from_host(255.0f),
                                {m.position.x, m.position.y, m.position.z, pvar_read_word(t, slot, point_light_pv::kRadius)})) {
            // Giving the slot up lets a light in view have it. Flags and values stay as they are,
            // so the pulse resumes where it stopped.
            point_light_release(t, ctx.game, slot);
            return;
        }
    }

    uint32_t flags = pvar_read_u32(t, slot, point_light_pv::kFlags);
    const Ps2Vec base = pvar_read_vec4(t, slot, point_light_pv::kBase);
    if ((flags & lf::kAtBase) != 0) {
        t[slot].position = {base.x, base.y, base.z, t[slot].position.w};
    } else {
        std::array<float, 3> offset{light_f32(t, slot, point_light_pv::kJitter), light_f32(t, slot, point_light_pv::kJitter + 4),
                                    light_f32(t, slot, point_light_pv::kJitter + 8)};
        if ((flags & lf::kJitterOn) != 0) {
            if ((flags & lf::kJitterPerAxis) != 0) {
                // Per axis, each coordinate gets its own draw between -o and o, so the light moves
                // within a box about the base point.
                for (float& o : offset) o = light_rand(ctx, -o, o);
            } else {
                // One factor for all three axes keeps the light on the line from the base point to
                // the full offset: an offset of (2, 4, 0) with a draw of 0.5 gives (1, 2, 0).
                // Without the jitter flag the full offset is used.
                const float r = light_rand(ctx, 0.0f, 1.0f);
                for (float& o : offset) o = r * o;
            }
        }
        MobyRecord& m = t[slot];
        m.position.x = Ps2Float::from_host(base.x.to_host() + offset[0]);
        m.position.y = Ps2Float::from_host(base.y.to_host() + offset[1]);
        m.position.z = Ps2Float::from_host(base.z.to_host() + offset[2]);
    }
    flags = light_radius_step(ctx, slot, flags);
    for (uint64_t i = 0; i < 3; ++i) flags = light_channel_step(ctx, slot, flags, i);
    // Stored before publishing and after all four steps, since each step hands its changed word to
    // the next.
    pvar_write_u32(t, slot, point_light_pv::kFlags, flags);
    light_publish(ctx, slot);
}

}  // namespace qz::game
