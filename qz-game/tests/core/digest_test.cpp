/*
 * These tests fix the digest of game state as the XXH64 of a plain byte string. Values passed to
 * add are turned into little-endian bytes and gathered in order, bytes() shows what was gathered,
 * and finish() hashes it. Records join in through a digest_fields overload that names their
 * fields, so padding stays out. The tests check the bytes first, then nesting and the counts in
 * front of lists, and last compare a long input with the xxhsum tool.
 */
#include "qz_build_paths.hpp"
#include "qz-game/src/core/digest.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace qz::game {
namespace {

using formats::Ps2Float;
using formats::Ps2Vec;

std::vector<uint8_t> bytes_of(const Digest& d) { return {d.bytes().begin(), d.bytes().end()}; }

TEST(Digest, IsXxh64OfTheAddedBytes) {
    EXPECT_EQ(Digest().finish(), 0xEF46DB3751D8E999u);
    EXPECT_EQ(Digest().add(std::string_view("")).finish(), Digest().add(uint64_t(0)).finish());
    // Little-endian: the word 0x64636261 is the bytes "abcd".
    EXPECT_EQ(Digest().add(uint32_t(0x64636261)).finish(), 0xDE0327B0D25D92CCu);
    // Single integers carry no count, so three uint8_t give the same hash as the bare bytes 61 62
    // 63.
    EXPECT_EQ(Digest().add(uint8_t('a'), uint8_t('b'), uint8_t('c')).finish(), 0x44BC2CF5AD770999u);
}

// A string, vector, span or array is preceded by its element count as eight bytes, while scalars
// and Ps2Vec are not. "hi" becomes 02, seven zero bytes, then the two letters. Each row pins an
// encoding, so changing one changes every digest that holds such a value.
TEST(Digest, EachKindOfValueAsItsBytes) {
    enum class Kind : uint16_t { Crate = 0x0102 };
    struct Case {
        const char* name;
        Digest digest;
        std::vector<uint8_t> bytes;
    };
    const std::vector<uint8_t> v{9, 8};
    // Ps2Float is built from a raw word, not a number: 0x3F800000 is 1.0, and Ps2Float{1} in the
    // Ps2Vec row is the word 1.
    const std::array<Ps2Float, 2> pair{Ps2Float{0x3F800000}, Ps2Float{0x80000000}};
    const Case cases[] = {
        {"u8", Digest().add(uint8_t(0xFE)), {0xFE}},
        {"i8", Digest().add(int8_t(-2)), {0xFE}},
        {"u16", Digest().add(uint16_t(0x1234)), {0x34, 0x12}},
        {"i32", Digest().add(int32_t(-2)), {0xFE, 0xFF, 0xFF, 0xFF}},
        {"u64", Digest().add(uint64_t(0x0102030405060708)), {8, 7, 6, 5, 4, 3, 2, 1}},
        {"bool", Digest().add(true, false), {1, 0}},
        {"enum", Digest().add(Kind::Crate), {0x02, 0x01}},
        {"Ps2Float", Digest().add(Ps2Float{0x3FC00000}), {0x00, 0x00, 0xC0, 0x3F}},
        {"float bits", Digest().add(-0.0f), {0, 0, 0, 0x80}},
        {"double bits", Digest().add(1.0), {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"string", Digest().add(std::string("hi")), {2, 0, 0, 0, 0, 0, 0, 0, 'h', 'i'}},
        {"vector", Digest().add(v), {2, 0, 0, 0, 0, 0, 0, 0, 9, 8}},
        {"span", Digest().add(std::span<const uint8_t>(v).subspan(1)), {1, 0, 0, 0, 0, 0, 0, 0, 8}},
        {"array",
         Digest().add(pair),
         {2, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x80}},
        {"Ps2Vec",
         Digest().add(Ps2Vec{Ps2Float{1}, Ps2Float{2}, Ps2Float{3}, Ps2Float{4}}),
         {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(bytes_of(c.digest), c.bytes) << c.name;
}

// A record with padding between its fields, digested field by field.
struct Mover {
    uint8_t state;
    uint32_t timer;
    uint16_t flags;
    Ps2Float speed;
    std::vector<int16_t> path;
};

// The order of the arguments is the order of the bytes, so reordering them changes the digest even
// when the values stay the same.
void digest_fields(Digest& d, const Mover& m) { d.add(m.state, m.timer, m.flags, m.speed, m.path); }

struct Group {
    std::array<Mover, 2> members;
    int32_t leader;
};

void digest_fields(Digest& d, const Group& g) { d.add(g.members, g.leader); }

TEST(Digest, RecordsByTheirFieldsNeverTheirPadding) {
    // If the fields were rearranged so that no gap was left, the comparison below would pass
    // without showing anything about padding.
    static_assert(sizeof(Mover) > 1 + 4 + 2 + 4 + sizeof(std::vector<int16_t>), "the record has padding");
    alignas(Mover) unsigned char zeros[sizeof(Mover)], ones[sizeof(Mover)];
    std::memset(zeros, 0x00, sizeof zeros);
    std::memset(ones, 0xFF, sizeof ones);
    // Placement over different garbage: the fields agree, the padding does not.
    Mover* a = new (zeros) Mover;
    // Mover has no parentheses after it on purpose: value-initialisation could zero the whole
    // object first, padding included, and wipe out the difference between the two buffers.
    Mover* b = new (ones) Mover;
    for (Mover* m : {a, b}) {
        m->state = 3;
        m->timer = 0x01020304;
        m->flags = 0x0506;
        m->speed = Ps2Float{0x3F800000};
        m->path = {-1, 2};
    }
    EXPECT_EQ(digest_of(*a), digest_of(*b));
    // 23 bytes in all: 1 + 4 + 2 + 4 for the scalars, 8 for the path's count and 2 for each of its
    // two elements, -1 being FF FF.
    EXPECT_EQ(bytes_of(Digest().add(*a)),
              (std::vector<uint8_t>{3, 4, 3, 2, 1, 6, 5, 0, 0, 0x80, 0x3F, 2, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 2, 0}));
    // Each field counts, in order; records nest.
    const Group g{{*a, *b}, 7};
    Group moved = g;
    moved.members[1].speed = Ps2Float{0x3F800001};
    Group swapped = g;
    // Same elements and same count, so only their order can tell the two digests apart.
    swapped.members[0].path = {2, -1};
    EXPECT_NE(digest_of(g), digest_of(moved));
    EXPECT_NE(digest_of(g), digest_of(swapped));
    // The array inside Group adds its count of 2 as a uint64_t, and the records follow with no
    // marker of their own.
    EXPECT_EQ(digest_of(g), Digest().add(uint64_t(2), *a, *b, int32_t(7)).finish());
    // Objects made by placement new are not destroyed with their buffers, so the destructors must
    // be called by hand to release the path vectors.
    a->~Mover();
    b->~Mover();
}

TEST(Digest, CountsKeepNeighbouringListsApart) {
    // Without counts both sides would be the bytes "abc". With them the left starts with a count
    // of 2 and the right with a count of 1.
    EXPECT_NE(Digest().add(std::string("ab"), std::string("c")).finish(),
              Digest().add(std::string("a"), std::string("bc")).finish());
    EXPECT_NE(Digest().add(std::vector<uint8_t>{1}, std::vector<uint8_t>{}).finish(),
              Digest().add(std::vector<uint8_t>{}, std::vector<uint8_t>{1}).finish());
    // The width matters too: 01 00 against 01 00 00 00.
    EXPECT_NE(Digest().add(uint16_t(1)).finish(), Digest().add(uint32_t(1)).finish());
}

// The outside tool agrees on the same bytes.
TEST(Digest, AgreesWithXxhsum) {
    Digest d;
    for (uint32_t i = 0; i < 300; ++i) d.add(i * 2654435761u, Ps2Float{i}, std::string(i % 7, 'q'));
    const std::filesystem::path dir = QZ_TEST_TMP;
    std::filesystem::create_directories(dir);
    const auto file = dir / "qz_game_digest_bytes.bin";
    {
        // The inner scope closes the stream, which flushes the file before xxhsum opens it.
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(d.bytes().data()), std::streamsize(d.bytes().size()));
    }
    // -H1 selects XXH64. popen starts a shell, so a missing tool still gives a valid pipe and
    // shows up only in the output and exit status below.
    FILE* p = popen(("xxhsum -H1 '" + file.string() + "' 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    // pclose waits for the tool to end, so the file is removed only after it has been read.
    const int status = pclose(p);
    std::filesystem::remove(file);
    if (!got || status != 0) GTEST_SKIP() << "xxhsum is not installed";
    EXPECT_EQ(std::string(line).substr(0, 16), fmt::format("{:016x}", d.finish()));
}

}  // namespace
}  // namespace qz::game
