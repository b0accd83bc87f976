// The renderer's copies of the finished frame (frame_copy.hpp).
#include <cstdio>

#include <epoxy/gl.h>

#include "platform/src/renderer.hpp"

namespace qz::platform {

// The cache key is the shader followed by its defines in their given order: shader `a` with X and
// Y gives [a, X, Y], and Y before X is a separate entry. A program is linked only when its entry
// is first added. If linking fails, the entry stays with an empty id, so the message appears once
// and later callers see the same failure without another attempt.
const Renderer::Program& Renderer::copy_program(const std::string& folder, const FrameCopyProgram& program) {
    std::vector<std::string> key{program.shader};
    key.insert(key.end(), program.defines.begin(), program.defines.end());
    auto [it, added] = copy_programs_.try_emplace(std::move(key));
    if (added)
        it->second.id =
            link_shader_pair(folder, {"fullscreen", program.shader}, program.defines, [&](const std::string& why) {
                std::fprintf(stderr, "render: frame copy %s: %s\n", program.shader.c_str(), why.c_str());
            });
    return it->second;
}

namespace {

// One full-screen triangle of `program` over the bound framebuffer's
// viewport, reading `source` at `rect` (offset and size in texture shares).
void frame_copy_triangle(uint32_t program, uint32_t source, uint32_t sampler, uint32_t vao, const float (&rect)[4]) {
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // A pass may have left some channels masked, and the mask would apply to this copy too.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glUseProgram(program);
    glProgramUniform4f(program, 0, rect[0], rect[1], rect[2], rect[3]);
    glBindTextureUnit(kPassPictureBinding, source);
    glBindSampler(kPassPictureBinding, sampler);
    glBindVertexArray(vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // A bound sampler object overrides the texture's own filter settings, so leaving it on the
    // unit would change how later passes read their textures there.
    glBindSampler(kPassPictureBinding, 0);
}

}  // namespace

// Empties the request resource first, then runs the copies in order, and presents the window last,
// so a copy that writes an image is finished before a later one reads it.
void Renderer::run_frame_copies(World& world, const std::string& folder) {
    FrameCopies* requests = world.resource_bypass_change<FrameCopies>();
    std::vector<FrameCopy> copies;
    std::optional<FrameCopyProgram> present;
    bool withhold = false;
    if (requests) {
        if (!requests->prepare.empty()) {
            const std::vector<FrameCopyProgram> prepare = std::move(requests->prepare);
            requests->prepare.clear();
            FrameCopyProgramsBuilt built;
            // New outcomes are appended to those already recorded, so a program reported by an
            // earlier call stays listed. Linking here also fills copy_program's cache, so the
            // first real copy needs no link.
            if (const FrameCopyProgramsBuilt* had = world.resource<FrameCopyProgramsBuilt>()) built = *had;
            for (const FrameCopyProgram& program : prepare)
                built.programs.emplace_back(program, bool(copy_program(folder, program).id));
            world.insert_resource(std::move(built));
        }
        copies = std::move(requests->copies);
        requests->copies.clear();
        present = std::move(requests->present);
        // Moving from an optional leaves it engaged, so without the reset the same present would
        // be taken again on the next call. The withhold flag below is likewise good for one call
        // only.
        requests->present.reset();
        withhold = requests->withhold;
        requests->withhold = false;
    }
    FrameCopyResults results;
    results.frame = frames_ + 1;
    const float whole[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Each request pushes exactly one outcome, whether it is drawn or refused, so outcome i
    // belongs to copy i.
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
        // A source that is neither the window nor a loaded image with zero layers leaves `source`
        // at 0 and ends here.
        if (!source || sw == 0 || sh == 0) {
            results.outcomes.push_back(FrameCopyOutcome::NoSource);
            continue;
        }
        if (!destination || !destination->target.fbo || destination->target.samples != 1) {
            results.outcomes.push_back(FrameCopyOutcome::NoDestination);
            continue;
        }
        const Program& p = copy_program(folder, {copy.shader, copy.defines});
        if (!p.id) {
            results.outcomes.push_back(FrameCopyOutcome::NoProgram);
            continue;
        }
        const Target& to = destination->target;
        glBindFramebuffer(GL_FRAMEBUFFER, to.fbo.get());
        glViewport(0, 0, GLsizei(to.width), GLsizei(to.height));
        frame_copy_triangle(p.id.get(), source, pass_sampler_.get(), pass_vao_.get(), whole);
        ++draw_calls_;
        results.outcomes.push_back(FrameCopyOutcome::Done);
    }

    // The window's picture onto the window. The picture's row 0 is its top
    // row; the back buffer's is its bottom row.
    const GLint w = GLint(window_.width), h = GLint(window_.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (present) {
        const Program& p = copy_program(folder, *present);
        // The outcome tells whether the program is usable, so a withheld present with a linked
        // program still reports Done although nothing is drawn.
        results.present = p.id ? FrameCopyOutcome::Done : FrameCopyOutcome::NoProgram;
        if (p.id && !withhold) {
            glViewport(0, 0, w, h);
            // Offset 1 and size -1 turn the vertical axis over: share 0 reads at 1 + 0 * -1 = 1,
            // and share 1 reads at 1 - 1 = 0.
            const float flipped[4] = {0.0f, 1.0f, 1.0f, -1.0f};
            frame_copy_triangle(p.id.get(), window_colour_.get(), pass_sampler_.get(), pass_vao_.get(), flipped);
            ++draw_calls_;
        }
    } else if (!withhold) {
        // The destination runs from h down to 0, which flips the picture, so source row 0 lands on
        // the window's top row.
        glBlitNamedFramebuffer(window_.fbo.get(), 0, 0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    }
    // With no copy and no present requested, the results of an earlier call are left in place.
    if (!copies.empty() || present) world.insert_resource(std::move(results));
}

}  // namespace qz::platform
