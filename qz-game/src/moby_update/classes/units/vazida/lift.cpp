// The level-16 lift and its glow rings (see lift.hpp).
#include "qz-game/src/moby_update/classes/units/vazida/lift.hpp"

#include <array>
#include <cmath>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/fx_items.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/particles/colour_blend.hpp"

namespace qz::game {

namespace {

namespace vlf_p = vazida_lift_pvar;
namespace vlf_s = vazida_lift_state;
using host_words::f;
using host_words::h;

// Added to both shaft ends by VlfShaft, so the lift floats half a unit above either one.
constexpr float kVlfRest = 0.5f;
constexpr float kVlfCallReach = 20.0f, kVlfCallHeight = 1.0f;
constexpr float kVlfShaftReach = 2.25f, kVlfBelow = 2.0f, kVlfBelowSlack = 1.0f;
// The most the lift moves in one update. vazida_lift_glow also divides by it, so changing it
// shifts the speed at which the full glow colour is reached.
constexpr float kVlfTopSpeed = 0.10000001f;
// The halt rate is four times the normal one, which makes the lift stop sooner over a hero than at
// the end of its travel.
constexpr float kVlfRate = 0.0033333339f, kVlfHaltRate = 0.013333336f;
constexpr int32_t kVlfSound = 0, kVlfSoundMode = 4;
constexpr uint32_t kVlfRestColour = 0x00408000u, kVlfFullColour = 0x40C08030u;
// 120 frames times the step is about 3.1416, half a turn. That is exactly 12 of the 24 quads, so
// when the frame count wraps to 0 the ring looks the same and no jump shows.
constexpr uint64_t kVlfTurnFrames = 120;
constexpr float kVlfTurnStep = 0.026179917f;
constexpr int32_t kVlfQuads = 24;
constexpr float kVlfQuadArc = 0.2617994f, kVlfQuarter = 1.5707964f;
constexpr float kVlfLowRadius = 2.85f, kVlfHighRadius = 2.9f;
constexpr float kVlfLowSide = 0.7376343f, kVlfLowAlong = 2.7528887f;
constexpr float kVlfHighSide = 0.75057524f, kVlfHighAlong = 2.801185f;
constexpr float kVlfHalfBand = 0.5f;

// The shaft: its half-height and centre.
struct VlfShaft {
    float half, x, y, z;
    // With z 10 and half 4 the lift rests at 14.5 on top and at 6.5 at the bottom.
    float top() const { return z + half + kVlfRest; }
    float bottom() const { return z - half + kVlfRest; }
};

// Gives nothing without a level record or when the block's index finds no cylinder. Both the
// update and the glow then stop before they read or draw anything else.
std::optional<VlfShaft> vlf_shaft(const GameState& game, const MobyArray& t, uint64_t slot) {
    if (!game.shared_level_record) return std::nullopt;
    const int32_t index = wrapping_cast<int32_t>(pvar_read_u32(t, slot, vlf_p::kShaft));
    const formats::LevelShape* s =
        formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cylinder, index);
    if (s == nullptr) return std::nullopt;
    return VlfShaft{formats::shape_float(*s, 40), formats::shape_float(*s, 48), formats::shape_float(*s, 52),
                    formats::shape_float(*s, 56)};
}

float vlf_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void vlf_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t vlf_voice(const MobyArray& t, uint64_t slot) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, vlf_p::kVoice));
}
void vlf_set_voice(MobyArray& t, uint64_t slot, int32_t v) {
    pvar_write_u32(t, slot, vlf_p::kVoice, wrapping_cast<uint32_t>(v));
}

// The hero stands on the lift, not held.
bool vlf_ridden(const ServicesContext& ctx, uint64_t slot) {
    const HeroRecord& hero = ctx.hero;
    return hero.ground_hit_kind != 0 && hero.ground_hit_moby == slot && hero.ground_hold == 0;
}

// With a provider: the voice plays for the lift; without: any handle.
bool vlf_sounding(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    // Without a provider the stored handle is the only evidence, so vlf_silence has to put -1 back
    // or the lift would count as sounding from then on.
    if (ctx.sound == nullptr) return voice != -1;
    return ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
}

