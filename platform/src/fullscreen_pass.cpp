// The full-screen passes of the renderer: which cameras run which passes
// this frame, their programs, and the passes themselves with the write pair.
#include "platform/src/fullscreen_pass.hpp"

#include <algorithm>
#include <cstdio>

#include <epoxy/gl.h>

#include "platform/src/renderer.hpp"

namespace qz::platform {

// The binary search gives the first kind that sorts after the new one, so kinds of equal place and
// order keep the order they were added in: with orders 0, 5 and 9 in one place, a second 5 lands
// between 5 and 9. It relies on the list being sorted already, so kinds should only come in
// through here.
void FullscreenPasses::add(FullscreenPassKind kind) {
    const auto after = std::upper_bound(kinds.begin(), kinds.end(), kind, [](const auto& a, const auto& b) {
        return a.place != b.place ? a.place < b.place : a.order < b.order;
    });
    kinds.insert(after, std::move(kind));
}

// Runs refer to their kind by its index in the resource, so the kind list must not change between
// this call and the frame's last run_passes.
void Renderer::prepare_passes(World& world, const std::vector<std::pair<int32_t, Entity>>& cameras) {
    // Cleared before the early return, so a frame without kinds leaves no runs of the frame
    // before.
    pass_runs_.clear();
    pass_kinds_ = world.resource<FullscreenPasses>();
    if (!pass_kinds_ || pass_kinds_->kinds.empty()) return;
    // Every record of the frame in one buffer, each at an aligned offset.
    std::vector<uint8_t> records;
    for (const auto& [order, e] : cameras) {
        for (size_t k = 0; k < pass_kinds_->kinds.size(); ++k) {
            const FullscreenPassKind& kind = pass_kinds_->kinds[k];
            // Calling an empty std::function throws, so a kind without a record function is passed
            // over here.
            if (kind.shader.empty() || !kind.record) continue;
            std::optional<std::vector<uint8_t>> record = kind.record(world, e);
            if (!record) continue;
            // A pass that would copy the picture unchanged is not drawn; the
            // camera still draws its sprites over the resolved picture.
            if (kind.leaves_picture && kind.leaves_picture(*record)) {
                // The lookup alone creates the camera's entry, with an empty run list if no other
                // kind runs; that marks it as a camera with passes.
                pass_runs_[e.bits()];
                continue;
            }
            // Rounds up to the next multiple of the alignment, as glBindBufferRange demands of
            // uniform offsets: with an alignment of 256, a 20-byte record at 0 puts the next one
            // at 256.
            const size_t at = (records.size() + uniform_alignment_ - 1) / uniform_alignment_ * uniform_alignment_;
            // An empty record still gets 16 zero bytes, because a range of size zero cannot be
            // bound.
            const size_t size = std::max<size_t>(record->size(), 16);
            records.resize(at + size, 0);
            std::copy(record->begin(), record->end(), records.begin() + std::ptrdiff_t(at));
            pass_runs_[e.bits()].push_back({k, uint32_t(at), uint32_t(size)});
        }
    }
    if (!records.empty())
        glNamedBufferData(pass_records_.get(), GLsizeiptr(records.size()), records.data(), GL_STREAM_DRAW);
}

// Programs are cached by shader name alone, so the folder counts only on the first call. A failed
// build stays cached with an empty id, which is why it is reported once and not tried again.
const Renderer::Program& Renderer::pass_program(const std::string& folder, const std::string& shader) {
    auto [it, added] = pass_programs_.try_emplace(shader);
    Program& p = it->second;
    if (!added) return p;
    p.id = link_shader_pair(folder, {"fullscreen", shader}, {}, [&](const std::string& why) {
        std::fprintf(stderr, "render: full-screen pass %s: %s\n", shader.c_str(), why.c_str());
    });
    return p;
}

// Returns whether a pass was drawn. Afterwards the scissor test is still on, blending, depth test
// and culling are off, and the last pass's framebuffer is bound, so later draws must set what they
// need.
bool Renderer::run_passes(Entity camera, PassPlace place, const RenderTarget& key, Target& target, uint32_t own,
                          const std::string& folder, const std::array<uint32_t, 4>& rect) {
    const auto runs = pass_runs_.find(camera.bits());
    if (runs == pass_runs_.end() || !pass_kinds_ || !own) return false;
    PassTexture* second = nullptr;
    bool in_second = false, ran = false;
    const auto [vx, vy, vw, vh] = rect;
    for (const PassRun& run : runs->second) {
        const FullscreenPassKind& kind = pass_kinds_->kinds[run.kind];
        if (kind.place != place) continue;
        const Program& p = pass_program(folder, kind.shader);
        // Skipping before the textures swap lets the next pass read the picture where it still is.
        if (!p.id) continue;  // not ready: skipped
        if (!second) {
            second = &pass_textures_[{uint8_t(key.kind), key.is_window() ? 0u : key.image.id}];
            // Texture storage is immutable, so a new target size needs new objects; assigning an
            // empty value deletes the old ones.
            if (second->fbo && (second->width != target.width || second->height != target.height)) *second = {};
            if (!second->fbo) {
                second->texture = create_gl_texture_2d();
                glTextureStorage2D(second->texture.get(), 1, GL_RGBA8, GLsizei(target.width), GLsizei(target.height));
                second->fbo = create_gl_framebuffer();
                glNamedFramebufferTexture(second->fbo.get(), GL_COLOR_ATTACHMENT0, second->texture.get(), 0);
                second->width = target.width;
                second->height = target.height;
            }
        }
        // The write pair: read the current texture, write the other.
        const GLuint source = in_second ? second->texture.get() : own;
        // A texture must not be read while it is drawn to. The first pass reads the target's own
        // texture and writes the second, the next goes back: two passes end in the target, three
        // end in the second texture.
        glBindFramebuffer(GL_FRAMEBUFFER, in_second ? target.fbo.get() : second->fbo.get());
        glViewport(GLint(vx), GLint(vy), GLsizei(vw), GLsizei(vh));
        glEnable(GL_SCISSOR_TEST);
        glScissor(GLint(vx), GLint(vy), GLsizei(vw), GLsizei(vh));
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glUseProgram(p.id.get());
        // The viewport as fractions of the target, offset then size: the right half of a 1280 by
        // 720 target gives 0.5, 0, 0.5, 1.
        glProgramUniform4f(p.id.get(), 0, float(vx) / float(target.width), float(vy) / float(target.height),
                           float(vw) / float(target.width), float(vh) / float(target.height));
        glBindTextureUnit(kPassPictureBinding, source);
        glBindSampler(kPassPictureBinding, pass_sampler_.get());
        glBindBufferRange(GL_UNIFORM_BUFFER, kPassRecordBinding, pass_records_.get(), GLintptr(run.offset),
                          GLsizeiptr(run.size));
        glBindVertexArray(pass_vao_.get());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        ++draw_calls_;
        in_second = !in_second;
        ran = true;
    }
    // An odd number of drawn passes ends here. Only the camera's rectangle is copied, since the
    // passes wrote nothing outside it in the second texture.
    if (in_second)
        glBlitNamedFramebuffer(second->fbo.get(), target.fbo.get(), GLint(vx), GLint(vy), GLint(vx + vw),
                               GLint(vy + vh), GLint(vx), GLint(vy), GLint(vx + vw), GLint(vy + vh),
                               GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // A bound sampler overrides the filtering of whatever texture later uses this unit.
    if (ran) glBindSampler(kPassPictureBinding, 0);
    return ran;
}

}  // namespace qz::platform
