/*
 * Sets up a level holding one flame moby whose block is filled with fixed settings, and runs the
 * flame unit's two entry points, the update and the frame hook, on it. Both take a context made
 * anew from the rig's level for each call, so what one writes into the flame's block or the
 * deferred queue is there for the next. The frame number is not advanced here: a test that wants a
 * later frame has to change it between calls.
 */
#include "qz-game/tests/support/zurorad_flame_rig.hpp"

#include <array>
#include <utility>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game::test {

namespace {
using formats::test::f;
namespace zflame_pv = zurorad_flame_pvar;
}  // namespace

ZuroradFlameRig::ZuroradFlameRig() {
    level.game.current_level = 8;
    // The routines keep the addresses of this rig's own members, so a copied or moved rig would
    // still point at the old one's.
    level.rig->routines.creature = &embers;
    level.rig->routines.unit_hooks = &hooks;
    embers.particles_succeed = true;
    level.classes->templates[kZuroradFlameClass] = MobySpawnTemplate{.scale = f(2.0f)};
    // The view shares the flame's x and z, so the distance of 20 between them lies wholly along y.
    level.view_position = {f(10.0f), f(0.0f), f(3.0f), f(0.0f)};
    MobyRecord& m = level.table.records[kZuroradFlameSlot];
    m.class_id = kZuroradFlameClass;
    m.state = 0;
    m.position = {f(10.0f), f(20.0f), f(3.0f), f(0.0f)};
    m.spawn_mark = 40;
    m.always_active = 0;
    // The block must have its full size before the setters below write into it. Fields they leave
    // out stay zero, among them the flicker values and their targets.
    m.pvars.assign(zflame_pv::kBlock, 0);
    set_f(zflame_pv::kWidth, 2.0f);
    set_f(zflame_pv::kLift, 3.0f);
    set_u8(zflame_pv::kColumns, 8);
    set_u8(zflame_pv::kRows, 6);
    set_u8(zflame_pv::kFlags, 0x4);
    set_u8(zflame_pv::kTexFirst, 3);
    set_u8(zflame_pv::kTexFrames, 4);
    set_u8(zflame_pv::kTexHold, 1);
    // The three channels differ, so two swapped ones would show in a result.
    set_u8(zflame_pv::kRed, 200);
    set_u8(zflame_pv::kBlue, 50);
    set_u8(zflame_pv::kGreen, 100);
    set_u8(zflame_pv::kAlphaScale, 100);
    // The array size has to match the entries. A larger one would fill up with pairs of offset 0
    // and value 0, and the loop would then write zero at the start of the block.
    const std::array<std::pair<uint64_t, float>, 27> sheet{{
        {zflame_pv::kTimeTop, 0.05f},     {zflame_pv::kTimeBottom, 0.1f},   {zflame_pv::kSideTop, 0.2f},
        {zflame_pv::kSideBottom, 0.1f},   {zflame_pv::kUpTop, 0.15f},       {zflame_pv::kUpBottom, 0.05f},
        {zflame_pv::kWaveAcross, 3.0f},   {zflame_pv::kWaveDownUp, 2.0f},   {zflame_pv::kWaveDown, 1.5f},
        {zflame_pv::kWaveAcrossUp, 0.5f}, {zflame_pv::kUSpeed, 0.01f},      {zflame_pv::kUWobble, 0.05f},
        {zflame_pv::kURate, 0.3f},        {zflame_pv::kVSpeed, -0.02f},     {zflame_pv::kVWobble, 0.04f},
        {zflame_pv::kVRate, 0.2f},        {zflame_pv::kSwayAmount, 0.1f},   {zflame_pv::kSwayRate, 0.05f},
        {zflame_pv::kPhaseATop, 0.2f},    {zflame_pv::kPhaseABottom, 0.6f}, {zflame_pv::kPhaseBTop, 0.3f},
        {zflame_pv::kPhaseBBottom, 0.1f}, {zflame_pv::kNormalAcross, 0.1f}, {zflame_pv::kNormalDown, 0.05f},
        {zflame_pv::kLeftTop, 2.5f},      {zflame_pv::kRightTop, 2.8f},     {zflame_pv::kFalloffAcross, 0.5f},
    }};
    for (const auto& [at, v] : sheet) set_f(at, v);
    set_f(zflame_pv::kFalloffDown, 0.7f);
    // Four separate bytes rather than one word: kBlend + 1 gets 2 and kBlend + 3 gets 1.
    for (uint64_t k = 0; k < 4; ++k) set_u8(zflame_pv::kBlend + k, std::array<uint8_t, 4>{0, 2, 0, 1}[k]);
    set_f(zflame_pv::kFlickerVariance, 0.3f);
    set_f(zflame_pv::kFlickerSpeed, 0.1f);
    set_f(zflame_pv::kColumnWeight, 0.5f);
    set_f(zflame_pv::kRowWeight, 0.4f);
    set_f(zflame_pv::kFirstWeight, 0.3f);
    // Steam.
    set_f(zflame_pv::kSteamSpeed, 0.02f);
    set_f(zflame_pv::kSteamRise, 0.05f);
    set_f(zflame_pv::kSteamSizeLow, 0.3f);
    set_f(zflame_pv::kSteamSizeHigh, 0.6f);
    pvar_write_u16(level.table, kZuroradFlameSlot, zflame_pv::kSteamColour, 0x4080);
    set_u8(zflame_pv::kSteamColourByte, 0xC0);
    set_u8(zflame_pv::kSteamAlpha, 100);
    set_u8(zflame_pv::kSteamLife, 40);
    set_u8(zflame_pv::kSteamCount, 16);
    set_u8(zflame_pv::kSteamInterval, 4);
    set_f(zflame_pv::kSteamSpread, 0.8f);
    set_f(zflame_pv::kSteamBase, 0.5f);
    set_f(zflame_pv::kSteamVariable, 1.0f);
    // Embers.
    set_f(zflame_pv::kEmberSpeed, 0.03f);
    set_f(zflame_pv::kEmberRise, 0.06f);
    set_f(zflame_pv::kEmberSizeLow, 0.1f);
    set_f(zflame_pv::kEmberSizeHigh, 0.2f);
    // These two go in as raw words, not through the float setter, so the bits arrive unchanged.
    // The four bytes of the second all differ, so a reordered one would show.
    pvar_write_u32(level.table, kZuroradFlameSlot, zflame_pv::kEmberWordA, 0x3F800000u);
    pvar_write_u32(level.table, kZuroradFlameSlot, zflame_pv::kEmberWordB, 0x11223344u);
    // The ember life bounds are 16-bit fields, unlike the steam life byte, so set_u8 would write
    // only half of each.
    pvar_write_u16(level.table, kZuroradFlameSlot, zflame_pv::kEmberLifeLow, 30);
    pvar_write_u16(level.table, kZuroradFlameSlot, zflame_pv::kEmberLifeHigh, 45);
    set_u8(zflame_pv::kEmberCount, 16);
    set_u8(zflame_pv::kEmberInterval, 6);
    set_f(zflame_pv::kEmberSpread, 0.9f);
    set_f(zflame_pv::kEmberWeight, 0.5f);
    set_f(zflame_pv::kEmberBase, 0.3f);
    set_f(zflame_pv::kEmberVariable, 1.2f);
    // The light.
    set_u8(zflame_pv::kLightRed, 100);
    set_u8(zflame_pv::kLightGreen, 60);
    set_u8(zflame_pv::kLightBlue, 20);
    set_u8(zflame_pv::kLightRadius, 12);
    set_u8(zflame_pv::kLightIntensity, 80);
    set_u8(zflame_pv::kWanderAcross, 1);
    set_u8(zflame_pv::kWanderAlong, 2);
    set_f(zflame_pv::kWanderSpeed, 0.05f);
    set_f(zflame_pv::kFadeWidth, 10.0f);
}
void ZuroradFlameRig::update() {
    ServicesContext c = ctx();
    zurorad_flame_update(c, kZuroradFlameSlot);
}

void ZuroradFlameRig::hook(bool with_particles) {
    ServicesContext c = ctx();
    // Only this call's context loses its particles; the level is left as it was.
    if (!with_particles) c.particles = nullptr;
    zurorad_flame_frame_hook(c, kZuroradFlameSlot);
}

void ZuroradFlameRig::calm_flicker() {
    for (uint64_t k = 0; k < 8; ++k) {
        set_f(zflame_pv::kFlicker + 4 * k, 0.5f);
        set_f(zflame_pv::kFlickerTarget + 4 * k, 0.9f);
    }
}

}  // namespace qz::game::test
