// The station transport and the ferry: travel along a path, the lean and
// the float on the spot, the boarding prompts and the states of each.
#include "qz-game/src/moby_update/classes/units/ravazi/transport.hpp"

#include <array>
#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/game_state/game_state.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/path_platform.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/creature/region/level_tables.hpp"
#include "qz-game/src/moby_update/creature/small_routines.hpp"
#include "qz-game/src/moby_update/creature/turning.hpp"
#include "qz-game/src/moby_update/interact/interaction.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/message_box.hpp"
#include "qz-game/src/moby_update/services/moby_events.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace tpf = transport_field;
namespace trs = station_transport_state;
namespace tfs = ferry_state;
namespace trh = creature_host;
using TVec = trh::Vec4;

// Moves two vehicles along level paths, one tick per call, and offers the hero a ride. Each update
// saves the pose, runs the handler of the current state, then adds the idle float and records how
// far the pose changed. Both share one path follower, whose progress lives in the waypoint word:
// whatever starts a leg sets that word to 1, and the follower advances it. The scene_state byte
// picks the path, as a station index for the transport and as an end bit for the ferry.
constexpr float kTrArrive = 0.6f;
constexpr float kTrTravelRate = 0.0012500002f, kTrTravelTop = 0.3f;
// Pitch gains speed four times as fast as heading and roll; the turn top is common to the three.
constexpr float kTrPitchRate = 0.00087266474f, kTrTurnRate = 0.00021816618f, kTrTurnTop = 0.20943953f;
// Radians, 15 degrees either way.
constexpr float kTrPitchLimit = 0.2617994f;
constexpr float kTrCallSpeed = 0.3f;
constexpr int32_t kTrStations = 5;
constexpr uint16_t kTrSoundClass = kStationTransportClass;
constexpr uint16_t kTrDormantFlags = 0x0041;
constexpr std::array<int32_t, 4> kFerryTexts{3022, 3023, 3019, 3021};

float tx_f(const MobyArray& t, uint64_t m, uint64_t at) { return trh::pvar_f32(t, m, at); }
void tx_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { trh::set_pvar_f32(t, m, at, v); }
int32_t tx_i(const MobyArray& t, uint64_t m, uint64_t at) { return trh::pvar_i32(t, m, at); }
void tr_seti(MobyArray& t, uint64_t m, uint64_t at, int32_t v) {
    pvar_write_u32(t, m, at, std::bit_cast<uint32_t>(v));
}

// Null for a negative index, one past the table or an empty path, so a caller holding a pointer
// may read the first and last point unchecked.
const PathPoints* tr_path(const GameState& g, int32_t s) {
    if (s < 0 || static_cast<uint64_t>(s) >= g.path_table.size()) return nullptr;
    const PathPoints& p = at(g.path_table, static_cast<uint64_t>(s));
    return p.empty() ? nullptr : &p;
}


// angle_seek_accel on a rotation lane with its speed in the block.
void tr_seek_lane(MobyArray& t, uint64_t m, Ps2Float& lane, float target, float rate, uint64_t speed_at) {
    float angle = lane.to_host();
    float speed = tx_f(t, m, speed_at);
    angle_seek_accel(target, rate, rate, kTrTurnTop, angle, speed);
    lane = trh::w(angle);
    tx_setf(t, m, speed_at, speed);
}

// Releases the voice only if it still belongs to this moby, since the stored number may by now
// name a voice of another owner. The word goes back to -1 in every case.
void tr_stop_voice(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t v = tx_i(t, m, tpf::kVoice);
    if (v >= 0 && ctx.sound != nullptr) {
        const uint32_t owner = narrow<uint32_t>(m);
        const VoiceOwner q = sound_voice_query(ctx, v);
        if (q.found && q.owner == owner && ctx.sound->voice_owned(static_cast<uint32_t>(v), owner))
            ctx.sound->release_voice(static_cast<uint32_t>(v), owner);
    }
    tr_seti(t, m, tpf::kVoice, -1);
}

