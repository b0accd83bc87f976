// The electric fist's effect drawn: the conditions it is drawn under, the
// builder's quads for the follow camera's eye and the hero's down vector,
// the glow dimmed by the game's flicker byte, and the change gate.
#include "qz-engine/src/dodovovi_render/dodovovi_render.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "platform/src/ui.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/fx_draw/effect_draws.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/tesla_render/tesla_render.hpp"
#include "qz-engine/tests/support/drawn_fist.hpp"
#include "qz-game/src/hero/dodovovi/dodovovi.hpp"

namespace qz::engine {
namespace {

using formats::Ps2Float;

Ps2Float dd_f(float v) { return Ps2Float::from_host(v); }

// A play state at tick 10 whose fist, held, was drawn by tick 9: two living
// arcs (born and second tick) and one dead, the glow full, the fist at
// (50, 40, 20) pointing along x; the eye 6 units south of it. A level of 24
// FX textures.
struct DodovoviWorld {
    platform::World w;
    DodovoviWorld() {
        gameplay::Play play;
        play.game.tick.frame = 10;
        game::HeroRecord& hero = play.game.tick.hero;
        hero.gravity_direction = {dd_f(0), dd_f(0), dd_f(-1), dd_f(0)};
        test_support::put_drawn_fist(
            hero, 9, {50, 40, 20}, 3,
            [](size_t a, size_t k) {
                return std::array<float, 3>{49.6f + 0.1f * float(k), 40.0f + 0.05f * float(a),
                                            20.0f + 0.02f * float(k * a)};
            },
            [](size_t a) {
                return std::pair<uint16_t, uint16_t>(a == 2 ? 0 : uint16_t(2 - a), a == 0 ? 64 : 32);
            });
        play.game.tick.camera.view.eye = {dd_f(50), dd_f(34), dd_f(21)};
        w.insert_resource(std::move(play));
        LevelData level;
        level.particles.banks.emplace();
        level.particles.banks->fx_textures.assign(24, formats::RgbaPicture{std::vector<uint8_t>(16, 0x80), 2, 2});
        w.insert_resource(std::move(level));
    }
    gameplay::Play& play() { return w.res_mut<gameplay::Play>(); }
    game::DodovoviBlock& fist() { return play().game.tick.hero.equipment.dodovovi; }
    void frame() {
        draw_dodovovi(w);
        w.apply_commands();
    }
    size_t shown() {
        size_t n = 0;
        for (const auto& e : w.res<DodovoviDraw>().cache.entries)
            if (e && *w.get<platform::Visibility>(e->entity) != platform::Visibility::Hidden) ++n;
        return n;
    }
};

// The builder's own quads for an eye, a down vector and the dim flag.
std::vector<FxPrimGroup> dd_built(const game::DodovoviBlock& b, const std::array<float, 3>& eye,
                                  const std::array<float, 3>& down, bool dim) {
    std::vector<game::FxKeyedQuad> quads;
    game::build_dodovovi_mesh(quads, b, eye, down, dim);
    return fx_group_keyed_quads(quads);
}

// Bit for bit (a clamped lane may leave NaN in both).
bool dd_same_bits(const std::vector<FxPrimGroup>& a, const std::vector<FxPrimGroup>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const MeshBuffers &x = a[i].buffers, &y = b[i].buffers;
        if (a[i].texture != b[i].texture || x.positions.size() != y.positions.size() || x.indices != y.indices)
            return false;
        if (std::memcmp(x.positions.data(), y.positions.data(), x.positions.size() * sizeof(x.positions[0])) != 0 ||
            std::memcmp(x.colours.data(), y.colours.data(), x.colours.size() * sizeof(x.colours[0])) != 0)
            return false;
    }
    return true;
}

TEST(DrawDodovovi, TheFistDrawnInTheLatestTickWithTheDodovoviHeld) {
    struct Case {
        const char* what;
        uint32_t item;
        uint32_t drawn;
        int32_t stamp;
        uint32_t mode;
        uint64_t tick;
        bool shown;
    };
    const Case cases[] = {
        {"drawn in the latest tick", 18, 1, 9, 0, 10, true},
        {"any drawing word", 18, 0x100, 9, 0, 10, true},
        {"not drawn", 18, 0, 9, 0, 10, false},
        {"stale stamp", 18, 1, 8, 0, 10, false},
        {"stamp of this tick", 18, 1, 10, 0, 10, false},
        {"negative stamp", 18, 1, -1, 0, 10, false},
        {"another item held", 19, 1, 9, 0, 10, false},
        {"in a cut-scene", 18, 1, 9, 2, 10, false},
        {"another scene mode", 18, 1, 9, 1, 10, true},
        {"drawn by the first tick", 18, 1, 0, 0, 1, true},
        {"negative stamp at tick 0", 18, 1, -1, 0, 0, false},
    };
    for (const Case& c : cases) {
        DodovoviWorld rig;
        rig.play().game.tick.frame = c.tick;
        rig.play().game.tick.hero.current_item_id = c.item;
        rig.fist().wall_drawn = c.drawn;
        rig.fist().wall_tick = c.stamp;
        rig.play().game.game.flow_mode = c.mode;
        const std::vector<FxPrimGroup> prims = dodovovi_prims(rig.play());
        EXPECT_EQ(!prims.empty(), c.shown) << c.what;
        rig.frame();
        EXPECT_EQ(rig.shown(), c.shown ? prims.size() : 0u) << c.what;
    }
}

// The prims are the builder's quads for the follow camera's eye and the
// down vector: the two living arcs (ribbon then glow texture each), then
// the glow square (texture 8) last; named "dodovovi draw n" at 900096 + n.
TEST(DrawDodovovi, ThePrimsAreTheBuildersQuadsForTheEyeAndTheDownVector) {
    DodovoviWorld rig;
    const std::vector<FxPrimGroup> got = dodovovi_prims(rig.play());
    ASSERT_TRUE(dd_same_bits(got, dd_built(rig.fist(), {50, 34, 21}, {0, 0, -1}, false)));
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.back().texture, 8u);
    EXPECT_EQ(got.back().buffers.vertex_count(), 4u);
    for (const FxPrimGroup& g : got) EXPECT_EQ(g.mode, 1);
    EXPECT_FALSE(dd_same_bits(got, dd_built(rig.fist(), {50, 30, 21}, {0, 0, -1}, false))) << "eye used";
    EXPECT_FALSE(dd_same_bits(got, dd_built(rig.fist(), {50, 34, 21}, {0, 1, 0}, false))) << "down used";
    rig.frame();
    const auto& entries = rig.w.res<DodovoviDraw>().cache.entries;
    ASSERT_EQ(entries.size(), got.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        ASSERT_TRUE(entries[i]);
        EXPECT_EQ(rig.w.get<platform::Name>(entries[i]->entity)->value, fmt::format("dodovovi draw {}", i));
        EXPECT_EQ(rig.w.res<FxPrimMaterials>().get(entries[i]->material)->depth_bias, 900096.0f + float(i));
    }
    // An infinite or NaN eye or down lane reaches the builder as the largest
    // float of its sign.
    const float big = std::numeric_limits<float>::max();
    rig.play().game.tick.camera.view.eye = {Ps2Float::from_bits(0x7F800000u), dd_f(34), Ps2Float::from_bits(0xFFC00000u)};
    rig.play().game.tick.hero.gravity_direction = {dd_f(0), Ps2Float::from_bits(0xFF800000u), dd_f(-1), dd_f(0)};
    EXPECT_TRUE(dd_same_bits(dodovovi_prims(rig.play()), dd_built(rig.fist(), {big, 34, -big}, {0, -big, -1}, false)));
}

