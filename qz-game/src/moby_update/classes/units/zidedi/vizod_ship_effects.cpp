/*
 * Turns the boss's joints, matrix, scale and block into particles, small explosions, looping sound
 * events, one light and the quads of the beam. What lasts between ticks sits in words of the
 * boss's block: the voice of a loop, with -1 for none, and the light slot, negative for none. The
 * two VizodShipFightRoutines methods tie these to the tick: linked mobys are stepped or placed
 * first, then sound, sparks and light follow. The particle routines draw from the shared seed, so
 * moving or skipping a draw changes later random results. The beam batch only reads the table.
 */
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_effects.hpp"

#include <array>
#include <bit>
#include <optional>

#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace vzp = vizod_ship_pvar;
namespace vzs = vizod_ship_state;
using V3 = hv::Vec3;
using host_words::f;

// The joints that spark, by piece slot (slot 10 is the boss's own link).
struct VizodEmitter {
    uint64_t slot;
    uint32_t joint;
};
constexpr std::array<VizodEmitter, 6> kVizodEmitters = {{{9, 9}, {0, 10}, {1, 11}, {2, 12}, {3, 13}, {10, 20}}};
constexpr std::array<uint32_t, 6> kVizodSmokeJoints = {20, 9, 14, 4, 6, 8};

// The colour words of the particle sets: at birth, at death.
struct VizodColours {
    uint32_t birth;
    uint32_t death;
};
constexpr VizodColours kVizodSparkOdd{0xCF0000FFu, 0xCFu};
constexpr VizodColours kVizodSparkEven{0x6000FFFFu, 0x80u};
constexpr VizodColours kVizodFlash{0xEFFF7F4Fu, 0xFF0000u};
constexpr VizodColours kVizodSmokeOdd{0xDF000FFFu, 0xCFu};
constexpr VizodColours kVizodSmokeEven{0x8000FFFFu, 0x80u};

constexpr int16_t kVizodSizeStep = -100;
constexpr float kVizodLightBack = 7.0f;
constexpr float kVizodLightRange = 50.0f;
constexpr std::array<float, 4> kVizodLightParameters = {3.0f, 0.5f, 0.01f, 0.0f};

int32_t ve_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}
int32_t ve_i32(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}
void ve_set_i32(MobyArray& t, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v));
}
int32_t ve_r15(ServicesContext& ctx) { return static_cast<int32_t>(rand_field15(rand_next(ctx.seed))); }
float ve_rand(ServicesContext& ctx, float a, float b) { return rand_float_host(ctx.seed, a, b); }
bool ve_odd_tick(const ServicesContext& ctx) { return (ctx.frame & 1u) != 0; }

float ve_class_scale(const ServicesContext& ctx) {
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(kVizodShipClass);
    return c ? hv::load(c->scale) : 0.0f;
}
// The boss's scale over its class's scale times `d` (infinite or NaN
// without class data: the sizes made from it saturate).
float ve_size_factor(const ServicesContext& ctx, uint64_t row, float d) {
    // A boss at twice its class's scale with d = 4 gives 2 / 4 = 0.5, so a spark of 350 starts at
    // 175.
    return hv::load(ctx.table[row].scale) / (ve_class_scale(ctx) * d);
}

Ps2Vec ve_joint(const ServicesContext& ctx, uint64_t row, uint32_t joint) {
    const HostVec4 j = moby_joint_world(ctx, row, joint);
    return {f(j[0]), f(j[1]), f(j[2]), f(j[3])};
}

void ve_particle(ServicesContext& ctx, const Ps2Vec& at_point, const VizodColours& c, int32_t life, int16_t size,
                 int16_t step) {
    Type04Params p;
    p.position = at_point;
    p.colour_a = c.birth;
    p.colour_b = c.death;
    p.frames = life;
    p.start_size = size;
    p.growth = step;
    p.blend_index = 1;
    spawn_particle_type04(ctx, p);
}

// The flash: its size drawn before its life; it shrinks to nothing.
void ve_flash(ServicesContext& ctx, const Ps2Vec& p, float k) {
    const int16_t size = saturating_cast<int16_t>(k * ve_rand(ctx, 100.0f, 250.0f));
    // The remainder is 0 to 4 and fits below bit 3, so the OR acts as adding 8: a life of 8 to 12
    // ticks before scaling.
    const int32_t life = ve_frames(ctx, (ve_r15(ctx) % 5) | 8);
    ve_particle(ctx, p, kVizodFlash, life, size, wrapping_sub(int16_t{0}, size));
}

