/*
 * Exports message texts from small fixture folders and compares the files written, their content
 * and the notes about skipped slots. Level texts come from a gameplay file and global texts from a
 * table of offsets, and in both a slot that does not read is noted while the others still go out.
 * A file that cannot be read or unpacked as a whole ends the export with an error instead. The
 * tests share helpers that list the output tree and lay out little-endian offsets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qz-extract/src/export/text.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"
#include "qz-extract/tests/support/export_folder.hpp"
#include "qz-extract/tests/support/export_text_folder.hpp"

namespace qz::extract {
namespace {

using testing::fresh_dir;
using testing::read_file;
using testing::write_file;

// Directory iteration has no fixed order, so the list is sorted before it is compared. A missing
// root gives an empty list, which lets a test assert that nothing was written.
std::vector<std::string> text_test_tree(const fs::path& root) {
    std::vector<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string text_test_bytes(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Writes the low byte first: 13 becomes 0d 00 00 00. The buffer must already be large enough,
// since at() throws past its end.
void text_test_put_u32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (size_t k = 0; k < 4; ++k) b.at(at + k) = static_cast<uint8_t>(v >> (8 * k));
}

// The file is compared byte for byte, so spacing and key order count. Four backslashes here are
// two in the file and one in the parsed text: the newline 0x0a is shown as \x0a, and a stored
// backslash as \x5c so that it cannot be mistaken for an escape.
constexpr const char* kTextTestEnJson =
    "{\n"
    "  \"source\": \"levels/03/gameplay_ntsc.bin\",\n"
    "  \"scope\": \"level 03\",\n"
    "  \"language\": \"en\",\n"
    "  \"slot\": 0,\n"
    "  \"encoding\": \"text: printable ASCII as is, other bytes as \\\\xNN (strings::display); bytes: stored, hex\",\n"
    "  \"messages\": [\n"
    "    {\n"
    "      \"id\": 7,\n"
    "      \"help_audio\": -1,\n"
    "      \"text\": \"Hi\\\\x0a\\\\x5c\",\n"
    "      \"bytes\": \"48690a5c\"\n"
    "    },\n"
    "    {\n"
    "      \"id\": 16,\n"
    "      \"help_audio\": 3,\n"
    "      \"text\": \"Go!\",\n"
    "      \"bytes\": \"476f21\"\n"
    "    }\n"
    "  ]\n"
    "}\n";

// The position in slots is the slot number. files must be sorted, as the tree listing is, and
// notes must match the context's skipped list exactly.
struct LevelTextCase {
    const char* name;
    std::array<std::optional<std::vector<uint8_t>>, 8> slots;
    std::vector<std::string> files;
    std::vector<std::string> notes;
};

TEST(TextExport, LevelSlots) {
    const auto block = testing::text_fixture_block();
    std::vector<uint8_t> unterminated = block;
    unterminated.back() = '!';  // the last text loses its NUL
    // Slot 0 is named en, while slots 1, 6 and 7 have no language name and fall back to their
    // number. In the last case slot 2 is noted and slot 7 is still written; the slots left empty
    // produce neither a file nor a note.
    const std::vector<LevelTextCase> cases{
        {"slot 0 only", {block}, {"text/levels/03/en.json"}, {}},
        {"every slot named",
         {block, block, block, block, block, block, block, block},
         {"text/levels/03/de.json", "text/levels/03/en.json", "text/levels/03/es.json", "text/levels/03/fr.json",
          "text/levels/03/it.json", "text/levels/03/slot1.json", "text/levels/03/slot6.json",
          "text/levels/03/slot7.json"},
         {}},
        {"a slot that does not read",
         {std::nullopt, std::nullopt, unterminated, std::nullopt, std::nullopt, std::nullopt, std::nullopt, block},
         {"text/levels/03/slot7.json"},
         {"levels/03/gameplay_ntsc.bin text slot 2: message text without NUL"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The address difference is the index of the case, which gives each one its own folder. It
        // only works because the loop takes the cases by reference.
        const fs::path root = fresh_dir(std::string("text-export-level-") + std::to_string(&c - cases.data()));
        testing::write_fixture_gameplay(root / "data", 3, testing::text_fixture_gameplay(c.slots));
        ExportContext ctx(root / "out");
        const auto r = export_level_text(root / "data", ctx, 3);
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(text_test_tree(root / "out"), c.files);
        EXPECT_EQ(ctx.skipped(), c.notes);
    }
}

TEST(TextExport, LevelDocumentAndItsJson) {
    const fs::path root = fresh_dir("text-export-level-document");
    testing::write_fixture_gameplay(root / "data", 3, testing::text_fixture_gameplay({testing::text_fixture_block()}));
    ExportContext ctx(root / "out");
    ASSERT_TRUE(export_level_text(root / "data", ctx, 3).ok());
    const fs::path en = root / "out/text/levels/03/en.json";
    EXPECT_EQ(read_file(en), kTextTestEnJson);
    // The parser's exit status is the check, so python3 has to be on the path of the machine that
    // runs the tests.
    EXPECT_EQ(std::system(("python3 -m json.tool '" + en.string() + "' >/dev/null").c_str()), 0);
}

TEST(TextExport, GlobalTable) {
    const fs::path root = fresh_dir("text-export-global");
    const auto block = testing::text_fixture_block();
    // Eight offsets: slot 0 and 7 share the block, slot 3 lies past the end,
    // slot 5 is exactly at the end (an empty block), the rest hold no messages.
    std::vector<uint8_t> file(32, 0);
    const auto empty = formats::testing::text_block_bytes({});
    // The offsets are counted from the start of the file, and 32 is the first byte after the table
    // of eight 4-byte offsets.
    const uint32_t empty_at = 32;
    file.insert(file.end(), empty.begin(), empty.end());
    const auto block_at = static_cast<uint32_t>(file.size());
    file.insert(file.end(), block.begin(), block.end());
    const auto end = static_cast<uint32_t>(file.size());
    // end + 1 and end sit on both sides of the limit: the first is refused by the range check, the
    // second passes it and leaves zero bytes for the block reader to refuse.
    const uint32_t offsets[8] = {block_at, empty_at, empty_at, end + 1, empty_at, end, empty_at, block_at};
    for (size_t s = 0; s < 8; ++s) text_test_put_u32(file, 4 * s, offsets[s]);
    write_file(root / "data/global/all_text.bin", text_test_bytes(file));
    ExportContext ctx(root / "out");
    const auto r = export_global_text(root / "data", ctx);
    ASSERT_TRUE(r.ok()) << r.error();
    // A well-formed block without messages is no failure, so slots 1, 2, 4 and 6 leave neither a
    // file nor a note.
    EXPECT_EQ(text_test_tree(root / "out"),
              (std::vector<std::string>{"text/global/all_text/en.json", "text/global/all_text/slot7.json"}));
    // The note for slot 5 takes its wording from the block reader itself, so a reworded reader
    // error does not break this test.
    EXPECT_EQ(ctx.skipped(), (std::vector<std::string>{
                                 fmt::format("global/all_text.bin slot 3: offset {:#x} past the end", end + 1),
                                 "global/all_text.bin slot 5: " +
                                     formats::read_text_block({}).error().message(),
                             }));
    // Slots 0 and 7 point at the same bytes, yet each gets its own document with its own slot
    // number and language.
    const std::string slot7 = read_file(root / "out/text/global/all_text/slot7.json");
    EXPECT_TRUE(slot7.starts_with("{\n  \"source\": \"global/all_text.bin\",\n  \"scope\": \"global\",\n"
                                  "  \"language\": \"slot7\",\n  \"slot\": 7,\n"))
        << slot7;
    EXPECT_NE(slot7.find("\"bytes\": \"48690a5c\""), std::string::npos);
}

// Twelve bytes hold three 4-byte offsets, so three notes are expected and slots 3 to 7 are not
// mentioned.
TEST(TextExport, GlobalTableOfTwelveBytesHasThreeSlots) {
    const fs::path root = fresh_dir("text-export-global-twelve");
    std::vector<uint8_t> file(12, 0);
    text_test_put_u32(file, 0, 12);  // at the end: not past it, but no block
    text_test_put_u32(file, 4, 13);
    text_test_put_u32(file, 8, 0);   // the offsets read as a block
    write_file(root / "data/global/all_text.bin", text_test_bytes(file));
    ExportContext ctx(root / "out");
    ASSERT_TRUE(export_global_text(root / "data", ctx).ok());
    EXPECT_TRUE(text_test_tree(root / "out").empty());
    const auto notes = ctx.skipped();
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_TRUE(notes[0].starts_with("global/all_text.bin slot 0: ")) << notes[0];
    EXPECT_EQ(notes[1], "global/all_text.bin slot 1: offset 0xd past the end");
    EXPECT_TRUE(notes[2].starts_with("global/all_text.bin slot 2: ")) << notes[2];
    // Offset 0 is within the file, so this failure has to come from reading the offsets as a block
    // and not from the range check.
    EXPECT_EQ(notes[2].find("past the end"), std::string::npos);
}

// Code 10 is expected when a file cannot be read and code 40 when it is there but does not unpack.
// The messages name the file relative to the data folder.
TEST(TextExport, FilesThatDoNotReadStopTheItem) {
    const fs::path root = fresh_dir("text-export-missing");
    ExportContext ctx(root / "out");
    const auto no_level = export_level_text(root / "data", ctx, 4);
    ASSERT_FALSE(no_level.ok());
    EXPECT_EQ(no_level.error().code, 10);
    EXPECT_TRUE(no_level.error().message.starts_with("cannot read levels/04/gameplay_ntsc.bin in "))
        << no_level.error().message;
    const auto no_global = export_global_text(root / "data", ctx);
    ASSERT_FALSE(no_global.ok());
    EXPECT_EQ(no_global.error().code, 10);
    EXPECT_TRUE(no_global.error().message.starts_with("cannot read global/all_text.bin in "));
    write_file(root / "data/levels/04/gameplay_ntsc.bin", "not packed");
    const auto damaged = export_level_text(root / "data", ctx, 4);
    ASSERT_FALSE(damaged.ok());
    EXPECT_EQ(damaged.error().code, 40);
    EXPECT_TRUE(damaged.error().message.starts_with("levels/04/gameplay_ntsc.bin: ")) << damaged.error().message;
    // Neither the context nor the failed exports may create the output folder.
    EXPECT_FALSE(fs::exists(root / "out"));
}

}  // namespace
}  // namespace qz::extract
