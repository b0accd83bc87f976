/*
 * Runs a ship the hero boards, flies, lands or loses, and builds its HUD. An update takes any
 * pending hit, runs one state step, clamps the position and then poses the hero or stops the
 * engine voice. A flight step turns stick input into smoothed angles, the angles into a velocity,
 * and then serves camera, contact and weapons. It also queues the HUD hook, which picks the lock
 * and counts the targets. The two halves talk through the ship's pvar block: flight writes the
 * reticle, while the HUD writes the lock link, lock timer and target counts that later flight
 * steps read. Hull, missile count and request bits live in the shared controlled record.
 */
#include "qz-game/src/moby_update/classes/units/dadurude/combat_ship.hpp"

#include <bit>
#include <cmath>
#include <optional>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/cameras/console_vectors.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_vec3.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/game_state/scene_flow.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hud/help_queue.hpp"
#include "qz-game/src/hud/ship_hud_items.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/classes/units/fleet/turret.hpp"
#include "qz-game/src/moby_update/classes/units/shared/hints.hpp"
#include "qz-game/src/moby_update/classes/units/shared/ship_missile.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace qz::game {

// Helpers of this file only, named apart from the level-13 ship's.
namespace dadurude_ship_detail {
namespace {

namespace sp = dadurude_ship_pvar;
namespace ss = dadurude_ship_state;
using V3 = hv::Vec3;
using host_words::f;

// Speed per tick that the ship settles at with no boost held. It is also the zero point of the
// boost fraction, which reaches 1 at a speed of 0.5.
constexpr float kCruise = 0.4f;
// One fifteenth, so a fade over the whole range takes about 15 ticks.
constexpr float kFadeStep = 0.06666667f;
// Radians of turn per tick for a smoothed stick value of 1, about 0.7 degrees.
constexpr float kStickTurn = 0.012271847f;
// 80 degrees. Short of vertical the cosine of the pitch stays above zero, so the flight direction
// keeps a horizontal part and yaw keeps its meaning.
constexpr float kPitchLimit = 1.3962634f;
constexpr float kThirtyDegrees = 0.5235988f;
// A hit counts when its kind shares at least one of these bits (0, 16 and 17).
constexpr uint32_t kHitMask = 0x30001;
// contact() returns on these classes before it pushes out, bounces or charges hull, so the ship
// passes through them.
constexpr uint16_t kIgnoredContacts[] = {0, 402, 1218, 1219};
constexpr int16_t kNoVoice = -1;
// No aim of the hero's yet: the launched fighters are placed level ahead.
constexpr FighterLaunchAim kLaunchAim{};

constexpr ExplosionRecord kWreckBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 0, -1, 1};
constexpr ExplosionRecord kCrashBlast{8.0f, 100.0f, 16.0f, 8.0f, 9.0f, 1.0f, 50.0f, 30, 10, 24, 0, -1, 1};

float pf(const ServicesContext& ctx, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(ctx.table, row, at)); }
void set_pf(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, f(v)); }
// The block holds unsigned words; the bit cast keeps the sign, so a stored 0xFFFFFFFF reads as -1,
// which cuboid() takes as no shape.
int32_t pi(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
void set_pi(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}
int16_t ps(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return std::bit_cast<int16_t>(pvar_read_u16(ctx.table, row, at));
}
void set_ps(ServicesContext& ctx, uint64_t row, uint64_t at, int16_t v) {
    pvar_write_u16(ctx.table, row, at, std::bit_cast<uint16_t>(v));
}
// Scales a duration by the game's frame time factor. Not all timers go through it: the weapon
// cooldowns of 30 and 4 and the contact pause of 10 are plain tick counts.
int32_t frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }
float wrap(float a) { return wrap_angle(a); }
float clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

V3 position_of(const MobyRecord& m) { return hv::point(m.position); }
void set_position(MobyRecord& m, const V3& p) {
    m.position.x = hv::word(p[0]);
    m.position.y = hv::word(p[1]);
    m.position.z = hv::word(p[2]);
}
// Null for a negative index or when no level record is loaded, so a caller has to test the result
// before it reads the shape.
const formats::LevelShape* cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}
std::array<Ps2Float, 3> words3(const std::array<float, 3>& v) { return {f(v[0]), f(v[1]), f(v[2])}; }
Ps2Vec angles_vec(const std::array<float, 3>& a) { return {f(a[0]), f(a[1]), f(a[2]), f(0.0f)}; }
Ps2Vec vec_words(const V3& v, float w) { return {f(v[0]), f(v[1]), f(v[2]), f(w)}; }

// Sizes are derived from the class template and not from the current scale, so the quarter size
// used in flight doesn't shrink further with repeated boardings. Without a template the result is
// 0.
float template_scale(const ServicesContext& ctx) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(kDadurudeShipClass);
    return t ? hv::load(t->scale) : 0.0f;
}

// The fade is kept twice: the pvar is what the next step starts from, the game's fade level is the
// output. Writing one without the other would make the next step jump.
void set_fade(ServicesContext& ctx, uint64_t row, float v) {
    set_pf(ctx, row, sp::kFade, v);
    ctx.game.fade_level = f(v);
}
// The fade level moved toward `to` by a step (onto it when closer).
void fade_toward(ServicesContext& ctx, uint64_t row, float to) {
    const float now = pf(ctx, row, sp::kFade);
    float next = to;
    // Landing exactly on the target matters, because boarding() and mission_over() compare the
    // fade with 1.0f for equality. From 0.99 down to 0, fourteen steps leave about 0.057, which is
    // less than a step, so the fifteenth gives 0.
    if (std::fabs(to - now) >= kFadeStep) next = now < to ? now + kFadeStep : now - kFadeStep;
    set_fade(ctx, row, next);
}

// Carries the current frame number, so the states that want this view ask again on each of their
// ticks.
void special_view(ServicesContext& ctx) { ctx.game.special_view = {1, ctx.frame, 2}; }

// The stored-matrix flag is raised just for the refresh. The whole flag word is put back
// afterwards, so a flag changed during the call would be lost too.
void refresh_grid_now(ServicesContext& ctx, uint64_t row) {
    const uint16_t kept = ctx.table[row].flags;
    ctx.table[row].flags = static_cast<uint16_t>(kept | moby_flag::kStoredMatrix);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    ctx.table[row].flags = kept;
}

// Clearing always_active also matters to the HUD: reticle_test() and the shown-target count treat
// such a moby as hidden.
void hide(MobyRecord& m) {
    m.always_active = 0;
    m.flags = static_cast<uint16_t>(m.flags | moby_flag::kSimple);
}

float hull(const ServicesContext& ctx) { return hv::load(ctx.game.controlled.hull); }

// No panel, help or death on its way.
bool help_quiet(const GameState& g) {
    // A reset word of -1 means no message is waiting. queue_hud() and ask_help() store a message
    // number there, which keeps further requests out until it is -1 again.
    const HelpState& h = g.help_state;
    return h.busy == 0 && h.open == 0 && h.reset_word == -1 && g.death_reload == 0 && g.pending_death == -1;
}

// Without an exit cuboid the hero is left where he is. Both callers release him from the ship
// first and refresh the ship at its new place before he is put down.
void put_hero_at_exit(ServicesContext& ctx, uint64_t row) {
    if (const formats::LevelShape* exit = cuboid(ctx, pi(ctx, row, sp::kExitCuboid)))
        hero_snapshot_place(ctx, words3(formats::shape_centre(*exit)), angles_vec(formats::shape_euler(*exit)), 0,
                            true);
}

// ---- Hits ---------------------------------------------------------------------------

void wreck_on_hit(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    ctx.game.controlled.hull = f(0.0f);
    t[row].state = ss::kWrecked;
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    // This is the last pose the ship gives the hero: the update poses him only in kFlying, and the
    // state has just changed. He is set 0.2 above his present height, with both heading words
    // taken from the ship's yaw.
    s.posed = 1;
    s.pose_position = {ctx.hero.position.x, ctx.hero.position.y, f(hv::load(ctx.hero.position.z) + 0.2f)};
    s.pose_heading = {pvar_read_word(t, row, sp::kYaw), pvar_read_word(t, row, sp::kYaw)};
    hero_snapshot_refresh(ctx);
    hero_snapshot_set_slot0(ctx, 0, 1);
    // Dropping the flag detaches the ship from the controlled record, so the update stops
    // refreshing its HUD hull. The end timer is not touched here; it still holds the 1 from
    // set_up(), so wrecked() adds its override later in this same update.
    ctx.game.controlled.class_id = 0xFFFF;
    ctx.game.controlled.flag = 0;
    explode_at(ctx, kWreckBlast, row, t[row].position, 0);
}

