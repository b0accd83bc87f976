// What the play state keeps of the progress exchange around the tick: the
// gold-item flags, the byte-mask list, the option slot and the shared
// vendor list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qz-game/src/cameras/camera_settings.hpp"

namespace qz::engine::gameplay {

// The game's option slot: the slot record of the options, two values and a
// flag set when either is not 0.
struct OptionSlot {
    game::CameraStartRecord record{};
    std::array<int32_t, 2> values{};
    uint8_t flag = 0;
    friend bool operator==(const OptionSlot&, const OptionSlot&) = default;
};

// One entry of the vendor's list.
struct VendorEntry {
    uint64_t item = 0;
    uint8_t flag = 0;
    friend bool operator==(const VendorEntry&, const VendorEntry&) = default;
};
using VendorList = std::shared_ptr<const std::vector<VendorEntry>>;

struct ProgressCopies {
    std::array<uint8_t, 37> gold_items{};
    std::vector<uint8_t> byte_masks;  // empty until built from the audio state
    OptionSlot option_slot;
    game::CameraStartRecord option_record{};  // the slot's record, kept a second time
    VendorList vendor_list;  // none until read
    friend bool operator==(const ProgressCopies&, const ProgressCopies&) = default;
};

}  // namespace qz::engine::gameplay
