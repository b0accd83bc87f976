/*
 * Runs a flyable ship as a state machine: parked, boarding behind a screen fade, flying, then
 * landing, wrecked or done with its mission. The update takes the pending hit first, runs the step
 * of the current state, limits the position and, in flight, hands the ship's pose to the hero's
 * snapshot. A flight tick goes through speed, steering, the pull toward the arena, the move,
 * camera, contact and weapons in that order, with the angles, speed and smoothed stick passed
 * along in the private block. Hull, missile stock and the landing request live in the game state's
 * controlled record, which boarding fills. Boarding switches the level's own mobys off, and
 * landing or a new set-up switches them on again.
 */
#include "qz-game/src/moby_update/classes/units/zidedi/combat_ship.hpp"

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
#include "qz-game/src/hud/help_machine.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/explosions.hpp"
#include "qz-game/src/moby_update/creature/fx/effect_geometry.hpp"
#include "qz-game/src/moby_update/creature/motion.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/shots.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/scheduler/deferred.hpp"
#include "qz-game/src/moby_update/services/collision_services.hpp"
#include "qz-game/src/moby_update/services/destruction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/shot_spawners.hpp"
#include "qz-game/src/moby_update/services/sound_fx.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

// Switched off for the flight and on again afterwards by zidedi_combat_ship_world_switch, in the
// first two settings of the class switch.
const std::array<uint16_t, 65> kCombatShipLevelClasses = {
    11,  13,  14,  15,  16,  21,  29,  36,  63,  66,  70,  91,   101,  129,  130,  170,  186,  213,  214, 222, 223, 225,
    226, 229, 230, 244, 258, 270, 315, 360, 479, 500, 501, 505,  511,  558,  615,  667,  726,  750,  758, 803, 605,
    805, 806, 832, 1134, 1135, 1137, 1143, 1185, 1268, 1261, 1262, 1270, 1438, 1447, 1449, 1456, 1457, 1458, 1459,
    1464, 1558, 1632};
// Switched together with the list above, but in the first setting alone.
const std::array<uint16_t, 5> kCombatShipUpdateClasses = {127, 128, 182, 183, 304};

namespace {

namespace sp = combat_ship_pvar;
namespace ss = combat_ship_state;
namespace pad = combat_ship_pad;
using V3 = hv::Vec3;
using host_words::f;

// The speed, in units a tick, that the ship settles at when the boost button is not held.
constexpr float kCruise = 0.40000004f;
// The top boost speed of 0.5 less the cruise speed. It turns speed into a boost share: 0.45 gives
// about 0.5, and 0.5 gives 1.
constexpr float kBoostSpan = 0.099999964f;
// One fifteenth, so a full fade takes about 15 ticks.
constexpr float kFadeStep = 0.06666667f;
// Radians turned a tick for an input of 1: pi/256, about 0.7 degrees.
constexpr float kStickTurn = 0.012271847f;
// 80 degrees. Short of the vertical the velocity keeps a horizontal part, so yaw still changes the
// direction of flight.
constexpr float kPitchLimit = 1.3962634f;
constexpr uint32_t kHitMask = 0x30001;
// Touching a moby of one of these classes has no effect at all: no push, no loss of speed, no hull
// cost.
constexpr uint16_t kIgnoredContacts[] = {0, 402, 1218, 1219, 82, 83};
constexpr uint16_t kTurretClass = 258;

// The wreck's blast and the crash's.
constexpr ExplosionRecord kWreckBlast{0.0f, 0.0f, 4.0f, 2.0f, 9.0f, 1.0f, 15.0f, 10, 3, 16, 0, 6, 1};
constexpr ExplosionRecord kCrashBlast{8.0f, 100.0f, 16.0f, 8.0f, 9.0f, 1.0f, 50.0f, 30, 10, 24, 0, 6, 1};

float pf(const ServicesContext& ctx, uint64_t row, uint64_t at) { return hv::load(pvar_read_word(ctx.table, row, at)); }
void set_pf(ServicesContext& ctx, uint64_t row, uint64_t at, float v) { pvar_write_f32(ctx.table, row, at, f(v)); }
int32_t pi(const ServicesContext& ctx, uint64_t row, uint64_t at) {
    return std::bit_cast<int32_t>(pvar_read_u32(ctx.table, row, at));
}
void set_pi(ServicesContext& ctx, uint64_t row, uint64_t at, int32_t v) {
    pvar_write_u32(ctx.table, row, at, std::bit_cast<uint32_t>(v));
}
// Durations in this code are written as plain frame counts and pass through here, so that they
// follow the game's frame_time_factor.
int32_t frames(const ServicesContext& ctx, int32_t n) { return formats::ps2_scale_frames(ctx.game.frame_time_factor, n); }

float wrap(float a) { return wrap_angle(a); }

V3 position_of(const MobyRecord& m) { return hv::point(m.position); }
// Leaves the fourth lane as it was; take_hit changes that lane by itself.
void set_position(MobyRecord& m, const V3& p) {
    m.position.x = hv::word(p[0]);
    m.position.y = hv::word(p[1]);
    m.position.z = hv::word(p[2]);
}

const formats::LevelShape* cuboid(const ServicesContext& ctx, int32_t n) {
    if (n < 0 || ctx.game.shared_level_record == nullptr) return nullptr;
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid, n);
}
std::array<Ps2Float, 3> words3(const std::array<float, 3>& v) { return {f(v[0]), f(v[1]), f(v[2])}; }
Ps2Vec angles_vec(const std::array<float, 3>& a) { return {f(a[0]), f(a[1]), f(a[2]), f(0.0f)}; }

// Zero when the class has no spawn template.
float template_scale(const ServicesContext& ctx) {
    const std::optional<MobySpawnTemplate> t = ctx.classes.class_spawn_template(kCombatShipClass);
    return t ? hv::load(t->scale) : 0.0f;
}

// The screen fade moved toward `to` by a step, copied into the game state.
void fade_toward(ServicesContext& ctx, uint64_t row, float to) {
    const float now = pf(ctx, row, sp::kFade);
    float next = to;
    // A gap smaller than one step lands exactly on the target. Boarding compares the fade with 1.0
    // for equality, and parked and flying compare it with 0.0. From 0.05 toward 0 the gap is under
    // 0.0667, so the result is 0.
    if (std::fabs(to - now) >= kFadeStep) next = now < to ? now + kFadeStep : now - kFadeStep;
    set_pf(ctx, row, sp::kFade, next);
    ctx.game.fade_level = f(next);
}
void set_fade(ServicesContext& ctx, uint64_t row, float v) {
    set_pf(ctx, row, sp::kFade, v);
    ctx.game.fade_level = f(v);
}

// Stamped with the current frame, so flight and the wreck states renew it each tick they run.
void state_special_view(ServicesContext& ctx) { ctx.game.special_view = {1, ctx.frame, 2}; }

