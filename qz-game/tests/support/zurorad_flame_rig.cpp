#include "qz-game/tests/support/zurorad_flame_rig.hpp"

#include <array>
#include <utility>

#include "qz-formats/tests/support/test_helpers.hpp"

namespace qz::game::test {

namespace {
using formats::test::f;
namespace zfp = zurorad_flame_pvar;
}  // namespace

ZuroradFlameRig::ZuroradFlameRig() {
    level.game.current_level = 8;
    level.rig->routines.creature = &embers;
    level.rig->routines.unit_hooks = &hooks;
    embers.particles_succeed = true;
    level.classes->templates[kZuroradFlameClass] = MobySpawnTemplate{.scale = f(2.0f)};
    level.view_position = {f(10.0f), f(0.0f), f(3.0f), f(0.0f)};
    MobyRecord& m = level.table.records[kZuroradFlameSlot];
    m.class_id = kZuroradFlameClass;
    m.state = 0;
    m.position = {f(10.0f), f(20.0f), f(3.0f), f(0.0f)};
    m.spawn_mark = 40;
    m.always_active = 0;
    m.pvars.assign(zfp::kBlock, 0);
    set_f(zfp::kWidth, 2.0f);
    set_f(zfp::kLift, 3.0f);
    set_u8(zfp::kColumns, 8);
    set_u8(zfp::kRows, 6);
    set_u8(zfp::kFlags, 0x4);
    set_u8(zfp::kTexFirst, 3);
    set_u8(zfp::kTexFrames, 4);
    set_u8(zfp::kTexHold, 1);
    set_u8(zfp::kRed, 200);
    set_u8(zfp::kBlue, 50);
    set_u8(zfp::kGreen, 100);
    set_u8(zfp::kAlphaScale, 100);
    const std::array<std::pair<uint64_t, float>, 27> sheet{{
        {zfp::kTimeTop, 0.05f},      {zfp::kTimeBottom, 0.1f},  {zfp::kSideTop, 0.2f},
        {zfp::kSideBottom, 0.1f},    {zfp::kUpTop, 0.15f},      {zfp::kUpBottom, 0.05f},
        {zfp::kWaveAcross, 3.0f},    {zfp::kWaveDownUp, 2.0f},  {zfp::kWaveDown, 1.5f},
        {zfp::kWaveAcrossUp, 0.5f},  {zfp::kUSpeed, 0.01f},     {zfp::kUWobble, 0.05f},
        {zfp::kURate, 0.3f},         {zfp::kVSpeed, -0.02f},    {zfp::kVWobble, 0.04f},
        {zfp::kVRate, 0.2f},         {zfp::kSwayAmount, 0.1f},  {zfp::kSwayRate, 0.05f},
        {zfp::kPhaseATop, 0.2f},     {zfp::kPhaseABottom, 0.6f}, {zfp::kPhaseBTop, 0.3f},
        {zfp::kPhaseBBottom, 0.1f},  {zfp::kNormalAcross, 0.1f}, {zfp::kNormalDown, 0.05f},
        {zfp::kLeftTop, 2.5f},       {zfp::kRightTop, 2.8f},    {zfp::kFalloffAcross, 0.5f},
    }};
    for (const auto& [at, v] : sheet) set_f(at, v);
    set_f(zfp::kFalloffDown, 0.7f);
    for (uint64_t k = 0; k < 4; ++k) set_u8(zfp::kBlend + k, std::array<uint8_t, 4>{0, 2, 0, 1}[k]);
    set_f(zfp::kFlickerVariance, 0.3f);
    set_f(zfp::kFlickerSpeed, 0.1f);
    set_f(zfp::kColumnWeight, 0.5f);
    set_f(zfp::kRowWeight, 0.4f);
    set_f(zfp::kFirstWeight, 0.3f);
    // Steam.
    set_f(zfp::kSteamSpeed, 0.02f);
    set_f(zfp::kSteamRise, 0.05f);
    set_f(zfp::kSteamSizeLow, 0.3f);
    set_f(zfp::kSteamSizeHigh, 0.6f);
    pvar_write_u16(level.table, kZuroradFlameSlot, zfp::kSteamColour, 0x4080);
    set_u8(zfp::kSteamColourByte, 0xC0);
    set_u8(zfp::kSteamAlpha, 100);
    set_u8(zfp::kSteamLife, 40);
    set_u8(zfp::kSteamCount, 16);
    set_u8(zfp::kSteamInterval, 4);
    set_f(zfp::kSteamSpread, 0.8f);
    set_f(zfp::kSteamBase, 0.5f);
    set_f(zfp::kSteamVariable, 1.0f);
    // Embers.
    set_f(zfp::kEmberSpeed, 0.03f);
    set_f(zfp::kEmberRise, 0.06f);
    set_f(zfp::kEmberSizeLow, 0.1f);
    set_f(zfp::kEmberSizeHigh, 0.2f);
    pvar_write_u32(level.table, kZuroradFlameSlot, zfp::kEmberWordA, 0x3F800000u);
    pvar_write_u32(level.table, kZuroradFlameSlot, zfp::kEmberWordB, 0x11223344u);
    pvar_write_u16(level.table, kZuroradFlameSlot, zfp::kEmberLifeLow, 30);
    pvar_write_u16(level.table, kZuroradFlameSlot, zfp::kEmberLifeHigh, 45);
    set_u8(zfp::kEmberCount, 16);
    set_u8(zfp::kEmberInterval, 6);
    set_f(zfp::kEmberSpread, 0.9f);
    set_f(zfp::kEmberWeight, 0.5f);
    set_f(zfp::kEmberBase, 0.3f);
    set_f(zfp::kEmberVariable, 1.2f);
    // The light.
    set_u8(zfp::kLightRed, 100);
    set_u8(zfp::kLightGreen, 60);
    set_u8(zfp::kLightBlue, 20);
    set_u8(zfp::kLightRadius, 12);
    set_u8(zfp::kLightIntensity, 80);
    set_u8(zfp::kWanderAcross, 1);
    set_u8(zfp::kWanderAlong, 2);
    set_f(zfp::kWanderSpeed, 0.05f);
    set_f(zfp::kFadeWidth, 10.0f);
}
void ZuroradFlameRig::update() {
    ServicesContext c = ctx();
    zurorad_flame_update(c, kZuroradFlameSlot);
}

void ZuroradFlameRig::hook(bool with_particles) {
    ServicesContext c = ctx();
    if (!with_particles) c.particles = nullptr;
    zurorad_flame_frame_hook(c, kZuroradFlameSlot);
}

void ZuroradFlameRig::calm_flicker() {
    for (uint64_t k = 0; k < 8; ++k) {
        set_f(zfp::kFlicker + 4 * k, 0.5f);
        set_f(zfp::kFlickerTarget + 4 * k, 0.9f);
    }
}

}  // namespace qz::game::test
