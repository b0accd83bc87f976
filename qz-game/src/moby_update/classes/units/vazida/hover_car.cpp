// The hover car shuttles of levels 16 and 5 (see hover_car.hpp).
#include "qz-game/src/moby_update/classes/units/vazida/hover_car.hpp"

#include <algorithm>
#include <bit>

#include "qz-formats/src/level/shapes.hpp"
#include "qz-game/src/collision_query/collision_result.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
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

namespace hcp = hover_car_pvar;
namespace hcs = hover_car_state;
using host_words::f;
using host_words::h;

constexpr uint16_t kHoverCarHidden = 0x0001;
constexpr uint16_t kHoverCarButton = 0x10;
constexpr float kHoverCarStationReach = 1.0f;
// The side and foot reaches are measured along the car's own axes, not the world's, so they turn
// with the car.
constexpr float kHoverCarSideReach = 1.2f;
constexpr float kHoverCarFootBack = -0.75f, kHoverCarFootFront = 1.0f;
// Acceleration and top speed are in world units per tick; hc_ride_rates scales both to path
// progress. The top speed is 240 times the acceleration, and the shared scale keeps that ratio on
// every path.
constexpr float kHoverCarRideAcceleration = 0.001388889f;
constexpr float kHoverCarRideTop = 0.33333334f;
// One 120th of the way per tick, which gives the glide its 120 ticks whatever the distance.
constexpr float kHoverCarGlideTop = 0.008333334f;
constexpr uint32_t kHoverCarFarMessage = 5019;
// Phase steps in radians per tick for height, y tilt and x tilt. They give cycles of about 180,
// 223 and 408 ticks, so the three motions drift against each other and the sway does not visibly
// repeat.
constexpr float kHoverCarBobA = 0.03490659f, kHoverCarBobB = 0.028216157f, kHoverCarBobC = 0.015417076f;
constexpr float kHoverCarBobHeight = 0.25f, kHoverCarBobTilt = 0.08726646f, kHoverCarTiltLimit = 0.17453292f;
constexpr uint64_t kHoverCarFollowPoints = 7;
// Points in the car's own frame. The first and last are equal, which closes the loop around the
// car; the count must match the level path they overwrite.
constexpr std::array<std::array<float, 3>, kHoverCarFollowPoints> kHoverCarFollowTemplate = {{
    {1.3f, 1.3f, 0.0f}, {1.3f, -1.3f, 0.0f}, {0.0f, -1.65f, 0.0f}, {-1.3f, -1.3f, 0.0f},
    {-1.3f, 1.3f, 0.0f}, {0.0f, 1.65f, 0.0f}, {1.3f, 1.3f, 0.0f},
}};
constexpr int16_t kHoverCarNone = -1;

// The block every slot of the configuration fits in.
uint64_t hc_block(const HoverCarConfig& c) { return std::max(c.acceleration, c.follow_path) + 4; }

float hc_f32(const MobyArray& t, uint64_t row, uint64_t o) { return h(pvar_read_word(t, row, o)); }
void hc_put_f32(MobyArray& t, uint64_t row, uint64_t o, float v) { pvar_write_f32(t, row, o, f(v)); }
int16_t hc_i16(const MobyArray& t, uint64_t row, uint64_t o) { return std::bit_cast<int16_t>(pvar_read_u16(t, row, o)); }
// Keeps the low 16 bits, so -1 is stored as 0xFFFF and hc_i16 reads it back as -1.
void hc_put_i16(MobyArray& t, uint64_t row, uint64_t o, int32_t v) {
    pvar_write_u16(t, row, o, static_cast<uint16_t>(wrapping_cast<uint32_t>(v) & 0xFFFFu));
}

// Station k's cuboid; none for a station outside the configuration's count,
// an index that names no cuboid, or a level without shapes.
const formats::LevelShape* hc_station_cuboid(const ServicesContext& ctx, uint64_t row, const HoverCarConfig& c,
                                             int32_t station) {
    // The station is checked before the index is read, because a slot beyond the count holds
    // something else: with three stations the indexes fill bytes 128 to 139, and station 2 is read
    // at 136.
    if (station < 0 || station >= c.station_count || ctx.game.shared_level_record == nullptr) return nullptr;
    const uint32_t index = pvar_read_u32(ctx.table, row, hcp::kStations + 4 * static_cast<uint64_t>(station));
    return formats::level_shape(ctx.game.shared_level_record->shapes, formats::ShapeKind::Cuboid,
                                wrapping_cast<int32_t>(index));
}