void vlf_silence(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    if (ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
    vlf_set_voice(ctx.table, slot, -1);
}

float vlf_flat_gap(float ax, float ay, float bx, float by) {
    const float dx = ax - bx, dy = ay - by;
    return host::sqrt_f32(dx * dx + dy * dy);
}

// Resting tick: stops a leftover voice, then looks for a reason to leave, either the hero waiting
// at the other end or standing on the lift. On leaving it prepares target, speed and state, and
// vlf_travel starts to move the lift on the next tick.
void vlf_rest(ServicesContext& ctx, uint64_t slot, const VlfShaft& shaft) {
    MobyArray& t = ctx.table;
    const int32_t voice = vlf_voice(t, slot);
    // The tick that arrives stops the sound only if its step was zero, so a voice can still be
    // playing here.
    if (vlf_sounding(ctx, slot, voice)) vlf_silence(ctx, slot, voice);
    MobyRecord& m = t[slot];
    // The unit byte still names the end where the lift rests, so the opposite end is the possible
    // destination.
    const float other = m.scene_state != 0 ? shaft.bottom() : shaft.top();
    const Ps2Vec& hero = ctx.hero.position;
    // The flat distance is taken from the lift but the height from the other end. If that end is
    // at 6.5, a hero less than 20 units away with z between 5.5 and 7.5 calls the lift.
    const bool called = vlf_flat_gap(h(hero.x), h(hero.y), h(m.position.x), h(m.position.y)) < kVlfCallReach &&
                        std::fabs(h(hero.z) - other) < kVlfCallHeight;
    if (!called && !vlf_ridden(ctx, slot)) return;
    // Flipped at departure, not at arrival: during the travel the byte already names the end the
    // lift is bound for.
    m.scene_state = m.scene_state == 0 ? 1 : 0;
    vlf_put(t, slot, vlf_p::kTarget, other);
    vlf_put(t, slot, vlf_p::kSpeed, 0.0f);
    m.state = vlf_s::kTravelling;
}

// Moves the lift one step toward its target, keeps sound and glow in line with the motion, and
// goes back to resting once it has arrived and is empty. Height and speed are worked on as local
// copies and written back after the seek.
void vlf_travel(ServicesContext& ctx, uint64_t slot, const VlfShaft& shaft) {
    MobyArray& t = ctx.table;
    float z = h(t[slot].position.z);
    const float goal = vlf_f32(t, slot, vlf_p::kTarget);
    const Ps2Vec& hero = ctx.hero.position;
    // A hero just below the lift in the shaft halts it on the way down.
    const bool beneath = vlf_flat_gap(h(hero.x), h(hero.y), shaft.x, shaft.y) < kVlfShaftReach &&
                         std::fabs(z - h(hero.z) - kVlfBelow) <= kVlfBelowSlack && z >= goal;
    // Aiming at its own height leaves the lift nothing to travel, so it only sheds speed. The hero
    // has to be 1 to 3 units below it: with the lift at 10, his z lies from 7 to 9. The target in
    // the block stays, so the descent resumes once he has moved away.
    const float aim = beneath ? z : goal;
    const float rate = beneath ? kVlfHaltRate : kVlfRate;
    float speed = vlf_f32(t, slot, vlf_p::kSpeed);
    const float step = seek_with_braking(aim, rate, rate, kVlfTopSpeed, z, speed);
    t[slot].position.z = f(z);
    vlf_put(t, slot, vlf_p::kSpeed, speed);
    const int32_t voice = vlf_voice(t, slot);
    const bool sounding = vlf_sounding(ctx, slot, voice);
    // The sound follows the step actually made, not the state: it starts with the first movement,
    // stops while the lift is halted over the hero and starts again afterwards. The returned voice
    // is stored so that it can be released later.
    if (step != 0.0f && !sounding) vlf_set_voice(t, slot, push_moby_event(ctx, kVlfSound, kVlfSoundMode, slot));
    else if (step == 0.0f && sounding) vlf_silence(ctx, slot, voice);
    // An arrived lift stays in this state while the hero is still on it. Resting would take him
    // for a new rider and send the lift straight back, so he has to step off first.
    if (z != goal || vlf_ridden(ctx, slot)) {
        if (speed == 0.0f) return;
        // The glow is queued anew on each moving tick, with the record in the upper 16 bits of the
        // word and the batch kind below. Without a record the lift moves all the same, just with
        // no glow queued.
        if (const std::optional<uint16_t> record = unit_record_at(kVazidaLiftLevel, kVazidaLiftGlowAddress))
            (void)deferred_push(ctx.game.deferred,
                                deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, slot));
        return;
    }
    // Arrived with nobody on it: the motion record written after the state
    // step holds the last step, and nothing from the next tick on.
    t[slot].state = vlf_s::kResting;
}

// One quad of a ring at height g, its lower edge at angle a.
FxPrim vlf_quad(float a, float g, float ux, float uy, float px, float py, uint32_t colour) {
    // The second pair is the direction a quarter turn ahead. Adding a share of it to the first
    // pair gives the edge 15 degrees further on without another sine and cosine for that angle.
    const float c = host::cos_f32(a), s = host::sin_f32(a);
    const float cq = host::cos_f32(a + kVlfQuarter), sq = host::sin_f32(a + kVlfQuarter);
    // Half the lift's up row is taken from the lower corners and added to the upper ones, so the
    // band leans with a tilted lift. Only x and y lean; the heights stay at g plus and minus 0.5.
    const float hx = ux / 2.0f, hy = uy / 2.0f;
    FxPrim q;
    // The order is near low, near high, far low, far high, and the texture coordinates below match
    // it index by index. With a = 0, no lean and the lift at the origin, the near low corner is
    // (2.85, 0) and the far low one (2.7529, 0.7376).
    q.corners = {{{kVlfLowRadius * c - hx + px, kVlfLowRadius * s - hy + py, g - kVlfHalfBand},
                  {kVlfHighRadius * c + hx + px, kVlfHighRadius * s + hy + py, g + kVlfHalfBand},
                  {kVlfLowSide * cq + kVlfLowAlong * c - hx + px, kVlfLowSide * sq + kVlfLowAlong * s - hy + py,
                   g - kVlfHalfBand},
                  {kVlfHighSide * cq + kVlfHighAlong * c + hx + px, kVlfHighSide * sq + kVlfHighAlong * s + hy + py,
                   g + kVlfHalfBand}}};
    q.uv = {{{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}}};
    q.colours = {colour, colour, colour, colour};
    return q;
}

}  // namespace

