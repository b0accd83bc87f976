// The fog of the frame: the under-water probe against a plainly written
// model, the fog-zone and under-water lines, a camera path through the
// fixture's zones and into its water (one digest per frame, pinned), the
// game's fog events, notices and requests, the switches, the tint on the
// camera, the hero light and the developer camera path.
#include "qz-engine/src/fog_render/fog_frame.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/view/fly_camera.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/water_render/water_state.hpp"
#include "qz-engine/src/world/tie_lod.hpp"
#include "qz-engine/tests/support/fog_fixture.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-game/src/core/digest.hpp"
#include "qz-game/tests/support/console_model.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;
using platform::Entity;
using platform::World;
using test_support::ScopedEnv;
namespace cm = qz::game::test::console_model;

// Drives the fog update one frame at a time on a small world and checks its resources, printed
// lines and camera tint. Within a frame the game's events and requests come first, then GameFog is
// refreshed, and then the zones and the water probe run, so a zone or the water shows in GameFog
// one frame later while an event shows at once. FogRig holds the world for the frame tests. Probe
// results are compared with a separate model, and the hero light and camera path are called
// directly.
Ps2Float fogf(float v) { return Ps2Float::from_host(v); }
Ps2Float fog_word(uint32_t b) { return Ps2Float::from_bits(b); }

// ---- The probe -------------------------------------------------------------------

// What the model says: the segment ends, each next start 0.01 below the
// hit, the surface chosen and the strict comparison.
struct ScriptedHit {
    // The height also identifies the hit: the surface_height query in the test finds its script
    // entry by it, so no two hits of one case may share a height.
    float z;
    // The low five bits and bit 31 make the probe go on through the surface. The other bits, such
    // as 0x1000, do not matter to the model.
    uint32_t surface;
    std::optional<float> water;  // the surface height of the water there
};

struct ProbeModel {
    std::vector<std::pair<Ps2Float, Ps2Float>> segments;  // (from z, to z)
    // Empty means that the probe decided nothing and the caller's under-water flag keeps its
    // value, which is different from false.
    std::optional<bool> result;
};

// Walks the scripted hits from 0.75 above the camera to 0.75 below it. For z = 2.3 with a
// pass-through hit at 2.2 and a water surface at 2.0, the segments start at 3.05 and 2.19 and both
// end at 1.55.
ProbeModel probe_model(Ps2Float z, const std::vector<ScriptedHit>& hits) {
    ProbeModel m;
    Ps2Float from = cm::add(z, fog_word(0x3F400000));
    const Ps2Float to = cm::sub(z, fog_word(0x3F400000));
    // At most six segments are asked for. When the sixth hit still passes through, the loop ends
    // without a result.
    for (size_t i = 0; i < 6; ++i) {
        // The segment is recorded before the script is consulted, so the one that finds nothing
        // counts too: an empty script gives one segment.
        m.segments.push_back({from, to});
        if (i >= hits.size()) return m;
        const ScriptedHit& hit = hits[i];
        const bool through = (hit.surface & 0x1F) != 0 || (hit.surface & 0x80000000u) != 0;
        if (!through) {
            // The height of the water body wins over the height of the hit. With the hit at 2.0
            // and water at 2.5 the limit becomes 2.54, so a camera at 2.3 is under water; without
            // the water the limit is 2.04 and it is not.
            const Ps2Float surface = hit.water ? fogf(*hit.water) : fogf(hit.z);
            const Ps2Float limit = cm::add(surface, fog_word(0x3D23D70A));
            // Two values with a zero exponent count as equal zeros whatever their sign and
            // remaining bits, so neither is below the other. The plain comparison handles the
            // rest.
            m.result = (z.exponent() == 0 && limit.exponent() == 0) ? false : cm::lt(z, limit);
            return m;
        }
        // Starting a little below the surface just hit keeps the next segment from finding the
        // same surface again. The end of the segment stays where it was.
        from = cm::sub(fogf(hit.z), fog_word(0x3C23D70A));
    }
    return m;
}

