// The 3D models drawn at an open vendor: the salesman, the item under the
// cursor on the display, the turning emblem, the bobbing close-up of the
// item, the purchase popup and the ammunition emblem; where each stands,
// how it is turned, its class and its animation, in plain single precision.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "qz-formats/src/numerics/ps2_vec.hpp"
#include "qz-game/src/menus/vendor/vendor_menu.hpp"

namespace qz::game::vendor {

using VendorMatrix = std::array<float, 9>;

// The rotation of the angles (x, y, z), rows in order, with the host's
// single-precision sine and cosine.
VendorMatrix euler_to_matrix(float x, float y, float z);

struct VendorModel {
    VendorAnimState anim;
    int32_t track = kTrackAbsent;  // -2: no animation
    VendorPoint position{};
    VendorMatrix rotation{};
    uint32_t colour = 0;
    uint16_t model_class = 0;
    friend bool operator==(const VendorModel&, const VendorModel&) = default;
};

struct VendorSceneModels {
    std::vector<VendorModel> models;  // the display model, the emblem
    std::optional<VendorModel> salesman;
    std::optional<VendorModel> close_up;
    std::optional<VendorModel> popup;
    std::optional<VendorModel> ammo_emblem;
    friend bool operator==(const VendorSceneModels&, const VendorSceneModels&) = default;
};

// The vendor moby as the engine gives it.
struct VendorTransform {
    VendorPoint position{};
    formats::HostMat34 matrix{};  // its rows; the fourth column is not read
    VendorPoint angles{};
};

inline constexpr uint16_t kSalesmanClass = 12, kEmblemClass = 13, kPopupClass = 1137, kItem24Class = 479;

VendorSceneModels vendor_scene_models(const VendorMenu& menu, const VendorTransform& vendor, const StartState& game);

}  // namespace qz::game::vendor
