/*
 * Runs two beam fences, the barrier and the curtain, as state machines that hurt the hero while
 * active, wait for their switches, scatter a particle burst and then go quiet. Each active tick
 * steps a set of drifting beams and a texture phase and queues a deferred draw; the two hooks only
 * read that state to build quads. The barrier's beams live in the game state and are shared by
 * every barrier, while each curtain keeps its own in its private block. Both phases are shared
 * console words, so each active fence advances its kind's phase for all the others.
 */
#include "qz-game/src/moby_update/classes/units/ririz/barrier.hpp"

#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/units/shared/help_triggers.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr uint64_t kBarrierEffectTexture = 14;
constexpr uint32_t kBarrierLevel = 6;
constexpr uint32_t kBarrierEmptyColour = 0x00ff0000u;
constexpr uint32_t kBarrierFullColour = 0x80c04070u;
// This differs from the full colour only in its top byte (0x00 against 0x80), so the barrier's
// intensity fades that byte and leaves the other three alone.
constexpr uint32_t kBarrierDimColour = 0x00c04070u;
constexpr float kBarrierBeamHalfWidth = 0.05f;

float barrier_host(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

// The nine copies of the barrier's beams: the turn about the frame's first
// axis and the offsets along rows 1 and 2 of the barrier's frame.
struct BarrierCopy {
    float angle, dy, dz;
};
// The offsets are multiplied by frame rows that already carry the 1.5 scale, so a dz of 1.21 moves
// a copy 1.815 along the barrier's third axis. The burst walks the same table, which keeps its
// particles on the drawn beams.
constexpr std::array<BarrierCopy, 9> kBarrierCopies{{
    {0.0f, 0.0f, 0.0f},
    {-1.0472f, 0.0f, 0.0f},
    {1.0472f, 0.0f, 0.0f},
    {0.0f, 0.0f, 1.21f},
    {-1.0472f, 0.866f, 1.0f},
    {1.0472f, -0.866f, 1.0f},
    {0.0f, 0.0f, -1.21f},
    {-1.0472f, -0.866f, -1.0f},
    {1.0472f, 0.866f, -1.0f},
}};

// The curtain's four levels: the turn about z and the height above the position.
struct CurtainLevel {
    Ps2Float angle;
    float height;
};
// The heights rise by 1.7 from 0.6, and curtain_burst computes them again as 0.6 + 1.7 * n (n = 3
// gives 5.7), so a change here has to be made there too. The alternating half turn mirrors the one
// beam set from level to level.
const std::array<CurtainLevel, 4> kCurtainLevels{{
    {ps2::kPi, 0.6f},
    {ps2::kZero, 2.3f},
    {ps2::kPi, 4.0f},
    {ps2::kZero, 5.1000004f + 0.6f},
}};

// Assembles the word byte by byte, lowest first, so the offset needs no alignment and the result
// does not depend on the host's byte order.
float barrier_block_f32(std::span<const uint8_t> block, uint64_t offset) {
    uint32_t bits = 0;
    for (uint64_t i = 0; i < 4; ++i) bits |= uint32_t{at(block, offset + i)} << (8 * i);
    return std::bit_cast<float>(bits);
}

void barrier_block_put(std::span<uint8_t> block, uint64_t offset, uint32_t bits) {
    for (uint64_t i = 0; i < 4; ++i) at(block, offset + i) = static_cast<uint8_t>(bits >> (8 * i));
}

// A word that was never written reads as phase 0, so a hook can run before the first advance.
float barrier_phase(const GameState& game, uint32_t word) {
    const auto found = game.console_globals.find(word);
    return found == game.console_globals.end() ? 0.0f : std::bit_cast<float>(found->second);
}

// The rows of m are the frame's axes, so a local point becomes the centre plus each coordinate
// times its row. Any scale in the rows stretches the point but not the centre.
std::array<float, 3> barrier_map(const BarrierFrame& m, const std::array<float, 3>& c, float x, float y, float z) {
    std::array<float, 3> out{};
    for (uint64_t i = 0; i < 3; ++i) out[i] = c[i] + x * m[0][i] + y * m[1][i] + z * m[2][i];
    return out;
}

std::array<Ps2Float, 3> barrier_angles(const MobyRecord& m) { return {m.rotation.x, m.rotation.y, m.rotation.z}; }

FxPrimBatch barrier_batch() {
    FxPrimBatch batch;
    batch.texture = kBarrierEffectTexture;
    batch.flag_a = 1;
    batch.flag_b = 0;
    return batch;
}

void barrier_push_beams(const BeamSet& set, const BarrierFrame& frame, const std::array<float, 3>& centre,
                        uint32_t colour, float offset, FxPrimBatch& batch) {
    // Goes from the last beam down to the first, which fixes the order of the quads in the batch.
    for (uint64_t k = BeamSet::kBeams; k-- > 0;) {
        const BeamStyle style{colour, kBarrierEmptyColour, 45, 22, at(set.counters, k), 0.25f, offset};
        beam_strip_push(at(set.points, k), BeamSet::kPoints, frame, centre, style, batch);
    }
}

}  // namespace

