/*
 * Runs a ship that the hero boards, flies and leaves again, as a state machine stepped once per
 * call of fleet_hero_ship_update. Each update applies a pending hit, runs the handler of the
 * current state, keeps the ship within the level's limits and, in flight, hands its pose to the
 * hero. The usual path goes from set-up to parked, through a fade into flight, and then to
 * landing, destruction or the end of the mission. The fade kept in the ship's block gates several
 * of these changes, so it must reach its targets exactly. Set-up has to come first, because it
 * saves the parked place that later states return to.
 */
#include "qz-game/src/moby_update/classes/units/fleet/hero_ship.hpp"

#include <array>
#include <bit>
#include <cmath>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace hs_pv = fleet_ship_pvar;
namespace hs_st = fleet_ship_state;
using HsV3 = hv::Vec3;
using host_words::f;

constexpr float kHsFadeStep = 0.06666667f;
// A hit whose kind has none of these bits is dropped.
constexpr uint32_t kHsHitMask = 0x30001;
constexpr uint16_t kHsObjectClasses[] = {kFleetHeroShipObjectClass};

// The blast of a ship shot down: no blast radius, ten sparks.
constexpr ExplosionRecord kHsShotDownBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 0, -1, 1};

float hs_f(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return hv::load(pvar_read_word(ctx.table, row, at));
}
void hs_set_f(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, f(v)); }
int32_t hs_i(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
void hs_set_i(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}
int32_t hs_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

const formats::LevelShape* hs_cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}
std::array<Ps2Float, 3> hs_words3(const std::array<float, 3>& v) { return {f(v[0]), f(v[1]), f(v[2])}; }
Ps2Vec hs_angles(const std::array<float, 3>& a) { return {f(a[0]), f(a[1]), f(a[2]), f(0.0f)}; }

// A class without a spawn template gives scale 0.
float hs_template_scale(const ServicesContext& ctx) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(kFleetHeroShipClass);
    return t ? hv::load(t->scale) : 0.0f;
}

// The fade is held twice, in the ship's block for the state logic and in the game state; setting
// both here keeps them equal.
void hs_set_fade(ServicesContext& ctx, uint64_t row, float v) {
    hs_set_f(ctx, row, hs_pv::kFade, v);
    ctx.game.fade_level = f(v);
}
// Fifteen steps take the fade from 0 to 1.
void hs_fade_toward(ServicesContext& ctx, uint64_t row, float to) {
    const float now = hs_f(ctx, row, hs_pv::kFade);
    if (now == to) return;
    float next = to;
    // Lands exactly on the target once it is within one step: 0.97 towards 1 becomes 1, not 1.037.
    // The handlers compare the fade with 0 and 1 and depend on this.
    if (std::fabs(to - now) > kHsFadeStep) next = now < to ? now + kHsFadeStep : now - kHsFadeStep;
    hs_set_fade(ctx, row, next);
}

// The stamp carries the current frame number, so the states that want it renew it on every tick.
void hs_stamp_override(ServicesContext& ctx) { ctx.game.ship_status.hud_override = {1, ctx.frame, 2}; }
void hs_stamp_hud(ServicesContext& ctx) {
    show_message_text_queued(ctx.game, 6, 0);
    hs_stamp_override(ctx);
}

void hs_music(ServicesContext& ctx, uint32_t track, uint32_t mode) {
    if (ctx.sound != nullptr) ctx.sound->set_value(track, mode);
}

// The flight's moby group on and the class-805 objects off, or back.
void hs_flight_objects(ServicesContext& ctx, uint64_t row, bool on) {
    // A group number of 0 or less means the flight has no group of its own; the objects are still
    // switched.
    const int32_t group = hs_i(ctx, row, hs_pv::kFlightGroup);
    const int32_t s = on ? 1 : 0;
    if (group > 0) moby_group_set_active(ctx, group, s, s, s);
    class_list_set_active(ctx, kHsObjectClasses, 1 - s, 1 - s, -1);
}

