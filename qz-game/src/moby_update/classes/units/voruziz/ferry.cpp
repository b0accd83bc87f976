// The level-14 ferry "U504 712" (see ferry.hpp).
#include "qz-game/src/moby_update/classes/units/voruziz/ferry.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>
#include <utility>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/units/voruziz/words.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/groups.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/path/path_sample.hpp"

namespace qz::game {

namespace {

namespace fpv = voruziz_ferry_pvar;
namespace fst = voruziz_ferry_state;
using host_words::f;
using host_words::h;

constexpr int32_t kStationCount = 5;
// Indexed by the route code, which doubles as the station being left: route 0 ends at station 1,
// routes 1 and 3 at station 0, route 2 at station 3.
constexpr std::array<int16_t, 4> kArrivalOf = {1, 0, 3, 0};
constexpr float kDockReach = 1.0f;
constexpr float kCentreReach = 1.2f;
// Phase change per tick, used as both acceleration and braking when blending between a station
// pose and the route.
constexpr float kBlendRate = 0.00027777781f;      // 1 / 3600
// At this speed the phase would cross 0 to 1 in 120 ticks. Arriving uses half of it, so docking is
// the slower manoeuvre.
constexpr float kDepartTop = 0.008333334f;        // 1 / 120
constexpr float kArriveTop = 0.0041666669f;       // 1 / 240
// World distances rather than phase fractions. voruziz_ferry_route_setup divides them by the
// route's length before they are stored as phase rates. The top speed equals 120 ticks' worth of
// acceleration.
constexpr float kRouteAcceleration = 0.0006944445f;  // 1 / 1440
constexpr float kRouteTop = 0.083333336f;         // 1 / 12
// Radians per tick for three separate sine phases, giving cycles of about 180, 223 and 408 ticks.
// Their unequal lengths keep height, roll and pitch from moving in step.
constexpr float kBobHeightStep = 0.034906588f, kBobRollStep = 0.028216157f, kBobPitchStep = 0.015417076f;
// 0.25 units of height and 5 degrees of sway. Base tilt and sway together are held within 10
// degrees.
constexpr float kBobHeight = 0.25f, kBobAngle = 0.08726646f, kTiltLimit = 0.17453292f;
constexpr float kCameraDistance = 7.0f, kDepartBlend = 0.002f, kRouteBlend = 0.003f;
constexpr uint32_t kOutlinePoints = 7;
// Deck corners as offsets along the ferry's first and second matrix axes. The last point repeats
// the first to close the loop, so an outline of six distinct corners takes seven path points.
constexpr std::array<std::array<float, 2>, kOutlinePoints> kOutline = {{
    {1.3f, 1.3f}, {1.3f, -1.3f}, {0.0f, -1.65f}, {-1.3f, -1.3f}, {-1.3f, 1.3f}, {0.0f, 1.65f}, {1.3f, 1.3f},
}};
using voruziz_words::kEngineLoop;
using voruziz_words::kEngineSound;
constexpr uint16_t kHidden = 0x0001;
// Marks both "no voice" and "no station". As a station it matches none of the route codes, and
// voruziz_ferry_station clamps it to station 0.
constexpr int16_t kNone = -1;

using voruziz_words::i32_at;
using voruziz_words::i16_at;
using voruziz_words::put_i16;
using voruziz_words::f32_at;
using voruziz_words::put_f32;

Ps2Vec vec_of(const PathLanes& l) { return {f(l[0]), f(l[1]), f(l[2]), f(l[3])}; }

// The route's points; empty for an invalid index.
std::span<const Ps2Vec> route_points(const MobyArray& t, const GameState& g, uint64_t row) {
    const int32_t index = i32_at(t, row, fpv::kRoute);
    if (index < 0 || static_cast<uint64_t>(index) >= g.path_table.size()) return {};
    return at(g.path_table, static_cast<uint64_t>(index));
}

// The route's pose at t; zeros for an invalid route.
FerryTransform route_at(const MobyArray& t, const GameState& g, uint64_t row, float at_t) {
    const std::span<const Ps2Vec> p = route_points(t, g, row);
    if (p.empty()) return {};
    const PathSample s = path_sample(p, p.size(), false, at_t, true);
    return {vec_of(s.position), vec_of(s.orientation)};
}

float route_count(const MobyArray& t, const GameState& g, uint64_t row) {
    return static_cast<float>(route_points(t, g, row).size());
}

FerryTransform base_of(const MobyArray& t, uint64_t row) {
    return {pvar_read_vec4(t, row, fpv::kBasePosition), pvar_read_vec4(t, row, fpv::kBaseRotation)};
}

// The phase's braked approach to 1 (stored); the new phase.
float seek(MobyArray& t, uint64_t row, float acceleration, float braking, float top) {
    // Departing, travelling, arriving and turning share this one phase and speed pair, so whoever
    // starts a new stage must have reset both to 0 first.
    float value = f32_at(t, row, fpv::kPhase), speed = f32_at(t, row, fpv::kPhaseSpeed);
    seek_with_braking(1.0f, acceleration, braking, top, value, speed);
    put_f32(t, row, fpv::kPhase, value);
    put_f32(t, row, fpv::kPhaseSpeed, speed);
    return value;
}

// At 1 the phase and its speed start again from 0 and the state moves on.
void finish_at_one(MobyArray& t, uint64_t row, float phase, uint8_t next) {
    // Below 1 nothing changes, so callers can run this each tick after moving the base. Clearing
    // the speed as well makes the next stage accelerate from rest.
    if (!(phase >= 1.0f)) return;
    put_f32(t, row, fpv::kPhaseSpeed, 0.0f);
    put_f32(t, row, fpv::kPhase, 0.0f);
    t[row].state = next;
}

bool hero_on_board(const ServicesContext& ctx, uint64_t row) {
    const HeroRecord& hero = ctx.hero;
    // All three tests are needed: the ground contact must exist, belong to this row, and be
    // current. A hero jumping above the deck therefore counts as off board until landing.
    return (hero.ground_hit_kind & 0xFFu) != 0 && hero.ground_hit_moby == row && hero.airborne_frames == 0;
}

bool confirm_pressed(const ServicesContext& ctx) { return (ctx.hero.input.pad.pressed & 0x10u) != 0; }

// The station word is left alone, so voruziz_ferry_find_docked can still find the hidden ferry by
// station when the travelling one arrives.
void withdraw(MobyRecord& m) {
    m.kept_in_grid = 0;
    m.state = fst::kWithdrawn;
    m.flags = static_cast<uint16_t>(m.flags | kHidden);
    m.always_active = 0;
}

void withdraw_waiting(ServicesContext& ctx, uint64_t row) {
    // Relies on the arrival word being current, so voruziz_ferry_route_setup has to run before
    // this. Finding no ferry at the far station is normal and does nothing.
    const auto [found, other] = voruziz_ferry_find_docked(ctx, row, voruziz_ferry_arrival(ctx.table, row));
    if (found) withdraw(ctx.table[other]);
}

// Shown again: in the grid as its class places it, no longer hidden.
void show(const ServicesContext& ctx, MobyRecord& m) {
    const std::optional<MobySpawnTemplate> spawn = ctx.classes.class_spawn_template(m.class_id);
    m.kept_in_grid = spawn ? spawn->kept_in_grid : 0;
    m.flags = static_cast<uint16_t>(m.flags & ~kHidden);
    m.always_active = 1;
}

void docked(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    if (hero_on_board(ctx, row) && voruziz_ferry_hero_centred(t, ctx.hero, row)) {
        // Runs again each tick the hero stands centred, so route, arrival and speeds already match
        // the current station when the button is pressed.
        voruziz_ferry_route_setup(t, ctx.game, row);
        voruziz_ferry_prompt(t, ctx.game, row);
        // The press counts only while this ferry's prompt owns the message box, so a press made
        // under another owner's message doesn't start a trip.
        if (confirm_pressed(ctx) && ctx.game.message_box_owner == uint32_t{kVoruzizFerryMessageOwner}) {
            t[row].state = fst::kDeparting;
            withdraw_waiting(ctx, row);
            put_i16(t, row, fpv::kDeparted, kNone);
        }
    }
    if (hero_on_board(ctx, row)) return;
    // A copy is taken because voruziz_ferry_call_zone overwrites the station word. All three tests
    // below then judge the station the ferry had at the start, and a later matching zone overrides
    // an earlier one.
    const int16_t s = i16_at(t, row, fpv::kStation);
    // The last argument is a route code. Called to station 0 from station 2 the ferry takes route
    // 3, otherwise route 1; kArrivalOf ends both at station 0.
    if (s != 0) voruziz_ferry_call_zone(ctx, row, fpv::kCallZones, 0, s == 2 ? 3 : 1);
    if (s != 1) voruziz_ferry_call_zone(ctx, row, fpv::kCallZones + 4, 1, 0);
    if (s <= 1) voruziz_ferry_call_zone(ctx, row, fpv::kCallZones + 8, 2, 2);
}

void departing(ServicesContext& ctx, uint64_t row, FerryCameraRequests& camera) {
    MobyArray& t = ctx.table;
    if (hero_on_board(ctx, row)) camera.scene_request_10(ctx, f(kCameraDistance), f(kDepartBlend), 0);
    const float phase = seek(t, row, kBlendRate, kBlendRate, kDepartTop);
    // Blends from the station's pose to the route's first point, so the ferry joins the path
    // without a jump when the next state takes over.
    voruziz_ferry_blend(t, row, voruziz_ferry_station(t, ctx.game, row, i16_at(t, row, fpv::kStation)),
                        route_at(t, ctx.game, row, 0.0f), phase);
    finish_at_one(t, row, phase, fst::kOnRoute);
}

void on_route(ServicesContext& ctx, uint64_t row, FerryCameraRequests& camera) {
    MobyArray& t = ctx.table;
    if (hero_on_board(ctx, row)) camera.scene_request_10(ctx, f(kCameraDistance), f(kRouteBlend), 0);
    const float a = f32_at(t, row, fpv::kAcceleration);
    const float phase = seek(t, row, a, a, f32_at(t, row, fpv::kTopSpeed));
    // Path parameters count points, so phase 0..1 is stretched to 0..count-1. With 11 points,
    // phase 0.5 samples parameter 5, the middle point.
    voruziz_ferry_set_base(t, row, route_at(t, ctx.game, row, phase * (route_count(t, ctx.game, row) - 1.0f)));
    finish_at_one(t, row, phase, fst::kArriving);
}

void arriving(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float phase = seek(t, row, kBlendRate, kBlendRate, kArriveTop);
    voruziz_ferry_blend(t, row, route_at(t, ctx.game, row, route_count(t, ctx.game, row)),
                        voruziz_ferry_station(t, ctx.game, row, voruziz_ferry_arrival(t, row)), phase);
    if (phase >= 1.0f) {
        finish_at_one(t, row, phase, fst::kDocked);
        // A ferry waiting at this berth, shown or withdrawn, trades places with the arriving one:
        // it is moved to the station this ferry left.
        const auto [found, other] = voruziz_ferry_find_docked(ctx, row, voruziz_ferry_arrival(t, row));
        if (found) {
            // The station word still holds the departure station here. It must be read before the
            // arrival replaces it below, or the other ferry would be sent to the berth just taken.
            const FerryTransform from = voruziz_ferry_station(t, ctx.game, row, i16_at(t, row, fpv::kStation));
            // Position has to be set before voruziz_ferry_dock, which works out the station from
            // the distance between the ferry's position and the station poses.
            t[other].position = from.position;
            t[other].rotation = from.rotation;
            voruziz_ferry_dock(t, ctx.game, other);
            // The ferry that waited is shown at the station it now keeps (a
            // withdrawn one would stay hidden there for good).
            show(ctx, t[other]);
        }
        put_i16(t, row, fpv::kStation, voruziz_ferry_arrival(t, row));
    }
    if (!hero_on_board(ctx, row) || !voruziz_ferry_hero_centred(t, ctx.hero, row)) return;
    voruziz_ferry_prompt(t, ctx.game, row);
    if (!confirm_pressed(ctx)) return;
    // The hero may turn the ferry round before it has docked. The present base is kept because
    // voruziz_ferry_dock overwrites it with a station pose, and the turn must start from where the
    // ferry really is.
    const FerryTransform saved = base_of(t, row);
    pvar_write_vec4(t, row, fpv::kSavedPosition, saved.position);
    pvar_write_vec4(t, row, fpv::kSavedRotation, saved.rotation);
    voruziz_ferry_dock(t, ctx.game, row);
    // Replaces whatever station the docking search found, since a ferry still far from its berth
    // matches none. The arrival becomes the new departure, and route setup then picks the way back
    // and resets the phase.
    put_i16(t, row, fpv::kStation, voruziz_ferry_arrival(t, row));
    voruziz_ferry_route_setup(t, ctx.game, row);
    // Overrides the docked state set by voruziz_ferry_dock above. Restoring the saved base then
    // undoes the jump to the station pose before the tail copies the base to the moby.
    t[row].state = fst::kTurning;
    voruziz_ferry_set_base(t, row, saved);
    withdraw_waiting(ctx, row);
}

void dormant(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    // A request on either wake group is enough. The station word isn't touched, so the ferry docks
    // under the station it already holds.
    if (!level_request_pending(ctx, pvar_read_u32(t, row, fpv::kWakeGroup1)) &&
        !level_request_pending(ctx, pvar_read_u32(t, row, fpv::kWakeGroup2)))
        return;
    show(ctx, t[row]);
    t[row].state = fst::kDocked;
}

void turning(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const float p = seek(t, row, kBlendRate, kBlendRate, kDepartTop);
    // Smoothstep, 3p^2 - 2p^3: p = 0.25 gives 0.156 and p = 0.5 gives 0.5, so the motion eases in
    // and out. The finish test uses the raw phase.
    const float smooth = 3.0f * p * p - p * 2.0f * p * p;
    const FerryTransform saved = {pvar_read_vec4(t, row, fpv::kSavedPosition), pvar_read_vec4(t, row, fpv::kSavedRotation)};
    voruziz_ferry_blend(t, row, saved, route_at(t, ctx.game, row, 0.0f), smooth);
    finish_at_one(t, row, p, fst::kOnRoute);
}

void write_outline(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    HeroSnapshot& first = hero_snapshot_refresh(ctx);
    first.two_words = {2, 2};
    const int32_t index = i32_at(t, row, fpv::kOutline);
    // An index outside the path table means no outline to move. The two words set above stay
    // written in that case, but the index below isn't published.
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) return;
    PathPoints& outline = at(ctx.game.path_table, static_cast<uint64_t>(index));
    // The level path is rewritten in place, not resized, so its point count must match the deck
    // outline exactly.
    if (outline.size() != kOutlinePoints) return;
    const MobyRecord& m = t[row];
    for (uint64_t i = 0; i < kOutlinePoints; ++i) {
        const float a = at(kOutline, i)[0], b = at(kOutline, i)[1];
        Ps2Vec& q = at(outline, i);
        // Local offsets go through the first two matrix rows plus the position; the third axis
        // adds nothing, so the outline lies in the deck plane. With an unrotated ferry at (100,
        // 200, 50), the first corner becomes (101.3, 201.3, 50).
        q.x = f(a * h(m.matrix[0]) + b * h(m.matrix[4]) + h(m.position.x));
        q.y = f(a * h(m.matrix[1]) + b * h(m.matrix[5]) + h(m.position.y));
        q.z = f(a * h(m.matrix[2]) + b * h(m.matrix[6]) + h(m.position.z));
    }
    hero_snapshot_refresh(ctx).two_values = {1, wrapping_cast<int16_t>(index)};
}

void keep_ferry_engine(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int16_t voice = i16_at(t, row, fpv::kVoice);
    // Without a sound service, a stored voice number counts as playing. With one, ownership is
    // asked each tick, so a voice that ended or passed to another owner is replaced by a new
    // engine event.
    const bool alive = ctx.sound != nullptr ? ctx.sound->voice_owned(wrapping_cast<uint32_t>(int32_t{voice}),
                                                                     wrapping_cast<uint32_t>(row))
                                            : voice != kNone;
    if (!alive) put_i16(t, row, fpv::kVoice, push_moby_event(ctx, kEngineSound, kEngineLoop, row));
}

void stop_engine(ServicesContext& ctx, uint64_t row) {
    MobyArray& t = ctx.table;
    const int16_t voice = i16_at(t, row, fpv::kVoice);
    if (ctx.sound == nullptr) {
        put_i16(t, row, fpv::kVoice, kNone);
        return;
    }
    const uint32_t owner = wrapping_cast<uint32_t>(row);
    // A voice this row no longer owns is left alone. The old number may stay stored, because the
    // next engine check tests ownership again.
    if (!ctx.sound->voice_owned(wrapping_cast<uint32_t>(int32_t{voice}), owner)) return;
    if (voice >= 0) {
        const VoiceQuery q = ctx.sound->query_voice(wrapping_cast<uint32_t>(int32_t{voice}));
        if (q.active && q.owner == owner) ctx.sound->release_voice(wrapping_cast<uint32_t>(int32_t{voice}), owner);
    }
    put_i16(t, row, fpv::kVoice, kNone);
}

void tail(ServicesContext& ctx, uint64_t row, const Ps2Vec& before, const std::array<Ps2Float, 3>& turned_from) {
    MobyArray& t = ctx.table;
    MobyRecord& m = t[row];
    // Position and rotation are rebuilt from the base each tick and the sway is added on top, so
    // it can't accumulate or leak into the base the blends start from.
    m.position = pvar_read_vec4(t, row, fpv::kBasePosition);
    m.rotation = pvar_read_vec4(t, row, fpv::kBaseRotation);
    // Advances one stored phase and returns its sine. Wrapping keeps the phase small, so precision
    // doesn't fade over a long session.
    const auto bob = [&](uint64_t at, float step) {
        const float phase = wrap_angle(f32_at(t, row, at) + step);
        put_f32(t, row, at, phase);
        return host::sin_f32(phase);
    };
    m.position.z = f(h(m.position.z) + bob(fpv::kBob, kBobHeightStep) * kBobHeight);
    m.rotation.y = f(wrap_angle(h(m.rotation.y) + bob(fpv::kBob + 4, kBobRollStep) * kBobAngle));
    const float pitch = wrap_angle(h(m.rotation.x) + bob(fpv::kBob + 8, kBobPitchStep) * kBobAngle);
    // Clamping comes after wrapping: a tilt stored as nearly a full turn is really a small
    // negative angle and would otherwise be pushed to the positive limit.
    m.rotation.x = f(std::clamp(pitch, -kTiltLimit, kTiltLimit));
    m.rotation.y = f(std::clamp(h(m.rotation.y), -kTiltLimit, kTiltLimit));
    // The outline and engine belong to these two states. Docked, arriving, turning and withdrawn
    // ferries all have their engine voice released.
    if (m.state == fst::kDeparting || m.state == fst::kOnRoute) {
        if (hero_on_board(ctx, row)) write_outline(ctx, row);
        keep_ferry_engine(ctx, row);
    } else {
        stop_engine(ctx, row);
    }
    const MobyRecord& n = t[row];
    // Measured from the pose at the start of the tick, so it includes sway as well as travel. The
    // fourth lane is the plain position word, not a difference.
    const std::array<Ps2Float, 4> moved = {f(h(n.position.x) - h(before.x)), f(h(n.position.y) - h(before.y)),
                                           f(h(n.position.z) - h(before.z)), n.position.w};
    trigger_record_store(t[row].pvars, fpv::kMovement, moved, turned_from, xyz(n.rotation));
}

}  // namespace