V3 ve_matrix_row(const MobyRecord& m, size_t first) {
    return {hv::load(qz::at(m.matrix, first)), hv::load(qz::at(m.matrix, first + 1)),
            hv::load(qz::at(m.matrix, first + 2))};
}
// A negative length turns the vector round, which the hull explosions use to reach both sides; a
// zero vector stays zero instead of being divided by its length.
V3 ve_to_length(const V3& v, float length) {
    const float l = hv::length(v);
    return l == 0.0f ? V3{} : hv::scale(v, length / l);
}

}  // namespace

void vizod_ship_loop_sound(ServicesContext& ctx, uint64_t row, uint64_t voice_at, int32_t kind, int32_t value) {
    MobyArray& t = ctx.table;
    const int32_t voice = ve_i32(t, row, voice_at);
    // A voice that is set counts as playing when there is no sound provider; without that test an
    // event would be pushed on every tick.
    if (voice != -1 &&
        (ctx.sound == nullptr || ctx.sound->voice_owned(std::bit_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))))
        return;
    // The word already reads as no voice while the event is pushed; the result of the push then
    // takes its place, so the next tick has something to ask about.
    ve_set_i32(t, row, voice_at, -1);
    ve_set_i32(t, row, voice_at, push_moby_event(ctx, kind, value, row));
}

void vizod_ship_sparks(ServicesContext& ctx, uint64_t row) {
    const float k = ve_size_factor(ctx, row, 4.0f);
    const uint8_t phase = ctx.table[row].scene_state;
    // The piece is looked up for phases 1 to 6 alone. In other phases -1 matches no slot, so all
    // attached pieces spark on every even tick.
    const int8_t next_piece = phase >= 1 && phase <= 6 ? vizod_ship_phase_piece(phase) : int8_t{-1};
    for (const VizodEmitter& e : kVizodEmitters) {
        // A link word of 0 means the piece has gone, and its joint stays dark and uses no random
        // draws.
        if (ve_i32(ctx.table, row, vzp::kPieces + 4 * e.slot) == 0) continue;
        const Ps2Vec p = ve_joint(ctx, row, e.joint);
        // Odd ticks give the smaller spark with a life of 15 to 20, even ticks the larger one with
        // 15 to 22, both before scaling. The one-in-nine draw is made just for the next piece to
        // break off, as the slot comparison comes first.
        if (ve_odd_tick(ctx)) {
            const int32_t life = ve_frames(ctx, ve_r15(ctx) % 6 + 15);
            ve_particle(ctx, p, kVizodSparkOdd, life, saturating_cast<int16_t>(k * 350.0f), kVizodSizeStep);
        } else if (static_cast<int64_t>(e.slot) != next_piece || ve_r15(ctx) % 9 == 0) {
            const int32_t life = ve_frames(ctx, (ve_r15(ctx) & 7) + 15);
            ve_particle(ctx, p, kVizodSparkEven, life, saturating_cast<int16_t>(k * 600.0f), kVizodSizeStep);
        }
        // The flash does not depend on the spark: it is made on odd and even ticks, also when the
        // next piece skips its spark.
        ve_flash(ctx, p, k);
    }
}

void vizod_ship_smoke(ServicesContext& ctx, uint64_t row) {
    for (const uint32_t joint : kVizodSmokeJoints) {
        // Drawn anew for each joint. A boss at its class's scale gets k from 0.2 to 0.275, which
        // makes the jitter below at most about 0.385 per axis.
        const float k = ve_rand(ctx, 0.8f, 1.1f) * hv::load(ctx.table[row].scale) / (ve_class_scale(ctx) * 4.0f);
        Ps2Vec p = ve_joint(ctx, row, joint);
        for (Ps2Float* lane : {&p.x, &p.y, &p.z}) *lane = f(hv::load(*lane) + ve_rand(ctx, -1.4f * k, 1.4f * k));
        if (ve_odd_tick(ctx)) {
            const int32_t life = ve_frames(ctx, ve_r15(ctx) % 41 + 20);
            ve_particle(ctx, p, kVizodSmokeOdd, life, saturating_cast<int16_t>(k * ve_rand(ctx, 450.0f, 550.0f)),
                        kVizodSizeStep);
            continue;
        }
        // On even ticks phase 0 smokes at all six joints, and without a draw, as the phase is
        // tested first. In the other phases a joint passes one time in twelve.
        if (ctx.table[row].scene_state != 0 && ve_r15(ctx) % 12 != 0) continue;
        const int32_t life = ve_frames(ctx, ve_r15(ctx) % 31 + 20);
        ve_particle(ctx, p, kVizodSmokeEven, life, saturating_cast<int16_t>(k * ve_rand(ctx, 600.0f, 800.0f)),
                    kVizodSizeStep);
    }
}

