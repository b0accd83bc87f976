/*
 * Tests a PNG writer and its deflate compressor from two sides: a small reader here decodes the
 * compressed blocks into tokens, while zlib and libpng read back the finished streams and files.
 * The tokens show which matches were chosen, which a round trip can't, since many different blocks
 * inflate to the same bytes. Inputs come from fixed seeds and formulas, so the output can be
 * compared exactly and, in the last test, pinned by a hash. Several helpers hold expectations of
 * their own, so calling one is already a check.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "qz-extract/src/export/png.hpp"
#include "qz-extract/src/sha1.hpp"
#include "qz-extract/tests/support/disc_builder.hpp"

namespace qz::extract {
namespace {

std::vector<uint8_t> png_test_noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> b(n);
    for (auto& c : b) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after a few steps (bit 0 just alternates),
        // so bits 16 to 23 are taken.
        c = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

// Palette-index pictures: runs and repeats of a few values, like the textures.
std::vector<uint8_t> png_test_indices(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) px[size_t{y} * w + x] = static_cast<uint8_t>(((x / 4) ^ (y / 3)) & 0x1F);
    }
    return px;
}

std::vector<uint8_t> png_test_inflate(std::span<const uint8_t> z, size_t expect) {
    // With 16 spare bytes a stream that is slightly too long still inflates, and the caller sees
    // its real size; an exact buffer would give just Z_BUF_ERROR.
    std::vector<uint8_t> out(expect + 16);
    uLongf n = static_cast<uLongf>(out.size());
    const int rc = uncompress(out.data(), &n, z.data(), static_cast<uLong>(z.size()));
    EXPECT_EQ(rc, Z_OK);
    out.resize(rc == Z_OK ? n : 0);
    return out;
}

// One token of a fixed-Huffman block: a literal, or a match (length, distance).
struct PngTestToken {
    // -1 marks a match, because 0 is a valid literal. The comparison covers all three fields, so
    // the unused ones must hold these defaults.
    int literal = -1;
    uint32_t length = 0, distance = 0;
    bool operator==(const PngTestToken&) const = default;
};
PngTestToken png_lit(int v) { return {v, 0, 0}; }
PngTestToken png_match(uint32_t l, uint32_t d) { return {-1, l, d}; }

// Reads back the tokens of one final fixed block, checking its header and end.
std::vector<PngTestToken> png_test_tokens(std::span<const uint8_t> block) {
    size_t bit = 0;
    // Header and extra bits are packed with the least significant bit first. A block that ends too
    // early throws here instead of reading past the span.
    const auto get = [&](uint32_t n) {
        uint32_t v = 0;
        for (uint32_t k = 0; k < n; ++k, ++bit) {
            if (bit / 8 >= block.size()) throw std::runtime_error("past the end");
            v |= ((block[bit / 8] >> (bit % 8)) & 1u) << k;
        }
        return v;
    };
    const auto code = [&](uint32_t n) {  // most significant bit first
        uint32_t v = 0;
        for (uint32_t k = 0; k < n; ++k) v = (v << 1) | get(1);
        return v;
    };
    // The smallest length and distance of each code, to which the extra bits are added. Length 258
    // has a code of its own, although 227 + 31 would reach it too; 257 is read as 227 + 30.
    static constexpr uint16_t kLb[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr uint16_t kDb[] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                       33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                       1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    EXPECT_EQ(get(1), 1u);
    EXPECT_EQ(get(2), 1u);
    std::vector<PngTestToken> out;
    for (;;) {
        // Fixed codes are 7, 8 or 9 bits long, and no code begins another, so seven bits are read
        // first and more are added while the value lies outside the shorter range. Literal 0x41
        // has code 0x71: seven bits give 0x38, above 0x17, the eighth gives 0x71, and 0x71 - 0x30
        // is 0x41.
        uint32_t sym = code(7);
        if (sym <= 0x17) {
            sym += 256;
        } else {
            sym = (sym << 1) | get(1);
            if (sym >= 0x30 && sym <= 0xBF) {
                sym -= 0x30;
            } else if (sym >= 0xC0 && sym <= 0xC7) {
                sym = sym - 0xC0 + 280;
            } else {
                // Nine-bit codes start at 0x190 for literal 144. Literal 240 reads as 0xF8 after
                // eight bits and 0x1F0 after nine, and 0x1F0 - 0x190 + 144 is 240.
                sym = ((sym << 1) | get(1)) - 0x190 + 144;
            }
        }
        if (sym < 256) {
            out.push_back(png_lit(static_cast<int>(sym)));
            continue;
        }
        if (sym == 256) break;
        const uint32_t lc = sym - 257;
        // From length 11 on, each group of four codes has one extra bit more than the last. Length
        // 83 is symbol 278, so lc = 21 and lx = 4, covering 83 to 98.
        const uint32_t lx = (lc < 8 || lc == 28) ? 0 : (lc - 4) / 4;
        const uint32_t length = kLb[lc] + get(lx);
        const uint32_t dc = code(5);
        // Here the extra bits grow with each pair of codes: dc = 29 has 13, so 24577 + 8191
        // reaches 32768. The length's extra bits precede the distance code, so these reads can't
        // change places.
        const uint32_t dx = dc < 4 ? 0 : (dc - 2) / 2;
        out.push_back(png_match(length, kDb[dc] + get(dx)));
    }
    // The end code may stop inside a byte, hence the rounding up: an empty input uses 3 + 7 = 10
    // bits and so 2 bytes.
    EXPECT_EQ(bit / 8 + (bit % 8 ? 1 : 0), block.size()) << "bytes after the end code";
    return out;
}

struct PngChunkSeen {
    std::string type;
    std::vector<uint8_t> data;
};
// The chunks of a PNG file, each CRC checked against zlib's.
std::vector<PngChunkSeen> png_test_chunks(std::span<const uint8_t> f) {
    const auto be32 = [&](size_t at) {
        return (uint32_t{f[at]} << 24) | (uint32_t{f[at + 1]} << 16) | (uint32_t{f[at + 2]} << 8) | f[at + 3];
    };
    std::vector<PngChunkSeen> out;
    size_t at = 8;
    while (at + 12 <= f.size()) {
        const uint32_t n = be32(at);
        PngChunkSeen c{std::string(reinterpret_cast<const char*>(&f[at + 4]), 4),
                       std::vector<uint8_t>(f.begin() + static_cast<ptrdiff_t>(at + 8),
                                            f.begin() + static_cast<ptrdiff_t>(at + 8 + n))};
        // The CRC covers the type and the data but not the length field, hence n + 4 bytes from at
        // + 4.
        EXPECT_EQ(be32(at + 8 + n), crc32(0, &f[at + 4], n + 4)) << c.type;
        out.push_back(std::move(c));
        at += 12 + n;
    }
    EXPECT_EQ(at, f.size());
    return out;
}

struct PngDecoded {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<uint32_t> palette;  // packed as the writer takes them
};
// libpng's reading of a palette PNG, without expanding the indices.
std::optional<PngDecoded> png_test_libpng(const std::vector<uint8_t>& file) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Src {
        const std::vector<uint8_t>* f;
        size_t at;
    } src{&file, 0};
    PngDecoded d;
    // libpng reports an error by jumping back to this point, so a failure in a call below frees
    // the structs and comes out as nullopt.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return std::nullopt;
    }
    png_set_read_fn(png, &src, [](png_structp p, png_bytep out, size_t n) {
        auto* s = static_cast<Src*>(png_get_io_ptr(p));
        if (s->at + n > s->f->size()) png_error(p, "short");
        std::memcpy(out, s->f->data() + s->at, n);
        s->at += n;
    });
    png_read_info(png, info);
    d.width = png_get_image_width(png, info);
    d.height = png_get_image_height(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    png_colorp plte = nullptr;
    int n = 0;
    png_get_PLTE(png, info, &plte, &n);
    png_bytep trans = nullptr;
    int nt = 0;
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_get_tRNS(png, info, &trans, &nt, nullptr);
    for (int k = 0; k < n; ++k) {
        // tRNS may be shorter than the palette or absent (nt is then 0); PNG takes the entries it
        // doesn't cover as opaque.
        const uint32_t a = k < nt ? trans[k] : 255u;
        d.palette.push_back(plte[k].red | (uint32_t{plte[k].green} << 8) | (uint32_t{plte[k].blue} << 16) |
                            (a << 24));
    }
    d.indices.resize(size_t{d.width} * d.height);
    for (uint32_t y = 0; y < d.height; ++y) png_read_row(png, &d.indices[size_t{y} * d.width], nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return d;
}

// Distinct opaque colours, except that the caller sets the alpha of entry 0; n must be at least 1.
// For entry 255 the sum is 0x0111212D, which runs past 24 bits, and the OR hides that carry:
// 0xFF11212D.
std::vector<uint32_t> png_test_palette(size_t n, uint32_t alpha_of_first) {
    std::vector<uint32_t> p(n);
    for (size_t k = 0; k < n; ++k) p[k] = static_cast<uint32_t>(k * 0x010203u + 0x102030u) | 0xFF000000u;
    p[0] = (p[0] & 0x00FFFFFFu) | (alpha_of_first << 24);
    return p;
}

TEST(Deflate, BlocksOfTheWriterReadBackAsTheTokensChosen) {
    const auto noise = png_test_noise(300, 7);
    std::vector<uint8_t> run(600, 0x41);
    // Three copies of 258 noise bytes: the copy at 516 matches both earlier
    // ones in full, and the nearer wins.
    std::vector<uint8_t> thrice(noise.begin(), noise.begin() + 258);
    std::vector<PngTestToken> thrice_tokens;
    for (size_t k = 0; k < 258; ++k) thrice_tokens.push_back(png_lit(noise[k]));
    for (int k = 0; k < 2; ++k) {
        thrice.insert(thrice.end(), noise.begin(), noise.begin() + 258);
        thrice_tokens.push_back(png_match(258, 258));
    }
    // `copies` short matches of a word nearer than its long first use: the
    // walk reaches the first use only within 48 candidates.
    const auto chain_of = [](int copies) {
        // The first use, word and tail, takes 13 bytes and each copy 5, so the last word lies 13 +
        // 5 * copies after the first: 248 for 47 copies, 253 for 48.
        const std::vector<uint8_t> word = {0xF0, 0xF1, 0xF2};
        const std::vector<uint8_t> tail = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
        std::vector<uint8_t> in = word;
        in.insert(in.end(), tail.begin(), tail.end());
        for (int k = 0; k < copies; ++k) {
            in.insert(in.end(), word.begin(), word.end());
            // These two bytes differ from the tail and from copy to copy, which holds the nearer
            // matches to three bytes.
            in.push_back(static_cast<uint8_t>(0x20 + k));
            in.push_back(static_cast<uint8_t>(0x80 + k));
        }
        in.insert(in.end(), word.begin(), word.end());
        in.insert(in.end(), tail.begin(), tail.end());
        in.push_back(0xEE);
        return in;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> input;
        std::vector<PngTestToken> tokens;
        bool tail_only = false;  // compare only the last tokens
    };
    // A match may be longer than its distance and then copies bytes it has just produced: the run
    // of 600 is one literal and 258 + 258 + 83 = 599 bytes at distance 1. With 47 copies the first
    // use wins with 3 + 10 = 13 bytes; with 48 the walk settles for 3 bytes at distance 5, and the
    // tail follows as a match of 10.
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"one byte", {0x00}, {png_lit(0)}},
        {"two bytes, no hash", {0xFF, 0xFF}, {png_lit(0xFF), png_lit(0xFF)}},
        {"three equal bytes: too short to match", {9, 9, 9}, {png_lit(9), png_lit(9), png_lit(9)}},
        {"run of one byte", run, {png_lit(0x41), png_match(258, 1), png_match(258, 1), png_match(83, 1)}},
        {"the nearest full match", thrice, thrice_tokens},
        {"47 nearer candidates: the 48th is examined", chain_of(47),
         {png_match(13, 13 + 47 * 5), png_lit(0xEE)}, true},
        {"48 nearer candidates: the 49th is not", chain_of(48), {png_match(3, 5), png_match(10, 13 + 48 * 5), png_lit(0xEE)}, true},
        {"repeat of a short word", {1, 2, 3, 1, 2, 3, 1, 2, 3, 4},
         {png_lit(1), png_lit(2), png_lit(3), png_match(6, 3), png_lit(4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto block = deflate_compress(c.input);
        const auto tokens = png_test_tokens(block);
        if (c.tail_only) {
            ASSERT_GE(tokens.size(), c.tokens.size());
            EXPECT_EQ(std::vector<PngTestToken>(tokens.end() - static_cast<ptrdiff_t>(c.tokens.size()), tokens.end()),
                      c.tokens);
        } else {
            EXPECT_EQ(tokens, c.tokens);
        }
        std::vector<uint8_t> z = {0x78, 0x01};
        z.insert(z.end(), block.begin(), block.end());
        EXPECT_EQ(zlib_stream(c.input).size(), z.size() + 4);
        EXPECT_EQ(png_test_inflate(zlib_stream(c.input), c.input.size()), c.input);
    }
    // An empty input still needs a block: header bits 1, 1, 0 give 0x03, and the seven zero bits
    // of the end code run into a second byte. The Adler-32 of no bytes is 1.
    EXPECT_EQ(deflate_compress({}), (std::vector<uint8_t>{0x03, 0x00}));
    EXPECT_EQ(zlib_stream({}), (std::vector<uint8_t>{0x78, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
}

TEST(Deflate, MatchLengthsAndDistancesAtTheCodeEdges) {
    // A noise prefix of `dist` bytes repeated for `len` bytes gives one match.
    struct Case {
        uint32_t dist, len;
    };
    // Values on both sides of the steps in the tables: 10 is the last length without extra bits
    // and 11 the first with one, while 226 = 195 + 31 ends the code before 227. Distances 4 and 5
    // split in the same way, as do 4096 = 3073 + 1023 and 4097.
    for (const Case c : {Case{1, 10}, Case{4, 11}, Case{5, 257}, Case{24577, 30}, Case{32768, 258},
                         Case{4096, 227}, Case{4097, 226}}) {
        SCOPED_TRACE(::testing::Message() << "distance " << c.dist << " length " << c.len);
        std::vector<uint8_t> in;
        if (c.dist == 1) {
            in.assign(c.len + 1, 0x55);
        } else {
            in = png_test_noise(c.dist, c.dist);
            for (uint32_t k = 0; k < c.len; ++k) in.push_back(in[k]);
        }
        // The byte dist back from the end is the one that would lengthen the match. With its top
        // bit flipped the last token is a literal, and the match is the one before it.
        in.push_back(static_cast<uint8_t>(in[in.size() - c.dist] ^ 0x80));  // ends the match
        const auto tokens = png_test_tokens(deflate_compress(in));
        ASSERT_GE(tokens.size(), 2u);
        EXPECT_EQ(tokens[tokens.size() - 2], png_match(c.len, c.dist));
        EXPECT_EQ(png_test_inflate(zlib_stream(in), in.size()), in);
    }
    // One byte further back than the window: literals only.
    auto far = png_test_noise(32769, 3);
    // These 20 bytes repeat the start at distance 32769. A match that far back would end the
    // block, so a literal as the last token rules it out.
    for (int k = 0; k < 20; ++k) far.push_back(far[static_cast<size_t>(k)]);
    const auto tokens = png_test_tokens(deflate_compress(far));
    EXPECT_EQ(tokens.back(), png_lit(far.back()));
}

TEST(Deflate, ZlibInflatesEveryKindOfInputBack) {
    std::vector<std::vector<uint8_t>> inputs = {png_test_noise(100000, 1), png_test_indices(256, 256),
                                                std::vector<uint8_t>(70000, 0xFF), png_test_noise(3, 2)};
    // Long repeats with small changes reach far chains.
    auto patchy = png_test_indices(512, 200);
    for (size_t k = 0; k < patchy.size(); k += 977) patchy[k] ^= 0x5A;
    inputs.push_back(patchy);
    for (const auto& in : inputs) {
        const auto z = zlib_stream(in);
        EXPECT_EQ(png_test_inflate(z, in.size()), in);
        // Adler-32 after the block, as zlib counts it (runs past 5552 bytes of 0xFF).
        const uint32_t adler = adler32(1, in.data(), static_cast<uInt>(in.size()));
        EXPECT_EQ(png_adler32(in), adler);
        const size_t e = z.size();
        EXPECT_EQ((uint32_t{z[e - 4]} << 24) | (uint32_t{z[e - 3]} << 16) | (uint32_t{z[e - 2]} << 8) | z[e - 1],
                  adler);
        EXPECT_EQ(png_crc32(in), crc32(0, in.data(), static_cast<uInt>(in.size())));
    }
    // The 256 x 256 index picture must shrink from 65536 bytes to under 8192; a compressor that
    // wrote nothing but literals would pass the round trip and fail here.
    EXPECT_LT(zlib_stream(inputs[1]).size(), inputs[1].size() / 8);
}

TEST(Deflate, FixedCodesOfEverySymbolRange) {
    struct Case {
        uint32_t symbol;
        // The first bit of a code goes into bit 0: symbol 0, code 00110000, sets bits 2 and 3,
        // which is 0x0C. The nine-bit codes of 144 and 255 spill into a second byte.
        std::vector<uint8_t> bytes;  // the code's bits, LSB-first, padded
    };
    // 0 -> 00110000, 143 -> 10111111, 144 -> 110010000, 255 -> 111111111,
    // 256 -> 0000000, 279 -> 0010111, 280 -> 11000000, 287 -> 11000111.
    const std::vector<Case> cases = {{0, {0x0C}},         {143, {0xFD}},  {144, {0x13, 0x00}}, {255, {0xFF, 0x01}},
                                     {256, {0x00}},       {279, {0x74}},  {280, {0x03}},       {287, {0xE3}}};
    for (const Case& c : cases) {
        BitWriter w;
        deflate_put_symbol(w, c.symbol);
        // Zeros push out the bits of an unfinished byte. An eight-bit code leaves none waiting,
        // and padding it would add a byte.
        if (w.count > 0) w.put(0, 8 - w.count);
        EXPECT_EQ(w.out, c.bytes) << c.symbol;
    }
}

TEST(Png, EdgeCases) {
    struct Case {
        const char* name;
        uint32_t w, h;
        std::vector<uint32_t> palette;
        std::vector<uint8_t> trns;  // empty: no tRNS chunk
    };
    auto trailing = png_test_palette(5, 0x10);
    // The alphas are now 0x10, 0xFF, 0x80, 0xFF, 0xFF. tRNS goes by position, so opaque entry 1
    // has to stay while the last two can go.
    trailing[2] = (trailing[2] & 0xFFFFFFu) | 0x80000000u;
    const std::vector<Case> cases = {
        {"opaque palette", 4, 3, png_test_palette(256, 255), {}},
        {"only entry 0 see-through", 1, 1, png_test_palette(256, 0), {0}},
        {"trailing opaque entries dropped", 17, 5, trailing, {0x10, 0xFF, 0x80}},
        {"one colour", 1, 1, png_test_palette(1, 0x7F), {0x7F}},
        {"tall and wide", 300, 300, png_test_palette(256, 0), {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto px = png_test_indices(c.w, c.h);
        for (auto& p : px) p = static_cast<uint8_t>(p % c.palette.size());
        const auto file = write_png_indexed(c.w, c.h, px, c.palette);
        ASSERT_TRUE(file.ok());
        EXPECT_EQ(std::vector<uint8_t>(file->begin(), file->begin() + 8),
                  (std::vector<uint8_t>{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
        const auto chunks = png_test_chunks(*file);
        std::vector<std::string> types;
        for (const auto& ch : chunks) types.push_back(ch.type);
        std::vector<std::string> want = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
        if (c.trns.empty()) want.erase(want.begin() + 2);
        ASSERT_EQ(types, want);
        EXPECT_EQ(chunks[0].data, (std::vector<uint8_t>{static_cast<uint8_t>(c.w >> 24), static_cast<uint8_t>(c.w >> 16),
                                                        static_cast<uint8_t>(c.w >> 8), static_cast<uint8_t>(c.w),
                                                        static_cast<uint8_t>(c.h >> 24), static_cast<uint8_t>(c.h >> 16),
                                                        static_cast<uint8_t>(c.h >> 8), static_cast<uint8_t>(c.h), 8, 3,
                                                        0, 0, 0}));
        EXPECT_EQ(chunks[1].data.size(), c.palette.size() * 3);
        if (!c.trns.empty()) {
            EXPECT_EQ(chunks[2].data, c.trns);
        }
        // IDAT is counted from the end, because its place from the front shifts when tRNS is left
        // out.
        const auto& idat = chunks[types.size() - 2].data;
        EXPECT_EQ(idat[0], 0x78);
        EXPECT_EQ(idat[1], 0x01);
        const auto lines = png_test_inflate(idat, size_t{c.h} * (c.w + 1));
        ASSERT_EQ(lines.size(), size_t{c.h} * (c.w + 1));
        for (uint32_t y = 0; y < c.h; ++y) {
            EXPECT_EQ(lines[size_t{y} * (c.w + 1)], 0) << "filter of row " << y;
        }
        EXPECT_TRUE(chunks.back().data.empty());
        EXPECT_EQ(std::vector<uint8_t>(file->end() - 4, file->end()), (std::vector<uint8_t>{0xAE, 0x42, 0x60, 0x82}));

        const auto back = png_test_libpng(*file);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->width, c.w);
        EXPECT_EQ(back->height, c.h);
        EXPECT_EQ(back->indices, px);
        EXPECT_EQ(back->palette, c.palette);
        EXPECT_EQ(*write_png_indexed(c.w, c.h, px, c.palette), *file) << "the same texture twice";
    }
    // A 1 x 1 image: two scanline bytes.
    const auto one = write_png_indexed(1, 1, std::vector<uint8_t>{7}, png_test_palette(8, 255));
    // The opaque palette brings no tRNS chunk, so IDAT is at index 2. The leading 0 is the row's
    // filter byte.
    EXPECT_EQ(png_test_inflate(png_test_chunks(*one)[2].data, 2), (std::vector<uint8_t>{0, 7}));
}

TEST(Png, CallsOutsideTheExportersContractAreInternalFaults) {
    const std::vector<uint8_t> four(4, 0);
    EXPECT_EQ(write_png_indexed(2, 2, four, {}).error(), xerr("png: palette size", kInternal));
    EXPECT_EQ(write_png_indexed(2, 2, four, std::vector<uint32_t>(257)).error(), xerr("png: palette size", kInternal));
    EXPECT_TRUE(write_png_indexed(2, 2, four, std::vector<uint32_t>(256)).ok());
    struct Case {
        uint32_t w, h, bpp;
        size_t bytes;
    };
    // An empty picture needs a refusal of its own, since 0 bytes do equal 0 * 4. The large sizes
    // test the same trap through overflow: 0x10000 * 0x10000 is 2^32 and 2^31 * 4 * 2^31 is 2^64,
    // both 0 once cut off, so a wrapped product would accept the empty buffer.
    for (const Case c : {Case{0, 4, 1, 0}, Case{4, 0, 1, 0}, Case{2, 2, 1, 3}, Case{2, 2, 1, 5}, Case{2, 2, 4, 4},
                         // sizes that wrap to nothing in 32 bits, and in 64
                         Case{0x10000, 0x10000, 1, 0}, Case{0x80000000u, 4, 0x80000000u, 0}}) {
        const std::vector<uint8_t> px(c.bytes, 0);
        EXPECT_EQ(write_png(c.w, c.h, 3, c.bpp, px, {}).error(), xerr("png: pixel buffer size", kInternal))
            << c.w << "x" << c.h << "x" << c.bpp;
    }
    EXPECT_TRUE(write_png(2, 2, 6, 4, std::vector<uint8_t>(16, 1), {}).ok());
}

TEST(Png, GoldenPictureAndPngcheck) {
    std::vector<uint8_t> px(64 * 64);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) px[y * 64 + x] = static_cast<uint8_t>((x * x + y * 3) / 7 + (x ^ y) % 5);
    }
    auto palette = png_test_palette(256, 0);
    palette[200] = 0x40123456u;
    const auto file = write_png_indexed(64, 64, px, palette);
    ASSERT_TRUE(file.ok());
    // Pins the whole file: another valid choice of matches would still decode correctly but change
    // this hash.
    EXPECT_EQ(hex_lower(sha1_digest(*file)), "c17d5bb8737bd26eae2efece680373a53fb618b2");

    const auto dir = testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    const auto path = dir / "golden.png";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before pngcheck opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file->data()),
                                                static_cast<std::streamsize>(file->size()));
    const std::string cmd = "pngcheck -q '" + path.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
}  // namespace qz::extract