FerryTransform voruziz_ferry_station(const MobyArray& table, const GameState& game, uint64_t row, int32_t station) {
    // Out-of-range numbers are pulled to the nearest station, so -1 yields station 0. A station
    // whose cuboid is missing yields an all-zero pose.
    const int32_t k = std::clamp(station, 0, kStationCount - 1);
    const int32_t cuboid = i32_at(table, row, fpv::kStations + 4 * static_cast<uint64_t>(k));
    const formats::LevelShape* box = formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid);
    if (box == nullptr) return {};
    const auto lanes = [&](size_t from) {
        return Ps2Vec{f(formats::shape_float(*box, from)), f(formats::shape_float(*box, from + 4)),
                      f(formats::shape_float(*box, from + 8)), f(formats::shape_float(*box, from + 12))};
    };
    // Byte offsets into the cuboid record: four floats of position from 48, four of rotation from
    // 112.
    return {lanes(48), lanes(112)};
}

void voruziz_ferry_call_zone(ServicesContext& ctx, uint64_t row, uint64_t zone, int32_t station, int32_t route) {
    MobyArray& t = ctx.table;
    const int32_t cuboid = i32_at(t, row, zone);
    // A negative cuboid index switches the zone off.
    if (cuboid < 0 || !point_in_hero_joint_box(ctx, ctx.hero.position, cuboid)) return;
    // In the level's first frames (10, scaled by the frame-time factor), a hero already standing
    // in the zone gets the ferry placed at that station at once, with no trip.
    if (wrapping_cast<int32_t>(ctx.frame) < formats::ps2_scale_frames(ctx.game.frame_time_factor, 10)) {
        put_i16(t, row, fpv::kArrival, station);
        put_i16(t, row, fpv::kStation, station);
        const FerryTransform at_station = voruziz_ferry_station(t, ctx.game, row, station & 0x3FFF);
        t[row].position = at_station.position;
        t[row].rotation = at_station.rotation;
        voruziz_ferry_set_base(t, row, at_station);
        t[row].state = fst::kDocked;
        return;
    }
    // The route code goes into the station word, so voruziz_ferry_route_setup selects the route
    // from it and the departure blends from the station of that number.
    put_i16(t, row, fpv::kStation, route);
    voruziz_ferry_route_setup(t, ctx.game, row);
    t[row].state = fst::kDeparting;
}

