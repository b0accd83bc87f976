// A vendor screen over 120 frames, headless: the panels slide in, the item
// panel's quad and the glass follow, the cone mobys walk, and the game tick
// moves on every other frame. Each frame is digested over what the renderer
// wrote (the 2D layer's lists, the vendor canvases, the scroll values and
// the cone mesh's vertices); two runs agree frame by frame, and the
// digests of frame 0, every 60th and the last are pinned.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/vendor_render/vendor_render.hpp"
#include "qz-engine/tests/support/cone_fakes.hpp"
#include "qz-engine/tests/support/vendor_world.hpp"
#include "qz-game/src/core/digest.hpp"

namespace qz::engine {

// Not called by name here: it sits in the namespace of its argument so that Digest::add can find
// it through argument-dependent lookup. The field order is part of the digest, so moving, adding
// or dropping a field changes the pinned values.
void digest_fields(game::Digest& d, const HudPrim& p) {
    d.add(p.kind, p.index, p.corners, p.uvs, p.scissor, p.colour, p.flag_a, p.flag_b, p.keep_scissor, p.fine_uv);
}

namespace screen_canvas {
void digest_fields(game::Digest& d, const CanvasView& v) {
    d.add(v.state, v.clear_colour, v.rect, v.projection, v.centre, v.fixed_scale, v.scale);
}
}  // namespace screen_canvas

namespace vendor_render {
namespace {

namespace md = game::menus::menu_draw;

// One world lives through a whole run. VendorRt is put in afresh each frame, while the graphics
// state and the 2D hook carry over, so frames have to run in ascending order from 0.
struct VendorRun {
    platform::World w;
    VendorRun() {
        // Two walking cones and one that is not drawn (state 3).
        const std::array<uint8_t, 3> states{1, 1, 3};
        test_support::add_vendor_world(w, std::make_shared<RecordingCones>([](const game::MobyRecord& m) {
            return m.state == 1 ? std::optional<float>(1.5f) : std::nullopt;
        }), states);
    }

    // Depends on the frame number alone, which is what lets two runs be compared.
    static VendorRt scripted(uint64_t f) {
        VendorRt rt;
        // Climbs from 0 to 126.75 at frame 39 and drops back to 0 at frame 40. The banner's y thus
        // goes from 352 to 225.25 while the item panel's x goes from 40 to 166.75.
        const float slide = float(f % 40) * 3.25f;
        VendorPanel banner;
        banner.size = {512, 64};
        banner.source_size = {512, 64};
        banner.position = {0, 352 - slide};
        banner.items = {md::FilledRect{int32_t(f % 7), 2, 40, 12, 0x80406080},
                        md::FineSprite{2, int32_t(16 * f % 300), 16, int32_t(16 * f % 300) + 640, 400, 0, 0, 512, 256,
                                       0x60, 0}};
        VendorPanel item;
        item.type = kVendorItemPanel;
        item.position = {40 + slide, 80};
        item.size = {256, 128};
        item.source_size = {257, 129};
        item.quads = {{1, 4, 4, 64, 32, {0, 0, 64, 32}, 0x80808080, uint8_t(f % 2)}};
        // Copied once the item panel is filled in, so it takes over both sizes; its place is fixed
        // and it has no quads.
        VendorPanel purchase = item;
        purchase.type = kVendorPurchasePanel;
        purchase.position = {300, 200};
        purchase.quads.clear();
        rt.panels = {banner, item, purchase};
        // Turns on at a pinned frame, so frame 60 is the first to show its effect.
        rt.popup_moby = f >= 60;
        rt.glass = 1;
        rt.glass_camera = {{512, 416}, {0, -float(f % 10) * 0.1f, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, {1, 1}};
        rt.glass_quads = {{{-1, 2, -0.5f}, {2, 0, 0}, {0, 0, 1}}};
        ConeRecord cone;
        for (size_t i = 0; i < kConeVertices; ++i) {
            // A 3 by 3 grid in x and y with z rising by index; i / 3 is integer division. Vertex 5
            // gets position (1, 0, 2.5), uv (1, 0.5) and colour 0x80606065.
            cone.a.vertices[i] = cone.b.vertices[i] = {float(i % 3) - 1, float(i / 3) - 1, float(i) * 0.5f};
            cone.a.uvs[i] = cone.b.uvs[i] = {float(i % 3) * 0.5f, float(i / 3) * 0.5f};
            cone.a.colours[i] = cone.b.colours[i] = 0x80606060u + uint32_t(i);
        }
        cone.a.faces = cone.b.faces = {{{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 7}, {4, 5, 7, 8}}};
        rt.live_cone = cone;
        rt.flags = 1;
        // Off for the last 30 frames, so the pin at 119 covers the switched-off case.
        rt.cone_switch = f < 90 ? 1 : 0;
        rt.cone_scroll = float(f) * 0.005f;
        rt.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 20, 30}}};
        rt.screen_open = true;
        return rt;
    }

