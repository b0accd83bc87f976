// The ravazi train unit: the engine's states, its sounds, the fall watch that
// ends the hero's ride, the jump to the approach path and the look-at mobys.
#include <bit>
#include <memory>
#include <vector>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero_state/hero_states.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/pvar_link.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/train.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"
#include "qz-game/src/moby_update/services/switch_helpers.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

namespace tuf = ravazi_train_field;
namespace tus = ravazi_train_state;
namespace tuh = creature_host;
using TuVec = tuh::Vec4;

// Drives the engine through its states, kept in scene_state, and leaves the moving to
// ravazi_train_step, ravazi_train_hold and ravazi_train_place. Init prepares the block, two
// single-tick states put the train on the track and then at the station, and waiting lasts until
// the hero boards. Running ends in a jump to the approach path once the hero rides the engine,
// braking in a stop, and a restart leads back to the track state. Runner and engine share the lead
// gap and the cruise speed, which the jump and the braking change and later states restore.
constexpr uint8_t kTuTrooperWait = 16, kTuTrooperWake = 17, kTuTrooperParked = 14;
constexpr uint16_t kTuTrooperClass = 574;
constexpr uint8_t kTuFallOverride = 8;

float tu_f(const MobyArray& t, uint64_t m, uint64_t at) { return tuh::pvar_f32(t, m, at); }
void tu_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { tuh::set_pvar_f32(t, m, at, v); }
int32_t tu_i(const MobyArray& t, uint64_t m, uint64_t at) { return tuh::pvar_i32(t, m, at); }
void tu_seti(MobyArray& t, uint64_t m, uint64_t at, int32_t v) { pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v)); }
int32_t tu_frames(const ServicesContext& ctx, int32_t n) { return tuh::scaled_frames(ctx, n); }

// An unusable link becomes nullopt, so callers that test the result can index the table with it
// directly.
std::optional<uint64_t> tu_link(const MobyArray& t, uint64_t m, uint64_t at) {
    const MobyLinkWord l = moby_link_at(t, m, at);
    if (!l.valid) return std::nullopt;
    return static_cast<uint64_t>(l.value);
}

bool tu_path_valid(const ServicesContext& ctx, int32_t n) {
    return n >= 0 && static_cast<uint64_t>(n) < ctx.game.path_table.size();
}
// Point k of path n (a path past the table stops the program when it is
// asked for), the zero vector when the path has no such point.
Ps2Vec tu_point_or_zero(const ServicesContext& ctx, bool found, int32_t n, int64_t k) {
    if (!found) return {};
    const PathPoints& l = at(ctx.game.path_table, static_cast<uint64_t>(n));
    if (k < 0 || static_cast<uint64_t>(k) >= l.size()) return {};
    return l[static_cast<uint64_t>(k)];
}
// The path number must have been checked with tu_path_valid. The points are copied into the
// spline's own type on each call.
std::optional<SplineNearest> tu_nearest(const ServicesContext& ctx, int32_t n, const TuVec& p) {
    const PathPoints& l = at(ctx.game.path_table, static_cast<uint64_t>(n));
    std::vector<SplinePoint> pts;
    pts.reserve(l.size());
    for (const Ps2Vec& q : l) pts.push_back({tuh::f(q.x), tuh::f(q.y), tuh::f(q.z), tuh::f(q.w)});
    return spline_nearest(pts, pts.size(), false, 1000.0f, 5.0f, 0.0f, SplineVec{p[0], p[1], p[2]});
}
float tu_heading_of(const Ps2Vec& a, const Ps2Vec& b) {
    return creature_angle_to(tuh::f(a.x), tuh::f(a.y), tuh::f(b.x), tuh::f(b.y));
}

bool tu_hero_in(ServicesContext& ctx, int32_t cuboid) {
    const TuVec h = tuh::vec(ctx.hero.position);
    return point_in_level_cuboid(ctx, cuboid, {h[0], h[1], h[2]});
}

// Whether the hero rides moby m: held on while hanging (or in state 28),
// else standing on it after landing.
bool tu_hero_rides(const HeroRecord& h, uint64_t m) {
    // On a ledge the ledge contact decides, whatever the ground fields say; otherwise the hero
    // must be on the ground (ground_hold 0) and on this very moby, so standing on a car does not
    // count as riding the engine.
    if (h.state_kind == hero_kind::kLedge || h.state == 28) return h.ledge_hit_kind != 0 && h.ledge_hit_moby == m;
    return h.ground_hold == 0 && h.ground_hit_kind == 1 && h.ground_hit_moby == m;
}

