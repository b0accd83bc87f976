// The zurorad flame's update and frame hook (see flame.hpp).
#include "qz-game/src/moby_update/classes/units/zurorad/flame.hpp"

#include <array>
#include <optional>

#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/particle_requests.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/effects.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/particles/type43.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace zflame_pv = zurorad_flame_pvar;
using host_words::f;
using host_words::h;
using FlameVec = ZuroradFlameVec;

float flame_f32(const MobyArray& t, uint64_t slot, uint64_t offset) { return h(pvar_read_word(t, slot, offset)); }
void flame_set_f32(MobyArray& t, uint64_t slot, uint64_t offset, float v) { pvar_write_f32(t, slot, offset, f(v)); }
uint8_t flame_u8(const MobyArray& t, uint64_t slot, uint64_t offset) { return at(at(t.records, slot).pvars, offset); }
void flame_set_u8(MobyArray& t, uint64_t slot, uint64_t offset, uint8_t v) { pvar_write_u8(t, slot, offset, v); }

float flame_length(const FlameVec& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// k / |v| x v, lane by lane (all four); nothing for a vector of no length.
FlameVec flame_along(const FlameVec& v, float k) {
    const float n = flame_length(v);
    // A zero vector gives zeros rather than a division by zero.
    if (n == 0.0f) return {};
    const float s = k / n;
    return {s * v[0], s * v[1], s * v[2], s * v[3]};
}

Ps2Float flame_rand(ServicesContext& ctx, float low, float high) { return ps2_rand_float(ctx.seed, f(low), f(high)); }

int32_t flame_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

// sqrt |cos(o pi)|: how far up the sheet a particle thrown at o starts.
float flame_rise_of(float o) {
    // An offset of 0, the middle, gives 1 and an offset of 0.5 either way gives about 0. The
    // cosine turns negative beyond 0.5, so its sign is dropped before the root, which would
    // otherwise give NaN.
    const float c = host::cos_f32(o * host::kPi);
    return host::sqrt_f32(c < 0.0f ? -c : c);
}

// The point P + (-rise / |w|) w + (across / |U|) U, its fourth lane P.w + e1 + e2.
std::array<Ps2Float, 4> flame_particle_point(const Ps2Vec& p, const ZuroradFlameSheet& sheet, float rise, float across,
                                             bool lanes_ba) {
    // row_step points down the sheet, so the negated rise moves the point up. Both steps are made
    // units first: rise 3 and across 1 mean 3 up and 1 to the side, whatever the number of rows
    // and columns.
    const FlameVec down = flame_along(sheet.row_step, -rise);
    const FlameVec side = flame_along(sheet.column_step, across);
    // Both orders add the same three numbers, but float addition rounds after each step, so the
    // last bit can differ: steam passes false, embers true.
    const float fourth = lanes_ba ? (h(p.w) + sheet.lane_b) + sheet.lane_a : (h(p.w) + sheet.lane_a) + sheet.lane_b;
    return {f((h(p.x) + down[0]) + side[0]), f((h(p.y) + down[1]) + side[1]), f((h(p.z) + down[2]) + side[2]),
            f(fourth)};
}

// Frees the light slot the flame holds.
void flame_release_light(ServicesContext& ctx, uint64_t slot) {
    const uint8_t held = flame_u8(ctx.table, slot, zflame_pv::kLightSlot);
    if (held == kZuroradFlameNoLight) return;
    if (held < 8) at(ctx.game.light_slots.slots, held).state = 0;
    flame_set_u8(ctx.table, slot, zflame_pv::kLightSlot, kZuroradFlameNoLight);
}

void flame_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Must come before flame_keep_light reads the byte: any other value there would be taken for a
    // slot already held and no light would be asked for.
    flame_set_u8(t, slot, zflame_pv::kLightSlot, kZuroradFlameNoLight);
    pvar_write_u32(t, slot, zflame_pv::kSteamCountdown, flame_u8(t, slot, zflame_pv::kSteamInterval));
    pvar_write_vec4(t, slot, zflame_pv::kLightTarget, at(t.records, slot).position);
    // Both are divisors of the texture coordinate steps, so a zero is replaced by 1.
    for (const uint64_t at_repeat : {zflame_pv::kURepeat, zflame_pv::kVRepeat})
        if (flame_f32(t, slot, at_repeat) == 0.0f) flame_set_f32(t, slot, at_repeat, 1.0f);
    const Ps2Float variance = pvar_read_word(t, slot, zflame_pv::kFlickerVariance);
    for (uint64_t k = 0; k < 8; ++k) {
        pvar_write_f32(t, slot, zflame_pv::kFlicker + 4 * k, ps2_rand_float(ctx.seed, variance, f(1.0f)));
        pvar_write_f32(t, slot, zflame_pv::kFlickerTarget + 4 * k, ps2_rand_float(ctx.seed, variance, f(1.0f)));
    }
    at(t.records, slot).state = 1;
}

