// The rail camera (class 3): the section tables, the switch into a rail
// record and the three ways of placing the camera along its rail, against
// plain models of the springs and the placing rules.
#include "qz-game/src/cameras/rail/rail_camera.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "qz-game/src/cameras/camera_math.hpp"
#include "qz-game/src/cameras/class_cam/class_camera_step.hpp"
#include "qz-game/src/cameras/level/level_camera_list.hpp"
#include "qz-game/src/cameras/rail/class_camera_enter.hpp"
#include "qz-game/src/cameras/rail/class_camera_paths.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/level_camera_blobs.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game {
namespace {

using formats::test::f;
using formats::test::v4;

using test::camera_blob;
using test::CameraBlob;
using test::raw_camera;

uint32_t rct_bits(float v) { return std::bit_cast<uint32_t>(v); }

formats::PathPoints rct_line(float y, float z, float spacing, int count, float x0 = 0.0f) {
    formats::PathPoints p;
    for (int i = 0; i < count; ++i) p.push_back(v4(x0 + spacing * static_cast<float>(i), y, z));
    return p;
}

// The rail block: mode, rail (first list), the hero's path (rails' list),
// the two mark paths (first list), reverse, look-ahead, step.
struct RctRail {
    uint32_t mode = 0;
    int32_t rail = 0, ref = 0, rail_marks = -1, ref_marks = -1;
    int16_t reverse = 0;
    float look_ahead = 4.0f, step = 2.0f;
};
RawLevelCamera rct_record(const RctRail& r) {
    CameraBlob b = camera_blob(6, 7);
    b.word(32, r.mode).index(36, -1).index(40, r.rail).index(44, r.ref).index(48, r.rail_marks);
    b.word(52, static_cast<uint16_t>(r.reverse) | (static_cast<uint32_t>(static_cast<uint16_t>(r.ref_marks)) << 16));
    b.real(56, r.look_ahead).real(60, r.step).size(64);
    return raw_camera(3, b);
}

// A hero riding path 0 of the rails' list (along x, spacing 10) with the
// camera's rail beside it (y = 5, z = 2, spacing 20) as path 0 of the first list.
struct RctRig {
    HeroRecord record;
    PadState pad;
    CameraSettings settings;
    FollowCamera camera;
    std::shared_ptr<formats::LevelShapes> shapes = std::make_shared<formats::LevelShapes>();

    explicit RctRig(const RctRail& rail) {
        record.position = v4(0, 0, 0, 1);
        record.gravity_direction = v4(0, 0, -1);
        camera = follow_camera_new(context(), settings);
        camera.level_cameras = level_camera_list_build(std::vector<RawLevelCamera>{rct_record(rail)});
        shapes->paths = {rct_line(5, 2, 20, 6)};
        shapes->grind_paths.resize(1);
        shapes->grind_paths[0].points = rct_line(0, 0, 10, 6);
        camera.level_views = shapes;
    }
    CameraContext context() {
        CameraContext c;
        c.hero = &record;
        c.pad = &pad;
        return c;
    }
    // The hero at segment i, distance d on his path.
    void ride(int32_t i, float d, uint64_t path = 0) {
        record.grind_path = path;
        record.grind_path_position = {i, d};
        record.position = v4(10.0f * static_cast<float>(i) + d, 0, 0, 1);
    }
    void enter() {
        const std::array<Ps2Vec, 4> m = follow_camera_current_pose(camera);
        class_camera_enter(camera, context(), 3, 0, {{m[0], m[1], m[2]}, m[3]});
    }
    void step() { class_camera_step(camera, context()); }
    std::array<float, 3> position() const {
        const Ps2Vec& p = camera.class_pose.position;
        return {p.x.to_host(), p.y.to_host(), p.z.to_host()};
    }
    const CameraRail& rail() const { return camera.level_cameras[0].kind3->rail; }
};

// ---- The tables ----------------------------------------------------------

TEST(RailCameraTables, ProgressTableOfMarksOnAPath) {
    std::vector<SplineVec> square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    const std::vector<SplinePoint> path = spline_segment_lengths(square);
    // Marks on segments 1, 2 and 0 (w 2, 3, 4), one far away that repeats
    // the previous mark's segment. The search does not loop: the closing
    // segment 3 is no mark's, though the lengths count it.
    const formats::PathPoints marks{v4(10, 5, 0, 2), v4(5, 10, 0, 3), v4(500, 500, 0, 9),
                                    v4(4, 0, 0, 4)};
    const std::vector<RailSection> t = path_progress_table(marks, path);
    ASSERT_EQ(t.size(), 4u);
    const RailSection want[] = {
        {2, 10, 1},  // from the last mark's segment 0 to 1: segment 0
        {3, 10, 2},  // segment 1
        {9, 0, 2},   // missed: segment 2 again, nothing between
        {4, 20, 0},  // across the wrap: segments 2 and 3
    };
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t[i], want[i]) << i;
    // The first mark missed takes segment 0; an empty path leaves every length 0.
    const formats::PathPoints far{v4(900, 0, 0, 1), v4(10, 5, 0, 1)};
    const std::vector<RailSection> f = path_progress_table(far, path);
    EXPECT_EQ(f[0], (RailSection{1, 30, 0}));
    EXPECT_EQ(f[1], (RailSection{1, 10, 1}));
    const std::vector<RailSection> none = path_progress_table(marks, {});
    for (const RailSection& s : none) EXPECT_EQ(s.length, 0.0f);
    EXPECT_TRUE(path_progress_table({}, path).empty());
}