    uint64_t frame(uint64_t f) {
        w.insert_resource(scripted(f));
        gameplay::Play& play = w.res_mut<gameplay::Play>();
        // Integer division: frames 0 and 1 share tick 0, and frame 119 has tick 59. The camera and
        // the mobys still move on frames where the tick stands still.
        play.game.tick.frame = f / 2;
        play.game.tick.camera.yaw = formats::Ps2Float::from_host(float(f) * 0.05f);
        for (size_t k = 0; k < play.game.tick.mobys.records.size(); ++k)
            play.game.tick.mobys.records[k].position.x = formats::Ps2Float::from_host(float(f + k) * 0.25f);
        // The menus' own primitive, rewritten every 30 frames.
        if (f % 30 == 0) {
            // Between these resets the hook keeps what the frame before left in it, so the system
            // also runs over its own earlier output.
            HudPrim own;
            own.colour = uint32_t(f);
            w.res_mut<Hud2dHook>().main = {own};
            w.res_mut<Hud2dHook>().passes = {};
        }
        screen_canvas_system(w);
        // Queued commands have to be applied before the digest reads the world, or it would miss
        // this frame's changes.
        w.commands().apply();
        game::Digest d;
        const Hud2dHook& hook = *w.resource<Hud2dHook>();
        d.add(hook.main, hook.passes[0], hook.passes[1], hook.passes[2]);
        const VendorGfx& gfx = *w.resource<VendorGfx>();
        for (const uint64_t c : gfx.canvases) d.add(w.resource<screen_canvas::Canvases>()->list.at(c).view);
        // An unset tick is digested as all ones, which keeps it apart from a real tick 0.
        d.add(gfx.cone_scroll, gfx.ring_scroll, gfx.cone_tick.value_or(~uint64_t{0}));
        const platform::Meshes& meshes = *w.resource<platform::Meshes>();
        for (const auto& e : gfx.cone_mesh.entries) {
            if (!e) continue;
            d.add(e->visible);
            if (const platform::Mesh* m = meshes.get(e->mesh)) {
                for (const platform::Vec3& p : m->positions) d.add(p.x, p.y, p.z);
                for (const platform::Vec2& uv : m->uvs) d.add(uv.x, uv.y);
                for (const platform::Vec4& c : m->colours) d.add(c.x, c.y, c.z, c.w);
                d.add(m->indices);
            }
        }
        return d.finish();
    }
};

// Builds its own world, so nothing passes from one run to the next.
std::vector<uint64_t> vendor_run_digests() {
    VendorRun run;
    std::vector<uint64_t> out;
    for (uint64_t f = 0; f < 120; ++f) out.push_back(run.frame(f));
    return out;
}

TEST(VendorRenderHeadless, TwoRunsAgreeAndThePinnedFramesHold) {
    const std::vector<uint64_t> first = vendor_run_digests();
    const std::vector<uint64_t> second = vendor_run_digests();
    // Stops here when the runs differ, since pins mean nothing for output that does not repeat.
    ASSERT_EQ(first, second);
    // Something moves every frame.
    EXPECT_EQ(std::set<uint64_t>(first.begin(), first.end()).size(), first.size());
    const std::pair<size_t, uint64_t> pinned[] = {
        {0, 0xa6faebc2e84debc9}, {60, 0x6f61dbc24c48fcd1}, {119, 0x57d32a2b652e2a08}};
    for (const auto& [f, want] : pinned) EXPECT_EQ(first[f], want) << f;
}

}  // namespace
}  // namespace vendor_render
}  // namespace qz::engine
