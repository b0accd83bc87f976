/*
 * Each creating function asks OpenGL for one object and hands its name straight to an owning
 * handle, whose reset later comes back to gl_delete with the matching kind. All of it needs a
 * current context.
 */
#include "platform/src/gl_object.hpp"

#include <epoxy/gl.h>

namespace qz::platform {

// Programs and shaders are deleted by value, the other kinds through an array of one name.
void gl_delete(GlKind kind, uint32_t name) {
    switch (kind) {
        case GlKind::Buffer: glDeleteBuffers(1, &name); break;
        case GlKind::Texture: glDeleteTextures(1, &name); break;
        case GlKind::Renderbuffer: glDeleteRenderbuffers(1, &name); break;
        case GlKind::Framebuffer: glDeleteFramebuffers(1, &name); break;
        case GlKind::VertexArray: glDeleteVertexArrays(1, &name); break;
        case GlKind::Program: glDeleteProgram(name); break;
        case GlKind::Shader: glDeleteShader(name); break;
        case GlKind::Sampler: glDeleteSamplers(1, &name); break;
    }
}

// glCreate* makes the object at once, so the glNamed* calls work on it without a bind first.
GlBuffer create_gl_buffer() {
    GLuint n = 0;
    glCreateBuffers(1, &n);
    return GlBuffer(n);
}

// The texture's target is fixed here and cannot change later.
GlTexture create_gl_texture_2d() {
    GLuint n = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &n);
    return GlTexture(n);
}

GlTexture create_gl_texture_2d_array() {
    GLuint n = 0;
    glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &n);
    return GlTexture(n);
}

GlRenderbuffer create_gl_renderbuffer() {
    GLuint n = 0;
    glCreateRenderbuffers(1, &n);
    return GlRenderbuffer(n);
}

GlFramebuffer create_gl_framebuffer() {
    GLuint n = 0;
    glCreateFramebuffers(1, &n);
    return GlFramebuffer(n);
}

GlVertexArray create_gl_vertex_array() {
    GLuint n = 0;
    glCreateVertexArrays(1, &n);
    return GlVertexArray(n);
}

GlSampler create_gl_sampler() {
    GLuint n = 0;
    glCreateSamplers(1, &n);
    return GlSampler(n);
}

}  // namespace qz::platform
