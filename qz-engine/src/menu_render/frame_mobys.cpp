/*
 * Prepares what the pause menu's frame mobys are drawn with. frame_moby_read takes the corner
 * joints and the palette size from the class block and the level program, and menu_light_words
 * feeds menu_light. The two fixed matrices go into FrameMobySetup, where frame_moby_base combines
 * them with the world camera. prepare_frame_mobys then sizes the buffers from palette_slots, so
 * that field must be filled in before it runs.
 */
#include "qz-engine/src/menu_render/frame_mobys.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/src/checked.hpp"
#include "qz-engine/src/moby_anim/moby_anim.hpp"
#include "qz-engine/src/moby_attach/attach_plugin.hpp"
#include "qz-engine/src/moby_render/moby_level.hpp"
#include "qz-engine/src/moby_render/moby_occlusion.hpp"
#include "qz-engine/src/moby_render/moby_mesh.hpp"
#include "qz-formats/src/numerics/ps2_vec.hpp"

namespace qz::engine::menu_render {

namespace {

// A denormal (or zero) pattern becomes the zero of its sign.
uint32_t frame_light_flush(uint32_t bits) { return (bits & 0x7F800000u) == 0 ? bits & 0x80000000u : bits; }

// The word at base + offset, none past the 32-bit addresses or outside the overlay.
std::optional<uint32_t> frame_overlay_word(const formats::OverlayImage& overlay, uint32_t base, uint32_t offset) {
    // Summed in 64 bits so that a carry shows: base 0xFFFFFFFC + offset 4 gives 0x100000000, which
    // is refused instead of wrapping to address 0.
    const uint64_t address = uint64_t{base} + offset;
    if (address > UINT32_MAX) return std::nullopt;
    return formats::overlay_u32(overlay, static_cast<uint32_t>(address));
}

// Wraps the four raw words bit for bit, with no conversion through host floats.
formats::Ps2Vec frame_light_row(const std::array<uint32_t, 4>& w) {
    return {formats::Ps2Float{w[0]}, formats::Ps2Float{w[1]}, formats::Ps2Float{w[2]}, formats::Ps2Float{w[3]}};
}

}  // namespace

// Reads the class header from the block, then follows four words of the overlay to four joint
// lists. The first failure ends the read with an error, so a caller never gets a partly filled
// result.
Res<FrameMobyRead> frame_moby_read(const formats::LevelMobyClass& cls, const formats::MobyBindPose& pose,
                                   formats::Bytes block, const formats::OverlayImage& overlay) {
    FrameMobyRead out;
    out.model.pose = pose;
    out.model.point_scale = moby_class::scale(cls);
    std::array<uint8_t, 72> header{};
    if (block.size() < header.size()) return Err{Error("moby class header too short")};
    std::copy_n(block.begin(), header.size(), header.begin());
    // The constant is translated once and the four words are read from there on; the error below
    // names the untranslated address.
    const uint32_t base = formats::overlay_lookup(overlay, kFrameCornerListWords);
    for (uint32_t k = 0; k < 4; ++k) {
        const std::optional<uint32_t> word = frame_overlay_word(overlay, base, 4 * k);
        if (!word) return Err{Error(fmt::format("{:#x} not in the overlay", kFrameCornerListWords))};
        // The word is taken as signed: 0xFFFFFFFF becomes index -1 and is reported as such, not as
        // a huge list number.
        const int32_t index = std::bit_cast<int32_t>(*word);
        auto list = formats::read_joint_list(block, header, index);
        if (!list) return Err{Error(list.error()).context(fmt::format("joint list {}", index))};
        at(out.corner_lists, k) = index;
        // An empty list gives joint 0. This must come before the next line, which moves the list
        // away.
        at(out.corner_joints, k) = list->first.empty() ? uint8_t{0} : list->first.back();
        at(out.model.pose_inputs, k) = std::move(list->first);
    }
    out.joints = cls.cls.joint_count();
    out.sequences = cls.cls.header[12];
    // The palette has to cover the highest joint the meshes use as well as the joint count: 10
    // joints with a highest index of 12 need 13 slots.
    out.palette_slots = std::max<uint32_t>(out.joints, uint32_t{moby_max_joint_index(cls.cls)} + 1);
    return out;
}

MenuLightWords menu_light_words(const formats::OverlayImage& overlay) {
    MenuLightWords w;
    const uint32_t direction = formats::overlay_lookup(overlay, kMenuLightDirectionWords);
    const uint32_t colour = formats::overlay_lookup(overlay, kMenuLightColourWords);
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t d = frame_overlay_word(overlay, direction, 4 * i).value_or(0);
        // Flushing acts on x, y and z, where 0x80000001 becomes 0x80000000; the fourth word keeps
        // its bits.
        at(w.direction, i) = i < 3 ? frame_light_flush(d) : d;
        at(w.colour, i) = frame_overlay_word(overlay, colour, 4 * i).value_or(0);
    }
    return w;
}

