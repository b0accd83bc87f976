/*
 * Turns the main camera toward a moby or a yaw without replacing its pose. focus_overlay_rule is
 * the entry: it checks whether the overlay may run, lets fo_target choose the moby, takes the
 * overlay slot, and calls fo_body only if fo_triggered holds. The state between ticks lives in the
 * record's own block, reached through FocusOverlay: ticks ramps the turn up and times the pauses,
 * hold counts a pause, and a negative ticks value keeps the overlay off.
 */
#include "qz-game/src/cameras/focus/focus_overlay.hpp"

#include <algorithm>
#include <optional>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/cameras/level/overlay_common.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::game {

namespace {

constexpr float kFoDegree = 0.017453292f;

Ps2Float fo_f(float v) { return Ps2Float::from_host(v); }
float fo_abs(float v) { return v < 0.0f ? -v : v; }

// The moby the overlay follows: its row when known, its point when the tick
// watches it; disabled when the group has no watched member.
struct FoTarget {
    bool disabled = false;
    std::optional<uint64_t> row;
    std::optional<Ps2Vec> point;
};

std::optional<Ps2Vec> fo_watched(const FollowCamera& c, uint64_t row) {
    const auto it = c.watch_positions.find(row);
    if (it == c.watch_positions.end()) return std::nullopt;
    return Ps2Vec{it->second[0], it->second[1], it->second[2], Ps2Float{}};
}

// Without a group, a moby that is not watched leaves the overlay enabled with a row but no point,
// so a volume can still trigger it. A group needs a watched member that has not stopped.
FoTarget fo_target(const FollowCamera& c, const FocusOverlay& f) {
    FoTarget t;
    if (f.group() < 0) {
        if (f.moby() >= 0) {
            t.row = static_cast<uint64_t>(f.moby());
            t.point = fo_watched(c, *t.row);
            // A listed moby that no longer runs disables the overlay.
            if (t.point && watched_moby_stopped(c, *t.row)) t.disabled = true;
        }
        return t;
    }
    // The lists are keyed by a byte, so a group above 255 is treated as having no list instead of
    // being narrowed to a wrong key.
    const auto list = f.group() <= 255 ? c.watch_groups.find(static_cast<uint8_t>(f.group())) : c.watch_groups.end();
    // No list, an empty one or one without a watched row: disabled.
    t.disabled = true;
    if (list == c.watch_groups.end()) return t;
    // List order decides: the first member that is watched and still running wins.
    for (uint64_t row : list->second) {
        if (auto p = fo_watched(c, row); p && !watched_moby_stopped(c, row)) {
            t.disabled = false;
            t.row = row;
            t.point = p;
            return t;
        }
    }
    return t;
}

// The tests run in order: sub-kind 6 passes at once, since the rule has already checked what the
// hero rides; then a match with the watched row; then either the radius or the volumes, not both.
bool fo_triggered(const FollowCamera& c, FocusOverlay& f, const FoTarget& t, const CameraHero& hero) {
    if (f.sub_kind() == 6) return true;
    if (t.row && c.watched_tag == 1 && c.watched_row == *t.row) return true;
    const std::array<float, 3> h = overlay_point(hero.position);
    if (f.radius_mode() == 1) {
        if (!t.point) return false;
        const std::array<float, 3> p = overlay_point(*t.point);
        const float dx = p[0] - h[0], dy = p[1] - h[1], dz = p[2] - h[2];
        // Strict: at a distance equal to the radius the overlay is not triggered.
        return overlay_host(f.radius()) > host::sqrt_f32(dx * dx + dy * dy + dz * dz);
    }
    return overlay_first_volume_holds(c, h, f.cuboid_index(), f.cylinder_index(), f.sphere_index(), f.area_index());
}

// A counter that wrapped to a negative value would read as switched off in focus_overlay_rule,
// hence the saturating sum.
int16_t fo_add(int16_t a, int b) { return saturating_add(a, narrow<int16_t>(b)); }

// The pause of sub-kinds 1, 2 and 7 once the counter passed 300 ends at the
// limit; a count between 201 and 299 holds at 200.
void fo_wrap_counter(FocusOverlay& f, int16_t limit, bool& go) {
    // In steady turning the count reaches 201 and is put back to 200 on each tick, with hold set
    // to 300. A pause that follows therefore counts hold from 301 on.
    const int16_t n = f.ticks();
    if (n >= limit) {
        f.set_hold(0);
        f.set_ticks(1);
        go = true;
    } else if (n >= 201 && n <= 299) {
        f.set_hold(300);
        f.set_ticks(200);
    }
}

void fo_body(FollowCamera& c, const CameraContext& context, const CameraHero& hero, uint64_t row, FocusOverlay& f,
             const FoTarget& t) {
    MainPose& m = c.main;
    const int16_t sub = f.sub_kind();
    const ConePoint cone_target{t.point ? 1u : 0u, t.point.value_or(Ps2Vec{})};

    // Triggered: the yaw the fixed-yaw sub-kinds turn toward.
    const float h = host::atan2_f32(overlay_host(m.view_forward.y), overlay_host(m.view_forward.x));
    float y = overlay_host(qz::at(c.level_cameras, row).yaw());
    int16_t limit = 400, pause = 350;
    if (sub == 1) {
        limit = 560;
        pause = 400;
    } else if (sub == 4) {
        // Sub-kind 4 accepts the yaw or its opposite, whichever is nearer the view: a yaw of 0.5
        // against a view at 3.0 is 2.5 apart, so 3.64 wraps to about -2.64, only 0.64 away.
        if (overlay_wrapped_abs(y - h) > 1.5707964f) {
            y += 3.1415927f;
            if (y >= 3.1415927f) y -= 6.2831855f;
        }
        f.yaw() = fo_f(y);
    } else if (sub == 5) {
        const std::array<Ps2Float, 2> s = overlay_right_stick(context);
        // A fresh start takes the record's yaw. Later, a stick pushed to 0.3 or more makes the
        // current view direction the new goal, so the overlay does not pull against the player.
        // This reads the count before it is raised below.
        if (f.ticks() < 2) f.yaw() = fo_f(y);
        else if (fo_abs(overlay_host(s[0])) >= 0.3f || fo_abs(overlay_host(s[1])) >= 0.3f) f.yaw() = fo_f(h);
    }
    f.set_ticks(fo_add(f.ticks(), 1));

    bool go = true;
    float factor = 1.0f;
    if (sub == 1 || sub == 2) {
        m.probe_mask = 176;
        // Settings that are zero stay zero; only values already in use are replaced.
        if (!m.clearance_scale.is_zero()) m.clearance_scale = fo_f(1.0f);
        if (!m.probe_count.is_zero()) m.probe_count = fo_f(12.0f);
        if (!m.clearance_step.is_zero()) m.clearance_step = fo_f(0.11f);
        // Stick movement puts the count back to 300, so the wait up to the limit starts again: 100
        // ticks for sub-kind 2 and 260 for sub-kind 1.
        if (overlay_stick_off_centre(context)) f.set_ticks(300);
        if (f.ticks() >= 300) {
            f.set_hold(fo_add(f.hold(), 1));
            go = false;
            // Ends the pause early once hold is high enough and the target is in view. Setting
            // ticks to the limit makes fo_wrap_counter reset both counters on this same tick, so
            // the turn starts again from a ramp of 1 / 200.
            if (f.hold() >= pause && point_in_view_cone(c, fo_f(30.0f), Ps2Float{}, cone_target)) {
                f.set_ticks(limit);
                go = true;
            }
        }
        fo_wrap_counter(f, limit, go);
    } else if (sub == 7) {
        const std::array<Ps2Float, 2> s = overlay_right_stick(context);
        // Sub-kind 7 looks at the first stick value alone. After release, counts 301 to 330 stand
        // still, 331 to 399 turn at a tenth of the rate, and 400 restarts the ramp.
        if (!(s[0].to_host() == 0.0f)) {
            f.set_ticks(300);
            f.set_hold(fo_add(f.hold(), 1));
            go = false;
        } else if (f.ticks() > 299) {
            f.set_hold(fo_add(f.hold(), 1));
            if (f.ticks() <= 330) go = false;
            else factor = 0.1f;
        }
        fo_wrap_counter(f, limit, go);
    } else {
        // The cap keeps the ramp ticks / 200 from passing 1.
        f.set_ticks(std::min<int16_t>(f.ticks(), 200));
    }

    bool attempted = false;
    if (go) {
        float rate = factor * overlay_host(f.turn_rate()) * kFoDegree;
        if (point_in_view_cone(c, camera_load(f.horizontal_cone()), camera_load(f.vertical_cone()), cone_target)) {
            // Ramps the turn in: a rate of 2 degrees at count 50 gives 2 * 50 / 200 = 0.5 degrees,
            // here in radians.
            rate = rate * (static_cast<float>(f.ticks()) / 200.0f);
            if (sub == 4 || sub == 5) {
                const float a = overlay_host(f.yaw());
                const Ps2Vec d{fo_f(host::cos_f32(a)), fo_f(host::sin_f32(a)), Ps2Float{}, Ps2Float{}};
                camera_turn_toward_direction(c, fo_f(rate), d, Ps2Float{});
            } else {
                // A second ramp for sub-kind 3: at count 45 the factor is 45 / 200 * 45 / 90 =
                // 0.1125.
                if (sub == 3 && f.ticks() < 90) rate = rate * (static_cast<float>(f.ticks()) / 90.0f);
                if (t.point) camera_turn_toward_point(c, fo_f(rate), *t.point, Ps2Float{});
            }
            attempted = true;
        }
    }

    // Zero in the record means no request for that setting.
    if (!f.distance().is_zero()) overlay_request_distance(c, f.distance(), fo_f(0.003f), true);
    if (!f.eye_height().is_zero()) overlay_request_eye_height(c, f.eye_height(), fo_f(0.003f));
    if (!f.focus_height().is_zero()) overlay_request_focus_height(c, f.focus_height(), fo_f(0.005f));

    if (sub == 3) {
        m.arm_follow = 0;
        m.run_zoom_off = 1;
        m.smooth_look = 1;
        m.vertical_stiffness = fo_f(0.01f);
        m.vertical_damping = fo_f(0.2f);
        // Rises from about 0.01 to 0.03 over 120 ticks; count 60 gives 0.5 * 0.02 + 0.01 = 0.02.
        const float k = f.ticks() < 120 ? static_cast<float>(f.ticks()) / 120.0f * 0.02f + 0.01f : 0.03f;
        if (k != 0.0f) m.focus_stiffness = fo_f(k);
        m.focus_damping = fo_f(0.2f);
    } else if (sub == 4 || sub == 5) {
        m.arm_follow = 0;
        m.run_zoom_off = 1;
        m.smooth_look = 1;
        m.vertical_stiffness = fo_f(0.02f);
        m.vertical_damping = fo_f(0.2f);
        overlay_request_distance(c, fo_f(5.84f), fo_f(0.003f), true);
        // Without a moby there is no bearing to compare (sub-kind 5 too).
        if (t.point) {
            const std::array<float, 3> p = overlay_point(*t.point), hp = overlay_point(hero.position);
            const float bearing = host::atan2_f32(p[1] - hp[1], p[0] - hp[0]);
            // When the moby's bearing from the hero is over 110 degrees (1.9198622) off the goal
            // yaw, another distance is requested: a record distance of 6 gives 9.36, none gives 8.
            if (attempted && overlay_wrapped_abs(bearing - overlay_host(f.yaw())) > 1.9198622f) {
                const float far = f.distance().is_zero() ? 8.0f : overlay_host(f.distance()) + 3.36f;
                overlay_request_distance(c, fo_f(far), fo_f(0.003f), true);
            }
        }
        m.probe_mask = 176;
    }
}

}  // namespace