void take_hit(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const uint8_t slot = m.damage_slot;
    const uint8_t state = m.state;
    // The slot is cleared before any test, so a hit is used at most once, and one that arrives
    // while parked or boarding is dropped instead of waiting for the flight.
    m.damage_slot = 255;
    if (state == ss::kParked || state == ss::kBoarding || state == ss::kWrecked) return;
    const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
    // The slot is just an index into a shared table, so the record must still name this row as its
    // target.
    if (slot == 255 || slot >= ring.size() || ring[slot].target != row) return;
    const DamageRecord rec = ring[slot];
    if ((std::bit_cast<uint32_t>(rec.hit_kind) & kHitMask) == 0) return;
    // Together with the state test above this leaves kFlying as the one state that loses hull to
    // hits. During kMissionOver the ship still flies, but shots no longer count.
    if (rec.source_kind == 2 || state != ss::kFlying) return;
    const float d = hv::load(rec.strength), h = hull(ctx);
    // Damage equal to the hull is already fatal: with 40 left, a hit of 40 wrecks the ship and one
    // of 39 leaves 1.
    if (d >= h) {
        wreck_on_hit(ctx, row);
        return;
    }
    ctx.game.controlled.hull = f(h - d);
    // A record without this bit costs hull but doesn't knock the ship.
    if ((rec.byte_a & 1) == 0) return;
    const V3 p = hv::point(rec.direction);
    MobyRecord& s = ctx.table[row];
    // The record's direction serves twice: as the displacement of the ship, length included, and
    // as the normal its velocity is reflected on.
    set_position(s, hv::add(position_of(s), p));
    const float speed = pf(ctx, row, sp::kSpeed);
    const float pitch = pf(ctx, row, sp::kPitch), yaw = pf(ctx, row, sp::kYaw);
    const float cp = host::cos_f32(pitch);
    const V3 v{speed * (cp * host::cos_f32(yaw)), speed * (cp * host::sin_f32(yaw)), speed * -host::sin_f32(pitch)};
    const V3 r = reflect_off_normal(v, p);
    // A hit of 32 gives 1, which turns the nose a tenth of the way to the reflected course; 64
    // gives a fifth. As the damage is below the hull here, a hull of at most 255 keeps the share
    // under 0.8, so the turn can't overshoot.
    const float k = d * 0.03125f;
    // The difference is wrapped before it is scaled, so the nose goes the short way round when the
    // two headings lie either side of half a turn.
    set_pf(ctx, row, sp::kYaw, wrap(yaw + wrap(hv::heading(r[1], r[0]) - yaw) * 0.1f * k));
    set_pf(ctx, row, sp::kPitch, wrap(pitch + k * (wrap(hv::heading(r[2], hv::flat(r)) - pitch) * 0.1f)));
}

// ---- States ---------------------------------------------------------------------------

void set_up(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].state = ss::kParked;
    pvar_write_u8(t, row, sp::kViewMode, 0);
    t[row].scale = hv::word(template_scale(ctx));
    pvar_write_f32(t, row, sp::kCameraAngles, pvar_read_word(t, row, sp::kRoll));
    pvar_write_f32(t, row, sp::kCameraAngles + 4, pvar_read_word(t, row, sp::kPitch));
    // The projection factor is the tangent of half the view angle, so this recovers the half
    // angle: a factor of 1 gives 45 degrees and a view of 90. dadurude_combat_ship_fly() does the
    // reverse when it writes the factor back.
    const float h = host::atan2_f32(hv::load(ctx.game.hud_projection_factor), 1.0f);
    set_pf(ctx, row, sp::kViewSpeed, 0.0f);
    set_pf(ctx, row, sp::kView, 2.0f * h);
    set_pf(ctx, row, sp::kStartView, 2.0f * h);
    pvar_write_vec4(t, row, sp::kRoll, t[row].rotation);
    pvar_write_vec4(t, row, sp::kHomeRotation, t[row].rotation);
    // The parking place is recorded once here. Boarding lifts the ship and flight moves it, yet
    // go_home() can still return it.
    pvar_write_vec4(t, row, sp::kHome, t[row].position);
    // A placeholder until the HUD hook has counted the real targets. With 0 here flying() would
    // end the mission on its first tick.
    pvar_write_u16(t, row, sp::kTargets, 1);
    // 1 counts as run out for end_timer_runs(), so a wreck that sets no timer of its own doesn't
    // wait.
    set_pi(ctx, row, sp::kEndTimer, 1);
    set_pf(ctx, row, sp::kFade, 0.0f);
    MobyRecord& m = t[row];
    // mission_over() makes a request for this same group when the ship is finished. If one is
    // pending at set-up, the ship goes straight to kDone, hidden and out of the grid. Group 255
    // means it has none.
    if (m.respawn_group != 255 && level_request_pending(ctx, m.respawn_group)) {
        m.kept_in_grid = 0;
        m.state = ss::kDone;
        hide(m);
    }
}

// The bounding spheres of ship and hero overlap.
bool hero_touches(const ServicesContext& ctx, uint64_t row) {
    if (!ctx.hero_found || ctx.hero_slot >= ctx.table.size()) return false;
    const Ps2Vec& a = ctx.table[row].bounds;
    const Ps2Vec& b = ctx.table[ctx.hero_slot].bounds;
    // Bounds are stored at 1024 to the world unit, radius included. Centres 3072 apart with radii
    // 2048 and 1536 give 3 - 3.5 = -0.5, a touch; a gap of exactly 0 is not one.
    const float k = 1.0f / 1024.0f;
    return hv::length(hv::sub(hv::point(a), hv::point(b))) * k - (hv::load(a.w) + hv::load(b.w)) * k < 0.0f;
}

// The fade is drawn back only while the hero is clear of the ship. When he touches it, the ship's
// item decides: with it he gets the prompt and Triangle starts boarding, without it (or with no
// inventory) just a repeating hint.
void parked(ServicesContext& ctx, uint64_t row) {
    if (!hero_touches(ctx, row)) {
        fade_toward(ctx, row, 0.0f);
        return;
    }
    if (ctx.inventory != nullptr && ctx.inventory->item_byte(kDadurudeShipItem) != 0) {
        (void)show_message_text(ctx.game, 7, 11017);
        if ((ctx.hero.input.pad.pressed & pad::kTriangle) != 0) ctx.table[row].state = ss::kBoarding;
        return;
    }
    repeat_help_hint(ctx, 60, 11002, 60);
}

void boarding(ServicesContext& ctx, uint64_t row) {
    fade_toward(ctx, row, 1.0f);
    // Nothing below runs until the screen is fully faded, so the jump in height, the change of
    // size and the new camera are not seen. The state changes at the end, so the rest runs once
    // per boarding.
    if (pf(ctx, row, sp::kFade) != 1.0f) return;
    MobyArray& t = ctx.table;
    hero_snapshot_refresh(ctx);
    hero_snapshot_set_slot0(ctx, 50, 1);
    // Starts the flight 30 units above the parking place.
    t[row].position.z = hv::word(hv::load(t[row].position.z) + 30.0f);
    if (ctx.sound != nullptr) ctx.sound->set_value(2, 6);
    for (uint64_t i = 0; i < 4; ++i) {
        set_pf(ctx, row, sp::kRoll + 4 * i, 0.0f);
        set_pf(ctx, row, sp::kCameraAngles + 4 * i, 0.0f);
    }
    // The loop has just zeroed the angles; yaw is taken back from the moby's rotation so that ship
    // and camera start out facing the way it was parked.
    pvar_write_f32(t, row, sp::kYaw, t[row].rotation.z);
    pvar_write_f32(t, row, sp::kCameraAngles + 8, t[row].rotation.z);
    // The first fighter waits 1800 frames; later ones wait 240 after a successful launch.
    set_pi(ctx, row, sp::kLaunchTimer, frames(ctx, 1800));
    if (ctx.game.help_state.busy == 0) help_request_b(ctx, 11004, 85);
    t[row].state = ss::kFlying;
    ControlledMoby& c = ctx.game.controlled;
    c.class_id = t[row].class_id;
    c.flag = 1;
    c.row = row;
    // The first counter is the missile stock, spent by fire_missile(). The second is the number of
    // pips the HUD draws, so the flight starts with 10 of 20 lit.
    c.counters = {10, 20, 20, 3, 3, 3, 1};
    c.request = 0;
    // One below the maximum, so the full gauge at the start works out at 255 * 251 / 256, about
    // 250 of 251 steps.
    c.hull = f(255.0f);
    c.hull_max = f(256.0f);
    c.third = f(100.0f);
    // The shown hull starts empty and hull_gauge() lets it climb by at most 1 per draw, so the
    // gauge fills up visibly after boarding.
    set_pf(ctx, row, sp::kHullShown, 0.0f);
    set_pi(ctx, row, sp::kGaugeStep, 255);
    const Ps2Vec view = ctx.view_position;
    const std::array<Ps2Float, 3>& eye = ctx.hero.view_angles;
    scene_request_0(ctx, {view.x, view.y, view.z}, eye, 1, 0, 0);
    // Ticks since boarding: steering waits until it reaches 6, and the throttle ignores the player
    // until it reaches 121.
    pvar_write_u16(t, row, sp::kSinceBoarding, 0);
    set_pf(ctx, row, sp::kSpeed, 0.1f);
    set_pf(ctx, row, sp::kTurnInput, 0.0f);
    set_pf(ctx, row, sp::kClimbInput, 0.0f);
    set_pi(ctx, row, sp::kMissileCooldown, 0);
    set_pi(ctx, row, sp::kLaserCooldown, 0);
    set_pf(ctx, row, sp::kClearedA, 0.0f);
    set_pf(ctx, row, sp::kClearedB, 0.0f);
    t[row].spawn_mark = 255;
    t[row].activation_distance = 255;
    // These offsets (-3.75, 0, 1) are what camera() aims for with a centred stick and no boost, so
    // the view doesn't swing as the flight begins.
    set_pf(ctx, row, sp::kCameraOffset + 4, 0.0f);
    set_pf(ctx, row, sp::kCameraOffset, -3.75f);
    set_pf(ctx, row, sp::kCameraOffset + 8, 1.0f);
    // The ship flies at a quarter of its size; the chase offsets in camera() carry the same factor
    // of 0.25.
    t[row].scale = hv::word(0.25f * template_scale(ctx));
    // Word 257 holds the hero in the ship; dadurude_combat_ship_release_hero() sets it back to 1.
    hero_snapshot_refresh(ctx).mode_word = 257;
}

