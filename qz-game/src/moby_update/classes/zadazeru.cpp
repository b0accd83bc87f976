#include "qz-game/src/moby_update/classes/zadazeru.hpp"

#include <algorithm>
#include <bit>
#include <optional>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/class_updates.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/attack/area_hits.hpp"
#include "qz-game/src/moby_update/creature/cuboid_tests.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/particle_wrappers.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawn_helpers.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/rng/rng.hpp"

namespace qz::game {

namespace {

namespace zh = creature_host;
namespace zp = zadazeru_pvar;
using V3 = std::array<float, 3>;

constexpr float kZadazeruTwoPi = 6.2831855f;
constexpr float kZadazeruHalfPi = 1.5707964f;
constexpr float kZadazeruPitchLimit = 1.5698f;
constexpr float kSteerRate = -0.012271847f;
constexpr float kBoostSpeed = 0.5666667f;
constexpr float kCruiseSpeed = 0.40000003f;
constexpr float kLaunchTargetSpeed = 0.40000004f;
constexpr float kGroundStep = 0.10000001f;
constexpr float kGroundPitch = 0.026179941f;
constexpr float kZadazeruWorldLow = 4.5f, kZadazeruWorldHigh = 1018.5f;
constexpr uint32_t kHitMarker = 0x45afdf66u;  // 5627.9248: the hit carries its strength
constexpr uint32_t kZadazeruHitKind = 0x00830000u;
constexpr uint8_t kCameraKind = 8;
constexpr uint32_t kBoostButton = 0x40, kDetonateButton = 0x20;
constexpr int32_t kNoLink = -2;
constexpr int32_t kMessageSlot = 6;
constexpr uint8_t kGlowGo = 253;

constexpr ExplosionRecord kZadazeruBlast{0.0f, 0.0f, 4.0f, 2.0f, 0.0f, 1.0f, 20.0f, 10, 3, 16, 1, 1, 1};
constexpr EffectMobyTemplate kZadazeruShell{4, kBlastShellClass};

float fw(const MobyArray& t, uint64_t row, uint64_t offset) { return zh::pvar_f32(t, row, offset); }
void set_fw(MobyArray& t, uint64_t row, uint64_t offset, float v) { zh::set_pvar_f32(t, row, offset, v); }
int32_t iw(const MobyArray& t, uint64_t row, uint64_t offset) { return zh::pvar_i32(t, row, offset); }
void set_iw(MobyArray& t, uint64_t row, uint64_t offset, int32_t v) {
    pvar_write_u32(t, row, offset, wrapping_cast<uint32_t>(v));
}

// A value of the hero record or the context brought into a finite float.
float safe(Ps2Float v) { return zh::finite_or_limit(v.to_host()); }
V3 safe3(const Ps2Vec& v) { return {safe(v.x), safe(v.y), safe(v.z)}; }
V3 host3(const Ps2Vec& v) { return {v.x.to_host(), v.y.to_host(), v.z.to_host()}; }

int32_t sc(const ServicesContext& ctx, int32_t n) { return zh::scaled_frames(ctx, n); }

// The angle wrapped into [-pi, pi) after the remainder by a whole turn.
float turn_wrap(float a) { return wrap_angle(host::fmod_f32(a, kZadazeruTwoPi)); }

std::optional<uint64_t> glow_row(const ServicesContext& ctx, uint64_t row) {
    const int32_t g = iw(ctx.table, row, zp::kGlow);
    if (g <= 0 || static_cast<uint64_t>(g) > ctx.table.size()) return std::nullopt;
    return static_cast<uint64_t>(g) - 1;
}

// The point the view looks at: the bomb's position a little along its
// forward axis (the third row of its matrix).
V3 view_point(const MobyRecord& m) {
    const V3 p = host3(m.position);
    return {p[0] + 0.12f * m.matrix[8].to_host(), p[1] + 0.12f * m.matrix[9].to_host(),
            p[2] + 0.12f * m.matrix[10].to_host()};
}

void camera_command(GameState& game, uint32_t sub_mode, float a, float b, const V3& point, const Ps2Vec& rotation,
                    int32_t life) {
    ScenePayload body;
    const auto put = [&](size_t offset, uint32_t v) {
        for (size_t i = 0; i < 4; ++i) at(body.bytes, offset - 4 + i) = static_cast<uint8_t>(v >> (8 * i));
    };
    const auto putf = [&](size_t offset, float v) { put(offset, std::bit_cast<uint32_t>(v)); };
    put(4, sub_mode);
    putf(8, a);
    putf(12, b);
    for (size_t i = 0; i < 3; ++i) putf(16 + 4 * i, at(point, i));
    put(28, rotation.x.bits);
    put(32, rotation.y.bits);
    put(36, rotation.z.bits);
    put(40, wrapping_cast<uint32_t>(life));
    SceneRequest r;
    r.code = kCameraKind;
    r.argument = sub_mode;
    r.body = body;
    game.scene_requests.push_back(r);
}

void ring_push(GameState& game, uint8_t mode, uint8_t argument) {
    ViewOverlayBlock& o = game.view_overlay;
    o.counter = strict_add(o.counter, 1u);
    if (game.view_events.size() >= kViewEventLimit) game.view_events.pop_front();
    game.view_events.push_back({o.counter, mode, argument});
}

// The engine's copy of the view: running, written this frame, the overlay
// and the short draw distance while the view runs.
void view_publish(ServicesContext& ctx) {
    ZadazeruViewState& v = ctx.game.zadazeru_view;
    v.active = ctx.game.missile_view.active == 1 ? 1 : 0;
    v.stamp = ctx.frame;
    v.overlay = ctx.game.view_overlay.on;
    v.distance_cap = v.active != 0 ? 1 : 0;
}

bool hero_hit(const ServicesContext& ctx, uint64_t moby) { return ctx.hero_found && moby == ctx.hero_slot; }

bool flight_ends(const ServicesContext& ctx, int32_t life) {
    const HeroRecord& h = ctx.hero;
    const uint32_t k = h.state_kind;
    if (k == 2 || k == 3 || k == 4 || k == 5 || k == 7 || k == 10 || k > 12) return true;
    if (h.state == 22 || h.state == 61 || h.state == 101 || h.state == 114) return true;
    if (life <= -sc(ctx, 100)) return true;
    return h.standing_word == 0;
}

// Ground following of the first second: the new position is kept at the
// hover height above what lies below it, pitching the nose up as it climbs.
void follow_ground(ServicesContext& ctx, uint64_t row, V3& p, float& pitch, float speed) {
    const CollisionResult r =
        collision_segment_query(ctx, zh::point(p[0], p[1], p[2] + 0.5f), zh::point(p[0], p[1], 0.01f), 2, 0, 0);
    const float ground = (r.kind == kHitNone ? 0.0f : safe(r.point.z)) + fw(ctx.table, row, zp::kHover);
    if (!(p[2] < ground)) return;
    if (r.kind == kHitMoby) {
        if (r.moby_index >= ctx.table.size()) return;
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(ctx.table[r.moby_index].class_id);
        if (!tpl || (tpl->kind_word & 0xffu) != 5) return;
    }
    const float gap = ground - p[2];
    p[2] = gap <= kGroundStep ? ground : p[2] + kGroundStep;
    const float a = host::atan2_f32(zh::abs_f(ground - p[2]), speed);
    pitch = pitch - std::min(kGroundPitch, a);
}

HitTemplate flight_hit(uint64_t row, const V3& v) {
    const float n = host::sqrt_f32(zh::dot3(v, v));
    HitTemplate hit;
    hit.source = row;
    hit.direction = zh::point(n == 0.0f ? 0.0f : v[0] / n, n == 0.0f ? 0.0f : v[1] / n, 1.0f,
                              std::bit_cast<float>(kHitMarker));
    hit.hit_kind = kZadazeruHitKind;
    hit.strength = zh::w(6.0f);
    hit.direction_present = 1;
    hit.hit_value = static_cast<int16_t>(kZadazeruMissileClass);
    hit.byte_a = 3;
    hit.byte_b = 2;
    return hit;
}

}  // namespace

int32_t zadazeru_start_life(const ServicesContext& ctx) { return sc(ctx, 3000); }

ZadazeruLaunchReport zadazeru_launch_hook(const ZadazeruLaunchRecord& record, ServicesContext& ctx) {
    help_hold(ctx.game);
    return zadazeru_launch(ctx, record.heading, record.pitch, record.from, record.start);
}

ZadazeruLaunchReport zadazeru_launch(ServicesContext& ctx, float heading, float pitch, const ZadazeruPoint& from,
                                     const ZadazeruPoint& start) {
    // 1.
    const SlotSpawn spawned = spawn_moby(ctx, kZadazeruMissileClass);
    if (!spawned.taken) return {};
    const uint64_t row = spawned.slot;
    GameState& g = ctx.game;
    MissileViewBlock& view = g.missile_view;
    view.stamp_b = {1, ctx.frame, 0};
    view.active = 1;
    view.missile = row;
    // 2.
    MobyArray& t = ctx.table;
    pvar_extend(t, row, zp::kLaunchBlock);
    {
        MobyRecord& m = t[row];
        m.spawn_mark = 255;
        m.activation_distance = 255;
        m.always_active = 1;
        m.state = 1;
        m.rotation = {ps2::kZero, zh::w(pitch), zh::w(heading), m.rotation.w};
        m.position = {zh::w(start[0]), zh::w(start[1]), zh::w(start[2]), m.position.w};
    }
    // 3.
    const int32_t life = zadazeru_start_life(ctx);
    set_fw(t, row, zp::kSpeed, 0.0f);
    set_iw(t, row, zp::kLife, life);
    set_fw(t, row, zp::kSteerX, 0.0f);
    set_fw(t, row, zp::kSteerY, 0.0f);
    set_iw(t, row, zp::kCameraOn, 0);
    set_fw(t, row, zp::kHover, 0.4f);
    // 4.
    ViewOverlayBlock& o = g.view_overlay;
    o.switch_a = 1;
    o.switch_b = 1;
    o.flag = 1;
    o.on = 1;
    o.red = 64;
    o.green = 96;
    o.blue = 64;
    o.mode = 3;
    ring_push(g, 3, 0);
    // 5.
    moby_refresh_grid(g, t, ctx.classes, row);
    camera_command(g, 0, 0.0f, 0.0f, view_point(t[row]), t[row].rotation, life);
    set_iw(t, row, zp::kCameraOn, 1);
    // 6.
    pvar_extend(t, row, zp::kBlock);
    std::fill(t[row].pvars.begin() + zp::kFin0, t[row].pvars.begin() + zp::kBlock, uint8_t{0});
    joint_manip_install(ctx, row, 0, row, zp::kFin0);
    joint_manip_install(ctx, row, 1, row, zp::kFin1);
    // 7.
    const SlotSpawn glow = spawn_moby(ctx, kZadazeruGlowClass);
    if (glow.taken) {
        MobyRecord& e = t[glow.slot];
        const MobyRecord& m = t[row];
        e.spawn_mark = 255;
        e.flags = 0x0304;
        e.alpha = 80;
        e.activation_distance = 255;
        e.always_active = 1;
        e.state = 0;
        e.rotation.x = ps2::kZero;
        e.rotation.z = ps2::kZero;
        for (size_t r = 0; r < 3; ++r) {
            for (size_t k = 0; k < 3; ++k) at(e.matrix, 4 * r + k) = at(m.matrix, 4 * r + k);
            at(e.matrix, 4 * r + 3) = ps2::kZero;
        }
        pvar_extend(t, glow.slot, zp::kGlowBlock);
        set_iw(t, row, zp::kGlow, narrow<int32_t>(strict_add(glow.slot, uint64_t{1})));
    }
    // 8.
    set_fw(t, row, zp::kTargetSpeed, kLaunchTargetSpeed);
    if (ctx.hero_found && ctx.hero_slot < t.size()) t[row].render_word = t[ctx.hero_slot].render_word;
    // 9.
    set_iw(t, row, zp::kVoice, push_moby_event(ctx, 0, 4, row));
    // 10.
    const CollisionResult wall =
        collision_segment_query(ctx, zh::point(from[0], from[1], start[2]), zh::point(start[0], start[1], start[2]), 0,
                                ctx.hero_found ? 1 : 0, ctx.hero_found ? ctx.hero_slot : 0);
    if (wall.kind != kHitNone) {
        MobyRecord& m = t[row];
        m.scene_state = 1;
        m.position = {wall.point.x, wall.point.y, wall.point.z, m.position.w};
    }
    // 11.
    view.stamp_a = {1, ctx.frame, 1};
    show_message_text_queued(g, kMessageSlot, 0);
    view_publish(ctx);
    return {true, row};
}

void zadazeru_update(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    // 1.
    pvar_extend(t, row, zp::kLaunchBlock);
    g.missile_view.stamp_a = {1, ctx.frame, 1};
    help_hold(g);
    g.missile_view.stamp_b = {1, ctx.frame, 0};
    show_message_text_queued(g, kMessageSlot, 0);
    g.missile_view.stamp_c = {1, ctx.frame, 0};
    view_publish(ctx);
    // 2.
    const int32_t f = iw(t, row, zp::kLife);
    const int32_t life = strict_sub(f, 1);
    set_iw(t, row, zp::kLife, life);
    const int32_t full = zadazeru_start_life(ctx);
    // 3.
    if (flight_ends(ctx, life)) {
        zadazeru_end_view(ctx, row);
        return;
    }
    // 4.
    if (life < 0) {
        zadazeru_camera_command(ctx, row);
        zadazeru_overlay_off(ctx, 0, 0);
        zadazeru_sync_linked(ctx, row);
        return;
    }
    const HeroRecord& hero = ctx.hero;
    // 5.
    const float goal = (hero.input.pad.buttons & kBoostButton) != 0 ? kBoostSpeed : kCruiseSpeed;
    float target = fw(t, row, zp::kTargetSpeed);
    target = target + (goal - target) * 0.1f;
    set_fw(t, row, zp::kTargetSpeed, target);
    float speed = fw(t, row, zp::kSpeed);
    speed = std::min(kBoostSpeed, speed + (target - speed) * 0.01f);
    set_fw(t, row, zp::kSpeed, speed);
    // 6.
    const int32_t voice = iw(t, row, zp::kVoice);
    if (voice >= 0 && ctx.sound != nullptr)
        ctx.sound->set_voice_pitch(static_cast<uint32_t>(voice), saturating_cast<int32_t>((target - 2.4f) * 100.0f));
    // 7.
    float pitch = t[row].rotation.y.to_host(), heading = t[row].rotation.z.to_host();
    if (f != 1 && int64_t{life} < int64_t{full} - sc(ctx, 5)) {
        float sx = fw(t, row, zp::kSteerX), sy = fw(t, row, zp::kSteerY);
        sx = sx + (safe(hero.stick[0]) - sx) * 0.1f;
        sy = sy + (safe(hero.stick[1]) - sy) * 0.1f;
        set_fw(t, row, zp::kSteerX, sx);
        set_fw(t, row, zp::kSteerY, sy);
        const float roll = t[row].rotation.x.to_host();
        t[row].rotation.x = zh::w(roll + (sx - roll) * 0.06f);
        pitch = turn_wrap(sy * kSteerRate + pitch);
        if (pitch >= kZadazeruHalfPi) pitch = kZadazeruPitchLimit;
        if (pitch <= -kZadazeruHalfPi) pitch = -kZadazeruPitchLimit;
        heading = turn_wrap(sx * kSteerRate + heading);
        t[row].rotation.y = zh::w(pitch);
        t[row].rotation.z = zh::w(heading);
        moby_blob_shadow(ctx, 0.2f, row);
    }
    // 8.
    const V3 old = host3(t[row].position);
    const float cp = host::cos_f32(pitch), sp = host::sin_f32(pitch);
    const V3 v{speed * (cp * host::cos_f32(heading)), speed * (cp * host::sin_f32(heading)), speed * -sp};
    V3 p{old[0] + v[0], old[1] + v[1], old[2] + v[2]};
    // 9.
    if (int64_t{life} > int64_t{full} - sc(ctx, 60)) {
        follow_ground(ctx, row, p, pitch, speed);
        t[row].rotation.y = zh::w(pitch);
    }
    {
        MobyRecord& m = t[row];
        m.position = {zh::w(p[0]), zh::w(p[1]), zh::w(p[2]), m.position.w};
    }
    // 10.
    for (float c : p) {
        if (!(c >= kZadazeruWorldLow && c <= kZadazeruWorldHigh)) {
            zadazeru_end_view(ctx, row);
            return;
        }
    }
    // 11.
    zadazeru_sync_linked(ctx, row);
    zadazeru_fins(ctx, row);
    // 12.
    const bool spare_hero = ctx.hero_found && int64_t{life} > int64_t{full} - 40;
    const uint64_t ignored = spare_hero ? ctx.hero_slot : row;
    const CollisionResult r =
        collision_ray_full(t, g, ctx.classes, ctx.collision_world, zh::point(old[0], old[1], old[2]),
                           zh::point(p[0], p[1], p[2]), 0, 1, ignored, flight_hit(row, v));
    bool on_hero = false;
    if (r.kind == kHitMoby) {
        MobyRecord& m = t[row];
        m.scene_state = 2;
        m.position = {r.point.x, r.point.y, r.point.z, m.position.w};
        zadazeru_stop_voice(ctx, row);
        on_hero = hero_hit(ctx, r.moby_index);
    } else if (r.kind == kHitNone) {
        if (f == 1) {
            zadazeru_end_view(ctx, row);
            return;
        }
    } else if (wrapping_cast<int32_t>(r.surface_word) > 0) {
        MobyRecord& m = t[row];
        m.scene_state = 1;
        m.position = {r.point.x, r.point.y, r.point.z, m.position.w};
        zadazeru_stop_voice(ctx, row);
    }
    // 13.
    if (int64_t{life} < int64_t{full} - sc(ctx, 60) && (hero.input.pad.pressed & kDetonateButton) != 0) {
        t[row].scene_state = 1;
        zadazeru_stop_voice(ctx, row);
    }
    // 14.
    if (t[row].scene_state != 0) zadazeru_detonate(ctx, row, on_hero, life);
    // 15.
    zadazeru_camera_command(ctx, row);
}

void zadazeru_end_view(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    GameState& g = ctx.game;
    // 1.
    g.missile_view.active = 0;
    if (iw(t, row, zp::kCameraOn) != 0) {
        camera_command(g, 2, 0.0f, 0.0f, {}, Ps2Vec{}, 0);
        set_iw(t, row, zp::kCameraOn, 0);
    }
    // 2.
    HeroOverride stand;
    stand.kind = 0;
    stand.byte_arg = 1;
    stand.word_arg = 0;
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), stand);
    // 3.
    ViewOverlayBlock& o = g.view_overlay;
    o.on = 0;
    o.flag = 0;
    o.mode = 1;
    o.argument = 1;
    ring_push(g, 1, 1);
    g.help_machine.keep = 0;
    // 4.
    if (const std::optional<uint64_t> glow = glow_row(ctx, row); glow && t[*glow].pvars.size() > zp::kGlowParentState)
        pvar_write_u8(t, *glow, zp::kGlowParentState, kGlowGo);
    // 5.
    despawn_moby(ctx, row);
    view_publish(ctx);
}

