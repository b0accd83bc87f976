// The hover zapper's arc: the bent ribbons from its head joint to its
// target. It only reads the table and the game state; plain single precision.
#include <array>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/zurorad/hover_zapper.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"

namespace qz::game {

namespace {

namespace zfh = creature_host;
namespace zfpv = hover_zapper_pv;

using ZapperArcCorner = std::array<float, 3>;

// A heading of (y, x) that is 0 when both are exactly 0.
float zapper_arc_angle(float y, float x) { return x == 0.0f && y == 0.0f ? 0.0f : host::atan2_f32(y, x); }

// Lane i (x, y, z) of a matrix row as a host float.
float zapper_arc_lane(const Ps2Vec& row, size_t i) { return zfh::f(i == 0 ? row.x : i == 1 ? row.y : row.z); }

struct ZapperArcFrame {
    std::array<float, 3> origin{};
    formats::Ps2Mat34 rows{};
    // The origin plus the rows weighted by the local corner.
    std::array<float, 3> place(const ZapperArcCorner& c) const {
        std::array<float, 3> out{};
        for (size_t i = 0; i < 3; ++i) {
            const float lane = c[0] * zapper_arc_lane(rows[0], i) + c[1] * zapper_arc_lane(rows[1], i) +
                               c[2] * zapper_arc_lane(rows[2], i);
            out[i] = origin[i] + lane;
        }
        return out;
    }
    FxPrim quad(const std::array<ZapperArcCorner, 4>& c) const {
        FxPrim p;
        p.uv = {{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}}};
        for (size_t k = 0; k < 4; ++k) p.corners[k] = place(c[k]);
        p.colours = {kHoverZapperArcNear, kHoverZapperArcNear, kHoverZapperArcFar, kHoverZapperArcFar};
        return p;
    }
};

// One segment's ribbon across local z, then its crossed copy across local y:
// the moved corners shift (y, z) by (-0.25, +0.25) on the near edge (0, 1)
// and by (+0.25, -0.25) on the far edge (2, 3).
void zapper_arc_segment(const ZapperArcFrame& frame, std::array<ZapperArcCorner, 4> c, std::array<bool, 4> moved,
                        std::vector<FxPrim>& out) {
    out.push_back(frame.quad(c));
    for (size_t k = 0; k < 4; ++k) {
        if (!moved[k]) continue;
        const float step = k < 2 ? 0.25f : -0.25f;
        c[k][1] = c[k][1] - step;
        c[k][2] = c[k][2] + step;
    }
    out.push_back(frame.quad(c));
}

}  // namespace

std::optional<FxPrimBatch> hover_zapper_arc_hook(const MobyArray& table, const GameState& game, uint64_t moby) {
    if (moby >= table.size() || table.records[moby].pvars.size() < kHoverZapperBlock) return std::nullopt;
    const auto recorded = game.deferred.transforms.find(moby);
    if (recorded == game.deferred.transforms.end()) return std::nullopt;
    const int32_t target = zfh::pvar_i32(table, moby, zfpv::kArcTarget) - 1;
    if (target < 0 || static_cast<uint64_t>(target) >= table.size()) return std::nullopt;
    const zfh::Vec4 t = zfh::vec(table.records[static_cast<uint64_t>(target)].position);
    const MobyTransform& m = recorded->second;
    ZapperArcFrame frame;
    frame.origin = {zfh::f(m[12]), zfh::f(m[13]), zfh::f(m[14])};
    const std::array<float, 3>& s = frame.origin;

    float dx = t[0] - s[0], dy = t[1] - s[1];
    const float rise = t[2] - s[2];
    const float d = host::sqrt_f32(dx * dx + dy * dy + rise * rise);
    if (d > 3.0f) {
        const float k = 3.0f / d;
        dx = dx * k;
        dy = dy * k;
    }
    const float dz = t[2] + 0.25f - s[2];
    const float pitch = zapper_arc_angle(dz, host::sqrt_f32(dx * dx + dy * dy));
    const float yaw = zapper_arc_angle(dy, dx);
    frame.rows = formats::euler_to_matrix(zfh::w(0.0f), zfh::w(-pitch), zfh::w(yaw));

    const float length = host::sqrt_f32(dz * dz + dx * dx + dy * dy);
    const float a1 = zfh::pvar_f32(table, moby, zfpv::kBend1At) * length;
    const float a2 = zfh::pvar_f32(table, moby, zfpv::kBend2At) * length;
    const float b1y = zfh::pvar_f32(table, moby, zfpv::kBend1Y), b1z = zfh::pvar_f32(table, moby, zfpv::kBend1Z);
    const float b2y = zfh::pvar_f32(table, moby, zfpv::kBend2Y), b2z = zfh::pvar_f32(table, moby, zfpv::kBend2Z);
    const float tip = 3.0f * a1;
    const ZapperArcCorner bend1_low{a1, b1y, b1z - 0.25f}, bend1_high{a1, b1y, b1z + 0.25f};
    const ZapperArcCorner bend2_low{a2, b2y, b2z - 0.25f}, bend2_high{a2, b2y, b2z + 0.25f};

    FxPrimBatch batch;
    batch.texture = kHoverZapperArcTexture;
    batch.flag_a = 1;
    batch.flag_b = 0;
    batch.prims.reserve(6);
    zapper_arc_segment(frame, {ZapperArcCorner{0.0f, 0.0f, -0.0f}, bend1_low, ZapperArcCorner{0.0f, 0.0f, 0.0f},
                               bend1_high},
                       {false, true, false, true}, batch.prims);
    zapper_arc_segment(frame, {bend1_low, bend2_low, bend1_high, bend2_high}, {true, true, true, true}, batch.prims);
    zapper_arc_segment(frame, {bend2_low, ZapperArcCorner{tip, 0.0f, -0.0f}, bend2_high,
                               ZapperArcCorner{tip, 0.0f, 0.0f}},
                       {true, false, true, false}, batch.prims);
    return batch;
}

}  // namespace qz::game