// Writes mode word 1 in place of the 257 that hs_board set, and ends the flight's scene with the
// same request that hs_destroyed uses.
void hs_land_hero(ServicesContext& ctx) {
    hero_snapshot_refresh(ctx).mode_word = 1;
    hero_snapshot_refresh(ctx);
    hero_snapshot_set_slot0(ctx, 0, 1);
    scene_request_5(ctx, 0);
}

// Needs the place saved by hs_set_up. The row's grid entry is not updated here, so each caller
// follows with moby_refresh_grid.
void hs_go_parked(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].position = pvar_read_vec4(ctx.table, row, hs_pv::kParked);
    ctx.table[row].rotation = pvar_read_vec4(ctx.table, row, hs_pv::kParkedRotation);
}

void hs_place_hero_at(ServicesContext& ctx, const formats::LevelShape& box, uint32_t value) {
    hero_snapshot_place(ctx, hs_words3(formats::shape_centre(box)), hs_angles(formats::shape_euler(box)), value, true);
}

float hs_health(const ServicesContext& ctx) { return ctx.game.ship_status.health; }

// ---- Hits -------------------------------------------------------------------

void hs_shot_down(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    ShipStatus& s = ctx.game.ship_status;
    ctx.game.shake_requests.push_back({f(0.2f), wrapping_cast<uint32_t>(hs_frames(ctx, 5)), 0});
    s.health = 0.0f;
    t[row].state = hs_st::kDestroyed;
    pvar_write_u16(t, row, hs_pv::kCountdown, wrapping_cast<uint16_t>(hs_frames(ctx, 30)));
    HeroSnapshot& snap = hero_snapshot_refresh(ctx);
    snap.posed = 1;
    // The hero is posed 0.2 above where he stands, facing along the ship's yaw.
    snap.pose_position = {ctx.hero.position.x, ctx.hero.position.y, f(hv::load(ctx.hero.position.z) + 0.2f)};
    snap.pose_heading = {pvar_read_word(t, row, hs_pv::kYaw), pvar_read_word(t, row, hs_pv::kYaw)};
    hero_snapshot_set_slot0(ctx, 0, 1);
    s.class_id = 0xffff;
    s.active = 0;
    // The blast goes off where the ship was hit, so it has to come before hs_destroyed moves the
    // row back to its parked place.
    explode_at(ctx, kHsShotDownBlast, row, t[row].position, 0);
    t[row].flags = static_cast<uint16_t>(t[row].flags | 0x41);
}

void hs_take_hit(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const uint8_t slot = t[row].damage_slot;
    const uint8_t state = t[row].state;
    // Cleared ahead of the early returns, so a hit is looked at once and an ignored one does not
    // come back on a later tick.
    t[row].damage_slot = 255;
    if (state == hs_st::kParked || state == hs_st::kBoarding || state == hs_st::kDestroyed) return;
    const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
    // The slot alone is not enough: the record must also name this row as its target.
    if (slot == 255 || slot >= ring.size() || ring[slot].target != row) return;
    // A copy, so the values stay good whatever the calls below do to the table.
    const DamageRecord rec = ring[slot];
    if ((std::bit_cast<uint32_t>(rec.hit_kind) & kHsHitMask) == 0) return;
    // Only a ship in flight takes damage, and a source of kind 2 does none.
    if (rec.source_kind == 2 || state != hs_st::kFlying) return;
    const float d = hv::load(rec.strength);
    ShipStatus& s = ctx.game.ship_status;
    // A hit equal to the remaining health brings the ship down: health 20 against strength 20 is
    // not greater. Written as a negation so that a NaN ends here too.
    if (!(s.health > d)) {
        hs_shot_down(ctx, row);
        return;
    }
    s.health = s.health - d;
    // Without this bit the hit costs health only; the shake, the push and the turn below are
    // skipped.
    if ((rec.byte_a & 1) == 0) return;
    ctx.game.shake_requests.push_back({f(1.0f), wrapping_cast<uint32_t>(hs_frames(ctx, 4)), 0});
    HsV3 push = hv::point(rec.direction);
    const float l = hv::length(push);
    // Limits the push to 0.05 units. Shorter ones keep their length, which also avoids dividing by
    // a length near 0.
    if (l > 0.05f) push = hv::scale(push, 0.05f / l);
    MobyRecord& m = t[row];
    const HsV3 p = hv::add(hv::point(m.position), push);
    m.position.x = hv::word(p[0]);
    m.position.y = hv::word(p[1]);
    m.position.z = hv::word(p[2]);
    const float speed = hs_f(ctx, row, hs_pv::kSpeed);
    const float pitch = hs_f(ctx, row, hs_pv::kPitch), yaw = hs_f(ctx, row, hs_pv::kYaw);
    const float cp = host::cos_f32(pitch);
    // The flight velocity from speed, yaw and pitch. A positive pitch points down, hence the minus
    // on the last part.
    const HsV3 v{speed * (cp * host::cos_f32(yaw)), speed * (host::sin_f32(yaw) * cp), speed * -host::sin_f32(pitch)};
    const HsV3 r = reflect_off_normal(v, push);
    // Scales the turn by the hit's strength. Strength 20 gives factor 1 and turns the course a
    // tenth of the way to the reflected one; strength 10 gives half of that.
    const float k = d * 0.05f;
    // The difference is wrapped before it is scaled, so the ship turns the short way round, and
    // the sum is wrapped again to stay in range.
    hs_set_f(ctx, row, hs_pv::kYaw, wrap_angle(yaw + wrap_angle(hv::heading(r[1], r[0]) - yaw) * 0.1f * k));
    hs_set_f(ctx, row, hs_pv::kPitch,
             wrap_angle(pitch + k * (wrap_angle(hv::heading(r[2], hv::flat(r)) - pitch) * 0.1f)));
}

