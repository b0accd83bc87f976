#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship_parts.hpp"

#include <bit>
#include <cmath>
#include <optional>

#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/zidedi/vizod_ship.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace vsp = vizod_shield_pvar;
namespace vss = vizod_shield_state;
namespace vpp = vizod_piece_pvar;
namespace vps = vizod_piece_state;

constexpr ExplosionRecord kVizodPieceBlast{2.0f, 4.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 0, -1, 1};
constexpr float kVizodPieceDrag = 0.995f, kVizodPieceSpinDrag = 0.999f;
constexpr float kVizodPieceLow = 10.0f, kVizodPieceHigh = 1013.0f;

constexpr float kVizodShieldFadeStep = 0.02f;
constexpr float kVizodShieldGrowth = 4.0f;
constexpr int32_t kVizodShieldScrollStep = -64;

// A tenth of the way toward the target.
void vp_ease_scale(MobyRecord& m, float target) {
    const float s = hv::load(m.scale);
    m.scale = hv::word(s + (target - s) * 0.1f);
}

float vp_class_scale(const ServicesContext& ctx, uint16_t class_id) {
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(class_id);
    return c ? hv::load(c->scale) : 0.0f;
}

// The row of a link when it is valid and its moby neither dying nor dead.
std::optional<uint64_t> vp_linked(const MobyArray& t, int32_t link) {
    if (link <= 0 || static_cast<uint64_t>(link - 1) >= t.size()) return std::nullopt;
    const uint64_t r = static_cast<uint64_t>(link - 1);
    if (t[r].state == 253 || t[r].state == 254) return std::nullopt;
    return r;
}
bool vp_present(const MobyArray& t, int32_t link) { return vp_linked(t, link).has_value(); }
int32_t vp_link_at(const MobyArray& t, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(t, row, at));
}

bool vp_on_screen(const MobyRecord& m) { return m.always_active != 0; }

bool vp_outside(const Ps2Vec& p, float low, float high) {
    for (const Ps2Float w : {p.x, p.y, p.z}) {
        const float v = hv::load(w);
        if (!(v >= low && v <= high)) return true;
    }
    return false;
}

// The boss and its pieces (the weak point included).
bool vp_boss_part_class(uint16_t c) { return (c >= 388 && c <= 396) || (c >= 399 && c <= 401); }

// Sized like the boss (its scale over its class's, times the piece's own
// class scale) and lit like it.
void vp_piece_held(ServicesContext& ctx, uint64_t row, uint64_t boss) {
    MobyArray& t = ctx.table;
    const float scale =
        vp_class_scale(ctx, t[row].class_id) * hv::load(t[boss].scale) / vp_class_scale(ctx, t[boss].class_id);
    // Without class data the quotient is no number: no size.
    t[row].scale = hv::word(std::isnan(scale) ? 0.0f : creature_host::finite_or_limit(scale));
    t[row].render_word = t[boss].render_word;
    t[row].colour = t[boss].colour;
}

// One tick of flight: moved, slowed, bounced off the level or a foreign
// moby (then exploding next tick), spun; gone outside the box, or once its
// life has run out and it is off screen.
void vp_piece_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const Ps2Vec v = pvar_read_vec4(t, row, vpp::kVelocity);
    MobyRecord& m = t[row];
    m.position = {hv::word(hv::load(m.position.x) + hv::load(v.x)), hv::word(hv::load(m.position.y) + hv::load(v.y)),
                  hv::word(hv::load(m.position.z) + hv::load(v.z)), hv::word(hv::load(m.position.w) + hv::load(v.w))};
    Ps2Vec slowed{hv::word(hv::load(v.x) * kVizodPieceDrag), hv::word(hv::load(v.y) * kVizodPieceDrag),
                  hv::word(hv::load(v.z) * kVizodPieceDrag), hv::word(hv::load(v.w) * kVizodPieceDrag)};
    pvar_write_vec4(t, row, vpp::kVelocity, slowed);
    const CollisionResult hit = collision_probe_ctx(ctx, t[row].position, hv::word(2.0f), 0, 1, row);
    const bool foreign = hit.kind == kHitMoby && !(hit.moby_index < t.size() &&
                                                   vp_boss_part_class(t[hit.moby_index].class_id));
    if (hit.kind == kHitLevel || foreign) {
        const hv::Vec3 r = reflect_off_normal(hv::point(slowed), hv::point(hit.normal));
        slowed = {hv::word(r[0]), hv::word(r[1]), hv::word(r[2]), slowed.w};
        pvar_write_vec4(t, row, vpp::kVelocity, slowed);
        t[row].state = vps::kExploding;
    }
    MobyRecord& p = t[row];
    Ps2Float* angles[3] = {&p.rotation.x, &p.rotation.y, &p.rotation.z};
    for (uint64_t i = 0; i < 3; ++i) {
        const uint64_t at = vpp::kSpin + 4 * i;
        const float spin = hv::load(pvar_read_word(t, row, at));
        *angles[i] = hv::word(wrap_angle(hv::load(*angles[i]) + spin));
        pvar_write_f32(t, row, at, hv::word(spin * kVizodPieceSpinDrag));
    }
    if (vp_outside(t[row].position, kVizodPieceLow, kVizodPieceHigh)) {
        despawn_moby(ctx, row);
        return;
    }
    if (pvar_countdown_u32(t, row, vpp::kLife) != 0 && !vp_on_screen(t[row])) despawn_moby(ctx, row);
}

}  // namespace

