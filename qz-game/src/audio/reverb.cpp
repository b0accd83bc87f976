/*
 * Turns the summed reverb sends into a wet stereo pair. reverb_configure picks the type and, when
 * the structure has to change, has reverb_rebuild put a fresh comb network, echo or nothing into
 * unit.form. reverb_process then advances that form by one sample per call, so the delay buffers,
 * filter stores and depth fade in ReverbUnit carry over from frame to frame. The unit produces
 * silence until a type with a form has been configured.
 */
#include "qz-game/src/audio/reverb.hpp"

#include <algorithm>

#include "core/src/checked.hpp"
#include "qz-game/src/core/convert.hpp"
#include "qz-game/src/core/host_math.hpp"

namespace qz::game {

namespace {

// Rows 0 to 5 belong to types 1 to 6 and row 6 to type 9; reverb_preset does this mapping, so the
// order matters.
constexpr std::array<ReverbPreset, 7> kReverbPresets = {{
    {69.3f, 64.0f, 0.3807886f, {998, 730}, {0.69f, 0.65f}, 37440.0f},
    {33.3f, 70.5f, 0.3435112f, {408, 298}, {0.64f, 0.62f}, 44640.0f},
    {68.0f, 150.5f, 0.3435112f, {1416, 1018}, {0.64f, 0.62f}, 42240.0f},
    {112.3f, 244.7f, 0.3605551f, {1814, 1354}, {0.68f, 0.65f}, 104160.0f},
    {169.7f, 341.2f, 0.5f, {3370, 2506}, {0.75f, 0.72f}, 81120.0f},
    {198.0f, 471.5f, 0.1264910f, {6634, 4488}, {0.75f, 0.66f}, 139680.0f},
    {4.2f, 40.5f, 0.3435112f, {182, 154}, {0.75f, 0.66f}, 34560.0f},
}};

constexpr std::array<std::string_view, 10> kReverbTypeNames = {
    "off", "room", "studio A", "studio B", "studio C", "hall", "space", "echo", "delay", "pipe"};

// Half away from zero, then into 32 bits with saturation (NaN gives 0).
int32_t reverb_round(float x) {
    // Truncates, then moves one away from zero for a fraction of at least a half: 2.5 gives 3 and
    // -2.5 gives -3.
    float t = host::trunc_f32(x);
    const float f = x - t;
    if (f >= 0.5f) t += 1.0f;
    if (f <= -0.5f) t -= 1.0f;
    return saturating_cast<int32_t>(t);
}

// Byte 127 gives 127/128, below 1, so repeats die away. Type 8 gets 0 and so repeats once.
float echo_feedback(uint8_t type, uint8_t feedback) {
    return type == 7 ? static_cast<float>(std::min<uint8_t>(feedback, 127)) / 128.0f : 0.0f;
}

CombFilter reverb_comb(uint64_t length, const ReverbPreset& p) {
    CombFilter c;
    c.buffer.assign(length, 0.0f);
    // Chosen so that the loop gain falls to 10^-3 (-60 dB) over decay_samples, whatever the comb's
    // length. Type 1's first comb has 3326 samples against 37440, which gives about 0.54.
    c.feedback = host::pow_f32(10.0f, -3.0f * static_cast<float>(length) / p.decay_samples);
    c.damping = p.damping;
    return c;
}

AllpassFilter reverb_allpass(uint64_t length, float gain) {
    AllpassFilter a;
    a.buffer.assign(length, 0.0f);
    a.gain = gain;
    return a;
}

// Clears the input filter and replaces the whole form, so the tail of the earlier setting is cut
// off.
void reverb_rebuild(ReverbUnit& unit) {
    unit.input_state = {0.0f, 0.0f};
    if (const ReverbPreset* p = reverb_preset(unit.type)) {
        ReverbCombNetwork n;
        const std::array<uint64_t, 4> lengths = {reverb_comb_length(p->a_ms), reverb_comb_length(p->b_ms),
                                                 reverb_comb_length(p->a_ms * 0.781f),
                                                 reverb_comb_length(p->b_ms * 0.853f)};
        for (size_t k = 0; k < 4; ++k) {
            at(n.combs, k) = reverb_comb(lengths[k], *p);
            // The second bank is 23 samples longer comb by comb, so the two output sides differ.
            at(n.combs, k + 4) = reverb_comb(lengths[k] + 23, *p);
        }
        for (size_t k = 0; k < 2; ++k) {
            at(n.allpasses, k) = reverb_allpass(p->allpass_lengths[k], p->allpass_gains[k]);
            at(n.allpasses, k + 2) = reverb_allpass(p->allpass_lengths[k] + 11, p->allpass_gains[k]);
        }
        unit.form = std::move(n);
    } else if (unit.type == 7 || unit.type == 8) {
        const uint64_t d = std::min<uint8_t>(unit.delay, 127);
        ReverbEcho e;
        // Even at delay 0 the lines hold 256 and 279 samples, so echo_step has a cell to read.
        // Delay 10 gives 2816 and 2839.
        e.left_line.assign((d + 1) * 256, 0.0f);
        e.right_line.assign(d * 256 + 279, 0.0f);
        e.feedback = echo_feedback(unit.type, unit.feedback_byte);
        unit.form = std::move(e);
    } else {
        unit.form = std::monostate{};
    }
}

float comb_step(CombFilter& c, float input) {
    float& cell = at(c.buffer, c.pos);
    const float out = cell;
    // A one-pole low-pass on the recirculated signal: higher damping keeps more of the old store,
    // so high frequencies fade sooner. The returned sample itself is undamped.
    c.store = (c.store - out) * c.damping + out;
    cell = c.store * c.feedback + input;
    if (++c.pos == c.buffer.size()) c.pos = 0;
    return out;
}

// Passes all frequencies at equal gain but smears them in time. With gain 0.5 and an empty buffer,
// an input of 1 returns -0.5 and stores 1.
float allpass_step(AllpassFilter& a, float input) {
    float& cell = at(a.buffer, a.pos);
    const float old = cell;
    const float v = old * a.gain + input;
    cell = v;
    if (++a.pos == a.buffer.size()) a.pos = 0;
    return old - a.gain * v;
}

float echo_step(std::vector<float>& line, uint64_t& pos, float feedback, float input) {
    float& cell = at(line, pos);
    const float wet = cell;
    cell = wet * feedback + input;
    if (++pos == line.size()) pos = 0;
    return wet;
}

}  // namespace

const ReverbPreset* reverb_preset(uint8_t type) {
    if (type >= 1 && type <= 6) return &kReverbPresets[type - 1];
    if (type == 9) return &kReverbPresets[6];
    return nullptr;
}

uint64_t reverb_comb_length(float ms) {
    const int32_t n = reverb_round(48000.0f * ms / 1000.0f);
    // A zero length would leave comb_step without a cell to read.
    return n < 1 ? 1 : static_cast<uint64_t>(n);
}

std::string_view reverb_type_name(uint8_t type) { return type < kReverbTypeNames.size() ? kReverbTypeNames[type] : "off"; }

void reverb_configure(ReverbUnit& unit, uint8_t type, int32_t depth, uint8_t delay, uint8_t feedback) {
    const bool echo = type == 7 || type == 8;
    // Compared before the fields are overwritten. A change of feedback or depth alone keeps the
    // buffers, so the tail rings on.
    const bool rebuild = unit.off() || type != unit.type || (echo && delay != unit.delay);
    unit.type = type;
    unit.delay = delay;
    unit.feedback_byte = feedback;
    if (rebuild) {
        reverb_rebuild(unit);
    } else if (auto* e = std::get_if<ReverbEcho>(&unit.form)) {
        e->feedback = echo_feedback(type, feedback);
    }
    unit.depth = static_cast<float>(std::clamp(depth, 0, 0x7fff));
    unit.depth_target = unit.depth;
    // Cancels a running fade, which would otherwise move the depth away from the value just set.
    unit.depth_frames = 0;
}

std::pair<int32_t, int32_t> reverb_process(ReverbUnit& unit, int32_t send_left, int32_t send_right) {
    if (unit.enabled == 0 || unit.off()) return {0, 0};
    if (unit.depth_frames > 0) {
        unit.depth_frames -= 1;
        // The last frame takes the target itself, so rounding errors from the added steps don't
        // remain.
        if (unit.depth_frames == 0)
            unit.depth = unit.depth_target;
        else
            unit.depth += unit.depth_step;
    }
    const std::array<float, 2> x = {static_cast<float>(send_left), static_cast<float>(send_right)};
    // Low-pass on the input: from a state of 0, a send of 1000 gives 763, then about 944.
    for (size_t ch = 0; ch < 2; ++ch) unit.input_state[ch] = (unit.input_state[ch] - x[ch]) * 0.237f + x[ch];
    const float in_l = unit.input_state[0];
    const float in_r = unit.input_state[1];
    float wet_l = 0.0f, wet_r = 0.0f;
    if (auto* n = std::get_if<ReverbCombNetwork>(&unit.form)) {
        std::array<float, 8> out{};
        for (size_t k = 0; k < 8; ++k) {
            // Each bank gets two combs fed from the left and two from the right, so both outputs
            // carry both inputs.
            const bool left = k == 0 || k == 2 || k == 5 || k == 7;
            out[k] = comb_step(n->combs[k], left ? in_l : in_r);
        }
        const float a = (((out[0] + out[1]) + out[2]) + out[3]) * 0.5f;
        const float b = (((out[4] + out[5]) + out[6]) + out[7]) * 0.5f;
        wet_l = allpass_step(n->allpasses[1], allpass_step(n->allpasses[0], a));
        wet_r = allpass_step(n->allpasses[3], allpass_step(n->allpasses[2], b));
    } else if (auto* e = std::get_if<ReverbEcho>(&unit.form)) {
        wet_l = echo_step(e->left_line, e->left_pos, e->feedback, in_l);
        wet_r = echo_step(e->right_line, e->right_pos, e->feedback, in_r);
    }
    // A depth of 16384 halves the wet signal; reverb_configure's limit of 32767 stays just under
    // unity.
    const float s = unit.depth * (1.0f / 32768.0f);
    return {reverb_round(wet_l * s), reverb_round(wet_r * s)};
}

}  // namespace qz::game