// Takes a slot or refreshes the held one's colour.
void flame_keep_light(ServicesContext& ctx, uint64_t slot, float fade) {
    MobyArray& t = ctx.table;
    // The colour bytes are percentages dimmed by the fade: a byte of 150 at fade 0.5 gives 0.75.
    // Working them out on each call lets the light dim along with the sheet.
    const std::array<uint32_t, 3> colour{
        f(static_cast<float>(flame_u8(t, slot, zflame_pv::kLightRed)) * fade / 100.0f).bits,
        f(static_cast<float>(flame_u8(t, slot, zflame_pv::kLightGreen)) * fade / 100.0f).bits,
        f(static_cast<float>(flame_u8(t, slot, zflame_pv::kLightBlue)) * fade / 100.0f).bits};
    const uint8_t held = flame_u8(t, slot, zflame_pv::kLightSlot);
    if (held == kZuroradFlameNoLight) {
        // The light is placed at the stored target, not at the flame, so a flame that comes back
        // into view takes up its walk where it was heading.
        const Ps2Vec target = pvar_read_vec4(t, slot, zflame_pv::kLightTarget);
        const std::array<uint32_t, 8> payload{
            colour[0],     colour[1],
            colour[2],     f(static_cast<float>(flame_u8(t, slot, zflame_pv::kLightIntensity)) / 100.0f).bits,
            target.x.bits, target.y.bits,
            target.z.bits, f(static_cast<float>(flame_u8(t, slot, zflame_pv::kLightRadius))).bits};
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, payload, ctx.game.load_extra);
        flame_set_u8(t, slot, zflame_pv::kLightSlot, taken ? wrapping_cast<uint8_t>(*taken) : kZuroradFlameNoLight);
    } else if (held < 8) {
        LightSlot& s = at(ctx.game.light_slots.slots, held);
        // A slot with state 0 has been freed and is left alone. Only the colour is refreshed; the
        // sphere is moved by flame_wander_light, and writing the target here would make the light
        // jump.
        if (s.state != 0)
            for (size_t k = 0; k < 3; ++k) at(s.colour, k) = at(colour, k);
    }
}

// Walks eight values towards random targets of their own. zurorad_flame_sheet blends them along
// the rows and columns, which makes the sheet flicker unevenly.
void flame_flicker(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float variance = flame_f32(t, slot, zflame_pv::kFlickerVariance);
    const float step = flame_f32(t, slot, zflame_pv::kFlickerSpeed) * variance;
    for (uint64_t k = 0; k < 8; ++k) {
        const uint64_t c_at = zflame_pv::kFlicker + 4 * k, t_at = zflame_pv::kFlickerTarget + 4 * k;
        float c = flame_f32(t, slot, c_at);
        const float target = flame_f32(t, slot, t_at);
        bool reached = false;
        if (target > c) {
            c = c + step;
            // The value isn't clamped to its target but keeps the small overshoot: 0.80 with
            // target 0.82 and step 0.03 becomes 0.83, which counts as reached, and a new target is
            // drawn.
            reached = c >= target;
        } else {
            c = c - step;
            reached = target >= c;
        }
        flame_set_f32(t, slot, c_at, c);
        if (reached) pvar_write_f32(t, slot, t_at, flame_rand(ctx, 1.0f - variance, 1.0f));
    }
}