// Called on each moving tick: starts the sound again once the stored voice is no longer owned.
// With no sound service ownership can't be asked, so any value but -1 counts as playing.
void tr_keep_voice(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t v = tx_i(t, m, tpf::kVoice);
    if (ctx.sound != nullptr) {
        if (v >= 0 && ctx.sound->voice_owned(static_cast<uint32_t>(v), narrow<uint32_t>(m))) return;
    } else if (v != -1) {
        return;
    }
    tr_seti(t, m, tpf::kVoice, push_moby_event_ex(ctx, 0, 4, m, kTrSoundClass));
}

// The slot's interaction value: whether the transport is busy.
void tr_report(ServicesContext& ctx, uint64_t m, bool busy) { interact_set_value(ctx, m, busy ? 1 : 0); }

// The hero standing on it after landing (the hold on a ledge not counted).
bool tr_hero_standing(const HeroRecord& h, uint64_t m) {
    return h.ground_hold == 0 && h.ground_hit_kind != 0 && h.ground_hit_moby == m;
}

// The button counts only while the message box belongs to the transport's slot, so a press meant
// for another prompt doesn't start a ride.
bool tr_accepted(const GameState& g) {
    return (g.pad_bits & kInteractButton) != 0 && g.message_box_owner == uint32_t{kTransportMessageSlot};
}

void tr_hold_hero(ServicesContext& ctx, uint64_t m) {
    if (transport_hero_aboard(ctx.hero, m)) hero_snapshot_refresh(ctx).two_words = {4, 4};
}

// Both boarding states wait on this. The walk is requested in one tick and first tested in the
// next, so a hero not in one of these states by then makes the ride start at once.
bool tr_walking_to_point(const HeroRecord& h) { return h.state == 101 || h.state == 102 || h.state == 103; }

// ---- The station transport -------------------------------------------------------------

int32_t st_station(const MobyArray& t, uint64_t m) { return t[m].scene_state > 4 ? 4 : t[m].scene_state; }
// Each base is a row of 4-byte words indexed by station, so station 3 is read at base + 12. A word
// of -1 means none.
int32_t st_path(const MobyArray& t, uint64_t m, uint64_t base, int32_t k) {
    return tx_i(t, m, base + 4 * static_cast<uint64_t>(k));
}
// The outbound path of station k, its carry path when it has none.
int32_t st_first_path(const MobyArray& t, uint64_t m, int32_t k) {
    const int32_t o = st_path(t, m, tpf::kOutbound, k);
    return o != -1 ? o : st_path(t, m, tpf::kCarry, k);
}

void st_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    transport_place_at_start(t, ctx.game, m, st_first_path(t, m, 0), true);
    t[m].spawn_mark = 0;
    t[m].activation_distance = 255;
    t[m].state = trs::kParked;
    // Has to be -1, because 0 would be a request for station 0.
    tr_seti(t, m, tpf::kRequested, -1);
    t[m].kept_in_grid = 0;
    if (moby_spawn_id_marked(ctx.game, t, m)) despawn_moby(ctx, m);
}

// Waits for a call and answers it for the lowest matching station. With a request for station 3
// and the hero inside the cuboid of station 1, the loop stops at 1 and the request is dropped
// below. A request outside 0 to 4 matches nothing.
void st_parked(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (pvar_read_u32(t, m, tpf::kCallEnable) == 0) return;
    const TVec h = trh::vec(ctx.hero.position);
    const int32_t requested = tx_i(t, m, tpf::kRequested);
    int32_t k = 0;
    for (; k < kTrStations; ++k) {
        const int32_t cuboid = st_path(t, m, tpf::kCallCuboid, k);
        if ((cuboid != -1 && point_in_level_cuboid(ctx, cuboid, {h[0], h[1], h[2]})) || requested == k) break;
    }
    if (k == kTrStations) return;
    transport_set_grid_flag(ctx, m, true);
    // The transport jumps to the start of the chosen path from wherever it was last parked.
    transport_place_at_start(t, ctx.game, m, st_first_path(t, m, k), true);
    t[m].scene_state = static_cast<uint8_t>(k);
    t[m].state = trs::kOutbound;
    t[m].spawn_mark = 128;
    // Point 0 is where it now stands, so the first target is point 1.
    tr_seti(t, m, tpf::kWaypoint, 1);
    tr_seti(t, m, tpf::kRequested, -1);
    // Enters at the travel top speed instead of gathering speed from rest.
    tx_setf(t, m, tpf::kSpeed, kTrCallSpeed);
}

