/*
 * Moves a platform back and forth between the two ends of a path. Each tick path_platform_update
 * passes the wake and activation gates, then either waits at an end or lets pp_moving advance a
 * parameter from 0 (first point) to 1 (last point), which path_platform_point turns into a
 * position. path_platform_start begins a trip by setting a signed target speed. Progress is kept
 * in the row's pvars and scene_state, and the tick closes by storing how far the platform moved.
 */
#include "qz-game/src/moby_update/classes/path_platform.hpp"

#include <array>
#include <cmath>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"

namespace qz::game {

namespace {

namespace path_platform_pv = path_platform_pvar;
using host_words::f;
using host_words::h;

constexpr float kPathPlatformRamp = 0.016666668f;  // a sixtieth of the target per tick
constexpr float kPathPlatformAway = 2.0f;          // the hero must have been this far to call it by riding

int32_t pp_i32(const MobyArray& t, uint64_t slot, uint64_t offset) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, offset));
}
void pp_put_i32(MobyArray& t, uint64_t slot, uint64_t offset, int32_t v) {
    pvar_write_u32(t, slot, offset, wrapping_cast<uint32_t>(v));
}
float pp_f32(const MobyArray& t, uint64_t slot, uint64_t offset) { return h(pvar_read_word(t, slot, offset)); }
void pp_put(MobyArray& t, uint64_t slot, uint64_t offset, float v) { pvar_write_f32(t, slot, offset, f(v)); }
int16_t pp_pause(const MobyArray& t, uint64_t slot) {
    return wrapping_cast<int16_t>(pvar_read_u16(t, slot, path_platform_pv::kPause));
}
void pp_put_pause(MobyArray& t, uint64_t slot, int32_t v) {
    pvar_write_u16(t, slot, path_platform_pv::kPause, wrapping_cast<uint16_t>(v));
}
uint8_t pp_byte(const MobyArray& t, uint64_t slot, uint64_t offset) { return at(t[slot].pvars, offset); }

int32_t pp_frames(const ServicesContext& ctx, int32_t n) {
    return formats::ps2_scale_frames(ctx.game.frame_time_factor, n);
}

float pp_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y), dz = h(a.z) - h(b.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}
float pp_flat_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y);
    return host::sqrt_f32(dx * dx + dy * dy);
}

// The level cuboid test; a level without shapes holds none.
bool pp_hero_in(const ServicesContext& ctx, int32_t cuboid) {
    return ctx.game.shared_level_record != nullptr && hero_in_cuboid(ctx, cuboid);
}

void pp_hero_override(ServicesContext& ctx, uint32_t value) {
    HeroSnapshot& s = hero_snapshot_refresh(ctx);
    HeroOverride o;
    o.kind = flow_override::kState;
    o.byte_arg = 1;
    o.word_arg = value;
    hero_snapshot_add_override(s, o);
}

// The number alone proves nothing, since a voice may by now belong to another row; the owner must
// match as well.
bool pp_voice_plays(ServicesContext& ctx, uint64_t slot, int32_t voice) {
    const VoiceOwner v = sound_voice_query(ctx, voice);
    return v.found && v.owner == slot;
}

// Clears the stored voice even without a sound service, so repeated calls do no harm.
void pp_stop_sound(ServicesContext& ctx, uint64_t slot) {
    const int32_t voice = pp_i32(ctx.table, slot, path_platform_pv::kVoice);
    if (voice != -1 && ctx.sound != nullptr)
        ctx.sound->release_voice(wrapping_cast<uint32_t>(voice), wrapping_cast<uint32_t>(slot));
    pp_put_i32(ctx.table, slot, path_platform_pv::kVoice, -1);
}

}  // namespace

// Every segment takes an equal share of s whatever its length, so the platform moves faster where
// points lie further apart. With five points and s = 0.6, y is 2.4 and the result lies 40% of the
// way from point 2 to point 3. The list must not be empty; path_platform_update returns before
// that can happen.
Ps2Vec path_platform_point(const std::vector<Ps2Vec>& points, float s) {
    const int32_t m = narrow<int32_t>(points.size()) - 1;
    const float y = static_cast<float>(m) * s;
    int32_t k = saturating_cast<int32_t>(y);
    if (k < 0) k = 0;
    if (k > m) k = m;
    const Ps2Vec& a = at(points, static_cast<uint64_t>(k));
    // At the last point there is no next one to blend with.
    if (k == m) return a;
    const Ps2Vec& b = at(points, static_cast<uint64_t>(k) + 1);
    const float t = y - static_cast<float>(k);
    return {f(h(a.x) + (h(b.x) - h(a.x)) * t), f(h(a.y) + (h(b.y) - h(a.y)) * t), f(h(a.z) + (h(b.z) - h(a.z)) * t),
            b.w};
}

