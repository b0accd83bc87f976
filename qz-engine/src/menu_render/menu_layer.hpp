// The menu layer: a window-sized image that a 2D camera clears to
// translucent black and into which it draws the snapshot of the game frame,
// shown over the game by a full-screen node just under the HUD composite
// while a menu is open. The set-up makes the two images (the layer and the
// snapshot), the camera and both nodes; the layer system keeps the images
// at the window's size and switches the camera and the node with the menu.
#pragma once

#include <cstdint>

#include "platform/src/app.hpp"
#include "platform/src/window.hpp"
#include "qz-engine/src/menu_render/menu_rt.hpp"
#include "qz-engine/src/schedule/system_labels.hpp"

namespace qz::engine::menu_render {

inline constexpr int32_t kMenuLayerCameraOrder = -3;
inline constexpr unsigned kMenuLayerRenderLayer = 28;
inline constexpr int32_t kMenuLayerZ = 2147483646;  // just under the HUD composite
inline constexpr const char* kMenuLayerCameraName = "menu layer 2D camera (snapshot + black)";
inline constexpr const char* kMenuLayerNodeName = "menu layer (snapshot, black, frame mobys)";
inline constexpr const char* kMenuSnapshotNodeName = "menu snapshot (frame buffer copy)";

// Markers of the layer's camera and nodes.
struct MenuLayerCamera {};
struct MenuLayerNode {};
struct SnapshotNode {};
struct MenuLayerCam {};  // the frame mobys' 3D camera

inline constexpr int32_t kMenuFrameCameraOrder = -2;
inline constexpr unsigned kMenuFrameRenderLayer = 27;
inline constexpr const char* kMenuFrameCameraName = "menu layer 3D camera (frame mobys)";

// The images' size: the primary window's, a side of 0 counting as 1.
std::array<uint32_t, 2> menu_layer_size(const platform::PrimaryWindow* window);

// The layer image and the snapshot image, the camera (inactive) and the
// layer node (hidden), kept in `rt`.
void spawn_menu_layer(platform::World& world, MenuRt& rt);
// The node that shows the snapshot image in the layer camera's view (hidden).
void spawn_menu_snapshot_node(platform::World& world, MenuRt& rt);

// The layer's entities despawned and its images let go (the level is left).
void menu_layer_release(platform::World& world, const MenuRt& rt);

// Whether a menu shows the layer: mode 3, or mode 4 while its state byte is
// not 2 and its page word is 3.
bool menu_layer_active(uint8_t mode, uint8_t mode4_state, uint32_t mode4_page);
// The camera's clear colour: in the front end transparent over the title
// world, else opaque black; over the game black at 0.375.
platform::ClearColor menu_layer_clear(bool front_end, bool title_world_shown);

// PostUpdate, before the visibility is worked out (nothing without the
// world camera): the images follow the window (a resize while the layer is
// active asks for a new capture and hides the layer and the HUD composites
// for two frames), the camera is switched and cleared, the layer node shown
// while the layer is active; with the frame mobys, their 3D camera lives
// while the layer is active, and each slot shown (the pause menu's panel
// frames open, slot 6 only when shown) is posed from its frame's animation
// state and placed by the base matrix, the buffers written only when their
// bytes change.
void menu_layer_system(platform::World& world);
// Its label: the hero items' guard, which keeps unshown items hidden, runs
// after it.
using system_labels::kMenuLayerSystem;

}  // namespace qz::engine::menu_render
