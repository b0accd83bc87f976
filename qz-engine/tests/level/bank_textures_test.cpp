// FX bank pictures as console-alpha textures, the list the particle load
// keeps, the water set-up's texture cache and the water material.
#include <gtest/gtest.h>

#include "qz-engine/src/level/bank_textures.hpp"

namespace qz::engine {
namespace {

using formats::RgbaPicture;
using platform::Images;

// A w × h picture whose pixel k is (k, 2k, 3k, alpha k).
RgbaPicture counting_picture(uint32_t w, uint32_t h, const std::vector<uint8_t>& alphas) {
    // The first factor is widened to size_t so the byte count is not worked out in 32 bits; the
    // pixels start as zeros.
    RgbaPicture p{std::vector<uint8_t>(size_t{w} * h * 4), w, h};
    for (size_t k = 0; k < size_t{w} * h; ++k) {
        // The casts wrap at 256, so a test that compares these channels must wrap its expected
        // value in the same way.
        p.rgba[4 * k] = uint8_t(k);
        p.rgba[4 * k + 1] = uint8_t(2 * k);
        p.rgba[4 * k + 2] = uint8_t(3 * k);
        // The alphas repeat when there are fewer of them than pixels, so {255} gives one alpha
        // throughout. The list must not be empty, or the remainder divides by zero.
        p.rgba[4 * k + 3] = alphas[k % alphas.size()];
    }
    return p;
}

// Alpha is halved rounding down, with 255 as the one exception. So 127 gives 63, 129 gives 64 and
// 254 gives 127, but 255 gives 128 where plain halving would give 127.
TEST(BankTextures, AlphaGoesBackToTheConsoleScale) {
    const std::vector<uint8_t> in = {0, 1, 127, 128, 254, 255, 2, 129};
    const std::vector<uint8_t> out = {0, 0, 63, 64, 127, 128, 1, 64};
    Images images;
    const auto h = texture_from_bank_rgba(images, counting_picture(4, 2, in));
    ASSERT_TRUE(h);
    // The handle is asserted first because the pointer from get is dereferenced here without a
    // check of its own.
    const platform::Image& image = *images.get(h);
    EXPECT_EQ(image.width, 4u);
    EXPECT_EQ(image.height, 2u);
    EXPECT_EQ(image.mip_levels, 1u);
    EXPECT_TRUE(image.copy_source);
    EXPECT_FALSE(image.render_target);
    // 4 x 2 pixels of four bytes. It has to stop the test on a mismatch, as the loop below indexes
    // up to byte 31.
    ASSERT_EQ(image.pixels.size(), 32u);
    for (size_t k = 0; k < 8; ++k) {
        // The cast to int makes the failure message print the alpha as a number and not as a
        // character.
        EXPECT_EQ(image.pixels[4 * k + 3], out[k]) << "alpha " << int(in[k]);
        // Only alpha is rescaled; the three colour bytes come through as they were.
        EXPECT_EQ(image.pixels[4 * k], uint8_t(k));
        EXPECT_EQ(image.pixels[4 * k + 1], uint8_t(2 * k));
        EXPECT_EQ(image.pixels[4 * k + 2], uint8_t(3 * k));
    }
    // Every byte value against the plain rule.
    for (int a = 0; a < 256; ++a)
        EXPECT_EQ(bank_console_alpha(uint8_t(a)), a == 255 ? 128 : a / 2) << a;
    // Asserted, since reading an empty optional below would be undefined.
    ASSERT_TRUE(image.sampler.has_value());
    const platform::Sampler& s = *image.sampler;
    using platform::AddressMode;
    using platform::ImageFilter;
    EXPECT_EQ(s.address_u, AddressMode::Repeat);
    EXPECT_EQ(s.address_v, AddressMode::Repeat);
    EXPECT_EQ(s.address_w, AddressMode::ClampToEdge);
    EXPECT_EQ(s.mag_filter, ImageFilter::Linear);
    EXPECT_EQ(s.min_filter, ImageFilter::Linear);
    EXPECT_EQ(s.mip_filter, ImageFilter::Nearest);
    EXPECT_EQ(s.anisotropy_clamp, 1u);
    EXPECT_EQ(s.lod_min, 0.0f);
    EXPECT_EQ(s.lod_max, 32.0f);
}

// A record fits when its byte count is exactly width x height x 4, so one with too many bytes is
// refused just like one with too few.
TEST(BankTextures, ARecordThatDoesNotFitItsSizeIsAnEmptyEntry) {
    RgbaPicture short_one = counting_picture(4, 4, {255});
    // 4 x 4 needs 64 bytes, so this is one whole pixel short.
    short_one.rgba.resize(60);
    RgbaPicture long_one = counting_picture(2, 2, {255});
    long_one.rgba.push_back(7);
    // In 32 bits 0x10000 x 0x10000 wraps to 0, which would match the empty pixel vector and pass
    // just as the picture of size 0 does.
    RgbaPicture huge{{}, 0x10000, 0x10000};  // 2^34 bytes claimed: no overflow to 0
    struct Case {
        const char* what;
        FxTextureRecord record;
        bool fits;
    };
    const Case cases[] = {
        {"whole", counting_picture(4, 4, {255}), true},
        {"empty of size 0", RgbaPicture{{}, 0, 0}, true},
        {"short", short_one, false},
        {"one byte over", long_one, false},
        {"huge", huge, false},
        {"absent", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // fx_texture_fits takes a picture, not a record, so the absent case can only go through
        // texture_from_bank_rgba.
        if (c.record) {
            EXPECT_EQ(fx_texture_fits(*c.record), c.fits) << c.what;
        }
        // A new store for each case, so its size shows whether this record alone added an image; a
        // refused one must leave nothing behind.
        Images images;
        const auto h = texture_from_bank_rgba(images, c.record);
        EXPECT_EQ(bool(h), c.fits) << c.what;
        EXPECT_EQ(images.size(), c.fits ? 1u : 0u) << c.what;
    }

    // Entries 1, 2 and 4 all end up empty, but only 2 and 4 are reported: an absent picture is no
    // error.
    std::vector<std::optional<RgbaPicture>> bank = {counting_picture(2, 2, {255}), std::nullopt, short_one,
                                                    counting_picture(1, 1, {3}), long_one};
    ::testing::internal::CaptureStderr();
    const FxTextureList list = fx_texture_list(bank);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said,
              "particles: FX texture 2 has 60 bytes for 4 x 4\n"
              "particles: FX texture 4 has 17 bytes for 2 x 2\n");
    // Refused records become empty entries and are not dropped, so an index into the bank is still
    // right for the list.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], bank[0]);
    EXPECT_FALSE(list[1]);
    EXPECT_FALSE(list[2]);
    EXPECT_EQ(list[3], bank[3]);
    EXPECT_FALSE(list[4]);
    // The list made, its entries all fit: nothing more is said.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(fx_texture_list(list), list);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The cache is indexed like the list and grows up to the index asked for. Each slot is filled at
// most once, so asking again costs no new image.
TEST(WaterTextureCache, MadeOnceAndNeverEmptiedAgain) {
    const FxTextureList list = {counting_picture(2, 2, {255}), std::nullopt, counting_picture(1, 1, {0}),
                                std::nullopt, std::nullopt, counting_picture(2, 1, {128})};
    Images images;
    BankTextureCache cache;
    // Outside the list or without a picture: none, the cache untouched.
    for (int32_t index : {-1, 6, 7, 1, 3, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        // 1 and 3 lie inside the list but have no picture, 6 is the first index past its end, and
        // the two extremes would expose a comparison that wraps or changes sign.
        EXPECT_FALSE(water_texture_cached(cache, images, list, index)) << index;
        EXPECT_TRUE(cache.empty()) << index;
    }
    // Index 5 first: six slots, five of them empty.
    const auto five = water_texture_cached(cache, images, list, 5);
    ASSERT_TRUE(five);
    ASSERT_EQ(cache.size(), 6u);
    for (size_t k = 0; k < 5; ++k) EXPECT_FALSE(cache[k]) << k;
    EXPECT_EQ(images.get(*five)->width, 2u);
    // Byte 3 is the first pixel's alpha, 128 halved, so the cached path uses the same conversion
    // as the direct one.
    EXPECT_EQ(images.get(*five)->pixels[3], 64);
    // The same index again: the same texture, no new one.
    EXPECT_EQ(water_texture_cached(cache, images, list, 5), five);
    EXPECT_EQ(images.size(), 1u);
    // A lower index than the first one asked for: its slot already exists, so it is filled in
    // place and the cache keeps its six slots.
    const auto zero = water_texture_cached(cache, images, list, 0);
    ASSERT_TRUE(zero);
    EXPECT_NE(*zero, *five);
    EXPECT_EQ(cache.size(), 6u);
    EXPECT_EQ(images.size(), 2u);
    // An empty entry stays none, asked twice.
    EXPECT_FALSE(water_texture_cached(cache, images, list, 1));
    EXPECT_FALSE(water_texture_cached(cache, images, list, 1));
    EXPECT_FALSE(cache[1]);
    // A shorter list later: the entries made stay, asked within the list.
    const FxTextureList shorter = {counting_picture(1, 1, {0})};
    EXPECT_EQ(water_texture_cached(cache, images, shorter, 0), zero);
    // Slot 5 still holds a texture, yet the answer is none: the index is checked against the list
    // passed in before the cache is looked at.
    EXPECT_FALSE(water_texture_cached(cache, images, shorter, 5));
    EXPECT_EQ(cache.size(), 6u);
}

TEST(WaterMaterials, TheContextsFogAndBuffersWithTheSurfacesOwnValues) {
    WaterMaterialContext context;
    context.fog.colour = {0.5f, 0.25f, 0.125f, 1.0f};
    context.fog.ramp = {-1.0f, 255.0f, 0.0f, 255.0f};
    // Bare ids are enough here, because the material only copies the handles and the test never
    // looks a buffer up.
    context.draw_buffer = platform::Handle<platform::StorageBuffer>{3};
    context.ripple_buffer = platform::Handle<platform::StorageBuffer>{4};
    WaterMaterials materials;
    const WaterParams params_a = {0x3F000000, 0x40000000, 0, 0, 7, 1830, 1738, 0};
    const WaterParams params_b = {0, 0x40400000, 0, 0, 8, 0, 1738, 0};
    const auto a = add_water_material(context, materials, platform::ImageHandle{9}, params_a, 7);
    const auto b = add_water_material(context, materials, platform::ImageHandle{10}, params_b, 8);
    // The context gathers the handles in the order the materials were added.
    ASSERT_EQ(context.materials, (std::vector<platform::Handle<WaterMaterial>>{a, b}));
    const WaterMaterial& m = *materials.get(b);
    EXPECT_EQ(m.fog.colour, context.fog.colour);
    EXPECT_EQ(m.fog.ramp, context.fog.ramp);
    EXPECT_EQ(m.params, params_b);
    EXPECT_EQ(m.texture, platform::ImageHandle{10});
    EXPECT_EQ(m.draw_buffer.id, 3u);
    EXPECT_EQ(m.ripple_buffer.id, 4u);
    EXPECT_EQ(m.draw_index, 8u);
    // The first material is read after the second was added, to show that each keeps its own draw
    // index and params.
    EXPECT_EQ(materials.get(a)->draw_index, 7u);
    EXPECT_EQ(materials.get(a)->params, params_a);
}

}  // namespace
}  // namespace qz::engine