// Runs one state step and then publishes how far it moved the lift. The placing state falls to
// resting after one tick; after that the lift alternates between resting and travelling.
void vazida_lift_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vlf_p::kBlock) return;
    const std::optional<VlfShaft> shaft = vlf_shaft(ctx.game, t, slot);
    if (!shaft) return;
    // A copy, since the state step overwrites the position in place and the motion below needs the
    // old one.
    const Ps2Vec before = t[slot].position;
    switch (t[slot].state) {
        case vlf_s::kPlace:
            vlf_set_voice(t, slot, -1);
            // This value lacks the rest height, but vlf_rest writes a fresh target before
            // vlf_travel ever reads one.
            vlf_put(t, slot, vlf_p::kTarget, shaft->z + shaft->half);
            t[slot].scene_state = 1;
            t[slot].state = vlf_s::kResting;
            t[slot].position.z = f(shaft->top());
            break;
        case vlf_s::kResting: vlf_rest(ctx, slot, *shaft); break;
        case vlf_s::kTravelling: vlf_travel(ctx, slot, *shaft); break;
        default: break;
    }
    const Ps2Vec& after = t[slot].position;
    // Written on resting ticks too, where it comes out as zero. Otherwise the last step would
    // remain in the block and go on moving a rider.
    const std::array<Ps2Float, 4> moved{f(h(after.x) - h(before.x)), f(h(after.y) - h(before.y)),
                                        f(h(after.z) - h(before.z)), f(h(after.w) - h(before.w))};
    const std::array<Ps2Float, 3> turn{t[slot].rotation.x, t[slot].rotation.y, t[slot].rotation.z};
    // The current rotation serves for both angle arguments, as nothing in this update turns the
    // lift.
    trigger_record_store(t[slot].pvars, vlf_p::kMotion, moved, turn, turn);
}

FxBatch vazida_lift_glow(const MobyArray& table, const GameState& game, uint64_t slot) {
    if (slot >= table.size() || table[slot].pvars.size() < vlf_p::kBlock) return std::nullopt;
    const std::optional<VlfShaft> shaft = vlf_shaft(game, table, slot);
    if (!shaft) return std::nullopt;
    const float spacing = vlf_f32(table, slot, vlf_p::kRingSpacing);
    // Written as a negated test so that a NaN spacing is refused as well.
    if (!(spacing > 0.0f)) return std::nullopt;
    const MobyRecord& m = table[slot];
    // The sign is dropped, so rising and sinking glow alike. A speed of -0.05 gives about 0.5,
    // halfway between the two colours.
    const float blend = std::fabs(vlf_f32(table, slot, vlf_p::kSpeed)) / kVlfTopSpeed;
    const uint32_t colour = rgba_lerp_ps2(f(blend), kVlfRestColour, kVlfFullColour);
    const float turn = static_cast<float>(game.run_frame % kVlfTurnFrames) * kVlfTurnStep;
    const float offset = vlf_f32(table, slot, vlf_p::kRingOffset);
    // Measured from the bare shaft end plus the block's offset; the lift's own 0.5 rest height
    // plays no part.
    const float top = shaft->z + shaft->half + offset;
    const float ux = h(m.matrix[8]), uy = h(m.matrix[9]);
    const float px = h(m.position.x), py = h(m.position.y);
    FxPrimBatch batch;
    batch.texture = kVazidaLiftGlowTexture;
    batch.flag_a = 1;
    bool backward = true;
    uint32_t rings = 0;
    // A ring exactly at the top is left out. With centre 10, half-height 4, offset 0.5 and spacing
    // 1 the rings lie at 6.5, 7.5 and so on up to 13.5: 8 rings, 192 quads.
    for (float g = shaft->z - shaft->half + offset; g < top && rings < kVazidaLiftRingLimit; ++rings) {
        const float ring_turn = backward ? -turn : turn;
        for (int32_t j = 0; j < kVlfQuads; ++j)
            batch.prims.push_back(
                vlf_quad(static_cast<float>(j) * kVlfQuadArc + ring_turn, g, ux, uy, px, py, colour));
        backward = !backward;
        const float next = g + spacing;
        // A spacing too small to move the height would never end the rings.
        if (next == g) break;
        g = next;
    }
    return batch;
}

}  // namespace qz::game
