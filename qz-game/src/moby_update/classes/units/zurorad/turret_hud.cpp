// The turret's cockpit display: dials, radar marks, health ring and reticles.
#include "qz-game/src/moby_update/classes/units/zurorad/turret_hud.hpp"

#include <bit>
#include <optional>

#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/particles/colour_blend.hpp"
#include "qz-formats/src/numerics/ps2_float.hpp"

namespace qz::game {

namespace {

namespace thudp = turret_hud_pvar;

// Colours, bytes R, G, B, A from the low byte.
constexpr uint32_t kTurretHudDrone = 0x60ffffffu;
constexpr uint32_t kTurretHudDiveOn = 0x600000ffu;
constexpr uint32_t kTurretHudDiveOff = 0x60000000u;
constexpr uint32_t kTurretHudGunship = 0x600080ffu;
constexpr uint32_t kTurretHudDial = 0x60808080u;
constexpr uint32_t kTurretHudHealthRed = 0x600000ffu;
constexpr uint32_t kTurretHudHealthYellow = 0x6000ffffu;
constexpr uint32_t kTurretHudHealthGreen = 0x6000ff00u;
constexpr uint32_t kTurretHudLockGreen = 0x5000ff00u;
constexpr uint32_t kTurretHudLockYellow = 0x5000ffffu;
constexpr uint32_t kTurretHudLockRed = 0x500000ffu;

constexpr uint64_t kTurretHudDialImage = 56;
constexpr uint64_t kTurretHudMarkImage = 6;
constexpr uint64_t kTurretHudHeadingImage = 17;
constexpr uint64_t kTurretHudPitchImage = 18;

constexpr float kTurretHudSegment = 0.19634955f;  // a 32nd of a turn
constexpr float kTurretHudHalfPi = 1.5707964f;

int32_t turret_hud_slot(const MobyArray& t, uint64_t turret, uint64_t offset) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, turret, offset));
}

std::optional<uint64_t> turret_hud_moby(const MobyArray& t, int64_t index) {
    if (index < 0 || static_cast<uint64_t>(index) >= t.size()) return std::nullopt;
    return static_cast<uint64_t>(index);
}

// A coordinate truncated whole plus a whole offset, as a float.
float turret_hud_whole(float v, int64_t plus) { return static_cast<float>(int64_t{saturating_cast<int32_t>(v)} + plus); }

struct TurretHudPolar {
    float sx = 0.0f, sy = 0.0f;
};

// The radar offset (in 1/16 pixels) of a moby seen from the turret.
TurretHudPolar turret_hud_polar(const MobyRecord& turret, const MobyRecord& m, bool mirror_x) {
    const float dx = m.position.x.to_host() - turret.position.x.to_host();
    const float dy = m.position.y.to_host() - turret.position.y.to_host();
    const float dz = m.position.z.to_host() - turret.position.z.to_host();
    const float heading = turret.rotation.z.to_host();
    const float a = host::one_turn_wrap(host::angle_of(dy, dx) - heading);
    const float r = 7.5f * host::sqrt_f32((dx * dx + dy * dy) + dz * dz);
    const float s = r * host::sin_f32(a);
    return {mirror_x ? -s : s, -(r * host::cos_f32(a))};
}

HudQuad turret_hud_mark(const TurretHudPolar& p, float x0, float x1, float y0, float y1, uint32_t colour) {
    const float X0 = static_cast<float>(saturating_cast<int32_t>(p.sx + x0)) / 16.0f + 256.0f;
    const float X1 = static_cast<float>(saturating_cast<int32_t>(p.sx + x1)) / 16.0f + 256.0f;
    const float Y0 = static_cast<float>(saturating_cast<int32_t>(p.sy + y0)) / 16.0f + 208.0f;
    const float Y1 = static_cast<float>(saturating_cast<int32_t>(p.sy + y1)) / 16.0f + 208.0f;
    return HudQuad{kTurretHudMarkImage,
                   {{{X1, Y1}, {X1, Y0}, {X0, Y1}, {X0, Y0}}},
                   {{{0, 0}, {0, 32}, {32, 0}, {32, 32}}},
                   colour,
                   0};
}

void turret_hud_drones(ServicesContext& ctx, uint64_t turret, uint8_t radar_option, std::vector<HudQuad>& out) {
    MobyArray& t = ctx.table;
    const bool mirror = radar_option == 0;
    for (uint64_t k = 0; k < 8; ++k) {
        const uint64_t at = thudp::kAttackers + 4 * k;
        const std::optional<uint64_t> d = turret_hud_moby(t, int64_t{turret_hud_slot(t, turret, at)} - 1);
        if (!d) continue;
        if ((t[*d].state & 0x80u) != 0) {
            pvar_write_u32(t, turret, at, 0);
            continue;
        }
        uint32_t colour = kTurretHudDrone;
        if (t[*d].state == 2) colour = (ctx.frame & 0x10u) != 0 ? kTurretHudDiveOn : kTurretHudDiveOff;
        out.push_back(turret_hud_mark(turret_hud_polar(t[turret], t[*d], mirror), 2800.0f, 2960.0f, 2160.0f,
                                      2320.0f, colour));
    }
}

void turret_hud_gunships(const ServicesContext& ctx, uint64_t turret, std::vector<HudQuad>& out) {
    const MobyArray& t = ctx.table;
    for (uint64_t k = 0; k < 4; ++k) {
        const std::optional<uint64_t> g = turret_hud_moby(t, turret_hud_slot(t, turret, thudp::kGunships + 4 * k));
        if (!g || t[*g].state >= 127) continue;
        out.push_back(turret_hud_mark(turret_hud_polar(t[turret], t[*g], true), 2752.0f, 3008.0f, 2112.0f, 2368.0f,
                                      kTurretHudGunship));
    }
}

