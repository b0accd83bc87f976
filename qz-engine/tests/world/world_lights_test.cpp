// World lights: the spheres of the three object lists (a class-less
// instance never lit), the table of a bank, the frames of a test bank over
// a small level (words and table into the tie, tfrag and shrub receivers,
// only when something changed; four slots at most per object; a light off
// takes its slot out, 0x3210 becoming 0xf320; the dark bank returns every
// word to 0xffff), the tfrag writer, and the trace line of every frame.
#include "qz-engine/src/world/world_lights.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "platform/src/schedule.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/world/tfrag_lod.hpp"
#include "qz-engine/src/world/tie_lod.hpp"
#include "qz-engine/tests/support/linked_game_play.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using namespace qz::platform;
using test_support::ScopedEnv;

// Builds a lit slot from plain floats. The colour is stored as raw float bits in the order c, c,
// 0, 1, which the trace test later prints as [0.5, 0.5, 0, 1].
game::LightSlot light(float x, float y, float z, float r, float c = 0.5f) {
    game::LightSlot s;
    s.state = 1;
    s.colour = {std::bit_cast<uint32_t>(c), std::bit_cast<uint32_t>(c), 0u, std::bit_cast<uint32_t>(1.0f)};
    s.sphere = {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y), formats::Ps2Float::from_host(z),
                formats::Ps2Float::from_host(r)};
    return s;
}

// Two shrub instances at (10, 0, 0) and (100, 0, 0) with a class of
// radius 1, one without class at (10, 0, 0).
LevelData small_level() {
    LevelData level;
    formats::ShrubClass c;
    formats::store_le32(&c.header.bytes[12], std::bit_cast<uint32_t>(1.0f));
    formats::store_le32(&c.header.bytes[32], std::bit_cast<uint32_t>(1.0f));
    level.shrubs.classes = {c};
    for (float x : {10.0f, 100.0f, 10.0f}) {
        formats::ShrubInstance i;
        // Identity apart from element 12, which holds the x position. The sphere test reads it
        // back as x = 100 for the second instance.
        i.matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
        level.shrubs.instances.push_back(i);
    }
    // This list runs parallel to the instances. The third one shares its position with the first,
    // so a light that reaches instance 0 is just as near to it, and the missing class alone keeps
    // it dark.
    level.shrubs.instance_class = {0, 0, std::nullopt};
    return level;
}

TEST(WorldLights, SpheresOfTheObjectLists) {
    LevelData level = small_level();
    formats::Tfrag t;
    // The header's first four words become 1024, 2048, 3072 and 4096. The radius comes from the
    // fourth, and 4096 must come out undivided.
    for (size_t k = 0; k < 4; ++k)
        formats::store_le32(&t.header.bytes[4 * k], std::bit_cast<uint32_t>(float(1024 * (k + 1))));
    level.tfrags = {t};
    const auto s = world_light_spheres(level);
    EXPECT_TRUE(s[0].empty());
    ASSERT_EQ(s[1].size(), 1u);
    EXPECT_EQ(s[1][0].radius, 4096.0f) << "tfrags keep their stored units";
    ASSERT_EQ(s[2].size(), 3u);
    EXPECT_EQ(s[2][1].x, 100.0f);
    EXPECT_EQ(s[2][0].radius, 1.0f) << "the class radius times its scale";
    // The entry keeps its place so that sphere indices still match instance indices; the huge
    // negative radius stands for no sphere.
    EXPECT_EQ(s[2][2].radius, -1.0e30f);
}

TEST(WorldLights, TableOfABank) {
    game::LightSlots bank;
    bank.slots[0] = light(1, 2, 3, 9, 0.25f);
    bank.slots[3] = light(4, 5, 6, 7);
    bank.slots[3].state = 0x100;  // the first byte is 0: off
    const auto t = world_light_table(bank);
    auto f = [&](size_t at) { return std::bit_cast<float>(formats::load_le32(&t[at])); };
    // The bank's position (1, 2, 3) is expected as (1, 3, -2): y and z change places and the old y
    // is negated. The radius follows at byte 12 and the colour at bytes 16 to 31.
    EXPECT_EQ(f(0), 1.0f);
    EXPECT_EQ(f(4), 3.0f);
    EXPECT_EQ(f(8), -2.0f);
    EXPECT_EQ(f(12), 9.0f);
    EXPECT_EQ(f(16), 0.25f);
    EXPECT_EQ(f(28), 1.0f);
    // A slot takes 32 bytes, so slot 3 fills bytes 96 to 127. They must be zero although its
    // sphere and colour are set.
    for (size_t k = 96; k < 128; ++k) EXPECT_EQ(t[k], 0) << k;
}