TEST(RailCameraTables, ProgressTableAgainstAPlainModel) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-40.0f, 40.0f);
    for (int n = 1; n < 30; ++n) {
        std::vector<SplineVec> pts;
        for (int i = 0; i < n; ++i) pts.push_back({u(rng), u(rng), u(rng) * 0.1f});
        const std::vector<SplinePoint> path = spline_segment_lengths(pts);
        formats::PathPoints marks;
        for (int i = 0; i < 1 + n % 7; ++i) marks.push_back(v4(u(rng), u(rng), 0, u(rng)));
        const std::vector<RailSection> got = path_progress_table(marks, path);
        // The model: each mark's segment by the nearest search, kept when it
        // misses; then the plain cyclic walk from the previous mark's segment.
        std::vector<int> seg(marks.size());
        int last = 0;
        for (size_t i = 0; i < marks.size(); ++i) {
            const auto near = spline_nearest(path, path.size(), false, 20.0f, 5.0f, 0.0f,
                                             {marks[i].x.to_host(), marks[i].y.to_host(), marks[i].z.to_host()});
            if (near) last = near->index;
            seg[i] = last;
        }
        for (size_t i = 0; i < marks.size(); ++i) {
            int k = seg[i == 0 ? marks.size() - 1 : i - 1];
            float sum = 0;
            while (k != seg[i]) {
                sum += path[static_cast<size_t>(k)].length;
                k = (k + 1) % n;
            }
            EXPECT_EQ(got[i].segment, static_cast<float>(seg[i])) << n << " " << i;
            EXPECT_EQ(rct_bits(got[i].length), rct_bits(sum)) << n << " " << i;
            EXPECT_EQ(got[i].w, marks[i].w.to_host());
        }
    }
}

// ---- The switch into a rail record ----------------------------------------