// ---- States -------------------------------------------------------------------

void hs_set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].state = hs_st::kParked;
    pvar_write_u8(t, row, hs_pv::kViewByte, 0);
    t[row].scale = hv::word(hs_template_scale(ctx));
    // Read before the rotation is written over kRoll below, so the camera roll starts from the
    // earlier value of the block.
    pvar_write_f32(t, row, hs_pv::kCameraRoll, pvar_read_word(t, row, hs_pv::kRoll));
    pvar_write_f32(t, row, hs_pv::kCameraPitch, pvar_read_word(t, row, hs_pv::kPitch));
    // The full angle for the projection factor: a factor of 1 gives twice 45 degrees, a field of
    // view of 90.
    const float fov = 2.0f * host::atan2_f32(hv::load(ctx.game.hud_projection_factor), 1.0f);
    hs_set_f(ctx, row, hs_pv::kFov, fov);
    hs_set_f(ctx, row, hs_pv::kStartFov, fov);
    hs_set_f(ctx, row, hs_pv::kFovSpeed, 0.0f);
    pvar_write_vec4(t, row, hs_pv::kRoll, t[row].rotation);
    // The row must already stand at its parked place here, because this is what hs_go_parked
    // restores.
    pvar_write_vec4(t, row, hs_pv::kParked, t[row].position);
    pvar_write_vec4(t, row, hs_pv::kParkedRotation, t[row].rotation);
    // Anything below 1 ends the mission in hs_flying, so it starts at 1 to keep the first flight
    // going.
    hs_set_i(ctx, row, hs_pv::kTargetsLeft, 1);
    hs_set_i(ctx, row, hs_pv::kEndCountdown, 1);
    // The request for this group is the one hs_mission_over makes, so a ship whose mission is
    // already done goes straight to removal. Group 255 means none.
    if (t[row].respawn_group != 255 && level_request_pending(ctx, t[row].respawn_group)) t[row].state = hs_st::kGone;
    hs_flight_objects(ctx, row, false);
    hs_set_i(ctx, row, hs_pv::kMark, -1);
}

// The gap between the two bounding spheres, in world units.
bool hs_hero_beside(const ServicesContext& ctx, uint64_t row) {
    if (!ctx.hero_found || ctx.hero_slot >= ctx.table.size()) return false;
    const Ps2Vec& a = ctx.table[row].bounds;
    const Ps2Vec& b = ctx.table[ctx.hero_slot].bounds;
    // Bounds are held in 1/1024 units. Centres 4096 apart with radii 1536 and 1024 give 4 - 1.5 -
    // 1 = 1.5, which is close enough to board; centres 5120 apart give 2.5, which is not.
    const float k = 1.0f / 1024.0f;
    const float gap = hv::length(hv::sub(hv::point(a), hv::point(b))) * k - hv::load(a.w) * k - hv::load(b.w) * k;
    return gap < 2.0f;
}