// Each beam runs its own cycle: the call that finds its counter at zero lays it out straight and
// picks new drifts, and the next `period` calls move it while counting down. With a period of 45 a
// cycle takes 46 calls. The seed advances only on a rebuild, by one direction for each point.
void beam_set_step(BeamSet& set, uint32_t& seed, float length, Ps2Float jitter, int32_t period, uint64_t axis) {
    for (uint64_t k = 0; k < BeamSet::kBeams; ++k) {
        auto& points = at(set.points, k);
        auto& deltas = at(set.deltas, k);
        int32_t& counter = at(set.counters, k);
        if (counter != 0) {
            // The first and last points never move, so a beam bends between fixed ends. Drift j -
            // 1 belongs to point j because the end points have no drift of their own.
            for (uint64_t j = 1; j + 1 < BeamSet::kPoints; ++j)
                for (uint64_t l = 0; l < 4; ++l) at(points, j)[l] += at(deltas, j - 1)[l];
            counter = strict_sub(counter, int32_t{1});
            continue;
        }
        std::array<BeamSet::Vec4, BeamSet::kPoints> r{};
        for (uint64_t j = 0; j < BeamSet::kPoints; ++j) {
            BeamSet::Vec4 p{0.0f, 0.0f, 0.0f, 1.0f};
            // Points are spaced length / 30 apart starting from minus half the length. For the
            // barrier's length of 5, point 0 lies at -2.5 and point 1 at about -2.333.
            at(p, axis) = -(length / 2.0f) + static_cast<float>(j) * length / 30.0f;
            at(points, j) = p;
            Ps2Vec v{};
            ps2_rand_direction(seed, ps2::kZero, jitter, v);
            at(r, j) = {barrier_host(v.x), barrier_host(v.y), barrier_host(v.z), 0.0f};
        }
        // Each drift is the mean of three neighbouring random directions, so adjacent points move
        // alike and the beam bows instead of zigzagging. All directions have to be drawn first,
        // since drift j reads up to j + 2.
        for (uint64_t j = 0; j < BeamSet::kDeltas; ++j)
            for (uint64_t l = 0; l < 4; ++l)
                at(deltas, j)[l] = 0.333f * (at(r, j)[l] + at(r, j + 1)[l] + at(r, j + 2)[l]);
        counter = period;
    }
}

BeamSet beam_set_read(std::span<const uint8_t> block) {
    // The size is checked once for the whole beam area, before any offset below is used; a short
    // block is fatal rather than partly read.
    if (block.size() < curtain_pvar::kBeamBlock) fatal("beam set: private block too short");
    BeamSet set;
    for (uint64_t k = 0; k < BeamSet::kBeams; ++k) {
        // The stride of 0x1e0 bytes is 30 points of four floats, and the drifts use the same
        // stride from their own base.
        for (uint64_t j = 0; j < BeamSet::kPoints; ++j)
            for (uint64_t l = 0; l < 4; ++l)
                at(set.points, k)[j][l] = barrier_block_f32(block, curtain_pvar::kPoints + 0x1e0 * k + 16 * j + 4 * l);
        for (uint64_t j = 0; j < BeamSet::kDeltas; ++j)
            for (uint64_t l = 0; l < 4; ++l)
                at(set.deltas, k)[j][l] = barrier_block_f32(block, curtain_pvar::kDeltas + 0x1e0 * k + 16 * j + 4 * l);
        // The counter is an integer that only passes through the float helper as raw bits; no
        // arithmetic touches it on the way.
        at(set.counters, k) = std::bit_cast<int32_t>(barrier_block_f32(block, curtain_pvar::kCounters + 4 * k));
    }
    return set;
}

// Mirrors beam_set_read offset for offset, so a layout change has to be made in both.
void beam_set_write(const BeamSet& set, std::span<uint8_t> block) {
    if (block.size() < curtain_pvar::kBeamBlock) fatal("beam set: private block too short");
    for (uint64_t k = 0; k < BeamSet::kBeams; ++k) {
        for (uint64_t j = 0; j < BeamSet::kPoints; ++j)
            for (uint64_t l = 0; l < 4; ++l)
                barrier_block_put(block, curtain_pvar::kPoints + 0x1e0 * k + 16 * j + 4 * l,
                                  std::bit_cast<uint32_t>(at(set.points, k)[j][l]));
        for (uint64_t j = 0; j < BeamSet::kDeltas; ++j)
            for (uint64_t l = 0; l < 4; ++l)
                barrier_block_put(block, curtain_pvar::kDeltas + 0x1e0 * k + 16 * j + 4 * l,
                                  std::bit_cast<uint32_t>(at(set.deltas, k)[j][l]));
        barrier_block_put(block, curtain_pvar::kCounters + 4 * k, std::bit_cast<uint32_t>(at(set.counters, k)));
    }
}

// Builds b times a with rows as axes, then scales it. A point is therefore turned by b within the
// fence's own frame first and by the fence's rotation a afterwards, which is why a copy's angle
// turns it about the barrier's own first axis. Swapping the factors would turn it about the
// world's axis instead.
BarrierFrame beam_frame_matrix(const std::array<Ps2Float, 3>& a, float scale, const std::array<Ps2Float, 3>& b) {
    const Ps2Mat34 ea = formats::euler_to_matrix(a[0], a[1], a[2]);
    const Ps2Mat34 eb = formats::euler_to_matrix(b[0], b[1], b[2]);
    const auto lane = [](const Ps2Vec& v, uint64_t j) {
        return barrier_host(j == 0 ? v.x : j == 1 ? v.y : v.z);
    };
    BarrierFrame m{};
    for (uint64_t i = 0; i < 3; ++i)
        for (uint64_t j = 0; j < 3; ++j) {
            float sum = 0.0f;
            for (uint64_t k = 0; k < 3; ++k) sum += lane(at(eb, i), k) * lane(at(ea, k), j);
            m[i][j] = scale * sum;
        }
    return m;
}

