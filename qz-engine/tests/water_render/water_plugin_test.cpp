// The water plug-in: the switch that keeps it out, the fixed-step clock it
// leaves to the frame-exact set-up or to whoever made one first, the
// fire-field state of a level start and what a level unload removes.
#include "qz-engine/src/water_render/water_buffers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/src/switches.hpp"
#include "platform/src/time.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/water_render/fire_field.hpp"
#include "qz-engine/src/water_render/water_state.hpp"

namespace qz::engine {
namespace {

struct WaterPluginSwitches : ::testing::Test {
    void TearDown() override {
        set_switch("QZ_WATER", std::nullopt);
        set_switch("QZ_DETERMINISTIC", std::nullopt);
    }
};

TEST_F(WaterPluginSwitches, TheWaterSwitchTrimmedKeepsThePluginOut) {
    const struct {
        std::optional<std::string> value;
        bool on;
    } cases[] = {{std::nullopt, true}, {"0", false}, {" 0 ", false}, {"\t0", false},
                 {"00", true},         {"off", true}, {"1", true},    {"", true}};
    for (const auto& c : cases) {
        set_switch("QZ_WATER", c.value);
        EXPECT_EQ(water_enabled(), c.on) << c.value.value_or("(unset)");
        platform::App app;
        app.add_plugin<WaterPlugin>();
        EXPECT_EQ(app.has_plugin("MaterialPlugin<WaterMaterial>"), c.on) << c.value.value_or("(unset)");
    }
}

// Outside frame-exact mode the plug-in makes the 60 Hz clock when there is
// none and leaves an earlier one as it is; in frame-exact mode it makes
// none (the frame-exact set-up owns the clock).
TEST_F(WaterPluginSwitches, TheClockOnlyWhenNoneAndNotFrameExact) {
    {
        platform::App app;
        app.world().remove_resource<platform::FixedTime>();
        app.add_plugin<WaterPlugin>();
        ASSERT_TRUE(app.world().has_resource<platform::FixedTime>());
        EXPECT_EQ(app.world().res<platform::FixedTime>().step.count(), platform::FixedTime{}.step.count());
    }
    {
        platform::App app;
        platform::FixedTime earlier;
        earlier.step = platform::FixedTime{}.step / 2;
        app.insert_resource(earlier);
        app.add_plugin<WaterPlugin>();
        EXPECT_EQ(app.world().res<platform::FixedTime>().step.count(), earlier.step.count());
    }
    {
        set_switch("QZ_DETERMINISTIC", "1");
        platform::App app;
        app.world().remove_resource<platform::FixedTime>();
        app.add_plugin<WaterPlugin>();
        EXPECT_FALSE(app.world().has_resource<platform::FixedTime>());
    }
}

LevelData wpt_fire_level(bool fire, bool bank, size_t fx_records) {
    LevelData level;
    if (fire) {
        FireFieldTable t;
        t.corner_alpha = {1, 2, 3, 4};
        t.quads[5] = {11, 10, 9, 8};
        level.water.fire_field = t;
    }
    if (bank) {
        level.particles.banks.emplace();
        level.particles.banks->fx_records.resize(fx_records);
    }
    level.fog.near = 10.0f;
    level.fog.far = 90.0f;
    return level;
}

TEST(SetupFireField, OnlyForALevelWithAFireField) {
    struct Row {
        const char* what;
        bool fire, bank, frame_fog;
        size_t fx_records, slots;
    };
    for (const Row& r : {Row{"no fire field", false, true, false, 3, 0}, Row{"the level's fog", true, true, false, 3, 3},
                         Row{"the frame's fog", true, true, true, 5, 5}, Row{"no bank", true, false, false, 0, 0}}) {
        platform::World world;
        const LevelData level = wpt_fire_level(r.fire, r.bank, r.fx_records);
        world.insert_resource(level);
        GameFog frame;
        frame.uniform.colour = {0.25f, 0.5f, 0.75f, 1.0f};
        if (r.frame_fog) world.insert_resource(frame);
        setup_fire_field(world);
        const FireFieldDraw* d = world.resource<FireFieldDraw>();
        ASSERT_EQ(d != nullptr, r.fire) << r.what;
        if (!d) continue;
        EXPECT_EQ(d->table, *level.water.fire_field) << r.what;
        const FogUniform want = r.frame_fog ? frame.uniform : fog_uniform_from_level(level.fog);
        EXPECT_EQ(d->fog.colour, want.colour) << r.what;
        EXPECT_EQ(d->fog.ramp, want.ramp) << r.what;
        EXPECT_EQ(d->images.size(), r.slots) << r.what;
        for (const auto& slot : d->images) EXPECT_FALSE(slot.has_value()) << r.what;
        EXPECT_TRUE(d->slots.empty()) << r.what;
        EXPECT_FALSE(d->last_tick.has_value()) << r.what;
    }
}

// The water step runs with the fixed step (once per tick, with the game
// tick's clock), the buffers once per frame in PostUpdate, after the frame's
// steps and Update.
TEST(WaterPluginSchedule, StepInTheFixedStepBuffersInPostUpdate) {
    platform::App app;
    app.add_plugin<WaterPlugin>();
    platform::Schedules& s = app.world().schedules();
    const struct {
        platform::ScheduleLabel schedule;
        platform::SystemLabel system;
        bool there;
    } rows[] = {{platform::schedule::FixedUpdate, kStepWaterSimulationSystem, true},
                {platform::schedule::Update, kStepWaterSimulationSystem, false},
                {platform::schedule::PostUpdate, kUpdateWaterBuffersSystem, true},
                {platform::schedule::Update, kUpdateWaterBuffersSystem, false}};
    for (const auto& r : rows) {
        const platform::Schedule* schedule = s.find(r.schedule);
        EXPECT_EQ(schedule != nullptr && schedule->contains(r.system), r.there)
            << r.schedule.name() << " " << r.system.name();
    }
    // The patches it shows or hides are drawn so in the same frame.
    const std::vector<std::string> post = s.find(platform::schedule::PostUpdate)->order();
    const auto at = [&](std::string_view name) { return std::find(post.begin(), post.end(), name) - post.begin(); };
    ASSERT_LT(at("visibility_propagate_system"), static_cast<std::ptrdiff_t>(post.size()));
    EXPECT_LT(at(kUpdateWaterBuffersSystem.name()), at("visibility_propagate_system"));
}

// A level unload takes the water state and the fire field's drawing away,
// so that the next level starts without them.
TEST(WaterPluginUnload, RemovesTheWaterStateAndTheFireField) {
    platform::App app;
    app.add_schedule(level_schedule::LevelUnload);
    app.add_plugin<WaterPlugin>();
    platform::World& w = app.world();
    w.insert_resource(WaterState{});
    w.insert_resource(FireFieldDraw{});
    w.run_schedule(level_schedule::LevelUnload);
    w.apply_commands();
    EXPECT_FALSE(w.has_resource<WaterState>());
    EXPECT_FALSE(w.has_resource<FireFieldDraw>());
}

}  // namespace
}  // namespace qz::engine
