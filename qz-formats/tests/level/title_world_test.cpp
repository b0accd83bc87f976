/*
 * Builds title world lumps, armour archives and file names in memory and checks what the readers
 * make of them, down to the position and size in each range error. A lump starts with a header of
 * 32-bit words, and its word at 4, the data base, splits it: bytes before the base go into a
 * synthesized core index, bytes from it on become the core data. sample_title_world supplies the
 * common input, and tests override header words either through spec.words before building or by
 * patching a copy of the finished bytes. The logo and effects are read by a separate call on the
 * same lump.
 */
#include "qz-formats/src/level/title_world.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"
#include "qz-formats/tests/support/wad_pack.hpp"

namespace qz::formats {
namespace {

using namespace testing;

// Each channel follows its own formula, so swapped channels or a wrong palette index change the
// result. Entry 250 is (250, 238, 5, 126): 3 * 250 wraps to 238, and ~250 keeps the low byte 5.
// Alpha stays within 1 to 128.
std::vector<Rgba> colours() {
    std::vector<Rgba> c(256);
    for (int i = 0; i < 256; ++i) c[i] = {uint8_t(i), uint8_t(3 * i), uint8_t(~i), uint8_t(i / 2 + 1)};
    return c;
}

// i * 13 alone repeats every 256 bytes, which would make all rows equal. Adding i >> 10 raises the
// values by one for each 1024-byte row of 256 RGBA pixels, so a shifted row is noticed.
std::vector<uint8_t> logo_bytes() {
    std::vector<uint8_t> b(kTitleLogoSize);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 13 + (i >> 10));
    return b;
}

TitleWorldSpec sample_title_world() {
    TitleWorldSpec s;
    s.gs_image = bytes_of_text("gs memory image");
    // The palette fills the first 1024 bytes of the effects data, so the six pixel bytes lie at
    // offsets 1024 to 1029.
    ByteWriter fx;
    fx.raw(console_palette(colours())).raw(std::vector<uint8_t>{1, 2, 3, 250, 9, 8});
    s.fx_data = fx.bytes;
    // An entry is palette offset, pixel offset, width, height. The third one starts at 1026 and
    // takes the last four pixel bytes; the others with a zero width, a negative offset or an
    // offset far outside must come back without a picture.
    s.fx_entries = {{0, 1024, 2, 2}, {0, 1024, 0, 1}, {0, 1026, 2, 2}, {2000000, 1024, 2, 1}, {-1, 0, 1, 1},
                    {0, 5000000, 1, 1}};
    s.gameplay = bytes_of_text("gameplay block");
    s.scene_chunks = bytes_of_text("scene chunk table");
    s.logo = logo_bytes();
    return s;
}

// Plain and packed input must give the same result, so one set of expectations runs over both.
TEST(TitleWorld, ReadsTheLumpPlainOrPacked) {
    auto spec = sample_title_world();
    // Pairs of lump offset and value. Both tables are laid over bytes of the header itself, at
    // 0x40 and 0x50, so no extra records have to be built.
    spec.words = {{8, 2}, {12, 0x40}, {0x18, 1}, {0x1C, 0x50}, {0x70, 0xAB}};
    const auto lump = title_world_lump_bytes(spec);
    const uint32_t base = *read_u32_at(lump, 4);
    for (const auto& input : {lump, wad_pack(lump)}) {
        auto w = read_title_world(input);
        ASSERT_TRUE(w.ok()) << w.error().message();
        // The text has 15 bytes and the stored image is padded to a multiple of 16, hence the
        // comparison of just the first 15. The gameplay block is likewise compared by its 14 text
        // bytes, whereas the scene chunks have a stored end and must match exactly.
        EXPECT_EQ(w->gs_image.size() % 16, 0u);
        EXPECT_EQ(std::vector<uint8_t>(w->gs_image.begin(), w->gs_image.begin() + 15), bytes_of_text("gs memory image"));
        EXPECT_EQ(w->core_data, std::vector<uint8_t>(lump.begin() + base, lump.end()));
        EXPECT_EQ(std::vector<uint8_t>(w->gameplay.begin(), w->gameplay.begin() + 14), bytes_of_text("gameplay block"));
        EXPECT_EQ(w->scene_chunks, bytes_of_text("scene chunk table"));
        // The synthesized index: a core header, then the lump's first B bytes.
        ASSERT_EQ(w->core_index.size(), 256u + base);
        EXPECT_TRUE(std::equal(lump.begin(), lump.begin() + base, w->core_index.begin() + 256));
        const Bytes index(w->core_index);
        EXPECT_EQ(*read_u32_at(index, 0), 2u);
        // The copied lump bytes sit behind a 256-byte header, so an offset into them grows by 256:
        // 0x40 becomes 0x140. Counts and offsets into the core data stay as they are.
        EXPECT_EQ(*read_u32_at(index, 4), 0x40u + 256);
        EXPECT_EQ(*read_u32_at(index, 24), 1u);
        EXPECT_EQ(*read_u32_at(index, 28), 0x50u + 256);
        EXPECT_EQ(*read_u32_at(index, 92), *read_u32_at(lump, 0x5C) + 256);
        EXPECT_EQ(*read_u32_at(index, 104), 16u);
        // The core data size has no word of its own in the lump; it follows from the lump length
        // minus the base.
        EXPECT_EQ(*read_u32_at(index, 140), lump.size() - base);
        EXPECT_EQ(*read_u32_at(index, 144), 0xABu);
        EXPECT_EQ(*read_u32_at(index, 12), 0u);  // no occlusion block
        EXPECT_EQ(*read_u32_at(index, 20), 0u);  // no collision block
        // The header's tables point into the copy: two gs_ram records from lump byte 0x40.
        ASSERT_EQ(w->header.gs_ram.size(), 2u);
        EXPECT_TRUE(std::equal(w->header.gs_ram[0].bytes.begin(), w->header.gs_ram[0].bytes.end(), lump.begin() + 0x40));
        ASSERT_EQ(w->header.moby_classes.size(), 1u);
        auto fx_bank = find_core_block(w->header.blocks, w->core_data, "fx_bank");
        ASSERT_TRUE(fx_bank.ok()) << fx_bank.error().message();
        // Comparing pointers shows that the block is a view into core_data at offset 16, not a
        // copy, so it depends on the lifetime of that buffer.
        EXPECT_EQ((*fx_bank)->data(), w->core_data.data() + 16);
    }
}

// Gives the mapped words recognizable values and then compares the first 188 header bytes at once,
// so a word in the wrong field and a stray value in an unlisted field both fail.
TEST(TitleWorld, EveryHeaderWordLandsInItsCoreHeaderField) {
    // Where each lump word goes in the synthesized core header, and whether it
    // is moved by 256 (offsets into the copy of the lump behind the header).
    struct Field {
        size_t index, lump;
        bool moved;
    };
    std::vector<Field> fields = {{0, 8, false},     {4, 12, true},      {8, 16, false},     {16, 20, false},
                                 {96, 0x60, false}, {100, 0x64, false}, {104, 0x68, false}, {108, 0x6C, true},
                                 {144, 0x70, false}, {148, 0x74, false}};
    // Nine pairs of count and offset follow each other and keep their place: 24 is 0x18, so k = 8
    // maps 0x58 to 88 and 0x5C to 92. Only the second word of a pair is moved.
    for (size_t k = 0; k < 9; ++k) {
        fields.push_back({24 + 8 * k, 0x18 + 8 * k, false});
        fields.push_back({28 + 8 * k, 0x1C + 8 * k, true});
    }
    // Table counts stay 0 so that their offsets need not point at records;
    // block offsets stay inside the core data; kept words get marks.
    auto spec = sample_title_world();
    // Covers word 8 and the counts of the first seven pairs. The counts at 0x50 and 0x58 are left
    // out and carry marks, as the read succeeds whatever they hold here.
    const std::vector<size_t> zero_counts = {8, 0x18, 0x20, 0x28, 0x30, 0x38, 0x40, 0x48};
    const std::vector<std::pair<size_t, uint32_t>> blocks = {{16, 0x20}, {20, 0x30}, {0x60, 0x40}, {0x64, 0x50}};
    for (const Field& f : fields) {
        // The mark contains its own source offset: word 12 holds 0xA000000C and must appear in the
        // index as 0xA000010C, which tells at a glance where a misplaced value came from.
        uint32_t v = 0xA0000000u + uint32_t(f.lump);
        if (std::find(zero_counts.begin(), zero_counts.end(), f.lump) != zero_counts.end()) v = 0;
        for (auto [at, offset] : blocks)
            if (at == f.lump) v = offset;
        if (f.lump == 0x68) v = 16;  // the fx bank
        spec.words.emplace_back(f.lump, v);
    }
    const auto lump = title_world_lump_bytes(spec);
    const uint32_t base = *read_u32_at(lump, 4);
    auto w = read_title_world(lump);
    ASSERT_TRUE(w.ok()) << w.error().message();

    // Starting from zeros makes the comparison cover the fields without a source word too; they
    // must be 0.
    std::vector<uint8_t> want(188, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) want[at + i] = uint8_t(v >> (8 * i));
    };
    // Expected values are read back from the finished lump rather than from the spec, so they hold
    // for whatever the builder stored.
    for (const Field& f : fields) put(f.index, *read_u32_at(lump, f.lump) + (f.moved ? 256 : 0));
    put(140, uint32_t(lump.size() - base));
    EXPECT_EQ(std::vector<uint8_t>(w->core_index.begin(), w->core_index.begin() + 188), want);
    ASSERT_EQ(w->core_index.size(), 256u + base);
    EXPECT_TRUE(std::all_of(w->core_index.begin() + 188, w->core_index.begin() + 256, [](uint8_t b) { return b == 0; }));
}

