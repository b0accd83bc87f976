/*
 * Runs the export command on small made-up data folders and checks its plan, the order of exporter
 * calls, its events and the files it leaves. Most runs go through a recording exporter table that
 * logs each call and then lets a test supply the exporter's behaviour, such as writing a file,
 * noting a skip or failing. Planning, size estimates and labels are also checked by direct calls.
 * The data folder and the output folder sit side by side in a fresh folder for each test. Exact
 * call order is compared just where the run is set to one thread.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "qz-extract/src/commands.hpp"
#include "qz-extract/src/export/export_command.hpp"
#include "qz-extract/tests/support/capture.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/recording_exporters.hpp"

namespace qz::extract {
namespace {

using testing::ExportCall;
using testing::ExportCallLog;
using testing::Events;
using testing::fresh_dir;
using testing::read_file;
using testing::recording_exporters;
using testing::write_file;
using K = ExportItemKind;

// A data folder with toc.bin and the given level folders, each with its
// level_header.bin.
fs::path export_data_folder(const std::string& test, const std::vector<std::string>& level_folders) {
    // The data folder is a child of the fresh folder, so tests can put their output beside it
    // through data.parent_path().
    const fs::path data = fresh_dir(test) / "data";
    write_file(data / "toc.bin", "toc");
    for (const auto& name : level_folders) write_file(data / "levels" / name / "level_header.bin", "h");
    return data;
}

// Holds what one run needs: the call log, the exporters, the events and the options. The options
// point at this object's own table, so don't copy or move it: the copy would still use the first
// object's table. Tests change opt between construction and run().
struct ExportRun {
    // Must stay declared before table, because members are initialised in declaration order and
    // table's initialiser uses the log.
    std::shared_ptr<ExportCallLog> log = std::make_shared<ExportCallLog>();
    ExporterTable table;
    Events ev;
    ExportOptions opt;

    ExportRun(const fs::path& target, testing::ExportAct act = {}) : table(recording_exporters(log, std::move(act))) {
        opt.target = target;
        opt.threads = 3;
        opt.exporters = &table;
        // Reports 1 TiB free, so the space check passes whatever the machine's disk holds;
        // FreeSpaceCheck puts its own function here.
        opt.free_space = [](const fs::path&) { return std::optional<uint64_t>(uint64_t{1} << 40); };
    }
    XResult<ExportSummary> run(const fs::path& data) { return export_command(data, opt, ev.sink()); }
};

// Gives each kind the same level, in the order listed. Global items can't be built here, as they
// carry no level.
std::vector<ExportItem> per_level_items(uint32_t level, std::initializer_list<K> kinds) {
    std::vector<ExportItem> out;
    for (const K k : kinds) out.push_back({k, level});
    return out;
}

TEST(ExportCommand, NoLevelsFolderPlansOnlyTheGlobalItems) {
    const fs::path data = export_data_folder("export-no-levels", {});
    ExportRun run(data.parent_path() / "out");
    // With one thread the log has a fixed order that can be compared whole; the default of three
    // would let items interleave.
    run.opt.threads = 1;
    auto r = run.run(data);
    ASSERT_TRUE(r.ok()) << r.error();
    // Each item gets two calls, the second with the flag set, before the next item starts. Global
    // items are logged with level 0.
    EXPECT_EQ(run.log->copy(), (std::vector<ExportCall>{{K::GlobalAudio, false, 0}, {K::GlobalAudio, true, 0},
                                                        {K::GlobalText, false, 0}, {K::GlobalText, true, 0},
                                                        {K::GlobalTextures, false, 0}, {K::GlobalTextures, true, 0}}));
    const auto infos = run.ev.infos();
    ASSERT_FALSE(infos.empty());
    // The kinds are named in the order of the ExportKinds flags, which differs from the order in
    // which the items run.
    EXPECT_EQ(infos.front(), "exporting textures, audio, models, levels, collision, text for 0 level(s) to " +
                                 (data.parent_path() / "out").string());
    EXPECT_TRUE(r->levels.empty());

    // Collision has no global item: nothing to run, and the run still describes itself.
    ExportRun none(data.parent_path() / "out");
    // The flags stand for textures, audio, models, levels, collision and text, in that order, so
    // the fifth one selects collision.
    none.opt.what = ExportKinds{false, false, false, false, true, false};
    r = none.run(data);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(none.log->copy().empty());
    // The one file is export-info.json itself.
    EXPECT_EQ(r->files, 1u);
    EXPECT_EQ(none.ev.infos().front(),
              "exporting collision for 0 level(s) to " + (data.parent_path() / "out").string());
}

TEST(ExportCommand, PlanOrderKindsAndLevelChoice) {
    const fs::path data = export_data_folder(
        "export-plan", {"5", "05", "+2", "02", "07x", "4294967296", "12", "+13", "1\xff", "4294967295"});
    // A level folder without its header is no level, and the header is looked
    // for under the number's two-digit name ("13", not "+13").
    write_file(data / "levels/07/core_data.bin", "c");
    // The result is sorted and free of duplicates: "5" and "05" give a single 5, "+2" and "02" a
    // single 2. 4294967295 is the largest uint32_t and stays, while 4294967296 is one too many and
    // is dropped, as are the names with trailing characters that aren't digits.
    EXPECT_EQ(levels_present(data), (std::vector<uint32_t>{2, 5, 12, 4294967295u}));

    ExportOptions opt;
    opt.level = 5;
    auto plan = plan_export(data, opt);
    ASSERT_TRUE(plan.ok()) << plan.error();
    // Without a choice of kinds a level gets all six, in this running order. Naming a level also
    // turns the global items off.
    EXPECT_EQ(plan->items, per_level_items(5, {K::Levels, K::Models, K::Textures, K::Collision, K::Audio, K::Text}));
    EXPECT_FALSE(plan->global);
    EXPECT_EQ(plan->levels, (std::vector<uint32_t>{5}));

    // Models bring textures; the global textures come with them.
    opt.level.reset();
    opt.what = ExportKinds{false, false, true, false, false, false};
    plan = plan_export(data, opt);
    ASSERT_TRUE(plan.ok());
    std::vector<ExportItem> want;
    for (const uint32_t l : {2u, 5u, 12u, 4294967295u})
        for (const auto& i : per_level_items(l, {K::Models, K::Textures})) want.push_back(i);
    // Global items come after those of all the levels.
    want.push_back({K::GlobalTextures, std::nullopt});
    EXPECT_EQ(plan->items, want);
    EXPECT_EQ(export_kind_words(plan->kinds), (std::vector<std::string>{"textures", "models"}));

    opt.what = ExportKinds{false, true, false, false, false, true};
    plan = plan_export(data, opt);
    ASSERT_TRUE(plan.ok());
    // Four levels with audio and text give items 0 to 7, so the two global items land at 8 and 9.
    EXPECT_EQ(plan->items.size(), 4u * 2 + 2);
    EXPECT_EQ(plan->items.at(8), (ExportItem{K::GlobalAudio, std::nullopt}));
    EXPECT_EQ(plan->items.at(9), (ExportItem{K::GlobalText, std::nullopt}));

    // Level 7 has a folder but no header and level 3 has no folder at all; both give the same
    // error.
    for (const uint32_t missing : {7u, 3u}) {
        opt.level = missing;
        EXPECT_EQ(plan_export(data, opt).error(),
                  xerr(fmt::format("level {:02} is not in the archive at {}", missing, data.string()), kRead));
    }
    // Comes last, since no plan can be made for this folder once toc.bin is gone.
    fs::remove(data / "toc.bin");
    EXPECT_EQ(plan_export(data, {}).error(),
              xerr(data.string() + " is not a Quelm data folder (no toc.bin); extract the disc first", kRead));
}

TEST(ExportCommand, OneLevelReadsNoGlobalData) {
    // "5" and "05" name the same level, so asking for level 5 must still run each item once.
    const fs::path data = export_data_folder("export-one-level", {"5", "05", "06"});
    ExportRun run(data.parent_path() / "out");
    run.opt.threads = 1;
    run.opt.level = 5;
    auto r = run.run(data);
    ASSERT_TRUE(r.ok()) << r.error();
    std::vector<ExportCall> want;
    for (const K k : {K::Levels, K::Models, K::Textures, K::Collision, K::Audio, K::Text}) {
        want.push_back({k, false, 5});
        want.push_back({k, true, 5});
    }
    EXPECT_EQ(run.log->copy(), want);
    // The description must agree with the plan: just the chosen level, and no global data.
    const std::string info = read_file(run.opt.target / "export-info.json");
    EXPECT_NE(info.find("\"levels\": [5],\n  \"global\": false,"), std::string::npos) << info;
}

TEST(ExportCommand, UnfinishedFilesOfAnEarlierRunAreRemoved) {
    const fs::path data = export_data_folder("export-leftovers", {});
    const fs::path out = data.parent_path() / "out";
    // The three unfinished files lie at different depths and two lack a number before the suffix,
    // so the search must go through subfolders and match on the ending .partial.
    write_file(out / "textures/a.png.123.partial", "x");
    write_file(out / "audio/levels/03/b.wav.partial", "x");
    write_file(out / "models/c.partial", "x");
    write_file(out / "models/keep.gltf", "x");
    // A link to a folder elsewhere is not followed.
    write_file(data.parent_path() / "elsewhere/d.partial", "x");
    // Following this link would delete a file outside the output folder, which the check on
    // d.partial below would catch.
    fs::create_directory_symlink(data.parent_path() / "elsewhere", out / "link");
    ExportRun run(out);
    ASSERT_TRUE(run.run(data).ok());
    const auto infos = run.ev.infos();
    EXPECT_EQ(std::count(infos.begin(), infos.end(), "removed 3 unfinished file(s) of an interrupted export"), 1);
    EXPECT_FALSE(fs::exists(out / "models/c.partial"));
    EXPECT_TRUE(fs::exists(out / "models/keep.gltf"));
    EXPECT_TRUE(fs::exists(data.parent_path() / "elsewhere/d.partial"));

    // The first run left nothing to remove, so the second must not report a removal, not even one
    // of 0 files.
    ExportRun again(out);
    ASSERT_TRUE(again.run(data).ok());
    for (const auto& i : again.ev.infos()) EXPECT_FALSE(i.starts_with("removed ")) << i;
    // An output folder that doesn't exist yet counts as having nothing to remove.
    EXPECT_EQ(remove_unfinished_exports(out / "missing"), 0u);
}

TEST(ExportCommand, FailedRunLeavesNoDescription) {
    const fs::path data = export_data_folder("export-failed", {"01"});
    const fs::path out = data.parent_path() / "out";
    // Stands for the description of an earlier, complete run. It has to go before the exporters
    // start, or a failed run would leave it describing files that have since changed.
    write_file(out / "export-info.json", "{}");
    ExportRun run(out, [&](const ExportCall& c, ExportContext& ctx) -> XResult<void> {
        if (c.kind == K::Collision) {
            // Checked from inside an exporter, because after the run one couldn't tell whether the
            // old description went at the start or at the failure.
            EXPECT_FALSE(fs::exists(out / "export-info.json"));
            return xerr("levels/01/core_data.bin: bad; run `quelm-extract verify` and re-extract", kDamaged);
        }
        return write_export_file(ctx, "done/" + std::to_string(static_cast<int>(c.kind)) + (c.then ? "b" : "a"),
                                 std::vector<uint8_t>{1});
    });
    // One thread makes sure that the levels, models and textures items have finished by the time
    // collision fails.
    run.opt.threads = 1;
    auto r = run.run(data);
    ASSERT_FALSE(r.ok());
    // The exporter's error comes back unchanged, message and code alike.
    EXPECT_EQ(r.error(), xerr("levels/01/core_data.bin: bad; run `quelm-extract verify` and re-extract", kDamaged));
    EXPECT_FALSE(fs::exists(out / "export-info.json"));
    // Files finished before the failure stay in place; the run doesn't undo them.
    EXPECT_TRUE(fs::exists(out / "done/2a"));
}

TEST(ExportCommand, SkippedNotesAreCappedInEventsButAllDescribed) {
    const fs::path data = export_data_folder("export-skipped", {"01"});
    ExportRun run(data.parent_path() / "out", [](const ExportCall& c, ExportContext& ctx) -> XResult<void> {
        if (c.kind == K::Text && !c.then)
            for (int i = 0; i < 120; ++i) note_skipped(ctx, "note " + std::to_string(i));
        return {};
    });
    run.opt.what = ExportKinds{false, false, false, false, false, true};
    auto r = run.run(data);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->skipped, 120u);
    std::vector<std::string> notes;
    for (const auto& i : run.ev.infos())
        if (i.starts_with("skipped: ") || i.starts_with("\u2026")) notes.push_back(i);
    // The first 50 notes are sent as events, followed by one line for the other 120 - 50 = 70,
    // which makes 51. The summary above still counts all 120.
    ASSERT_EQ(notes.size(), 51u);
    EXPECT_EQ(notes.front(), "skipped: note 0");
    EXPECT_EQ(notes.at(49), "skipped: note 49");
    EXPECT_EQ(notes.back(), "\u2026 and 70 more skipped items");
    const std::string info = read_file(run.opt.target / "export-info.json");
    // The last note is directly followed by the end of the list and of the document, so the cap
    // doesn't apply to the file.
    EXPECT_NE(info.find("\"note 119\"]\n}\n"), std::string::npos);
}

// The description file as a whole: member order, the folders by their
// names' bytes, and the summary counting it as one more file.
TEST(ExportCommand, DescriptionFileAndSummary) {
    const fs::path data = export_data_folder("export-description", {"03"});
    write_file(data / "extract-info.json", R"({"game":"kep1","disc":"SCUS_010.01","files":3})");
    ExportRun run(data.parent_path() / "out", [](const ExportCall& c, ExportContext& ctx) -> XResult<void> {
        // Each item is called twice; returning on the second call keeps each file written, and the
        // note made, once.
        if (c.then) return {};
        switch (c.kind) {
            case K::Levels: return write_export_file(ctx, "levels/03/level.json", std::vector<uint8_t>(10, 1));
            case K::Models: return write_export_file(ctx, "models/levels/03/mobys/1.bin", std::vector<uint8_t>(7, 1));
            // A path without a folder is tallied under its own name. The capital Z (0x5A) also
            // sorts before the small l (0x6C), which shows that folders are ordered by byte value
            // and not alphabetically.
            case K::Audio: return write_export_file(ctx, "Zeta", std::vector<uint8_t>(2, 1));
            case K::GlobalText: note_skipped(ctx, "global/all_text.bin: \"x\""); return {};
            default: return {};
        }
    });
    auto r = run.run(data);
    ASSERT_TRUE(r.ok()) << r.error();
    // The three files add up to 10 + 7 + 2 = 19 bytes. The quotes in the skipped note must come
    // out escaped.
    EXPECT_EQ(read_file(run.opt.target / "export-info.json"),
              "{\n"
              "  \"format\": 1,\n"
              "  \"extractor_version\": \"0.3.9\",\n"
              "  \"disc\": \"SCUS_010.01\",\n"
              "  \"kinds\": [\"textures\", \"audio\", \"models\", \"levels\", \"collision\", \"text\"],\n"
              "  \"levels\": [3],\n"
              "  \"global\": true,\n"
              "  \"files\": 3,\n"
              "  \"bytes\": 19,\n"
              "  \"folders\": {\n"
              "    \"Zeta\": {\n      \"files\": 1,\n      \"bytes\": 2\n    },\n"
              "    \"levels\": {\n      \"files\": 1,\n      \"bytes\": 10\n    },\n"
              "    \"models\": {\n      \"files\": 1,\n      \"bytes\": 7\n    }\n"
              "  },\n"
              "  \"skipped\": [\"global/all_text.bin: \\\"x\\\"\"]\n"
              "}\n");
    // The summary counts the description as a fourth file, but its bytes are not added to the 19.
    EXPECT_EQ(r->files, 4u);
    EXPECT_EQ(r->bytes, 19u);
    EXPECT_EQ(r->skipped, 1u);
    EXPECT_EQ(r->levels, (std::vector<uint32_t>{3}));
    EXPECT_EQ(r->folders.at("models"), (FolderTally{1, 7}));

    // Without a text "disc" the value is null.
    for (const char* text : {R"({"disc":5})", "not json", R"({"game":"kep1"})"}) {
        write_file(data / "extract-info.json", text);
        ExportRun again(data.parent_path() / "out");
        ASSERT_TRUE(again.run(data).ok());
        EXPECT_NE(read_file(again.opt.target / "export-info.json").find("\"disc\": null,"), std::string::npos) << text;
    }
}

TEST(ExportCommand, FreeSpaceCheck) {
    const fs::path data = export_data_folder("export-space", {"01"});
    write_file(data / "levels/01/core_data.bin", std::string(1000, 'c'));
    write_file(data / "levels/01/gs_ram.bin", std::string(100, 'g'));
    const fs::path out = data.parent_path() / "out";
    // Textures 300 + 500, levels 2000, models 2000, collision 500.
    const uint64_t need = 300 + 500 + 2000 + 2000 + 500 + (uint64_t{64} << 20);
    struct Case {
        std::optional<uint64_t> free;
        bool ok;
    };
    // The limit is inclusive: exactly the needed amount passes and one byte less fails. An unknown
    // amount lets the run go on with a message.
    for (const Case& c : {Case{need, true}, Case{need - 1, false}, Case{std::nullopt, true}}) {
        ExportRun run(out);
        run.opt.level = 1;
        run.opt.what = ExportKinds{false, false, true, true, true, false};
        run.opt.free_space = [&](const fs::path& p) {
            // The space is asked for at the target, not at the data folder.
            EXPECT_EQ(p, out);
            return c.free;
        };
        auto r = run.run(data);
        ASSERT_EQ(r.ok(), c.ok) << (r.ok() ? "" : r.error().message);
        const auto infos = run.ev.infos();
        const bool unknown =
            std::count(infos.begin(), infos.end(), "free disk space unknown on this platform; not checked");
        EXPECT_EQ(unknown, !c.free);
        if (!c.ok) {
            // The need and one byte less both round to 64 MiB, so the message shows the same
            // figure twice.
            EXPECT_EQ(r.error(), xerr("not enough free space at " + out.string() +
                                          " for the export: about 64 MiB needed, 64 MiB available",
                                      kDiskFull));
            // The refusal comes before any exporter has been called.
            EXPECT_TRUE(run.log->copy().empty());
        }
    }
}

TEST(ExportCommand, EstimatesFromFileSizes) {
    const fs::path data = export_data_folder("export-estimates", {"04"});
    write_file(data / "levels/04/core_data.bin", std::string(1001, 'c'));
    write_file(data / "levels/04/gs_ram.bin", std::string(10, 'g'));
    write_file(data / "levels/04/gameplay_ntsc.bin", std::string(33, 't'));
    write_file(data / "levels/04/sound_bank.bin", std::string(5, 's'));
    write_file(data / "levels/04/music/a.bin", std::string(7, 'm'));
    write_file(data / "levels/04/speech/b.bin", std::string(11, 'v'));
    write_file(data / "global/sound_bank.bin", std::string(2, 's'));
    write_file(data / "global/music.bin", std::string(3, 'm'));
    write_file(data / "global/vizod_boss_audio/x", std::string(4, 'x'));
    write_file(data / "global/post_credits_audio/y", std::string(6, 'y'));
    write_file(data / "global/all_text.bin", std::string(9, 't'));
    write_file(data / "global/hud_banks/h0", std::string(20, 'h'));
    write_file(data / "global/hud_banks/h1", "h");
    // A folder's own size depends on the file system, so it is read here and not written as a
    // constant. folder_size counts it along with the 20 + 1 bytes of the two files.
    const uint64_t sub = [&] {
        fs::create_directories(data / "global/hud_banks/sub");
        struct stat st {};
        ::lstat((data / "global/hud_banks/sub").c_str(), &st);
        return static_cast<uint64_t>(st.st_size);
    }();
    EXPECT_EQ(folder_size(data / "global/hud_banks"), 21 + sub);
    EXPECT_EQ(folder_size(data / "nowhere"), 0u);
    // Each expected pair is the weight for progress, then the bytes needed on disk. Divisions
    // round down: with 1001 bytes of core data, textures weigh 1001 / 4 = 250 plus 10 for
    // gs_ram.bin, and need 3 * 10 + 1001 / 2 = 530 bytes. Audio adds 5 + 7 + 11 = 23 and needs
    // four times that. Level 9 has no files and gives zeros, not an error.
    const struct {
        ExportItem item;
        ExportEstimate want;
    } cases[] = {
        {{K::Textures, 4}, {250 + 10, 30 + 500}},
        {{K::Audio, 4}, {23, 92}},
        {{K::Levels, 4}, {500, 2002}},
        {{K::Collision, 4}, {125, 500}},
        {{K::Models, 4}, {500, 2002}},
        {{K::Text, 4}, {33, 33}},
        {{K::Textures, 9}, {0, 0}},
        {{K::GlobalAudio, std::nullopt}, {15, 60}},
        {{K::GlobalText, std::nullopt}, {9, 18}},
        {{K::GlobalTextures, std::nullopt}, {22 + sub, 4 * (21 + sub)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(estimate_export_item(data, c.item), c.want) << static_cast<int>(c.item.kind);
    }
    // A weight of 0 counts as 1 in the progress total.
    ExportOptions opt;
    opt.what = ExportKinds{false, false, false, false, false, true};
    write_file(data / "levels/04/gameplay_ntsc.bin", "");
    auto plan = plan_export(data, opt);
    ASSERT_TRUE(plan.ok());
    // The emptied level text weighs 1 in place of 0 and the global text 9. The bytes needed get no
    // such minimum: 0 + 18.
    EXPECT_EQ(plan->total_weight, 1u + 9u);
    EXPECT_EQ(plan->bytes_needed, 18u);
}

TEST(ExportCommand, TheStandInNotesEveryItem) {
    const fs::path data = export_data_folder("export-stand-in", {"01"});
    Events ev;
    ExportOptions opt;
    const ExporterTable stand_in = exporters_stand_in();
    opt.exporters = &stand_in;
    opt.target = data.parent_path() / "out";
    opt.free_space = [](const fs::path&) { return std::optional<uint64_t>(uint64_t{1} << 40); };
    auto r = export_command(data, opt, ev.sink());
    ASSERT_TRUE(r.ok()) << r.error();
    const auto infos = ev.infos();
    // Six items for the level and three global ones give nine notes, which are the last events of
    // the run. They are sorted before comparing because several threads may deliver them in any
    // order.
    const std::vector<std::string> skipped(infos.end() - 9, infos.end());
    std::vector<std::string> sorted = skipped;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{
                          "skipped: global: the audio exporter is not part of this build yet",
                          "skipped: global: the text exporter is not part of this build yet",
                          "skipped: global: the textures exporter is not part of this build yet",
                          "skipped: levels/01: the audio exporter is not part of this build yet",
                          "skipped: levels/01: the collision exporter is not part of this build yet",
                          "skipped: levels/01: the levels exporter is not part of this build yet",
                          "skipped: levels/01: the models exporter is not part of this build yet",
                          "skipped: levels/01: the text exporter is not part of this build yet",
                          "skipped: levels/01: the textures exporter is not part of this build yet",
                      }));
    EXPECT_EQ(r->files, 1u);
    EXPECT_EQ(r->skipped, 9u);
    EXPECT_EQ(fs::directory_iterator(opt.target)->path().filename(), "export-info.json");
    // The label is the path of an archive file, with the level number padded to two digits.
    EXPECT_EQ(export_item_label({K::Text, 7}), "levels/07/gameplay_ntsc.bin");
    EXPECT_EQ(export_item_label({K::GlobalTextures, std::nullopt}), "global/hud_header.bin");
}

}  // namespace
}  // namespace qz::extract
