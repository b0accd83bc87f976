// The vendor renderer in a headless world: the level's record and its line,
// the set-up once per level, the frame's hand-over to the 2D layer and the
// canvases, and the hero hidden behind an open vendor screen.
#include "qz-engine/src/vendor_render/vendor_render.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "platform/src/material_plugin.hpp"
#include "platform/src/ui.hpp"
#include "platform/src/ui_layout.hpp"
#include "platform/src/visibility.hpp"
#include "qz-engine/src/gameplay/hero_mesh.hpp"
#include "qz-engine/src/menu_render/vendor_screens_source.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/interact_render/vendor_interact.hpp"
#include "qz-engine/src/interact_render/vendor_moby.hpp"
#include "qz-formats/tests/support/moby_encode.hpp"
#include "qz-engine/src/hud_render/hud_2d_hook.hpp"
#include "qz-engine/src/level/level_switch.hpp"
#include "qz-engine/src/moby_render/moby_material.hpp"
#include "qz-engine/src/vendor_render/vendor_world_screens.hpp"
#include "qz-engine/tests/support/cone_fakes.hpp"
#include "qz-engine/tests/support/vendor_screen_fakes.hpp"
#include "qz-engine/tests/support/vendor_world.hpp"
#include "qz-game/src/moby_runtime/pvars.hpp"