// Each case changes one thing in a good lump and states the exact error, or no error where the
// read must still succeed. Neighbouring values on both sides of a limit are covered where the
// limit is inclusive.
TEST(TitleWorld, Failures) {
    const auto lump = title_world_lump_bytes(sample_title_world());
    const uint32_t base = *read_u32_at(lump, 4);
    // Works on a copy, so changes do not add up from case to case.
    auto with = [&](size_t at, uint32_t v) {
        ByteWriter w{lump};
        w.put_u32(at, v);
        return w.bytes;
    };
    // A data base equal to the length leaves no core data; the gameplay offset must then be 0.
    ByteWriter at_end{std::vector<uint8_t>(lump.begin(), lump.begin() + base)};
    at_end.put_u32(4, base);
    for (size_t w : {0x7C, 0x80, 0x84}) at_end.put_u32(w, 0);
    auto empty_core = read_title_world(at_end.bytes);
    ASSERT_TRUE(empty_core.ok()) << empty_core.error().message();
    EXPECT_TRUE(empty_core->core_data.empty());
    EXPECT_TRUE(empty_core->gameplay.empty());
    // Reused after the successful read: offset 1 is already past an empty core, while 0 was
    // accepted.
    at_end.put_u32(0x7C, 1);

    struct Case {
        const char* what;
        std::vector<uint8_t> lump;
        std::optional<FormatError> want;
    };
    const uint64_t core = lump.size() - base;
    // A base equal to the length is accepted above, and one more is refused. The cut header has a
    // valid base of 0x30, so the failure comes from the next word needed, at 0x30. For the table
    // case the limit is 256 + base, since its offset is checked within the synthesized index after
    // being moved.
    const Case cases[] = {
        {"7 bytes", std::vector<uint8_t>(7), FormatError::range("u32", 4, 4, 7)},
        {"data base -1", with(4, 0xFFFFFFFF), FormatError::msg("title world: data base 0xffffffff")},
        {"data base 0", with(4, 0), FormatError::msg("title world: data base 0x0")},
        {"data base past the end", with(4, uint32_t(lump.size() + 1)),
         FormatError::msg(fmt::format("title world: data base {:#x}", lump.size() + 1))},
        {"header cut", [&] {
             ByteWriter w{std::vector<uint8_t>(lump.begin(), lump.begin() + 0x30)};
             w.put_u32(4, 0x30);
             return w.bytes;
         }(),
         FormatError::range("u32", 0x30, 4, 0x30)},
        {"gameplay offset with no core data", at_end.bytes,
         FormatError::range("title world gameplay block", 1, 0, 0)},
        {"gameplay offset past the core", with(0x7C, uint32_t(core + 1)),
         FormatError::range("title world gameplay block", core + 1, 0, core)},
        {"GS image past the lump", with(0, uint32_t(lump.size() + 1)),
         FormatError::range("title world GS image", lump.size() + 1, 0, lump.size())},
        {"GS image after the base: empty", with(0, base + 4), std::nullopt},
        {"scene chunks past the core", with(0x84, uint32_t(core + 1)),
         FormatError::range("title world scene chunks", *read_u32_at(lump, 0x80), core + 1 - *read_u32_at(lump, 0x80),
                            core)},
        {"scene chunks reversed: empty", with(0x84, 0), std::nullopt},
        {"a table outside the index", [&] {
             ByteWriter w{with(12, 0x10000)};
             w.put_u32(8, 1);
             return w.bytes;
         }(),
         FormatError::range("gs_ram table", 0x10000 + 256, 16, 256 + base)},
    };
    for (const auto& c : cases) expect_outcome(read_title_world(c.lump), c.want, c.what);
    // Success alone would not show what was returned. A GS image start beyond the base, or a scene
    // chunk end before its start, must give an empty result and not a wrapped-around length.
    EXPECT_TRUE(read_title_world(with(0, base + 4))->gs_image.empty());
    EXPECT_TRUE(read_title_world(with(0x84, 0))->scene_chunks.empty());
}

