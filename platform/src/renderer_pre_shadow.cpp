// The renderer's draws before the shadows (pre_shadow_pass.hpp).
#include "platform/src/renderer.hpp"

#include <cstdio>

#include <fmt/format.h>

namespace qz::platform {

void Renderer::stash_pre_shadow(const PreShadowPass* pass) {
    // Clearing first means that a null pass, or a sort that returns false, leaves an empty stash,
    // and draw_pre_shadow then has no items to submit.
    pre_shadow_stash_.clear();
    if (pass && list_.sort_tagged_first(PassSlot::Main, items_, pass->entities, pass->orders))
        list_.take_transparent(PassSlot::Main, items_, pass->entities, pre_shadow_stash_, true);
}

void Renderer::draw_pre_shadow(const Meshes* meshes, const std::string& folder) {
    std::string why;
    const size_t failed = submit(meshes, folder, pre_shadow_stash_, &why);
    ++pre_shadow_stats_.views_drawn;
    pre_shadow_stats_.items_drawn += pre_shadow_stash_.size();
    pre_shadow_stats_.items_failed += failed;
    if (failed == 0) return;
    // Said once while the same failure lasts.
    std::string line = fmt::format("pre-shadow draws: {} of {} items not drawn: {}", failed, pre_shadow_stash_.size(), why);
    // The whole line is compared, counts included, so going from 2 of 5 items to 3 of 5 is printed
    // as a new failure.
    if (line == pre_shadow_said_) return;
    std::fprintf(stderr, "%s\n", line.c_str());
    pre_shadow_said_ = std::move(line);
}

}  // namespace qz::platform
