// The zurorad ferry (see ferry.hpp).
#include "qz-game/src/moby_update/classes/units/zurorad/ferry.hpp"

#include <algorithm>
#include <cmath>
#include <array>
#include <optional>
#include <span>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/host_words.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/creature/joint_manip_ops.hpp"
#include "qz-game/src/moby_update/creature/region/regions.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/creature/words/flow_requests.hpp"
#include "qz-game/src/moby_update/manip/joint_manip.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/path/path_sample.hpp"

namespace qz::game {

namespace {

namespace zrfp = zurorad_ferry_pvar;
namespace zrfs = zurorad_ferry_state;
namespace zrfd = zurorad_ferry_dock;
using host_words::f;
using host_words::h;

constexpr float kZuroradFerryJointStep = 0.026179941f;    // 1.5 degrees a tick
// About 2 degrees a tick, a full rise and fall in 180 ticks. The pitch and roll steps differ from
// it and from each other, so the three motions drift against one another instead of repeating
// together.
constexpr float kZuroradFerryHeaveStep = 0.034906588f;
constexpr float kZuroradFerryPitchStep = 0.028216157f;
constexpr float kZuroradFerryRollStep = 0.015417076f;
constexpr float kZuroradFerryHeave = 0.25f;
constexpr float kZuroradFerrySway = 0.08726646f;          // 5 degrees
constexpr float kZuroradFerryTiltLimit = 0.17453292f;     // 10 degrees
// At this rate the top speed below is reached after 48 ticks, and the whole path at top speed
// takes 750.
constexpr float kZuroradFerryRate = 2.7777781e-05f;       // the progress's acceleration and braking
constexpr float kZuroradFerryTop = 0.0013333333f;         // the progress's top speed
constexpr float kZuroradFerryHalfTurn = 3.14159f;         // a little short of pi
constexpr float kZuroradFerryTurnRate = 0.00058177649f;
constexpr float kZuroradFerryTurnTop = 0.104719765f;
// Distance in progress, not in world units: the turn-round happens in the last fifth of the trip.
constexpr float kZuroradFerryTurnReach = 0.2f;
// Extra joint rotation per unit of progress speed, about 0.067 radians a tick at top speed.
constexpr float kZuroradFerryJointSpin = 50.0f;
constexpr float kZuroradFerryDeckRadius = 0.5f;
constexpr float kZuroradFerryDeckSlack = 0.001f;
constexpr float kZuroradFerryFarAway = 32.0f;
constexpr uint64_t kZuroradFerryEarlyFrames = 5;
constexpr int32_t kZuroradFerryTextHome = 8013, kZuroradFerryTextB = 8014, kZuroradFerryTextC = 8015,
                  kZuroradFerryTextA = 8016;

float zferry_f32(const MobyArray& t, uint64_t slot, uint64_t at) { return h(pvar_read_word(t, slot, at)); }
void zferry_put(MobyArray& t, uint64_t slot, uint64_t at, float v) { pvar_write_f32(t, slot, at, f(v)); }
int32_t zferry_i32(const MobyArray& t, uint64_t slot, uint64_t at) {
    return wrapping_cast<int32_t>(pvar_read_u32(t, slot, at));
}
void zferry_put_i32(MobyArray& t, uint64_t slot, uint64_t at, int32_t v) {
    pvar_write_u32(t, slot, at, wrapping_cast<uint32_t>(v));
}

// The level point list of the index; none when the index is outside the list.
const PathPoints* zferry_points(const GameState& g, int32_t index) {
    // The negative test has to come first, because the cast would turn -1 into a huge index.
    if (index < 0 || static_cast<uint64_t>(index) >= g.path_table.size()) return nullptr;
    return &at(g.path_table, static_cast<uint64_t>(index));
}

// A path a trip or a dock can use: valid, with two points at least.
const PathPoints* zferry_route_points(const GameState& g, int32_t index) {
    // Docking reads the point next to the end to find its heading, so a single point is not
    // enough.
    const PathPoints* p = zferry_points(g, index);
    return p != nullptr && p->size() >= 2 ? p : nullptr;
}

float zferry_distance(const Ps2Vec& a, const Ps2Vec& b) {
    const float dx = h(a.x) - h(b.x), dy = h(a.y) - h(b.y), dz = h(a.z) - h(b.z);
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz);
}

// Docks at `from`, headed toward `toward`.
void zferry_dock_at(MobyArray& t, uint64_t slot, const Ps2Vec& from, const Ps2Vec& toward) {
    // Only the base pose is set here. The moby itself moves when zferry_motion runs later in the
    // tick.
    pvar_write_vec4(t, slot, zrfp::kBasePosition, from);
    zferry_put(t, slot, zrfp::kBaseYaw, host::angle_of(h(toward.y) - h(from.y), h(toward.x) - h(from.x)));
}

// Runs on the first tick and leads either to a ferry that stays put or to one that docks.
void zferry_start(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    for (const uint64_t at : {zrfp::kJointX, zrfp::kJointY, zrfp::kJointZ, zrfp::kWord284}) zferry_put(t, slot, at, 0.0f);
    // A path A of -1 marks a ferry without trips. Its placed pose becomes the base, and the fixed
    // state has no case in the update's switch, so it only heaves and sways.
    if (zferry_i32(t, slot, zrfp::kPathA) == -1) {
        pvar_write_vec4(t, slot, zrfp::kBasePosition, t[slot].position);
        pvar_write_vec4(t, slot, zrfp::kBaseRotation, t[slot].rotation);
        zferry_put_i32(t, slot, zrfp::kInService, 1);
        t[slot].state = zrfs::kFixed;
        return;
    }
    pvar_write_u16(t, slot, zrfp::kMark, 0xFFFF);
    // With no dock stored, the first pick cannot match the current dock and return early, so the
    // dock's pose and route get set.
    zferry_put_i32(t, slot, zrfp::kDock, zrfd::kNone);
    zurorad_ferry_pick_dock(ctx, slot);
    t[slot].activation_distance = 255;
    t[slot].state = zrfs::kDocked;
}

// The kind is tested first, since the moby index counts only when the hero's ground probe has hit
// something.
bool zferry_hero_aboard(const ServicesContext& ctx, uint64_t slot) {
    return ctx.hero.ground_hit_kind != 0 && ctx.hero.ground_hit_moby == slot;
}

// While the hero is off the ferry, it moves to whichever dock suits his position; once he stands
// on it the dock is fixed and the prompt takes over.
void zferry_docked(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    if (!zferry_hero_aboard(ctx, slot)) {
        zurorad_ferry_pick_dock(ctx, slot);
        return;
    }
    // A conversation holds the ferry (the game state keeps no "no moby"
    // value beside the conversation flag, so the flag alone tells).
    if (ctx.game.interaction_active != 0) return;
    // A negative deck index means no outline to check, and standing on the moby is enough.
    const int32_t deck = zferry_i32(t, slot, zrfp::kDeck);
    if (deck >= 0 && !zurorad_ferry_on_deck(ctx, ctx.hero.position, deck)) return;
    // The prompt is asked for on every tick that gets this far, and a result of 0 blocks the
    // departure. The button must be newly pressed and the hero on the ground. The trip itself
    // begins on the next tick.
    const uint32_t shown = zurorad_ferry_prompt(t, ctx.game, slot);
    if ((ctx.hero.input.pad.pressed & 0x10u) != 0 && shown != 0 && ctx.hero.airborne_frames == 0)
        t[slot].state = zrfs::kTravelling;
}

// Moves the progress toward its target, places the base pose on the route from it, and docks again
// on arrival.
void zferry_travelling(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    HeroSnapshot& view = hero_snapshot_refresh(ctx);
    view.two_values = {1, wrapping_cast<int16_t>(pvar_read_u16(t, slot, zrfp::kDeck))};
    view.two_words = {5, 5};

    // The target is 1 for a trip out from a start and 0 for a trip back from the common dock.
    const float target = zferry_f32(t, slot, zrfp::kTarget);
    float progress = zferry_f32(t, slot, zrfp::kProgress), speed = zferry_f32(t, slot, zrfp::kProgressSpeed);
    // Progress and speed are both changed in place, so both have to be written back for the next
    // tick.
    seek_with_braking(target, kZuroradFerryRate, kZuroradFerryRate, kZuroradFerryTop, progress, speed);
    zferry_put(t, slot, zrfp::kProgress, progress);
    zferry_put(t, slot, zrfp::kProgressSpeed, speed);
    // The joint was already stored for this tick before the state ran, so this extra turn shows on
    // the next one.
    zferry_put(t, slot, zrfp::kJointX, wrap_angle(zferry_f32(t, slot, zrfp::kJointX) + speed * kZuroradFerryJointSpin));

    // Without a usable route the base pose stays where it is, but the progress still runs and the
    // trip still ends.
    if (const PathPoints* route = zferry_route_points(ctx.game, zferry_i32(t, slot, zrfp::kRoute))) {
        // The progress is spread over the gaps between points: with 5 points a progress of 0.5
        // gives 2.0, the third point.
        const float at_t = static_cast<float>(route->size() - 1) * progress;
        const PathSample s = path_sample(*route, route->size(), false, at_t, true);
        pvar_write_vec4(t, slot, zrfp::kBasePosition, {f(s.position[0]), f(s.position[1]), f(s.position[2]), f(s.position[3])});
        pvar_write_vec4(t, slot, zrfp::kBaseRotation,
                        {f(s.orientation[0]), f(s.orientation[1]), f(s.orientation[2]), f(s.orientation[3])});
    }
    // The y angle of the path is dropped, so the pitch comes from the sway alone.
    zferry_put(t, slot, zrfp::kBaseRotation + 4, 0.0f);

    // With a target of 1 this begins once the progress passes 0.8. The ferry swings round by half
    // a turn on the way in, which matches the dock's heading back along the path.
    if (std::fabs(progress - target) < kZuroradFerryTurnReach) {
        float turn = zferry_f32(t, slot, zrfp::kTurn), turn_speed = zferry_f32(t, slot, zrfp::kTurnSpeed);
        seek_with_braking(kZuroradFerryHalfTurn, kZuroradFerryTurnRate, kZuroradFerryTurnRate, kZuroradFerryTurnTop,
                          turn, turn_speed);
        zferry_put(t, slot, zrfp::kTurn, turn);
        zferry_put(t, slot, zrfp::kTurnSpeed, turn_speed);
    } else {
        // Outside the final stretch the turn is held at 0, so a new trip does not begin with the
        // last one's turn.
        zferry_put(t, slot, zrfp::kTurn, 0.0f);
    }
    float yaw = zferry_f32(t, slot, zrfp::kBaseYaw);
    // A trip toward 0 runs the route from its end to its start, so the yaw gets half a turn; the
    // swing near the dock is added on top.
    if (target == 0.0f) yaw = wrap_angle(yaw + kZuroradFerryHalfTurn);
    yaw = wrap_angle(yaw + zferry_f32(t, slot, zrfp::kTurn));
    zferry_put(t, slot, zrfp::kBaseYaw, yaw);

    // An exact comparison, which depends on the seek finishing on the target itself and not merely
    // near it.
    if (progress == target) {
        // The hero now stands nearest to another dock than at departure, so the pick normally
        // resets the progress and target for the way back.
        zurorad_ferry_pick_dock(ctx, slot);
        t[slot].state = zrfs::kDocked;
    }
}

// Joint 0 turns 1.5 degrees a tick about x (its record installed first).
void zferry_joint(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // The install is done only while the record is absent; afterwards just its rotation is
    // replaced each tick.
    if (at(t[slot].pvars, zrfp::kJointPresent) == 0)  // the block holds 336 bytes by now
        joint_manip_install(ctx, slot, 0, slot, zrfp::kJoint);
    // This turn goes on in every state, docked or not, since the update calls it before looking at
    // the state.
    const float x = wrap_angle(zferry_f32(t, slot, zrfp::kJointX) + kZuroradFerryJointStep);
    zferry_put(t, slot, zrfp::kJointX, x);
    const std::array<float, 4> q =
        manip_rotation(x, zferry_f32(t, slot, zrfp::kJointY), zferry_f32(t, slot, zrfp::kJointZ));
    joint_manip_store(ctx, slot, slot, zrfp::kJoint, {f(q[0]).bits, f(q[1]).bits, f(q[2]).bits, f(q[3]).bits});
}

// The heave and the sway about the base pose, which the moby takes.
void zferry_motion(MobyArray& t, uint64_t slot) {
    // The offsets are added to the stored base pose, not to the moby's last pose, so they do not
    // pile up from tick to tick.
    Ps2Vec p = pvar_read_vec4(t, slot, zrfp::kBasePosition);
    Ps2Vec r = pvar_read_vec4(t, slot, zrfp::kBaseRotation);
    // Advances one stored phase, keeps it wrapped and returns its sine. Each call moves its phase
    // on by a step, so a phase must be used once a tick.
    const auto phase = [&](uint64_t at, float step) {
        const float a = wrap_angle(zferry_f32(t, slot, at) + step);
        zferry_put(t, slot, at, a);
        return host::sin_f32(a);
    };
    // The ferry rises and sinks by at most 0.25 about its base height.
    p.z = f(h(p.z) + phase(zrfp::kHeave, kZuroradFerryHeaveStep) * kZuroradFerryHeave);
    const float pitch = wrap_angle(h(r.y) + phase(zrfp::kPitchPhase, kZuroradFerryPitchStep) * kZuroradFerrySway);
    const float roll = wrap_angle(h(r.x) + phase(zrfp::kRollPhase, kZuroradFerryRollStep) * kZuroradFerrySway);
    // A base roll of 8 degrees with the full 5 of sway would be 13 and is cut to 10. The z angle,
    // the yaw, passes through without a limit.
    r.x = f(std::clamp(roll, -kZuroradFerryTiltLimit, kZuroradFerryTiltLimit));
    r.y = f(std::clamp(pitch, -kZuroradFerryTiltLimit, kZuroradFerryTiltLimit));
    t[slot].position = p;
    t[slot].rotation = r;
}

// Rewrites the deck's point list in the level's path table, so that region queries such as the one
// in zurorad_ferry_on_deck find the outline where the ferry is now.
void zferry_deck(ServicesContext& ctx, uint64_t slot) {
    const int32_t index = zferry_i32(ctx.table, slot, zrfp::kDeck);
    if (index < 0 || static_cast<uint64_t>(index) >= ctx.game.path_table.size()) return;
    PathPoints& region = at(ctx.game.path_table, static_cast<uint64_t>(index));
    // The list is overwritten in place and not resized, so one with another number of points is
    // left as it is.
    if (region.size() != kZuroradFerryDeck.size()) return;
    const MobyRecord& m = ctx.table[slot];
    const std::array<Ps2Vec, 8> outline = zurorad_ferry_deck_outline(m.matrix, m.position);
    std::copy(outline.begin(), outline.end(), region.begin());
}

}  // namespace

