// The liquids' animated textures: the keys the sea records name, the bank
// read at level load (its lines for a missing bank and for pictures that
// cannot be drawn) and the per-frame blend against a plainly written model.
#include "qz-engine/src/sea_render/sea_fx.hpp"

#include "qz-engine/src/level/level_steps.hpp"
#include "qz-game/src/water/world/water_world.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qz::engine {
namespace {

using formats::CoreHeader;
using game::SeaRecord;

// A level core holding an FX texture table in its index and an "fx_bank"
// block in its data: picture n is `side_x` x `side_y` with its palette
// number bytes (7 n + j) & 0xFF and palette byte i = (3 n + i) & 0xFF.
struct SfxLevel {
    CoreHeader header;
    std::vector<uint8_t> index, core;
};

void sfx_put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (size_t k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

SfxLevel sfx_level(const std::vector<std::pair<uint32_t, uint32_t>>& sides, bool with_bank = true) {
    SfxLevel l;
    const uint32_t table_at = 256;
    l.index.assign(table_at, 0);
    std::vector<uint8_t> bank;
    for (size_t n = 0; n < sides.size(); ++n) {
        const auto [w, h] = sides[n];
        const uint32_t palette_at = static_cast<uint32_t>(bank.size());
        for (uint32_t i = 0; i < 1024; ++i) bank.push_back(static_cast<uint8_t>(3 * n + i));
        const uint32_t pixels_at = static_cast<uint32_t>(bank.size());
        for (uint32_t j = 0; j < w * h; ++j) bank.push_back(static_cast<uint8_t>(7 * n + j));
        const size_t at = table_at + 16 * n;
        sfx_put32(l.index, at, palette_at);
        sfx_put32(l.index, at + 4, pixels_at);
        sfx_put32(l.index, at + 8, w);
        sfx_put32(l.index, at + 12, h);
    }
    l.header.raw.fill(0);
    const auto set_word = [&](size_t at, uint32_t v) {
        for (size_t k = 0; k < 4; ++k) l.header.raw[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    set_word(88, static_cast<uint32_t>(sides.size()));
    set_word(92, table_at);
    l.core.assign(64, 0xEE);
    if (with_bank) {
        l.header.blocks.push_back({"fx_bank", l.core.size(), bank.size()});
        l.core.insert(l.core.end(), bank.begin(), bank.end());
    }
    return l;
}

SeaRecord sfx_grid_record(uint64_t row, FxAnimKey key, std::vector<game::SeaLayer> lava_passes = {}) {
    game::SeaGrid g;
    g.state.half_60 = key.first();
    g.state.byte_62 = key.count();
    g.state.bytes_48[3] = key.ticks();
    if (!lava_passes.empty()) {
        game::StripMesh m;
        m.layers = std::move(lava_passes);
        g.lava.push_back(std::move(m));
    }
    return SeaRecord{0, std::move(g), row};
}

game::SeaLayer sfx_pass(uint16_t kind, uint32_t value) {
    game::SeaLayer p;
    p.a = kind;
    p.texture = static_cast<uint16_t>(value & 0xFFFF);
    p.b = static_cast<uint16_t>(value >> 16);
    return p;
}

struct SfxRun {
    SeaFxBank bank;
    std::vector<std::string> lines;
};
SfxRun sfx_read(const SfxLevel& l, const std::vector<SeaRecord>& records) {
    SfxRun r;
    r.bank = sea_fx_bank_from(l.header, l.index, l.core, records,
                              [&](const std::string& line) { r.lines.push_back(line); });
    return r;
}

TEST(SeaFxKeys, PackFirstCountAndTicksInTheirBytes) {
    const FxAnimKey k = FxAnimKey::of(0x1234, 5, 9);
    EXPECT_EQ(k.word, 0x09051234u);
    EXPECT_EQ(k.first(), 0x1234);
    EXPECT_EQ(k.count(), 5);
    EXPECT_EQ(k.ticks(), 9);
    // The lava's passes: texture 0x2C, high half 0x1410 (20 ticks, 16 pictures).
    EXPECT_EQ(strip_pass_fx_key(sfx_pass(1, 0x1410002C)), FxAnimKey::of(44, 16, 20));
    game::SeaVazeraLiquids set;
    EXPECT_EQ(grid_set_fx_key(set), FxAnimKey::of(40, 64, 30));
}

TEST(SeaFxKeys, CollectGridsTheirAnimatedPassesSetsAndStripGroupsInOrder) {
    std::vector<SeaRecord> records;
    records.push_back(sfx_grid_record(1, FxAnimKey::of(3, 4, 2), {sfx_pass(1, 0x02010007), sfx_pass(0, 0x02010008),
                                                                  sfx_pass(2, 0x02010009), sfx_pass(1, 0x0201000A)}));
    records.push_back(SeaRecord{5, game::SeaPoolOverlay{}, 12});
    records.push_back(SeaRecord{3, game::SeaVazeraLiquids{}, 8});
    game::StripMesh strips;
    strips.layers = {sfx_pass(0, 1), sfx_pass(1, 0x0301000B)};
    records.push_back(SeaRecord{4, strips, 9});
    records.push_back(SeaRecord{1, game::SeaOcean{}, 6});
    const auto keys = sea_fx_keys(records);
    const std::vector<std::pair<uint64_t, FxAnimKey>> want = {
        {1, FxAnimKey::of(3, 4, 2)},   {1, FxAnimKey{0x02010007}}, {1, FxAnimKey{0x0201000A}},
        {8, FxAnimKey::of(40, 64, 30)}, {9, FxAnimKey{0x0301000B}},
    };
    EXPECT_EQ(keys, want);
}

TEST(SeaFxBankRead, CopiesEveryPictureOfAKeyOutOfTheBank) {
    const SfxLevel l = sfx_level({{64, 64}, {64, 64}, {64, 64}});
    const SfxRun r = sfx_read(l, {sfx_grid_record(1, FxAnimKey::of(1, 2, 4))});
    EXPECT_TRUE(r.lines.empty());
    ASSERT_EQ(r.bank.size(), 1u);
    const auto& frames = r.bank.at(FxAnimKey::of(1, 2, 4));
    ASSERT_EQ(frames.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const size_t n = 1 + i;
        for (size_t j : {size_t{0}, size_t{1}, size_t{4095}})
            EXPECT_EQ(frames[i].pixels[j], static_cast<uint8_t>(7 * n + j)) << i << " " << j;
        for (size_t b : {size_t{0}, size_t{513}, size_t{1023}})
            EXPECT_EQ(frames[i].palette[b], static_cast<uint8_t>(3 * n + b)) << i << " " << b;
    }
}

TEST(SeaFxBankRead, FailsAKeyWithOneBadPictureNamingTheRowFirstAndCount) {
    // Pictures 3 to 6, the fifth (number 5) 64 x 32.
    const SfxLevel l = sfx_level({{64, 64}, {64, 64}, {64, 64}, {64, 64}, {64, 64}, {64, 32}, {64, 64}});
    const SfxRun r = sfx_read(l, {sfx_grid_record(1, FxAnimKey::of(3, 4, 2)), sfx_grid_record(0, FxAnimKey::of(0, 3, 2))});
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "sea: 879 sea: FX frames 3..+4 are not all 64\u00d764: not drawn");
    EXPECT_EQ(r.bank.count(FxAnimKey::of(3, 4, 2)), 0u);
    EXPECT_EQ(r.bank.count(FxAnimKey::of(0, 3, 2)), 1u);  // the other key is kept
}

TEST(SeaFxBankRead, EdgeCases) {
    struct Case {
        const char* name;
        SfxLevel level;
        std::vector<SeaRecord> records;
        std::vector<std::string> lines;
        size_t keys;
    };
    SfxLevel past_end = sfx_level({{64, 64}, {64, 64}});
    past_end.index.resize(256 + 16);  // the table's second record passes the index's end
    SfxLevel no_table = sfx_level({{64, 64}});
    for (size_t k = 92; k < 96; ++k) no_table.header.raw[k] = 0;  // offset 0: no table
    SfxLevel at_one = sfx_level({{64, 64}});  // the table moved to offset 1, the lowest that is read
    const std::vector<uint8_t> record(at_one.index.begin() + 256, at_one.index.end());
    at_one.index.assign(1, 0);
    at_one.index.insert(at_one.index.end(), record.begin(), record.end());
    at_one.header.raw[92] = 1;
    at_one.header.raw[93] = 0;
    SfxLevel bank_short = sfx_level({{64, 64}});
    bank_short.header.blocks[0].size -= 1;  // the pixels run one byte past the block
    std::vector<Case> cases;
    cases.push_back({"no bank block", sfx_level({{64, 64}}, false), {sfx_grid_record(1, FxAnimKey::of(0, 1, 1))},
                     {"sea: no FX bank: the liquid grids are not drawn"}, 0});
    cases.push_back({"no keys, no bank: silent", sfx_level({}, false), {SeaRecord{1, game::SeaOcean{}, 6}}, {}, 0});
    cases.push_back({"table past the data: every key fails", past_end, {sfx_grid_record(3, FxAnimKey::of(0, 1, 1))},
                     {"sea: 1018 sea: FX frames 0..+1 are not all 64\u00d764: not drawn"}, 0});
    cases.push_back({"no table", no_table, {sfx_grid_record(4, FxAnimKey::of(0, 1, 1))},
                     {"sea: 327 liquid: FX frames 0..+1 are not all 64\u00d764: not drawn"}, 0});
    cases.push_back({"a table at offset 1", at_one, {sfx_grid_record(4, FxAnimKey::of(0, 1, 1))}, {}, 1});
    cases.push_back({"picture past the bank", bank_short, {sfx_grid_record(5, FxAnimKey::of(0, 1, 1))},
                     {"sea: 1260 liquid: FX frames 0..+1 are not all 64\u00d764: not drawn"}, 0});
    cases.push_back({"first past the table", sfx_level({{64, 64}}), {sfx_grid_record(0, FxAnimKey::of(1, 1, 1))},
                     {"sea: 994 liquid: FX frames 1..+1 are not all 64\u00d764: not drawn"}, 0});
    cases.push_back({"count running past the table", sfx_level({{64, 64}, {64, 64}}),
                     {sfx_grid_record(0, FxAnimKey::of(1, 2, 1))},
                     {"sea: 994 liquid: FX frames 1..+2 are not all 64\u00d764: not drawn"}, 0});
    cases.push_back({"the same key twice: one message", sfx_level({{32, 64}}),
                     {sfx_grid_record(2, FxAnimKey::of(0, 1, 1)), sfx_grid_record(1, FxAnimKey::of(0, 1, 1))},
                     {"sea: 460 / 317 liquid: FX frames 0..+1 are not all 64\u00d764: not drawn"}, 0});
    cases.push_back({"the same key twice, read once", sfx_level({{64, 64}}),
                     {sfx_grid_record(2, FxAnimKey::of(0, 1, 1)), sfx_grid_record(1, FxAnimKey::of(0, 1, 1))}, {}, 1});
    cases.push_back({"a key of no pictures is kept", sfx_level({{64, 64}}), {sfx_grid_record(2, FxAnimKey::of(0, 0, 1))},
                     {}, 1});
    for (const Case& c : cases) {
        const SfxRun r = sfx_read(c.level, c.records);
        EXPECT_EQ(r.lines, c.lines) << c.name;
        EXPECT_EQ(r.bank.size(), c.keys) << c.name;
    }
}

// The level-load step on the level-5 sea: its grid's key (pictures 3..+4)
// against a bank without the block and a bank whose fifth picture is 64 x 32.
TEST(SeaFxLoadStep, PrintsItsLinesOnStandardError) {
    auto world = std::make_shared<game::WaterWorld>();
    world->sea_records.push_back(sfx_grid_record(1, FxAnimKey::of(3, 4, 2)));
    WaterLevelData water;
    water.water_world = world;
    const std::filesystem::path dir = "/nonexistent";
    struct Case {
        SfxLevel level;
        std::string err;
        size_t keys;
    };
    const std::vector<std::pair<uint32_t, uint32_t>> good(7, {64, 64});
    std::vector<std::pair<uint32_t, uint32_t>> bad = good;
    bad[5] = {64, 32};
    const Case cases[] = {
        {sfx_level(good, false), "sea: no FX bank: the liquid grids are not drawn\n", 0},
        {sfx_level(bad), "sea: 879 sea: FX frames 3..+4 are not all 64\u00d764: not drawn\n", 0},
        {sfx_level(good), "", 1},
    };
    for (const Case& c : cases) {
        const LevelFiles files{dir, 5, c.level.header, c.level.index, c.level.core, {}, {}, {}};
        testing::internal::CaptureStderr();
        const SeaFxBank bank = load_sea_fx_bank(files, water);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(bank.size(), c.keys);
    }
    const SfxLevel l = sfx_level(good, false);
    const LevelFiles files{dir, 5, l.header, l.index, l.core, {}, {}, {}};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(load_sea_fx_bank(files, WaterLevelData{}).empty());  // no water world: silent
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(SeaFxTable, ReadsWhollyInsideOrNamesTheRange) {
    std::vector<uint8_t> data(64, 0);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    auto ok = read_fx_texture_table(data, 16, 3, "fx_textures");
    ASSERT_TRUE(ok.ok());
    ASSERT_EQ(ok->size(), 3u);
    EXPECT_EQ((*ok)[2].bytes[15], 63);
    auto bad = read_fx_texture_table(data, 17, 3, "fx_textures");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), formats::FormatError::range("fx_textures", 17, 48, 64));
    EXPECT_FALSE(read_fx_texture_table(data, 65, 0, "fx_textures").ok());
    EXPECT_FALSE(read_fx_texture_table(data, 0, UINT64_MAX / 8, "fx_textures").ok());
    EXPECT_TRUE(read_fx_texture_table(data, 64, 0, "fx_textures").ok());
}

TEST(SeaFxBlend, StepsAndWeightsFollowTheFrameCounter) {
    struct Case {
        uint64_t frame;
        uint8_t ticks;
        size_t pictures;
        size_t a, b;
        float k;
    };
    const Case cases[] = {
        {0, 4, 3, 0, 1, 0.0f},  {6, 4, 3, 1, 2, 0.5f},  {11, 4, 3, 2, 0, 0.75f}, {3, 4, 3, 0, 1, 0.75f},
        {4, 4, 3, 1, 2, 0.0f},  {12, 4, 3, 0, 1, 0.0f}, {5, 1, 1, 0, 0, 0.0f},   {7, 3, 2, 0, 1, 1.0f / 3.0f},
        {(uint64_t{1} << 40) + 1, 2, 5, ((uint64_t{1} << 39)) % 5, ((uint64_t{1} << 39) + 1) % 5, 0.0f},
    };
    for (const Case& c : cases) {
        const auto s = fx_blend_step(c.frame, c.ticks, c.pictures);
        ASSERT_TRUE(s) << c.frame;
        EXPECT_EQ(s->a, c.a) << c.frame;
        EXPECT_EQ(s->b, c.b) << c.frame;
        EXPECT_FLOAT_EQ(s->k, c.k) << c.frame;
    }
    // 2^40 + 1 over 2 as floats: both round to 2^39, so the weight is 0, not 0.5.
    EXPECT_EQ(fx_blend_step((uint64_t{1} << 40) + 1, 2, 5)->k, 0.0f);
    EXPECT_FALSE(fx_blend_step(9, 0, 3));
    EXPECT_FALSE(fx_blend_step(9, 4, 0));
}

FxFrame sfx_frame(uint32_t seed) {
    FxFrame f;
    uint32_t s = seed;
    const auto next = [&] {
        s = s * 1103515245u + 12345u;
        return static_cast<uint8_t>(s >> 16);
    };
    for (auto& p : f.pixels) p = next();
    for (auto& p : f.palette) p = next();
    return f;
}

TEST(SeaFxBlend, MatchesAPlainModelChannelByChannel) {
    const FxFrame a = sfx_frame(1), b = sfx_frame(2);
    for (float k : {0.0f, 0.25f, 0.5f, 0.999f, 1.0f / 3.0f}) {
        std::vector<uint8_t> out = {9, 9};  // appended after what the buffer holds
        blend_fx_frames(a, b, k, out);
        ASSERT_EQ(out.size(), 2 + 4 * kFxFramePixels);
        EXPECT_EQ(out[0], 9);
        for (size_t j = 0; j < kFxFramePixels; ++j) {
            for (size_t c = 0; c < 3; ++c) {
                const float from_b = float(b.palette[4 * b.pixels[j] + c]) * k;
                const float from_a = float(a.palette[4 * a.pixels[j] + c]) * (1.0f - k);
                const float sum = from_b + from_a;
                const int want = sum < 0.0f ? 0 : sum > 255.0f ? 255 : static_cast<int>(std::trunc(sum));
                ASSERT_EQ(out[2 + 4 * j + c], want) << k << " " << j << " " << c;
            }
            ASSERT_EQ(out[2 + 4 * j + 3], 128);
        }
    }
}

TEST(SeaFxBlend, SaturatesOutsideTheByteRange) {
    FxFrame a, b;
    a.palette[0] = 255;
    b.palette[0] = 255;
    b.palette[1] = 200;
    std::vector<uint8_t> out;
    blend_fx_frames(a, b, 2.0f, out);  // 510 and 400 - 0
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    out.clear();
    blend_fx_frames(a, b, -1.0f, out);  // -255 + 510, -200
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
}

struct SfxImagesRig {
    SeaFxBank bank;
    SeaFxImages state;
    platform::Images images;
    FxAnimKey key = FxAnimKey::of(0, 3, 4);
    SfxImagesRig() { bank[key] = {sfx_frame(10), sfx_frame(11), sfx_frame(12)}; }
};

TEST(SeaFxImage, BlendsOncePerRunIntoOneImagePerKey) {
    SfxImagesRig rig;
    SeaFxRun run{{}, &rig.bank, 6};
    ASSERT_TRUE(update_fx_texture(run, rig.key, rig.state, rig.images));
    ASSERT_EQ(rig.state.fx_images.size(), 1u);
    const auto handle = rig.state.fx_images.at(rig.key);
    const auto version = rig.images.version(handle);
    std::vector<uint8_t> want;
    blend_fx_frames(rig.bank[rig.key][1], rig.bank[rig.key][2], 0.5f, want);
    const platform::Image* image = rig.images.get(handle);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 64u);
    EXPECT_EQ(image->height, 64u);
    EXPECT_EQ(image->pixels, want);

    run.frame = 0;  // a second call of the run: no new blend
    EXPECT_TRUE(update_fx_texture(run, rig.key, rig.state, rig.images));
    EXPECT_EQ(rig.images.version(handle), version);
    EXPECT_EQ(rig.images.get(handle)->pixels, want);
    EXPECT_EQ(run.done.size(), 1u);

    SeaFxRun next{{}, &rig.bank, 0};  // the next run blends again, into the same image
    EXPECT_TRUE(update_fx_texture(next, rig.key, rig.state, rig.images));
    EXPECT_EQ(rig.images.size(), 1u);
    EXPECT_NE(rig.images.version(handle), version);
    want.clear();
    blend_fx_frames(rig.bank[rig.key][0], rig.bank[rig.key][1], 0.0f, want);
    EXPECT_EQ(rig.images.get(handle)->pixels, want);
}

TEST(SeaFxImage, KeysTheBankLacksAreNotReady) {
    SfxImagesRig rig;
    SeaFxRun run{{}, &rig.bank, 0};
    EXPECT_FALSE(update_fx_texture(run, FxAnimKey::of(1, 3, 4), rig.state, rig.images));
    SeaFxRun without{{}, nullptr, 0};
    EXPECT_FALSE(update_fx_texture(without, rig.key, rig.state, rig.images));
    SeaFxBank empty;
    SeaFxRun none{{}, &empty, 0};
    EXPECT_FALSE(update_fx_texture(none, rig.key, rig.state, rig.images));
    EXPECT_EQ(rig.images.size(), 0u);
    EXPECT_TRUE(run.done.empty());
}

TEST(SeaFxImage, AKeyWithoutTicksKeepsItsImagesPixels) {
    SfxImagesRig rig;
    const FxAnimKey still = FxAnimKey::of(0, 3, 0);
    rig.bank[still] = rig.bank[rig.key];
    SeaFxRun run{{}, &rig.bank, 5};
    EXPECT_TRUE(update_fx_texture(run, still, rig.state, rig.images));
    const auto handle = rig.state.fx_images.at(still);
    EXPECT_EQ(rig.images.get(handle)->pixels, std::vector<uint8_t>(4 * kFxFramePixels, 0));
    EXPECT_TRUE(rig.state.pixel_scratch.empty());
}

}  // namespace
}  // namespace qz::engine
