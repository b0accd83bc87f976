// The small menu graph of the formats' test writer as a level overlay image:
// at the reference addresses, or moved with the maps a translation of the
// moved overlay gives (the graph's pairs and routine words from walking both
// graphs, the style and check words moved by the same shift).
#pragma once

#include <cstdint>

#include "qz-formats/src/containers/overlay_image.hpp"
#include "qz-formats/tests/support/menu_graph_writer.hpp"

namespace qz::game::testing {

using PauseGraph = formats::testing::MenuGraphFixture;

formats::OverlayImage pause_fixture_image(const formats::testing::MenuGraphOptions& options = {});
// The moved image with its maps.
formats::OverlayImage pause_fixture_moved_image(uint32_t shift, uint32_t routine_shift);

}  // namespace qz::game::testing