void hs_parked(ServicesContext& ctx, uint64_t row) {
    GameState& g = ctx.game;
    // The order matters: the prompt is asked for only when the hero is beside the ship, and the
    // button counts only when the prompt call succeeds.
    if (hs_hero_beside(ctx, row) && show_message_text(g, 7, kFleetHeroShipPromptText) != 0 &&
        (ctx.hero.input.pad.pressed & fleet_ship_pad::kTriangle) != 0) {
        // Closes the box only while it still belongs to owner 7, so that a message from elsewhere
        // is left alone.
        if (g.message_box_owner == 7 && g.message_showing != 0) {
            g.message_box_state = 0;
            g.message_box_owner = 0;
            g.message_box_released += 1;
        }
        ctx.table[row].state = hs_st::kBoarding;
        hs_set_i(ctx, row, hs_pv::kMark, -1);
    } else {
        // Also clears the screen after a landing.
        hs_fade_toward(ctx, row, 0.0f);
    }
    moby_blob_shadow(ctx, 1.5f, row);
}

// The remote view takes the HUD: the panel moves to its held states.
void hs_remote_view_takeover(GameState& g) {
    RemoteView& rv = g.remote_view;
    // Acts once per takeover. hs_destroyed clears the flag, so the next boarding can take over
    // again.
    if (rv.flag != 0) return;
    rv.flag = 1;
    rv.timer = 60;
    // Read once, so each branch tests the state from before the takeover. States 6 and above are
    // left as they are.
    const uint8_t p = rv.panel_state;
    if (p == 0) {
        rv.panel_state = 8;
        rv.panel_pending = -1;
    } else if (p == 4) {
        rv.panel_state = 6;
        // Mirrors the progress for the opposite movement: a count of 1 becomes 3.
        rv.panel_count = 4 - rv.panel_count;
    } else if (p == 5) {
        rv.panel_state = 6;
        rv.panel_count = 0;
    } else if (p < 4) {
        rv.panel_state = 7;
        rv.panel_count = 0;
    }
}