void vizod_ship_pieces_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vpp::kBlock) pvar_extend(t, row, vpp::kBlock);
    const std::optional<uint64_t> boss = vp_linked(t, vp_link_at(t, row, vpp::kBoss));
    if (!boss || t[*boss].class_id != kVizodShipClass) {
        despawn_moby(ctx, row);
        return;
    }
    t[row].flags = static_cast<uint16_t>((t[row].flags & ~3u) | (t[*boss].flags & 3u));
    switch (t[row].state) {
        case vps::kNew:
            t[row].state = vps::kHeld;
            pvar_write_vec4(t, row, vpp::kCleared, Ps2Vec{});
            break;
        case vps::kHeld: vp_piece_held(ctx, row, *boss); break;
        case vps::kFlying: vp_piece_fly(ctx, row); break;
        case vps::kExploding:
            explode_at(ctx, kVizodPieceBlast, row, t[row].position, 0);
            despawn_moby(ctx, row);
            break;
        default: break;
    }
}

void vizod_ship_shield_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < vsp::kBlock) pvar_extend(t, row, vsp::kBlock);
    MobyRecord& m = t[row];
    const std::optional<MobySpawnTemplate> c = ctx.classes.class_spawn_template(m.class_id);
    const float s = c ? hv::load(c->scale) : 0.0f;
    float fade = hv::load(pvar_read_word(t, row, vsp::kFade));
    const uint8_t state = m.state;
    switch (state) {
        case vss::kNew:
            m.state = vss::kFadingIn;
            m.kept_in_grid = c ? c->kept_in_grid : 0;
            break;
        case vss::kFadingIn:
            vp_ease_scale(m, kVizodShieldGrowth * s);
            fade += kVizodShieldFadeStep;
            if (fade >= 1.0f) {
                fade = 1.0f;
                m.state = vss::kUp;
            }
            break;
        case vss::kUp:
            vp_ease_scale(m, kVizodShieldGrowth * s);
            if (!vp_present(t, std::bit_cast<int32_t>(pvar_read_u32(t, row, vsp::kBoss)))) m.state = vss::kFadingOut;
            break;
        case vss::kFadingOut:
            vp_ease_scale(m, s);
            fade -= kVizodShieldFadeStep;
            if (fade <= 0.0f) {
                fade = 0.0f;
                m.state = vss::kDone;
            }
            break;
        case vss::kDone: despawn_moby(ctx, row); return;
        default: break;
    }
    pvar_write_f32(t, row, vsp::kFade, hv::word(fade));
    if (state == vss::kFadingIn || state == vss::kFadingOut) m.alpha = saturating_cast<uint8_t>(fade * 60.0f);
    const int32_t angle = std::bit_cast<int32_t>(pvar_read_u32(t, row, vsp::kScroll));
    const int32_t scrolled = shared_angle_advance(ctx, static_cast<int16_t>(m.class_id), angle,
                                                  kVizodShieldScrollStep, false);
    pvar_write_u32(t, row, vsp::kScroll, std::bit_cast<uint32_t>(scrolled));
}

}  // namespace qz::game
