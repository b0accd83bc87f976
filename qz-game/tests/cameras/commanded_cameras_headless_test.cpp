// The cameras that game code and the player start, run headless as the
// tick runs them (the commands of a tick, then the step): the scripted
// camera through its kinds and its end, the orbit camera through start,
// steering and end, and the first-person look from the hero's look stance
// under the sticks and back. A hero walking along x; every tick's digest of
// the camera's record, twice the same, pinned.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/follow_camera_routines.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/pad/pad.hpp"
#include "qz-game/tests/support/headless_runner.hpp"

namespace qz::game::test {
namespace {

Ps2Float cch_f(float v) { return Ps2Float::from_host(v); }

struct CchRun {
    HeroRecord hero;
    PadState pad;
    FollowCameraRoutines cameras;
    FollowCamera camera;
    CameraOutput output;

    CchRun() {
        hero.position = {cch_f(0), cch_f(0), cch_f(0), cch_f(1)};
        camera = cameras.follow_camera_new(context(0), CameraSettings{});
    }
    CameraContext context(uint64_t tag = 1) {
        CameraContext c;
        c.tag = tag;
        c.hero = &hero;
        c.pad = &pad;
        return c;
    }
    void tick(const std::vector<CameraCommand>& commands) {
        const Ps2Vec before = hero.position;
        hero.position.x = cch_f(hero.position.x.to_host() + 0.05f);
        hero.frame_displacement = {cch_f(hero.position.x.to_host() - before.x.to_host()), {}, {}, {}};
        cameras.follow_camera_apply_commands(camera, commands, context());
        output = cameras.follow_camera_step(camera, context());
    }
};

void cch_digest(Digest& d, const std::unique_ptr<CchRun>& r) {
    const FollowCamera& c = r->camera;
    d.add(c.main, c.blend, c.view.eye, c.view.second, c.view.rows, c.view.mode_id, c.ticks_in_mode);
    d.add(c.scripted_active, c.orbit_active, c.look_active, c.scripted, c.orbit, c.look);
    for (const CameraPoseRows* p : {&c.scripted_pose, &c.orbit_pose, &c.look_pose}) d.add(p->rows, p->position);
}

CameraCommand cch_command(uint8_t kind, uint8_t option = 0) { return CameraCommand{.kind = kind, .option = option}; }

CameraCommand cch_scripted_start(uint8_t kind, float x, float y, float z, float yaw, uint32_t ticks) {
    return cch_command(0, kind).put_f32(4, cch_f(x)).put_f32(8, cch_f(y)).put_f32(12, cch_f(z)).put_f32(24, cch_f(yaw)).put_u32(28, ticks);
}
CameraCommand cch_scripted_target(float x, float y, float z, float pitch, float yaw) {
    return cch_command(1).put_u32(4, 1).put_f32(8, cch_f(x)).put_f32(12, cch_f(y)).put_f32(16, cch_f(z)).put_u32(20, 1).put_f32(28, cch_f(pitch)).put_f32(32, cch_f(yaw));
}
CameraCommand cch_orbit(uint32_t sub, int32_t mode, const Ps2Vec& centre) {
    return cch_command(8).put_u32(4, sub).put_u32(40, static_cast<uint32_t>(mode)).put_f32(16, centre.x).put_f32(20, centre.y).put_f32(24, centre.z);
}

// The commands of a tick of the scripted run: kind 2 over 10 ticks, then
// kind 3 about the hero over 30, then springs, then an end with a blend.
std::vector<CameraCommand> cch_scripted_script(uint64_t n) {
    switch (n) {
        case 5: return {cch_scripted_start(2, -2, 3, 2, 0.5f, 10), cch_scripted_target(4, 6, 3, 0.3f, -1.0f)};
        case 40: return {cch_command(4, 3).put_u32(4, 30), cch_scripted_target(8, -5, 2, 0.2f, 2.0f)};
        case 100: return {cch_command(4, 0), cch_scripted_target(12, 4, 5, 0.1f, -2.5f)};
        case 150: return {cch_command(5, 2)};
        default: return {};
    }
}

// The orbit run: start about the hero, steered by steps, then by values,
// then ended.
std::vector<CameraCommand> cch_orbit_script(uint64_t n, const Ps2Vec& hero) {
    if (n == 5) return {cch_orbit(0, 0, hero)};
    if (n >= 20 && n < 80)
        return {cch_orbit(1, 0, hero).put_f32(8, cch_f(0.01f)).put_f32(12, cch_f(0.08f))};
    if (n == 100) return {cch_orbit(1, 1, hero).put_f32(28, cch_f(0.2f)).put_f32(32, cch_f(0.4f)).put_f32(36, cch_f(0.7f))};
    if (n == 150) return {cch_orbit(2, 0, hero)};
    return {};
}

// The look run: the look stance from tick 10 (the look starts on its 7th
// tick), the left stick to the left, then up, then the direction buttons,
// the stance left at tick 200.
void cch_look_input(CchRun& r, uint64_t n) {
    r.hero.activity_code = n >= 10 && n < 200 ? 4 : 0;
    r.pad.sticks = {};
    r.pad.buttons = 0;
    if (n >= 30 && n < 90) r.pad.sticks[2] = cch_f(-1.0f);
    if (n >= 90 && n < 150) r.pad.sticks[3] = cch_f(1.0f);
    if (n >= 150 && n < 190) r.pad.buttons = pad::kRight | pad::kDown;
}

const GoldenDigests kCommandedCameraGoldens[] = {
    {"CommandedCamerasHeadless.Scripted", 240, 0xc22e255364176dd0,
     {0xcfae1b043aa28d75, 0x8a83a887db1d8c8e, 0x517a8b11b2b810d3, 0xe0a69e2950b7c748, 0x9465bf3d5344049c}},
    {"CommandedCamerasHeadless.Orbit", 240, 0xef286603fcd4b086,
     {0xcfae1b043aa28d75, 0xf01f9e46572c4d07, 0x0f5bc2debbabface, 0xe02f1485d0381386, 0x6e57e293ce1d56a0}},
    {"CommandedCamerasHeadless.Look", 240, 0x26008412faa13a2e,
     {0xcfae1b043aa28d75, 0xbaa38b4bfe4817b4, 0x5182e485a410d809, 0x5e0ef519d2df0d76, 0x3d0556a4da9b619a}},
};

// The modes, orbit distances, look headings and look pitch angles of a run.
struct CchSeen {
    std::vector<uint32_t> modes;
    std::vector<float> distances, headings, pitches;
};
template <class Tick>
CchSeen cch_watch(Tick&& tick, uint64_t ticks) {
    CchSeen seen;
    auto r = std::make_unique<CchRun>();
    for (uint64_t n = 0; n < ticks; ++n) {
        tick(r, n);
        const FollowCamera& c = r->camera;
        seen.modes.push_back(r->output.mode_id);
        seen.distances.push_back(c.orbit.current[2].to_host());
        seen.headings.push_back(std::atan2(c.look_pose.rows[0].y.to_host(), c.look_pose.rows[0].x.to_host()));
        seen.pitches.push_back(c.look.pitch_angle.to_host());
    }
    return seen;
}

TEST(CommandedCamerasHeadless, Scripted) {
    auto build = [] { return std::make_unique<CchRun>(); };
    auto tick = [](std::unique_ptr<CchRun>& r, uint64_t n) { r->tick(cch_scripted_script(n)); };
    const auto pinned = run_headless(build, tick, cch_digest, 240);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, cch_digest, 240)));
    EXPECT_TRUE(matches_golden(kCommandedCameraGoldens, "CommandedCamerasHeadless.Scripted", pinned));
    // Main camera, scripted from tick 5 until the end asked at 150, then main.
    const CchSeen seen = cch_watch(tick, 240);
    for (uint64_t n = 0; n < 240; ++n) ASSERT_EQ(seen.modes[n], n >= 5 && n < 150 ? 5u : 0u) << n;
    // On the 10th tick of kind 2 the camera sits on the target.
    auto r = build();
    for (uint64_t n = 0; n <= 15; ++n) r->tick(cch_scripted_script(n));
    EXPECT_EQ(r->output.eye, (std::array<Ps2Float, 3>{cch_f(4), cch_f(6), cch_f(3)}));
}