// Does the whole switch to flight in one tick while the screen is fully faded. The ship is placed
// first, since the camera, the yaw and the aim below are taken from its new place.
void hs_board(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    hs_set_fade(ctx, row, 1.0f);
    ShipStatus& s = ctx.game.ship_status;
    s.class_id = kFleetHeroShipClass;
    s.active = 1;
    // The update compares this row with its own before it writes the displayed health.
    s.ship_row = row;
    s.bytes = {10, 20, 20, 3, 3, 1, 0, 0};
    s.health = 255.0f;
    s.health_max = 256.0f;
    s.third = 100.0f;
    hs_set_f(ctx, row, hs_pv::kShownHealth, 0.0f);
    hs_set_i(ctx, row, hs_pv::kBarLength, 255);
    hs_music(ctx, 2, 4);
    // Without a start cuboid the ship takes off from where it is parked.
    if (const formats::LevelShape* start = hs_cuboid(ctx, hs_i(ctx, row, hs_pv::kStartCuboid))) {
        const std::array<float, 3> c = formats::shape_centre(*start), a = formats::shape_euler(*start);
        hero_snapshot_place(ctx, hs_words3(c), hs_angles(a), 50, true);
        t[row].position.x = f(c[0]);
        t[row].position.y = f(c[1]);
        t[row].position.z = f(c[2]);
        t[row].rotation = {f(a[0]), f(a[1]), f(a[2]), t[row].rotation.w};
    }
    show_message_text_queued(ctx.game, 6, 0);
    hero_snapshot_refresh(ctx);
    hero_snapshot_set_slot0(ctx, 50, 1);
    const Ps2Vec& at = t[row].position;
    const Ps2Vec& rot = t[row].rotation;
    scene_request_0(ctx, {at.x, at.y, at.z}, {rot.x, rot.y, rot.z}, 1, 0, 0);
    ctx.view_position = {formats::ps2_flush_zero(at.x), formats::ps2_flush_zero(at.y), formats::ps2_flush_zero(at.z),
                         f(1.0f)};
    pvar_write_u16(t, row, hs_pv::kSinceBoarding, 0);
    hs_set_f(ctx, row, hs_pv::kSpeed, 0.1f);
    hs_set_f(ctx, row, hs_pv::kYawInput, 0.0f);
    hs_set_f(ctx, row, hs_pv::kPitchInput, 0.0f);
    hs_set_i(ctx, row, hs_pv::kLaserCooldown, 0);
    hs_set_i(ctx, row, hs_pv::kMissileCooldown, 0);
    t[row].activation_distance = 255;
    t[row].spawn_mark = 255;
    pvar_write_f32(t, row, hs_pv::kYaw, t[row].rotation.z);
    pvar_write_f32(t, row, hs_pv::kCameraYaw, t[row].rotation.z);
    hs_set_f(ctx, row, hs_pv::kCameraOffset, -3.75f);
    hs_set_f(ctx, row, hs_pv::kCameraOffset + 4, 0.0f);
    hs_set_f(ctx, row, hs_pv::kCameraOffset + 8, 1.0f);
    const float pitch = hs_f(ctx, row, hs_pv::kPitch), yaw = hs_f(ctx, row, hs_pv::kYaw);
    const float cp = host::cos_f32(pitch);
    // The direction of flight times the starting speed of 0.1. With yaw and pitch 0 this is 0.1
    // along x.
    hs_set_f(ctx, row, hs_pv::kAimBase, 0.1f * (cp * host::cos_f32(yaw)));
    hs_set_f(ctx, row, hs_pv::kAimBase + 4, 0.1f * (host::sin_f32(yaw) * cp));
    hs_set_f(ctx, row, hs_pv::kAimBase + 8, 0.1f * -host::sin_f32(pitch));
    hs_set_f(ctx, row, hs_pv::kAimBase + 12, 0.0f);
    hs_flight_objects(ctx, row, true);
    // Raised only after the camera and the hero were given the start place, so they keep the lower
    // height.
    t[row].position.z = hv::word(hv::load(t[row].position.z) + 3.0f);
    t[row].scale = hv::word(0.25f * hs_template_scale(ctx));
    hero_snapshot_refresh(ctx).mode_word = 257;
    // A voice number left from before is kept here; hs_keep_engine replaces it in flight if it is
    // no longer owned.
    if (hs_i(ctx, row, hs_pv::kEngineVoice) == -1)
        hs_set_i(ctx, row, hs_pv::kEngineVoice, push_moby_event(ctx, 0, 4, row));
    hs_remote_view_takeover(ctx.game);
    hs_stamp_override(ctx);
    fleet_hero_ship_fly(ctx, row);
    // Set after the first flight step, so that step still runs with the row in the boarding state
    // and the final state is always flying.
    ctx.table[row].state = hs_st::kFlying;
}

void hs_boarding(ServicesContext& ctx, uint64_t row) {
    // From a clear screen this takes 15 ticks, and boarding happens on the same tick the fade
    // reaches 1.
    hs_fade_toward(ctx, row, 1.0f);
    if (hs_f(ctx, row, hs_pv::kFade) == 1.0f) hs_board(ctx, row);
}

// Starts the engine sound again when the voice was lost. Without a sound service only a stored -1
// counts as lost.
void hs_keep_engine(ServicesContext& ctx, uint64_t row) {
    const int32_t voice = hs_i(ctx, row, hs_pv::kEngineVoice);
    if (ctx.sound != nullptr) {
        if (ctx.sound->voice_owned(std::bit_cast<uint32_t>(voice), wrapping_cast<uint32_t>(row))) return;
    } else if (voice != -1) {
        return;
    }
    hs_set_i(ctx, row, hs_pv::kEngineVoice, push_moby_event(ctx, 0, 4, row));
}