bool group_cleared(const ServicesContext& ctx, const MobyRecord& m) { return level_request_pending(ctx, m.respawn_group); }

// The grid refresh with flag 0x100 forced on for the call.
void refresh_grid_now(ServicesContext& ctx, uint64_t row) {
    // The saved flags are written back whole afterwards, so the forced bit does not outlive the
    // call.
    const uint16_t kept = ctx.table[row].flags;
    ctx.table[row].flags = static_cast<uint16_t>(kept | 0x100);
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, row);
    ctx.table[row].flags = kept;
}

int32_t sound_event(ServicesContext& ctx, uint64_t row, int32_t sound, int32_t option) {
    return push_moby_event(ctx, sound, option, row);
}
// Leaves the stored handle as it is; speed_step overwrites it with a new voice or -1 right after
// the call.
void stop_voice(ServicesContext& ctx, uint64_t row, uint64_t at) {
    const int32_t v = pi(ctx, row, at);
    if (v != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(std::bit_cast<uint32_t>(v), wrapping_cast<uint32_t>(row));
}

// The hero's state of the normal game or of the ship, through the snapshot.
void hero_state_override(ServicesContext& ctx, uint32_t state) {
    hero_snapshot_refresh(ctx);
    hero_snapshot_set_slot0(ctx, state, 1);
}

// ---- Hits --------------------------------------------------------------------

float hull(const ServicesContext& ctx) { return hv::load(ctx.game.controlled.hull); }

// Does not touch the hull, which is the caller's part. The bits 0x41 are the pair the arena
// director hides mobys with; a wreck by touching another moby passes false and leaves them alone.
void wreck(ServicesContext& ctx, uint64_t row, const ExplosionRecord& blast, bool flags) {
    MobyRecord& m = ctx.table[row];
    if (flags) m.flags = static_cast<uint16_t>(m.flags | 0x41);
    explode_at(ctx, blast, row, ctx.table[row].position, 0);
    pvar_write_u16(ctx.table, row, sp::kWreckTimer, wrapping_cast<uint16_t>(frames(ctx, 240)));
    ctx.table[row].state = ss::kWrecked;
}

void take_hit(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    const uint8_t slot = m.damage_slot;
    const uint8_t state = m.state;
    // Cleared before any test, so a hit is used up even when the state ignores it and cannot
    // strike again later.
    m.damage_slot = 255;
    if (state == ss::kParked || state == ss::kBoarding || state == ss::kWrecked || state == ss::kWreckTimer) return;
    const std::vector<DamageRecord>& ring = ctx.game.damage_table.records;
    // The slot is only an index, so the record must still name this ship as its target.
    if (slot == 255 || slot >= ring.size() || ring[slot].target != row) return;
    const DamageRecord rec = ring[slot];
    if ((std::bit_cast<uint32_t>(rec.hit_kind) & kHitMask) == 0) return;
    // From here on only a flying ship can be hurt, which also leaves out set-up, landing and the
    // end of the mission.
    if (rec.source_kind == 2 || state != ss::kFlying) return;
    uint16_t attacker = 0;
    if (rec.source_kind == 1 && rec.source < ctx.table.size()) attacker = ctx.table[rec.source].class_id;
    // The two attacker classes that are reported in kAttacker. They are also among the ignored
    // contacts.
    const bool remembered = (rec.source_kind & 1) != 0 && (attacker == 82 || attacker == 83);
    const float d = hv::load(rec.strength), h = hull(ctx);
    // Strictly less: a hit equal to the remaining hull wrecks the ship. At hull 20, strength 19
    // leaves 1 and strength 20 goes to the wreck below.
    if (d < h) {
        ctx.game.controlled.hull = f(h - d);
        if (remembered) set_pi(ctx, row, sp::kAttacker, attacker);
        // Without bit 0 the hit costs hull but neither shakes the view nor pushes the ship.
        if ((rec.byte_a & 1) == 0) return;
        ctx.game.shake_requests.push_back({f(1.0f), wrapping_cast<uint32_t>(frames(ctx, 4)), 0});
        V3 p = hv::point(rec.direction);
        const float l = hv::length(p);
        // Limits the push to 0.05 a hit: a direction of (3, 4, 0) has length 5 and becomes (0.03,
        // 0.04, 0).
        if (l > 0.05f) p = hv::scale(p, 0.05f / l);
        MobyRecord& s = ctx.table[row];
        set_position(s, hv::add(position_of(s), p));
        s.position.w = hv::word(hv::load(s.position.w) + hv::load(rec.direction.w));
        const float speed = pf(ctx, row, sp::kSpeed);
        const float pitch = pf(ctx, row, sp::kPitch), yaw = pf(ctx, row, sp::kYaw);
        const float cp = host::cos_f32(pitch);
        const V3 v{speed * (cp * host::cos_f32(yaw)), speed * (cp * host::sin_f32(yaw)), speed * -host::sin_f32(pitch)};
        const V3 r = reflect_off_normal(v, p);
        // The share of the turn toward the reflected direction grows with the strength, at 0.005 a
        // point: 20 turns the ship a tenth of the way.
        const float k = d * 0.05f * 0.1f;
        // The difference is wrapped before it is scaled, so the turn goes the short way round.
        // From 3.0 to -3.0 it is about 0.28 and not -6.
        const float yaw2 = wrap(yaw + k * wrap(hv::heading(r[1], r[0]) - yaw));
        const float pitch2 = wrap(pitch + k * wrap(hv::heading(r[2], hv::flat(r)) - pitch));
        set_pf(ctx, row, sp::kYaw, yaw2);
        set_pf(ctx, row, sp::kPitch, pitch2);
        return;
    }
    // The added 10000 marks the killing hit: class 82 is stored as 10082. The next update sets the
    // word back to 0.
    if (remembered) set_pi(ctx, row, sp::kAttacker, strict_add(int32_t{attacker}, 10000));
    ctx.game.shake_requests.push_back({f(0.2f), wrapping_cast<uint32_t>(frames(ctx, 5)), 0});
    ctx.game.controlled.hull = f(0.0f);
    wreck(ctx, row, kWreckBlast, true);
    ctx.table[row].kept_in_grid = 0;
}

// ---- Boarding -----------------------------------------------------------------

void board(ServicesContext& ctx, uint64_t row) {
    // Only starts the fade. Seating the hero, filling the controlled record and clearing the world
    // wait for boarding, once the screen has faded.
    zidedi_combat_ship_reset_view(ctx, row);
    set_pi(ctx, row, sp::kMission, 1);
    set_pi(ctx, row, sp::kEndTimer, 1);
    ctx.table[row].state = ss::kBoarding;
    set_pi(ctx, row, sp::kMarker, -1);
    moby_blob_shadow(ctx, 1.5f, row);
}

// Within 2 of the hero, the gap of the two bounding spheres.
bool hero_beside(const ServicesContext& ctx, uint64_t row) {
    if (!ctx.hero_found || ctx.hero_slot >= ctx.table.size()) return false;
    const Ps2Vec& a = ctx.table[row].bounds;
    const Ps2Vec& b = ctx.table[ctx.hero_slot].bounds;
    const V3 d = hv::sub(hv::point(a), hv::point(b));
    // The bounding spheres are scaled by 1/1024 before the comparison. Centres 5120 apart with
    // radii 1024 and 2048 give 5 - 3 = 2, which is not yet beside.
    const float k = 1.0f / 1024.0f;
    return hv::length(d) * k - (hv::load(a.w) + hv::load(b.w)) * k < 2.0f;
}

void parked(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // A ship whose group is already done is marked here and despawned by the next update.
    if (m.respawn_group != 255 && group_cleared(ctx, m)) {
        m.state = ss::kRemoved;
        return;
    }
    const int32_t trigger = pi(ctx, row, sp::kTriggerCuboid);
    if (trigger >= 0 && point_in_level_cuboid(ctx, trigger, hv::point(ctx.hero.position))) {
        // One short step from 1, so boarding completes on the next tick instead of after the full
        // fade that the button starts.
        set_fade(ctx, row, 0.99f);
        board(ctx, row);
        return;
    }
    if (hero_beside(ctx, row)) {
        const uint32_t shown = show_message_text(ctx.game, 7, kCombatShipPromptText);
        // The button counts only while the prompt reports 1 or 2, so a press made while the prompt
        // is refused does not board.
        if ((shown == 1 || shown == 2) && (ctx.hero.input.pad.pressed & pad::kTriangle) != 0) {
            board(ctx, row);
            return;
        }
    }
    // Brings the picture back after a landing, which leaves the fade at 0.99.
    if (pf(ctx, row, sp::kFade) != 0.0f) fade_toward(ctx, row, 0.0f);
    moby_blob_shadow(ctx, 1.5f, row);
}

void boarding(ServicesContext& ctx, uint64_t row) {
    fade_toward(ctx, row, 1.0f);
    // Everything below runs once, on the tick the fade reaches 1, because the state changes at the
    // end.
    if (pf(ctx, row, sp::kFade) != 1.0f) return;
    MobyArray& t = ctx.table;
    // Without a seat cuboid the ship takes off from where it stands.
    if (const formats::LevelShape* seat = cuboid(ctx, pi(ctx, row, sp::kSeatCuboid))) {
        const std::array<float, 3> c = formats::shape_centre(*seat), a = formats::shape_euler(*seat);
        hero_snapshot_place(ctx, words3(c), angles_vec(a), 50, true);
        set_position(t[row], {c[0], c[1], c[2]});
        t[row].rotation = {f(a[0]), f(a[1]), f(a[2]), t[row].rotation.w};
    }
    hero_state_override(ctx, 50);
    const Ps2Vec& at = t[row].position;
    const Ps2Vec& rot = t[row].rotation;
    scene_request_0(ctx, {at.x, at.y, at.z}, {rot.x, rot.y, rot.z}, 0, 0, 0);
    ctx.view_position = {at.x, at.y, at.z, f(1.0f)};
    // Starts the count that speed_step uses for the take-off and that holds steering back during
    // the first frames.
    pvar_write_u16(t, row, sp::kSinceBoarding, 0);
    set_pf(ctx, row, sp::kTurnInput, 0.0f);
    set_pf(ctx, row, sp::kClimbInput, 0.0f);
    set_pi(ctx, row, sp::kMissileCooldown, 0);
    set_pf(ctx, row, sp::kSpeed, 0.1f);
    set_pi(ctx, row, sp::kLaserCooldown, 0);
    t[row].spawn_mark = 255;
    t[row].activation_distance = 255;
    pvar_write_vec4(t, row, sp::kCameraAngles, t[row].rotation);
    // Clears the smoothing speeds, so that no camera motion from an earlier flight carries over.
    for (uint64_t i = 0; i < 3; ++i) {
        set_pf(ctx, row, sp::kCameraAngleSpeeds + 4 * i, 0.0f);
        set_pf(ctx, row, sp::kCameraOffsetSpeeds + 4 * i, 0.0f);
    }
    ControlledMoby& c = ctx.game.controlled;
    c.class_id = kCombatShipClass;
    c.flag = 1;
    c.row = row;
    // The first counter is the missile stock: fire_missile takes one for each shot and stops at 0.
    c.counters = {10, 20, 20, 3, 3, 3, 1};
    // Bit 0 of this word asks for a landing; one left from an earlier flight would end the new one
    // at once.
    c.request = 0;
    c.hull = f(255.0f);
    c.hull_max = f(256.0f);
    c.third = f(100.0f);
    set_pi(ctx, row, sp::kHudWordB, 255);
    set_pf(ctx, row, sp::kHudWordA, 0.0f);
    const float pitch = pf(ctx, row, sp::kPitch), yaw = pf(ctx, row, sp::kYaw);
    const float cp = host::cos_f32(pitch);
    // A vector of length 0.1 along the ship's flight angles. fire_missile and the laser's aim read
    // it later.
    set_pf(ctx, row, sp::kAimBase, 0.1f * (cp * host::cos_f32(yaw)));
    set_pf(ctx, row, sp::kAimBase + 4, 0.1f * (cp * host::sin_f32(yaw)));
    set_pf(ctx, row, sp::kAimBase + 8, 0.1f * -host::sin_f32(pitch));
    set_pf(ctx, row, sp::kAimBase + 12, 0.0f);
    zidedi_combat_ship_world_switch(ctx, row, 1);
    t[row].position.z = hv::word(hv::load(t[row].position.z) + 3.0f);
    // The ship flies at a quarter of its template scale; landing and the mission's end restore the
    // full scale.
    t[row].scale = hv::word(0.25f * template_scale(ctx));
    hero_snapshot_refresh(ctx).mode_word = 257;
    // A voice that is still held is kept, so the engine loop is not started twice.
    if (pi(ctx, row, sp::kEngineVoice) == -1) set_pi(ctx, row, sp::kEngineVoice, sound_event(ctx, row, 0, 4));
    state_special_view(ctx);
    // The first flight step runs while the state is still kBoarding. The camera tests for that and
    // jumps to its place instead of easing there, so the state may change only after this call.
    zidedi_combat_ship_fly(ctx, row);
    help_hold(ctx.game);
    if (ctx.sound != nullptr) ctx.sound->set_value(2, 4);
    t[row].state = ss::kFlying;
}

// ---- Flight's end ---------------------------------------------------------------

void give_back_hero(ServicesContext& ctx) {
    // Undoes what boarding set: mode 257 goes back to 1 and the hero's state 50 to 0.
    hero_snapshot_refresh(ctx).mode_word = 1;
    hero_state_override(ctx, 0);
    scene_request_5(ctx, 0);
}

void landing(ServicesContext& ctx, uint64_t row) {
    give_back_hero(ctx);
    // Must come before the hero is placed, since without a landing cuboid he is put at the ship's
    // position.
    zidedi_combat_ship_go_home(ctx, row);
    ctx.table[row].scale = hv::word(template_scale(ctx));
    refresh_grid_now(ctx, row);
    zidedi_combat_ship_world_switch(ctx, row, 0);
    const int32_t land = pi(ctx, row, sp::kLandCuboid);
    // With -1 the hero stands at the ship's home, turned as the exit cuboid is, or with zero
    // angles if there is none. An index that names no cuboid leaves him unplaced.
    if (land == -1) {
        const formats::LevelShape* exit = cuboid(ctx, pi(ctx, row, sp::kExitCuboid));
        const std::array<float, 3> a = exit ? formats::shape_euler(*exit) : std::array<float, 3>{};
        const Ps2Vec& home = ctx.table[row].position;
        hero_snapshot_place(ctx, {home.x, home.y, home.z}, angles_vec(a), 0, true);
    } else if (const formats::LevelShape* box = land >= 0 ? cuboid(ctx, land) : nullptr) {
        hero_snapshot_place(ctx, words3(formats::shape_centre(*box)), angles_vec(formats::shape_euler(*box)), 0, true);
    }
    moby_stop_two_sounds(ctx, row);
    if (ctx.sound != nullptr) ctx.sound->set_value(0, 5);
    // Parked then fades the picture in again from here. The ship can be boarded once more.
    set_fade(ctx, row, 0.99f);
    ctx.table[row].state = ss::kParked;
}

void wreck_timer(ServicesContext& ctx, uint64_t row) {
    state_special_view(ctx);
    const uint16_t left = pvar_read_u16(ctx.table, row, sp::kWreckTimer);
    // Counts down to 1 and goes on from there, so the hero's loss follows the blast after about
    // 240 scaled frames.
    if (left > 1) {
        pvar_write_u16(ctx.table, row, sp::kWreckTimer, static_cast<uint16_t>(left - 1));
        return;
    }
    pvar_write_u16(ctx.table, row, sp::kWreckTimer, 0);
    // While another death or reload is under way this returns with the timer at 0, and tries again
    // on the next tick.
    if (ctx.game.death_reload != 0 || ctx.game.pending_death != -1) return;
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    // The lost ship is passed to the hero's snapshot as a no-health override.
    HeroOverride o;
    o.kind = flow_override::kNoHealth;
    hero_snapshot_add_override(s, o);
    scene_request_5(ctx, 0);
    // Has to come before kSetUp: set_up stores the current position and rotation as home, and
    // would otherwise take the place of the crash.
    zidedi_combat_ship_go_home(ctx, row);
    refresh_grid_now(ctx, row);
    moby_stop_two_sounds(ctx, row);
    ctx.table[row].state = ss::kSetUp;
}

void mission_over(ServicesContext& ctx, uint64_t row) {
    give_back_hero(ctx);
    MobyRecord& m = ctx.table[row];
    if (const formats::LevelShape* leave = cuboid(ctx, pi(ctx, row, sp::kLeaveCuboid))) {
        const std::array<float, 3> c = formats::shape_centre(*leave), a = formats::shape_euler(*leave);
        set_position(m, {c[0], c[1], c[2] + 0.57318f});
        m.rotation = {f(a[0]), f(a[1]), f(a[2]), m.rotation.w};
    } else {
        zidedi_combat_ship_go_home(ctx, row);
    }
    ctx.table[row].scale = hv::word(template_scale(ctx));
    refresh_grid_now(ctx, row);
    // The fallback restart point: the hero's position with the ship's last flight angles. An exit
    // cuboid replaces both.
    std::array<Ps2Float, 3> point = xyz(ctx.hero.position);
    Ps2Vec rotation{pvar_read_word(ctx.table, row, sp::kRoll), pvar_read_word(ctx.table, row, sp::kPitch),
                    pvar_read_word(ctx.table, row, sp::kYaw), f(0.0f)};
    if (const formats::LevelShape* exit = cuboid(ctx, pi(ctx, row, sp::kExitCuboid))) {
        point = words3(formats::shape_centre(*exit));
        rotation = angles_vec(formats::shape_euler(*exit));
        zidedi_combat_ship_world_switch(ctx, row, 0);
        hero_snapshot_place(ctx, point, rotation, 0, true);
    }
    if (ctx.table[row].respawn_group != 255) level_request_2(ctx, ctx.table[row].respawn_group);
    moby_stop_two_sounds(ctx, row);
    // Committed after the hero is placed, so the restart point matches where he now stands.
    checkpoint_commit(ctx, RestartPoint{point, {rotation.x, rotation.y, rotation.z}});
    ctx.table[row].state = ss::kRemoved;
}

void set_up(ServicesContext& ctx, uint64_t row) {
    MobyRecord& m = ctx.table[row];
    // The usual outcome; the group test below replaces it with kRemoved when the ship's group is
    // already done.
    m.state = ss::kParked;
    pvar_write_u8(ctx.table, row, sp::kViewMode, 0);
    zidedi_combat_ship_reset_view(ctx, row);
    // Home is wherever the ship stands when set-up runs. Landing, the wreck and a mission's end
    // without a leave cuboid bring it back here.
    pvar_write_vec4(ctx.table, row, sp::kHomeRotation, ctx.table[row].rotation);
    pvar_write_vec4(ctx.table, row, sp::kHome, ctx.table[row].position);
    set_pf(ctx, row, sp::kFade, 0.0f);
    // Must start above 0, because flying takes 0 or less as the end of the mission.
    set_pi(ctx, row, sp::kMission, 1);
    set_pi(ctx, row, sp::kEndTimer, 1);
    if (group_cleared(ctx, ctx.table[row])) ctx.table[row].state = ss::kRemoved;
    zidedi_combat_ship_world_switch(ctx, row, 0);
    set_pi(ctx, row, sp::kMarker, -1);
    set_pi(ctx, row, sp::kMarkerTimer, frames(ctx, 575));
}

void flying(ServicesContext& ctx, uint64_t row) {
    if (pf(ctx, row, sp::kFade) != 0.0f) fade_toward(ctx, row, 0.0f);
    show_message_text_queued(ctx.game, 6, 0);
    state_special_view(ctx);
    const int32_t engine = pi(ctx, row, sp::kEngineVoice);
    // With a sound service the test is whether the ship still owns the voice, so an engine loop
    // lost to another sound is started again. Without one, only -1 counts as lost.
    const bool lost = ctx.sound != nullptr
                          ? !ctx.sound->voice_owned(std::bit_cast<uint32_t>(engine), wrapping_cast<uint32_t>(row))
                          : engine == -1;
    if (lost) {
        set_pi(ctx, row, sp::kEngineVoice, sound_event(ctx, row, 0, 4));
    }
    zidedi_combat_ship_fly(ctx, row);
    if ((ctx.game.controlled.request & 1) != 0) ctx.table[row].state = ss::kLanding;
    // Tested after the landing request, so the end of the mission wins when both come on the same
    // tick.
    if (pi(ctx, row, sp::kMission) <= 0) {
        set_pi(ctx, row, sp::kEndTimer, frames(ctx, 1200));
        ctx.table[row].state = ss::kMissionOver;
    }
}

// ---- Flight body parts ---------------------------------------------------------------

void console_smooth(ServicesContext& ctx, uint64_t row, uint64_t value, uint64_t speed, float target, float gain,
                    float damping, float limit) {
    pvar_smooth_approach(ctx, row, f(target), f(gain), f(damping), f(limit), value, speed);
}
void console_turn(ServicesContext& ctx, uint64_t row, uint64_t value, uint64_t speed, float target, float gain,
                  float damping, float limit) {
    pvar_turn_toward(ctx, row, f(target), f(gain), f(damping), f(limit), value, speed);
}

float speed_step(ServicesContext& ctx, uint64_t row, float s) {
    // Almost 0 but not quite, so the velocity that the flight step normalises still has a
    // direction.
    if (ctx.table[row].scene_state != 0) return 0.0001f;
    const int16_t since = std::bit_cast<int16_t>(pvar_read_u16(ctx.table, row, sp::kSinceBoarding));
    // Take-off: the buttons are not read yet and the speed rises by 0.003 a tick. From 0.1, with
    // 120 ticks to the limit, 121 steps reach about 0.463, and the easing below then brings it
    // back to cruise.
    if (since <= frames(ctx, 120)) {
        pvar_write_u16(ctx.table, row, sp::kSinceBoarding, std::bit_cast<uint16_t>(static_cast<int16_t>(since + 1)));
        return s + 0.003f;
    }
    const PadState& p = ctx.hero.input.pad;
    // The voice changes on the press and release edges while the speed follows the held button, so
    // the boost sound starts once per press.
    if ((p.raw_pressed & pad::kCross) != 0) {
        stop_voice(ctx, row, sp::kBoostVoice);
        set_pi(ctx, row, sp::kBoostVoice, sound_event(ctx, row, 1, 4));
    } else if ((p.raw_released & pad::kCross) != 0) {
        stop_voice(ctx, row, sp::kBoostVoice);
        set_pi(ctx, row, sp::kBoostVoice, -1);
    }
    // From cruise the boost takes three ticks: 0.435, 0.47, then the limit of 0.5.
    if ((p.raw & pad::kCross) != 0) return std::min(s + 0.035f, 0.5f);
    // Below this bound a step of 0.025 cannot pass cruise; from the bound up to cruise the speed
    // is set to cruise directly.
    if (s < 0.37500003f) return s + 0.025f;
    if (s <= kCruise) return kCruise;
    // Loses a tenth of the excess a tick: 0.5 becomes 0.49, then 0.481.
    return s + (kCruise - s) * 0.1f;
}

void steer(ServicesContext& ctx, uint64_t row) {
    const float x = hv::load(ctx.hero.stick[0]), y = hv::load(ctx.hero.stick[1]);
    // With the stick pressed in, the input is scaled up by 1.28, so a full stick turns pi/200 a
    // tick instead of pi/256. The climb input also gets a lower limit on its speed.
    if ((ctx.hero.input.pad.raw & pad::kL3) != 0) {
        const float k = 0.015707964f;
        console_smooth(ctx, row, sp::kTurnInput, sp::kTurnInputSpeed, x / kStickTurn * k, 0.03f, 1.0f, 0.08f);
        console_smooth(ctx, row, sp::kClimbInput, sp::kClimbInputSpeed, y / kStickTurn * k, 0.03f, 1.0f, 0.08f);
    } else {
        console_smooth(ctx, row, sp::kTurnInput, sp::kTurnInputSpeed, x, 0.03f, 1.0f, 0.1f);
        console_smooth(ctx, row, sp::kClimbInput, sp::kClimbInputSpeed, y, 0.03f, 1.0f, 0.25f);
    }
    const float sx = pf(ctx, row, sp::kTurnInput), sy = pf(ctx, row, sp::kClimbInput);
    console_turn(ctx, row, sp::kRoll, sp::kRollSpeed, sx, 0.05f, 1.0f, 1.0f);
    // A positive climb input lowers the pitch, and a lower pitch flies upward, because travel
    // takes the negative sine.
    float pitch = wrap(sy * -kStickTurn + pf(ctx, row, sp::kPitch));
    const float yaw = wrap(sx * -kStickTurn + pf(ctx, row, sp::kYaw));
    if (pitch > kPitchLimit) pitch = kPitchLimit;
    if (pitch < -kPitchLimit) pitch = -kPitchLimit;
    set_pf(ctx, row, sp::kPitch, pitch);
    set_pf(ctx, row, sp::kYaw, yaw);
}

// Keeps the pull near nothing until close to the edge: 0.5 gives about 0.00002, 0.9 about 0.19 and
// 1 gives 1.
float sixteenth_power(float t) {
    const float t2 = t * t, t4 = t2 * t2, t8 = t4 * t4;
    return t8 * t8;
}
float clamp01(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

void arena_pull(ServicesContext& ctx, uint64_t row) {
    // Centre and reaches used when the ship has no arena cuboid.
    V3 c{512.0f, 512.0f, 320.0f};
    float rh = 450.0f, rv = 260.0f;
    const int32_t arena = pi(ctx, row, sp::kArenaCuboid);
    if (const formats::LevelShape* box = arena != -1 ? cuboid(ctx, arena) : nullptr) {
        const std::array<float, 3> centre = formats::shape_centre(*box);
        c = {centre[0], centre[1], centre[2]};
        const V3 r0{formats::shape_float(*box, 0), formats::shape_float(*box, 4), formats::shape_float(*box, 8)};
        const V3 r1{formats::shape_float(*box, 16), formats::shape_float(*box, 20), formats::shape_float(*box, 24)};
        const V3 r2{formats::shape_float(*box, 32), formats::shape_float(*box, 36), formats::shape_float(*box, 40)};
        // The 50 is taken off because the distance below is also counted from 50 on, so the pull
        // is full at exactly the length of the summed axes.
        rh = hv::length(hv::add(r0, r1)) - 50.0f;
        rv = hv::length(r2) - 50.0f;
    }
    const V3 p = position_of(ctx.table[row]);
    float yaw = pf(ctx, row, sp::kYaw), pitch = pf(ctx, row, sp::kPitch);
    const float ah = hv::heading(c[1] - p[1], c[0] - p[0]);
    const float hx = p[0] - 512.0f, hy = p[1] - 512.0f;
    const float dh = host::sqrt_f32(hx * hx + hy * hy);
    // Nothing happens within 50. With the default reach of 450, a distance of 455 gives 0.9 and
    // turns the ship about 19 percent of the way a tick; at 500 it is turned fully toward the
    // centre.
    if (dh > 50.0f) {
        const float k = sixteenth_power(clamp01((dh - 50.0f) / rh));
        yaw = wrap(yaw + k * wrap(ah - yaw));
    }
    const float dz = c[2] - p[2];
    const float ox = p[0] - c[0], oy = p[1] - c[1];
    const float av = hv::heading(dz, host::sqrt_f32(ox * ox + oy * oy));
    // The same rule for height, with the angle negated because a positive pitch points down. With
    // the default reach the pull is full at a height difference of 310.
    if (std::fabs(dz) > 50.0f) {
        const float k = sixteenth_power(clamp01((std::fabs(dz) - 50.0f) / rv));
        pitch = wrap(pitch + k * wrap(-av - pitch));
    }
    set_pf(ctx, row, sp::kYaw, yaw);
    set_pf(ctx, row, sp::kPitch, pitch);
}

// The length s is the distance for one tick; the flight step adds the vector to the position
// without scaling it by time. Pitch 0 and yaw 0 give (s, 0, 0).
V3 travel(float s, float pitch, float yaw) {
    const float cp = host::cos_f32(pitch);
    return {s * (cp * host::cos_f32(yaw)), s * (cp * host::sin_f32(yaw)), s * -host::sin_f32(pitch)};
}

void camera(ServicesContext& ctx, uint64_t row, float sx, float sy, float boost) {
    MobyArray& t = ctx.table;
    const bool boarding_now = t[row].state == ss::kBoarding;
    // The eye's offset in the ship's own axes. With the stick at rest it is (-3.75, 0, 1); full
    // boost moves it back to -4.75.
    V3 target{(-15.0f - sy - 4.0f * boost) * 0.25f, sx * -3.0f * 0.25f, (sy + sy + 4.0f) * 0.25f};
    if ((at(t[row].pvars, sp::kViewMode) & 1) != 0)
        target = {-1.275f, 0.0f, 0.65f};
    for (uint64_t i = 0; i < 3; ++i) {
        // On the boarding tick the offset is set outright, since easing would start from an old
        // value.
        if (boarding_now) set_pf(ctx, row, sp::kCameraOffset + 4 * i, target[i]);
        else console_smooth(ctx, row, sp::kCameraOffset + 4 * i, sp::kCameraOffsetSpeeds + 4 * i, target[i], 0.15f,
                            0.8f, 1.0f);
    }
    const float roll = pf(ctx, row, sp::kRoll), pitch = pf(ctx, row, sp::kPitch), yaw = pf(ctx, row, sp::kYaw);
    // Built from the flight angles and not from the moby's rotation, which leans further with the
    // stick, so that lean does not swing the camera.
    const Ps2Mat4 m = matrix_from_euler_ps2({f(roll), f(pitch), f(yaw)});
    V3 eye = position_of(t[row]);
    for (uint64_t i = 0; i < 3; ++i) eye = hv::add(eye, hv::scale(hv::point(m[i]), pf(ctx, row, sp::kCameraOffset + 4 * i)));
    // Packs a flag word and three floats into 16 bytes, lowest byte first. Eye and angles go out
    // in two requests, with the flag 0 and zeros in the half that is not given.
    const auto record = [](uint32_t flag, const V3& v) {
        std::array<uint8_t, 16> r{};
        const std::array<uint32_t, 4> w{flag, std::bit_cast<uint32_t>(v[0]), std::bit_cast<uint32_t>(v[1]),
                                        std::bit_cast<uint32_t>(v[2])};
        for (size_t k = 0; k < 16; ++k) r[k] = static_cast<uint8_t>(w[k / 4] >> (8 * (k % 4)));
        return r;
    };
    scene_request_1(ctx, record(1, eye), record(0, {}));
    // The camera takes half of the ship's roll and looks pi/32 further down than the ship's pitch.
    const float targets[3] = {wrap(sx * 0.03125f + roll * 0.5f), wrap(wrap(pitch + 0.09817477f) + sy * -kStickTurn),
                              yaw};
    for (uint64_t i = 0; i < 3; ++i) {
        if (boarding_now) set_pf(ctx, row, sp::kCameraAngles + 4 * i, targets[i]);
        else console_turn(ctx, row, sp::kCameraAngles + 4 * i, sp::kCameraAngleSpeeds + 4 * i, targets[i], 0.15f,
                          0.8f, 1.0f);
    }
    if (boarding_now) set_pf(ctx, row, sp::kCameraAngles + 12, 0.0f);
    const V3 angles{pf(ctx, row, sp::kCameraAngles), pf(ctx, row, sp::kCameraAngles + 4),
                    pf(ctx, row, sp::kCameraAngles + 8)};
    scene_request_1(ctx, record(0, {}), record(1, angles));
    SceneRequest r;
    r.code = scene_kind::kCameraPoints;
    r.body = ScenePoints{0, 0, words3(eye), words3(angles), 0};
    ctx.game.scene_requests.push_back(r);
}

// A contact of the probe: pushed out and turned off the surface; the level
// wrecks the ship, a moby costs hull at most once per 10 scaled frames.
void contact(ServicesContext& ctx, uint64_t row, V3& v) {
    MobyArray& t = ctx.table;
    const CollisionResult hit = collision_probe_ctx(ctx, t[row].position, f(1.2f), 0, 1, row);
    if (hit.kind == kHitNone) return;
    if (hit.kind == kHitMoby && hit.moby_index < t.size()) {
        const uint16_t other = t[hit.moby_index].class_id;
        for (const uint16_t c : kIgnoredContacts)
            if (other == c) return;
    }
    if (hit.has_push_out != 0) set_position(t[row], hv::point(hit.push_out));
    const V3 n = hv::unit(hv::point(hit.normal));
    const float vn = hv::dot(v, n);
    // Mirrors the velocity only when it runs into the surface. With normal (0, 0, 1), (0, 0, -0.4)
    // becomes (0, 0, 0.4); a ship already moving away keeps its course.
    if (vn <= 0.0f) v = hv::sub(v, hv::scale(n, 2.0f * vn));
    const float yaw = pf(ctx, row, sp::kYaw), pitch = pf(ctx, row, sp::kPitch);
    // Turns a tenth of the way to the mirrored course each tick, so the ship slides off over
    // several ticks instead of flipping round.
    set_pf(ctx, row, sp::kYaw, wrap(yaw + 0.1f * wrap(hv::heading(v[1], v[0]) - yaw)));
    set_pf(ctx, row, sp::kPitch, wrap(pitch + 0.1f * wrap(-hv::heading(v[2], hv::flat(v)) - pitch)));
    set_pf(ctx, row, sp::kSpeed, pf(ctx, row, sp::kSpeed) * 0.7f);
    if (hit.kind != kHitMoby) {
        ctx.game.controlled.hull = f(0.0f);
        wreck(ctx, row, kCrashBlast, true);
        return;
    }
    // The cooldown limits the hull cost alone; the push, the turn and the loss of speed above
    // apply on each tick of contact.
    if (pi(ctx, row, sp::kContactCooldown) != 0) return;
    const float h = hull(ctx) - 5.0f;
    ctx.game.controlled.hull = f(h);
    // Only a hull below 0 wrecks: with 5 left, a touch leaves exactly 0 and the ship flies on.
    if (h < 0.0f) wreck(ctx, row, kCrashBlast, false);
    set_pi(ctx, row, sp::kContactCooldown, frames(ctx, 10));
}

Ps2Vec vec_words(const V3& v, float w) { return {f(v[0]), f(v[1]), f(v[2]), f(w)}; }
V3 joint(const ServicesContext& ctx, uint64_t row, uint32_t j) {
    const HostVec4 p = moby_joint_world(ctx, row, j);
    return {p[0], p[1], p[2]};
}

void fire_missile(ServicesContext& ctx, uint64_t row) {
    // Comes before the button test, so the cooldown keeps falling while nothing is held.
    if (pvar_countdown_u32(ctx.table, row, sp::kMissileCooldown) == 0) return;
    const uint32_t held = ctx.hero.input.pad.raw;
    ControlledMoby& c = ctx.game.controlled;
    // Reads the held buttons, not the press, so holding one fires again whenever the cooldown
    // ends.
    if ((held & (pad::kR1 | pad::kCircle)) == 0 || c.counters[0] == 0) return;
    // Cycles through four launchers at joints 7 to 10; a stored 3 goes back to 0 and joint 7. The
    // step is stored before the shot, so a failed shot moves on as well.
    const uint16_t launcher = static_cast<uint16_t>((pvar_read_u16(ctx.table, row, sp::kLauncher) + 1) % 4);
    pvar_write_u16(ctx.table, row, sp::kLauncher, launcher);
    const V3 base{pf(ctx, row, sp::kAimBase), pf(ctx, row, sp::kAimBase + 4), pf(ctx, row, sp::kAimBase + 8)};
    const V3 from = hv::add(joint(ctx, row, 7u + launcher), hv::scale(hv::unit(base), 0.3f));
    const int32_t link = pi(ctx, row, sp::kMissileTarget);
    // The target word holds the row plus one, with 0 for none: 6 means row 5. A row past the array
    // gives an unaimed missile.
    const bool aimed = link >= 1 && uint64_t(link - 1) < ctx.table.size();
    const int32_t made =
        spawn_shot_of_class(ctx, kCombatShipMissileClass, 1.6666667f, row, vec_words(from, 1.0f), aimed ? 1 : 0,
                            aimed ? uint64_t(link - 1) : 0, ctx.table[row].rotation, frames(ctx, 300));
    // With no shot made, neither the stock nor the cooldown changes, and the next tick may try
    // again.
    if (made == 0) return;
    sound_event(ctx, row, 2, 0);
    c.counters[0] = static_cast<uint8_t>(c.counters[0] - 1);
    set_pi(ctx, row, sp::kMissileCooldown, frames(ctx, 30));
}

void fire_laser(ServicesContext& ctx, uint64_t row, const Ps2Vec& aim) {
    if (pvar_countdown_u32(ctx.table, row, sp::kLaserCooldown) == 0) return;
    if ((ctx.hero.input.pad.raw & (pad::kSquare | pad::kL1)) == 0) return;
    sound_event(ctx, row, 3, 0);
    // Bit 0 chooses between joints 4 and 3, and is flipped after the shot so that the two guns
    // take turns.
    const uint8_t select = at(ctx.table[row].pvars, sp::kGunSelect);
    const V3 dir = hv::unit(hv::point(aim));
    const V3 muzzle = hv::add(joint(ctx, row, (select & 1) != 0 ? 4 : 3), hv::scale(dir, 2.2f));
    spawn_laser_1009(ctx, 200.0f, -1.0f, row, aim, vec_words(muzzle, hv::load(aim.w)));
    set_pi(ctx, row, sp::kLaserCooldown, frames(ctx, 4));
    pvar_write_u8(ctx.table, row, sp::kGunSelect, static_cast<uint8_t>(select ^ 1));
}

}  // namespace

void zidedi_combat_ship_reset_view(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].scale = hv::word(template_scale(ctx));
    pvar_write_f32(t, row, sp::kCameraAngles, pvar_read_word(t, row, sp::kRoll));
    pvar_write_f32(t, row, sp::kCameraAngles + 4, pvar_read_word(t, row, sp::kPitch));
    // The inverse of what the flight step writes: there the factor is the tangent of half the view
    // angle, so a factor of 1 gives 2 x atan(1), or 90 degrees.
    const float h = host::atan2_f32(hv::load(ctx.game.hud_projection_factor), 1.0f);
    set_pf(ctx, row, sp::kViewSpeed, 0.0f);
    set_pi(ctx, row, sp::kAttacker, 0);
    set_pf(ctx, row, sp::kView, 2.0f * h);
    set_pf(ctx, row, sp::kStartView, 2.0f * h);
    pvar_write_vec4(t, row, sp::kRoll, t[row].rotation);
}