// Each corner is turned by the matrix rows and moved by the position. With unturned rows and a
// position of (10, 20, 3), a corner at (2, 1, 0) lands on (12, 21, 3).
std::array<Ps2Vec, 8> zurorad_ferry_deck_outline(const std::array<Ps2Float, 16>& matrix, const Ps2Vec& position) {
    std::array<Ps2Vec, 8> out{};
    const std::array<float, 4> base{h(position.x), h(position.y), h(position.z), h(position.w)};
    for (uint64_t i = 0; i < kZuroradFerryDeck.size(); ++i) {
        const std::array<float, 4>& p = at(kZuroradFerryDeck, i);
        std::array<float, 4> q{};
        for (uint64_t lane = 0; lane < 4; ++lane) {
            float v = at(base, lane);
            // The fourth lane also takes the corner's own w; the fourth row of the matrix is not
            // used.
            if (lane == 3) v += p[3];
            v += p[0] * h(at(matrix, lane));
            v += p[1] * h(at(matrix, 4 + lane));
            v += p[2] * h(at(matrix, 8 + lane));
            at(q, lane) = v;
        }
        at(out, i) = {f(q[0]), f(q[1]), f(q[2]), f(q[3])};
    }
    return out;
}

// Clearing the in-service word makes the update set the out-of-service flag again on each tick it
// runs, until zurorad_ferry_pick_dock chooses a different dock and brings the ferry back.
void zurorad_ferry_retire(MobyArray& table, uint64_t slot) {
    MobyRecord& m = table[slot];
    m.always_active = 0;
    m.flags = static_cast<uint16_t>(m.flags | kZuroradFerryOutOfService);
    m.kept_in_grid = 0;
    zferry_put_i32(table, slot, zrfp::kInService, 0);
}