TEST(RailCameraEnter, SeedsTheRailAndBuildsASectionedRailsTablesOnce) {
    RctRail r;
    r.mode = 2;
    r.rail_marks = 1;
    r.ref_marks = 2;
    RctRig rig(r);
    rig.shapes->paths.push_back({v4(1, 5, 2, 3), v4(41, 5, 2, 0)});  // on rail segments 0 and 2
    rig.shapes->paths.push_back({v4(1, 0, 0, 0), v4(31, 0, 0, 6)});  // hero segments 0 and 3
    rig.camera.main.vertical_start.y = f(1.25f);
    rig.ride(1, 2.0f);
    rig.enter();
    const ClassCameraState& s = rig.camera.class_state;
    EXPECT_EQ(s.rail_look_height, 1.25f);  // the main camera's vertical start height
    EXPECT_EQ(s.rail_entry_step, 1.5f);
    EXPECT_EQ(rig.rail().points.size(), 6u);
    EXPECT_EQ(rig.rail().points[0].length, 20.0f);
    EXPECT_EQ(rig.rail().tables_built, 1);
    ASSERT_EQ(rig.rail().sections.size(), 2u);
    // Back round the closed rail: 20, 20, then the closing 100 and 20 of the start.
    EXPECT_EQ(rig.rail().sections[0], (RailSection{3, 160, 0}));
    EXPECT_EQ(rig.rail().sections[1], (RailSection{0, 40, 2}));
    ASSERT_EQ(rig.rail().ref_sections.size(), 2u);
    EXPECT_EQ(rig.rail().ref_sections[0], (RailSection{0, 70, 0}));  // 3 to 0: 10, 10 and the closing 50
    EXPECT_EQ(rig.rail().ref_sections[1], (RailSection{6, 30, 3}));
    // A second entry keeps the tables it built, even when the marks moved.
    rig.shapes->paths[1] = {v4(21, 5, 2, 1)};
    rig.camera.class_active = 0;
    rig.enter();
    EXPECT_EQ(rig.rail().sections.size(), 2u);
    // A rail running on carries its look height into the next entry.
    rig.camera.class_state.rail_look_height = 2.5f;
    rig.camera.main.vertical_start.y = f(9.0f);
    rig.enter();
    EXPECT_EQ(rig.camera.class_state.rail_look_height, 2.5f);
}

TEST(RailCameraEnter, ANearestPointRailKnowsWhetherItStartsAheadOfTheHero) {
    struct Case {
        float camera_x;
        uint8_t ahead;
    };
    for (const Case c : {Case{30.0f, 1}, Case{15.5f, 1}, Case{-10.0f, 0}, Case{15.0f, 0}}) {
        RctRail r;
        r.mode = 3;
        RctRig rig(r);
        rig.record.position = v4(15, 3, 0, 1);
        rig.camera.main.position = v4(c.camera_x, 3, 0);
        rig.camera.main.view_forward = v4(1, 0, 0);
        rig.enter();
        EXPECT_EQ(rig.camera.class_state.rail_entry_step, 0.5f);
        EXPECT_EQ(rig.rail().camera_ahead, c.ahead) << c.camera_x;
        EXPECT_EQ(rig.rail().tables_built, 0);
    }
}

// ---- The parallel rail -----------------------------------------------------

// A plain model of the parallel rail: the hero's share of his segment on the
// rail's segment, the position spring, the look point ahead on his path and
// the turning spring.
struct RctModel {
    float px, py, pz;
    float vx = 0, vy = 0, vz = 0;
    float fx, fy, fz;  // the look direction (also the forward row)
    float turn_speed = 0, turn_gain = 0.01f, height;
};

float rct_spring(float d, float gain, float& v) {
    v = v * -0.175f + d * gain + v;
    const float m = std::fabs(d);
    v = v < -m ? -m : (v > m ? m : v);
    return v;
}

void rct_model_tick(RctModel& m, const std::vector<SplinePoint>& rail, const std::vector<SplinePoint>& hero_path,
                    int32_t seg, float dist, float look_ahead) {
    const size_t i = static_cast<size_t>(seg);
    if (i < hero_path.size() && i < rail.size()) {
        const float ex = rail[i + 1].x - rail[i].x, ey = rail[i + 1].y - rail[i].y, ez = rail[i + 1].z - rail[i].z;
        const float len = host::sqrt_f32(ex * ex + ey * ey + ez * ez);
        const float along = dist / hero_path[i].length * rail[i].length;
        const float tx = rail[i].x + ex / len * along, ty = rail[i].y + ey / len * along,
                    tz = rail[i].z + ez / len * along;
        m.px += rct_spring(tx - m.px, 0.01f, m.vx);
        m.py += rct_spring(ty - m.py, 0.01f, m.vy);
        m.pz += rct_spring(tz - m.pz, 0.01f, m.vz);
    }
    SplineCursor c{seg, dist};
    const SplineVec l = spline_point_at(hero_path, hero_path.size(), true, look_ahead, c).point;
    const float lx = l.x - m.px, ly = l.y - m.py, lz = l.z + m.height - m.pz;
    const float ll = host::sqrt_f32(lx * lx + ly * ly + lz * lz);
    const float nx = lx / ll, ny = ly / ll, nz = lz / ll;
    float cosine = m.fx * nx + m.fy * ny + m.fz * nz;
    cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
    const float theta0 = 1.5707964f - host::asin_f32(cosine);
    const float theta = rct_spring(theta0, m.turn_gain, m.turn_speed);
    if (std::fabs(theta) >= 1e-5f) {
        // The axis F x n, unit; Rodrigues.
        float ax = m.fy * nz - m.fz * ny, ay = m.fz * nx - m.fx * nz, az = m.fx * ny - m.fy * nx;
        const float al = host::sqrt_f32(ax * ax + ay * ay + az * az);
        ax /= al, ay /= al, az /= al;
        const float co = host::cos_f32(theta), si = host::sin_f32(theta);
        const float ad = ax * m.fx + ay * m.fy + az * m.fz;
        const float cx = ay * m.fz - az * m.fy, cy = az * m.fx - ax * m.fz, cz = ax * m.fy - ay * m.fx;
        m.fx = m.fx * co + cx * si + ax * (ad * (1.0f - co));
        m.fy = m.fy * co + cy * si + ay * (ad * (1.0f - co));
        m.fz = m.fz * co + cz * si + az * (ad * (1.0f - co));
    }
    const float fl = host::sqrt_f32(m.fx * m.fx + m.fy * m.fy + m.fz * m.fz);
    m.fx /= fl, m.fy /= fl, m.fz /= fl;
}

