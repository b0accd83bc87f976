// QZ_CAM_PATH and QZ_CAM_PATH_FRAMES over any text: never a fault; a value
// gives either a path or the one error line, never both; a path has at least
// one frame, its placements are those its first two pieces read as, and a
// finite path starts at its start placement and stays at its end.
//
// Input: the path text, then (after the first zero byte, if any) the frames
// text; no zero byte leaves QZ_CAM_PATH_FRAMES unset.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "qz-engine/src/view/fog_state.hpp"

namespace {

bool cam_fuzz_finite(const std::array<float, 6>& v) {
    for (const float x : v)
        if (!std::isfinite(x)) return false;
    return true;
}

void cam_fuzz_expect_at(const qz::platform::Transform& t, const std::array<float, 6>& v) {
    if (t.translation.x != v[0] || t.translation.y != v[2] || t.translation.z != -v[1]) std::abort();
    if (t.scale.x != 1.0f || t.scale.y != 1.0f || t.scale.z != 1.0f) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const size_t zero = all.find('\0');
    const std::string path(all.substr(0, zero));
    const std::optional<std::string> frames =
        zero == std::string_view::npos ? std::nullopt : std::optional<std::string>(all.substr(zero + 1));

    const qz::engine::CameraPathRead r = qz::engine::read_camera_path(path, frames);
    if (r.path.has_value() == r.error.has_value()) std::abort();
    if (r.error) {
        constexpr std::string_view head = "QZ_CAM_PATH must be two QZ_CAM values separated by ';', got \"";
        if (!r.error->starts_with(head) || !r.error->ends_with("\"")) std::abort();
        return 0;
    }
    const qz::engine::CameraPath& p = *r.path;
    if (p.frames == 0) std::abort();
    if (!frames && p.frames != 120) std::abort();

    // The placements are the first two pieces as they read alone.
    const size_t split = path.find(';');
    if (split == std::string::npos) std::abort();
    const std::string_view rest = std::string_view(path).substr(split + 1);
    const auto start = qz::engine::parse_camera_numbers(std::string_view(path).substr(0, split));
    const auto end = qz::engine::parse_camera_numbers(rest.substr(0, rest.find(';')));
    if (!start || !end) std::abort();
    for (size_t i = 0; i < 6; ++i) {
        // Bit for bit (a NaN piece stays the NaN it read as).
        if (std::bit_cast<uint32_t>((*start)[i]) != std::bit_cast<uint32_t>(p.start[i])) std::abort();
        if (std::bit_cast<uint32_t>((*end)[i]) != std::bit_cast<uint32_t>(p.end[i])) std::abort();
    }

    // Any placement, any frame: a transform without a fault.
    (void)qz::engine::camera_path_transform(p, p.frames / 2);
    if (cam_fuzz_finite(p.start) && cam_fuzz_finite(p.end)) {
        cam_fuzz_expect_at(qz::engine::camera_path_transform(p, 0), p.start);
        cam_fuzz_expect_at(qz::engine::camera_path_transform(p, p.frames), p.end);
        cam_fuzz_expect_at(qz::engine::camera_path_transform(p, UINT64_MAX), p.end);
    }
    return 0;
}