void flame_steam_burst(ServicesContext& ctx, uint64_t slot, const ZuroradFlameSheet& sheet) {
    MobyArray& t = ctx.table;
    const int32_t left = wrapping_cast<int32_t>(pvar_read_u32(t, slot, zflame_pv::kSteamCountdown));
    // The burst falls on the call that finds 1 or less: a reload of 3 is counted to 2, then to 1,
    // and the third call fires. Read as signed, a negative count fires too.
    if (left >= 2) {
        pvar_write_u32(t, slot, zflame_pv::kSteamCountdown, wrapping_cast<uint32_t>(left - 1));
        return;
    }
    pvar_write_u32(t, slot, zflame_pv::kSteamCountdown,
                   wrapping_cast<uint32_t>(flame_frames(ctx, flame_u8(t, slot, zflame_pv::kSteamInterval))));
    const uint8_t count = flame_u8(t, slot, zflame_pv::kSteamCount);
    const float width = flame_f32(t, slot, zflame_pv::kWidth);
    const float spread = flame_f32(t, slot, zflame_pv::kSteamSpread);
    const float base = flame_f32(t, slot, zflame_pv::kSteamBase),
                variable = flame_f32(t, slot, zflame_pv::kSteamVariable);
    const float speed = flame_f32(t, slot, zflame_pv::kSteamSpeed), rise = flame_f32(t, slot, zflame_pv::kSteamRise);
    const uint16_t colour = pvar_read_u16(t, slot, zflame_pv::kSteamColour);
    const uint8_t colour_byte = flame_u8(t, slot, zflame_pv::kSteamColourByte);
    const float alpha_scale = static_cast<float>(flame_u8(t, slot, zflame_pv::kSteamAlpha));
    const uint8_t life = flame_u8(t, slot, zflame_pv::kSteamLife);
    const Ps2Vec p = at(t.records, slot).position;
    for (uint8_t n = 0; n < count; ++n) {
        const float a = h(flame_rand(ctx, -1.0f, 1.0f));
        // The bound of this second draw is itself random and carries the sign of a, so a chooses
        // the side and the particles gather around the middle of the sheet, where flame_rise_of is
        // highest.
        const float o = h(flame_rand(ctx, 0.0f, a * spread));
        // With width 4, base 1 and variable 3, an offset of 0 starts a particle 4 up in the
        // middle, and an offset of 0.5 starts it 1 up and 1 to the side.
        const std::array<Ps2Float, 4> at_point =
            flame_particle_point(p, sheet, flame_rise_of(o) * variable + base, width * o * 0.5f, false);
        Type43Params q;
        q.position = {at_point[0], at_point[1], at_point[2]};
        q.fourth = at_point[3].bits;
        q.velocity[0] = flame_rand(ctx, -speed, speed);
        q.velocity[1] = flame_rand(ctx, -speed, speed);
        q.velocity[2] = flame_rand(ctx, 0.0f, rise);
        q.fourth_step = 0;
        q.size = ps2_rand_float(ctx.seed, pvar_read_word(t, slot, zflame_pv::kSteamSizeLow),
                                pvar_read_word(t, slot, zflame_pv::kSteamSizeHigh));
        q.kept = 0;
        q.frames = flame_frames(ctx, life);
        q.colour = {wrapping_cast<uint8_t>(colour), wrapping_cast<uint8_t>(colour >> 8), colour_byte,
                    wrapping_cast<uint8_t>(saturating_cast<int32_t>(o * alpha_scale))};
        particle_type_count(ctx.game, 43);
        if (ctx.particles != nullptr) {
            if (!particle_type43_spawn(*ctx.particles, ctx.seed, q).first) particle_spawn_failed(ctx.game);
        } else {
            // Without a particle system there is nothing to spawn, but one step of the seed is
            // still taken so that the shared random sequence moves on.
            rand_next(ctx.seed);
        }
    }
}