void vizod_ship_dying_effects(ServicesContext& ctx, uint64_t row) {
    if (ve_r15(ctx) % 17 == 0) {
        // Here the size also moves the explosion, so missing class data must give 0, not infinity:
        // the burst then sits at the boss's own position with no size.
        const float s = ve_class_scale(ctx) == 0.0f ? 0.0f : ve_size_factor(ctx, row, 3.0f);
        const MobyRecord& m = ctx.table[row];
        V3 p = hv::point(m.position);
        constexpr std::array<float, 3> kAmplitudes = {5.0f, 4.0f, 4.0f};
        for (size_t i = 0; i < kAmplitudes.size(); ++i) {
            const float a = qz::at(kAmplitudes, i);
            // One random offset along each of the boss's own axes, so the burst stays near the
            // hull however the boss is turned. At class scale s is 1/3, which gives up to about
            // 1.67 along the first axis and 1.33 along the other two.
            p = hv::add(p, ve_to_length(ve_matrix_row(m, 4 * i), ve_rand(ctx, -a, a) * s));
        }
        const Ps2Vec at_point{f(p[0]), f(p[1]), f(p[2]), m.position.w};
        spawn_explosion_fx(ctx, explosion_records::kFxStandard, s * 1.6f, 13.0f, row, at_point, -1);
    }
    // The smoke runs on every dying tick, whether or not the explosion was drawn.
    vizod_ship_smoke(ctx, row);
}

void vizod_ship_final_explosion(ServicesContext& ctx, uint64_t row) {
    constexpr ExplosionRecord kVizodFinal{0.0f, 0.0f, 5.0f, 3.0f, 0.0f, 1.0f, 0.0f, 30, 8, 32, 0, 7, 1};
    explode_at(ctx, kVizodFinal, row, ctx.table[row].position, 0);
}

void vizod_ship_light(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[row];
    const V3 nose = ve_matrix_row(m, 0);
    const float l = hv::length(nose);
    // A matrix row of no length gives no direction to step back along, so the light then sits at
    // the boss's position.
    const V3 at_point =
        l == 0.0f ? hv::point(m.position) : hv::sub(hv::point(m.position), hv::scale(nose, kVizodLightBack / l));
    // Words 0 to 3 hold the light's parameters, 4 to 6 its position and 7 its range; the update of
    // a held slot below copies the same two halves.
    std::array<uint32_t, 8> payload{};
    for (size_t k = 0; k < 4; ++k) qz::at(payload, k) = std::bit_cast<uint32_t>(qz::at(kVizodLightParameters, k));
    for (size_t k = 0; k < 3; ++k) qz::at(payload, 4 + k) = std::bit_cast<uint32_t>(at_point[k]);
    qz::at(payload, 7) = std::bit_cast<uint32_t>(kVizodLightRange);
    LightSlots& lights = ctx.game.light_slots;
    if (ve_i32(t, row, vzp::kLightSlot) < 0) {
        const std::optional<uint32_t> taken = slot8_insert(lights, payload, ctx.game.load_extra);
        // A refusal stores -1, so the next tick tries again.
        ve_set_i32(t, row, vzp::kLightSlot, taken ? static_cast<int32_t>(*taken) : -1);
        return;
    }
    const int32_t held = ve_i32(t, row, vzp::kLightSlot);
    if (held > 7) return;
    LightSlot& s = qz::at(lights.slots, static_cast<uint64_t>(held));
    // The parameters are copied again just when the slot is not in state 1, for example after a
    // release; the sphere is copied every time, as the boss moves.
    if (s.state != 1)
        for (size_t k = 0; k < 4; ++k) qz::at(s.colour, k) = qz::at(payload, k);
    s.state = 1;
    for (size_t k = 0; k < 4; ++k) qz::at(s.sphere, k) = Ps2Float::from_bits(qz::at(payload, 4 + k));
}

// Because the slot word survives, a later vizod_ship_light call would set the same slot's state
// back to 1. The release belongs after the last light update.
void vizod_ship_release_light(ServicesContext& ctx, uint64_t row) {
    const int32_t held = ve_i32(ctx.table, row, vzp::kLightSlot);
    if (held >= 0 && held < 8) qz::at(ctx.game.light_slots.slots, static_cast<uint64_t>(held)).state = 0;
}

void VizodShipFightRoutines::shield_and_escort(ServicesContext& ctx, uint64_t row) {
    vizod_ship_shield_step(ctx, row);
    // The phase is read after the shield's step. Outside phase 4 the loop is simply not restarted;
    // no stop is sent from here.
    if (ctx.table[row].scene_state == 4) vizod_ship_loop_sound(ctx, row, vzp::kShieldVoice, 6, 4);
}

