/*
 * Checks the helpers exporters use to write output and to read the data folder. Writes go through
 * an ExportContext, which places them under its root and keeps a tally by top folder and a list of
 * skipped notes; several threads may share one context. The readers are tested on a small level
 * core built in memory, first intact and then with one file at a time spoiled or removed. Errors
 * are compared by code and mostly by their full text, so a change of wording shows up here.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qz-extract/src/export/export_files.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/partial_files.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::extract {
namespace {

using testing::fresh_dir;
using testing::read_file;
using testing::write_file;

// The braces still pick the range constructor, since string iterators don't convert to uint8_t.
std::vector<uint8_t> bytes_of_text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(ExportFiles, WritesAreTalliedByTheirTopFolder) {
    const fs::path dir = fresh_dir("export-files-tally");
    ExportContext ctx(dir / "out");
    const std::vector<uint8_t> thousand(1000, 0x5a);
    ASSERT_TRUE(write_export_file(ctx, "audio/levels/03/sound_bank.json", thousand).ok());
    EXPECT_EQ(ctx.tally(), (ExportTally{{"audio", {1, 1000}}}));
    ASSERT_TRUE(write_export_file(ctx, "audio/global/x.wav", bytes_of_text("abc")).ok());
    // A path without a folder is counted under its whole name.
    ASSERT_TRUE(write_export_file(ctx, "notes.txt", bytes_of_text("hello")).ok());
    // An empty file counts as one file of 0 bytes. Its folder audio2 must not be merged with
    // audio, so the whole first path component is the key.
    ASSERT_TRUE(write_export_file(ctx, "audio2/y", {}).ok());
    EXPECT_EQ(ctx.tally(), (ExportTally{{"audio", {2, 1003}}, {"audio2", {1, 0}}, {"notes.txt", {1, 5}}}));
    EXPECT_EQ(read_file(dir / "out/audio/levels/03/sound_bank.json"), std::string(1000, 'Z'));
    EXPECT_EQ(read_file(dir / "out/notes.txt"), "hello");
    // No temporary file may remain once the writes have succeeded.
    EXPECT_TRUE(testing::partial_files(dir).empty());
}

TEST(ExportFiles, ConcurrentWritesAllCount) {
    const fs::path dir = fresh_dir("export-files-concurrent");
    ExportContext ctx(dir);
    std::vector<std::thread> threads;
    // The threads write to separate paths and share just the context, so lost updates would show
    // in the totals: 4 * 25 = 100 files of 2 bytes each. The index t is captured by value because
    // the loop goes on changing it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string rel = "models/" + std::to_string(t) + "/" + std::to_string(i);
                EXPECT_TRUE(write_export_file(ctx, rel, bytes_of_text("ab")).ok());
                note_skipped(ctx, "n");
            }
        });
    // The totals are read after all threads have ended.
    for (auto& th : threads) th.join();
    EXPECT_EQ(ctx.tally(), (ExportTally{{"models", {100, 200}}}));
    EXPECT_EQ(ctx.skipped().size(), 100u);
}

TEST(ExportFiles, FailedWritesCountNothing) {
    const fs::path dir = fresh_dir("export-files-failed");
    ExportContext ctx(dir);
    // The final name is a folder that cannot be replaced.
    write_file(dir / "textures/a.png/inside", "x");
    auto r = write_export_file(ctx, "textures/a.png", bytes_of_text("png"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, kWrite);
    EXPECT_TRUE(r.error().message.starts_with("cannot write " + (dir / "textures/a.png").string())) << r.error();
    // A parent that is a file: the folder cannot be made.
    write_file(dir / "text/blocker", "x");
    r = write_export_file(ctx, "text/blocker/en.json", bytes_of_text("{}"));
    ASSERT_FALSE(r.ok());
    // The message names the parent that couldn't be made, not the file that was asked for.
    EXPECT_EQ(r.error(), xerr("cannot write " + (dir / "text/blocker").string() + ": Not a directory", kWrite));
    // Neither failure may leave a count behind, or the description would list files that don't
    // exist.
    EXPECT_TRUE(ctx.tally().empty());
    EXPECT_EQ(read_file(dir / "text/blocker"), "x");
}

TEST(ExportFiles, JsonFilesAreIndentedWithAFinalLineFeed) {
    const fs::path dir = fresh_dir("export-files-json");
    ExportContext ctx(dir);
    JsonValue v(JsonObject{{"a", JsonValue(int64_t{1})}, {"b", JsonValue(JsonArray{JsonValue(std::string("x"))})}});
    ASSERT_TRUE(write_json_file(ctx, "levels/05/level.json", v).ok());
    // The short list stays on one line while the object is spread over several. The tally below
    // includes the final line feed.
    const std::string want = "{\n  \"a\": 1,\n  \"b\": [\"x\"]\n}\n";
    EXPECT_EQ(read_file(dir / "levels/05/level.json"), want);
    EXPECT_EQ(ctx.tally(), (ExportTally{{"levels", {1, want.size()}}}));
}

TEST(ExportFiles, RelativeToRoot) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "textures/a.png"},
        {"models/levels/05", "../../../textures/a.png"},
        {"models/levels/05/", "../../../textures/a.png"},
        {"models//levels", "../../textures/a.png"},
        {"/", "textures/a.png"},
        {"a", "../textures/a.png"},
    };
    // Each non-empty part of the folder gives one "../", so doubled, trailing or lone slashes add
    // nothing: "models//levels" has two parts and gives "../../".
    for (const auto& [folder, want] : cases) EXPECT_EQ(relative_to_root(folder, "textures/a.png"), want) << folder;
}

TEST(ExportFiles, ReadersAndTheirErrors) {
    const fs::path data = fresh_dir("export-files-readers");
    formats::testing::CoreWriter w;
    const std::vector<uint8_t> block(64, 7);
    w.set_block(formats::testing::CoreBlockField::Sky, block);
    // Index and data are taken after the block is set, so that both describe the same core.
    const std::vector<uint8_t> index = w.index();
    const std::vector<uint8_t> packed = formats::wad_pack(w.data());
    const auto put = [&](const char* rel, const std::vector<uint8_t>& b) {
        write_file(data / rel, std::string(b.begin(), b.end()));
    };
    put("levels/03/core_index.bin", index);
    put("levels/03/core_data.bin", packed);
    put("levels/03/gs_ram.bin", {1, 2, 3});

    auto core = read_level_core(data, 3);
    ASSERT_TRUE(core.ok()) << core.error();
    EXPECT_EQ(core->level, 3u);
    // The file on disk is packed, and the reader hands back the unpacked bytes.
    EXPECT_EQ(std::vector<uint8_t>(core->core.begin(), core->core.end()), w.data());
    EXPECT_EQ(std::vector<uint8_t>(core->gs_ram.begin(), core->gs_ram.end()), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(std::vector<uint8_t>(core->index.begin(), core->index.end()), index);
    EXPECT_EQ(level_file_path(*core, "level.json"), "levels/03/level.json");

    const std::string d = data.string();
    const std::string verify = "; run `quelm-extract verify` and re-extract";
    struct Case {
        const char* rel;
        std::vector<uint8_t> bytes;
        bool remove;
        ExtractError want;
    };
    // Content that can't be decoded is reported as kDamaged with advice to verify, while a missing
    // file is a plain kRead error. The index case takes its expected reason from read_core_header
    // itself, so it follows that function's wording.
    const Case cases[] = {
        {"levels/03/core_data.bin", w.data(), false,
         xerr("levels/03/core_data.bin: not a WAD stream" + verify, kDamaged)},
        {"levels/03/core_index.bin", {1, 2, 3, 4}, false,
         xerr("levels/03/core_index.bin: " +
                  formats::read_core_header(std::vector<uint8_t>{1, 2, 3, 4}, 0).error().message() + verify,
              kDamaged)},
        {"levels/03/gs_ram.bin", {}, true,
         xerr("cannot read levels/03/gs_ram.bin in " + d + ": No such file or directory", kRead)},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        if (c.remove) fs::remove(data / c.rel, ec);
        else put(c.rel, c.bytes);
        const auto r = read_level_core(data, 3);
        ASSERT_FALSE(r.ok()) << c.rel;
        EXPECT_EQ(r.error(), c.want);
        // Restores all three files, so each case starts from an intact level with a single fault.
        put("levels/03/core_index.bin", index);
        put("levels/03/core_data.bin", packed);
        put("levels/03/gs_ram.bin", {1, 2, 3});
    }
    EXPECT_EQ(archive_format_error("levels/03/x.bin", formats::FormatError::msg("bad")),
              xerr("levels/03/x.bin: bad" + verify, kDamaged));
    // A file far longer than any of a data folder is refused unread.
    {
        // The temporary stream closes at the end of this statement, leaving an empty file that is
        // then extended to one byte over 1024 MiB without writing any content.
        std::ofstream(data / "levels/03/gs_ram.bin", std::ios::binary | std::ios::trunc).flush();
        fs::resize_file(data / "levels/03/gs_ram.bin", (uint64_t{1} << 30) + 1);
        EXPECT_EQ(read_archive_file(data, "levels/03/gs_ram.bin").error(),
                  xerr("cannot read levels/03/gs_ram.bin in " + d + ": longer than 1024 MiB", kRead));
        fs::remove(data / "levels/03/gs_ram.bin");
    }
    // None of the level's files exist, and the index is the one reported.
    EXPECT_EQ(read_level_core(data, 4).error(),
              xerr("cannot read levels/04/core_index.bin in " + d + ": No such file or directory", kRead));
}

}  // namespace
}  // namespace qz::extract