TEST(RailCameraParallel, FollowsTheHerosShareOfHisSegmentAgainstAPlainModel) {
    RctRail r;
    r.mode = 0;
    RctRig rig(r);
    rig.ride(0, 0.0f);
    rig.enter();
    RctModel m{};
    const auto start = rig.position();
    const Ps2Vec f0 = rig.camera.class_pose.rows[0];
    // The entry ran one step; the model starts from the pose it started from.
    RctRig fresh(r);
    fresh.ride(0, 0.0f);
    const std::array<Ps2Vec, 4> pose = follow_camera_current_pose(fresh.camera);
    m.px = pose[3].x.to_host(), m.py = pose[3].y.to_host(), m.pz = pose[3].z.to_host();
    const float fl = host::sqrt_f32(pose[0].x.to_host() * pose[0].x.to_host() +
                                    pose[0].y.to_host() * pose[0].y.to_host() +
                                    pose[0].z.to_host() * pose[0].z.to_host());
    m.fx = pose[0].x.to_host() / fl, m.fy = pose[0].y.to_host() / fl, m.fz = pose[0].z.to_host() / fl;
    m.height = rig.camera.class_state.rail_look_height;
    const std::vector<SplinePoint> rail = path_with_lengths(rig.shapes.get(), 0).points;
    const std::vector<SplinePoint> hero = rail_spline(rig.shapes.get(), 0);
    rct_model_tick(m, rail, hero, 0, 0.0f, 4.0f);
    EXPECT_EQ(rct_bits(start[0]), rct_bits(m.px));
    EXPECT_EQ(rct_bits(f0.x.to_host()), rct_bits(m.fx));
    for (int n = 1; n <= 120; ++n) {
        const float along = 0.35f * static_cast<float>(n);
        const int32_t seg = static_cast<int32_t>(along / 10.0f);
        const float dist = along - 10.0f * static_cast<float>(seg);
        rig.ride(seg, dist);
        rig.step();
        rct_model_tick(m, rail, hero, seg, dist, 4.0f);
        const auto p = rig.position();
        ASSERT_EQ(rct_bits(p[0]), rct_bits(m.px)) << n;
        ASSERT_EQ(rct_bits(p[1]), rct_bits(m.py)) << n;
        ASSERT_EQ(rct_bits(p[2]), rct_bits(m.pz)) << n;
        const Ps2Vec& f = rig.camera.class_pose.rows[0];
        ASSERT_EQ(rct_bits(f.x.to_host()), rct_bits(m.fx)) << n;
        ASSERT_EQ(rct_bits(f.y.to_host()), rct_bits(m.fy)) << n;
        ASSERT_EQ(rct_bits(f.z.to_host()), rct_bits(m.fz)) << n;
        ASSERT_EQ(rct_bits(rig.camera.class_state.rail_turn_speed), rct_bits(m.turn_speed)) << n;
    }
    // The cursor copied and the rail point one unit ahead of it.
    EXPECT_EQ(rig.camera.class_state.rail_cursor.index, 4);
    EXPECT_EQ(rig.camera.class_state.rail_point.y, 5.0f);
    // The side row is level (up along z) and the up row completes the basis.
    EXPECT_EQ(rig.camera.class_pose.rows[1].z.to_host(), 0.0f);
}