std::pair<bool, uint64_t> voruziz_ferry_find_docked(const ServicesContext& ctx, uint64_t row, int32_t station) {
    const MobyArray& t = ctx.table;
    for (const uint64_t other : group_members(ctx, t[row].group)) {
        if (other == row || other >= t.size()) continue;
        const MobyRecord& m = t[other];
        // The size test comes before the station read: a group member whose pvar block hasn't been
        // extended yet is too short to hold that word.
        if (m.class_id != kVoruzizFerryClass || m.pvars.size() < fpv::kBlock) continue;
        if (m.state != fst::kDocked && m.state != fst::kWithdrawn) continue;
        if (i16_at(t, other, fpv::kStation) == station) return {true, other};
    }
    return {false, 0};
}

void voruziz_ferry_blend(MobyArray& table, uint64_t row, const FerryTransform& from, const FerryTransform& to, float k) {
    const auto lane = [k](Ps2Float a, Ps2Float b) { return f((h(b) - h(a)) * k + h(a)); };
    pvar_write_vec4(table, row, fpv::kBasePosition,
                    {lane(from.position.x, to.position.x), lane(from.position.y, to.position.y),
                     lane(from.position.z, to.position.z), lane(from.position.w, to.position.w)});
    // The difference is wrapped so the turn takes the short way round. From 3.0 to -3.0 the raw
    // difference of -6.0 becomes 0.283, and k = 0.25 gives 3.071.
    const auto angle = [k](Ps2Float a, Ps2Float b) { return f(wrap_angle(h(a) + k * wrap_angle(h(b) - h(a)))); };
    // Only the second and third rotation lanes are blended; the first and fourth keep what
    // voruziz_ferry_set_base last stored.
    pvar_write_f32(table, row, fpv::kBaseRotation + 4, angle(from.rotation.y, to.rotation.y));
    pvar_write_f32(table, row, fpv::kBaseRotation + 8, angle(from.rotation.z, to.rotation.z));
}

