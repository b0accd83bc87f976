// The renderer's copies of the finished frame (frame_copy.hpp).
#include <cstdio>

#include <epoxy/gl.h>

#include "platform/src/renderer.hpp"

namespace qz::platform {

void Renderer::run_frame_copies(World& world, const std::string& folder) {
    FrameCopies* requests = world.resource_bypass_change<FrameCopies>();
    if (!requests || requests->copies.empty()) return;
    const std::vector<FrameCopy> copies = std::move(requests->copies);
    requests->copies.clear();
    FrameCopyResults results;
    results.frame = frames_ + 1;
    for (const FrameCopy& copy : copies) {
        uint32_t source = 0, sw = 0, sh = 0;
        if (copy.source.is_window()) {
            source = window_colour_.get();
            sw = window_.width;
            sh = window_.height;
        } else if (const GpuImage* g = gpu_image(copy.source.image); g && g->layers == 0) {
            source = g->texture.get();
            sw = g->width;
            sh = g->height;
        }
        GpuImage* destination = gpu_image(copy.destination);
        if (!source || sw == 0 || sh == 0) {
            results.outcomes.push_back(FrameCopyOutcome::NoSource);
            continue;
        }
        if (!destination || !destination->target.fbo || destination->target.samples != 1) {
            results.outcomes.push_back(FrameCopyOutcome::NoDestination);
            continue;
        }
        std::vector<std::string> key{copy.shader};
        key.insert(key.end(), copy.defines.begin(), copy.defines.end());
        auto [it, added] = copy_programs_.try_emplace(key);
        if (added)
            it->second.id = link_shader_pair(folder, {"fullscreen", copy.shader}, copy.defines, [&](const std::string& why) {
                std::fprintf(stderr, "render: frame copy %s: %s\n", copy.shader.c_str(), why.c_str());
            });
        const Program& p = it->second;
        if (!p.id) {
            results.outcomes.push_back(FrameCopyOutcome::NoProgram);
            continue;
        }
        const Target& to = destination->target;
        glBindFramebuffer(GL_FRAMEBUFFER, to.fbo.get());
        glViewport(0, 0, GLsizei(to.width), GLsizei(to.height));
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glUseProgram(p.id.get());
        glProgramUniform4f(p.id.get(), 0, 0.0f, 0.0f, 1.0f, 1.0f);
        glBindTextureUnit(kPassPictureBinding, source);
        glBindSampler(kPassPictureBinding, pass_sampler_.get());
        glBindVertexArray(pass_vao_.get());
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindSampler(kPassPictureBinding, 0);
        ++draw_calls_;
        results.outcomes.push_back(FrameCopyOutcome::Done);
    }
    world.insert_resource(std::move(results));
}

}  // namespace qz::platform