TEST(RailCameraParallel, NoTargetHoldsThePositionAndOnlyTurns) {
    struct Case {
        const char* what;
        int32_t seg;
        float dist;
        bool zero_segment;  // the hero's path has a segment of no length there
        bool moves;
    };
    const Case cases[] = {
        {"on the path", 2, 3.0f, false, true},
        {"past the hero's path", 7, 0.0f, false, false},
        {"a hero segment of no length", 2, 0.0f, true, false},
        {"a negative segment counts as 0", -3, 1.0f, false, true},
    };
    for (const Case& c : cases) {
        RctRail r;
        r.mode = 0;
        RctRig rig(r);
        if (c.zero_segment) rig.shapes->grind_paths[0].points[3] = rig.shapes->grind_paths[0].points[2];
        rig.ride(0, 0.0f);
        rig.enter();
        rig.ride(c.seg, c.dist);
        const auto before = rig.position();
        const Ps2Vec f_before = rig.camera.class_pose.rows[0];
        rig.step();
        const auto after = rig.position();
        EXPECT_EQ(before != after, c.moves) << c.what;
        for (float v : after) EXPECT_TRUE(std::isfinite(v)) << c.what;
        EXPECT_NE(f_before, rig.camera.class_pose.rows[0]) << c.what;  // it still turns
    }
}

TEST(RailCameraParallel, OnLevel14TheLookAheadStopsAtTheRailsEnd) {
    std::array<float, 2> forward_x{};
    for (const uint32_t level : {14u, 3u}) {
        RctRail r;
        r.mode = 0;
        r.ref = -1;  // look along the rail from the hero's nearest point on it
        r.look_ahead = 30.0f;
        RctRig rig(r);
        rig.record.level = level;
        rig.ride(4, 5.0f);
        rig.record.position = v4(95, 4, 2, 1);  // beside the rail's last segment
        rig.enter();
        for (int n = 0; n < 40; ++n) rig.step();
        forward_x[level == 14 ? 0 : 1] = rig.camera.class_pose.rows[0].x.to_host();
    }
    // Held at the rail's last point the look point stays ahead in x; wrapped
    // round the closing segment it lies 20 behind, and the camera turns away
    // from +x.
    EXPECT_GT(forward_x[0], 0.9f);
    EXPECT_LT(forward_x[1], forward_x[0] - 0.05f);
}

// ---- The sectioned rail ------------------------------------------------------

TEST(RailCameraSectioned, TheSectionOfTheHerosSegmentAcrossTheWrap) {
    struct Case {
        int32_t seg;
        uint32_t section;
    };
    // Reference marks on hero segments 3 and 1 (so section 1 wraps: 3 or
    // more, or below 1), the rail's marks on rail segments 0 and 2.
    const Case cases[] = {{0, 1}, {1, 0}, {2, 0}, {3, 1}, {4, 1}};
    for (const Case c : cases) {
        RctRail r;
        r.mode = 2;
        r.rail_marks = 1;
        r.ref_marks = 2;
        RctRig rig(r);
        rig.shapes->paths.push_back({v4(1, 5, 2, 0), v4(41, 5, 2, 0)});
        rig.shapes->paths.push_back({v4(31, 0, 0, 0), v4(11, 0, 0, 0)});
        rig.ride(c.seg, 1.0f);
        rig.enter();
        EXPECT_EQ(rig.camera.class_state.rail_section, c.section) << c.seg;
    }
    // With the marks the other way round (1 then 3) the last mark is the
    // larger: a segment below the first mark belongs to section 0 through the wrap.
    RctRail r;
    r.mode = 2;
    r.rail_marks = 1;
    r.ref_marks = 2;
    RctRig rig(r);
    rig.shapes->paths.push_back({v4(1, 5, 2, 0), v4(41, 5, 2, 0)});
    rig.shapes->paths.push_back({v4(11, 0, 0, 0), v4(31, 0, 0, 0)});
    for (const Case c : {Case{0, 0}, Case{4, 0}, Case{1, 1}, Case{2, 1}}) {
        rig.camera.class_active = 0;
        rig.ride(c.seg, 1.0f);
        rig.enter();
        EXPECT_EQ(rig.camera.class_state.rail_section, c.section) << "marks 1, 3: " << c.seg;
    }
}