// Appends one quad for each pair of neighbouring points, all in one colour taken from the beam's
// place in its cycle. Fewer than two points add nothing, and a count above the array's size is
// fatal.
void beam_strip_push(const std::array<BeamSet::Vec4, BeamSet::kPoints>& points, uint64_t count,
                     const BarrierFrame& frame, const std::array<float, 3>& centre, const BeamStyle& style,
                     FxPrimBatch& batch) {
    if (count < 2) return;
    if (count > BeamSet::kPoints) fatal("beam strip: more points than the beam holds");
    const float c = static_cast<float>(style.counter);
    const float mid = static_cast<float>(style.midpoint);
    const float per = static_cast<float>(style.period);
    // The weight is 0 at both ends of the cycle and 1 at the midpoint. With period 45 and midpoint
    // 22, counter 45 gives 1 - 23/23 = 0, counter 22 gives 1, counter 11 gives 0.5 and counter 0
    // gives 0. The jump back to a straight line thus happens while the beam has its empty colour.
    const float w = c - mid < 1.0f ? c / mid : 1.0f - (c - mid) / (per - mid);
    uint32_t colour = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float e = static_cast<float>((style.empty_colour >> shift) & 0xffu);
        const float f = static_cast<float>((style.full_colour >> shift) & 0xffu);
        const float v = e + (f - e) * w;
        // Each byte is blended separately and truncated: at weight 0.5 a top byte going from 0 to
        // 0x80 becomes 64. The clamp keeps a value from spilling into the next byte.
        const int32_t byte = std::clamp(saturating_cast<int32_t>(v), int32_t{0}, int32_t{255});
        colour |= static_cast<uint32_t>(byte) << shift;
    }
    const float d = kBarrierBeamHalfWidth;
    for (uint64_t q = 1; q < count; ++q) {
        const BeamSet::Vec4& pa = at(points, q - 1);
        const BeamSet::Vec4& pb = at(points, q);
        // Neighbouring quads share their edge coordinate, so the texture runs on without a seam.
        // With a step of 0.25, the first quad covers 0.25 to 0.5 plus the offset and four quads
        // cover one whole unit.
        const float ua = static_cast<float>(q) * style.texture_step + style.texture_offset;
        const float ub = static_cast<float>(q + 1) * style.texture_step + style.texture_offset;
        FxPrim prim;
        // The half width is applied on all three axes, so the ribbon leans along the frame's
        // diagonal. It therefore has width whether the beam lies along the second axis, as in the
        // barrier, or the first, as in the curtain.
        prim.corners[0] = barrier_map(frame, centre, pa[0] - d, pa[1] - d, pa[2] - d);
        prim.corners[1] = barrier_map(frame, centre, pa[0] + d, pa[1] + d, pa[2] + d);
        prim.corners[2] = barrier_map(frame, centre, pb[0] - d, pb[1] - d, pb[2] - d);
        prim.corners[3] = barrier_map(frame, centre, pb[0] + d, pb[1] + d, pb[2] + d);
        prim.uv = {{{ua, 0.0f}, {ua, 1.0f}, {ub, 0.0f}, {ub, 1.0f}}};
        prim.colours = {colour, colour, colour, colour};
        batch.prims.push_back(prim);
    }
}

// Works from a slot number alone, so it checks the slot and the block size again and gives no
// batch when either fails. It changes nothing: beams, phase and intensity are what the updates
// last stored.
std::optional<FxPrimBatch> barrier_beams_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    if (slot >= table.size()) return std::nullopt;
    const MobyRecord& m = table[slot];
    if (m.pvars.size() < barrier_pvar::kBlock) return std::nullopt;
    const Ps2Float intensity = Ps2Float::from_bits(
        std::bit_cast<uint32_t>(barrier_block_f32(m.pvars, barrier_pvar::kIntensity)));
    const uint32_t colour = rgba_lerp_ps2(intensity, kBarrierDimColour, kBarrierFullColour);
    const float offset = barrier_phase(game, kBarrierPhaseWord);
    const std::array<Ps2Float, 3> r = barrier_angles(m);
    // The unturned frame serves only to place the copies, so a copy's own angle tilts its beams
    // without moving its centre.
    const BarrierFrame base = beam_frame_matrix(r, 1.5f, {ps2::kZero, ps2::kZero, ps2::kZero});
    const std::array<float, 3> p{barrier_host(m.position.x), barrier_host(m.position.y), barrier_host(m.position.z)};
    FxPrimBatch batch = barrier_batch();
    batch.prims.reserve(kBarrierCopies.size() * BeamSet::kBeams * (BeamSet::kPoints - 1));
    for (const BarrierCopy& copy : kBarrierCopies) {
        const BarrierFrame frame = beam_frame_matrix(r, 1.5f, {Ps2Float::from_host(copy.angle), ps2::kZero, ps2::kZero});
        std::array<float, 3> centre{};
        for (uint64_t i = 0; i < 3; ++i) centre[i] = p[i] + copy.dy * base[1][i] + copy.dz * base[2][i];
        barrier_push_beams(game.barrier_beams, frame, centre, colour, offset, batch);
    }
    return batch;
}