// A world with the shrub receiver alone, three slots wide. StorageBuffers has to be inserted
// before the sway is set up, because the sway's buffer handle comes from it.
struct LightsWorld {
    World w;
    WorldLightsState state;
    explicit LightsWorld(const LevelData& level) : state(world_lights_state_new(level)) {
        w.insert_resource(StorageBuffers{});
        ShrubSway sway;
        sway.slots = 3;
        sway.bytes = shrub_state_bytes(3);
        sway.buffer = w.res_mut<StorageBuffers>().add(StorageBuffer{sway.bytes, "state"});
        w.insert_resource(std::move(sway));
    }
    // With three slots the light words lie in bytes 24 to 47, one every 8 bytes, and the light
    // table starts at byte 48.
    uint32_t shrub_word(size_t i) { return formats::load_le32(&w.res<ShrubSway>().bytes[24 + 8 * i]); }
    std::vector<uint8_t> buffer() {
        const ShrubSway& s = w.res<ShrubSway>();
        return w.res<StorageBuffers>().get(s.buffer)->bytes;
    }
};

TEST(WorldLights, FramesOfATestBank) {
    LightsWorld lw(small_level());
    game::LightSlots bank;
    EXPECT_FALSE(world_lights_frame(lw.state, bank, lw.w)) << "a dark bank changes nothing";
    bank.slots[2] = light(12, 0, 0, 0.5f);
    EXPECT_TRUE(world_lights_frame(lw.state, bank, lw.w));
    // Each hex digit names one slot, lowest digit first, and f marks a free place. The light is 2
    // units away while the radii add up to 1.5, so the assignment reaches a little past touching
    // spheres.
    EXPECT_EQ(lw.shrub_word(0), 0xfff2u);
    EXPECT_EQ(lw.shrub_word(1), 0xffffu);
    EXPECT_EQ(lw.shrub_word(2), 0xffffu) << "an instance without class is never lit";
    EXPECT_EQ(lw.buffer(), lw.w.res<ShrubSway>().bytes) << "the buffer holds the words and table";
    EXPECT_EQ(std::bit_cast<float>(formats::load_le32(&lw.buffer()[48 + 64])), 12.0f) << "slot 2's x in the table";
    // The same bank again: nothing to write.
    EXPECT_FALSE(world_lights_frame(lw.state, bank, lw.w));
    // Moved 8 units: kept; 8.01: reassigned (now out of reach of instance 0).
    bank.slots[2] = light(20, 0, 0, 0.5f);
    world_lights_frame(lw.state, bank, lw.w);
    EXPECT_EQ(lw.shrub_word(0), 0xfff2u);
    // The move is measured from 12, where the words were last assigned, and not from the previous
    // frame's 20. The last step is a mere 0.01, yet the total of 8.01 forces a new assignment.
    bank.slots[2] = light(20.01f, 0, 0, 0.5f);
    world_lights_frame(lw.state, bank, lw.w);
    EXPECT_EQ(lw.shrub_word(0), 0xffffu);
    // The dark bank again: every word back to 0xffff, the table to zeros.
    world_lights_frame(lw.state, game::LightSlots{}, lw.w);
    const std::vector<uint8_t> b = lw.buffer();
    EXPECT_TRUE(std::all_of(b.begin() + 48, b.end(), [](uint8_t v) { return v == 0; }));
}

TEST(WorldLights, FourSlotsAtMostAndALightOffTakesItsSlotOut) {
    LightsWorld lw(small_level());
    game::LightSlots bank;
    for (size_t k = 0; k < 5; ++k) bank.slots[k] = light(10, float(k), 0, 3);
    world_lights_frame(lw.state, bank, lw.w);
    EXPECT_EQ(lw.shrub_word(0), 0x3210u) << "the fifth light is not listed";
    // Slots 0, 2 and 3 close up and the top digit becomes f. Slot 4 is still on but does not move
    // into the freed place in this frame.
    bank.slots[1].state = 0;
    world_lights_frame(lw.state, bank, lw.w);
    EXPECT_EQ(lw.shrub_word(0), 0xf320u);
    EXPECT_EQ(lw.state.assignment.light_sets[2][0], 0xf320u);
}

