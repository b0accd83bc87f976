// The level's moby render state on the small synthetic level: slots with and
// without geometry (also a class index outside the class list or, with CPU
// colours, a colour-set index outside the sets: counted, not a stop), the
// buffers, the LOD states and links, the tfrag box,
// QZ_MOBY_LOD=0, and the report lines; a class's extra classes: their
// metal sets, their palette share, and no change without any.
#include "qz-engine/src/moby_render/moby_render_state.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "platform/src/ui.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_render/moby_lod_inputs.hpp"
#include "qz-engine/tests/support/moby_level_files.hpp"
#include "qz-engine/tests/support/moby_packets.hpp"
#include "qz-engine/tests/support/process.hpp"

namespace qz::engine {
namespace {

using test_support::ScopedEnv;

// Instances: class 7, class 9, class 55 (not in the level), class 7 again.
MobyLevelData render_level_data() {
    std::vector<test_support::PlacedMoby> placed(4);
    placed[1].class_id = 9;
    placed[2].class_id = 55;
    placed[3].position = {900, 900, 900};
    test_support::MobyLevelFiles f = test_support::moby_level_files(placed);
    auto r = build_moby_level_data(f.input());
    EXPECT_TRUE(r.ok()) << r.error().message();
    return std::move(r).value();
}

uint32_t u32_at(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(MobyRenderState, SlotsBuffersAndReport) {
    struct Case {
        const char* what;
        std::optional<std::string> lod, no_light, cpu;
        int bad;  // slot 1's index made invalid: 0 none, 1 its class, 2 its colour set
        uint64_t placed, without, out;
        const char* lod_text;
        uint32_t mode;  // light mode of slot 0
    };
    const Case cases[] = {
        {"lit", {}, {}, {}, 0, 3, 1, 0, "LOD on (QZ_MOBY_LOD)", 0},
        {"unlit, LOD off", "0", "1", {}, 0, 3, 1, 0, "LOD off (QZ_MOBY_LOD)", 2},
        {"class index outside the list", {}, {}, {}, 1, 2, 2, 1, "LOD on (QZ_MOBY_LOD)", 0},
        {"CPU colours", {}, {}, "1", 0, 3, 1, 0, "LOD off (QZ_MOBY_LOD)", 1},
        {"colour-set index outside the sets", {}, {}, "1", 2, 2, 2, 1, "LOD off (QZ_MOBY_LOD)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env{{"QZ_MOBY_LOD", c.lod}, {"QZ_NO_LIGHT", c.no_light}, {"QZ_MOBY_CPU_LIGHT", c.cpu}};
        MobyLevelData data = render_level_data();
        const bool out_of_table = c.bad != 0;
        if (c.bad == 1) data.light_records[1].class_index = 99;
        if (c.bad == 2) data.light_records[1].colour_set = 99;
        // One tfrag sphere at (10, 20, 30) game units, radius 1.
        const std::vector<std::array<float, 4>> spheres = {{10240, 20480, 30720, 1024}};
        const std::vector<uint16_t> words = {1, 2, 3, 4};
        platform::Meshes meshes;
        platform::StorageBuffers buffers;
        MobyBuildStats stats;
        testing::internal::CaptureStdout();
        const MobyRenderBuild b = build_moby_render_state(stats, {data, spheres, words}, meshes, buffers);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(printed.find("mobys: QZ_MOBY_CPU_LIGHT=1 draws the bind pose (the CPU colours are for the identity "
                               "palette)\n") != std::string::npos,
                  c.cpu.has_value())
            << printed;
        const MobyOcclusion& s = b.occlusion;
        EXPECT_EQ(stats.placed, c.placed);
        EXPECT_EQ(stats.without_geometry, c.without);
        EXPECT_EQ(stats.out_of_table, c.out);
        EXPECT_EQ(stats.outside_tfrag_bounds, 1u);  // slot 3 at (900, 900, 900)
        ASSERT_EQ(s.instance_bytes.size(), 4 * kMobyInstanceBytes);
        ASSERT_EQ(s.slots.size(), 4u);
        EXPECT_EQ(u32_at(s.instance_bytes, 196), c.mode);
        ASSERT_EQ(s.anim_headers.size(), 4 * kMobyAnimHeaderBytes);
        const std::vector<uint8_t> zero(kMobyInstanceBytes, 0);
        for (size_t i : {size_t{1}, size_t{2}}) {
            const bool empty = i == 2 || out_of_table;
            EXPECT_EQ(s.slots[i].occupied, !empty) << i;
            EXPECT_EQ(std::equal(zero.begin(), zero.end(), s.instance_bytes.begin() + i * kMobyInstanceBytes), empty)
                << i;
            EXPECT_EQ(s.anim_links[i].has_value(), !empty) << i;
            // A slot left empty counts no joints in its animation header.
            const uint32_t joints = empty ? 0 : data.classes[data.light_records[i].class_index].cls.joint_count();
            EXPECT_EQ(u32_at(s.anim_headers, i * kMobyAnimHeaderBytes + 4), joints) << i;
            EXPECT_EQ(u32_at(s.anim_headers, i * kMobyAnimHeaderBytes + 16) & 0xffff, 0x8002u) << i;
        }
        // A placed slot starts on the high list, an empty one on none; both
        // plain, no metal shown, the first twin.
        ASSERT_EQ(s.lod_states.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            const bool empty = i == 2 || (i == 1 && out_of_table);
            const MobyLodState want{static_cast<uint8_t>(empty ? 2 : 0), MobyBlend::Plain, 0, 1};
            EXPECT_TRUE(s.lod_states[i] == want) << i << ": level " << int{s.lod_states[i].level} << ", metal "
                                                 << int{s.lod_states[i].metal_shown} << ", twin "
                                                 << int{s.lod_states[i].twin};
        }
        EXPECT_EQ(s.anim_links[3], std::optional<uint64_t>(out_of_table ? 1 : 2))
            << "the k-th placed instance has animation instance k";
        // Palette bases run on by each placed slot's palette size (both classes name joint 1: 2 matrices each).
        EXPECT_EQ(u32_at(s.instance_bytes, 192), 0u);
        EXPECT_EQ(u32_at(s.instance_bytes, 3 * kMobyInstanceBytes + 192), out_of_table ? 2u : 4u);
        EXPECT_EQ(s.lod_bytes.size(), 4 * kMobyLodRecordBytes);
        EXPECT_EQ(u32_at(s.lod_bytes, 64), 128u);
        EXPECT_EQ(buffers.get(s.lod_buffer)->bytes, s.lod_bytes);
        EXPECT_EQ(buffers.get(s.instance_buffer)->bytes, s.instance_bytes);
        EXPECT_EQ(buffers.get(s.palette_buffer)->bytes.size(), 64u * stats.palette_matrices);
        EXPECT_EQ(buffers.get(s.normal_buffer)->bytes.size(), 2048u);
        // The colour sets back to back, at least 16 bytes.
        std::vector<uint8_t> colours;
        for (const MobyColourSet& set : data.colour_sets)
            for (const auto& packet : set.colours)
                for (uint32_t word : packet)
                    for (size_t k = 0; k < 4; ++k) colours.push_back(static_cast<uint8_t>(word >> (8 * k)));
        if (!c.cpu) {
            EXPECT_TRUE(colours.empty());
        }
        colours.resize(std::max<size_t>(colours.size(), 16), 0);
        EXPECT_EQ(buffers.get(s.colour_buffer)->bytes, colours);
        EXPECT_EQ(s.occlusion_words, words);
        // Every walked slot is drawn as the class it was placed with, with an
        // unused information record; no level data gives material rows.
        EXPECT_EQ(s.default_classes, (std::vector<uint16_t>{7, 9, 55, 7}));
        EXPECT_EQ(s.instance_classes, s.default_classes);
        EXPECT_EQ(s.instance_info, std::vector<MobyInstanceInfo>(4));
        EXPECT_TRUE(s.material_rows.empty());
        EXPECT_EQ(s.lod_on, !c.lod && !c.cpu);
        const std::string report = moby_build_report(data, stats, s);
        EXPECT_NE(report.find(c.lod_text), std::string::npos) << report;
        EXPECT_NE(report.find(fmt::format("4 instances in the gameplay file, {} placed ({} without class geometry)",
                                          c.placed, c.without)),
                  std::string::npos)
            << report;
        EXPECT_EQ(report.find("outside its list: drawn without geometry") != std::string::npos, out_of_table) << report;
    }
    // The metal triangles are the chrome and the glass ones together.
    MobyLevelData data = render_level_data();
    MobyBuildStats stats;
    stats.chrome_triangles = 3;
    stats.glass_triangles = 2;
    const std::string report = moby_build_report(data, stats, MobyOcclusion{});
    EXPECT_NE(report.find("5 metal triangles (3 chrome + 2 glass)"), std::string::npos) << report;
}

// Each placed slot's settings come from its class (its glow word, which
// makes it glow, and a metal distance of 24 with metal packets); a slot of
// no class keeps the neutral ones. The slot's translation is the placed
// position in render axes (x, z, -y).
TEST(MobyRenderState, EachSlotsSettingsAndTranslation) {
    MobyLevelData data = render_level_data();
    const uint64_t class_7 = data.light_records[0].class_index, class_9 = data.light_records[1].class_index;
    const uint32_t glow = 0xFF123456;
    std::memcpy(data.classes[class_7].cls.header.data() + 64, &glow, 4);
    data.classes[class_9].cls.metal_packets = data.classes[class_9].cls.packets0;
    platform::Meshes meshes;
    platform::StorageBuffers buffers;
    MobyBuildStats stats;
    const MobyRenderBuild b = build_moby_render_state(stats, {data, {}, {}}, meshes, buffers);
    const MobyOcclusion& s = b.occlusion;
    struct Want {
        uint32_t glow;
        uint16_t flags;
        uint8_t metal;
    };
    const Want want[] = {{glow, 0x0010, 0}, {0, 0, 24}, {0, 0, 0}, {glow, 0x0010, 0}};
    ASSERT_EQ(s.settings.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.settings[i].glow, want[i].glow);
        EXPECT_EQ(s.settings[i].flags, want[i].flags);
        EXPECT_EQ(s.settings[i].metal_distance, want[i].metal);
    }
    EXPECT_EQ(s.slots[0].world_translation, (std::array<float, 3>{10, 30, -20}));
    EXPECT_EQ(s.slots[3].world_translation, (std::array<float, 3>{900, 900, -900}));
}

// The report counts the placed slots whose class's largest skinned joint
// (1 here) is at or past max(joint count, 1), and says which env maps the
// level has (map A chrome, map B glass).
TEST(MobyRenderState, TheReportsJointOverflowAndEnvMaps) {
    struct Case {
        uint8_t joints;  // class 7's joint count; class 9 has 10
        bool map_a, map_b;
        uint64_t overflow;
        const char* maps;
    };
    const Case cases[] = {
        {0, false, false, 2, "chrome false, glass false"},
        {1, true, false, 2, "chrome true, glass false"},
        {2, false, true, 0, "chrome false, glass true"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.joints});
        MobyLevelData data = render_level_data();
        data.classes[data.light_records[0].class_index].cls.header[8] = c.joints;
        data.classes[data.light_records[1].class_index].cls.header[8] = 10;
        if (c.map_a) data.env_maps[0] = formats::RgbaPicture{{1, 1, 1, 0}, 1, 1};
        if (c.map_b) data.env_maps[1] = formats::RgbaPicture{{1, 1, 1, 0}, 1, 1};
        platform::Meshes meshes;
        platform::StorageBuffers buffers;
        MobyBuildStats stats;
        const MobyRenderBuild b = build_moby_render_state(stats, {data, {}, {}}, meshes, buffers);
        EXPECT_EQ(stats.joint_overflow, c.overflow);
        const std::string report = moby_build_report(data, stats, b.occlusion);
        EXPECT_NE(report.find(fmt::format("{} vertices skinned to a joint past the class joint count; env maps: {};",
                                          c.overflow, c.maps)),
                  std::string::npos)
            << report;
    }
}

// The tfrag box: the spheres' extent grown by 50 units on each side, both
// ends counted as inside; a slot past either end is outside. The slots'
// draw distances are the placed records' signed words.
TEST(MobyRenderState, TheTfragBoxEdgesAndTheDrawDistances) {
    struct Case {
        const char* what;
        std::array<float, 3> at;
        bool outside;
    };
    // One sphere at (10, 20, 30), radius 1: the box runs from (-41, -31, -21) to (61, 71, 81).
    const Case cases[] = {
        {"just inside the high x end", {60.999f, 20, 30}, false}, {"past the high x end", {61.25f, 20, 30}, true},
        {"just inside the low x end", {-40.999f, 20, 30}, false}, {"past the low x end", {-41.25f, 20, 30}, true},
        {"just inside the high z end", {10, 20, 80.999f}, false}, {"past the low y end", {10, -31.25f, 30}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<test_support::PlacedMoby> placed(2);
        placed[0].position = c.at;
        placed[0].draw_distance = 300;
        placed[1].draw_distance = -2;
        test_support::MobyLevelFiles f = test_support::moby_level_files(placed);
        auto data = build_moby_level_data(f.input());
        ASSERT_TRUE(data.ok());
        const std::vector<std::array<float, 4>> spheres = {{10240, 20480, 30720, 1024}};
        platform::Meshes meshes;
        platform::StorageBuffers buffers;
        MobyBuildStats stats;
        const MobyRenderBuild b = build_moby_render_state(stats, {*data, spheres, {}}, meshes, buffers);
        EXPECT_EQ(stats.outside_tfrag_bounds, c.outside ? 1u : 0u);
        ASSERT_EQ(b.occlusion.slots.size(), 2u);
        EXPECT_EQ(b.occlusion.slots[0].lod.draw_distance, 300u);
        EXPECT_EQ(b.occlusion.slots[1].lod.draw_distance, 0xFFFFFFFEu) << "the word's sign carried";
    }
}

// A class of one sequence of at most one frame stands still: speed 0 and
// bit 7 of that sequence's flags as its static byte; any other class plays
// at speed 1 with no static byte.
TEST(MobyRenderState, AStillClassKeepsItsSequencesBit7) {
    struct Case {
        const char* what;
        std::vector<std::optional<MobySequenceSummary>> seqs;
        float speed;
        uint8_t static_flag;
    };
    const Case cases[] = {
        {"one frame, bit 7", {MobySequenceSummary{1, 0x80, {}}}, 0.0f, 0x80},
        {"no frame, bit 7 among others", {MobySequenceSummary{0, 0xC3, {}}}, 0.0f, 0x80},
        {"one frame, without bit 7", {MobySequenceSummary{1, 0x7F, {}}}, 0.0f, 0},
        {"two frames", {MobySequenceSummary{2, 0x80, {}}}, 1.0f, 0},
        {"two sequences", {MobySequenceSummary{1, 0x80, {}}, MobySequenceSummary{1, 0x80, {}}}, 1.0f, 0},
        {"an unreadable sequence", {std::nullopt}, 1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MobyLevelData data = render_level_data();
        const uint64_t class_7 = data.light_records[0].class_index;
        ASSERT_LT(class_7, data.sequences.size());
        data.sequences[class_7] = c.seqs;
        platform::Meshes meshes;
        platform::StorageBuffers buffers;
        MobyBuildStats stats;
        const MobyRenderBuild b = build_moby_render_state(stats, {data, {}, {}}, meshes, buffers);
        ASSERT_EQ(b.anim.size(), 3u);
        for (size_t k : {size_t{0}, size_t{2}}) {  // the two slots of class 7
            EXPECT_EQ(b.anim[k].speed, c.speed) << k;
            EXPECT_EQ(b.anim[k].static_flag, c.static_flag) << k;
        }
        EXPECT_EQ(stats.static_count, c.speed == 0.0f ? 2u : 0u);
    }
}

// Class 9 gets a metal packet (a chrome and a glass triangle) whose
// vertices are skinned to joint 5.
void give_class_9_metal(MobyLevelData& data) {
    formats::MobyPacket p;
    for (int16_t x = 0; x < 3; ++x) {
        formats::MobyVertex v = test_support::moby_vertex_at(x);
        v.joints = {5, 0, 0};
        p.vertices.push_back(v);
    }
    const uint32_t m2 = static_cast<uint32_t>(-2), m3 = static_cast<uint32_t>(-3);
    p.triangles = {{0, 1, 2, m2}, {0, 1, 2, m3}};
    p.metal_header = {3, 0, m3, 0};
    for (formats::LevelMobyClass& c : data.classes)
        if (c.class_id == 9) c.cls.metal_packets = {p};
}

struct ExtraBuild {
    MobyBuildStats stats;
    MobyRenderBuild build;
    std::vector<std::string> names;  // of the spawned entities, in spawn order
};

ExtraBuild build_with(const MobyLevelData& data, std::function<std::vector<uint16_t>(uint32_t)> extras) {
    platform::World world;
    platform::Meshes meshes;
    platform::StorageBuffers buffers;
    platform::Images images;
    MobyMaterials materials;
    MobyMetalMaterials metal;
    MobyRenderSpawn spawn{world.commands(), images, materials, metal, buffers.add({std::vector<uint8_t>(48), "fog"})};
    ExtraBuild out;
    MobyRenderInputs in{data, {}, {}};
    in.extra_classes_of = std::move(extras);
    out.build = build_moby_render_state(out.stats, in, meshes, buffers, &spawn);
    world.commands().apply();
    world.each<const platform::Name>([&](platform::Entity, const platform::Name& n) { out.names.push_back(n.value); });
    return out;
}

// With levels of detail each placed slot spawns four sets: its high set
// (the class's main packets) shown, and hidden its low set (the low
// packets) and the fading twin of each (drawn in two layers); the counts
// and names follow.
TEST(MobyRenderState, TheHighLowAndFadingSetsOfASlot) {
    for (const bool low_packets : {false, true}) {
        SCOPED_TRACE(low_packets ? "class 7 with a low packet" : "no class with low packets");
        MobyLevelData data = render_level_data();
        const uint64_t class_7 = data.light_records[0].class_index;
        ASSERT_FALSE(data.classes[class_7].cls.packets0.empty());
        for (formats::LevelMobyClass& c : data.classes) c.cls.packets1.clear();
        if (low_packets) data.classes[class_7].cls.packets1 = {data.classes[class_7].cls.packets0.front()};
        const ExtraBuild b = build_with(data, {});
        const MobyOcclusion& s = b.build.occlusion;
        ASSERT_EQ(s.slots.size(), 4u);
        uint64_t high = 0, low = 0;
        for (size_t i : {size_t{0}, size_t{1}, size_t{3}}) {
            SCOPED_TRACE(i);
            const auto& sets = s.slots[i].mesh_sets;
            const size_t h = sets.at({0, MobyBlend::Plain}).size(), l = sets.at({1, MobyBlend::Plain}).size();
            EXPECT_EQ(h, 1u) << "the main packets' mesh";
            EXPECT_EQ(l, low_packets && i != 1 ? 1u : 0u) << "the low packets' mesh";
            EXPECT_EQ(sets.at({0, MobyBlend::Fading}).size(), 2 * h);
            EXPECT_EQ(sets.at({1, MobyBlend::Fading}).size(), 2 * l);
            high += h;
            low += l;
            const auto named = [&](const char* set) {
                const std::string start = fmt::format("moby {} class {} {} ", i, s.default_classes[i], set);
                return size_t(std::count_if(b.names.begin(), b.names.end(),
                                            [&](const std::string& n) { return n.starts_with(start); }));
            };
            EXPECT_EQ(named("high Plain"), h);
            EXPECT_EQ(named("high Fading"), 2 * h);
            EXPECT_EQ(named("low Plain"), l);
            EXPECT_EQ(named("low Fading"), 2 * l);
        }
        EXPECT_EQ(b.stats.high, high);
        EXPECT_EQ(b.stats.high_fading, 2 * high);
        EXPECT_EQ(b.stats.low, low);
        EXPECT_EQ(b.stats.low_fading, 2 * low);
        EXPECT_EQ(b.stats.entities, 3 * (high + low));
    }
}

TEST(MobyRenderState, ExtraClassesBringTheirMetalSets) {
    MobyLevelData data = render_level_data();
    give_class_9_metal(data);
    uint64_t class_9 = 0;
    for (size_t c = 0; c < data.classes.size(); ++c)
        if (data.classes[c].class_id == 9) class_9 = c;

    const ExtraBuild none = build_with(data, {});
    // No extra classes at all and an empty list for every class build the same.
    const ExtraBuild empty = build_with(data, [](uint32_t) { return std::vector<uint16_t>{}; });
    EXPECT_EQ(empty.build.occlusion.instance_bytes, none.build.occlusion.instance_bytes);
    EXPECT_EQ(empty.names, none.names);
    EXPECT_EQ(empty.stats.metal_entities, none.stats.metal_entities);
    for (const MobySlot& slot : empty.build.occlusion.slots) EXPECT_TRUE(slot.extra_metal.empty());

    // Class 7 has class 9 (and a class the level lacks) as extras.
    std::vector<uint32_t> asked;
    const ExtraBuild with = build_with(data, [&](uint32_t id) {
        asked.push_back(id);
        return id == 7 ? std::vector<uint16_t>{9, 1234} : std::vector<uint16_t>{};
    });
    EXPECT_EQ(std::set<uint32_t>(asked.begin(), asked.end()), (std::set<uint32_t>{7, 9}))
        << "every placed slot's class, none for the slot whose class is missing";
    const MobyOcclusion& s = with.build.occlusion;
    ASSERT_EQ(s.slots.size(), 4u);
    for (size_t i : {size_t{0}, size_t{3}}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(s.slots[i].metal.empty()) << "class 7 has no metal of its own";
        ASSERT_EQ(s.slots[i].extra_metal.size(), 1u);
        const MobyExtraMetal& x = s.slots[i].extra_metal[0];
        EXPECT_EQ(x.class_index, class_9);
        EXPECT_EQ(x.entities.size(), s.slots[1].metal.size());
        EXPECT_EQ(x.sphere, s.slots[1].sphere);
        EXPECT_EQ(x.lod_distance, s.slots[1].lod.lod_distance);
    }
    EXPECT_FALSE(s.slots[1].metal.empty());
    EXPECT_TRUE(s.slots[1].extra_metal.empty());
    EXPECT_EQ(with.stats.metal_entities, 3 * s.slots[1].metal.size());
    EXPECT_EQ(with.stats.chrome_triangles, 3u);
    EXPECT_EQ(with.stats.glass_triangles, 3u);
    // The extra metal entities are named after their own class, hidden like the slot's own.
    const size_t named = std::count_if(with.names.begin(), with.names.end(), [](const std::string& n) {
        return n.starts_with("moby 0 class 9 metal -2 ") || n.starts_with("moby 0 class 9 metal -3 ");
    });
    EXPECT_EQ(named, s.slots[1].metal.size());
    // Joint 5 of the extra class widens class 7's palette from 2 to 6 matrices.
    auto base = [&](const MobyOcclusion& o, size_t slot) { return u32_at(o.instance_bytes, slot * kMobyInstanceBytes + 192); };
    EXPECT_EQ(base(none.build.occlusion, 1), 2u);
    EXPECT_EQ(base(s, 1), 6u);
    EXPECT_EQ(base(s, 3), 12u);
    EXPECT_EQ(with.stats.palette_matrices, 18u);
}

// The plug-in under its name, with the animation plug-in; leaving a level
// empties the frame's point lights and removes the slot state and the
// animation table; a second copy of the plug-in stops the program.
TEST(MobyRenderPlugin, NameUnloadAndASecondCopy) {
    platform::App app;
    app.add_plugin<MobyRenderPlugin>();
    EXPECT_TRUE(app.has_plugin("quelm::moby_render::MobyRenderPlugin"));
    EXPECT_TRUE(app.has_plugin("quelm::moby_anim::MobyAnimPlugin"));
    app.insert_resource(PointLightFrame{{PointLight{{1, 1, 1}, {2, 3, 4}, 5, 0}}});
    app.insert_resource(MobyOcclusion{});
    app.insert_resource(MobyAnim{});
    app.world().run_schedule(level_schedule::LevelUnload);
    ASSERT_TRUE(app.world().has_resource<PointLightFrame>());
    EXPECT_TRUE(app.world().res<PointLightFrame>().lights.empty());
    EXPECT_FALSE(app.world().has_resource<MobyOcclusion>());
    EXPECT_FALSE(app.world().has_resource<MobyAnim>());
    EXPECT_DEATH(app.add_plugin<MobyRenderPlugin>(), "plug-in quelm::moby_render::MobyRenderPlugin added twice");
}

}  // namespace
}  // namespace qz::engine