void tu_music(ServicesContext& ctx, uint32_t cue, uint32_t argument) {
    if (ctx.sound != nullptr) ctx.sound->set_value(cue, argument);
}

void tu_aim_at_hero(ServicesContext& ctx, std::optional<uint64_t> look) {
    if (look) moby_aim_from_view(ctx, *look, ctx.hero.position);
}

// ---- Sounds -----------------------------------------------------------------------------

void tu_stop_loop(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t h = tu_i(t, m, tuf::kVoice);
    if (h >= 0 && ctx.sound != nullptr) {
        const uint32_t v = static_cast<uint32_t>(h), owner = narrow<uint32_t>(m);
        const VoiceOwner q = sound_voice_query(ctx, h);
        // The stored handle may by now stand for another owner's voice, so it is released only
        // when both checks name this moby.
        if (q.found && q.owner == owner && ctx.sound->voice_owned(v, owner)) ctx.sound->release_voice(v, owner);
    }
    // Forgets the handle even when nothing was released, so that tu_sounds starts a new loop if it
    // runs again.
    tu_seti(t, m, tuf::kVoice, -1);
}

void tu_sounds(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t h = tu_i(t, m, tuf::kVoice);
    // Without a sound service there is no voice to ask about, so any handle but -1 counts as
    // playing and the event is not pushed again every tick.
    const bool playing = ctx.sound != nullptr
                             ? h >= 0 && ctx.sound->voice_owned(static_cast<uint32_t>(h), narrow<uint32_t>(m))
                             : h != -1;
    if (!playing) tu_seti(t, m, tuf::kVoice, push_moby_event(ctx, 1, 4, m));
    const int32_t c = tu_i(t, m, tuf::kHorn);
    // Counts down to 1 and sounds on the tick after: a horn word of 30 sounds on the 30th call.
    // Values of 1 or less sound at once.
    if (c >= 2) {
        tu_seti(t, m, tuf::kHorn, c - 1);
        return;
    }
    tu_seti(t, m, tuf::kHorn, 0);
    push_moby_event(ctx, 0, 0, m);
    const int32_t lo = tu_frames(ctx, 900), hi = tu_frames(ctx, 400);
    tu_seti(t, m, tuf::kHorn, ps2_rand_range(ctx.seed, lo, hi));
}

// ---- The states ---------------------------------------------------------------------------

void tu_init(ServicesContext& ctx, uint64_t m, uint64_t l) {
    // Init has to run once per engine: the cruise speed is converted in place, and a second pass
    // would divide it by 60 again.
    MobyArray& t = ctx.table;
    ravazi_train_car_header(t, m);
    const TuVec p = tuh::vec(t[m].position);
    const HostVec4 j = moby_joint_world(ctx, m, 0);
    const float dx = j[0] - p[0], dy = j[1] - p[1];
    // The horizontal distance to joint 0, which ravazi_train_place uses to find where the first
    // car hangs.
    tu_setf(t, m, tuf::kReach, host::sqrt_f32(dx * dx + dy * dy));
    tu_setf(t, m, tuf::kLeadGap, 20.0f);
    // The block holds units a second at first and units a tick from here on: a cruise of 30
    // becomes 0.5.
    const float s = tu_f(t, m, tuf::kCruise) * 0.016666668f;
    tu_setf(t, m, tuf::kSpeed, s);
    tu_setf(t, m, tuf::kCruise, s);
    const int32_t approach = tu_i(t, m, tuf::kApproach);
    if (tu_path_valid(ctx, approach)) {
        tu_seti(t, m, tuf::kMarker, -1);
        const PathPoints& l2 = ctx.game.path_table[static_cast<uint64_t>(approach)];
        for (uint64_t k = 0; k < l2.size(); ++k) {
            // The first point with w exactly 1 marks where braking starts; -1 stays when the path
            // has none, and the jump to the approach is then not made.
            if (tuh::f(at(l2, k).w) == 1.0f) {
                tu_seti(t, m, tuf::kMarker, narrow<int32_t>(k));
                break;
            }
        }
    }
    t[m].scene_state = tus::kToTrack;
    pvar_write_u32(t, m, 156, 3);
    // The runner is moved by flyer_group_update calls from the train, so its own update is
    // switched off.
    t[l].flags |= moby_flag::kNoUpdate | moby_flag::kNoRefresh;
}

