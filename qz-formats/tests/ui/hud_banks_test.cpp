/*
 * Builds HUD headers, bank contents and GUI sprite blocks in memory, then checks what the readers
 * make of them. Sample ties the HUD tests together: a spec becomes header bytes, two filled banks
 * go beside them, and read_hud_banks joins both into the HudBanks that the icon and frame lookups
 * take. The failure tests start from good input, change one thing and compare the full error,
 * including offsets and sizes. The GUI tests do the same with sprite specs, and pin down the
 * fixed-point scales, the handling of repeated keys and the cap on total work.
 */
#include "qz-formats/src/ui/hud_banks.hpp"

#include <gtest/gtest.h>

#include "qz-formats/tests/support/expect_format.hpp"
#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/level_writers.hpp"

namespace qz::formats {
namespace {

using namespace testing;

// Red equals the index, so a lookup of the wrong entry shows at once, and the seed separates one
// palette from another. Sums wrap at 256: with seed 1, entry 200 is red 200, green 1 + 600 = 601,
// stored as 89, blue 55 and alpha 200 ^ 1 = 201.
std::vector<Rgba> colours(uint8_t seed) {
    std::vector<Rgba> c(256);
    for (int i = 0; i < 256; ++i) c[i] = {uint8_t(i), uint8_t(seed + i * 3), uint8_t(255 - i), uint8_t(i ^ seed)};
    return c;
}

// Bank 0: palette 0 and an 8 x 4 texture; bank 2: palette 1 and a 2 x 2 texture.
struct Sample {
    HudSpec spec;
    std::vector<uint8_t> bank0, bank2;
    // Indices 8 and 16 trade places in the console's palette order, and 200 is stored at entry
    // 208, so a decoder that skips the reordering gets three of these four pixels wrong. Index 3
    // stays where it is.
    std::vector<uint8_t> pixels0 = std::vector<uint8_t>(32), pixels1 = {3, 8, 16, 200};
    Sample() {
        for (size_t i = 0; i < pixels0.size(); ++i) pixels0[i] = uint8_t(i * 7 + 1);
        ByteWriter b0;
        b0.raw(console_palette(colours(1))).raw(pixels0);
        bank0 = b0.bytes;
        ByteWriter b2;
        // The 16 zero bytes put the pixels at offset 16. They end at 20, and the alignment moves
        // the palette to 32, which is the 0x20 in spec.palettes.
        b2.zeros(16).raw(pixels1).align(16).raw(console_palette(colours(2)));
        bank2 = b2.bytes;
        // Each icon is an id, a frame count and a first frame. The 0xFFFF entry ends the table and
        // must stay last.
        spec.icons = {{7, 3, 1}, {9, 1, 3}, {0xFFFF, 5, 0}};
        // Each frame is a palette index and a texture index. The last three are bad on purpose:
        // reading the header accepts them, and the error comes only when such a frame is asked
        // for.
        spec.frames = {{0, 0}, {0, 0}, {1, 1}, {0, 1}, {0x8000, 0}, {2, 0}, {0, 2}};
        spec.palettes = {0, 0x80000020};  // the top bit of an offset is ignored
        // Width and height are stored as powers of two: 3 and 2 give 8 x 4, 1 and 1 give 2 x 2.
        spec.textures = {{1024, 3, 2}, {16, 1, 1}};
        // Running totals per bank: an entry belongs to the first bank whose total exceeds its
        // index. Palette 0 is below 1 and lies in bank 0; bank 1 adds none; palette 1 is first
        // below the 2 of bank 2.
        spec.palette_ends = {1, 1, 2, 2, 2};
        spec.texture_ends = {1, 1, 2, 2, 2};
        spec.bank_sizes = {uint32_t(bank0.size()), 0, uint32_t(bank2.size()), 0, 0};
    }
    // These are views into this Sample's vectors, so the Sample has to outlive any use of the bank
    // bytes.
    std::array<Bytes, 5> banks() const { return {bank0, {}, bank2, {}, {}}; }
    HudBanks read() const { return *read_hud_banks(hud_header_bytes(spec), banks()); }
};

TEST(HudBanks, IconFrames) {
    const auto hud = Sample().read();
    struct Case {
        int16_t id;
        int32_t n;
        int32_t frame;
    };
    // The result is the first frame plus n while n is below the count: id 7 with n 2 gives 1 + 2 =
    // 3, and n 3 is past its three frames. An unknown id, or an n out of range, gives frame 0.
    const Case cases[] = {{7, 0, 1}, {7, 2, 3}, {7, 3, 0}, {9, 0, 3}, {9, 1, 0}, {42, 0, 0}, {-1, 0, 0}, {7, -1, 0}};
    for (const auto& c : cases) EXPECT_EQ(hud_icon_frame(hud, c.id, c.n), c.frame) << c.id << " " << c.n;

    HudSpec only_end;
    // A lookup that took the terminator for an icon would return 4 + 1 = 5 for id -1 and n 1.
    // Sample's own terminator starts at frame 0 and could not show that mistake.
    only_end.icons = {{0xFFFF, 4, 4}};
    const auto empty = *read_hud_banks(hud_header_bytes(only_end), {});
    EXPECT_EQ(hud_icon_frame(empty, 0, 0), 0);
    EXPECT_EQ(hud_icon_frame(empty, -1, 1), 0);
}

TEST(HudBanks, FramesDecodePixelForPixel) {
    const Sample s;
    const auto hud = s.read();
    struct Case {
        int32_t frame;
        const std::vector<uint8_t>& pixels;
        uint8_t palette_seed;
        uint32_t width, height;
    };
    const Case cases[] = {{1, s.pixels0, 1, 8, 4}, {2, s.pixels1, 2, 2, 2}};
    for (const auto& c : cases) {
        auto pic = hud_frame_rgba(hud, c.frame);
        ASSERT_TRUE(pic.ok()) << pic.error().message();
        EXPECT_EQ(pic->width, c.width);
        EXPECT_EQ(pic->height, c.height);
        const auto want = colours(c.palette_seed);
        ASSERT_EQ(pic->rgba.size(), 4 * c.pixels.size());
        for (size_t i = 0; i < c.pixels.size(); ++i) {
            // The expected colour is indexed directly, in plain order, because only the stored
            // palette is in the console's order.
            const Rgba& w = want[c.pixels[i]];
            EXPECT_EQ(pic->rgba[4 * i], w.r) << c.frame << ":" << i;
            EXPECT_EQ(pic->rgba[4 * i + 1], w.g) << c.frame << ":" << i;
            EXPECT_EQ(pic->rgba[4 * i + 2], w.b) << c.frame << ":" << i;
            EXPECT_EQ(pic->rgba[4 * i + 3], w.a) << c.frame << ":" << i;  // alpha as stored
        }
    }
    // Frame 3: palette 0 with texture 1.
    auto mixed = hud_frame_texture(hud, 3);
    ASSERT_TRUE(mixed.ok());
    EXPECT_EQ(mixed->width, 2u);
    // Equal pointers show that the texture refers to the bank bytes instead of copying them, here
    // with pixels from bank 2 and a palette from bank 0.
    EXPECT_EQ(mixed->pixels.data(), hud.banks[2].data() + 16);
    EXPECT_EQ(mixed->palette.data(), hud.banks[0].data());
}

TEST(HudBanks, FrameFailures) {
    Sample s;
    // Sizes 4 and 4 mean 16 x 16, so 256 bytes from 2000, while bank 2 holds 1056. The palette
    // added next needs 1024 bytes from 900 and overruns the same bank.
    s.spec.textures.push_back({2000, 4, 4});  // pixels past bank 2's end
    s.spec.palettes.push_back(900);            // a palette past bank 2's end
    s.spec.frames.push_back({3, 0});  // palette 3 of 3
    s.spec.frames.push_back({0, 3});
    // Both totals rise to 3 at bank 2, which places the new palette 2 and texture 2 there. Frames
    // 5 and 6 of the Sample now reach these entries and fail on their ranges, not on their
    // indices.
    s.spec.palette_ends = {1, 1, 3, 3, 3};
    s.spec.texture_ends = {1, 1, 3, 3, 3};
    const auto hud = *read_hud_banks(hud_header_bytes(s.spec), s.banks());
    struct Case {
        int32_t frame;
        FormatError want;
    };
    const Case cases[] = {
        {9, FormatError::msg("hud frame index out of range")},
        {-1, FormatError::msg("hud frame index out of range")},
        {4, FormatError::msg("hud frame with negative palette or texture")},
        {5, FormatError::range("hud palette", 900, 1024, s.bank2.size())},
        {6, FormatError::range("hud texture pixels", 2000, 256, s.bank2.size())},
        {7, FormatError::msg("hud frame entry out of range")},
        {8, FormatError::msg("hud frame entry out of range")},
    };
    for (const auto& c : cases) expect_outcome(hud_frame_texture(hud, c.frame), c.want, std::to_string(c.frame));
}

TEST(HudBanks, HeaderFailures) {
    const Sample s;
    auto header = hud_header_bytes(s.spec);
    // Patches a copy, so the good header stays unchanged for the other cases.
    auto with_u16 = [&](size_t at, uint16_t v) {
        ByteWriter w{header};
        w.put_u16(at, v);
        return w.bytes;
    };
    auto with_u32 = [&](size_t at, uint32_t v) {
        ByteWriter w{header};
        w.put_u32(at, v);
        return w.bytes;
    };
    HudSpec unterminated = s.spec;
    // Gives the terminator an ordinary id. The table still has its three entries and fits the
    // header, so only the missing 0xffff can be the cause of the failure.
    unterminated.icons.back()[0] = 12;
    struct Case {
        const char* what;
        std::vector<uint8_t> header;
        std::array<Bytes, 5> banks;
        // No value means that the read must succeed.
        std::optional<FormatError> want;
    };
    const auto banks = s.banks();
    const auto short_bank0 = std::array<Bytes, 5>{Bytes(s.bank0).first(s.bank0.size() - 1), {}, s.bank2, {}, {}};
    const Case cases[] = {
        {"179 bytes", std::vector<uint8_t>(header.begin(), header.begin() + 179), banks,
         FormatError::range("hud header", 0, 180, 179)},
        {"no icons", with_u16(0, 0), banks, FormatError::msg("implausible hud header counts")},
        {"4097 icons", with_u16(0, 4097), banks, FormatError::msg("implausible hud header counts")},
        {"16385 frames", with_u16(2, 16385), banks, FormatError::msg("implausible hud header counts")},
        {"4097 palettes", with_u32(36, 4097), banks, FormatError::msg("implausible hud header counts")},
        {"4097 textures", with_u32(68, 4097), banks, FormatError::msg("implausible hud header counts")},
        {"icon table past the end", with_u32(4, uint32_t(header.size() - 8)), banks,
         FormatError::range("hud icon table", header.size() - 8, 24, header.size())},
        {"no terminator", hud_header_bytes(unterminated), banks,
         FormatError::msg("hud icon table has no 0xffff terminator")},
        {"texture table past the end", with_u32(16, uint32_t(header.size() - 15)), banks,
         FormatError::range("hud texture table", header.size() - 15, 16, header.size())},
        {"bank 0 short", header, short_bank0, FormatError::msg("hud bank 0 shorter than its header size")},
        {"bank of size 0 may be empty", header, banks, std::nullopt},
    };
    for (const auto& c : cases) expect_outcome(read_hud_banks(c.header, c.banks), c.want, c.what);
    EXPECT_EQ(read_hud_header(header)->size(), 180u);
}

// The values are chosen to show each scale. In the first vertex 4096 reads as 1.0 and 0xF000,
// which is -4096 as a signed number, as -1.0; the halves 0x5678 and 0x1234 join low half first
// into 0x12345678.
GuiSpriteSpec quad_sprite() {
    GuiSpriteSpec s;
    s.key = 5;
    s.vertices = {{1, 2, 3, 4, 4096, 0xF000, 0x5678, 0x1234}, {0xFFFF, 0, 0, 0, 0, 0, 0, 0},
                  {0, 0, 0, 0, 0, 0, 0, 0},                    {0, 0, 0, 0, 0, 0, 0, 0}};
    // The first word holds four vertex indices, lowest byte first. The second has its upper 24
    // bits set and is read differently: its low byte 5 is kept although the sprite has only 4
    // vertices.
    s.quads = {0x03020100, 0xFFFFFF05};
    s.joints = 2;
    // Rotations are divided by 32768, so 0x4000 is 0.5 and 0x8000 is -1.0. The scaled values are
    // divided by 4096, so 8192 is 2.0, and the plain ones are kept, so 0xFFFB is -5. A last value
    // of 0xFFFF means no parent.
    s.frames = {{{0x4000, 0, 0, 0x8000, 8192, 4096, 2048, 0, 5, 0xFFFB, 7, 0xFFFF},
                 {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}}};
    s.scale = 2.0f;
    s.value6 = 66;
    return s;
}

TEST(GuiBlock, ReadsSprites) {
    GuiSpriteSpec packed;
    packed.key = 9;
    packed.packed = true;
    packed.packed_value = 0xCAFE;
    // The low 14 bits are a signed number that is multiplied by 4: 0x2000 is -8192 and gives
    // -32768, 0x1FFF is 8191 and gives 32764.
    packed.packed_vertices = {0x00002000, 0x30001FFF};
    GuiSpriteSpec replaced = packed;
    // One vertex instead of two, so that the vertex count tells which of the two sprites with key
    // 9 was kept.
    replaced.packed_vertices = {0};
    const GuiSpriteSpec sprites[] = {quad_sprite(), replaced, packed};
    auto r = read_gui_block(gui_block_bytes(sprites));
    ASSERT_TRUE(r.ok()) << r.error().message();
    ASSERT_EQ(r->size(), 2u);

    const auto& q = r->at(5);
    ASSERT_EQ(q.quads.size(), 2u);
    EXPECT_EQ(q.quads[0], (GuiQuad{0, {0x00, 1, 2, 3}}));
    EXPECT_EQ(q.quads[1], (GuiQuad{1, {0x05, 1, 2, 3}}));
    EXPECT_EQ(q.vertices[0], (GuiVertex{4, 1.0f, -1.0f, 1, 2, 3, 0x12345678}));
    EXPECT_EQ(q.vertices[1].x, -1.0f);
    EXPECT_EQ(q.value6, 66);
    EXPECT_EQ(q.scale, 2.0f * std::bit_cast<float>(0x3B5279BCu));
    ASSERT_EQ(q.frames.size(), 1u);
    const GuiJoint& j = q.frames[0][0];
    EXPECT_EQ(j.rotation, (std::array<float, 4>{0.5f, 0, 0, -1.0f}));
    EXPECT_EQ(j.scaled, (std::array<float, 2>{2.0f, 1.0f}));
    EXPECT_EQ(j.scaled2, 0.5f);
    EXPECT_EQ(j.plain, (std::array<float, 2>{5, -5}));
    EXPECT_EQ(j.last, 7.0f);
    EXPECT_EQ(j.parent, -1);
    EXPECT_EQ(j.has_parent, 0u);
    EXPECT_EQ(q.frames[0][1].has_parent, 1u);  // parent 0

    const auto& p = r->at(9);  // the later sprite with key 9
    ASSERT_EQ(p.vertices.size(), 2u);
    EXPECT_EQ(p.vertices[0], (GuiVertex{0, 0, 0, -32768.0f, -1.0f, 2.0f, 0xCAFE}));
    EXPECT_EQ(p.vertices[1], (GuiVertex{3, 0, 0, 32764.0f, 0.0f, 1.0f, 0xCAFE}));

    EXPECT_TRUE(read_gui_block(gui_block_bytes({}))->empty());
}

TEST(GuiBlock, Failures) {
    const GuiSpriteSpec one[] = {quad_sprite()};
    const auto good = gui_block_bytes(one);
    // The word at 32 is the first sprite's offset in the block. Errors from inside a sprite count
    // from that sprite's start, so the expected offsets and sizes below subtract it.
    const uint32_t sprite = *read_u32_at(good, 32);
    auto with = [&](size_t at, uint32_t v) {
        ByteWriter w{good};
        w.put_u32(at, v);
        return w.bytes;
    };
    auto past_quad = quad_sprite();
    past_quad.quads = {0xFFFFFF01, 0x04020100};
    const GuiSpriteSpec bad_quads[] = {past_quad};
    auto many = quad_sprite();
    many.frames.assign(3, many.frames[0]);
    auto many_bytes = gui_block_bytes(std::vector<GuiSpriteSpec>{many});
    many_bytes.resize(many_bytes.size() - 20);  // the last frame's second joint is cut
    const uint32_t many_sprite = *read_u32_at(many_bytes, 32);
    // A joint is 24 bytes and a frame of two joints 48. The expected error is at frame 2, joint 1,
    // twelfth u16: 2 * 48 + 24 + 22 bytes into the frame table.
    const uint32_t frames_at = *read_u32_at(many_bytes, many_sprite + 32);
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        FormatError want;
    };
    const Case cases[] = {
        {"3 bytes", {'B', 'E', '_'}, FormatError::msg("GUI block: no BE_H magic")},
        {"wrong magic", with(0, 0x485F4543), FormatError::msg("GUI block: no BE_H magic")},
        {"27 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 27), FormatError::range("u32", 24, 4, 27)},
        {"no room for the entries", std::vector<uint8_t>(good.begin(), good.begin() + 28),
         FormatError::range("u32", 28, 4, 28)},
        {"sprite past the end", with(32, uint32_t(good.size() + 1)),
         FormatError::range("GUI sprite", good.size() + 1, 0, good.size())},
        {"sprite header cut", with(32, uint32_t(good.size() - 30)), FormatError::range("u32", 32, 4, 30)},
        {"vertex past the sprite", with(sprite + 16, uint32_t(good.size() - sprite - 20)),
         FormatError::range("u16", good.size() - sprite, 2, good.size() - sprite)},
        {"quad index past the vertices", gui_block_bytes(bad_quads),
         FormatError::msg("GUI sprite: quad [0, 1, 2, 4] past its 4 vertices")},
        {"joint cut", many_bytes,
         FormatError::range("u16", frames_at + 2 * 48 + 24 + 22, 2, many_bytes.size() - many_sprite)},
    };
    for (const auto& c : cases) expect_outcome(read_gui_block(c.block), c.want, c.what);

    // A frame stride of 0 repeats one frame; the work is bounded all the same.
    auto huge = good;
    ByteWriter w{huge};
    // 65535 frames of 65535 joints make over four billion joints. One such frame would already
    // need 1,572,840 bytes, far more than the block has, so getting the limit's error and not a
    // range error shows that the total is checked before the joints are read through.
    w.put_u16(sprite + 8, 0xFFFF);   // frames
    w.put_u16(sprite + 10, 0);       // stride
    w.put_u16(sprite + 4, 0xFFFF);   // joints
    w.put_u32(sprite + 32, 0);       // frame table at the sprite's start
    auto r = read_gui_block(w.bytes);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), FormatError::msg("GUI block: more than 2097152 vertices, quads and joints"));
}

}  // namespace
}  // namespace qz::formats
