// The electric fist as its draw reads it: in hand, drawn by a given tick,
// its glow full, pointing along x, with its arcs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include "core/src/checked.hpp"
#include "qz-game/src/hero/dodovovi/dodovovi.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"

namespace qz::engine::test_support {

// The fist at `at`, drawn at `tick`, with `arcs` arcs: arc a's point k is
// `point(a, k)`, its life and brightness `life_brightness(a)`.
inline void put_drawn_fist(game::HeroRecord& hero, int32_t tick, const std::array<float, 3>& at, size_t arcs,
                           const std::function<std::array<float, 3>(size_t, size_t)>& point,
                           const std::function<std::pair<uint16_t, uint16_t>(size_t)>& life_brightness) {
    const auto f = [](float v) { return formats::Ps2Float::from_host(v); };
    hero.current_item_id = game::kDodovoviItem;
    game::DodovoviBlock& b = hero.equipment.dodovovi;
    b.wall_drawn = 1;
    b.wall_tick = tick;
    b.fist_position = {f(at[0]), f(at[1]), f(at[2])};
    b.fist_axis = {f(0.4f), f(0), f(0)};
    b.glow = f(1.0f);
    for (size_t a = 0; a < arcs; ++a) {
        game::WallArc& arc = qz::at(b.arcs, a);
        for (size_t k = 0; k < arc.points.size(); ++k) {
            const std::array<float, 3> p = point(a, k);
            arc.points[k] = {f(p[0]), f(p[1]), f(p[2])};
        }
        std::tie(arc.life, arc.brightness) = life_brightness(a);
    }
}

}  // namespace qz::engine::test_support