Ps2Vec hc_shape_lanes(const formats::LevelShape& s, size_t from) {
    return {f(formats::shape_float(s, from)), f(formats::shape_float(s, from + 4)), f(formats::shape_float(s, from + 8)),
            f(formats::shape_float(s, from + 12))};
}
// Four floats from byte 48 of the shape give its position, four from byte 112 its angles.
Ps2Vec hc_cuboid_position(const formats::LevelShape& s) { return hc_shape_lanes(s, 48); }
Ps2Vec hc_cuboid_rotation(const formats::LevelShape& s) { return hc_shape_lanes(s, 112); }

// The path named by the u32 at the slot; none when it names no path.
const PathPoints* hc_path(const ServicesContext& ctx, uint64_t row, uint64_t slot) {
    // The block holds an index into the level's path table. An empty path still comes back as a
    // pointer, so callers test for both null and empty.
    const uint32_t index = pvar_read_u32(ctx.table, row, slot);
    if (index >= ctx.game.path_table.size()) return nullptr;
    return &at(ctx.game.path_table, index);
}

PathSample hc_sample(const PathPoints& p, float t) { return path_sample(p, p.size(), false, t, true); }
Ps2Vec hc_vec(const PathLanes& l) { return {f(l[0]), f(l[1]), f(l[2]), f(l[3])}; }

// The block slot holds the request's id, so the id is read first and then looked up.
bool hc_pending(const ServicesContext& ctx, uint64_t row, uint64_t slot) {
    return level_request_pending(ctx, pvar_read_u32(ctx.table, row, slot));
}

// Used only under the item rule. There always_station needs no item, while the other stations open
// once the hero record shows the item named by rule_value.
bool hc_available(const ServicesContext& ctx, const HoverCarConfig& c, int32_t station) {
    return at(ctx.hero.owned_items, c.rule_value) != 0 || station == c.always_station;
}

void hc_make_available(ServicesContext& ctx, MobyRecord& m) {
    m.state = hcs::kReady;
    // Hiding zeroes the grid value, so it is taken back from the class's spawn template; a class
    // without a template gets 0.
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(m.class_id);
    m.kept_in_grid = tpl ? tpl->kept_in_grid : uint8_t{0};
    m.flags = static_cast<uint16_t>(m.flags & ~kHoverCarHidden);
    m.always_active = 1;
}

// Undoes what hc_make_available sets. The caller names the state because a car is hidden for two
// reasons: parked cars wait for the arriving car to place them, while unavailable ones test their
// rule each tick.
void hc_hide(MobyRecord& m, uint8_t state) {
    m.kept_in_grid = 0;
    m.state = state;
    m.flags = static_cast<uint16_t>(m.flags | kHoverCarHidden);
    m.always_active = 0;
}

bool hc_hero_aboard(const ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    const HeroRecord& hero = ctx.hero;
    // The hero must be standing on this very car, with no ground hold; being close to it is not
    // enough.
    if (hero.ground_hit_kind != kHitMoby || hero.ground_hit_moby != row || hero.ground_hold != 0) return false;
    const MobyRecord& m = ctx.table[row];
    const float dx = h(hero.position.x) - h(m.position.x), dy = h(hero.position.y) - h(m.position.y),
                dz = h(hero.position.z) - h(m.position.z);
    // The offset projected on the matrix's second row is the sideways distance. Writing the test
    // negated also turns down a result that is not a number.
    const float side = dx * h(m.matrix[4]) + dy * h(m.matrix[5]) + dz * h(m.matrix[6]);
    if (!(std::fabs(side) < kHoverCarSideReach)) return false;
    if (c.footprint == 0) return true;
    // The lengthwise window is not symmetric: 0.9 ahead of the middle counts as aboard, 0.8 behind
    // it does not.
    const float along = dx * h(m.matrix[0]) + dy * h(m.matrix[1]) + dz * h(m.matrix[2]);
    return along > kHoverCarFootBack && along < kHoverCarFootFront;
}