// The logo is required, so a cut one fails the whole read, while an effect with unusable offsets
// or no width just leaves its slot empty. All six slots remain, which keeps the positions matching
// the entries.
TEST(TitleLogo, LogoAndEffectsPixelForPixel) {
    const auto lump = title_world_lump_bytes(sample_title_world());
    auto t = read_title_logo(wad_pack(lump));
    ASSERT_TRUE(t.ok()) << t.error().message();
    EXPECT_EQ(t->logo, (RgbaPicture{logo_bytes(), 256, 128}));
    ASSERT_EQ(t->effects.size(), 6u);
    // Entry 0: 2 x 2 pixels 1, 2, 3, 250 with their palette bytes as stored.
    ASSERT_TRUE(t->effects[0].has_value());
    std::vector<uint8_t> want;
    // Pixels are palette indexes, looked up in the order of colours() before console_palette.
    // Pixel 250 gives (250, 238, 5, 126), with the alpha not rescaled, unlike in the armour
    // textures.
    for (uint8_t p : {1, 2, 3, 250}) {
        const Rgba c = colours()[p];
        want.insert(want.end(), {c.r, c.g, c.b, c.a});
    }
    EXPECT_EQ(t->effects[0]->rgba, want);
    EXPECT_FALSE(t->effects[1].has_value());  // width 0
    EXPECT_TRUE(t->effects[2].has_value());   // read after the empty one
    EXPECT_FALSE(t->effects[3].has_value());  // palette past the lump
    EXPECT_FALSE(t->effects[4].has_value());  // negative offset
    EXPECT_FALSE(t->effects[5].has_value());  // pixels past the lump

    auto with = [&](size_t at, uint32_t v) {
        ByteWriter w{lump};
        w.put_u32(at, v);
        return w.bytes;
    };
    auto spec = sample_title_world();
    // 256 entries is the largest count accepted; they can all share the same palette and pixel.
    spec.fx_entries.assign(256, {0, 1024, 1, 1});
    EXPECT_EQ(read_title_logo(title_world_lump_bytes(spec))->effects.size(), 256u);
    expect_outcome(read_title_logo(with(0x58, 257)), FormatError::msg("title world: 257 FX textures"), "257");
    // The word at 132 ends at byte 136, so 135 bytes are one short. It holds the logo offset.
    expect_outcome(read_title_logo(Bytes(lump).first(135)), FormatError::range("u32", 132, 4, 135), "135");
    expect_outcome(read_title_logo(Bytes(lump).first(7)), FormatError::range("u32", 4, 4, 7), "7");
    // The logo offset counts from the data base, not from the start of the lump. The logo ends the
    // lump, so dropping one byte is enough to cut it.
    const uint64_t logo_at = uint64_t{*read_u32_at(lump, 4)} + *read_u32_at(lump, 132);
    expect_outcome(read_title_logo(Bytes(lump).first(lump.size() - 1)),
                   FormatError::range("title logo", logo_at, kTitleLogoSize, lump.size() - 1), "logo cut");
    // The first two words of the entry still fit in the last 8 bytes, and the third would start
    // right at the end. A cut table is an error for the whole read, in contrast to an entry whose
    // offsets lead outside.
    expect_outcome(read_title_logo(with(0x5C, uint32_t(lump.size() - 8))),
                   FormatError::range("u32", lump.size(), 4, lump.size()), "FX table past the lump");
}