// The ember's extra life: the 15-bit field of one step modulo the range's
// size, the remainder with the dividend's sign. A range of size 0 (its top
// one below its bottom) adds nothing instead of stopping the program.
int32_t flame_ember_extra(ServicesContext& ctx, int32_t low, int32_t high) {
    // Drawn before the range is looked at, so the seed moves by one step even when the range is
    // empty. With low 20 and high 29 the size is 10, and a field of 12345 adds 5.
    const int32_t value = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)));
    const int32_t size = strict_add(strict_sub(high, low), int32_t{1});
    if (size == 0 || size == -1) return 0;
    return value % size;
}

// Works like flame_steam_burst, but with a 16-bit count that flame_start doesn't set: the first
// wait is whatever the block holds.
void flame_ember_burst(ServicesContext& ctx, uint64_t slot, const ZuroradFlameSheet& sheet) {
    MobyArray& t = ctx.table;
    const uint16_t left = pvar_read_u16(t, slot, zflame_pv::kEmberCountdown);
    if (left >= 2) {
        pvar_write_u16(t, slot, zflame_pv::kEmberCountdown, wrapping_cast<uint16_t>(left - 1));
        return;
    }
    pvar_write_u16(t, slot, zflame_pv::kEmberCountdown,
                   wrapping_cast<uint16_t>(flame_frames(ctx, flame_u8(t, slot, zflame_pv::kEmberInterval))));
    const uint8_t count = flame_u8(t, slot, zflame_pv::kEmberCount);
    const float width = flame_f32(t, slot, zflame_pv::kWidth);
    const float spread = flame_f32(t, slot, zflame_pv::kEmberSpread),
                weight = flame_f32(t, slot, zflame_pv::kEmberWeight);
    const float base = flame_f32(t, slot, zflame_pv::kEmberBase),
                variable = flame_f32(t, slot, zflame_pv::kEmberVariable);
    const float speed = flame_f32(t, slot, zflame_pv::kEmberSpeed), rise = flame_f32(t, slot, zflame_pv::kEmberRise);
    const int32_t life_low = pvar_read_u16(t, slot, zflame_pv::kEmberLifeLow);
    const int32_t life_high = pvar_read_u16(t, slot, zflame_pv::kEmberLifeHigh);
    const uint32_t word_a = pvar_read_u32(t, slot, zflame_pv::kEmberWordA),
                   word_b = pvar_read_u32(t, slot, zflame_pv::kEmberWordB);
    const Ps2Vec p = at(t.records, slot).position;
    for (uint8_t n = 0; n < count; ++n) {
        // The draws of one ember go in a fixed order, size, life, offset, speeds, and all come
        // from the shared seed, so reordering these lines changes the fire and whatever is drawn
        // later.
        const Ps2Float size = ps2_rand_float(ctx.seed, pvar_read_word(t, slot, zflame_pv::kEmberSizeLow),
                                             pvar_read_word(t, slot, zflame_pv::kEmberSizeHigh));
        const int32_t extra = flame_ember_extra(ctx, life_low, life_high);
        const int32_t life = flame_frames(ctx, strict_add(life_low, extra));
        const float a = h(flame_rand(ctx, -1.0f, 1.0f));
        const float o = h(flame_rand(ctx, -(spread * a), spread * a));
        const float up = flame_rise_of(o);
        // Slows the embers near the sides: with weight 0.4 one thrown at the middle keeps its full
        // speed and one at offset 0.5 keeps 0.6 of it. A weight of 0 treats them all alike.
        const float e = up * weight + (1.0f - weight);
        const float vx = h(flame_rand(ctx, -speed, speed)) * e;
        const float vy = h(flame_rand(ctx, -speed, speed)) * e;
        const float vz = h(flame_rand(ctx, 0.0f, rise)) * e;
        const std::array<Ps2Float, 4> at_point =
            flame_particle_point(p, sheet, up * variable + base, o * 0.5f * width, true);
        Type22Request q;
        for (size_t k = 0; k < 4; ++k) at(q.words, k) = at(at_point, k).bits;
        q.words[4] = f(vx).bits;
        q.words[5] = f(vy).bits;
        q.words[6] = f(vz).bits;
        q.words[7] = 0;
        q.words[8] = size.bits;
        q.words[9] = word_a;
        q.words[10] = word_b;
        q.words[11] = wrapping_cast<uint32_t>(life);
        spawn_particle_type22(ctx, q);
    }
}