// Needs the home that set_up stored. It does not refresh the grid, so its callers do that
// afterwards.
void zidedi_combat_ship_go_home(ServicesContext& ctx, uint64_t row) {
    ctx.table[row].position = pvar_read_vec4(ctx.table, row, sp::kHome);
    ctx.table[row].rotation = pvar_read_vec4(ctx.table, row, sp::kHomeRotation);
}

// A flight of 1 turns the ship's own groups on and the level's classes off; 0 does the reverse.
void zidedi_combat_ship_world_switch(ServicesContext& ctx, uint64_t row, int32_t flight) {
    for (const uint64_t at : {sp::kArenaGroup, sp::kSecondGroup}) {
        const int32_t g = pi(ctx, row, at);
        // A group word of 0 or less names no group.
        if (g > 0) moby_group_set_active(ctx, g, flight, flight, flight);
    }
    const int32_t normal = 1 - flight;
    class_list_set_active(ctx, kCombatShipLevelClasses, normal, normal, -1);
    class_list_set_active(ctx, kCombatShipUpdateClasses, normal, -1, -1);
    MobyArray& t = ctx.table;
    // Stops at the first free row. Turrets go back to state 0 on both switches, while states of
    // 128 and above are left alone.
    for (uint64_t r = 0; r < t.size() && t[r].state != moby_state::kFree; ++r)
        if (t[r].state < 128 && t[r].class_id == kTurretClass) t[r].state = 0;
}

