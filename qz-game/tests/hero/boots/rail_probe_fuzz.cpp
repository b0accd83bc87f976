// Random rail lists and heroes: the input gives the hero's level, state,
// kind, boots, cooldowns and position, then rails of up to eight points
// within a level's extent, with raw header words (any bits: infinities and
// NaN too). The tick's
// search runs on them. Nothing may crash, hang or trip a sanitizer; a find
// names a rail of the list with kind 0 or 1 matching its loop word; the
// search's answer is the first rail that answers alone, and an excluded
// rail never answers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qz-formats/tests/support/fuzz_seeds.hpp"
#include "qz-game/src/hero/boots/rail_search.hpp"
#include "qz-game/src/hero/physics/native.hpp"
#include "qz-game/src/pad/pad.hpp"

namespace {

using namespace qz::game;

struct RailFuzzReader {
    const uint8_t* data;
    size_t size, at = 0;
    uint32_t word() {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k) v |= static_cast<uint32_t>(at < size ? data[at++] : 0) << (8 * k);
        return v;
    }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    // A coordinate within 0..1024 in steps of 1/64 (the nearest-point walk
    // of a path takes a step per 10 units of its length, so the points stay
    // within a level's size).
    Ps2Float coordinate() {
        const uint32_t v = static_cast<uint32_t>(byte()) | static_cast<uint32_t>(byte()) << 8;
        return Ps2Float::from_host(static_cast<float>(v) / 64.0f);
    }
    bool done() const { return at >= size; }
};

void rail_fuzz_check_hit(const std::vector<qz::formats::GrindPath>& rails, const RailHit& h) {
    if (h.kind == 2) return;
    if (h.path >= rails.size() || h.kind > 1) std::abort();
    if ((rails[h.path].header[4] != 0) != (h.kind == 1)) std::abort();
}

std::vector<uint8_t> rail_fuzz_seed() {
    std::vector<uint8_t> s;
    const auto put = [&s](uint32_t v) {
        for (size_t k = 0; k < 4; ++k) s.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    const auto coordinate = [&s](float v) {
        const auto w = static_cast<uint16_t>(v * 64.0f);
        s.push_back(static_cast<uint8_t>(w));
        s.push_back(static_cast<uint8_t>(w >> 8));
    };
    const auto putf = [&put](float v) {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        put(w);
    };
    s.insert(s.end(), {0, 6, 2, 1, 0, 0});
    coordinate(100.0f), coordinate(100.0f), coordinate(10.3f);
    s.push_back(2);  // two points
    coordinate(90.0f), coordinate(100.0f), coordinate(10.0f), coordinate(110.0f), coordinate(100.0f), coordinate(10.0f);
    putf(100.0f), putf(100.0f), putf(10.0f), putf(50.0f), put(0);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qz::formats::testing::add_fuzz_seeds(argc, argv, {{"one rail under him", rail_fuzz_seed()}, {"empty", {}}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RailFuzzReader in{data, size};
    HeroRecord hero;
    PadState pad;
    HeroTickContext ctx;
    ctx.level_index = in.byte() % 21;
    hero.state = in.byte() % 131;
    hero.state_kind = in.byte() % 27;
    const uint8_t flags = in.byte();
    hero.owned_items[29] = flags & 1;
    hero.grind_request_countdown = static_cast<int16_t>((flags >> 1) & 1);
    hero.boots.descending = static_cast<int16_t>((flags >> 2) & 1);
    hero.grind_jump_flag = (flags >> 3) & 1;
    pad.pressed = (flags & 0x10) != 0 ? qz::game::pad::kSquare : 0;
    hero.grind_countdown_a = static_cast<int16_t>(in.byte() % 3);
    hero.grind_countdown_b = static_cast<int16_t>(in.byte() % 3);
    for (auto* c : {&hero.position.x, &hero.position.y, &hero.position.z}) *c = in.coordinate();
    std::vector<qz::formats::GrindPath> rails;
    while (!in.done() && rails.size() < 16) {
        qz::formats::GrindPath p;
        const size_t n = in.byte() % 9;
        for (size_t k = 0; k < n; ++k)
            p.points.push_back({in.coordinate(), in.coordinate(), in.coordinate(), {}});
        for (uint32_t& w : p.header) w = in.word();
        rails.push_back(std::move(p));
    }
    ctx.rails = &rails;
    ctx.pad = &pad;
    rail_probe(hero, ctx);
    if (hero.grind_request != 0 && (!hero.grind_path || *hero.grind_path >= rails.size())) std::abort();
    if (hero.cable_request != 0 && (!hero.cable_path || *hero.cable_path >= rails.size())) std::abort();
    const SplineVec at{native::in(hero.position.x), native::in(hero.position.y), native::in(hero.position.z)};
    const bool exclude = (flags & 0x20) != 0;
    const uint64_t excluded = flags >> 6;
    const RailHit got = rail_find(rails, at, ctx.level_index, hero.state_kind, (flags & 2) != 0, exclude, excluded);
    rail_fuzz_check_hit(rails, got);
    if (exclude && got.kind != 2 && got.path == excluded) std::abort();
    RailHit want{};
    for (uint64_t i = 0; i < rails.size(); ++i) {
        if (exclude && i == excluded) continue;
        RailHit alone = rail_find(std::vector{rails[i]}, at, ctx.level_index, hero.state_kind, (flags & 2) != 0,
                                  false, 0);
        if (alone.kind == 2) continue;
        alone.path = i;
        want = alone;
        break;
    }
    if (std::memcmp(&got.path, &want.path, sizeof got.path) != 0 || got.segment != want.segment ||
        std::memcmp(&got.distance, &want.distance, 4) != 0 || std::memcmp(&got.point, &want.point, 12) != 0 ||
        got.kind != want.kind)
        std::abort();
    return 0;
}
