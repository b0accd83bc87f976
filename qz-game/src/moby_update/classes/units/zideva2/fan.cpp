// The level-18 fan barrier (see fan.hpp).
#include "qz-game/src/moby_update/classes/units/zideva2/fan.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_euler.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/moby_active.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"

namespace qz::game {

namespace {

namespace vfan_p = vuduza_fan_pvar;
namespace vfan_s = vuduza_fan_state;
namespace vfan_h = creature_host;

constexpr uint32_t kVfLevel = 18;
constexpr uint32_t kVfDrawAddress = 0x2fb018;
constexpr float kVfPi = 3.1415927f;
constexpr float kVfColourStep = 0.0166666675f;  // a sixtieth
constexpr float kVfBladeStep = 0.00872664712f;  // half a degree
constexpr std::array<float, 4> kVfHubSteps{-0.00872664712f, -0.00465421146f, 0.00930842292f, 0.00436332356f};
constexpr float kVfBladeApart = 0.20943952f;  // twelve degrees
constexpr float kVfFarthest = 50000.0f;
constexpr int32_t kVfNoVoice = -1;
constexpr uint32_t kVfBladeTip = 0x20801030u;  // RGBA (0x30, 0x10, 0x80, 0x20)
constexpr uint32_t kVfHubColour = 0x60e04010u;  // RGBA (0x10, 0x40, 0xe0, 0x60)
constexpr uint64_t kVfBladeTexture = 16, kVfHubTexture = 20;

// Once into [-pi, pi): pi or more (or NaN) loses two pi, below -pi gains it,
// each pi a step of its own.
float vf_wrap(float a) {
    if (a >= kVfPi || std::isnan(a)) return (a - kVfPi) - kVfPi;
    if (a < -kVfPi) return (a + kVfPi) + kVfPi;
    return a;
}

void vf_set_i32(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}

void vf_turn(MobyArray& t, uint64_t slot, uint64_t offset, float step) {
    vfan_h::set_pvar_f32(t, slot, offset, vf_wrap(vfan_h::pvar_f32(t, slot, offset) + step));
}

void vf_hum(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t voice = vfan_h::pvar_i32(t, slot, vfan_p::kVoice);
    const bool silent = ctx.sound != nullptr
                            ? !ctx.sound->voice_owned(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot))
                            : voice == kVfNoVoice;
    if (silent) vf_set_i32(t, slot, vfan_p::kVoice, push_moby_event(ctx, 0, 4, slot));
}

void vf_request_draw(ServicesContext& ctx, uint64_t slot) {
    MobyRecord& m = ctx.table[slot];
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    const float size = tpl ? vfan_h::f(m.scale) / vfan_h::f(tpl->scale) : 1.0f;
    vfan_h::set_pvar_f32(ctx.table, slot, vfan_p::kSize, size);
    const std::optional<uint16_t> record = unit_record_at(kVfLevel, kVfDrawAddress);
    if (!record) return;
    (void)deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*record} << 16 | deferred_kind::kBatches, slot));
}

// The group that switches the fan: a number that fits a signed byte and
// names a group in use; none otherwise.
std::optional<int32_t> vf_group(const ServicesContext& ctx, uint64_t slot) {
    const int32_t g = vfan_h::pvar_i32(ctx.table, slot, vfan_p::kGroup);
    if (g == -1 || g != static_cast<int32_t>(wrapping_cast<int8_t>(g))) return std::nullopt;
    const uint8_t n = wrapping_cast<uint8_t>(g);
    const auto& groups = ctx.game.groups.groups;
    if (n >= groups.size() || !at(groups, n)) return std::nullopt;
    return g;
}

// Every member carries the template flag byte (an empty group does).
bool vf_complete(const ServicesContext& ctx, int32_t g) {
    for (uint64_t member : group_members(ctx, g))
        if (ctx.table[member].template_byte == 0) return false;
    return true;
}

