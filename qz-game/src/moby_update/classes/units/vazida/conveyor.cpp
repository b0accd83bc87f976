/*
 * Runs the belt in two halves: the update moves the state on each tick and the draw turns that
 * state into quads without changing it. On the first tick the update sets up the block and falls
 * through to the running step, which eases the speed, passes it to the group's pieces, picks the
 * direction, queues the draw calls and advances the texture phase; the sound step comes last. The
 * draw reads the phase from the block and the pulse from the frame word that the running step
 * stores in the console globals, so a belt that stops running also stops moving those two values.
 */
#include "qz-game/src/moby_update/classes/units/vazida/conveyor.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/console_words.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace vcv_p = vazida_conveyor_pvar;
namespace vcv_s = vazida_conveyor_state;
namespace vcv_h = creature_host;

constexpr float kBeltTopSpeed = 0.06666667f;
// A full reversal goes from -0.06666667 to 0.06666667, a gap of 0.13333334, and so takes about 40
// ticks at this step.
constexpr float kBeltEase = 0.0033333339f;
constexpr uint32_t kBeltStartBit = 4;
constexpr uint32_t kBeltLevel = 16;
constexpr std::array<uint32_t, 2> kBeltDrawAddresses{0x2c9878, 0x2c9cd0};
constexpr uint64_t kBeltPieceBlock = 95;  // a piece takes the push record with more bytes than this
constexpr float kBeltSoundStart = 1024.0f;
constexpr float kBeltSoundReach = 64.0f;
constexpr float kBeltSoundLift = 2.5f;
constexpr int32_t kBeltSound = 0;
constexpr int32_t kBeltSoundMode = 13;
constexpr float kBeltAxisStretch = 2.001f;
constexpr uint32_t kBeltLayerColour = 0x50808070u;
constexpr int32_t kBeltPulseFrames = 120;
constexpr float kBeltPulseTurn = 6.28318f;
constexpr float kBeltPulseHalf = 3.14159f;
constexpr uint64_t kBeltLayerTexture = 16;
constexpr uint64_t kBeltGlowTexture = 19;

int32_t vcv_i(const MobyArray& t, uint64_t m, uint64_t at) { return vcv_h::pvar_i32(t, m, at); }

// Null when no level record is loaded, so callers must test the result before reading the shape.
const formats::LevelShape* vcv_cuboid(const GameState& game, int32_t index) {
    if (!game.shared_level_record) return nullptr;
    return formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cuboid, index);
}

// (x, y, z) scaled to the length; zero for a zero vector.
std::array<float, 3> vcv_to_length(float x, float y, float z, float length) {
    const float q = (x * x + y * y) + z * z;
    if (q == 0.0f) return {0.0f, 0.0f, 0.0f};
    // A negative length flips the vector, which is how a backward speed becomes a push against the
    // row. For example (3, 4, 0) with length -2.5 gives k = -0.5 and the result (-1.5, -2, 0).
    const float k = length / host::sqrt_f32(q);
    return {x * k, y * k, z * k};
}

// Every class-471 piece of the group with room for it takes the push of the
// new speed along the belt's first row, without a turn.
void vcv_push_pieces(ServicesContext& ctx, uint64_t slot, float speed) {
    MobyArray& t = ctx.table;
    const MobyRecord& m = t[slot];
    const std::array<float, 3> v =
        vcv_to_length(vcv_h::f(m.matrix[0]), vcv_h::f(m.matrix[1]), vcv_h::f(m.matrix[2]), speed);
    const std::array<Ps2Float, 4> push{vcv_h::w(v[0]), vcv_h::w(v[1]), vcv_h::w(v[2]), m.matrix[3]};
    for (uint64_t p : group_members(ctx, m.group)) {
        MobyRecord& piece = t[p];
        // The size test keeps the record inside the piece's block: a piece needs 96 bytes, fewer
        // than the 120 a running belt needs. The belt itself is written too if it is listed in its
        // own group.
        if (piece.class_id != kVazidaConveyorClass || piece.pvars.size() <= kBeltPieceBlock) continue;
        const std::array<Ps2Float, 3> turn{piece.rotation.x, piece.rotation.y, piece.rotation.z};
        // The piece's current rotation is passed for both turn arguments, so the record holds no
        // change of angle.
        trigger_record_store(piece.pvars, vcv_p::kPush, push, turn, turn);
    }
}