// Unlike the barrier's hook, this reads the beams from the curtain's private block and always uses
// the full colour, as a curtain has no distance fade.
std::optional<FxPrimBatch> curtain_beams_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    if (slot >= table.size()) return std::nullopt;
    const MobyRecord& m = table[slot];
    if (m.pvars.size() < curtain_pvar::kBlock) return std::nullopt;
    const BeamSet set = beam_set_read(m.pvars);
    const float offset = barrier_phase(game, kCurtainPhaseWord);
    const std::array<Ps2Float, 3> r = barrier_angles(m);
    const std::array<float, 3> p{barrier_host(m.position.x), barrier_host(m.position.y), barrier_host(m.position.z)};
    FxPrimBatch batch = barrier_batch();
    for (const CurtainLevel& level : kCurtainLevels) {
        const BarrierFrame frame = beam_frame_matrix(r, 1.6f, {ps2::kZero, ps2::kZero, level.angle});
        barrier_push_beams(set, frame, {p[0], p[1], p[2] + level.height}, kBarrierFullColour, offset, batch);
    }
    return batch;
}

// ---- The update routines ------------------------------------------------------------

namespace {

namespace bap = barrier_pvar;
namespace bcp = curtain_pvar;

// About a twelfth of a degree a tick, so a full turn takes some 4320 ticks.
constexpr float kBarrierSpin = 0.0014544411f;
constexpr float kBarrierPhaseStep = 0.033333335f;
constexpr float kBarrierFadeStep = 0.033333335f;
constexpr float kBarrierReach = 48.0f;
constexpr float kBarrierPi = 3.14159274f;
constexpr float kBarrierHalfPi = 1.57079637f;
constexpr int32_t kBarrierBeamPeriod = 45;
// The most a point may drift in a tick, before the frame's scale; over 45 ticks that adds up to
// about 0.3.
constexpr float kBarrierJitter = 0.0066666673f;
constexpr uint32_t kBarrierBurstColourA = 0x80802020u;
constexpr uint32_t kBarrierBurstColourB = 0x80802080u;

int32_t barrier_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
void barrier_put_i32(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}
float barrier_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return host_words::h(pvar_read_word(t, slot, at)); }
void barrier_put_f32(MobyArray& t, uint64_t slot, uint64_t at, float v) {
    pvar_write_f32(t, slot, at, host_words::f(v));
}

// The moby an index names: none for a negative index or one past the table.
const MobyRecord* barrier_named(const ServicesContext& ctx, int32_t index) {
    // The sign is tested first, because a negative index cast to unsigned would become a huge
    // number.
    if (index < 0 || uint64_t(index) >= ctx.table.size()) return nullptr;
    return &ctx.table[uint64_t(index)];
}

bool barrier_voice_plays(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    // The owner has to match as well, since a voice number alone does not show that the sound
    // still belongs to this moby.
    const VoiceOwner v = sound_voice_query(ctx, voice);
    return v.found && v.owner == slot;
}

// Starts the hum again when it has ended (without a sound provider: when no
// voice is kept).
void barrier_keep_hum(ServicesContext& ctx, uint64_t slot, uint64_t at) {
    const int32_t voice = barrier_i32(ctx.table, slot, at);
    const bool ended = ctx.sound != nullptr ? !barrier_voice_plays(ctx, slot, voice) : voice == -1;
    // The event's result is stored as the new voice, which the next tick tests again; until the
    // hum ends nothing more is started.
    if (ended) barrier_put_i32(ctx.table, slot, at, push_moby_event(ctx, 0, 4, slot));
}

void barrier_stop_hum(ServicesContext& ctx, uint64_t slot, uint64_t at) {
    const int32_t voice = barrier_i32(ctx.table, slot, at);
    // The voice is released only while this moby still owns it, so another moby's sound is not
    // cut. The stored number becomes -1 either way.
    if (ctx.sound != nullptr && barrier_voice_plays(ctx, slot, voice))
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
    barrier_put_i32(ctx.table, slot, at, -1);
}

void barrier_advance_phase(GameState& game, uint32_t word) {
    float phase = barrier_phase(game, word) + kBarrierPhaseStep;
    // Subtracting 1 keeps the fraction beyond the wrap, where a reset to 0 would make the texture
    // skip. A phase of exactly 1 is left until the next step.
    if (phase > 1.0f) phase = phase - 1.0f;
    game.console_globals[word] = std::bit_cast<uint32_t>(phase);
}

