#include "qz-game/src/moby_update/classes/units/ririz/barrier.hpp"

#include <bit>

#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

constexpr uint64_t kBarrierEffectTexture = 14;
constexpr uint32_t kBarrierEmptyColour = 0x00ff0000u;
constexpr uint32_t kBarrierFullColour = 0x80c04070u;
constexpr uint32_t kBarrierDimColour = 0x00c04070u;
constexpr float kBarrierBeamHalfWidth = 0.05f;

float barrier_host(Ps2Float v) { return formats::ps2_to_ieee(v).to_host(); }

// The nine copies of the barrier's beams: the turn about the frame's first
// axis and the offsets along rows 1 and 2 of the barrier's frame.
struct BarrierCopy {
    float angle, dy, dz;
};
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
const std::array<CurtainLevel, 4> kCurtainLevels{{
    {ps2::kPi, 0.6f},
    {ps2::kZero, 2.3f},
    {ps2::kPi, 4.0f},
    {ps2::kZero, 5.1000004f + 0.6f},
}};

float barrier_block_f32(std::span<const uint8_t> block, uint64_t offset) {
    uint32_t bits = 0;
    for (uint64_t i = 0; i < 4; ++i) bits |= uint32_t{at(block, offset + i)} << (8 * i);
    return std::bit_cast<float>(bits);
}

void barrier_block_put(std::span<uint8_t> block, uint64_t offset, uint32_t bits) {
    for (uint64_t i = 0; i < 4; ++i) at(block, offset + i) = static_cast<uint8_t>(bits >> (8 * i));
}

float barrier_phase(const GameState& game, uint32_t word) {
    const auto found = game.console_globals.find(word);
    return found == game.console_globals.end() ? 0.0f : std::bit_cast<float>(found->second);
}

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
    for (uint64_t k = BeamSet::kBeams; k-- > 0;) {
        const BeamStyle style{colour, kBarrierEmptyColour, 45, 22, at(set.counters, k), 0.25f, offset};
        beam_strip_push(at(set.points, k), BeamSet::kPoints, frame, centre, style, batch);
    }
}

}  // namespace

void beam_set_step(BeamSet& set, uint32_t& seed, float length, Ps2Float jitter, int32_t period, uint64_t axis) {
    for (uint64_t k = 0; k < BeamSet::kBeams; ++k) {
        auto& points = at(set.points, k);
        auto& deltas = at(set.deltas, k);
        int32_t& counter = at(set.counters, k);
        if (counter != 0) {
            for (uint64_t j = 1; j + 1 < BeamSet::kPoints; ++j)
                for (uint64_t l = 0; l < 4; ++l) at(points, j)[l] += at(deltas, j - 1)[l];
            counter = strict_sub(counter, int32_t{1});
            continue;
        }
        std::array<BeamSet::Vec4, BeamSet::kPoints> r{};
        for (uint64_t j = 0; j < BeamSet::kPoints; ++j) {
            BeamSet::Vec4 p{0.0f, 0.0f, 0.0f, 1.0f};
            at(p, axis) = -(length / 2.0f) + static_cast<float>(j) * length / 30.0f;
            at(points, j) = p;
            Ps2Vec v{};
            ps2_rand_direction(seed, ps2::kZero, jitter, v);
            at(r, j) = {barrier_host(v.x), barrier_host(v.y), barrier_host(v.z), 0.0f};
        }
        for (uint64_t j = 0; j < BeamSet::kDeltas; ++j)
            for (uint64_t l = 0; l < 4; ++l)
                at(deltas, j)[l] = 0.333f * (at(r, j)[l] + at(r, j + 1)[l] + at(r, j + 2)[l]);
        counter = period;
    }
}

BeamSet beam_set_read(std::span<const uint8_t> block) {
    if (block.size() < curtain_pvar::kBeamBlock) fatal("beam set: private block too short");
    BeamSet set;
    for (uint64_t k = 0; k < BeamSet::kBeams; ++k) {
        for (uint64_t j = 0; j < BeamSet::kPoints; ++j)
            for (uint64_t l = 0; l < 4; ++l)
                at(set.points, k)[j][l] = barrier_block_f32(block, curtain_pvar::kPoints + 0x1e0 * k + 16 * j + 4 * l);
        for (uint64_t j = 0; j < BeamSet::kDeltas; ++j)
            for (uint64_t l = 0; l < 4; ++l)
                at(set.deltas, k)[j][l] = barrier_block_f32(block, curtain_pvar::kDeltas + 0x1e0 * k + 16 * j + 4 * l);
        at(set.counters, k) = std::bit_cast<int32_t>(barrier_block_f32(block, curtain_pvar::kCounters + 4 * k));
    }
    return set;
}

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

void beam_strip_push(const std::array<BeamSet::Vec4, BeamSet::kPoints>& points, uint64_t count,
                     const BarrierFrame& frame, const std::array<float, 3>& centre, const BeamStyle& style,
                     FxPrimBatch& batch) {
    if (count < 2) return;
    if (count > BeamSet::kPoints) fatal("beam strip: more points than the beam holds");
    const float c = static_cast<float>(style.counter);
    const float mid = static_cast<float>(style.midpoint);
    const float per = static_cast<float>(style.period);
    const float w = c - mid < 1.0f ? c / mid : 1.0f - (c - mid) / (per - mid);
    uint32_t colour = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const float e = static_cast<float>((style.empty_colour >> shift) & 0xffu);
        const float f = static_cast<float>((style.full_colour >> shift) & 0xffu);
        const float v = e + (f - e) * w;
        const int32_t byte = std::clamp(saturating_cast<int32_t>(v), int32_t{0}, int32_t{255});
        colour |= static_cast<uint32_t>(byte) << shift;
    }
    const float d = kBarrierBeamHalfWidth;
    for (uint64_t q = 1; q < count; ++q) {
        const BeamSet::Vec4& pa = at(points, q - 1);
        const BeamSet::Vec4& pb = at(points, q);
        const float ua = static_cast<float>(q) * style.texture_step + style.texture_offset;
        const float ub = static_cast<float>(q + 1) * style.texture_step + style.texture_offset;
        FxPrim prim;
        prim.corners[0] = barrier_map(frame, centre, pa[0] - d, pa[1] - d, pa[2] - d);
        prim.corners[1] = barrier_map(frame, centre, pa[0] + d, pa[1] + d, pa[2] + d);
        prim.corners[2] = barrier_map(frame, centre, pb[0] - d, pb[1] - d, pb[2] - d);
        prim.corners[3] = barrier_map(frame, centre, pb[0] + d, pb[1] + d, pb[2] + d);
        prim.uv = {{{ua, 0.0f}, {ua, 1.0f}, {ub, 0.0f}, {ub, 1.0f}}};
        prim.colours = {colour, colour, colour, colour};
        batch.prims.push_back(prim);
    }
}

std::optional<FxPrimBatch> barrier_beams_hook(const MobyArray& table, const GameState& game, uint64_t slot) {
    if (slot >= table.size()) return std::nullopt;
    const MobyRecord& m = table[slot];
    if (m.pvars.size() < barrier_pvar::kBlock) return std::nullopt;
    const Ps2Float intensity = Ps2Float::from_bits(
        std::bit_cast<uint32_t>(barrier_block_f32(m.pvars, barrier_pvar::kIntensity)));
    const uint32_t colour = rgba_lerp_ps2(intensity, kBarrierDimColour, kBarrierFullColour);
    const float offset = barrier_phase(game, kBarrierPhaseWord);
    const std::array<Ps2Float, 3> r = barrier_angles(m);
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

}  // namespace qz::game