namespace qz::engine::vendor_render {
namespace {

using platform::Entity;
using platform::Visibility;

// No test here looks at the pixels, so zeroed bytes do; what counts is the width and height.
// Widening w to size_t first keeps w * h * 4 from wrapping in 32 bits.
formats::RgbaPicture vendor_picture(uint32_t w, uint32_t h) { return {std::vector<uint8_t>(size_t{w} * h * 4), w, h}; }

// The glass takes its size from entry 25 of the HUD's FX textures, so the list needs at least 26
// entries and a picture in that one. When either is missing, or there is no HUD data, the size
// falls back to 64 x 64 instead of reading past the list.
TEST(VendorGlassSize, FxTexture25OfTheHudDataElse64) {
    struct Case {
        const char* label;
        bool hud;
        size_t entries;
        bool present;
        std::array<uint32_t, 2> want;
    };
    const Case cases[] = {
        {"no HUD data", false, 0, false, {64, 64}},
        {"25 entries only", true, 25, true, {64, 64}},
        {"26 entries, 25 empty", true, 26, false, {64, 64}},
        {"26 entries, 25 of 128 x 32", true, 26, true, {128, 32}},
        {"40 entries", true, 40, true, {128, 32}},
    };
    for (const Case& c : cases) {
        LevelData level;
        if (c.hud) {
            level.hud.emplace();
            level.hud->fx_textures.resize(c.entries);
            // Entry 25 is 128 x 32 and its neighbours are 16 x 16, so an index off by one gives
            // {16, 16} and fails. With present false just entry 25 stays empty; a list of 25 ends
            // at index 24 and has no such entry at all.
            for (size_t k = 0; k < c.entries; ++k)
                if (c.present || k != 25) level.hud->fx_textures[k] = vendor_picture(k == 25 ? 128 : 16, k == 25 ? 32 : 16);
        }
        EXPECT_EQ(vendor_glass_size(level), c.want) << c.label;
    }
}

// Holds what vendor_gfx_new reads and writes besides the gadget classes. A test fills level and
// canvases before it calls run, and afterwards finds the new canvases in the list and the printed
// text in lines and errors.
struct VendorSetupRig {
    LevelData level;
    platform::World w;
    screen_canvas::Canvases canvases;
    platform::Images images;
    std::vector<std::string> lines, errors;
    // The set-up works through the command queue, so the queue is applied before returning; the
    // look-ups of Name and GlobalZIndex on the canvas nodes depend on it.
    VendorGfx run(const Res<GadgetClassSet>& gadgets) {
        VendorGfx gfx = vendor_gfx_new(level, gadgets, canvases, w.commands(), images, lines, errors);
        w.commands().apply();
        return gfx;
    }
};

TEST(VendorGfxNew, ThreeCanvasesOverTheHudTheClassesAndTheLine) {
    VendorSetupRig rig;
    // Two menu canvases already made: the vendor's follow them.
    rig.canvases.list.resize(2);
    GadgetClassSet gadgets;
    gadgets.gadgets.resize(2);
    gadgets.gadgets[0].class_id = 2001;
    gadgets.gadgets[1].class_id = 2002;
    const VendorGfx gfx = rig.run(gadgets);
    // VendorGfx keeps positions in the canvas list, not entities. With two canvases already there
    // the new ones take 2, 3 and 4, in the order item panel, salesman, pop-up.
    EXPECT_EQ(gfx.canvases, (std::array<uint64_t, 3>{2, 3, 4}));
    const char* names[] = {"canvas vendor item panel", "canvas vendor salesman", "canvas vendor popup"};
    for (size_t k = 0; k < 3; ++k) {
        const screen_canvas::Canvas& c = rig.canvases.list.at(2 + k);
        EXPECT_EQ(rig.w.get<platform::Name>(c.node)->value, names[k]);
        EXPECT_EQ(c.plain, 0);
        ASSERT_NE(rig.w.get<platform::GlobalZIndex>(c.node), nullptr);
        // State -1 is off. A new canvas stays off until a panel of its type is placed on it, which
        // sets the state to 1.
        EXPECT_EQ(c.view.state, -1);
    }
    ASSERT_TRUE(gfx.gadget_classes);
    ASSERT_EQ(gfx.gadget_classes->size(), 2u);
    EXPECT_EQ((*gfx.gadget_classes)[1].class_id, 2002);
    EXPECT_EQ(rig.lines, std::vector<std::string>{"vendor render: 2 gadget classes, glass FX (64, 64)"});
    EXPECT_TRUE(rig.errors.empty());
    EXPECT_EQ(gfx.cone_scroll, 0.0f);
    EXPECT_EQ(gfx.ring_scroll, 0.0f);
    // No tick is remembered yet, so the first frame with cone items advances the animation
    // whatever its tick number is, 0 included.
    EXPECT_FALSE(gfx.cone_tick);
}

// A failed class load does not stop the set-up. Its reason goes into the error line in brackets,
// the class list comes out empty but not null, and the canvases and the glass size are made just
// the same.
TEST(VendorGfxNew, WithoutGadgetClassesTheRestStillComes) {
    VendorSetupRig rig;
    rig.level.hud.emplace();
    // 26 is the shortest list that reaches index 25, the entry the glass size is read from.
    rig.level.hud->fx_textures.resize(26);
    rig.level.hud->fx_textures[25] = vendor_picture(32, 16);
    const VendorGfx gfx = rig.run(Err{Error("no moby_class/0000 block")});
    EXPECT_EQ(rig.errors, std::vector<std::string>{"vendor render: no gadget classes (no moby_class/0000 block)"});
    EXPECT_EQ(rig.lines, std::vector<std::string>{"vendor render: 0 gadget classes, glass FX (32, 16)"});
    ASSERT_TRUE(gfx.gadget_classes);
    EXPECT_TRUE(gfx.gadget_classes->empty());
    EXPECT_EQ(rig.canvases.list.size(), 3u);
    EXPECT_EQ(gfx.glass_width, 32u);
    EXPECT_EQ(gfx.glass_height, 16u);
}

// The set-up waits for LevelData and then for Canvases. A call that comes too early must leave the
// generation pending: if it were marked as done there, the third call would make nothing and the
// level would stay without its canvases.
TEST(VendorCanvasSetup, OncePerLevelGenerationOnceTheLevelAndCanvasesExist) {
    platform::World w;
    w.insert_resource(VendorSetupRun{});
    w.insert_resource(platform::Images{});
    // Looks the resource up at each call because Canvases is replaced further down. The pointer is
    // not checked, so call this only once the resource exists.
    const auto count = [&] { return w.resource<screen_canvas::Canvases>()->list.size(); };
    vendor_canvas_setup(w);
    EXPECT_FALSE(w.resource<VendorGfx>()) << "no level yet";
    w.insert_resource(LevelData{});
    vendor_canvas_setup(w);
    EXPECT_FALSE(w.resource<VendorGfx>()) << "no canvas list yet";
    w.insert_resource(screen_canvas::Canvases{});
    vendor_canvas_setup(w);
    w.commands().apply();
    ASSERT_TRUE(w.resource<VendorGfx>());
    EXPECT_EQ(count(), 3u);
    // Same generation as the run before, so nothing is added; a second set-up would bring the list
    // to six.
    vendor_canvas_setup(w);
    EXPECT_EQ(count(), 3u) << "once a generation";
    w.insert_resource(LevelGeneration{1});
    // The new level starts with an empty canvas list, so the indices begin at 0 again. In the old
    // list the new canvases would have followed the first three as 3, 4 and 5.
    w.insert_resource(screen_canvas::Canvases{});
    vendor_canvas_setup(w);
    EXPECT_EQ(count(), 3u);
    EXPECT_EQ(w.resource<VendorGfx>()->canvases, (std::array<uint64_t, 3>{0, 1, 2}));
}

// A primitive told apart by its colour alone. It stands for content that the menus put into the 2D
// layer themselves.
HudPrim vendor_mark(uint32_t colour) {
    HudPrim p;
    p.colour = colour;
    return p;
}

// A world with two panels that take different ways to the screen: a banner of type 0, which has no
// canvas and so gets a backdrop, and an item panel, which turns on canvas 0 and carries an image
// quad for a pass list.
struct VendorFrameRig {
    platform::World w;
    VendorFrameRig() {
        test_support::add_vendor_frame_world(w);
        VendorRt rt;
        VendorPanel banner;
        banner.type = 0;
        banner.size = {512, 128};
        // The scale is the size over the source size less one, here 512 / 512 and 128 / 128. At a
        // scale of 1 the coordinates of the items reach the screen unscaled.
        banner.source_size = {513, 129};
        banner.items = {game::menus::menu_draw::FilledRect{1, 1, 11, 11, 0x80FFFFFF}};
        VendorPanel item = banner;
        item.type = kVendorItemPanel;
        item.position = {0, 200};
        // The copy brought the banner's rectangle along; left in, it would add a further primitive
        // to the main list and upset the counts below.
        item.items.clear();
        // The last field picks the pass list: nonzero, as here, goes to passes[1], and 0 would go
        // to passes[2].
        item.quads = {{3, 0, 0, 8, 8, {0, 0, 8, 8}, 0x80808080, 1}};
        rt.panels = {banner, item};
        w.insert_resource(std::move(rt));
    }
    // Runs the drawing system alone, not the feed, so VendorRt keeps what a test wrote into it.
    // The commands are applied so that entities made in one frame are there for the checks and for
    // the next frame.
    void frame() {
        screen_canvas_system(w);
        w.commands().apply();
    }
    const Hud2dHook& hook() { return *w.resource<Hud2dHook>(); }
    // Here k is the place in the canvas list: 0 the item panel, 1 the salesman, 2 the pop-up.
    const screen_canvas::CanvasView& view(size_t k) { return w.resource<screen_canvas::Canvases>()->list.at(k).view; }
};

// The hook's lists outlive a frame, and the menus do not rewrite them each time. What the vendor
// added last frame therefore has to come out before this frame's primitives go in, or the lists
// would grow with each frame.
TEST(ScreenCanvasSystem, PanelsBeforeTheLayersOwnAndNoPileUpFromFrameToFrame) {
    VendorFrameRig rig;
    // Marks 7 and 8 play the menus' content. In the main list the vendor's primitives go in front
    // of it, in a pass list behind it.
    rig.w.res_mut<Hud2dHook>().main = {vendor_mark(7)};
    rig.w.res_mut<Hud2dHook>().passes[1] = {vendor_mark(8)};
    rig.frame();
    // The banner's backdrop and its rectangle; the item panel's quad in pass 1.
    ASSERT_EQ(rig.hook().main.size(), 3u);
    EXPECT_EQ(rig.hook().main[0].colour, 0x80000000u);
    EXPECT_EQ(rig.hook().main[1].colour, 0x80FFFFFFu);
    EXPECT_EQ(rig.hook().main[2], vendor_mark(7));
    ASSERT_EQ(rig.hook().passes[1].size(), 2u);
    EXPECT_EQ(rig.hook().passes[1][0], vendor_mark(8));
    EXPECT_EQ(rig.hook().passes[1][1].index, 3u);
    // A copy, not a reference: the frames below change the hook in place, and a reference would
    // compare it with itself.
    const Hud2dHook first = rig.hook();
    // No menu rewrote the layer: the same lists, not twice the primitives.
    for (int n = 0; n < 3; ++n) rig.frame();
    EXPECT_EQ(rig.hook().main, first.main);
    EXPECT_EQ(rig.hook().passes, first.passes);
    // The menus rewrote it: the vendor's go round the new content.
    rig.w.res_mut<Hud2dHook>().main = {vendor_mark(9)};
    // Assigning the lists also threw out the vendor's primitives, so there is nothing to take back
    // this time. The frame adds its own again: two before mark 9 make three in main, and the quad
    // alone makes one in the pass.
    rig.w.res_mut<Hud2dHook>().passes[1] = {};
    rig.frame();
    ASSERT_EQ(rig.hook().main.size(), 3u);
    EXPECT_EQ(rig.hook().main[2], vendor_mark(9));
    EXPECT_EQ(rig.hook().passes[1].size(), 1u);
    // The vendor gone: what it added goes with it.
    rig.w.res_mut<VendorRt>() = VendorRt{};
    // Nothing new is added now, yet the last hand-over is still taken out, which leaves mark 9
    // alone and the pass empty.
    rig.frame();
    EXPECT_EQ(rig.hook().main, std::vector<HudPrim>{vendor_mark(9)});
    EXPECT_TRUE(rig.hook().passes[1].empty());
}

TEST(ScreenCanvasSystem, CanvasesFollowTheirPanelsAlsoWithoutHudData) {
    VendorFrameRig rig;
    // The HUD data feeds the primitives but not the canvases, so placing the canvases must not sit
    // behind the same check.
    rig.w.res_mut<LevelData>().hud.reset();
    rig.frame();
    EXPECT_TRUE(rig.hook().main.empty()) << "no HUD data: no primitives";
    EXPECT_EQ(rig.view(0).state, 1);
    // The rectangle is the panel's position followed by its size, not two corners.
    EXPECT_EQ(rig.view(0).rect, (std::array<float, 4>{0, 200, 512, 128}));
    EXPECT_EQ(rig.view(1).state, -1);
    EXPECT_EQ(rig.view(2).state, -1);
    // The purchase panel's canvas only with the pop-up's model.
    VendorPanel purchase;
    purchase.type = kVendorPurchasePanel;
    // The source size is left unset, which makes the divisor 1. The scale is then the whole 100
    // and 50, and those are the factors in the projection expected below.
    purchase.size = {100, 50};
    rig.w.res_mut<VendorRt>().panels.push_back(purchase);
    rig.frame();
    EXPECT_EQ(rig.view(2).state, -1);
    rig.w.res_mut<VendorRt>().popup_moby = true;
    rig.frame();
    EXPECT_EQ(rig.view(2).state, 1);
    EXPECT_EQ(rig.view(2).projection, (std::array<float, 2>{406.3492126464844f * 100, 426.0112609863281f * 50}));
    // Without play nothing runs.
    rig.w.remove_resource<gameplay::Play>();
    // Emptying the panels makes the check tell: had the system still run, canvas 0 would have
    // found no panel and gone to -1. It keeps state 1 because the frame returned early.
    rig.w.res_mut<VendorRt>() = VendorRt{};
    rig.frame();
    EXPECT_EQ(rig.view(0).state, 1);
}

TEST(VendorFeed, NoPanelsLeavesTheScreensEmptyAndCountsItsFrames) {
    platform::World w;
    // The test holds on to its own shared pointer so that it can read the fill count after the
    // feed has taken a copy.
    auto none = std::make_shared<NoVendorPanels>();
    w.insert_resource(VendorFeed{none});
    VendorRt filled;
    filled.panels.resize(2);
    filled.screen_open = true;
    w.insert_resource(filled);
    vendor_feed_system(w);
    vendor_feed_system(w);
    EXPECT_EQ(none->fills, 2u);
    EXPECT_EQ(*w.resource<VendorRt>(), VendorRt{});
    // A feed without screens, or none at all, leaves VendorRt as it is.
    w.res_mut<VendorRt>() = filled;
    // Null screens mean there is nobody to fill VendorRt. The feed then skips the reset as well,
    // so panels put there by other means survive.
    w.insert_resource(VendorFeed{nullptr});
    vendor_feed_system(w);
    EXPECT_EQ(*w.resource<VendorRt>(), filled);
    w.remove_resource<VendorFeed>();
    vendor_feed_system(w);
    EXPECT_EQ(*w.resource<VendorRt>(), filled);
}

// A world for the hiding system alone. The system marks what it hides with VendorHidden, and that
// mark tells it on closing which entities are its own to release.
struct VendorHideRig {
    platform::World w;
    // Makes a mesh entity with the moby material. The BrannikMesh marker is separate from the
    // name, so a test can have an entity with a name like the hero's that is not one of his
    // meshes.
    Entity named(std::string name, bool brannik_mesh = false) {
        const Entity e = w.spawn();
        w.insert(e, platform::MeshMaterial3d<MobyMaterial>{});
        w.insert(e, platform::Name{std::move(name)});
        w.insert(e, Visibility::Inherited);
        if (brannik_mesh) w.insert(e, gameplay::BrannikMesh{});
        return e;
    }
    // Puts in a whole new VendorRt, so both flags are set at each call and nothing carries over
    // from the call before.
    void open(bool open, bool suspended = false) {
        VendorRt rt;
        rt.screen_open = open;
        rt.suspended = suspended;
        w.insert_resource(rt);
    }
    // The marks go on and off through commands, so they are applied before a test looks for
    // VendorHidden.
    void frame() {
        vendor_hide_system(w);
        w.commands().apply();
    }
    Visibility vis(Entity e) { return *w.get<Visibility>(e); }
};

// Two kinds of entity are hidden, the hero's own meshes and whatever carries AttachedTo, and they
// part ways on closing: both lose the mark, but only the attached items are made visible again
// here.
TEST(VendorHideSystem, TheHerosPlayMeshesAndAttachedItemsHideWhileTheScreenIsOpen) {
    VendorHideRig rig;
    const Entity exact = rig.named("Brannik (play)", true);
    const Entity short_name = rig.named("Brannik (play");
    const Entity longer = rig.named("Brannik (play) textured 3", true);
    const Entity other = rig.named("vendor screen moby");
    // This item has neither a name nor a mesh; AttachedTo alone is enough to have it hidden.
    const Entity item = rig.w.spawn();
    rig.w.insert(item, AttachedTo{});
    rig.w.insert(item, Visibility::Visible);
    // Its name begins like the hero's, but it has AttachedTo and no BrannikMesh. On closing it is
    // given back as an item, not left hidden like a hero mesh.
    const Entity unnamed_item = rig.named("Brannik (play) held");
    rig.w.insert(unnamed_item, AttachedTo{});

    struct Case {
        const char* label;
        bool open, suspended;
        std::vector<Entity> hidden;
    };
    // The cases run on the same entities one after the other. The open one stands last because the
    // steps after the loop go on from an open screen.
    const Case cases[] = {
        {"closed", false, false, {}},
        {"open but suspended", true, true, {}},
        {"open", true, false, {exact, longer, item, unnamed_item}},
    };
    for (const Case& c : cases) {
        rig.open(c.open, c.suspended);
        rig.frame();
        // Each entity is checked in each case, and short_name and other must stay untouched in all
        // of them. The mark and the visibility have to agree: one without the other would leave
        // something hidden that nobody releases.
        for (const Entity e : {exact, short_name, longer, other, item, unnamed_item}) {
            const bool want = std::find(c.hidden.begin(), c.hidden.end(), e) != c.hidden.end();
            EXPECT_EQ(rig.w.has<VendorHidden>(e), want) << c.label;
            EXPECT_EQ(rig.vis(e) == Visibility::Hidden, want) << c.label;
        }
    }
    // Something shows one again while the screen is open: hidden again.
    *rig.w.get_mut<Visibility>(longer) = Visibility::Inherited;
    *rig.w.get_mut<Visibility>(item) = Visibility::Visible;
    // Both entities still carry their mark from the frame before. A system that hid just the
    // unmarked ones would leave them on show, so the visibility has to be set again each frame.
    rig.frame();
    EXPECT_EQ(rig.vis(longer), Visibility::Hidden);
    EXPECT_EQ(rig.vis(item), Visibility::Hidden);
    // Closed: the marks go; the hero's meshes wait for the hero mesh system.
    rig.open(false);
    rig.frame();
    for (const Entity e : {exact, longer, item, unnamed_item}) EXPECT_FALSE(rig.w.has<VendorHidden>(e));
    EXPECT_EQ(rig.vis(exact), Visibility::Hidden);
    EXPECT_EQ(rig.vis(longer), Visibility::Hidden);
    // The item was Visible before it was hidden and comes back as Inherited: the earlier value is
    // not remembered.
    EXPECT_EQ(rig.vis(item), Visibility::Inherited);
    EXPECT_EQ(rig.vis(unnamed_item), Visibility::Inherited);
    // Open and closed in consecutive frames leaves no mark behind.
    rig.open(true);
    rig.frame();
    rig.open(false);
    rig.frame();
    EXPECT_TRUE(rig.w.entities_with<VendorHidden>().empty());
    // Without VendorRt the screen counts as closed.
    rig.w.remove_resource<VendorRt>();
    // The system has to cope with the missing resource and must not look into it unchecked.
    rig.frame();
    EXPECT_TRUE(rig.w.entities_with<VendorHidden>().empty());
}

// The screens filled with one item panel, open.
void vendor_one_item_panel(VendorRt& rt) {
    // Starts from a clean VendorRt, so filling it in several frames gives one panel each time, not
    // a growing list.
    rt = VendorRt{};
    VendorPanel item;
    item.type = kVendorItemPanel;
    item.position = {100, 50};
    item.size = {256, 64};
    item.source_size = {257, 65};
    rt.panels.push_back(item);
    rt.screen_open = true;
}

// Runs the plugin as an app does, with the schedule in charge of the order. The feed has to come
// before the canvases: the other way round the panel filled in this update would not show on its
// canvas until the next one.
TEST(VendorRenderPlugin, ItsSystemsRunFromTheFeedToTheCanvasesAndGoAtLevelUnload) {
    platform::App app;
    app.add_plugin<VendorRenderPlugin>();
    ASSERT_TRUE(app.world().has_resource<VendorSetupRun>());
    ASSERT_TRUE(app.world().has_resource<VendorRt>());
    const VendorFeed* feed = app.world().resource<VendorFeed>();
    ASSERT_TRUE(feed);
    EXPECT_TRUE(std::dynamic_pointer_cast<NoVendorPanels>(feed->screens)) << "no panels of its own";
    const menu_render::VendorScreensSource* source = app.world().resource<menu_render::VendorScreensSource>();
    ASSERT_TRUE(source && source->make) << "the menus get the world's vendor screens";
    auto screens = std::make_shared<RecordingVendorScreens>(vendor_one_item_panel);
    // Inserted after the plugin, so it takes the place of the default feed; the renderer finds its
    // panels through the resource.
    app.insert_resource(VendorFeed{screens});
    app.insert_resource(platform::Images{});
    app.insert_resource(screen_canvas::Canvases{});
    app.insert_resource(LevelData{});
    app.insert_resource(gameplay::Play{});
    app.insert_resource(Hud2dHook{});
    // A single update has to do it all: fill the panels, make the canvases for the level and place
    // the first of them.
    app.update();
    EXPECT_EQ(screens->fills, 1u);
    ASSERT_TRUE(app.world().resource<VendorGfx>());
    const auto& canvases = app.world().resource<screen_canvas::Canvases>()->list;
    ASSERT_EQ(canvases.size(), 3u);
    EXPECT_EQ(canvases[0].view.state, 1);
    EXPECT_EQ(canvases[0].view.rect, (std::array<float, 4>{100, 50, 256, 64}));
    // VendorGfx belongs to a level. With it go the canvas indices and the scrolls, which the next
    // set-up makes anew.
    app.world().run_schedule(level_schedule::LevelUnload);
    EXPECT_FALSE(app.world().resource<VendorGfx>());
}

// Names every moby's cone size by its first private byte (0: none).
RecordingCones::Rule cone_by_first_byte() {
    // The empty check comes first, because pvars[0] of a moby without a block would read past the
    // end. A first byte of 3 gives a cone of size 3.0.
    return [](const game::MobyRecord& m) {
        if (m.pvars.empty() || m.pvars[0] == 0) return std::optional<float>{};
        return std::optional<float>(float(m.pvars[0]));
    };
}

// The private block is the single size byte that cone_by_first_byte reads. The x position differs
// from moby to moby, so a result shows which of them it came from.
game::MobyRecord cone_moby(uint16_t class_id, uint8_t state, uint8_t size, float x) {
    game::MobyRecord m;
    m.class_id = class_id;
    m.state = state;
    m.pvars = {size};
    m.position.x = formats::Ps2Float::from_host(x);
    return m;
}

TEST(VendorConeItems, RunningClass11MobysThatNameACone) {
    game::MobyArray mobys;
    // Rows 0, 2, 4 and 5 are asked: class 11 with a state up to 127, state 0 included. Row 1 has
    // another class and row 3 has state 128, the first that no longer runs. Row 4 is asked but its
    // size byte is 0, so four questions give three items.
    mobys.records = {cone_moby(11, 1, 2, 1), cone_moby(12, 1, 2, 2),  cone_moby(11, 127, 3, 3),
                     cone_moby(11, 128, 3, 4), cone_moby(11, 2, 0, 5), cone_moby(11, 0, 4, 6)};
    const RecordingCones cones(cone_by_first_byte());
    const std::vector<ConeItem> items = vendor_cone_items(mobys, cones);
    EXPECT_EQ(items, (std::vector<ConeItem>{{{1, 0, 0}, 2}, {{3, 0, 0}, 3}, {{6, 0, 0}, 4}}));
    EXPECT_EQ(cones.asked.size(), 4u) << "only running mobys of class 11 are asked";
    EXPECT_TRUE(vendor_cone_items(mobys, MobyLinkCones{}).empty()) << "one-byte blocks name no moby";
}

// The moby logic's cone answer over a table of four mobys: the one asked
// (row 1) links through its word 12 (index + 1) to another row and carries
// its size at 144.
TEST(MobyLinkCones, ALinkedMobyInState1Or2WithAPositiveSizeCastsACone) {
    // NaN compares false with everything, so a test written as "size <= 0 means none" would let it
    // through; the size has to be asked for as greater than 0.
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    // block is the length of the private block in bytes, and link is the word at 12. The link
    // counts from 1, so 0 stands for no link and 4 for row 3, the last of the four.
    struct Case {
        const char* what;
        uint64_t block;
        uint32_t link;
        uint8_t state;
        float size;
        std::optional<float> cone;
    };
    // The lengths sit on the edges of the two reads: the size at 144 needs 144 + 4 = 148 bytes and
    // the link at 12 needs 16. At 147 and 15 the word is cut by one byte and must not be read.
    const Case cases[] = {
        {"idle, linked to row 2", 148, 3, 1, 1.5f, 1.5f},
        {"awake", 148, 3, 2, 0.25f, 0.25f},
        {"linked to row 0", 148, 1, 1, 0.5f, 0.5f},
        {"linked to the last row", 148, 4, 1, 0.5f, 0.5f},
        {"linked to itself", 148, 2, 1, 0.5f, 0.5f},
        {"state 0", 148, 3, 0, 1.5f, std::nullopt},
        {"state 3", 148, 3, 3, 1.5f, std::nullopt},
        {"size 0", 148, 3, 1, 0.0f, std::nullopt},
        {"a negative size", 148, 3, 1, -1.0f, std::nullopt},
        {"a size that is not a number", 148, 3, 1, kNan, std::nullopt},
        {"no link", 148, 0, 1, 1.5f, std::nullopt},
        {"a link past the table", 148, 5, 1, 1.5f, std::nullopt},
        {"a negative link", 148, 0xFFFFFFFFu, 1, 1.5f, std::nullopt},
        {"the size word cut short", 147, 3, 1, 1.5f, std::nullopt},
        {"a block that ends after the link", 16, 3, 2, 0.0f, std::nullopt},
        {"a block too short for the link", 15, 0, 2, 0.0f, std::nullopt},
        {"an empty block", 0, 0, 2, 0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        game::MobyArray mobys;
        mobys.records.resize(4);
        game::MobyRecord& m = mobys.records[1];
        m.class_id = kConeMobyClass;
        m.state = c.state;
        // The block is first made long enough for both writes and cut to the length of the case
        // afterwards. Cutting it first would leave the writes at 12 and 144 without room in the
        // short cases.
        m.pvars.assign(std::max<uint64_t>(c.block, 148), 0);
        game::pvar_write_u32(mobys, 1, 12, c.link);
        game::pvar_write_f32(mobys, 1, 144, formats::Ps2Float::from_host(c.size));
        m.pvars.resize(c.block);
        if (c.block < 16) std::fill(m.pvars.begin(), m.pvars.end(), uint8_t{1});  // a word 12 cut short
        EXPECT_EQ(MobyLinkCones{}.cone_size(mobys, 1), c.cone) << c.what;
    }
    game::MobyArray two;
    // Rows 0 and 1 exist, so 2 is the first index past the end; the answer is no cone, not a read
    // outside the table.
    two.records.resize(2);
    EXPECT_EQ(MobyLinkCones{}.cone_size(two, 2), std::nullopt) << "a row past the table";
    // The feed names the cone mobys this way unless told otherwise.
    EXPECT_TRUE(dynamic_cast<const MobyLinkCones*>(VendorFeed{}.cones.get()));
}

// cone_frame_advances both answers and remembers: when it says yes it stores the tick in last. A
// frame without items stores nothing, so the tick is still unused when items turn up in it.
TEST(VendorConeItems, TheAnimationStepsOncePerTickAndOnlyWithItems) {
    std::optional<uint64_t> last;
    struct Step {
        uint64_t tick;
        bool items, advances;
        std::optional<uint64_t> kept;
    };
    // Tick 5 without items leaves last empty, so the same tick with items still advances, and its
    // repeat does not. Tick 6 without items keeps 5. Then 0 advances although it is lower than 5:
    // a tick counts as new when it differs, not when it is greater, so a counter that starts again
    // does not stop the animation.
    const Step steps[] = {{5, false, false, std::nullopt}, {5, true, true, 5}, {5, true, false, 5},
                          {6, false, false, 5},            {0, true, true, 0}, {0, true, false, 0}};
    // The steps share last and depend on the ones before them, so their order is part of the test.
    for (const Step& s : steps) {
        EXPECT_EQ(cone_frame_advances(last, s.tick, s.items), s.advances) << s.tick;
        EXPECT_EQ(last, s.kept) << s.tick;
    }
}

TEST(ScreenCanvasSystem, TheConesAreOneFxMeshThatScrollsOncePerTick) {
    VendorFrameRig rig;
    // FX textures 24 (cones) and 27 (rings).
    rig.w.res_mut<LevelData>().particles.banks.emplace();
    auto& textures = rig.w.res_mut<LevelData>().particles.banks->fx_textures;
    // 28 entries are the fewest that make index 27 valid.
    textures.resize(28);
    textures[24] = vendor_picture(4, 4);
    textures[27] = vendor_picture(4, 4);
    auto cones = std::make_shared<RecordingCones>(cone_by_first_byte());
    // The cone source is looked up in the feed resource. The screens may be null here because
    // frame does not run the feed.
    rig.w.insert_resource(VendorFeed{nullptr, cones});
    gameplay::Play& play = rig.w.res_mut<gameplay::Play>();
    play.game.tick.mobys.records = {cone_moby(11, 1, 2, 1), cone_moby(11, 1, 3, 2), cone_moby(11, 1, 1, 3)};
    // The game's frame counter is the tick that decides whether the scrolls move.
    play.game.tick.frame = 10;
    ConeRecord record;
    for (auto& f : record.b.faces) f = {0, 1, 2, 9};  // every face of shape B is unsound
    // Shape A, unlike B, gets colours, vertices and faces with sound indices, so the vendor's own
    // cone has something to draw while the cones of the items come out empty.
    record.a.colours.fill(0x80808080);
    record.a.vertices[1] = {1, 0, 0};
    record.a.vertices[2] = {0, 1, 0};
    for (auto& f : record.a.faces) f = {0, 1, 2, 3};
    VendorRt& rt = rig.w.res_mut<VendorRt>();
    rt.stored_cone = record;
    rt.flags = 1;
    rt.cone_switch = 1;
    // Three unit rows and a zero fourth row: the cone is neither turned, scaled nor moved.
    rt.matrix = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}}};
    rig.frame();
    const VendorGfx& gfx = *rig.w.resource<VendorGfx>();
    // Three items in an advancing frame: each scroll three steps on.
    EXPECT_EQ(gfx.cone_scroll, cone_scroll_step(cone_scroll_step(cone_scroll_step(0))));
    // The scroll steps once for each item drawn, not once a frame. The expected value is built by
    // the same three calls in a row, so the floats can be compared exactly.
    EXPECT_EQ(gfx.ring_scroll, ring_scroll_step(ring_scroll_step(ring_scroll_step(0))));
    EXPECT_EQ(gfx.cone_tick, std::optional<uint64_t>(10));
    EXPECT_TRUE(gfx.cone_faces_said);
    // The vendor's own cone, then per item its (empty) cone and its ring.
    ASSERT_EQ(gfx.cone_mesh.entries.size(), 7u);
    // Seven entries are one for the vendor and two for each of three items. An entry may be empty,
    // so it is checked before its entity is used.
    ASSERT_TRUE(gfx.cone_mesh.entries[0]);
    EXPECT_EQ(rig.w.get<platform::Name>(gfx.cone_mesh.entries[0]->entity)->value, "vendor cone draw 0");
    // The same tick again: nothing moves.
    const float cone = gfx.cone_scroll, ring = gfx.ring_scroll;
    // The frame counter still says 10, which is the tick remembered in cone_tick.
    rig.frame();
    EXPECT_EQ(rig.w.resource<VendorGfx>()->cone_scroll, cone);
    EXPECT_EQ(rig.w.resource<VendorGfx>()->ring_scroll, ring);
    // Without a cone record nothing is drawn, and the entities hide.
    rig.w.res_mut<VendorRt>().stored_cone.reset();
    // The tick moves on to 11, so the scroll standing still comes from the missing record and not
    // from a repeated tick.
    rig.w.res_mut<gameplay::Play>().game.tick.frame = 11;
    rig.frame();
    EXPECT_EQ(rig.w.resource<VendorGfx>()->cone_scroll, cone) << "no item is drawn, so none scrolls";
    // The entries are kept and hidden rather than removed, so the loop asks each filled one
    // whether it still shows.
    for (const auto& e : rig.w.resource<VendorGfx>()->cone_mesh.entries) {
        if (e) {
            EXPECT_FALSE(e->visible);
        }
    }
}