void tu_depart(ServicesContext& ctx, uint64_t m, uint32_t& running) {
    MobyArray& t = ctx.table;
    t[m].scene_state = tus::kRunning;
    running = 1;
    tu_music(ctx, 4, 7);
    interact_set_value(ctx, m, 1);
    if (const std::optional<uint64_t> look = tu_link(t, m, tuf::kDepartLook)) {
        t[*look].scene_state = 1;
        moby_aim_from_view(ctx, *look, ctx.hero.position);
        // The block is measured before word 44 is written; a shorter block keeps the look-at's
        // state change but gets no frame count.
        if (t[*look].pvars.size() >= 48) pvar_write_u32(t, *look, 44, wrapping_cast<uint32_t>(tu_frames(ctx, 860)));
    }
    tu_seti(t, m, tuf::kHorn, tu_frames(ctx, 30));
    // No loop is held yet; -1 makes tu_sounds start one on the first running tick.
    tu_seti(t, m, tuf::kVoice, -1);
}

void tu_waiting(ServicesContext& ctx, uint64_t m, uint32_t& running) {
    // The hold comes first, so the records are written on the departure tick too; the train moves
    // from the next tick on.
    ravazi_train_hold(ctx, m);
    const uint32_t kind = ctx.hero.state_kind;
    // A train without a usable departure look-at does not leave, wherever the hero stands, and
    // only four of the hero's state kinds count as boarding.
    if (!tu_hero_in(ctx, tu_i(ctx.table, m, tuf::kDepartCuboid)) || !moby_link_at(ctx.table, m, tuf::kDepartLook).valid ||
        !(kind == 0 || kind == 1 || kind == 9 || kind == 12))
        return;
    tu_depart(ctx, m, running);
}

// The arrival look-at's cuboid set behind the approach's first point.
void tu_place_arrival_cuboid(ServicesContext& ctx, uint64_t look, const Ps2Vec& p0, float a, float gap) {
    GameState& g = ctx.game;
    const int32_t v = tu_i(ctx.table, look, 40);
    // The record and its shapes are copied, changed and swapped in, so that holders of the old
    // pointers go on seeing the old cuboid.
    std::shared_ptr<SharedLevelRecord> copy = shared_level_record_clone(*g.shared_level_record);
    auto shapes = std::make_shared<formats::LevelShapes>(*copy->shapes);
    if (v >= 0 && static_cast<uint64_t>(v) < shapes->cuboids.size()) {
        formats::LevelShape& box = shapes->cuboids[static_cast<uint64_t>(v)];
        const float old_w = formats::shape_float(box, 60);
        const TuVec p = tuh::vec(p0);
        // The centre goes gap + 4 behind the approach's first point. The engine is placed the gap
        // behind that point, so with a gap of 20 the cuboid lies 24 back, 4 behind the engine's
        // origin.
        const std::array<float, 8> words{p[0] - (gap + 4.0f) * host::cos_f32(a), p[1] - (gap + 4.0f) * host::sin_f32(a),
                                         p[2] + 2.7f, p[3] + old_w, 0.0f, 0.0f, a, 0.0f};
        for (size_t k = 0; k < words.size(); ++k) {
            // The first four words are the centre at 48 to 63, the other four the rotation at 112
            // to 127, each written low byte first.
            const uint64_t offset = k < 4 ? 48 + 4 * k : 112 + 4 * (k - 4);
            const uint32_t bits = std::bit_cast<uint32_t>(words[k]);
            for (size_t b = 0; b < 4; ++b) at(box.bytes, offset + b) = static_cast<uint8_t>(bits >> (8 * b));
        }
    }
    copy->shapes = std::move(shapes);
    g.shared_level_record = std::move(copy);
}

