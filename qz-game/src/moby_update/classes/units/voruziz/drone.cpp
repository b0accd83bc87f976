// Level 14's bomber-drone pieces: the burning debris and the bomb (see drone.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/drone.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/debris.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/accessors.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/emitters.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace dd_pv = drone_debris_pvar;
namespace bm_pv = bomb_pvar;
using host_words::f;
using host_words::h;
using voruziz_words::f32_at;
using voruziz_words::put_f32;

using DroneXyz = std::array<float, 3>;

// The piece's burst and the bomb's blast.
constexpr ExplosionRecord kDroneDebrisBlast{2.0f, 4.0f, 1.0f, 0.5f, 9.0f, 1.0f, 5.0f, 5, 2, 4, 2, -1, 0};
constexpr ExplosionRecord kDroneBombBlast{2.0f, 1.0f, 2.0f, 1.0f, 9.0f, 1.0f, 15.0f, 5, 2, 4, 1, 0, 1};
constexpr uint32_t kDroneDebrisFireColour = 0x4F007FFFu, kDroneDebrisFireEnd = 0x1FFFFFFFu;
constexpr uint32_t kDroneBombSmokeColour = 0x80808080u;
constexpr float kDroneBombRadius = 0.208f;
constexpr float kDroneBombSlowest = 0.0033333f, kDroneBombFastest = 0.1f;
constexpr float kDroneBombThird = 0.3333f;

int32_t drone_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

DroneXyz drone_position(const MobyRecord& m) { return {h(m.position.x), h(m.position.y), h(m.position.z)}; }

DroneXyz drone_matrix_row(const MobyRecord& m, uint64_t r) {
    return {h(at(m.matrix, 4 * r)), h(at(m.matrix, 4 * r + 1)), h(at(m.matrix, 4 * r + 2))};
}

Ps2Vec drone_point(const DroneXyz& p, Ps2Float w) { return {f(p[0]), f(p[1]), f(p[2]), w}; }