// A shape whose faces name a vertex past the nine is still drawn without
// them; the count goes to the error stream once a level, with the number of
// faces that first frame left out.
TEST(ScreenCanvasSystem, TheLeftOutConeFacesAreSaidOnceALevel) {
    VendorFrameRig rig;
    gameplay::Play& play = rig.w.res_mut<gameplay::Play>();
    // Two rows, because the cone needs a moby to link to: row 0 casts it and its link word 2
    // stands for row 1.
    play.game.tick.mobys.records.resize(2);
    game::MobyRecord& m = play.game.tick.mobys.records[0];
    m.class_id = kConeMobyClass;
    m.state = 1;
    // 148 bytes is the least that holds the size at offset 144.
    m.pvars.assign(148, 0);
    game::pvar_write_u32(play.game.tick.mobys, 0, 12, 2);
    game::pvar_write_f32(play.game.tick.mobys, 0, 144, formats::Ps2Float::from_host(0.5f));
    ConeRecord record;
    // A shape has nine vertices, 0 to 8. The third face names 9 and the fourth names 12, so two
    // are left out; the first two stay within 5 and are drawn.
    record.b.faces = {{{0, 1, 3, 4}, {1, 2, 4, 5}, {3, 4, 6, 9}, {12, 5, 7, 8}}};
    rig.w.res_mut<VendorRt>().stored_cone = record;
    // Runs one frame for each tick from from up to but not including to, and returns what they
    // wrote to the error stream. Each call closes its own capture, since gtest allows one at a
    // time.
    const auto frames = [&](uint64_t from, uint64_t to) {
        testing::internal::CaptureStderr();
        for (uint64_t tick = from; tick < to; ++tick) {
            rig.w.res_mut<gameplay::Play>().game.tick.frame = tick;
            rig.frame();
        }
        return testing::internal::GetCapturedStderr();
    };
    // The count is that of a single frame: three frames leave out six faces in all, and the line
    // still says 2 and comes once.
    const std::string line = "vendor render: 2 cone face(s) with a vertex index past 8 left out\n";
    EXPECT_EQ(frames(1, 4), line);
    EXPECT_EQ(rig.w.resource<VendorGfx>()->cone_scroll, cone_scroll_step(cone_scroll_step(cone_scroll_step(0))))
        << "the moby's cone is drawn every tick";
    // The next level's record says it again.
    rig.w.insert_resource(VendorGfx{});
    // A fresh VendorGfx has forgotten that the line was said, which is why the insertion stands
    // for a new level.
    EXPECT_EQ(frames(4, 6), line);
    // A used moby casts no cone, so nothing is left out.
    rig.w.insert_resource(VendorGfx{});
    // State 3 still runs, so the moby is asked, but only states 1 and 2 cast a cone. The VendorGfx
    // was renewed just before, so the silence cannot come from a line already said.
    rig.w.res_mut<gameplay::Play>().game.tick.mobys.records[0].state = 3;
    EXPECT_EQ(frames(6, 8), "");
}