TEST(Armour, MeshAndTextures) {
    std::vector<Rgba> c(256);
    // Red and alpha both equal the index, so the decoded pixel shows which entry was used and how
    // its alpha was scaled.
    for (int i = 0; i < 256; ++i) c[i] = {uint8_t(i), 0, 0, uint8_t(i)};
    const auto palette = console_palette(c);
    std::vector<std::vector<uint8_t>> images;
    // Every image gets its own pair of indexes, which exposes textures in the wrong order. The
    // second index is at least 0x80, where the scaled alpha is at its maximum of 255.
    for (uint8_t i = 0; i < 16; ++i) {
        const uint8_t pixels[] = {i, uint8_t(0x80 + i)};
        images.push_back(pif2_image(2, 1, palette, pixels));
    }
    // The mesh takes 5 bytes and is padded to 16, so the textures start at 16. The reader gets
    // each part as an offset and a length within the archive.
    ByteWriter archive;
    archive.raw(bytes_of_text("mesh!"));
    archive.align(16);
    const uint64_t tex_at = archive.size();
    const auto textures = armour_textures_bytes(images);
    archive.raw(textures);
    auto r = read_armour(archive.bytes, {0, 5}, {tex_at, textures.size()});
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->mesh, bytes_of_text("mesh!"));
    ASSERT_EQ(r->textures.size(), 16u);
    // Alpha on the console's scale: 5 -> 10, 0x85 -> 255.
    EXPECT_EQ(r->textures[5].rgba, (std::vector<uint8_t>{5, 0, 0, 10, 0x85, 0, 0, 255}));

    // A mesh span running past the end is cut there.
    EXPECT_EQ(read_armour(archive.bytes, {tex_at, 1u << 30}, {tex_at, textures.size()})->mesh.size(), textures.size());
    // The first word of the texture block is its count; 16 was accepted above, one more is
    // refused.
    ByteWriter seventeen{archive.bytes};
    seventeen.put_u32(tex_at, 17);
    expect_outcome(read_armour(seventeen.bytes, {0, 5}, {tex_at, textures.size()}),
                   FormatError::msg("armour: 17 textures"), "17");
    expect_outcome(read_armour(archive.bytes, {0, 5}, {archive.size() + 1, 4}),
                   FormatError::range("armour textures", archive.size() + 1, 0, archive.size()), "textures past");
    // The span is first cut to the 2 bytes that exist, and then the count does not fit. The error
    // position is 0 because it is relative to the span, not to the archive.
    expect_outcome(read_armour(archive.bytes, {0, 5}, {archive.size() - 2, 4}),
                   FormatError::range("u32", 0, 4, 2), "short texture span");
    expect_outcome(read_armour(archive.bytes, {archive.size() + 1, 5}, {tex_at, textures.size()}),
                   FormatError::range("armour mesh", archive.size() + 1, 0, archive.size()), "mesh past");
    // The word after the count is the first image offset, relative to the texture block. Offset 2
    // falls inside the count itself, where no image begins.
    ByteWriter bad_pif{archive.bytes};
    bad_pif.put_u32(tex_at + 4, 2);
    expect_outcome(read_armour(bad_pif.bytes, {0, 5}, {tex_at, textures.size()}), FormatError::msg("no PIF at 0x2"),
                   "not a PIF");
}

