// The swamp shell launcher and its shells: the start, pause and burst
// timing with the draws of each phase; the firing rule by the camera's
// distance and the alternation bit; one shot against a plain model (draws,
// heading, barrel, velocity, lift, spins); shells landing around their aim;
// the flight, spin and the silent fall out of the world; the burst on the
// level or a moby, the pass through the shells' own classes and the silent
// vanish far from the hero; hits (own shells, others, the kill, a record
// without a hit bit); the head's spin; and a headless run, pinned.
#include "qz-game/src/moby_update/classes/units/zezadu/shell_launcher.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-formats/tests/support/test_helpers.hpp"
#include "qz-game/src/game_state/damage.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"
#include "qz-game/src/moby_update/classes/units/unit_routines.hpp"
#include "qz-game/src/moby_update/services/joints.hpp"
#include "qz-game/src/particles/particle_system.hpp"
#include "qz-game/src/moby_update/unit_registry_rows.hpp"
#include "qz-game/src/rng/rng.hpp"
#include "qz-game/tests/support/creature_arena.hpp"
#include "qz-game/tests/support/headless_runner.hpp"
#include "qz-game/tests/support/rng_steps.hpp"

namespace qz::game {
namespace {

using formats::test::f;
namespace slp = shell_launcher_pvar;
namespace slsp = launcher_shell_pvar;

constexpr uint64_t kSlLauncher = 1, kSlBystander = 2;
constexpr float kSlX = 110.0f, kSlY = 110.0f, kSlZ = 8.0f;
constexpr float kSlGravity = 0.0027222226f, kSlSpeed = 0.116666675f;
constexpr float kSlPi = 3.14159265f;

// The launcher's class: the head (joint 0) at its origin and three barrels
// one unit out at headings 0, 120 and -120 degrees, half a unit up (joint
// lists 1, 2 and 3).
formats::MobyBindPose sl_launcher_class() {
    formats::test::ClassSpec spec;
    spec.joint_count = 4;
    spec.skeleton.assign(4, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    spec.common.assign(4, {});
    formats::test::SequenceSpec seq;
    formats::test::FrameSpec fr;
    fr.quats.assign(4, {0, 0, 0, 0x7fff});
    fr.translations = {{1024, 0, 512, 1}, {-512, 887, 512, 2}, {-512, -887, 512, 3}};
    seq.frames.push_back(fr);
    spec.sequences.push_back(seq);
    const std::vector<uint8_t> bytes = formats::test::encode_class(spec);
    auto cls = formats::parse_moby_class(bytes);
    auto parsed = formats::parse_moby_sequences(bytes, cls->sequence_pointers);
    return formats::moby_class_bind_pose(*cls, std::move(*parsed));
}

// The launcher at (110, 110, 8) on the arena's floor, health 5, its start
// delay 30 frames; the hero (and the camera) 8 units along +x; row 2 a
// bystander moby of class 100.
struct LauncherField : test::ArenaRig {
    explicit LauncherField(uint64_t dynamic = 48) : ArenaRig(4, test::SyntheticLevelBuilder().dynamic_slots(dynamic)) {
        level.level.classes->data[kShellLauncherClass] = sl_launcher_class();
        game().class_joints[kShellLauncherClass] = {{}, {1}, {2}, {3}};
        MobySpawnTemplate shell;
        shell.scale = f(1.0f);
        level.level.classes->templates[kLauncherShellClass] = shell;
        MobyRecord& m = moby(kSlLauncher);
        m.class_id = kShellLauncherClass;
        m.state = 0;
        m.scale = f(1.0f);
        m.matrix = {};
        m.matrix[0] = m.matrix[5] = m.matrix[10] = m.matrix[15] = f(1.0f);
        m.pvars.assign(slp::kBlock, 0);
        place(kSlLauncher, kSlX, kSlY, kSlZ);
        moby(kSlLauncher).position.w = f(1.0f);
        pvar_write_f32(ctx.table, kSlLauncher, slp::kHealth, f(5.0f));
        pvar_write_u32(ctx.table, kSlLauncher, slp::kStartDelay, 30);
        moby(kSlBystander).class_id = 100;
        moby(kSlBystander).state = 1;
        place(kSlBystander, 60.0f, 60.0f, 8.0f);
        ctx.hero_found = true;
        ctx.hero_slot = 0;
        hero_at(kSlX + 8.0f, kSlY);
    }
    void hero_at(float x, float y, float z = kSlZ) {
        ctx.hero.position = {f(x), f(y), f(z), f(1.0f)};
        ctx.view_position = ctx.hero.position;
        moby(0).position = ctx.hero.position;
    }
    void camera_at(float x, float y) { ctx.view_position = {f(x), f(y), f(kSlZ), f(1.0f)}; }
    float pv(uint64_t at, uint64_t row = kSlLauncher) { return pvar_read_word(ctx.table, row, at).to_host(); }
    int32_t pi32(uint64_t at) { return static_cast<int32_t>(pvar_read_u32(ctx.table, kSlLauncher, at)); }
    void launcher_tick() {
        shell_launcher_update(ctx, kSlLauncher);
        ++ctx.frame;
    }
    // The launcher, then every live shell in slot order.
    void tick() {
        shell_launcher_update(ctx, kSlLauncher);
        for (uint64_t s : shells()) launcher_shell_update(ctx, s);
        ++ctx.frame;
    }
    std::vector<uint64_t> shells() const {
        std::vector<uint64_t> out;
        for (uint64_t s = 0; s < ctx.table.size(); ++s)
            if (ctx.table[s].class_id == kLauncherShellClass && ctx.table[s].state < 128) out.push_back(s);
        return out;
    }
    // A burst under way with the next attempt due on the next tick.
    void bursting() {
        moby(kSlLauncher).state = shell_launcher_state::kBurst;
        pvar_write_u32(ctx.table, kSlLauncher, slp::kDeadline, static_cast<uint32_t>(ctx.frame + 1000));
        pvar_write_u16(ctx.table, kSlLauncher, slp::kShotCountdown, 0);
    }
    void hit(uint64_t source, float strength, int32_t kind = 0x10000) {
        HitTemplate h;
        h.source_kind = 1;
        h.source = source;
        h.hit_kind = kind;
        h.strength = f(strength);
        h.direction_present = 1;
        h.direction = {f(1.0f), f(0.0f), f(0.0f), f(0.0f)};
        damage_submit(ctx.table, game().damage_table, kSlLauncher, h);
    }
    size_t events(uint64_t slot, int32_t sound, uint32_t kind) const {
        size_t n = 0;
        for (const MobyEvent& e : ctx.game.moby_events) n += e.slot == slot && e.sound == sound && e.kind == kind;
        return n;
    }
};

float sl_model_wrap(float a) {
    if (a >= kSlPi || std::isnan(a)) return a - kSlPi - kSlPi;
    if (a < -kSlPi) return a + kSlPi + kSlPi;
    return a;
}

// The start: one draw for the first pause (start delay plus 0..10 frames),
// the travel event, state 1. The first pause lasts to its deadline; then a
// burst of 180 frames with an attempt every 7 (26 shots, as the hero is near)
// and one draw for its heading; a pause of 120 without shots; the next burst.
TEST(ShellLauncher, StartPauseAndBurstTiming) {
    LauncherField r;
    r.ctx.frame = 1000;
    uint32_t model_seed = r.ctx.seed;
    const uint32_t draw = rand_field15(rand_next(model_seed)) % 11;
    r.launcher_tick();
    EXPECT_EQ(test::steps_between(model_seed, r.ctx.seed), 0);
    EXPECT_EQ(r.moby(kSlLauncher).state, 1);
    EXPECT_EQ(r.pi32(slp::kDeadline), int32_t(1000 + 30 + draw));
    EXPECT_EQ(r.events(kSlLauncher, 0, 4), 1u);
    EXPECT_EQ(r.pv(slp::kSpin), 0.296706f) << "the head turns from the start tick on";
    std::vector<uint64_t> shot_frames;
    uint64_t burst_start = 0, burst_end = 0, second_burst = 0;
    for (int k = 0; k < 400; ++k) {
        const uint8_t before = r.moby(kSlLauncher).state;
        const size_t n = r.shells().size();
        const uint64_t frame = r.ctx.frame;
        r.launcher_tick();
        const uint8_t after = r.moby(kSlLauncher).state;
        if (before == 1 && after == 2 && burst_start == 0) burst_start = frame;
        else if (before == 1 && after == 2 && second_burst == 0) second_burst = frame;
        if (before == 2 && after == 1 && burst_end == 0) burst_end = frame;
        if (r.shells().size() != n) shot_frames.push_back(frame);
    }
    EXPECT_EQ(burst_start, 1000 + 30 + draw) << "the first frame at the deadline";
    EXPECT_EQ(burst_end, burst_start + 180);
    EXPECT_EQ(second_burst, burst_end + 120);
    ASSERT_GE(shot_frames.size(), 26u);
    for (size_t k = 0; k < 26; ++k) EXPECT_EQ(shot_frames[k], burst_start + 1 + 7 * k) << k;
    EXPECT_GT(shot_frames[26], second_burst);
    EXPECT_EQ(static_cast<int16_t>(pvar_read_u16(r.ctx.table, kSlLauncher, slp::kShotCounter)),
              static_cast<int16_t>(shot_frames.size() - 26)) << "the counter starts again with each burst";
}

// The firing rule: always when the launcher is always active, never from 90
// on, under 40 always, between 40 and 90 only with bit 0 set; each shot
// flips the bit and a shot that is not fired draws nothing.
TEST(ShellLauncher, FiresByCameraDistanceAndAlternation) {
    struct Case {
        float distance;
        uint32_t bit;
        uint8_t always;
        bool fires;
    };
    const Case cases[] = {
        {30.0f, 0, 0, true},  {30.0f, 1, 0, true},  {60.0f, 0, 0, false}, {60.0f, 1, 0, true},
        {89.5f, 1, 0, true},  {90.0f, 1, 0, false}, {95.0f, 0, 1, true},  {39.9f, 0, 0, true},
        {40.0f, 0, 0, false},
    };
    for (const Case& c : cases) {
        LauncherField r;
        r.bursting();
        r.moby(kSlLauncher).always_active = c.always;
        r.camera_at(kSlX + c.distance, kSlY);
        pvar_write_u32(r.ctx.table, kSlLauncher, slp::kAlternate, c.bit);
        const uint32_t seed = r.ctx.seed;
        r.launcher_tick();
        EXPECT_EQ(r.shells().size(), c.fires ? 1u : 0u) << c.distance << " " << c.bit;
        EXPECT_EQ(pvar_read_u32(r.ctx.table, kSlLauncher, slp::kAlternate), c.fires ? (c.bit ^ 1u) : c.bit);
        EXPECT_EQ(test::steps_between(seed, r.ctx.seed), c.fires ? 7 : 0) << "two for the shot, five for the shell";
    }
    // After a near shot the bit is 1 and the next far attempt fires.
    LauncherField r;
    r.bursting();
    r.camera_at(kSlX + 30.0f, kSlY);
    r.launcher_tick();
    r.camera_at(kSlX + 60.0f, kSlY);
    for (int k = 0; k < 7; ++k) r.launcher_tick();
    EXPECT_EQ(r.shells().size(), 2u);
    for (int k = 0; k < 7; ++k) r.launcher_tick();
    EXPECT_EQ(r.shells().size(), 2u) << "the far shot flipped the bit back";
}

struct SlModelShot {
    float heading, vx, vy, vz;
    HostVec4 muzzle;
    std::array<Ps2Float, 3> rotation;
    float spin_y, spin_z;
};

// The shot as the launcher should make it, from the seed before it.
SlModelShot sl_model_shot(LauncherField& r, uint32_t seed, float heading) {
    SlModelShot m{};
    m.heading = heading;
    const float ahead = ps2_rand_float(seed, f(3.0f), f(11.0f)).to_host();
    const float side = ps2_rand_float(seed, f(-2.0f), f(2.0f)).to_host();
    const float ox = ahead * std::cos(heading) - side * std::sin(heading);
    const float oy = ahead * std::sin(heading) + side * std::cos(heading);
    const float len = std::sqrt(ox * ox + oy * oy);
    m.vx = ox / len * kSlSpeed;
    m.vy = oy / len * kSlSpeed;
    const float aim = sl_model_wrap(heading - 0.296706f);
    float best = 100.0f;
    for (uint32_t j = 1; j <= 3; ++j) {
        const HostVec4 p = moby_joint_world(r.ctx, kSlLauncher, j);
        float d = std::fabs(std::atan2(p[1] - kSlY, p[0] - kSlX) - aim);
        if (d >= kSlPi) d = 2.0f * kSlPi - d;
        if (d < best) {
            best = d;
            m.muzzle = p;
        }
    }
    const float tx = kSlX + ox - m.muzzle[0], ty = kSlY + oy - m.muzzle[1];
    const float t = std::sqrt(tx * tx + ty * ty) / kSlSpeed;
    m.vz = (kSlGravity * t * t / 2.0f - (m.muzzle[2] - kSlZ)) / t;
    for (Ps2Float& a : m.rotation) a = ps2_rand_angle(seed);
    m.spin_y = ps2_rand_signed(seed, f(100.0f), f(300.0f)).to_host() * (kSlPi / 180.0f) / 60.0f;
    m.spin_z = ps2_rand_signed(seed, f(100.0f), f(300.0f)).to_host() * (kSlPi / 180.0f) / 60.0f;
    return m;
}

// One shot against the model, for aim points near (the heading turns to
// them, whichever barrel faces the head's aim best) and far (the burst's
// heading stays).
TEST(ShellLauncher, ShotFollowsThePlainModel) {
    struct Case {
        float hero_dx, hero_dy;  // the hero (the aim point when nearer than 20)
        float burst_heading;
        float turned = 0.0f;  // the launcher's own turn: 60 degrees puts a barrel on the half turn
    };
    const Case cases[] = {{8.0f, 0.0f, 2.0f},         {-6.0f, 5.0f, 0.0f},  {0.0f, -12.0f, 1.0f},
                          {30.0f, 0.0f, 2.5f},        {0.0f, 25.0f, -2.0f}, {0.0f, 40.0f, -3.0f},
                          {0.0f, 40.0f, -2.75f, 1.0471976f}, {0.0f, 40.0f, 3.13f, 1.0471976f}};
    for (const Case& c : cases) {
        LauncherField r;
        if (c.turned != 0.0f) {
            const float co = std::cos(c.turned), si = std::sin(c.turned);
            MobyRecord& m = r.moby(kSlLauncher);
            m.matrix[0] = f(co), m.matrix[1] = f(si), m.matrix[4] = f(-si), m.matrix[5] = f(co);
        }
        // Barrel 2 sits where the class puts it.
        if (c.turned == 0.0f) {
            EXPECT_NEAR(moby_joint_world(r.ctx, kSlLauncher, 2)[1], kSlY + 0.866f, 0.01f);
        }
        r.hero_at(kSlX + c.hero_dx, kSlY + c.hero_dy);
        r.bursting();
        pvar_write_f32(r.ctx.table, kSlLauncher, slp::kAimHeading, f(c.burst_heading));
        pvar_write_u16(r.ctx.table, kSlLauncher, slp::kShotCounter, 5);
        const bool near = std::sqrt(c.hero_dx * c.hero_dx + c.hero_dy * c.hero_dy) < 20.0f;
        const float heading = near ? std::atan2(c.hero_dy, c.hero_dx) : c.burst_heading;
        const SlModelShot m = sl_model_shot(r, r.ctx.seed, heading);
        r.moby(kSlLauncher).always_active = 1;
        r.launcher_tick();
        const std::vector<uint64_t> s = r.shells();
        ASSERT_EQ(s.size(), 1u);
        EXPECT_NEAR(r.pv(slp::kAimHeading), heading, 1e-6) << c.hero_dx << " " << c.hero_dy;
        const Ps2Vec v = pvar_read_vec4(r.ctx.table, s[0], slsp::kVelocity);
        EXPECT_NEAR(v.x.to_host(), m.vx, 1e-6);
        EXPECT_NEAR(v.y.to_host(), m.vy, 1e-6);
        EXPECT_NEAR(v.z.to_host(), m.vz, 1e-5);
        EXPECT_EQ(v.w, f(0.0f));
        const MobyRecord& shell = r.moby(s[0]);
        EXPECT_NEAR(shell.position.x.to_host(), m.muzzle[0] + m.vx, 1e-4);
        EXPECT_NEAR(shell.position.y.to_host(), m.muzzle[1] + m.vy, 1e-4);
        EXPECT_NEAR(shell.position.z.to_host(), m.muzzle[2], 1e-4);
        EXPECT_EQ(shell.rotation.x, m.rotation[0]);
        EXPECT_EQ(shell.rotation.y, m.rotation[1]);
        EXPECT_EQ(shell.rotation.z, m.rotation[2]);
        EXPECT_NEAR(r.pv(slsp::kSpinY, s[0]), m.spin_y, 1e-7);
        EXPECT_NEAR(r.pv(slsp::kSpinZ, s[0]), m.spin_z, 1e-7);
        EXPECT_EQ(static_cast<int32_t>(pvar_read_u32(r.ctx.table, s[0], slsp::kLauncher)), int32_t(kSlLauncher));
        EXPECT_EQ(static_cast<int16_t>(pvar_read_u16(r.ctx.table, s[0], slsp::kShot)), 5);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kSlLauncher, slp::kShotCounter), 6);
        EXPECT_EQ(shell.activation_distance, 255);
        EXPECT_EQ(shell.always_active, 1);
        EXPECT_EQ(shell.spawn_mark, 255);
    }
}

// Shells of a burst with the aim point far away come down to the
// launcher's height about 3 to 11 units ahead of it along the burst's
// heading and about 2 to its side at most: from its first position (the muzzle a step on) and
// velocity, each shell's arc is followed to that height.
TEST(ShellLauncher, FarAimShellsComeDownAheadOfTheHeading) {
    LauncherField r;
    r.hero_at(kSlX + 30.0f, kSlY + 30.0f);
    r.moby(kSlLauncher).always_active = 1;
    r.bursting();
    const float heading = 0.7f;
    pvar_write_f32(r.ctx.table, kSlLauncher, slp::kAimHeading, f(heading));
    size_t checked = 0;
    for (int k = 0; k < 180; ++k) {
        const size_t before = r.shells().size();
        r.launcher_tick();
        const std::vector<uint64_t> now = r.shells();
        if (now.size() == before) continue;
        const uint64_t s = now.back();
        const Ps2Vec v = pvar_read_vec4(r.ctx.table, s, slsp::kVelocity);
        const float vx = v.x.to_host(), vy = v.y.to_host(), vz = v.z.to_host();
        const float mx = r.moby(s).position.x.to_host() - vx, my = r.moby(s).position.y.to_host() - vy;
        const float dz = r.moby(s).position.z.to_host() - kSlZ;
        const float t = (vz + std::sqrt(vz * vz + 2.0f * kSlGravity * dz)) / kSlGravity;
        const float dx = mx + vx * t - kSlX, dy = my + vy * t - kSlY;
        const float ahead = dx * std::cos(heading) + dy * std::sin(heading);
        const float side = -dx * std::sin(heading) + dy * std::cos(heading);
        // The arc leaves from the muzzle, up to a unit off the launcher's
        // centre, toward the aim point: it comes down within that of it.
        EXPECT_GE(ahead, 3.0f - 1.01f);
        EXPECT_LT(ahead, 11.0f + 1.01f);
        EXPECT_LE(std::fabs(side), 2.0f + 1.01f);
        ++checked;
    }
    EXPECT_EQ(checked, 26u);
}

// A shell in free flight: the velocity added (all four lanes), gravity
// after, the spins added and wrapped; below height 2 it is removed without
// a burst; a shell with a short block is left alone.
TEST(ShellLauncher, ShellFliesSpinsAndFallsOutOfTheWorldSilently) {
    LauncherField r;
    ASSERT_TRUE(spawn_launcher_shell(r.ctx, {f(50.0f), f(50.0f), f(3.0f), f(1.0f)},
                                     {f(0.1f), f(0.0f), f(-0.2f), f(0.0f)}, int32_t(kSlLauncher), 0));
    const uint64_t s = r.shells().at(0);
    float x = 50.0f, z = 3.0f, vz = -0.2f;
    float ry = r.moby(s).rotation.y.to_host(), rz = r.moby(s).rotation.z.to_host();
    const float sy = r.pv(slsp::kSpinY, s), sz = r.pv(slsp::kSpinZ, s);
    const size_t events_before = r.ctx.game.moby_events.size();
    int ticks = 0;
    while (r.moby(s).state < 128 && ticks < 20) {
        launcher_shell_update(r.ctx, s);
        ++ticks;
        x += 0.1f;
        z += vz;
        vz -= kSlGravity;
        ry = sl_model_wrap(ry + sy);
        rz = sl_model_wrap(rz + sz);
        EXPECT_EQ(r.moby(s).position.x.to_host(), x);
        EXPECT_EQ(r.moby(s).position.z.to_host(), z);
        EXPECT_EQ(r.moby(s).rotation.y.to_host(), ry);
        EXPECT_EQ(r.moby(s).rotation.z.to_host(), rz);
        EXPECT_EQ(pvar_read_vec4(r.ctx.table, s, slsp::kVelocity).z.to_host(), vz);
    }
    EXPECT_EQ(ticks, 5) << "z 3 falls below 2 on the fifth tick";
    EXPECT_EQ(r.ctx.game.moby_events.size(), events_before) << "no burst, no event";

    LauncherField q;
    ASSERT_TRUE(spawn_launcher_shell(q.ctx, {f(50.0f), f(50.0f), f(30.0f), f(1.0f)},
                                     {f(0.1f), f(0.0f), f(0.0f), f(0.0f)}, -1, 0));
    const uint64_t t = q.shells().at(0);
    q.moby(t).pvars.resize(31);
    launcher_shell_update(q.ctx, t);
    EXPECT_EQ(q.moby(t).position.x, f(50.0f));

    // Exactly on the box's faces (height 2, x 1021) is still inside.
    for (const auto& [from, v] : {std::pair{std::array<float, 3>{50.0f, 50.0f, 2.5f}, std::array<float, 3>{0.0f, 0.0f, -0.5f}},
                                  std::pair{std::array<float, 3>{1020.5f, 50.0f, 30.0f}, std::array<float, 3>{0.5f, 0.0f, 0.0f}}}) {
        LauncherField e;
        ASSERT_TRUE(spawn_launcher_shell(e.ctx, {f(from[0]), f(from[1]), f(from[2]), f(1.0f)},
                                         {f(v[0]), f(v[1]), f(v[2]), f(0.0f)}, -1, 0));
        const uint64_t u = e.shells().at(0);
        launcher_shell_update(e.ctx, u);
        EXPECT_LT(e.moby(u).state, 128) << from[0] << " " << from[2];
        launcher_shell_update(e.ctx, u);
        EXPECT_GE(e.moby(u).state, 128) << "one step further out";
    }
}

// A shell coming down onto a moby standing on the floor at (100, 100):
// the shells' own classes let it through to the floor; another class takes
// the burst (its blast hits the launcher beside it, which counts it as a
// hit of its own shell); far from the hero a shell that is not drawn
// vanishes with an event and no blast.
TEST(ShellLauncher, ShellBurstsOnWhatItHits) {
    struct Case {
        uint16_t obstacle;
        uint8_t drawn;
        float hero_dx;
        bool passes;   // still flying after the obstacle's tick
        bool blast;    // the bystander beside the landing point is hit
    };
    const Case cases[] = {
        {882, 1, 1.0f, true, true}, {881, 1, 1.0f, true, true},  {100, 1, 1.0f, false, true},
        {100, 0, 1.0f, false, true}, {100, 0, 8.0f, false, false}, {100, 1, 8.0f, false, true},
    };
    for (const Case& c : cases) {
        LauncherField r;
        r.hero_at(100.0f + c.hero_dx, 100.0f);
        const uint64_t obstacle = 3;
        r.moby(obstacle).class_id = c.obstacle;
        r.moby(obstacle).state = 1;
        r.place(obstacle, 100.0f, 100.0f, 10.0f);
        r.solid(obstacle, 0.6f);
        r.moby(kSlBystander).class_id = 100;
        r.place(kSlBystander, 101.0f, 100.0f, 9.0f);
        r.solid(kSlBystander, 0.3f);
        ASSERT_TRUE(spawn_launcher_shell(r.ctx, {f(100.0f), f(100.0f), f(12.0f), f(1.0f)},
                                         {f(0.0f), f(0.0f), f(-0.3f), f(0.0f)}, int32_t(kSlLauncher), 0));
        const uint64_t s = r.shells().back();  // after the obstacle's row
        r.moby(s).always_active = c.drawn;
        for (int k = 0; k < 5; ++k) launcher_shell_update(r.ctx, s);  // z 12 to 10.5
        EXPECT_EQ(r.moby(s).state < 128, c.passes) << c.obstacle << " " << int(c.drawn) << " " << c.hero_dx;
        for (int k = 0; k < 20 && r.moby(s).state < 128; ++k) launcher_shell_update(r.ctx, s);
        EXPECT_GE(r.moby(s).state, 128) << "gone once it hit the floor";
        EXPECT_EQ(r.moby(kSlBystander).damage_slot != 255, c.blast) << c.obstacle << " " << int(c.drawn);
        if (!c.blast) {
            EXPECT_GE(r.events(s, 0, 0), 1u) << "the vanish's event";
        }
    }
}

// A shell fast enough to cross the arena's wall (the plane y = 160, facing
// -y) within one tick bursts on it: its way from the last place to the new
// one meets the level, though the probe about the new place, a unit beyond
// the wall, does not. One that stops short of the wall flies on.
TEST(ShellLauncher, AShellThatCrossesAWallInOneTickBurstsOnIt) {
    struct Case {
        float from_y, speed;
        bool bursts;
    };
    const Case cases[] = {{159.0f, 2.0f, true}, {157.0f, 1.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from_y);
        LauncherField r;
        ASSERT_TRUE(spawn_launcher_shell(r.ctx, {f(100.0f), f(c.from_y), f(10.0f), f(1.0f)},
                                         {f(0.0f), f(c.speed), f(0.0f), f(0.0f)}, int32_t(kSlLauncher), 0));
        const uint64_t s = r.shells().back();
        launcher_shell_update(r.ctx, s);
        EXPECT_EQ(r.moby(s).state >= 128, c.bursts);
    }
}

// The shell's queries leave out the moby that fired it: named as the
// launcher, a moby in the shell's way is passed; with no valid launcher
// (-1, or past the table) the shell bursts on it.
TEST(ShellLauncher, ShellPassesTheMobyThatFiredIt) {
    const int32_t rows = 4 + 1 + 48;
    for (const int32_t owner : {3, -1, rows + 10}) {
        LauncherField r;
        const uint64_t obstacle = 3;
        r.moby(obstacle).class_id = 100;
        r.moby(obstacle).state = 1;
        r.place(obstacle, 100.0f, 100.0f, 10.0f);
        r.solid(obstacle, 0.6f);
        ASSERT_TRUE(spawn_launcher_shell(r.ctx, {f(100.0f), f(100.0f), f(12.0f), f(1.0f)},
                                         {f(0.0f), f(0.0f), f(-0.3f), f(0.0f)}, owner, 0));
        const uint64_t s = r.shells().back();
        for (int k = 0; k < 5; ++k) launcher_shell_update(r.ctx, s);
        EXPECT_EQ(r.moby(s).state < 128, owner == 3) << owner;
    }
}

// A shell skimming the floor (z 8) within the probe's half unit bursts,
// though its way never crosses the floor; one skimming higher flies on.
TEST(ShellLauncher, AShellSkimmingTheFloorWithinItsProbeBursts) {
    struct Case {
        float z;
        bool bursts;
    };
    for (const Case c : {Case{8.3f, true}, Case{8.8f, false}}) {
        SCOPED_TRACE(c.z);
        LauncherField r;
        ASSERT_TRUE(spawn_launcher_shell(r.ctx, {f(100.0f), f(96.0f), f(c.z), f(1.0f)},
                                         {f(0.1f), f(0.0f), f(0.00272222f), f(0.0f)}, int32_t(kSlLauncher), 0));
        const uint64_t s = r.shells().back();
        launcher_shell_update(r.ctx, s);
        EXPECT_EQ(r.moby(s).state >= 128, c.bursts);
    }
}

// Slot 0 is a slot like any other as the shell's launcher: a moby there,
// named as the launcher, is passed; named by none, it stops the shell.
TEST(ShellLauncher, ALauncherInSlotZeroIsPassedToo) {
    for (const int32_t owner : {0, -1}) {
        LauncherField r;
        r.moby(0).class_id = 100;
        r.moby(0).state = 1;
        r.place(0, 100.0f, 100.0f, 10.0f);
        r.solid(0, 0.6f);
        ASSERT_TRUE(spawn_launcher_shell(r.ctx, {f(100.0f), f(100.0f), f(12.0f), f(1.0f)},
                                         {f(0.0f), f(0.0f), f(-0.3f), f(0.0f)}, owner, 0));
        const uint64_t s = r.shells().back();
        for (int k = 0; k < 5; ++k) launcher_shell_update(r.ctx, s);
        EXPECT_EQ(r.moby(s).state < 128, owner == 0) << owner;
    }
}

// A shell with no launcher of its own passing beside a moby in slot 0,
// near enough for its probe though its way misses the moby, bursts on it.
TEST(ShellLauncher, AShellWithoutALauncherBurstsBesideAMobyInSlotZero) {
    LauncherField r;
    r.moby(0).class_id = 100;
    r.moby(0).state = 1;
    r.place(0, 100.0f, 100.0f, 10.0f);
    r.solid(0, 0.3f);
    ASSERT_TRUE(spawn_launcher_shell(r.ctx, {f(99.8f), f(100.6f), f(10.0f), f(1.0f)},
                                     {f(0.1f), f(0.0f), f(0.00272222f), f(0.0f)}, -1, 0));
    const uint64_t s = r.shells().back();
    launcher_shell_update(r.ctx, s);
    EXPECT_GE(r.moby(s).state, 128);
}

// The burst by the camera's distance and the shot number: the blast's
// sound plays unless the shot is odd and the camera farther than 50; the
// white flash shell comes only for an odd shot near the camera.
TEST(ShellLauncher, BurstDependsOnCameraDistanceAndShotNumber) {
    struct Case {
        float camera;
        int16_t shot;
        bool sound, flash;
    };
    const Case cases[] = {{60.0f, 2, true, false}, {60.0f, 1, false, false}, {60.0f, -1, false, false},
                          {10.0f, 4, true, false}, {10.0f, 5, true, true},   {50.0f, 7, true, true}};
    for (const Case& c : cases) {
        LauncherField r;
        ASSERT_TRUE(spawn_launcher_shell(r.ctx, {f(100.0f), f(100.0f), f(8.9f), f(1.0f)},
                                         {f(0.0f), f(0.0f), f(-0.3f), f(0.0f)}, int32_t(kSlLauncher), c.shot));
        const uint64_t s = r.shells().back();
        r.camera_at(100.0f + c.camera, 100.0f);
        const size_t events = r.events(s, 0, 0);
        for (int k = 0; k < 5 && r.moby(s).state < 128; ++k) launcher_shell_update(r.ctx, s);
        ASSERT_GE(r.moby(s).state, 128) << "burst on the floor";
        EXPECT_EQ(r.events(s, 0, 0) - events, c.sound ? 1u : 0u) << c.camera << " " << c.shot;
        size_t flashes = 0;
        for (uint64_t k = 0; k < r.ctx.table.size(); ++k)
            flashes += r.moby(k).class_id == 112 && r.moby(k).state < 128;
        EXPECT_EQ(flashes, c.flash ? 1u : 0u) << c.camera << " " << c.shot;
    }
}

// The launcher's death blast burns in the blasts' plain colours (no
// colour variant): each of its ten sparks carries the plain spark colours;
// sixteen embers go with them. It hits nobody, not even a moby beside it.
TEST(ShellLauncher, ItsDeathBlastSparksInThePlainColours) {
    LauncherField r;
    auto system = std::make_unique<ParticleSystem>();
    r.ctx.particles = system.get();
    r.moby(kSlLauncher).state = 1;
    r.moby(kSlLauncher).pvars[slp::kHealth + 8] = 1;
    r.moby(kSlBystander).class_id = 100;
    r.hit(kSlBystander, 50.0f);
    // A moby right beside it, which a blast of any reach would hit.
    const uint64_t beside = 3;
    r.moby(beside).class_id = 100;
    r.moby(beside).state = 1;
    r.place(beside, kSlX + 0.5f, kSlY, kSlZ);
    r.solid(beside, 0.3f);
    r.launcher_tick();
    ASSERT_GE(r.moby(kSlLauncher).state, 128);
    EXPECT_EQ(r.moby(beside).damage_slot, 255) << "its blast hurts nobody";
    ASSERT_FALSE(r.run.particles.type15.empty()) << "its sparks";
    const auto& counts = r.game().particle_types.counts;
    const auto count_of = [&counts](uint8_t type) { return counts.contains(type) ? uint64_t(counts.at(type)) : 0u; };
    EXPECT_EQ(count_of(15), 10u) << "ten sparks";
    EXPECT_EQ(count_of(8), 16u) << "sixteen embers";
    for (const ParticleWords& w : r.run.particles.type15) {
        EXPECT_NE(std::find(w.begin(), w.end(), 0x4f007fffu), w.end()) << "the bright spark colour";
        EXPECT_NE(std::find(w.begin(), w.end(), 0x1f00007fu), w.end()) << "the dim spark colour";
    }
}

// The burst's particles by the camera's distance and the shot number:
// three embers beyond 50 from the camera, four within; a spark for an odd
// shot far off and for an even one near; a glow of size 10 for every third
// shot (0, 3, 6, ...), none otherwise.
TEST(ShellLauncher, BurstParticlesFollowCameraDistanceAndShotNumber) {
    struct Case {
        float camera;
        int16_t shot;
        size_t embers, sparks;
        bool glow;
    };
    const Case cases[] = {{60.0f, 2, 3, 0, false}, {60.0f, 3, 3, 1, true}, {60.0f, 1, 3, 1, false},
                          {50.0f, 4, 4, 1, false}, {50.0f, 5, 4, 0, false}, {10.0f, 0, 4, 1, true},
                          {10.0f, 9, 4, 0, true},  {50.1f, 6, 3, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.camera << " " << c.shot);
        LauncherField r;
        ASSERT_TRUE(spawn_launcher_shell(r.ctx, {f(100.0f), f(100.0f), f(8.9f), f(1.0f)},
                                         {f(0.0f), f(0.0f), f(-0.3f), f(0.0f)}, int32_t(kSlLauncher), c.shot));
        const uint64_t s = r.shells().back();
        r.camera_at(100.0f + c.camera, 100.0f);
        const auto count_of = [&r](uint8_t type) {
            const auto& counts = r.game().particle_types.counts;
            return counts.contains(type) ? uint64_t(counts.at(type)) : uint64_t{0};
        };
        const uint64_t embers = count_of(8), sparks = count_of(15);
        for (int k = 0; k < 5 && r.moby(s).state < 128; ++k) launcher_shell_update(r.ctx, s);
        ASSERT_GE(r.moby(s).state, 128) << "burst on the floor";
        EXPECT_EQ(count_of(8) - embers, c.embers) << "embers asked for";
        EXPECT_EQ(count_of(15) - sparks, c.sparks) << "sparks asked for";
        std::vector<uint64_t> glows;
        for (uint64_t k = 0; k < r.ctx.table.size(); ++k)
            if (r.moby(k).class_id == 639 && r.moby(k).state < 128) glows.push_back(k);
        ASSERT_EQ(glows.size(), c.glow ? 1u : 0u);
        if (c.glow) {
            EXPECT_EQ(pvar_read_word(r.ctx.table, glows[0], 52), f(10.0f));
        }
    }
}

// Hits on a launcher of weight class 1 (the damage record's byte 8):
// another moby's hit lowers the health (flash 250, timer 60); a hit of the
// launcher's own shells does nothing; a record without a hit bit of the
// launcher's (0x100000) frees the slot; a hit at least the health destroys
// it with its two wrecks. On weight class 0 a plain hit's reaction is the
// one that ends it at once, whatever its health.
TEST(ShellLauncher, HitsHurtUnlessTheyAreItsOwnShells) {
    const auto armed = [](LauncherField& r, uint8_t weight) {
        r.moby(kSlLauncher).state = 1;
        r.moby(kSlLauncher).pvars[slp::kHealth + 8] = weight;
        r.moby(kSlBystander).class_id = 100;
    };
    const auto wrecks = [](LauncherField& r) {
        std::vector<uint16_t> spawned;
        for (uint64_t s = 5; s < r.ctx.table.size(); ++s)
            if (r.moby(s).state < 128 && (r.moby(s).class_id == 1569 || r.moby(s).class_id == 1570))
                spawned.push_back(r.moby(s).class_id);
        return spawned;
    };
    {
        LauncherField r;
        armed(r, 1);
        r.hit(kSlBystander, 2.0f);
        r.launcher_tick();
        EXPECT_GT(r.pv(slp::kHealth), 0.0f);
        EXPECT_LT(r.pv(slp::kHealth), 5.0f);
        EXPECT_EQ(r.moby(kSlLauncher).pvars[slp::kFlashValue], 250);
        EXPECT_EQ(pvar_read_u16(r.ctx.table, kSlLauncher, slp::kFlashTimer), 60);
        EXPECT_EQ(r.moby(kSlLauncher).damage_slot, 255);
        EXPECT_LT(r.moby(kSlLauncher).state, 128);
    }
    {
        LauncherField r;
        armed(r, 1);
        r.moby(kSlBystander).class_id = kLauncherShellClass;
        r.hit(kSlBystander, 2.0f);
        r.launcher_tick();
        EXPECT_FLOAT_EQ(r.pv(slp::kHealth), 5.0f) << "its own shell";
        EXPECT_EQ(r.moby(kSlLauncher).pvars[slp::kFlashValue], 0);
        EXPECT_EQ(r.moby(kSlLauncher).damage_slot, 255);
    }
    {
        LauncherField r;
        armed(r, 1);
        r.hit(kSlBystander, 2.0f, 0x100000);
        r.launcher_tick();
        EXPECT_FLOAT_EQ(r.pv(slp::kHealth), 5.0f) << "no hit bit of the launcher's";
        EXPECT_EQ(r.moby(kSlLauncher).damage_slot, 255);
    }
    {
        LauncherField r;
        armed(r, 1);
        r.hit(kSlBystander, 50.0f);
        r.launcher_tick();
        EXPECT_GE(r.moby(kSlLauncher).state, 128);
        EXPECT_FLOAT_EQ(r.pv(slp::kHealth), 0.0f);
        EXPECT_EQ(wrecks(r), (std::vector<uint16_t>{1569, 1570}));
        EXPECT_EQ(r.events(kSlLauncher, 1, 0), 1u) << "the blast's sound";
        EXPECT_FALSE(r.ctx.game.shake_requests.empty()) << "the blast shakes the view";
    }
    {
        LauncherField r;
        armed(r, 0);
        r.hit(kSlBystander, 0.5f);
        r.launcher_tick();
        EXPECT_GE(r.moby(kSlLauncher).state, 128) << "a light launcher ends at once";
        EXPECT_EQ(wrecks(r), (std::vector<uint16_t>{1569, 1570}));
    }
}

// The head turns 17 degrees a tick from the start tick on (the state is no
// longer 0 after it), wrapped by pi twice.
TEST(ShellLauncher, HeadSpinsAndWraps) {
    LauncherField r;
    r.hero_at(kSlX + 150.0f, kSlY);  // no target, no shot
    float model = 0.0f;
    for (int k = 0; k < 300; ++k) {
        r.launcher_tick();
        model = sl_model_wrap(model + 0.296706f);
        ASSERT_EQ(r.pv(slp::kSpin), model) << k;
    }
}

// A launcher whose block is short does nothing past its shadow.
TEST(ShellLauncher, ShortBlockDoesNothing) {
    LauncherField r;
    r.moby(kSlLauncher).pvars.resize(199);
    const uint32_t seed = r.ctx.seed;
    for (int k = 0; k < 5; ++k) r.launcher_tick();
    EXPECT_EQ(r.moby(kSlLauncher).state, 0);
    EXPECT_EQ(r.ctx.seed, seed);
}

TEST(ShellLauncher, TheRegistryRowsRunLauncherAndShell) {
    int found = 0;
    for (size_t k = 0; k < kUnitCount; ++k) {
        if (kUnitRows[k].name == "U252 1041") {
            EXPECT_EQ(unit_routines()[k], &shell_launcher_update);
            ++found;
        }
        if (kUnitRows[k].name == "U252 882") {
            EXPECT_EQ(unit_routines()[k], &launcher_shell_update);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
}

// The hero circles the launcher at 9 units, then walks out to 30 and 60
// (every other attempt fires) and back; the shells fly and burst on the
// floor around him; 1,200 ticks.
struct LauncherRun {
    LauncherField field{1000};  // the blasts' pieces are left in their slots
    uint64_t t = 0;
    void tick(uint64_t k) {
        t = k;
        const float a = 0.01f * float(k);
        const float radius = k < 500 ? 9.0f : (k < 800 ? 30.0f : (k < 1000 ? 60.0f : 12.0f));
        field.hero_at(kSlX + radius * std::cos(a), kSlY + radius * std::sin(a));
        field.tick();
    }
};

void sl_launcher_digest(Digest& d, const std::unique_ptr<LauncherRun>& r) {
    const MobyArray& t = r->field.ctx.table;
    d.add(r->field.ctx.seed);
    for (uint64_t s = 1; s < t.size(); ++s) {
        const MobyRecord& m = t[s];
        d.add(m.state, m.class_id, m.position, m.rotation, m.pvars);
    }
    d.add(static_cast<uint64_t>(r->field.ctx.game.moby_events.size()));
}

const test::GoldenDigests kSlLauncherGoldens[] = {
    {"ShellLauncher", 1200, 0x15e9fe5bd16eb5c0,
     {0x6135d1be4b798046, 0xde0386c20ac227c0, 0xdb65362ce8808b52, 0x0880ac74540cf10e, 0xe447e23d5570c7a3,
      0x9b55e1eb1a0e9fd7, 0x70af8e6d758a6342, 0xa1be1d65f6e44ebb, 0xb6f104ff67bbe24c, 0xaea89b9987bf59c3,
      0xe537781d0a7eb8e4, 0x9aec79e75eaf09bd, 0x53ab93a03b976ed7, 0xd5ea42d55fe37f44, 0x1f81117a58dc43c2,
      0xd8bdf257827ecaec, 0x13637e02323bd0bb, 0x38946e6fcb5c544d, 0x6b401ca4eae3c99c, 0x317fd7365bf38449,
      0x718e392f3533bcd4}},
};

TEST(ShellLauncherHeadless, RunsRepeatablyAndAsPinned) {
    const auto build = [] { return std::make_unique<LauncherRun>(); };
    const auto tick = [](std::unique_ptr<LauncherRun>& r, uint64_t k) { r->tick(k); };
    const auto digests = test::run_headless(build, tick, sl_launcher_digest, 1200);
    EXPECT_TRUE(test::same_digests(digests, test::run_headless(build, tick, sl_launcher_digest, 1200)));
    EXPECT_TRUE(test::matches_golden(kSlLauncherGoldens, "ShellLauncher", digests));
    EXPECT_GT(test::distinct_digests(digests), 1000u);
    // Shells were lobbed and burst all along: never more than a burst's
    // worth in the air, and every one gone by the end of its pause.
    LauncherRun run;
    size_t most = 0, spawned = 0;
    std::vector<uint64_t> before;
    for (uint64_t k = 0; k < 1200; ++k) {
        run.tick(k);
        const std::vector<uint64_t> now = run.field.shells();
        for (uint64_t s : now) spawned += std::find(before.begin(), before.end(), s) == before.end();
        most = std::max(most, now.size());
        before = now;
    }
    EXPECT_GT(spawned, 80u);
    EXPECT_LE(most, 26u);
    EXPECT_LT(run.field.moby(kSlLauncher).state, 128);
}

}  // namespace
}  // namespace qz::game