void zidedi_combat_ship_fly(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    t[row].flags = static_cast<uint16_t>(t[row].flags & ~uint16_t{0x100});
    const float s = speed_step(ctx, row, pf(ctx, row, sp::kSpeed));
    set_pf(ctx, row, sp::kSpeed, s);
    // The count was advanced by speed_step above, so steering starts a few frames after take-off.
    if (std::bit_cast<int16_t>(pvar_read_u16(t, row, sp::kSinceBoarding)) > frames(ctx, 5)) steer(ctx, row);
    // Runs after the steering and before the velocity is built, so near the edge it overrules the
    // stick on the same tick.
    arena_pull(ctx, row);
    const float sx = pf(ctx, row, sp::kTurnInput), sy = pf(ctx, row, sp::kClimbInput);
    V3 v = travel(s, pf(ctx, row, sp::kPitch), pf(ctx, row, sp::kYaw));
    const V3 u = hv::unit(v);
    pvar_write_vec4(t, row, sp::kTravel, vec_words(u, 0.0f));
    // A scene in progress holds the ship in place, while camera and aim go on being worked out.
    if (t[row].scene_state == 0) set_position(t[row], hv::add(position_of(t[row]), v));
    const float boost = s >= kCruise ? (s - kCruise) / kBoostSpan : 0.0f;
    set_pf(ctx, row, sp::kBoost, boost);
    camera(ctx, row, sx, sy, boost);
    // The view widens with speed, from 65 degrees at cruise to 85 at full boost.
    console_smooth(ctx, row, sp::kView, sp::kViewSpeed, 1.134464f + boost * 0.34906578f, 0.05f, 1.0f, 1.0f);
    const float fov = pf(ctx, row, sp::kView);
    ctx.game.hud_projection_factor = f(host::sin_f32(fov / 2.0f) / host::cos_f32(fov / 2.0f));
    const float roll = pf(ctx, row, sp::kRoll), pitch = pf(ctx, row, sp::kPitch), yaw = pf(ctx, row, sp::kYaw);
    // Leans the drawn ship by half the stick inputs on top of its flight angles; the stored
    // angles, and so the course, stay as they are.
    t[row].rotation.x = f(wrap(roll + sx * 0.5f));
    t[row].rotation.y = f(wrap(pitch + sy * -0.5f));
    t[row].rotation.z = f(wrap(yaw));
    contact(ctx, row, v);
    if (const std::optional<uint16_t> hud = unit_record_at(13, kCombatShipHudAddress))
        deferred_push(ctx.game.deferred, deferred_call_of(uint32_t{*hud} << 16 | deferred_kind::kFrameHook, row));
    fire_missile(ctx, row);
    // The aim starts from the camera's angles, not the ship's, moved by a seventh of the stick and
    // raised by 0.1, since a smaller pitch points higher.
    const float ya = wrap(pf(ctx, row, sp::kCameraAngles + 8) + sx / -7.0f);
    const float pa = wrap(pf(ctx, row, sp::kCameraAngles + 4) + sy / -7.0f - 0.1f);
    const V3 base{pf(ctx, row, sp::kAimBase), pf(ctx, row, sp::kAimBase + 4), pf(ctx, row, sp::kAimBase + 8)};
    const float cpa = host::cos_f32(pa);
    const V3 aim = hv::add(base, hv::scale(V3{cpa * host::cos_f32(ya), cpa * host::sin_f32(ya), -host::sin_f32(pa)},
                                           6.666667f));
    const Ps2Vec aim_words{f(aim[0]), f(aim[1]), f(aim[2]), pvar_read_word(t, row, sp::kAimBase + 12)};
    fire_laser(ctx, row, aim_words);
    HudPoint hud;
    // The reticle is the screen position of a point 23 ahead of the ship along the aim.
    world_to_hud_point(hud, ctx, hv::add(position_of(t[row]), hv::scale(hv::unit(aim), 23.0f)), 0);
    // When the point is not visible, the last reticle position stays.
    if (hud.visible != 0) {
        set_pi(ctx, row, sp::kReticleX, hud.x);
        set_pi(ctx, row, sp::kReticleY, hud.y);
    }
}

