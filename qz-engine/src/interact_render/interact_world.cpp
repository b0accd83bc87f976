/*
 * Runs the vendor interaction and the vendor screen against the live world by gathering what they
 * need and passing it to vendor_interact_run and vendor_frame_run. Both entry methods work on the
 * single VendorInteract kept in VendorRt, so what the interaction opens is what the screen steps
 * later. Each call borrows resources from the world, replaces absent ones with empty values or
 * null, and collects text in two strings. After the run the menu mode is copied to the pause run
 * and the text is written out. The set-up inputs are built from the loaded level and the level
 * core file while the state is not yet set up.
 */
#include "qz-engine/src/interact_render/interact_world.hpp"

#include <cstdio>
#include <memory>
#include <string>

#include "qz-engine/src/audio_out/audio_out.hpp"
#include "qz-engine/src/data/data_source.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/menu_render/pause_watch.hpp"
#include "qz-engine/src/gameplay/level_core.hpp"
#include "qz-engine/src/gameplay/play.hpp"
#include "qz-engine/src/gameplay/services/game_audio.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/interact_render/vendor_bin.hpp"
#include "qz-engine/src/interact_render/vendor_frame.hpp"
#include "qz-engine/src/level/level_load.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/menu_render/vendor_screens_source.hpp"
#include "qz-engine/src/level/start_state.hpp"
#include "qz-engine/src/travel_render/travel_systems.hpp"
#include "qz-engine/src/vendor_render/vendor_rt.hpp"