void launch_fighters(ServicesContext& ctx, uint64_t row) {
    const int32_t group = pi(ctx, row, sp::kFighterGroup);
    // A group has to fit a signed byte; anything else means there are no fighters to launch.
    if (group < -128 || group > 127) return;
    int32_t flying = 0;
    for (const uint64_t m : group_members(ctx, group))
        flying += ctx.table[m].class_id == kDadurudeShipFighterClass && ctx.table[m].state == 5;
    // The limit rises as targets fall: four targets left allow one fighter in state 5, one target
    // allows four, five or more allow none. Both counts come from the HUD hook. Returning here
    // also pauses the launch timer, which runs on only when there is room.
    if (flying >= 5 - ps(ctx, row, sp::kTargets) || pvar_read_u16(ctx.table, row, sp::kTargetsShown) == 0) return;
    const int32_t left = pi(ctx, row, sp::kLaunchTimer);
    if (left > 1) {
        set_pi(ctx, row, sp::kLaunchTimer, left - 1);
        return;
    }
    set_pi(ctx, row, sp::kLaunchTimer, 0);
    // A failed launch leaves the timer at 0, so it is tried again on the next tick that has room.
    if (fleet_turret_launch_fighter(ctx, group, kDadurudeShipFighterClass, kLaunchAim))
        set_pi(ctx, row, sp::kLaunchTimer, frames(ctx, 240));
}

void flying(ServicesContext& ctx, uint64_t row) {
    if (pf(ctx, row, sp::kFade) != 0.0f) fade_toward(ctx, row, 0.0f);
    special_view(ctx);
    dadurude_combat_ship_fly(ctx, row);
    launch_fighters(ctx, row);
    // The 180 ticks let the player fly on for a while before mission_over() starts the fade.
    if (ps(ctx, row, sp::kTargets) < 1) {
        set_pi(ctx, row, sp::kEndTimer, 180);
        ctx.table[row].state = ss::kMissionOver;
    }
    // Bit 0 asks for a landing. It is tested last, so it wins over the end of the mission chosen
    // just above.
    if ((ctx.game.controlled.request & 1) != 0) ctx.table[row].state = ss::kLanding;
}

void go_home(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].position = pvar_read_vec4(ctx.table, row, sp::kHome);
    ctx.table[row].rotation = pvar_read_vec4(ctx.table, row, sp::kHomeRotation);
}

// Leaves the ship ready to be boarded again. Position, rotation and scale are restored before the
// grid refresh so that it is entered as a parked ship, and both voices are stopped because kParked
// doesn't fly.
void landing(ServicesContext& ctx, uint64_t row) {
    dadurude_combat_ship_release_hero(ctx);
    if (ctx.sound != nullptr) ctx.sound->set_value(0, 8);
    go_home(ctx, row);
    ctx.table[row].scale = hv::word(template_scale(ctx));
    refresh_grid_now(ctx, row);
    put_hero_at_exit(ctx, row);
    dadurude_combat_ship_stop_voice(ctx, row, sp::kEngineVoice);
    dadurude_combat_ship_stop_voice(ctx, row, sp::kSecondVoice);
    ctx.table[row].state = ss::kParked;
    // Starts almost fully faded; parked() then clears it in 15 ticks as long as the hero stands
    // clear of the ship.
    set_fade(ctx, row, 0.99f);
}

// Counts the end timer down while it is above 1: true while it still runs
// (the tick ends there); else clears it.
bool end_timer_runs(ServicesContext& ctx, uint64_t row) {
    const int32_t left = pi(ctx, row, sp::kEndTimer);
    // A start value of 180 gives 179 ticks of true and then false. Once 0 it stays 0, so later
    // ticks pass straight through.
    if (left > 1) {
        set_pi(ctx, row, sp::kEndTimer, left - 1);
        return true;
    }
    set_pi(ctx, row, sp::kEndTimer, 0);
    return false;
}

bool wrecked(ServicesContext& ctx, uint64_t row) {
    special_view(ctx);
    // True makes the update return at once, which skips the position clamp and the voice handling
    // until the timer is out. After that the no-health override is added again on each tick in
    // this state.
    if (end_timer_runs(ctx, row)) return true;
    HeroOverride o;
    o.kind = flow_override::kNoHealth;
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
    return false;
}

bool mission_over(ServicesContext& ctx, uint64_t row) {
    special_view(ctx);
    // The player keeps control through the countdown and the fade; the ship is taken away once the
    // fade is full.
    dadurude_combat_ship_fly(ctx, row);
    if (end_timer_runs(ctx, row)) return true;
    fade_toward(ctx, row, 1.0f);
    if (pf(ctx, row, sp::kFade) != 1.0f) return false;
    dadurude_combat_ship_release_hero(ctx);
    if (ctx.sound != nullptr) ctx.sound->set_value(0, 8);
    MobyRecord& m = ctx.table[row];
    hide(m);
    m.kept_in_grid = 0;
    // The finished ship is parked in its own cuboid if it has one, else at home. Either way it is
    // already hidden, and the grid refresh follows the move.
    if (const formats::LevelShape* leave = cuboid(ctx, pi(ctx, row, sp::kLeaveCuboid))) {
        const std::array<float, 3> c = formats::shape_centre(*leave), a = formats::shape_euler(*leave);
        set_position(m, {c[0], c[1], c[2]});
        m.rotation = {f(a[0]), f(a[1]), f(a[2]), m.rotation.w};
    } else {
        go_home(ctx, row);
    }
    refresh_grid_now(ctx, row);
    put_hero_at_exit(ctx, row);
    // set_up() looks for a pending request of this group and then keeps the ship out of play.
    if (ctx.table[row].respawn_group != 255) level_request_2(ctx, ctx.table[row].respawn_group);
    ctx.table[row].state = ss::kDone;
    return false;
}

// ---- The flight body ---------------------------------------------------------------

void smooth(ServicesContext& ctx, uint64_t row, uint64_t value, uint64_t speed, float target, float gain,
            float damping, float limit) {
    // Value and speed are pvar offsets, and the speed is kept from tick to tick, so a smoothed
    // value needs a speed word of its own. Note that the offsets go last in the call.
    pvar_smooth_approach(ctx, row, f(target), f(gain), f(damping), f(limit), value, speed);
}
// The counterpart of smooth() for angles, used for the roll and the camera angles.
void turn(ServicesContext& ctx, uint64_t row, uint64_t value, uint64_t speed, float target, float gain, float damping,
          float limit) {
    pvar_turn_toward(ctx, row, f(target), f(gain), f(damping), f(limit), value, speed);
}

float speed_step(ServicesContext& ctx, uint64_t row, float s) {
    const int16_t since = ps(ctx, row, sp::kSinceBoarding);
    // For the first 121 flight ticks the speed climbs by itself: 0.1 + 121 * 0.003 = 0.463. That
    // lies above cruise, so without boost it then eases back.
    if (since < 121) {
        set_ps(ctx, row, sp::kSinceBoarding, static_cast<int16_t>(since + 1));
        return s + 0.003f;
    }
    if ((ctx.hero.input.pad.raw & pad::kCross) != 0) {
        help_record_mark_shown(ctx.game, 28);
        // From cruise the top is reached in three ticks: 0.435, 0.47, 0.5.
        return std::min(s + 0.035f, 0.5f);
    }
    // A step of 0.025 from below 0.375 can't pass cruise, and whatever lies between the two is set
    // onto it. The speed therefore doesn't hunt around 0.4.
    if (s < 0.375f) return s + 0.025f;
    if (s <= kCruise) return kCruise;
    // Above cruise a tenth of the surplus goes per tick: 0.5, 0.49, 0.481 and so on.
    return s + (kCruise - s) * 0.1f;
}