float drone_length(const DroneXyz& v) { return host::sqrt_f32(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// (x, y) rescaled to length s; left zero when zero.
void drone_rescale_flat(float& x, float& y, float s) {
    const float l = host::sqrt_f32(x * x + y * y);
    if (l == 0.0f) return;
    x = x * s / l;
    y = y * s / l;
}

// The moby the stored row + 1 names, when it lies inside the moby array.
std::optional<uint64_t> drone_owner(const MobyArray& t, uint32_t stored) {
    if (stored == 0 || uint64_t{stored} - 1 >= t.size()) return std::nullopt;
    return uint64_t{stored} - 1;
}

bool drone_outside_box(const MobyRecord& m) {
    for (const float c : drone_position(m))
        if (!(c >= 2.0f && c <= 1021.0f)) return true;
    return false;
}

void drone_show(MobyRecord& m) {
    m.state = 0;
    m.activation_distance = 255;
    m.always_active = 1;
    m.spawn_mark = 255;
}

// The smoke's direction: a magnitude below 6 from one step, negated by bit 16 of the next.
int32_t drone_smoke_turn(ServicesContext& ctx) {
    int32_t d = static_cast<int32_t>(rand_field15(rand_next(ctx.seed)) % 6);
    if (rand_bit16(rand_next(ctx.seed))) d = -d;
    return d;
}

void drone_puff_fade(ServicesContext& ctx, uint32_t index, std::optional<uint8_t> texture, int32_t life,
                     uint8_t alpha) {
    if (ctx.particles == nullptr || index >= ctx.particles->particles.size()) return;
    Particle& p = at(ctx.particles->particles, index);
    if (texture) p.set_blend(*texture);
    p.set_frames_u16(wrapping_cast<uint16_t>(life));
    p.set_puff_phase(2);
    p.set_puff_peak_alpha(alpha);
    p.set_puff_fade_frames(wrapping_cast<uint8_t>(life));
}

// ---- the burning piece ----------------------------------------------------

void dd_explode(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> drone = drone_owner(t, pvar_read_u32(t, row, dd_pv::kDrone));
    const uint16_t sound_class = drone ? t[*drone].class_id : uint16_t{0xFFFF};
    push_moby_event_ex(ctx, 1, 0, row, sound_class);
    explode_at(ctx, kDroneDebrisBlast, row, t[row].position, 0);
    voruziz_debris_remove(ctx, row);
}

void dd_smoke(ServicesContext& ctx, const Ps2Vec& q) {
    const int32_t turn = drone_smoke_turn(ctx);
    const Ps2Float size = ps2_rand_float(ctx.seed, f(20000.0f), f(100000.0f));
    const uint32_t g = rand_field15(rand_next(ctx.seed)) % 240 + 16;
    const Type23Words shape{f(0.025f), f(1.0f), f(1.0f), size};
    const uint32_t colour = g | g << 8 | g << 16 | 96u << 24;
    const auto [spawned, index] = spawn_particle_type23(ctx, shape, q, turn, Ps2Vec{}, colour);
    if (spawned) drone_puff_fade(ctx, index, uint8_t{68}, drone_frames(ctx, 60), 96);
}

void dd_point_light(ServicesContext& ctx, uint64_t row, const DroneXyz& d) {
    MobyArray& t = ctx.table;
    const float side = rand_bit16(rand_next(ctx.seed)) ? -1.0f : 1.0f;
    const DroneXyz p = drone_position(t[row]), up = drone_matrix_row(t[row], 2);
    std::array<uint32_t, 8> entry{std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(0.8f),
                                  std::bit_cast<uint32_t>(0.2f), std::bit_cast<uint32_t>(0.0f)};
    for (uint64_t k = 0; k < 3; ++k)
        at(entry, 4 + k) = std::bit_cast<uint32_t>(at(p, k) + 2.5f * at(d, k) + side * at(up, k));
    entry[7] = std::bit_cast<uint32_t>(3.0f);
    const uint16_t held = pvar_read_u16(t, row, dd_pv::kLight);
    if (held == kDroneDebrisNoLight) {
        const std::optional<uint32_t> taken = slot8_insert(ctx.game.light_slots, entry, ctx.game.load_factor);
        pvar_write_u16(t, row, dd_pv::kLight, taken ? wrapping_cast<uint16_t>(*taken) : kDroneDebrisNoLight);
        return;
    }
    if (held >= 8) return;
    LightSlot& slot = at(ctx.game.light_slots.slots, uint64_t{held});
    slot.state = 1;
    for (uint64_t k = 0; k < 4; ++k) {
        at(slot.colour, k) = at(entry, k);
        at(slot.sphere, k) = Ps2Float::from_bits(at(entry, 4 + k));
    }
}

void dd_burn(ServicesContext& ctx, uint64_t row) {
    voruziz_debris_spin(ctx, row, dd_pv::kSpin);
    MobyArray& t = ctx.table;
    const HostVec4 joint = moby_joint_world(ctx, row, 0);
    const DroneXyz p = drone_position(t[row]);
    const DroneXyz d{joint[0] - p[0], joint[1] - p[1], joint[2] - p[2]};
    const float r1 = h(ps2_rand_signed(ctx.seed, f(0.01f), f(0.5f)));
    const int32_t life = ps2_rand_range(ctx.seed, drone_frames(ctx, 10), drone_frames(ctx, 20));
    const DroneXyz side = drone_matrix_row(t[row], 0);
    const float dl = drone_length(d);
    DroneXyz fire{}, drift{};
    for (uint64_t k = 0; k < 3; ++k) {
        at(fire, k) = at(joint, k) + r1 * at(side, k);
        at(drift, k) = dl == 0.0f ? 0.0f : at(d, k) * 0.05f / dl;
    }
    spawn_particle_type21(ctx, f(40000.0f), drone_point(fire, t[row].position.w), drone_point(drift, f(0.0f)),
                          kDroneDebrisFireColour, kDroneDebrisFireEnd, life, 1);
    Ps2Vec q{};
    for (int puff = 0; puff < 3; ++puff) {
        if (puff < 2) {
            (void)ps2_rand_signed(ctx.seed, f(0.01f), f(0.5f));
            const float r2 = h(ps2_rand_signed(ctx.seed, f(0.01f), f(0.5f)));
            const DroneXyz pos = drone_position(t[row]), up = drone_matrix_row(t[row], 1);
            q = drone_point({pos[0] + r2 * up[0], pos[1] + r2 * up[1], pos[2] + r2 * up[2]}, t[row].position.w);
        }
        dd_smoke(ctx, q);
    }
    dd_point_light(ctx, row, d);
}

// ---- the bomb -------------------------------------------------------------

bool bm_owner_hit(const CollisionResult& hit, std::optional<uint64_t> owner) {
    return hit.kind == kHitMoby && owner && hit.moby_index == *owner;
}

void bm_trail(ServicesContext& ctx, uint64_t row, const DroneXyz& o, const DroneXyz& n) {
    MobyArray& t = ctx.table;
    const uint16_t left = pvar_read_u16(t, row, bm_pv::kTrail);
    const uint16_t c = left == 0 ? uint16_t{0} : static_cast<uint16_t>(left - 1);
    pvar_write_u16(t, row, bm_pv::kTrail, c);
    if (c == 0) return;
    const float size = static_cast<float>(c) / static_cast<float>(drone_frames(ctx, 12)) * 45000.0f + 5000.0f;
    const Type23Words shape{f(0.025f), f(1.0f), f(1.0f), f(size)};
    for (const float along : {0.0f, 0.3333f, 0.6666f}) {
        const DroneXyz at_{o[0] + along * (n[0] - o[0]), o[1] + along * (n[1] - o[1]), o[2] + along * (n[2] - o[2])};
        const int32_t turn = drone_smoke_turn(ctx);
        const auto [spawned, index] =
            spawn_particle_type23(ctx, shape, drone_point(at_, f(1.0f)), turn, Ps2Vec{}, kDroneBombSmokeColour);
        if (spawned) drone_puff_fade(ctx, index, std::nullopt, drone_frames(ctx, 120), 127);
    }
}

// Rolling begins: the flat speed a third of the bounce's (at least the
// slowest roll), no vertical speed, the fuse's inverse kept for the colour.
void bm_start_roll(ServicesContext& ctx, uint64_t row, DroneXyz& v) {
    MobyArray& t = ctx.table;
    const float s = std::max(kDroneBombThird * host::sqrt_f32(v[0] * v[0] + v[1] * v[1]), kDroneBombSlowest);
    drone_rescale_flat(v[0], v[1], s);
    v[2] = 0.0f;
    t[row].state = bomb_state::kRolling;
    put_f32(t, row, bm_pv::kGravity, s);
    put_f32(t, row, bm_pv::kInverseFuse, 1.0f / static_cast<float>(pvar_read_u32(t, row, bm_pv::kFuse)));
}

void bm_bounce(ServicesContext& ctx, uint64_t row, const CollisionResult& hit) {
    MobyArray& t = ctx.table;
    const DroneXyz hp{h(hit.point.x), h(hit.point.y), h(hit.point.z)};
    DroneXyz nn{h(hit.normal.x), h(hit.normal.y), h(hit.normal.z)};
    const float nl = drone_length(nn);
    for (float& c : nn) c = nl == 0.0f ? 0.0f : c / nl;
    t[row].position.x = f(hp[0] + kDroneBombRadius * nn[0]);
    t[row].position.y = f(hp[1] + kDroneBombRadius * nn[1]);
    t[row].position.z = f(hp[2] + kDroneBombRadius * nn[2]);
    DroneXyz v{f32_at(t, row, bm_pv::kVelocity), f32_at(t, row, bm_pv::kVelocity + 4),
               f32_at(t, row, bm_pv::kVelocity + 8)};
    const float dot = v[0] * nn[0] + v[1] * nn[1] + v[2] * nn[2];
    if (dot <= 0.0f)
        for (uint64_t k = 0; k < 3; ++k) at(v, k) = at(v, k) - 2.0f * dot * at(nn, k);
    push_moby_event(ctx, 1, 0, row);
    if (t[row].state == bomb_state::kFalling) {
        t[row].state = bomb_state::kRising;
        const uint16_t bounces = wrapping_cast<uint16_t>(pvar_read_u16(t, row, bm_pv::kBounces) + 1);
        pvar_write_u16(t, row, bm_pv::kBounces, bounces);
        if (bounces == 1) {
            drone_rescale_flat(v[0], v[1], kDroneBombFastest);
        } else {
            const float l = host::sqrt_f32(v[0] * v[0] + v[1] * v[1]);
            if (l * kDroneBombThird < kDroneBombSlowest) {
                drone_rescale_flat(v[0], v[1], kDroneBombSlowest);
            } else {
                v[0] *= kDroneBombThird;
                v[1] *= kDroneBombThird;
            }
        }
        v[2] *= kDroneBombThird;
    }
    if (pvar_read_u16(t, row, bm_pv::kBounces) >= 4) bm_start_roll(ctx, row, v);
    for (uint64_t k = 0; k < 3; ++k) put_f32(t, row, bm_pv::kVelocity + 4 * k, at(v, k));
}

void bm_fly(ServicesContext& ctx, uint64_t row, std::optional<uint64_t> owner) {
    MobyArray& t = ctx.table;
    const Ps2Vec start = t[row].position;
    const DroneXyz o = drone_position(t[row]);
    const float vz = f32_at(t, row, bm_pv::kVelocity + 8);
    DroneXyz n{o[0] + f32_at(t, row, bm_pv::kVelocity), o[1] + f32_at(t, row, bm_pv::kVelocity + 4), o[2] + vz};
    const float new_vz = vz - f32_at(t, row, bm_pv::kGravity);
    put_f32(t, row, bm_pv::kVelocity + 8, new_vz);
    if (new_vz < 0.0f && t[row].state == bomb_state::kRising) t[row].state = bomb_state::kFalling;
    bm_trail(ctx, row, o, n);
    const CollisionResult path = collision_segment_query(ctx, start, drone_point(n, start.w), 0, 1, row);
    if (path.kind != kHitNone && !bm_owner_hit(path, owner)) n = {h(path.point.x), h(path.point.y), h(path.point.z)};
    t[row].position = drone_point(n, start.w);
    const CollisionResult touch = collision_probe_ctx(ctx, t[row].position, f(kDroneBombRadius), 0, 1, row);
    if (touch.kind == kHitNone || bm_owner_hit(touch, owner)) return;
    if (t[row].state == bomb_state::kRising && h(t[row].position.z) - h(touch.point.z) >= 0.0f) return;
    bm_bounce(ctx, row, touch);
}

void bm_roll(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float fuse_left =
        static_cast<float>(pvar_read_u32(t, row, bm_pv::kFuse)) * f32_at(t, row, bm_pv::kInverseFuse);
    t[row].colour = {saturating_cast<uint8_t>(255.0f - 188.0f * fuse_left),
                     saturating_cast<uint8_t>(230.0f * fuse_left), saturating_cast<uint8_t>(132.0f * fuse_left),
                     255};
    const float s = std::max(f32_at(t, row, bm_pv::kGravity) * 0.96f, kDroneBombSlowest);
    put_f32(t, row, bm_pv::kGravity, s);
    DroneXyz v{f32_at(t, row, bm_pv::kVelocity), f32_at(t, row, bm_pv::kVelocity + 4),
               f32_at(t, row, bm_pv::kVelocity + 8)};
    const float l = drone_length(v);
    for (float& c : v) c = l == 0.0f ? 0.0f : c * s / l;
    for (uint64_t k = 0; k < 3; ++k) put_f32(t, row, bm_pv::kVelocity + 4 * k, at(v, k));
    const DroneXyz p = drone_position(t[row]);
    t[row].position = drone_point({p[0] + v[0], p[1] + v[1], p[2] + v[2]}, t[row].position.w);
}

// A turn of 1 to 8 degrees a tick by the bomb's speed.
void bm_tumble(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    float u = 0.0f;
    if (t[row].state == bomb_state::kRolling) {
        u = f32_at(t, row, bm_pv::kGravity);
    } else {
        const float vx = f32_at(t, row, bm_pv::kVelocity), vy = f32_at(t, row, bm_pv::kVelocity + 4);
        u = host::sqrt_f32(vx * vx + vy * vy);
    }
    u = std::min(std::max(u, kDroneBombSlowest), kDroneBombFastest);
    const float turn = ((u - kDroneBombSlowest) / 0.09666667f * 7.0f + 1.0f) * 0.017453292f;
    t[row].rotation.y = f(wrap_angle(h(t[row].rotation.y) + turn));
}

}  // namespace

SlotSpawn voruziz_drone_spawn_debris(ServicesContext& ctx, float heading, uint64_t drone_row, const Ps2Vec& point) {
    const SlotSpawn s = spawn_moby(ctx, kVoruzizDroneDebrisClass);
    if (!s.taken) return {};
    const uint64_t row = s.slot;
    pvar_ensure_len(ctx, row, kDroneDebrisBlockBytes);
    MobyArray& t = ctx.table;
    t[row].position = point;
    t[row].rotation.z = f(heading);
    drone_show(t[row]);
    const float speed = h(ps2_rand_float(ctx.seed, f(0.075f), f(0.2f)));
    float vx = 0.0f, vy = 0.0f;
    if (drone_row < t.size()) {
        const float dx = h(point.x) - h(t[drone_row].position.x), dy = h(point.y) - h(t[drone_row].position.y);
        const float l = host::sqrt_f32(dx * dx + dy * dy);
        if (l != 0.0f) {
            vx = dx * speed / l;
            vy = dy * speed / l;
        }
    }
    const float turn = h(ps2_rand_signed(ctx.seed, f(0.0f), f(0.7853982f)));
    if (std::abs(turn) >= 0.00001f) {
        const float c = host::cos_f32(turn), sn = host::sin_f32(turn);
        const float x = vx * c + vy * sn, y = vy * c - vx * sn;
        vx = x;
        vy = y;
    }
    const float vz = h(ps2_rand_float(ctx.seed, f(0.05f), f(0.32f)));
    put_f32(t, row, dd_pv::kVelocity, vx);
    put_f32(t, row, dd_pv::kVelocity + 4, vy);
    put_f32(t, row, dd_pv::kVelocity + 8, vz);
    put_f32(t, row, dd_pv::kVelocity + 12, 0.0f);
    for (uint64_t k = 0; k < 3; ++k)
        pvar_write_f32(t, row, dd_pv::kSpin + 4 * k, ps2_rand_signed(ctx.seed, f(0.0f), f(0.034906585f)));
    pvar_write_u32(t, row, dd_pv::kDrone, wrapping_cast<uint32_t>(drone_row + 1));
    pvar_write_u16(t, row, dd_pv::kLight, kDroneDebrisNoLight);
    pvar_write_u16(t, row, dd_pv::kLife, wrapping_cast<uint16_t>(drone_frames(ctx, 200)));
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    return {true, row};
}

void voruziz_debris_remove(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint16_t held = pvar_read_u16(t, row, dd_pv::kLight);
    if (held != kDroneDebrisNoLight) {
        if (held < 8) at(ctx.game.light_slots.slots, uint64_t{held}).state = 0;
        pvar_write_u16(t, row, dd_pv::kLight, kDroneDebrisNoLight);
    }
    despawn_moby(ctx, row);
}

void voruziz_drone_debris_update(ServicesContext& ctx, uint64_t row) {
    pvar_ensure_len(ctx, row, kDroneDebrisBlockBytes);
    MobyArray& t = ctx.table;
    const uint16_t life = pvar_read_u16(t, row, dd_pv::kLife);
    if (life <= 1) {
        pvar_write_u16(t, row, dd_pv::kLife, 0);
        voruziz_debris_remove(ctx, row);
        return;
    }
    pvar_write_u16(t, row, dd_pv::kLife, static_cast<uint16_t>(life - 1));
    voruziz_debris_fly(ctx, row, dd_pv::kVelocity);
    if (drone_outside_box(t[row])) {
        voruziz_debris_remove(ctx, row);
        return;
    }
    const DroneXyz p = drone_position(t[row]);
    const bool near = std::abs(p[0] - h(ctx.hero.position.x)) < 10.0f && std::abs(p[1] - h(ctx.hero.position.y)) < 10.0f;
    const bool contact = collision_probe_ctx(ctx, t[row].position, f(0.75f), 0, 0, 0).kind != kHitNone;
    if (contact || near) {
        dd_explode(ctx, row);
        return;
    }
    dd_burn(ctx, row);
}

void voruziz_bomb_update(ServicesContext& ctx, uint64_t row) {
    pvar_ensure_len(ctx, row, kBombBlockBytes);
    MobyArray& t = ctx.table;
    const std::optional<uint64_t> owner = drone_owner(t, pvar_read_u32(t, row, bm_pv::kDrone));
    const CollisionResult touch = collision_probe_ctx(ctx, t[row].position, f(0.65f), 0, 1, row);
    if (touch.kind == kHitMoby && !bm_owner_hit(touch, owner)) t[row].state = bomb_state::kExploding;
    const uint32_t fuse = pvar_read_u32(t, row, bm_pv::kFuse);
    if (fuse >= 2) {
        pvar_write_u32(t, row, bm_pv::kFuse, fuse - 1);
    } else {
        pvar_write_u32(t, row, bm_pv::kFuse, 0);
        t[row].state = bomb_state::kExploding;
    }
    switch (t[row].state) {
        case bomb_state::kExploding:
            explode_at(ctx, kDroneBombBlast, row, t[row].position, 0);
            despawn_moby(ctx, row);
            return;
        case bomb_state::kFalling:
        case bomb_state::kRising:
            bm_fly(ctx, row, owner);
            break;
        case bomb_state::kRolling:
            bm_roll(ctx, row);
            break;
        default:
            return;
    }
    bm_tumble(ctx, row);
}

}  // namespace qz::game
