// The pools' wave meshes of levels 15 and 17 (see wave_mesh.hpp).
#include "qz-game/src/moby_update/classes/units/rarovi/wave_mesh.hpp"

#include <algorithm>
#include <cmath>

#include "core/src/checked.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/particles/level_fx_meshes.hpp"
#include "qz-game/src/particles/wave_mesh_params.hpp"

namespace qz::game {

namespace {

namespace wmp = wave_mesh_pvar;
using host_words::f;
using host_words::h;

constexpr uint8_t kWmColour = 64;
// Sits in the top byte of the packed colour, above the three colour bytes.
constexpr uint32_t kWmAlpha = 0x40000000u;
constexpr uint16_t kWmHidden = 0x0001;
constexpr float kWmTurn = 360.0f, kWmDegree = 0.017453292f, kWmTick = 0.016666668f;
// Ring distance times two pi over eight: the ripple repeats every 8 mesh units.
constexpr float kWmRippleLength = 8.0f, kWmRippleTurn = 6.2831855f, kWmRippleEighth = 0.125f;
constexpr float kWmRippleHeight = 0.1f;
// The two layers' scroll rates (u, v).
constexpr std::array<std::array<float, 2>, 2> kWmLayers = {{{1.0f, -0.62831855f}, {1.0f, 0.62831855f}}};

// The ripple phase brought below pi and not below -pi in console
// arithmetic, two pi at a time. A step that leaves the phase as it was (a
// value beyond the unit's precision) ends the loop.
Ps2Float wm_reduce(Ps2Float phase) {
    namespace ps2 = formats::ps2;
    phase = formats::ps2_flush_zero(phase);
    while (phase >= ps2::kPi) {
        // Pi is taken off twice rather than two pi once; each step rounds on its own, so merging
        // them could change the last bits.
        const Ps2Float next = formats::ps2_sub(formats::ps2_sub(phase, ps2::kPi), ps2::kPi);
        if (next == phase) break;
        phase = next;
    }
    while (phase < formats::ps2_neg(ps2::kPi)) {
        const Ps2Float next = formats::ps2_add(formats::ps2_add(phase, ps2::kPi), ps2::kPi);
        if (next == phase) break;
        phase = next;
    }
    return formats::ps2_to_ieee(phase);
}

}  // namespace

// The index found here selects both the parameters and the water strip group of the same number,
// so the two tables must keep the same order. Either the draw or the update address finds the
// record.
std::optional<uint32_t> wave_mesh_record_of(uint32_t level, uint32_t address) {
    for (size_t e = 0; e < wave_mesh_params.size(); ++e) {
        const WaveMeshParams& p = qz::at(wave_mesh_params, e);
        if (p.level == level && (p.draw_address == address || p.update_address == address))
            return static_cast<uint32_t>(e);
    }
    return std::nullopt;
}

void wave_mesh_update(ServicesContext& ctx, uint64_t row, uint32_t record) {
    MobyArray& t = ctx.table;
    // Growing the block first lets the reads and writes below, and later the draw, rely on its
    // fields being there.
    pvar_extend(t, row, wmp::kBlock);
    MobyRecord& m = t[row];
    // The first tick only sets the colour: no draw is queued and the angle does not move until the
    // next one.
    if (m.state == 0) {
        m.colour[0] = m.colour[1] = m.colour[2] = kWmColour;
        m.state = 1;
        return;
    }
    const WaveMeshParams& p = qz::at(wave_mesh_params, record);
    // The draw's record number goes in the upper 16 bits and the call kind below it, so number 3
    // gives 0x00030000 plus the kind. Without a record nothing is queued, but the wave still
    // advances.
    if (const std::optional<uint16_t> draw = unit_record_at(p.level, p.draw_address))
        (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*draw} << 16 | deferred_kind::kBatches, row));
    // The pool is not drawn: its draw distance (the i16 word before the
    // flags) is 0 and it is hidden. Its update range stays as placed, so
    // that it keeps turning.
    m.spawn_mark = 0;
    m.flags = static_cast<uint16_t>(m.flags | kWmHidden);
    const Ps2Float angle = pvar_read_word(t, row, wmp::kAngle);
    // Keeps the angle from before this tick's step, so it must be written before the new one.
    pvar_write_f32(t, row, wmp::kLastAngle, angle);
    // The step is a full turn divided by the scaled period and by 60. A scaled period of 2 gives 3
    // degrees, or 0.05236 radians, a tick: one turn in 120 ticks.
    const float period = h(formats::ps2_to_ieee(formats::ps2_mul(f(p.period), ctx.game.frame_time_factor)));
    // A period of 0 (or one so short the step overflows) holds the wave
    // where it is: an infinite step would leave every vertex not a number.
    const float step = kWmTurn / period * kWmDegree * kWmTick;
    if (std::isfinite(step)) pvar_write_f32(t, row, wmp::kAngle, f(wrap_angle(h(angle) + step)));
    // The scroll is worked out from the frame counter rather than added up, so it gathers no error
    // from tick to tick. At frame 120 a rate of 0.5 gives about 1.
    const float frames = static_cast<float>(wrapping_cast<int64_t>(ctx.game.run_frame));
    pvar_write_f32(t, row, wmp::kScroll, f(frames * p.scroll_rate * kWmTick));
}