// Near the arena's edge the stick is bent back inward; bit 1 of the request
// byte tells the HUD.
void arena_rule(ServicesContext& ctx, uint64_t row, float s, float& x, float& y) {
    const formats::LevelShape* box = cuboid(ctx, pi(ctx, row, sp::kArenaCuboid));
    if (box == nullptr) return;
    const std::array<float, 3> c = formats::shape_centre(*box);
    const float r0x = formats::shape_float(*box, 0), r0y = formats::shape_float(*box, 4);
    // The arena is treated as an upright cylinder: this length is its radius around the cuboid's
    // centre, whatever the cuboid's other side measures.
    const float reach = host::sqrt_f32(r0x * r0x + r0y * r0y);
    const float top = formats::shape_float(*box, 40) + c[2];
    // The rule looks at where the ship will be and not where it is. At cruise and 60 ticks that is
    // 24 units ahead, which leaves room to turn. The direction is the one stored by the previous
    // flight step.
    const float ahead = s * static_cast<float>(frames(ctx, 60));
    const V3 dir{pf(ctx, row, sp::kTravel), pf(ctx, row, sp::kTravel + 4), pf(ctx, row, sp::kTravel + 8)};
    const V3 p = hv::add(position_of(ctx.table[row]), hv::scale(dir, ahead));
    const float ox = p[0] - c[0], oy = p[1] - c[1];
    const float dh = host::sqrt_f32(ox * ox + oy * oy);
    // Heading back to the centre: the outward one plus half a turn. At the exact centre there is
    // no outward heading, so a fixed value is used.
    const float ah = ox == 0.0f && oy == 0.0f ? 3.14159f : wrap(hv::heading(oy, ox) + 3.14159f);
    uint8_t& request = ctx.game.controlled.request;
    const float yaw = pf(ctx, row, sp::kYaw), pitch = pf(ctx, row, sp::kPitch);
    // The pull begins 10 units inside the edge and is complete at the edge. With a reach of 100
    // and a distance of 95, k is 0.5, so a stick of 0.2 with a goal of -1 becomes -0.4.
    if (dh > reach - 10.0f) {
        request = static_cast<uint8_t>(request | 2);
        const float k = clamp01((dh - reach + 10.0f) / 10.0f);
        // steer() subtracts the stick from the yaw, so -1 raises the yaw and +1 lowers it. The
        // sign picks the shorter way round to the centre.
        const float goal = wrap(ah - yaw) > 0.0f ? -1.0f : 1.0f;
        x = x + k * (goal - x);
    }
    float k = 0.0f, goal = 0.0f, h = 0.0f;
    // The same 10-unit ramp for height: 10 below the top, or from 260 down to 250 at the bottom.
    // Positive pitch is nose down, so near the top the goal -1 raises the pitch and at the bottom
    // +1 lowers it.
    if (p[2] > top - 10.0f) {
        k = clamp01((p[2] - top + 10.0f) / 10.0f);
        goal = -1.0f;
        h = kThirtyDegrees - pitch;
    } else if (p[2] < 260.0f) {
        k = clamp01((250.0f - p[2] + 10.0f) / 10.0f);
        goal = 1.0f;
        h = pitch + kThirtyDegrees;
    } else {
        return;
    }
    request = static_cast<uint8_t>(request | 2);
    // The correction fades as the nose reaches 30 degrees the right way: near the top, level
    // flight gets it in full, 15 degrees down gets half and 30 or more gets none. Otherwise the
    // ship would be driven into an ever steeper dive.
    y = y + (goal - y) * k * clamp01(h / kThirtyDegrees);
}

void steer(ServicesContext& ctx, uint64_t row, float s) {
    float x = hv::load(ctx.hero.stick[0]), y = hv::load(ctx.hero.stick[1]);
    const bool fine = (ctx.hero.input.pad.raw & pad::kL3) != 0;
    // With L3 held a full stick means 0.0157 radians a tick instead of 0.0123, a factor of 1.28,
    // while the limits handed to the smoothing below get smaller.
    if (fine) {
        x = x / kStickTurn * 0.015707964f;
        y = y / kStickTurn * 0.015707964f;
    }
    // The arena rule bends the stick before it is smoothed, so its pull comes in gradually like
    // the player's own input.
    arena_rule(ctx, row, s, x, y);
    smooth(ctx, row, sp::kTurnInput, sp::kTurnInputSpeed, x, 0.03f, 1.0f, fine ? 0.08f : 0.1f);
    smooth(ctx, row, sp::kClimbInput, sp::kClimbInputSpeed, y, 0.03f, 1.0f, fine ? 0.08f : 0.25f);
    const float sx = pf(ctx, row, sp::kTurnInput), sy = pf(ctx, row, sp::kClimbInput);
    // The ship banks toward the turn by as many radians as the smoothed stick value.
    turn(ctx, row, sp::kRoll, sp::kRollSpeed, sx, 0.05f, 1.0f, 1.0f);
    // The stick acts on both angles with a minus sign: a positive y lifts the nose, a positive x
    // lowers the yaw.
    float pitch = wrap(sy * -kStickTurn + pf(ctx, row, sp::kPitch));
    const float yaw = wrap(sx * -kStickTurn + pf(ctx, row, sp::kYaw));
    if (pitch > kPitchLimit) pitch = kPitchLimit;
    if (pitch < -kPitchLimit) pitch = -kPitchLimit;
    set_pf(ctx, row, sp::kPitch, pitch);
    set_pf(ctx, row, sp::kYaw, yaw);
}

// Packs a flag word and three floats into 16 bytes, low byte first, so flag 1 starts with the
// bytes 1, 0, 0, 0. camera() sends position and angles as two requests, each with the other half
// flagged 0.
std::array<uint8_t, 16> camera_record(uint32_t flag, const V3& v) {
    std::array<uint8_t, 16> r{};
    const std::array<uint32_t, 4> w{flag, std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]),
                                    std::bit_cast<uint32_t>(v[2])};
    for (size_t k = 0; k < 16; ++k) r[k] = static_cast<uint8_t>(w[k / 4] >> (8 * (k % 4)));
    return r;
}

void camera(ServicesContext& ctx, uint64_t row, float sx, float sy, float boost) {
    MobyArray& t = ctx.table;
    // Offsets along the ship's own axes. The camera drops back from -3.75 to -4.75 at full boost
    // and shifts sideways and up with the stick; the second view mode uses one fixed, closer
    // place.
    V3 target{(-15.0f - sy - 4.0f * boost) * 0.25f, sx * -3.0f * 0.25f, (sy + sy + 4.0f) * 0.25f};
    if (at(t[row].pvars, sp::kViewMode) != 0) target = {-1.275f, 0.0f, 0.65f};
    for (uint64_t i = 0; i < 3; ++i)
        smooth(ctx, row, sp::kCameraOffset + 4 * i, sp::kCameraOffsetSpeeds + 4 * i, target[i], 0.15f, 0.8f, 1.0f);
    const float roll = pf(ctx, row, sp::kRoll), pitch = pf(ctx, row, sp::kPitch), yaw = pf(ctx, row, sp::kYaw);
    const Ps2Mat4 m = matrix_from_euler_ps2({f(roll), f(pitch), f(yaw)});
    V3 eye = position_of(t[row]);
    // The offsets run along the rows of the ship's rotation, roll included, so the camera swings
    // round with the ship. The position is the one just moved by this flight step.
    for (uint64_t i = 0; i < 3; ++i)
        eye = hv::add(eye, hv::scale(hv::point(m[i]), pf(ctx, row, sp::kCameraOffset + 4 * i)));
    scene_request_1(ctx, camera_record(1, eye), camera_record(0, {}));
    // The camera takes half of the ship's roll plus a small lean, and looks 5.6 degrees further
    // down than the nose. These are just targets; the angles sent are the smoothed ones.
    const float targets[3] = {wrap(sx * 0.03125f + roll * 0.5f), wrap(wrap(pitch + 0.09817477f) + sy * -kStickTurn),
                              yaw};
    for (uint64_t i = 0; i < 3; ++i)
        turn(ctx, row, sp::kCameraAngles + 4 * i, sp::kCameraAngleSpeeds + 4 * i, targets[i], 0.15f, 0.8f, 1.0f);
    const V3 angles{pf(ctx, row, sp::kCameraAngles), pf(ctx, row, sp::kCameraAngles + 4),
                    pf(ctx, row, sp::kCameraAngles + 8)};
    scene_request_1(ctx, camera_record(0, {}), camera_record(1, angles));
}

// Sets off the larger blast and changes the state. Unlike wreck_on_hit() it leaves the hull, the
// controlled record and the hero's pose as they are, so the caller deals with the timer.
void crash(ServicesContext& ctx, uint64_t row) {
    explode_at(ctx, kCrashBlast, row, ctx.table[row].position, 0);
    ctx.table[row].state = ss::kWrecked;
}