float barrier_camera_distance(const ServicesContext& ctx, const MobyRecord& m) {
    const float dx = barrier_host(m.position.x) - barrier_host(ctx.view_position.x);
    const float dy = barrier_host(m.position.y) - barrier_host(ctx.view_position.y);
    const float dz = barrier_host(m.position.z) - barrier_host(ctx.view_position.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// Into (-pi, pi].
float barrier_wrap(float a) {
    // Corrects by one turn only, so the input must be less than a turn outside the range. For
    // example, 3.2 becomes about -3.083.
    if (a > kBarrierPi) return (a - kBarrierPi) - kBarrierPi;
    if (a <= -kBarrierPi) return (a + kBarrierPi) + kBarrierPi;
    return a;
}

void barrier_queue_draw(ServicesContext& ctx, uint32_t address, uint64_t slot) {
    const std::optional<uint16_t> row = unit_record_at(kBarrierLevel, address);
    // The address is looked up in level 6's records, and without a record there nothing is queued.
    // The row goes into the upper half of the call's kind word, the batch kind into the lower.
    if (!row) return;
    deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*row} << 16 | deferred_kind::kBatches, slot));
}

// The barrier passes a push vector with a count of 1; the curtain passes an empty vector with a
// count of 0.
HitTemplate barrier_hit(uint64_t slot, const Ps2Vec& push, int32_t kind, float damage, uint32_t count) {
    HitTemplate hit;
    hit.source_kind = 1;
    hit.source = slot;
    hit.direction = push;
    hit.hit_kind = kind;
    hit.strength = host_words::f(damage);
    hit.direction_present = count;
    return hit;
}

Ps2Vec barrier_point(float x, float y, float z, Ps2Float w) {
    return {host_words::f(x), host_words::f(y), host_words::f(z), w};
}

// The shut-down burst along one line: n particles scattered up to `spread`
// either way of the centre.
void barrier_burst_line(ServicesContext& ctx, const std::array<float, 3>& centre, std::array<float, 3> dir,
                        int32_t n, float spread) {
    const float len = host::sqrt_f32(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
    // A zero direction would divide by zero, so it is kept at zero and all the particles start at
    // the centre.
    if (len == 0.0f)
        dir = {0.0f, 0.0f, 0.0f};
    else
        for (float& d : dir) d = d / len;
    // Every draw advances the shared seed, so the order of position, colour, size, life, velocity
    // and last byte decides the result. Reordering these lines changes this burst and every later
    // random number.
    for (int32_t k = 0; k < n; ++k) {
        const float t = barrier_host(ps2_rand_signed(ctx.seed, ps2::kZero, host_words::f(spread)));
        const Ps2Vec p = barrier_point(centre[0] + dir[0] * t, centre[1] + dir[1] * t, centre[2] + dir[2] * t, ps2::kZero);
        const uint32_t colour = rgba_lerp_ps2(ps2_rand_float(ctx.seed, ps2::kZero, ps2::kOne), kBarrierBurstColourA,
                                              kBarrierBurstColourB);
        const Ps2Float size = ps2_rand_float(ctx.seed, host_words::f(0.125f), host_words::f(0.333f));
        const int32_t life = formats::ps2_scale_frames(ctx.game.frame_time_factor, ps2_rand_range(ctx.seed, 30, 59));
        Ps2Vec v{};
        ps2_rand_direction(ctx.seed, host_words::f(0.020000001f), host_words::f(0.035f), v);
        const int32_t byte = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 255u);
        spawn_particle_type60(ctx, size, p, v, {wrapping_cast<int32_t>(colour), life, byte, 0});
    }
}

bool barrier_help_quiet(const GameState& game) { return help_slot_count(game, kBarrierHelpEntry) == 0; }

// A damaging segment; whether it met the hero's moby.
bool barrier_segment(ServicesContext& ctx, uint64_t slot, const Ps2Vec& from, const Ps2Vec& to,
                     const HitTemplate& hit) {
    // The ray carries the hit with it, so a caller who ignores the result still gets the effect of
    // the segment.
    const CollisionResult r =
        collision_ray_full(ctx.table, ctx.game, ctx.classes, ctx.collision_world, from, to, 0, 1, slot, hit);
    return r.kind == kHitMoby && ctx.hero_found && r.moby_index == ctx.hero_slot;
}

void barrier_segments(ServicesContext& ctx, uint64_t slot) {
    using host_words::f;
    MobyRecord& m = ctx.table[slot];
    const float x = barrier_host(m.position.x), y = barrier_host(m.position.y), z = barrier_host(m.position.z);
    const float h0 = barrier_host(m.rotation.z);
    const float cross = h0 + kBarrierHalfPi;
    const float cc = host::cos_f32(cross), cs = host::sin_f32(cross);
    // One segment runs along each face, half a unit out and 3 units to either side, 2.25 below the
    // position. At heading 0 the first runs from (0.5, 3) to (0.5, -3) with a push of (0.5, 0),
    // the second at x = -0.5 with the push reversed. Each push thus points away from the barrier.
    for (const float h : {h0, barrier_wrap(h0 + kBarrierPi)}) {
        const float ch = host::cos_f32(h), sh = host::sin_f32(h);
        const Ps2Vec from = barrier_point(x + 0.5f * ch + 3.0f * cc, y + 0.5f * sh + 3.0f * cs, z - 2.25f, m.position.w);
        const Ps2Vec to = barrier_point(x + 0.5f * ch - 3.0f * cc, y + 0.5f * sh - 3.0f * cs, z - 2.25f, m.position.w);
        const HitTemplate hit = barrier_hit(slot, {f(0.5f * ch), f(0.5f * sh), ps2::kZero, ps2::kZero}, 0x10001, 5.0f, 1);
        const bool hero = barrier_segment(ctx, slot, from, to, hit);
        // The cooldown is read afresh for each face, so a count from the first face normally stops
        // the second from counting in the same tick.
        if (hero && barrier_help_quiet(ctx.game) && pvar_read_u16(ctx.table, slot, bap::kHitCooldown) == 0)
            barrier_hit_count(ctx.table, ctx.game, slot);
    }
}