void tu_to_approach(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t approach = tu_i(t, m, tuf::kApproach);
    if (approach == -1 || tu_i(t, m, tuf::kArrivalLook) == -1) return;
    // The jump waits until the departure look-at is back in state 0. As tu_running calls this on
    // every tick the hero rides the engine, the wait is simply tried again.
    if (const std::optional<uint64_t> d = tu_link(t, m, tuf::kDepartLook); d && t[*d].scene_state != 0) return;
    for (uint64_t k = 0; k < 8; ++k) {
        const std::optional<uint64_t> r = tu_link(t, m, tuf::kTroopers + 4 * k);
        if (!r) continue;
        const MobyRecord& tr = t[*r];
        // One call changes one trooper at most: removed ones and class-574 ones already in state
        // 14 are passed over, the next is put in state 14 and the loop ends.
        if (moby_state::is_removed(tr.state)) continue;
        if (tr.class_id == kTuTrooperClass && tr.state == kTuTrooperParked) continue;
        t[*r].state = kTuTrooperParked;
        break;
    }
    // Without a marked point there is nowhere to start braking, so the train stays on its track.
    if (tu_i(t, m, tuf::kMarker) == -1) return;
    const bool valid = tu_path_valid(ctx, approach);
    const Ps2Vec p0 = tu_point_or_zero(ctx, valid, approach, 0), p1 = tu_point_or_zero(ctx, valid, approach, 1);
    const float a = tu_heading_of(p0, p1);
    if (const std::optional<uint64_t> look = tu_link(t, m, tuf::kArrivalLook)) {
        t[*look].scene_state = 1;
        moby_aim_from_view(ctx, *look, p0);
        if (t[*look].pvars.size() >= 48) {
            // Uses the lead gap that ravazi_train_place applies below, which keeps cuboid and
            // engine in step.
            tu_place_arrival_cuboid(ctx, *look, p0, a, tu_f(t, m, tuf::kLeadGap));
            pvar_write_u32(t, *look, 44, wrapping_cast<uint32_t>(tu_frames(ctx, 10000)));
        }
    }
    // Comes before the runner's new path and point are set, because it puts the runner itself at
    // the path's first point.
    ravazi_train_place(ctx, m, a, p0);
    if (const std::optional<uint64_t> l = tu_link(t, m, tuf::kRunner)) {
        tu_seti(t, *l, tuf::kRunnerPath, approach);
        tu_seti(t, *l, tuf::kRunnerPoint, 1);
        tu_setf(t, *l, tuf::kRunnerProgress, 1.0f);
        const float cruise = tu_f(t, m, tuf::kCruise);
        // Doubled for the approach, which makes the braking twice as strong; tu_braking halves it
        // again once the train stands.
        tu_setf(t, m, tuf::kCruise, cruise + cruise);
        tu_setf(t, *l, tuf::kRunnerSpeed, cruise + cruise);
        // Gives the runner one update on the new path at once, without waiting for the next train
        // step.
        flyer_group_update(ctx, *l);
    }
    t[m].scene_state = tus::kBraking;
    tu_music(ctx, 0, 8);
}

// False when the fall watch ended the ride (the update ends).
bool tu_fall_watch(ServicesContext& ctx, uint64_t m, uint64_t l) {
    MobyArray& t = ctx.table;
    const HeroRecord& h = ctx.hero;
    // Ground or ledge under the hero starts the count again, so only an unbroken time in the air
    // adds up.
    if (h.ground_hold == 0 || h.state_kind == hero_kind::kLedge) {
        tu_seti(t, m, tuf::kFallTicks, 0);
        return true;
    }
    const int32_t n = tu_i(t, l, tuf::kRunnerPath);
    const int32_t ticks = strict_add(tu_i(t, m, tuf::kFallTicks), 1);
    tu_seti(t, m, tuf::kFallTicks, ticks);
    if (!tu_path_valid(ctx, n)) return true;
    const TuVec hp = tuh::vec(h.position);
    const std::optional<SplineNearest> near = tu_nearest(ctx, n, hp);
    // A fall needs more than 60 scaled frames in the air and the nearest track point over 10 units
    // above the hero: with the track at z = 50 he must be below 40. A plain jump on the train
    // meets neither.
    if (!near || ticks <= tu_frames(ctx, 60) || !(near->point.z - 10.0f > hp[2])) return true;
    // The loop is stopped here because the caller returns at once on false and the sounds are not
    // looked at again this tick.
    tu_stop_loop(ctx, m);
    level_request_3(ctx, wrapping_cast<uint32_t>(tu_frames(ctx, 16)));
    HeroOverride o;
    o.kind = kTuFallOverride;
    hero_snapshot_add_override(hero_snapshot_refresh(ctx), o);
    return false;
}