void voruziz_ferry_route_setup(MobyArray& table, const GameState& game, uint64_t row) {
    const int16_t code = i16_at(table, row, fpv::kStation);
    // Any other code, such as -1 or station 4, keeps the previous route and arrival, while the
    // speeds and phase below are still recomputed.
    if (code >= 0 && code <= 3) {
        const uint64_t k = static_cast<uint64_t>(code);
        pvar_write_u32(table, row, fpv::kRoute, pvar_read_u32(table, row, fpv::kRoutes + 4 * k));
        put_i16(table, row, fpv::kArrival, at(kArrivalOf, k));
    }
    const std::span<const Ps2Vec> p = route_points(table, game, row);
    float g = 0.0f;
    if (p.size() >= 2) {
        const float dx = h(p[1].x) - h(p[0].x), dy = h(p[1].y) - h(p[0].y), dz = h(p[1].z) - h(p[0].z);
        g = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    }
    // First segment length times point count stands in for the route's length, which suits evenly
    // spaced points. With 4 units and 10 points v is 1/40, so the top speed is 1/480 of the route
    // per tick.
    const float v = 1.0f / (g * static_cast<float>(p.size()));
    put_f32(table, row, fpv::kPhaseSpeed, 0.0f);
    put_f32(table, row, fpv::kPhase, 0.0f);
    put_f32(table, row, fpv::kAcceleration, kRouteAcceleration * v);
    put_f32(table, row, fpv::kTopSpeed, v * kRouteTop);
}

