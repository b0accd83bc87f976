// Random hero snapshots committed to a hero record, several in a row:
// nothing may crash or trip a sanitizer, the HUD list never holds more than
// three sprites, a placement saved here holds no infinite or NaN
// coordinate, and a placement rebuilt from angles a hero holds (each
// within a half turn, below 4 in size) leaves finite rotation rows. Larger
// angles are still applied, but the console's sine is only bounded for the
// wrapped angles the game keeps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/src/hero/comet/snapshot_apply.hpp"
#include "qz-game/src/moby_update/services/hero_snapshot.hpp"

namespace {

using namespace qz::game;
using qz::formats::Ps2Float;

class SnapStream {
public:
    SnapStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() { return static_cast<uint16_t>(u8() | uint32_t{u8()} << 8); }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{u8()} << (8 * i);
        return v;
    }
    Ps2Float any() { return Ps2Float{u32()}; }
    bool done() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

HeroSnapshot random_snapshot(SnapStream& in, const HeroRecord& hero) {
    HeroSnapshot s = hero_snapshot_build(hero);
    const uint8_t what = in.u8();
    s.health = in.u32();
    for (int k = in.u8() % 4; k > 0; --k) {
        const size_t item = in.u8() % 37;
        qz::formats::store_le32(s.copied_block.data() + 4 * item, in.u32());
        qz::formats::store_le32(s.second_block.data() + 4 * (in.u8() % 37), in.u32());
    }
    if (what & 1) {
        s.posed = 1;
        s.pose_position = {in.any(), in.any(), in.any()};
        s.pose_heading = {in.any(), in.any()};
    }
    for (HeroOverride& o : s.overrides) o.kind = in.u8() % 3 == 0 ? uint8_t{1} : uint8_t{255};
    if (what & 2) {
        s.hud_sprite_key = in.u8() % 3;
        s.hud_sprite = {in.u8() % 3u, in.u32(), in.any(), in.u32()};
    }
    if (what & 4) {
        s.immunity_override_flag = 1;
        s.immunity_override = static_cast<int32_t>(in.u32());
    }
    if (what & 8) {
        s.copied_vectors = {qz::formats::Ps2Vec{in.any(), in.any(), in.any(), in.any()},
                            qz::formats::Ps2Vec{in.any(), in.any(), in.any(), in.any()}};
        s.mirrors = {in.u16(), {in.u8(), in.u8()}, in.u32(), in.u16(), in.u16(), in.u32(), in.u16(), in.u32(), in.u16()};
        s.water_height = in.any();
    }
    if (what & 16) {
        // Requests: each present word drawn from 0, 1 and 2.
        s.state_word = in.u8() % 2;
        s.owner_moby = in.u32();
        s.override_pair = {in.u8() % 3u, in.u32()};
        for (SnapshotWordRequest* r : {&s.value_request_b, &s.value_request_c, &s.value_request_e})
            *r = {in.u8() % 3u, in.u32()};
        for (SnapshotShortRequest* r : {&s.value_request_d, &s.value_request_f, &s.value_request_g})
            *r = {static_cast<uint16_t>(in.u8() % 3u), in.u16()};
        s.pair_request = {in.u8() % 3u, in.u32(), in.any()};
        s.pair_request_b = {in.u8() % 3u, {in.u8(), in.u8(), in.u8()}};
        s.hydro_state = in.u8() % 4;
        s.boost_time = static_cast<int16_t>(in.u16());  // a pad's few seconds, never near the word's limits
    }
    if (what & 32) {
        s.pose_mark = in.u8() % 2;
        s.clear_pull = in.u8() % 2;
        s.clear_link = in.u8() % 2;
        s.byte_request_flag = in.u8() % 2;
        s.byte_request = in.u8();
        s.save_here = in.u8() % 2;
        s.flag_word = in.u32();
        for (uint8_t& b : s.flag_extra) b = in.u8();
        s.copied_vector = {in.any(), in.any(), in.any(), in.any()};
    }
    return s;
}

qz::formats::testing::FuzzSeeds snapshot_seeds() {
    qz::formats::testing::FuzzSeeds seeds;
    std::vector<uint8_t> placed{7, 4, 0, 0, 0, 2};
    for (int i = 0; i < 40; ++i) placed.push_back(static_cast<uint8_t>(i * 37));
    seeds.push_back({"placed", placed});
    seeds.push_back({"empty", {}});
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, snapshot_seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SnapStream in(data, size);
    HeroRecord hero;
    hero.rotation = {in.any(), in.any(), in.any(), in.any()};
    // Below 4 in size: the exponent field under 127 + 2.
    const auto modest = [](Ps2Float a) { return a.exponent() < 129; };
    for (int round = 0; round < 8 && !in.done(); ++round) {
        const HeroSnapshot s = random_snapshot(in, hero);
        const bool modest_angles = modest(hero.rotation.x) && modest(hero.rotation.y);
        hero_snapshot_apply(s, hero);
        if (hero.equipment.reticles.size() > 3) std::abort();
        if (s.save_here != 0 && (s.flag_word & 0xFFu) == 0) {
            for (const Ps2Float c : hero.saved_placement.position)
                if (c.exponent() == 255) std::abort();
            for (const Ps2Float c : hero.saved_placement.rotation)
                if (c.exponent() == 255) std::abort();
        }
        bool rebuilt = false;
        for (const HeroOverride& o : s.overrides) rebuilt = rebuilt || o.kind == 1;
        if (s.posed == 1 && rebuilt && modest_angles && modest(s.pose_heading[0]))
            for (size_t r = 0; r < 3; ++r)
                for (size_t c = 0; c < 4; ++c)
                    if (hero.rotation_matrix[r][c].exponent() == 255) std::abort();
    }
    return 0;
}