void hs_flying(ServicesContext& ctx, uint64_t row) {
    hs_stamp_hud(ctx);
    hs_keep_engine(ctx, row);
    fleet_hero_ship_fly(ctx, row);
    MobyRecord& m = ctx.table[row];
    // The flight goes on for a while after the last target; hs_mission_over uses this count before
    // it starts to fade.
    if (hs_i(ctx, row, hs_pv::kTargetsLeft) < 1) {
        hs_set_i(ctx, row, hs_pv::kEndCountdown, 180);
        m.state = hs_st::kMissionOver;
    }
    hs_fade_toward(ctx, row, 0.0f);
    // Tested last, so a landing asked for on the same tick wins over the end of the mission.
    if ((ctx.game.ship_status.bytes[kShipFlags] & 1) != 0) ctx.table[row].state = hs_st::kLanding;
}

// Leaves the mission unfinished: the state returns to parked and not to set-up, so the number of
// targets left is kept for the next boarding.
void hs_landing(ServicesContext& ctx, uint64_t row) {
    hs_land_hero(ctx);
    hs_go_parked(ctx, row);
    ctx.table[row].scale = hv::word(hs_template_scale(ctx));
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    // Without an exit cuboid the hero is not placed from here.
    if (const formats::LevelShape* exit = hs_cuboid(ctx, hs_i(ctx, row, hs_pv::kExitCuboid)))
        hs_place_hero_at(ctx, *exit, 0);
    hs_music(ctx, 0, 5);
    moby_stop_two_sounds(ctx, row);
    ctx.table[row].state = hs_st::kParked;
    // hs_parked fades this out again: 14 full steps leave 0.057 and the 15th ends at 0.
    hs_set_fade(ctx, row, 0.99f);
}

void hs_destroyed(ServicesContext& ctx, uint64_t row) {
    hs_stamp_hud(ctx);
    const uint16_t left = pvar_read_u16(ctx.table, row, hs_pv::kCountdown);
    // A count of 30 waits for 29 ticks, and the rest runs on the 30th.
    if (left > 1) {
        pvar_write_u16(ctx.table, row, hs_pv::kCountdown, static_cast<uint16_t>(left - 1));
        return;
    }
    pvar_write_u16(ctx.table, row, hs_pv::kCountdown, 0);
    // Lets hs_remote_view_takeover act again at the next boarding.
    ctx.game.remote_view.flag = 0;
    HeroOverride o;
    o.kind = 3;
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
    scene_request_5(ctx, 0);
    hs_music(ctx, 0, 5);
    hs_go_parked(ctx, row);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    moby_stop_two_sounds(ctx, row);
    // Set-up runs on the next tick and restores the scale and the target count. It saves the row's
    // current place as the parked one, so hs_go_parked has to come before it.
    ctx.table[row].state = hs_st::kSetUp;
}

void hs_mission_over(ServicesContext& ctx, uint64_t row) {
    hs_stamp_hud(ctx);
    // The ship keeps flying during the count and the fade.
    fleet_hero_ship_fly(ctx, row);
    const int32_t left = hs_i(ctx, row, hs_pv::kEndCountdown);
    if (left > 1) {
        hs_set_i(ctx, row, hs_pv::kEndCountdown, left - 1);
    } else {
        // From 180 the count takes 179 ticks, then the fade begins; from a clear screen it needs
        // 15 more.
        hs_set_i(ctx, row, hs_pv::kEndCountdown, 0);
        hs_fade_toward(ctx, row, 1.0f);
    }
    // Nothing below runs until the screen is fully covered, and then only once, because the state
    // becomes kGone. The negation also holds back a NaN.
    if (!(hs_f(ctx, row, hs_pv::kFade) >= 1.0f)) return;
    hs_land_hero(ctx);
    hs_music(ctx, 0, 5);
    MobyRecord& m = ctx.table[row];
    if (const formats::LevelShape* back = hs_cuboid(ctx, hs_i(ctx, row, hs_pv::kReturnCuboid))) {
        const std::array<float, 3> c = formats::shape_centre(*back), a = formats::shape_euler(*back);
        m.position.x = f(c[0]);
        m.position.y = f(c[1]);
        m.position.z = f(c[2] + 0.57318f);
        m.rotation = {f(a[0]), f(a[1]), f(a[2]), m.rotation.w};
    } else {
        // With no return cuboid the ship goes back to its parked place.
        hs_go_parked(ctx, row);
    }
    ctx.table[row].scale = hv::word(hs_template_scale(ctx));
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    // The fallback restart point: the hero's position with the ship's angles. An exit cuboid
    // replaces it below.
    RestartPoint place{xyz(ctx.hero.position),
                       {pvar_read_word(ctx.table, row, hs_pv::kRoll), pvar_read_word(ctx.table, row, hs_pv::kPitch),
                        pvar_read_word(ctx.table, row, hs_pv::kYaw)}};
    if (const formats::LevelShape* exit = hs_cuboid(ctx, hs_i(ctx, row, hs_pv::kExitCuboid))) {
        hs_flight_objects(ctx, row, false);
        hs_place_hero_at(ctx, *exit, 0);
        const std::array<float, 3> a = formats::shape_euler(*exit);
        place = {hs_words3(formats::shape_centre(*exit)), {f(a[0]), f(a[1]), f(a[2])}};
    }
    // The same group is tested in hs_set_up, which then sends a ship set up again to removal.
    if (ctx.table[row].respawn_group != 255) level_request_2(ctx, ctx.table[row].respawn_group);
    moby_stop_two_sounds(ctx, row);
    checkpoint_commit(ctx, place);
    ctx.table[row].state = hs_st::kGone;
}