// One tick of a running belt. The direction is tested after the speed has moved, so a reversal
// found here first changes the target speed on the next tick.
void vcv_run(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const float target = t[slot].state == vcv_s::kForward ? kBeltTopSpeed : -kBeltTopSpeed;
    const float before = vcv_h::pvar_f32(t, slot, vcv_p::kSpeed);
    // Inside one step of the target the speed lands on it exactly instead of swinging around it.
    // From 0.065 the gap to 0.06666667 is about 0.0017, less than a step, so the speed becomes the
    // target.
    const float gap = target - before;
    float speed = target;
    if (gap > kBeltEase) speed = before + kBeltEase;
    else if (gap < -kBeltEase) speed = before - kBeltEase;
    vcv_h::set_pvar_f32(t, slot, vcv_p::kSpeed, speed);
    // Once the speed has settled it equals the old value and the pieces keep the record they were
    // last given. A piece that joins the group after that gets no push until the next reversal.
    if (speed != before) vcv_push_pieces(ctx, slot, speed);
    // Only the end cuboid of the current direction is tested, so a hero who stays in it does not
    // flip the belt again on the following tick.
    if (t[slot].state == vcv_s::kForward) {
        if (hero_in_cuboid(ctx, vcv_i(t, slot, vcv_p::kForwardEnd))) t[slot].state = vcv_s::kBackward;
    } else if (hero_in_cuboid(ctx, vcv_i(t, slot, vcv_p::kBackwardEnd))) {
        t[slot].state = vcv_s::kForward;
    }
    ctx.game.console_globals[kVazidaConveyorFrameWord] = static_cast<uint32_t>(ctx.frame & 0xFFFFFFFFu);
    // Both draw passes are queued anew on every running tick; an address without a unit record is
    // skipped.
    for (uint32_t address : kBeltDrawAddresses)
        if (const std::optional<uint16_t> record = unit_record_at(kBeltLevel, address))
            deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, slot));
    // A tick moves the phase by less than 0.07, so one correction brings it back into 0..1: 0.98 +
    // 0.06666667 = 1.0466667 becomes 0.0466667, and a backward belt wraps below zero in the same
    // way.
    float phase = vcv_h::pvar_f32(t, slot, vcv_p::kPhase) + speed;
    if (phase > 1.0f) phase = phase - 1.0f;
    else if (phase < 0.0f) phase = phase + 1.0f;
    vcv_h::set_pvar_f32(t, slot, vcv_p::kPhase, phase);
}

// The voice's place: the piece's position lifted 2.5 along its third row.
void vcv_place_voice(ServicesContext& ctx, int32_t voice, uint64_t piece) {
    // Needs ctx.sound to be set. The lift follows the piece's own third row, so on a tilted piece
    // the sound point leans with it.
    const MobyRecord& m = ctx.table[piece];
    const std::array<float, 3> up =
        vcv_to_length(vcv_h::f(m.matrix[8]), vcv_h::f(m.matrix[9]), vcv_h::f(m.matrix[10]), kBeltSoundLift);
    const std::array<Ps2Float, 3> at{vcv_h::w(vcv_h::f(m.position.x) + up[0]),
                                     vcv_h::w(vcv_h::f(m.position.y) + up[1]),
                                     vcv_h::w(vcv_h::f(m.position.z) + up[2])};
    ctx.sound->set_voice_owner(static_cast<uint32_t>(voice), static_cast<uint32_t>(piece), at);
}