// Places the points by the moby's position and the scale alone; its rotation is not applied. The
// ripple depends on the distance from the mesh origin, so points on one circle rise and fall
// together.
std::vector<std::array<float, 3>> wave_mesh_vertices(std::span<const std::array<Ps2Float, 3>> points, float angle,
                                                     const WaveMeshParams& params, const MobyRecord& moby) {
    const float mx = h(moby.position.x), my = h(moby.position.y), mz = h(moby.position.z);
    const float s = params.scale;
    std::vector<std::array<float, 3>> out;
    out.reserve(points.size());
    for (const std::array<Ps2Float, 3>& pt : points) {
        const float x = h(pt[0]), y = h(pt[1]), z = h(pt[2]);
        // The distance is taken before scaling, so at scale 2 the rings lie 16 world units apart.
        // For x = 6, y = 8 it is 10, which leaves 2; that is a phase of a quarter turn, and at
        // angle 0 the point rises by the full 0.1.
        const float ring = host::fmod_f32(host::sqrt_f32(x * x + y * y), kWmRippleLength);
        const float phase = wrap_angle(h(wm_reduce(f(ring * kWmRippleTurn * kWmRippleEighth))) + angle);
        // The ripple is added after the scale, so its height stays 0.1 whatever the mesh size.
        out.push_back({mx + x * s, my + y * s, z * s + mz + host::sin_f32(phase) * kWmRippleHeight});
    }
    return out;
}

FxBatch wave_mesh_draw(const MobyArray& table, const GameState& game, uint32_t level, uint32_t address,
                       uint64_t row) {
    const std::optional<uint32_t> record = wave_mesh_record_of(level, address);
    // The block test also keeps out a moby whose block has not been grown by the update, as angle
    // and scroll are read from it below.
    if (!record || row >= table.size() || table[row].pvars.size() < wmp::kBlock || !game.water_strips)
        return std::nullopt;
    const std::vector<LevelWaterStrip>& strips = qz::at(game.water_strips->groups, *record);
    if (strips.empty()) return std::nullopt;
    const WaveMeshParams& p = qz::at(wave_mesh_params, *record);
    const MobyRecord& m = table[row];
    const float angle = h(pvar_read_word(table, row, wmp::kAngle));
    const float scroll = h(pvar_read_word(table, row, wmp::kScroll));
    // Packed with the first colour in the lowest byte. With the 64s set on the first tick the word
    // is 0x40404040.
    const uint32_t colour = uint32_t{m.colour[0]} + uint32_t{m.colour[1]} * 256u + uint32_t{m.colour[2]} * 65536u +
                            kWmAlpha;

    // The points are placed once and used by both layers, which therefore cover the same surface
    // and differ only in their texture offsets.
    std::vector<std::vector<std::array<float, 3>>> placed;
    placed.reserve(strips.size());
    for (const LevelWaterStrip& strip : strips) placed.push_back(wave_mesh_vertices(strip.points, angle, p, m));

    FxPrimBatch batch;
    batch.texture = kWaveMeshTexture;
    for (const std::array<float, 2>& rates : kWmLayers) {
        // Only the fraction is kept, with its sign. A scroll of 2.5 gives du 0.5 in both layers,
        // and dv about -0.571 in the first and 0.571 in the second, so they drift apart along v.
        const float du = host::fmod_f32(rates[0] * scroll, 1.0f);
        const float dv = host::fmod_f32(rates[1] * scroll, 1.0f);
        for (size_t s = 0; s < strips.size(); ++s) {
            const std::vector<std::array<float, 3>>& pts = qz::at(placed, s);
            const std::vector<std::array<Ps2Float, 2>>& uvs = qz::at(strips, s).uvs;
            // A strip whose tables disagree is drawn as far as both reach.
            const size_t n = std::min(pts.size(), uvs.size());
            const auto uv = [&](size_t k) {
                const std::array<Ps2Float, 2>& c = qz::at(uvs, k);
                return std::array<float, 2>{h(c[0]) + du, h(c[1]) + dv};
            };
            // Each step makes a quad from four points and shares its last two with the next: six
            // points give 0 1 2 3 and 2 3 4 5. Adding to i, not subtracting from n, keeps strips
            // under three points from wrapping the unsigned count; they draw nothing.
            for (size_t i = 0; i + 2 < n; i += 2) {
                // With an odd count the last quad has no fourth point and repeats its third, which
                // makes it a triangle: five points end with 2 3 4 4.
                const size_t k = std::min(n - 1, i + 3);
                FxPrim q;
                q.uv = {uv(i), uv(i + 1), uv(i + 2), uv(k)};
                q.corners = {qz::at(pts, i), qz::at(pts, i + 1), qz::at(pts, i + 2), qz::at(pts, k)};
                q.colours = {colour, colour, colour, colour};
                batch.prims.push_back(q);
            }
        }
    }
    return batch;
}

}  // namespace qz::game