namespace {

// The moving platform's tick.
void pp_moving(ServicesContext& ctx, uint64_t slot, uint8_t mode, const PathPoints& points, const Ps2Vec& old) {
    MobyArray& t = ctx.table;
    const HeroRecord& hero = ctx.hero;
    const bool ridden = path_platform_ridden(hero, slot);
    const bool holds = pp_i32(t, slot, path_platform_pv::kNoHold) == 0;
    // Comes before the pause test, so a rider is held while the platform stands still mid-path
    // too.
    if (mode != 1 && holds && ridden) {
        HeroSnapshot& s = hero_snapshot_refresh(ctx);
        s.two_words = {4, 4};
    }
    // The target is kept, so after the pause the platform goes on in the same direction, speeding
    // up again from rest.
    if (pp_pause(t, slot) != 0) {
        pp_put(t, slot, path_platform_pv::kVelocity, 0.0f);
        pp_stop_sound(ctx, slot);
        return;
    }
    // About to come down on the hero: wait.
    const float reach = mode == 0 ? 2.83f : 2.0f;
    const float clearance = mode == 0 ? 0.9f : 1.0f;
    const float mz = h(t[slot].position.z), hz = h(hero.position.z);
    // Applies when the last move went down and the hero is below, close by and less than 4 units
    // away in height. The pause leaves kHeightChange untouched, so the test is repeated when it
    // runs out and the platform goes on waiting while the hero stays there.
    if (pp_f32(t, slot, path_platform_pv::kHeightChange) < 0.0f && pp_flat_distance(t[slot].position, hero.position) < reach &&
        std::fabs(hz - mz) < 4.0f && mz - hz > clearance) {
        pp_put_pause(t, slot, pp_frames(ctx, 30));
        pp_put(t, slot, path_platform_pv::kVelocity, 0.0f);
        pp_stop_sound(ctx, slot);
        return;
    }
    const int32_t voice = pp_i32(t, slot, path_platform_pv::kVoice);
    // The sound is started again when its voice has ended or passed to another row. Without a
    // sound service only the stored -1 can be tested.
    if (ctx.sound != nullptr ? !pp_voice_plays(ctx, slot, voice) : voice == -1)
        pp_put_i32(t, slot, path_platform_pv::kVoice, push_moby_event(ctx, 0, 4, slot));
    const float target = pp_f32(t, slot, path_platform_pv::kTarget);
    float v = kPathPlatformRamp * target + pp_f32(t, slot, path_platform_pv::kVelocity);
    // Magnitudes are compared because both values are negative on the way back. With a target of
    // 1/300 the speed grows by 1/18000 per tick and is full after 60 ticks.
    if (std::fabs(target) < std::fabs(v)) v = target;
    pp_put(t, slot, path_platform_pv::kVelocity, v);
    float s = pp_f32(t, slot, path_platform_pv::kParameter) + v;
    // True when s has left the range 0 to 1 on either side: 1.002 gives 0.502. Landing on exactly
    // 1 doesn't count, and the next step arrives.
    const bool arrived = std::fabs(s - 0.5f) > 0.5f;
    if (arrived) {
        if (mode == 1 && holds && ridden && hero.ground_hit_kind == 1) pp_hero_override(ctx, 0);
        t[slot].scene_state = target > 0.0f ? path_platform_end::kAtLast : path_platform_end::kAtFirst;
        // Set to the exact end, so the overshoot doesn't carry into the resting position.
        s = target > 0.0f ? 1.0f : 0.0f;
        if (mode == 1) push_moby_event(ctx, 2, 0, slot);
        pp_put(t, slot, path_platform_pv::kVelocity, 0.0f);
        // path_platform_update doesn't arm the platform for a new ride until this pause has run
        // out.
        pp_put_pause(t, slot, pp_frames(ctx, 15));
    }
    pp_put(t, slot, path_platform_pv::kParameter, s);
    const Ps2Vec p = path_platform_point(points, s);
    // In mode 2 the platform chases the path point and lags behind it, so it may not have reached
    // the end when the parameter has.
    if (mode == 2) {
        path_platform_damp(t, slot, p);
    } else {
        t[slot].position = p;
    }
    pp_put(t, slot, path_platform_pv::kHeightChange, h(t[slot].position.z) - h(old.z));
    if (arrived) pp_stop_sound(ctx, slot);
}

}  // namespace