// Holds each coordinate between 15 and 1008, so 1010.5 becomes 1008 and 3 becomes 15. A NaN fails
// both tests and passes through.
void hs_clamp(MobyRecord& m) {
    for (Ps2Float* w : {&m.position.x, &m.position.y, &m.position.z}) {
        float v = hv::load(*w);
        if (v < 15.0f) v = 15.0f;
        if (v > 1008.0f) v = 1008.0f;
        *w = f(v);
    }
}

}  // namespace

void fleet_hero_ship_update(ServicesContext& ctx, uint64_t row) {
    // The block must be at full size before the bump cooldown, the first field, is read.
    pvar_extend(ctx.table, row, hs_pv::kBlock);
    const int32_t bump = hs_i(ctx, row, hs_pv::kBumpCooldown);
    // Counts down and stops at 0, also from a negative value.
    hs_set_i(ctx, row, hs_pv::kBumpCooldown, bump > 1 ? bump - 1 : 0);
    // Runs before the state handler, so a ship shot down here already does its first tick of
    // destruction in the same update.
    hs_take_hit(ctx, row);
    ShipStatus& s = ctx.game.ship_status;
    // Shows health on a scale where 256 is 200, so the starting 255 reads as 199. Only the ship
    // recorded in the status writes it.
    if (s.active != 0 && s.ship_row == row)
        s.display_health = saturating_cast<int32_t>(hs_health(ctx) * 0.00390625f * 200.0f);
    switch (ctx.table[row].state) {
    case hs_st::kSetUp: hs_set_up(ctx, row); break;
    case hs_st::kParked: hs_parked(ctx, row); break;
    case hs_st::kBoarding: hs_boarding(ctx, row); break;
    case hs_st::kFlying: hs_flying(ctx, row); break;
    case hs_st::kLanding: hs_landing(ctx, row); break;
    case hs_st::kDestroyed: hs_destroyed(ctx, row); break;
    case hs_st::kMissionOver: hs_mission_over(ctx, row); break;
    case hs_st::kGone:
        // The row drives the fade, so it stays until the screen is clear and is removed after
        // that. The return keeps the code below off a removed row.
        if (hs_f(ctx, row, hs_pv::kFade) == 0.0f) {
            despawn_moby(ctx, row);
            return;
        }
        hs_fade_toward(ctx, row, 0.0f);
        break;
    default: break;
    }
    MobyRecord& m = ctx.table[row];
    hs_clamp(m);
    // Comes after the clamp, so the hero gets the limited position. The state is read after the
    // handlers, so the boarding tick counts as flight too.
    if (m.state == hs_st::kFlying) {
        HeroSnapshot& snap = hero_snapshot_refresh(ctx);
        snap.posed = 1;
        snap.pose_position = {m.position.x, m.position.y, m.position.z};
        snap.pose_heading = {pvar_read_word(ctx.table, row, hs_pv::kYaw), pvar_read_word(ctx.table, row, hs_pv::kYaw)};
    }
}

}  // namespace qz::game