uint32_t zurorad_ferry_prompt(MobyArray& table, GameState& game, uint64_t slot) {
    int32_t text = kZuroradFerryTextB;
    const int32_t route = zferry_i32(table, slot, zrfp::kRoute);
    // The stored target is either 1 or 0, so this asks whether the ferry is about to leave a
    // start. From the common dock the text depends on the route it would take back, with B as the
    // fallback.
    if (zferry_f32(table, slot, zrfp::kTarget) > 0.9f) text = kZuroradFerryTextHome;
    else if (route == zferry_i32(table, slot, zrfp::kPathA)) text = kZuroradFerryTextA;
    else if (route == zferry_i32(table, slot, zrfp::kPathC)) text = kZuroradFerryTextC;
    return show_message_text(game, kZuroradFerryMessageSlot, text);
}

// The hero counts as on the deck when the region query does not push him, or pushes him by less
// than 0.001, which absorbs rounding at the edge.
bool zurorad_ferry_on_deck(const ServicesContext& ctx, const Ps2Vec& point, int32_t region) {
    // No region to test against counts as being on the deck.
    if (region < 0) return true;
    const RegionPoint p{h(point.x), h(point.y), h(point.z), h(point.w)};
    const RegionPush push = region_nearest_edge_point(ctx, kZuroradFerryDeckRadius, static_cast<uint64_t>(region), p);
    if (!push.pushed) return true;
    const float dx = push.point[0] - p[0], dy = push.point[1] - p[1], dz = push.point[2] - p[2];
    return host::sqrt_f32(dx * dx + dy * dy + dz * dz) < kZuroradFerryDeckSlack;
}

