// The level spawn step: the ground probe against a plain model, the rule
// level's states, moves and report, the switches, the ship and its failures,
// and the plug-in's systems on a small world.
#include "qz_build_paths.hpp"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/moby_spawn/moby_spawn.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/spawn_level.hpp"
#include "qz-formats/tests/support/byte_writer.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"

namespace qz::engine {
namespace {

using namespace qz::engine::test_support;
namespace fs = std::filesystem;
using formats::Ps2Float;

// ---- The ground probe against a plain model -------------------------------------------------

struct ProbeV3 {
    float x, y, z;
};
ProbeV3 probe_sub(ProbeV3 a, ProbeV3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
ProbeV3 probe_cross(ProbeV3 a, ProbeV3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float probe_dot3(ProbeV3 a, ProbeV3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The cast as written out: every triangle, every test, the smallest t.
float model_ground(const std::vector<ProbeTriangle>& triangles, float x, float y, float z) {
    // The ray starts half a unit above the asked height and runs straight down to 0.01, so a moby
    // standing slightly inside a floor still finds it.
    const float s = z + 0.5f;
    // The window includes 0 and excludes 1024 on each axis, and the height test applies to z +
    // 0.5, not z. Because the whole condition is negated, a NaN coordinate is refused as well.
    if (!(x >= 0 && x < 1024 && y >= 0 && y < 1024 && s >= 0 && s < 1024)) return 0;
    const ProbeV3 start{x, y, s}, end{x, y, 0.01f};
    const float dz = 0.01f - s;
    std::optional<float> best;
    for (const ProbeTriangle& t : triangles) {
        const ProbeV3 v0{t[0], t[1], t[2]}, v1{t[3], t[4], t[5]}, v2{t[6], t[7], t[8]};
        const ProbeV3 n = probe_cross(probe_sub(v1, v0), probe_sub(v2, v0));
        const float a = probe_dot3(n, probe_sub(start, v0));
        const float b = probe_dot3(n, probe_sub(end, v0));
        // The start must lie behind the triangle's plane and the end in front of it, so just
        // triangles whose normal points down can be hit. A vertical triangle has n.z of 0, which
        // makes a and b equal; it is dropped here and never reaches the division below.
        if (!(a < 0 && b > 0)) continue;
        // For a floor at 2 with normal z -100 and a probe from z = 5, s is 5.5 and a is -350. The
        // divisor is -100 * -5.49 = 549, so along is about 0.6375 and the hit height is 5.5 - 3.5
        // = 2.
        const float along = -a / (n.z * dz);
        const ProbeV3 h{x, y, s + along * dz};
        // The hit point is tested against the three edges in turn. Zero counts as inside, so a
        // point exactly on an edge is a hit.
        const bool inside = probe_dot3(probe_cross(probe_sub(v1, v0), probe_sub(h, v0)), n) >= 0 &&
                            probe_dot3(probe_cross(probe_sub(h, v0), probe_sub(v2, v0)), n) >= 0 &&
                            probe_dot3(probe_cross(probe_sub(v2, v1), probe_sub(h, v1)), n) >= 0;
        // The ray runs downwards, so the smallest fraction is the highest floor. On a tie the
        // earlier triangle stays.
        if (inside && along < 1.0f && (!best || along < *best)) best = along;
    }
    // Zero means no ground. The ray ends at 0.01, so a real hit does not come out as 0 and the two
    // can be told apart.
    return best ? s + dz * *best : 0.0f;
}

// The probe and the model get the same random triangles and points, and their answers must match
// bit for bit. The order of the float operations in the model therefore matters as much as its
// formula.
TEST(SpawnGroundProbe, AgreesWithThePlainModel) {
    uint32_t seed = 12345;
    auto next = [&](float lo, float hi) {
        // A small generator with wrapping unsigned arithmetic gives the same sequence on every
        // platform. Sixteen middle bits of the seed become a fraction from 0 up to just under 1,
        // which is then scaled to the range from lo to hi.
        seed = seed * 1103515245u + 12345u;
        return lo + (hi - lo) * float((seed >> 8) & 0xffff) / 65536.0f;
    };
    // Near the origin and near the window's far corner, where the floats
    // are coarsest; small and long thin triangles.
    for (const float base : {0.0f, 990.0f}) {
        std::vector<ProbeTriangle> triangles;
        for (int k = 0; k < 400; ++k) {
            const float cx = base + next(0, 32), cy = base + next(0, 32), cz = next(-4, 12);
            // One triangle in four is a sliver at most 0.1 wide in x but up to 12 long in y, one
            // in four spreads up to 20 either way, and the rest up to 6.
            const float reach = k % 4 == 0 ? 0.05f : k % 4 == 1 ? 20.0f : 6.0f;
            ProbeTriangle t{};
            for (size_t v = 0; v < 3; ++v) {
                t[3 * v] = cx + next(-reach, reach);
                t[3 * v + 1] = cy + next(-6, 6);
                t[3 * v + 2] = cz + next(-2, 2);
            }
            triangles.push_back(t);
        }
        MobySpawnEnv env;
        env.triangles = triangles;
        size_t hits = 0;
        for (int k = 0; k < 3000; ++k) {
            // The points reach 2 units beyond the area of the triangle centres, and z goes down to
            // -6. Some probes thus miss beside the triangles, and those with z + 0.5 below 0 are
            // refused by the window test.
            const float x = base + next(-2, 34), y = base + next(-2, 34), z = next(-6, 20);
            const float got = spawn_ground_probe(env, x, y, z), want = model_ground(triangles, x, y, z);
            // The bits are compared, not the values, so no rounding difference passes and +0 and
            // -0 count as different. The assert stops at the first mismatch and prints the point.
            ASSERT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(want)) << x << " " << y << " " << z;
            hits += got != 0.0f;
        }
        // A probe that missed everywhere would agree with the model on many zeros. Asking for more
        // than 300 hits in 3000 makes the comparison mean something.
        EXPECT_GT(hits, 300u) << "the probes find ground often enough to compare hits, at " << base;
        // Each call leaves one log record, whether it hit, missed or was refused.
        EXPECT_EQ(env.probe_log.size(), 3000u);
    }
}

// A flat triangle at height h over x, y in 0..10, wound so that its normal
// points down (the side the cast finds), or up.
ProbeTriangle flat_triangle(float h, bool down = true) {
    // Swapping the last two corners flips the winding: the first order gives a normal z of -100,
    // the second +100.
    return down ? ProbeTriangle{0, 0, h, 0, 10, h, 10, 0, h} : ProbeTriangle{0, 0, h, 10, 0, h, 0, 10, h};
}

TEST(SpawnGroundProbe, EdgeCases) {
    struct Case {
        const char* what;
        std::vector<ProbeTriangle> triangles;
        float x, y, z;
        float ground;
        bool reads;  // the triangles are loaded
    };
    // The triangle covers x + y <= 10, so the point (8, 8) with sum 16 lies beside it. With z = 1
    // the ray starts at 1.5, already under the floor at 2. The height limits apply to z + 0.5:
    // 1023.5 gives exactly 1024, which is out, and -0.75 gives -0.25.
    const std::vector<Case> cases = {
        {"above the floor", {flat_triangle(2)}, 1, 1, 5, 2.0f, true},
        {"the higher of two floors", {flat_triangle(2), flat_triangle(3)}, 1, 1, 5, 3.0f, true},
        {"a floor facing up is not hit", {flat_triangle(2, false)}, 1, 1, 5, 0, true},
        {"below the floor", {flat_triangle(2)}, 1, 1, 1, 0, true},
        {"beside the floor", {flat_triangle(2)}, 8, 8, 5, 0, true},
        {"x at 1024", {flat_triangle(2)}, 1024, 1, 5, 0, false},
        {"x negative", {flat_triangle(2)}, -0.5f, 1, 5, 0, false},
        {"y at 1024", {flat_triangle(2)}, 1, 1024, 5, 0, false},
        {"z + 0.5 at 1024", {flat_triangle(2)}, 1, 1, 1023.5f, 0, false},
        {"z + 0.5 below 0", {flat_triangle(2)}, 1, 1, -0.75f, 0, false},
        {"no triangles", {}, 1, 1, 5, 0, true},
    };
    for (const Case& c : cases) {
        MobySpawnEnv env;
        int reads = 0;
        // The triangles are supplied through the callback here, not set up front, so that the test
        // can count how often the probe asks for them.
        env.read_triangles = [&]() -> Res<std::vector<ProbeTriangle>> {
            ++reads;
            return c.triangles;
        };
        const float got = spawn_ground_probe(env, c.x, c.y, c.z);
        EXPECT_NEAR(got, c.ground, 1e-5f) << c.what;
        // A point outside the window is answered before the collision is asked for. An empty
        // triangle list still counts as one read.
        EXPECT_EQ(reads, c.reads ? 1 : 0) << c.what;
        ASSERT_EQ(env.probe_log.size(), 1u);
        // The record keeps the z the caller passed, without the added half, next to the ground
        // that was returned.
        EXPECT_EQ(env.probe_log[0], (GroundProbeRecord{c.x, c.y, c.z, got})) << c.what;
    }
}

// The failed read is remembered: later probes return 0 without asking again, so five probes give
// one read and one line of warning.
TEST(SpawnGroundProbe, AMissingCollisionIsWarnedAboutOnce) {
    MobySpawnEnv env;
    int reads = 0;
    env.read_triangles = [&]() -> Res<std::vector<ProbeTriangle>> {
        ++reads;
        return Err{Error("no collision block").context("reading the collision")};
    };
    testing::internal::CaptureStderr();
    for (int k = 0; k < 5; ++k) EXPECT_EQ(spawn_ground_probe(env, 1, 1, float(k)), 0.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(err,
              "moby spawn: no collision for the ground probe (reading the collision: no collision block); every "
              "probe misses\n");
}

// ---- The rule level ---------------------------------------------------------------------------

uint32_t no_update_code(int32_t) { return 255; }

// The result starts as an error, so a run whose level did not load fails the caller's ok() check
// instead of looking like an empty success.
struct SpawnRun {
    LevelData data;
    Res<MobySpawnResult> result = Err{Error("not run")};
    std::string out, err;
};

// Loads level 1 of the folder and runs the step on it.
SpawnRun spawn_on(const fs::path& root, const LevelEntry& entry = {}, const ClassUpdateCode& code = no_update_code,
                  uint32_t level = 1) {
    SpawnRun run;
    auto loaded = load_level_now(root, level);
    EXPECT_TRUE(loaded.ok()) << loaded.error().debug();
    if (!loaded.ok()) return run;
    run.data = std::move(loaded).value();
    // Capturing starts after the level has loaded, so out and err hold the text of the spawn step
    // alone. The tests compare that text exactly, and loader messages would spoil it.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The step edits run.data in place, which is why the loaded level is returned together with
    // the result.
    run.result = spawn_level_mobys(root, level, run.data, entry, code);
    run.out = testing::internal::GetCapturedStdout();
    run.err = testing::internal::GetCapturedStderr();
    return run;
}

// Each caller passes its own name and so gets its own folder under the test directory; tests with
// different names don't overwrite each other's files.
fs::path rule_folder(const std::string& name) {
    const fs::path root = fs::path(QZ_TEST_TMP) / "moby-spawn" / name;
    write_spawn_rule_folder(root);
    return root;
}

// What a state says, as a short text: hidden, deleted, moved to, sequence change, flags.
std::string spawn_state_text(const MobySpawnState& s) {
    // Flags and advance are printed for every state, the other parts just when they are set. An
    // expected text without a part therefore also asserts that the part is absent.
    std::string out = fmt::format("flags {:#x} adv {}", s.flags, s.advance);
    if (s.hidden) out += " hidden";
    if (s.deleted) out += " deleted";
    if (s.moved)
        out += fmt::format(" at ({:.2f}, {:.2f}, {:.2f})", s.position[0].to_host(), s.position[1].to_host(),
                           s.position[2].to_host());
    // A sequence_when of 255 means the state has no sequence change. The value 0 is a real case, a
    // change at creation, so it must be printed.
    if (s.sequence_when != 255)
        out += fmt::format(" seq {} when {} blend {}/{}", s.sequence, s.sequence_when, s.blend, s.blend_length);
    if (s.time_override_set) out += fmt::format(" time {}", s.time_override.to_host());
    if (s.extra) out += fmt::format(" extra {}", s.extra);
    return out;
}

TEST(MobySpawn, TheRuleLevelStartsEveryClassAsItsRuleSays) {
    // The variables are cleared for the length of the test, so settings in the shell that runs it
    // can't change the outcome.
    ScopedEnv env{{"QZ_SPAWN_RULES", std::nullopt}, {"QZ_PLAY", std::nullopt}, {"QZ_SHIP", std::nullopt},
                  {"QZ_SHIP_ADOPTED", std::nullopt}};
    const fs::path root = rule_folder("rules");
    SpawnRun run = spawn_on(root);
    ASSERT_TRUE(run.result.ok()) << run.result.error().debug();
    const MobySpawnResult& r = run.result.value();
    EXPECT_TRUE(r.rules_applied);
    // One text for each instance in file order, then the ship as number 13. The number after
    // "when" tells the time of the change: 0 at creation, 1 in the load pass, 2 at the first
    // update. Instance 11 is the one the spawn test does not create, so its rule has not run and
    // it has no move.
    const std::vector<std::string> want = {
        "flags 0x0 adv 0",
        "flags 0x1000 adv 1 at (5.00, 2.00, 2.30)",
        "flags 0x1041 adv 1 hidden at (1.00, 1.00, 22.20)",
        "flags 0x1000 adv 1 seq 1 when 2 blend 1/5",
        "flags 0x1 adv 1 hidden at (2.50, 1.00, -18.00) time 0 extra 4096",
        "flags 0x0 adv 1 at (3.00, 1.00, 8.00)",
        "flags 0x0 adv 1 seq 5 when 1 blend 1/0",
        "flags 0x41 adv 1 hidden at (4.00, 1.00, 3.50)",
        "flags 0x41 adv 1 hidden at (6.00, 1.00, 4.00)",
        "flags 0x0 adv 1 hidden deleted",
        "flags 0x0 adv 1 at (1.50, 1.00, 2.02)",
        "flags 0x0 adv 0 hidden",
        "flags 0x40 adv 1",
        "flags 0x3 adv 0 hidden seq 1 when 0 blend 0/0",
    };
    ASSERT_EQ(r.states.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(spawn_state_text(r.states[i]), want[i]) << i;

    // The moves reach both instance lists; the ship is the last render instance.
    const auto z_of = [](const formats::MobyInstanceRecord& m) { return std::bit_cast<float>(m.u32(56)); };
    EXPECT_FLOAT_EQ(z_of(run.data.mobys.instances[5]), 8.0f);
    EXPECT_FLOAT_EQ(z_of(run.data.moby_instances[5]), 8.0f);
    EXPECT_FLOAT_EQ(z_of(run.data.moby_instances[3]), 2.0f);
    EXPECT_EQ(r.ship_created, 1u);
    // Indices count from zero, so after 13 placed instances the ship takes 13. The lists checked
    // below must all grow to 14 together, since they are read by the same index.
    EXPECT_EQ(r.ship_instance, 13u);
    ASSERT_EQ(run.data.mobys.instances.size(), 14u);
    ASSERT_EQ(run.data.mobys.light_records.size(), 14u);
    // The game logic's list takes the ship at the same index (the level start
    // adopts it from there), with no spawn-test record of its own.
    ASSERT_EQ(run.data.moby_instances.size(), 14u);
    EXPECT_EQ(run.data.moby_instances.back().bytes, run.data.mobys.instances.back().bytes);
    ASSERT_EQ(run.data.spawn_records.size(), 14u);
    // The ship's entry is present but empty: it keeps the list aligned without putting the ship
    // through the spawn test.
    EXPECT_FALSE(run.data.spawn_records.back());
    EXPECT_EQ(run.data.occlusion.moby_words.back(), 0x7f80);
    const formats::MobyInstanceRecord& ship = run.data.mobys.instances.back();
    EXPECT_EQ(ship.i32(24), 531);
    EXPECT_EQ(ship.u32(0), 120u);
    EXPECT_EQ(ship.i32(88), -1);
    EXPECT_EQ(ship.u32(36), 16u);
    // The word at offset 68 is the fourth value of the ship's spot, stored as float bits.
    EXPECT_EQ(std::bit_cast<float>(ship.u32(68)), kSpawnShipSpot[3]);
    const MobyLightRecord& render = run.data.mobys.light_records.back();
    EXPECT_EQ(render.kind, MobyLightKind::Plain);
    // The ship's class was not in the level, so it is appended, and its light record has to point
    // at the new last class. The bind pose list grows in step, or class_index would read past its
    // end.
    EXPECT_EQ(render.class_index, run.data.mobys.classes.size() - 1);
    EXPECT_EQ(run.data.mobys.classes.back().class_id, 531);
    EXPECT_EQ(run.data.class_data.size(), run.data.mobys.classes.size());
    ASSERT_TRUE(run.data.class_data.back());
    EXPECT_EQ(run.data.class_data.back()->sequences.size(), 2u);
    const formats::LevelTexture& texture = run.data.textures.back();
    EXPECT_EQ(texture.list, 1);
    // The class entry refers to the texture by its index within the moby table, not by its
    // position in data.textures, which holds textures of several lists.
    EXPECT_EQ(run.data.mobys.classes.back().entry.bytes[16], texture.index);
    EXPECT_EQ(texture.image.width, 256u);

    // The totals follow from the states above: 2, 4, 7, 8, 9, 11 and 13 are hidden, and seven
    // states carry a position. Classes without a hidden, moved or changed instance get no line, so
    // instances 0 and 12 are missing from the table. The probes are z - ground - 0.5: 2.30 over
    // ground at 2 gives -0.20 and stays visible, 22.20 gives +19.70 and is hidden.
    EXPECT_EQ(run.out,
              "moby spawn: ship 0 (class 531, from the spaceships file) created at (7.00, 3.00, 2.00), yaw 1.5000 "
              "(level settings +0x2c), sequence 1 by hard cut; hidden: the mission NPC's mission is open (first "
              "arrival)\n"
              "moby spawn: spawn test: 12 of 13 instances created, 1 not (hidden)\n"
              "moby spawn: 14 instances: 7 hidden (1 deleted), 7 moved, sequence changes: 1 at creation, 1 in the "
              "load pass, 1 at the first update\n"
              "  class  459:   2 placed,   1 hidden,   2 moved, 0 load-pass / 0 first-update / 0 creation sequence "
              "changes\n"
              "  class  531:   1 placed,   1 hidden,   0 moved, 0 load-pass / 0 first-update / 1 creation sequence "
              "changes, seq 1 cut\n"
              "  class  572:   2 placed,   1 hidden,   1 moved, 0 load-pass / 1 first-update / 0 creation sequence "
              "changes, seq 1 blend 5\n"
              "  class  577:   1 placed,   0 hidden,   1 moved, 0 load-pass / 0 first-update / 0 creation sequence "
              "changes\n"
              "  class  666:   1 placed,   0 hidden,   0 moved, 1 load-pass / 0 first-update / 0 creation sequence "
              "changes, seq 5 blend 0\n"
              "  class  730:   1 placed,   1 hidden,   1 moved, 0 load-pass / 0 first-update / 0 creation sequence "
              "changes\n"
              "  class  750:   1 placed,   1 hidden,   1 moved, 0 load-pass / 0 first-update / 0 creation sequence "
              "changes\n"
              "  class  790:   1 placed,   1 hidden,   0 moved, 0 load-pass / 0 first-update / 0 creation sequence "
              "changes\n"
              "  class 1818:   2 placed,   1 hidden,   1 moved, 0 load-pass / 0 first-update / 0 creation sequence "
              "changes\n"
              "  ground probes (z - ground - 0.5; > 0 = hidden): -0.20 +19.70\n")
        << run.out;
    EXPECT_EQ(run.err, "");
}

TEST(MobySpawn, TheRulesSwitchAndThePlayMode) {
    const fs::path root = rule_folder("switches");
    // Only the value 0 turns the rules off, with blanks around it ignored. "00" and "false" leave
    // them on, as does an unset variable.
    for (const auto& [value, off] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {" 0 ", true}, {"0", true}, {"00", false}, {"false", false}, {"1", false}, {std::nullopt, false}}) {
        ScopedEnv env{{"QZ_SPAWN_RULES", value}, {"QZ_PLAY", std::nullopt}, {"QZ_SHIP", std::nullopt}};
        SpawnRun run = spawn_on(root);
        ASSERT_TRUE(run.result.ok()) << run.result.error().debug();
        const MobySpawnResult& r = run.result.value();
        EXPECT_EQ(r.rules_applied, !off) << value.value_or("unset");
        // With the rules on, the flag is all this test checks; the states themselves are covered
        // by the rule level test.
        if (!off) continue;
        EXPECT_EQ(run.out,
                  "moby spawn: QZ_SPAWN_RULES=0: every instance plays sequence 0 from its spawn state, nothing hidden "
                  "or moved, no ship\n");
        EXPECT_EQ(r.ship_created, 0u);
        // The step still returns a state for each placed instance when it is off, so code that
        // reads states by instance index keeps working.
        ASSERT_EQ(r.states.size(), 13u) << "every placed instance, none for a ship";
        EXPECT_EQ(run.data.mobys.instances.size(), 13u);
        for (size_t i = 0; i < r.states.size(); ++i) {
            // Both fields are 0 or 1, so a sum of 0 proves that neither is set.
            EXPECT_EQ(r.states[i].hidden + r.states[i].moved, 0) << i;
            EXPECT_EQ(r.states[i].sequence_when, 0) << i;
            EXPECT_EQ(r.states[i].sequence, 0) << i;
        }
        // Bits that come from the class remain set with the rules off; just the changes made by
        // the rules are left out.
        EXPECT_EQ(r.states[12].flags, 0x40) << "the still class keeps its class bit";
        EXPECT_EQ(r.states[0].advance, 0) << "class 0";
        EXPECT_EQ(r.states[1].advance, 1);
    }
    // In play mode a class the game logic runs itself starts neutral; with
    // QZ_PLAY=0 its rule applies.
    const ClassUpdateCode runs_459 = [](int32_t id) -> uint32_t { return id == 459 ? 12 : 255; };
    // The callback answers 12 for class 459 and 255, meaning no update code, for the rest. Play
    // mode is on unless QZ_PLAY is 0, blanks ignored, so an unset variable also makes class 459
    // neutral.
    for (const auto& [play, neutral] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {std::nullopt, true}, {"1", true}, {" 0 ", false}}) {
        ScopedEnv env{{"QZ_SPAWN_RULES", std::nullopt}, {"QZ_PLAY", play}, {"QZ_SHIP", std::nullopt}};
        SpawnRun run = spawn_on(root, {}, runs_459);
        ASSERT_TRUE(run.result.ok());
        const MobySpawnState& s = run.result.value().states[2];
        EXPECT_EQ(spawn_state_text(s), neutral ? "flags 0x0 adv 1" : "flags 0x1041 adv 1 hidden at (1.00, 1.00, 22.20)")
            << play.value_or("unset");
        // Instance 7 is of another class, for which the callback gives 255, so its rule applies in
        // all three cases.
        EXPECT_EQ(spawn_state_text(run.result.value().states[7]), "flags 0x41 adv 1 hidden at (4.00, 1.00, 3.50)");
    }
}

// The level's record: the flag bits, the group slots and the mission table.
TEST(MobySpawn, TheLevelEntryOpensMissionsAndShowsTheShip) {
    ScopedEnv env{{"QZ_SPAWN_RULES", std::nullopt}, {"QZ_PLAY", std::nullopt}, {"QZ_SHIP", std::nullopt}};
    LevelEntry entry;
    // Sixteen bytes from offset 384 become key_table; setting them to 0xff opens everything the
    // table guards.
    for (size_t k = 0; k < 16; ++k) entry.bytes[384 + k] = 0xff;
    // The group slots are 16-bit values from offset 256, low byte first. Slot 5 starts at 256 + 10
    // = 266, so 0x34 followed by 0x12 reads as 0x1234.
    entry.bytes[256 + 2 * 5] = 0x34;
    entry.bytes[257 + 2 * 5] = 0x12;
    entry.bytes[3] = 0x81;
    const formats::SpawnProgress p = level_entry_progress(entry);
    EXPECT_EQ(p.group_slots[5], 0x1234);
    EXPECT_EQ(p.id_bits[3], 0x81);
    EXPECT_EQ(p.key_table[15], 0xff);

    SpawnRun run = spawn_on(rule_folder("entry"), entry);
    ASSERT_TRUE(run.result.ok());
    const MobySpawnResult& r = run.result.value();
    ASSERT_EQ(r.states.size(), 14u);
    // Without an entry this instance was not created at all. Now it passes the spawn test, its
    // rule runs, and the rule hides and moves it.
    EXPECT_EQ(spawn_state_text(r.states[11]), "flags 0x41 adv 1 hidden at (6.00, 1.00, 2.50)") << "mission 3 is not done";
    // The ship loses its hidden mark and the flag bits 0x3 it had on a first arrival, but keeps
    // sequence 1 at creation.
    EXPECT_EQ(spawn_state_text(r.states[13]), "flags 0x0 adv 1 seq 1 when 0 blend 0/0 extra 2");
    // The line break right after "hard cut" shows that no reason for hiding follows, as it does
    // when the mission is still open.
    EXPECT_NE(run.out.find("sequence 1 by hard cut\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("spawn test: 13 of 13 instances created, 0 not (hidden)"), std::string::npos);
}

TEST(MobySpawn, TheShipsSpotClassAndFile) {
    ScopedEnv clean{{"QZ_SPAWN_RULES", std::nullopt}, {"QZ_PLAY", std::nullopt}, {"QZ_SHIP", std::nullopt},
                    {"QZ_SHIP_ADOPTED", std::nullopt}};
    const std::string no_ship = "moby spawn: no ship in this level (level settings +0x2c <= 0)\n";
    // Builds a one-level folder from the rule level after the caller's edit. Leaving out the
    // spaceships file lets a test tell whether the step needs it.
    const auto folder = [](const std::string& name, const std::function<void(SyntheticLevelSpec&)>& edit,
                           uint32_t level = 1, bool spaceships = true) {
        const fs::path root = fs::path(QZ_TEST_TMP) / "moby-spawn" / name;
        SyntheticLevelSpec spec = spawn_rule_level();
        edit(spec);
        write_first_game_folder(root, {{level, spec}});
        // File numbers start at 1 and ship numbers at 0: ship 0 reads 001.bin and has class 531,
        // ship 2 reads 003.bin and has class 533.
        if (spaceships) put_file(root / "global/spaceships/001.bin", spaceship_file_bytes());
        return root;
    };
    {
        // Both zero and a negative x mean that the level has no ship; the step then succeeds with
        // the 13 placed states.
        for (float x : {0.0f, -3.0f}) {
            SpawnRun run = spawn_on(folder("no-spot", [x](SyntheticLevelSpec& s) { s.ship[0] = x; }));
            ASSERT_TRUE(run.result.ok());
            EXPECT_EQ(run.result.value().ship_created, 0u);
            EXPECT_EQ(run.result.value().states.size(), 13u);
            EXPECT_TRUE(run.out.starts_with(no_ship)) << run.out;
        }
    }
    {
        // The level's own class 531: no file is read.
        SpawnRun run = spawn_on(folder("core-ship", [](SyntheticLevelSpec& s) {
            // A copy of the last placed moby under class 531 is enough to put that class in the
            // level's own data.
            SyntheticMoby m = s.placed_mobys.back();
            m.class_id = 531;
            s.placed_mobys.push_back(m);
        }, 1, false));
        ASSERT_TRUE(run.result.ok());
        EXPECT_EQ(run.result.value().ship_created, 1u);
        EXPECT_NE(run.out.find("moby spawn: ship 0 (class 531, from the level core) created at"), std::string::npos)
            << run.out;
        // The folder has no spaceships file, so a step that tried to read one would have left a
        // warning here.
        EXPECT_EQ(run.err, "");
    }
    {
        // A missing file does not fail the step: it warns, leaves the ship out and still returns
        // the states of the placed mobys.
        SpawnRun run = spawn_on(folder("no-file", [](SyntheticLevelSpec&) {}, 1, false));
        ASSERT_TRUE(run.result.ok());
        EXPECT_EQ(run.result.value().ship_created, 0u);
        EXPECT_NE(run.err.find("moby spawn: ship class 531 not loaded from the spaceships file: reading "),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.result.value().states.size(), 13u);
    }
    {
        // Level 13, ship 2 and an adopted ship: none is made; a travel's load
        // turns the switch off.
        const fs::path root = folder("level-13", [](SyntheticLevelSpec&) {}, 13);
        put_file(root / "global/spaceships/003.bin", spaceship_file_bytes());
        ScopedEnv env{{"QZ_SHIP", "2"}, {"QZ_SHIP_ADOPTED", "1"}};
        SpawnRun run = spawn_on(root, {}, no_update_code, 13);
        ASSERT_TRUE(run.result.ok());
        EXPECT_EQ(run.result.value().ship_created, 0u);
        EXPECT_TRUE(run.out.starts_with("moby spawn: level 13 with ship 2 after the escape (0x160540): the placed ship "
                                        "533 is the ship, none created\n" +
                                        no_ship))
            << run.out;
        // The same folder and variables now do create ship 2, so the travel flag alone makes the
        // difference. The flag is global and is put back before the assert, because an early
        // return would otherwise leave it set for later tests.
        travel_load_started.store(1);
        SpawnRun travelled = spawn_on(root, {}, no_update_code, 13);
        travel_load_started.store(0);
        ASSERT_TRUE(travelled.result.ok());
        EXPECT_NE(travelled.out.find("moby spawn: ship 2 (class 533, from the spaceships file) created"),
                  std::string::npos)
            << travelled.out;
    }
}

TEST(MobySpawn, TheShipsAssetsAndTheirFailures) {
    const std::vector<uint8_t> file = spaceship_file_bytes();
    LevelData data;
    formats::LevelTexture used;
    used.list = 1;
    used.index = 7;
    formats::LevelTexture other = used;
    // Index 40 belongs to another list and must not count. The next moby texture is 7 + 1 = 8;
    // counting across lists would give 41.
    other.list = 0;
    other.index = 40;
    data.textures = {used, other};
    auto index = add_ship_assets(file, 1, data);
    ASSERT_TRUE(index.ok()) << index.error().debug();
    // The returned value is the position of the new class in the class list, 0 here because the
    // list was empty.
    EXPECT_EQ(index.value(), 0u);
    EXPECT_EQ(data.mobys.classes.at(0).class_id, 532);
    EXPECT_EQ(data.mobys.sequences.size(), data.mobys.classes.size()) << "the class lists run in step";
    EXPECT_EQ(data.textures.back().index, 8u) << "one past the moby table's highest";
    EXPECT_EQ(data.mobys.classes[0].entry.bytes[16], 8);
    EXPECT_EQ(data.mobys.classes[0].entry.bytes[17], 255);

    LevelData full;
    full.textures = {used};
    // With 254 in use the next index would be 255, which is not given out, so the call is refused.
    full.textures[0].index = 254;
    auto refused = add_ship_assets(file, 0, full);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().alternate(), "moby texture table full");
    // The refusal comes before a class is added, so the level does not end up with half a ship.
    EXPECT_TRUE(full.mobys.classes.empty());

    // The texture table in full is still full, yet the error is about reading. The file is
    // therefore parsed before the table is checked.
    std::vector<uint8_t> cut(file.begin(), file.begin() + 12);
    auto short_file = add_ship_assets(cut, 0, full);
    ASSERT_FALSE(short_file.ok());
    EXPECT_NE(short_file.error().alternate().find("reading the spaceships file"), std::string::npos);
}

TEST(MobySpawn, DamagedPrivateVariablesFailTheStep) {
    ScopedEnv env{{"QZ_SPAWN_RULES", std::nullopt}, {"QZ_PLAY", std::nullopt}};
    const fs::path root = fs::path(QZ_TEST_TMP) / "moby-spawn" / "damaged-pvars";
    SyntheticLevelSpec spec = spawn_rule_level();
    spec.edit_gameplay = [](formats::testing::GameplayWriter& g) {
        // A moby link into block 0 far past its end.
        formats::test::ByteWriter w;
        w.i32(0).i32(4000).i32(-1).i32(0);
        g.set_section("pvar_moby_links", w.bytes);
    };
    write_first_game_folder(root, {{1, spec}});
    // The particle load step reads the same blocks (for the emitter mobys)
    // and stops the load first, with the same reader's error.
    testing::internal::CaptureStderr();
    // The level is loaded directly because spawn_on expects loading to succeed, and here the load
    // itself has to fail.
    auto loaded = load_level_now(root, 1);
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(loaded.ok());
    EXPECT_NE(loaded.error().alternate().find("loading particles: "), std::string::npos) << loaded.error().alternate();
    EXPECT_NE(loaded.error().alternate().find("parsing pvars: "), std::string::npos) << loaded.error().alternate();
}

// ---- The plug-in's systems ------------------------------------------------------------------

TEST(MobySpawnPlugin, HidesSetsTheLoadPassAndQueuesFirstUpdates) {
    platform::World world;
    LevelData level;
    // Three placed instances: the first without a class, then two of class 0.
    level.class_data = {std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(
        formats::MobyClass{}, {}))};
    level.mobys.instances.resize(3);
    // Byte 48 begins the position and byte 36 the activation word. The two marks let the checks
    // below see where each lands in the start record.
    level.mobys.instances[2].bytes[48] = 0x11;
    level.mobys.instances[2].bytes[36] = 16;
    level.mobys.light_records.resize(3);
    level.mobys.light_records[0].kind = MobyLightKind::NoClass;
    MobySpawnResult result;
    result.rules_applied = true;
    result.states.resize(3);
    result.states[0].hidden = 1;
    result.states[1].hidden = 1;
    // Instance 2 asks for sequence 3 at the first update. That can't be applied with the load
    // pass, so it has to show up as a queued start record.
    result.states[2].sequence_when = 2;
    result.states[2].sequence = 3;
    result.states[2].extra = 2;
    MobyOcclusion occlusion;
    occlusion.slots.resize(3);
    occlusion.hidden.assign(3, 0);
    const platform::Entity a = world.spawn(), b = world.spawn(), c = world.spawn();
    // Entities are grouped by placed instance: a belongs to instance 0, while b and c are the
    // plain mesh and the metal part of instance 1. Two hidden instances thus give three hidden
    // entities.
    occlusion.slots[0].mesh_sets[{0, MobyBlend::Plain}] = {a};
    occlusion.slots[1].mesh_sets[{0, MobyBlend::Plain}] = {b};
    occlusion.slots[1].metal = {c};
    world.insert_resource(std::move(occlusion));
    world.insert_resource(std::move(level));
    world.insert_resource(std::move(result));
    gameplay::MobyAnim anim;
    anim.instances.resize(2);
    // The links lead from placed index to animation index. Instance 0 has no class and so no
    // animation, which shifts the others down by one.
    anim.links = {std::nullopt, 0, 1};
    world.insert_resource(std::move(anim));

    testing::internal::CaptureStdout();
    spawn_ship_after_load(world);
    // Changes to entities are queued while the system runs, so they must be applied before the
    // checks look at the components.
    world.apply_commands();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "moby spawn: 2 animation states set from the load pass (0 not on sequence 0), 1 first-update changes "
              "queued, 3 entities hidden\n");
    for (platform::Entity e : {a, b, c}) {
        EXPECT_TRUE(world.has<SpawnHidden>(e));
        EXPECT_EQ(*world.get<platform::Visibility>(e), platform::Visibility::Hidden);
    }
    const gameplay::MobyAnim& marks = world.res<gameplay::MobyAnim>();
    EXPECT_TRUE(marks.force);
    // This list goes by animation index, so it has two entries. The hidden instance 0 has no
    // animation and appears just through its entity.
    EXPECT_EQ(marks.hidden, (std::vector<uint8_t>{1, 0})) << "placed instance 1 is animation instance 0";
    ASSERT_EQ(marks.start_records.size(), 2u);
    // Animation instance 0 has no first-update change, so its record already counts as applied and
    // nothing waits for it.
    EXPECT_TRUE(marks.start_records[0].applied());
    const std::array<uint8_t, 52>& record = marks.start_records[1].bytes;
    // Bytes 33, 34 and 28 of the queued record carry the state's sequence_when, sequence and
    // extra.
    EXPECT_EQ(record[33], 2);
    EXPECT_EQ(record[34], 3);
    EXPECT_EQ(record[28], 2);
    EXPECT_EQ(record[36], 0x11) << "the position follows the state";
    EXPECT_EQ(record[48], 16) << "then the activation word";

    // An animation table out of step: entities are hidden, no state is set.
    world.res_mut<gameplay::MobyAnim>().force = false;
    // Three animation instances against two links that have one: the tables can't be matched, so
    // applying states by index could hit the wrong moby.
    world.res_mut<gameplay::MobyAnim>().instances.resize(3);
    testing::internal::CaptureStderr();
    spawn_ship_after_load(world);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "moby spawn: 3 animation instances for 2 placed instances; spawn states not applied\n");
    EXPECT_FALSE(world.res<gameplay::MobyAnim>().force);
}

// Placed instance 0 animated (the hero stands first on most levels): its
// load-pass state goes to animation instance 0, and the counts agree.
TEST(MobySpawnPlugin, TheFirstPlacedInstanceIsAnimatedToo) {
    platform::World world;
    LevelData level;
    level.class_data = {std::make_shared<const formats::MobyBindPose>(formats::moby_class_bind_pose(
        formats::MobyClass{}, {}))};
    level.mobys.instances.resize(2);
    level.mobys.light_records.resize(2);
    MobySpawnResult result;
    result.rules_applied = true;
    result.states.resize(2);
    result.states[0].hidden = 1;
    world.insert_resource(std::move(level));
    world.insert_resource(std::move(result));
    gameplay::MobyAnim anim;
    anim.instances.resize(2);
    // Index 0 is a valid link and must not be taken for "no animation"; only an empty optional
    // means that.
    anim.links = {0, 1};
    world.insert_resource(std::move(anim));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    spawn_ship_after_load(world);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The instance is hidden, but this world has no occlusion table to name its entities, so the
    // entity count is 0 while its animation state is still set.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "moby spawn: 2 animation states set from the load pass (0 not on sequence 0), 0 first-update changes "
              "queued, 0 entities hidden\n");
    const gameplay::MobyAnim& marks = world.res<gameplay::MobyAnim>();
    EXPECT_TRUE(marks.force);
    EXPECT_EQ(marks.hidden, (std::vector<uint8_t>{1, 0}));
}

TEST(MobySpawnPlugin, GoesInUnderItsFullName) {
    platform::App app;
    app.add_plugin<MobySpawnPlugin>();
    // Lookup goes by the complete registered string, so the bare type name finds nothing.
    EXPECT_TRUE(app.has_plugin("quelm::moby_spawn::MobySpawnPlugin"));
    EXPECT_FALSE(app.has_plugin("MobySpawnPlugin"));
}

TEST(MobySpawnPlugin, KeepsSpawnHiddenEntitiesHidden) {
    platform::World world;
    const platform::Entity kept = world.spawn(), free = world.spawn();
    world.insert(kept, SpawnHidden{});
    // Something else has made the marked entity visible again. The system must turn it back to
    // hidden, while an entity without the mark keeps the visibility it has.
    world.insert(kept, platform::Visibility::Visible);
    world.insert(free, platform::Visibility::Visible);
    keep_spawn_hidden(world);
    EXPECT_EQ(*world.get<platform::Visibility>(kept), platform::Visibility::Hidden);
    EXPECT_EQ(*world.get<platform::Visibility>(free), platform::Visibility::Visible);
}

}  // namespace
}  // namespace qz::engine
