// The hero's after-image copies drawn: two copy meshes made once per level
// (copy 0 the hero's own class, copy 1 gadget class 71), eight slots (entry
// i of list t in slot i + 4 t) whose instance records and joint palettes live
// in one instance buffer and one joint buffer, rewritten only when the game
// tick has moved on and only where their bytes differ. The copies are drawn
// through the moby renderer's dynamic slots, skinned and lit as any moby.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/src/error.hpp"
#include "platform/src/app.hpp"
#include "qz-engine/src/afterimage_render/afterimage_slots.hpp"
#include "qz-engine/src/afterimage_render/afterimage_trail.hpp"
#include "qz-engine/src/moby_attach/hero_items_attach.hpp"
#include "qz-engine/src/moby_render/moby_dynamic_slot.hpp"
#include "qz-formats/src/moby/joints.hpp"
#include "qz-formats/src/moby/moby_class.hpp"
#include "qz-formats/src/world/lights.hpp"
#include "qz-game/src/moby_runtime/moby.hpp"

namespace qz::engine {

namespace gameplay {
struct Play;
}

inline constexpr size_t kAfterImageRecordBytes = 208;
inline constexpr size_t kAfterImageJointBytes = 64;

// One copy mesh: the class drawn, its bind pose and sequences, its scale
// (1024: unit size) and its palette size (highest joint index + 1).
struct AfterImageCopy {
    formats::LevelMobyClass record;
    std::shared_ptr<const formats::MobyBindPose> pose;
    float scale = 1024.0f;
    uint32_t joints = 0;
};

// What one run reads of the game: the two lists, the live pose of each list
// (an entry of sequence 255 follows it; none: the entry's own state), the
// hero's light record index and colour, and the level's lights (present:
// the lit mode).
struct AfterImageInputs {
    std::array<AfterImageListView, 2> lists{};
    std::array<std::optional<formats::MobyAnimState>, 2> live{};
    uint32_t light_word = 0;
    std::array<uint8_t, 3> colour{0x40, 0x40, 0x40};
    const formats::DirectionalLights* lights = nullptr;
};

// The system's own state: 2 copies not built, 1 built and current.
struct AfterImageBuffers {
    uint8_t state = 2;
    std::optional<uint64_t> last_tick;  // none: no run since the copies were built
    std::array<std::optional<AfterImageCopy>, 2> copies{};
    uint32_t joints_each = 1;  // e
    std::vector<uint8_t> instance_bytes;  // 8 x 208
    std::vector<uint8_t> joint_bytes;     // 8 x e x 64
    std::array<bool, kAfterImageSlots> shown{};
    bool instances_changed = false, joints_changed = false;
};

// Takes the copies: e = the larger palette of the two (1 at least), a
// zeroed instance buffer and identity joints; state 1, no tick seen yet.
void afterimage_build(AfterImageBuffers& b, std::array<std::optional<AfterImageCopy>, 2> copies);

// One run after the copies exist. False (nothing touched) when the tick is
// the last one seen (the first run after the build always goes on); otherwise each slot's entry: its record (rows scaled
// into render axes, the lights when lit, palette base e x h) and its pose
// copied in where they differ, `shown` set per slot and the two changed
// flags telling which buffers need an upload.
bool afterimage_update(AfterImageBuffers& b, uint64_t tick, const AfterImageInputs& in);

// The 208-byte record of a shown entry in slot `slot`.
std::array<uint8_t, kAfterImageRecordBytes> afterimage_record(const game::AfterImageRecord& entry,
                                                              const AfterImageCopy& copy, const AfterImageInputs& in,
                                                              uint32_t palette_base);

// The animation state an entry is posed with: its phase, speed and step 1.0,
// its four sequence bytes (sequence, start frame, next sequence, flags, low
// byte first) and no triggers.
formats::MobyAnimState afterimage_entry_state(const game::AfterImageRecord& entry);

// "copy 0 class 0 (3 joints), copy 1 absent, 3 joints a slot": the line
// the system prints when it has made a level's copies.
std::string describe_afterimage_copies(const AfterImageBuffers& b);

// "slots 4 5" (the shown slots in order) or "no slots": the line the system
// prints under QZ_PLAY_TRACE each time the shown slots change.
std::string describe_afterimage_slots(const std::array<bool, kAfterImageSlots>& shown);

// The first moby of class 0 whose state is at most 252 and that was drawn
// (found, its row); not found: (false, table length).
struct HeroMobyFound {
    bool found = false;
    uint64_t row = 0;
};
HeroMobyFound find_hero_moby(const game::MobyArray& table);

// The copies of a level: copy 0 from the class of the first placed instance
// of class 0 (scale: that instance's light-record scale), copy 1 from the
// gadget class 71 with its sequences. A copy that cannot be made is absent.
struct LevelData;
std::array<std::optional<AfterImageCopy>, 2> afterimage_level_copies(
    const LevelData& level, const std::function<Res<GadgetClassSet>()>& gadget_classes);

// The system and its GPU side, one per app.
struct AfterImageRun {
    std::optional<uint64_t> seen;  // the LevelGeneration the copies belong to
    AfterImageBuffers buffers;
    std::shared_ptr<MobyRenderCache> cache;
    std::shared_ptr<MobyDynamicSlots> slots;
    platform::Handle<platform::StorageBuffer> instance_buffer, joint_buffer, lod_buffer;
    AfterImageTrailSource trail;  // list 1, read from the hero record each run
    std::optional<std::array<bool, kAfterImageSlots>> traced;  // the slots last printed
    // The level's gadget classes; by default read from the data folder.
    std::function<Res<GadgetClassSet>()> gadget_classes;
    void run(platform::World& world);
};

inline constexpr const char* kDrawAfterImages = "draw_after_images";

class AfterImagePlugin final : public platform::Plugin {
public:
    AfterImagePlugin() = default;
    explicit AfterImagePlugin(std::shared_ptr<AfterImageRun> run) : run_(std::move(run)) {}
    std::string name() const override { return "AfterImagePlugin"; }
    void build(platform::App& app) override;

private:
    std::shared_ptr<AfterImageRun> run_ = std::make_shared<AfterImageRun>();
};

}  // namespace qz::engine
