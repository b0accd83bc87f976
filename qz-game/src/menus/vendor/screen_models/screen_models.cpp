#include "qz-game/src/menus/vendor/screen_models/screen_models.hpp"

#include "qz-formats/src/moby/anim/anim_pose.hpp"

namespace qz::game::vendor {

namespace {

bool screen_model_present(const ScreenMobyRecord& r) { return r.frame_mode != kScreenAbsent; }

}  // namespace

std::vector<ScreenModelEntry> screen_model_entries(const VendorScreenModels& models) {
    std::vector<ScreenModelEntry> out;
    for (size_t k = 0; k < models.listed.size(); ++k) {
        const ScreenMobyRecord& r = models.listed[k];
        out.push_back({r.class_id == kScreenSecondSlotClass ? 1u : 0u, &r, static_cast<uint8_t>(k == 0 ? 1 : 0)});
    }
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
        state.phase = formats::ps2::kZero;
        state.speed = formats::ps2::kZero;
        state.step = seq->frames.front().step();
        state.current_sequence = s;
        state.target_sequence = s;
        const uint8_t count = seq->frame_count();
        state.current_frame = count == 0 ? uint8_t{255} : uint8_t{0};
        state.next_frame = count <= 1 ? uint8_t{0} : uint8_t{1};
        state.advance_flags = 0;
        state.trigger_count = seq->trigger_count();
    } else {
        state.step = formats::ps2::kOne;
    }
    const formats::MobySequence* only = pose.sequences.size() == 1 ? pose.sequence(0) : nullptr;
    state.hold = only != nullptr && only->frame_count() < 2 ? static_cast<uint8_t>(only->flags() >> 7) : uint8_t{0};
    return state;
}

std::vector<formats::Ps2Mat4> screen_moby_pose(const formats::MobyBindPose& pose, const ScreenMobyRecord& record,
                                               uint8_t sequence) {
    if (record.frame_mode == kScreenNoFrame) return formats::evaluate_pose_default(pose, record.anim, nullptr);
    if (record.frame_mode == kScreenFirstFrame)
        return formats::evaluate_pose_default(pose, screen_first_frame_state(pose, sequence), nullptr);
    return formats::evaluate_pose_default(pose, record.anim, record.frame ? &*record.frame : nullptr);
}

std::array<uint8_t, 3> screen_moby_colour(uint32_t colour) {
    return {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour)};
}

}  // namespace qz::game::vendor