// The vendor machine's class: three root joints, each moved apart by the
// one frame of sequence 0.
std::shared_ptr<const game::ClassTemplateTable> vendor_feed_class_table() {
    // Each joint is moved along an axis of its own and by a different amount, so swapped or
    // missing joints change the result.
    formats::test::FrameSpec frame;
    for (int j = 0; j < 3; ++j) frame.quats.push_back({0, 0, 0, 0x7fff});
    frame.translations = {{1024, 0, 0, 0}, {0, 2048, 0, 1}, {0, 0, 3072, 2}};
    auto cls = std::make_shared<formats::MobyBindPose>();
    cls->joint_count = 3;
    // Unit bind matrices and zero joint records add nothing of their own; the joints' places in
    // the class come from the frame alone.
    for (uint32_t j = 0; j < 3; ++j) {
        formats::Ps2Mat4 m{};
        for (size_t i = 0; i < 4; ++i) m[i][i] = formats::ps2::kOne;
        cls->bind.push_back(m);
        cls->joint_records.push_back({formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kZero});
        cls->joint_words.push_back(0);
    }
    formats::MobySequence seq;
    // The frame is encoded and read back, so the sequence holds what the real reader makes of it.
    // The dereference relies on that read succeeding.
    seq.frames.push_back(*formats::read_moby_frame(formats::test::encode_frame(frame), 0));
    seq.header[16] = 1;
    cls->sequences.push_back(std::move(seq));
    auto table = std::make_shared<game::ClassTemplateTable>();
    game::ClassTemplate t;
    t.class_id = interact_render::kVendorMobyClass;
    t.class_data = cls;
    (*table)[interact_render::kVendorMobyClass] = t;
    return table;
}