// A station without an outbound path counts as reached at once; the call has already put the
// transport on the first point of its carry path.
void st_outbound(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const int32_t o = st_path(t, m, tpf::kOutbound, st_station(t, m));
    if (o != -1 && !transport_follow_path(ctx, m, o)) return;
    t[m].state = trs::kAtStation;
    tr_seti(t, m, tpf::kArrived, -1);
}

void st_at_station(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    transport_level_pitch(t, m);
    if (!tr_hero_standing(ctx.hero, m)) return;
    show_message_text(ctx.game, kTransportMessageSlot, kStationBoardText);
    if (!tr_accepted(ctx.game)) return;
    transport_hero_anchor(ctx, m);
    t[m].state = trs::kBoarding;
    // The carry path is a new leg, so the count left by the outbound one must be reset.
    tr_seti(t, m, tpf::kWaypoint, 1);
}

void st_carrying(ServicesContext& ctx, uint64_t m) {
    tr_hold_hero(ctx, m);
    MobyArray& t = ctx.table;
    if (transport_follow_path(ctx, m, st_path(t, m, tpf::kCarry, st_station(t, m)))) t[m].state = trs::kDroppedOff;
}

// Without a departure path it parks where it is once the hero is more than 5 away on the flat, and
// stays in the grid. With one it waits for a full 3D gap above 15 before flying off.
void st_dropped_off(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    transport_level_pitch(t, m);
    const TVec p = trh::vec(t[m].position), h = trh::vec(ctx.hero.position);
    if (st_path(t, m, tpf::kDeparture, st_station(t, m)) == -1) {
        if (creature_host::flat_gap(p, h) > 5.0f) t[m].state = trs::kParked;
        return;
    }
    if (creature_host::gap3(p, h) > 15.0f) {
        t[m].state = trs::kDeparting;
        tr_seti(t, m, tpf::kWaypoint, 1);
    }
}

void st_departing(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    if (!transport_follow_path(ctx, m, st_path(t, m, tpf::kDeparture, st_station(t, m)))) return;
    // Undoes the mark and the grid flag set when the call was answered.
    t[m].spawn_mark = 0;
    t[m].state = trs::kParked;
    t[m].kept_in_grid = 0;
}

// ---- The ferry -----------------------------------------------------------------------------

int32_t fy_end_path(const MobyArray& t, uint64_t m, uint32_t end) {
    // Only the low bit counts: an end of 2 reads path 0, an end of 3 reads path 1.
    return tx_i(t, m, (end & 1u) == 0 ? tpf::kEndPath0 : tpf::kEndPath1);
}

// Placed without a heading, so the rotation it was spawned with is kept.
void fy_start(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    t[m].scene_state = wrapping_cast<uint8_t>(tx_i(t, m, tpf::kStartEnd));
    transport_place_at_start(t, ctx.game, m, fy_end_path(t, m, t[m].scene_state), false);
    tr_seti(t, m, tpf::kFerryMark, -1);
    tr_seti(t, m, tpf::kPause, 0);
    t[m].state = tfs::kWaiting;
    t[m].activation_distance = 255;
    t[m].spawn_mark = 255;
}

// Leaves for the other end.
void fy_leave(MobyArray& t, uint64_t m, uint8_t state) {
    // Flips the low bit and so selects the other path, which the follower reads from the next
    // travelling tick.
    t[m].scene_state = static_cast<uint8_t>(t[m].scene_state ^ 1u);
    t[m].state = state;
    tr_seti(t, m, tpf::kWaypoint, 1);
    // Disarmed here, so the prompt can't return on arrival until the hero has stepped off and the
    // update arms it again.
    pvar_write_u32(t, m, tpf::kArmed, 0);
}

