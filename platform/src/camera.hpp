// Cameras: what draws, into which target, in which order, with which
// projection, and which entities it sees.
//
// The renderer draws every active camera once a frame, by ascending order
// (entity order on a tie). A camera sees the entities whose render layers
// share a bit with its own; an entity without `RenderLayers` is on layer 0.
// Depth is reversed: the near plane maps to 1, the far plane towards 0, and
// the depth buffer is cleared to 0 and tested with "greater".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/src/math.hpp"
#include "platform/src/render_target.hpp"
#include "platform/src/window.hpp"

namespace qz::platform {

// A rectangle of the target in physical pixels, measured from its top left.
struct Viewport {
    uint32_t x = 0, y = 0;
    uint32_t width = 1, height = 1;
    float min_depth = 0.0f, max_depth = 1.0f;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

struct ClearColorConfig {
    enum class Mode : uint8_t { Default, Custom, None };
    Mode mode = Mode::Default;  // Default: the world's ClearColor resource
    ClearColor colour;

    static ClearColorConfig custom(ClearColor c) { return {Mode::Custom, c}; }
    static ClearColorConfig none() { return {Mode::None, {}}; }
};

// What a camera does with the depth of its target before it draws: clear
// it (to 0, the far end) or keep what the cameras before it left there.
enum class DepthLoad : uint8_t { Clear, Load };

struct Camera {
    int32_t order = 0;
    RenderTarget target;
    std::optional<Viewport> viewport;  // none: the whole target
    ClearColorConfig clear;
    bool active = true;
    DepthLoad depth = DepthLoad::Clear;
};
struct Camera2d {};
// A camera that draws one part of a larger view: its projection is that of
// a view of `full_size` of which it shows `size` from `offset` (top left, y
// down), as the projection's clip_from_view_for_sub_view gives it.
struct SubCameraView {
    Vec2 full_size;
    Vec2 offset;
    Vec2 size;
    friend bool operator==(const SubCameraView&, const SubCameraView&) = default;
};
struct Camera3d {};
// The camera through which user-interface nodes are drawn.
struct DefaultUiCamera {};
// A camera that draws into a float target (ImageFormat::Rgba16Float), so that
// what it draws keeps values above 1; on an 8-bit target it is said once and
// drawn in 8 bits. Float targets are drawn without multisampling.
struct Hdr {};

// Multisampling of one camera: 1 (off), 2, 4 or 8 samples.
struct Msaa {
    uint32_t samples = 1;
};

// 64 layers as one bit each.
struct RenderLayers {
    uint64_t mask = 1;
    static constexpr RenderLayers layer(unsigned n) { return {uint64_t{1} << (n & 63)}; }
    constexpr RenderLayers with(unsigned n) const { return {mask | (uint64_t{1} << (n & 63))}; }
    constexpr bool intersects(RenderLayers o) const { return (mask & o.mask) != 0; }
    friend constexpr bool operator==(RenderLayers, RenderLayers) = default;
};

// Six half-spaces (normal x, y, z and offset w): a point p is inside when
// dot(normal, p) + w >= 0 for all six. Order: left, right, bottom, top, near, far.
struct Frustum {
    std::array<Vec4, 6> half_spaces{};
    bool contains(Vec3 p) const;
};

// The planes of clip-from-world, with the far plane replaced by the one
// perpendicular to the viewing direction `far` units in front of the camera.
Frustum frustum_with_custom_far(const Mat4& clip_from_world, Vec3 view_translation, Vec3 view_backward, float far);

// What a projection offers the renderer.
class CameraProjection {
public:
    virtual ~CameraProjection() = default;
    virtual Mat4 clip_from_view() const = 0;
    // For a sub-rectangle (offset from the top left, and size) of a larger view.
    virtual Mat4 clip_from_view_for_sub_view(Vec2 full_size, Vec2 offset, Vec2 size) const = 0;
    // Called by the renderer with the viewport's logical size before drawing.
    virtual void update(float width, float height) = 0;
    virtual float far() const = 0;
    // Bottom right, top right, top left, bottom left at z_near, then at z_far.
    virtual std::array<Vec3, 8> frustum_corners(float z_near, float z_far) const = 0;
    virtual Frustum frustum(const Transform& camera) const {
        const Mat4 clip_from_world = clip_from_view() * camera.matrix().inverse();
        return frustum_with_custom_far(clip_from_world, camera.translation, camera.back(), far());
    }
    virtual std::unique_ptr<CameraProjection> clone() const = 0;
    virtual std::string debug() const = 0;
};

// 2D: one unit is one logical pixel, the origin at the viewport's centre, y up.
class OrthographicProjection final : public CameraProjection {
public:
    float near = -1000.0f, far_plane = 1000.0f;
    float width = 1, height = 1;  // logical size, set by update

    Mat4 clip_from_view() const override;
    Mat4 clip_from_view_for_sub_view(Vec2 full, Vec2 offset, Vec2 size) const override;
    void update(float w, float h) override {
        width = w;
        height = h;
    }
    float far() const override { return far_plane; }
    std::array<Vec3, 8> frustum_corners(float z_near, float z_far) const override;
    std::unique_ptr<CameraProjection> clone() const override {
        return std::make_unique<OrthographicProjection>(*this);
    }
    std::string debug() const override;
};

// The projection component: any CameraProjection, copied by value.
class Projection {
public:
    Projection() : p_(std::make_unique<OrthographicProjection>()) {}
    explicit Projection(std::unique_ptr<CameraProjection> p) : p_(std::move(p)) {}
    template <class T>
    static Projection of(T value) {
        return Projection(std::make_unique<T>(std::move(value)));
    }
    Projection(const Projection& o) : p_(o.p_ ? o.p_->clone() : nullptr) {}
    Projection& operator=(const Projection& o) {
        if (this != &o) p_ = o.p_ ? o.p_->clone() : nullptr;
        return *this;
    }
    Projection(Projection&&) = default;
    Projection& operator=(Projection&&) = default;

    CameraProjection& get() { return *p_; }
    const CameraProjection& get() const { return *p_; }
    // The projection as T, or nullptr when it is another kind.
    template <class T>
    T* as() {
        return dynamic_cast<T*>(p_.get());
    }
    template <class T>
    const T* as() const {
        return dynamic_cast<const T*>(p_.get());
    }

private:
    std::unique_ptr<CameraProjection> p_;
};

}  // namespace qz::platform