void zadazeru_detonate(ServicesContext& ctx, uint64_t row, bool hit_hero, int32_t life) {
    MobyArray& t = ctx.table;
    const Ps2Vec at_point = t[row].position;
    // 1.
    if (!hit_hero) {
        explode_at(ctx, kZadazeruBlast, row, at_point, 0);
        AreaHit hit;
        hit.source = row;
        hit.strength = zh::w(6.0f);
        hit.push_size = 1.0f;
        hit.push_height = 1.0f;
        hit.flags = static_cast<int32_t>(kZadazeruHitKind);
        hit.reaction_class = 3;
        hit.severity = 2;
        area_hit(ctx, zh::w(4.0f), at_point, hit);
    }
    // 2.
    t[row].flags = static_cast<uint16_t>(t[row].flags | 0x1u);
    set_fw(t, row, zp::kSpeed, 0.02f);
    set_fw(t, row, zp::kSteerX, fw(t, row, zp::kSteerX) * 0.01f);
    const bool early = int64_t{life} > int64_t{sc(ctx, 3000)} - sc(ctx, 30);
    set_iw(t, row, zp::kLife, early ? -sc(ctx, 100) : -1);
    // 3.
    for (int k = 0; k < 5; ++k) {
        const float dx = rand_float_host(ctx.seed, -1.5f, 1.5f);
        const float dy = rand_float_host(ctx.seed, -1.5f, 1.5f);
        const float dz = rand_float_host(ctx.seed, -1.5f, 1.5f);
        const V3 d = host3(at_point);
        t[row].position = {zh::w(d[0] + dx), zh::w(d[1] + dy), zh::w(d[2] + dz), at_point.w};
        zadazeru_blast_fx(ctx, row);
        t[row].position = at_point;
    }
    // 4.
    t[row].scene_state = 0;
}

