// The renderer's volume shadow passes (shadow_volume_pass.hpp).
#include "platform/src/renderer.hpp"

#include <algorithm>
#include <cstdio>

#include <epoxy/gl.h>

namespace qz::platform {

// One count target is kept per camera, rebuilt when the size, sample count or depth renderbuffer
// changes, with a non-empty `count` marking it as built. The format is a float one because the
// faces add values of both signs, which an unsigned normalised format could not hold.
Renderer::ShadowTarget& Renderer::shadow_target(const ViewFrame& view) {
    ShadowTarget& s = shadow_targets_[view.camera];
    // Texture storage needs at least one texel each way, so a view of zero size still gets a legal
    // 1x1 target.
    const uint32_t w = std::max(view.draw->width, 1u), h = std::max(view.draw->height, 1u);
    const uint32_t depth = view.draw->depth.get();
    if (s.count && (s.width != w || s.height != h || s.samples != view.samples || s.depth != depth)) s = ShadowTarget{};
    if (!s.count) {
        GLuint name = 0;
        if (view.samples > 1) {
            // The resolve shader reads the counts, so even the multisampled case is a texture.
            // Multisample textures have no filter settings, which is why only the other branch
            // sets them.
            glCreateTextures(GL_TEXTURE_2D_MULTISAMPLE, 1, &name);
            s.count = GlTexture(name);
            glTextureStorage2DMultisample(s.count.get(), GLsizei(view.samples), GL_R16F, GLsizei(w), GLsizei(h),
                                          GL_TRUE);
        } else {
            s.count = create_gl_texture_2d();
            glTextureStorage2D(s.count.get(), 1, GL_R16F, GLsizei(w), GLsizei(h));
            glTextureParameteri(s.count.get(), GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTextureParameteri(s.count.get(), GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        s.fbo = create_gl_framebuffer();
        glNamedFramebufferTexture(s.fbo.get(), GL_COLOR_ATTACHMENT0, s.count.get(), 0);
        glNamedFramebufferRenderbuffer(s.fbo.get(), GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (glCheckNamedFramebufferStatus(s.fbo.get(), GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            std::fprintf(stderr, "shadows: the %ux%u count target with %u samples is incomplete\n", w, h, view.samples);
        s.width = w;
        s.height = h;
        s.samples = view.samples;
        s.depth = depth;
    }
    s.frame = frames_ + 1;
    return s;
}

bool Renderer::draw_shadow_volumes(const ViewFrame& view, const ShadowVolumePass& pass, const std::string& folder) {
    const Program& volume = program_for_key(folder, {pass.volume_shader, {}});
    // The defines pick the shader variant: four samples without debug give SHADOW_DARKEN and
    // MULTISAMPLED.
    std::vector<std::string> defines{pass.debug ? "SHADOW_DEBUG" : "SHADOW_DARKEN"};
    if (view.samples > 1) defines.push_back("MULTISAMPLED");
    const Program& resolve = program_for_key(folder, {pass.resolve_shader, defines});
    if (!volume.id || !resolve.id) return false;
    const std::vector<std::array<float, 3>>& vertices = *pass.vertices;
    const size_t bytes = vertices.size() * sizeof(vertices[0]);
    if (!shadow_vertices_) {
        shadow_vertices_ = create_gl_buffer();
        shadow_vao_ = create_gl_vertex_array();
        glEnableVertexArrayAttrib(shadow_vao_.get(), 0);
        glVertexArrayAttribFormat(shadow_vao_.get(), 0, 3, GL_FLOAT, GL_FALSE, 0);
        glVertexArrayAttribBinding(shadow_vao_.get(), 0, 0);
    }
    if (bytes > shadow_capacity_) {
        // Doubling keeps a slowly growing list from reallocating on each call: with 1200 bytes
        // held and 1500 needed, the buffer becomes 2400. The old contents are lost, which is
        // harmless since the whole list is uploaded next.
        shadow_capacity_ = std::max(bytes, shadow_capacity_ * 2);
        glNamedBufferData(shadow_vertices_.get(), GLsizeiptr(shadow_capacity_), nullptr, GL_STREAM_DRAW);
    }
    glNamedBufferSubData(shadow_vertices_.get(), 0, GLsizeiptr(bytes), vertices.data());
    glVertexArrayVertexBuffer(shadow_vao_.get(), 0, shadow_vertices_.get(), 0, GLsizei(sizeof(vertices[0])));

    ShadowTarget& t = shadow_target(view);
    const auto x0 = GLint(view.vx), y0 = GLint(view.vy);
    // Count: every face in front of the world adds its sign.
    glBindFramebuffer(GL_FRAMEBUFFER, t.fbo.get());
    // Clears obey the scissor, so a rectangle left by another pass would keep old counts outside
    // it.
    glDisable(GL_SCISSOR_TEST);
    const float zero[4] = {0, 0, 0, 0};
    glClearNamedFramebufferfv(t.fbo.get(), GL_COLOR, 0, zero);
    glViewport(x0, y0, GLsizei(view.vw), GLsizei(view.vh));
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, GLsizei(view.vw), GLsizei(view.vh));
    glEnable(GL_DEPTH_TEST);
    // A face passes where its depth is greater than or equal to the stored one, so larger depth
    // values are nearer here.
    glDepthFunc(GL_GEQUAL);
    // The camera's depth is attached, so writing to it would let volume faces hide one another and
    // spoil later depth tests.
    glDepthMask(GL_FALSE);
    // Front and back faces must both count. Where both lie in front of the world their signs
    // cancel, +1 - 1 = 0; where the world stands between them only one passes, and the count is
    // not zero.
    glDisable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE);
    glColorMask(GL_TRUE, GL_FALSE, GL_FALSE, GL_FALSE);
    glUseProgram(volume.id.get());
    glBindVertexArray(shadow_vao_.get());
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
    ++draw_calls_;
    // The count pass wrote red only; the resolve needs all channels.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Resolve into the camera's picture.
    glBindFramebuffer(GL_FRAMEBUFFER, view.draw->fbo.get());
    glDisable(GL_DEPTH_TEST);
    if (pass.debug) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        // The picture's colour is multiplied by the shader's output and its alpha is kept: 0.8
        // under an output of 0.5 becomes 0.4. Debug mode overwrites the picture instead.
        glBlendFuncSeparate(GL_ZERO, GL_SRC_COLOR, GL_ZERO, GL_ONE);
    }
    glUseProgram(resolve.id.get());
    glBindTextureUnit(0, t.count.get());
    glBindVertexArray(pass_vao_.get());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++draw_calls_;
    // A depth clear also obeys this mask, so leaving it off would keep later clears and draws from
    // writing depth.
    glDepthMask(GL_TRUE);
    shadow_stats_.vertices += vertices.size();
    shadow_stats_.last_samples = t.samples;
    shadow_stats_.last_width = t.width;
    shadow_stats_.last_height = t.height;
    return true;
}

}  // namespace qz::platform
