// The ravazi train's motion: the car list, the step of a moving train, the
// tick of a standing one, placing the whole train and the car header.
#include <algorithm>
#include <bit>

#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_runtime/services_context.hpp"
#include "qz-game/src/moby_runtime/trigger_records.hpp"
#include "qz-game/src/moby_update/classes/flyer.hpp"
#include "qz-game/src/moby_update/classes/units/ravazi/train.hpp"
#include "qz-game/src/moby_update/classes/units/shared/creature_units.hpp"
#include "qz-game/src/moby_update/creature/host_values.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/moby_update/services/spawning.hpp"

namespace qz::game {

namespace {

namespace trf = ravazi_train_field;
namespace trh = creature_host;
using TrVec = trh::Vec4;

// Moves the train as a chain: the runner goes ahead on its path, the engine travels and turns
// toward it, and each car is drawn to a point behind the joint in front of it. Stepping and
// placing both walk the list from ravazi_train_cars front to back, because a car's position
// depends on the one before it. Each way of moving leaves the change of pose in the motion
// records, the engine's from a pose taken at the start of the call, a car's from the pose kept in
// its block. Holding writes the same records without moving anything.
constexpr float kTrPi = 3.1415927f;
constexpr float kTrTurnWindow = 0.15707964f;
constexpr float kTrPull = 10.0f;
constexpr uint16_t kTrSkip = moby_flag::kNoUpdate | moby_flag::kNoRefresh;

// One wrap step: a >= pi (or NaN) loses two pi, a < -pi gains it.
float tr_wrap(float a) {
    // Pi itself takes this branch: pi becomes -pi, and 3.5 becomes about -2.783. One step is
    // enough for the sum or difference of two wrapped angles.
    if (!(a < kTrPi)) return a - kTrPi - kTrPi;
    if (a < -kTrPi) return a + kTrPi + kTrPi;
    return a;
}
float tr_clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

float tr_f(const MobyArray& t, uint64_t m, uint64_t at) { return trh::pvar_f32(t, m, at); }
void tr_setf(MobyArray& t, uint64_t m, uint64_t at, float v) { trh::set_pvar_f32(t, m, at, v); }
int32_t tr_i(const MobyArray& t, uint64_t m, uint64_t at) { return trh::pvar_i32(t, m, at); }
bool tr_usable(const MobyArray& t, int32_t link) { return link >= 0 && static_cast<uint64_t>(link) < t.size(); }

// Stores the travel since p0, the old rotation and the present one. p0 and r0 must therefore be
// taken before the moby is moved.
void tr_store(MobyArray& t, uint64_t m, uint64_t offset, const Ps2Vec& p0, const Ps2Vec& r0) {
    const TrVec p = trh::vec(t[m].position), q = trh::vec(p0);
    const Ps2Vec& r = t[m].rotation;
    trigger_record_store(t[m].pvars, offset,
                         {trh::w(p[0] - q[0]), trh::w(p[1] - q[1]), trh::w(p[2] - q[2]), trh::w(p[3] - q[3])},
                         {r0.x, r0.y, r0.z}, {r.x, r.y, r.z});
}

// The damped rate toward the angle difference d with the gains of the tick.
float tr_rate(float d, float rate, float ka, float kd, float km) {
    // The pull grows with d up to 0.15707964 (9 degrees) and is flat beyond: d = 0.05 gives about
    // 0.318 of ka, d = 0.3 the whole of it. The kd term takes off a share of the present rate.
    float r = tr_clamp(d / kTrTurnWindow, -1.0f, 1.0f) * ka - kd * rate + rate;
    // With zero speed all three gains are 0; without this test the clamp would then force the rate
    // to 0.
    if (km != 0.0f) r = tr_clamp(r, -km, km);
    const float limit = trh::abs_by_compare(d);
    // The turn of a tick is held to the difference left, so it can't swing past the goal; at d = 0
    // the rate drops to 0.
    return tr_clamp(r, -limit, limit);
}

void tr_refresh(ServicesContext& ctx, uint64_t m) {
    moby_refresh_grid(ctx.game, ctx.table, ctx.classes, m);
    // The flags are put back after the refresh, so they hold whatever it did to them.
    ctx.table[m].flags |= kTrSkip;
}

}  // namespace

std::vector<uint64_t> ravazi_train_cars(const MobyArray& t, uint64_t engine) {
    std::vector<uint64_t> cars;
    int32_t idx = tr_i(t, engine, trf::kFirstCar);
    while (tr_usable(t, idx)) {
        const uint64_t c = static_cast<uint64_t>(idx);
        // Ends a ring of links: 5 to 7 to 5 gives {5, 7} instead of looping for ever.
        if (std::find(cars.begin(), cars.end(), c) != cars.end()) break;
        // Tested before the car is taken, as the next link at 192 and the coupling at 196 need the
        // full 200 bytes.
        if (t[c].pvars.size() < trf::kCarBlock) break;
        cars.push_back(c);
        idx = tr_i(t, c, trf::kNextCar);
    }
    return cars;
}

// Call it once after each move: a second call without a move between them would overwrite the
// record with zero travel.
void ravazi_train_car_motion(ServicesContext& ctx, uint64_t c) {
    MobyArray& t = ctx.table;
    const Ps2Vec p = pvar_read_vec4(t, c, trf::kLastPosition);
    const Ps2Vec r = pvar_read_vec4(t, c, trf::kLastRotation);
    tr_store(t, c, trf::kCarRecord, p, r);
    pvar_write_vec4(t, c, trf::kLastPosition, t[c].position);
    pvar_write_vec4(t, c, trf::kLastRotation, t[c].rotation);
}

void ravazi_train_step(ServicesContext& ctx, uint64_t e) {
    MobyArray& t = ctx.table;
    const int32_t link = tr_i(t, e, trf::kRunner);
    if (!tr_usable(t, link)) return;
    const uint64_t l = static_cast<uint64_t>(link);
    t[e].template_byte = kTrainMovingTemplate;
    // The pose before the move, from which the engine's record is made at the end.
    const Ps2Vec p0 = t[e].position, r0 = t[e].rotation;
    if (tr_i(t, e, trf::kFirstCar) == -1) {
        despawn_moby(ctx, e);
        return;
    }
    if (t[l].pvars.size() > 256) {
        // The runner may go only as far as the lead gap leaves room: with a gap of 20 and the
        // runner 17 ahead its speed is 3, and at 22 ahead it is 0 until the engine catches up.
        const float lead = tr_f(t, e, trf::kLeadGap) - creature_host::flat_gap(trh::vec(t[e].position), trh::vec(t[l].position));
        tr_setf(t, l, trf::kRunnerSpeed, lead > 0.0f ? lead : 0.0f);
    }
    flyer_group_update(ctx, l);

    // The engine's travel, along its heading turned half round.
    const float s = tr_f(t, e, trf::kSpeed);
    // The engine's stored yaw points against its travel, hence the half turn; the pitch is used as
    // it is.
    const float pitch = trh::f(t[e].rotation.y), yaw = tr_wrap(trh::f(t[e].rotation.z) + kTrPi);
    float vx = host::cos_f32(pitch) * host::cos_f32(yaw) * s, vy = host::cos_f32(pitch) * host::sin_f32(yaw) * s,
          vz = host::sin_f32(pitch) * s;
    const float len2 = vx * vx + vy * vy + vz * vz;
    if (len2 != 0.0f) {
        // Brings the step's length back to s after rounding; the test above keeps a standing
        // engine from dividing by zero.
        const float k = s / host::sqrt_f32(len2);
        vx = vx * k;
        vy = vy * k;
        vz = vz * k;
    } else {
        vx = vy = vz = 0.0f;
    }
    TrVec ep = trh::vec(t[e].position);
    ep = {ep[0] + vx, ep[1] + vy, ep[2] + vz, ep[3]};
    t[e].position = trh::words(ep);

    // The turn toward the runner.
    const float q = s * 60.0f / tr_f(t, e, trf::kCruise);
    const float ka = q * 0.25f * 0.017453292f * 0.0002777778f;
    const float kd = q * 0.5f * 0.017453292f * 0.0002777778f;
    const float km = q * 0.016666668f;
    const TrVec lp = trh::vec(t[l].position);
    const float dx = lp[0] - ep[0], dy = lp[1] - ep[1];
    // A runner right above or below the engine gives no direction; -pi is what a direction of 0
    // would give after the half turn and the wrap.
    const float yaw_goal = dx == 0.0f && dy == 0.0f ? -kTrPi : tr_wrap(host::atan2_f32(dy, dx) + kTrPi);
    const float dyaw = tr_wrap(yaw_goal - trh::f(t[e].rotation.z));
    const float yaw_rate = tr_rate(dyaw, tr_f(t, e, trf::kYawRate), ka, kd, km);
    tr_setf(t, e, trf::kYawRate, yaw_rate);
    t[e].rotation.z = trh::w(tr_wrap(trh::f(t[e].rotation.z) + yaw_rate));
    // Measured from the engine's new position to the runner's; a higher runner gives a positive
    // pitch, which lifts the engine on its next step.
    const float pitch_goal = creature_angle_of(creature_host::flat_gap(ep, lp), lp[2] - ep[2]);
    const float dpitch = tr_wrap(pitch_goal - trh::f(t[e].rotation.y));
    const float pitch_rate = tr_rate(dpitch, tr_f(t, e, trf::kPitchRate), ka, kd, km);
    tr_setf(t, e, trf::kPitchRate, pitch_rate);
    t[e].rotation.y = trh::w(tr_wrap(trh::f(t[e].rotation.y) + pitch_rate));

    // The cars, each pulled toward the coupling ahead of it.
    HostVec4 j = moby_joint_world(ctx, e, 0);
    for (const uint64_t c : ravazi_train_cars(t, e)) {
        t[c].template_byte = kTrainMovingTemplate;
        const HostVec4 jc = moby_joint_world(ctx, c, 0);
        float ox = jc[0] - j[0], oy = jc[1] - j[1];
        const float o2 = ox * ox + oy * oy;
        if (o2 != 0.0f) {
            // The pull point lies 10 units from the joint ahead, in the direction of this car's
            // joint 0 before the move, and at the joint's height.
            const float k = kTrPull / host::sqrt_f32(o2);
            ox = ox * k;
            oy = oy * k;
        } else {
            ox = oy = 0.0f;
        }
        const TrVec target{j[0] + ox, j[1] + oy, j[2], 0.0f};
        TrVec cp = trh::vec(t[c].position);
        const float ddx = target[0] - cp[0], ddy = target[1] - cp[1], ddz = target[2] - cp[2];
        const float d2 = ddx * ddx + ddy * ddy + ddz * ddz;
        if (d2 != 0.0f) {
            const float d = host::sqrt_f32(d2);
            // Moves the car along the line until the coupling length is left: at distance 12 and
            // coupling 8, k is 1/3 and the car moves 4. A car that is too near gets a negative k
            // and is pushed back.
            const float k = (d - tr_f(t, c, trf::kCoupling)) / d;
            cp = {cp[0] + ddx * k, cp[1] + ddy * k, cp[2] + ddz * k, cp[3]};
            t[c].position = trh::words(cp);
        }
        t[c].rotation.z = trh::w(creature_angle_of(target[0] - cp[0], target[1] - cp[1]));
        const TrVec jv{j[0], j[1], j[2], j[3]};
        // Negated, unlike the engine's pitch; the car's yaw likewise points ahead where the
        // engine's points back.
        t[c].rotation.y = trh::w(-creature_angle_of(creature_host::flat_gap(cp, jv), j[2] - cp[2]));
        tr_refresh(ctx, c);
        // Read once the car's new pose is set, or the next car would follow where this one was.
        j = moby_joint_world(ctx, c, 1);
        ravazi_train_car_motion(ctx, c);
    }
    tr_store(t, e, trf::kEngineRecord, p0, r0);
    t[l].flags |= kTrSkip;
}

// With no move between p0 and the store, the engine's record holds zero travel, which replaces
// that of the last moving tick.
void ravazi_train_hold(ServicesContext& ctx, uint64_t e) {
    MobyArray& t = ctx.table;
    t[e].template_byte = kTrainStandingTemplate;
    const Ps2Vec p0 = t[e].position, r0 = t[e].rotation;
    if (tr_i(t, e, trf::kFirstCar) == -1) {
        despawn_moby(ctx, e);
        return;
    }
    for (const uint64_t c : ravazi_train_cars(t, e)) {
        t[c].template_byte = kTrainStandingTemplate;
        ravazi_train_car_motion(ctx, c);
    }
    tr_store(t, e, trf::kEngineRecord, p0, r0);
    const int32_t link = tr_i(t, e, trf::kRunner);
    if (tr_usable(t, link)) t[static_cast<uint64_t>(link)].flags |= kTrSkip;
}

void ravazi_train_place(ServicesContext& ctx, uint64_t e, float heading, const Ps2Vec& point) {
    MobyArray& t = ctx.table;
    const int32_t link = tr_i(t, e, trf::kRunner);
    if (!tr_usable(t, link)) return;
    const uint64_t l = static_cast<uint64_t>(link);
    const Ps2Vec p0 = t[e].position, r0 = t[e].rotation;
    t[l].position = point;
    const float c = host::cos_f32(heading), s = host::sin_f32(heading);
    const float g = tr_f(t, e, trf::kLeadGap);
    const TrVec p = trh::vec(point);
    // The engine goes the lead gap behind the runner. With heading 0, the point at x = 100 and a
    // gap of 20 it stands at x = 80.
    t[e].position = trh::words({p[0] - g * c, p[1] - g * s, p[2] - 0.0f, p[3] - 0.0f});
    t[e].rotation.y = trh::w(0.0f);
    t[e].rotation.z = trh::w(tr_wrap(heading + kTrPi));
    // Records the whole jump as one tick's travel, so that riders are taken along.
    tr_store(t, e, trf::kEngineRecord, p0, r0);
    // Clears the turn rates, which would otherwise carry the old path's turn into the new one.
    tr_setf(t, e, trf::kYawRate, 0.0f);
    tr_setf(t, e, trf::kPitchRate, 0.0f);
    const TrVec ep = trh::vec(t[e].position);
    const float reach = tr_f(t, e, trf::kReach);
    float qx = ep[0] - reach * c, qy = ep[1] - reach * s;
    const float z0 = ep[2];
    for (const uint64_t car : ravazi_train_cars(t, e)) {
        // The pose before the jump is kept here, so that ravazi_train_car_motion below records the
        // whole jump for this car too.
        pvar_write_vec4(t, car, trf::kLastPosition, t[car].position);
        pvar_write_vec4(t, car, trf::kLastRotation, t[car].rotation);
        const float k = tr_f(t, car, trf::kCoupling);
        // The same spacing that stepping aims at, 10 plus the coupling behind the joint ahead:
        // with the engine at x = 80, a reach of 5 and a coupling of 8 the first car stands at x =
        // 57. Every car takes the engine's height.
        t[car].position = {trh::w((qx - kTrPull * c) - k * c), trh::w((qy - kTrPull * s) - k * s), trh::w(z0),
                           t[car].position.w};
        t[car].rotation.y = trh::w(0.0f);
        t[car].rotation.z = trh::w(creature_angle_of(k * c, k * s));
        tr_refresh(ctx, car);
        const HostVec4 jq = moby_joint_world(ctx, car, 1);
        qx = jq[0];
        qy = jq[1];
        ravazi_train_car_motion(ctx, car);
    }
    t[l].state = 0;
    t[l].flags |= kTrSkip;
}

// The engine's init state writes this header as well.
void ravazi_train_car_header(MobyArray& t, uint64_t m) {
    pvar_write_u32(t, m, 32, 0);
    pvar_write_u16(t, m, 36, 0);
    pvar_write_u16(t, m, 62, 13);
    pvar_write_u8(t, m, 40, 4);
}

}  // namespace qz::game