void zadazeru_blast_fx(ServicesContext& ctx, uint64_t row) {
    const Ps2Vec x = ctx.table[row].position;
    const V3 xp = host3(x);
    const V3 hero = safe3(ctx.view_position);
    const V3 d{xp[0] - hero[0], xp[1] - hero[1], xp[2] - hero[2]};
    const float dist = host::sqrt_f32(zh::dot3(d, d));
    // 1.
    const Ps2Vec lifted{x.x, x.y, zh::w(xp[2] + 0.3f), x.w};
    for (int k = 0; k < 6; ++k)
        spawn_particle_type13(ctx, zh::w(0.3f), zh::w(1.01f), zh::w(k == 0 ? 1.075f : 1.07f),
                              std::bit_cast<uint32_t>(0.05f), std::bit_cast<uint32_t>(50000.0f), lifted, ps2::kOne,
                              0x40808080u);
    // 2.  (A NaN distance counts as near: two pairs.)
    const int32_t n = dist >= 8.0f ? 10 : strict_add(saturating_cast<int32_t>(dist), 2);
    const float near = dist < 7.0f ? (7.0f - dist) / 60.0f : 0.0f;
    const Ps2Vec still{};
    for (int32_t k = 0; k < n; ++k) {
        const float a = rand_float_host(ctx.seed, 8.0f, 10.0f);
        const uint32_t c1 = at(at(kFireColours, 0), static_cast<size_t>(ps2_randi(ctx.seed, 6)));
        const uint32_t c2 = at(at(kFireColours, 1), static_cast<size_t>(ps2_randi(ctx.seed, 6)));
        const int32_t l1 = ps2_rand_range(ctx.seed, sc(ctx, 15), sc(ctx, 20));
        const int32_t l2 = ps2_rand_range(ctx.seed, sc(ctx, 25), sc(ctx, 30));
        spawn_particle_type11(ctx, zh::w(400000.0f), zh::w(a / 60.0f - near), x, still,
                              {wrapping_cast<int32_t>(c1), wrapping_cast<int32_t>(c2), l1, l2, 0, 0});
    }
    // 3.
    if (ctx.game.load_factor.to_host() < 0.95f) {
        spawn_effect_moby(ctx, kZadazeruShell, 3.0f, row, x, still, sc(ctx, 15), 127, 127, 127, 32);
        spawn_effect_moby(ctx, kZadazeruShell, 2.0f, row, x, still, sc(ctx, 24), 127, 32, 0, 32);
    }
    spawn_effect_moby(ctx, kZadazeruShell, 3.0f, row, x, still, sc(ctx, 20), 127, 64, 0, 48);
    spawn_effect_moby(ctx, kZadazeruShell, 2.0f, row, x, still, sc(ctx, 27), 96, 16, 0, 64);
    spawn_effect_moby(ctx, kZadazeruShell, 1.0f, row, x, still, sc(ctx, 29), 32, 0, 0, 32);
}

