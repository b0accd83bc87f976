// The renderer's display-space passes (display_effects.hpp).
#include "platform/src/renderer.hpp"

#include <cstdio>

#include <epoxy/gl.h>

namespace qz::platform {

Renderer::DisplayTarget& Renderer::display_target(const ViewFrame& view) {
    // One target is kept per camera and reused from frame to frame. The reference points into
    // display_targets_, so a rebuild changes the same entry in place.
    DisplayTarget& d = display_targets_[view.camera];
    const uint32_t w = view.target->width, h = view.target->height;
    const uint32_t depth = view.draw->depth.get();
    // A non-empty `bytes` marks a built target. The depth renderbuffer is compared as well as the
    // size and sample count because `blend` attaches the view's own depth, so a target kept after
    // that depth was replaced would test against the wrong one. Assigning an empty DisplayTarget
    // drops the old objects and leads into the build below.
    if (d.bytes && (d.width != w || d.height != h || d.samples != view.samples || d.depth != depth))
        d = DisplayTarget{};
    if (!d.bytes) {
        d.bytes = create_gl_texture_2d();
        glTextureStorage2D(d.bytes.get(), 1, GL_RGBA8, GLsizei(w), GLsizei(h));
        glTextureParameteri(d.bytes.get(), GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(d.bytes.get(), GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        d.blend = create_gl_framebuffer();
        // With several samples the effects draw into `msaa`, and `bytes` only receives the
        // resolve. With one sample `blend` draws straight into `bytes`, and `msaa` and `resolve`
        // stay empty, which compose_display_effects uses to skip its second blit.
        if (view.samples > 1) {
            d.msaa = create_gl_renderbuffer();
            glNamedRenderbufferStorageMultisample(d.msaa.get(), GLsizei(view.samples), GL_RGBA8, GLsizei(w),
                                                  GLsizei(h));
            glNamedFramebufferRenderbuffer(d.blend.get(), GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.msaa.get());
            d.resolve = create_gl_framebuffer();
            glNamedFramebufferTexture(d.resolve.get(), GL_COLOR_ATTACHMENT0, d.bytes.get(), 0);
        } else {
            glNamedFramebufferTexture(d.blend.get(), GL_COLOR_ATTACHMENT0, d.bytes.get(), 0);
        }
        glNamedFramebufferRenderbuffer(d.blend.get(), GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        if (glCheckNamedFramebufferStatus(d.blend.get(), GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            std::fprintf(stderr, "effects: the %ux%u display target with %u samples is incomplete\n", w, h,
                         view.samples);
        d.width = w;
        d.height = h;
        d.samples = view.samples;
        d.depth = depth;
        ++effect_stats_.targets_made;
    }
    d.frame = frames_ + 1;
    return d;
}

namespace {

// One full-screen triangle over the whole of the bound framebuffer, reading
// `source` on unit 0; no blending, no depth.
void display_copy(GLuint program, GLuint source, GLuint vao, uint32_t w, uint32_t h) {
    // The scissor would cut the triangle down to the camera's rectangle. None of this state is put
    // back here, so the caller has to set its viewport and scissor again.
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, GLsizei(w), GLsizei(h));
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glUseProgram(program);
    glBindTextureUnit(0, source);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace

bool Renderer::compose_display_effects(const ViewFrame& view, const Meshes* meshes, const std::string& folder,
                                       const std::string& blit_shader) {
    const Program& to_bytes = program_for_key(folder, {blit_shader, {"DISPLAY_TO_BYTES"}});
    const Program& to_frame = program_for_key(folder, {blit_shader, {"DISPLAY_TO_FRAME"}});
    // Leaving here, before any target or GL state is touched, lets the caller treat false as
    // nothing drawn.
    if (!to_bytes.id || !to_frame.id) return false;
    DisplayTarget& d = display_target(view);
    const uint32_t w = view.target->width, h = view.target->height;
    const auto x0 = GLint(view.vx), y0 = GLint(view.vy), x1 = GLint(view.vx + view.vw), y1 = GLint(view.vy + view.vh);
    // The picture so far, resolved where the camera drew, is what the copy reads.
    if (view.draw != view.target)
        glBlitNamedFramebuffer(view.draw->fbo.get(), view.target->fbo.get(), x0, y0, x1, y1, x0, y0, x1, y1,
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, d.blend.get());
    display_copy(to_bytes.id.get(), view.frame_texture, pass_vao_.get(), w, h);

    // The effects, inside the camera's viewport, over its depth.
    glViewport(x0, y0, GLsizei(view.vw), GLsizei(view.vh));
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, GLsizei(view.vw), GLsizei(view.vh));
    // The stashed effects blend against the 8-bit copy in `blend`, not against the frame itself,
    // and test against the camera's depth attached there.
    submit(meshes, folder, effect_stash_);
    glDisable(GL_SCISSOR_TEST);  // blits keep to the scissor: the whole target resolves
    if (d.msaa)
        glBlitNamedFramebuffer(d.blend.get(), d.resolve.get(), 0, 0, GLint(w), GLint(h), 0, 0, GLint(w), GLint(h),
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);

    glBindFramebuffer(GL_FRAMEBUFFER, view.draw->fbo.get());
    display_copy(to_frame.id.get(), d.bytes.get(), pass_vao_.get(), w, h);
    // display_copy left a full-size viewport and no scissor, so the camera's rectangle is set
    // again for whatever draws next.
    glViewport(x0, y0, GLsizei(view.vw), GLsizei(view.vh));
    glEnable(GL_SCISSOR_TEST);
    glScissor(x0, y0, GLsizei(view.vw), GLsizei(view.vh));
    effect_stats_.last_samples = view.samples;
    return true;
}

}  // namespace qz::platform