// False when a path is unusable: the tick ends at once.
bool fy_waiting(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    const PathPoints* a = tr_path(ctx.game, tx_i(t, m, tpf::kEndPath0));
    const PathPoints* b = tr_path(ctx.game, tx_i(t, m, tpf::kEndPath1));
    // Both first points are needed below to tell which side the hero and the ferry are on.
    if (a == nullptr || b == nullptr) return false;
    const TVec a0 = trh::vec((*a)[0]), b0 = trh::vec((*b)[0]);
    const TVec h = trh::vec(ctx.hero.position);
    const bool hero_at_a = creature_host::gap3(h, a0) < creature_host::gap3(h, b0);
    // Asleep until woken by the notice word or by the hero entering the cuboid. Waking puts the
    // ferry on the first point farther from the hero and sends it along that path: a hero nearer
    // to path 0's start gets path 1.
    if (pvar_read_u32(t, m, tpf::kActive) == 0) {
        if (pvar_read_u32(t, m, tpf::kWakeNotice) != 0 ||
            point_in_level_cuboid(ctx, tx_i(t, m, tpf::kWakeCuboid), {h[0], h[1], h[2]})) {
            transport_set_grid_flag(ctx, m, true);
            t[m].scene_state = hero_at_a ? 1 : 0;
            t[m].flags = static_cast<uint16_t>(t[m].flags & ~kTrDormantFlags);
            transport_place_at_start(t, ctx.game, m, tx_i(t, m, hero_at_a ? tpf::kEndPath1 : tpf::kEndPath0), false);
            t[m].state = tfs::kTravelling;
            pvar_write_u32(t, m, tpf::kActive, 1);
            tr_seti(t, m, tpf::kWaypoint, 1);
            pvar_write_u32(t, m, tpf::kArmed, 0);
        } else {
            transport_set_grid_flag(ctx, m, false);
            t[m].flags = static_cast<uint16_t>(t[m].flags | kTrDormantFlags);
        }
        return true;
    }
    if (pvar_read_u32(t, m, tpf::kArmed) != 0 && transport_hero_aboard(ctx.hero, m)) {
        const int32_t choice = tx_i(t, m, (t[m].scene_state & 1u) == 0 ? tpf::kChoiceEnd0 : tpf::kChoiceEnd1);
        // Choices 1 to 4 index the table, so choice 3 shows text 3019; any other value passes -1.
        const int32_t text = choice >= 1 && choice <= 4 ? at(kFerryTexts, static_cast<uint64_t>(choice - 1)) : -1;
        show_message_text(ctx.game, kTransportMessageSlot, text);
        ctx.game.prompt_shown = 1;
        if (tr_accepted(ctx.game)) {
            transport_hero_anchor(ctx, m);
            fy_leave(t, m, tfs::kBoarding);
        }
        return true;
    }
    const TVec p = trh::vec(t[m].position);
    // Reached when no prompt is due. If the ferry and the hero are nearer to different path
    // starts, it sets off empty to the other side.
    const bool ferry_at_a = creature_host::gap3(p, a0) < creature_host::gap3(p, b0);
    if (ferry_at_a != hero_at_a) fy_leave(t, m, tfs::kTravelling);
    return true;
}

void fy_travelling(ServicesContext& ctx, uint64_t m) {
    tr_hold_hero(ctx, m);
    MobyArray& t = ctx.table;
    if (!transport_follow_path(ctx, m, fy_end_path(t, m, t[m].scene_state))) return;
    t[m].state = tfs::kWaiting;
    // The pause holds back arming in the update, not the ferry's own departure.
    tr_seti(t, m, tpf::kPause, trh::scaled_frames(ctx, 15));
}

}  // namespace

bool transport_hero_aboard(const HeroRecord& hero, uint64_t moby) { return path_platform_ridden(hero, moby); }