void contact(ServicesContext& ctx, uint64_t row, V3& v) {
    MobyArray& t = ctx.table;
    const CollisionResult hit = collision_probe_ctx(ctx, t[row].position, f(2.0f), 0, 1, row);
    // Probes around the position the ship has already moved to, so a contact is answered within
    // the same tick.
    if (hit.kind == kHitNone) return;
    if (hit.kind == kHitMoby && hit.moby_index < t.size()) {
        const uint16_t other = t[hit.moby_index].class_id;
        for (const uint16_t c : kIgnoredContacts)
            if (other == c) return;
    }
    if (hit.has_push_out != 0) set_position(t[row], hv::point(hit.push_out));
    const V3 n = hv::unit(hv::point(hit.normal));
    const float vn = hv::dot(v, n);
    // The velocity is mirrored only when it points into the surface: (0.4, 0, 0) against a normal
    // of (-1, 0, 0) becomes (-0.4, 0, 0). A ship already moving away keeps its course.
    if (vn <= 0.0f) v = hv::sub(v, hv::scale(n, 2.0f * vn));
    const float yaw = pf(ctx, row, sp::kYaw), pitch = pf(ctx, row, sp::kPitch);
    set_pf(ctx, row, sp::kYaw, wrap(yaw + 0.1f * wrap(hv::heading(v[1], v[0]) - yaw)));
    // The nose turns a tenth of the way to the bounced course. The climb angle is negated because
    // positive pitch points down.
    set_pf(ctx, row, sp::kPitch, wrap(pitch + 0.1f * wrap(-hv::heading(v[2], hv::flat(v)) - pitch)));
    set_pf(ctx, row, sp::kSpeed, pf(ctx, row, sp::kSpeed) * 0.7f);
    // Touching anything but a moby wrecks the ship whatever hull it has left. The timer holds
    // wrecked() back for 90 frames while the blast plays over the hidden ship.
    if (hit.kind != kHitMoby) {
        crash(ctx, row);
        set_pi(ctx, row, sp::kEndTimer, frames(ctx, 90));
        hide(t[row]);
        return;
    }
    // The push-out, bounce and loss of speed apply on each tick of contact, but the 5 points of
    // hull are charged at most once in 10 ticks. The update counts this pause down before the
    // state step.
    if (pi(ctx, row, sp::kContactCooldown) != 0) return;
    const float h = hull(ctx) - 5.0f;
    ctx.game.controlled.hull = f(h);
    // A hull of exactly 0 flies on here: from 5 a contact leaves 0, and it is the next one, at -5,
    // that crashes the ship.
    if (h < 0.0f) crash(ctx, row);
    set_pi(ctx, row, sp::kContactCooldown, 10);
}

V3 joint(const ServicesContext& ctx, uint64_t row, uint32_t j) {
    const HostVec4 p = moby_joint_world(ctx, row, j);
    return {p[0], p[1], p[2]};
}

void fire_missile(ServicesContext& ctx, uint64_t row) {
    // The countdown call stands before the button test, so the cooldown runs on whether or not a
    // button is held.
    if (pvar_countdown_u32(ctx.table, row, sp::kMissileCooldown) == 0) return;
    ControlledMoby& c = ctx.game.controlled;
    if ((ctx.hero.input.pad.raw & (pad::kR1 | pad::kCircle)) == 0 || c.counters[0] == 0) return;
    // Launchers take turns 0 to 3, fired from joints 7 to 10; after launcher 3 comes 0 again.
    const uint16_t launcher = static_cast<uint16_t>((pvar_read_u16(ctx.table, row, sp::kLauncher) + 1) % 4);
    pvar_write_u16(ctx.table, row, sp::kLauncher, launcher);
    const V3 base{pf(ctx, row, sp::kAimBase), pf(ctx, row, sp::kAimBase + 4), pf(ctx, row, sp::kAimBase + 8)};
    const V3 from = hv::add(joint(ctx, row, 7u + launcher), hv::scale(hv::unit(base), 0.3f));
    const int32_t link = pi(ctx, row, sp::kTargetLink);
    // The missile gets a target only when the link names a row of the table and the lock has
    // closed. The lock timer starts at 600, so the reticle must stay on the target for 100 HUD
    // draws before it reads 500. Otherwise the shot flies unaimed.
    const bool aimed = link >= 1 && uint64_t(link - 1) < ctx.table.size() && pi(ctx, row, sp::kLockTimer) < 501;
    const int32_t made =
        spawn_shot_of_class(ctx, kDadurudeShipMissileClass, 1.6666666f, row, vec_words(from, 1.0f), aimed ? 1 : 0,
                            aimed ? uint64_t(link - 1) : 0, ctx.table[row].rotation, frames(ctx, 300));
    // A shot that couldn't be made costs neither a missile nor the cooldown.
    if (made == 0) return;
    push_moby_event(ctx, 2, 0, row);
    c.counters[0] = static_cast<uint8_t>(c.counters[0] - 1);
    set_pi(ctx, row, sp::kMissileCooldown, 30);
}

void fire_laser(ServicesContext& ctx, uint64_t row, const Ps2Vec& aim) {
    if (pvar_countdown_u32(ctx.table, row, sp::kLaserCooldown) == 0) return;
    if ((ctx.hero.input.pad.raw & (pad::kSquare | pad::kL1)) == 0) return;
    const uint8_t select = at(ctx.table[row].pvars, sp::kGunSelect);
    const V3 dir = hv::unit(hv::point(aim));
    // The select bit switches the laser between joints 3 and 4, and the beam starts 2.2 units in
    // front of the joint along the aim.
    const V3 muzzle = hv::add(joint(ctx, row, (select & 1) != 0 ? 4 : 3), hv::scale(dir, 2.2f));
    spawn_laser_1009(ctx, 200.0f, -1.0f, row, aim, vec_words(muzzle, hv::load(aim.w)));
    push_moby_event(ctx, 3, 0, row);
    set_pi(ctx, row, sp::kLaserCooldown, 4);
    pvar_write_u8(ctx.table, row, sp::kGunSelect, static_cast<uint8_t>(select ^ 1));
}

void queue_hud(ServicesContext& ctx, uint64_t row) {
    if (help_quiet(ctx.game)) {
        ctx.game.help_state.reset_word = 11004;
        ctx.game.help_state.pending_index = 85;
        queue_help_message(ctx, 11004);
    }
    // The hook is queued afresh by each flight step, so the HUD and the lock logic inside it run
    // just on ticks that flew. The call word has the unit record in its upper half and the kind in
    // the lower; with no record nothing is queued.
    if (const std::optional<uint16_t> hud = unit_record_at(11, kDadurudeShipHudAddress))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*hud} << 16 | deferred_kind::kFrameHook, row));
}

void engine_sound(ServicesContext& ctx, uint64_t row) {
    // Asks whether the stored voice still belongs to this row and starts the sound again if not,
    // so it can be called on each tick. Without a sound service no voice number is kept and the
    // slot stays at -1.
    const int16_t voice = ps(ctx, row, sp::kEngineVoice);
    if (ctx.sound != nullptr) {
        if (ctx.sound->voice_owned(std::bit_cast<uint32_t>(int32_t{voice}), wrapping_cast<uint32_t>(row))) return;
    } else if (voice != kNoVoice) {
        return;
    }
    const int32_t made = push_moby_event(ctx, 0, 4, row);
    set_ps(ctx, row, sp::kEngineVoice, ctx.sound != nullptr ? wrapping_cast<int16_t>(made) : kNoVoice);
}

}  // namespace
}  // namespace dadurude_ship_detail

namespace dsd = dadurude_ship_detail;

