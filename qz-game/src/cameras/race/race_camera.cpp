/*
 * Steers a camera around a hero riding one of three race paths, following a keyframed script by
 * his progress along the path. race_camera_enter resets the state and caches the path length
 * tables, and must run before race_camera_step, which divides by them. Each step turns path
 * distance into progress, raises turn and event requests at fixed marks, moves the keyframe and
 * springs the orbit toward it. The mark counters live in the level record's block, the rest in
 * class_state. race_place then writes the pose from the sprung values.
 */
#include "qz-game/src/cameras/race/race_camera.hpp"

#include <bit>

#include "qz-game/src/cameras/camera_hero.hpp"
#include "qz-game/src/cameras/class_cam/aiming.hpp"
#include "qz-game/src/cameras/follow_camera_core.hpp"
#include "qz-game/src/cameras/rail/class_camera_paths.hpp"
#include "qz-game/src/core/host_math.hpp"
#include "qz-game/src/core/kit.hpp"
#include "qz-game/src/core/host_words.hpp"

namespace qz::game {

// clang-format off
const std::array<RaceKeyframe, kRaceKeyframes> kRaceScript = {{
    {0, 0, 0, 10, 6, 0, {0, 0, 0}, {0, 0, 0}},
    {0, 0, 0, 15, 6, 60, {0, 0, 0}, {0.104794f, 0.114655f, 0.120911f}},
    {0, 0, 0, 25, 6, 120, {0, 0, 0}, {0.139389f, 0.149789f, 0.155301f}},
    {0, 0, 0, 35, 6, 180, {0, 0, 0}, {0.174067f, 0.184837f, 0.189255f}},
    {0, 0, 0, 35, 6, 240, {0, 0, 0}, {0.210628f, 0.221094f, 0.223744f}},
    {0, 0, 0, 40, 6, 315, {0, 0, 0}, {0.250475f, 0.260856f, 0.262608f}},
    {-10, 0, 0, 70, 9, 460, {0, 0, 0}, {0.309251f, 0.319625f, 0.319126f}},
    {-10, 0, 0, 70, 10, 490, {0, 0, 0}, {0.321546f, 0.331864f, 0.331016f}},
    {-10, 0, 0, 20, 11, 550, {0, 0, 0}, {0.353146f, 0.363983f, 0.36268f}},
    {0, 0, 0, 20, 6, 700, {0, 0, 0}, {0.452219f, 0.463109f, 0.458269f}},
    {0, 0, -45, 20, 6, 745, {0, 0, 0}, {0.477756f, 0.4876f, 0.481151f}},
    {0, 0, -90, 20, 8, 790, {0, 0, 0}, {0.50056f, 0.509603f, 0.500857f}},
    {0, 0, -135, 20, 9, 835, {0, 0, 0}, {0.52215f, 0.529653f, 0.518841f}},
    {0, 0, -135, 20, 9, 880, {0, 0, 0}, {0.542747f, 0.549556f, 0.537306f}},
    {0, 0, -135, 20, 9, 960, {0, 0, 0}, {0.578895f, 0.584937f, 0.570421f}},
    {0, 0, -180, 20, 9, 1034, {0, 0, 0}, {0.5912f, 0.5957f, 0.5796f}},
    {0, 0, -180, 50, 18, 1064, {-1.3f, 0, -1.97f}, {0.6065f, 0.6097f, 0.5915f}},
    {0, 0, -180, 50, 18, 1200, {-1.3f, 0, -1.97f}, {0.6837f, 0.6733f, 0.6555f}},
    {0, 0, -180, 20, 9, 1230, {0, 0, 0}, {0.7f, 0.69f, 0.6718f}},
    {0, 0, -180, 20, 9, 1320, {0, 0, 0}, {0.7591f, 0.751f, 0.7325f}},
    {0, 0, -180, 40, 16, 1350, {0, 0, -1.8f}, {0.7698f, 0.7623f, 0.7439f}},
    {0, 0, 160, 40, 16, 1490, {0, 0, -1.8f}, {0.8028f, 0.7971f, 0.7886f}},
    {0, 0, 160, 20, 9, 1520, {0, 0, 0}, {0.819f, 0.8143f, 0.8065f}},
    {0, 0, 180, 20, 9, 1600, {0, 0, 0}, {0.869247f, 0.874115f, 0.874229f}},
    {0, 0, 180, 20, 9, 1680, {0, 0, 0}, {0.8836f, 0.8892f, 0.8898f}},
    {0, 0, 180, 40, 16, 1710, {-2.5f, 0, 0}, {0.8928f, 0.8977f, 0.8983f}},
    {0, 0, 180, 40, 16, 1800, {-2.5f, 0, 0}, {0.9344f, 0.9326f, 0.9331f}},
    {0, 0, 180, 20, 9, 1830, {0, 0, 0}, {0.9443f, 0.9428f, 0.9432f}},
    {0, 0, 0, 20, 9, 10000, {0, 0, 0}, {0, 0, 0}},
    {0, 0, 0, 20, 9, 10000, {0, 0, 0}, {0, 0, 0}},
    {0, 0, 0, 20, 9, 10000, {0, 0, 0}, {0, 0, 0}},
    {0, 0, 0, 0, 0, 10000, {0, 0, 0}, {0, 0, 0}},
}};
// The first index is the number of marks already passed, the second the path variant, because the
// same place lies at a different progress on each path.
const std::array<std::array<float, 3>, 2> kRaceTurnMarks = {{{0.1f, 0.1098f, 0.1161f}, {0.1377f, 0.1481f, 0.1536f}}};
const std::array<std::array<float, 3>, 3> kRaceEventMarks = {
    {{0.1371f, 0.1475f, 0.1531f}, {0.2404f, 0.2508f, 0.2526f}, {0.3467f, 0.3575f, 0.3563f}}};
// clang-format on

namespace {

// The script's orbit and look angles are in degrees, the springs in radians. The fixed yaws are
// used without this factor and so are radians already.
constexpr float kRaceDegree = 0.017453292f;
// Ten degrees.
constexpr float kRaceStartPitch = 0.17453292f;
constexpr float kRaceStartDistance = 6.0f;

float race_abs(float x) { return x < 0.0f ? -x : x; }
// Subtracting infinity or NaN from itself gives NaN, which compares unequal to zero.
bool race_finite(float x) { return x - x == 0.0f; }

// An entry of the script; 31 or more reads as all zero.
RaceKeyframe race_entry(uint32_t i) {
    if (i >= kRaceKeyframes - 1) return RaceKeyframe{0, 0, 0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}};
    return at(kRaceScript, i);
}
// The progress of entry i; the closing entry for 31 or more.
float race_progress_of(uint32_t i, size_t k) {
    return at(at(kRaceScript, i < kRaceKeyframes - 1 ? i : kRaceKeyframes - 1).progress, k);
}

// One orbit spring of an angle (wrapped) or a value.
void race_spring(float& current, float& speed, float target, float gain, bool angle) {
    const float d = angle ? host::one_turn_wrap(target - current) : target - current;
    // Keeps 0.8 of the old speed and adds the gap times the gain. From 6 toward 9 at gain 0.01 the
    // first step is 0.03 and the second 0.024 + 0.0297 = 0.0537.
    speed = speed * -0.2f + d * gain + speed;
    const float m = race_abs(d);
    // A step is never longer than the gap, so the value lands on its target instead of passing it.
    speed = speed < -m ? -m : (speed > m ? m : speed);
    current = angle ? host::one_turn_wrap(current + speed) : current + speed;
}
// Goes the short way round: from -180 to 160 degrees is a turn of -20, so halfway is -190, wrapped
// to 170.
float race_blend_angle(float from, float to, float u) { return host::one_turn_wrap(from + host::one_turn_wrap(to - from) * u); }

LevelCamera* race_record(FollowCamera& camera) {
    // A row outside the list gives null, and both callers then leave the camera as it is.
    if (camera.class_row >= camera.level_cameras.size()) return nullptr;
    return &at(camera.level_cameras, static_cast<size_t>(camera.class_row));
}

// The upper bound keeps out path values that do not fit a non-negative int32, such as an all-ones
// word.
bool race_rides(const CameraHero& hero) { return hero.grind_link == 1 && hero.grind_path < (uint64_t{1} << 31); }
bool race_on_path(const CameraHero& hero, int32_t path) {
    return race_rides(hero) && path >= 0 && hero.grind_path == static_cast<uint64_t>(path);
}
// A named moby that rides the hero's path.
bool race_rider(const FollowCamera& camera, const CameraHero& hero, int32_t row) {
    if (row < 0 || !race_rides(hero)) return false;
    const auto it = camera.path_riders.find(static_cast<uint64_t>(row));
    return it != camera.path_riders.end() && it->second.path >= 0 &&
           static_cast<uint64_t>(it->second.path) == hero.grind_path;
}
// Sign-extends first, so row -1 becomes 64 one bits.
uint64_t race_row(int32_t row) { return std::bit_cast<uint64_t>(static_cast<int64_t>(row)); }

// The camera on its orbit around the hero and aimed at him.
void race_place(FollowCamera& camera, const CameraHero& hero, float psi) {
    ClassCameraState& s = camera.class_state;
    const float cp = host::cos_f32(s.race_pitch);
    const float x = hero.position.x.to_host(), y = hero.position.y.to_host(), z = hero.position.z.to_host();
    // psi is a bearing from the hero to the camera. When it equals his heading the camera stands
    // on the side his first row points to, and half a turn more puts it on the opposite side.
    camera.class_pose.position = {Ps2Float::from_host(x + s.race_distance * (cp * host::cos_f32(psi))),
                                  Ps2Float::from_host(y + s.race_distance * (cp * host::sin_f32(psi))),
                                  Ps2Float::from_host(z + s.race_distance * host::sin_f32(s.race_pitch)), {}};
    camera_look_at_raised(camera, hero.position, Ps2Float::from_host(s.race_look_offsets[0]),
                          Ps2Float::from_host(s.race_look_offsets[1]), hero);
}

float race_heading(const CameraHero& hero) {
    const float vx = hero.rows[0].x.to_host(), vy = hero.rows[0].y.to_host();
    // A vertical or zero row has no bearing, so 0 is used.
    if (vx == 0.0f && vy == 0.0f) return 0.0f;
    return host::atan2_f32(vy, vx);
}

}  // namespace