// A hero on a ledge, or in state 28, counts by the ledge contact, otherwise by the ground contact.
// The kind must be non-zero, since a slot number alone doesn't show that there is a contact.
bool path_platform_ridden(const HeroRecord& hero, uint64_t slot) {
    if (hero.state_kind == hero_kind::kLedge || hero.state == 28)
        return hero.ledge_hit_kind != 0 && hero.ledge_hit_moby == slot;
    return hero.ground_hold == 0 && hero.ground_hit_kind != 0 && hero.ground_hit_moby == slot;
}

// The direction is 1 towards the last point and -1 towards the first. With `notify`, a hero riding
// the platform gets an override, unless kNoHold is set.
void path_platform_start(ServicesContext& ctx, uint64_t slot, float direction, bool notify) {
    MobyArray& t = ctx.table;
    if (notify && pp_i32(t, slot, path_platform_pv::kNoHold) == 0 && path_platform_ridden(ctx.hero, slot)) pp_hero_override(ctx, 114);
    if (direction > 0.0f) push_moby_event(ctx, 1, 0, slot);
    t[slot].scene_state = path_platform_end::kMoving;
    // Disarmed for the trip, so that a rider carried to the other end doesn't send the platform
    // straight back.
    pvar_write_u16(t, slot, path_platform_pv::kArmed, 0);
    const float ticks = h(ctx.game.frame_time_factor) * pp_f32(t, slot, path_platform_pv::kTravel) * 60.0f;
    // The share of the path covered per tick at full speed: a travel of 5 with a frame factor of 1
    // makes 300 ticks and a target of 1/300, negative for the way back.
    pp_put(t, slot, path_platform_pv::kTarget, direction / ticks);
}

// Each axis keeps its own velocity in the pvars between ticks, and ps2_damped_step updates it from
// the distance left. The sums run in the console's number format and are converted back on
// storing; the position's w isn't touched.
void path_platform_damp(MobyArray& table, uint64_t slot, const Ps2Vec& target) {
    MobyRecord& m = table[slot];
    const std::array<Ps2Float*, 3> lanes{&m.position.x, &m.position.y, &m.position.z};
    const std::array<Ps2Float, 3> goal{target.x, target.y, target.z};
    for (uint64_t i = 0; i < 3; ++i) {
        const uint64_t offset = path_platform_pv::kDampVelocity + 4 * i;
        const Ps2Float p = formats::ps2_flush_zero(*at(lanes, i));
        Ps2Float u = formats::ps2_flush_zero(pvar_read_word(table, slot, offset));
        const Ps2Float g = formats::ps2_flush_zero(at(goal, i));
        formats::ps2_damped_step(formats::ps2_sub(g, p), f(0.005f), f(0.2f), ps2::kZero, u);
        *at(lanes, i) = formats::ps2_to_ieee(formats::ps2_add(p, u));
        pvar_write_f32(table, slot, offset, formats::ps2_to_ieee(u));
    }
}