// Takes one step toward the current waypoint and returns true on reaching the last. An unusable
// path also returns true, so a leg without one ends at once instead of hanging; position and voice
// are then untouched.
bool transport_follow_path(ServicesContext& ctx, uint64_t m, int32_t s) {
    const PathPoints* path = tr_path(ctx.game, s);
    if (path == nullptr) return true;
    MobyArray& t = ctx.table;
    const uint64_t n = path->size();
    const int32_t raw = tx_i(t, m, tpf::kWaypoint);
    // Arrival leaves the word at n, one past the last index. With 4 points a stored 4 is read as
    // 3, and a negative value as 0.
    const uint64_t k = raw < 0 ? 0 : (static_cast<uint64_t>(raw) > n - 1 ? n - 1 : static_cast<uint64_t>(raw));
    const TVec wp = trh::vec(at(*path, k));
    const TVec p = trh::vec(t[m].position);
    const float dx = wp[0] - p[0], dy = wp[1] - p[1], dz = wp[2] - p[2];
    const float len = host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    bool done = false;
    // The radius is twice the top step of 0.3, so a waypoint isn't jumped over between two ticks.
    if (len < kTrArrive) {
        tr_seti(t, m, tpf::kWaypoint, narrow<int32_t>(k + 1));
        done = k + 1 == n;
    }
    float unused = 0.0f;
    float speed = tx_f(t, m, tpf::kSpeed);
    // Braking looks at the straight gap to the final point, not the length of path left, so
    // corners don't slow it but a path bending back near its end does.
    seek_with_braking(creature_host::gap3(p, trh::vec(path->back())), kTrTravelRate, kTrTravelRate, kTrTravelTop, unused, speed);
    tx_setf(t, m, tpf::kSpeed, speed);
    float sx = 0.0f, sy = 0.0f, sz = 0.0f;
    // Standing exactly on the waypoint would divide by zero; the step is then zero.
    if (len != 0.0f) {
        sx = dx * speed / len;
        sy = dy * speed / len;
        sz = dz * speed / len;
    }
    const TVec now{p[0] + sx, p[1] + sy, p[2] + sz, wp[3]};
    t[m].position = trh::words(now);
    const float e = host::atan2_f32(sz, host::sqrt_f32(sx * sx + sy * sy));
    // The lean is the climb angle negated and clamped: a climb of 0.1 gives -0.1, one of 0.5 gives
    // -0.2617994.
    const float lean = -e < -kTrPitchLimit ? -kTrPitchLimit : (-e > kTrPitchLimit ? kTrPitchLimit : -e);
    tr_seek_lane(t, m, t[m].rotation.y, lean, kTrPitchRate, tpf::kPitchRate);
    tr_seek_lane(t, m, t[m].rotation.z, creature_angle_to(now[0], now[1], wp[0], wp[1]), kTrTurnRate,
                 tpf::kHeadingRate);
    // Needs the heading rate just updated above. At speed 0.3 and a rate of 0.01 the roll target
    // is -0.15, and it returns to level as the turn dies out.
    const float bank = tx_f(t, m, tpf::kSpeed) * tx_f(t, m, tpf::kHeadingRate) * -50.0f;
    tr_seek_lane(t, m, t[m].rotation.x, bank, kTrTurnRate, tpf::kRollRate);
    if (done) {
        tr_stop_voice(ctx, m);
    } else {
        tr_keep_voice(ctx, m);
    }
    return done;
}

// For ticks spent standing still: carries on from the pitch speed left by travel and leaves
// heading and roll alone.
void transport_level_pitch(MobyArray& t, uint64_t m) {
    tr_seek_lane(t, m, t[m].rotation.y, 0.0f, kTrPitchRate, tpf::kPitchRate);
}

// The position and rotation passed in must be those from before this tick's movement. The bob and
// wobble run first, so the recorded change covers both the travel and the float.
void transport_float_step(ServicesContext& ctx, uint64_t m, uint64_t offset_word, uint64_t phase_word,
                          uint64_t wobble_a, uint64_t wobble_b, const Ps2Vec& position, const Ps2Vec& rotation) {
    moby_bob_z(ctx, m, 0.2f, 0.034906585f, phase_word, offset_word);
    moby_wobble_tilt(ctx, m, 0.07853982f, 0.020362176f, 0.029088823f, wobble_a, wobble_b);
    MobyArray& t = ctx.table;
    const TVec p = trh::vec(t[m].position), q = trh::vec(position);
    const Ps2Vec& r = t[m].rotation;
    trigger_record_store(t[m].pvars, tpf::kRecord,
                         {trh::w(p[0] - q[0]), trh::w(p[1] - q[1]), trh::w(p[2] - q[2]), trh::w(p[3] - q[3])},
                         {rotation.x, rotation.y, rotation.z}, {r.x, r.y, r.z});
}

// The hero is sent to the moby's position and heading as they are now. Both callers switch to a
// boarding state, which follows no path, so the target doesn't travel away.
void transport_hero_anchor(ServicesContext& ctx, uint64_t m) {
    const MobyRecord& me = ctx.table[m];
    hero_snapshot_add_override(hero_snapshot_refresh(ctx),
                               walk_to_point_override({{me.position.x, me.position.y, me.position.z}, me.rotation.z, 0}));
}