// Chooses the dock from the hero's position and resets the trip only when the choice changes.
void zurorad_ferry_pick_dock(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    const int32_t index_a = zferry_i32(t, slot, zrfp::kPathA), index_b = zferry_i32(t, slot, zrfp::kPathB),
                  index_c = zferry_i32(t, slot, zrfp::kPathC);
    const PathPoints* a = zferry_route_points(ctx.game, index_a);
    const PathPoints* b = zferry_route_points(ctx.game, index_b);
    const PathPoints* c = zferry_route_points(ctx.game, index_c);
    // All three paths must be usable. Otherwise the dock, route and service stay as they were.
    if (a == nullptr || b == nullptr || c == nullptr) return;
    const Ps2Vec& hero = ctx.hero.position;
    // The candidates are the first points of A and B and the last point of C, the common dock.
    const float da = zferry_distance(hero, a->front()), dc = zferry_distance(hero, c->back()),
                db = zferry_distance(hero, b->front());
    const float nearer = da < dc ? da : dc;  // dC when dA is not a number
    int32_t choice = zrfd::kCommon;
    // With distances A 40, common 25 and B 30, the nearer of the first two is 25, B is not closer,
    // and the common dock wins. With A at 10 it would be A. A tie between A and the common dock
    // goes to the common dock.
    if (nearer > db) choice = zrfd::kStartB;
    else if (dc > da) choice = zrfd::kStartA;
    // Leaving here keeps the progress and the route, and also a retirement. It means the level
    // requests below are read only at the moment the dock changes.
    if (choice == zferry_i32(t, slot, zrfp::kDock)) return;

    zferry_put_i32(t, slot, zrfp::kDock, choice);
    // The setting for a start dock; the common dock replaces both values further down.
    zferry_put(t, slot, zrfp::kProgress, 0.0f);
    zferry_put(t, slot, zrfp::kTarget, 1.0f);
    MobyRecord& m = t[slot];
    const std::optional<MobySpawnTemplate> spawn = ctx.classes.class_spawn_template(m.class_id);
    // Undoes what zurorad_ferry_retire cleared, taking the grid setting from the class's template,
    // or 0 when there is none.
    m.kept_in_grid = spawn ? spawn->kept_in_grid : 0;
    m.always_active = 1;
    m.flags = static_cast<uint16_t>(m.flags & ~kZuroradFerryOutOfService);
    zferry_put_i32(t, slot, zrfp::kInService, 1);

    if (choice == zrfd::kStartA || choice == zrfd::kStartB) {
        const PathPoints& route = choice == zrfd::kStartA ? *a : *b;
        // Docked at the first point and facing the second, the way the trip will leave.
        zferry_dock_at(t, slot, at(route, uint64_t{0}), at(route, uint64_t{1}));
        zferry_put_i32(t, slot, zrfp::kRoute, choice == zrfd::kStartA ? index_a : index_b);
        return;
    }
    // Facing the last point but one, so the ferry looks back along path C, ready to leave.
    zferry_dock_at(t, slot, c->back(), at(*c, c->size() - 2));
    zferry_put(t, slot, zrfp::kProgress, 1.0f);
    zferry_put(t, slot, zrfp::kTarget, 0.0f);
    // The request for B is tested first and wins when both are pending.
    if (level_request_pending(ctx, pvar_read_u32(t, slot, zrfp::kFlagRouteB))) {
        zferry_put_i32(t, slot, zrfp::kRoute, index_b);
    } else if (level_request_pending(ctx, pvar_read_u32(t, slot, zrfp::kFlagRouteA))) {
        zferry_put_i32(t, slot, zrfp::kRoute, index_a);
    } else {
        // With no request the earlier route is kept, so a hero who has just arrived can ride back.
        // The distance ignores height and uses the moby's present position, which does not yet
        // follow the new base.
        const float dx = h(hero.x) - h(t[slot].position.x), dy = h(hero.y) - h(t[slot].position.y);
        // In the first five frames the ferry retires however near the hero is.
        if (host::sqrt_f32(dx * dx + dy * dy) > kZuroradFerryFarAway || ctx.frame < kZuroradFerryEarlyFrames)
            zurorad_ferry_retire(t, slot);
    }
}