formats::MobyLightMatrices menu_light(const formats::DirectionalLights& lights, const MenuLightWords& words) {
    // Works on a copy, so the level's own lights keep their record 14.
    formats::DirectionalLights copy = lights;
    formats::LightRecord& menu = at(copy.records, kMenuLightRecord);
    menu.rows[0] = frame_light_row(words.colour);
    menu.rows[1] = frame_light_row(words.direction);
    menu.rows[2] = {};
    menu.rows[3] = {};
    const formats::Ps2Mat34 rows = formats::euler_to_matrix(formats::ps2::kZero, formats::ps2::kZero, formats::ps2::kZero);
    return formats::light_matrices(rows, copy, kMenuLightWord, kMenuLightAmbient, kMenuLightFactor);
}

// The columns turn the model's y into -z and its z into y. With a scale of 1024, k is 1 and the
// point (1, 2, 3) lands at (257, 67, -258).
platform::Mat4 menu_frame_matrix(formats::Ps2Float class_scale) {
    const float k = class_scale.to_host() / 1024.0f;
    return platform::Mat4::from_columns({k, 0, 0, 0}, {0, 0, -k, 0}, {0, k, 0, 0}, {256.0f, 64.0f, -256.0f, 1});
}

// The local -z axis maps to +x: the point (0, 0, -1) lands at (257, 64, -256).
platform::Mat4 menu_view_matrix() {
    return platform::Mat4::from_columns({0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {256.0f, 64.0f, -256.0f, 1});
}

std::array<uint8_t, kMobyInstanceBytes> moby_instance_record_bytes(const platform::Mat4& world,
                                                                   const formats::MobyLightMatrices* light,
                                                                   uint32_t joint_base) {
    std::array<uint8_t, kMobyInstanceBytes> out{};
    // Encoded for its light block alone: the first 64 bytes are dropped and the world matrix is
    // written there instead. The joint base follows at 192, the light mode at 196, and the last 8
    // bytes stay zero.
    const std::array<uint8_t, 192> lit = encode_moby_instance({0, 0, 0}, {}, 0.0f, light);
    std::copy(lit.begin() + 64, lit.end(), out.begin() + 64);
    for (size_t c = 0; c < 4; ++c)
        for (size_t r = 0; r < 4; ++r) std::memcpy(out.data() + 16 * c + 4 * r, &world.m[c][r], 4);
    formats::store_le32(out.data() + 192, joint_base);
    formats::store_le32(out.data() + 196, light ? 0 : 2);
    return out;
}

// Read from right to left: F places the model in the menu layer, the inverse of V takes it into
// the menu view's own space, and the camera carries it into the world. The frames therefore keep
// their place in view as the camera moves.
platform::Mat4 frame_moby_base(const platform::Mat4& camera, const FrameMobySetup& setup) {
    return camera * setup.view.inverse() * setup.frame;
}

void prepare_frame_mobys(FrameMobySetup& setup, const MobyLevelData& level, const formats::LevelMobyClass& cls,
                         platform::StorageBuffers& buffers, platform::Handle<platform::StorageBuffer> fog,
                         MobySpawnAssets* assets) {
    // With 20 palette slots this is 14 x 20 = 280 matrices, or 17920 bytes. The minimum of 1 keeps
    // the buffer from being empty when palette_slots is 0.
    const size_t matrices = std::max<size_t>(kFrameMobySlots * size_t{setup.palette_slots}, 1);
    std::vector<uint8_t> palette(matrices * 64);
    for (size_t k = 0; k < matrices; ++k) std::memcpy(palette.data() + k * 64, kIdentityMatrix.data(), 64);
    setup.group = std::make_shared<MobyGroupRenderState>(
        moby_render_state_new(level.lights ? &*level.lights : nullptr,
                              std::vector<uint8_t>(kFrameMobySlots * kMobyInstanceBytes, 0), std::move(palette), buffers,
                              fog));
    // Cleared first, so that preparing again does not add to the old groups; without assets the
    // list stays empty.
    setup.groups.clear();
    if (assets) spawn_menu_frame_mobys(0, kFrameMobySlots, *setup.group, *assets, level, cls, setup.groups);
}

std::string frame_mobys_line(uint32_t class_id, const FrameMobyRead& read,
                             const std::optional<formats::MobyLightMatrices>& light) {
    std::string colour = "none", direction = "none";
    if (light) {
        // The colour is read across row 3, while the direction is read down the x column of rows 0
        // to 2.
        const auto& r = light->rows;
        colour = fmt::format("[{}, {}, {}]", r[3].x.to_host(), r[3].y.to_host(), r[3].z.to_host());
        direction = fmt::format("[{}, {}, {}]", r[0].x.to_host(), r[1].x.to_host(), r[2].x.to_host());
    }
    return fmt::format(
        "menus: frame mobys: class {} ({} joints, {} sequences, corner joints [{}]), {} palette slots each; menu "
        "light {} / {}\n",
        class_id, read.joints, read.sequences, fmt::join(read.corner_joints, ", "), read.palette_slots, colour,
        direction);
}

}  // namespace qz::engine::menu_render
