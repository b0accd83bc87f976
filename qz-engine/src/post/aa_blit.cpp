/*
 * Supplies the parameter words of four post passes, a blit and a copy for each direction, and
 * switches those passes on or off per camera. The switch is the presence of four marker
 * components, which update_aa_blit brings into line with the graphics setting on every Update. A
 * change of setting therefore takes effect without a restart, and a camera that appears later is
 * picked up too.
 */
#include "qz-engine/src/post/aa_blit.hpp"

#include <limits>
#include <vector>

#include "platform/src/schedule.hpp"
#include "qz-engine/src/settings/graphics_settings.hpp"

namespace qz::engine {

namespace {

// The largest finite float stands for no limit, so a comparison against it needs no special case.
constexpr float kNoLineLimit = std::numeric_limits<float>::max();

AaBlitWords aa_words(float scale, float offset, float limit, uint32_t copy) {
    AaBlitWords w;
    w.scale = scale;
    w.offset = offset;
    w.limit = limit;
    w.copy = copy;
    return w;
}

}  // namespace

AaBlitWords blit_across_words() { return aa_words(1.0f, 0.5f, kNoLineLimit, 0); }
AaBlitWords blit_down_words() { return aa_words(1.0f, 0.5f, kNoLineLimit, 0); }
// 416 / 415 in f32 (one correctly rounded division of two exact values).
AaBlitWords copy_across_words() { return aa_words(416.0f / 415.0f, 0.5f, 415.0f, 1); }
AaBlitWords copy_down_words() { return aa_words(1.0f, 0.0f, kNoLineLimit, 1); }

void update_aa_blit(platform::World& world) {
    const GraphicsSettings* settings = world.resource<GraphicsSettings>();
    // Missing settings count as off, so the components are then removed as well.
    const bool on = settings != nullptr && settings->aa == AntiAliasing::Original;
    for (platform::Entity e : post_pass_cameras(world)) {
        // Two tests are needed because a camera may hold only some of the four. With two present,
        // turning on still inserts the full set and turning off still clears it; a camera already
        // in the wanted state gets no commands.
        const bool all = world.get<BlitAcross>(e) && world.get<BlitDown>(e) && world.get<CopyAcross>(e) &&
                         world.get<CopyDown>(e);
        const bool any = world.get<BlitAcross>(e) || world.get<BlitDown>(e) || world.get<CopyAcross>(e) ||
                         world.get<CopyDown>(e);
        if (on && !all) {
            world.commands().insert(e, BlitAcross{});
            world.commands().insert(e, BlitDown{});
            world.commands().insert(e, CopyAcross{});
            world.commands().insert(e, CopyDown{});
        } else if (!on && any) {
            world.commands().remove<BlitAcross>(e);
            world.commands().remove<BlitDown>(e);
            world.commands().remove<CopyAcross>(e);
            world.commands().remove<CopyDown>(e);
        }
    }
}

void AaBlitPlugin::build(platform::App& app) {
    app.add_plugin<GsPostPlugin<BlitAcross>>();
    app.add_plugin<GsPostPlugin<CopyAcross>>();
    app.add_plugin<GsPostPlugin<BlitDown>>();
    app.add_plugin<GsPostPlugin<CopyDown>>();
    app.add_system(platform::schedule::Update, platform::make_system("update_aa_blit", update_aa_blit));
}

}  // namespace qz::engine