// Moves the held light one step towards its target, or draws a new target when the step would pass
// it. The light's position is kept in the slot's own sphere.
void flame_wander_light(ServicesContext& ctx, uint64_t slot, const ZuroradFlameSheet& sheet) {
    MobyArray& t = ctx.table;
    const uint8_t held = flame_u8(t, slot, zflame_pv::kLightSlot);
    if (held >= 8) return;
    LightSlot& s = at(ctx.game.light_slots.slots, held);
    if (s.state == 0) return;
    const Ps2Vec q = pvar_read_vec4(t, slot, zflame_pv::kLightTarget);
    const FlameVec diff{h(q.x) - h(s.sphere[0]), h(q.y) - h(s.sphere[1]), h(q.z) - h(s.sphere[2]), 0.0f};
    const float d = flame_length(diff);
    const float speed = flame_f32(t, slot, zflame_pv::kWanderSpeed);
    // Within one step of the target the light rests for this call and only the target changes, so
    // the move below can't overshoot.
    if (speed > d) {
        const float across = static_cast<float>(flame_u8(t, slot, zflame_pv::kWanderAcross));
        const float along = static_cast<float>(flame_u8(t, slot, zflame_pv::kWanderAlong));
        const float r1 = h(flame_rand(ctx, -across, across));
        const float r2 = h(flame_rand(ctx, -along, along));
        // From the top left corner, half the width leads to the middle, give or take half the
        // draw: width 4 and a range of 1 give 1.5 to 2.5 across. The factor for the lift is
        // negative because row_step points down, so the target lies above the corner.
        const FlameVec side = flame_along(sheet.column_step, (flame_f32(t, slot, zflame_pv::kWidth) + r1) * 0.5f);
        const FlameVec down = flame_along(sheet.row_step, (flame_f32(t, slot, zflame_pv::kLift) + r2) * -0.5f);
        const Ps2Vec p = at(t.records, slot).position;
        const FlameVec& tl = sheet.top_left;
        pvar_write_vec4(t, slot, zflame_pv::kLightTarget,
                        Ps2Vec{f(((tl[0] + side[0]) + down[0]) + h(p.x)), f(((tl[1] + side[1]) + down[1]) + h(p.y)),
                               f(((tl[2] + side[2]) + down[2]) + h(p.z)), f((h(p.w) + sheet.lane_a) + sheet.lane_b)});
        return;
    }
    // A light already on its target with no speed stays put (the fraction
    // would be 0 / 0).
    const float k = d == 0.0f ? 0.0f : speed / d;
    // The speed is at most d here, so k is at most 1: speed 0.5 at distance 2 covers a quarter of
    // the way.
    for (size_t lane = 0; lane < 3; ++lane) at(s.sphere, lane) = f(h(at(s.sphere, lane)) + at(diff, lane) * k);
    s.sphere[3] = f(static_cast<float>(flame_u8(t, slot, zflame_pv::kLightRadius)));
}

}  // namespace

float zurorad_flame_fade(float d, float reach, float width) {
    if (d > reach) return 0.0f;
    // Reach 50 and width 10 fade from 40 on, so a distance of 45 gives 0.5. A width beyond the
    // reach has its inner edge held at 0, and a width of 0 puts that edge on the reach itself, so
    // the division below isn't reached.
    const float inner = reach - width > 0.0f ? reach - width : 0.0f;
    if (d > inner) return 1.0f - (d - inner) / width;
    return 1.0f;
}