void tu_running(ServicesContext& ctx, uint64_t m, uint64_t l, uint32_t& running) {
    MobyArray& t = ctx.table;
    const float cruise = tu_f(t, m, tuf::kCruise);
    // Full speed takes about five seconds from rest: at a cruise of 0.5 a tick each tick adds
    // about 0.00167, so some 300 ticks, after which the cruise speed is the cap.
    const float g = cruise / 5.0f * 0.016666668f + tu_f(t, m, tuf::kSpeed);
    tu_setf(t, m, tuf::kSpeed, cruise < g ? cruise : g);
    running = 1;
    ravazi_train_step(ctx, m);
    // The step removes an engine that has no cars, and bit 0x80 of the state shows it; going on
    // would start sounds for a removed moby.
    if ((t[m].state & 0x80u) != 0) return;
    tu_sounds(ctx, m);
    if (!tu_fall_watch(ctx, m, l)) return;
    if (const std::optional<uint64_t> d = tu_link(t, m, tuf::kDepartLook); d && t[*d].scene_state != 0)
        moby_aim_from_view(ctx, *d, ctx.hero.position);
    const HeroRecord& h = ctx.hero;
    // Here any train moby under the hero counts, cars included, whereas the jump below asks for
    // the engine itself.
    if (h.ground_hit_kind == 1 && h.ground_hit_moby < t.size()) {
        const uint16_t c = t[h.ground_hit_moby].class_id;
        if (c == kRavaziTrainClass || c == kRavaziTrainCarClass) interact_set_value(ctx, h.ground_hit_moby, 3);
    }
    // Comes last, since the jump changes the state, the path and the position that the steps above
    // work with.
    if (tu_hero_rides(h, m)) tu_to_approach(ctx, m);
}

void tu_braking(ServicesContext& ctx, uint64_t m, uint64_t l, uint32_t& running) {
    MobyArray& t = ctx.table;
    ravazi_train_step(ctx, m);
    if ((t[m].state & 0x80u) != 0) return;
    running = 1;
    tu_sounds(ctx, m);
    // The runner's point index has reached the marked one; until then the train keeps the speed it
    // came with.
    if (tu_i(t, m, tuf::kMarker) <= tu_i(t, l, tuf::kRunnerPoint)) {
        // With no gap allowed the runner's speed works out as 0, so it stands still while the
        // engine closes in and slows down.
        tu_setf(t, m, tuf::kLeadGap, 0.0f);
        const float cruise = tu_f(t, m, tuf::kCruise);
        // The cruise is the doubled one here: 1.0 takes off about 0.00877 a tick, so a train that
        // came at 0.5 stands after about 57 ticks.
        const float v = tu_f(t, m, tuf::kSpeed) + cruise / -1.9f * 0.016666668f;
        tu_setf(t, m, tuf::kSpeed, v > 0.0f ? v : 0.0f);
        if (tu_f(t, m, tuf::kSpeed) == 0.0f) {
            if (const std::optional<uint64_t> a = tu_link(t, m, tuf::kArrivalLook)) t[*a].scene_state = 0;
            t[m].scene_state = tus::kStopped;
            // Undoes the doubling of the jump, so that the next run has its usual cruise speed.
            tu_setf(t, m, tuf::kCruise, cruise * 0.5f);
            tu_stop_loop(ctx, m);
        }
    }
    tu_aim_at_hero(ctx, tu_link(t, m, tuf::kArrivalLook));
}

void tu_stopped(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    // Until the hero enters the restart cuboid the train is held, which keeps its motion records
    // at zero travel.
    if (!tu_hero_in(ctx, tu_i(t, m, tuf::kRestartCuboid))) {
        ravazi_train_hold(ctx, m);
        return;
    }
    for (uint64_t k = 0; k < 8; ++k) {
        const std::optional<uint64_t> r = tu_link(t, m, tuf::kTroopers + 4 * k);
        // Only a class-574 trooper in state 16 is woken, so one in any other state, such as 14, is
        // left as it is.
        if (r && t[*r].state == kTuTrooperWait && t[*r].class_id == kTuTrooperClass) t[*r].state = kTuTrooperWake;
    }
    tu_setf(t, m, tuf::kSpeed, tu_f(t, m, tuf::kCruise));
    // Braking set the gap to 0; without this the runner could not draw ahead on the next run.
    tu_setf(t, m, tuf::kLeadGap, 20.0f);
    t[m].scene_state = tus::kToTrack;
}

}  // namespace

