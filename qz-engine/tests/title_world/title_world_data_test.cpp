/*
 * Checks the title world from its files to the drawn world, on synthetic data. Sound tests write a
 * bank and a boot executable into a temporary folder and compare the tables read back with the
 * same formulas that made the bytes. Data tests lay a synthetic level out as the title lump, read
 * it whole or damaged, and look at the summary line or the outermost error context. Build tests
 * put such a read into an app that already holds a level's resources, run the load system once and
 * then step the LOD, star and billboard parts. The later steps depend on the build having run and,
 * for LOD modes and stars, on the shown flag.
 */
#include "qz-engine/src/title_world/title_world_data.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "platform/src/material_plugin.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/view/fog_state.hpp"
#include "qz-engine/src/view/game_camera.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/menu_render/front_end.hpp"
#include "qz-engine/src/world/shrub_billboard.hpp"
#include "qz-engine/src/world/shrub_render.hpp"
#include "qz-engine/src/world/sky_render.hpp"
#include "qz-engine/src/world/tfrag_render.hpp"
#include "qz-engine/src/world/tie_render.hpp"
#include "qz-engine/src/title_world/title_world.hpp"
#include "qz-engine/tests/support/process.hpp"
#include "qz-engine/tests/support/synthetic_data.hpp"
#include "qz-engine/tests/support/title_world_lump.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"
#include "qz-formats/tests/support/program_writers.hpp"
#include "qz-formats/tests/support/sound_writers.hpp"