// The glow square's alpha: the glow's share of 127, of 48 while the game's
// flicker byte (the drain's kind-10 call) is set, whatever its value.
TEST(DrawDodovovi, TheFlickerByteDimsTheGlowSquare) {
    struct Case {
        float glow;
        uint8_t flicker;
        float alpha;  // of every corner of the last prim, in bytes
    };
    const Case cases[] = {
        {1.0f, 0, 127}, {1.0f, 1, 48}, {0.5f, 0, 63}, {0.5f, 1, 24}, {1.0f, 0xff, 48}, {0.25f, 2, 12},
    };
    for (const Case& c : cases) {
        DodovoviWorld rig;
        rig.fist().glow = dd_f(c.glow);
        rig.play().game.game.deferred_coin = c.flicker;
        const std::vector<FxPrimGroup> prims = dodovovi_prims(rig.play());
        ASSERT_FALSE(prims.empty());
        const MeshBuffers& glow = prims.back().buffers;
        ASSERT_EQ(glow.colours.size(), 4u) << c.glow << " " << int(c.flicker);
        for (const platform::Vec4& v : glow.colours) EXPECT_EQ(v.w * 128.0f, c.alpha) << c.glow << " " << int(c.flicker);
    }
}

// One build per game tick: a second frame at the same tick keeps the
// prims even when the block changed; the next tick without a new drawing
// hides them; a drawing again shows them in the same entities.
TEST(DrawDodovovi, OneBuildPerTickAndAStaleDrawingIsHidden) {
    DodovoviWorld rig;
    rig.frame();
    const size_t first = rig.shown();
    ASSERT_GT(first, 0u);
    const platform::Entity glow = rig.w.res<DodovoviDraw>().cache.entries.back()->entity;
    rig.fist().wall_drawn = 0;
    rig.frame();
    EXPECT_EQ(rig.shown(), first) << "same tick: not rebuilt";
    rig.fist().wall_drawn = 1;
    rig.play().game.tick.frame = 11;
    rig.frame();
    EXPECT_EQ(rig.shown(), 0u) << "stamp 9 at tick 11";
    rig.fist().wall_tick = 10;
    rig.frame();
    EXPECT_EQ(rig.shown(), 0u) << "same tick 11: not rebuilt";
    rig.play().game.tick.frame = 12;
    rig.fist().wall_tick = 11;
    rig.frame();
    EXPECT_EQ(rig.shown(), first);
    EXPECT_EQ(rig.w.res<DodovoviDraw>().cache.entries.back()->entity, glow);
    // Without a play state the list is empty every frame.
    rig.w.remove_resource<gameplay::Play>();
    rig.frame();
    EXPECT_EQ(rig.shown(), 0u);
}

}  // namespace
}  // namespace qz::engine