uint32_t voruziz_ferry_prompt(MobyArray& table, GameState& game, uint64_t row) {
    // While arriving, the prompt describes a trip from the berth ahead, since confirming there
    // turns the ferry round. Read unsigned, a station of -1 becomes 65535 and falls through to the
    // default text.
    const uint16_t code = pvar_read_u16(table, row, table[row].state == fst::kArriving ? fpv::kArrival : fpv::kStation);
    int32_t text = 5019;
    if (code == 0) text = 21485;
    else if (code <= 3) text = 21486;
    else if (code == 4) text = 5017;
    return show_message_text(game, kVoruzizFerryMessageOwner, text);
}

void voruziz_ferry_dock(MobyArray& table, const GameState& game, uint64_t row) {
    put_i16(table, row, fpv::kStation, kNone);
    const MobyRecord& m = table[row];
    for (int32_t k = 0; k < kStationCount; ++k) {
        const int32_t cuboid = i32_at(table, row, fpv::kStations + 4 * static_cast<uint64_t>(k));
        // Skipped because a missing cuboid would give a zero pose, which a ferry near the world
        // origin could match by mistake.
        if (formats::level_shape(game.shared_level_record->shapes, formats::ShapeKind::Cuboid, cuboid) == nullptr) continue;
        const Ps2Vec p = voruziz_ferry_station(table, game, row, k).position;
        const float dx = h(p.x) - h(m.position.x), dy = h(p.y) - h(m.position.y), dz = h(p.z) - h(m.position.z);
        // The first station within reach wins. The one-unit reach leaves room for the 0.25 bob
        // contained in the ferry's position.
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < kDockReach) {
            put_i16(table, row, fpv::kStation, k);
            break;
        }
    }
    table[row].state = fst::kDocked;
    // If no station was in reach the word is still -1, and the clamp gives the ferry station 0's
    // pose as its base.
    voruziz_ferry_set_base(table, row, voruziz_ferry_station(table, game, row, i16_at(table, row, fpv::kStation)));
}