// Keeps one voice for the whole group and moves it from piece to piece, with its number held in
// the belt's block rather than in the piece's.
void vcv_sound(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    std::optional<uint64_t> nearest;
    float best = kBeltSoundStart;
    const vcv_h::Vec4 view = vcv_h::vec(ctx.view_position);
    for (uint64_t p : group_members(ctx, t[slot].group)) {
        if (t[p].class_id != kVazidaConveyorClass) continue;
        const float gap = vcv_h::gap3(vcv_h::vec(t[p].position), view);
        // The strict comparison keeps the first of two equally near pieces.
        if (gap < best) {
            best = gap;
            nearest = p;
        }
    }
    // The search starts at 1024, but only a piece nearer than 64 counts. Beyond that nothing is
    // started or moved, and a voice already playing is left where it was.
    if (!nearest || !(best < kBeltSoundReach)) return;
    const int32_t voice = vcv_i(t, slot, vcv_p::kVoice);
    const VoiceOwner owner = sound_voice_query(ctx, voice);
    // A stored voice number may meanwhile belong to another sound, so it is moved only while its
    // owner is still a piece of this class. The size test must come before the owner is used as an
    // index.
    if (owner.found && owner.owner < t.size() && t[owner.owner].class_id == kVazidaConveyorClass) {
        vcv_place_voice(ctx, voice, *nearest);
        return;
    }
    const int32_t fresh = push_moby_event(ctx, kBeltSound, kBeltSoundMode, *nearest);
    // Stored even when negative, so a start that failed is tried again on the next tick with a
    // piece in reach.
    pvar_write_u32(t, slot, vcv_p::kVoice, wrapping_cast<uint32_t>(fresh));
    if (fresh >= 0 && ctx.sound != nullptr) vcv_place_voice(ctx, fresh, *nearest);
}

// The glow's colour of the frame: its alpha pulses once every 120 frames.
uint32_t vcv_glow_colour(const GameState& game) {
    // At least 1, because the frame word is divided by it below.
    const int32_t m = std::max(formats::ps2_scale_frames(game.frame_time_factor, kBeltPulseFrames), 1);
    const uint32_t c = ps2_global_read(game.console_globals, kVazidaConveyorFrameWord);
    // The turn runs from 0 up to just under 1. The shift by half a turn puts the lowest alpha, 16,
    // at 0.25 and the highest, 48, at 0.75, with about 32 at the start.
    const float turn = static_cast<float>(c % static_cast<uint32_t>(m)) / static_cast<float>(m);
    const float pulse = host::sin_f32(turn * kBeltPulseTurn - kBeltPulseHalf) * 0.5f + 0.5f;
    const uint32_t alpha = wrapping_cast<uint8_t>(saturating_cast<int32_t>(16.0f + 32.0f * pulse));
    return 32u | 128u << 8 | 224u << 16 | alpha << 24;
}

}  // namespace

void vazida_conveyor_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < vcv_p::kBlock) return;
    MobyRecord& m = t[slot];
    if (m.state == vcv_s::kStart) {
        pvar_write_u32(t, slot, vcv_p::kOptions, pvar_read_u32(t, slot, vcv_p::kOptions) | kBeltStartBit);
        m.always_active = 0;
        m.flags = static_cast<uint16_t>(m.flags | moby_flag::kSimple);
        // A belt without a cuboid keeps the start state, so neither the running step nor the sound
        // step below acts on it.
        if (vcv_i(t, slot, vcv_p::kBelt) == -1) m.flags = static_cast<uint16_t>(m.flags | moby_flag::kNoUpdate);
        else m.state = vcv_s::kBackward;
        pvar_write_u32(t, slot, vcv_p::kVoice, 0xFFFFFFFFu);
    }
    // The state is read again after the setup, so a new belt already runs on its first tick.
    if (m.state == vcv_s::kForward || m.state == vcv_s::kBackward) vcv_run(ctx, slot);
    if (t[slot].state != vcv_s::kStart) vcv_sound(ctx, slot);
}