void zadazeru_sync_linked(ServicesContext& ctx, uint64_t row) {
    const std::optional<uint64_t> found = glow_row(ctx, row);
    if (!found) return;
    MobyArray& t = ctx.table;
    const uint64_t e = *found;
    pvar_extend(t, e, zp::kGlowBlock);
    float size = fw(t, e, zp::kGlowSize);
    if (size > 0.45f) size -= 0.05f;
    else if (size < 0.45f) size += 0.05f;
    set_fw(t, e, zp::kGlowSize, size);
    MobyRecord& glow = t[e];
    glow.rotation.z = Ps2Float::from_bits(0xbfc90fdbu);
    const float r = glow.rotation.x.to_host(), p = glow.rotation.y.to_host();
    const float cr = host::cos_f32(r), sr = host::sin_f32(r), cp = host::cos_f32(p), sp = host::sin_f32(p);
    const float cy = -4.371139e-8f, sy = -1.0f;
    const MobyRecord& m = t[row];
    std::array<V3, 3> rows_in{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) at(at(rows_in, i), k) = at(m.matrix, 4 * i + k).to_host();
    const std::array<std::array<float, 3>, 3> w{{
        {cy * cp, -cp, -sp},
        {sr * sp * cy - cr * sy, cr * cy - sr * sp, sr * cp},
        {cr * sp * cy + sr * sy, cy * sr - cr * sp, cr * cp},
    }};
    std::array<V3, 3> out{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k)
            at(at(out, i), k) = (w[i][0] * rows_in[0][k] + w[i][1] * rows_in[1][k]) + w[i][2] * rows_in[2][k];
    for (size_t i = 0; i < 3; ++i)
        for (size_t k = 0; k < 3; ++k) at(glow.matrix, 4 * i + k) = zh::w(at(at(out, i), k));
    const V3 mp = host3(m.position);
    glow.position = {zh::w(mp[0] + 0.11f * out[1][0]), zh::w(mp[1] + 0.11f * out[1][1]),
                     zh::w(mp[2] + 0.11f * out[1][2]), glow.position.w};
    pvar_write_u8(t, e, zp::kGlowParentState, m.state);
    pvar_write_u8(t, e, zp::kGlowParentFlag, static_cast<uint8_t>(m.flags & 0x1u));
    const int32_t count = std::clamp(ctx.hero.position_history_count, 0, 32767);
    pvar_write_u16(t, e, zp::kGlowHeroCount, static_cast<uint16_t>(count));
}

