// The wave-mesh units' parameter table: eight entries, each a list of strip
// parts (n points of three floats at console address `points`, n pairs of
// floats at `pairs`), the level whose overlay holds them, the console
// addresses of the pool's update and draw routines, the strips' scale, the
// wave's period in seconds, the texture's scroll rate and the pool's class.
// The wave-mesh units step these strips; the level FX mesh reader reads them
// at load.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qz::game {

struct WaveMeshPart {
    uint32_t count = 0;
    uint32_t points = 0;  // console address of `count` x (x, y, z)
    uint32_t pairs = 0;   // console address of `count` x (u, v)
};

struct WaveMeshParams {
    std::span<const WaveMeshPart> parts;
    uint32_t level = 0;
    uint32_t update_address = 0;
    uint32_t draw_address = 0;
    float scale = 0;
    float period = 0;  // seconds a wave takes to come round
    float scroll_rate = 0;
    uint16_t class_id = 0;
};

inline constexpr size_t kWaveMeshEntries = 8;

namespace wave_mesh_detail {
inline constexpr std::array<WaveMeshPart, 3> kEntry0 = {{{148, 0x1D9E40, 0x1DAD98},
                                                         {148, 0x1DA530, 0x1DB238},
                                                         {31, 0x1DAC20, 0x1DB6D8}}};
inline constexpr std::array<WaveMeshPart, 1> kEntry1 = {{{68, 0x1DDBA0, 0x1DDED0}}};
inline constexpr std::array<WaveMeshPart, 1> kEntry2 = {{{46, 0x1DE860, 0x1DEA88}}};
inline constexpr std::array<WaveMeshPart, 1> kEntry3 = {{{88, 0x1DF100, 0x1DF520}}};
inline constexpr std::array<WaveMeshPart, 2> kEntry4 = {{{148, 0x1DA040, 0x1DA7B8}, {11, 0x1DA730, 0x1DAC58}}};
inline constexpr std::array<WaveMeshPart, 1> kEntry5 = {{{89, 0x1DBE20, 0x1DC250}}};
inline constexpr std::array<WaveMeshPart, 1> kEntry6 = {{{45, 0x1DCEE0, 0x1DD100}}};
inline constexpr std::array<WaveMeshPart, 1> kEntry7 = {{{45, 0x1DD760, 0x1DD980}}};
}  // namespace wave_mesh_detail

inline constexpr std::array<WaveMeshParams, kWaveMeshEntries> wave_mesh_params = {{
    {wave_mesh_detail::kEntry0, 15, 0x2EB0A0, 0x2EAC90, 1.0f, 1.14f, 0.1f, 1408},
    {wave_mesh_detail::kEntry1, 15, 0x2EB458, 0x2EB108, 1.0f, 1.14f, 0.025f, 1409},
    {wave_mesh_detail::kEntry2, 15, 0x2EDF58, 0x2EDBE0, 0.5f, 2.0f, 0.1f, 1565},
    {wave_mesh_detail::kEntry3, 15, 0x2EE338, 0x2EDFC0, 1.1f, 2.0f, 0.1f, 1567},
    {wave_mesh_detail::kEntry4, 17, 0x2F08E0, 0x2F04D0, 1.0f, 1.14f, 0.1f, 1405},
    {wave_mesh_detail::kEntry5, 17, 0x2F0CA0, 0x2F0948, 1.0f, 1.14f, 0.025f, 1406},
    {wave_mesh_detail::kEntry6, 17, 0x2F1060, 0x2F0D08, 1.0f, 1.14f, 0.025f, 1407},
    {wave_mesh_detail::kEntry7, 17, 0x2F1418, 0x2F10C8, 1.0f, 1.14f, 0.025f, 1426},
}};

}  // namespace qz::game