// The route of the current station chosen into the ride path and
// destination slots; a route of kind 2 (or no route) keeps both.
void hc_choose_route(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    MobyArray& t = ctx.table;
    const int16_t s = hc_i16(t, row, c.station);
    // A car that found no station has -1 here and keeps its old path and destination.
    if (s < 0 || static_cast<uint64_t>(s) >= c.routes.size()) return;
    const HoverCarRoute& r = at(c.routes, static_cast<uint64_t>(s));
    if (r.kind == hover_car_route::kNone) return;
    uint64_t slot = r.path_slot;
    int16_t to = r.destination;
    if (r.kind == hover_car_route::kConditional) {
        // For a conditional route path_slot holds a request id, not a path index. At level 5's
        // station 2, a pending request at 184 takes the path index from slot 164 and goes to 4;
        // otherwise the index comes from 156 and the car goes to 3.
        const bool a = hc_pending(ctx, row, r.path_slot);
        slot = a ? r.path_slot_a : r.path_slot_b;
        to = a ? r.destination_a : r.destination_b;
    }
    pvar_write_u32(t, row, c.ride_path, pvar_read_u32(t, row, slot));
    hc_put_i16(t, row, c.destination, to);
}

// Turns world speeds into progress per tick, where progress 1 is the whole path. The length is
// estimated as the point count times the first segment, so evenly spaced points are assumed. With
// 10 points and a first segment of 5 units, u is 1/50 and the top speed becomes about 0.0067 per
// tick.
void hc_ride_rates(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    MobyArray& t = ctx.table;
    // Cleared before the path is looked up, so each ride starts from rest and the glide, which
    // shares these two slots, begins at 0.
    hc_put_f32(t, row, c.progress, 0.0f);
    hc_put_f32(t, row, c.speed, 0.0f);
    const PathPoints* p = hc_path(ctx, row, c.ride_path);
    if (p == nullptr || p->empty()) return;
    const Ps2Vec a = p->front();
    const Ps2Vec b = p->size() >= 2 ? at(*p, 1) : Ps2Vec{};
    const float dx = h(b.x) - h(a.x), dy = h(b.y) - h(a.y), dz = h(b.z) - h(a.z);
    const float length = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    const float u = 1.0f / (static_cast<float>(p->size()) * length);
    hc_put_f32(t, row, c.acceleration, kHoverCarRideAcceleration * u);
    hc_put_f32(t, row, c.top_speed, u * kHoverCarRideTop);
}

// While the hero is aboard, the route, rates and message are worked out again each tick, so a
// request that changes while he waits changes the destination at once. Nothing is shown or started
// when he is not aboard.
void hc_ready(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    if (!hc_hero_aboard(ctx, row, c)) return;
    MobyArray& t = ctx.table;
    hc_choose_route(ctx, row, c);
    hc_ride_rates(ctx, row, c);
    // Read unsigned, so a destination of -1 becomes 65535, lies beyond the five messages and gets
    // the far message instead of indexing before the array.
    const uint16_t to = pvar_read_u16(t, row, c.destination);
    const uint32_t text = to < c.messages.size() ? at(c.messages, to) : kHoverCarFarMessage;
    show_message_text(ctx.game, kHoverCarMessageSlot, wrapping_cast<int32_t>(text));
    // The press counts only while slot 8 owns the message box, so a button meant for another
    // message does not start a ride.
    if ((ctx.hero.input.pad.pressed & kHoverCarButton) == 0 ||
        ctx.game.message_box_owner != uint32_t{kHoverCarMessageSlot})
        return;
    t[row].state = hcs::kGlideOut;
    // No route leads back to its own station, so the car found here is another one. It is hidden
    // now to leave the destination free, and keeps its station number so that hc_glide_in can find
    // it again.
    if (const std::optional<uint64_t> other =
            find_group_moby_at_station(ctx, row, c.station, hc_block(c), std::bit_cast<int16_t>(to)))
        hc_hide(t[*other], hcs::kParked);
}

// Moves the base pose from the station's cuboid to the path's start. The finished glide clears
// progress and speed, which hc_fly relies on. Without a cuboid or a usable path the car stays in
// this state.
void hc_glide_out(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    MobyArray& t = ctx.table;
    const formats::LevelShape* box = hc_station_cuboid(ctx, row, c, hc_i16(t, row, c.station));
    const PathPoints* p = hc_path(ctx, row, c.ride_path);
    if (box == nullptr || p == nullptr || p->empty()) return;
    const PathSample s = hc_sample(*p, 0.0f);
    const Ps2Vec from = hc_cuboid_position(*box), turn = hc_cuboid_rotation(*box);
    if (hover_car_glide(t, row, c.progress, c.speed, from, h(turn.y), h(turn.z), hc_vec(s.position),
                        s.orientation[1], s.orientation[2]))
        t[row].state = hcs::kFly;
}