void zadazeru_fins(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    pvar_extend(t, row, zp::kBlock);
    const float sx = fw(t, row, zp::kSteerX), sy = fw(t, row, zp::kSteerY);
    const float u = zh::abs_f(sx / 3.0f) + sy * 0.5f;
    const float e = (sx - t[row].rotation.x.to_host()) * 1.1f;
    moby_set_joint_axis_rotation(ctx, row, row, zp::kFin0, (u + e) * -0.7f, 1);
    moby_set_joint_axis_rotation(ctx, row, row, zp::kFin1, (u - e) * -0.7f, 1);
}

void zadazeru_stop_voice(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = iw(ctx.table, row, zp::kVoice);
    if (voice != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), narrow<uint32_t>(row));
    set_iw(ctx.table, row, zp::kVoice, -1);
}

void zadazeru_camera_command(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (iw(t, row, zp::kCameraOn) == 0) return;
    const int32_t life = iw(t, row, zp::kLife);
    float a = 0.0f, b = 0.0f;
    if (life <= 0) {
        a = fw(t, row, zp::kSteerX);
        set_fw(t, row, zp::kSteerX, 0.97f * a);
        const HeroRecord& hero = ctx.hero;
        const V3 h = safe3(hero.position), c = safe3(ctx.view_position);
        const auto flat = [](const V3& p, const V3& q) {
            const float dx = q[0] - p[0], dy = q[1] - p[1];
            return host::sqrt_f32(dx * dx + dy * dy);
        };
        float dist = flat(h, c);
        if (hero.alt_link != kNoLink) dist = std::min(dist, flat(c, safe3(hero.alt_point)));
        if (dist < 0.77f) {
            b = 0.7f - dist;
            float gap = zh::abs_f(host::atan2_f32(c[1] - h[1], c[0] - h[0]) - safe(hero.aim_heading));
            if (gap >= creature_pi()) gap = kZadazeruTwoPi - gap;
            if (gap < kZadazeruHalfPi) {
                set_fw(t, row, zp::kSpeed, 0.0f);
                b = -b;
            }
        } else {
            b = fw(t, row, zp::kSpeed);
            set_fw(t, row, zp::kSpeed, 0.97f * b);
        }
    }
    camera_command(ctx.game, 1, a, b, view_point(t[row]), t[row].rotation, life);
}