// Mode 1 ignores the wake cuboid and sends the hero overrides at departure and arrival; the other
// modes hold a rider through the snapshot instead, and mode 2 also smooths the motion with
// path_platform_damp.
void path_platform_update(ServicesContext& ctx, uint64_t slot, uint8_t mode) {
    MobyArray& t = ctx.table;
    if (t[slot].pvars.size() < path_platform_pv::kSize) return;
    const int32_t path = pp_i32(t, slot, path_platform_pv::kPath);
    if (path < 0 || static_cast<uint64_t>(path) >= ctx.game.path_table.size()) return;
    const PathPoints points = at(ctx.game.path_table, static_cast<uint64_t>(path));
    if (points.empty()) return;
    const Ps2Vec first = points.front(), last = points.back();
    const Ps2Vec hero = ctx.hero.position;

    // Dormant until the hero enters the wake cuboid.
    const int32_t wake = pp_i32(t, slot, path_platform_pv::kWake);
    if (mode != 1 && wake != -1) {
        if (!pp_hero_in(ctx, wake)) {
            t[slot].activation_distance = 255;
            t[slot].kept_in_grid = 0;
            t[slot].flags |= 0x41;
            return;
        }
        t[slot].flags &= static_cast<uint16_t>(~0x41u);
        const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(t[slot].class_id);
        // Dormancy cleared this field, so it is put back from the class's template, or left at 0
        // if there is none or its kind word is 2.
        t[slot].kept_in_grid = !tpl || tpl->kind_word == 2 ? 0 : tpl->kept_in_grid;
        // Waking happens once; with -1 stored the gate is skipped from now on.
        pp_put_i32(t, slot, path_platform_pv::kWake, -1);
    }

    // Inert until the hero enters the activation cuboid (or did so before on this level).
    const int32_t activation = pp_i32(t, slot, path_platform_pv::kActivation);
    if (activation != -1) {
        GameState& g = ctx.game;
        const int16_t id = t[slot].spawn_id;
        const std::pair<int32_t, int16_t> key{wrapping_cast<int32_t>(g.current_level), id};
        const auto pending = g.pending_respawn_ids.find(id);
        bool activates = false;
        if (pending != g.pending_respawn_ids.end() && pending->second != 0) {
            activates = true;
        } else {
            activates = pp_hero_in(ctx, activation) || g.destroyed_ids.contains(key);
        }
        if (activates) {
            // The set of destroyed ids serves here as a memory that the platform was activated, so
            // that it starts active when the level is entered again.
            g.destroyed_ids.insert(key);
            g.active_ids.insert(id);
            pp_put_i32(t, slot, path_platform_pv::kActivation, -1);
        }
    }
    // An inactive platform still runs the rest of the tick; only the departures below are barred.
    const bool active = pp_i32(t, slot, path_platform_pv::kActivation) == -1;

    // Counted down before the platform moves: a pause of 30 reads 29 on the next tick and reaches
    // 0 on the thirtieth, when motion resumes.
    pp_put_pause(t, slot, std::max<int32_t>(pp_pause(t, slot) - 1, 0));
    const Ps2Vec old = t[slot].position;

    if (t[slot].state == 0) {
        pvar_write_u32(t, slot, path_platform_pv::kWord40, 4);
        pvar_write_u16(t, slot, path_platform_pv::kShort62, 5);
        pvar_write_u32(t, slot, path_platform_pv::kWord32, 0);
        pvar_write_u16(t, slot, path_platform_pv::kShort36, 0);
        const uint8_t start = pp_byte(t, slot, path_platform_pv::kStartEnd);
        t[slot].scene_state = start;
        // A start byte of 0 places the platform at the last point with parameter 1, and any other
        // value at the first with 0. The same byte becomes scene_state, so the two must agree.
        const float s = start == 0 ? 1.0f : 0.0f;
        pp_put(t, slot, path_platform_pv::kParameter, s);
        t[slot].position = s == 1.0f ? last : first;
        pp_put_pause(t, slot, 0);
        pp_put(t, slot, path_platform_pv::kVelocity, 0.0f);
        pp_put(t, slot, path_platform_pv::kHeightChange, 0.0f);
        t[slot].state = 1;
        t[slot].activation_distance = 255;
        t[slot].spawn_mark = 255;  // drawn out to the view test's full reach
        pp_put_i32(t, slot, path_platform_pv::kVoice, -1);
    }

    const bool ridden = path_platform_ridden(ctx.hero, slot);
    const bool armed = pp_byte(t, slot, path_platform_pv::kArmed) != 0;
    const bool notify = mode == 1;
    switch (t[slot].scene_state) {
        case path_platform_end::kAtLast:
            // Leaves when an armed platform is ridden or when the hero is nearer the other end.
            // The comparison is strict, so at equal distances it stays.
            if (active && ((armed && ridden) || pp_distance(hero, first) < pp_distance(hero, last)))
                path_platform_start(ctx, slot, -1.0f, notify);
            break;
        case path_platform_end::kAtFirst:
            if (active && ((armed && ridden) || pp_distance(hero, first) > pp_distance(hero, last)))
                path_platform_start(ctx, slot, 1.0f, notify);
            break;
        case path_platform_end::kMoving: pp_moving(ctx, slot, mode, points, old); break;
        default: break;
    }
    // Lets the smoothed platform settle after arrival. At rest the parameter is exactly 0 or 1, so
    // 0.5 tells the ends apart.
    if (mode == 2 && t[slot].scene_state != path_platform_end::kMoving)
        path_platform_damp(t, slot, pp_f32(t, slot, path_platform_pv::kParameter) > 0.5f ? last : first);

    const Ps2Vec now = t[slot].position;
    const Ps2Vec& r = t[slot].rotation;
    // Stored after all movement, so the record holds the whole displacement of this tick.
    trigger_record_store(t[slot].pvars, path_platform_pv::kRide,
                         {f(h(now.x) - h(old.x)), f(h(now.y) - h(old.y)), f(h(now.z) - h(old.z)), now.w},
                         {r.x, r.y, r.z}, {r.x, r.y, r.z});

    // Riding can call the platform only after the hero has been off it and more than 2 units away,
    // measured flat, with no pause running.
    if (path_platform_ridden(ctx.hero, slot)) return;
    if (pp_flat_distance(now, ctx.hero.position) > kPathPlatformAway && pp_pause(t, slot) == 0)
        pvar_write_u8(t, slot, path_platform_pv::kArmed, 1);
}

}  // namespace qz::game
