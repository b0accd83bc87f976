// OpenGL objects held by small owning handles: a handle deletes its object
// when it is destroyed or given another, and moves but never copies. The
// context that made an object must be current when its handle lets go.
#pragma once

#include <cstdint>
#include <utility>

namespace qz::platform {

enum class GlKind : uint8_t { Buffer, Texture, Renderbuffer, Framebuffer, VertexArray, Program, Shader, Sampler };

void gl_delete(GlKind kind, uint32_t name);

template <GlKind K>
class GlObject {
public:
    GlObject() = default;
    explicit GlObject(uint32_t name) : name_(name) {}
    ~GlObject() { reset(); }
    GlObject(GlObject&& o) noexcept : name_(std::exchange(o.name_, 0)) {}
    GlObject& operator=(GlObject&& o) noexcept {
        if (this != &o) reset(std::exchange(o.name_, 0));
        return *this;
    }
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;

    uint32_t get() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    void reset(uint32_t name = 0) {
        if (name_) gl_delete(K, name_);
        name_ = name;
    }

private:
    uint32_t name_ = 0;
};

using GlBuffer = GlObject<GlKind::Buffer>;
using GlTexture = GlObject<GlKind::Texture>;
using GlRenderbuffer = GlObject<GlKind::Renderbuffer>;
using GlFramebuffer = GlObject<GlKind::Framebuffer>;
using GlVertexArray = GlObject<GlKind::VertexArray>;
using GlProgram = GlObject<GlKind::Program>;
using GlShader = GlObject<GlKind::Shader>;
using GlSampler = GlObject<GlKind::Sampler>;

// New, empty objects (glCreate*).
GlBuffer create_gl_buffer();
GlTexture create_gl_texture_2d();
GlTexture create_gl_texture_2d_array();
GlRenderbuffer create_gl_renderbuffer();
GlFramebuffer create_gl_framebuffer();
GlVertexArray create_gl_vertex_array();
GlSampler create_gl_sampler();

}  // namespace qz::platform
