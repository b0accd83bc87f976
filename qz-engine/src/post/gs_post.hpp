// The generic full-screen pass: a pass type is a component that systems put
// on the camera whose picture the pass changes. It doubles as the pass's
// uniform record (its bytes are its GPU layout: 16-byte aligned vectors and
// 32-bit words) and names the pass's fragment shader. While the component is
// on a camera, the pass runs once a frame over that camera's picture, in the
// pass type's fixed place; without it, the pass does not run.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/src/fatal.hpp"
#include "platform/src/app.hpp"
#include "platform/src/fullscreen_pass.hpp"

namespace qz::engine {

// The fixed places of the pass types, in drawing order: the screen tint,
// the mirror and the four anti-alias passes act on the 3D picture before the
// user-interface layer is drawn over it; the missile overlay and the
// underwater tint act on the picture with that layer in it.
enum class GsPostPlace : uint8_t {
    ScreenTint,
    MirrorFlip,
    BlitAcross,
    BlitDown,
    CopyAcross,
    CopyDown,
    MissileViewOverlay,
    UnderwaterTint,
    // The cut-scenes' fade, over everything drawn.
    SceneFade,
};
platform::PassPlace gs_post_pass_place(GsPostPlace place);
// The place's rank among the passes of its side of the user-interface layer.
uint32_t gs_post_order(GsPostPlace place);

// The world cameras a full-screen pass goes on: every WorldCamera but the
// sky's. The sky camera draws first into the same picture, which the game
// camera then draws over without a clear; a pass on both would run twice
// over the sky (a mirror would flip it back, a blit or a band darken it
// twice) and once over the rest.
std::vector<platform::Entity> post_pass_cameras(platform::World& world);

inline constexpr const char* kGsPostNoShader = "GsPostPlugin: no fragment shader";

// What a pass type gives: its full type name (as the label of its pass),
// its place, and its fragment shader, shaders/<name>.frag.glsl (empty: none).
// A type may also give `bool leaves_picture() const`, true for a record
// under which its shader copies the picture unchanged: such a frame's pass
// is not drawn.
template <typename T>
concept GsPostPass = std::is_trivially_copyable_v<T> && sizeof(T) % 4 == 0 && requires {
    { T::kTypeName } -> std::convertible_to<std::string_view>;
    { T::kPlace } -> std::convertible_to<GsPostPlace>;
    { T::fragment_shader() } -> std::convertible_to<std::string_view>;
};

// "gs_post<quelm::fog_state::UnderwaterTint>"
std::string gs_post_label(std::string_view type_name);

// The pass kind of a type: its label, shader and place, and the camera's
// component as its record.
template <GsPostPass T>
platform::FullscreenPassKind gs_post_pass_kind() {
    platform::FullscreenPassKind kind;
    kind.label = gs_post_label(T::kTypeName);
    kind.shader = std::string(T::fragment_shader());
    kind.place = gs_post_pass_place(T::kPlace);
    kind.order = gs_post_order(T::kPlace);
    kind.record = [](const platform::World& world, platform::Entity camera) -> std::optional<std::vector<uint8_t>> {
        const T* pass = world.get<T>(camera);
        if (!pass) return std::nullopt;
        std::vector<uint8_t> bytes(sizeof(T));
        std::memcpy(bytes.data(), pass, sizeof(T));
        return bytes;
    };
    if constexpr (requires(const T& pass) {
                      { pass.leaves_picture() } -> std::convertible_to<bool>;
                  }) {
        kind.leaves_picture = [](const std::vector<uint8_t>& bytes) {
            T pass;
            std::memcpy(&pass, bytes.data(), sizeof(T));
            return bool(pass.leaves_picture());
        };
    }
    return kind;
}

// Registers T's pass with the renderer. A type without a fragment shader
// stops the program when the plug-ins are finished, before the first frame.
template <GsPostPass T>
class GsPostPlugin : public platform::Plugin {
public:
    std::string name() const override { return "GsPostPlugin<" + std::string(T::kTypeName) + ">"; }
    void build(platform::App& app) override {
        if (!app.world().has_resource<platform::FullscreenPasses>()) app.insert_resource(platform::FullscreenPasses{});
    }
    void finish(platform::App& app) override {
        if (T::fragment_shader().empty()) fatal_line(kGsPostNoShader);
        app.world().res_mut<platform::FullscreenPasses>().add(gs_post_pass_kind<T>());
    }
};

}  // namespace qz::engine