// The feed hands the renderer the in-world screens' joints (the vendor
// class's lists as the vendor moby stands) and the camera of the world's
// view, after NoVendorPanels has reset VendorRt, each frame; none while no
// menu is open on a known vendor with its class data and a view.
TEST(VendorFeed, TheScreensJointsAndCameraFromTheVendorMoby) {
    platform::World w;
    w.insert_resource(VendorFeed{std::make_shared<NoVendorPanels>()});
    gameplay::Play play;
    play.class_templates = vendor_feed_class_table();
    game::MobyRecord vendor;
    vendor.class_id = interact_render::kVendorMobyClass;
    vendor.anim.speed = formats::ps2::kOne;
    vendor.scale = formats::ps2::kOne;
    vendor.position = {formats::Ps2Float::from_host(10), formats::Ps2Float::from_host(20),
                       formats::Ps2Float::from_host(30), formats::ps2::kOne};
    // Elements 0, 5 and 10 are the diagonal of the rotation, so the vendor stands unturned and its
    // position is simply added.
    for (size_t r = 0; r < 3; ++r) vendor.matrix[5 * r] = formats::ps2::kOne;
    // The vendor is row 1 behind a blank moby, so code that took row 0 would find the wrong class.
    play.game.tick.mobys.records = {game::MobyRecord{}, vendor};
    w.insert_resource(std::move(play));
    gameplay::PlayView view;
    view.view.eye = {formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kZero};
    view.view.rows[0] = {formats::ps2::kZero, formats::ps2::kOne, formats::ps2::kZero, formats::ps2::kZero};
    view.view.rows[2] = {formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kOne, formats::ps2::kZero};
    view.value_a = 0.5f;
    w.insert_resource(view);
    VendorRt rt;
    rt.interact = std::make_shared<interact_render::VendorInteract>();
    interact_render::VendorInteract& s = *rt.interact;
    s.vendor_joint_lists = {{{0}, {}}, {{1}, {}}, {{2}, {7}}};
    s.menu = game::vendor::VendorMenu{};
    s.opened = 1;
    s.vendor_moby = 1;
    w.insert_resource(std::move(rt));
    // Runs the feed for one frame and returns a copy of the joints, which the next frame cannot
    // change.
    const auto joints = [&] {
        vendor_feed_system(w);
        return w.resource<VendorRt>()->screen_joints;
    };
    // The table is keyed by kVendorMobyClass, which is 11. cls points into the table that the "no
    // class data" case replaces, so it is used here, before the cases, and not after them.
    const formats::MobyBindPose& cls = *w.resource<gameplay::Play>()->class_templates->at(11).class_data;
    const std::vector<std::array<float, 3>> want = interact_render::vendor_screen_joints(
        w.resource<gameplay::Play>()->game.tick.mobys.records[1], cls, s.vendor_joint_lists);
    ASSERT_EQ(want.size(), 3u);
    // Together with the size check this keeps the comparisons below from passing on an empty list
    // or on joints that all lie in one place.
    EXPECT_NE(want[0], want[1]);
    EXPECT_EQ(joints(), want);
    EXPECT_EQ(joints(), want) << "again after the stand-in's reset";
    EXPECT_EQ(w.resource<VendorRt>()->screen_camera, vendor_view_camera(view.view, 0.5f, 0.5f * 0.775f));

    // undo takes away a single condition and redo gives it back. The cases share one world, so
    // each has to restore it before the next; the check after redo also shows that the joints
    // return by themselves.
    struct Case {
        const char* what;
        std::function<void()> undo, redo;
    };
    const Case cases[] = {
        {"not opened", [&] { s.opened = 0; }, [&] { s.opened = 1; }},
        {"no menu", [&] { s.menu.reset(); }, [&] { s.menu = game::vendor::VendorMenu{}; }},
        {"no vendor moby", [&] { s.vendor_moby.reset(); }, [&] { s.vendor_moby = 1; }},
        {"the vendor past the table", [&] { s.vendor_moby = 2; }, [&] { s.vendor_moby = 1; }},
        {"no view", [&] { w.remove_resource<gameplay::PlayView>(); }, [&] { w.insert_resource(view); }},
        {"no class data",
         [&] { w.res_mut<gameplay::Play>().class_templates = std::make_shared<game::ClassTemplateTable>(); },
         [&] { w.res_mut<gameplay::Play>().class_templates = vendor_feed_class_table(); }},
    };
    for (const Case& c : cases) {
        c.undo();
        EXPECT_TRUE(joints().empty()) << c.what;
        c.redo();
        EXPECT_EQ(joints(), want) << c.what << " given back";
    }
}

}  // namespace
}  // namespace qz::engine::vendor_render
