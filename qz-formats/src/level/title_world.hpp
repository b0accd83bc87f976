// The world behind the first game's title screen: one global lump holding a
// small level of its own (a header standing in for the core header, a GS
// memory image, core data, a gameplay block and the title scene's chunks),
// plus the title logo and effect textures. And the second game's hero
// armour: a mesh blob and its textures from the armour archive.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qz-formats/src/containers/bytes.hpp"
#include "qz-formats/src/level/level_core.hpp"
#include "qz-formats/src/world/texture.hpp"

namespace qz::formats {

struct TitleWorldLump {
    std::vector<uint8_t> core_index;  // synthesized: a core header, then the lump's first B bytes
    CoreHeader header;
    std::vector<uint8_t> core_data;     // the lump from the data base B to its end
    std::vector<uint8_t> gs_image;      // from the GS image start up to B
    std::vector<uint8_t> gameplay;      // the core data from the gameplay offset on
    std::vector<uint8_t> scene_chunks;  // the core data of the scene chunk table
};

inline constexpr uint32_t kTitleLogoWidth = 256, kTitleLogoHeight = 128;
inline constexpr uint64_t kTitleLogoSize = uint64_t{kTitleLogoWidth} * kTitleLogoHeight * 4;
inline constexpr uint32_t kMaxTitleFxTextures = 256;

struct TitleLogo {
    RgbaPicture logo;  // 256 x 128, four bytes a pixel as stored
    std::vector<std::optional<RgbaPicture>> effects;  // one per table entry; none where unreadable
};

// The lump as stored: WAD-packed or plain.
FResult<TitleWorldLump> read_title_world(Bytes lump);
FResult<TitleLogo> read_title_logo(Bytes lump);

struct ArchiveSpan {
    uint64_t offset = 0;
    uint64_t size = 0;
};
struct ArmourMesh {
    std::vector<uint8_t> mesh;
    std::vector<RgbaPicture> textures;
};
inline constexpr uint32_t kMaxArmourTextures = 16;
// The spans come from the second game's header; a size past the archive's
// end is cut there.
FResult<ArmourMesh> read_armour(Bytes archive, ArchiveSpan mesh, ArchiveSpan textures);

// A file name read from the second game's header, made safe to join to the
// data folder: back slashes become slashes, and a name that is empty,
// absolute, carries a drive, a "." or ".." part or a control character is
// refused, so that no read leaves the data folder.
FResult<std::string> checked_data_file_name(std::string_view name);

}  // namespace qz::formats