bool voruziz_ferry_hero_centred(const MobyArray& table, const HeroRecord& hero, uint64_t row) {
    const MobyRecord& m = table[row];
    // Projects the hero's offset onto the ferry's second axis, where the deck's tips lie at 1.65,
    // so standing near a tip doesn't count. The other axes are ignored, so callers pair this with
    // hero_on_board.
    const float across = (h(hero.position.x) - h(m.position.x)) * h(m.matrix[4]) +
                         (h(hero.position.y) - h(m.position.y)) * h(m.matrix[5]) +
                         (h(hero.position.z) - h(m.position.z)) * h(m.matrix[6]);
    return std::fabs(across) < kCentreReach;
}

void voruziz_ferry_set_base(MobyArray& table, uint64_t row, const FerryTransform& base) {
    pvar_write_vec4(table, row, fpv::kBasePosition, base.position);
    pvar_write_vec4(table, row, fpv::kBaseRotation, base.rotation);
}

int16_t voruziz_ferry_arrival(const MobyArray& table, uint64_t row) { return i16_at(table, row, fpv::kArrival); }

void voruziz_ferry_update_with(ServicesContext& ctx, uint64_t row, FerryCameraRequests& camera) {
    MobyArray& t = ctx.table;
    // Must come first: the reads and writes that follow assume the block reaches its full size.
    pvar_extend(t, row, fpv::kBlock);
    // Taken before the state runs, because some states move the ferry directly and the tail needs
    // the old pose to record the tick's movement.
    const Ps2Vec before = t[row].position;
    const std::array<Ps2Float, 3> turned_from = xyz(t[row].rotation);
    interact_set_value(ctx, row, (t[row].flags & kHidden) == 0 ? 1 : 0);
    switch (t[row].state) {
        case fst::kStart:
            put_i16(t, row, fpv::kVoice, kNone);
            put_i16(t, row, fpv::kDeparted, kNone);
            voruziz_ferry_dock(t, ctx.game, row);
            break;
        case fst::kDocked: docked(ctx, row); break;
        case fst::kDeparting: departing(ctx, row, camera); break;
        case fst::kOnRoute: on_route(ctx, row, camera); break;
        case fst::kArriving: arriving(ctx, row); break;
        case fst::kDormant: dormant(ctx, row); break;
        case fst::kTurning: turning(ctx, row); break;
        // Withdrawn ferries land here. They do nothing of their own, but the tail still runs for
        // them.
        default: break;
    }
    tail(ctx, row, before, turned_from);
}

void FerryCameraSceneRequests::scene_request_10(ServicesContext& ctx, Ps2Float a, Ps2Float b, uint8_t flag) {
    // The qualification is needed: an unqualified call would find this member first and recurse
    // without end.
    qz::game::scene_request_10(ctx, a, b, flag);
}

void voruziz_ferry_update(ServicesContext& ctx, uint64_t row) {
    static FerryCameraSceneRequests camera;
    voruziz_ferry_update_with(ctx, row, camera);
}

}  // namespace qz::game
