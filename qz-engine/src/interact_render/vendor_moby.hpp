// What the vendor screens do to the vendor moby itself: the joint lists of
// the vendor machine and of its pop-up, the class data looked up in the
// level's class map, the animation commands of the vendor menu (set a pose,
// play a sequence, set the speed), the vendor's class sounds, and the
// scene voice the opening stops.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "qz-engine/src/gameplay/services/sound_provider.hpp"
#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/moby/anim/anim_snapshot.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-game/src/cameras/follow_camera.hpp"
#include "qz-game/src/menus/vendor/vendor_menu.hpp"
#include "qz-game/src/engine_glue/engine_glue.hpp"
#include "qz-game/src/moby_update/moby_table_build.hpp"

namespace qz::engine::gameplay {
struct Play;
}  // namespace qz::engine::gameplay
namespace qz::engine::audio_out {
struct AudioOut;
}  // namespace qz::engine::audio_out

namespace qz::engine::interact_render {

// How many joint lists the vendor machine (class 11) and its pop-up (class
// 1137) keep.
inline constexpr uint32_t kVendorJointLists = 24, kPopupJointLists = 3;

// Lists 0 .. n - 1 of the class in `class_bytes`, up to the first that
// cannot be read; a class that does not parse (or no bytes) gives none.
std::vector<formats::JointList> read_class_joint_lists(formats::Bytes class_bytes, uint32_t n);

// The class data of `class_id` in the level's class map; none when the map
// is absent, the id is not in it or its entry holds no data.
const formats::MobyBindPose* class_data_lookup(const game::ClassTemplateTable* map, uint16_t class_id);

// The positions of the joints the lists name (each list's last byte, its
// parents named before it), posed as `state` poses `cls`, through the three
// rows of `matrix` at `scale` / 1024 of their model size and moved by
// `offset`, in console arithmetic; none when there are no lists or one of
// them is empty.
std::vector<std::array<float, 3>> joint_points(const formats::MobyBindPose& cls, const formats::MobyAnimState& state,
                                               std::span<const formats::PoseJointList> lists,
                                               const formats::Ps2Mat34& matrix, formats::Ps2Float scale,
                                               const formats::Ps2Vec& offset);

// The corner joints of the vendor machine's in-world screens: the first
// part of each of the vendor class's joint lists, posed as the vendor moby
// stands (its rows, its scale and its position, an infinite or NaN value
// taken as the largest float of its sign); none when a list is empty.
std::vector<std::array<float, 3>> vendor_screen_joints(const game::MobyRecord& moby, const formats::MobyBindPose& cls,
                                                       std::span<const formats::JointList> lists);

// The moby's sequence-flag byte set to the flags of the sequence it plays.
void refresh_sequence_flag(game::MobyRecord& moby, const formats::MobyBindPose& cls);

// The vendor menu's animation commands run on the vendor moby, with the
// vendor machine's class data: kind 0 puts the moby on a frame of a
// sequence, kind 1 plays a sequence (blending from the pose, the moby's
// entry of the animation list growing to cover it), kind 2 sets the speed.
// Nothing without a vendor (`present` false, or its row past the table) or
// without the class data.
void apply_moby_anim_commands(gameplay::Play& play, bool present, uint64_t moby,
                              std::span<const game::vendor::VendorAnimCommand> commands);

// Where a vendor spawned for a hand-off that names none stands, from the
// follow camera's place (position p, rows r0 r1 r2; infinities and NaNs
// taken as the largest floats): at p + 3.8 r0 - 1.5 r2, turned to
// atan2(r0.y, r0.x) + pi (wrapped into -pi .. pi), its matrix rows -r0, -r1
// and r2.
struct VendorPlacement {
    formats::Ps2Vec position{};
    formats::Ps2Vec rotation{};
    std::array<std::array<formats::Ps2Float, 4>, 3> rows{};
    friend bool operator==(const VendorPlacement&, const VendorPlacement&) = default;
};
VendorPlacement spawned_vendor_placement(const game::CameraOutput& camera);

// A vendor machine (class 11) spawned in front of the follow camera: placed
// there, marked (value 64, flag 0x100, state 3) and its grid entry
// refreshed. None when the class has no spawn template or no slot is free.
std::optional<uint64_t> spawn_vendor_moby(gameplay::Play& play);

// The scene voice as the vendor screens use it: the opening ends the
// cut-scene's audio; the screen starts the salesman's lines on the voice
// (kind 1) and stops them (kind 2), stops the voice when it closes, and
// mixes the menus' sound of a run the game tick did not run in.
class VendorSceneAudio {
public:
    virtual ~VendorSceneAudio() = default;
    virtual void end_scene_audio(gameplay::AudioState& audio) = 0;
    virtual void scene_audio_command(gameplay::AudioState& audio, const game::SceneEvent& event) = 0;
    virtual void stop_scene_voice(gameplay::AudioState& audio, bool release) = 0;
    // One step of the menus' frames: the voices updated from the hero with
    // the play camera (the audio state's view mode the game's menu-mode
    // word), mixed and submitted.
    virtual void sound_frame(gameplay::AudioState& audio, const gameplay::Play& play) = 0;
};
// The audio state's own: the menus' ending of the scene audio and the scene
// voice's commands; the menus' mix goes to `output` (none: nothing mixed).
class VendorSceneVoice final : public VendorSceneAudio {
public:
    explicit VendorSceneVoice(audio_out::AudioOut* output = nullptr) : output_(output) {}
    void end_scene_audio(gameplay::AudioState& audio) override;
    void scene_audio_command(gameplay::AudioState& audio, const game::SceneEvent& event) override;
    void stop_scene_voice(gameplay::AudioState& audio, bool release) override;
    void sound_frame(gameplay::AudioState& audio, const gameplay::Play& play) override;

private:
    audio_out::AudioOut* output_ = nullptr;
};

// The sound side the interaction reaches: the audio state (none: silent),
// the sound starts that play a class sound into it, the scene voice.
struct InteractSound {
    gameplay::AudioState* audio = nullptr;
    gameplay::SoundStarts* starts = nullptr;
    VendorSceneAudio* scene = nullptr;
};

// The vendor's class sounds, one request per index (the vendor's row, the
// tick, the index, its position and class), each played in order with the
// listener when there is an audio state. None without a vendor (`present`
// false, or its row past the table). The requests made are returned.
std::vector<gameplay::SoundRequest> play_vendor_sounds(gameplay::Play& play, const InteractSound& sound, bool present,
                                                       uint64_t moby, std::span<const uint8_t> indices,
                                                       const gameplay::SoundListener& listener);

}  // namespace qz::engine::interact_render