TEST(DataFileNames, OnlyRelativeNamesInsideTheFolder) {
    struct Case {
        const char* name;
        const char* result;  // null: refused
    };
    // Backslashes are turned into slashes, so "\\server\\x" is refused like a name with a leading
    // slash. Drive letters are refused with or without a slash after them. A doubled or trailing
    // slash leaves an empty part, but "..." is an ordinary name and passes.
    const Case cases[] = {
        {"G/ARMOR.WAD", "G/ARMOR.WAD"}, {"G\\ARMOR.WAD", "G/ARMOR.WAD"}, {"ARMOR.WAD", "ARMOR.WAD"},
        {"", nullptr},                 {"/etc/passwd", nullptr},        {"\\server\\x", nullptr},
        {"C:\\x.wad", nullptr},       {"C:x.wad", nullptr},            {"G/../../x", nullptr},
        {"..", nullptr},               {"./G/x", nullptr},              {"G//x", nullptr},
        {"G/x/", nullptr},             {"G/\x01x", nullptr},           {"G/...", "G/..."},
    };
    for (const auto& c : cases) {
        auto r = checked_data_file_name(c.name);
        if (c.result) {
            ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().message();
            EXPECT_EQ(*r, c.result);
        } else {
            EXPECT_FALSE(r.ok()) << c.name;
        }
    }
    // The cases above only tell accepted from refused; this fixes the message as well, with the
    // name quoted as it was given.
    EXPECT_EQ(checked_data_file_name("../x").error().message(),
              "data file name \"../x\" has an empty, \".\" or \"..\" part");
}

}  // namespace
}  // namespace qz::formats
