/*
 * Turns the settings file and the environment switches into one GraphicsSettings and carries its
 * values to the renderer through world resources. Each plug-in loads the settings itself while
 * building, before the GPU is known, so the requested sample count is only checked by a system at
 * start-up. From then on a change of GraphicsSettings updates the draw distance factor and
 * MsaaSetting, and a PostUpdate system copies MsaaSetting onto the world cameras. MsaaSetting is
 * the shared point between the options, the frame switch and the cameras.
 */
#include "qz-engine/src/settings/graphics_settings.hpp"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>

#include <fmt/format.h>

#include "platform/src/camera.hpp"
#include "platform/src/render_target.hpp"
#include "qz-engine/src/display/determinism.hpp"
#include "qz-engine/src/settings/env.hpp"
#include "qz-engine/src/settings/settings_file.hpp"
#include "core/src/text_format.hpp"

namespace qz::engine {

using namespace qz::platform;

// The preset is derived from the single settings, not stored. Sharp HUD pixels belong to no named
// preset, so they give Custom whatever the rest says; one differing field, such as X8 in place of
// X4, also turns Enhanced into Custom.
GraphicsPreset graphics_preset(const GraphicsSettings& s) {
    if (s.hud == HudStyle::SharpPixels) return GraphicsPreset::Custom;
    if (s.aa == AntiAliasing::Original && s.textures == TextureFilter::Original && s.detail == DetailLevel::Original)
        return GraphicsPreset::Original;
    if (s.textures == TextureFilter::Smooth && s.detail == DetailLevel::Far && s.aa == AntiAliasing::X4)
        return GraphicsPreset::Enhanced;
    return GraphicsPreset::Custom;
}

namespace {
// The name and text tables are indexed by the enumerator's value, and parse_text casts an index
// back to the enumerator. Their order must therefore follow the enums, and a new enumerator needs
// an entry in each of its tables.
constexpr const char* kAaNames[] = {"Original", "Off", "X2", "X4", "X8"};
constexpr const char* kAaTexts[] = {"original", "off", "2x", "4x", "8x"};
constexpr const char* kHudNames[] = {"Original", "SharpPixels"};
constexpr const char* kHudTexts[] = {"original", "sharp"};
constexpr const char* kTexNames[] = {"Original", "Smooth", "Sharp"};
constexpr const char* kTexTexts[] = {"original", "smooth", "sharp"};
constexpr const char* kDetailNames[] = {"Original", "Far", "Farther", "Maximum"};
constexpr const char* kDetailTexts[] = {"original", "far", "farther", "maximum"};
constexpr const char* kPresetNames[] = {"Original", "Enhanced", "Custom"};

// The position of the matching text becomes the enumerator, so "4x" at index 3 of kAaTexts gives
// X4. White space around the text is ignored, but case counts: "4X" matches nothing.
template <class E, size_t N>
std::optional<E> parse_text(std::string_view text, const char* const (&texts)[N]) {
    text = trim_ws(text);
    for (size_t i = 0; i < N; ++i)
        if (text == texts[i]) return static_cast<E>(i);
    return std::nullopt;
}

// Kept outside the world so that code without access to it can read the factor. Relaxed order is
// enough for a single independent value.
std::atomic<float> g_draw_distance_factor{1.0f};
}  // namespace

const char* variant_name(AntiAliasing v) { return kAaNames[size_t(v)]; }
const char* variant_name(HudStyle v) { return kHudNames[size_t(v)]; }
const char* variant_name(TextureFilter v) { return kTexNames[size_t(v)]; }
const char* variant_name(DetailLevel v) { return kDetailNames[size_t(v)]; }
const char* variant_name(GraphicsPreset v) { return kPresetNames[size_t(v)]; }
const char* file_text(AntiAliasing v) { return kAaTexts[size_t(v)]; }
const char* file_text(HudStyle v) { return kHudTexts[size_t(v)]; }
const char* file_text(TextureFilter v) { return kTexTexts[size_t(v)]; }
const char* file_text(DetailLevel v) { return kDetailTexts[size_t(v)]; }

std::string debug_string(const GraphicsSettings& s) {
    return fmt::format("GraphicsSettings {{ aa: {}, hud: {}, textures: {}, detail: {} }}", variant_name(s.aa),
                       variant_name(s.hud), variant_name(s.textures), variant_name(s.detail));
}

std::optional<AntiAliasing> parse_anti_aliasing(std::string_view t) { return parse_text<AntiAliasing>(t, kAaTexts); }
std::optional<TextureFilter> parse_texture_filter(std::string_view t) {
    return parse_text<TextureFilter>(t, kTexTexts);
}
std::optional<DetailLevel> parse_detail_level(std::string_view t) { return parse_text<DetailLevel>(t, kDetailTexts); }

// Original and Off both mean one sample; they stay separate variants because the preset test and
// the settings file tell them apart.
uint32_t sample_count(AntiAliasing aa) {
    switch (aa) {
        case AntiAliasing::X2: return 2;
        case AntiAliasing::X4: return 4;
        case AntiAliasing::X8: return 8;
        default: return 1;
    }
}
float draw_distance_factor(DetailLevel d) {
    // One factor per detail level in enumerator order, so Far doubles the distance and Farther
    // quadruples it.
    constexpr float f[] = {1.0f, 2.0f, 4.0f, 1000.0f};
    return f[size_t(d)];
}
// Passes the enumerator's position as a float: 0 for Original, 1 for Smooth, 2 for Sharp.
// Reordering the enum would change the mode handed on.
float texture_mode(TextureFilter t) { return float(size_t(t)); }

float world_draw_distance_factor() { return g_draw_distance_factor.load(std::memory_order_relaxed); }
void set_world_draw_distance_factor(float f) { g_draw_distance_factor.store(f, std::memory_order_relaxed); }

namespace {

// The anti-aliasing of a sample count: 2, 4, 8 name their variant, `other` the rest.
AntiAliasing aa_of_count(std::optional<uint64_t> n, AntiAliasing other) {
    if (!n) return other;
    switch (*n) {
        case 2: return AntiAliasing::X2;
        case 4: return AntiAliasing::X4;
        case 8: return AntiAliasing::X8;
        default: return other;
    }
}

std::optional<uint64_t> u32_text(std::string_view t) { return parse_unsigned(trim_ws(t), UINT32_MAX); }

}  // namespace

// Later sources overwrite earlier ones field by field: the preset or the file first, then the
// single QZ_ switches. A value that does not parse usually leaves the field as it was; the two
// sample-count sources differ, as noted below.
GraphicsSettings load_graphics_settings() {
    GraphicsSettings s;
    // A readable QZ_GFX_PRESET shuts out the settings file even when its text is not "enhanced";
    // the fields then keep their defaults.
    if (auto preset = env_text("QZ_GFX_PRESET")) {
        if (trim_ws(*preset) == "enhanced")
            s = {AntiAliasing::X4, HudStyle::Original, TextureFilter::Smooth, DetailLevel::Far};
    } else {
        if (auto msaa = settings_read_key("msaa")) {
            const auto n = u32_text(*msaa);
            // Unreadable text, 0 and 1 give Original, 2, 4 and 8 their variant, and another count
            // such as 3 gives Off. The anti_aliasing key is read afterwards and wins when it
            // parses.
            s.aa = (!n || *n <= 1) ? AntiAliasing::Original : aa_of_count(n, AntiAliasing::Off);
        }
        if (auto v = settings_read_key("anti_aliasing"))
            if (auto aa = parse_anti_aliasing(*v)) s.aa = *aa;
        if (auto v = settings_read_key("hud"); v && trim_ws(*v) == "sharp") s.hud = HudStyle::SharpPixels;
        if (auto v = settings_read_key("textures")) s.textures = parse_texture_filter(*v).value_or(s.textures);
        if (auto v = settings_read_key("detail")) s.detail = parse_detail_level(*v).value_or(s.detail);
    }
    if (auto v = env_text("QZ_GFX_ANTI_ALIASING"))
        if (auto aa = parse_anti_aliasing(*v)) s.aa = *aa;
    // Applied after QZ_GFX_ANTI_ALIASING, so it has the last word. Whatever is not 2, 4 or 8,
    // including 1 and unreadable text, gives Off.
    if (auto v = env_text("QZ_MSAA")) s.aa = aa_of_count(u32_text(*v), AntiAliasing::Off);
    if (auto v = env_text("QZ_GFX_HUD")) {
        const std::string_view t = trim_ws(*v);
        if (t == "original") s.hud = HudStyle::Original;
        if (t == "sharp") s.hud = HudStyle::SharpPixels;
    }
    if (auto v = env_text("QZ_GFX_TEXTURES"))
        if (auto t = parse_texture_filter(*v)) s.textures = *t;
    if (auto v = env_text("QZ_GFX_DETAIL"))
        if (auto d = parse_detail_level(*v)) s.detail = *d;
    return s;
}

void settings_write_graphics(const GraphicsSettings& s) {
    settings_write_key("anti_aliasing", file_text(s.aa));
    settings_write_key("hud", file_text(s.hud));
    settings_write_key("textures", file_text(s.textures));
    settings_write_key("detail", file_text(s.detail));
}

namespace {

// The largest listed count not above the request, as 2, 4, 8 or 1.
uint32_t fallback_value(const std::vector<uint32_t>& supported, uint32_t requested) {
    // With 1 and 4 listed, a request for 8 gives 4 and a request for 2 gives 1. The list need not
    // be sorted, and an empty one gives 1.
    uint32_t m = 0;
    bool found = false;
    for (uint32_t c : supported)
        if (c <= requested && (!found || c > m)) {
            m = c;
            found = true;
        }
    return (found && (m == 2 || m == 4 || m == 8)) ? m : 1;
}

}  // namespace

// Reports on stderr only when the count had to change; context tells which request was lowered.
uint32_t msaa_fallback(const std::vector<uint32_t>& supported, uint32_t requested, std::string_view context) {
    const uint32_t result = fallback_value(supported, requested);
    if (result != requested)
        std::fputs(fmt::format("render settings: MSAA {} samples ({}) is not supported by this GPU for "
                               "[Rgba8UnormSrgb, Depth32Float] (supported: {}); using {}\n",
                               requested, context, debug_list(supported), result)
                       .c_str(),
                   stderr);
    return result;
}

// Takes "frame:samples": "120:4" asks for 4 samples at frame 120. A missing colon or an unreadable
// number rejects the whole value, while a readable but unusual count, as in "120:3", becomes 1.
std::optional<MsaaSwitch> parse_msaa_switch(std::string_view value) {
    value = trim_ws(value);
    const size_t colon = value.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto f = parse_unsigned(value.substr(0, colon));
    const auto n = parse_unsigned(value.substr(colon + 1), UINT32_MAX);
    if (!f || !n) return std::nullopt;
    const uint32_t samples = (*n == 2 || *n == 4 || *n == 8) ? uint32_t(*n) : 1;
    return MsaaSwitch{*f, samples};
}

void supported_msaa_system(World& world) {
    std::vector<uint32_t> list;
    const char* source = nullptr;
    if (const GpuLimits* gpu = world.resource<GpuLimits>()) {
        // The driver's own answer for the 8-bit colour and 32-bit float depth formats.
        for (uint32_t n : {1u, 2u, 4u, 8u})
            if (n == 1 || std::count(gpu->msaa_sample_counts.begin(), gpu->msaa_sample_counts.end(), n))
                list.push_back(n);
        source = "adapter format features";
    } else {
        list = {1, 4};
        source = "no renderer: WebGPU guarantee";
    }
    const MsaaSetting* setting = world.resource<MsaaSetting>();
    // One sample needs no check, so the usual start without multisampling prints nothing.
    if (setting && setting->samples != 1) {
        std::printf("render settings: supported MSAA sample counts %s (%s)\n", debug_list(list).c_str(),
                    source);
        const StartSource* start = world.resource<StartSource>();
        const uint32_t r = msaa_fallback(list, setting->samples, start ? start->text : "start");
        if (r != setting->samples) world.res_mut<MsaaSetting>().samples = uint8_t(r);
    }
    // Stored even when no multisampling was asked for, because later changes in the options are
    // checked against this list.
    world.insert_resource(SupportedMsaa{std::move(list)});
}

// Runs over the cameras on each pass, not just after a change, so a camera created later also
// receives the current count.
void msaa_camera_apply_system(World& world) {
    const MsaaSetting* setting = world.resource<MsaaSetting>();
    if (!setting) return;
    if (world.resource_changed<MsaaSetting>()) {
        const SupportedMsaa* supported = world.resource<SupportedMsaa>();
        const std::vector<uint32_t> list = supported ? supported->counts : std::vector<uint32_t>{1, 4};
        // Catches counts written directly into MsaaSetting, such as those of the frame switch. If
        // the start-up list is absent, 1 and 4 are assumed, so 8 would become 4.
        if (std::find(list.begin(), list.end(), uint32_t(setting->samples)) == list.end()) {
            const uint32_t r = msaa_fallback(list, setting->samples, "run-time change");
            world.res_mut<MsaaSetting>().samples = uint8_t(r);
        }
    }
    // Read again here because the check above may have just replaced the count.
    const uint32_t samples = world.res<MsaaSetting>().samples;
    for (Entity e : world.entities_with<WorldCamera>()) {
        if (Msaa* m = world.get_mut<Msaa>(e)) {
            if (m->samples != samples) m->samples = samples;
        } else {
            world.commands().insert(e, Msaa{samples});
        }
    }
}

void RenderSettingsPlugin::build(App& app) {
    const GraphicsSettings settings = load_graphics_settings();
    const char* source = env_text("QZ_MSAA") ? "QZ_MSAA" : "settings";
    const uint32_t count = sample_count(settings.aa);
    if (count > 1) std::printf("render settings: MSAA %u samples requested (%s)\n", count, source);
    // This is still the unchecked request; supported_msaa_system lowers it at start-up if the GPU
    // lacks the count.
    app.insert_resource(MsaaSetting{uint8_t(count)});
    app.insert_resource(StartSource{source});
    app.add_system(schedule::PostUpdate, make_system("msaa_camera_apply_system", msaa_camera_apply_system));
    std::optional<MsaaSwitch> sw;
    if (auto v = env_text("QZ_MSAA_SWITCH")) sw = parse_msaa_switch(*v);
    if (sw) {
        // The lambda copies the switch, since the local optional is gone by the time the system
        // runs.
        app.add_system(schedule::Update, make_system("msaa_switch_system", [sw = *sw](World& w) {
                           const FrameNumber* f = w.resource<FrameNumber>();
                           // Equality makes the switch act on that one frame only; a later change
                           // in the options can override it.
                           if (!f || f->value != sw.frame) return;
                           std::printf("render settings: frame %llu: MSAA %u samples (QZ_MSAA_SWITCH)\n",
                                       static_cast<unsigned long long>(sw.frame), sw.samples);
                           if (auto* m = w.resource_mut<MsaaSetting>()) m->samples = uint8_t(sw.samples);
                       }));
    }
}

void RenderSettingsPlugin::finish(App& app) {
    // The GPU is known only once the window runner has opened it, which is
    // after every plug-in has finished: the check runs first thing at start-up.
    app.add_system(schedule::Startup, make_system("supported_msaa_system", supported_msaa_system));
}

void GraphicsPlugin::build(App& app) {
    const GraphicsSettings settings = load_graphics_settings();
    // Prints only when something differs from the defaults.
    if (!(settings == GraphicsSettings{}))
        std::printf("graphics: %s (%s)\n", debug_string(settings).c_str(),
                    variant_name(graphics_preset(settings)));
    app.insert_resource(settings);
    // Both systems below share this condition and so do their work only when GraphicsSettings has
    // changed.
    const auto changed = resource_changed<GraphicsSettings>();
    app.add_system(schedule::PreUpdate, make_system("draw_distance_system", [](World& w) {
                                            set_world_draw_distance_factor(
                                                draw_distance_factor(w.res<GraphicsSettings>().detail));
                                        }).run_if(changed));
    app.add_system(schedule::PreUpdate, make_system("anti_aliasing_system", [](World& w) {
                                            const uint32_t requested =
                                                sample_count(w.res<GraphicsSettings>().aa);
                                            const SupportedMsaa* s = w.resource<SupportedMsaa>();
                                            // Uses the silent fallback, so picking an unlisted
                                            // count in the options prints no message. Before the
                                            // list exists the request passes through as it is.
                                            const uint32_t value = s ? fallback_value(s->counts, requested)
                                                                     : requested;
                                            const MsaaSetting* m = w.resource<MsaaSetting>();
                                            if (!m)
                                                w.insert_resource(MsaaSetting{uint8_t(value)});
                                            else if (m->samples != value)
                                                w.res_mut<MsaaSetting>().samples = uint8_t(value);
                                        }).run_if(changed));
}

}  // namespace qz::engine