// The joint comes first, then the state sets the base pose, and motion, deck and motion record
// follow in that order because each uses the result of the one before.
void zurorad_ferry_update(ServicesContext& ctx, uint64_t slot) {
    MobyArray& t = ctx.table;
    // Extending the block first lets the code below read and write its words without checking the
    // size each time.
    pvar_extend(t, slot, zrfp::kBlock);
    // The pose has to be copied before the state and the motion change it, since the record at the
    // end is built from the difference.
    const Ps2Vec before = t[slot].position;
    const std::array<Ps2Float, 3> turned_from{t[slot].rotation.x, t[slot].rotation.y, t[slot].rotation.z};

    MobyRecord& m = t[slot];
    // Set afresh each tick from the in-service word, but the state code below can still change it
    // through a dock pick or a retirement.
    if (ctx.game.flow_mode == 2 || zferry_i32(t, slot, zrfp::kInService) == 0) {
        m.always_active = 0;
        m.flags = static_cast<uint16_t>(m.flags | kZuroradFerryOutOfService);
    } else {
        m.always_active = 1;
        m.flags = static_cast<uint16_t>(m.flags & ~kZuroradFerryOutOfService);
    }
    zferry_joint(ctx, slot);

    switch (t[slot].state) {
        case zrfs::kStart: zferry_start(ctx, slot); break;
        case zrfs::kDocked: zferry_docked(ctx, slot); break;
        case zrfs::kTravelling: zferry_travelling(ctx, slot); break;
        default: break;
    }

    zferry_motion(t, slot);
    // Has to follow the motion, or the outline would lie at the previous tick's position.
    zferry_deck(ctx, slot);
    const MobyRecord& n = t[slot];
    // This tick's displacement, heave included, is stored with the rotations before and after it.
    const std::array<Ps2Float, 4> moved{f(h(n.position.x) - h(before.x)), f(h(n.position.y) - h(before.y)),
                                        f(h(n.position.z) - h(before.z)), f(h(n.position.w) - h(before.w))};
    trigger_record_store(t[slot].pvars, zrfp::kMotion, moved, turned_from, {n.rotation.x, n.rotation.y, n.rotation.z});
}

}  // namespace qz::game