// The hero standing on the barrier is hurt, pushed along its first axis
// toward his side.
void barrier_contact(ServicesContext& ctx, uint64_t slot) {
    using host_words::f;
    const HeroRecord& hero = ctx.hero;
    if (hero.ground_hit_kind != 1 || hero.ground_hit_moby != slot || !ctx.hero_found ||
        ctx.hero_slot >= ctx.table.size())
        return;
    const MobyRecord& m = ctx.table[slot];
    const MobyRecord& hm = ctx.table[ctx.hero_slot];
    // The projection of the hero's offset on the barrier's first axis tells which side he is on;
    // exactly 0 counts as the negative side.
    const float dot = (barrier_host(hm.position.x) - barrier_host(m.position.x)) * barrier_host(m.matrix[0]) +
                      (barrier_host(hm.position.y) - barrier_host(m.position.y)) * barrier_host(m.matrix[1]) +
                      (barrier_host(hm.position.z) - barrier_host(m.position.z)) * barrier_host(m.matrix[2]);
    const float sign = dot > 0.0f ? 1.0f : -1.0f;
    const Ps2Vec push{f(sign * barrier_host(m.matrix[0])), f(sign * barrier_host(m.matrix[1])),
                      f(sign * barrier_host(m.matrix[2])), m.matrix[3]};
    damage_submit(ctx.table, ctx.game.damage_table, ctx.hero_slot, barrier_hit(slot, push, 0x10001, 5.0f, 1));
    // Shares the cooldown with the segments, so touching and standing in one tick do not count
    // twice.
    if (barrier_help_quiet(ctx.game) && pvar_read_u16(ctx.table, slot, bap::kHitCooldown) == 0)
        barrier_hit_count(ctx.table, ctx.game, slot);
}

void barrier_read_hits(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    if (pvar_read_u16(ctx.table, slot, bap::kHitCooldown) == 0) {
        const std::optional<uint8_t> entry = damage_current_entry(ctx.table, ctx.game.damage_table, slot);
        if (entry) {
            // The entry counts only if its kind has a bit of the mask 0x33 and its source kind is
            // not 2.
            const DamageRecord& r = at(ctx.game.damage_table.records, uint64_t{*entry});
            const bool struck = (wrapping_cast<uint32_t>(r.hit_kind) & 0x33u) != 0;
            if (struck && r.source_kind != 2) barrier_hit_count(ctx.table, ctx.game, slot);
        }
    }
    // The entry is dropped even during the cooldown, so a hit that arrives then is not counted
    // later.
    m.damage_slot = 255;
    HelpState& help = ctx.game.help_state;
    const int16_t hits = wrapping_cast<int16_t>(pvar_read_u16(ctx.table, slot, bap::kHeroHits));
    // The third counted hit makes the help message due. The count stays, so a busy help state only
    // delays the message to a later tick.
    if (hits >= 3 && help_state_free(ctx.game) && help_slot_count(ctx.game, kBarrierHelpEntry) != -1) {
        help.reset_word = kBarrierHelpText;
        help.pending_index = kBarrierHelpEntry;
        queue_help_message(ctx.game, wrapping_cast<int16_t>(kBarrierHelpText));
    }
}

// Every link that names a moby reports: a lever (class 1302) in state 2,
// anything else with its signal byte set.
struct BarrierSwitch {
    // Starts true and is only ever cleared, so every valid link must agree, while links that name
    // no moby are skipped. With no valid link at all the barrier opens on its first active tick.
    bool open = true;
    bool lever = false;
};
BarrierSwitch barrier_switch_test(const ServicesContext& ctx, uint64_t slot) {
    BarrierSwitch s;
    for (uint64_t k = 0; k < 4; ++k) {
        const MobyRecord* l = barrier_named(ctx, barrier_i32(ctx.table, slot, bap::kLinks + 4 * k));
        if (l == nullptr) continue;
        if (l->class_id == kBarrierLeverClass) {
            s.lever = true;
            if (l->state != 2) s.open = false;
        } else if (l->scene_state == 0) {
            s.open = false;
        }
    }
    return s;
}

// Only sets state 2; the burst follows on the next update and the despawn on the one after. The
// hum has to stop here, since the later states no longer look after it.
void barrier_shut_down(ServicesContext& ctx, uint64_t slot, bool lever) {
    MobyRecord& m = ctx.table[slot];
    m.kept_in_grid = 0;
    m.state = 2;
    barrier_stop_hum(ctx, slot, bap::kHumVoice);
    push_moby_event(ctx, 1, 0, slot);
    // The count has to be read before the entry is marked as shown, as it is put back below when a
    // lever was among the links. The rest of the marked slot is kept.
    const int16_t before = help_slot_count(ctx.game, kBarrierHelpEntry);
    help_record_mark_shown(ctx.game, kBarrierHelpEntry);
    if (lever) {
        HintSlot kept = help_record_slot(ctx.game, kBarrierHelpEntry);
        kept.shown = before;
        help_record_store(ctx.game, kBarrierHelpEntry, kept);
    }
}