// Can be called again and again: the slot is reset to -1 after the first release, and an empty
// slot releases nothing. The update relies on this, as it calls here on each tick spent outside
// flight.
void dadurude_combat_ship_stop_voice(ServicesContext& ctx, uint64_t row, uint64_t offset) {
    const int16_t v = std::bit_cast<int16_t>(pvar_read_u16(ctx.table, row, offset));
    if (v != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(std::bit_cast<uint32_t>(int32_t{v}), wrapping_cast<uint32_t>(row));
    pvar_write_u16(ctx.table, row, offset, 0xFFFF);
}

// Undoes the mode set at boarding. Landing and the end of the mission both call it before they
// move the ship away and place the hero.
void dadurude_combat_ship_release_hero(ServicesContext& ctx) {
    hero_snapshot_refresh(ctx).mode_word = 1;
    hero_snapshot_refresh(ctx);
    hero_snapshot_set_slot0(ctx, 0, 1);
    scene_request_5(ctx, 0);
}

void dadurude_combat_ship_fly(ServicesContext& ctx, uint64_t row) {
    namespace sp = dadurude_ship_pvar;
    using dsd::pf;
    MobyArray& t = ctx.table;
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~moby_flag::kStoredMatrix);
    if ((ctx.hero.input.pad.pressed & pad::kLeft) != 0)
        pvar_write_u8(t, row, sp::kViewMode, at(t[row].pvars, sp::kViewMode) == 0 ? 1 : 0);
    const float s = dsd::speed_step(ctx, row, pf(ctx, row, sp::kSpeed));
    dsd::set_pf(ctx, row, sp::kSpeed, s);
    // speed_step() has already advanced the counter, so steering starts on the sixth flight tick.
    // Until then the ship flies straight on.
    if (dsd::ps(ctx, row, sp::kSinceBoarding) >= 6) dsd::steer(ctx, row, s);
    const float sx = pf(ctx, row, sp::kTurnInput), sy = pf(ctx, row, sp::kClimbInput);
    const float pitch0 = pf(ctx, row, sp::kPitch), yaw0 = pf(ctx, row, sp::kYaw);
    const float cp0 = host::cos_f32(pitch0);
    // Yaw 0 and pitch 0 at cruise give (0.4, 0, 0); a positive pitch lowers z. The angles are read
    // after steering, so this tick's input already counts.
    dsd::V3 v{s * (cp0 * host::cos_f32(yaw0)), s * (cp0 * host::sin_f32(yaw0)), s * -host::sin_f32(pitch0)};
    // Kept for the next step, where arena_rule() uses it to look ahead.
    pvar_write_vec4(t, row, sp::kTravel, dsd::vec_words(hv::unit(v), 0.0f));
    dsd::set_position(t[row], hv::add(dsd::position_of(t[row]), v));
    // 0 up to cruise and 1 at the top speed of 0.5; the climb after boarding peaks at 0.463, which
    // gives about 0.63.
    const float boost = s >= dsd::kCruise ? (s - dsd::kCruise) / 0.099999994f : 0.0f;
    dsd::set_pf(ctx, row, sp::kBoost, boost);
    dsd::camera(ctx, row, sx, sy, boost);
    float fov = pf(ctx, row, sp::kView), fov_speed = pf(ctx, row, sp::kViewSpeed);
    // The view widens from 65 to 85 degrees while Cross is held, and the seek below eases it
    // there.
    const float wanted = (ctx.hero.input.pad.raw & pad::kCross) != 0 ? 1.4835298f : 1.134464f;
    seek_with_braking(wanted, 0.00055555563f, 0.00055555563f, 0.033333335f, fov, fov_speed);
    dsd::set_pf(ctx, row, sp::kView, fov);
    dsd::set_pf(ctx, row, sp::kViewSpeed, fov_speed);
    // Tangent of half the view angle; 65 degrees give about 0.64.
    ctx.game.hud_projection_factor = dsd::f(host::sin_f32(fov / 2.0f) / host::cos_f32(fov / 2.0f));
    const float roll = pf(ctx, row, sp::kRoll), pitch = pf(ctx, row, sp::kPitch), yaw = pf(ctx, row, sp::kYaw);
    // The visible model leans half a stick value beyond the flight angles. Those stay in the
    // pvars, so the extra lean doesn't feed back into the course.
    t[row].rotation.x = dsd::f(dsd::wrap(roll + sx * 0.5f));
    t[row].rotation.y = dsd::f(dsd::wrap(pitch + sy * -0.5f));
    t[row].rotation.z = dsd::f(dsd::wrap(yaw));
    dsd::contact(ctx, row, v);
    dsd::queue_hud(ctx, row);
    dsd::fire_missile(ctx, row);
    // The aim follows the camera, less a seventh of the stick value, and 0.1 radians above it. It
    // uses the camera angles that camera() has just updated.
    const float ya = dsd::wrap(pf(ctx, row, sp::kCameraAngles + 8) + sx / -7.0f);
    const float pa = dsd::wrap(pf(ctx, row, sp::kCameraAngles + 4) + sy / -7.0f - 0.1f);
    const dsd::V3 base{pf(ctx, row, sp::kAimBase), pf(ctx, row, sp::kAimBase + 4), pf(ctx, row, sp::kAimBase + 8)};
    const float cpa = host::cos_f32(pa);
    const dsd::V3 aim = hv::add(
        base, hv::scale(dsd::V3{cpa * host::cos_f32(ya), cpa * host::sin_f32(ya), -host::sin_f32(pa)}, 6.6666665f));
    const Ps2Vec aim_words{dsd::f(aim[0]), dsd::f(aim[1]), dsd::f(aim[2]), pvar_read_word(t, row, sp::kAimBase + 12)};
    dsd::fire_laser(ctx, row, aim_words);
    HudPoint hud;
    world_to_hud_point(hud, ctx, hv::add(dsd::position_of(t[row]), hv::scale(hv::unit(aim), 23.0f)), 0);
    // If the aim point isn't visible the last reticle position stays, and the HUD and the lock
    // test go on using it.
    if (hud.visible != 0) {
        dsd::set_pi(ctx, row, sp::kReticleX, hud.x);
        dsd::set_pi(ctx, row, sp::kReticleY, hud.y);
    }
}

void dadurude_combat_ship_update(ServicesContext& ctx, uint64_t row) {
    namespace sp = dadurude_ship_pvar;
    namespace ss = dadurude_ship_state;
    // Must come first: the block has to reach its full size before the reads and writes below.
    pvar_extend(ctx.table, row, sp::kBlock);
    const int32_t pause = dsd::pi(ctx, row, sp::kContactCooldown);
    if (pause > 0) dsd::set_pi(ctx, row, sp::kContactCooldown, pause - 1);
    // Hits come before the state step, so a fatal one is handled by the kWrecked case in the same
    // tick.
    dsd::take_hit(ctx, row);
    ControlledMoby& c = ctx.game.controlled;
    if (c.flag == 1 && c.row == row) {
        // Bit 1, the arena warning, is cleared here and set again by arena_rule() if it still
        // holds. Bit 0, the landing request, has to survive until flying() reads it.
        c.request = static_cast<uint8_t>(c.request & ~2u);
        // The hull as a share of 200: a hull of 128 shows 100.
        c.hud_hull = saturating_cast<int32_t>(dsd::hull(ctx) * (1.0f / 256.0f) * 200.0f);
    }
    switch (ctx.table[row].state) {
    case ss::kSetUp: dsd::set_up(ctx, row); break;
    case ss::kParked: dsd::parked(ctx, row); break;
    case ss::kBoarding: dsd::boarding(ctx, row); break;
    case ss::kFlying: dsd::flying(ctx, row); break;
    case ss::kLanding: dsd::landing(ctx, row); break;
    case ss::kWrecked:
        if (dsd::wrecked(ctx, row)) return;
        break;
    case ss::kMissionOver:
        if (dsd::mission_over(ctx, row)) return;
        break;
    case ss::kDone: dsd::fade_toward(ctx, row, 0.0f); break;
    default: break;
    }
    MobyRecord& m = ctx.table[row];
    // Keeps each coordinate between 15 and 1008, whatever the state step did to it. The two early
    // returns above skip this.
    for (Ps2Float* w : {&m.position.x, &m.position.y, &m.position.z}) {
        float v = hv::load(*w);
        if (v < 15.0f) v = 15.0f;
        if (v > 1008.0f) v = 1008.0f;
        *w = dsd::f(v);
    }
    // The state is read after the step, so a tick that leaves kFlying already stops the engine
    // voice and no longer poses the hero.
    if (m.state != ss::kHeld && m.state != ss::kFlying) {
        dadurude_combat_ship_stop_voice(ctx, row, sp::kEngineVoice);
        return;
    }
    if (m.state == ss::kFlying) {
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        s.posed = 1;
        s.pose_position = {m.position.x, m.position.y, m.position.z};
        s.pose_heading = {pvar_read_word(ctx.table, row, sp::kYaw), pvar_read_word(ctx.table, row, sp::kYaw)};
    }
    dsd::engine_sound(ctx, row);
}

// ---- The HUD hook ---------------------------------------------------------------------