TEST(CommandedCamerasHeadless, Orbit) {
    auto build = [] { return std::make_unique<CchRun>(); };
    auto tick = [](std::unique_ptr<CchRun>& r, uint64_t n) { r->tick(cch_orbit_script(n, r->hero.position)); };
    const auto pinned = run_headless(build, tick, cch_digest, 240);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, cch_digest, 240)));
    EXPECT_TRUE(matches_golden(kCommandedCameraGoldens, "CommandedCamerasHeadless.Orbit", pinned));
    const CchSeen seen = cch_watch(tick, 240);
    for (uint64_t n = 0; n < 240; ++n) ASSERT_EQ(seen.modes[n], n >= 5 && n < 150 ? 6u : 0u) << n;
    // The steps draw the camera out from 0.01 toward 0.01 + 60 * 0.08.
    EXPECT_GT(seen.distances[99], 3.0f);
    EXPECT_LT(seen.distances[99], 4.82f);
}

TEST(CommandedCamerasHeadless, Look) {
    auto build = [] { return std::make_unique<CchRun>(); };
    auto tick = [](std::unique_ptr<CchRun>& r, uint64_t n) {
        cch_look_input(*r, n);
        r->tick({});
    };
    const auto pinned = run_headless(build, tick, cch_digest, 240);
    EXPECT_TRUE(same_digests(pinned, run_headless(build, tick, cch_digest, 240)));
    EXPECT_TRUE(matches_golden(kCommandedCameraGoldens, "CommandedCamerasHeadless.Look", pinned));
    // The look from the stance's 7th tick until it ends.
    const CchSeen seen = cch_watch(tick, 240);
    for (uint64_t n = 0; n < 240; ++n) ASSERT_EQ(seen.modes[n], n >= 16 && n < 200 ? 4u : 0u) << n;
    // Turned left under the stick, pitched up under it, then back down and
    // right under the buttons.
    EXPECT_GT(seen.headings[89] - seen.headings[29], 0.5f);
    EXPECT_GT(seen.pitches[149], 1.0f);
    EXPECT_LT(seen.pitches[189], seen.pitches[149]);
    EXPECT_LT(seen.headings[189], seen.headings[149]);
}

}  // namespace
}  // namespace qz::game::test