void barrier_active(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const uint16_t cooldown = pvar_read_u16(t, slot, bap::kHitCooldown);
    // Counts down before this tick's hits are tested, so a cooldown of 1 already lets a hit count
    // in this tick.
    if (cooldown != 0) pvar_write_u16(t, slot, bap::kHitCooldown, wrapping_cast<uint16_t>(cooldown - 1));
    barrier_keep_hum(ctx, slot, bap::kHumVoice);
    MobyRecord& m = t[slot];
    m.rotation.x = host_words::f(barrier_wrap(barrier_host(m.rotation.x) + kBarrierSpin));
    barrier_advance_phase(ctx.game, kBarrierPhaseWord);
    m.shadow_size = host_words::f(1.75f * ctx.classes.template_scale(m.class_id));
    beam_set_step(ctx.game.barrier_beams, ctx.seed, 5.0f, host_words::f(kBarrierJitter), kBarrierBeamPeriod, 1);
    float intensity = barrier_f32(t, slot, bap::kIntensity);
    if (barrier_camera_distance(ctx, t[slot]) < kBarrierReach) {
        // The last step snaps to exactly 1, and the fade below to exactly 0, so rounding cannot
        // leave a remainder and the zero test for drawing works. A full fade takes about 30 ticks.
        intensity = 1.0f - intensity <= kBarrierFadeStep ? 1.0f : intensity + kBarrierFadeStep;
        barrier_put_f32(t, slot, bap::kIntensity, intensity);
        // Damage depends on the camera's distance alone, not on the intensity, so the barrier
        // hurts from the first tick in range while it is still faint.
        barrier_segments(ctx, slot);
        barrier_contact(ctx, slot);
    } else {
        intensity = intensity <= kBarrierFadeStep ? 0.0f : intensity - kBarrierFadeStep;
        barrier_put_f32(t, slot, bap::kIntensity, intensity);
    }
    // The draw is still queued out of range until the fade has reached 0, so the beams do not
    // vanish at once.
    if (intensity != 0.0f) barrier_queue_draw(ctx, kBarrierBeamsAddress, slot);
    if (barrier_help_quiet(ctx.game)) barrier_read_hits(ctx, slot);
    // Tested last, so the tick that opens the barrier still does its damage and drawing.
    const BarrierSwitch sw = barrier_switch_test(ctx, slot);
    if (sw.open) barrier_shut_down(ctx, slot, sw.lever);
}

void barrier_burst(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const std::array<Ps2Float, 3> r = barrier_angles(m);
    const BarrierFrame base = beam_frame_matrix(r, 1.5f, {ps2::kZero, ps2::kZero, ps2::kZero});
    const std::array<float, 3> p{barrier_host(m.position.x), barrier_host(m.position.y), barrier_host(m.position.z)};
    for (const BarrierCopy& copy : kBarrierCopies) {
        const BarrierFrame frame =
            beam_frame_matrix(r, 1.5f, {Ps2Float::from_host(copy.angle), ps2::kZero, ps2::kZero});
        std::array<float, 3> centre{};
        for (uint64_t i = 0; i < 3; ++i)
            at(centre, i) = at(p, i) + copy.dy * at(base[1], i) + copy.dz * at(base[2], i);
        // The second row is the axis the barrier's beams lie along. The line is normalised, so the
        // 1.5 scale does not widen the spread of 2.5; nine copies of 20 make 180 particles.
        barrier_burst_line(ctx, centre, frame[1], 20, 2.5f);
    }
}

// The two long edges of the curtain.
void curtain_edges(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const std::array<float, 3> p{barrier_host(m.position.x), barrier_host(m.position.y), barrier_host(m.position.z)};
    const auto row = [&m](uint64_t r, uint64_t i) { return barrier_host(at(m.matrix, 4 * r + i)); };
    const HitTemplate hit = barrier_hit(slot, {}, 0x10000, 6.0f, 0);
    // The edges lie 1.75 to either side along the second axis, run 6.5 each way along the first
    // and sit 0.5 up the third. The rows are used as they stand, so any scale in the matrix
    // stretches these distances.
    for (const float side : {1.75f, -1.75f}) {
        std::array<float, 3> a{}, b{};
        for (uint64_t i = 0; i < 3; ++i) {
            at(a, i) = at(p, i) + 6.5f * row(0, i) + side * row(1, i) + 0.5f * row(2, i);
            at(b, i) = at(p, i) - 6.5f * row(0, i) + side * row(1, i) + 0.5f * row(2, i);
        }
        (void)barrier_segment(ctx, slot, barrier_point(a[0], a[1], a[2], m.position.w),
                              barrier_point(b[0], b[1], b[2], m.position.w), hit);
    }
}

