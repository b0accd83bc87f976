/*
 * Decides on each call whether another camera should take over from the active one. It works out
 * the active mode and its record, then scans the level cameras in order: a record's class rule
 * speaks first, and the generic activation test settles those without an opinion. Priorities, or a
 * set exit byte, decide what may replace what. A look request is checked beside the scan and
 * outranks its result. The class rules also write to the camera and the records, so the scan has
 * effects even when nothing is chosen.
 */
#include "qz-game/src/cameras/level/level_camera_select.hpp"

#include <optional>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/cuboid/volume_tests.hpp"
#include "qz-game/src/cameras/focus/focus_overlay.hpp"
#include "qz-game/src/cameras/giant/giant_overlay.hpp"
#include "qz-game/src/cameras/level/view_overlays.hpp"
#include "qz-game/src/cameras/swing/swing_camera.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

namespace {

struct LcsV {
    float x = 0, y = 0, z = 0;
};
LcsV lcs_in(const Ps2Vec& v) {
    const Ps2Vec l = camera_load(v);
    return {l.x.to_host(), l.y.to_host(), l.z.to_host()};
}
std::array<float, 3> lcs_point(const Ps2Vec& v) {
    const LcsV p = lcs_in(v);
    return {p.x, p.y, p.z};
}
float lcs_dot(const LcsV& a, const LcsV& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
LcsV lcs_sub(const LcsV& a, const LcsV& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
LcsV lcs_scale(const LcsV& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float lcs_length(const LcsV& a) { return host::sqrt_f32(lcs_dot(a, a)); }
// v without its part along u.
LcsV lcs_flatten(const LcsV& v, const LcsV& u) { return lcs_sub(v, lcs_scale(u, lcs_dot(u, v))); }
// Rounding can push a cosine slightly past 1, where asin has no result.
float lcs_clamp_unit(float x) { return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x; }
// The angle between two non-zero vectors: pi/2 - asin of the clamped cosine.
float lcs_angle(const LcsV& p, const LcsV& q) {
    // A zero vector would divide by zero, so callers check both lengths first.
    return 1.5707964f - host::asin_f32(lcs_clamp_unit(lcs_dot(p, q) / (lcs_length(p) * lcs_length(q))));
}

constexpr uint32_t kLcsNoCamera = ~0u;

bool lcs_override(const FollowCamera& c) {
    return c.orbit_active || c.scripted_active || c.look_active || c.swing_active || c.class_active;
}

// The mode's exit byte; none for the orbit, scripted and look modes without
// an active class camera. A class camera of class 0 or 7 reads the byte of
// mode 0 or 7, any other class camera its own.
uint8_t* lcs_exit_byte(FollowCamera& c, uint32_t mode) {
    switch (mode) {
        case 6:
        case 5:
        case 4: return c.class_active == 1 ? &c.class_exit : nullptr;
        case 7: return &c.swing_exit;
        case 0: return &c.fallback_transition;
        default: return &c.class_exit;
    }
}

// The state of one scan. The loop refreshes bar and force before each record; the chosen fields
// carry the best record so far, and mode stays as it was at the start.
struct LcsPass {
    FollowCamera& camera;
    const CameraContext& context;
    const CameraHero& hero;
    uint32_t mode = 0;
    bool force = false;
    uint8_t bar = 0;
    bool chosen = false;
    uint64_t chosen_row = 0;
    uint32_t chosen_class = 0;
    uint8_t chosen_priority = 0;
    bool class4_seen = false;

    // The comparison is strict, so on equal priority the current camera or the earlier record
    // stays.
    bool beats(const LevelCamera& r) const { return force || r.header.priority > bar; }
    bool enabled(size_t k) const { return camera.kind_enabled[k] != 0; }

    // 1 choose, -1 reject, 0 no opinion.
    int flyby_from_trigger(const LevelCamera& r, const CameraKind19Part& f) const {
        // The priority comes first, then the trigger, then the hero's kind and state. A negative
        // required kind or state accepts any.
        if (!beats(r)) return 0;
        if (!flyby_trigger_test(camera, r, lcs_point(hero.position))) return 0;
        if (f.required_kind() >= 0 && hero.kind != static_cast<uint32_t>(f.required_kind())) return 0;
        if (f.required_state() < 0) return 1;
        return hero.state == static_cast<uint32_t>(f.required_state()) ? 1 : 0;
    }

    // Gives 1 to choose, -1 to reject and 0 to leave the record to activates(). It runs even for
    // records of priority 0, which is how an overlay can work without being selectable.
    int rule(LevelCamera& r, uint64_t row) {
        switch (r.kind()) {
            case 1: {
                if (!enabled(5) || r.header.activation != 4 || !beats(r) || camera.level_views == nullptr) return 0;
                const int32_t box = r.header.cuboid_index;
                if (!level_camera_cuboid_test(camera.level_views, lcs_point(hero.position), box)) return 0;
                const Ps2Vec eye{camera.view.eye[0], camera.view.eye[1], camera.view.eye[2], {}};
                // With the hero in the box but the eye still outside, the blend is set up for the
                // change: kind 0, exit byte 2 and both rates 0.018. With the eye inside too, the
                // blend stays as it is.
                if (!level_camera_cuboid_test(camera.level_views, lcs_point(eye), box)) {
                    camera.blend.blend_kind = 0;
                    if (uint8_t* exit = lcs_exit_byte(camera, mode)) *exit = 2;
                    camera.blend.rate_a = camera.blend.rate_b = Ps2Float::from_host(0.018f);
                }
                return 1;
            }
            case 4:
                // Set before any test, so that the check after the scan does not count the same
                // look request twice in one tick.
                class4_seen = true;
                if (lcs_override(camera)) return 0;
                return look_request_check(camera, context, hero) ? 1 : 0;
            case 14:
                if (!enabled(6)) return 0;
                // Request 80 rejects the record unless the hero's kind is 17; without that
                // request, kind 6 rejects it.
                if ((hero.camera_request == 80 && hero.kind != 17) || (hero.camera_request != 80 && hero.kind == 6))
                    return -1;
                return 0;
            case 19: {
                if (!enabled(8) || !r.kind19_20) return 0;
                const CameraKind19Part& f = *r.kind19_20;
                if (f.disabled() != 0) return -1;
                // Compares with the camera that would run as things stand: the record chosen so
                // far, else the active mode. If that is not class 19, a standing trigger wins
                // without a priority test.
                const uint32_t c = chosen ? chosen_class : mode;
                if (c != 19 && f.standing_trigger() != 0) return 1;
                return flyby_from_trigger(r, f);
            }
            case 20: {
                if (!enabled(9) || !r.kind19_20) return 0;
                const CameraKind19Part& f = *r.kind19_20;
                if (f.standing_trigger() != 0) return -1;
                // Hero kind 15 is required unless the active camera's exit byte forces a change.
                if (!force && hero.kind != 15) return 0;
                return flyby_from_trigger(r, f);
            }
            case 21: {
                if (!enabled(9) || !r.kind21) return 0;
                // A follow-up to class 20: the word is armed while a class 20 camera runs with no
                // other mode over it, and a later pass chooses the record once that camera is no
                // longer busy, or at once under force. The arming pass itself returns 0.
                uint32_t& armed = r.kind21->first_word;
                const bool busy = camera.class_id == 20 && camera.class_active && !camera.orbit_active &&
                                  !camera.scripted_active && !camera.look_active && !camera.swing_active;
                if (armed == 1) return !busy || force ? 1 : 0;
                if (armed == 0 && busy) armed = 1;
                return 0;
            }
            // The overlays shape the main camera and never take it over.
            case 17: view_overlay_rule(camera, context, hero, row); return 0;
            case 18: focus_overlay_rule(camera, context, hero, row); return 0;
            case 22: return giant_overlay_rule(camera, context, hero, row);
            case 23: fixed_overlay_rule(camera, context, hero, row); return 0;
            default: return 0;
        }
    }

    bool activates(const LevelCamera& r) const {
        switch (r.header.activation) {
            case 0: return beats(r);
            case 4:
                return beats(r) &&
                       level_camera_cuboid_test(camera.level_views, lcs_point(hero.position), r.header.cuboid_index);
            case 7:
                // The request number must equal the record's class. Class 3 with a request row
                // also needs the hero attached to that very row with a release of 0; a negative
                // row skips this.
                if (hero.camera_request != r.kind()) return false;
                if (r.kind() == 3 && r.request_row >= 0 &&
                    !(hero.attach_flag == 1 && hero.attached_row == static_cast<uint64_t>(r.request_row) &&
                      hero.attach_release.to_host() == 0.0f))
                    return false;
                return beats(r);
            default: return false;
        }
    }
};

}  // namespace

// The order is the precedence: an orbit over an active class camera gives 6, not the class. Mode
// numbers share their range with class numbers, and 0 means none is active.
uint32_t level_camera_mode(const FollowCamera& c) {
    if (c.orbit_active) return 6;
    if (c.scripted_active) return 5;
    if (c.look_active) return 4;
    if (c.swing_active) return 7;
    if (c.class_active) return c.class_id;
    return 0;
}

CameraSelection level_camera_select(FollowCamera& c, const CameraContext& context) {
    return level_camera_select(c, context, camera_hero_of(camera_context_hero(context)));
}

CameraSelection level_camera_select(FollowCamera& c, const CameraContext& context, const CameraHero& hero) {
    const uint32_t mode = level_camera_mode(c);
    // The current record.
    uint64_t current = kLcsNoCamera;
    // When a class camera is active, also beneath another mode, its stored row is the current
    // record. Otherwise the first record whose class equals the mode serves.
    const bool by_row = lcs_override(c) && (mode == 6 ? c.class_active == 1 : c.class_active != 0);
    if (by_row) {
        current = c.class_row;
    } else {
        for (uint64_t r = 0; r < c.level_cameras.size(); ++r)
            if (c.level_cameras[r].kind() == mode) {
                current = r;
                break;
            }
    }
    const bool has_current = current != kLcsNoCamera && current < c.level_cameras.size();
    const bool mode_flag = c.orbit_active || c.scripted_active || c.look_active || c.swing_active;
    // Without a current record the bar is 5, or 6 in the orbit, scripted, look and swing modes. So
    // from the main camera a record normally needs priority 6 or more.
    const uint8_t base = has_current ? c.level_cameras[current].header.priority : mode_flag ? 6 : 5;
    c.level_camera_found = 0;

    LcsPass pass{c, context, hero};
    pass.mode = mode;
    for (uint64_t r = 0; r < c.level_cameras.size(); ++r) {
        // The current record sets the bar but does not compete, and its rule is not run.
        if (has_current && r == current) continue;
        // Force helps only until a first choice. With the exit byte set, a record of priority 2
        // can win over a bar of 8; after it a 5 replaces the 2, and a second 5 does not.
        if (pass.chosen) {
            pass.bar = pass.chosen_priority;
            pass.force = false;
        } else {
            pass.bar = base;
            const uint8_t* exit = lcs_exit_byte(c, level_camera_mode(c));
            pass.force = exit != nullptr && *exit != 0;
        }
        LevelCamera& record = c.level_cameras[r];
        const int verdict = pass.rule(record, r);
        // Tested after the rule, so the rule's effects happen even though priority 0 bars the
        // record.
        if (record.header.priority == 0 || verdict < 0) continue;
        if (verdict > 0 || pass.activates(record)) {
            pass.chosen = true;
            pass.chosen_row = r;
            pass.chosen_class = record.kind();
            pass.chosen_priority = record.header.priority;
        }
    }

    // Returns class 4 even if the scan chose a record. No row belongs to this answer, so
    // level_camera_found stays 0.
    if (!pass.class4_seen && !lcs_override(c) && look_request_check(c, context, hero)) {
        c.pending_class.flag = 0;
        return {true, 4};
    }
    c.pending_class.flag = 0;
    if (pass.chosen && (pass.chosen_class != mode || !has_current || pass.chosen_row != current)) {
        c.level_camera_found = 1;
        c.level_camera_row = pass.chosen_row;
        return {true, pass.chosen_class};
    }
    return {false, pass.chosen ? pass.chosen_class : 0};
}

bool look_request_check(FollowCamera& c, const CameraContext& context) {
    return look_request_check(c, context, camera_hero_of(camera_context_hero(context)));
}

// Call it once per tick, since it counts calls. A request held for seven calls in a row returns
// true; the six before turn the main camera toward the hero's heading. Letting go earlier
// recentres the camera instead.
bool look_request_check(FollowCamera& c, const CameraContext& context, const CameraHero& hero) {
    const Ps2Float raw_yaw = camera_context_hero(context).rotation.z;
    const float a = camera_load(raw_yaw).to_host();
    // A raw yaw with the top exponent takes a fixed cosine; the sine still comes from the loaded
    // angle.
    const float cos_a = raw_yaw.exponent() == 0xFF ? 0.853021f : host::cos_f32(a);
    const Ps2Vec d{Ps2Float::from_host(cos_a), Ps2Float::from_host(host::sin_f32(a)), {}, {}};
    if (hero.camera_request == 4 || hero.camera_request == 81) {
        c.look_request_ticks = wrapping_cast<uint16_t>(c.look_request_ticks + 1u);
        c.look_request_seen = 1;
        c.look_recentre_ticks = 0;
        if (c.look_request_ticks > 6) {
            c.look_request_ticks = 0;
            // Clearing this keeps a completed request from triggering the recentring when it ends.
            c.look_request_seen = 0;
            return true;
        }
        camera_turn_toward_direction(c, Ps2Float::from_host(0.06981317f), d, {});
        return false;
    }
    c.look_request_ticks = 0;
    if (c.look_request_seen) {
        c.look_request_seen = 0;
        const LcsV u = lcs_in(c.track.up_target);
        const LcsV p = lcs_flatten(lcs_in(hero.rows[0]), u);
        const LcsV q = lcs_flatten(lcs_in(c.main.view_forward), u);
        // Headings are compared in the plane across the up vector. At 80 degrees or more the
        // camera is placed behind the hero at once; below that, or when a heading has no length,
        // it turns gradually.
        if (lcs_length(p) != 0.0f && lcs_length(q) != 0.0f && lcs_angle(p, q) >= 1.3962634f) {
            c.class_exit = 0;
            follow_camera_put_behind_hero(c, context, hero);
            c.reset_count += 1;
            return false;
        }
        // This call already uses the first of the 30 ticks, leaving 29.
        c.look_recentre_ticks = 30;
    }
    if (c.look_recentre_ticks == 0) return false;
    c.look_recentre_ticks -= 1;
    camera_turn_toward_direction(c, Ps2Float::from_host(0.13962634f), d, {});
    return false;
}

// The angles are half widths measured from the main camera's position and forward vector, not from
// the output eye. An angle of 0 drops that test, and with both 0 even an absent point passes.
bool point_in_view_cone(const FollowCamera& c, Ps2Float horizontal_deg, Ps2Float vertical_deg,
                        const ConePoint& point) {
    const float hd = horizontal_deg.to_host(), vd = vertical_deg.to_host();
    if (hd == 0.0f && vd == 0.0f) return true;
    if (point.present != 1) return false;
    const LcsV u = lcs_in(c.track.up_target);
    const LcsV f = lcs_in(c.main.view_forward);
    const LcsV p = lcs_sub(lcs_in(point.point), lcs_in(c.main.position));
    const LcsV ph = lcs_flatten(p, u), fh = lcs_flatten(f, u);
    if (vd != 0.0f) {
        const float ep = host::atan2_f32(lcs_dot(u, p), lcs_length(ph));
        const float ef = host::atan2_f32(lcs_dot(u, f), lcs_length(fh));
        float diff = host::fmod_f32(ep - ef, 6.2831855f);
        if (diff > 3.1415927f) diff -= 6.2831855f;
        if (diff < -3.1415927f) diff += 6.2831855f;
        if (diff < 0.0f) diff = -diff;
        // Elevations of 0.4 and 0.1 differ by 0.3, about 17 degrees, so a limit of 20 passes. The
        // negated form also rejects NaN.
        if (!(diff <= vd * 0.017453292f)) return false;
        if (hd == 0.0f) return true;
    }
    // A point straight above or below has no heading, so it fails the horizontal test.
    if (lcs_length(ph) == 0.0f || lcs_length(fh) == 0.0f) return false;
    float h = lcs_angle(ph, fh);
    if (h < 0.0f) h = -h;
    return h < hd * 0.017453292f;
}

CameraSelection LevelCameraSelection::level_camera_select(FollowCamera& camera, const CameraContext& context) {
    // The qualified name is needed: unqualified, the call would find this member instead of the
    // free function.
    return qz::game::level_camera_select(camera, context);
}

void LevelCameraSelection::swing_camera_start(FollowCamera& camera, const CameraContext& context,
                                              const CameraPoseRows& pose) {
    qz::game::swing_camera_start(camera, context, pose);
}

std::optional<CameraPoseRows> LevelCameraSelection::swing_camera_step(FollowCamera& camera,
                                                                       const CameraContext& context) {
    return qz::game::swing_camera_step(camera, context);
}

}  // namespace qz::game