void VizodShipFightRoutines::place_linked(ServicesContext& ctx, uint64_t row) {
    vizod_ship_place_linked(ctx, row);
    // The record is looked up after the placing, which can spawn mobys. A falling boss sparks
    // while its timer is above 120 scaled ticks and stops sparking below that.
    const MobyRecord& m = ctx.table[row];
    if (m.state != vzs::kFalling || ve_i32(ctx.table, row, vzp::kTimer) > ve_frames(ctx, 120)) vizod_ship_sparks(ctx, row);
    vizod_ship_loop_sound(ctx, row, vzp::kEngineVoice, 0, 4);
    vizod_ship_light(ctx, row);
}

namespace {

constexpr float kVizodBeamLongest = 100.0f;
constexpr float kVizodBeamHalfWidth = 0.5f;
constexpr float kVizodBeamFade = 10.0f;
constexpr uint32_t kVizodBeamGrey = 0x808080u;
constexpr uint32_t kVizodBeamColour = 0x40808080u;
constexpr uint64_t kVizodBeamTexture = 52;

V3 ve_pvar_point(const MobyArray& t, uint64_t row, uint64_t at) {
    return {hv::load(pvar_read_word(t, row, at)), hv::load(pvar_read_word(t, row, at + 4)),
            hv::load(pvar_read_word(t, row, at + 8))};
}
// v scaled by k / |v|, zero when |v|^2 is 0.
V3 ve_per_length(const V3& v, float k) {
    const float q = hv::dot(v, v);
    return q == 0.0f ? V3{} : hv::scale(v, k / hv::length(v));
}

}  // namespace

std::optional<FxPrimBatch> vizod_ship_beam_fx(const MobyArray& table, uint64_t row) {
    if (row >= table.size()) return std::nullopt;
    const MobyRecord& m = table[row];
    if (m.class_id != kVizodShipClass || m.pvars.size() < vzp::kBlock) return std::nullopt;
    const V3 start = ve_pvar_point(table, row, kVizodBeamStart);
    const V3 e = hv::sub(ve_pvar_point(table, row, vzp::kBeamEnd), start);
    const float g = hv::length(e);
    // A beam of 140 is scaled by 100 / 140 and keeps its direction.
    const V3 h = g > kVizodBeamLongest ? hv::scale(e, kVizodBeamLongest / g) : e;
    const float t = hv::length(h);
    // After the cut t is at most 100 apart from rounding, so the step u is 1 in practice, and s is
    // the beam's direction at that length.
    const float u = t / kVizodBeamLongest > 1.0f ? t / kVizodBeamLongest : 1.0f;
    const V3 s = ve_per_length(h, u);
    const float scroll = static_cast<float>(std::bit_cast<int32_t>(pvar_read_u32(table, row, kVizodBeamScroll)));
    // The scroll moves the whole row of quads back along the beam by a twentieth of its value: a
    // scroll of 10 gives 0.5.
    const V3 w = ve_per_length(s, scroll / 20.0f);
    FxPrimBatch batch;
    batch.texture = kVizodBeamTexture;
    batch.flag_a = 1;
    // Written as a negated test so that a length that is not a number also returns the batch
    // without quads.
    if (!(hv::dot(h, h) > 0.0f)) return batch;
    const V3 across{s[1], -s[0], 0.0f};
    // l is level and at right angles to the beam, and mm is at right angles to both, so a quad
    // stands square across the beam with its corners 0.5 out along each. A beam along x gets l
    // along y and mm along z.
    const V3 l = s[0] == 0.0f && s[1] == 0.0f ? V3{} : ve_per_length(across, kVizodBeamHalfWidth);
    const V3 mm = ve_per_length(hv::cross(s, l), kVizodBeamHalfWidth);
    V3 at_point = hv::sub(start, w);
    uint32_t colour = kVizodBeamColour;
    float d = 0.0f;
    // A beam with any length gets at least one quad. With t = 2.5 the quads sit at d = 0, 1 and 2.
    do {
        // The top byte falls from 64, the steady 0x40, so the fade starts without a jump: for t =
        // 30 and d = 25 it is 5 * 6.4 = 32. A beam of 10 or shorter does not fade.
        if (t > kVizodBeamFade && d > t - kVizodBeamFade)
            colour = (static_cast<uint32_t>(saturating_cast<int32_t>((t - d) * 6.4f)) << 24) | kVizodBeamGrey;
        FxPrim q;
        q.uv = {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}};
        const std::array<V3, 4> corners = {hv::sub(hv::sub(at_point, l), mm), hv::sub(hv::add(at_point, l), mm),
                                           hv::add(hv::sub(at_point, l), mm), hv::add(hv::add(at_point, l), mm)};
        for (size_t c = 0; c < 4; ++c) {
            const V3& p = qz::at(corners, c);
            qz::at(q.corners, c) = {p[0], p[1], p[2]};
            qz::at(q.colours, c) = colour;
        }
        batch.prims.push_back(q);
        d += u;
        at_point = hv::add(at_point, s);
    } while (d < t);
    return batch;
}

}  // namespace qz::game
