#include "qz-game/src/cameras/rail/rail_camera.hpp"

#include "qz-game/src/cameras/camera_host_vec.hpp"
#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/class_cam/aiming.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/rail/class_camera_paths.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/core/host_words.hpp"

namespace qz::game {

namespace {

using camhv::V3;

constexpr float kRlcHalfPi = 1.5707964f;
constexpr float kRlcLeast = 1e-5f;
constexpr float kRlcReach = 20.0f;
constexpr float kRlcSearchStep = 1.0f;  // the nearest-point search's walk
constexpr float kRlcGainStep = 0.00015f;

float rlc_abs(float x) { return x < 0.0f ? -x : x; }
float rlc_clamp(float v, float m) { return v < -m ? -m : (v > m ? m : v); }
// x moved to t when within a, else by a toward t.
float rlc_approach(float x, float t, float a) {
    if (rlc_abs(x - t) < a) return t;
    return t > x ? x + a : x - a;
}
// One step of the rail camera's springs: speed (-0.175) + d g + speed, held
// to +-|d|.
float rlc_spring(float d, float gain, float& speed) {
    speed = rlc_clamp(speed * -0.175f + d * gain + speed, rlc_abs(d));
    return speed;
}

V3 rlc_in(const Ps2Vec& v) { return camhv::in(camera_load(v)); }
V3 rlc_sv(const SplineVec& v) { return {v.x, v.y, v.z}; }
SplineVec rlc_vs(const V3& v) { return {v.x, v.y, v.z}; }
bool rlc_finite(const V3& v) {
    auto f = [](float x) { return x - x == 0.0f; };
    return f(v.x) && f(v.y) && f(v.z);
}

V3 rlc_walk(std::span<const SplinePoint> path, bool looped, float distance, SplineCursor cursor) {
    return rlc_sv(spline_point_at(path, path.size(), looped, distance, cursor).point);
}
std::optional<SplineNearest> rlc_nearest(const CameraRail& rail, const V3& p) {
    return spline_nearest(rail.points, rail.points.size(), false, kRlcReach, kRlcSearchStep, 0.0f, rlc_vs(p),
                          rail.roots, rail.walk);
}

// A section mark's segment as an integer: saturated, NaN 0.
int32_t rlc_mark(const RailSection& s) { return saturating_cast<int32_t>(s.segment); }

struct RlcPaths {
    const std::vector<SplinePoint>& hero;  // HP: the path the hero rides
    const std::vector<SplinePoint>& ref;   // RP: the reference path of the record
};

// The sectioned rail's target: the hero's distance along the reference path
// since the section's mark, scaled onto the rail from the section's start.
std::optional<V3> rlc_sectioned(ClassCameraState& s, const CameraRail& rail, const RlcPaths& paths,
                                const CameraHero& hero, float& look_ahead, float& gain_target) {
    const std::vector<RailSection>& refs = rail.ref_sections;
    const int64_t seg = hero.grind_segment;
    const size_t count = refs.size();
    std::optional<size_t> found;
    for (size_t j = 0; j < count && !found; ++j) {
        const int32_t lo = rlc_mark(at(refs, j == 0 ? count - 1 : j - 1));
        const int32_t hi = rlc_mark(at(refs, j));
        if (hi < lo ? (seg >= lo || seg < hi) : (lo <= seg && seg < hi)) found = j;
    }
    if (!found) {
        s.rail_section = narrow<uint32_t>(count);
        return std::nullopt;
    }
    const size_t j = *found;
    s.rail_section = narrow<uint32_t>(j);
    if (j >= rail.sections.size()) return std::nullopt;
    const size_t p = j == 0 ? count - 1 : j - 1;
    // 1. The distance along the reference path since the previous mark.
    float d = 0.0f;
    const int64_t n = static_cast<int64_t>(paths.ref.size());
    const int64_t from = rlc_mark(at(refs, p));
    int64_t steps = seg - from;
    if (steps < 0) steps += n;
    // A corrupt mark far outside the path counts one loop at most.
    if (steps > n) steps = n;
    for (int64_t k = 0; k < steps && n > 0; ++k) {
        const int64_t i = ((from + k) % n + n) % n;
        d += at(paths.ref, static_cast<size_t>(i)).length;
    }
    d += hero.grind_distance.to_host();
    // 2. That distance on the rail from the previous section's start.
    const RailSection& own = at(rail.sections, j);
    const RailSection& ref_own = at(refs, j);
    // A reference section of no length maps to no place on the rail (the
    // look-ahead and gain of the section still hold).
    std::optional<V3> t;
    if (ref_own.length != 0.0f) {
        const int32_t start = p < rail.sections.size() ? rlc_mark(at(rail.sections, p)) : 0;
        t = rlc_walk(rail.points, true, d * own.length / ref_own.length, SplineCursor{start, 0.0f});
    }
    // 3. and 4. The previous section's look-ahead and gain.
    const float override_ahead = at(refs, p).w;
    if (override_ahead != 0.0f) look_ahead = override_ahead;
    const float factor = p < rail.sections.size() ? at(rail.sections, p).w : 0.0f;
    gain_target = factor > 0.0f ? factor * 0.01f : 0.01f;
    s.rail_gain = rlc_approach(s.rail_gain, gain_target, kRlcGainStep);
    return t;
}

// The parallel rail's target: the hero's share of his segment on the rail's
// segment of the same index.
std::optional<V3> rlc_parallel(ClassCameraState& s, const CameraRail& rail, const RlcPaths& paths,
                               const CameraHero& hero) {
    s.rail_cursor = {hero.grind_segment, hero.grind_distance.to_host()};
    s.rail_point = spline_point_at(rail.points, rail.points.size(), false, 1.0f, s.rail_cursor).point;
    const size_t i = hero.grind_segment > 0 ? static_cast<size_t>(hero.grind_segment) : 0;
    if (i >= paths.hero.size() || i >= rail.points.size()) return std::nullopt;
    const V3 a = rlc_sv(at(rail.points, i).pos());
    const V3 e = i + 1 < rail.points.size() ? camhv::sub(rlc_sv(at(rail.points, i + 1).pos()), a) : V3{};
    if (camhv::dot(e, e) == 0.0f) return a;
    // A hero segment of no length maps to no place on the rail.
    const float hero_length = at(paths.hero, i).length;
    if (hero_length == 0.0f) return std::nullopt;
    const float along = hero.grind_distance.to_host() / hero_length * at(rail.points, i).length;
    return camhv::add(a, camhv::scale(camhv::unit(e), along));
}

// The nearest-point rail's target: the rail's point nearest to the hero's
// point a step ahead, or a step along the rail from his nearest point.
std::optional<V3> rlc_nearest_target(const CameraRail& rail, const RailParams& p, const RlcPaths& paths,
                                     const CameraHero& hero, const std::optional<SplineNearest>& hero_near) {
    const SplineCursor cursor{hero.grind_segment, hero.grind_distance.to_host()};
    if (p.ref_path >= 0) {
        const V3 q = rlc_walk(paths.hero, true, p.step, cursor);
        const std::optional<SplineNearest> near = rlc_nearest(rail, q);
        if (!near) return std::nullopt;
        return rlc_sv(near->point);
    }
    if (!hero_near) return std::nullopt;
    const float step = p.step * (p.reverse == 1 ? -4.0f : 1.0f);
    return rlc_walk(rail.points, true, step, SplineCursor{hero_near->index, hero_near->distance});
}

}  // namespace

std::optional<RailParams> rail_params_of(const LevelCamera& record) {
    if (!record.kind3 || !record.kind3->params) return std::nullopt;
    const formats::CameraParams3& b = *record.kind3->params;
    RailParams p;
    p.mode = b.w32;
    p.rail_path = static_cast<int32_t>(b.w40);
    p.ref_path = static_cast<int32_t>(b.w44);
    p.rail_marks_path = static_cast<int32_t>(b.w48);
    p.reverse = static_cast<int16_t>(b.h52);
    p.ref_marks_path = static_cast<int16_t>(b.h54);
    p.look_ahead = camera_load(b.f56).to_host();
    p.step = camera_load(Ps2Float::from_bits(record.kind3->word_60)).to_host();
    return p;
}

void rail_camera_enter(FollowCamera& camera, const CameraHero& hero, float carried_height) {
    ClassCameraState& s = camera.class_state;
    s.rail_look_height = carried_height;
    s.look_dir = camhv::out(camhv::unit(rlc_in(camera.class_pose.rows[0])));
    s.rail_entry_step = 1.5f;
    s.rail_turn_speed = 0.0f;
    s.rail_section = 0;
    s.rail_gain = s.rail_turn_gain = 0.01f;
    s.rail_position_speed = {};
    s.rail_point = {};
    s.rail_cursor = {};
    if (camera.class_row >= camera.level_cameras.size()) return;
    LevelCamera& record = at(camera.level_cameras, static_cast<size_t>(camera.class_row));
    const std::optional<RailParams> p = rail_params_of(record);
    if (!p) return;
    const formats::LevelShapes* shapes = camera.level_views.get();
    CameraRail& rail = record.kind3->rail;
    rail.points = path_with_lengths(shapes, p->rail_path).points;
    rail.roots = spline_segment_roots(rail.points);
    rail.walk = spline_walk_of(rail.points, rail.points.size(), false, kRlcSearchStep, rail.roots);
    rail.camera_ahead = 0;
    if (p->mode == 3) {
        s.rail_entry_step = 0.5f;
        const V3 h = camhv::in(hero.position);
        if (const std::optional<SplineNearest> near = rlc_nearest(rail, h)) {
            const size_t seg = near->index > 0 ? static_cast<size_t>(near->index) : 0;
            const size_t last = rail.points.size() - 1;
            const size_t a = seg < last ? seg : last;
            const size_t b = seg + 1 < last ? seg + 1 : last;
            const V3 pa = rlc_sv(at(rail.points, a).pos()), pb = rlc_sv(at(rail.points, b).pos());
            const V3 e = camhv::sub(pb, pa);
            if (camhv::dot(e, e) != 0.0f) {
                const V3 ahead = camhv::sub(camhv::in(camera.class_pose.position), h);
                if (camhv::dot(camhv::unit(e), ahead) > 0.0f) rail.camera_ahead = 1;
            }
        }
    }
    if (p->mode == 2 && rail.tables_built == 0) {
        rail.tables_built = 1;
        const formats::PathPoints none;
        auto marks = [&](int32_t n) -> const formats::PathPoints& {
            if (shapes == nullptr || n < 0 || static_cast<size_t>(n) >= shapes->paths.size()) return none;
            return at(shapes->paths, static_cast<size_t>(n));
        };
        rail.sections = path_progress_table(marks(p->rail_marks_path), rail.points);
        rail.ref_sections = path_progress_table(marks(p->ref_marks_path), rail_spline(shapes, p->ref_path));
    }
    rail.ref_points = rail_spline(shapes, p->ref_path);
    rail.hero_points.clear();
    rail.hero_path = -1;
}

void rail_camera_step(FollowCamera& camera, const CameraContext& context) {
    // 1. The selection sets class_row from the list; a row past it runs nothing.
    if (camera.class_row >= camera.level_cameras.size()) return;
    LevelCamera& record = at(camera.level_cameras, static_cast<size_t>(camera.class_row));
    const std::optional<RailParams> p = rail_params_of(record);
    if (!p) return;
    CameraRail& rail = record.kind3->rail;
    ClassCameraState& s = camera.class_state;
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    const formats::LevelShapes* shapes = camera.level_views.get();
    const int64_t hero_path = hero.grind_link == 1 && hero.grind_path <= static_cast<uint64_t>(INT64_MAX)
                                  ? static_cast<int64_t>(hero.grind_path)
                                  : -1;
    if (hero_path != rail.hero_path) {
        rail.hero_points = rail_spline(shapes, hero_path);
        rail.hero_path = hero_path;
    }
    const RlcPaths paths{rail.hero_points, rail.ref_points};
    // 2.
    const V3 h = camhv::in(hero.position);
    const V3 up = rlc_in(camera.track.camera_up);
    V3 pos = rlc_in(camera.class_pose.position);
    float gain = 0.01f, gain_target = 0.01f, look_ahead = p->look_ahead;
    // The hero's nearest point on the rail, when a rule without a reference
    // path asks for it (the same search serves the target and the look).
    std::optional<SplineNearest> hero_near;
    if (p->ref_path < 0) hero_near = rlc_nearest(rail, h);
    // 3. The position's target.
    std::optional<V3> target;
    if (p->mode == 0) {
        target = rlc_parallel(s, rail, paths, hero);
    } else if (p->mode == 2) {
        target = rlc_sectioned(s, rail, paths, hero, look_ahead, gain_target);
        gain = s.rail_gain;
    } else {
        target = rlc_nearest_target(rail, *p, paths, hero, hero_near);
    }
    // 4. A target that is not finite is none.
    if (target && rlc_finite(*target)) {
        pos.x += rlc_spring(target->x - pos.x, gain, at(s.rail_position_speed, 0));
        pos.y += rlc_spring(target->y - pos.y, gain, at(s.rail_position_speed, 1));
        pos.z += rlc_spring(target->z - pos.z, gain, at(s.rail_position_speed, 2));
    }
    // 5. The look point.
    V3 look = h;
    const SplineCursor cursor{hero.grind_segment, hero.grind_distance.to_host()};
    if (p->ref_path >= 0) {
        look = rlc_walk(paths.hero, true, look_ahead, cursor);
    } else if (hero_near) {
        const bool looped = !(p->mode == 0 && hero.level == 14);
        const V3 ahead = rlc_walk(rail.points, looped, look_ahead, SplineCursor{hero_near->index, hero_near->distance});
        look = camhv::add(h, camhv::sub(ahead, rlc_sv(hero_near->point)));
    }
    look = camhv::add(look, camhv::scale(camhv::unit(up), s.rail_look_height));
    // 6. The angle from the forward row to the look point.
    const V3 d = camhv::sub(look, pos);
    const V3 f = camhv::unit(d);
    float theta0 = 0.0f;
    if (camhv::dot(d, d) != 0.0f) {
        const float c = camhv::dot(rlc_in(camera.class_pose.rows[0]), f);
        theta0 = kRlcHalfPi - host::asin_f32(c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c));
    }
    // 7. The turning spring.
    s.rail_turn_gain = rlc_approach(s.rail_turn_gain, gain_target, kRlcGainStep);
    theta0 = host::one_turn_wrap(theta0);
    const float theta = host::one_turn_wrap(rlc_spring(theta0, s.rail_turn_gain, s.rail_turn_speed));
    // 8. The look direction turned toward the look point.
    V3 look_dir = camhv::in(s.look_dir);
    if (rlc_abs(theta) >= kRlcLeast) look_dir = camhv::rotate(look_dir, camhv::unit(camhv::cross(look_dir, f)), theta);
    look_dir = camhv::unit(look_dir);
    s.look_dir = camhv::out(look_dir);
    // 9. The basis and the position.
    const V3 side = camhv::unit(camhv::cross(up, look_dir));
    camera.class_pose.rows = {camhv::out(look_dir), camhv::out(side), camhv::out(camhv::cross(look_dir, side))};
    camera.class_pose.position = camhv::out(pos);
}

}  // namespace qz::game
