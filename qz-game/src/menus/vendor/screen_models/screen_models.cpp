/*
 * Converts the scene's models into records in the console's number format, assigns them to drawing
 * slots and works out the pose of each. The path runs from vendor_screen_models through
 * screen_model_entries to screen_moby_pose, which takes the record and the sequence of an entry.
 * The frame mode set during conversion ties these together: it decides whether a slot is filled
 * and which animation state is posed.
 */
#include "qz-game/src/menus/vendor/screen_models/screen_models.hpp"

#include "qz-formats/src/moby/anim/anim_pose.hpp"
#include "qz-game/src/core/kit.hpp"

namespace qz::game::vendor {

namespace {

bool screen_model_present(const ScreenMobyRecord& r) { return r.frame_mode != kScreenAbsent; }

}  // namespace

// The entries point into the argument, so it must outlive them, and its listed vector must not
// grow while they are in use.
std::vector<ScreenModelEntry> screen_model_entries(const VendorScreenModels& models) {
    std::vector<ScreenModelEntry> out;
    for (size_t k = 0; k < models.listed.size(); ++k) {
        const ScreenMobyRecord& r = models.listed[k];
        out.push_back({r.class_id == kScreenSecondSlotClass ? 1u : 0u, &r, static_cast<uint8_t>(k == 0 ? 1 : 0)});
    }
    // The order of this table is the drawing order after the listed models, so rearranging rows
    // changes more than the slots.
    const std::pair<const ScreenMobyRecord*, std::pair<uint32_t, uint8_t>> optional[] = {
        {&models.salesman, {kScreenSalesmanSlot, 0}},
        {&models.world_a, {kScreenWorldSlotA, 1}},
        {&models.world_b, {kScreenWorldSlotB, 0}},
        {&models.popup, {kScreenPopupSlot, 0}},
    };
    for (const auto& [record, where] : optional)
        if (screen_model_present(*record)) out.push_back({where.first, record, where.second});
    return out;
}

formats::MobyAnimState screen_first_frame_state(const formats::MobyBindPose& pose, uint8_t sequence) {
    const uint8_t s = pose.sequence(sequence) != nullptr ? sequence : uint8_t{0};
    formats::MobyAnimState state;
    const formats::MobySequence* seq = pose.sequence(s);
    if (seq != nullptr && !seq->frames.empty()) {
        // Phase zero puts all the weight on the current frame, which keeps the first frame
        // unblended.
        state.phase = formats::ps2::kZero;
        state.speed = formats::ps2::kZero;
        state.step = seq->frames.front().step();
        state.current_sequence = s;
        state.target_sequence = s;
        const uint8_t count = seq->frame_count();
        // Here 255 marks a sequence that reports no frames. One frame gives current 0 and next 0;
        // two or more give 0 and 1.
        state.current_frame = count == 0 ? uint8_t{255} : uint8_t{0};
        state.next_frame = count <= 1 ? uint8_t{0} : uint8_t{1};
        state.advance_flags = 0;
        state.trigger_count = seq->trigger_count();
    } else {
        state.step = formats::ps2::kOne;
    }
    const formats::MobySequence* only = pose.sequences.size() == 1 ? pose.sequence(0) : nullptr;
    // Flags 0x80 give hold 1 and 0x7F gives 0. A class with several sequences never holds.
    state.hold = only != nullptr && only->frame_count() < 2 ? static_cast<uint8_t>(only->flags() >> 7) : uint8_t{0};
    return state;
}

std::vector<formats::Ps2Mat4> screen_moby_pose(const formats::MobyBindPose& pose, const ScreenMobyRecord& record,
                                               uint8_t sequence) {
    // Mode -1 ignores any frame record, and mode -2 ignores the record's own animation state.
    // Every other value reaches the last return, even -3, so absent records have to be filtered
    // out beforehand, as screen_model_entries does for its four fixed slots.
    if (record.frame_mode == kScreenNoFrame) return formats::evaluate_pose_default(pose, record.anim, nullptr);
    if (record.frame_mode == kScreenFirstFrame)
        return formats::evaluate_pose_default(pose, screen_first_frame_state(pose, sequence), nullptr);
    return formats::evaluate_pose_default(pose, record.anim, record.frame ? &*record.frame : nullptr);
}

// The casts keep the low eight bits, so the top byte is dropped: 0x102030 gives 16, 32, 48.
std::array<uint8_t, 3> screen_moby_colour(uint32_t colour) {
    return {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
}

}  // namespace qz::game::vendor

namespace qz::game::vendor {

ScreenMobyRecord screen_moby_record(const VendorModel& model) {
    ScreenMobyRecord r;
    r.anim = vendor_moby_anim_state(model.anim);
    // The frame record is never filled in here, so only modes -1 and -2 come from this conversion.
    r.frame_mode = model.track == kTrackAbsent ? kScreenFirstFrame : kScreenNoFrame;
    for (size_t k = 0; k < 3; ++k) {
        at(r.position, k) = formats::Ps2Float::from_host(at(model.position, k));
        // The flat matrix holds its rows one after another: row 1, column 2 is element 5.
        for (size_t j = 0; j < 3; ++j) at(at(r.rotation, k), j) = formats::Ps2Float::from_host(at(model.rotation, 3 * k + j));
    }
    r.colour = model.colour;
    r.class_id = model.model_class;
    return r;
}

VendorScreenModels vendor_screen_models(const VendorSceneModels& scene) {
    VendorScreenModels out;
    for (const VendorModel& m : scene.models) out.listed.push_back(screen_moby_record(m));
    // A default record has mode kScreenAbsent, so an empty optional turns into an empty slot
    // without a further flag.
    const auto slot = [](const std::optional<VendorModel>& m) { return m ? screen_moby_record(*m) : ScreenMobyRecord{}; };
    out.salesman = slot(scene.salesman);
    out.world_a = slot(scene.close_up);
    out.world_b = slot(scene.ammo_emblem);
    out.popup = slot(scene.popup);
    return out;
}

}  // namespace qz::game::vendor