TEST(RailCameraSectioned, PlacesTheHerosProgressOnTheRailAndApproachesTheGain) {
    RctRail r;
    r.mode = 2;
    r.rail_marks = 1;
    r.ref_marks = 2;
    RctRig rig(r);
    // Rail marks: section starts on rail segments 0 and 2 with gain factors 3 and 0.
    rig.shapes->paths.push_back({v4(1, 5, 2, 3), v4(41, 5, 2, 0)});
    // Reference marks on hero segments 1 and 4 (look-ahead overrides 0 and 7).
    rig.shapes->paths.push_back({v4(11, 0, 0, 0), v4(41, 0, 0, 7)});
    rig.ride(2, 4.0f);
    rig.enter();
    const CameraRail& rail = rig.rail();
    ASSERT_EQ(rail.sections.size(), 2u);
    ASSERT_EQ(rail.ref_sections.size(), 2u);
    // Section 1 (marks 1 to 4): from the previous section's start (rail segment
    // 0) by the hero's 10 + 4 since mark 1, scaled by 40 / 30.
    EXPECT_EQ(rig.camera.class_state.rail_section, 1u);
    const float d = (10.0f + 4.0f) * rail.sections[1].length / rail.ref_sections[1].length;
    // The gain factor 3 of section 0 asks for 0.03; the gain climbs 0.00015 a tick.
    EXPECT_EQ(rct_bits(rig.camera.class_state.rail_gain), rct_bits(0.01f + 0.00015f));
    // One spring step at that gain from the start position toward the target.
    const Ps2Vec start = follow_camera_current_pose(RctRig(r).camera)[3];
    float v = 0;
    const float target_x = 0.0f + d;
    const float want = start.x.to_host() + rct_spring(target_x - start.x.to_host(), 0.01f + 0.00015f, v);
    EXPECT_EQ(rct_bits(rig.position()[0]), rct_bits(want));
    for (int n = 0; n < 200; ++n) rig.step();
    EXPECT_EQ(rct_bits(rig.camera.class_state.rail_gain), rct_bits(0.03f));
    EXPECT_EQ(rct_bits(rig.camera.class_state.rail_turn_gain), rct_bits(0.03f));
    // Back in section 0 (hero segment 0, previous section 1 whose factor is
    // 0): the gain falls back toward 0.01.
    rig.ride(0, 1.0f);
    rig.step();
    EXPECT_EQ(rct_bits(rig.camera.class_state.rail_gain), rct_bits(0.03f - 0.00015f));
}

TEST(RailCameraSectioned, NoSectionsOrAReferenceSectionOfNoLengthOnlyTurn) {
    for (const bool empty : {true, false}) {
        RctRail r;
        r.mode = 2;
        r.rail_marks = 1;
        r.ref_marks = 2;
        RctRig rig(r);
        if (empty) {
            rig.shapes->paths.push_back({});
            rig.shapes->paths.push_back({});
        } else {
            // Both reference marks on one segment: no section holds the hero.
            rig.shapes->paths.push_back({v4(1, 5, 2, 3), v4(41, 5, 2, 3)});
            rig.shapes->paths.push_back({v4(11, 0, 0, 0), v4(12, 0, 0, 0)});
        }
        rig.ride(1, 5.0f);
        const std::array<Ps2Vec, 4> start = follow_camera_current_pose(rig.camera);
        rig.enter();
        EXPECT_EQ(rig.camera.class_pose.position, (Ps2Vec{start[3].x, start[3].y, start[3].z, {}})) << empty;
        EXPECT_NE(rig.camera.class_pose.rows[0], start[0]) << empty;
        if (empty) {
            EXPECT_EQ(rig.camera.class_state.rail_section, 0u);
        }
        EXPECT_EQ(rct_bits(rig.camera.class_state.rail_gain), rct_bits(0.01f)) << empty;
        EXPECT_EQ(rct_bits(rig.camera.class_state.rail_turn_gain), rct_bits(0.01f)) << empty;
    }
}