void zidedi_combat_ship_update(ServicesContext& ctx, uint64_t row) {
    // Skips the whole tick, so hits, cooldowns and the wreck timer wait as well.
    if (ctx.hero.state == 114) return;
    pvar_extend(ctx.table, row, sp::kBlock);
    // Cleared before take_hit, so the attacker word describes a hit of this tick alone.
    set_pi(ctx, row, sp::kAttacker, 0);
    if (pi(ctx, row, sp::kContactCooldown) > 0) set_pi(ctx, row, sp::kContactCooldown, pi(ctx, row, sp::kContactCooldown) - 1);
    take_hit(ctx, row);
    ControlledMoby& c = ctx.game.controlled;
    // Scales a hull of 256 to 200 on the display; the starting hull of 255 comes to just over 199.
    if (c.flag == 1 && c.row == row)
        c.hud_hull = saturating_cast<int32_t>(hull(ctx) * (1.0f / 256.0f) * 200.0f);
    // A step that changes the state takes effect on the next update, so one state's step runs a
    // tick.
    switch (ctx.table[row].state) {
    case ss::kSetUp:
        set_up(ctx, row);
        break;
    case ss::kParked:
        parked(ctx, row);
        break;
    case ss::kBoarding:
        boarding(ctx, row);
        break;
    case ss::kFlying:
        flying(ctx, row);
        break;
    case ss::kLanding:
        landing(ctx, row);
        break;
    // Lasts a single tick, which is enough to stop the ship's sounds once before the timer state
    // takes over.
    case ss::kWrecked:
        state_special_view(ctx);
        moby_stop_two_sounds(ctx, row);
        ctx.table[row].state = ss::kWreckTimer;
        break;
    case ss::kWreckTimer:
        wreck_timer(ctx, row);
        break;
    case ss::kMissionOver:
        mission_over(ctx, row);
        break;
    case ss::kRemoved:
        despawn_moby(ctx, row);
        // Returns at once, because the row must not be used after the despawn.
        return;
    default:
        break;
    }
    MobyRecord& m = ctx.table[row];
    if (m.state == ss::kRemoved) return;
    // Keeps each axis within 15 to 1008 in the other states too, parked included. A height of 3
    // becomes 15.
    for (Ps2Float* w : {&m.position.x, &m.position.y, &m.position.z}) {
        float v = hv::load(*w);
        if (v < 15.0f) v = 15.0f;
        if (v > 1008.0f) v = 1008.0f;
        *w = f(v);
    }
    // Reads the state again after the step, so a ship wrecked or landing on this tick no longer
    // poses the hero.
    if (m.state == ss::kFlying) {
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        s.posed = 1;
        s.pose_position = {m.position.x, m.position.y, m.position.z};
        s.pose_heading = {pvar_read_word(ctx.table, row, sp::kYaw), pvar_read_word(ctx.table, row, sp::kYaw)};
    }
}

}  // namespace qz::game