namespace qz::engine::interact_render {

namespace {

void interact_world_say(const std::string& out, const std::string& err) {
    if (!out.empty()) std::fputs(out.c_str(), stdout);
    if (!err.empty()) std::fputs(err.c_str(), stderr);
}

// The class data of `id` in the loaded level, or null.
const formats::MobyBindPose* interact_world_class(const LevelData* level, uint16_t id) {
    // The class list and the class data are matched by index, so the scan stops at the shorter of
    // the two. An id listed without data is passed over and the search goes on. The returned
    // pointer is owned by the level and must not outlive it.
    if (!level) return nullptr;
    for (size_t i = 0; i < level->mobys.classes.size() && i < level->class_data.size(); ++i)
        if (level->mobys.classes[i].class_id == id && level->class_data[i]) return level->class_data[i].get();
    return nullptr;
}

// The pause run's mode follows the menu mode; a mode the interaction opened
// before the world had a menu mode record (the caller's was a stand-in)
// goes into a new record, whose script time is the one a menu opened at
// this tick reads, so that the next runs see it.
void interact_world_sync_pause(platform::World& w, gameplay::Play& play, const gameplay::MenuMode& menu) {
    if (play.pause) play.pause->mode = menu.mode;
    // Mode 0 has nothing to keep, and an existing record is left alone because it may be the very
    // object `menu` refers to.
    if (menu.mode == 0 || w.has_resource<gameplay::MenuMode>()) return;
    gameplay::MenuMode kept = menu;
    const uint64_t tick = play.tick();
    // The guard keeps the unsigned subtraction from wrapping: tick 10 gives frame 9, while tick 0
    // stays 0 instead of becoming the largest 64-bit value.
    kept.frame = tick == 0 ? 0 : tick - 1;
    w.insert_resource(std::move(kept));
}

// The world's audio state, the game's sound starts and the scene voice,
// which mixes into the world's audio output.
struct InteractWorldSound {
    explicit InteractWorldSound(platform::World& w) : scene(w.resource_bypass_change<audio_out::AudioOut>()) {}
    gameplay::GameSoundStarts starts;
    VendorSceneVoice scene;
    // The result points into this object, so the InteractWorldSound has to stay alive for the
    // whole run that uses it; both callers keep it as a local.
    InteractSound of(platform::World& w) { return {w.resource_mut<gameplay::AudioState>(), &starts, &scene}; }
};

}  // namespace

VendorSetupInputs interact_setup_inputs(const LevelData* level, std::filesystem::path root, uint32_t level_number) {
    VendorSetupInputs in;
    in.root = std::move(root);
    in.level = level_number;
    // When the class is absent the count keeps its default, and the pop-up's animations below do
    // likewise.
    if (const formats::MobyBindPose* salesman = interact_world_class(level, kSalesmanClass))
        in.salesman_sequences = salesman->sequences.size();
    if (const formats::MobyBindPose* popup = interact_world_class(level, kVendorPopupClass))
        in.popup = vendor_class_anim(popup->sequences);
    // The vendor machine's and the pop-up's class blobs from the level core;
    // a core that does not open gives neither.
    if (level) {
        if (auto core = gameplay::open_level_core(in.root, level_number)) {
            // The bytes are copied out because the opened core lives only inside this block. A
            // failed lookup and an absent block both give an empty vector.
            const auto blob = [&](uint16_t id) {
                auto block = gameplay::class_block(*core, id);
                return block && *block ? std::vector<uint8_t>((*block)->begin(), (*block)->end())
                                       : std::vector<uint8_t>{};
            };
            in.vendor_class = blob(kVendorMobyClass);
            in.popup_class = blob(kVendorPopupClass);
        }
    }
    return in;
}

VendorInteract& vendor_interact_state(platform::World& w) {
    if (!w.has_resource<vendor_render::VendorRt>()) w.insert_resource(vendor_render::VendorRt{});
    vendor_render::VendorRt& rt = w.res_mut<vendor_render::VendorRt>();
    // The state sits behind a shared pointer, so the returned reference stays good for as long as
    // VendorRt, or another holder, keeps that pointer.
    if (!rt.interact) rt.interact = std::make_shared<VendorInteract>();
    return *rt.interact;
}

void install_world_vendor_screens(platform::World& w) {
    w.insert_resource(menu_render::VendorScreensSource{
        [](platform::World& world) -> std::unique_ptr<menu_render::VendorScreens> {
            // The screens object keeps a reference to the world it is made for, so that world must
            // outlive it.
            return std::make_unique<WorldVendorScreens>(world);
        }});
}

void WorldVendorScreens::vendor_interact_system(gameplay::Play& play, gameplay::MenuMode& menu, uint64_t frame) {
    VendorInteract& s = vendor_interact_state(w_);
    std::string out, err;
    // Gathering the inputs opens the level core, so it is done only while the state is not set up.
    if (!s.set_up) {
        const VendorSetupInputs in = interact_setup_inputs(w_.resource<LevelData>(), data_root(), play.level);
        // This string has to live through the set-up call, since the view passed on points into
        // it. An unset variable is passed as no trace at all.
        const std::optional<std::string> trace = env_raw("QZ_INTERACT_TRACE");
        vendor_interact_setup(s, in, trace ? std::optional<std::string_view>(*trace) : std::nullopt, out, err);
    }
    static const game::StartState kNoGame{};
    const StartState* start = w_.resource<StartState>();
    InteractWorldSound sound(w_);
    vendor_interact_run(s, play, start ? start->progress : kNoGame, menu, frame, out, err, sound.of(w_),
                        w_.resource_mut<gameplay::HudFeed>());
    // The order matters: the sync reads the mode the run has just set, so the pause run changes in
    // the same frame.
    interact_world_sync_pause(w_, play, menu);
    interact_world_say(out, err);
}

void WorldVendorScreens::vendor_screen_frame(gameplay::Play& play, gameplay::MenuMode& menu, uint64_t frame) {
    VendorInteract& s = vendor_interact_state(w_);
    StartState* start = w_.resource_mut<StartState>();
    std::string out, err;
    // Dropping the menu before the run makes vendor_frame_run take its early return, which sets
    // mode 0 and clears the tick request. The empty `none` state below is therefore never stepped
    // or sold from.
    if (!start) {
        // Without the game state there is nothing to sell from.
        s.menu.reset();
        s.opened = 0;
    }
    static const game::HudData kNoTexts{};
    menu_render::MenuRt* rt = w_.resource_mut<menu_render::MenuRt>();
    const game::HudData& texts = rt && rt->context ? *rt->context : kNoTexts;
    const game::ProgressItemTables items =
        s.boot_tables ? game::progress_item_tables(*s.boot_tables) : game::ProgressItemTables{};
    game::vendor::VendorSequenceAnimator animator;
    game::StartState none;
    InteractWorldSound sound(w_);
    // The inputs refer to locals such as `none`, `items` and `animator`, so they are good for this
    // one call and must not be kept. The feed, the draw list and the hero status may be null, and
    // the run tests the ones it uses.
    VendorFrameInputs in{start ? start->progress : none, items, texts, data_root(), animator,
                         [] { return travel_render::take_travel_demo_ended(); }, sound.of(w_),
                         w_.resource_mut<gameplay::HudFeed>(), rt ? &rt->draw_list : nullptr,
                         w_.resource_mut<HeroStatus>()};
    vendor_frame_run(s, play, menu, frame, in, out, err);
    interact_world_sync_pause(w_, play, menu);
    interact_world_say(out, err);
}

}  // namespace qz::engine::interact_render