TEST(WorldLights, TfragWriterTouchesTheBufferOnlyWhenItDiffers) {
    World w;
    w.insert_resource(StorageBuffers{});
    TfragLodState s;
    s.bounds.resize(2);
    s.light_part.assign(4 * 2 + 256, 0);
    // Eight bytes of mode words for two tfrags come before the light part. The 0xaa fill makes any
    // byte that the writer leaves alone visible.
    std::vector<uint8_t> lod(8 + s.light_part.size(), 0xaa);
    s.lod_buffer = w.res_mut<StorageBuffers>().add(StorageBuffer{lod, "lod"});
    std::array<uint8_t, 256> table{};
    table[5] = 9;
    // One word more than there are tfrags: if it were written, 0x7777 would land at byte 16, where
    // the table begins.
    const std::vector<uint16_t> words = {0x0001, 0xff21, 0x7777};
    write_tfrag_light_words(s, words, table, w.res_mut<StorageBuffers>());
    const std::vector<uint8_t>& b = w.res<StorageBuffers>().get(s.lod_buffer)->bytes;
    EXPECT_EQ(b[0], 0xaa) << "the mode words are not touched";
    EXPECT_EQ(formats::load_le32(&b[8]), 0x0001u);
    EXPECT_EQ(formats::load_le32(&b[12]), 0xff21u);
    EXPECT_EQ(b[16 + 5], 9) << "the table after two words; the third word had no tfrag";
}

TEST(WorldLights, TraceLineEveryFrame) {
    game::LightSlots bank;
    // About 9.7 units from the nearest shrub with a class, too far for radii 4 and 1, so the line
    // counts no shrubs. The position is printed in the bank's own axis order, not the table's.
    bank.slots[6] = light(1, 2, 3, 4, 0.5f);
    LightsWorld lw(small_level());
    world_lights_frame(lw.state, bank, lw.w);
    EXPECT_EQ(world_lights_trace_line(lw.state, bank, 7, 1.234),
              "world lights: tick 7: frame 1.23 ms; listed tfrags 0 ties 0 shrubs 0; bank [(6, [1, 2, 3], r 4, [0.5, "
              "0.5, 0, 1])]\n");

    for (const char* value : {"1", "0"}) {
        ScopedEnv env({{"QZ_WORLD_LIGHTS_TRACE", std::string(value)}});
        App app;
        app.world().insert_resource(LevelData{});
        app.add_system(schedule::PostUpdate, update_world_lights());
        ::testing::internal::CaptureStdout();
        app.update();
        app.update();
        const std::string out = ::testing::internal::GetCapturedStdout();
        size_t lines = 0;
        // No play state is linked, so the tick stays 0 and both updates print the same prefix.
        // Searching on from at + 1 counts each of them once.
        for (size_t at = out.find("world lights: tick 0: frame "); at != std::string::npos;
             at = out.find("world lights: tick 0: frame ", at + 1))
            ++lines;
        EXPECT_EQ(lines, std::string(value) == "1" ? 2u : 0u) << out;
    }
}

TEST(WorldLights, ThePlayStatesBankUnlessSwitchedOff) {
    struct Case {
        std::optional<std::string> lights;
        bool play;
        std::string want;  // the start of the trace line
    };
    // The tick shows whether the play state was found and the bank shows whether its lights were
    // used. With the value " 0 ", spaces included, the tick is still 42 but the bank is empty.
    const Case cases[] = {
        {std::nullopt, true, "world lights: tick 42: frame "},
        {" 0 ", true, "world lights: tick 42: frame "},
        {std::nullopt, false, "world lights: tick 0: frame "},
    };
    for (const Case& c : cases) {
        ScopedEnv env({{"QZ_WORLD_LIGHTS_TRACE", std::string("1")}, {"QZ_WORLD_LIGHTS", c.lights}});
        App app;
        app.world().insert_resource(small_level());
        if (c.play) {
            game::Play& play = test_support::link_game_play(app.world());
            play.tick.frame = 42;
            play.game.light_slots.slots[2] = light(12, 0, 0, 0.5f);
        }
        app.add_system(schedule::PostUpdate, update_world_lights());
        ::testing::internal::CaptureStdout();
        app.update();
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind(c.want, 0), 0u) << out;
        const bool lit = c.play && !c.lights;
        EXPECT_EQ(out.find("shrubs 1; bank [(2, [12, 0, 0]") != std::string::npos, lit) << out;
        EXPECT_EQ(out.find("shrubs 0; bank []") != std::string::npos, !lit) << out;
    }
}

}  // namespace
}  // namespace qz::engine