void hc_fly(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    MobyArray& t = ctx.table;
    float value = hc_f32(t, row, c.progress), speed = hc_f32(t, row, c.speed);
    const float a = hc_f32(t, row, c.acceleration);
    // Acceleration is passed for both speeding up and braking, so the car slows toward the path's
    // end at the rate it gained speed at the start.
    seek_with_braking(1.0f, a, a, hc_f32(t, row, c.top_speed), value, speed);
    hc_put_f32(t, row, c.progress, value);
    hc_put_f32(t, row, c.speed, speed);
    if (const PathPoints* p = hc_path(ctx, row, c.ride_path); p != nullptr && !p->empty()) {
        // Progress is stretched over the point indexes: with 10 points, 0.5 samples at 4.5 and 1
        // at the last point, 9.
        const PathSample s = hc_sample(*p, (static_cast<float>(p->size()) - 1.0f) * value);
        pvar_write_vec4(t, row, hcp::kBasePosition, hc_vec(s.position));
        pvar_write_vec4(t, row, hcp::kBaseRotation, hc_vec(s.orientation));
    }
    // The last pose is written before the reset, so the flight ends at the path's end and the next
    // glide starts with zero progress and speed.
    if (value >= 1.0f) {
        hc_put_f32(t, row, c.progress, 0.0f);
        hc_put_f32(t, row, c.speed, 0.0f);
        t[row].state = hcs::kGlideIn;
    }
}

// Glides from the path's end to the destination, then swaps places with the car parked there.
// Riding from 0 to 1 sends the car of station 1 to station 0, which keeps one car at each.
void hc_glide_in(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    MobyArray& t = ctx.table;
    const int16_t to = hc_i16(t, row, c.destination);
    const formats::LevelShape* box = hc_station_cuboid(ctx, row, c, to);
    const PathPoints* p = hc_path(ctx, row, c.ride_path);
    if (box == nullptr || p == nullptr || p->empty()) return;
    const PathSample e = hc_sample(*p, static_cast<float>(p->size()));
    const Ps2Vec dest = hc_cuboid_position(*box), turn = hc_cuboid_rotation(*box);
    if (!hover_car_glide(t, row, c.progress, c.speed, hc_vec(e.position), e.orientation[1], e.orientation[2], dest,
                         h(turn.y), h(turn.z)))
        return;
    t[row].state = hcs::kReady;
    if (const std::optional<uint64_t> other = find_group_moby_at_station(ctx, row, c.station, hc_block(c), to)) {
        if (const formats::LevelShape* left = hc_station_cuboid(ctx, row, c, hc_i16(t, row, c.station))) {
            // hover_car_place finds the station from the car's position, so the position must be
            // set first. Moving the car itself, not just its base pose, also keeps this jump out
            // of its next motion record.
            t[*other].position = hc_cuboid_position(*left);
            t[*other].rotation = hc_cuboid_rotation(*left);
        }
        hover_car_place(ctx, *other, c);
    }
    // Written last: the search above would otherwise match this car as well, and the station just
    // left would be lost before the other car is moved there.
    hc_put_i16(t, row, c.station, to);
}

// Tests the rule again each tick. Under the request rule always_station has the opposite role: it
// is the one station that must wait for a request, and a car at another station opens at once.
void hc_unavailable(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    MobyArray& t = ctx.table;
    const int16_t s = hc_i16(t, row, c.station);
    bool open = false;
    if (c.rule == 0) open = hc_available(ctx, c, s);
    else open = s != c.always_station || hc_pending(ctx, row, c.rule_value) || hc_pending(ctx, row, c.second_request);
    if (open) hc_make_available(ctx, t[row]);
}

// A stored number counts only while the sound service says this row still owns that voice, so a
// loop that has ended or gone to another owner is started again. Without a sound service the
// number alone decides.
bool hc_voice_active(ServicesContext& ctx, uint64_t row, int16_t voice) {
    if (ctx.sound == nullptr) return voice != kHoverCarNone;
    return voice >= 0 && ctx.sound->voice_owned(wrapping_cast<uint32_t>(int32_t{voice}), wrapping_cast<uint32_t>(row));
}