void zadazeru_overlay_off(ServicesContext& ctx, uint8_t mode, uint8_t argument) {
    ViewOverlayBlock& o = ctx.game.view_overlay;
    o.switch_a = 0;
    o.switch_b = 0;
    o.on = 0;
    if (mode != 0) o.flag = 0;
    o.mode = mode;
    o.argument = argument;
    ring_push(ctx.game, mode, argument);
    view_publish(ctx);
}

std::vector<FlightZone> flight_zones_of(std::span<const uint8_t> block) {
    namespace fz = flight_zone_pvar;
    const auto word = [&](uint64_t offset) {
        uint32_t v = 0;
        for (uint64_t i = 0; i < 4; ++i) v |= uint32_t{at(block, offset + i)} << (8 * i);
        return v;
    };
    std::vector<FlightZone> zones;
    zones.reserve(fz::kZoneCount);
    for (uint64_t z = 0; z < fz::kZoneCount; ++z) {
        const uint64_t o = fz::kZones + z * fz::kZoneSize;
        zones.push_back({wrapping_cast<int32_t>(word(o)), Ps2Float::from_bits(word(o + 4)).to_host(),
                         Ps2Float::from_bits(word(o + 8)).to_host(), wrapping_cast<int32_t>(word(o + 12))});
    }
    return zones;
}