std::optional<RaceParams> race_params_of(const LevelCamera& record) {
    if (!record.kind21) return std::nullopt;
    const CameraKind21Part& b = *record.kind21;
    RaceParams p;
    p.flags = b.present;
    p.event_mobys = b.extra_rows;
    // Read as signed, so a negative word names no path and race_on_path never matches it.
    for (size_t i = 0; i < 3; ++i) at(p.paths, i) = static_cast<int32_t>(at(b.words_52, i));
    return p;
}

void race_camera_enter(FollowCamera& camera, const CameraContext& context) {
    LevelCamera* record = race_record(camera);
    if (record == nullptr) return;
    const std::optional<RaceParams> p = race_params_of(*record);
    // Entry asks for flags of exactly 1, while the step asks only for the lowest bit.
    if (!p || p->flags != 1) return;
    CameraKind21Part& block = *record->kind21;
    block.first_word = 2;
    // The event and turn counters go back to zero, so all marks can fire again.
    block.half_48 = 0;
    block.half_50 = 0;
    ClassCameraState& s = camera.class_state;
    const formats::LevelShapes* shapes = camera.level_views.get();
    // All three tables are fetched now, because the step may switch path from one tick to the
    // next.
    for (size_t i = 0; i < 3; ++i) at(s.race_lengths, i) = path_length_table(shapes, at(p->paths, i));
    s.race_ticks = 1;
    s.race_key = 0;
    s.race_fixed_yaw_weight = s.race_progress = 0.0f;
    s.race_yaw_speed = s.race_pitch_speed = s.race_distance_speed = 0.0f;
    s.race_look_pitch_speed = s.race_look_yaw_speed = 0.0f;
    s.race_look_offsets = {};
    s.race_fixed_yaw_from = s.race_fixed_yaw_to = 0.0f;
    s.race_yaw = 0.0f;
    s.race_pitch = kRaceStartPitch;
    s.race_distance = kRaceStartDistance;
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    // Placed at once from the start values without springs, so the pose is valid before the first
    // step.
    race_place(camera, hero, host::one_turn_wrap(s.race_yaw + race_heading(hero)));
}