MobyLinkWord moby_link_at(const MobyArray& t, uint64_t m, uint64_t offset) {
    const PvarMobyLink l = pvar_moby_link(t, m, offset);
    return {l.valid, l.index};
}

void moby_aim_from_view(ServicesContext& ctx, uint64_t n, const Ps2Vec& point) {
    MobyArray& t = ctx.table;
    // The words at 20 and 24 need the block to reach that far; a shorter one is left untouched.
    if (t[n].pvars.size() < 48) return;
    const TuVec v = tuh::vec(ctx.view_position), p = tuh::vec(point);
    const float dx = p[0] - v[0], dy = p[1] - v[1];
    tu_setf(t, n, 24, creature_angle_of(dx, dy));
    tu_setf(t, n, 20, -creature_angle_of(host::sqrt_f32(dx * dx + dy * dy), p[2] - v[2]));
}

void ravazi_train_update_with(ServicesContext& ctx, uint64_t m, uint32_t& running) {
    MobyArray& t = ctx.table;
    // Tested before any field is read, since the offsets used below lie within these 272 bytes.
    if (t[m].pvars.size() < tuf::kEngineBlock) return;
    pvar_write_u32(t, m, tuf::kBoundsCopy, t[m].change_counter);
    const int32_t track = tu_i(t, m, tuf::kTrack);
    // A class-822 moby without a track is a car or a lone body: it gets its header and none of the
    // states.
    if (track == -1) {
        ravazi_train_car_header(t, m);
        return;
    }
    const std::optional<uint64_t> runner = tu_link(t, m, tuf::kRunner);
    if (!runner) {
        despawn_moby(ctx, m);
        return;
    }
    const uint64_t l = *runner;
    if (t[l].pvars.size() < tuf::kRunnerBlock) return;
    // Cleared on every engine tick and set again by the states that move, so it falls back to 0 by
    // itself after a stop. It stays below the tests above, so that a car's update doesn't clear
    // what the engine has set.
    running = 0;
    switch (t[m].scene_state) {
        case tus::kInit: tu_init(ctx, m, l); break;
        case tus::kToTrack:
            // A single tick at the track's first point with heading 0, in which the runner is
            // given the track path and updated on it, before the next tick moves the train to its
            // station.
            ravazi_train_place(ctx, m, 0.0f, tu_point_or_zero(ctx, tu_path_valid(ctx, track), track, 0));
            tu_seti(t, l, tuf::kRunnerPath, track);
            tu_setf(t, l, tuf::kRunnerSpeed, tu_f(t, m, tuf::kCruise));
            flyer_group_update(ctx, l);
            t[m].scene_state = tus::kToStation;
            break;
        case tus::kToStation: {
            const int32_t station = tu_i(t, m, tuf::kStation);
            const bool valid = tu_path_valid(ctx, station);
            const Ps2Vec p0 = tu_point_or_zero(ctx, valid, station, 0), p1 = tu_point_or_zero(ctx, valid, station, 1);
            ravazi_train_place(ctx, m, tu_heading_of(p0, p1), p0);
            t[m].scene_state = tus::kWaiting;
            // The runner stands at the station but already has the track path and point 1 as its
            // target, ready for the departure.
            tu_seti(t, l, tuf::kRunnerPath, track);
            tu_seti(t, l, tuf::kRunnerPoint, 1);
            // Starts the next run from rest, whatever speed tu_init or tu_stopped left.
            tu_setf(t, m, tuf::kSpeed, 0.0f);
            break;
        }
        case tus::kWaiting: tu_waiting(ctx, m, running); break;
        case tus::kRunning: tu_running(ctx, m, l, running); break;
        case tus::kBraking: tu_braking(ctx, m, l, running); break;
        case tus::kStopped: tu_stopped(ctx, m); break;
        default: break;
    }
}

void ravazi_train_update(ServicesContext& ctx, uint64_t m) { ravazi_train_update_with(ctx, m, ctx.game.train_running); }

}  // namespace qz::game