namespace qz::engine {
namespace {

namespace fs = std::filesystem;
namespace ft = formats::testing;

// Makes the parent folders first, since an output stream does not create them. An existing file is
// cut to nothing and written anew, which is how tests replace the boot executable of a finished
// folder. The stream is a temporary that closes at the end of the statement, so a read right after
// it finds all the bytes.
void title_put(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// 32 bytes of definition k: near 1.5 k, far 10 k, volumes 100 k and 200 k,
// bends -k and k, the two flag bytes k & 1 and 2, sound 300 + k and a last
// word that the title tables never keep.
std::array<uint8_t, 32> title_def_bytes(uint32_t k) {
    std::array<uint8_t, 32> b{};
    // Copies the word in the host's byte order, while the sound number below is split low byte
    // first by hand. The two agree on a little-endian host.
    const auto word = [&b](size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
    word(0, std::bit_cast<uint32_t>(1.5f * float(k)));
    word(4, std::bit_cast<uint32_t>(10.0f * float(k)));
    word(8, 100 * k);
    word(12, 200 * k);
    // The negation is done on the signed value and then cast, which gives the two's complement
    // word: k = 1 is stored as 0xFFFFFFFF.
    word(16, static_cast<uint32_t>(-static_cast<int32_t>(k)));
    word(20, k);
    b[24] = static_cast<uint8_t>(k & 1);
    b[25] = 2;
    // The base of 300 makes the number need both bytes, so a reader that dropped the high one
    // would be noticed: k = 7 is 307, or 0x133, stored as 0x33 then 0x01.
    b[26] = static_cast<uint8_t>((300 + k) & 0xff);
    b[27] = static_cast<uint8_t>((300 + k) >> 8);
    word(28, 0xDEADBEEF);
    return b;
}

// The expected result of reading title_def_bytes(k). Both functions use the same formulas field by
// field, so a change to one needs the same change in the other.
formats::SoundDef title_def(uint32_t k) {
    formats::SoundDef d;
    d.near_distance = 1.5f * float(k);
    d.far_distance = 10.0f * float(k);
    d.volume_far = int32_t(100 * k);
    d.volume_near = int32_t(200 * k);
    d.bend_low = -int32_t(k);
    d.bend_high = int32_t(k);
    d.follows_owner = uint8_t(k & 1);
    d.falloff = 2;
    d.bank_sound = int16_t(300 + k);
    // Zero although the 32 bytes end in 0xDEADBEEF, so a reader that took that last word into this
    // field would fail the comparison.
    d.extra = 0;
    return d;
}

// The boot executable's two tables: definitions 1..7 at 0x186100, 11..15 at 0x1861E0.
std::vector<uint8_t> title_boot(uint32_t vaddr = kTitleSoundEntriesAddress) {
    // Both tables go into one block without a gap. Seven definitions of 32 bytes take 224 bytes,
    // or 0xE0, which puts definition 11 at 0x186100 + 0xE0 = 0x1861E0. Adding or dropping a
    // definition in the first loop would move the second table off its address. Another vaddr
    // moves both tables together.
    std::vector<uint8_t> tables;
    for (uint32_t k = 1; k <= 7; ++k) {
        const auto b = title_def_bytes(k);
        tables.insert(tables.end(), b.begin(), b.end());
    }
    // The numbers start at 11 so that no value of k occurs in both tables, and a definition taken
    // from the wrong one shows in the comparison.
    for (uint32_t k = 11; k <= 15; ++k) {
        const auto b = title_def_bytes(k);
        tables.insert(tables.end(), b.begin(), b.end());
    }
    const ft::ElfSegment seg{1, vaddr, tables, std::nullopt};
    return ft::mips_elf(std::span(&seg, 1));
}

// A bank with exactly one sound, the count the sound test expects back.
std::vector<uint8_t> title_bank() { return ft::sound_bank_bytes({ft::SoundSpec{}}, std::vector<uint8_t>(64, 0)); }

struct TitleFolder {
    // Owns one temporary directory for as long as it lives. It needs a running test, because the
    // path uses the current test's name. Two live folders with the same name in one test are the
    // same directory: the second constructor empties what the first wrote.
    fs::path dir;
    // Named after the test too: the tests run side by side in their own processes.
    explicit TitleFolder(const std::string& name)
        : dir(fs::path(testing::TempDir()) /
              ("title_world_" + name + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // Clears what an interrupted run may have left, so that a file missing from a case is
        // really missing.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~TitleFolder() { fs::remove_all(dir); }
};

TEST(TitleSoundData, RecordsAreTheFirst28BytesOfADefinition) {
    // 0 leaves the distances, volumes and bends at zero, 1 sets the odd flag, and 200 gives a near
    // volume of 40000, which would not survive a signed 16-bit read. The reader gets just 28
    // bytes, so the last word is outside what it is handed.
    for (uint32_t k : {0u, 1u, 6u, 200u}) {
        const auto b = title_def_bytes(k);
        EXPECT_EQ(read_title_sound_record(formats::Bytes(b.data(), 28)), title_def(k)) << k;
    }
}

TEST(TitleSoundData, TheBankTheTwoTablesAndTheTwoClasses) {
    TitleFolder f("sound");
    title_put(f.dir / "global/sound_bank.bin", title_bank());
    title_put(f.dir / "boot/SCUS_010.01", title_boot());
    const std::optional<SoundLevelData> s = load_title_sound_data(f.dir);
    ASSERT_TRUE(s.has_value());
    ASSERT_TRUE(s->bank);
    EXPECT_EQ(s->bank->sounds.size(), 1u);
    // The first table becomes the level definitions, in table order: definition k is at index k -
    // 1.
    ASSERT_EQ(s->defs.level_defs.size(), 7u);
    for (uint32_t k = 1; k <= 7; ++k) EXPECT_EQ(s->defs.level_defs[k - 1], title_def(k)) << k;
    ASSERT_EQ(s->defs.class_sounds.size(), 2u);
    // The second table belongs to class 1138, whose five definitions are numbers 11 to 15.
    const formats::ClassSoundEntry& a = s->defs.class_sounds[0];
    EXPECT_EQ(a.class_id, 1138);
    EXPECT_TRUE(a.present);
    EXPECT_EQ(a.count, 5);
    ASSERT_EQ(a.defs.size(), 5u);
    for (uint32_t k = 11; k <= 15; ++k) EXPECT_EQ(a.defs[k - 11], title_def(k)) << k;
    // The second class is listed too, but with no definitions, so the list has two entries
    // although only one table feeds it.
    EXPECT_EQ(s->defs.class_sounds[1].class_id, 1281);
    EXPECT_TRUE(s->defs.class_sounds[1].defs.empty());
}

// Each case breaks one input and expects no sound data at all, not a partial result. Only the bank
// that fails to parse prints a message; absent files and tables that cannot be found are silent.
TEST(TitleSoundData, NoneAtTheFirstFailure) {
    struct Case {
        const char* what;
        bool bank;
        bool bad_bank;
        bool boot;
        uint32_t tables_at;
        const char* said;  // on standard error
    };
    // In the last case the segment starts at 0x1860E0 and holds 12 definitions, 0x180 bytes, so it
    // ends at 0x186260. The first table, 0x186100 to 0x1861E0, still lies inside, but the second
    // would need to reach 0x186280. The case before it puts the segment nowhere near either
    // address.
    const Case cases[] = {
        {"no sound bank", false, false, true, kTitleSoundEntriesAddress, ""},
        {"a bank that does not parse", true, true, true, kTitleSoundEntriesAddress, "title world: sound bank: "},
        {"no boot executable", true, false, false, kTitleSoundEntriesAddress, ""},
        {"tables elsewhere", true, false, true, 0x100000, ""},
        {"the second table past the segment", true, false, true, kTitleSoundEntriesAddress - 0x20, ""},
    };
    for (const Case& c : cases) {
        TitleFolder f("sound_fail");
        // Five bytes of 1 are a file that exists but is no bank, which must be told apart from a
        // file that is absent: the first prints, the second does not.
        if (c.bank) title_put(f.dir / "global/sound_bank.bin", c.bad_bank ? std::vector<uint8_t>(5, 1) : title_bank());
        if (c.boot) title_put(f.dir / "boot/SCUS_010.01", title_boot(c.tables_at));
        // The capture covers the load alone and ends before the checks, so that a failing check
        // can still print its own message.
        testing::internal::CaptureStderr();
        const auto s = load_title_sound_data(f.dir);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(s.has_value()) << c.what;
        // An empty text means that nothing at all may be printed. Otherwise just the start of the
        // output is compared, which leaves the parser's own wording free to change.
        if (*c.said)
            EXPECT_EQ(err.rfind(c.said, 0), 0u) << c.what << ": " << err;
        else
            EXPECT_EQ(err, "") << c.what;
    }
}

// The three lumps get one step further each: there is no file to read, then bytes that do not
// parse, then a lump that parses but has no tfrags. The front of the error chain is the outermost
// context, the one that names the step.
TEST(TitleWorldData, EachEarlyFailureNamesItsStep) {
    struct Case {
        const char* what;
        std::optional<std::vector<uint8_t>> lump;
        std::string context;
    };
    const Case cases[] = {
        {"no lump", std::nullopt, "reading the title world"},
        {"three bytes", std::vector<uint8_t>{1, 2, 3}, "parsing the title world"},
        {"a lump without tfrags", ft::title_world_lump_bytes(ft::TitleWorldSpec{}), "title tfrags"},
    };
    for (const Case& c : cases) {
        TitleFolder f("data_fail");
        if (c.lump) title_put(f.dir / kTitleWorldFile, *c.lump);
        const auto r = read_title_world_data(f.dir);
        ASSERT_FALSE(r.ok()) << c.what;
        // Must stop the test here, because the next line takes the front of the chain.
        ASSERT_FALSE(r.error().chain().empty());
        EXPECT_EQ(r.error().chain().front(), c.context) << c.what << ": " << r.error().alternate();
    }
}

// A synthetic level laid out as the title lump, in a first-game folder (its
// boot executable holds the normal table): every step reads, the collision
// has no place in the title header and is left out silently.
struct TitleLevelLump {
    // Declared as a member so that the directory exists before the constructor body writes to it
    // and goes away with the lump. The object has to outlive the reads made from it.
    TitleFolder folder{"level_lump"};
    // The defaults give a lump that reads without error. The two damage arguments go straight into
    // the level spec, and a longer end tick breaks the scene alone.
    explicit TitleLevelLump(int16_t end = 90, bool damaged_strip = false, uint8_t damaged_lod = 1,
                            const std::function<void(test_support::SyntheticLevelSpec&)>& edit = {}) {
        test_support::SyntheticLevelSpec spec;
        spec.damaged_strip = damaged_strip;
        spec.damaged_strip_lod = damaged_lod;
        spec.ties = 2;
        spec.shrubs = 3;
        spec.sky = true;
        spec.sky_star_records = 4;
        spec.particle_banks = true;
        // Runs after the fixed settings, so an edit can override them, and before the spec is
        // used, so that the folder and the lump both get the change.
        if (edit) edit(spec);
        test_support::write_first_game_folder(folder.dir, {{1, spec}});
        // The core index and gs_ram come from this set, the core data and gameplay from the plain
        // one. Both sets are made from the same spec, since the pieces have to describe the same
        // level.
        const auto files = test_support::first_game_level_files(1, spec);
        const auto plain = test_support::first_game_level_plain(1, spec);
        // One chunk with two actors. That is enough for an end tick of 90, and too few for 200,
        // where the read refuses the scene.
        ft::SceneChunkSpec chunk = ft::scene_chunk_of(end, 0, formats::SceneRegion::Ntsc);
        chunk.actors = {ft::scene_track_actor(1034, 46), ft::scene_track_actor(1270, 46)};
        const std::vector<std::vector<uint8_t>> chunks{formats::wad_pack(ft::scene_chunk_bytes(chunk))};
        test_support::TitleLumpParts parts{files.at("levels/01/core_index.bin"), plain.at("levels/01/core_data.bin"),
                                           files.at("levels/01/gs_ram.bin"), plain.at("levels/01/gameplay_ntsc.bin"),
                                           ft::scene_lump_bytes(chunks)};
        title_put(folder.dir / kTitleWorldFile, test_support::title_lump_bytes(parts));
    }
};

// The summary's ticks are the scene's end tick, none below 0: a scene that
// ends at tick 0 (or before it) has 0 ticks.
TEST(TitleWorldData, TheSummaryCountsTheScenesTicksFromItsEndTick) {
    // Ends of 0 and -5 both give 0 ticks, so negative values are clamped; 1 and 7 come through
    // unchanged.
    for (const auto& [end, ticks] : {std::pair{0, 0}, std::pair{-5, 0}, std::pair{1, 1}, std::pair{7, 7}}) {
        auto scene = std::make_shared<formats::CutScene>();
        scene->chunks.resize(2);
        scene->chunks[0].end_tick = end;
        // A different end in the second chunk shows that the first chunk's value is the one
        // reported, neither the last nor a sum.
        scene->chunks[1].end_tick = 99;
        TitleWorldData d;
        d.scene = scene;
        EXPECT_EQ(title_world_summary_line(d),
                  fmt::format("title world: 0 tfrags, 0 ties, 0 shrubs, 0 moby classes, sky false, scene 2 chunks "
                              "({} ticks, 0 actors)\n",
                              ticks))
            << end;
    }
}

TEST(TitleWorldData, ASyntheticLevelAsTheTitleLump) {
    // Data without a scene must still give a line, with 0 chunks, so the summary has to cope with
    // a null scene pointer.
    EXPECT_EQ(title_world_summary_line(TitleWorldData{}),
              "title world: 0 tfrags, 0 ties, 0 shrubs, 0 moby classes, sky false, scene 0 chunks (0 ticks, 0 actors)\n");
    TitleLevelLump lump;
    testing::internal::CaptureStderr();
    const auto r = read_title_world_data(lump.folder.dir);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r.ok()) << r.error().alternate();
    EXPECT_EQ(err, "");
    const TitleWorldData& d = *r;
    // The ties, shrubs, sky, 90 ticks and 2 actors come from the settings of TitleLevelLump; the 3
    // tfrags and 2 moby classes are what the level spec gives when left alone.
    EXPECT_EQ(title_world_summary_line(d),
              "title world: 3 tfrags, 2 ties, 3 shrubs, 2 moby classes, sky true, scene 1 chunks (90 ticks, 2 actors)\n");
    EXPECT_FALSE(d.level.collision.has_value());
    // The lump was made from level 1, but the title world does not take over that number.
    EXPECT_EQ(d.level.level, UINT32_MAX);
    EXPECT_TRUE(d.level.particles.banks.has_value());
    EXPECT_FALSE(d.level.hud.has_value());
    // The title's sound has its own place beside the level data, in d.sound, so the level's sound
    // field stays empty whether or not the folder has a bank.
    EXPECT_FALSE(d.level.sound.has_value());
    EXPECT_EQ(d.level.death_height, 0.0f);
    EXPECT_FALSE(d.sound.has_value()) << "the folder has no global sound bank";
    ASSERT_TRUE(d.scene);
    EXPECT_EQ(d.scene->chunks.size(), 1u);

    // QZ_NO_LIGHT=1 leaves the tfrag colours as stored; the lit ones differ.
    test_support::ScopedEnv no_light({{"QZ_NO_LIGHT", "1"}});
    const auto unlit = read_title_world_data(lump.folder.dir);
    ASSERT_TRUE(unlit.ok());
    // Both reads must give the same tfrags before their colours can be compared by index; only the
    // lighting may differ.
    ASSERT_EQ(unlit->level.tfrags.size(), d.level.tfrags.size());
    ASSERT_FALSE(d.level.tfrags.empty());
    EXPECT_NE(unlit->level.tfrags[0].rgba, d.level.tfrags[0].rgba);
}

TEST(TitleWorldData, ADamagedPieceOfTheLumpNamesItsStep) {
    // Lit (QZ_NO_LIGHT unset): a boot executable without the normal table
    // fails at the lighting; a refused tie class at its own load step.
    const test_support::ScopedEnv lit({{"QZ_NO_LIGHT", std::nullopt}});
    // An empty edit leaves the spec alone. The two kinds of damage enter at different times: the
    // edit shapes the lump while it is built, and the boot executable is swapped after the folder
    // is finished.
    struct Case {
        const char* what;
        std::function<void(test_support::SyntheticLevelSpec&)> edit;
        bool boot_without_normals;
        const char* context;
    };
    const Case cases[] = {
        {"boot without the normal table", {}, true, "the normal table"},
        {"tie class cut", [](test_support::SyntheticLevelSpec& s) { s.damaged_tie_class = true; }, false, "title ties"},
    };
    for (const Case& c : cases) {
        TitleLevelLump lump(90, false, 1, c.edit);
        // title_boot holds the sound tables and no normal table, so it overwrites the good
        // executable with one that the lighting cannot use.
        if (c.boot_without_normals) title_put(lump.folder.dir / "boot/SCUS_010.01", title_boot());
        const auto r = read_title_world_data(lump.folder.dir);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error().chain().front(), c.context) << c.what << ": " << r.error().alternate();
    }
    // The same folder unharmed reads.
    TitleLevelLump whole;
    const auto r = read_title_world_data(whole.folder.dir);
    EXPECT_TRUE(r.ok()) << r.error().alternate();
}

}  // namespace
}  // namespace qz::engine

namespace qz::engine {
namespace {

TEST(TitleWorldData, ADamagedStripListOrATooShortSceneFailsTheTitleWorld) {
    struct Case {
        int16_t end;
        bool damaged_strip;
        uint8_t lod;
        std::string error;
    };
    // The first three cases differ in the damaged strip list alone, and the error must name that
    // same number, so each of the three lists is shown to be checked. The last case leaves the
    // strips whole and asks for more ticks than its single chunk covers.
    const Case cases[] = {
        {90, true, 0, "title tfrag 1 strip list 0: "},
        {90, true, 1, "title tfrag 1 strip list 1: "},
        {90, true, 2, "title tfrag 1 strip list 2: "},
        {200, false, 1, "title scene chunks: scene 0: 1 chunks for end tick 200"},
    };
    for (const Case& c : cases) {
        TitleLevelLump lump(c.end, c.damaged_strip, c.lod);
        const auto r = read_title_world_data(lump.folder.dir);
        ASSERT_FALSE(r.ok()) << c.error;
        // Compares the start of the whole chain as one text, because the tfrag, the list or the
        // scene is named in contexts below the outermost one.
        EXPECT_EQ(r.error().alternate().rfind(c.error, 0), 0u) << r.error().alternate();
    }
}

}  // namespace
}  // namespace qz::engine

namespace qz::engine {
namespace {

// The build of the synthetic title lump into a world that already holds a
// level's tfrag LOD state, fog settings and audio state.
struct TitleBuildRig {
    // The app comes first because w refers to its world. The lump's folder is needed only during
    // the constructor's read; what the build uses is held in memory by TitleWorldRt.
    platform::App app;
    platform::World& w = app.world();
    TitleLevelLump lump;
    explicit TitleBuildRig(bool sound, bool output) {
        // The plugins come before the build because it adds materials to the stores they set up.
        app.add_plugin<GameCameraPlugin>(LevelFog{});
        app.add_plugin<platform::MaterialPlugin<TfragMaterial>>("MaterialPlugin<TfragMaterial>");
        app.add_plugin<platform::MaterialPlugin<TieMaterial>>("MaterialPlugin<TieMaterial>");
        app.add_plugin<platform::MaterialPlugin<ShrubMaterial>>("MaterialPlugin<ShrubMaterial>");
        app.add_plugin<platform::MaterialPlugin<SkyMaterial>>("MaterialPlugin<SkyMaterial>");
        app.add_plugin<platform::MaterialPlugin<SkyStarMaterial>>("MaterialPlugin<SkyStarMaterial>");
        w.insert_resource(platform::Images{});
        w.insert_resource(platform::Meshes{});
        w.insert_resource(platform::StorageBuffers{});
        TfragLodState level_lod;
        // 7 bounds, zone 99 and volume 333 mark the level's own state. The title lump has 3 tfrags
        // and a new fog state starts at zone 0, so a test can tell which state survived and which
        // was replaced.
        level_lod.bounds.resize(7);
        w.insert_resource(std::move(level_lod));
        FogSettings level_fog;
        level_fog.zone_index = 99;
        w.insert_resource(std::move(level_fog));
        gameplay::AudioState level_audio;
        level_audio.effects_volume = 333;
        w.insert_resource(std::move(level_audio));
        if (output) w.insert_resource(audio_out::AudioOut{});
        // The sound tables' boot executable has no normal table: unlit.
        std::optional<test_support::ScopedEnv> unlit;
        if (sound) {
            // Written over the finished level folder: the bank is added, and the boot executable
            // is replaced by the one with sound tables.
            title_put(lump.folder.dir / "global/sound_bank.bin", title_bank());
            title_put(lump.folder.dir / "boot/SCUS_010.01", title_boot());
            // The optional leaves the environment alone when there is no sound. It lives to the
            // end of the constructor, so the setting still holds during the read below and is
            // undone afterwards.
            unlit.emplace(std::initializer_list<std::pair<const char*, std::optional<std::string>>>{{"QZ_NO_LIGHT", "1"}});
        }
        auto read = read_title_world_data(lump.folder.dir);
        // A non-fatal check, since googletest's fatal ones cannot be used in a constructor.
        EXPECT_TRUE(read.ok()) << read.error().alternate();
        TitleWorldRt rt;
        // With the data already in place the load system starts no thread and goes straight to the
        // build, which waits for the front end to be at kTitleStage.
        rt.data = std::make_shared<TitleWorldData>(std::move(read).value());
        rt.scene = rt.data->scene;
        w.insert_resource(std::move(rt));
        w.insert_resource(menu_render::FrontEndRt{.active = true, .state = kTitleStage});
    }
    // Runs the load system once and gives back what it printed. Commands are applied before
    // returning, so that entities queued by the build can be queried. The call captures standard
    // output itself, so a test must not have a capture of its own open around it.
    std::string build() {
        ::testing::internal::CaptureStdout();
        title_world_load_system(w);
        w.apply_commands();
        return ::testing::internal::GetCapturedStdout();
    }
    TitleWorldRt& rt() { return *w.resource_mut<TitleWorldRt>(); }
};

TEST(TitleWorldBuild, KeepsTheLevelsLodStateAndAddsItsStarsFogAndAudio) {
    struct Case {
        bool sound, output;
        bool rebuilt;  // the audio state is the title's
    };
    // The audio state is replaced only when there are both title sound data and an output. With
    // either one absent the level's state must stay as it was, which the second and third cases
    // check.
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        TitleBuildRig rig(c.sound, c.output);
        // A star material of the level's: the title's stars join the store.
        SkyStarMaterial mine;
        mine.depth_bias = -7.5f;
        // The handle is taken before the build and looked up after it, so a build that replaced
        // the store would lose the material or give another one.
        const auto level_stars = rig.w.res_mut<SkyStarMaterials>().add(mine);
        const std::string said = rig.build();
        ASSERT_TRUE(rig.rt().built) << said;
        EXPECT_NE(said.find("title world: drawn (3 tfrag meshes"), std::string::npos) << said;
        const SkyStarMaterial* kept = rig.w.resource<SkyStarMaterials>()->get(level_stars);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->depth_bias, -7.5f) << "the level's star material stays";
        // The level's LOD state stays; the title world keeps its own.
        EXPECT_EQ(rig.w.resource<TfragLodState>()->count(), 7u) << "the level's";
        ASSERT_TRUE(rig.rt().tfrag_lod.has_value());
        EXPECT_EQ(rig.rt().tfrag_lod->count(), 3u);
        // The fog settings of the title world's zones and fog.
        const FogSettings* fog = rig.w.resource<FogSettings>();
        ASSERT_NE(fog, nullptr);
        EXPECT_EQ(fog->zone_index, 0u) << "made anew";
        EXPECT_EQ(fog->zones.circles.size(), 2u);
        EXPECT_EQ(fog->zones.circles.size(), rig.rt().data->fog_zones.circles.size());
        EXPECT_EQ(fog->zones.records.size(), rig.rt().data->fog_zones.records.size());
        EXPECT_TRUE(fog->point_lights.lights.empty());
        EXPECT_FALSE(fog->collision.has_value());
        EXPECT_EQ(fog->current_fog, rig.rt().data->level.fog);
        // The audio state: rebuilt from the title's sound data with the output present.
        const gameplay::AudioState* audio = rig.w.resource<gameplay::AudioState>();
        ASSERT_NE(audio, nullptr);
        // The level's audio state was inserted without definitions, so 7 can only be the title's
        // table and 0 means that the old state is still there.
        EXPECT_EQ(audio->level.defs.level_defs.size(), c.rebuilt ? 7u : 0u) << c.sound << c.output;
        EXPECT_EQ(audio->effects_volume != 333, c.rebuilt) << c.sound << c.output;
        // The star field on the sky layer, its batches marked as the title's.
        ASSERT_TRUE(rig.rt().stars.has_value()) << said;
        EXPECT_EQ(rig.rt().stars->field.level, -1);
        size_t batches = 0;
        rig.w.each<const StarDraw, const platform::RenderLayers>(
            [&](platform::Entity, const StarDraw& d, const platform::RenderLayers& l) {
                ++batches;
                EXPECT_EQ(d.title, 1);
                // Comparing the whole mask, not one bit, shows that the batch is on the title's
                // sky layer alone.
                EXPECT_EQ(l.mask, platform::RenderLayers::layer(kTitleSkyLayer).mask);
            });
        EXPECT_EQ(batches, rig.rt().stars->batches.size());
        EXPECT_GT(batches, 0u);
    }
}

TEST(TitleWorldBuild, TheTfragModesAreWrittenOnlyWhileShown) {
    TitleBuildRig rig(false, false);
    rig.build();
    ASSERT_TRUE(rig.rt().tfrag_lod.has_value());
    // The rig spawns no camera itself, so the test adds one before it runs the modes system.
    const platform::Entity camera = rig.w.spawn();
    rig.w.insert(camera, platform::Camera{});
    rig.w.insert(camera, platform::Camera3d{});
    rig.w.insert(camera, platform::Transform{});
    const auto lod = rig.rt().tfrag_lod->lod_buffer;
    // Looks the buffer up anew at each use instead of keeping a reference across the system runs,
    // which write to the same store.
    const auto buffer = [&]() -> std::vector<uint8_t>& {
        return rig.w.res_mut<platform::StorageBuffers>().get_mut(lod)->bytes;
    };
    // Emptied first, so that any write by the hidden run would show as a size above 0.
    buffer().clear();
    title_world_tfrag_modes_system(rig.w);
    EXPECT_TRUE(buffer().empty()) << "hidden: the title's LOD buffer is left";
    rig.rt().shown = true;
    title_world_tfrag_modes_system(rig.w);
    // One mode word per tfrag, then the light part.
    EXPECT_EQ(buffer().size(), 4 * rig.rt().tfrag_lod->count() + rig.rt().tfrag_lod->light_part.size());
}

TEST(TitleWorldBuild, TheShrubsBillboardsAreDrawnOnTheTitleLayer) {
    // The lump's three shrubs are of one class with a billboard: its three
    // passes, each on the title world's layer and nowhere else.
    TitleBuildRig rig(false, false);
    const std::string said = rig.build();
    ASSERT_TRUE(rig.rt().built) << said;
    EXPECT_NE(said.find("shrub billboards: 3 instances in 1 classes"), std::string::npos) << said;
    size_t draws = 0, on_title = 0;
    rig.w.each<const platform::MeshMaterial3d<BillboardMaterial>>(
        [&](platform::Entity e, const platform::MeshMaterial3d<BillboardMaterial>&) {
            ++draws;
            const platform::RenderLayers* l = rig.w.get<platform::RenderLayers>(e);
            // A draw without a layer component counts as a miss, and so does one with more layers
            // than the title's, because the masks must be equal.
            on_title += l != nullptr && l->mask == platform::RenderLayers::layer(kTitleWorldLayer).mask ? 1 : 0;
        });
    // These three are the passes of one class, not the three instances, which share the draws.
    EXPECT_EQ(draws, 3u) << said;
    EXPECT_EQ(on_title, draws);
}

TEST(TitleWorldBuild, TheStarsStepOnlyWhileShownFromTheTitleSeed) {
    TitleBuildRig rig(false, false);
    rig.build();
    ASSERT_TRUE(rig.rt().stars.has_value());
    ::testing::internal::CaptureStdout();
    title_world_stars_step_system(rig.w);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "not shown";
    // The hidden run must leave no trace: it makes no records and prints no line, and the step
    // count checked further down is still 1 after the shown run.
    EXPECT_TRUE(rig.rt().stars->field.records.empty());
    rig.rt().shown = true;
    ::testing::internal::CaptureStdout();
    title_world_stars_step_system(rig.w);
    const std::string line = ::testing::internal::GetCapturedStdout();
    // The field's own seed (1234) is restarted at 12345 and moved by the generation.
    EXPECT_EQ(line.rfind("sky stars: frame 1 rng 0x000004d2 -> 0xfdddbe27, records hash aa63c1ce59f4920f", 0), 0u)
        << line;
    EXPECT_EQ(rig.rt().stars->field.records.size(), 256u);
    EXPECT_EQ(rig.rt().stars->steps, 1u);
    // The sky camera looking up at the stars: the level's upload leaves the
    // title's batches alone, the title's shows the batches that got stars.
    const platform::Entity sky = rig.w.spawn();
    rig.w.insert(sky, platform::Camera{});
    rig.w.insert(sky, SkyCamera{});
    // Looks straight up along +Y. The up vector is -Z because one parallel to the view direction
    // would give no valid rotation.
    rig.w.insert(sky, platform::Transform{{}, platform::Quat::look_to({0, 1, 0}, {0, 0, -1}), {1, 1, 1}});
    const auto shown_batches = [&] {
        size_t n = 0;
        rig.w.each<const StarDraw, const platform::Visibility>(
            [&](platform::Entity, const StarDraw&, const platform::Visibility& v) {
                n += v != platform::Visibility::Hidden ? 1 : 0;
            });
        return n;
    };
    // The last argument picks whose batches are updated: 0 the level's, 1 the title's, matching
    // the title mark on StarDraw. The level's upload has to come first, as its check relies on no
    // batch being visible yet.
    upload_star_sim(rig.w, *rig.rt().stars, 0);
    EXPECT_EQ(shown_batches(), 0u) << "not the level's batches";
    upload_star_sim(rig.w, *rig.rt().stars, 1);
    EXPECT_GT(rig.rt().stars->drawn, 0u);
    EXPECT_GT(shown_batches(), 0u);
    // Two builds give the same records: the title sky starts from its own seed.
    TitleBuildRig again(false, false);
    // The second rig uses the same directory as the first and has rewritten it. That does not
    // disturb the first, whose data was read into memory in its constructor.
    again.build();
    again.rt().shown = true;
    ::testing::internal::CaptureStdout();
    title_world_stars_step_system(again.w);
    // The printed line holds the random state before and after and a hash of the records, so equal
    // lines mean equal star fields.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), line);
    EXPECT_EQ(again.rt().stars->seed, rig.rt().stars->seed);
}

}  // namespace
}  // namespace qz::engine
