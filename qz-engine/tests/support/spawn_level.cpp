/*
 * Builds the bytes of two small moby classes and a level description whose placed mobys, private
 * blocks and paths are tied together by index. spawn_rule_level names a block for a moby by its
 * place in pvar_blocks, and words inside some blocks name a path or an instance in turn.
 * write_spawn_rule_folder puts the level and the spaceships file on disk. Inserting a moby, block
 * or path in the middle therefore shifts the numbers the others rely on.
 */
#include "qz-engine/tests/support/spawn_level.hpp"

#include <cstring>

#include "qz-formats/tests/support/global_writers.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"

namespace qz::engine::test_support {

namespace {

namespace spawn_enc = formats::test;

// A block of n bytes with 32-bit words and 16-bit halves set.
std::vector<uint8_t> spawn_block(size_t n, std::vector<std::pair<size_t, uint32_t>> words,
                                 std::vector<std::pair<size_t, uint16_t>> halves = {}) {
    // Bytes not named stay zero, and values are stored low byte first. The at() calls throw when
    // an offset does not fit in n, so a wrong size or offset stops the test at once.
    std::vector<uint8_t> out(n, 0);
    for (auto [at, v] : words)
        for (size_t k = 0; k < 4; ++k) out.at(at + k) = uint8_t(v >> (8 * k));
    for (auto [at, v] : halves)
        for (size_t k = 0; k < 2; ++k) out.at(at + k) = uint8_t(v >> (8 * k));
    return out;
}

// The float's bit pattern, for putting a float into a block through the word list: 1.5f becomes
// 0x3fc00000.
uint32_t spawn_bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

formats::Ps2Vec spawn_point(float x, float y, float z) {
    return {formats::Ps2Float::from_host(x), formats::Ps2Float::from_host(y), formats::Ps2Float::from_host(z),
            formats::Ps2Float{}};
}

}  // namespace

std::vector<uint8_t> ship_class_block() {
    spawn_enc::ClassSpec spec;
    spec.group0.push_back(spawn_enc::single_joint_packet(0));
    spec.joint_count = 1;
    spec.skeleton.push_back({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    spec.common.push_back({0, 0, 0, 0});
    for (int s = 0; s < 2; ++s) {
        spawn_enc::SequenceSpec q;
        for (int k = 0; k < 2; ++k) {
            spawn_enc::FrameSpec f;
            f.word4 = uint16_t(16 * k);
            f.quats.push_back({0, 0, 0, 32767});
            q.frames.push_back(f);
        }
        spec.sequences.push_back(q);
    }
    const float scale = 1.0f;
    // header_extra is a byte array, so the float goes in by its bytes at offset 36.
    std::memcpy(spec.header_extra.data() + 36, &scale, 4);
    return spawn_enc::encode_class(spec);
}

std::vector<uint8_t> spaceship_file_bytes() {
    const std::vector<uint8_t> block = ship_class_block();
    // One block serves for both classes of the file, so a test can't tell from the contents which
    // of the two was read.
    return formats::testing::spaceship_file(block, block);
}

std::vector<uint8_t> still_class_block() {
    spawn_enc::ClassSpec spec;
    spec.group0.push_back(spawn_enc::single_joint_packet(0));
    spec.joint_count = 1;
    spawn_enc::SequenceSpec q;
    q.flags = 0x80;
    q.frames.push_back(spawn_enc::FrameSpec{});
    spec.sequences.push_back(q);
    const float scale = 1.0f;
    std::memcpy(spec.header_extra.data() + 36, &scale, 4);
    return spawn_enc::encode_class(spec);
}

SyntheticLevelSpec spawn_rule_level() {
    SyntheticLevelSpec spec;
    // `pvar` is an index into pvar_blocks, with -1 for a moby that has no block. Height is 2 for
    // each moby made here, the level the expected lifts are counted from.
    const auto moby = [](int32_t class_id, float x, float y, int32_t pvar, uint32_t flags = 0, uint32_t mission = 0) {
        SyntheticMoby m;
        m.class_id = class_id;
        m.position = {x, y, 2.0f};
        m.pvar = pvar;
        m.rule_flags = flags;
        m.mission = mission;
        m.scale = 1.0f;
        m.spawn_id = -1;
        return m;
    };
    SyntheticMoby hero = moby(0, kSyntheticHeroStart[0], kSyntheticHeroStart[1], -1);
    // Replaces the whole position, since the helper's height of 2 need not be that of the hero's
    // start.
    hero.position = kSyntheticHeroStart;
    // The order gives the instance numbers that the tests and the blocks use. Instances 1 to 11
    // take blocks 0 to 10, so instance n reads block n - 1.
    spec.placed_mobys = {hero,
                         moby(459, 1.0f, 1.0f, 0),
                         moby(459, 1.5f, 1.0f, 1),
                         moby(572, 2.0f, 1.0f, 2),
                         moby(572, 2.5f, 1.0f, 3),
                         moby(577, 3.0f, 1.0f, 4),
                         moby(666, 3.5f, 1.0f, 5),
                         moby(730, 4.0f, 1.0f, 6),
                         moby(750, 4.5f, 1.0f, 7),
                         moby(1818, 5.0f, 1.0f, 8),
                         moby(1818, 5.5f, 1.0f, 9),
                         moby(790, 6.0f, 1.0f, 10, 0x2, 3),
                         moby(500, 6.5f, 1.0f, -1)};
    // Pairs of the same class differ in their blocks. For class 572 it is the size, 604 bytes
    // against a short 8. For class 1818 it is word 72: all ones for the deleted instance 9, and 2
    // for instance 10, which goes onto created instance 2.
    spec.pvar_blocks = {
        spawn_block(360, {{308, 0}, {356, 1}}),
        spawn_block(440, {{308, 0xffffffffu}, {356, 2}}),
        spawn_block(604, {{600, 1}}),
        spawn_block(8, {}),
        spawn_block(524, {}),
        spawn_block(372, {{368, 0xffffffffu}}),
        spawn_block(4, {{0, spawn_bits(1.5f)}}),
        spawn_block(116, {{80, 0xffffffffu}, {112, 1}}),
        spawn_block(76, {{72, 0xffffffffu}}),
        spawn_block(76, {{72, 2}}),
        spawn_block(4, {{0, spawn_bits(0.5f)}}),
    };
    // The start of path 0 is at height 2.3, which is the 0.3 above the floor expected of instance
    // 1.
    spec.paths = {{spawn_point(5.0f, 2.0f, 2.3f), spawn_point(6.0f, 2.0f, 2.3f)},
                  {spawn_point(6.0f, 1.0f, 4.0f)},
                  {spawn_point(1.0f, 1.0f, 2.2f)}};
    spec.ship = kSpawnShipSpot;
    spec.class_blocks[500] = still_class_block();
    return spec;
}

void write_spawn_rule_folder(const std::filesystem::path& root) {
    write_first_game_folder(root, {{1, spawn_rule_level()}});
    put_file(root / "global/spaceships/001.bin", spaceship_file_bytes());
}

}  // namespace qz::engine::test_support