TEST(FogProbe, AgreesWithThePlainModelOnEveryCase) {
    struct Case {
        const char* what;
        float z;
        std::vector<ScriptedHit> hits;
        std::optional<bool> want;
    };
    const Case cases[] = {
        {"no hit keeps the flag", 5.0f, {}, std::nullopt},
        {"a water surface (id 0) below the camera's margin", 2.03f, {{2.0f, 0x1000, {}}}, true},
        {"a surface 0.04 below the camera is not water", 2.04f, {{2.0f, 0x1000, {}}}, false},
        {"the water body's surface decides", 2.3f, {{2.0f, 0x1000, 2.5f}}, true},
        {"just above the water", 2.6f, {{2.0f, 0x1000, 2.5f}}, false},
        {"a floor (surface 10) passes through to the water", 2.3f, {{2.2f, 0x100A, {}}, {2.0f, 0x1000, 2.5f}}, true},
        {"bit 4 passes through, bit 5 does not", 2.3f, {{2.2f, 0x1010, {}}, {2.0f, 0x1020, {}}}, false},
        {"bit 31 (a moby primitive) passes through", 2.3f, {{2.2f, 0xFFFFFFF0u, {}}, {2.27f, 0x1000, {}}}, true},
        {"a pass-through hit and then nothing", 2.3f, {{2.2f, 0x1002, {}}}, std::nullopt},
        {"five pass-through hits, then a floor", 2.3f,
         {{2.2f, 1, {}}, {2.1f, 2, {}}, {2.0f, 4, {}}, {1.9f, 8, {}}, {1.8f, 16, {}}, {1.7f, 0x1000, 2.4f}}, true},
        {"six pass-through hits keep the flag", 2.3f,
         {{2.2f, 1, {}}, {2.1f, 2, {}}, {2.0f, 4, {}}, {1.9f, 8, {}}, {1.8f, 16, {}}, {1.7f, 1, {}}, {1.6f, 0, {}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<Ps2Float, Ps2Float>> asked;
        // Index of the next scripted hit. The segment query moves it on, so the hits are handed
        // out in table order whatever segment is asked for.
        size_t next = 0;
        UnderwaterQueries q;
        // Stands in for the collision query and records each segment. The surface word is written
        // only on a hit, and x and y are checked because the probe has to go straight down through
        // the camera.
        q.segment = [&](const Ps2Vec& from, const Ps2Vec& to, uint32_t& surface) -> std::optional<Ps2Vec> {
            EXPECT_EQ(from.x, fogf(1.5f));
            EXPECT_EQ(to.y, fogf(2.5f));
            asked.push_back({from.z, to.z});
            if (next >= c.hits.size()) return std::nullopt;
            surface = c.hits[next].surface;
            return Ps2Vec{fogf(1.5f), fogf(2.5f), fogf(c.hits[next++].z), {}};
        };
        q.surface_height = [&](const Ps2Vec& hit) -> std::optional<Ps2Float> {
            // The comparison is exact. It works because both sides convert the same host float,
            // and it would fail if the probe changed the hit before passing it on.
            for (const ScriptedHit& s : c.hits)
                if (fogf(s.z) == hit.z) return s.water ? std::optional(fogf(*s.water)) : std::nullopt;
            return std::nullopt;
        };
        const ProbeModel model = probe_model(fogf(c.z), c.hits);
        EXPECT_EQ(underwater_probe(Ps2Vec{fogf(1.5f), fogf(2.5f), fogf(c.z), {}}, q), c.want);
        // Checks the model itself against the table, so that a mistake shared by the model and the
        // probe does not go unnoticed.
        EXPECT_EQ(model.result, c.want) << "the model agrees with the table";
        // Stops the case on a count mismatch, since the loop below indexes both lists with the
        // same counter.
        ASSERT_EQ(asked.size(), model.segments.size());
        for (size_t i = 0; i < asked.size(); ++i) {
            EXPECT_EQ(asked[i].first, model.segments[i].first) << "segment " << i;
            EXPECT_EQ(asked[i].second, model.segments[i].second) << "segment " << i;
        }
    }
}

// Covers the comparison at its edges. With the surface at 2.5 the limit is 2.54: a camera exactly
// there is not under water, and one a single bit lower is. With the surface at -0.04 the limit is
// a zero, so the zero-exponent rule decides against the tiny negative cameras, while -1.0 is still
// below it.
TEST(FogProbe, TheSurfaceTestIsStrictAndZeroExponentsGiveFalse) {
    struct Case {
        Ps2Float z, surface;
        bool want;
    };
    const Case cases[] = {
        {cm::add(fogf(2.5f), fog_word(0x3D23D70A)), fogf(2.5f), false},  // exactly 0.04 above
        {fog_word(cm::add(fogf(2.5f), fog_word(0x3D23D70A)).bits - 1), fogf(2.5f), true},
        {fog_word(0x80000001), fogf(-0.04f), false},  // both zero exponents: never below
        {fog_word(0x80000000), fogf(-0.04f), false},
        {fogf(-1.0f), fogf(-0.04f), true},         // the sum is a zero, the camera is not
        {fog_word(0x00000001), fogf(-1.0f), false},  // a zero above a negative surface
        {fogf(-3.0f), fogf(-2.0f), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(below_water_surface(c.z, c.surface), c.want) << std::hex << c.z.bits << " " << c.surface.bits;
        const Ps2Float limit = cm::add(c.surface, fog_word(0x3D23D70A));
        const bool model = (c.z.exponent() == 0 && limit.exponent() == 0) ? false : cm::lt(c.z, limit);
        EXPECT_EQ(model, c.want);
    }
}

TEST(FogProbe, ThePassThroughSurfaces) {
    // Sets one bit at a time: bits 0 to 4 and bit 31 pass through, and bits 5 to 30 do not.
    for (uint32_t b = 0; b < 32; ++b) EXPECT_EQ(probe_passes_through(1u << b), b <= 4 || b == 31) << b;
    // 0x100A passes because of its low bits; with those cleared it leaves 0x1000, which stops the
    // probe.
    EXPECT_FALSE(probe_passes_through(0x100A & ~0x1Fu));
}

// ---- The lines ---------------------------------------------------------------------

TEST(FogLines, TheirWords) {
    EXPECT_EQ(underwater_line(true, {4.0f, 2.0f, 2.3f}), "underwater: on at [4.00, 2.00, 2.30]");
    // The sign survives rounding to two places, so -0.004 prints as -0.00.
    EXPECT_EQ(underwater_line(false, {-0.004f, 1234.567f, -2.0f}), "underwater: off at [-0.00, 1234.57, -2.00]");
    // Distances in the record are 1024 to the printed unit: 3072 gives 3.0 and 61440 gives 60.0.
    // The fog values are printed as they are, rounded to one place, so 101.96 reads 102.0.
    EXPECT_EQ(fog_zone_line(3, 6, 0.6254f, FogRecord{3072, 61440, 255, 101.96f, {100, 99, 149}}),
              "fog zone 3 (flags 6) t 0.625: FOGCOL [100, 99, 149], near 3.0 far 60.0 units, F 255.0..102.0");
    EXPECT_STREQ(kFogZoneLeftLine, "fog zone: left (the level fog keeps its last values)");
}

TEST(FogLooks, TheWaterSelectorTable) {
    // Each choice is a fog colour followed by a tint. The alpha of the blue tint is 48, whereas
    // the rig's selector of -1 yields the same blue with alpha 64, so the two can be told apart.
    const UnderwaterLookChoice green{{0, 40, 48}, {0, 40, 48, 64}}, blue{{24, 48, 144}, {24, 48, 144, 48}};
    // Negative selectors make no choice, 1 to 3 give green, and 0 and everything tested from 4 up
    // give blue. The extremes of the integer range are included to catch a table lookup without
    // bounds.
    const std::vector<std::pair<int32_t, std::optional<UnderwaterLookChoice>>> cases = {
        {-1, std::nullopt}, {INT32_MIN, std::nullopt}, {0, blue}, {1, green}, {2, green},
        {3, green},         {4, blue},                 {INT32_MAX, blue}};
    for (const auto& [selector, want] : cases) EXPECT_EQ(underwater_look_for(selector), want) << selector;
    // Step 4 differs from its neighbours only in the far value, which is 0 instead of 128.
    EXPECT_EQ(flight_fog(4), (FogRecord{0, 524288, 255, 0, {0, 0, 16}}));
    for (uint32_t step : {0u, 3u, 5u}) EXPECT_EQ(flight_fog(step), (FogRecord{0, 524288, 255, 128, {0, 0, 16}}));
}

// ---- The frame rig -----------------------------------------------------------------

struct FogRig {
    World world;
    std::optional<Entity> camera;

    explicit FogRig(bool with_camera = true, bool with_water = true) {
        world.insert_resource(game_fog(test_support::kFixtureLevelFog));
        world.insert_resource(fog_settings_new(test_support::fog_fixture_world(), test_support::kFixtureLevelFog));
        // The selector of -1 picks no look, so the tests start from the settings' own tint until
        // they set another one.
        if (with_water) world.insert_resource(WaterState{test_support::fog_fixture_water(), -1});
        if (with_camera) {
            camera = world.spawn();
            world.insert(*camera, WorldCamera{});
            world.insert(*camera, platform::Transform{});
        }
    }
    FogSettings& settings() { return world.res_mut<FogSettings>(); }
    const GameFog& fog() { return world.res<GameFog>(); }
    gameplay::Play& play() { return world.res_mut<gameplay::Play>(); }
    void add_play() { world.insert_resource(gameplay::Play{}); }
    // Returns a copy, which stays good when a later frame removes the component. Empty also covers
    // a rig without a camera.
    std::optional<UnderwaterTint> tint() { return camera ? opt(world.get<UnderwaterTint>(*camera)) : std::nullopt; }
    static std::optional<UnderwaterTint> opt(const UnderwaterTint* t) {
        return t ? std::optional(*t) : std::nullopt;
    }

    // One frame with the camera at a game-axes point; the lines it printed.
    std::vector<std::string> frame(std::optional<std::array<float, 3>> at = std::nullopt) {
        // With no point given the camera stays where the last frame left it, which is how tests
        // run further frames at one place.
        if (at && camera)
            world.get_mut<platform::Transform>(*camera)->translation = game_to_render({(*at)[0], (*at)[1], (*at)[2]});
        // Text still buffered from earlier output has to leave before the capture starts, or it
        // would be taken for lines of this frame.
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        update_fog_zones(world);
        // The update queues the tint's insertion and removal. Applying the commands here lets a
        // test see the tint in the frame that decided it.
        world.apply_commands();
        // Pushes the frame's own lines out of the buffer while the capture is still on.
        std::fflush(stdout);
        const std::string out = testing::internal::GetCapturedStdout();
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Digests take the bits of a float, so even a change in the last place or between 0.0 and -0.0 is
// noticed.
uint32_t fog_fbits(float v) { return std::bit_cast<uint32_t>(v); }

void digest_fog(game::Digest& d, const FogRecord& f) {
    d.add(fog_fbits(f.near), fog_fbits(f.far), fog_fbits(f.near_value), fog_fbits(f.far_value), f.colour[0], f.colour[1], f.colour[2]);
}

// Folds GameFog, the fog settings, the tint and the printed lines into one number. The order of
// the additions is part of the result: adding, dropping or moving a field here changes the pinned
// values of the camera path test. The camera's position is not included, so equal states at
// different places give equal digests.
uint64_t frame_digest(FogRig& rig, const std::vector<std::string>& lines) {
    game::Digest d;
    const GameFog& g = rig.fog();
    for (float v : g.uniform.colour) d.add(fog_fbits(v));
    for (float v : g.uniform.ramp) d.add(fog_fbits(v));
    digest_fog(d, g.fog);
    d.add(g.far_depth);
    const FogSettings& s = rig.world.res<FogSettings>();
    d.add(s.in_zone, s.zone_index, s.placement_seen, s.placement_frame, s.fog_request_seen, s.fog_request_frame);
    d.add(s.tint[0], s.tint[1], s.tint[2], s.tint[3]);
    digest_fog(d, s.underwater_fog);
    d.add(s.event_saved);
    digest_fog(d, s.saved_fog);
    d.add(s.event_cursor);
    digest_fog(d, s.current_fog);
    d.add(fog_fbits(s.zone_t), s.underwater, s.zones_enabled, s.underwater_mode);
    const std::optional<UnderwaterTint> tint = rig.tint();
    // The presence goes in before the colour, so a missing tint differs from a tint of zeros.
    d.add(tint.has_value());
    if (tint) d.add(tint->rgba[0], tint->rgba[1], tint->rgba[2], tint->rgba[3]);
    for (const std::string& line : lines) {
        for (char c : line) d.add(uint8_t(c));
        // Marks the end of each line, so that the same characters split differently over lines do
        // not give the same digest.
        d.add(uint8_t('\n'));
    }
    return d.finish();
}

// The camera path of the fixture: zone 1, zone 0 (twice, moving its blend
// by 0.125 and then by 0.025), out of zone 0's box inside its circle, out of
// the circle, under water, 0.04 above the water, above the probe's reach,
// under water again.
const std::vector<std::array<float, 3>> kCameraPath = {
    {4, 70, 2}, {4, 40, 2}, {5.1f, 40, 2}, {5.3f, 40, 2}, {4, 31, 2}, {4, 20, 2}, {4, 2, 2.3f},
    {4, 2, 2.3f}, {4, 2, 2.54f}, {4, 2, 3.0f}, {4, 2, 2.1f},
};

struct PathRun {
    std::vector<std::vector<std::string>> lines;
    std::vector<uint64_t> digests;
};
PathRun run_camera_path() {
    // The pinned digests and lines hold for unset switches, so these are dealt with before the rig
    // is built; a value from the calling shell would otherwise change them.
    ScopedEnv env({{"QZ_FOG_ZONES", std::nullopt}, {"QZ_UNDERWATER", std::nullopt}, {"QZ_FOG", std::nullopt}});
    FogRig rig;
    PathRun run;
    for (const auto& at : kCameraPath) {
        run.lines.push_back(rig.frame(at));
        run.digests.push_back(frame_digest(rig, run.lines.back()));
    }
    return run;
}

TEST(FogFrame, TheCameraPathThroughTheZonesAndIntoTheWater) {
    const PathRun run = run_camera_path();
    // A line appears on a change, not on each frame. In zone 0 the blend going from 0.500 to 0.637
    // is printed, while the further move of 0.025 is not. Leaving the box already counts as
    // leaving the zone, although the camera is still inside the circle, and the second frame at
    // 2.30 has nothing new to say.
    const std::vector<std::vector<std::string>> want = {
        {"fog zone 1 (flags 1) t 0.500: FOGCOL [90, 100, 110], near 2.0 far 64.0 units, F 255.0..64.0"},
        {"fog zone 0 (flags 2) t 0.500: FOGCOL [100, 99, 149], near 3.0 far 60.0 units, F 255.0..102.0"},
        {"fog zone 0 (flags 2) t 0.637: FOGCOL [72, 99, 176], near 3.3 far 65.5 units, F 255.0..95.0"},
        {},
        {"fog zone: left (the level fog keeps its last values)"},
        {},
        {"underwater: on at [4.00, 2.00, 2.30]"},
        {},
        {"underwater: off at [4.00, 2.00, 2.54]"},
        {},
        {"underwater: on at [4.00, 2.00, 2.10]"},
    };
    ASSERT_EQ(run.lines.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(run.lines[i], want[i]) << "frame " << i;
    // Running the path twice tells a result that varies between runs apart from one that merely
    // differs from the pinned values.
    EXPECT_EQ(run.digests, run_camera_path().digests) << "two runs give the same digests";
    // Entries 5 and 9, counted from 0, are the same number. Above the water at 3.0 the segment
    // ends at 2.25 and finds nothing, so the flag stays off, and the state is again what it was
    // before the camera went under.
    const std::vector<uint64_t> pinned = {
        0x88bad2de9b71eee8, 0x81958ef3f5adf6d7, 0x25cb5e0b47512c8a, 0xd806d1dbb3af68f4,
        0x2a7dfeec17631544, 0x0fe0f8b623bafcd8, 0x902443de7b10f2ef, 0x4263f282a4890f5b,
        0x8e167de3921c9d26, 0x0fe0f8b623bafcd8, 0xc5c0b8728e175cd0,
    };
    EXPECT_EQ(run.digests, pinned);
}

TEST(FogFrame, ZoneZeroBlendsTheFogAndTheLevelFogKeepsItAfterLeaving) {
    FogRig rig;
    rig.frame({{4, 40, 2}});
    const FogRecord blended = rig.world.res<FogSettings>().current_fog;
    EXPECT_EQ(blended.colour, (std::array<uint8_t, 3>{100, 99, 149}));
    EXPECT_EQ(blended.near, 3072.0f);
    EXPECT_EQ(rig.fog().fog, test_support::kFixtureLevelFog) << "the zone reaches GameFog one frame later";
    // Outside the zone now, but GameFog is refreshed before the zones are looked at, so this frame
    // hands on the blend of the previous one.
    rig.frame({{4, 20, 2}});
    EXPECT_EQ(rig.fog().fog, blended);
    // One more frame, to show that the kept fog does not drift back to the level's own.
    rig.frame({{4, 20, 2}});
    EXPECT_EQ(rig.world.res<FogSettings>().current_fog, blended) << "leaving keeps the zone's fog";
    EXPECT_FALSE(rig.world.res<FogSettings>().in_zone);
    EXPECT_EQ(rig.world.res<FogSettings>().zone_t, 0.0f);
}

TEST(FogFrame, UnderWaterTheTintAndTheFarDepthFollowOneStepApart) {
    FogRig rig;
    rig.frame({{4, 2, 2.3f}});
    EXPECT_TRUE(rig.world.res<FogSettings>().underwater);
    EXPECT_EQ(rig.tint(), (UnderwaterTint{{24, 48, 144, 64}})) << "the tint is queued in the same frame";
    EXPECT_EQ(rig.fog().far_depth, kFarDepth);
    // Same place, second frame: GameFog now sees the flag that the probe set at the end of the
    // first one, and takes the under-water fog and far depth together.
    rig.frame();
    EXPECT_EQ(rig.fog().far_depth, kUnderwaterFarDepth);
    EXPECT_EQ(rig.fog().fog, rig.world.res<FogSettings>().underwater_fog);
    // The shader values have to follow the record, so the ramp is compared with one worked out
    // afresh from the fog in use.
    EXPECT_EQ(rig.fog().uniform.ramp, fog_uniform_from_level(rig.fog().fog).ramp);
    // The water renderer's selector chooses the look.
    rig.world.res_mut<WaterState>().selector = 2;
    rig.frame();
    EXPECT_EQ(rig.tint(), (UnderwaterTint{{0, 40, 48, 64}}));
    EXPECT_EQ(rig.world.res<FogSettings>().underwater_fog.colour, (std::array<uint8_t, 3>{0, 40, 48}));
    // The 2D layer's state 1 takes the tint away; any other state leaves it.
    rig.world.insert_resource(Hud2dHook{2});
    rig.frame();
    EXPECT_TRUE(rig.tint());
    rig.world.insert_resource(Hud2dHook{1});
    rig.frame();
    EXPECT_FALSE(rig.tint());
    rig.world.remove_resource<Hud2dHook>();
    // With the water at 2.5 the limit is 2.54, so 2.6 is out of it. The hook is removed first, so
    // that the missing tint is due to the flag and not to the 2D layer.
    rig.frame({{4, 2, 2.6f}});
    EXPECT_FALSE(rig.world.res<FogSettings>().underwater);
    EXPECT_FALSE(rig.tint());
}

TEST(FogFrame, WithoutWaterTheFloorIsTheSurface) {
    FogRig rig(true, false);
    rig.frame({{4, 2, 2.3f}});
    // Only the floor is there to measure against: 2.3 is too far above it, while 2.02 lies within
    // the margin of 0.04.
    EXPECT_FALSE(rig.world.res<FogSettings>().underwater);
    EXPECT_EQ(rig.frame({{4, 2, 2.02f}}), std::vector<std::string>{"underwater: on at [4.00, 2.00, 2.02]"});
}

// Events are handled before a camera is needed, but the report to the game, the zones and the
// probe all come after that point.
TEST(FogFrame, NoCameraKeepsGameFogInStepAndNothingElse) {
    FogRig rig(false);
    rig.add_play();
    game::push_fog_event(rig.play().game.game.fog_events, 3, 0);
    EXPECT_EQ(rig.frame(), std::vector<std::string>{});
    EXPECT_EQ(rig.fog().fog, kGasFog) << "the event reaches GameFog";
    EXPECT_EQ(rig.play().game.game.reported_fog.flag, 0) << "no report without a camera";
    EXPECT_FALSE(rig.world.res<FogSettings>().underwater);
}

TEST(FogFrame, NothingWithoutFogSettings) {
    FogRig rig;
    rig.world.remove_resource<FogSettings>();
    // An arbitrary mark. It would be replaced by a regular far depth if the update still refreshed
    // GameFog.
    rig.world.res_mut<GameFog>().far_depth = 7;
    rig.frame({{4, 2, 2.3f}});
    EXPECT_EQ(rig.fog().far_depth, 7u);
}

TEST(FogFrame, TheSwitches) {
    {
        ScopedEnv env({{"QZ_UNDERWATER", "1"}});
        FogRig rig(true, false);
        rig.world.res_mut<FogSettings>().collision.reset();  // the probe never runs
        // The point is far from the fixture's water, so the flag can only come from the switch.
        EXPECT_EQ(rig.frame({{4, 90, 50}}), std::vector<std::string>{"underwater: on at [4.00, 90.00, 50.00]"});
        EXPECT_TRUE(rig.tint()) << "the tint from the first frame with a camera";
        EXPECT_EQ(rig.fog().far_depth, kFarDepth);
        rig.frame();
        EXPECT_EQ(rig.fog().far_depth, kUnderwaterFarDepth) << "one frame later";
    }
    {
        ScopedEnv env({{"QZ_UNDERWATER", "0"}});
        FogRig rig;
        EXPECT_EQ(rig.frame({{4, 2, 2.3f}}), std::vector<std::string>{});
        EXPECT_FALSE(rig.tint());
    }
    {
        ScopedEnv env({{"QZ_FOG_ZONES", "0"}});
        FogRig rig;
        for (const auto& at : kCameraPath)
            for (const std::string& line : rig.frame(at)) EXPECT_EQ(line.rfind("fog zone", 0), std::string::npos);
        EXPECT_EQ(rig.world.res<FogSettings>().current_fog, test_support::kFixtureLevelFog);
    }
}

// Flight fog goes to GameFog and to the world renderer's copy without replacing the level fog kept
// in the settings, which is why that fog is back as soon as the flight ends.
TEST(FogFrame, TheWorldRendererCopyAndTheFlightFog) {
    FogRig rig;
    TieLodState tie;
    tie.fog = test_support::kFixtureLevelFog;
    rig.world.insert_resource(std::move(tie));
    gameplay::TravelState travel;
    travel.flight = true;
    travel.transition_step = 4;
    rig.world.insert_resource(travel);
    rig.frame();
    EXPECT_EQ(rig.fog().fog, flight_fog(4));
    EXPECT_EQ(rig.fog().far_depth, kFarDepth);
    EXPECT_EQ(rig.world.res<TieLodState>().fog, flight_fog(4));
    rig.world.res_mut<gameplay::TravelState>().transition_step = 5;
    rig.frame();
    EXPECT_EQ(rig.fog().fog.far_value, 128.0f);
    rig.world.res_mut<gameplay::TravelState>().flight = false;
    rig.frame();
    EXPECT_EQ(rig.world.res<TieLodState>().fog, test_support::kFixtureLevelFog);
}

// ---- With the play state --------------------------------------------------------

TEST(FogPlay, EventsOfKindThreeAndZeroReachGameFogInTheSameFrame) {
    FogRig rig;
    rig.add_play();
    // Moves the camera clear of the zones and the water first, so that the events alone change the
    // fog.
    rig.frame({{4, 20, 10}});
    game::FogEventList& events = rig.play().game.game.fog_events;
    game::push_fog_event(events, 3, 0);
    rig.frame();
    EXPECT_EQ(rig.fog().fog, kGasFog);
    EXPECT_EQ(rig.world.res<FogSettings>().saved_fog, test_support::kFixtureLevelFog);
    EXPECT_EQ(rig.play().game.game.reported_fog.fog, kGasFog);
    rig.frame();
    // The list is not emptied by the update. The settings keep a cursor into it instead, which
    // stands at 3 once the kinds 3, 2 and 0 have been taken.
    EXPECT_EQ(rig.fog().fog, kGasFog) << "handled events are not taken again";
    game::push_fog_event(events, 2, 0);
    rig.frame();
    EXPECT_EQ(rig.fog().fog, kGasFog) << "kind 2 is ignored";
    game::push_fog_event(events, 0, 0);
    rig.frame();
    EXPECT_EQ(rig.fog().fog, test_support::kFixtureLevelFog);
    EXPECT_EQ(rig.world.res<FogSettings>().event_saved, 1u);
    EXPECT_EQ(rig.world.res<FogSettings>().event_cursor, 3u);
    // A second kind 3 after the first saves the gas fog itself.
    game::push_fog_event(events, 3, 0);
    game::push_fog_event(events, 3, 0);
    game::push_fog_event(events, 5, 0);
    // Three events are taken in one frame and in order; the unknown kind 5 at the end leaves the
    // gas fog of the two before it.
    rig.frame();
    EXPECT_EQ(rig.fog().fog, kGasFog);
}

TEST(FogPlay, ARestoringEventWithArgumentOneEndsTheWaterLook) {
    FogRig rig;
    rig.add_play();
    rig.frame({{4, 2, 2.02f}});
    ASSERT_TRUE(rig.world.res<FogSettings>().underwater);
    rig.play().game.tick.camera.hold = 1;  // keeps the probe off
    game::push_fog_event(rig.play().game.game.fog_events, 0, 1);
    // The empty output matters: the hold would also clear the flag, but it prints an "off" line
    // when it does. No line means that the event had cleared the flag before the hold was looked
    // at.
    EXPECT_EQ(rig.frame(), std::vector<std::string>{});
    EXPECT_FALSE(rig.world.res<FogSettings>().underwater);
    EXPECT_EQ(rig.world.res<FogSettings>().current_fog, test_support::kFixtureLevelFog) << "nothing was saved";
}

TEST(FogPlay, NoticesRequestsHoldsAndTheLook) {
    FogRig rig;
    rig.add_play();
    game::GameState& game = rig.play().game.game;
    // With a play state the look comes from the game, so neither the default tint nor the water
    // selector shows here.
    game.underwater_look.tint = {1, 2, 3, 4};
    game.underwater_look.fog.colour = {5, 6, 7};
    rig.frame({{4, 2, 2.02f}});
    EXPECT_EQ(rig.tint(), (UnderwaterTint{{1, 2, 3, 4}})) << "the game's look";
    EXPECT_EQ(rig.world.res<FogSettings>().underwater_fog.colour, (std::array<uint8_t, 3>{5, 6, 7}));
    EXPECT_FALSE(rig.world.res<FogSettings>().placement_seen) << "state 2: never placed, no notice";
    // The follow camera's hold, then the pending flow, clear the flag.
    rig.play().game.tick.camera.hold = 1;
    EXPECT_EQ(rig.frame(), std::vector<std::string>{"underwater: off at [4.00, 2.00, 2.02]"});
    EXPECT_FALSE(rig.tint());
    rig.play().game.tick.camera.hold = 0;
    rig.frame();
    EXPECT_TRUE(rig.world.res<FogSettings>().underwater);
    rig.play().game.game.flow_mode = 3;
    rig.frame();
    EXPECT_FALSE(rig.world.res<FogSettings>().underwater);

    // A placement notice with the hero in an under-water state, then a new one without.
    rig.play().game.game.flow_mode = 0;
    rig.play().game.tick.camera.hold = 1;
    rig.play().game.tick.hero.state_kind = 17;
    rig.play().game.game.placement_notice = {40, 1};
    // At height 30 the probe finds nothing, so from here on the flag shows what the notice and the
    // hold make of it.
    rig.frame({{4, 60, 30}});
    EXPECT_FALSE(rig.world.res<FogSettings>().underwater) << "the hold clears it after the notice";
    rig.play().game.tick.camera.hold = 0;
    // A new frame number makes this a new notice. It is evaluated with state kind 17, which counts
    // as under water, and no hold clears the flag this time.
    rig.play().game.game.placement_notice = {41, 1};
    rig.frame();
    EXPECT_TRUE(rig.world.res<FogSettings>().underwater) << "no probe hit: the notice's value stays";
    EXPECT_EQ(rig.world.res<FogSettings>().placement_frame, 41u);
    // State 18 is not an under-water state, but the state is read only when a new notice arrives,
    // so the flag holds until number 42.
    rig.play().game.tick.hero.state_kind = 18;
    rig.frame();
    EXPECT_TRUE(rig.world.res<FogSettings>().underwater) << "the same notice is seen once";
    rig.play().game.game.placement_notice = {42, 1};
    rig.frame();
    EXPECT_FALSE(rig.world.res<FogSettings>().underwater);

    // A fog request is taken once per frame number, and reported back.
    const FogRecord asked{100, 200, 250, 10, {1, 1, 1}};
    rig.play().game.game.fog_request = {1, 7, asked};
    rig.frame();
    EXPECT_EQ(rig.world.res<FogSettings>().current_fog, asked);
    EXPECT_EQ(rig.play().game.game.reported_fog.fog, asked);
    EXPECT_EQ(rig.play().game.game.reported_fog.flag, 1);
    // Overwrites the fog by hand so that a second use of request 7 would show. The request itself
    // is still in place with its flag set.
    rig.world.res_mut<FogSettings>().current_fog = test_support::kFixtureLevelFog;
    rig.frame();
    EXPECT_EQ(rig.world.res<FogSettings>().current_fog, test_support::kFixtureLevelFog) << "seen already";
    EXPECT_EQ(rig.play().game.game.reported_fog.fog, test_support::kFixtureLevelFog);
    // The same request under another frame number counts as new and is applied again.
    rig.play().game.game.fog_request.frame = 8;
    rig.frame();
    EXPECT_EQ(rig.world.res<FogSettings>().current_fog, asked);
}

// The window's height of 2.4 gives a limit of 2.44, which puts the camera at 2.3 under water. With
// the window inactive the floor decides again, and 2.3 is above its limit.
TEST(FogPlay, TheProbeWithTheGamesWaterWindow) {
    FogRig rig(true, false);
    rig.add_play();
    game::FogWindow& window = rig.play().game.game.water_state.fog_window;
    window = {4.0f, 2.0f, 2.4f, 3.0f, 1};
    rig.frame({{4, 2, 2.3f}});
    EXPECT_TRUE(rig.world.res<FogSettings>().underwater) << "the window's height is the surface";
    window.active = 0;
    rig.frame();
    EXPECT_FALSE(rig.world.res<FogSettings>().underwater);
}

// ---- The plug-in ------------------------------------------------------------------

TEST(FogPlugin, RunsInFogSetAndRegistersTheTintPass) {
    ScopedEnv env({{"QZ_CAM_PATH", std::nullopt}, {"QZ_UNDERWATER", "1"}});
    platform::App app;
    app.add_plugin<FogStatePlugin>();
    app.insert_resource(game_fog(test_support::kFixtureLevelFog));
    app.insert_resource(fog_settings_new({}, test_support::kFixtureLevelFog));
    const Entity cam = app.world().spawn();
    app.world().insert(cam, WorldCamera{});
    app.world().insert(cam, platform::Transform{});
    // One capture spans both updates. The first turns the water look on and prints, and the second
    // adds no line but brings the far depth into GameFog.
    testing::internal::CaptureStdout();
    app.update();
    app.update();
    std::fflush(stdout);
    // A game y is the negated render z, so a camera at the render origin prints -0.00 for y.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "underwater: on at [0.00, -0.00, 0.00]\n");
    ASSERT_NE(app.world().get<UnderwaterTint>(cam), nullptr);
    EXPECT_EQ(*app.world().get<UnderwaterTint>(cam), (UnderwaterTint{{24, 48, 144, 64}}));
    // The tint's full-screen pass, after the user-interface layer, with the camera's record.
    const auto& kinds = app.world().res<platform::FullscreenPasses>().kinds;
    ASSERT_EQ(kinds.size(), 1u);
    EXPECT_EQ(kinds[0].label, "gs_post<quelm::fog_state::UnderwaterTint>");
    EXPECT_EQ(kinds[0].shader, "underwater_tint");
    EXPECT_EQ(kinds[0].place, platform::PassPlace::AfterUi);
    const std::optional<std::vector<uint8_t>> record = kinds[0].record(app.world(), cam);
    ASSERT_TRUE(record.has_value());
    // The record is four 32-bit words, low byte first, one for each channel of the tint: 24, 48,
    // 144 and 64.
    EXPECT_EQ(*record, (std::vector<uint8_t>{24, 0, 0, 0, 48, 0, 0, 0, 144, 0, 0, 0, 64, 0, 0, 0}));
    EXPECT_EQ(app.world().res<GameFog>().far_depth, kUnderwaterFarDepth);
    EXPECT_FALSE(app.world().has_resource<CameraPath>());
}

// ---- The hero light -------------------------------------------------------------------

TEST(HeroLight, ZonesAndGlowCirclesColourTheHeroMoby) {
    // The cases share one rig and run in order, because the last one depends on the tint that zone
    // 1 left behind.
    FogRig rig;
    rig.add_play();
    gameplay::Play& play = rig.play();
    play.game.tick.mobys.records.resize(3);
    // Slot 2 is the last of the three records, so slot 3 further down is the first one past the
    // end.
    play.hero_moby = 2;
    play.game.tick.mobys[2].colour = {0x10, 0x20, 0x30, 0x40};
    struct Case {
        const char* what;
        std::array<float, 3> at;
        bool zones;
        std::array<uint8_t, 4> colour;
        uint32_t zone_word;
    };
    // The glow at (3, 2.5): d2 = 1.25 of 16, m = 19, o = 236: adds 0x76, 0x3B, 0x1D.
    const Case cases[] = {
        {"nowhere: the remembered colour", {60, 90, 2}, true, {0x10, 0x20, 0x30, 0x40}, 0},
        {"in the glow circle", {3, 2.5f, 2}, true, {0x10 + 0x76, 0x20 + 0x3B, 0x30 + 0x1D, 0x40}, 0},
        {"zone 0 does not tint", {4, 40, 2}, true, {0x10, 0x20, 0x30, 0x40}, 0},
        {"zone 1 tints at t 0.5 (k 127)", {4, 70, 2}, true, {0x4F, 0x4F, 0x4F, 0x4F}, 7 | 9 << 8 | 127 << 16},
        {"the tint is remembered", {60, 90, 2}, true, {0x4F, 0x4F, 0x4F, 0x4F}, 7 | 9 << 8 | 127 << 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play.game.tick.hero.position = {fogf(c.at[0]), fogf(c.at[1]), fogf(c.at[2]), {}};
        // Glow is added to the remembered colour for this call only: the zone 0 case, which
        // follows the glow case, is back at the plain colour. A zone tint does replace the
        // remembered colour, and its zone word stays as well.
        hero_light_system(rig.world);
        EXPECT_EQ(play.game.tick.mobys[2].colour, c.colour);
        EXPECT_EQ(play.game.tick.mobys[2].zone_light, c.zone_word);
    }
    EXPECT_EQ(play.game.tick.hero.light_colour_kept, 1);
    // Without zones only the glow circles count.
    rig.settings().zones_enabled = false;
    // The kept colour is packed with the first channel in the low byte, so 0x40302010 unpacks to
    // 0x10, 0x20, 0x30, 0x40. Setting it undoes zone 1's tint before the next call.
    play.game.tick.hero.light_colour = 0x40302010;
    play.game.tick.hero.position = {fogf(4), fogf(70), fogf(2), {}};
    hero_light_system(rig.world);
    EXPECT_EQ(play.game.tick.mobys[2].colour, (std::array<uint8_t, 4>{0x10, 0x20, 0x30, 0x40}));
    // A hero slot past the table does nothing.
    play.hero_moby = 3;
    // There is nothing to compare here; the call has to return without touching a record that does
    // not exist.
    hero_light_system(rig.world);
}

// ---- The camera path ------------------------------------------------------------------

TEST(CameraPathSwitch, ReadsTwoPlacementsAndTheFrames) {
    struct Case {
        std::optional<std::string> path, frames;
        bool present;
        uint64_t want_frames;
        std::string error;
    };
    const std::string bad5 = "QZ_CAM_PATH must be two QZ_CAM values separated by ';', got \"1,2,3,4,5;1,2,3,4,5,6\"";
    const Case cases[] = {
        {std::nullopt, "5", false, 0, ""},
        {"0,0,5,1,0,5;10,0,5,11,0,5", std::nullopt, true, 120, ""},
        {" 0 , 0,5,1,0,5 ; 10,0,5,11,0,5;junk", "60", true, 60, ""},
        {"0,0,5,1,0,5;10,0,5,11,0,5", "0", true, 1, ""},
        {"0,0,5,1,0,5;10,0,5,11,0,5", "-3", true, 120, ""},
        {"0,0,5,1,0,5;10,0,5,11,0,5", "", true, 120, ""},
        {"0,0,5,1,0,5;10,0,5,11,0,5", " +7 ", true, 7, ""},
        {"1,2,3,4,5;1,2,3,4,5,6", std::nullopt, false, 0, bad5},
        {"1,2,3,4,5,x;1,2,3,4,5,6", std::nullopt, false, 0,
         "QZ_CAM_PATH must be two QZ_CAM values separated by ';', got \"1,2,3,4,5,x;1,2,3,4,5,6\""},
        {"1,2,3,4,5,6", std::nullopt, false, 0,
         "QZ_CAM_PATH must be two QZ_CAM values separated by ';', got \"1,2,3,4,5,6\""},
    };
    for (const Case& c : cases) {
        const CameraPathRead r = read_camera_path(c.path, c.frames);
        EXPECT_EQ(r.path.has_value(), c.present) << c.path.value_or("(unset)");
        if (r.path) {
            EXPECT_EQ(r.path->frames, c.want_frames) << c.path.value_or("");
        }
        // An unset or well-formed path must give no error, and a malformed one must quote the
        // whole text as it was given.
        EXPECT_EQ(r.error.value_or(""), c.error);
    }
}

TEST(CameraPathSwitch, TheCameraMovesAlongTheLineAndStaysAtItsEnd) {
    // Each placement is an eye point followed by the point looked at. Over 60 frames x runs from 0
    // to 10, so frame 30 gives 5, and frame 500 is held at the end.
    const CameraPath path{{0, 0, 5, 1, 0, 5}, {10, 0, 5, 11, 0, 5}, 60};
    for (const auto& [frame, x] : std::vector<std::pair<uint64_t, float>>{{0, 0}, {30, 5}, {60, 10}, {500, 10}}) {
        const platform::Transform t = camera_path_transform(path, frame);
        EXPECT_FLOAT_EQ(t.translation.x, x) << frame;
        EXPECT_FLOAT_EQ(t.translation.y, 5.0f);
        EXPECT_NEAR(t.translation.z, 0.0f, 1e-6f);
        const platform::Vec3 f = t.forward();
        EXPECT_NEAR(f.x, 1.0f, 1e-5f) << "looking along game +x";
        EXPECT_NEAR(f.y, 0.0f, 1e-5f);
        EXPECT_NEAR(t.up().y, 1.0f, 1e-5f) << "render +y stays up";
    }
    // Looking along game +y (render -z): no roll.
    const platform::Transform north = camera_path_transform(CameraPath{{0, 0, 5, 0, 1, 5}, {0, 0, 5, 0, 1, 5}, 1}, 1);
    EXPECT_NEAR(north.forward().z, -1.0f, 1e-5f);
    EXPECT_NEAR(north.up().y, 1.0f, 1e-5f);
    EXPECT_NEAR(north.right().x, 1.0f, 1e-5f);
    // Eye and target are the same point, so there is no direction to normalise and the fallback
    // view is used.
    const platform::Transform still = camera_path_transform(CameraPath{{1, 2, 3, 1, 2, 3}, {1, 2, 3, 1, 2, 3}, 1}, 0);
    EXPECT_NEAR(still.forward().z, -1.0f, 1e-6f) << "no direction looks along -Z";
    // A game point (x, y, z) sits at render (x, z, -y): game +y is render -z.
    EXPECT_EQ(still.translation, (platform::Vec3{1.0f, 3.0f, -2.0f}));
    // One frame of four is a quarter of the way from (0, 4, 2) to (8, -4, 6), which is game (2, 2,
    // 3) and so render (2, 3, -2).
    const platform::Transform mid = camera_path_transform(CameraPath{{0, 4, 2, 0, 5, 2}, {8, -4, 6, 8, -3, 6}, 4}, 1);
    EXPECT_EQ(mid.translation, (platform::Vec3{2.0f, 3.0f, -2.0f}));
    // The system moves every world camera.
    World w;
    w.insert_resource(path);
    // Frame 30 of the path's 60 puts both cameras at x = 5.
    w.insert_resource(FrameNumber{30});
    const Entity a = w.spawn(), b = w.spawn();
    for (Entity e : {a, b}) {
        w.insert(e, WorldCamera{});
        w.insert(e, platform::Transform{});
    }
    camera_path_system(w);
    for (Entity e : {a, b}) EXPECT_FLOAT_EQ(w.get<platform::Transform>(e)->translation.x, 5.0f);
}

}  // namespace
}  // namespace qz::engine