// The result refers into the record, so its setters change the level camera itself, and it must
// not outlive a reallocation of the list.
FocusOverlay focus_params_of(std::vector<LevelCamera>& records, uint64_t count, uint64_t row) {
    if (row >= count) qz::index_out_of_bounds(narrow<size_t>(count), narrow<size_t>(row));
    LevelCamera& r = qz::at(records, narrow<size_t>(row));
    if (!r.kind18) fatal("focus_params_of: level camera {} has no focus overlay", row);
    return FocusOverlay(*r.kind18);
}

void focus_overlay_rule(FollowCamera& c, const CameraContext& context, const CameraHero& hero, uint64_t row) {
    LevelCamera& record = qz::at(c.level_cameras, row);
    if (c.kind_enabled[3] == 0 || !record.kind18) return;
    FocusOverlay f = focus_params_of(c.level_cameras, c.level_cameras.size(), row);
    const auto let_go = [&] { overlay_slot_let_go(c, row); };
    // A negative count skips the whole overlay, and nothing below raises it again.
    if (f.ticks() >= 0 && !overlay_override(c)) {
        if (f.suspend() != 0) {
            f.set_ticks(0);
            let_go();
        } else if (const FoTarget t = fo_target(c, f); t.disabled) {
            f.set_ticks(-1);
            // Sub-kind 6 runs only while ground_object is 1 and the hero's ride_mover is the
            // target's row.
            let_go();
        } else if (f.sub_kind() == 6 &&
                   (hero.ground_object != 1 || !t.row || *t.row != camera_context_hero(context).ride_mover)) {
            f.set_ticks(0);
            let_go();
        } else if (overlay_slot_held_against(c, row)) {
            f.set_ticks(0);
        } else {
            // The slot is taken before the trigger test, so an untriggered overlay must let it go
            // again.
            overlay_slot_take(c, row);
            if (fo_triggered(c, f, t, hero)) {
                fo_body(c, context, hero, row, f, t);
            } else {
                f.set_ticks(0);
                let_go();
            }
        }
    }
    // A suspension lasts for one run of the rule; to hold longer it has to be set again before the
    // next.
    f.suspend() = 0;
}

}  // namespace qz::game