namespace dadurude_ship_hud {
namespace {

namespace sp = dadurude_ship_pvar;
using dadurude_ship_detail::V3;
using host_words::f;

// No mirror-mode byte in the game state yet: the radar is drawn unmirrored.
constexpr bool kRadarMirrored = false;
constexpr float kHudPi = 3.1415927f;

constexpr ShipHudPoint kPipShape[] = {{-32, -14}, {-16, -12}, {-24, -2}, {-12, -6}, {-24, 2}, {-4, -8},  {-32, 14},
                                      {-12, 6},   {-16, 12},  {-16, 12}, {-16, 12}, {-12, 6}, {-12, 6},  {-4, -8},
                                      {-4, 8},    {4, -9},    {4, 9},    {12, -8},  {12, 8},  {18, -6},  {18, 6},
                                      {22, -3},   {22, 4},    {24, -1},  {24, 2}};

ShipHudItem sprite(uint8_t kind, uint64_t texture, std::array<std::array<float, 2>, 4> corners,
                   std::array<std::array<float, 2>, 4> uv, uint32_t colour) {
    ShipHudItem item;
    item.kind = kind;
    item.texture = texture;
    item.corners = corners;
    item.uv = uv;
    item.colour = colour;
    return item;
}
ShipHudItem square(uint64_t texture, float x, float y, float half, float uv_end, uint32_t colour) {
    return sprite(ship_hud_kind::kSprite, texture, {{{x - half, y + half}, {x + half, y + half}, {x - half, y - half},
                                                     {x + half, y - half}}},
                  {{{1, 1}, {uv_end, 1}, {1, uv_end}, {uv_end, uv_end}}}, colour);
}

// Links are stored as row plus 1, so link 5 is row 4 and 0 means none. One that points past the
// table counts as none too.
std::optional<uint64_t> link_row(const ServicesContext& ctx, int32_t link) {
    if (link < 1 || uint64_t(link - 1) >= ctx.table.size()) return std::nullopt;
    return uint64_t(link - 1);
}

std::vector<uint64_t> targets_of(const ServicesContext& ctx, uint64_t row) {
    std::vector<uint64_t> out;
    const int16_t group = std::bit_cast<int16_t>(pvar_read_u16(ctx.table, row, sp::kTargetGroup));
    if (group < -128 || group > 127) return out;
    // Members whose state is 128 or above are left out and so no longer count as targets.
    for (const uint64_t m : group_members(ctx, group))
        if (ctx.table[m].state < 128) out.push_back(m);
    return out;
}

// The target and the rows its own links name (at most 8).
std::vector<uint64_t> parts_of(const ServicesContext& ctx, uint64_t target) {
    std::vector<uint64_t> out{target};
    // Offsets 100 and 112 lie in the target's own block, not in the ship's. The count is clamped
    // to 0 to 8 before it is used, and links that name no row are skipped.
    int32_t n = std::bit_cast<int32_t>(pvar_read_u32(ctx.table, target, 100));
    n = n < 0 ? 0 : (n > 8 ? 8 : n);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t link = std::bit_cast<int32_t>(pvar_read_u32(ctx.table, target, 112 + 4 * uint64_t(k)));
        if (const std::optional<uint64_t> r = link_row(ctx, link)) out.push_back(*r);
    }
    return out;
}

HudPoint project(const ServicesContext& ctx, const V3& p) {
    HudPoint h;
    world_to_hud_point(h, ctx, p, 0);
    // A hidden point is moved to (0, 0) so that coordinates left by the projection are not used.
    if (h.visible == 0) h.x = h.y = 0;
    return h;
}

// How far the moby's screen point lies from the reticle, squared; 10000
// when it is hidden or outside the box its projected size spans.
float reticle_test(const ServicesContext& ctx, uint64_t ship, uint64_t m) {
    const MobyRecord& r = ctx.table[m];
    // 10000 lies well above the limit of 1000 that lock() uses, so a hidden moby can't be held or
    // picked.
    if (r.always_active == 0) return 10000.0f;
    const V3 at = hv::point(r.position);
    const HudPoint one = project(ctx, at);
    const std::array<Ps2Float, 3>& a = ctx.hero.view_angles;
    const float a0 = hv::load(a[0]), a1 = hv::load(a[1]), a2 = hv::load(a[2]);
    const float s0 = host::sin_f32(a0), c0 = host::cos_f32(a0), s1 = host::sin_f32(a1), c1 = host::cos_f32(a1);
    const float s2 = host::sin_f32(a2), c2 = host::cos_f32(a2);
    // Four fifths of the bounding radius in world units, as bounds are stored at 1024 to the unit.
    const float u = hv::load(r.bounds.w) / 1280.0f;
    // Sideways axis of the view. Projecting the centre and a point shifted along it gives the
    // moby's radius on the screen, whatever its distance.
    const V3 side{s0 * s1 * c2 - c0 * s2, c0 * c2 + s0 * s1 * s2, s0 * c1};
    const HudPoint two = project(ctx, hv::add(at, hv::scale(side, u)));
    const int64_t dx = int64_t{two.x} - one.x, dy = int64_t{two.y} - one.y;
    // The squares are taken in 64 bits and capped, so points far off the screen can't overflow.
    const int64_t span = std::min<int64_t>(dx * dx + dy * dy, INT32_MAX);
    const float b = hv::load(formats::ps2_sqrt(f(static_cast<float>(span))));
    // A margin of 28 pixels is added: a projected radius of 12 gives a box of 40 to either side.
    // Inside it the squared distance still has to be below 1000 for a lock, which is about 31
    // pixels.
    const int32_t d = saturating_cast<int32_t>(b + 28.0f);
    const int32_t rx = std::bit_cast<int32_t>(pvar_read_u32(ctx.table, ship, sp::kReticleX));
    const int32_t ry = std::bit_cast<int32_t>(pvar_read_u32(ctx.table, ship, sp::kReticleY));
    const int64_t ox = int64_t{one.x} - rx, oy = int64_t{one.y} - ry;
    if (std::abs(oy) < d && std::abs(ox) < d) return static_cast<float>(ox * ox + oy * oy);
    return 10000.0f;
}

void hull_gauge(ServicesContext& ctx, uint64_t row, std::vector<ShipHudItem>& out) {
    const float h = hv::load(ctx.game.controlled.hull), top = hv::load(ctx.game.controlled.hull_max);
    float v = hv::load(pvar_read_word(ctx.table, row, sp::kHullShown));
    // The shown hull moves a fifth of the gap per draw but no more than 1: a gap of 3 moves 0.6, a
    // gap of 10 moves 1.
    float step = (h - v) * 0.2f;
    if (std::fabs(step) > 1.0f) step = step / std::fabs(step);
    v += step;
    pvar_write_f32(ctx.table, row, sp::kHullShown, f(v));
    const int32_t g = saturating_cast<int32_t>(v * 251.0f / top);
    // The level runs from 2 for an empty hull to 253 for a full one, so it fits the byte it is
    // stored in.
    const int32_t level = g >= 0 && g <= 2147483645 ? std::min(g, 251) + 2 : 2;
    pvar_write_u32(ctx.table, row, sp::kGaugeStep, uint32_t(level));
    const std::array<std::array<float, 2>, 4> corners{{{368, 272}, {496, 272}, {368, 400}, {496, 400}}};
    const std::array<std::array<float, 2>, 4> uv{{{0, 0}, {128, 0}, {0, 128}, {128, 128}}};
    ShipHudItem gauge = sprite(ship_hud_kind::kLevelled, 60, corners, uv, 0x70808080);
    gauge.level = static_cast<uint8_t>(level);
    out.push_back(gauge);
    out.push_back(sprite(ship_hud_kind::kSprite, 61, corners, uv, 0x70808080));
}

void radar(const ServicesContext& ctx, const std::vector<uint64_t>& targets, std::vector<ShipHudItem>& out) {
    float yaw = hv::load(ctx.hero.view_angles[2]);
    if (std::fabs(hv::load(ctx.hero.view_angles[1])) > kHudPi / 2.0f) yaw = -yaw;
    // Turns the map so that what lies ahead of the view is drawn above the radar's centre at (429,
    // 333).
    const float heading = wrap_angle(kHudPi / 2.0f - yaw);
    const Ps2Mat4 m = matrix_from_euler_ps2({f(0.0f), f(0.0f), f(heading)});
    const float m00 = hv::load(m[0].x), m01 = hv::load(m[0].y), m10 = hv::load(m[1].x), m11 = hv::load(m[1].y);
    const V3 view = hv::point(ctx.view_position);
    for (const uint64_t t : targets) {
        for (const uint64_t p : parts_of(ctx, t)) {
            const V3 at = hv::point(ctx.table[p].position);
            const float dx = at[0] - view[0], dy = at[1] - view[1];
            // Seven world units to a pixel, so the rim at 46 pixels stands for 322 units.
            const float a = (m10 * dy + m00 * dx) * 0.14285715f, b = (m11 * dy + m01 * dx) * 0.14285715f;
            const float r = host::sqrt_f32(a * a + b * b);
            if (!(r < 46.0f)) continue;
            uint32_t colour = 0x75808080;
            // Blips fade out over the last 8 pixels. At 38 the alpha is 117, the same as the plain
            // colour's, at 42 about 58, and at the rim 0, so they don't pop in and out.
            if (r > 38.0f) colour = uint32_t(saturating_cast<int32_t>((46.0f - r) * 117.0f * 0.125f)) << 24 | 0x808080u;
            const float x = float(strict_add(saturating_cast<int32_t>(kRadarMirrored ? -a : a), 429));
            const float y = float(strict_add(saturating_cast<int32_t>(-b), 333));
            out.push_back(sprite(ship_hud_kind::kSprite, 62, {{{x, y}, {x + 7, y}, {x, y + 7}, {x + 7, y + 7}}},
                                 {{{0, 8}, {7, 8}, {0, 15}, {7, 15}}}, colour));
        }
    }
}

void pips(const ServicesContext& ctx, std::vector<ShipHudItem>& out) {
    const uint32_t count = ctx.game.controlled.counters[0], capacity = ctx.game.controlled.counters[1];
    float x = 24.0f, y = 64.0f;
    for (uint32_t i = 0; i < capacity; ++i) {
        hud_push_line_strip(out, x, y, 0.5f, 0.0f, kPipShape, i < count ? 0x50008f00u : 0x20004f00u);
        // The column changes after the pip at half the capacity: with 20, the first column holds
        // pips 0 to 10 and the second the other nine.
        if (i == capacity / 2) {
            x += 30.0f;
            y = 64.0f;
        } else {
            y += 18.0f;
        }
    }
}

void lock(ServicesContext& ctx, uint64_t row, const std::vector<uint64_t>& targets) {
    MobyArray& t = ctx.table;
    const auto get = [&](uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(t, row, at)); };
    const auto put = [&](uint64_t at, int32_t v) { pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v)); };
    // With no missile left there is nothing to aim, so the link is dropped.
    if (ctx.game.controlled.counters[0] == 0) {
        put(sp::kTargetLink, 0);
        return;
    }
    if (const std::optional<uint64_t> r = link_row(ctx, get(sp::kTargetLink)))
        if (moby_state::is_removed(t[*r].state)) put(sp::kTargetLink, 0);
    uint16_t shown = 0;
    for (const uint64_t m : targets) shown = static_cast<uint16_t>(shown + (t[m].always_active != 0));
    // flying() ends the mission on the first count; launch_fighters() uses both.
    pvar_write_u16(t, row, sp::kTargets, static_cast<uint16_t>(targets.size()));
    pvar_write_u16(t, row, sp::kTargetsShown, shown);
    const std::optional<uint64_t> held = link_row(ctx, get(sp::kTargetLink));
    // A target already held is tested first and kept while the reticle is near it, even if another
    // is closer, so the lock doesn't jump between neighbours. Its timer counts down to 0 and stays
    // there.
    if (held && reticle_test(ctx, row, *held) < 1000.0f) {
        put(sp::kLockTimer, std::max(get(sp::kLockTimer), 1) - 1);
        return;
    }
    std::optional<uint64_t> best;
    float nearest = 1000.0f;
    for (const uint64_t m : targets) {
        for (const uint64_t p : parts_of(ctx, m)) {
            // Parts compete on their own, so the lock may sit on a part instead of its target. On
            // a tie the first one found wins.
            const float d = reticle_test(ctx, row, p);
            if (d < nearest) nearest = d, best = p;
        }
    }
    if (best) {
        put(sp::kTargetLink, int32_t(*best + 1));
        // A new target starts the lock from the beginning, so a change costs another 100 draws
        // before missiles follow it.
        put(sp::kLockTimer, 600);
    } else if (held) {
        put(sp::kTargetLink, 0);
        put(sp::kLockTimer, 600);
    }
}

