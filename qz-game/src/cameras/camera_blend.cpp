// The blend from the pose of the behaviour that ended into the new one, and
// the output of the step: position, rows, mode, Euler angles, the two shake
// channels and the mirror.
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/core/host_math.hpp"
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

}  // namespace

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
    CbTo out{{to[0], to[1], to[2]}, to[3]};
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
                                ps2_vec_scale(vec3_sub(to[3], b.blend_from_position), Ps2Float::from_host(fp)));
        out.position.w = to[3].w;
    };
    if (b.blend_state == 1 || b.blend_state == 2) {
        if (b.blend_state == 1 && captured) {
            b.blend_capture_position = captured->position;
            b.capture_quaternion = matrix_to_quaternion(captured->rows);
        } else if (b.blend_state == 2 && captured && b.blend_kind_running != 2) {
            b.blend_capture_position = captured->position;
            b.capture_quaternion = matrix_to_quaternion(captured->rows);
        } else if (b.blend_state == 2 && b.blend_kind_running == 2) {
            b.blend_capture_position = b.orbit_position;
            b.capture_quaternion = b.orbit_quaternion;
        }
        b.blend_state = 3;
        // The orbit blend around the hero comes with the class cameras that
        // ask for it; a blend of that kind runs as a quaternion blend.
        b.blend_kind_running = 0;
        b.blend_from_position = b.blend_capture_position;
        b.rotation_progress = ps2::kZero;
        b.rotation_rate = b.rate_a;
        b.position_progress = ps2::kZero;
        b.position_rate = b.rate_b;
        b.from_quaternion = b.capture_quaternion;
        quaternion_tick();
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
        CameraParam& p = c.params[ch];
        ShakeRun& run = c.shakes[ch];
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