void race_camera_step(FollowCamera& camera, const CameraContext& context) {
    LevelCamera* record = race_record(camera);
    if (record == nullptr) return;
    const std::optional<RaceParams> p = race_params_of(*record);
    // 1.
    if (!p || (p->flags & 1u) == 0) return;
    CameraKind21Part& block = *record->kind21;
    ClassCameraState& s = camera.class_state;
    const CameraHero hero = camera_hero_of(camera_context_hero(context));
    // 2. The variant: the race path he rides.
    const size_t k = race_on_path(hero, p->paths[0]) ? 0 : (race_on_path(hero, p->paths[1]) ? 1 : 2);
    // 3. His progress along it.
    const std::vector<float>& lengths = at(s.race_lengths, k);
    // A hero on neither of the first two paths is measured with the third variant.
    const int32_t seg = hero.grind_segment;
    const float base = seg >= 0 && static_cast<size_t>(seg) < lengths.size() ? at(lengths, static_cast<size_t>(seg)) : 0.0f;
    // The total length is the table's entry 999; a shorter table counts as length zero.
    const float total = lengths.size() >= 1000 ? at(lengths, 999) : 0.0f;
    // A base of 1200, 30 into the segment and a total of 10000 give 0.123. A zero total gives
    // infinity or NaN, which the keyframe part tests for.
    s.race_progress = (base + hero.grind_distance.to_host()) / total;
    const float progress = s.race_progress;
    // 4. The turn marks.
    int16_t turns = std::bit_cast<int16_t>(block.half_50);
    // The counter picks the next mark, so at most one is passed a tick. On the first path 0.1
    // raises the request and 0.1377 only moves the counter to 2, after which no mark is left.
    if ((turns == 0 || turns == 1) && progress >= at(at(kRaceTurnMarks, static_cast<size_t>(turns)), k)) {
        turns = narrow<int16_t>(turns + 1);
        if (turns == 1) camera.requests.turn = {1, Ps2Float::from_host(0.34906584f), Ps2Float::from_host(-2.0943952f)};
    }
    // 5. The event marks.
    int16_t events = std::bit_cast<int16_t>(block.half_48);
    if (events >= 0 && events <= 2 && progress >= at(at(kRaceEventMarks, static_cast<size_t>(events)), k)) {
        const std::array<int32_t, 3>& m = p->event_mobys;
        RaceEventRequest r;
        r.tag = m[0] >= 0 ? 1 : 0;
        // Each flag tells whether its row is a real one, since a negative row is still sent along.
        r.moby_a = race_row(m[0]);
        r.flag_b = m[1] >= 0 ? 1 : 0;
        r.moby_b = race_row(m[1]);
        r.flag_c = m[2] >= 0 ? 1 : 0;
        r.moby_c = race_row(m[2]);
        // The number before the increment, so the first event is 0.
        r.event = static_cast<uint16_t>(events);
        // 2 is also the answer when neither of the first two rides his path; the third is not
        // looked up.
        r.rider = race_rider(camera, hero, m[0]) ? 0 : (race_rider(camera, hero, m[1]) ? 1 : 2);
        camera.requests.race_event = r;
        events = narrow<int16_t>(events + 1);
    }
    // 6. The counters are kept only by a block whose flags are exactly 1.
    if (p->flags == 1) {
        // With other odd flags the block keeps its old counts, so a mark already passed is met
        // again on the next tick.
        block.half_50 = std::bit_cast<uint16_t>(turns);
        block.half_48 = std::bit_cast<uint16_t>(events);
    }
    // 7. The keyframe, one step a tick at most, held at 27. A progress that is
    // not finite (a race path of no length) takes no step and no spring.
    const bool usable = race_finite(progress);
    uint32_t i = s.race_key;
    float u = 1.0f;
    if (usable) {
        const uint32_t n = i + 1;
        // With key 0 on the first path, progress 0.12 has passed entry 1 at 0.104794, so the key
        // becomes 1.
        if (race_progress_of(n, k) <= progress) {
            s.race_key = n;
            i = n;
        }
        // Reaching 27 steps back to 26 with u at 1, so the target is entry 27 exactly and the key
        // rests at 26. This keeps the closing entries, whose progress is 0, out of the division
        // below.
        if (i == 27 || i == 28 || i == 29 || i + 1 >= kRaceKeyframes - 1) {
            i -= 1;
            s.race_key = i;
            u = 1.0f;
        } else {
            const float p0 = race_progress_of(i, k), p1 = race_progress_of(i + 1, k);
            // Continuing with progress 0.12 between 0.104794 and 0.139389, u is about 0.44. It
            // exceeds 1 while progress is more than one entry ahead, until the key catches up.
            u = (progress - p0) / (p1 - p0);
        }
    }
    // 8.
    const RaceKeyframe from = race_entry(i), to = race_entry(i + 1);
    // 9. The orbit springs.
    if (usable) {
        // Orbit angles use half the gain of the look offsets and the distance, so they follow the
        // script more slowly.
        race_spring(s.race_yaw, s.race_yaw_speed,
                    race_blend_angle(from.orbit_yaw * kRaceDegree, to.orbit_yaw * kRaceDegree, u), 0.005f, true);
        race_spring(s.race_pitch, s.race_pitch_speed,
                    race_blend_angle(from.orbit_pitch * kRaceDegree, to.orbit_pitch * kRaceDegree, u), 0.005f, true);
        race_spring(s.race_look_offsets[0], s.race_look_pitch_speed,
                    race_blend_angle(from.look_pitch * kRaceDegree, to.look_pitch * kRaceDegree, u), 0.01f, true);
        race_spring(s.race_look_offsets[1], s.race_look_yaw_speed,
                    race_blend_angle(from.look_yaw * kRaceDegree, to.look_yaw * kRaceDegree, u), 0.01f, true);
        race_spring(s.race_distance, s.race_distance_speed, from.distance + (to.distance - from.distance) * u, 0.01f,
                    false);
    }
    // 10. The heading.
    float psi = host::one_turn_wrap(s.race_yaw + race_heading(hero));
    // 11. The fixed yaw of the script's stretch.
    const float f0 = at(from.fixed_yaw, k), f1 = at(to.fixed_yaw, k);
    // The weight says how far the fixed yaw replaces the bearing tied to the hero. It closes 5% of
    // its gap to 1 each tick, 0 to 0.05 to 0.0975, and otherwise loses 5% of itself. A fixed yaw
    // of 0 in the script means none.
    float w = s.race_fixed_yaw_weight;
    float target = 0.0f;
    if (f1 != 0.0f) {
        w = w + (1.0f - w) * 0.05f;
        target = f1;
        s.race_fixed_yaw_from = f0;
        s.race_fixed_yaw_to = f1;
    } else if (f0 != 0.0f) {
        // The stretch is ending: the weight fades but the view still leans toward the yaw it is
        // leaving.
        w = w - w * 0.05f;
        target = f0;
        s.race_fixed_yaw_from = f0;
        s.race_fixed_yaw_to = f1;
    } else {
        w = w - w * 0.05f;
        // Keeps the last yaw while the weight fades, so the view does not jump. After -1.3 gives
        // way to 0, the stored end is 0 and the stored start of -1.3 is used.
        target = s.race_fixed_yaw_to != 0.0f ? s.race_fixed_yaw_to : s.race_fixed_yaw_from;
    }
    s.race_fixed_yaw_weight = w;
    // Eases both ends of the weight: 0.05 gives about 0.007, 0.5 gives 0.5 and 1 gives 1.
    const float smooth = 3.0f * w * w - 2.0f * w * w * w;
    // Only the local bearing is bent, the short way round; the sprung race_yaw is untouched and
    // takes over again as the weight falls. Near full weight the hero's turning hardly swings the
    // camera.
    psi = host::one_turn_wrap(psi + smooth * host::one_turn_wrap(target - psi));
    // 12.
    s.race_ticks = saturating_add(s.race_ticks, 1u);
    // Runs even when progress is not finite, so the camera keeps following the hero with its last
    // sprung values.
    race_place(camera, hero, psi);
}

}  // namespace qz::game
