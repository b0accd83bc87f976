// The blend from the pose of the behaviour that ended into the new one, and
// the output of the step: position, rows, mode, Euler angles, the two shake
// channels and the mirror.
#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/spline/spline.hpp"

namespace qz::game {

namespace {

float cb_host(Ps2Float x) { return formats::ps2_to_ieee(x).to_host(); }

// e(p): the cosine ease of a progress.
float cb_ease(float p) {
    if (p == 0.0f) return 0.0f;
    if (p == 1.0f) return 1.0f;
    return (1.0f - host::cos_f32(3.14159265f * p)) / 2.0f;
}

struct CbTo {
    std::array<Ps2Vec, 3> rows;
    Ps2Vec position;
};

camhv::V3 cb_in(const Ps2Vec& v) { return {cb_host(v.x), cb_host(v.y), cb_host(v.z)}; }

float cb_clamp1(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

// The angle that turns a about the unit axis n onto b, both taken in the
// plane normal to n (right-hand rule); 0 when either has no part there.
float cb_turn_about(const camhv::V3& a, const camhv::V3& b, const camhv::V3& n) {
    const camhv::V3 pa = camhv::sub(a, camhv::scale(n, camhv::dot(n, a)));
    const camhv::V3 pb = camhv::sub(b, camhv::scale(n, camhv::dot(n, b)));
    return host::atan2_f32(camhv::dot(camhv::cross(pa, pb), n), camhv::dot(pa, pb));
}

// The quaternion of a turn by angle about the unit axis n, composed before q
// (q's rows turned about n).
Ps2Vec cb_turn_quaternion(const Ps2Vec& q, const camhv::V3& n, float angle) {
    const float s = host::sin_f32(angle / 2.0f), c = host::cos_f32(angle / 2.0f);
    const float ax = n.x * s, ay = n.y * s, az = n.z * s, aw = c;
    const float bx = cb_host(q.x), by = cb_host(q.y), bz = cb_host(q.z), bw = cb_host(q.w);
    return {Ps2Float::from_host(aw * bx + ax * bw + ay * bz - az * by),
            Ps2Float::from_host(aw * by - ax * bz + ay * bw + az * bx),
            Ps2Float::from_host(aw * bz + ax * by - ay * bx + az * bw),
            Ps2Float::from_host(aw * bw - ax * bx - ay * by - az * bz)};
}

Ps2Vec cb_normalised(const Ps2Vec& q) {
    float x = cb_host(q.x), y = cb_host(q.y), z = cb_host(q.z), w = cb_host(q.w);
    const float n = host::sqrt_f32(x * x + y * y + z * z + w * w);
    if (n != 0.0f) {
        x /= n;
        y /= n;
        z /= n;
        w /= n;
    }
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

// The references of the orbit blend from the hero, and the blend's angles of
// the orbit-blend position about it.
void cb_orbit_anchor(BlendState& b, const CameraHero& hero) {
    b.forward_reference = camera_store(hero.rows[0]);
    const camhv::V3 side = camhv::unit(cb_in(hero.rows[1]));
    b.side_reference = camera_store(camhv::out(side));
    b.up_reference = camera_store(hero.rows[2]);
    const OrbitAngles a = orbit_angles(b, hero.position, b.orbit_position);
    b.blend_yaw = camera_store(a.yaw);
    b.blend_pitch = camera_store(a.pitch);
    b.blend_distance = camera_store(a.distance);
    b.orbit_quaternion_previous = b.orbit_quaternion;
}

// One tick of the orbit blend; once its ticks have run out the blend ends and
// the output is the to-pose.
void cb_orbit_tick(BlendState& b, CbTo& out, const std::array<Ps2Vec, 4>& to, const CameraHero& hero) {
    if (b.blend_ticks_left < 1) {
        b.blend_kind_running = 0;
        b.blend_state = 0;
        return;
    }
    const Ps2Float s = ps2_int_to_float(b.blend_ticks_left) * b.blend_step;
    const float length = cb_host(ps2_int_to_float(narrow<int32_t>(b.blend_length)));
    float k;
    if (s == ps2::kZero) k = 1.0f;
    else if (s == ps2::kOne) k = length;
    else k = cb_ease(cb_host(s)) * (length - 1.0f) + 1.0f;
    // Yaw, pitch and distance move a k-th of the way to those of the to
    // position.
    const OrbitAngles target = orbit_angles(b, hero.position, at(to, 3));
    const float yaw = cb_host(b.blend_yaw);
    const float yaw_left = camhv::wrap_half_open(cb_host(target.yaw) - yaw);
    const float pitch = cb_host(b.blend_pitch) + camhv::wrap_half_open(cb_host(target.pitch) - cb_host(b.blend_pitch)) / k;
    const float distance = cb_host(b.blend_distance) + (cb_host(target.distance) - cb_host(b.blend_distance)) / k;
    b.blend_yaw = camera_store(Ps2Float::from_host(yaw + yaw_left / k));
    b.blend_pitch = camera_store(Ps2Float::from_host(pitch));
    b.blend_distance = camera_store(Ps2Float::from_host(distance));
    // The position: the forward reference at the blend distance, turned by
    // the yaw about the up reference, then by the pitch toward the up.
    const camhv::V3 up = camhv::unit(cb_in(b.up_reference));
    const camhv::V3 arm = camhv::scale(camhv::unit(cb_in(b.forward_reference)), cb_host(b.blend_distance));
    const camhv::V3 turned = camhv::rotate(arm, up, cb_host(b.blend_yaw));
    const camhv::V3 raised = camhv::rotate(turned, camhv::unit(camhv::cross(turned, up)), cb_host(b.blend_pitch));
    const camhv::V3 position = camhv::add(cb_in(hero.position), raised);
    b.orbit_position = camera_store(Ps2Vec{Ps2Float::from_host(position.x), Ps2Float::from_host(position.y),
                                           Ps2Float::from_host(position.z), b.orbit_position.w});
    // The view: a k-th of the heading left about the up reference, then a
    // k-th of the elevation left about the level side of the view. A heading
    // that would turn the view against the position's swing of more than a
    // quarter turn goes the long way round, with the position.
    const camhv::V3 to_forward = cb_in(at(to, 0));
    const std::array<Ps2Vec, 3> frame = quaternion_to_rows(b.orbit_quaternion);
    float heading = cb_turn_about(cb_in(frame[0]), to_forward, up);
    constexpr float kQuarterTurn = 1.57079633f;
    const float yaw_size = yaw_left < 0.0f ? -yaw_left : yaw_left;
    if (yaw_size > kQuarterTurn) {
        if (yaw_left > 0.0f && heading < 0.0f) heading += camhv::kTwoPi;
        else if (yaw_left < 0.0f && heading > 0.0f) heading -= camhv::kTwoPi;
    }
    const Ps2Vec headed = cb_turn_quaternion(b.orbit_quaternion, up, heading / k);
    const camhv::V3 forward = cb_in(quaternion_to_rows(headed)[0]);
    auto elevation = [&](const camhv::V3& v) {
        const float rise = camhv::dot(v, up);
        return host::atan2_f32(rise, camhv::length(camhv::sub(v, camhv::scale(up, rise))));
    };
    const float tilt = elevation(to_forward) - elevation(forward);
    const camhv::V3 side = camhv::unit(camhv::cross(forward, up));
    b.orbit_quaternion = camera_store(cb_normalised(cb_turn_quaternion(headed, side, tilt / k)));
    b.blend_ticks_left -= 1;
    out.rows = quaternion_to_rows(b.orbit_quaternion);
    out.position = b.orbit_position;
    out.position.w = at(to, 3).w;
}

}  // namespace

OrbitAngles orbit_angles(const BlendState& b, const Ps2Vec& pivot, const Ps2Vec& position) {
    constexpr float kHalfPi = 1.57079633f, kAtZero = 0.0001f;
    const camhv::V3 f = cb_in(b.forward_reference), side = cb_in(b.side_reference), up = cb_in(b.up_reference);
    const camhv::V3 d = camhv::sub(cb_in(position), cb_in(pivot));
    const camhv::V3 h = camhv::sub(d, camhv::scale(up, camhv::dot(d, up)));
    const float h_length = camhv::length(h), d_length = camhv::length(d);
    float yaw = kHalfPi - host::asin_f32(cb_clamp1(camhv::dot(h, f) / (h_length == 0.0f ? kAtZero : h_length)));
    if (camhv::dot(h, side) < 0.0f) yaw = -yaw;
    const camhv::V3 turned = (yaw < 0.0f ? -yaw : yaw) <= 0.00001f ? f : camhv::rotate(f, up, yaw);
    float pitch = kHalfPi - host::asin_f32(cb_clamp1(camhv::dot(turned, d) / (d_length == 0.0f ? kAtZero : d_length)));
    if (camhv::dot(d, up) < 0.0f) pitch = -pitch;
    return {Ps2Float::from_host(yaw), Ps2Float::from_host(pitch), Ps2Float::from_host(d_length)};
}

Ps2Vec matrix_to_quaternion(const std::array<Ps2Vec, 3>& r) {
    const float m00 = cb_host(r[0].x), m01 = cb_host(r[0].y), m02 = cb_host(r[0].z);
    const float m10 = cb_host(r[1].x), m11 = cb_host(r[1].y), m12 = cb_host(r[1].z);
    const float m20 = cb_host(r[2].x), m21 = cb_host(r[2].y), m22 = cb_host(r[2].z);
    const float trace = m00 + m11 + m22;
    float x, y, z, w;
    if (trace > 0.0f) {
        const float s = host::sqrt_f32(trace + 1.0f) * 2.0f;
        w = 0.25f * s;
        x = (m12 - m21) / s;
        y = (m20 - m02) / s;
        z = (m01 - m10) / s;
    } else if (m00 > m11 && m00 > m22) {
        const float s = host::sqrt_f32(1.0f + m00 - m11 - m22) * 2.0f;
        w = (m12 - m21) / s;
        x = 0.25f * s;
        y = (m10 + m01) / s;
        z = (m20 + m02) / s;
    } else if (m11 > m22) {
        const float s = host::sqrt_f32(1.0f + m11 - m00 - m22) * 2.0f;
        w = (m20 - m02) / s;
        x = (m10 + m01) / s;
        y = 0.25f * s;
        z = (m21 + m12) / s;
    } else {
        const float s = host::sqrt_f32(1.0f + m22 - m00 - m11) * 2.0f;
        w = (m01 - m10) / s;
        x = (m20 + m02) / s;
        y = (m21 + m12) / s;
        z = 0.25f * s;
    }
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

std::array<Ps2Vec, 3> quaternion_to_rows(const Ps2Vec& q) {
    const float x = cb_host(q.x), y = cb_host(q.y), z = cb_host(q.z), w = cb_host(q.w);
    auto v = [](float a, float b, float c) {
        return Ps2Vec{Ps2Float::from_host(a), Ps2Float::from_host(b), Ps2Float::from_host(c), ps2::kZero};
    };
    return {v(1.0f - 2.0f * (y * y + z * z), 2.0f * (x * y + w * z), 2.0f * (x * z - w * y)),
            v(2.0f * (x * y - w * z), 1.0f - 2.0f * (x * x + z * z), 2.0f * (y * z + w * x)),
            v(2.0f * (x * z + w * y), 2.0f * (y * z - w * x), 1.0f - 2.0f * (x * x + y * y))};
}

Ps2Vec quaternion_slerp(const Ps2Vec& a, const Ps2Vec& b, Ps2Float fraction) {
    const float f = cb_host(fraction);
    float ax = cb_host(a.x), ay = cb_host(a.y), az = cb_host(a.z), aw = cb_host(a.w);
    float bx = cb_host(b.x), by = cb_host(b.y), bz = cb_host(b.z), bw = cb_host(b.w);
    float dot = ax * bx + ay * by + az * bz + aw * bw;
    if (dot < 0.0f) {
        bx = -bx;
        by = -by;
        bz = -bz;
        bw = -bw;
        dot = -dot;
    }
    float wa = 1.0f - f, wb = f;
    if (!(dot > 0.9995f)) {
        const float angle = host::acos_f32(dot > 1.0f ? 1.0f : dot);
        const float s = host::sin_f32(angle);
        wa = host::sin_f32((1.0f - f) * angle) / s;
        wb = host::sin_f32(f * angle) / s;
    }
    float x = wa * ax + wb * bx, y = wa * ay + wb * by, z = wa * az + wb * bz, w = wa * aw + wb * bw;
    const float n = host::sqrt_f32(x * x + y * y + z * z + w * w);
    if (n != 0.0f) {
        x /= n;
        y /= n;
        z /= n;
        w /= n;
    }
    return {Ps2Float::from_host(x), Ps2Float::from_host(y), Ps2Float::from_host(z), Ps2Float::from_host(w)};
}

void camera_blend(FollowCamera& c, const std::optional<CameraPoseRows>& captured, const std::array<Ps2Vec, 4>& to,
                  const CameraHero& hero) {
    BlendState& b = c.blend;
    CbTo out{{to[0], to[1], to[2]}, at(to, 3)};
    auto quaternion_tick = [&] {
        b.blend_from_position = vec3_add(b.blend_from_position, hero.last_move);
        const float fr = cb_ease(cb_host(b.rotation_progress)), fp = cb_ease(cb_host(b.position_progress));
        const Ps2Vec q = quaternion_slerp(b.from_quaternion, matrix_to_quaternion(out.rows), Ps2Float::from_host(fr));
        auto advance = [](Ps2Float p, Ps2Float rate) {
            const float v = cb_host(p) + cb_host(rate);
            return Ps2Float::from_host(v < 1.0f ? v : 1.0f);
        };
        b.position_progress = camera_store(advance(b.position_progress, b.position_rate));
        b.rotation_progress = camera_store(advance(b.rotation_progress, b.rotation_rate));
        out.rows = quaternion_to_rows(q);
        out.position = vec3_add(b.blend_from_position,
                                ps2_vec_scale(vec3_sub(at(to, 3), b.blend_from_position), Ps2Float::from_host(fp)));
        out.position.w = at(to, 3).w;
    };
    if (b.blend_state == 1 || b.blend_state == 2) {
        if (b.blend_state == 1) {
            if (captured && b.blend_kind == 2) {
                b.orbit_position = captured->position;
                b.orbit_quaternion = matrix_to_quaternion(captured->rows);
            } else if (captured) {
                b.blend_capture_position = captured->position;
                b.capture_quaternion = matrix_to_quaternion(captured->rows);
            }
        } else if (b.blend_kind == 2 && b.blend_kind_running != 2) {
            b.orbit_position = vec3_add(b.blend_capture_position, hero.last_move);
            b.orbit_quaternion = b.capture_quaternion;
        } else if (b.blend_kind != 2 && b.blend_kind_running == 2) {
            b.blend_capture_position = b.orbit_position;
            b.capture_quaternion = b.orbit_quaternion;
        } else if (b.blend_kind != 2 && captured) {
            b.blend_capture_position = captured->position;
            b.capture_quaternion = matrix_to_quaternion(captured->rows);
        }
        if (b.blend_kind == 2) cb_orbit_anchor(b, hero);
        b.blend_state = 3;
        b.blend_kind_running = b.blend_kind;
        if (b.blend_kind_running == 2) {
            b.blend_length = strict_add(b.blend_length, 1u);
            b.blend_ticks_left = narrow<int32_t>(b.blend_length);
            b.blend_step = camera_store(ps2::kOne / ps2_int_to_float(b.blend_ticks_left));
            cb_orbit_tick(b, out, to, hero);
        } else {
            b.blend_from_position = b.blend_capture_position;
            b.rotation_progress = ps2::kZero;
            b.rotation_rate = b.rate_a;
            b.position_progress = ps2::kZero;
            b.position_rate = b.rate_b;
            b.from_quaternion = b.capture_quaternion;
            quaternion_tick();
        }
    } else if (b.blend_state == 3 && b.blend_kind_running == 2) {
        cb_orbit_tick(b, out, to, hero);
    } else if (b.blend_state == 3) {
        if (b.rotation_progress == ps2::kOne && b.position_progress == ps2::kOne) b.blend_state = 0;
        else quaternion_tick();
    }
    c.view.eye = {camera_store(out.position.x), camera_store(out.position.y), camera_store(out.position.z)};
    // Three zero rows (a class camera looking at its own position) would give
    // the engine a singular view: the output keeps the rows and angles of
    // the tick before.
    std::array<Ps2Vec, 3> rows;
    bool all_zero = true;
    for (size_t i = 0; i < 3; ++i) {
        rows[i] = camera_store(Ps2Vec{out.rows[i].x, out.rows[i].y, out.rows[i].z, ps2::kZero});
        all_zero = all_zero && rows[i].x.is_zero() && rows[i].y.is_zero() && rows[i].z.is_zero();
    }
    if (!all_zero) c.view.rows = rows;
}

CameraOutput camera_write_output(FollowCamera& c) {
    CameraOutput& o = c.view;
    // 2. Mode.
    o.mode_extra = 0;
    if (c.orbit_active) o.mode_id = 6;
    else if (c.scripted_active) o.mode_id = 5;
    else if (c.look_active) o.mode_id = 4;
    else if (c.swing_active) o.mode_id = 7;
    else if (c.class_active) {
        o.mode_id = c.class_id;
        if (c.class_id == 19) o.mode_extra = c.class_extra;
    } else {
        o.mode_id = 0;
    }
    // 3. Angles.
    const Ps2Vec& r0 = o.rows[0];
    const Ps2Vec& r1 = o.rows[1];
    o.second[2] = ps2_atan2(r0.x, r0.y);
    o.second[1] = ps2_atan2(formats::ps2_sqrt(r0.x * r0.x + r0.y * r0.y), -r0.z);
    o.second[0] = ps2_atan2(formats::ps2_sqrt(r1.x * r1.x + r1.y * r1.y), r1.z);
    // 4. Shakes: channel 0 along the up row, channel 1 along the forward row.
    for (size_t ch = 0; ch < 2; ++ch) {
        CameraParam& p = at(c.params, ch);
        ShakeRun& run = at(c.shakes, ch);
        int32_t left = wrapping_cast<int32_t>(p.word);
        if (left == 0) {
            run.ticks_total = 0;
            continue;
        }
        run.ticks_total = run.ticks_total > left ? run.ticks_total : left;
        left = left > 0 ? left - 1 : 0;
        p.word = wrapping_cast<uint32_t>(left);
        const Ps2Float r = ps2_int_to_float(left) / ps2_int_to_float(run.ticks_total);
        // Twice the ticks left, doubled as a float: the same value as the
        // integer product converted, without its overflow past 2^30 ticks.
        Ps2Float a = ps2_int_to_float(left) * ps2_int_to_float(2);
        // Past 2^26 ticks a step of 2 pi no longer changes the float: the
        // reduction stops there instead of turning for ever.
        while (a > ps2::kPi) {
            const Ps2Float next = a - (ps2::kPi + ps2::kPi);
            if (!(next < a)) break;
            a = next;
        }
        const Ps2Float offset = r * (r * (p.value * formats::ps2_sincos(a).cos));
        run.offset = offset;
        const Ps2Vec row = o.rows[ch == 0 ? 2 : 0];
        const Ps2Vec move = vec3_set_length(row, offset);
        o.eye = {o.eye[0] + move.x, o.eye[1] + move.y, o.eye[2] + move.z};
    }
    // 5. Mirror.
    if (c.settings_copy.mirror != 0) {
        Ps2Vec side = formats::ps2_cross(o.rows[0], o.rows[2]);
        side.w = ps2::kZero;
        o.rows[1] = side;
    }
    return o;
}

}  // namespace qz::game
