// The console's end-of-frame anti-alias blits: while the player's
// anti-aliasing setting asks for the console's own look, four full-screen
// passes over the 3D picture blend each line with the half line beside it
// and copy the result back, as the console did with its frame buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/src/app.hpp"
#include "platform/src/world.hpp"
#include "qz-engine/src/post/gs_post.hpp"

namespace qz::engine {

// The record shared by the four passes, two 16-byte rows: the line scale,
// the sampling offset in lines, the highest line read, a zero word; then 1
// for a copy pass (0 for a blit pass) and three zero words.
struct AaBlitWords {
    float scale = 1.0f;
    float offset = 0.0f;
    float limit = 0.0f;
    float zero = 0.0f;
    uint32_t copy = 0;
    uint32_t pad[3]{};
    friend bool operator==(const AaBlitWords&, const AaBlitWords&) = default;
};
static_assert(sizeof(AaBlitWords) == 32);

// The records as the console's blits use them: the blit passes read half a
// line on over every line; the first copy stretches 415 lines over 416 and
// reads no line past 415; the second copies line for line.
AaBlitWords blit_across_words();
AaBlitWords blit_down_words();
AaBlitWords copy_across_words();
AaBlitWords copy_down_words();

// One pass of the four: its record and its place among the end-of-frame
// passes; all four draw with the same shader.
constexpr std::string_view aa_blit_type_name(GsPostPlace place) {
    switch (place) {
        case GsPostPlace::BlitAcross: return "quelm::aa_blit::BlitAcross";
        case GsPostPlace::BlitDown: return "quelm::aa_blit::BlitDown";
        case GsPostPlace::CopyAcross: return "quelm::aa_blit::CopyAcross";
        case GsPostPlace::CopyDown: return "quelm::aa_blit::CopyDown";
        default: return {};
    }
}

template <GsPostPlace Place, AaBlitWords (*Words)()>
struct AaBlitPass {
    static_assert(!aa_blit_type_name(Place).empty(), "not an anti-alias pass");
    AaBlitWords words = Words();
    static constexpr std::string_view kTypeName = aa_blit_type_name(Place);
    static constexpr GsPostPlace kPlace = Place;
    static constexpr std::string_view fragment_shader() { return "aa_blit"; }
};
using BlitAcross = AaBlitPass<GsPostPlace::BlitAcross, blit_across_words>;
using BlitDown = AaBlitPass<GsPostPlace::BlitDown, blit_down_words>;
using CopyAcross = AaBlitPass<GsPostPlace::CopyAcross, copy_across_words>;
using CopyDown = AaBlitPass<GsPostPlace::CopyDown, copy_down_words>;

// Every frame: the world cameras carry the four passes together exactly
// while GraphicsSettings' anti-aliasing is Original (no settings: none).
void update_aa_blit(platform::World& world);

class AaBlitPlugin : public platform::Plugin {
public:
    std::string name() const override { return "AaBlitPlugin"; }
    void build(platform::App& app) override;
};

}  // namespace qz::engine