void zurorad_flame_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (at(t.records, slot).pvars.size() < zflame_pv::kBlock) return;
    if (at(t.records, slot).state == 0) flame_start(ctx, slot);

    MobyRecord& m = at(t.records, slot);
    const float width = flame_f32(t, slot, zflame_pv::kWidth), lift = flame_f32(t, slot, zflame_pv::kLift);
    // The moby's scale follows the larger side of the sheet: width 4, lift 8 and a template scale
    // of 1 give 2. Without a template it is 0.
    const float larger = lift > width ? lift : width;
    const std::optional<MobySpawnTemplate> tmpl = ctx.classes.class_spawn_template(kZuroradFlameClass);
    const float template_scale = tmpl ? h(tmpl->scale) : 0.0f;
    m.scale = f(larger * template_scale * 0.25f);

    const FlameVec to_camera{h(m.position.x) - h(ctx.view_position.x), h(m.position.y) - h(ctx.view_position.y),
                             h(m.position.z) - h(ctx.view_position.z), 0.0f};
    const float d = flame_length(to_camera);
    // The draw distance is the spawn mark read as signed 16 bits; a negative one hides the flame
    // at any distance.
    const float reach = static_cast<float>(wrapping_cast<int16_t>(m.spawn_mark));
    const float fade = zurorad_flame_fade(d, reach, flame_f32(t, slot, zflame_pv::kFadeWidth));
    flame_set_f32(t, slot, zflame_pv::kFade, fade);

    bool shown = d <= reach;
    // An always active flame, or a run without a view, is tested by distance only. The sphere has
    // the light's radius, so a flame just outside the picture can still light what is in it.
    if (shown && m.always_active == 0 && ctx.view != nullptr) {
        const Ps2Vec sphere{m.position.x, m.position.y, m.position.z,
                            f(static_cast<float>(flame_u8(t, slot, zflame_pv::kLightRadius)))};
        shown = !sphere_outside_view(*ctx.view, f(255.0f), sphere);
    }

    if (shown) {
        const std::optional<uint16_t> index = unit_record_at(kZuroradFlameLevel, kZuroradFlameDrawAddress);
        if (index) {
            const uint32_t code = uint32_t{*index} << 16;
            // The hook goes in first and the draw list only if the hook was accepted, so the list
            // isn't asked for without the hook.
            if (deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kFrameHook, slot)))
                deferred_push(ctx.game.deferred, deferred_call_of(code | deferred_kind::kBatches, slot));
        }
        if ((flame_u8(t, slot, zflame_pv::kFlags) & 0x4u) != 0) flame_keep_light(ctx, slot, fade);
    } else {
        flame_release_light(ctx, slot);
    }
    // Arms the next frame hook. It is set on hidden ticks too, where no hook is requested, and
    // stays set until the flame is shown again.
    flame_set_u8(t, slot, zflame_pv::kFlags, flame_u8(t, slot, zflame_pv::kFlags) | 0x2u);
}

void zurorad_flame_frame_hook(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (at(t.records, slot).pvars.size() < zflame_pv::kBlock) return;
    // Comes before the flag test, so the flicker moves on with each run of the hook, armed or not,
    // and the sheet below already uses the new values.
    flame_flicker(ctx, slot);
    if ((flame_u8(t, slot, zflame_pv::kFlags) & 0x2u) == 0) return;
    const float time = static_cast<float>(wrapping_cast<int32_t>(ctx.game.run_frame));
    const ZuroradFlameSheet sheet = zurorad_flame_sheet(t, slot, time);
    flame_steam_burst(ctx, slot, sheet);
    flame_ember_burst(ctx, slot, sheet);
    flame_wander_light(ctx, slot, sheet);
    // The bit is known to be set at this point, so the exclusive or clears it, and a second run
    // before the next update stops at the test above.
    flame_set_u8(t, slot, zflame_pv::kFlags, flame_u8(t, slot, zflame_pv::kFlags) ^ 0x2u);
}

}  // namespace qz::game