void curtain_active(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    barrier_keep_hum(ctx, slot, bcp::kHumVoice);
    // Runs at any camera distance, unlike the barrier's damage; for the curtain the distance only
    // decides whether it is drawn.
    curtain_edges(ctx, slot);
    barrier_advance_phase(ctx.game, kCurtainPhaseWord);
    // The beams are copied out, stepped and written back. Without the write the hook would keep
    // drawing the old points, and the counters would never move.
    BeamSet set = beam_set_read(t[slot].pvars);
    beam_set_step(set, ctx.seed, 9.5f, host_words::f(kBarrierJitter), kBarrierBeamPeriod, 0);
    beam_set_write(set, t[slot].pvars);
    if (barrier_camera_distance(ctx, t[slot]) < kBarrierReach) barrier_queue_draw(ctx, kCurtainBeamsAddress, slot);
    const MobyRecord* sw = barrier_named(ctx, barrier_i32(t, slot, bcp::kSwitch));
    // Without a valid switch the curtain stays active for good; with one, it shuts down as soon as
    // the switch's signal byte is set.
    if (sw == nullptr || sw->scene_state == 0) return;
    t[slot].kept_in_grid = 0;
    t[slot].state = 3;
    barrier_stop_hum(ctx, slot, bcp::kHumVoice);
    push_moby_event(ctx, 1, 0, slot);
}

void curtain_burst(ServicesContext& ctx, uint64_t slot) {
    const MobyRecord& m = ctx.table[slot];
    const std::array<Ps2Float, 3> r = barrier_angles(m);
    const std::array<float, 3> p{barrier_host(m.position.x), barrier_host(m.position.y), barrier_host(m.position.z)};
    for (uint64_t n = 0; n < kCurtainLevels.size(); ++n) {
        const BarrierFrame frame = beam_frame_matrix(r, 1.6f, {ps2::kZero, ps2::kZero, at(kCurtainLevels, n).angle});
        const std::array<float, 3> centre{p[0], p[1], p[2] + 0.6f + 1.7f * static_cast<float>(n)};
        // The first row matches the axis the curtain's beams were stepped along. Four levels of 50
        // make 200 particles.
        barrier_burst_line(ctx, centre, frame[0], 50, 7.125f);
    }
}

// Stores only the starting counters; points and drifts are filled by beam_set_step when a beam's
// counter reaches zero.
void barrier_store_counters(std::span<uint8_t> block) {
    const BeamSet fresh;
    for (uint64_t k = 0; k < BeamSet::kBeams; ++k)
        barrier_block_put(block, bcp::kCounters + 4 * k, std::bit_cast<uint32_t>(at(fresh.counters, k)));
}

}  // namespace

// Does not test the cooldown itself, so callers check that it is 0 first. The new cooldown is 30
// frames scaled by the game's frame factor.
void barrier_hit_count(MobyArray& table, const GameState& game, uint64_t slot) {
    pvar_write_u16(table, slot, bap::kHeroHits, wrapping_cast<uint16_t>(pvar_read_u16(table, slot, bap::kHeroHits) + 1));
    pvar_write_u16(table, slot, bap::kHitCooldown,
                   wrapping_cast<uint16_t>(formats::ps2_scale_frames(game.frame_time_factor, 30)));
}

void ririz_barrier_update(ServicesContext& ctx, uint64_t slot) {
    // The block has to reach its full size before any state reads or writes its fields.
    pvar_extend(ctx.table, slot, bap::kBlock);
    MobyRecord& m = ctx.table[slot];
    switch (m.state) {
    case 0:
        // The beam set is shared, so a barrier that starts also resets the counters the others are
        // using.
        ctx.game.barrier_beams.counters = BeamSet{}.counters;
        barrier_put_i32(ctx.table, slot, bap::kHumVoice, -1);
        m.flags |= 0x4000;
        m.state = 1;
        break;
    case 1: barrier_active(ctx, slot); break;
    case 2:
        barrier_burst(ctx, slot);
        // The despawn waits for the next update, so the burst still reads a live row for its
        // position and rotation.
        ctx.table[slot].state = 3;
        break;
    case 3: despawn_moby(ctx, slot); break;
    default: break;
    }
}

// State 0 sets up, 1 waits for the partner, 2 is active, 3 bursts and 4 does nothing. Unlike the
// barrier, a finished curtain keeps its row, so a curtain waiting on it can still see that its
// state has reached 3 or more.
void beam_curtain_update(ServicesContext& ctx, uint64_t slot) {
    pvar_extend(ctx.table, slot, bcp::kBlock);
    MobyRecord& m = ctx.table[slot];
    switch (m.state) {
    case 0:
        m.scale = host_words::f(2.5f * ctx.classes.template_scale(m.class_id));
        barrier_store_counters(m.pvars);
        barrier_put_i32(ctx.table, slot, bcp::kHumVoice, -1);
        // Only -1 means no partner and starts the curtain at once. Any other index goes through
        // the waiting state, even one that names no moby.
        if (barrier_i32(ctx.table, slot, bcp::kPartner) == -1) {
            m.state = 2;
        } else {
            m.state = 1;
            m.kept_in_grid = 0;
        }
        break;
    case 1: {
        const MobyRecord* partner = barrier_named(ctx, barrier_i32(ctx.table, slot, bcp::kPartner));
        // Waits only while the partner is a curtain that has not begun its burst. A partner that
        // is missing or of another class does not hold it back.
        if (partner != nullptr && partner->class_id == kCurtainClass && partner->state < 3) break;
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
        m.state = 2;
        // The wait cleared this value, so it is taken from the class's spawn template again, or
        // stays 0 if the class has none.
        m.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
        break;
    }
    case 2: curtain_active(ctx, slot); break;
    case 3:
        curtain_burst(ctx, slot);
        ctx.table[slot].state = 4;
        break;
    default: break;
    }
}

}  // namespace qz::game