// Runs after the state switch and so sees the new state: the sound starts in the tick the button
// is pressed and is released in the tick the car becomes ready.
void hc_flight_sound(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    MobyArray& t = ctx.table;
    const uint8_t s = t[row].state;
    const int16_t voice = hc_i16(t, row, c.voice);
    if (s == hcs::kGlideOut || s == hcs::kFly || s == hcs::kGlideIn) {
        hero_snapshot_refresh(ctx).two_words = {2, 2};
        const uint32_t follow = pvar_read_u32(t, row, c.follow_path);
        // The template is written over a path of the shared table, so a path with another point
        // count is left alone, and the snapshot is then not given its index.
        if (follow < ctx.game.path_table.size() && at(ctx.game.path_table, follow).size() == kHoverCarFollowPoints) {
            const MobyRecord& m = t[row];
            const std::vector<Ps2Vec> points = transform_point_list(kHoverCarFollowTemplate, m.matrix, m.position);
            PathPoints& path = at(ctx.game.path_table, follow);
            std::copy(points.begin(), points.end(), path.begin());
            hero_snapshot_refresh(ctx).two_values = {1, wrapping_cast<int16_t>(follow)};
        }
        if (!hc_voice_active(ctx, row, voice)) {
            const int32_t played = push_moby_event(ctx, 0, 4, row);
            hc_put_i16(t, row, c.voice, ctx.sound != nullptr ? played : kHoverCarNone);
        }
        return;
    }
    if (ctx.sound != nullptr && hc_voice_active(ctx, row, voice))
        ctx.sound->release_voice(wrapping_cast<uint32_t>(int32_t{voice}), wrapping_cast<uint32_t>(row));
    hc_put_i16(t, row, c.voice, kHoverCarNone);
}

// Wrapping keeps the stored phase small, so it does not lose precision however long the level
// runs.
float hc_bob_phase(MobyArray& t, uint64_t row, uint64_t slot, float step) {
    const float phase = wrap_angle(hc_f32(t, row, slot) + step);
    hc_put_f32(t, row, slot, phase);
    return phase;
}

// Vazida: three direct routes, the car at station 2 always there.
constexpr HoverCarRoute hc_direct(int16_t destination, uint64_t path_slot) {
    return {.kind = hover_car_route::kDirect, .destination = destination, .path_slot = path_slot};
}

// The array index is the station the car stands at, so the order must follow the station numbers.
// Slots 144, 148 and 156 hold path indexes, just after the three station cuboids.
constexpr HoverCarRoute kVazidaHoverCarRoutes[] = {hc_direct(1, 144), hc_direct(0, 148), hc_direct(1, 156)};

// Rorive: station 2's route goes to 4 while its request is pending, else 3.
constexpr HoverCarRoute kRoriveHoverCarRoutes[] = {
    hc_direct(1, 148),
    hc_direct(0, 152),
    {.kind = hover_car_route::kConditional, .path_slot = 184, .path_slot_a = 164, .destination_a = 4,
     .path_slot_b = 156, .destination_b = 3},
    hc_direct(2, 160),
    hc_direct(2, 168),
};

}  // namespace

// Values stand in the order of the struct's fields, so a field added or moved there shifts all
// that follow. The highest slot is the acceleration at 200, which gives a block of 204 bytes.
const HoverCarConfig kVazidaHoverCarConfig{
    0, 0, 0, 2, 33, 0, kVazidaHoverCarRoutes, 3, 160, 164, 170, 172, 174, 176, 180, 184, 196, 200, 16, 0x2e43e0,
    {16009, 16010, 5018, 5020, 5017}, kVazidaHoverCarClass, 0};

// Request slot 184 serves twice: it is the first id that opens station 2 and the id that picks its
// route. If only the request at 188 is pending, the car is available and goes to station 3. The
// block is 224 bytes, set by the follow path's slot at 220.
const HoverCarConfig kRoriveHoverCarConfig{
    1, 176, 1, 2, 184, 188, kRoriveHoverCarRoutes, 5, 220, 172, 178, 180, 182, 192, 196, 200, 212, 216, 5, 0x318c78,
    {5029, 5016, 5018, 5020, 5017}, kRoriveHoverCarClass, 1};