void vf_switch_off(ServicesContext& ctx, uint64_t slot, int32_t g) {
    MobyRecord& m = ctx.table[slot];
    m.kept_in_grid = 0;
    m.state = vfan_s::kOff;
    const hv::Vec3 hero{vfan_h::f(ctx.hero.position.x), vfan_h::f(ctx.hero.position.y), vfan_h::f(ctx.hero.position.z)};
    float best = kVfFarthest;
    std::optional<uint64_t> nearest;
    for (uint64_t member : group_members(ctx, g)) {
        const MobyRecord& o = ctx.table[member];
        if (o.class_id == kVuduzaFanQuietClass) continue;
        const float d = vfan_h::gap3(hero, hv::Vec3{vfan_h::f(o.position.x), vfan_h::f(o.position.y), vfan_h::f(o.position.z)});
        if (d < best) {
            best = d;
            nearest = member;
        }
    }
    if (nearest) (void)push_moby_event(ctx, 0, 0, *nearest);
}

void vf_on(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    float colour = vfan_h::pvar_f32(t, slot, vfan_p::kColour) + kVfColourStep;
    if (colour > 1.0f) colour -= 1.0f;
    vfan_h::set_pvar_f32(t, slot, vfan_p::kColour, colour);
    vf_hum(ctx, slot);
    vf_turn(t, slot, vfan_p::kBlade, kVfBladeStep);
    for (uint64_t j = 0; j < kVfHubSteps.size(); ++j) vf_turn(t, slot, vfan_p::kHub + 4 * j, at(kVfHubSteps, j));
    if (t[slot].always_active != 0) vf_request_draw(ctx, slot);
    const std::optional<int32_t> g = vf_group(ctx, slot);
    if (g && vf_complete(ctx, *g)) vf_switch_off(ctx, slot, *g);
}

void vf_off(ServicesContext& ctx, uint64_t slot) {
    const std::optional<int32_t> g = vf_group(ctx, slot);
    if (g && vf_complete(ctx, *g)) return;
    MobyRecord& m = ctx.table[slot];
    m.state = vfan_s::kOn;
    m.kept_in_grid = class_grid_byte(ctx, m.class_id);
}

// byte(): truncated toward zero, 255 above, 0 below and for NaN.
uint32_t vf_byte(float x) { return saturating_cast<uint8_t>(x); }

// The colour phase brought into 0..1 by whole steps: above 1 it loses them
// until it is 1 or less, below 0 it gains them until it is 0 or more. The
// whole steps are taken at once (they are exact), so a phase too large for a
// step to change it ends at 1 (or 0 below zero) instead of stepping for
// ever; an infinite phase counts as 0, a NaN stays.
float vf_into_cycle(float c) {
    if (std::isinf(c)) return 0.0f;
    if (c > 1.0f) return c - (host::ceil_f32(c) - 1.0f);
    if (c < 0.0f) {
        c = c - host::ceil_f32(c);
        if (c < 0.0f) c += 1.0f;
    }
    return c;
}

hv::Vec3 vf_row(const formats::Ps2Vec& r) { return {hv::load(r.x), hv::load(r.y), hv::load(r.z)}; }

// Four corners p + a y + b z for the (a, b) pairs, each sum in that order.
std::array<std::array<float, 3>, 4> vf_corners(const hv::Vec3& p, const hv::Vec3& y, const hv::Vec3& z,
                                               const std::array<std::array<float, 2>, 4>& ab) {
    std::array<std::array<float, 3>, 4> out{};
    for (size_t k = 0; k < 4; ++k)
        at(out, k) = hv::add(hv::add(p, hv::scale(y, at(ab, k)[0])), hv::scale(z, at(ab, k)[1]));
    return out;
}