std::optional<FxPrimBatch> vazida_conveyor_draw(const MobyArray& table, const GameState& game, uint64_t slot,
                                                bool layer) {
    if (slot >= table.size() || table.records[slot].pvars.size() <= vcv_p::kBlock) return std::nullopt;
    const formats::LevelShape* belt = vcv_cuboid(game, vcv_i(table, slot, vcv_p::kBelt));
    if (belt == nullptr) return std::nullopt;
    const float ax = formats::shape_float(*belt, 0), ay = formats::shape_float(*belt, 4);
    const float az = formats::shape_float(*belt, 8);
    // The first axis reaches from the centre to one end, so twice its length is the belt's length
    // and each quad covers about one unit. The extra 0.001 makes g slightly more than the length.
    const float g = host::sqrt_f32((ax * ax + ay * ay) + az * az) * kBeltAxisStretch;
    // A first axis that is not finite, zero or absurdly long gives no belt
    // (its quad count would saturate or its step would not be finite).
    if (!std::isfinite(g) || !(g > 0.0f)) return std::nullopt;
    const int32_t n = saturating_cast<int32_t>(g);
    // The sum is made in 64 bits because n may have saturated at the largest 32-bit value, where
    // adding 2 would overflow.
    if (int64_t{n} + 2 > static_cast<int64_t>(kVazidaConveyorQuadLimit)) return std::nullopt;
    // The quad width in local units, where the cuboid spans -1..1. An axis of length 5 gives g =
    // 10.005, n = 10 and s about 0.1999, so 12 quads run from about -1.1999 to 1.1989.
    const float s = 2.0f / g;
    const float x0 = -1.0f - s;
    std::array<std::array<float, 3>, 4> rows{};
    for (size_t r = 0; r < 4; ++r)
        for (size_t k = 0; k < 3; ++k) rows[r][k] = formats::shape_float(*belt, 16 * r + 4 * k);
    // A point of the top face (local z 1) in the world.
    const auto corner = [&rows](float x, float y) {
        std::array<float, 3> out{};
        // Rows 0 to 2 are the cuboid's half axes and row 3 its centre; adding row 2 whole lifts
        // the point to the top face.
        for (size_t k = 0; k < 3; ++k) out[k] = ((x * rows[0][k] + y * rows[1][k]) + rows[2][k]) + rows[3][k];
        return out;
    };
    const uint32_t colour = layer ? kBeltLayerColour : vcv_glow_colour(game);
    const float phase = vcv_h::pvar_f32(table, slot, vcv_p::kPhase);
    // Every quad spans exactly one unit of v. A rising phase lowers v and so carries the pattern
    // along the first axis; one full phase shifts it by one quad, about one unit of length, which
    // keeps the surface in step with the belt's speed.
    const float v0 = layer ? 0.0f - phase : 0.5f, v1 = layer ? 1.0f - phase : 1.5f;
    FxPrimBatch batch;
    batch.texture = layer ? kBeltLayerTexture : kBeltGlowTexture;
    // One quad more at each end than the length calls for, so that the fade lies outside the
    // cuboid or almost so.
    const int32_t quads = n + 2;
    batch.prims.reserve(static_cast<size_t>(quads));
    for (int32_t k = 0; k < quads; ++k) {
        const float xa = x0 + static_cast<float>(k) * s, xb = x0 + static_cast<float>(k + 1) * s;
        FxPrim q;
        q.corners = {corner(xa, -1.0f), corner(xa, 1.0f), corner(xb, -1.0f), corner(xb, 1.0f)};
        q.uv = {{{0.0f, v0}, {1.0f, v0}, {0.0f, v1}, {1.0f, v1}}};
        q.colours = {colour, colour, colour, colour};
        // The belt fades out at both ends.
        if (k == 0) q.colours[0] = q.colours[1] = 0;
        // Corners 0 and 1 lie on the near edge and 2 and 3 on the far edge, so the first quad
        // fades in from its near edge and the last one fades out towards its far edge.
        if (k == quads - 1) q.colours[2] = q.colours[3] = 0;
        batch.prims.push_back(q);
    }
    return batch;
}

}  // namespace qz::game