std::vector<Ps2Vec> transform_point_list(std::span<const std::array<float, 3>> points,
                                         const std::array<Ps2Float, 16>& m, const Ps2Vec& p) {
    std::vector<Ps2Vec> out;
    out.reserve(points.size());
    const std::array<float, 4> base = {h(p.x), h(p.y), h(p.z), h(p.w)};
    for (const std::array<float, 3>& q : points) {
        std::array<Ps2Float, 4> lanes{};
        // The matrix is stored row by row, four values to a row, so k, 4 + k and 8 + k pick the
        // same lane of the three rows.
        for (size_t k = 0; k < 4; ++k)
            lanes[k] = f(base[k] + q[0] * h(m[k]) + q[1] * h(m[4 + k]) + q[2] * h(m[8 + k]));
        out.push_back({lanes[0], lanes[1], lanes[2], lanes[3]});
    }
    return out;
}

// Members with a block shorter than min_block are skipped because their station slot could lie
// outside it. The searching car itself is not left out, so callers search for a station other than
// the one it has stored.
std::optional<uint64_t> find_group_moby_at_station(const ServicesContext& ctx, uint64_t row, uint64_t station_slot,
                                                   uint64_t min_block, int16_t station) {
    const MobyArray& t = ctx.table;
    for (const uint64_t other : group_members(ctx, t[row].group)) {
        if (other >= t.size() || t[other].pvars.size() < min_block) continue;
        if (hc_i16(t, other, station_slot) == station) return other;
    }
    return std::nullopt;
}

void hover_car_place(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    MobyArray& t = ctx.table;
    int32_t station = kHoverCarNone;
    for (int32_t k = 0; k < c.station_count; ++k) {
        const formats::LevelShape* box = hc_station_cuboid(ctx, row, c, k);
        if (box == nullptr) continue;
        const Ps2Vec q = hc_cuboid_position(*box);
        const MobyRecord& m = t[row];
        const float dx = h(q.x) - h(m.position.x), dy = h(q.y) - h(m.position.y), dz = h(q.z) - h(m.position.z);
        // The distance must be strictly under 1 unit; a car near no station ends with -1.
        if (host::sqrt_f32(dx * dx + dy * dy + dz * dz) < kHoverCarStationReach) station = k;
    }
    hc_put_i16(t, row, c.station, station);
    // Stays empty only under the request rule with no station found. The state is then left as it
    // was, so a car still in the place state tries again next tick.
    std::optional<bool> available;
    if (c.rule == 0) {
        available = hc_available(ctx, c, station);
    } else if (station == c.always_station) {
        available = hc_pending(ctx, row, c.rule_value) || hc_pending(ctx, row, c.second_request);
    } else if (station != kHoverCarNone) {
        available = true;
    }
    if (available) {
        if (*available) hc_make_available(ctx, t[row]);
        else hc_hide(t[row], hcs::kUnavailable);
    }
    if (const formats::LevelShape* box = hc_station_cuboid(ctx, row, c, station)) {
        pvar_write_vec4(t, row, hcp::kBasePosition, hc_cuboid_position(*box));
        pvar_write_vec4(t, row, hcp::kBaseRotation, hc_cuboid_rotation(*box));
    }
}

bool hover_car_glide(MobyArray& t, uint64_t row, uint64_t t_slot, uint64_t speed_slot, const Ps2Vec& from,
                     float from_y, float from_z, const Ps2Vec& to, float to_y, float to_z) {
    float value = hc_f32(t, row, t_slot), speed = hc_f32(t, row, speed_slot);
    // The acceleration of 1 is far above the top speed, so the top speed is what sets the pace of
    // the glide.
    seek_with_braking(1.0f, 1.0f, 1.0f, kHoverCarGlideTop, value, speed);
    hc_put_f32(t, row, t_slot, value);
    hc_put_f32(t, row, speed_slot, speed);
    const auto lane = [value](Ps2Float a, Ps2Float b) { return f(h(a) + (h(b) - h(a)) * value); };
    pvar_write_vec4(t, row, hcp::kBasePosition,
                    {lane(from.x, to.x), lane(from.y, to.y), lane(from.z, to.z), lane(from.w, to.w)});
    // The difference is wrapped before it is scaled, so the car turns the short way. From 3.0 to
    // -3.0 the step is about 0.283, not -6, and a quarter of the way gives about 3.07. The x angle
    // is not written and keeps its last value.
    hc_put_f32(t, row, hcp::kBaseRotation + 4, wrap_angle(from_y + wrap_angle(to_y - from_y) * value));
    hc_put_f32(t, row, hcp::kBaseRotation + 8, wrap_angle(from_z + wrap_angle(to_z - from_z) * value));
    // Both slots are cleared on completion because the following flight or ride uses them again.
    if (!(value >= 1.0f)) return false;
    hc_put_f32(t, row, t_slot, 0.0f);
    hc_put_f32(t, row, speed_slot, 0.0f);
    return true;
}