bool flight_zone_contains(const GameState& game, std::span<const FlightZone> zones, const std::array<float, 3>& p) {
    for (const FlightZone& z : zones) {
        if (z.outline != -1 && z.z_low < p[2] && p[2] < z.z_high &&
            point_in_path_outline(game.path_table, {p[0], p[1]}, z.outline))
            return true;
        if (z.cuboid != -1 && game.shared_level_record &&
            point_in_level_cuboid(game.shared_level_record->shapes, p, z.cuboid))
            return true;
    }
    return false;
}

void flight_zone_update(ServicesContext& ctx, uint64_t row) {
    namespace fz = flight_zone_pvar;
    MobyArray& t = ctx.table;
    if (t[row].pvars.size() < fz::kMinBlock) return;
    // 1.
    t[row].activation_distance = 255;
    // 2.
    std::optional<uint64_t> bomb;
    if (ctx.hero.state == kZadazeruSteerState) {
        for (uint64_t i = 0; i < t.size(); ++i) {
            if (t[i].class_id == kZadazeruMissileClass && t[i].state < 128) {
                bomb = i;
                break;
            }
        }
    }
    if (!bomb) {
        // 3.
        set_iw(t, row, fz::kOutside, 0);
        return;
    }
    const std::vector<FlightZone> zones = flight_zones_of(t[row].pvars);
    const int32_t outside = flight_zone_contains(ctx.game, zones, host3(t[*bomb].position))
                                ? 0
                                : strict_add(iw(t, row, fz::kOutside), 1);
    set_iw(t, row, fz::kOutside, outside);
    if (outside <= 0) return;
    if (ctx.game.view_overlay.switch_a != 0 && ctx.game.deferred.calls.size() < kDeferredQueueLimit)
        deferred_push(ctx.game.deferred, deferred_call_of(deferred_kind::kScreenStatic, row));
    if (outside > sc(ctx, 90)) zadazeru_end_view(ctx, *bomb);
}

}  // namespace qz::game