void turret_hud_health(const ServicesContext& ctx, uint64_t turret, std::vector<HudQuad>& out) {
    const int32_t health = turret_hud_slot(ctx.table, turret, thudp::kHealth);
    const float h = static_cast<float>(health);
    const uint32_t c =
        health >= 101 ? rgba_lerp_ps2(Ps2Float::from_host((h - 100.0f) / 100.0f), kTurretHudHealthYellow,
                                      kTurretHudHealthGreen)
                      : rgba_lerp_ps2(Ps2Float::from_host(h / 100.0f), kTurretHudHealthRed, kTurretHudHealthYellow);
    const int32_t lost = saturating_cast<int32_t>(32.0f * (1.0f - h / 200.0f));
    const uint32_t dim = (c & 0x00ffffffu) | 0x20000000u;
    for (int32_t i = 0; i < 32; ++i) {
        const float a = host::one_turn_wrap(static_cast<float>(i) * kTurretHudSegment);
        const float b = host::one_turn_wrap(a + kTurretHudSegment);
        out.push_back(HudQuad{kTurretHudMarkImage,
                              {{{turret_hud_whole(40.0f * host::sin_f32(b), 76),
                                 turret_hud_whole(-40.0f * host::cos_f32(b), 348)},
                                {76.0f, 348.0f},
                                {turret_hud_whole(40.0f * host::sin_f32(a), 76),
                                 turret_hud_whole(-40.0f * host::cos_f32(a), 348)},
                                {76.0f, 348.0f}}},
                              {{{22, 22}, {10, 10}, {22, 22}, {0, 0}}},
                              i < lost ? dim : c,
                              0});
    }
}

void turret_hud_reticles(const ServicesContext& ctx, uint64_t turret, std::vector<HudQuad>& out) {
    const int32_t k = turret_hud_slot(ctx.table, turret, thudp::kLockCounter);
    const int32_t s = formats::ps2_scale_frames(ctx.game.frame_time_factor, 15);
    const float kf = static_cast<float>(k), sf = static_cast<float>(s);
    const uint32_t colour =
        k <= s ? rgba_lerp_ps2(Ps2Float::from_host(kf / sf), kTurretHudLockGreen, kTurretHudLockYellow)
               : rgba_lerp_ps2(Ps2Float::from_host((kf - sf) / sf), kTurretHudLockYellow, kTurretHudLockRed);
    const std::array<float, 4> base{0.0f, kTurretHudHalfPi, -kTurretHudHalfPi, host::kPi};
    const std::array<std::array<float, 2>, 4> uv{{{0, 0}, {0, 64}, {64, 0}, {64, 64}}};
    const MobyRecord& m = ctx.table[turret];
    out.push_back(HudQuad{kTurretHudHeadingImage,
                          hud_rotated_quad_corners(base, 4.0f * m.rotation.z.to_host(), 40.0f, 40.0f), uv, colour, 0});
    out.push_back(HudQuad{kTurretHudPitchImage,
                          hud_rotated_quad_corners(base, 8.0f * m.rotation.y.to_host(), 40.0f, 40.0f), uv, colour, 0});
}

}  // namespace

TurretHudCorners hud_rotated_quad_corners(const std::array<float, 4>& base, float offset, float rx, float ry) {
    TurretHudCorners out{};
    for (size_t i = 0; i < 4; ++i) {
        const float a = host::one_turn_wrap(base[i] + offset);
        out[i] = {static_cast<float>(saturating_cast<int32_t>(host::cos_f32(a) * rx * 16.0f)) / 16.0f + 256.0f,
                  static_cast<float>(saturating_cast<int32_t>(host::sin_f32(a) * ry * 16.0f)) / 16.0f + 208.0f};
    }
    return out;
}

void hud_push_dial_quads(std::vector<HudQuad>& items, float x_offset) {
    const float x0 = turret_hud_whole(x_offset, 256);
    const float x1 = turret_hud_whole(x_offset + 55.0f, 256);
    const float x2 = turret_hud_whole(x_offset - 55.0f, 256);
    const std::array<std::array<float, 2>, 4> uv{{{0, 0}, {0, 128}, {128, 0}, {128, 128}}};
    const float rows[4][2] = {{x1, 403.0f}, {x2, 403.0f}, {x1, 293.0f}, {x2, 293.0f}};
    for (const auto& q : rows)
        items.push_back(HudQuad{kTurretHudDialImage,
                                {{{q[0], q[1]}, {q[0], 348.0f}, {x0, q[1]}, {x0, 348.0f}}},
                                uv,
                                kTurretHudDial,
                                0});
}

std::vector<HudQuad> turret_hud_items(ServicesContext& ctx, uint64_t turret, uint8_t radar_option) {
    std::vector<HudQuad> items;
    if (turret >= ctx.table.size() || ctx.table[turret].pvars.size() < thudp::kBlock) return items;
    hud_push_dial_quads(items, 180.0f);
    turret_hud_drones(ctx, turret, radar_option, items);
    turret_hud_gunships(ctx, turret, items);
    hud_push_dial_quads(items, -180.0f);
    turret_hud_health(ctx, turret, items);
    turret_hud_reticles(ctx, turret, items);
    return items;
}

void turret_hud_hook(ServicesContext& ctx, uint64_t turret) {
    std::vector<HudQuad> items = turret_hud_items(ctx, turret, ctx.game.turret_inputs.radar_option);
    ctx.game.hud_quads.insert(ctx.game.hud_quads.end(), items.begin(), items.end());
}

}  // namespace qz::game
