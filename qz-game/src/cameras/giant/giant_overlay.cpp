/*
 * Steers the main camera toward a cuboid's centre while the hero has body 2 inside the record's
 * volume. Its state lives in the record's own words: ticks drive the ramp of the turn and hold
 * times the pause after the player moves the stick. Each tick it takes the overlay slot, advances
 * those counters, perhaps turns the camera, then asks for distance and heights.
 */
#include "qz-game/src/cameras/giant/giant_overlay.hpp"

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/cuboid/volume_tests.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/level/level_camera_select.hpp"
#include "qz-game/src/cameras/level/overlay_common.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game {

namespace {

Ps2Float go_f(float v) { return Ps2Float::from_host(v); }

// The centre of cuboid `index` of the volume table, when there is one.
ConePoint go_cuboid_centre(const FollowCamera& c, int32_t index) {
    // An index without a shape gives a point with present = 0, which stops the turn and fails the
    // view cone test.
    const formats::LevelShape* shape = formats::level_shape(c.level_views, formats::ShapeKind::Cuboid, index);
    if (shape == nullptr) return {};
    const std::array<float, 3> p = formats::shape_centre(*shape);
    return {1, {go_f(p[0]), go_f(p[1]), go_f(p[2]), Ps2Float{}}};
}

}  // namespace

int giant_overlay_rule(FollowCamera& c, const CameraContext& context, const CameraHero& hero, uint64_t row) {
    if (c.kind_enabled[10] == 0) return 0;
    LevelCamera& record = qz::at(c.level_cameras, row);
    if (!record.kind22 || !record.kind22->inline_words) return -1;
    GiantOverlay g(record.kind22->head, *record.kind22->inline_words);
    // These exits leave ticks and slot untouched, so a ramp resumes where it stopped; losing the
    // slot or leaving the volume restarts it from 0.
    if (g.ticks() < 0 || overlay_override(c) || hero.body != 2) return -1;
    if (overlay_slot_held_against(c, row)) {
        g.set_ticks(0);
        return -1;
    }
    overlay_slot_take(c, row);

    const std::array<float, 3> h = overlay_point(hero.position);
    const bool excluded = c.level_views != nullptr && g.exclusion_cylinder() >= 0 &&
                          point_in_cylinder(c.level_views, h, g.exclusion_cylinder());
    if (excluded ||
        !overlay_first_volume_holds(c, h, g.cuboid_index(), g.cylinder_index(), g.sphere_index(), g.area_index())) {
        g.set_ticks(0);
        overlay_slot_empty(c);
        return -1;
    }

    MainPose& m = c.main;
    c.moby_focus_state = 2;
    g.set_ticks(saturating_add(g.ticks(), int16_t{1}));
    // A field that is zero stays zero; the others are set again on every tick.
    if (!m.clearance_scale.is_zero()) m.clearance_scale = go_f(1.0f);
    if (!m.probe_count.is_zero()) m.probe_count = go_f(12.0f);
    if (!m.clearance_step.is_zero()) m.clearance_step = go_f(0.11f);
    // 300 is the first value of the pause branch below, so a moved stick stops the turn on this
    // same tick.
    if (overlay_stick_off_centre(context)) g.set_ticks(300);

    bool turn = false;
    const int16_t n = g.ticks();
    if (n <= 299) {
        // Ticks settle at 200, the full rate, and hold is primed to 300 for the next pause.
        if (n >= 201) {
            g.set_hold(300);
            g.set_ticks(200);
        }
        turn = true;
    } else {
        g.set_hold(saturating_add(g.hold(), 1));
        // From a primed 300, hold reaches 400 on the 100th paused tick; the turn then resumes if
        // the cuboid is within 30 degrees of the view. Otherwise it waits for ticks to reach 560,
        // which a stick held off centre keeps putting back to 300.
        if ((g.hold() >= 400 && point_in_view_cone(c, go_f(30.0f), Ps2Float{}, go_cuboid_centre(c, g.look_cuboid()))) ||
            n >= 560) {
            g.set_hold(0);
            g.set_ticks(1);
            turn = true;
        }
    }
    if (turn) {
        const ConePoint centre = go_cuboid_centre(c, g.look_cuboid());
        if (centre.present == 1) {
            // Degrees become radians, scaled by the ramp: at ticks 50 and a turn rate of 2 this is
            // 0.5 degrees, about 0.0087.
            const float rate = static_cast<float>(g.ticks()) / 200.0f * overlay_host(g.turn_rate()) * 0.017453292f;
            camera_turn_toward_point(c, go_f(rate), centre.point, Ps2Float{});
        }
    }
    if (!g.distance().is_zero()) overlay_request_distance(c, g.distance(), go_f(0.003f), true);
    if (!g.eye_height().is_zero()) overlay_request_eye_height(c, g.eye_height(), go_f(0.003f));
    if (!g.focus_height().is_zero()) overlay_request_focus_height(c, g.focus_height(), go_f(0.005f));
    return -1;
}

}  // namespace qz::game