// A reference section of no length places the hero nowhere on the rail: the
// camera holds its place (and only turns), but the section's gain holds.
TEST(RailCameraSectioned, AReferenceSectionOfNoLengthKeepsItsGain) {
    for (const bool zero : {false, true}) {
        RctRail r;
        r.mode = 2;
        r.rail_marks = 1;
        r.ref_marks = 2;
        RctRig rig(r);
        rig.shapes->paths.push_back({v4(1, 5, 2, 3), v4(41, 5, 2, 0)});
        // Reference marks on hero segments 1 and 4; the previous section's
        // look-ahead override is 7.
        rig.shapes->paths.push_back({v4(11, 0, 0, 7), v4(41, 0, 0, 0)});
        rig.ride(2, 4.0f);
        rig.enter();
        if (zero) rig.camera.level_cameras[0].kind3->rail.ref_sections[1].length = 0.0f;
        const Ps2Vec before = rig.camera.class_pose.position;
        const Ps2Vec forward = rig.camera.class_pose.rows[0];
        rig.step();
        EXPECT_EQ(rig.camera.class_state.rail_section, 1u) << zero;
        EXPECT_EQ(rig.camera.class_pose.position == before, zero) << zero;
        EXPECT_NE(rig.camera.class_pose.rows[0], forward) << zero;
        // The gain factor 3 of section 0 asks for 0.03 either way.
        EXPECT_EQ(rct_bits(rig.camera.class_state.rail_gain), rct_bits(0.01f + 0.00015f + 0.00015f)) << zero;
        EXPECT_EQ(rct_bits(rig.camera.class_state.rail_turn_gain), rct_bits(0.01f + 0.00015f + 0.00015f)) << zero;
    }
}

// ---- The nearest-point rail ----------------------------------------------------

TEST(RailCameraNearest, TargetsByTheHerosPointOrHisNearestPointOnTheRail) {
    struct Case {
        const char* what;
        int32_t ref;
        int16_t reverse;
        float hero_y;
        float target_x;  // NaN: no target
        float hero_z = 0.0f;
    };
    const Case cases[] = {
        {"the hero's point a step ahead, nearest on the rail", 0, 0, 0.0f, 32.0f},
        {"a step along the rail from his nearest point", -1, 0, 3.0f, 32.0f},
        {"four steps back when reversed", -1, 1, 3.0f, 22.0f},
        {"more than 21 from the rail: no target", -1, 0, -20.0f, NAN},
        // 20.995 across and 0.5 below: the search counts the height (no
        // tolerance), 21.0009 away.
        {"just past 21 with the height counted: no target", -1, 0, 5.0f - 20.995f, NAN, 1.5f},
    };
    for (const Case& c : cases) {
        RctRail r;
        r.mode = 7;
        r.ref = c.ref;
        r.reverse = c.reverse;
        r.step = 2.5f;
        RctRig rig(r);
        rig.ride(3, 0.0f);
        rig.record.position = v4(30, c.hero_y, c.hero_z, 1);
        const std::array<Ps2Vec, 4> start = follow_camera_current_pose(rig.camera);
        rig.enter();
        const float x0 = start[3].x.to_host();
        if (std::isnan(c.target_x)) {
            EXPECT_EQ(rig.position()[0], x0) << c.what;
            continue;
        }
        float v = 0;
        const float target = c.ref >= 0 ? 32.5f : (c.reverse ? 30.0f - 10.0f : 32.5f);
        EXPECT_EQ(rct_bits(rig.position()[0]), rct_bits(x0 + rct_spring(target - x0, 0.01f, v))) << c.what;
    }
}

TEST(RailCameraStep, ARecordWithoutARailBlockOrARowPastTheListDoesNothing) {
    RctRail r;
    RctRig rig(r);
    rig.ride(1, 1.0f);
    rig.enter();
    const CameraPoseRows held = rig.camera.class_pose;
    rig.camera.class_row = 5;
    rig.step();
    EXPECT_EQ(rig.camera.class_pose, held);
    rig.camera.class_row = 0;
    rig.camera.level_cameras[0].kind3->params.reset();
    rig.step();
    EXPECT_EQ(rig.camera.class_pose, held);
}

}  // namespace
}  // namespace qz::game