// An unusable path leaves the moby where it is. The heading, when asked for, points from the first
// point to the second.
void transport_place_at_start(MobyArray& t, const GameState& g, uint64_t m, int32_t s, bool heading) {
    const PathPoints* path = tr_path(g, s);
    if (path == nullptr) return;
    const Ps2Vec& a = (*path)[0];
    t[m].position = a;
    if (!heading) return;
    const Ps2Vec& b = path->size() > 1 ? (*path)[1] : a;
    t[m].rotation.z = trh::w(creature_angle_to(trh::f(a.x), trh::f(a.y), trh::f(b.x), trh::f(b.y)));
}

// Switching on restores the value from the class's spawn template, not a fixed 1; a class without
// a template gets 0.
void transport_set_grid_flag(ServicesContext& ctx, uint64_t m, bool on) {
    MobyRecord& me = ctx.table[m];
    if (!on) {
        me.kept_in_grid = 0;
        return;
    }
    const std::optional<MobySpawnTemplate> tpl = ctx.classes.class_spawn_template(me.class_id);
    me.kept_in_grid = tpl ? tpl->kept_in_grid : 0;
}

void ravazi_transport_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    pvar_extend(t, m, tpf::kStationBlock);
    // Copied before any handler runs, since the float step compares against them.
    const Ps2Vec p0 = t[m].position, r0 = t[m].rotation;
    // Uses the state from before the switch, so a change is reported one tick later. The range
    // test depends on the numeric order of the states.
    tr_report(ctx, m, t[m].state >= trs::kOutbound && t[m].state <= trs::kDroppedOff);
    switch (t[m].state) {
        case trs::kStart: st_start(ctx, m); break;
        case trs::kParked: st_parked(ctx, m); break;
        case trs::kOutbound: st_outbound(ctx, m); break;
        case trs::kAtStation: st_at_station(ctx, m); break;
        case trs::kBoarding:
            if (!tr_walking_to_point(ctx.hero)) t[m].state = trs::kCarrying;
            break;
        case trs::kCarrying: st_carrying(ctx, m); break;
        case trs::kDroppedOff: st_dropped_off(ctx, m); break;
        case trs::kDeparting: st_departing(ctx, m); break;
        default: break;
    }
    transport_float_step(ctx, m, tpf::kBobOffset, tpf::kBobPhase, tpf::kWobbleA, tpf::kWobbleB, p0, r0);
}

void ravazi_transport_ferry_update(ServicesContext& ctx, uint64_t m) {
    MobyArray& t = ctx.table;
    pvar_extend(t, m, tpf::kFerryBlock);
    // With either end path missing nothing below runs, not even the start state.
    if (tx_i(t, m, tpf::kEndPath0) == -1 || tx_i(t, m, tpf::kEndPath1) == -1) return;
    const Ps2Vec p0 = t[m].position, r0 = t[m].rotation;
    tr_report(ctx, m, t[m].state != tfs::kStart && pvar_read_u32(t, m, tpf::kActive) == 1);
    const int32_t pause = tx_i(t, m, tpf::kPause);
    if (pause > 0) tr_seti(t, m, tpf::kPause, pause - 1);
    switch (t[m].state) {
        case tfs::kStart: fy_start(ctx, m); break;
        case tfs::kWaiting:
            // Also skips the float step and the arming below.
            if (!fy_waiting(ctx, m)) return;
            break;
        case tfs::kBoarding:
            if (!tr_walking_to_point(ctx.hero)) t[m].state = tfs::kTravelling;
            break;
        case tfs::kTravelling: fy_travelling(ctx, m); break;
        default: break;
    }
    transport_float_step(ctx, m, tpf::kFerryBobOffset, tpf::kFerryBobPhase, tpf::kFerryWobbleA, tpf::kFerryWobbleB, p0,
                         r0);
    // Arms the prompt only with the hero off the ferry, more than 2 away on the flat, and the
    // arrival pause run out. A hero who stays aboard after a ride is therefore not asked again.
    if (transport_hero_aboard(ctx.hero, m)) return;
    if (creature_host::flat_gap(trh::vec(t[m].position), trh::vec(ctx.hero.position)) > 2.0f && tx_i(t, m, tpf::kPause) == 0)
        pvar_write_u32(t, m, tpf::kArmed, 1);
}

}  // namespace qz::game
