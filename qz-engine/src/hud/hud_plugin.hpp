// The game-side HUD in the frame: the HUD state made from the level's HUD
// data on first use and kept for the life of the program, and once per
// rendered frame its frame input from the play state, its counters and
// messages, one HUD step for every game tick of the frame and the sounds it
// asks for. The HUD renderer (hud_render/hud_renderer.hpp) draws the items.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/app.hpp"
#include "platform/src/labels.hpp"
#include "qz-engine/src/gameplay/play_trace.hpp"
#include "qz-engine/src/gameplay/seams.hpp"
#include "qz-engine/src/gameplay/services/sound_provider.hpp"
#include "qz-engine/src/gameplay/services/game_audio.hpp"
#include "qz-game/src/hud/hud_state.hpp"

namespace qz::engine {

namespace gameplay {
struct Play;
}

inline constexpr platform::SystemLabel kHudRenderSystem{"hud_render_system"};
inline constexpr platform::SystemLabel kHudStateSystem{"hud_state_system"};
inline constexpr platform::SystemLabel kUploadRequestImages{"upload_request_images"};
inline constexpr platform::SystemLabel kHudFrameLevelStartSystem{"hud_frame_level_start_system"};
inline constexpr platform::SystemLabel kApplyHudLook{"apply_hud_look"};
inline constexpr platform::SystemLabel kHudLevelUnloadSystem{"hud_level_unload_system"};
inline constexpr platform::SystemLabel kHudBuildSystem{"hud_build_system"};
inline constexpr platform::SystemLabel kHudLevelStartSystem{"hud_level_start_system"};

// Where the HUD's sounds go: sound `sound` of the class of the moby in row
// `moby` of the play state's table.
class HudSoundOut {
public:
    virtual ~HudSoundOut() = default;
    virtual void play(gameplay::Play& play, uint64_t moby, uint32_t sound, platform::World& world) = 0;
};

// The tick's sound services over the audio state (nothing plays without
// one), starting sounds through `starts`.
class HudTickSoundOut final : public HudSoundOut {
public:
    explicit HudTickSoundOut(std::shared_ptr<gameplay::SoundStarts> starts =
                                 std::make_shared<gameplay::GameSoundStarts>())
        : starts_(std::move(starts)) {}
    void play(gameplay::Play& play, uint64_t moby, uint32_t sound, platform::World& world) override;

private:
    std::shared_ptr<gameplay::SoundStarts> starts_;
};

// The HUD resource: the game-side state (none until a level with HUD data
// was loaded), the level starts the build has seen and the draw list (the
// HUD build keeps the rest, hud_render/hud_frame.hpp).
struct HudRender {
    std::optional<game::HudState> state;
    std::vector<game::HudItem> items;
    uint64_t level_starts = 0;
    uint64_t level_starts_seen = 0;
    // The HUD sounds' own generator state (the game's seed stays untouched).
    uint32_t sound_seed = 0;
    std::shared_ptr<HudSoundOut> sound = std::make_shared<HudTickSoundOut>();
};

// HUD pixels by which left- and right-anchored meters move outwards in a
// window of this size (each side taken as at least 1).
int32_t hud_side_inset(uint32_t width, uint32_t height);

// The HUD's view of the game after a tick: health, bolts and the per-item
// counts, the held item (HeldWeapon: its flag, item and its item-table
// value as the cap),
// the hero's state, level, position (a non-finite coordinate as the largest
// finite float of its sign) and body mode, the alert clock from the tick
// counter and the digit-group style from the text language; the rest keeps
// the defaults of hud_substate_init.
game::HudFrameInput hud_frame_input(const gameplay::Play& play, const gameplay::HeldWeapon* held);

// The moby the HUD's sounds play on: the active body's while a body is
// active and has one, else the hero's.
uint64_t hud_sound_moby(const gameplay::Play& play);
// Each id as a class sound (that sound index) of that moby.
void hud_play_sounds(HudRender& hud, gameplay::Play& play, const std::vector<uint32_t>& sounds,
                     platform::World& world);

// The play trace's HUD field: the draw items and the values the health and
// bolt meters show, and slot 0's item when it meters an item; none without
// a HUD state.
std::optional<gameplay::PlayTraceValues::HudShown> hud_trace_shown(const platform::World& world);

// Makes the HUD state from the loaded level's HUD data when there is none yet.
void hud_state_system(platform::World& world);
// LevelStartup: counts the level start (the meters are reset at the next
// build) and forgets what the build saw of the last level's play state.
void hud_level_start_system(platform::World& world);

// The HUD's resources always (Hud2dHook, SceneLayer, HudFeed and the game
// side's) and the play trace's HUD reader, reset or removed when a level is left; unless QZ_HUD is "0", the
// per-level objects at each level start, the game HUD and its drawing once a
// frame, and the HUD look.
class HudPlugin : public platform::Plugin {
public:
    std::string name() const override { return "HudPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