void hover_car_bob(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    MobyArray& t = ctx.table;
    const float a = hc_bob_phase(t, row, c.bob, kHoverCarBobA);
    const float b = hc_bob_phase(t, row, c.bob + 4, kHoverCarBobB);
    const float cc = hc_bob_phase(t, row, c.bob + 8, kHoverCarBobC);
    MobyRecord& m = t[row];
    // The pose is rebuilt from the base each tick and the sway added on top, so it never builds up
    // and the states need to move only the base pose.
    m.position = pvar_read_vec4(t, row, hcp::kBasePosition);
    m.rotation = pvar_read_vec4(t, row, hcp::kBaseRotation);
    m.position.z = f(h(m.position.z) + kHoverCarBobHeight * host::sin_f32(a));
    // The sway adds at most 5 degrees and the sum is held within 10: a base tilt of 0.12 radians
    // plus 0.087 would be 0.207 and is cut to about 0.175.
    m.rotation.y = f(std::clamp(wrap_angle(h(m.rotation.y) + kHoverCarBobTilt * host::sin_f32(b)), -kHoverCarTiltLimit,
                                kHoverCarTiltLimit));
    m.rotation.x = f(std::clamp(wrap_angle(h(m.rotation.x) + kHoverCarBobTilt * host::sin_f32(cc)),
                                -kHoverCarTiltLimit, kHoverCarTiltLimit));
}

// The order matters: the states move the base pose, the bob turns it into the real pose, and the
// motion record then compares that with the pose saved at the start.
void hover_car_update(ServicesContext& ctx, uint64_t row, const HoverCarConfig& c) {
    MobyArray& t = ctx.table;
    // Grown to hold every slot: the level-5 car's follow-path slot lies past
    // its acceleration slot, and a 220-byte block would stop the program.
    pvar_extend(t, row, hc_block(c));
    // Copied before the switch, because the bob overwrites position and rotation and the motion
    // record needs the old values.
    const Ps2Vec before = t[row].position;
    const std::array<Ps2Float, 3> turned_from = xyz(t[row].rotation);
    // A hidden car gets the value 0. The flag is read before the switch, so a car that appears or
    // hides itself in this tick reports it in the next.
    interact_set_value(ctx, row, (t[row].flags & kHoverCarHidden) == 0 ? 1 : 0);
    switch (t[row].state) {
        case hcs::kPlace:
            if (c.has_extra_slot != 0) hc_put_i16(t, row, c.extra_slot, kHoverCarNone);
            hc_put_i16(t, row, c.voice, kHoverCarNone);
            hover_car_place(ctx, row, c);
            break;
        case hcs::kReady: hc_ready(ctx, row, c); break;
        case hcs::kGlideOut: hc_glide_out(ctx, row, c); break;
        case hcs::kFly: hc_fly(ctx, row, c); break;
        case hcs::kGlideIn: hc_glide_in(ctx, row, c); break;
        case hcs::kUnavailable: hc_unavailable(ctx, row, c); break;
        default: break;
    }
    hover_car_bob(ctx, row, c);
    hc_flight_sound(ctx, row, c);
    const MobyRecord& n = t[row];
    const std::array<Ps2Float, 4> moved = {f(h(n.position.x) - h(before.x)), f(h(n.position.y) - h(before.y)),
                                           f(h(n.position.z) - h(before.z)), f(h(n.position.w) - h(before.w))};
    // Stored last so that the difference includes both the travel and the bob; a rider then
    // follows the car's small rise and fall too.
    trigger_record_store(t[row].pvars, hcp::kMotion, moved, turned_from, xyz(n.rotation));
}

void vazida_hover_car_update(ServicesContext& ctx, uint64_t row) { hover_car_update(ctx, row, kVazidaHoverCarConfig); }
void rorive_hover_car_update(ServicesContext& ctx, uint64_t row) { hover_car_update(ctx, row, kRoriveHoverCarConfig); }

}  // namespace qz::game