FxPrim vf_blade(const hv::Vec3& p, float d, const std::array<formats::Ps2Vec, 2>& sides, float c) {
    const hv::Vec3 y = vf_row(sides[0]), z = vf_row(sides[1]);
    const float out = 4.0f * d, tip = 0.9f * d, root = 0.4f * d;
    FxPrim q;
    q.corners = vf_corners(p, y, z, {{{-out, tip}, {-out, root}, {out, tip}, {out, root}}});
    q.uv = {{{0.5f, 0.5f}, {0.5f, 1.0f}, {0.5f, 0.5f}, {0.5f, 1.0f}}};
    const float w = c <= 0.5f ? 2.0f * c : 2.0f - 2.0f * c;
    const float v = 1.0f - w;
    const uint32_t colour = vf_byte(w * 48.0f + v * 16.0f) | vf_byte(w * 16.0f + v * 128.0f) << 8 |
                            vf_byte(w * 128.0f + v * 224.0f) << 16 | vf_byte(w * 32.0f + v * 96.0f) << 24;
    q.colours = {colour, colour, kVfBladeTip, kVfBladeTip};
    return q;
}

FxPrim vf_hub(const hv::Vec3& p, const std::array<formats::Ps2Vec, 2>& sides) {
    const hv::Vec3 y = vf_row(sides[0]), z = vf_row(sides[1]);
    FxPrim q;
    q.corners = vf_corners(p, y, z, {{{-1.0f, 1.0f}, {-1.0f, -1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}}});
    q.uv = {{{1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {0.0f, 1.0f}}};
    q.colours = {kVfHubColour, kVfHubColour, kVfHubColour, kVfHubColour};
    return q;
}

}  // namespace

void vuduza_fan_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    pvar_extend(t, slot, vfan_p::kBlock);
    switch (t[slot].state) {
        case vfan_s::kSetup:
            t[slot].state = vfan_s::kOn;
            t[slot].activation_distance = 255;
            break;
        case vfan_s::kOn: vf_on(ctx, slot); break;
        case vfan_s::kOff: vf_off(ctx, slot); break;
        default: break;
    }
}

FxBatches vuduza_fan_fx_hook(const MobyArray& table, uint64_t slot) {
    if (slot >= table.size() || table[slot].pvars.size() < vfan_p::kBlock) return {};
    const MobyRecord& m = table[slot];
    const hv::Vec3 p = hv::point(m.position);
    const float d = vfan_h::pvar_f32(table, slot, vfan_p::kSize);
    const float blade = vfan_h::pvar_f32(table, slot, vfan_p::kBlade);
    const Ps2Float ry = hv::word(hv::load(m.rotation.y)), rz = hv::word(hv::load(m.rotation.z));
    float c = vf_into_cycle(vfan_h::pvar_f32(table, slot, vfan_p::kColour));
    // Every blade and every square shares the fan's y and z turns; only the
    // rows along y and z of each turn are drawn from.
    const formats::Ps2EulerTurns blade_turns(ry, rz);
    FxPrimBatch blades;
    blades.texture = kVfBladeTexture;
    blades.prims.reserve(30);
    for (int k = 0; k < 30; ++k) {
        const float x = vfan_h::finite_or_limit(vf_wrap(static_cast<float>(k) * kVfBladeApart + blade));
        blades.prims.push_back(vf_blade(p, d, blade_turns.side_rows(hv::word(x)), c));
        c += 0.1f;
        if (c > 1.0f) c -= 1.0f;
    }
    const formats::Ps2EulerTurns hub_turns(formats::ps2_to_ieee(m.rotation.y), formats::ps2_to_ieee(m.rotation.z));
    FxPrimBatch hub;
    hub.texture = kVfHubTexture;
    hub.prims.reserve(kVfHubSteps.size());
    for (uint64_t j = 0; j < kVfHubSteps.size(); ++j) {
        const Ps2Float a = pvar_read_word(table, slot, vfan_p::kHub + 4 * j);
        hub.prims.push_back(vf_hub(p, hub_turns.side_rows(formats::ps2_to_ieee(a))));
    }
    return {std::move(blades), std::move(hub)};
}

}  // namespace qz::game