void lock_marker(ServicesContext& ctx, uint64_t row, std::vector<ShipHudItem>& out) {
    MobyArray& t = ctx.table;
    const int32_t link = std::bit_cast<int32_t>(pvar_read_u32(t, row, sp::kTargetLink));
    const std::optional<uint64_t> target = link_row(ctx, link);
    if (!target) return;
    const HudPoint at = project(ctx, hv::point(t[*target].position));
    const float x = float(at.x), y = float(at.y);
    const int32_t l = std::bit_cast<int32_t>(pvar_read_u32(t, row, sp::kLockTimer));
    // From 500 down the lock is closed, the same limit fire_missile() uses. The arrows change
    // colour every 20 frames by the timer, and stay at one colour once it has reached 0. The lower
    // bound of 1 on the blink length avoids a division by zero.
    if (l < 501) {
        const int32_t blink = std::max(formats::ps2_scale_frames(ctx.game.frame_time_factor, 20), 1);
        const uint32_t colour = (l / blink) % 2 != 0 ? 0x600000ffu : 0x6000ffffu;
        hud_push_marker_arrows(out, 66, x, y, 1.0f, 0.0f, colour);
        // This word names the target only while the lock is closed; the closing branch below
        // writes 0.
        pvar_write_u32(t, row, 236, std::bit_cast<uint32_t>(link));
        return;
    }
    // Turns the arrows by one radian in 30 frames, wrapped to between minus and plus half a turn;
    // frame 0 gives an angle of 0.
    const float q = (static_cast<float>(ctx.frame) / 30.0f + kHudPi) / 6.2831855f;
    const float angle = (q - std::trunc(q)) * 6.2831855f - kHudPi;
    // Falls from 1 at timer 600 to 0.01 at 501, so the arrows close in from 6 times their size to
    // about 1. The alpha rises from 0 to 96 by timer 550 and then stays.
    const float s = static_cast<float>(l - 500) / 100.0f;
    const int32_t alpha = saturating_cast<int32_t>(std::min((1.0f - s) * 2.0f, 1.0f) * 96.0f);
    hud_push_marker_arrows(out, 66, x, y, s * 5.0f + 1.0f, angle, (uint32_t(alpha) << 24) + 0xff00u);
    pvar_write_u32(t, row, 236, 0);
}

// No panel or help showing and no death on its way.
bool panel_quiet(const GameState& g) {
    // Unlike help_quiet() this doesn't ask for the busy word to be 0.
    const HelpState& h = g.help_state;
    return h.open == 0 && h.reset_word == -1 && g.death_reload == 0 && g.pending_death == -1;
}

void ask_help(ServicesContext& ctx, int32_t message, uint32_t index) {
    // Setting the reset word makes panel_quiet() false, so one draw asks for at most one hint: low
    // hull comes before missiles, missiles before the last one.
    ctx.game.help_state.reset_word = message;
    ctx.game.help_state.pending_index = index;
    queue_help_message(ctx, static_cast<int16_t>(message));
}

// The low-hull, missile and idle hints.
void hints(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const auto get = [&](uint64_t at) { return std::bit_cast<int32_t>(pvar_read_u32(t, row, at)); };
    const auto put = [&](uint64_t at, int32_t v) { pvar_write_u32(t, row, at, std::bit_cast<uint32_t>(v)); };
    const auto frames = [&](int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); };
    const float h = hv::load(ctx.game.controlled.hull), quarter = hv::load(ctx.game.controlled.hull_max) * 0.25f;
    const int16_t low = hint_slot(ctx.game, 88).shown;
    // The limit is a quarter of the maximum, 64 of 256. A hull back above it ends the wait for the
    // second low-hull hint.
    if (h >= quarter) {
        if (get(sp::kLowHullCount) != 0) {
            help_record_mark_shown(ctx.game, 88);
            put(sp::kLowHullCount, 0);
        }
    } else if (low == 0 || low == 1) {
        // The first hint comes at once; the second only after the hull has been low for more than
        // 1800 frames in draws counted here. After two showings there are no more.
        bool show = low == 0;
        if (low == 1) {
            put(sp::kLowHullCount, strict_add(get(sp::kLowHullCount), 1));
            show = frames(1800) < get(sp::kLowHullCount);
        }
        if (show && panel_quiet(ctx.game)) ask_help(ctx, 11007, 88);
    }
    if (get(sp::kMissileHintTimer) > 0) put(sp::kMissileHintTimer, get(sp::kMissileHintTimer) - 1);
    const uint32_t n = ctx.game.controlled.counters[0];
    const int16_t k = hint_slot(ctx.game, 87).shown;
    // Shown first at 4 missiles or fewer, and a second time when none are left and the timer has
    // run out. The timer holds back only the second: a first one blocked by an open panel is tried
    // again on the next draw.
    if ((n <= 4 && k == 0) || (n == 0 && k == 1 && get(sp::kMissileHintTimer) == 0)) {
        if (panel_quiet(ctx.game)) ask_help(ctx, 11006, 87);
        put(sp::kMissileHintTimer, frames(1200));
    }
    if (hint_slot(ctx.game, 86).shown == 0) {
        const int32_t idle = get(sp::kIdleCount);
        put(sp::kIdleCount, strict_add(idle, 1));
        // Asked for after more than 3600 frames of HUD draws, as long as this hint has not been
        // shown.
        if (frames(3600) < idle && panel_quiet(ctx.game)) ask_help(ctx, 11005, 86);
    }
}

}  // namespace
}  // namespace dadurude_ship_hud

void dadurude_combat_ship_hud(ServicesContext& ctx, uint64_t row) {
    namespace dh = dadurude_ship_hud;
    // The hook runs later than the flight step that queued it, so it checks that the row still has
    // a full block before reading from it.
    if (ctx.table[row].pvars.size() < dadurude_ship_pvar::kBlock) return;
    std::vector<ShipHudItem> items;
    dh::hull_gauge(ctx, row, items);
    // One scan of the group serves both the radar and the lock, so they work on the same targets.
    const std::vector<uint64_t> targets = dh::targets_of(ctx, row);
    dh::radar(ctx, targets, items);
    dh::pips(ctx, items);
    const float rx = float(std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, dadurude_ship_pvar::kReticleX)));
    const float ry = float(std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, dadurude_ship_pvar::kReticleY)));
    items.push_back(dh::square(17, rx, ry, 20.0f, 63.0f, 0xff20ff20));
    items.push_back(dh::square(18, rx, ry, 20.0f, 63.0f, 0xff20ff20));
    items.push_back(dh::square(8, rx, ry, 5.0f, 31.0f, 0xff20ff20));
    // The lock has to be settled before its marker is drawn, since the marker reads the link and
    // the timer that lock() writes.
    dh::lock(ctx, row, targets);
    dh::lock_marker(ctx, row, items);
    dh::hints(ctx, row);
    for (size_t k = 2; k < items.size(); ++k) items[k].flag = 1;
    for (const ShipHudItem& item : items)
        ctx.game.hud_quads.push_back(HudQuad{item.texture, item.corners, item.uv, item.colour, 0, item.kind, item.level});
}

}  // namespace qz::game
