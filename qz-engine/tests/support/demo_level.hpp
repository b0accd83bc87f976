// The demo level: a complete first-game data folder whose level 1 is a small
// playable place, made only of records the program's readers take, each laid
// out as the disc lays it out. It is the one place where every built system
// meets the others in the running program; the program tests play it with
// scripted pads and capture it from fixed cameras.
//
// What level 1 holds (world units, z up):
// - terrain: tfrags over a floor of 64 x 64 units (x and y 32 .. 96) at
//   z 20, textured, with a raised ledge (top 22) and in front of it a step
//   (top 21), a wall block (top 26), a pit whose floor (z 2) lies below the
//   death height (10) and a water pool (floor 16, water surface 19.5) that
//   meets the ledge's east side; outside the floor there is nothing;
// - the collision: the level section holds exactly those surfaces, each cut
//   to the 4-unit cells it crosses, with the floor, wall and water surface
//   bytes; the hero section holds every side of them (those of the wall
//   block, the ledge, the step, the pit, the pool and the floor's four outer
//   edges, a triangle group each) with the same surface bytes, in the
//   section's 1/64 units, each group's limit byte taking all its triangles;
// - ties (three upright panels along the north edge) and shrubs (a row along
//   the west edge), both with meshes and textures; the sky with its two
//   shells and star records; fog and fog zones; one point light and four
//   directional light records;
// - the hero's class (class 0): a figure of boxes on five joints, with 128
//   animation sequences of 16 frames (every sequence a built state asks
//   for; the wrench swings' of 34), the joint lists the hand items need,
//   and the placed hero at DemoLevel::kHeroStart at the class's scale;
// - the items he wears on his joints: the wrench, the vure redar, the back
//   pack and Zinko (DemoLevel::kWornItemJoints);
// - the wrench in the hero's hand: its gadget class (71) with a grip and a
//   head joint and its attach points, and its item definition on the hand's
//   slot;
// - ten placed mobys south of the start, of classes whose update codes the
//   class search finds, each its own textured box mesh with an animated
//   joint, at its own place, scale and yaw, three with private variables
//   (the path platform's first word names path 0); two paths (path 0 a ring
//   round the path platform); four camera records, among them the main
//   camera's and a fixed camera (DemoLevel::kFixedCameraSpot) that takes the
//   view while the hero stands in its cuboid south of his way east;
// - four bolts (classes 13 to 16) east of the start on the hero's way;
// - a crate of ten bolts north-east of the start, solid to the moby
//   collision (its class carries a collision mesh), that the wrench breaks;
//   the core's particle definitions give its embers a texture slot of
//   their own;
// - a gold bolt north-west of the start, collected once, that sparkles
//   (four fading glows now and then) while it waits;
// - the core's particle bank: ten round glow textures of 16 x 16 texels
//   (texture 0 deep blue, DemoLevel::kParticleGlowColour), so the level's
//   particles (the orb, the sparkle, the crate's smoke and embers) are drawn;
// - a lift east of the mobys that rests and travels up and down by itself,
//   and a sliding door leaf north-west of the start that slides open while
//   the hero is near;
// - a breakable (class 754, entry 0 of the breakables table) north of the
//   crate, solid to the moby collision, that the wrench breaks;
// - a checkpoint volume east of the lift that records the restart point
//   when the hero steps into its cuboid, and a spinner that keeps turning;
// - a shootable north of the breakable that a strike of the wrench removes;
// - an explosive crate north of the shootable that a strike of the wrench
//   sets off: it bursts after its short fuse and throws fire and flashes;
// - an ammo pickup beside the hero's way east that he collects as he
//   passes;
// - the Roridev's model among the gadget classes, named by its item
//   definition, so the hero given the Roridev draws it into his hand and
//   fires it;
// - the hero's ship parked south of the mobys at the level settings' ship
//   spot, its class and texture from "global/spaceships/001.bin";
// - the boot executable, the save template and the level overlays the start
//   state and the hand items are read from;
// - the HUD: a HUD header with the sequences the meters ask for, a bank
//   with its frames' pictures (outlined squares), and the three fonts'
//   glyph tables in the overlay (hud_level_files.hpp), so the health and
//   bolt meters open and show as the game's values change; the HUD's demo
//   values and the debug overlay are drawn over it on demand.
//
// - the pool's water: the overlay's code registers a strip group over the
//   pool (DemoLevel::kWaterStripClass) and holds the ripple-zone tables
//   whose manager (DemoLevel::kRippleZonesClass, under the pool) shows two
//   ripple patches there once the view comes near; the core carries the
//   FX textures they are drawn with.
// - a level particle emitter east of the pit (DemoLevel::kEmitterClass,
//   whose routine in the overlay's class table is the emitter routine): its
//   private block holds the emitter's definition, and while the view takes
//   it in it throws a spark now and then that rises, slows and fades.
// - a pulsing point light east of the explosive crate
//   (DemoLevel::kPointLightClass) that takes a light slot, so the floor
//   round it brightens and dims.
//
// - the sea high over the level (DemoLevel::kSeaClass): a liquid grid
//   drawn with its animated FX texture; the level-5 program beside it is
//   the reference by which the level start finds the sea's routine and
//   its grid in the level's own program.
// - the ring lock north-east of the pool (DemoLevel::kLockClass): a flat
//   pad whose routine the level-2 program beside it holds too, so the
//   level start finds it and the lock waits on its pad for the hero.
// - a burning wreck (DemoLevel::kWreckClass) that flies in from the east,
//   straight into the wall block, and blows up there; its blast's glow
//   takes a light slot for a second, so the floor and the wall round the
//   blast light up and go dark again.
// - only in the folder written with the level-2 lift: the lift
//   (DemoLevel::kVazeraLiftClass) north-east of the pool, a plate that waits
//   on the floor until the hero stands on it and then carries him up to the
//   top of its cylinder; its routine is in the level's program and in the
//   level-2 program beside it.
// - only in the folder written with the toad: a toad (DemoLevel::kToadClass)
//   south of the step that wanders its territory, hops after the hero there
//   and bites him, and dies in one wrench strike.
// - only in the folder written with the flame guard: a guard
//   (DemoLevel::kFireGuardClass) at its post west of the start that
//   breathes fire at the hero when he comes within its reach.
// - only in the folder written with the fire field: a fire field
//   (DemoLevel::kFireFieldClass) south of the crate and the fire manager.
// - only in the folder written with the sand shark: a shark
//   (DemoLevel::kSandSharkClass) west of the wall block that hunts the hero.
// - only in the folder written with the Reruzurave's model: given it, the
//   hero holds it and works the ring lock with it.
// - only in the folder written with the detector's treasure: given the
//   Dezuz Urarador, the hero holds it, and a treasure lies buried on his
//   way east for it to find and dig up.
// - only in the folder written with the pull point: a pull point ahead of
//   the start that the Vivavezev's hook pulls the hero to.
// - only in the folder written with the path platform: a platform north-east of
//   the point light that rests on the floor and, once the hero steps on
//   it, carries him up its path.
// - only in the folder written with the item seller: a seller east of the
//   start's south lane that offers an item through the overlay's talk
//   tables; the hero who walks up to it and presses Triangle buys it.
// - only in the folder written with the level-4 units: west of the wall
//   block a crank that turns once the hero stands, driving its value holder
//   from 1 to 0, a floating platform that rises 15 with it (carrying the hero
//   on it), a path slider that slides along its path with it, and a brawler
//   that comes at the hero and strikes.
// - only in the folder written with the riser: a level-3 riser's plate west
//   of the wall block that rises 4 from the first tick, carrying the hero on
//   it.
//
// - the pause menu: the overlay holds a small page graph (the main page
//   DemoLevel::kPauseMainPage with a list, a text panel, a grid and a
//   back-and-close widget, the page it links to and back, and the page of
//   the list's second entry), so Start opens the menu over the held game
//   and Start on the open menu closes it.
//
// A later capability that a player sees or feels adds its object, place or
// state here (and a DemoLevel constant naming it), and shows it in the
// program tests.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace qz::engine::test_support {

// The places of the demo level, so tests name places rather than numbers.
struct DemoLevel {
    // Where the placed hero stands (on the floor), and his yaw.
    static constexpr std::array<float, 3> kHeroStart = {56.0f, 48.0f, 20.0f};
    static constexpr float kHeroYaw = 0.0f;
    static constexpr float kFloorHeight = 20.0f;
    // The floor's extent (x and y).
    static constexpr float kFloorMin = 32.0f, kFloorMax = 96.0f;
    // The raised ledge: its box and a point on its top; walking east (+x)
    // from the top point leads over the edge at kLedgeMax[0] into the pool.
    static constexpr std::array<float, 2> kLedgeMin = {68.0f, 60.0f}, kLedgeMax = {80.0f, 72.0f};
    static constexpr float kLedgeHeight = 22.0f;
    static constexpr std::array<float, 3> kLedgeTop = {76.0f, 66.0f, 22.0f};
    // The step in front of the ledge (south of it).
    static constexpr std::array<float, 2> kStepMin = {68.0f, 56.0f}, kStepMax = {80.0f, 60.0f};
    static constexpr float kStepHeight = 21.0f;
    // The wall block west of the start.
    static constexpr std::array<float, 2> kWallMin = {40.0f, 40.0f}, kWallMax = {44.0f, 88.0f};
    static constexpr float kWallHeight = 26.0f;
    // The pit: its box, its floor (below the death height) and a point above it.
    static constexpr std::array<float, 2> kPitMin = {48.0f, 76.0f}, kPitMax = {56.0f, 84.0f};
    static constexpr float kPitFloor = 2.0f;
    static constexpr std::array<float, 3> kPitCentre = {52.0f, 80.0f, 20.0f};
    static constexpr float kDeathHeight = 10.0f;
    // The water pool east of the ledge: its box, its floor and its surface.
    static constexpr std::array<float, 2> kPoolMin = {80.0f, 60.0f}, kPoolMax = {92.0f, 72.0f};
    static constexpr float kPoolFloor = 16.0f;
    static constexpr float kWaterHeight = 19.5f;
    // The ten placed mobys south of the start: their classes (in placing
    // order), where each stands and the colour of its texture.
    static constexpr size_t kMobyCount = 10;
    static constexpr std::array<uint16_t, kMobyCount> kMobyClasses = {751, 1848, 13, 724, 806, 167, 153, 577, 726, 774};
    static constexpr std::array<std::array<float, 3>, kMobyCount> kMobyPlaces = {{{54, 44, 20},
                                                                                 {57, 44, 20},
                                                                                 {60, 44, 20},
                                                                                 {63, 44, 20},
                                                                                 {66, 44, 20},
                                                                                 {54, 40, 20},
                                                                                 {57, 40, 20},
                                                                                 {60, 40, 20},
                                                                                 {63, 40, 20},
                                                                                 {66, 40, 20}}};
    // (Dark enough that the lit picture does not clip them.)
    static constexpr std::array<std::array<uint8_t, 3>, kMobyCount> kMobyColours = {
        {{140, 20, 140}, {20, 140, 140}, {140, 140, 20}, {60, 140, 20}, {140, 70, 90},
         {80, 40, 140}, {120, 120, 120}, {70, 35, 10}, {30, 60, 140}, {140, 60, 10}}};
    // Four bolts on the hero's way east from his start (y 48), of classes
    // 13, 14, 15 and 16, worth 1, 5, 20 and 50; each first rests hovering
    // over the floor and flies to him once he walks within reach.
    static constexpr size_t kBoltCount = 4;
    static constexpr std::array<uint16_t, kBoltCount> kBoltClasses = {13, 14, 15, 16};
    static constexpr std::array<int32_t, kBoltCount> kBoltValues = {1, 5, 20, 50};
    static constexpr std::array<std::array<float, 3>, kBoltCount> kBoltPlaces = {
        {{60, 48, 20.5f}, {64, 48, 20.5f}, {68, 48, 20.5f}, {72, 48, 20.5f}}};
    // A crate (class 500, a one-unit box with a collision mesh) holding ten
    // bolts, north-east of the start; walking east from kCrateWalkStart the
    // hero comes up against it, within a swing of the wrench.
    static constexpr uint16_t kCrateClass = 500;
    static constexpr std::array<float, 3> kCrateSpot = {60.0f, 62.0f, 20.0f};
    static constexpr int32_t kCrateBolts = 10;
    static constexpr std::array<float, 3> kCrateWalkStart = {57.0f, 62.0f, 20.0f};
    // The core's particle definitions give the embers of a breaking crate
    // (texture index 11) this texture slot, every other index slot 1.
    static constexpr uint8_t kEmberTextureSlot = 9;
    // The colour of particle texture 0, which the health orb's and the gold
    // bolt's glows draw.
    static constexpr std::array<uint8_t, 3> kParticleGlowColour = {60, 60, 255};
    // A gold bolt (class 1134, the level's gold bolt 0, collected at once)
    // floating over the floor north-west of the start; walking east from
    // kGoldBoltWalkStart the hero comes within its reach.
    static constexpr uint16_t kGoldBoltClass = 1134;
    static constexpr std::array<float, 3> kGoldBoltSpot = {50.0f, 56.0f, 20.0f};
    static constexpr std::array<float, 3> kGoldBoltWalkStart = {45.5f, 56.0f, 20.0f};
    // A lift (class 703) that rests two seconds at each side and travels
    // kLiftTravel units up and back in one second; its lower side is its spot.
    static constexpr uint16_t kLiftClass = 703;
    static constexpr std::array<float, 3> kLiftSpot = {86.0f, 44.0f, 20.0f};
    static constexpr float kLiftTravel = 2.0f;
    // A door leaf (class 768, facing +x) that slides 2 units along +x while
    // the hero is within kDoorRadius of its home; walking east from
    // kDoorWalkStart he comes within it.
    static constexpr uint16_t kDoorClass = 768;
    static constexpr std::array<float, 3> kDoorSpot = {50.0f, 68.0f, 20.0f};
    static constexpr float kDoorRadius = 3.0f;
    static constexpr std::array<float, 3> kDoorWalkStart = {45.5f, 68.0f, 20.0f};
    // A breakable (class 754, a one-unit box with a collision mesh like the
    // crate's) north of the crate; walking east from kBreakableWalkStart the
    // hero comes up against it, within a swing of the wrench.
    static constexpr uint16_t kBreakableClass = 754;
    static constexpr std::array<float, 3> kBreakableSpot = {60.0f, 66.0f, 20.0f};
    static constexpr std::array<float, 3> kBreakableWalkStart = {57.0f, 66.0f, 20.0f};
    // The wrench's model class, and a spot west of the wall block where the
    // hero (facing +x at yaw 0) stands 1.5 units from it, within a swing.
    static constexpr uint16_t kWrenchClass = 71;
    static constexpr std::array<float, 3> kSwingSpot = {38.5f, 58.0f, 20.0f};
    // The items he wears hang on the joints his class's joint lists 3 to 6
    // end on: the right boot on the legs (0), the head item on the head
    // (2), the back pack and Zinko on the body (1), the vure redar on the
    // left arm (4); the wrench hangs on list 0 (joint 0) as the hand's
    // lists give it. The vure redar (gadget 192), the back pack (607) and
    // Zinko (601) are classes of the level.
    static constexpr std::array<uint8_t, 4> kWornItemJoints = {0, 2, 1, 4};
    static constexpr uint16_t kVureRedarClass = 192, kBackPackClass = 607, kZinkoClass = 601;
    // The hero's colours: legs, body, head and arms.
    static constexpr std::array<std::array<uint8_t, 3>, 4> kHeroColours = {
        {{20, 40, 140}, {140, 70, 20}, {140, 110, 80}, {140, 20, 20}}};
    // The colour of the wrench's model, where the level gives it one.
    static constexpr std::array<uint8_t, 3> kWrenchColour = {140, 20, 80};
    // The Roridev's model's texture with `held_item_model`.
    static constexpr std::array<uint8_t, 3> kHeldItemColour = {230, 200, 30};
    // The ties: upright panels of 6 x 6 units whose middle stands here
    // (facing south), and the shrubs (their feet), west of the wall.
    // Where the level settings park the ship (x, y, z, yaw); the ship is a
    // hull of 2 x 1 x 0.5 units drawn with the spaceships file's red texture.
    static constexpr std::array<float, 4> kShipSpot = {62.0f, 37.5f, 20.0f, 0.0f};
    static constexpr std::array<std::array<float, 3>, 3> kTiePlaces = {{{56, 92, 23}, {64, 92, 23}, {72, 92, 23}}};
    static constexpr std::array<std::array<float, 3>, 4> kShrubPlaces = {
        {{36, 40, 20}, {36, 52, 20}, {36, 64, 20}, {36, 76, 20}}};
    // A fog zone east of the floor (fog zone 0, which sets the fog): a box of
    // 16 x 16 x 16 units round kFogZoneCentre inside a circle of radius 12;
    // its fog runs from near 20, far 200 units to near 10, far 100 across
    // the box's x, in one colour (200, 120, 80). The second zone record stays
    // one that no camera finds.
    static constexpr std::array<float, 3> kFogZoneCentre = {108.0f, 64.0f, 24.0f};
    static constexpr float kFogZoneHalf = 8.0f;
    // A fixed camera (class 1) east of the mobys, facing west: it holds the
    // view while the hero is inside its cuboid, 4 x 4 x 4 units round
    // kFixedCameraCuboidCentre (x 64 .. 68, y 42 .. 46, south of his way
    // east), and hands it back to the camera behind him when he leaves.
    static constexpr std::array<float, 3> kFixedCameraSpot = {74.0f, 44.0f, 24.0f};
    static constexpr float kFixedCameraYaw = 3.1415927f;
    static constexpr std::array<float, 3> kFixedCameraCuboidCentre = {66.0f, 44.0f, 20.0f};
    // The hero's class carries a shadow block: a sphere of this radius round
    // his body (8 segments) and a capsule from his feet to his head, so he
    // casts a volume shadow on the floor under him along the level's light.
    static constexpr float kHeroShadowRadius = 0.4f;

    // The pool's water, as the overlay's code lays it out: one strip group
    // of kWaterStrips strips over the pool (each a band of 4 x 12 units at
    // the water surface, x from kPoolMin[0] on, FX textures 0 and 2),
    // registered for kWaterStripClass, whose moby lies hidden under the
    // pool's floor at kWaterStripMobySpot; and a ripple-zone manager (its
    // class kRippleZonesClass runs the manager's routine) under the pool's
    // floor at kRippleZonesSpot, which wakes once the view comes within
    // kRippleZonesReach of it (from the ledge's top, say) and then keeps
    // its first zone, active wherever the camera is, showing two ripple
    // patches of 16 x 16 units round kRipplePatchCentres at the water
    // surface, one north of the other (the floor hides what lies beyond the
    // pool). The load sums it up in the line "water: draw order [65535,
    // 1712]; ...".
    static constexpr uint16_t kWaterStripClass = 1712;
    static constexpr uint16_t kRippleZonesClass = 1751;
    static constexpr size_t kWaterStrips = 3;
    static constexpr float kWaterStripWidth = 4.0f;
    static constexpr std::array<float, 3> kWaterStripMobySpot = {86.0f, 66.0f, 4.0f};
    static constexpr std::array<float, 3> kRippleZonesSpot = {86.0f, 66.0f, 14.0f};
    static constexpr uint8_t kRippleZonesReach = 20;
    static constexpr std::array<std::array<float, 2>, 2> kRipplePatchCentres = {{{86.0f, 58.0f}, {86.0f, 74.0f}}};
    static constexpr float kRipplePatchHalf = 8.0f;
    // The HUD over the level: with QZ_HUD_DEMO=1 its bolt meter shows
    // kHudDemoBolts from HUD tick 60 and its health meter kHudDemoHealth
    // from HUD tick 180; QZ_DEBUG_HUD=show draws the debug overlay's lines
    // from kDebugHudTopLeft (HUD pixels of the 512 x 416 screen), its title
    // first.
    static constexpr int32_t kHudDemoBolts = 1234, kHudDemoHealth = 3;
    static constexpr std::array<int32_t, 2> kDebugHudTopLeft = {12, 24};
    // A checkpoint volume (class 805) east of the lift: walking east from
    // kCheckpointWalkStart the hero steps into its cuboid (cuboid 2, 4 x 4 x 4
    // units round kCheckpointCentre) and the restart point becomes the
    // volume's place, on the floor below it.
    static constexpr uint16_t kCheckpointClass = 805;
    static constexpr std::array<float, 3> kCheckpointSpot = {86.0f, 52.0f, 20.0f};
    static constexpr std::array<float, 3> kCheckpointCentre = {86.0f, 52.0f, 21.0f};
    static constexpr std::array<float, 3> kCheckpointWalkStart = {80.0f, 52.0f, 20.0f};
    // A spinner (class 705) south-east of the lift, out of the hero's ways,
    // that keeps turning about z and now and then turns the other way.
    static constexpr uint16_t kSpinnerClass = 705;
    static constexpr std::array<float, 3> kSpinnerSpot = {90.0f, 38.0f, 20.0f};
    // A shootable (class 1042, a one-unit box solid like the crate) north of
    // the breakable; walking east from kShootableWalkStart the hero comes up
    // against it, within a swing of the wrench, whose strike removes it.
    static constexpr uint16_t kShootableClass = 1042;
    static constexpr std::array<float, 3> kShootableSpot = {60.0f, 70.0f, 20.0f};
    static constexpr std::array<float, 3> kShootableWalkStart = {57.0f, 70.0f, 20.0f};
    // In the folder variant DemoTarget::kAirTraffic the shootable is an
    // air-traffic target instead (class 704, built-in kind 39, solid like
    // the crate), which the strike breaks up in sparkles and debris.
    static constexpr uint16_t kAirTrafficClass = 704;
    // An explosive crate (class 505, solid like the crate) north of the
    // shootable, out of the other ways; walking east from
    // kExplosiveCrateWalkStart the hero comes up against it, within a swing.
    static constexpr uint16_t kExplosiveCrateClass = 505;
    static constexpr std::array<float, 3> kExplosiveCrateSpot = {64.0f, 76.0f, 20.0f};
    static constexpr std::array<float, 3> kExplosiveCrateWalkStart = {61.0f, 76.0f, 20.0f};
    // The pause menu's main page, where Start opens it (its shape, the menu
    // state of a page shown, is 2).
    static constexpr uint32_t kPauseMainPage = 0x1B2A08;
    static constexpr uint32_t kPausePageShape = 2;
    // The level map widget of the main page, in the folder written with it.
    static constexpr uint32_t kPauseMapWidget = 0x1B3200;
    static constexpr uint32_t kPauseMapPage = 0x1B3998;  // the map widget's own page (the state-10 page)
    // The picture viewer of the main page, in the folder written with it.
    static constexpr uint32_t kPausePictureViewer = 0x1B3300;
    // A level particle emitter (class 1230, a small grey post) on the floor
    // east of the pit, out of the hero's ways, that steps while it lies
    // in the view, up to 240 units ahead of the eye (its visibility mode on
    // this level): every kEmitterPeriod-th step of it
    // one spark (a type-6 particle, pale yellow, mixed) leaves
    // its top upward and a little aside, slows under its own pull and fades
    // out within kEmitterSparkTicks ticks; one that comes down to the floor
    // first is gone there. The level start names it among the emitters.
    static constexpr uint16_t kEmitterClass = 1230;
    static constexpr std::array<float, 3> kEmitterSpot = {66.0f, 82.0f, 20.0f};
    static constexpr uint8_t kEmitterPeriod = 8;
    static constexpr uint32_t kEmitterSparkTicks = 34;
    // An ammo pickup (class 204) of 5 rounds for item 11, whose maximum is
    // 40 in the boot executable's item records, beside the hero's way east
    // from his start: he collects it as he passes.
    static constexpr uint16_t kAmmoPickupClass = 204;
    static constexpr int32_t kAmmoPickupAmount = 5;
    static constexpr int32_t kAmmoPickupItem = 11;
    static constexpr std::array<float, 3> kAmmoPickupSpot = {61.5f, 46.0f, 20.0f};
    // A pulsing point light (class 639, a moby with no model) a unit over
    // the floor east of the explosive crate, out of the hero's ways: from its
    // first update its radius grows from kPointLightRadiusLow by
    // kPointLightRadiusStep a tick up to kPointLightRadiusHigh, shrinks back
    // at the same pace and grows again, in a warm colour, so the floor round
    // it brightens and dims; it holds one of the eight light slots while the
    // view takes it in.
    static constexpr uint16_t kPointLightClass = 639;
    static constexpr std::array<float, 3> kPointLightSpot = {70.0f, 80.0f, 21.0f};
    static constexpr float kPointLightRadiusLow = 2.0f, kPointLightRadiusHigh = 10.0f, kPointLightRadiusStep = 0.1f;
    static constexpr std::array<uint8_t, 3> kPointLightColour = {100, 70, 30};  // per cent
    // The Roridev (item 15): its definition names its model, the level's
    // gadget class kRoridevModelClass, whose attach point 0 is the muzzle
    // 0.5 units ahead of the grip; its class flags kRoridevFlags lay its hold
    // pose on one item layer. Given with QZ_GIVE_ITEMS=15 the hero draws it
    // into his hand; while the attack button is held it fires every
    // kRoridevFireTicks ticks, each shot with its muzzle sparks.
    static constexpr uint32_t kRoridevItem = 15;
    static constexpr uint16_t kRoridevModelClass = 73;
    static constexpr uint8_t kRoridevFlags = 1;
    static constexpr uint64_t kRoridevFireTicks = 6;
    // The flame thrower (item 16): in the folder variant that names a model
    // for it, the Roridev's model, so that given it with QZ_GIVE_ITEMS=16 the
    // hero draws it into his hand and, the attack button held, sends its
    // flames.
    static constexpr uint32_t kFlameThrowerItem = 16;
    // The sea (class 879, the sea kind "879 sea", whose routine the level's
    // class table names and the level-5 program in the folder holds too): a
    // liquid grid of 2 x 2 blocks of 7 x 7 squares of kSeaCellSize units
    // from kSeaGridOrigin, high over the level. Its kind holds the surface
    // at kSeaHeight, rising and falling a quarter unit with the frame, and
    // draws it with an animated FX texture of kSeaPictures pictures of
    // 64 x 64 texels (from FX texture kSeaFirstPicture, kSeaPictureTicks
    // ticks each): blue and white squares that move along x.
    static constexpr uint16_t kSeaClass = 879;
    static constexpr std::array<float, 3> kSeaSpot = {64.0f, 64.0f, 59.5f};
    static constexpr std::array<float, 2> kSeaGridOrigin = {36.0f, 36.0f};
    static constexpr float kSeaCellSize = 4.0f;
    static constexpr uint32_t kSeaGridCells = 14;
    static constexpr float kSeaHeight = 59.5f;
    static constexpr uint16_t kSeaFirstPicture = 3;
    static constexpr uint8_t kSeaPictures = 4, kSeaPictureTicks = 8;
    static constexpr std::array<std::array<uint8_t, 3>, 2> kSeaColours = {{{40, 80, 230}, {230, 240, 255}}};
    // The ring lock (class 615, unit "U96" of level 2, whose routine the
    // level's class table names and the level-2 program in the folder holds
    // at the unit's address): a pad of 2 x 2 units, kLockPadHeight high, at
    // kLockSpot, turned by kLockYaw, solid to the moby collision. Its outer
    // ring holds one piece, in cell 0, and lamp kLockLamp is the only lamp:
    // the piece's beam reaches it once the outer ring has turned one cell
    // (to the right). While it is worked the view goes to the camera cuboid
    // over kLockCameraCentre (the level's fourth), whose yaw is the one the
    // lock turns the hero to.
    static constexpr uint16_t kLockClass = 615;
    static constexpr std::array<float, 3> kLockSpot = {84.0f, 84.0f, 20.0f};
    static constexpr float kLockPadHeight = 0.25f;
    static constexpr float kLockYaw = -3.14159f;
    static constexpr std::array<float, 3> kLockCameraCentre = {84.0f, 80.0f, 23.0f};
    static constexpr int32_t kLockCameraCuboid = 3;
    static constexpr uint32_t kLockLamp = 7;
    static constexpr uint32_t kLockItem = 26;  // the Reruzurave
    // A burning wreck (class 457, no model) east of the level, flying west
    // at a third of a unit a tick, high over the floor and north of
    // everything on it. With a life of kWreckLife it flies straight (it
    // steers only once its life is below 245) until it meets the wall
    // block's east face, some 318 ticks on, and blows up there; the blast's
    // glow, a light of radius 15 there, lights what lies round it while it
    // lives (60 ticks).
    static constexpr uint16_t kWreckClass = 457;
    static constexpr std::array<float, 3> kWreckSpot = {150.0f, 86.0f, 22.0f};
    static constexpr float kWreckYaw = 3.1415927f;
    static constexpr int32_t kWreckLife = 600;
    // The same grid as the liquid kind "1260 liquid" (class 1260, its
    // routine also in the level-14 program of the folder), in the folder
    // written with DemoSeaKind::kHalfBlendedLiquid: its kind draws it with
    // vertex alpha kHalfBlendedLiquidAlpha, blended in display space, at a
    // texture scale of two thirds, its surface held at kSeaHeight.
    static constexpr uint16_t kHalfBlendedLiquidClass = 1260;
    static constexpr uint8_t kHalfBlendedLiquidAlpha = 64;
    // In the folder written with DemoSeaKind::kPool the sea's moby is of
    // class 1901 (the liquid kind "1901 Rerer liquid", its routine also in
    // the level-12 program of the folder): a pool of liquid filling the pit
    // up to kPitLiquidHeight. Its upper set is kPitLiquidBands bands across
    // the pit, drawn first with level FX texture kPitLiquidTextures[1] (a
    // checker of two blues, half transparent in the liquid's green tint)
    // and then added again with kPitLiquidTextures[2] (thin light ripples)
    // at alpha kPitLiquidGlint; each draw's texture drifts at its own rate,
    // so the surface moves. Its lower set (texture kPitLiquidTextures[0]) is
    // drawn only from inside a cuboid the moby names, and this one names
    // none.
    static constexpr uint16_t kPitLiquidClass = 1901;
    static constexpr float kPitLiquidHeight = 19.8f;
    static constexpr uint32_t kPitLiquidBands = 5;
    static constexpr std::array<uint16_t, 3> kPitLiquidTextures = {44, 47, 48};
    static constexpr uint8_t kPitLiquidGlint = 48;
    // In the folder written with a level map, map level 1 projects the
    // floor (x and y kFloorMin .. kFloorMax) onto the whole 512 x 512
    // picture, kMapPixelsPerUnit pixels a unit, and every pixel of the
    // picture is of class 1, which the level's colour rules open at any
    // height: the level starts with all of it fogged, and each tick the
    // hero uncovers the disc of 16 pixels round him.
    static constexpr float kMapPixelsPerUnit = 8.0f;
    // The pause menu's panel frames, in the folder written with
    // DemoMenuFrames::kPresent: their class (five joints in a chain, two
    // sequences, a thin panel on joint 4) with its corner lists 0 to 3
    // ending on joints 1 to 4, of which the level program names them in
    // kMenuFrameCornerLists order; and the menu light's direction and
    // colour, which the program holds beside them.
    static constexpr uint16_t kMenuFrameClass = 1138;
    static constexpr std::array<uint8_t, 4> kMenuFrameCornerLists = {3, 2, 1, 0};
    static constexpr std::array<float, 4> kMenuLightDirection = {0.6f, 0.0f, -0.8f, 0.0f};
    static constexpr std::array<float, 4> kMenuLightColour = {0.5f, 0.5f, 0.25f, 1.0f};
    // In the same folder: the Helpdesk girl's class (one sequence of her
    // own) and her file of three more sequences, which the menus take.
    static constexpr uint16_t kHelpdeskGirlClass = 1957;
    // The level's own sound data, in the folder written with `sound`: a bank
    // of two sounds, each one tone on a sample of its own that ends (the
    // crash, kCrashBlocks ADPCM blocks, and the shorter step, kStepBlocks);
    // the crate's class holds one sound definition (its break plays the
    // class's sound 0, the crash); every level definition from entry 0 to
    // kStepDefs - 1 is the step, so the hero's footsteps on any ground sound
    // it; and one reverb zone, a sound instance of kind 3 round
    // kReverbZoneCentre (kReverbZoneHalf units each way), with reverb type
    // kReverbZoneType, depth kReverbZoneDepth, delay and feedback.
    static constexpr int16_t kCrashBankSound = 0, kStepBankSound = 1;
    static constexpr size_t kCrashBlocks = 240, kStepBlocks = 24;
    static constexpr size_t kStepDefs = 32;
    static constexpr std::array<float, 3> kReverbZoneCentre = {58.0f, 62.0f, 21.0f};
    static constexpr float kReverbZoneHalf = 6.0f;
    static constexpr uint8_t kReverbZoneType = 6, kReverbZoneDelay = 40, kReverbZoneFeedback = 50;
    static constexpr int32_t kReverbZoneDepth = 3000;
    // With the ambience as well: two more bank sounds, the hum (kHumBlocks)
    // and the chirp (kChirpBlocks); level definition kAmbienceDef, after
    // the steps, the hum, and kUnderWaterDef the hum following its owner
    // (as the under-water ambience asks); the level's ambient sounds, each
    // the hum: a
    // point (kind 0) at kAmbientPointSpot, heard while the listener is within
    // kAmbientPointRange of it; a box (kind 1, half side kAmbientBoxHalf
    // round kAmbientBoxCentre) heard at its point nearest the listener, in
    // full inside it and fading out to twice its half side; a box (kind 2,
    // half side kRandomBoxHalf round kRandomBoxCentre) that, while the
    // listener is inside it, plays at a random point inside and then rests
    // kRandomBoxRest seconds; and an under-water ambience (kind 5), heard
    // while the view is under water. A music trigger (kind 6, half side
    // kMusicTriggerHalf round kMusicTriggerCentre, round the hero's start)
    // switches the level music, track 0, to kTriggerTrack through the
    // transition piece kTriggerPiece when he leaves it (kMusicBlocks: their
    // lengths). The hero's run, the wrench's swing, the bolts' flight and
    // the lift's two sounds are class sounds, each the chirp, heard within
    // kClassSoundFar units.
    static constexpr int16_t kHumBankSound = 2, kChirpBankSound = 3;
    static constexpr size_t kHumBlocks = 480, kChirpBlocks = 48;
    static constexpr int32_t kAmbienceDef = 32, kUnderWaterDef = 33;
    static constexpr std::array<float, 3> kAmbientPointSpot = {36.0f, 90.0f, 21.0f};
    static constexpr float kAmbientPointRange = 6.0f;
    static constexpr std::array<float, 3> kAmbientBoxCentre = {92.0f, 92.0f, 21.0f};
    static constexpr float kAmbientBoxHalf = 4.0f;
    static constexpr std::array<float, 3> kRandomBoxCentre = {35.0f, 34.0f, 23.0f};  // above the floor
    static constexpr float kRandomBoxHalf = 3.0f;
    static constexpr int32_t kRandomBoxRest = 1;
    static constexpr std::array<float, 3> kMusicTriggerCentre = {56.0f, 48.0f, 21.0f};
    static constexpr float kMusicTriggerHalf = 2.0f;
    static constexpr uint16_t kTriggerTrack = 8, kTriggerPiece = 4;
    static constexpr std::array<size_t, 3> kMusicBlocks = {2000, 600, 3000};  // track 0, the piece, the track
    static constexpr float kClassSoundFar = 20.0f;
    // In the folder written with the level-2 lift: the lift (class 651, unit
    // "U97 651" of level 2, whose routine the level's class table names and
    // the level-2 program holds at the unit's address) north-east of the
    // pool, a plate of kVazeraLiftPlateSide units square and
    // kVazeraLiftPlateHeight high, solid to the moby collision. Its heights
    // come from the level's first cylinder (third row z kVazeraLiftRowZ,
    // centre z kVazeraLiftCentreZ): end A (kVazeraLiftEndA, on the floor)
    // and end B (kVazeraLiftEndB). It waits at end A until the hero stands
    // on it, then carries him up to end B at most 0.1 a tick. Walking east
    // from kVazeraLiftWalkStart he steps onto it.
    static constexpr uint16_t kVazeraLiftClass = 651;
    static constexpr std::array<float, 3> kVazeraLiftSpot = {90.0f, 78.0f, 20.0f};
    static constexpr float kVazeraLiftPlateSide = 3.0f, kVazeraLiftPlateHeight = 0.125f;
    static constexpr float kVazeraLiftRowZ = -1.5f, kVazeraLiftCentreZ = 21.0f;
    static constexpr float kVazeraLiftEndA = kVazeraLiftRowZ + kVazeraLiftCentreZ + 0.5f;   // 20
    static constexpr float kVazeraLiftEndB = kVazeraLiftCentreZ - kVazeraLiftRowZ + 0.5f;   // 23
    static constexpr std::array<float, 3> kVazeraLiftWalkStart = {87.0f, 78.0f, 20.0f};
    // In the folder written with the helmet: the helmet (class 1290, unit
    // "U321 1290" of this level, found by its class) east of the step, a
    // small box of kHelmetSide units that turns over its spot, raised by a
    // unit once it runs, glowing, with no scene and no linked moby. Walking
    // east from kHelmetWalkStart the hero comes within its reach and
    // collects it: it hides, hands over item kHelmetItem and is removed.
    static constexpr uint16_t kHelmetClass = 1290;
    static constexpr std::array<float, 3> kHelmetSpot = {82.0f, 52.0f, 20.0f};
    static constexpr float kHelmetSide = 0.5f;
    static constexpr uint32_t kHelmetItem = 7;
    static constexpr std::array<float, 3> kHelmetWalkStart = {76.0f, 52.0f, 20.0f};
    // In the folder written with the prize: the level-2 prize (class 1016,
    // unit "U118 1005" of level 2, found through its routine in both
    // programs) at the helmet's spot, a small box of kVazeraPrizeSide units
    // that rests 0.2 above the floor and spins. The hero who stands on it on
    // a tenth frame collects it: it hands over item kVazeraPrizeItem (kept
    // in the progress) and is removed; a hero who has the item already
    // finds no prize.
    static constexpr uint16_t kVazeraPrizeClass = 1016;
    static constexpr std::array<float, 3> kVazeraPrizeSpot = {82.0f, 52.0f, 20.0f};
    static constexpr float kVazeraPrizeSide = 0.5f;
    static constexpr uint32_t kVazeraPrizeItem = 22;
    // In the folder written with the map pickup: the level-17 map pickup
    // (class 1428, unit "U561 1428" of level 17, found through its routine
    // in both programs) at the helmet's spot, a small box of kMapPickupSide
    // units that spins and glows. The hero who comes within 3 units takes
    // it: the game writes event flags 120 and 2, removes it and asks the
    // HUD for message kMapPickupMessage (the level's text kMapPickupText).
    static constexpr uint16_t kMapPickupClass = 1428;
    static constexpr std::array<float, 3> kMapPickupSpot = {82.0f, 52.0f, 20.0f};
    static constexpr float kMapPickupSide = 0.5f;
    static constexpr uint32_t kMapPickupMessage = 17002;
    static constexpr const char* kMapPickupText = "Level map";
    // In the folder written with the pulse lights: three level-0 pulse
    // lights (class 1060, unit "U27" of level 0, found through its routine
    // in both programs) in a row kPulseLightsNorth north of the hero's
    // start, three units apart, tiny boxes of kPulseLightSide units, in the
    // level's moby group 0 together, their 12-byte blocks starting at the
    // angles of kPulseLightAngles (degrees). Each tick every light pulses its colour
    // and asks the effect drawing for its group's glows: a glow square at
    // each light.
    static constexpr uint16_t kPulseLightClass = 1060;
    static constexpr float kPulseLightsNorth = 6.0f, kPulseLightSide = 0.1f;
    static constexpr std::array<std::array<float, 3>, 3> kPulseLightSpots = {
        {{53.0f, 48.0f + kPulseLightsNorth, 21.0f},
         {56.0f, 48.0f + kPulseLightsNorth, 21.0f},
         {59.0f, 48.0f + kPulseLightsNorth, 21.0f}}};
    static constexpr std::array<float, 3> kPulseLightAngles = {0.0f, 120.0f, -120.0f};
    // With them, FX texture kGlowTexture (the one glow squares are drawn
    // with) is 8 x 8 texels, a white middle of 4 x 4 in a grey rim.
    static constexpr uint16_t kGlowTexture = 11;
    // In the folder written with the booths: a teleport booth pair (class
    // 1135, update kind 4, a box a unit across that is drawn only) in the north lane, both active from the
    // start and facing east: booth A at kBoothSpotA, its partner B at
    // kBoothSpotB. Standing at kBoothWalkStart, within reach of A, the hero
    // who presses the interaction button (Triangle) walks into A, turns to
    // its heading and is beamed to B, arriving kBoothArrivalRaise above it.
    static constexpr uint16_t kBoothClass = 1135;
    static constexpr std::array<float, 3> kBoothSpotA = {44.0f, 90.0f, 20.0f};
    static constexpr std::array<float, 3> kBoothSpotB = {70.0f, 90.0f, 20.0f};
    static constexpr std::array<float, 3> kBoothWalkStart = {42.5f, 90.0f, 20.0f};
    static constexpr float kBoothArrivalRaise = 0.2f;
    // In the folder written with the item seller: a seller (class 304,
    // update kind 5, a box a unit across that is drawn only) at
    // kSellerSpot facing west, offering kSellerOffer (item kSellerItem) for
    // kSellerPrice bolts through the talk script of its instance's talk
    // slot 0 (the level's first). The script's first entry checks the bolts
    // and moves on to the offer (entry 2); a press there accepts it. From
    // kSellerWalkStart, facing east, the hero walks to it.
    static constexpr uint16_t kSellerClass = 304;
    static constexpr std::array<float, 3> kSellerSpot = {76.0f, 36.0f, 20.0f};
    static constexpr float kSellerYaw = 3.1415927f;
    static constexpr std::array<float, 3> kSellerWalkStart = {70.0f, 36.0f, 20.0f};
    static constexpr uint32_t kSellerOffer = 3;
    static constexpr uint32_t kSellerItem = 16;
    static constexpr int32_t kSellerPrice = 200;
    // In the folder written with the tutorial hints: the rozozuz hints
    // manager (class 1341, unit "U82" of this level, found by its class)
    // at the helmet's spot with no block of its own, the level's help log
    // table (empty entries but kRozozuzTravelEntry, which holds help id
    // kRozozuzTravelText) and planet 3 open (planet 2 not), so that its
    // travel rule asks for that text through hint slot kRozozuzTravelSlot
    // once it runs, and the help queue takes it.
    static constexpr uint16_t kRozozuzHintsClass = 1341;
    static constexpr int32_t kRozozuzTravelText = 1000;
    static constexpr uint32_t kRozozuzTravelSlot = 4;
    static constexpr uint32_t kRozozuzTravelEntry = 140;
    // With the opening hint too: the start state's hint slot
    // kRozozuzOpeningMetSlot met (shown once, stamp 1: the start's clock of
    // 1200 is within 1099 frames of it) and the help log table's entry
    // kRozozuzOpeningSlot holding help id kRozozuzOpeningText, so that the
    // opening rule asks for that text through that slot on the level's
    // first frames, before the travel rule.
    static constexpr int32_t kRozozuzOpeningText = 20007;
    static constexpr uint32_t kRozozuzOpeningSlot = 81;
    static constexpr uint32_t kRozozuzOpeningMetSlot = 160;
    // In the folder written with the vazera help: the help manager (class
    // 1324, unit "U119 help" of level 2, found through its routine in both
    // programs) at the helmet's spot with no block of its own, so that every
    // box it reads is the level's first cuboid (the fixed camera's, round
    // kFixedCameraCuboidCentre); the help log table's entry kVazeraSeenEntry
    // holds help id kVazeraSeenText. A hero who stands in that cuboid makes
    // it ask for that text through hint slot kVazeraSeenSlot.
    static constexpr uint16_t kVazeraHelpClass = 1324;
    // With `scene_trigger`, an invisible flyer scene trigger (class
    // kSceneTriggerClass, update kind 45) whose trigger cuboid (half-size 2)
    // is centred kSceneTriggerBox, east of the hero's start: walked into,
    // it places the hero at kScenePlacement (the placement cuboid's centre),
    // runs a camera scene of kSceneTicks ticks from the camera cuboid at
    // kSceneCamera and then queues the end-of-scene request.
    static constexpr uint16_t kSceneTriggerClass = 737;
    static constexpr std::array<float, 3> kSceneTriggerSpot = {62.0f, 44.0f, 20.0f};
    static constexpr std::array<float, 3> kSceneTriggerBox = {62.0f, 48.0f, 21.0f};
    static constexpr std::array<float, 3> kScenePlacement = {63.0f, 52.0f, 20.0f};
    static constexpr std::array<float, 3> kSceneCamera = {62.0f, 40.0f, 26.0f};
    static constexpr int32_t kSceneTicks = 40;
    // With `mission_npc`, a mission character (class kMissionNpcClass,
    // update kind 46, a box with four sequences) placed at kMissionNpcSpot
    // in the level's group 0: hidden kMissionNpcRise above its resting
    // height (placed height - 0.75, the floor) until the hero walks into its
    // trigger cuboid (centred kSceneTriggerBox), then it comes down 1/12 a
    // tick, lands, waits for its (no) watched mobys and runs its level-flow
    // chain; its final cuboid, at kMissionNpcFinal, becomes the restart
    // point.
    static constexpr uint16_t kMissionNpcClass = 790;
    static constexpr std::array<float, 3> kMissionNpcSpot = {64.0f, 44.0f, 20.75f};
    static constexpr float kMissionNpcRise = 5.0f;
    static constexpr std::array<float, 3> kMissionNpcFinal = {60.0f, 52.0f, 20.0f};
    // With `vazera_talker`, the level-2 talking character (class
    // kVazeraTalkerClass, unit "U115 788" of level 2, found through its
    // routine in both programs, a box with four sequences) at
    // kVazeraTalkerSpot, its 400-byte block naming its trigger cuboid
    // (half-size 2, centred kVazeraTalkerBox, east of the hero's start),
    // both meters empty, a countdown of kVazeraTalkerCountdown and its
    // meeting cuboid (centred kVazeraTalkerMeeting, its first row along +y).
    // While the hero stands in the box its two meters are sent to the event
    // log every tick; when the countdown has run out the character moves to
    // the meeting point facing +y and the hero is placed
    // kVazeraTalkerMeetingGap ahead of it, facing it (for good).
    static constexpr uint16_t kVazeraTalkerClass = 788;
    static constexpr std::array<float, 3> kVazeraTalkerSpot = {66.0f, 44.0f, 20.0f};
    static constexpr std::array<float, 3> kVazeraTalkerBox = {62.0f, 48.0f, 21.0f};
    static constexpr std::array<float, 3> kVazeraTalkerMeeting = {60.0f, 52.0f, 20.0f};
    static constexpr float kVazeraTalkerMeetingGap = 1.5f;
    static constexpr int16_t kVazeraTalkerCountdown = 12;
    // With `talker_conversation` too, the talker's instance names talk slot
    // kTalkerTalkSlot (the level's second), whose script holds three lines
    // without messages: the meeting moves the script to its last line, which
    // runs by itself and ends the conversation the same tick (the restart
    // point becomes the hero's place, the character goes).
    static constexpr int32_t kTalkerTalkSlot = 1;
    // With `drones`, the drones' class (kDroneClass, update kind 71, small
    // boxes): given item kDronesItem at start, the menus' drone request
    // launches the squad round the hero.
    static constexpr uint16_t kDroneClass = 479;
    // With `splash`, the splash moby's class (kSplashClass, update kind 51,
    // a small box) is a class of the level: what lands in the pool's water
    // (x kPoolMin..kPoolMax, surface kWaterHeight) leaves a splash.
    static constexpr uint16_t kSplashClass = 775;
    static constexpr uint32_t kDronesItem = 24;
    static constexpr int32_t kVazeraSeenText = 20002;
    static constexpr uint32_t kVazeraSeenSlot = 76;
    static constexpr uint32_t kVazeraSeenEntry = 141;
    // In the folder written with the drip: a drip (class 787, unit "787
    // drip" of this level, found by its class) over the pool, a small box
    // that starts at rest at kDripSpot and falls under kDripGravity a tick,
    // turning by kDripSpin. It lands on the water, splashes, and sinks
    // slowly (0.025 a tick and more) until it meets the pool's floor, where
    // it is removed; kDripLife ticks would end it too.
    static constexpr uint16_t kDripClass = 787;
    static constexpr std::array<float, 3> kDripSpot = {84.0f, 68.0f, 24.0f};
    static constexpr float kDripGravity = 0.005f, kDripSpin = 0.1f;
    static constexpr int32_t kDripLife = 600;
    // In the folder written with the wandering light: a light (class 1504,
    // unit "U88 1504" of this level, found by its class, with no model)
    // west of the start, within its reach of the hero there. While he is
    // within kWanderingLightReach (in x and y) it holds a light slot at its
    // place with radius kWanderingLightRadius, its colour drifting between
    // kWanderingLightColours (each change lasting kWanderingLightTicks[0]
    // to [1] ticks); beyond the reach it gives the slot back.
    static constexpr uint16_t kWanderingLightClass = 1504;
    // The Roridev's shot (see DemoVariant::shot_class).
    static constexpr uint16_t kBlasterShotClass = 305;
    static constexpr std::array<float, 3> kWanderingLightSpot = {48.0f, 46.0f, 22.0f};
    static constexpr float kWanderingLightReach = 12.0f, kWanderingLightRadius = 6.0f;
    static constexpr std::array<std::array<float, 4>, 2> kWanderingLightColours = {
        {{128.0f, 32.0f, 32.0f, 128.0f}, {32.0f, 32.0f, 128.0f, 128.0f}}};
    static constexpr std::array<int32_t, 2> kWanderingLightTicks = {30, 60};
    // In the folder written with the toad: a toad (class 749, unit "U25"
    // of level 0, whose routine the level's class table names at the unit's
    // address in the level's program and the level-0 program) at kToadSpot
    // south of the step, a box a unit across that wrench strikes hurt. Its territory is path
    // kToadPath, the rectangle kToadTerritoryMin .. kToadTerritoryMax; it
    // wanders there, hops after the hero while he is within it, bites him
    // (sequence 5, its bite at frame 34, so kToadBiteFrames long), and dies
    // in one hit.
    static constexpr uint16_t kToadClass = 749;
    static constexpr std::array<float, 3> kToadSpot = {80.0f, 52.0f, 20.0f};
    static constexpr int32_t kToadPath = 2;
    static constexpr std::array<float, 2> kToadTerritoryMin = {74.0f, 49.0f}, kToadTerritoryMax = {84.0f, 55.0f};
    static constexpr size_t kToadBiteFrames = 48;
    // In the folder written with the flame guard: a guard (class 612, unit
    // "U96 612" of level 2, whose routine the level's class table names
    // and the level-2 program holds at the unit's address) awake at its
    // post, cuboid kFireGuardPostCuboid round kFireGuardSpot, west of the
    // start; its nozzle (joint list 0) 0.8 ahead of it. When the hero is
    // within kFireGuardReach of the post it turns to him, winds up and
    // breathes a jet of flame at him that hurts him.
    static constexpr uint16_t kFireGuardClass = 612;
    static constexpr std::array<float, 3> kFireGuardSpot = {48.0f, 50.0f, 20.0f};
    static constexpr int32_t kFireGuardPostCuboid = 4;
    static constexpr float kFireGuardReach = 6.0f;
    // In the folder written with the fire field: a field of kFireFieldFlames
    // flames and kFireFieldEmbers embers at kFireFieldSpot, south of the
    // crate, over its cuboid there, throwing up rising flame particles; the
    // fire manager sets the cells' timings and scrolls their texture.
    static constexpr uint16_t kFireFieldClass = 760, kFireManagerClass = 809;
    static constexpr std::array<float, 3> kFireFieldSpot = {62.0f, 54.0f, 20.0f};
    static constexpr int16_t kFireFieldFlames = 8, kFireFieldEmbers = 4;
    // In the folder written with the sand shark: a shark (class 580, unit
    // "U95 580" of level 2, whose routine the level's class table names and
    // the level-2 program holds at the unit's address) at kSandSharkSpot
    // between the wall block and the floor's west edge, its territory the
    // rectangle kSandSharkTerritoryMin .. kSandSharkTerritoryMax; it waits
    // burrowed, and hunts the hero within its sight range there, surfacing
    // to bite him.
    static constexpr uint16_t kSandSharkClass = 580;
    static constexpr std::array<float, 3> kSandSharkSpot = {36.0f, 78.0f, 20.0f};
    static constexpr std::array<float, 2> kSandSharkTerritoryMin = {33.0f, 62.0f},
                                          kSandSharkTerritoryMax = {39.5f, 87.0f};
    // With the sand nest too: a nest (class 668, unit "U101 668" of level 2,
    // its routine in both programs like the shark's) at kSandNestSpot in the
    // shark's territory, the two in one moby group. Every kSandNestInterval
    // frames it looks for a shark of its group hidden after its death and
    // throws it out toward the shark's home.
    static constexpr uint16_t kSandNestClass = 668;
    static constexpr std::array<float, 3> kSandNestSpot = {36.0f, 66.0f, 20.0f};
    static constexpr int32_t kSandNestInterval = 60;
    static constexpr float kSandNestGravity = 0.011111112f;
    static constexpr std::array<uint16_t, 2> kSandNestDebrisClasses = {1764, 1765};
    static constexpr std::array<float, 3> kSandSharkLaunchSpot = {38.5f, 64.0f, 20.0f};
    // In the folder written with the swing arm: an arm (class 746) hung
    // kSwingArmLength units under its pivot north of the checkpoint, its
    // heading 0 (east). It waits swung out by kSwingArmAngle (its end
    // 11 sin 36 degrees east of kSwingArmSpot and 11 (1 - cos 36 degrees)
    // below it) until its mission (respawn group 0, the one the checkpoint
    // volume opens when the hero steps into it) opens; then it swings back
    // to kSwingArmSpot over kSwingArmTicks ticks and stays there.
    static constexpr uint16_t kSwingArmClass = 746;
    static constexpr std::array<float, 3> kSwingArmSpot = {80.0f, 58.0f, 26.0f};
    static constexpr float kSwingArmLength = 11.0f, kSwingArmAngle = 0.62831855f;
    static constexpr int32_t kSwingArmTicks = 120;
    // In the folder written with the dispensers: two hidden dispensers
    // (class 605) with no area and no cuboid, so that the hero anywhere is
    // in their reach: the first holds kDispenserAmounts[0] units and stays,
    // armed and hidden; the second holds none and is removed when it arms.
    static constexpr uint16_t kDispenserClass = 605;
    static constexpr std::array<std::array<float, 3>, 2> kDispenserSpots = {{{62.0f, 52.0f, 20.0f},
                                                                              {64.0f, 52.0f, 20.0f}}};
    static constexpr std::array<int32_t, 2> kDispenserAmounts = {20, 0};
    // In the folder written with the pose cycler: a pose cycler of level 2
    // (class 656, unit "U99 656", whose routine the level's class table
    // names and the level-2 program in the folder holds at the unit's
    // address), a box with four sequences of kPoseCyclerFrames frames. It
    // plays sequence 0 through, holds sequence 1 for kPoseCyclerHold[0] to
    // [1] ticks, plays sequence 2 through, holds sequence 3 as long, and
    // starts again.
    static constexpr uint16_t kPoseCyclerClass = 656;
    static constexpr std::array<float, 3> kPoseCyclerSpot = {72.0f, 56.0f, 20.0f};
    static constexpr size_t kPoseCyclerFrames = 16;
    static constexpr std::array<int32_t, 2> kPoseCyclerHold = {180, 240};
    // The grind rail (with `grind_rail`): an open rail of two points running
    // east, 0.3 over the floor south of the placed mobys, and a spot on the
    // floor under it near its west end, from which the hero's feet reach it.
    static constexpr std::array<float, 3> kGrindRailStart = {48.0f, 35.0f, 20.3f};
    static constexpr std::array<float, 3> kGrindRailEnd = {56.0f, 35.0f, 20.3f};
    static constexpr std::array<float, 3> kGrindRailDrop = {49.0f, 35.0f, 20.0f};
    // The level index the rail variant is written as: one of the levels on
    // which the boots look for a rail at the hero's feet (level 1 is not).
    static constexpr uint32_t kGrindRailLevel = 0;
    // The cable (with `cable`): an open path of two points in the grind
    // rail's place but high over the floor, falling 0.3 along its 8 units
    // east, and a spot on the floor under its west end from which a jump
    // brings his hands to it (the catch looks 0.3 ahead of him and 1.34 up
    // his up axis).
    static constexpr std::array<float, 3> kCableStart = {48.0f, 35.0f, 22.3f};
    static constexpr std::array<float, 3> kCableEnd = {56.0f, 35.0f, 22.0f};
    static constexpr std::array<float, 3> kCableJump = {47.7f, 35.0f, 20.0f};
    // The magnetic floor (with `magnet_floor`): the floor tiles between
    // these corners (x, y) carry surface 2, on which the Reradazozi (item
    // 28) hold the hero; a spot on it from which he walks east across it
    // and off its east edge onto the plain floor.
    static constexpr std::array<float, 2> kMagnetFloorMin = {44.0f, 32.0f};
    static constexpr std::array<float, 2> kMagnetFloorMax = {56.0f, 40.0f};
    static constexpr std::array<float, 3> kMagnetWalkStart = {46.0f, 36.0f, 20.0f};
    // A spot on the plain floor west of it, from which the same walk east
    // stays off it.
    static constexpr std::array<float, 3> kPlainWalkStart = {36.0f, 36.0f, 20.0f};
    // The Vivavezev (item 12, with `vivavezev_model`): its definition names
    // the Roridev's model, with its hold flags. With `swing_point`, a swing
    // point (class 803, no model) hangs ahead of the hero's start and above
    // him, within the hook's reach and cone, in plain sight.
    static constexpr uint32_t kVivavezevItem = 12;
    static constexpr uint16_t kSwingPointClass = 803;
    static constexpr std::array<float, 3> kSwingPointSpot = {62.0f, 48.0f, 25.0f};
    // With `pull_point`, a pull point (class 758, no model) stands a little
    // above the floor ahead of the hero's start, further than the hook's
    // nearest pull and within its reach and cone.
    static constexpr uint16_t kPullPointClass = 758;
    static constexpr std::array<float, 3> kPullPointSpot = {66.0f, 48.0f, 21.0f};
    // With `vivavezev_rope_texture`, FX texture kRopeTexture (the one the
    // Vivavezev's rope is drawn with) is 8 x 8 texels of kRopeColour, opaque.
    static constexpr uint16_t kRopeTexture = 15;
    static constexpr uint16_t kRingTexture = 8;
    static constexpr std::array<uint8_t, 3> kRingColour = {255, 255, 255};
    static constexpr std::array<uint8_t, 3> kRopeColour = {250, 20, 230};
    // The Dezuz Urarador (item kDetectorItem, with `detector_treasure`): its
    // definition names the Roridev's model, with its hold flags; a buried
    // treasure (a hidden dispenser, class kDispenserClass, with no area and no
    // cuboid) of kTreasureBolts bolts lies on the hero's way east, between
    // the second and the third bolt, for the detector to find and dig up.
    static constexpr uint32_t kDetectorItem = 27;
    static constexpr std::array<float, 3> kTreasureSpot = {67.0f, 48.0f, 20.0f};
    static constexpr int32_t kTreasureBolts = 12;
    // With `terminal`, a hologram terminal (class 11, no model, its hologram
    // class 1143 spawned by it) on the floor in the level's north lane;
    // walking east from kTerminalWalkStart the hero comes within 16 of it
    // and passes on beyond 18.
    static constexpr uint16_t kTerminalClass = 11;
    static constexpr std::array<float, 3> kTerminalSpot = {60.0f, 92.0f, 20.0f};
    static constexpr std::array<float, 3> kTerminalWalkStart = {36.0f, 90.0f, 20.0f};
    // With `flyer`, a destructible flyer (class 660, a box a unit across)
    // on a path of its own (the last but the path platform's): a loop of
    // kFlyerPathRadius round kFlyerPathCentre at kFlyerHeight, south of the
    // start, whose last point repeats its first. It sets off from its first
    // point at once and flies the loop at kFlyerSpeed units a tick.
    static constexpr uint16_t kFlyerClass = 660;
    static constexpr std::array<float, 2> kFlyerPathCentre = {56.0f, 30.0f};
    static constexpr float kFlyerPathRadius = 8.0f, kFlyerHeight = 26.0f, kFlyerSpeed = 0.25f;
    // In the folder written with the path platform: a path platform (class
    // kPathPlatformClass, update kind 8) at kPathPlatformSpot, the lift's
    // plate (kVazeraLiftPlateSide square, kVazeraLiftPlateHeight high),
    // resting at the first point of the level's last path, which rises
    // straight up to kPathPlatformTop. Walking east from
    // kPathPlatformWalkStart the hero steps onto it (its ride counts, since
    // he began more than 2 units away) and it carries him up in
    // kPathPlatformTravel seconds of full speed after its ramp.
    // With `dropship`, a dropship (class kDropshipClass, update kind 23, a
    // box two units across) at the first point of a path of its own (the
    // level's last), kDropshipPath: west of the start it comes down to its
    // stop point, kDropshipPath[kDropshipStop] (its w 1.0), south of the
    // start, and climbs again, at kDropshipSpeed units a tick. Its trigger
    // cuboid is about the hero's start, so it sets off at once; it carries
    // two passengers (kDropshipPassengerClasses, small boxes with no update
    // of their own) in seats 0 and 1 and, placed in animation mode 2 (flag
    // bit 7), lets them out one after the other from its landing on; it is
    // removed as it sets off on its path's last segment.
    static constexpr uint16_t kDropshipClass = 666;
    static constexpr std::array<uint16_t, 2> kDropshipPassengerClasses = {340, 427};
    static constexpr std::array<std::array<float, 3>, 5> kDropshipPath = {
        {{40.0f, 44.0f, 28.0f}, {46.0f, 44.0f, 25.0f}, {52.0f, 44.0f, 21.5f}, {58.0f, 44.0f, 25.0f},
         {64.0f, 44.0f, 28.0f}}};
    static constexpr size_t kDropshipStop = 2;
    static constexpr float kDropshipSpeed = 0.2f;
    static constexpr uint16_t kPathPlatformClass = 726;
    static constexpr std::array<float, 3> kPathPlatformSpot = {80.0f, 90.0f, 20.0f};
    static constexpr float kPathPlatformTop = 23.0f;
    static constexpr float kPathPlatformTravel = 1.5f;
    static constexpr std::array<float, 3> kPathPlatformWalkStart = {77.0f, 90.0f, 20.0f};
    // With `chickens`, two chickens (class 270, no model, a 400-byte block
    // each) on the floor of the north lane, east of kChickenWalkStart: the
    // hero walking east comes within 5 of them, and they turn and run.
    static constexpr uint16_t kChickenClass = 270;
    static constexpr std::array<std::array<float, 3>, 2> kChickenSpots = {{{48.0f, 91.0f, 20.0f}, {50.0f, 89.0f, 20.0f}}};
    static constexpr std::array<float, 3> kChickenWalkStart = {36.0f, 90.0f, 20.0f};
    // With `trooper_shot`, the shot (class 49) in the north lane, 20 east of
    // kTrooperShotWatch (where the hero stands) and a unit up, flying west
    // and up: it passes within 15 of the hero, warning him once, and its
    // life runs out in the air.
    static constexpr uint16_t kTrooperShotClass = 49;
    static constexpr std::array<float, 3> kTrooperShotWatch = {36.0f, 90.0f, 20.0f};
    static constexpr std::array<float, 3> kTrooperShotSpot = {56.0f, 90.0f, 21.0f};
    static constexpr std::array<float, 3> kTrooperShotVelocity = {-0.15f, 0.0f, 0.1f};
    static constexpr int32_t kTrooperShotLife = 120;
    // In the folder written with the stop lift: the level-2 stop lift
    // (class 713, its plate the level-2 lift's) between stop B
    // (kStopLiftStopB, where it is placed) and stop A (kStopLiftStopA), two
    // cuboids of the level facing kStopLiftHeadingB and kStopLiftHeadingA,
    // its camera on the level's last path (kStopLiftCameraPath). It starts
    // six units under stop B and waits for its mission group (0), which the
    // checkpoint releases when the hero steps into it: from
    // kStopLiftWalkStart, inside the checkpoint's cuboid. Then it rises to
    // the floor with its two part classes (kStopLiftPartClasses, small
    // boxes); the hero who steps onto it walks to its middle, and it sinks
    // with him, comes up at stop A and carries him there.
    static constexpr uint16_t kStopLiftClass = 713;
    static constexpr std::array<uint16_t, 2> kStopLiftPartClasses = {1057, 1058};
    static constexpr std::array<float, 3> kStopLiftStopB = {94.0f, 52.0f, 20.0f};
    static constexpr std::array<float, 3> kStopLiftStopA = {94.0f, 34.0f, 20.0f};
    static constexpr float kStopLiftHeadingB = 0.0f, kStopLiftHeadingA = 1.5707964f;
    static constexpr std::array<std::array<float, 3>, 4> kStopLiftCameraPath = {
        {{97.0f, 52.0f, 26.0f}, {97.0f, 46.0f, 26.0f}, {97.0f, 40.0f, 26.0f}, {97.0f, 34.0f, 26.0f}}};
    static constexpr std::array<float, 3> kStopLiftWalkStart = {87.5f, 52.0f, 20.0f};
    // With `cannon`, a level-2 cannon (class kCannonClass, the level-2
    // program holds its routine and its shell's at the units' addresses) at
    // kCannonSpot, kCannonReach north of the hero's start, always updated,
    // its 20-byte block all zero: its report front starts at 0, so the hero
    // at his start hears one report once the front has grown past him
    // (kCannonReach / 1.6666667 ticks), before any shot. It idles, turns
    // toward a random heading and fires shells (class kCannonShellClass, a
    // small box) from its muzzle (joint 1, kCannonMuzzle ahead of and above
    // its breech, joint 0).
    static constexpr uint16_t kCannonClass = 733, kCannonShellClass = 1208;
    // With `carrier`, the level-12 carrier (class kCarrierClass, its routine
    // in the level's program and at the carrier unit's address in the
    // level-12 program) at kCarrierSpot, kCarrierReach north of the hero's
    // start, always updated, with its five turrets (class
    // kCarrierTurretClass at kCarrierTurretSpots, in part records
    // kCarrierTurretParts) and the ships the turrets' hits count on (class
    // kCarrierShipClass, the last one an escort of kCarrierEscortClass, at
    // kCarrierShipSpots, in part records kCarrierShipParts), all small boxes
    // that are not updated. Its path starts at kCarrierSpot and runs west,
    // kCarrierPathPoints points kCarrierPathStep apart; its start cuboid
    // stands round the hero's start, and it shows no camera, hide, lift or
    // climb cuboid. It arms its turrets on its first tick, sets off with
    // the hero in its start cuboid on its second, slows to its hold a few
    // points along and holds; the turrets aim at the hero, and once its
    // holding counter has passed 1200 ticks with the hero this near they
    // fire shots (class kCarrierShotClass, a small box).
    static constexpr uint16_t kCarrierClass = 1274, kCarrierShipClass = 1275, kCarrierTurretClass = 1276,
                              kCarrierEscortClass = 1277, kCarrierShotClass = 184;
    static constexpr float kCarrierReach = 30.0f;
    static constexpr float kCarrierPathStep = 4.0f;
    static constexpr size_t kCarrierPathPoints = 14;
    static constexpr std::array<float, 3> kCarrierSpot = {56.0f, 48.0f + kCarrierReach, 20.0f};
    static constexpr std::array<std::array<float, 3>, 5> kCarrierTurretSpots = {
        {{52.0f, 74.0f, 21.0f}, {60.0f, 74.0f, 21.0f}, {56.0f, 76.0f, 23.0f}, {52.0f, 82.0f, 21.0f}, {60.0f, 82.0f, 21.0f}}};
    static constexpr std::array<uint32_t, 5> kCarrierTurretParts = {12, 13, 14, 15, 16};
    static constexpr std::array<std::array<float, 3>, 5> kCarrierShipSpots = {
        {{48.0f, 72.0f, 21.0f}, {64.0f, 72.0f, 21.0f}, {48.0f, 84.0f, 21.0f}, {64.0f, 84.0f, 21.0f}, {56.0f, 88.0f, 22.0f}}};
    static constexpr std::array<uint32_t, 5> kCarrierShipParts = {1, 9, 10, 11, 5};
    // With `escape`, the level-6 escape controller (class kEscapeClass, its
    // routine in the level's program and at the escape unit's address in the
    // level-6 program) at kHelmetSpot, always updated, a small box. Its block
    // names no group, no path, no cuboid and no message, and the flame guard
    // (`fire_guard`) as the object it waits for: once the guard has left its
    // stand (state 7) and come back to it, the controller's flight (of no
    // path) ends at once and its three-minute countdown runs, shown every
    // frame at (250, 375) of the HUD.
    static constexpr uint16_t kEscapeClass = 1108;
    // With `voruziz_cart`, the level-14 cart (class kVoruzizCartClass, its
    // routine in the level's program and at the cart unit's address in the
    // level-14 program), a plate the hero rides, parked at station 0 (the
    // first point of its path A, kVoruzizCartPathA, east of the hero's
    // start) facing along the path, with the call cuboids of station 0 and
    // of A's end round those points; the hero standing on it near its
    // middle starts the ride to A's end, carried along. And a level-14 rail
    // bot (class kVoruzizRailBotClass, its routine there too, a small box
    // of seven joints) on the level's grind rail (kVoruzizRailStart to
    // kVoruzizRailEnd), its markers, entry point and end cuboid on it; it
    // sleeps unseen until the follow camera turns to the grind camera.
    static constexpr uint16_t kVoruzizCartClass = 685, kVoruzizRailBotClass = 211;
    static constexpr std::array<std::array<float, 3>, 3> kVoruzizCartPathA = {
        {{66.0f, 42.0f, 20.0f}, {70.0f, 42.0f, 20.0f}, {74.0f, 42.0f, 20.0f}}};
    static constexpr std::array<float, 3> kVoruzizRailStart = {40.0f, 60.0f, 20.3f};
    static constexpr std::array<float, 3> kVoruzizRailEnd = {40.0f, 90.0f, 20.3f};
    // With `voruziz_cart_machinery` as well, a level-14 floor pad
    // (kVoruzizPadClass, a plate of 2 x 2 units kVoruzizPadHeight high, which
    // sinks 0.35 into the floor at its start) at kVoruzizPadSpot, its block
    // naming no path; a group lift (kVoruzizLiftClass, a box too small to be
    // seen, at kVoruzizLiftSpot) whose trigger is the pad and whose moby
    // group 0 holds three steps (kVoruzizLiftStepClass, small boxes without
    // a routine) at kVoruzizLiftSteps, sunk 20 below them and hidden until
    // the pad is pressed, then raised in 120 ticks; and the ribbon kill zone
    // (kVoruzizRibbonsClass, a box too small to be seen, at
    // kVoruzizRibbonsSpot, all three of its rails its own row) whose kill
    // cuboid is the one round kVoruzizRibbonsKillZone. Walking east from
    // kVoruzizPadWalkStart the hero steps onto the pad; walking east from
    // kVoruzizRibbonsWalkStart he comes into the kill cuboid.
    static constexpr uint16_t kVoruzizPadClass = 1416, kVoruzizLiftClass = 1352, kVoruzizLiftStepClass = 1351,
                              kVoruzizRibbonsClass = 386;
    static constexpr std::array<float, 3> kVoruzizPadSpot = {60.0f, 54.0f, 20.0f};
    static constexpr float kVoruzizPadHeight = 0.4f;
    static constexpr std::array<float, 3> kVoruzizPadWalkStart = {56.0f, 54.0f, 20.0f};
    static constexpr std::array<float, 3> kVoruzizLiftSpot = {62.0f, 60.0f, 20.0f};
    static constexpr std::array<std::array<float, 3>, 3> kVoruzizLiftSteps = {
        {{64.0f, 57.0f, 20.0f}, {66.0f, 57.0f, 20.0f}, {68.0f, 57.0f, 20.0f}}};
    static constexpr std::array<float, 3> kVoruzizRibbonsSpot = {60.0f, 36.0f, 20.0f};
    static constexpr std::array<float, 3> kVoruzizRibbonsKillZone = {60.0f, 36.0f, 21.0f};
    static constexpr std::array<float, 3> kVoruzizRibbonsWalkStart = {55.0f, 36.0f, 20.0f};
    // With `zurorad_tank`, the level-8 tank (class kZuroradTankClass, its
    // routine in the level's program and at the tank unit's address in the
    // level-8 program), a box three units long on the floor, at the first
    // point of its looping patrol path kZuroradTankPatrol north-east of the
    // hero's start (every point more than its firing reach from the start),
    // with no trigger moby, no barrier and no region: it drives its patrol
    // from the start, its turret turned toward the hero.
    static constexpr uint16_t kZuroradTankClass = 253;
    static constexpr std::array<std::array<float, 3>, 4> kZuroradTankPatrol = {
        {{76.0f, 72.0f, 20.0f}, {86.0f, 72.0f, 20.0f}, {86.0f, 82.0f, 20.0f}, {76.0f, 82.0f, 20.0f}}};
    // The tank's rubble: the two level-8 debris-piece classes it throws
    // (their routine, the loose pieces', beside the tank's in both programs,
    // each class a small box). With `zurorad_tank_rubble` too the tank waits
    // behind a barrier (its own row) and bursts out of it on its first
    // tick with a target, throwing its rubble from the two-unit cube round
    // kZuroradTankRubbleSpot over its first point; then it drives its patrol.
    // It sees the hero only inside its region, the square from the first
    // corner of kZuroradTankRubbleRegion to the second (east of the hero's
    // start: he walks east into it).
    static constexpr std::array<uint16_t, 2> kZuroradRubbleClasses = {784, 785};
    static constexpr std::array<float, 3> kZuroradTankRubbleSpot = {76.0f, 72.0f, 23.0f};
    static constexpr std::array<std::array<float, 2>, 2> kZuroradTankRubbleRegion = {{{60.0f, 40.0f}, {96.0f, 96.0f}}};
    // With `main_road`, the level-6 gadgetbot (class kGadgetbotClass, its
    // routine in the level's program and at the bot unit's address in the
    // level-6 program) four units east of the hero's start, facing east,
    // alone in the level's moby group 0: no regions, no gates, the update
    // order's candidates. At its set-up it spawns its marker
    // (kGadgetbotMarkerClass) and its bubble (kGadgetbotBubbleClass), whose
    // routines are there too, and waits sealed (hidden but to the robot body)
    // until a burst-flagged strike bursts the bubble. Free and in view, it
    // glows in its state's colour at its three joints over its top (the
    // glow texture kGlowTexture).
    static constexpr uint16_t kGadgetbotClass = 857, kGadgetbotBubbleClass = 302, kGadgetbotMarkerClass = 303;
    static constexpr std::array<float, 3> kGadgetbotSpot = {60.0f, 48.0f, 20.0f};
    // And the level-6 shuttle (class kShuttleClass, its routine there too),
    // a plate the hero rides, at rest at the first point of its flight path
    // kShuttleFlight north of the start, every route flying that path with
    // the camera on kShuttleCamera looking along it; no stops, no help, no
    // events. The hero standing on it is offered route 0 and starts it with
    // Triangle, carried north along the path as it shrinks.
    static constexpr uint16_t kShuttleClass = 1109;
    static constexpr std::array<std::array<float, 3>, 3> kShuttleFlight = {
        {{56.0f, 58.0f, 20.0f}, {56.0f, 64.0f, 20.0f}, {56.0f, 70.0f, 20.0f}}};
    static constexpr std::array<std::array<float, 3>, 3> kShuttleCamera = {
        {{50.0f, 54.0f, 24.0f}, {50.0f, 60.0f, 24.0f}, {50.0f, 66.0f, 24.0f}}};
    // With `main_road_merge` too, the level-6 control lift (class
    // kControlLiftClass, its routine there too) at kControlLiftSpot, resting
    // with no height cuboid and no linked gates; its control cuboid the
    // four-unit cube round kControlPointCentre (the hero's start inside it).
    // There, not owning item 6, the hero takes the robot body of the parked
    // body moby (kRobotBodyClass at kRobotBodySpot) with Triangle and is put
    // at kRobotTakeSpot (the take cuboid's centre, outside the control
    // cuboid); the hero's way back is the leave cuboid round the start. A
    // gadgetbot pad (kGadgetbotPadClass, no routine, listed for the bots)
    // stands one unit west of the take spot, facing east, its count
    // kGadgetbotPadCount: its point one unit in front is where the robot
    // body stands. The ring's command ring (with `quick_select_ring`):
    // commands 1 to 4 in its slots 0 to 3, D-pad Left from the centre
    // choosing slot 3 (go to a target).
    static constexpr uint16_t kControlLiftClass = 1061, kRobotBodyClass = 1070, kGadgetbotPadClass = 1302;
    static constexpr std::array<float, 3> kControlLiftSpot = {48.0f, 40.0f, 20.0f};
    static constexpr std::array<float, 3> kRobotBodySpot = {50.0f, 40.0f, 20.0f};
    static constexpr std::array<float, 3> kControlPointCentre = {56.0f, 48.0f, 21.0f};
    static constexpr std::array<float, 3> kRobotTakeSpot = {56.0f, 44.0f, 20.0f};
    static constexpr std::array<float, 3> kGadgetbotPadSpot = {55.0f, 44.0f, 20.0f};
    static constexpr uint32_t kGadgetbotPadCount = 3;
    // With `ravazi_troopers`, two ravazi troopers (class kRavaziTrooperClass,
    // their shots class kRavaziTrooperShotClass, both routines in the level's
    // program and at the units' addresses in the level-3 program), one-unit
    // boxes the wrench strikes, each at the first point of its own level
    // path (three points kRavaziTrooperStep apart, north from its spot in
    // kRavaziTrooperSpots), north of the hero's start and ten from it, within
    // their sight (kRavaziTrooperSight) of it: seen, they turn, aim and fire
    // volleys at him. Neither is linked to a train, so a trooper killed
    // blows up and is removed. kRavaziTrooperStrikeAt is the spot south of
    // the west one where the hero, facing north, strikes it.
    static constexpr uint16_t kRavaziTrooperClass = 574, kRavaziTrooperShotClass = 833;
    static constexpr float kRavaziTrooperSight = 16.0f, kRavaziTrooperRetreat = 2.0f;
    static constexpr std::array<std::array<float, 3>, 2> kRavaziTrooperSpots = {
        {{50.0f, 56.0f, 20.0f}, {62.0f, 56.0f, 20.0f}}};
    static constexpr std::array<float, 3> kRavaziTrooperStep = {0.0f, 4.0f, 0.0f};
    static constexpr std::array<float, 3> kRavaziTrooperStrikeAt = {50.0f, 54.0f, 20.0f};
    // With `zezadu_beast`, the level-7 swamp beast (class kZezaduBeastClass,
    // health kZezaduBeastHealth) on the floor at kZezaduBeastSpot, north of
    // the hero's start and farther than its chase reach from it, with no
    // arena cuboid and no paths: it stands and stomps (shock rings of
    // kZezaduRingClass), lays its fire line, spits its globs
    // (kZezaduGlobClass) when the hero comes close. And the swamp creature
    // (kZezaduSwampClass) at kZezaduSwampSpot east of the start, beyond
    // the reach of the beast's rings, roaming a square
    // of half-side kZezaduSwampRoam and hunting in one of kZezaduSwampHunt
    // round its spot. Their routines lie in the level's program and at the
    // units' addresses in the level-7 program.
    static constexpr uint16_t kZezaduBeastClass = 1106, kZezaduSwampClass = 1059;
    static constexpr uint16_t kZezaduRingClass = 1046, kZezaduGlobClass = 1049;
    static constexpr float kZezaduBeastHealth = 30.0f, kZezaduBeastWornHealth = 1.0f;
    // Its FX textures (its rings', fire line's, shimmer's and beam's), one
    // colour each.
    static constexpr std::array<uint16_t, 4> kZezaduBeastFxTextures = {58, 59, 60, 61};
    static constexpr std::array<std::array<uint8_t, 3>, 4> kZezaduBeastFxColours = {
        {{255, 96, 0}, {255, 176, 32}, {160, 200, 255}, {255, 255, 176}}};
    static constexpr std::array<float, 3> kZezaduBeastSpot = {44.0f, 62.0f, 20.0f};
    static constexpr std::array<float, 3> kZezaduSwampSpot = {80.0f, 40.0f, 20.0f};
    static constexpr float kZezaduSwampRoam = 4.0f, kZezaduSwampHunt = 6.0f;
    // With `zezadu_floats` as well, two riding floats (kZezaduFloatClass,
    // plates kVazeraLiftPlateSide square) in moby group 0 east of the beast,
    // at kZezaduBeastFloatSpots, resting at kZezaduBeastFloatRest (their
    // tops just over the floor), both marked to come back. The first leads
    // the group and is linked to the beast: once the group is signalled it
    // waits its delay (kZezaduBeastFloatDelays, one each) and hands the
    // beast drop point kZezaduBeastFloatDrop, which starts its fall. The
    // beast gets a walk path round its spot (kZezaduBeastWalk, the points
    // tagged 0 to 3 in that order) and a drop-point path (kZezaduBeastDrops);
    // its fall and climb sequences are long enough for the climb (240
    // frames). And one of the beast's platforms (kZezaduBeastPlatformClass,
    // a plate like the floats', first platform of drop point
    // kZezaduBeastFloatDrop) floats at kZezaduBeastPlatformSpot, more than a
    // unit over the floor: a hero standing on it draws the beam.
    static constexpr uint16_t kZezaduBeastPlatformClass = 1114;
    static constexpr std::array<float, 3> kZezaduBeastPlatformSpot = {54.0f, 58.0f, 21.2f};
    static constexpr std::array<std::array<float, 3>, 2> kZezaduBeastFloatSpots = {
        {{47.0f, 62.0f, 19.95f}, {50.5f, 62.0f, 19.95f}}};
    static constexpr float kZezaduBeastFloatRest = 19.95f;
    static constexpr std::array<uint8_t, 2> kZezaduBeastFloatDelays = {40, 10};
    static constexpr uint8_t kZezaduBeastFloatDrop = 1;
    static constexpr std::array<std::array<float, 3>, 4> kZezaduBeastWalk = {
        {{40.0f, 56.0f, 20.0f}, {48.0f, 56.0f, 20.0f}, {48.0f, 68.0f, 20.0f}, {40.0f, 68.0f, 20.0f}}};
    static constexpr std::array<std::array<float, 3>, 4> kZezaduBeastDrops = {
        {{42.0f, 60.0f, 20.0f}, {46.0f, 58.0f, 20.0f}, {46.0f, 66.0f, 20.0f}, {42.0f, 66.0f, 20.0f}}};
    // With `ravazi_path_platforms`, the level-3 path platforms: their spawner
    // (class kRavaziPathSpawnerClass, a small box beside the path's start)
    // and the platforms it fills its path with (class
    // kRavaziPathPlatformClass, plates the hero rides), both routines in the
    // level's program and at the units' addresses in the level-3 program.
    // The path, kRavaziPlatformPath east of the hero's start on the floor,
    // has six points four units apart; the platforms ride it east at 0.05 a
    // tick and leave it four units before its end.
    static constexpr uint16_t kRavaziPathSpawnerClass = 899, kRavaziPathPlatformClass = 898;
    static constexpr std::array<std::array<float, 3>, 6> kRavaziPlatformPath = {
        {{66.0f, 42.0f, 20.0f}, {70.0f, 42.0f, 20.0f}, {74.0f, 42.0f, 20.0f}, {78.0f, 42.0f, 20.0f},
         {82.0f, 42.0f, 20.0f}, {86.0f, 42.0f, 20.0f}}};
    static constexpr std::array<float, 3> kRavaziPathSpawnerSpot = {64.0f, 40.0f, 20.0f};
    // With `ravazi_train`, the level-3 train: its engine (class
    // kRavaziTrainClass, a plate), one car of that class (a plate the hero
    // rides) coupled kRavaziTrainCoupling behind it, the hidden runner it
    // follows and its departure look-at (kRavaziTrainLookClass, a small box
    // with no routine), the train's routine in the level's program and at
    // the unit's address in the level-3 program. The track,
    // kRavaziTrainTrack, runs east along the floor's north side from the
    // station (point kRavaziTrainStation heading east, the track's first
    // point, so that putting the train on its track and at its station are
    // one place), where the runner waits, the engine kRavaziTrainLead behind
    // it and the car at kRavaziTrainCarSpot. The departure cuboid, round the car,
    // starts the train when the hero walks in: from standing it gains
    // kRavaziTrainCruise / 300 a tick and runs at kRavaziTrainCruise (a
    // second's travel) from 300 ticks on. No approach, arrival look-at,
    // restart cuboid or troopers: it runs on along the track.
    static constexpr uint16_t kRavaziTrainClass = 822, kRavaziTrainLookClass = 1213;
    static constexpr float kRavaziTrainCruise = 12.0f, kRavaziTrainCoupling = 4.0f, kRavaziTrainLead = 20.0f;
    static constexpr std::array<std::array<float, 3>, 7> kRavaziTrainTrack = {
        {{76.0f, 92.0f, 20.0f}, {96.0f, 92.0f, 20.0f}, {116.0f, 92.0f, 20.0f}, {136.0f, 92.0f, 20.0f},
         {156.0f, 92.0f, 20.0f}, {176.0f, 92.0f, 20.0f}, {196.0f, 92.0f, 20.0f}}};
    static constexpr std::array<float, 3> kRavaziTrainStation = {76.0f, 92.0f, 20.0f};
    // The engine's origin is its pulling joint; the car's lies the pull
    // (10) and its coupling behind it.
    static constexpr std::array<float, 3> kRavaziTrainCarSpot = {
        kRavaziTrainStation[0] - kRavaziTrainLead - 10.0f - kRavaziTrainCoupling, 92.0f, 20.0f};
    static constexpr std::array<float, 3> kRavaziTrainLookSpot = {60.0f, 94.0f, 20.0f};
    // With `ravazi_hover_ship`, the level-3 hover ship (class
    // kRavaziHoverShipClass, a box, its routine in the level's program and
    // at the unit's address in the level-3 program), waiting at the first
    // point of its entry spline kRavaziHoverEntry (south of the floor, high,
    // running east and down in equal steps) until the hero enters its wake
    // cuboid round kRavaziHoverWakeSpot (north of the start); then it flies
    // the spline in and takes its attack path, kRavaziHoverAttack. No fire
    // or exit cuboids, no exit splines, no passenger.
    static constexpr uint16_t kRavaziHoverShipClass = 631;
    static constexpr std::array<std::array<float, 3>, 6> kRavaziHoverEntry = {
        {{36.0f, 24.0f, 34.0f}, {44.0f, 24.0f, 32.0f}, {52.0f, 24.0f, 30.0f}, {60.0f, 24.0f, 28.0f},
         {68.0f, 24.0f, 26.0f}, {76.0f, 24.0f, 24.0f}}};
    static constexpr std::array<std::array<float, 3>, 3> kRavaziHoverAttack = {
        {{76.0f, 24.0f, 24.0f}, {84.0f, 24.0f, 24.0f}, {92.0f, 24.0f, 24.0f}}};
    static constexpr std::array<float, 3> kRavaziHoverWakeSpot = {56.0f, 72.0f, 20.0f};
    // With `ravazi_ferry`, the level-3 ferry (class kRavaziFerryClass, a
    // plate, its routine in the level's program and at the unit's address
    // in the level-3 program), dormant and hidden at the start of its end-0
    // path, at kRavaziFerryEnds[0] south of the floor, until the hero enters
    // its wake cuboid round kRavaziFerryWakeSpot (north of the floor, nearer
    // the end-1 path's start, kRavaziFerryEnds[1]); then it shows and
    // crosses to that end. The end-1 path runs back.
    static constexpr uint16_t kRavaziFerryClass = 1012;
    static constexpr std::array<std::array<float, 3>, 2> kRavaziFerryEnds = {
        {{36.0f, 24.0f, 24.0f}, {76.0f, 24.0f, 24.0f}}};
    static constexpr std::array<float, 3> kRavaziFerryWakeSpot = {64.0f, 72.0f, 20.0f};
    static constexpr float kCannonReach = 200.0f;
    static constexpr std::array<float, 3> kCannonSpot = {56.0f, 48.0f + kCannonReach, 20.0f};
    static constexpr std::array<float, 3> kCannonMuzzle = {1.5f, 0.0f, 0.75f};
    // The Vazor-e-Vid (item 21, with `morph_ray_model`): its definition names
    // the Roridev's model, with its hold flags, so that given it the hero
    // draws it and, the attack button held, burns its beam.
    static constexpr uint32_t kMorphRayItem = 21;
    // The electric fist (item 18, with `fist_model`): its definition names
    // the Roridev's model, with its hold flags.
    static constexpr uint32_t kFistItem = 18;
    // The water pump (item 22, with `pump_model`): its definition names the
    // Roridev's model, with its hold flags.
    static constexpr uint32_t kPumpItem = 22;
    // The PDA (item 32, with `pda_model`): its definition names the
    // Roridev's model, with its hold flags.
    static constexpr uint32_t kPdaItem = 32;
    // With `pda_scene`: scene 0 of level 1, the scene the PDA asks for, one
    // chunk of this many ticks without actors.
    static constexpr int16_t kPdaSceneTicks = 30;
    // The Zadazeru (item 13, with `zadazeru`): its definition names the
    // Roridev's model, with its hold flags; the level's classes hold its
    // guided bomb (a small box) and the bomb's exhaust glow, never placed.
    static constexpr uint32_t kZadazeruItem = 13;
    static constexpr uint16_t kZadazeruBombClass = 172;
    static constexpr uint16_t kZadazeruGlowClass = 179;
    // The Rovudedevu (item 11, with `rovudedevu_model`): its definition names
    // the Roridev's model, with its hold flags, so that given it the hero
    // draws it and, the attack button held, launches its missiles.
    static constexpr uint32_t kRovudedevuItem = 11;
    // Its missile's class, a class of the level with `rovudedevu_model`.
    static constexpr uint16_t kRovudedevuMissileClass = 153;
    // The bomb glove (item 10, with `bomb_glove`): its definition names its
    // hand model (class 192, the Roridev's model under the glove's class),
    // with the Roridev's hold flags, and its bomb's class (a small box) is a
    // class of the level.
    static constexpr uint32_t kBombGloveItem = 10;
    static constexpr uint16_t kBombGloveModelClass = 192;
    static constexpr uint16_t kBombClass = 121;
    // The mine glove (item 17, with `mine_glove`): as the bomb glove, its
    // hand model class 190 and its mine's class 74.
    static constexpr uint32_t kMineGloveItem = 17;
    static constexpr uint16_t kMineGloveModelClass = 190;
    static constexpr uint16_t kMineClass = 74;
    // The doom glove (item 20, with `doom_glove`): its definition names its
    // hand model (class 229, the Roridev's model under the glove's class),
    // with the Roridev's hold flags; its dispenser (class 230) and the doom
    // bots it lets out (class 186), small boxes, are classes of the level.
    static constexpr uint32_t kDoomGloveItem = 20;
    static constexpr uint16_t kDoomGloveModelClass = 229;
    static constexpr uint16_t kBotDispenserClass = 230;
    static constexpr uint16_t kDoomBotClass = 186;
    // With `path_flyer`, a level-2 path flyer (class 1212, variant A, a box a
    // unit across, a 184-byte block) on a path of its own (the level's
    // last): ten points round kPathFlyerCentre, kPathFlyerRadius out, at
    // kPathFlyerHeight (every other one a unit higher). It sets off from
    // point 0 and flies about a third of a unit a tick round the ten, in
    // the level's moby group 0 alone, pulsing its colour.
    static constexpr uint16_t kPathFlyerClass = 1212;
    static constexpr std::array<float, 2> kPathFlyerCentre = {70.0f, 40.0f};
    static constexpr float kPathFlyerRadius = 10.0f, kPathFlyerHeight = 28.0f;
    // With `turntable`, a turning platform of level 2 (class
    // kTurntableClass, its routine in both programs) at kTurntableSpot, the
    // lift's plate with a ride record; it turns a twelfth of a degree a
    // tick, and the hero standing on it at kTurntableRideSpot (off its
    // centre) turns with it.
    static constexpr uint16_t kTurntableClass = 707;
    static constexpr std::array<float, 3> kTurntableSpot = {70.0f, 62.0f, 20.0f};
    static constexpr std::array<float, 3> kTurntableRideSpot = {71.0f, 62.0f, 20.2f};
    // With `beamer`, the vuduza beams' manager (class kBeamManagerClass, its
    // 8-byte block naming FX textures 0 and 0) and a beamer (class
    // kBeamerClass, its 480-byte block with no region, path or rival) at
    // kBeamerSpot, kBeamerReach north of the hero's start: the level-0
    // program (this level's copy) holds both routines at the units'
    // addresses and the level's own program at its. The beamer guards, faces the hero (in its range of
    // 24), claims a beam slot, winds up and fires: a beam five units long
    // from its emitter (joint 0, kBeamerEmitter above and ahead of its feet)
    // for four loops of its firing sequence, short of the hero; then it
    // recovers and fires again. The manager draws the beam (glows and
    // ribbons) while the beamer refreshes its slot.
    static constexpr uint16_t kBeamerClass = 1440, kBeamManagerClass = 1471;
    static constexpr float kBeamerReach = 10.0f;
    static constexpr std::array<float, 3> kBeamerSpot = {56.0f, 48.0f + kBeamerReach, 20.0f};
    static constexpr std::array<float, 3> kBeamManagerSpot = {60.0f, 60.0f, 20.0f};
    static constexpr std::array<float, 3> kBeamerEmitter = {0.5f, 0.0f, 1.0f};
    // The Z.E.V.I. (item 23, with `zevi_model`): its definition names the
    // Roridev's model with its hold flags; its missiles are of class 457, a
    // class of every demo level 1 (the burning wreck's).
    static constexpr uint32_t kZeviItem = 23;
    // The Zazaroz whistle (item 14, with `whistle_model`): its definition
    // names the Roridev's model with its hold flags.
    static constexpr uint32_t kWhistleItem = 14;

    // With `switch_scene`: scene kSwitchScene of level 1, the scene QZ_SCENE
    // names, one chunk of kSwitchSceneTicks ticks without actors.
    static constexpr uint64_t kSwitchScene = 1;
    static constexpr int16_t kSwitchSceneTicks = 24;
    // With `switch_scene_actors` too: its two actors, a ship (the folder's
    // "global/spaceships/001.bin") and a class no level holds.
    static constexpr uint32_t kSwitchSceneShip = 531;
    static constexpr uint32_t kSwitchSceneAbsentClass = 4000;
    // With `queued_scene` too: scene kQueuedScene of level 1 (the scene the
    // PDA asks for), one chunk of kQueuedSceneTicks ticks without actors,
    // beside kSwitchScene in the same header.
    static constexpr uint64_t kQueuedScene = 0;
    static constexpr int16_t kQueuedSceneTicks = 40;
    // With `queued_scene_speech` too: that scene's speech in the first
    // language, a line of kQueuedSpeechBlocks sample blocks at 22050 Hz.
    static constexpr size_t kQueuedSpeechBlocks = 400;

    // With `in_level_movie`: movie kInLevelMovie, the movie QZ_PLAY_MOVIE
    // names, is the file "global/mpegs/003.bin": a movie stream container
    // with an MPEG-2 video stream (kInLevelMovieWidth × kInLevelMovieHeight,
    // frame rate code 4, kInLevelMoviePictures intra pictures of grey
    // macroblock columns, luma in_level_movie_luma) and one audio sub-stream
    // (id 0, 22050 Hz stereo), in packs of kInLevelMoviePackChunk video bytes.
    static constexpr int32_t kInLevelMovie = 1;
    static constexpr uint32_t kInLevelMovieWidth = 512;
    static constexpr uint32_t kInLevelMovieHeight = 416;
    static constexpr uint32_t kInLevelMoviePictures = 3;
    static constexpr size_t kInLevelMoviePackChunk = 2000;
    // The luma of picture `picture`'s macroblock column `column`.
    static constexpr int in_level_movie_luma(uint32_t picture, uint32_t column) {
        return int(40 + 4 * column + 20 * picture);
    }

    // With `dedaza_drifters`, three level-4 drifters (class
    // kDedazaDrifterClass, small boxes) hang in the air at
    // kDedazaDrifterSpots round the hero's start: with the camera near, each
    // waits a random while, then appears, grows in, sinks slowly to the floor
    // and rests there on its soft bounces.
    static constexpr uint16_t kDedazaDrifterClass = 642;
    static constexpr std::array<std::array<float, 3>, 3> kDedazaDrifterSpots = {
        {{60.0f, 45.0f, 23.0f}, {52.0f, 52.0f, 24.0f}, {59.0f, 53.0f, 22.5f}}};
    // With `dedaza_pickup`, the level-4 item pickup (class
    // kDedazaPickupClass, a small box, its routine in the level's program
    // and at the unit's address in the level-4 program) on the way north
    // from kDedazaWalkStart into the pit, and its checkpoint moby
    // (kDedazaCheckpointClass, a small box with no routine) at
    // kDedazaCheckpointSpot facing kDedazaCheckpointYaw: the hero who walks
    // by within 3 takes it and the respawn checkpoint moves to the
    // checkpoint moby, so the death in the pit brings him back there.
    static constexpr uint16_t kDedazaPickupClass = 1120, kDedazaCheckpointClass = 1213;
    static constexpr std::array<float, 3> kDedazaPickupSpot = {52.0f, 74.5f, 20.0f};
    static constexpr std::array<float, 3> kDedazaWalkStart = {52.0f, 69.0f, 20.0f};
    static constexpr float kDedazaWalkYaw = 1.5707964f;
    static constexpr std::array<float, 3> kDedazaCheckpointSpot = {62.0f, 70.0f, 20.0f};
    static constexpr float kDedazaCheckpointYaw = 0.5f;
    // With `zaduvo_breakables`, the first tiered breakable of level 9
    // (class kZaduvoTierClass, a box kZaduvoTierSides[0] on a side; its next
    // tiers kZaduvoTierClass + 1 to + 3, smaller boxes of the further sides,
    // and the chunks kZaduvoChunkClass and + 1, specks; their routine in the
    // level's program and at the unit's address in the level-9 program)
    // standing on the floor at kZaduvoTierSpot north of the start, its flag
    // id kZaduvoTierFlag. A hit whose flag word has bit 0x04 breaks it into
    // the next tier; any other hit is dropped.
    static constexpr uint16_t kZaduvoTierClass = 1285, kZaduvoChunkClass = 320;
    static constexpr std::array<float, 4> kZaduvoTierSides = {2.0f, 1.5f, 1.0f, 0.6f};
    static constexpr std::array<float, 3> kZaduvoTierSpot = {56.0f, 56.0f, 20.0f};
    static constexpr int32_t kZaduvoTierFlag = 5;
    // With `zaduvo_pack`, a pack of level-9 pack biters (kZaduvoPackClass,
    // small boxes of eight sequences of 32 frames; their routine in the
    // level's program and at the unit's address in the level-9 program):
    // three at kZaduvoPackSpots, the first the leader of the other two, east
    // of the hero's walk kZaduvoPackWalkStart along the north side, and a
    // fourth at kZaduvoPackDeadlySpot on the floor's patch of deadly ground
    // (surface class 1: the floor cells between kZaduvoPackDeadlyMin and
    // kZaduvoPackDeadlyMax), more than 40 from the walk's start. A biter
    // does nothing while the hero is farther than 40; the one on the deadly
    // ground blows up as soon as he comes nearer, the pack bites him.
    static constexpr uint16_t kZaduvoPackClass = 193;
    static constexpr std::array<std::array<float, 3>, 3> kZaduvoPackSpots = {{{84.0f, 88.0f, 20.0f},
                                                                              {86.0f, 86.0f, 20.0f},
                                                                              {86.0f, 90.0f, 20.0f}}};
    static constexpr std::array<float, 3> kZaduvoPackDeadlySpot = {92.0f, 80.0f, 20.0f};
    static constexpr std::array<float, 2> kZaduvoPackDeadlyMin = {88.0f, 76.0f};
    static constexpr std::array<float, 2> kZaduvoPackDeadlyMax = {96.0f, 84.0f};
    static constexpr std::array<float, 3> kZaduvoPackWalkStart = {50.0f, 88.0f, 20.0f};
    // With `zaduvo_meteors`, the level-9 meteor shower's controller (class
    // kZaduvoMeteorClass, a small box; its routine in the level's program,
    // for the shower's classes kZaduvoMeteorClass to + 4, and at the unit's
    // address in the level-9 program) at kZaduvoMeteorSpot on a path of the
    // five points kZaduvoMeteorPath, east of the hero's start. On its first
    // run (in the level start's first pass) it drops 23 falling meteors and
    // strings 50 sky meteors along its path; the level has
    // room for them.
    static constexpr uint16_t kZaduvoMeteorClass = 263;
    static constexpr std::array<float, 3> kZaduvoMeteorSpot = {66.0f, 48.0f, 22.0f};
    static constexpr std::array<std::array<float, 3>, 5> kZaduvoMeteorPath = {{{0.0f, 0.0f, 80.0f},
                                                                               {150.0f, 40.0f, 85.0f},
                                                                               {300.0f, -20.0f, 80.0f},
                                                                               {450.0f, 30.0f, 90.0f},
                                                                               {600.0f, 0.0f, 80.0f}}};
    // With `zaduvo_raft`, the level-9 raft (kZaduvoRaftClass, a plate of
    // kVazeraLiftPlateSide square and kVazeraLiftPlateHeight high that
    // carries the hero, its motion record at 32 named by word 2; its routine
    // in the level's program and at the unit's address in the level-9
    // program) floating on the floor at the first of kZaduvoRaftPath's
    // points, enabled, without call zones; the path runs east along the
    // floor's north side, clear of the pit and the solid mobys. Once the
    // hero stands on it, it cruises the path stern first to its last point
    // and waits there.
    static constexpr uint16_t kZaduvoRaftClass = 1766;
    static constexpr std::array<std::array<float, 3>, 3> kZaduvoRaftPath = {
        {{48.0f, 88.0f, 20.0f}, {66.0f, 88.0f, 20.0f}, {80.0f, 86.0f, 20.0f}}};
    // With `dedaza_flock`, a level-4 flock leader (class
    // kDedazaFlockLeaderClass, a box) placed at kDedazaFlockCentre north of
    // the hero's start: on its first tick it spawns kDedazaFlockMembers
    // members (class kDedazaFlockMemberClass, smaller boxes) round itself,
    // then goes round its circle of radius kDedazaFlockRadius about that
    // spot, a fifth of a degree a tick, the members following it.
    static constexpr uint16_t kDedazaFlockLeaderClass = 86, kDedazaFlockMemberClass = 85;
    static constexpr std::array<float, 3> kDedazaFlockCentre = {56.0f, 60.0f, 23.0f};
    static constexpr float kDedazaFlockRadius = 16.0f, kDedazaFlockLeaderSide = 1.2f, kDedazaFlockMemberSide = 0.8f;
    static constexpr int32_t kDedazaFlockMembers = 6;
    // With `zezadu_rides`, two rides of level 7, both plates
    // (kVazeraLiftPlateSide square, kVazeraLiftPlateHeight high) whose
    // routines lie in the level's program and at the units' addresses in the
    // level-7 program. Both are in respawn group kZezaduRideGroup, which the
    // start state marks done on level 1 (its mission byte 255): the lift runs
    // and the floats start out sunk. The lift (kZezaduLiftClass) waits at
    // kZezaduLiftBottom on the floor, armed, and once the hero stands on it
    // rises straight to kZezaduLiftTop in kZezaduLiftTravel seconds of full
    // speed after its ramp. The two floats (kZezaduFloatClass, the first the
    // leader, both marked to come back) rest at the floor's height in the
    // pit, at kZezaduFloatSpots, the first flush with the pit's west edge:
    // they start five under their rest, come up and bob to a stop, and sink
    // under a rider by kZezaduFloatRiderSink a tick, down to kZezaduFloatSag
    // under their rest. Walking east from kZezaduFloatWalkStart the hero
    // steps onto the first.
    static constexpr uint16_t kZezaduLiftClass = 1474, kZezaduFloatClass = 1069;
    static constexpr uint8_t kZezaduRideGroup = 1;
    static constexpr std::array<float, 3> kZezaduLiftBottom = {62.0f, 90.0f, 20.0f};
    static constexpr std::array<float, 3> kZezaduLiftTop = {62.0f, 90.0f, 24.0f};
    static constexpr float kZezaduLiftTravel = 2.0f;
    static constexpr std::array<std::array<float, 3>, 2> kZezaduFloatSpots = {
        {{49.5f, 80.0f, 20.0f}, {53.5f, 80.0f, 20.0f}}};
    static constexpr float kZezaduFloatRiderSink = 0.004166667f, kZezaduFloatSag = 2.6f;
    static constexpr std::array<float, 3> kZezaduFloatWalkStart = {46.0f, 80.0f, 20.0f};
    // With `zurorad_battle`, the level-8 gunship battle, its routines in the
    // level's program and at the units' addresses in the level-8 program:
    // the manned turret (kZuroradTurretClass, its two barrels of
    // kZuroradBarrelClass spawned at its set-up) on the floor at
    // kZuroradTurretSpot facing east, in respawn group kZuroradTurretGroup,
    // which the start state marks done on level 1 (its mission byte 255), so
    // that the hero standing at its spot is seated; four gunships of
    // kZuroradGunshipClasses, each circling its patrol loop (centre
    // kZuroradGunshipLoops[k], radius and height in the last two lanes) with
    // its combat loop a third smaller above it, each spawning its parts
    // (kZuroradGunshipPartClasses) at its set-up; a seated turret switches
    // them to combat and sends their attack drones (kZuroradDroneClass) at
    // itself in waves. Away from the battle stand a path bomber of the same
    // class waiting with no path at kZuroradBomberSpot, a hop gunner
    // (kZuroradHopGunnerClass, its gun of kZuroradHopGunClass) at
    // kZuroradHopGunnerSpot on its hop and patrol paths, which wakes once
    // the view comes within 40 of it, a grenadier (kZuroradGrenadierClass)
    // with no cover to take at kZuroradGrenadierSpot and a hover zapper
    // (kZuroradZapperClass) wandering the square region round
    // kZuroradZapperSpot.
    static constexpr uint16_t kZuroradTurretClass = 440, kZuroradBarrelClass = 566;
    static constexpr std::array<uint16_t, 4> kZuroradGunshipClasses = {444, 462, 463, 463};
    static constexpr std::array<uint16_t, 10> kZuroradGunshipPartClasses = {441, 442, 443, 445, 448,
                                                                            449, 450, 451, 464, 465};
    static constexpr uint16_t kZuroradDroneClass = 435, kZuroradHopGunnerClass = 1023, kZuroradHopGunClass = 1025;
    static constexpr uint16_t kZuroradHopShotClass = 1292, kZuroradGrenadierClass = 333, kZuroradZapperClass = 252;
    static constexpr uint8_t kZuroradTurretGroup = 2;
    static constexpr std::array<float, 3> kZuroradTurretSpot = {84.0f, 84.0f, 20.0f};
    static constexpr std::array<std::array<float, 4>, 4> kZuroradGunshipLoops = {{{140.0f, 84.0f, 40.0f, 50.0f},
                                                                                  {130.0f, 130.0f, 30.0f, 60.0f},
                                                                                  {84.0f, 150.0f, 35.0f, 45.0f},
                                                                                  {150.0f, 40.0f, 30.0f, 55.0f}}};
    static constexpr std::array<float, 3> kZuroradBomberSpot = {40.0f, 90.0f, 30.0f};
    static constexpr std::array<float, 3> kZuroradHopGunnerSpot = {36.0f, 36.0f, 20.0f};
    static constexpr std::array<float, 3> kZuroradGrenadierSpot = {92.0f, 36.0f, 20.0f};
    static constexpr std::array<float, 3> kZuroradZapperSpot = {36.0f, 60.0f, 20.0f};
    // With `dedaza_units`, four units of level 4 in the strip west of the
    // wall block, their routines in the level's program and at the units'
    // addresses in the level-4 program.
    // - The value holder (kDedazaHolderClass, a small box with no routine of
    //   its own) at kDedazaHolderSpot holds the value 1 and a full-turn
    //   factor of 1.
    // - The crank (kDedazaCrankClass, a small box) at kDedazaCrankSpot names
    //   the holder and carries nothing; its partner word (-2) lets the hero
    //   turn it interacting with nothing, so once he stands or walks it
    //   turns, the holder's value falling from 1 to 0 in kDedazaCrankTurnTicks
    //   ticks.
    // - The floating platform (kDedazaFloatClass, a plate kVazeraLiftPlateSide
    //   square and kVazeraLiftPlateHeight high that carries riders, with three
    //   spinning joints) at kDedazaFloatSpot follows the holder: it hovers
    //   kDedazaFloatRise x (1 - value) above its spot, bobbing
    //   kDedazaFloatBob with its animation, and so rises kDedazaFloatRise
    //   while the crank turns.
    // - The path slider (kDedazaSliderClass, a small box) slides with the
    //   same value along kDedazaSliderPath, from its first point to its last.
    // - A brawler (kDedazaBrawlerClass, a box of kDedazaBrawlerSide on eight
    //   joints, its limbs kDedazaBrawlerReach ahead of it, ten sequences of
    //   48 frames) at kDedazaBrawlerSpot, sight range kDedazaBrawlerSight, no
    //   patrol, guard posts or bounding area: it wanders near home and comes
    //   at the hero within its sight, striking him once close.
    static constexpr uint16_t kDedazaHolderClass = 280, kDedazaCrankClass = 434, kDedazaFloatClass = 481;
    static constexpr uint16_t kDedazaSliderClass = 617, kDedazaBrawlerClass = 340;
    static constexpr std::array<float, 3> kDedazaHolderSpot = {34.0f, 44.0f, 20.0f};
    static constexpr std::array<float, 3> kDedazaCrankSpot = {34.0f, 46.0f, 20.0f};
    static constexpr std::array<float, 3> kDedazaFloatSpot = {36.0f, 36.0f, 20.0f};
    static constexpr std::array<std::array<float, 3>, 3> kDedazaSliderPath = {
        {{33.0f, 40.0f, 21.0f}, {33.0f, 46.0f, 21.0f}, {33.0f, 52.0f, 21.0f}}};
    static constexpr int32_t kDedazaCrankTurnTicks = 120;
    static constexpr float kDedazaFloatRise = 15.0f, kDedazaFloatBob = 0.75f;
    static constexpr std::array<float, 3> kDedazaBrawlerSpot = {36.0f, 72.0f, 20.0f};
    static constexpr float kDedazaBrawlerSight = 8.0f, kDedazaBrawlerSide = 1.0f, kDedazaBrawlerReach = 0.8f;
    // With `dedaza_logger`, the level-4 logger (kDedazaLoggerClass, a box on
    // fourteen joints with fourteen sequences, carrying a smaller box of
    // kDedazaLoggerPartnerClass that it spawns itself) standing at its post,
    // the first of kDedazaLoggerPath's points, in the strip west of the wall
    // block; its sight kDedazaLoggerSight keeps it idle while the hero stays
    // east of the wall. Its trigger cuboid (kDedazaLoggerTriggerHalf on a
    // side round kDedazaLoggerTrigger) lies on the hero's way north from
    // kDedazaLoggerWalkStart: once he enters it, the logger walks its path
    // south, point by point, and idles at its last.
    static constexpr uint16_t kDedazaLoggerClass = 217, kDedazaLoggerPartnerClass = 570;
    static constexpr std::array<std::array<float, 3>, 3> kDedazaLoggerPath = {
        {{36.0f, 72.0f, 20.0f}, {36.0f, 62.0f, 20.0f}, {36.0f, 52.0f, 20.0f}}};
    static constexpr float kDedazaLoggerSight = 3.0f;
    static constexpr std::array<float, 3> kDedazaLoggerTrigger = {50.0f, 62.0f, 21.0f};
    static constexpr float kDedazaLoggerTriggerHalf = 2.0f;
    static constexpr std::array<float, 3> kDedazaLoggerWalkStart = {50.0f, 52.0f, 20.0f};
    // With `ravazi_riser`, the level-3 riser (kRavaziRiserClass, a plate
    // kVazeraLiftPlateSide square and kVazeraLiftPlateHeight high, solid to
    // the moby collision) at kRavaziRiserSpot, its routine in the level's
    // program and at the unit's address in the level-3 program. Its spawn id
    // is recorded destroyed on level 1 in the start state, so from the first
    // tick it rises kRavaziRiserRise at kRavaziRiserStep a tick and stays up.
    static constexpr uint16_t kRavaziRiserClass = 997;
    static constexpr std::array<float, 3> kRavaziRiserSpot = {36.0f, 36.0f, 20.0f};
    static constexpr float kRavaziRiserRise = 4.0f, kRavaziRiserStep = 1.0f / 60.0f;
    // With `zezadu_hazards`, the level-7 mine conveyor and a shell launcher,
    // whose routines (and those of the conveyor's mines and the launcher's
    // shells) lie in the level's program and at the units' addresses in the
    // level-7 program. The conveyor (kZezaduConveyorClass, a small box at
    // kZezaduConveyorSpot) carries the kZezaduConveyorMines mines
    // (kZezaduConveyorMineClass) of moby group 0 round the closed square
    // kZezaduConveyorLoop at kZezaduConveyorSpeed a second,
    // kZezaduConveyorSpacing apart; a mine wakes only for a target within
    // kZezaduConveyorRange. The launcher (kZezaduLauncherClass) stands at
    // kZezaduLauncherSpot, its middle (where its shells leave from and
    // come down to) three quarters above the ledge it stands on, the shells
    // landing on the ledge or past its edge on the floor, starts after kZezaduLauncherStartDelay frames
    // (and up to ten more) and lobs its shells (kZezaduLauncherShellClass)
    // 3 to 11 units round it in bursts; it stands within 40 of the view at
    // the start, where it fires every shot of a burst.
    static constexpr uint16_t kZezaduConveyorClass = 871, kZezaduConveyorMineClass = 1112;
    static constexpr uint16_t kZezaduLauncherClass = 1041, kZezaduLauncherShellClass = 882;
    static constexpr std::array<float, 3> kZezaduConveyorSpot = {78.0f, 88.0f, 20.0f};
    static constexpr std::array<std::array<float, 3>, 4> kZezaduConveyorLoop = {
        {{72.0f, 82.0f, 21.0f}, {84.0f, 82.0f, 21.0f}, {84.0f, 94.0f, 21.0f}, {72.0f, 94.0f, 21.0f}}};
    static constexpr int32_t kZezaduConveyorMines = 3;
    static constexpr float kZezaduConveyorSpeed = 3.0f, kZezaduConveyorSpacing = 4.0f, kZezaduConveyorRange = 6.0f;
    static constexpr std::array<float, 3> kZezaduLauncherSpot = {74.0f, 66.0f, 22.75f};
    static constexpr uint32_t kZezaduLauncherStartDelay = 30;
    // With `zurorad_ferry`, the level-8 ferry and a grenadier, their routines
    // in the level's program and at the units' addresses in the level-8
    // program. The ferry (kZuroradFerryClass, a plate) docks at the start of
    // path A (kZuroradFerryPathA), flush with the ledge's east edge at the
    // ledge's height, the nearest dock to a hero on the ledge; B starts
    // elsewhere, and all three end at the common dock, A's far end. No deck
    // region. Walking east from kZuroradFerryWalkStart the hero steps onto
    // it. On the triangle button it carries the hero
    // along A to the common dock, where it docks again. The grenadier
    // (kZuroradGrenadierClass, health kZuroradFerryGrenadierHealth, no cover
    // group) stands at kZuroradFerryGrenadierSpot, far from the ferry's docks.
    static constexpr uint16_t kZuroradFerryClass = 424;
    static constexpr std::array<std::array<float, 3>, 2> kZuroradFerryPathA = {{{81.6f, 66.0f, 22.0f}, {94.0f, 66.0f, 22.0f}}};
    static constexpr std::array<std::array<float, 3>, 2> kZuroradFerryPathB = {{{82.0f, 90.0f, 22.0f}, {94.0f, 66.0f, 22.0f}}};
    static constexpr std::array<std::array<float, 3>, 2> kZuroradFerryPathC = {{{94.0f, 90.0f, 22.0f}, {94.0f, 66.0f, 22.0f}}};
    static constexpr std::array<float, 3> kZuroradFerryWalkStart = {78.5f, 66.0f, 22.0f};
    static constexpr std::array<float, 3> kZuroradFerryGrenadierSpot = {40.0f, 40.0f, 20.0f};
    static constexpr float kZuroradFerryGrenadierHealth = 4.0f;
    // With `zurorad_weather`, the falling weather (kZuroradWeatherClass, a
    // small box, its routine in the level's program and at the unit's
    // address in the level-8 program) at kZuroradWeatherSpot behind the
    // hero's start, and the level folder's rain grid: kRainGridWidth cells a
    // row, kRainGridRows rows, one a unit from the origin, every cell at the
    // floor's height (lowest and highest both kFloorHeight). Rain falls
    // round the camera onto it, streaks and splashes.
    static constexpr uint16_t kZuroradWeatherClass = 1400;
    static constexpr std::array<float, 3> kZuroradWeatherSpot = {56.0f, 40.0f, 20.0f};
    static constexpr uint32_t kRainGridWidth = 200, kRainGridRows = 200;
    // With `zezadu_mover`, the level-7 two-position mover (kZezaduMoverClass,
    // a small box, its routine in the level's program and at the unit's
    // address in the level-7 program) at kZezaduMoverSpot, linked to no
    // moby: from its first ticks it travels kZezaduMoverEnd (in its own
    // axes, here the level's) at kZezaduMoverSpeed a second and stays out.
    static constexpr uint16_t kZezaduMoverClass = 1128;
    static constexpr std::array<float, 3> kZezaduMoverSpot = {62.0f, 52.0f, 20.0f};
    static constexpr std::array<float, 3> kZezaduMoverEnd = {0.0f, 0.0f, 3.0f};
    static constexpr float kZezaduMoverSpeed = 1.5f;
    // With `rorive_board`, level 5's hoverboard (kRoriveBoardClass, a small
    // box, its routine at the unit's own address in the level's program) parked
    // at kRoriveBoardSpot, east of the hero's start: the hero who walks within
    // 5.5 of it is put on it (the ride state 107) and its exhaust trails from
    // it every tick.
    static constexpr uint16_t kRoriveBoardClass = 439;
    static constexpr std::array<float, 3> kRoriveBoardSpot = {70.0f, 48.0f, 20.0f};
    static constexpr float kRoriveBoardReach = 5.5f;
    // With `zurorad_units`, the level-8 flame (kZuroradFlameClass, a tiny
    // box, its routine in the level's program and at the unit's address in
    // the level-8 program) standing on the floor at kZuroradFlameSpot east
    // of the hero's start: a sheet kZuroradFlameWidth wide and
    // kZuroradFlameLift high of 8 columns and 6 rows in the glow texture
    // (kGlowTexture), drawn adding kZuroradFlameColour, flickering, throwing
    // steam and embers, and lighting the floor round it with a light of
    // radius kZuroradFlameLightRadius in kZuroradFlameLightColour (per cent
    // of full) that wanders about the sheet.
    static constexpr uint16_t kZuroradFlameClass = 671;
    static constexpr std::array<float, 3> kZuroradFlameSpot = {64.0f, 52.0f, 20.0f};
    static constexpr float kZuroradFlameWidth = 2.0f, kZuroradFlameLift = 3.0f;
    static constexpr std::array<uint8_t, 3> kZuroradFlameColour = {200, 100, 50};
    static constexpr std::array<uint8_t, 3> kZuroradFlameLightColour = {100, 60, 20};
    static constexpr uint8_t kZuroradFlameLightRadius = 12;
    // And the level-8 grind mine (kZuroradMineClass, a box the wrench
    // strikes, its routine there too) resting on the floor at
    // kZuroradMineSpot north-west of the start, with no rail: at its start
    // it lifts itself kZuroradMineLift and waits until it is hit.
    // kZuroradMineStrikeAt is the spot south of it where the hero, facing
    // north, strikes it.
    static constexpr uint16_t kZuroradMineClass = 621;
    static constexpr std::array<float, 3> kZuroradMineSpot = {48.0f, 58.0f, 20.0f};
    static constexpr std::array<float, 3> kZuroradMineStrikeAt = {48.0f, 56.0f, 20.0f};
    static constexpr float kZuroradMineLift = 0.4f;
    // And the three level-8 talking characters (kZuroradTalkerClasses, boxes
    // of two joints, head and body, their routines there too) west of the
    // start at kZuroradTalkerSpots facing east, in respawn group
    // kZuroradTalkerGroup. The first talks from talk slot
    // kZuroradTalkerTalkSlot (a script of two lines without text or
    // messages): the hero kZuroradTalkerGap ahead of it, facing it, pressing
    // Triangle starts the conversation, and it goes to stand at its place,
    // the cuboid round kZuroradTalkerPlace; the others have no script.
    static constexpr std::array<uint16_t, 3> kZuroradTalkerClasses = {1130, 1144, 1283};
    static constexpr std::array<std::array<float, 3>, 3> kZuroradTalkerSpots = {
        {{40.0f, 48.0f, 20.0f}, {40.0f, 56.0f, 20.0f}, {40.0f, 64.0f, 20.0f}}};
    static constexpr std::array<float, 3> kZuroradTalkerPlace = {40.0f, 40.0f, 20.0f};
    static constexpr int32_t kZuroradTalkerTalkSlot = 2;
    static constexpr uint8_t kZuroradTalkerGroup = 3;
    static constexpr float kZuroradTalkerGap = 2.0f;
    // With `rorive_laser_gates`, the level-5 laser gates (kLaserGateClass,
    // their routine in the level's program and at the unit's address in the
    // level-5 program): two of them in moby group 0 at kLaserGateSpots, east
    // of the hero's start and facing him, so that each one's five red beams,
    // 10 units wide, run north-south at 1 to 5 units above the floor, side
    // by side ahead of him. Both are linked to their switch, an activation
    // zone (kLaserSwitchClass, built-in, its routine in the level's program
    // and at its kind's address in the level-5 program) of radius
    // kLaserSwitchRadius round kLaserSwitchSpot south of the start: once the
    // hero walks into it the gates switch off for good.
    static constexpr uint16_t kLaserGateClass = 838;
    static constexpr std::array<std::array<float, 3>, 2> kLaserGateSpots = {
        {{66.0f, 43.0f, 20.0f}, {66.0f, 53.0f, 20.0f}}};
    static constexpr float kLaserGateYaw = 0.0f;
    static constexpr uint16_t kLaserSwitchClass = 258;
    static constexpr std::array<float, 3> kLaserSwitchSpot = {56.0f, 43.5f, 20.0f};
    static constexpr float kLaserSwitchRadius = 2.0f;
    // With `rorive_rocking`, the level-5 rocking platform
    // (kRoriveRockingClass, a plate kVazeraLiftPlateSide square and
    // kVazeraLiftPlateHeight high, solid to the moby collision, publishing its
    // motion record) at kRoriveRockingSpot east of the hero's start, and a
    // carried prop (kRoriveRockingPropClass, a small box) standing on its
    // corner at kRoriveRockingPropSpot, its parent the platform; both
    // routines at the units' own addresses in the level's program. The
    // platform sways about its two level axes and creaks now and then; the
    // hero standing on it is turned with it, and the prop rides it.
    static constexpr uint16_t kRoriveRockingClass = 810;
    static constexpr uint16_t kRoriveRockingPropClass = 812;
    static constexpr std::array<float, 3> kRoriveRockingSpot = {66.0f, 48.0f, 20.0f};
    static constexpr std::array<float, 3> kRoriveRockingPropSpot = {67.0f, 49.0f, 20.125f};
    // With `ririz_barriers`, the level-6 energy barriers (kRirizBarrierClass,
    // small boxes, their routine in the level's program and at the unit's
    // address in the level-6 program) at kRirizBarrierSpots, each linked to
    // the glass pane (which never reports, so they stay up), their beams
    // drawn with FX texture kBeamTexture while the camera is within 48; the
    // glass effects controller (kRirizGlassControllerClass) at
    // kRirizGlassControllerSpot, asking for glass pane 0 every tick; and a
    // breakable glass pane (kRirizGlassPaneClass) at kRirizGlassPaneSpot,
    // waiting for a trigger it has not.
    static constexpr uint16_t kRirizBarrierClass = 1035;
    static constexpr uint16_t kRirizGlassControllerClass = 1062;
    static constexpr uint16_t kRirizGlassPaneClass = 1083;
    static constexpr uint16_t kBeamTexture = 14;
    static constexpr std::array<std::array<float, 3>, 2> kRirizBarrierSpots = {{{62.0f, 52.0f, 23.0f},
                                                                               {62.0f, 58.0f, 23.0f}}};
    static constexpr std::array<float, 3> kRirizGlassControllerSpot = {58.0f, 44.0f, 20.0f};
    static constexpr std::array<float, 3> kRirizGlassPaneSpot = {60.0f, 44.0f, 20.0f};
    // The controller asks for panes 1 and 2 while the camera lies in its
    // cuboid, kRirizGlassBoxHalf units each way round kRirizGlassBoxCentre.
    static constexpr std::array<float, 3> kRirizGlassBoxCentre = {64.0f, 55.0f, 22.0f};
    static constexpr float kRirizGlassBoxHalf = 20.0f;
    // With `second_level` 6 the folder's level 6 is level 6 itself (its
    // program holds the units' routines at their own addresses and the
    // seven glass panes' tables, no ripple water): pane r is the rectangle
    // {x, y0, y1, z0, z1} of kRirizGlassPanes[r], facing -x where the pane
    // has planes, drawn with FX textures kGlassGreyTexture and
    // kGlassBrightTexture.
    static constexpr std::array<std::array<float, 5>, 7> kRirizGlassPanes = {{{64.0f, 49.0f, 52.0f, 21.0f, 25.0f},
                                                                              {64.0f, 53.5f, 56.5f, 21.0f, 25.0f},
                                                                              {64.0f, 58.0f, 61.0f, 21.0f, 25.0f},
                                                                              {20.0f, 10.0f, 11.0f, 20.0f, 21.0f},
                                                                              {20.0f, 12.0f, 13.0f, 20.0f, 21.0f},
                                                                              {20.0f, 14.0f, 15.0f, 20.0f, 21.0f},
                                                                              {20.0f, 16.0f, 17.0f, 20.0f, 21.0f}}};
    static constexpr uint16_t kGlassGreyTexture = 21, kGlassBrightTexture = 42;
    // With `rorive_riders`, two level-5 trail riders (kRoriveRiderClass,
    // boxes of kRoriveRiderSide on three joints, their routine in the
    // level's program and at the unit's address in the level-5 program) in
    // the level's moby group 0, on the closed path kRoriveRiderPath: twelve
    // points on a ring of radius kRoriveRiderRadius round
    // kRoriveRiderCentre, over the floor and the sea west of the fixed camera,
    // the second rider starting half way round. They fly only while the
    // camera stands at 55 or higher: with them the fixed camera's eye
    // stands at kRoriveCameraHeight (over kFixedCameraSpot), so that the
    // hero in its cuboid lets them fly, their ribbon trails drawn with FX
    // texture kRoriveTrailTexture (8 x 8 texels of kRoriveTrailColour) and
    // their glows with kGlowTexture. And a level-5 breather
    // (kRoriveBreatherClass, a box of kRoriveBreatherSide on one joint with
    // eight sequences, its routine there too) at kRoriveBreatherSpot east of
    // the hero's start, farther than its range kRoriveBreatherRange from
    // it, in its territory (the solid square outline kRoriveTerritoryHalf
    // round its spot) with a graph of nine waypoints inside it; no trigger,
    // rivals or search region. The hero walking east comes within its range:
    // it walks up to him and breathes its green burst on him.
    static constexpr uint16_t kRoriveRiderClass = 79, kRoriveBreatherClass = 623;
    static constexpr float kRoriveRiderSide = 0.6f, kRoriveBreatherSide = 1.0f;
    static constexpr std::array<float, 3> kRoriveRiderCentre = {62.0f, 44.0f, 64.0f};
    static constexpr float kRoriveRiderRadius = 4.0f;
    static constexpr size_t kRoriveRiderPoints = 12;
    static constexpr float kRoriveCameraHeight = 60.0f;
    static constexpr uint16_t kRoriveTrailTexture = 19;
    static constexpr std::array<uint8_t, 3> kRoriveTrailColour = {255, 220, 60};
    static constexpr std::array<float, 3> kRoriveBreatherSpot = {76.0f, 48.0f, 20.0f};
    static constexpr float kRoriveBreatherRange = 10.0f, kRoriveTerritoryHalf = 6.0f;
    // With `rorive_lift_pad`, the level-5 lift pad (kRoriveLiftPadClass, a
    // lift plate, its routine in the level's program and at the unit's
    // address in the level-5 program beside the sea's) at kRoriveLiftPadSpot,
    // waiting at end B (the floor) with no path and no turning cuboid: the
    // hero who steps onto its centre is carried up to end A,
    // kRoriveLiftPadRise above the floor.
    static constexpr uint16_t kRoriveLiftPadClass = 877;
    static constexpr std::array<float, 3> kRoriveLiftPadSpot = {62.0f, 52.0f, 20.0f};
    static constexpr float kRoriveLiftPadRise = 4.0f;
    // With `zezadu_props`, the small level-7 props (their routines in the
    // level's program and at the units' addresses in the level-7 program):
    // the sinking float (kZezaduSinkingFloatClass, a plate kVazeraLiftPlateSide
    // square and kVazeraLiftPlateHeight high that carries its rider) flush
    // with the pit's west edge at kZezaduSinkingFloatSpot; the hero walking
    // east from kZezaduSinkingFloatWalkStart steps onto it, it wobbles under
    // him for half a second and then tilts and sinks into the pit, gone
    // below height 2. The swing (kZezaduSwingClass, a small box at
    // kZezaduSwingSpot) is linked to the float: it waits while the float
    // floats and swings from when the float wobbles under the hero. The
    // beam-breakable (kZezaduBreakableClass, a box the wrench strikes, of
    // kZezaduBreakableShards shards) at kZezaduBreakableSpot, north of
    // kZezaduBreakableStrikeAt and 0.4 over the floor (where the wrench's
    // stroke from there meets its box, as it meets the grind mine's): only
    // the swamp beast's beam breaks it, the wrench leaves it whole. The class switch (kZezaduClassSwitchClass, a
    // small box at kZezaduClassSwitchSpot) turns into class
    // kZezaduClassSwitchShown (a bigger box) from its first tick.
    static constexpr uint16_t kZezaduSinkingFloatClass = 1080, kZezaduSwingClass = 1133;
    static constexpr uint16_t kZezaduBreakableClass = 1113, kZezaduClassSwitchClass = 529;
    static constexpr uint16_t kZezaduClassSwitchShown = 533;
    static constexpr std::array<float, 3> kZezaduSinkingFloatSpot = {49.5f, 80.0f, 20.0f};
    static constexpr std::array<float, 3> kZezaduSinkingFloatWalkStart = {46.0f, 80.0f, 20.0f};
    static constexpr std::array<float, 3> kZezaduSwingSpot = {44.0f, 86.0f, 20.0f};
    static constexpr float kZezaduSwingStrength = 1.0f, kZezaduSwingDamping = 0.98f, kZezaduSwingReturn = 0.05f;
    static constexpr std::array<float, 3> kZezaduBreakableSpot = {48.0f, 58.0f, 20.4f};
    static constexpr std::array<float, 3> kZezaduBreakableStrikeAt = {48.0f, 56.0f, 20.0f};
    static constexpr uint32_t kZezaduBreakableShards = 3;
    static constexpr std::array<float, 3> kZezaduClassSwitchSpot = {64.0f, 56.0f, 20.0f};
    // And the lift that follows a linked control ("U283 467", a level-8
    // unit: its routine in the level's program and at the unit's address in
    // the level-8 program): a plate (kZezaduLockLiftClass) on the floor at
    // kZezaduLockLiftSpot linked to the ring lock, which waits at home while
    // the lock is shut and, once it is opened, rises at 1/6 a tick to
    // kZezaduLockLiftTop for good.
    static constexpr uint16_t kZezaduLockLiftClass = 467;
    static constexpr std::array<float, 3> kZezaduLockLiftSpot = {78.0f, 90.0f, 20.0f};
    static constexpr float kZezaduLockLiftTop = 24.0f;
    // With `rorive_spouts`, two level-5 water spouts (kRoriveSpoutClass,
    // tiny boxes that are never seen, their routine at the unit's own
    // address in the level's program) in moby group 0 at kRoriveSpoutSpots,
    // west of the pool and facing east over it, each pouring toward the
    // level's first water body (the folder's level 5 has no water managers:
    // the streams fall clear, without splash rings), without a voice; both
    // linked to their
    // switch, an activation zone (kRoriveSpoutSwitchClass, built-in, its
    // routine at its kind's level-5 address in the level's program) of
    // radius kRoriveSpoutSwitchRadius round kRoriveSpoutSwitchSpot south of
    // the start: once the hero walks into it both spouts pour their droplets
    // and splash rings for good.
    static constexpr uint16_t kRoriveSpoutClass = 855;
    static constexpr std::array<std::array<float, 3>, 2> kRoriveSpoutSpots = {
        {{79.0f, 63.0f, 22.5f}, {79.0f, 69.0f, 22.5f}}};
    static constexpr uint16_t kRoriveSpoutSwitchClass = 258;
    static constexpr std::array<float, 3> kRoriveSpoutSwitchSpot = {56.0f, 43.5f, 20.0f};
    static constexpr float kRoriveSpoutSwitchRadius = 2.0f;
    // With `dadurude_thrower`, the level-11 thrower (kDadurudeThrowerClass,
    // a box of kDadurudeThrowerSide on one joint with seven sequences of
    // kDadurudeThrowerFrames frames, its routine at the unit's own address
    // in the level's program) at kDadurudeThrowerSpot east of the hero's
    // start, with no territory and no path, and its orb's class
    // (kDadurudeThrowerOrbClass, a small box, its routine there too): the
    // hero within 24 of it is its target, and it winds up, conjures an orb
    // two ahead of itself and throws it at him along its facing.
    static constexpr uint16_t kDadurudeThrowerClass = 1231, kDadurudeThrowerOrbClass = 1297;
    static constexpr float kDadurudeThrowerSide = 1.0f;
    static constexpr size_t kDadurudeThrowerFrames = 40;
    static constexpr std::array<float, 3> kDadurudeThrowerSpot = {68.0f, 48.0f, 20.0f};
    // With `rerer_turret`, the level-12 manned turret (kRererTurretClass, a
    // small box) at kRererTurretSpot east of the hero's start, watching no
    // targets and guarding no moby, and its shell class (kRererShellClass);
    // both routines at the units' own addresses in the level's program,
    // which is also the level-12 program. The hero standing on the floor at
    // kRererTurretMountAt, 0.8 from it, is taken in once he has stood there
    // for more than 15 ticks (his state kRererTurretMountedState).
    static constexpr uint16_t kRererTurretClass = 1267, kRererShellClass = 458;
    static constexpr std::array<float, 3> kRererTurretSpot = {66.0f, 48.0f, 20.0f};
    static constexpr std::array<float, 3> kRererTurretMountAt = {66.8f, 48.0f, 20.0f};
    static constexpr uint32_t kRererTurretMountedState = 0x32;
    // With `ririz_bot_pads`, two level-6 bot pads (kGadgetbotPadClass, small
    // boxes, their routine at the unit's own address in the level's program,
    // which is also the level-6 program) on the floor at kRirizBotPadSpots
    // east of the hero's start, each still waiting for kRirizBotPadCount
    // gadgetbots, its first link the other pad (which its trigger leaves
    // alone). With the camera within 32 of them they show their holograms
    // every tick: a fan of FX texture kBotPadFanTexture and a rising ring of
    // kBotPadRingTexture, both 8 x 8 white texels.
    static constexpr std::array<std::array<float, 3>, 2> kRirizBotPadSpots = {
        {{62.0f, 52.0f, 20.0f}, {62.0f, 58.0f, 20.0f}}};
    static constexpr uint32_t kRirizBotPadCount = 5;
    static constexpr uint16_t kBotPadFanTexture = 24, kBotPadRingTexture = 27;
    // With `dodiv_vendor`, the level-10 vendor (kDodivVendorClass, a small
    // box) at kDodivVendorSpot, six units north of the hero's start and
    // facing him; walking north he comes within its reach (4), where it
    // offers its first purchase (kDodivVendorPrice bolts, sold only with
    // more bolts than that) and sells it on a press of Triangle. Two
    // teleport pads (kDodivPadClass) at kDodivPadSpots, each the other's
    // partner, send the hero in body 1 from one to the other. With
    // `dodiv_vendor_warp` too, a warp trigger (kDodivWarpClass) hands him
    // body 1 (the look of the body moby, kDodivWarpBodyClass at
    // kDodivWarpBodySpot) at the level's start and puts him at
    // kDodivPadWalkStart, one unit west of the first pad. The routines lie at
    // the units' own addresses in the level's program, which is also the
    // level-10 program.
    static constexpr uint16_t kDodivVendorClass = 1326, kDodivPadClass = 351, kDodivWarpClass = 22,
                              kDodivWarpBodyClass = 1070;
    static constexpr std::array<float, 3> kDodivVendorSpot = {56.0f, 54.0f, 20.0f};
    static constexpr float kDodivVendorYaw = -1.5707964f;
    static constexpr int32_t kDodivVendorPrice = 4000;
    static constexpr std::array<std::array<float, 3>, 2> kDodivPadSpots = {
        {{62.0f, 53.0f, 20.0f}, {74.0f, 52.0f, 20.0f}}};
    static constexpr std::array<float, 3> kDodivPadWalkStart = {61.0f, 53.0f, 20.0f};
    static constexpr std::array<float, 3> kDodivWarpSpot = {48.0f, 36.0f, 20.0f};
    static constexpr std::array<float, 3> kDodivWarpBodySpot = {50.0f, 36.0f, 20.0f};
    // With `rerer_gunners`, two level-12 gunners (kRererGunnerClass, boxes
    // on seven joints, the gun riding joint 1) at kRererGunnerSpots east of
    // the hero's start, facing east, in no group, on no path, noticing him
    // within kRererGunnerRange; their guns (kRererGunClass) and shots
    // (kRererGunnerShotClass) small boxes. Each turns, runs at him, aims and
    // fires; its routine at the unit's own address in the level's program,
    // which is also the level-12 program.
    static constexpr uint16_t kRererGunnerClass = 294, kRererGunClass = 499, kRererGunnerShotClass = 184;
    static constexpr std::array<std::array<float, 3>, 2> kRererGunnerSpots = {
        {{64.0f, 47.0f, 20.0f}, {64.0f, 50.0f, 20.0f}}};
    static constexpr float kRererGunnerRange = 12.0f;
    // With `rerer_lights`, the level-12 light strips (kRererStripsClass, a
    // small box, its block all zero: the strips low and resting) at
    // kRererStripsSpot and the level-12 curtain (kRererCurtainClass, a small
    // box, linked to no moby, humming with no voice, in no respawn group) at
    // kRererCurtainSpot, spanning north from it; kRererLightsCam (the eye,
    // then the point looked at) sees both. Their routines at the units' own
    // addresses in the level's program, which is also the level-12 program;
    // the curtain's FX texture is kBeamTexture, the strips' kStripsTexture
    // (white).
    static constexpr uint16_t kRererStripsClass = 384, kRererCurtainClass = 1345, kStripsTexture = 16;
    static constexpr std::array<float, 3> kRererStripsSpot = {66.0f, 44.0f, 23.0f};
    static constexpr std::array<float, 3> kRererCurtainSpot = {66.0f, 49.0f, 20.0f};
    static constexpr std::array<float, 6> kRererLightsCam = {52.0f, 48.0f, 23.0f, 66.0f, 48.0f, 22.0f};
    // With `zidedi_ring_beast`, a level-13 ring beast (kZidediRingBeastClass,
    // a box of nine sequences, its jaw joint 0) at kZidediRingBeastSpot east
    // of the hero's start, facing west, calm within kZidediRingBeastRange,
    // sensing and moving in no region, with no voice: it turns to the hero,
    // rears up and casts its ring of fire (drawn with kGlowTexture) over the
    // ground toward him, seen from kZidediRingBeastCam (the eye, then the
    // point looked at). Its routine at the unit's own address in the level's
    // program, which is also the level-13 program.
    static constexpr uint16_t kZidediRingBeastClass = 1262;
    static constexpr std::array<float, 3> kZidediRingBeastSpot = {68.0f, 48.0f, 20.0f};
    static constexpr float kZidediRingBeastRange = 16.0f;
    static constexpr std::array<float, 6> kZidediRingBeastCam = {56.0f, 40.0f, 26.0f, 64.0f, 48.0f, 20.0f};
    // With `rerer_hatchery`, the level-12 hatchery (kRererHatcheryClass, a
    // box of four sequences of kRererHatcheryFrames frames) at
    // kRererHatcherySpot, of range kRererHatcheryRange, holding back three
    // children (kRererChildClass, small boxes with no routine) placed at
    // kRererChildSpots: the hero walking east from kRererHatcheryWalkStart
    // comes into its range. And the level-12 arc (kRererArcClass) at
    // kRererArcSpot, stretching bolts of kRererArcPoints points to its post
    // (kRererArcPostClass, a small box with no routine) at kRererArcPostSpot,
    // seen from kRererArcCam (the eye, then the point looked at). Both
    // routines at the units' own addresses in the level's program, which is
    // also the level-12 program.
    static constexpr uint16_t kRererHatcheryClass = 1281, kRererChildClass = 1304;
    static constexpr uint16_t kRererArcClass = 1259, kRererArcPostClass = 1305;
    static constexpr size_t kRererHatcheryFrames = 10;
    static constexpr float kRererHatcheryRange = 4.0f;
    static constexpr std::array<float, 3> kRererHatcherySpot = {66.0f, 54.0f, 20.0f};
    static constexpr std::array<std::array<float, 3>, 3> kRererChildSpots = {
        {{64.0f, 51.0f, 20.0f}, {66.0f, 51.0f, 20.0f}, {68.0f, 51.0f, 20.0f}}};
    static constexpr std::array<float, 3> kRererHatcheryWalkStart = {56.0f, 54.0f, 20.0f};
    static constexpr std::array<float, 3> kRererArcSpot = {72.0f, 58.0f, 22.0f};
    static constexpr std::array<float, 3> kRererArcPostSpot = {72.0f, 64.0f, 22.0f};
    static constexpr int32_t kRererArcPoints = 24;
    static constexpr std::array<float, 6> kRererArcCam = {80.0f, 61.0f, 23.0f, 72.0f, 61.0f, 22.0f};
    // With `voruziz_rail_bots`, the level-14 rail bots and the arc manager
    // in one of the level's grind places, away from the demo floor: a long
    // straight grind rail (kVoruzizBotRail, one point every
    // kVoruzizBotRailStep units east from its first) in the air, the hero's
    // start on it (kVoruzizBotHeroStart, facing east along it, his feet
    // within the boots' reach of it) and three rail bots of class
    // kVoruzizRailBotClass (moby group 0, small boxes of seven joints) asleep
    // at its first point, their entry point beside it, their markers from
    // its first point to kVoruzizBotRailEnd, their end cuboid round its last
    // point; the arc manager (kVoruzizArcManagerClass, a small box, both
    // texture words of its block -29, so that the arcs' ribbons take FX
    // texture kGlowTexture as their glows do) beside the bots. A fly-by
    // camera (class 20) whose trigger cuboid (kVoruzizBotFlybyHalf round
    // kVoruzizBotFlybyCentre) holds the start, which the grinding hero takes
    // there, flies for kVoruzizBotFlybyTicks ticks along a path above the
    // rail, its follow group the bots' group (named by the first bot); a
    // race camera (class 21) on the rail, its event mobys the three bots.
    // The routines of the bots and the manager lie at the units' own
    // addresses in the level's program, which is also the level-14 program.
    static constexpr uint16_t kVoruzizArcManagerClass = 1331;
    static constexpr std::array<float, 3> kVoruzizBotRail = {150.0f, 265.0f, 51.0f};
    static constexpr float kVoruzizBotRailStep = 10.0f;
    static constexpr size_t kVoruzizBotRailPoints = 21;
    static constexpr std::array<float, 3> kVoruzizBotRailEnd = {340.0f, 265.0f, 51.0f};
    static constexpr std::array<float, 3> kVoruzizBotHeroStart = {157.0f, 265.0f, 51.3f};
    static constexpr std::array<float, 3> kVoruzizBotFlybyCentre = {158.0f, 265.0f, 51.0f};
    static constexpr float kVoruzizBotFlybyHalf = 6.0f;
    static constexpr int16_t kVoruzizBotFlybyTicks = 90;
    static constexpr size_t kVoruzizRailBots = 3;
    // Under the rail, kVoruzizRailBedDrop below it, a row of
    // kVoruzizRailBeds beds (class kVoruzizRailBedClass, boxes
    // kVoruzizRailBedLength long, solid to the moby collision, placed after
    // the manager) from its first point east: the ground a grinding hero
    // keeps near under his feet.
    static constexpr uint16_t kVoruzizRailBedClass = 1999;
    static constexpr size_t kVoruzizRailBeds = 4;
    static constexpr float kVoruzizRailBedLength = 50.0f;
    static constexpr float kVoruzizRailBedDrop = 0.3f;
    // With `dadurude_transporters`, the level-11 transporter pair
    // (kDadurudeTransporterClass, plates as the lift's, kVazeraLiftPlateSide
    // square and kVazeraLiftPlateHeight high, so the hero stands on them):
    // pad A at kDadurudeTransporterPads[0], east of the hero's start, and its
    // partner B at kDadurudeTransporterPads[1], each naming the other as its
    // destination, with prompt 0 and no groups or arrival sounds; the arms
    // they spawn are of kDadurudeTransporterArmClass (small boxes, drawn
    // only). Their routine lies at the unit's own address in the level's
    // program, which is also the level-11 program. Standing on A's plate at
    // kDadurudeTransporterWalkStart, 1 west of its middle, the hero presses
    // triangle: he walks to A's middle and turns while A's arms open (his
    // turn still under way when they stand open), A beams him out, and he
    // is placed 0.2 above B, which beams him in.
    static constexpr uint16_t kDadurudeTransporterClass = 318, kDadurudeTransporterArmClass = 315;
    static constexpr std::array<std::array<float, 3>, 2> kDadurudeTransporterPads = {{{62.0f, 52.0f, 20.0f},
                                                                                     {74.0f, 52.0f, 20.0f}}};
    static constexpr std::array<float, 3> kDadurudeTransporterWalkStart = {61.0f, 52.0f,
                                                                           20.0f + kVazeraLiftPlateHeight};
    // With `dodiv_curtain`, the level-10 energy curtain at kDodivCurtainSpot
    // north of the hero's start: its controller (kDodivCurtainClass), which
    // does no harm (flag 0x100) and keeps closed while its strand simulation
    // stands (its one watched moby), its sheet (kDodivCurtainSheetClass, the
    // controller's partner) of kDodivCurtainStrandCount strands of width
    // kDodivCurtainStrandWidth, kDodivCurtainSpacing apart upward, and the
    // strand simulation (kDodivCurtainStrandsClass) the sheet draws; all
    // three tiny boxes, their routines at the units' own addresses in the
    // level's program, which is also the level-10 program. The sheet's
    // strands are drawn with FX texture kBeamTexture, which the folder then
    // holds.
    static constexpr uint16_t kDodivCurtainClass = 794, kDodivCurtainSheetClass = 1067,
                              kDodivCurtainStrandsClass = 1073;
    static constexpr std::array<float, 3> kDodivCurtainSpot = {60.0f, 60.0f, 20.0f};
    static constexpr float kDodivCurtainStrandWidth = 4.0f, kDodivCurtainSpacing = 0.4f;
    static constexpr int32_t kDodivCurtainStrandCount = 8;
    // With `zidedi_ship`, the level-13 combat ship (kZidediShipClass, a
    // small box) parked at kZidediShipSpot east of the hero's start, facing
    // north, with an arena cuboid of no extent (which never pulls it back)
    // and no trigger, seat, exit or landing cuboid; the boss ship
    // (kZidediBossClass) of maximum health kZidediBossHealth, hidden at the
    // start of its intro lap (kZidediBossPaths[0], a closed square above the
    // floor) with three fight loops and a death path, its scene id
    // kZidediBossScene; and its kZidediEscorts escort fighters
    // (kZidediFighterClass) of kZidediFighterHealth each on the loop
    // kZidediFighterPath, led by the boss. All three routines lie at the
    // units' own addresses in the level's program, which is also the
    // level-13 program. Within 2 of the ship (the gap of the bounding
    // spheres) Triangle boards it: the screen fades out over 15 ticks and the
    // hero's state is kZidediShipMountedState; then the boss wakes.
    static constexpr uint16_t kZidediShipClass = 69, kZidediBossClass = 388, kZidediFighterClass = 111;
    static constexpr std::array<float, 3> kZidediShipSpot = {62.0f, 48.0f, 20.0f};
    static constexpr uint32_t kZidediShipMountedState = 0x32;
    static constexpr int16_t kZidediBossHealth = 12;
    static constexpr int32_t kZidediBossScene = 3;
    static constexpr size_t kZidediEscorts = 8;
    static constexpr int16_t kZidediFighterHealth = 1;
    static constexpr std::array<std::array<std::array<float, 4>, 5>, 5> kZidediBossPaths = {{
        {{{40, 40, 50, 0}, {90, 40, 52, 0}, {90, 90, 54, 0}, {40, 90, 52, 0}, {40, 40, 50, 0}}},
        {{{45, 45, 56, 0}, {85, 45, 56, 0}, {85, 85, 58, 1}, {45, 85, 58, 0}, {45, 60, 56, 0}}},
        {{{40, 50, 60, 0}, {88, 50, 60, 1}, {88, 80, 62, 0}, {64, 92, 62, 0}, {40, 80, 60, 0}}},
        {{{50, 40, 54, 0}, {80, 40, 54, 0}, {92, 64, 56, 1}, {80, 88, 56, 0}, {50, 88, 54, 0}}},
        {{{64, 64, 70, 0}, {66, 64, 66, 0}, {68, 64, 62, 0}, {70, 64, 58, 0}, {72, 64, 54, 0}}},
    }};
    // The boss's beam is drawn with FX texture kZidediBeamTexture, 8 x 8
    // texels of kZidediBeamColour.
    static constexpr uint16_t kZidediBeamTexture = 52;
    static constexpr std::array<uint8_t, 3> kZidediBeamColour = {255, 255, 0};
    static constexpr std::array<std::array<float, 3>, 4> kZidediFighterPath = {
        {{44, 44, 40}, {84, 44, 40}, {84, 84, 40}, {44, 84, 40}}};
    // With `zidedi_arena`, the level-13 arena director (kZidediArenaClass,
    // a small box) at kZidediArenaDirectorSpot with its two cuboids: the
    // arena volume round kZidediArenaVolume (two units each way, east of the
    // hero's start, so that the walk east takes him in) and the arrival
    // marker at kZidediArenaMarker (no rotation). It watches the combat ship
    // (kZidediShipClass, parked at kZidediArenaShipSpot, its arena cuboid
    // the marker's), the boss (kZidediBossClass, a small box with no routine,
    // so that it stays until the level is ended, at kZidediArenaBossSpot)
    // and the hero's ship (kZidediArenaHeroShipClass, a small box at
    // kZidediArenaHeroShipSpot); no blocker. The level also holds a fire pod
    // (kZidediFirePodClass, a small box of health kZidediFirePodHealth) at
    // kZidediFirePodSpot, far south of the start, whose fireballs
    // (kZidediFireballClass, small boxes) fly with their routine; and a lift
    // (kZidediArenaLiftClass, the level-2 lift's plate, its motion record at
    // 32 the ride record the hero on it rides) at kZidediArenaLiftSpot west
    // of the start, between its height B kZidediArenaLiftLow (the floor,
    // where it is placed) and its height A kZidediArenaLiftHigh. All these
    // routines lie at the units' own addresses in the level's program, which
    // is also the level-13 program (its code reaching down to the lift's).
    static constexpr uint16_t kZidediArenaClass = 1353, kZidediArenaHeroShipClass = 533,
                              kZidediFirePodClass = 1261, kZidediFireballClass = 1634, kZidediArenaLiftClass = 21;
    static constexpr std::array<float, 3> kZidediArenaDirectorSpot = {50.0f, 40.0f, 20.0f};
    static constexpr std::array<float, 3> kZidediArenaVolume = {62.0f, 48.0f, 21.0f};
    static constexpr std::array<float, 3> kZidediArenaMarker = {60.0f, 70.0f, 30.0f};
    static constexpr std::array<float, 3> kZidediArenaShipSpot = {48.0f, 60.0f, 20.0f};
    static constexpr std::array<float, 3> kZidediArenaBossSpot = {80.0f, 80.0f, 40.0f};
    static constexpr std::array<float, 3> kZidediArenaHeroShipSpot = {44.0f, 60.0f, 20.0f};
    static constexpr std::array<float, 3> kZidediFirePodSpot = {56.0f, 30.0f, 20.0f};
    static constexpr float kZidediFirePodHealth = 1.0f;
    static constexpr std::array<float, 3> kZidediArenaLiftSpot = {44.0f, 48.0f, 20.0f};
    static constexpr float kZidediArenaLiftLow = 20.0f, kZidediArenaLiftHigh = 24.0f;
    // The planet of the departure's cinematic and the cinematic code the
    // game state's request carries for it.
    static constexpr int32_t kZidediArenaDeparture = 14, kZidediArenaDepartureCode = 13001;
    // With `dadurude_ship`, the level-11 combat ship (kDadurudeShipClass, a
    // small box) parked at kDadurudeShipSpot east of the hero's start, with
    // no exit, leave or arena cuboid, no target group, a fighter group that
    // launches nothing and no voices; its routine lies at the unit's own
    // address in the level's program, which is also the level-11 program.
    // The hero touching it boards it with Triangle only while he owns item
    // kDadurudeShipItem: the screen fades out and his state is
    // kDadurudeShipMountedState; with no targets the ship's mission is over
    // at once, and he stays aboard for the end's 180 ticks. Without the item
    // he is shown a help hint and stays on foot.
    static constexpr uint16_t kDadurudeShipClass = 1242;
    static constexpr uint32_t kDadurudeShipItem = 7;
    static constexpr std::array<float, 3> kDadurudeShipSpot = {62.0f, 48.0f, 20.0f};
    static constexpr uint32_t kDadurudeShipMountedState = 0x32;
    // With `dadurude_door`, the level-11 panel door (kDadurudeDoorClass, a
    // small box facing east) at kDadurudeDoorSpot east of the hero's start,
    // and the 24 panels it spawns and lays out round itself
    // (kDadurudeDoorPanelClass, small boxes). Its controller is an
    // activation zone (class 258, of radius kRoriveSpoutSwitchRadius,
    // switching nothing) at kDadurudeDoorControllerSpot on the hero's way
    // east, whose group-control byte is 1 while the hero stands in it; its
    // camera cuboids are kDadurudeDoorCameraFrom and kDadurudeDoorCameraTo
    // (unturned, so the camera looks east at the door). The hero walking
    // into the zone sets the door going: the screen fades out, he is held at
    // the zone (his state kDadurudeDoorHeldState), the camera moves from the
    // first cuboid to the second while the panels swing open, the screen
    // fades back and he is released. The hidden pickup of item 6
    // (kDadurudeHiddenPickupClass, a small box) waits at
    // kDadurudeHiddenPickupSpot beside his way. The routines lie at the
    // units' own addresses in the level's program (the zone's at its kind's
    // address), which is also the level-11 program.
    static constexpr uint16_t kDadurudeDoorClass = 1157, kDadurudeDoorPanelClass = 1207,
                              kDadurudeHiddenPickupClass = 23;
    static constexpr std::array<float, 3> kDadurudeDoorSpot = {84.0f, 48.0f, 20.0f};
    static constexpr std::array<float, 3> kDadurudeDoorControllerSpot = {62.0f, 48.0f, 20.0f};
    static constexpr std::array<float, 3> kDadurudeDoorCameraFrom = {66.0f, 48.0f, 23.0f};
    static constexpr std::array<float, 3> kDadurudeDoorCameraTo = {72.0f, 42.0f, 26.0f};
    static constexpr std::array<float, 3> kDadurudeHiddenPickupSpot = {59.0f, 46.5f, 20.0f};
    static constexpr uint32_t kDadurudeDoorHeldState = 114;
    // With `rerer_checkpoint`, the level-12 checkpoint box
    // (kRererCheckpointClass, a tiny box, its routine at the unit's own
    // address in the level's program, which is also the level-12 program)
    // spanning the unit cuboid round kRererCheckpointBox on the hero's way
    // east, of checkpoint number kRererCheckpointNumber, asking for no level
    // flow. The hero walking east into it marks its entry
    // kRererCheckpointNumber + 92 of the per-level bytes and sets the
    // respawn placement, once: on the next tick the box removes itself.
    static constexpr uint16_t kRererCheckpointClass = 1404;
    static constexpr std::array<float, 3> kRererCheckpointBox = {60.0f, 48.0f, 21.0f};
    static constexpr int32_t kRererCheckpointNumber = 5;
    // With `rarovi_guards`, level 15's guard squad: two guards
    // (kRaroviGuardClass, a box whose three eyes, joints 4 to 6, sit in
    // front of its head) at kRaroviGuardSpots facing east, in the area path
    // round them (the square kRaroviAreaMin .. kRaroviAreaMax), both linked
    // to the alarm station (kRaroviAlarmClass, a small box with its opening
    // sequences) at kRaroviAlarmSpot, of variant 1 (it opens into the hunt)
    // and release interval kRaroviAlarmInterval; a third guard at
    // kRaroviMemberSpot waits (its start link names itself) until the
    // station releases it. The three guards make up moby group 0, the
    // station's group. Their shots are of class kRaroviShotClass. The
    // routines lie at the units' own addresses in the level's program (its
    // code reaching down to the guard's), which is also the level-15
    // program. The hero at kRaroviHeroSpot stands 60 degrees off the first
    // guard's heading, 10 units from it, within its sight and 16 units of
    // the station.
    static constexpr uint16_t kRaroviGuardClass = 44, kRaroviAlarmClass = 408, kRaroviShotClass = 934;
    static constexpr std::array<std::array<float, 3>, 2> kRaroviGuardSpots = {{{82.0f, 82.0f, 20.0f}, {82.0f, 76.0f, 20.0f}}};
    static constexpr std::array<float, 3> kRaroviAlarmSpot = {90.0f, 86.0f, 20.0f};
    static constexpr std::array<float, 3> kRaroviMemberSpot = {92.0f, 92.0f, 20.0f};
    static constexpr std::array<float, 2> kRaroviAreaMin = {76.0f, 73.0f}, kRaroviAreaMax = {95.0f, 95.0f};
    static constexpr uint32_t kRaroviAlarmInterval = 5;
    static constexpr std::array<float, 3> kRaroviHeroSpot = {87.0f, 90.66f, 20.0f};
    // With `voruziz_hazards`, the level-14 zapper (class kVoruzizZapperClass,
    // its routine at the zapper unit's own address in the level-14 program,
    // a box of eight joints whose joint 0, its beam's source, stands
    // kVoruzizZapperEyeHeight above its feet) at kVoruzizZapperSpot facing
    // west, east of the hero's start, out on the floor (no path, no linked
    // moby), in the region path round it (the square kVoruzizZapperAreaMin
    // .. kVoruzizZapperAreaMax) that holds the hero's start too.
    static constexpr uint16_t kVoruzizZapperClass = 28;
    static constexpr std::array<float, 3> kVoruzizZapperSpot = {64.0f, 48.0f, 20.0f};
    static constexpr float kVoruzizZapperEyeHeight = 1.0f;
    static constexpr std::array<float, 2> kVoruzizZapperAreaMin = {40.0f, 32.0f}, kVoruzizZapperAreaMax = {80.0f, 64.0f};
    // With `voruziz_storm` as well, the level-14 bomber drone
    // (kVoruzizDroneClass, a box of eight joints), hidden until the hero
    // enters its guard region (the square kVoruzizDroneAreaMin ..
    // kVoruzizDroneAreaMax west of his start), then flying in along its
    // flight path kVoruzizDroneFlightA (its end the hover point, north-east
    // of the zapper) and bombing its target points, all at the zapper's
    // spot; flight path B ends and the run path starts at the hover point
    // too; its health kVoruzizDroneHealth (one hit destroys it). Its
    // bombs (kVoruzizBombClass), burning pieces (kVoruzizDroneDebrisClass)
    // and muzzle flash (kVoruzizDroneFlashClass) are small boxes, and so are
    // the zapper's burning debris and sparks (kVoruzizZapperDebrisClasses).
    // The sky lightning (kVoruzizLightningClass, a box too small to be seen,
    // at kVoruzizLightningSpot) strikes the points of its spline
    // kVoruzizLightningPoints round the hero's start. The bolt hazard
    // (kVoruzizBoltClass, such a box at its anchor; its ribbons in the beam
    // texture kBeamTexture) spans its anchor cuboid
    // at kVoruzizBoltSpot, its rope running north-south over
    // 2 x kVoruzizBoltSide, always on (off-time 0), far from the hero.
    static constexpr uint16_t kVoruzizDroneClass = 31, kVoruzizBombClass = 1193, kVoruzizDroneDebrisClass = 81,
                              kVoruzizDroneFlashClass = 639;
    static constexpr std::array<uint16_t, 2> kVoruzizZapperDebrisClasses = {325, 403};
    static constexpr std::array<float, 2> kVoruzizDroneAreaMin = {32.0f, 32.0f}, kVoruzizDroneAreaMax = {53.0f, 64.0f};
    static constexpr std::array<std::array<float, 3>, 2> kVoruzizDroneFlightA = {
        {{84.0f, 70.0f, 34.0f}, {66.0f, 54.0f, 26.0f}}};
    static constexpr std::array<std::array<float, 3>, 2> kVoruzizDroneFlightB = {
        {{84.0f, 30.0f, 34.0f}, {66.0f, 54.0f, 26.0f}}};
    static constexpr std::array<std::array<float, 3>, 2> kVoruzizDroneRun = {
        {{66.0f, 54.0f, 26.0f}, {58.0f, 54.0f, 26.0f}}};
    static constexpr size_t kVoruzizDroneTargets = 3;
    static constexpr float kVoruzizDroneHealth = 1.0f;
    static constexpr uint16_t kVoruzizLightningClass = 684, kVoruzizBoltClass = 1224;
    static constexpr std::array<float, 3> kVoruzizLightningSpot = {52.0f, 52.0f, 20.0f};
    static constexpr std::array<std::array<float, 3>, 6> kVoruzizLightningPoints = {
        {{50.0f, 56.0f, 20.0f}, {52.0f, 40.0f, 20.0f}, {46.0f, 50.0f, 20.0f}, {58.0f, 58.0f, 20.0f},
         {44.0f, 44.0f, 20.0f}, {48.0f, 60.0f, 20.0f}}};
    static constexpr std::array<float, 3> kVoruzizBoltSpot = {40.0f, 60.0f, 21.5f};
    static constexpr float kVoruzizBoltSide = 3.0f, kVoruzizBoltHalfWidth = 0.25f;
    static constexpr uint16_t kVoruzizBoltOnTime = 60;
    // With `voruziz_sentry`, the level-14 searchlight sentry and its
    // controller (class kVoruzizSentryClass, their routine at the unit's own
    // address in the level-14 program, a box of eight joints), both in moby
    // group 0, the controller at kVoruzizSentryControllerSpot. The sentry
    // hovers along its body path (kVoruzizSentryBodyPath, a closed loop above
    // the floor) while its spot of radius kVoruzizSentrySpotRadius sweeps the
    // spot path (kVoruzizSentrySpotPath, a loop on the floor south of the
    // hero's start); its release group 1 holds the controller alone (so it
    // stays on patrol), and its sortie path is the square
    // kVoruzizSentryAreaMin .. kVoruzizSentryAreaMax round both paths.
    static constexpr uint16_t kVoruzizSentryClass = 8;
    static constexpr std::array<std::array<float, 3>, 4> kVoruzizSentryBodyPath = {
        {{62.0f, 40.0f, 27.0f}, {66.0f, 40.0f, 27.0f}, {66.0f, 38.0f, 27.0f}, {62.0f, 38.0f, 27.0f}}};
    static constexpr std::array<std::array<float, 3>, 4> kVoruzizSentrySpotPath = {
        {{62.0f, 44.0f, 20.0f}, {66.0f, 44.0f, 20.0f}, {66.0f, 42.0f, 20.0f}, {62.0f, 42.0f, 20.0f}}};
    static constexpr std::array<float, 3> kVoruzizSentryControllerSpot = {72.0f, 30.0f, 20.0f};
    static constexpr std::array<float, 2> kVoruzizSentryAreaMin = {58.0f, 34.0f}, kVoruzizSentryAreaMax = {70.0f, 46.0f};
    static constexpr float kVoruzizSentrySpotRadius = 2.0f, kVoruzizSentrySpotSpeed = 0.05f;
    // With `rarovi_bombs` (and the path platform), a level-15 bomb dropper
    // (kRaroviBombDropperClass, a small box that is not drawn) at
    // kRaroviDropperSpot, above the path platform's plate, its first delay
    // kRaroviDropperDelay seconds; its bombs (kRaroviBombClass, small boxes)
    // fall onto the plate's east part, clear of the hero who walks onto the
    // plate from kPathPlatformWalkStart, and ride it.
    static constexpr uint16_t kRaroviBombDropperClass = 1394, kRaroviBombClass = 1257;
    static constexpr std::array<float, 3> kRaroviDropperSpot = {81.0f, 90.0f, 24.0f};
    static constexpr float kRaroviDropperDelay = 0.0f;
    // With `rarovi_pool`, a level-15 shock pool (kRaroviPoolClass, a box
    // too small to be seen, on the water pool's floor at kRaroviPoolSpot)
    // whose presence cuboid (centre kRaroviPoolPresence, half side
    // kRaroviPoolPresenceHalf) holds the pool, the ledge's top and the way
    // north of the pool; its one strike zone and its one water cuboid are
    // the pool's water (kPoolMin .. kPoolMax), its one bolt chain runs over
    // the water through kRaroviPoolChain, it has no lights and no reset
    // cuboids, and its one switch is a floor switch (kRaroviPoolPadClass, a
    // pad of 2 x 2 units, kRaroviPoolPadHeight high) at kRaroviPoolPadSpot, which
    // switches the pool off for kRaroviPoolOffSeconds seconds. Walking east
    // from kRaroviPoolPadWalkStart the hero steps onto the pad and comes on
    // into the entry cuboid (round kRaroviStoryEntry) of the story trigger
    // (kRaroviStoryClass, never drawn, at kRaroviStorySpot), which waits
    // for the pool to be switched off (state 3); it places him at its
    // arrival cuboid round kRaroviStoryArrival. Level 15 holds its scenes 3
    // and 4 without actors: scene 3 of kRaroviStoryCaptionSceneTicks ticks
    // (three chunks), through the whole window of the trigger's first
    // caption (scene frames 182 to 259), scene 4 one chunk of
    // kRaroviStorySceneTicks ticks.
    // The pool's bolts are drawn with FX textures kGlowTexture and
    // kBeamTexture.
    static constexpr uint16_t kRaroviPoolClass = 655, kRaroviPoolPadClass = 830, kRaroviStoryClass = 1419;
    static constexpr std::array<float, 3> kRaroviPoolSpot = {86.0f, 66.0f, 16.0f};
    static constexpr std::array<float, 3> kRaroviPoolPresence = {86.0f, 72.0f, 20.0f};
    static constexpr float kRaroviPoolPresenceHalf = 16.0f;
    static constexpr std::array<std::array<float, 3>, 3> kRaroviPoolChain = {
        {{82.0f, 64.0f, 20.5f}, {86.0f, 68.0f, 20.5f}, {90.0f, 64.0f, 20.5f}}};
    static constexpr float kRaroviPoolOffSeconds = 5.0f;
    static constexpr std::array<float, 3> kRaroviPoolPadSpot = {88.0f, 80.0f, 20.0f};
    static constexpr float kRaroviPoolPadHeight = 0.6f;
    static constexpr std::array<float, 3> kRaroviPoolPadWalkStart = {82.0f, 80.0f, 20.0f};
    static constexpr std::array<float, 3> kRaroviStorySpot = {93.0f, 80.0f, 20.0f};
    static constexpr std::array<float, 3> kRaroviStoryEntry = {93.0f, 80.0f, 21.0f};
    static constexpr std::array<float, 3> kRaroviStoryArrival = {88.0f, 76.0f, 20.0f};
    static constexpr int16_t kRaroviStorySceneTicks = 24, kRaroviStoryCaptionSceneTicks = 264;
    // The level's text of the trigger's first caption.
    static constexpr uint32_t kRaroviStoryFirstCaption = 21098;
    static constexpr const char* kRaroviStoryFirstCaptionText = "The current is off: cross the pool now";
    // With `rarovi_fields` as well, a level-15 barrier field
    // (kRaroviBarrierClass, its own model a box too small to be seen) at
    // kRaroviBarrierSpot south of the pool, turned by kRaroviBarrierYaw so
    // that its plane runs along x (10 units wide, 5 high), with no link, its
    // shimmer drawn with FX texture kRaroviBarrierTexture (8 x 8 texels of
    // kRaroviBarrierColour); and a beam mover (kRaroviBeamMoverClass, a small
    // box) on a wheel of radius kRaroviBeamMoverRadius round
    // kRaroviBeamMoverSpot north-east of the pool, turning at
    // kRaroviBeamMoverSpeed units a second, its ray pointing down onto the
    // floor, its ribbon drawn with kBeamTexture. kRaroviFieldsCamera looks
    // at the barrier, the pool's bolt chain and the beam mover from the
    // south (eye, then target).
    static constexpr uint16_t kRaroviBarrierClass = 78, kRaroviBeamMoverClass = 123;
    static constexpr std::array<float, 3> kRaroviBarrierSpot = {86.0f, 58.0f, 20.0f};
    static constexpr float kRaroviBarrierYaw = 1.5707964f;
    static constexpr uint16_t kRaroviBarrierTexture = 44;
    static constexpr std::array<uint8_t, 3> kRaroviBarrierColour = {255, 40, 255};
    static constexpr std::array<float, 3> kRaroviBeamMoverSpot = {92.0f, 76.0f, 24.0f};
    static constexpr float kRaroviBeamMoverRadius = 1.0f, kRaroviBeamMoverSpeed = 2.0f;
    static constexpr std::array<float, 6> kRaroviFieldsCamera = {86.0f, 44.0f, 27.0f, 88.0f, 68.0f, 21.0f};
    // With `rarovi_panels` as well, three level-15 timed panels
    // (kRaroviPanelClass, small flat boxes whose joint 0 stands
    // kRaroviPanelReach above their base, the reach of a press) in the
    // level's moby group 0 at kRaroviPanelSpots on the floor north of the
    // switch, facing north; an attempt lasts kRaroviPanelLimit frames. A
    // sliding door (kRaroviPanelDoorClass, a box) at kRaroviPanelDoorSpot,
    // linked to the first panel, with no opening or keep-open cuboid, slides
    // kRaroviPanelDoorSlide units to the west once the panels are solved.
    // Walking east from kRaroviPanelWalkStart the hero passes over the three
    // panels.
    static constexpr uint16_t kRaroviPanelClass = 1209, kRaroviPanelDoorClass = 67;
    static constexpr std::array<std::array<float, 3>, 3> kRaroviPanelSpots = {
        {{80.0f, 88.0f, 20.0f}, {85.0f, 88.0f, 20.0f}, {90.0f, 88.0f, 20.0f}}};
    static constexpr float kRaroviPanelReach = 1.5f;
    static constexpr int32_t kRaroviPanelLimit = 150;
    static constexpr std::array<float, 3> kRaroviPanelDoorSpot = {93.0f, 92.0f, 20.0f};
    static constexpr float kRaroviPanelDoorSlide = 3.0f;
    static constexpr std::array<float, 3> kRaroviPanelWalkStart = {76.0f, 88.0f, 20.0f};
    // With `rarovi_giant`, the level-15 giant pad (kRaroviGiantPadClass, a
    // small box) at kRaroviGiantPadSpot east of the hero's start and the
    // giant robot body it boards (kRaroviGiantClass, a box of
    // kRaroviGiantJoints joints and kRaroviGiantSequences sequences) at
    // kRaroviGiantSpot beside it, hidden by the pad until the hero boards.
    // The hero at kRaroviGiantHeroSpot stands within reach of the pad:
    // Triangle on its message boards body 2 and, pressed again inside the
    // giant, leaves it.
    static constexpr uint16_t kRaroviGiantPadClass = 1451, kRaroviGiantClass = 419;
    static constexpr uint8_t kRaroviGiantJoints = 8;
    static constexpr size_t kRaroviGiantSequences = 32;
    static constexpr std::array<float, 3> kRaroviGiantPadSpot = {61.0f, 48.0f, 20.0f};
    static constexpr std::array<float, 3> kRaroviGiantSpot = {63.0f, 48.0f, 20.0f};
    static constexpr std::array<float, 3> kRaroviGiantHeroSpot = {60.0f, 48.0f, 20.0f};
    // With `rarovi_gunship` as well, a level-15 hover gunship
    // (kRaroviGunshipClass, a box of kRaroviGunshipJoints joints) at
    // kRaroviGunshipSpot west of the pad, awake only while the hero is the
    // giant, with no wake group, wake view or approach path, seeing
    // kRaroviGunshipHiddenSight units while it waits; its post is the square
    // kRaroviGunshipPostMin .. kRaroviGunshipPostMax round the pad (it flies
    // to its last corner, the north-west one, and targets only what is
    // inside); its rider
    // (kRaroviGunshipRiderClass, a small box) is made on its first tick. And
    // a jet bot (kRaroviJetBotClass, a box of kRaroviJetBotJoints joints and
    // kRaroviJetBotSequences sequences of kRaroviJetBotFrames frames) which
    // wakes while the hero, the giant, is inside the cuboid round
    // kRaroviJetBotWake (half side kRaroviJetBotWakeHalf) and flies in along
    // its approach path kRaroviJetBotPath, landing on the ledge north-east
    // of the pad beyond its walking reach of the hero (20 units), resting
    // kRaroviJetBotRest seconds after a salvo, with no jump sets or guard
    // area. Their shots are of classes kRaroviGunshipShotClass and
    // kRaroviJetBotShotClass (small boxes without routines of their own on
    // level 15: they stay where they are made).
    static constexpr uint16_t kRaroviGunshipClass = 233, kRaroviGunshipRiderClass = 1371;
    static constexpr uint16_t kRaroviGunshipShotClass = 848;
    static constexpr uint8_t kRaroviGunshipJoints = 2;
    static constexpr std::array<float, 3> kRaroviGunshipSpot = {36.0f, 64.0f, 20.0f};
    static constexpr float kRaroviGunshipHiddenSight = 40.0f;
    static constexpr std::array<float, 2> kRaroviGunshipPostMin = {48.0f, 38.0f}, kRaroviGunshipPostMax = {72.0f, 58.0f};
    static constexpr uint16_t kRaroviJetBotClass = 491, kRaroviJetBotShotClass = 819;
    static constexpr uint8_t kRaroviJetBotJoints = 8;
    static constexpr size_t kRaroviJetBotSequences = 12, kRaroviJetBotFrames = 10;
    static constexpr std::array<std::array<float, 3>, 6> kRaroviJetBotPath = {
        {{86.0f, 74.0f, 30.0f}, {84.4f, 72.4f, 28.0f}, {82.8f, 70.8f, 26.0f},
         {81.2f, 69.2f, 24.0f}, {79.6f, 67.6f, 22.0f}, {78.0f, 66.0f, 22.0f}}};
    static constexpr std::array<float, 3> kRaroviJetBotWake = {60.0f, 48.0f, 21.0f};
    static constexpr float kRaroviJetBotWakeHalf = 4.0f;
    static constexpr float kRaroviJetBotRest = 0.5f;
    // With `rarovi_swing_door`, a level-15 swing door (kRaroviSwingDoorClass,
    // a box) at kRaroviSwingDoorSpot east of the hero's start, placed facing
    // east (its open heading), with no switch link and no holding volume;
    // its opening volume is the cuboid round kRaroviSwingDoorVolume (half
    // sides kRaroviSwingDoorVolumeHalf) west of it on the hero's way.
    // Walking east from kRaroviSwingDoorWalkStart the hero comes into the
    // volume and the door swings open; walking back out of it, it swings
    // shut.
    static constexpr uint16_t kRaroviSwingDoorClass = 93;
    static constexpr std::array<float, 3> kRaroviSwingDoorSpot = {65.0f, 48.0f, 20.0f};
    static constexpr std::array<float, 3> kRaroviSwingDoorVolume = {60.5f, 48.0f, 21.0f};
    static constexpr std::array<float, 3> kRaroviSwingDoorVolumeHalf = {1.5f, 2.0f, 2.0f};
    static constexpr std::array<float, 3> kRaroviSwingDoorWalkStart = {57.0f, 48.0f, 20.0f};
    // With `rarovi_wave_pool`, a level-15 pool (kRaroviWavePoolClass, a box
    // too small to be seen, never drawn itself) at kRaroviWavePoolSpot south
    // of the hero's start, whose water strip (its level's one of 46
    // vertices, at the pool's scale of 0.5) is a flat band
    // kRaroviWavePoolColumns pairs of vertices long, one unit apart along x,
    // kRaroviWavePoolWidth units across y, its texture's u running
    // kRaroviWavePoolRepeat a unit; every other water strip of level 15 lies
    // flat at the origin. Its rippling mesh is drawn with FX texture
    // kRaroviWaveTexture: 8 x 8 texels, squares of 4 x 4 in
    // kRaroviWaveColours. kRaroviWaveCamera looks down onto it from the
    // south (eye, then target).
    static constexpr uint16_t kRaroviWavePoolClass = 1565;
    static constexpr std::array<float, 3> kRaroviWavePoolSpot = {64.0f, 30.0f, 20.3f};
    static constexpr size_t kRaroviWavePoolColumns = 23;
    static constexpr float kRaroviWavePoolWidth = 6.0f, kRaroviWavePoolRepeat = 0.5f;
    static constexpr uint16_t kRaroviWaveTexture = 45;
    static constexpr std::array<std::array<uint8_t, 3>, 2> kRaroviWaveColours = {{{255, 40, 40}, {40, 40, 255}}};
    static constexpr std::array<float, 6> kRaroviWaveCamera = {64.0f, 23.0f, 26.0f, 64.0f, 30.0f, 20.3f};
    // With `vazida_host`, the level-16 zuvovuzaz host (kVazidaHostClass, a
    // box of four joints and four sequences) at kVazidaHostSpot, in the
    // level's first talk slot, with no moby groups to switch. Its script
    // (level 16's only one, in talk slot kVazidaHostTalkSlot): entry 0 leads
    // to entry 4, and entry 4 to itself, neither with a message. The hero
    // at kVazidaHostTalkSpot faces it from the west, within its reach.
    static constexpr uint16_t kVazidaHostClass = 1455;
    static constexpr std::array<float, 3> kVazidaHostSpot = {64.0f, 52.0f, 20.0f};
    static constexpr std::array<float, 3> kVazidaHostTalkSpot = {61.0f, 52.0f, 20.0f};
    static constexpr int32_t kVazidaHostTalkSlot = 50;
    // With `vazida_lift`, the level-16 lift (kVazidaLiftClass: the level-2
    // lift's plate, solid to the moby collision, its motion record the ride
    // record the hero on it rides) at kVazidaLiftSpot in the level's first
    // cylinder (half-height kVazidaLiftHalf, centre z kVazidaLiftCentreZ), so
    // that it rests at kVazidaLiftBottom (on the floor) or kVazidaLiftTop.
    // It starts at the top, comes down for the hero waiting on the floor
    // within its reach and carries him up once he stands on it. Its glow
    // rings (FX texture kBeamTexture) stand one every kVazidaLiftRingSpacing
    // from kVazidaLiftRingOffset above the shaft's bottom. Walking east from
    // kVazidaLiftWalkStart the hero steps onto it; kVazidaLiftCamera looks
    // at the shaft from the south-west (eye, then target).
    static constexpr uint16_t kVazidaLiftClass = 1826;
    static constexpr std::array<float, 3> kVazidaLiftSpot = {90.0f, 78.0f, 20.0f};
    static constexpr float kVazidaLiftHalf = 1.5f, kVazidaLiftCentreZ = 21.0f;
    static constexpr float kVazidaLiftBottom = kVazidaLiftCentreZ - kVazidaLiftHalf + 0.5f;  // 20
    static constexpr float kVazidaLiftTop = kVazidaLiftCentreZ + kVazidaLiftHalf + 0.5f;     // 23
    static constexpr float kVazidaLiftRingOffset = 0.5f, kVazidaLiftRingSpacing = 0.5f;
    static constexpr std::array<float, 3> kVazidaLiftWalkStart = {87.0f, 78.0f, 20.0f};
    static constexpr std::array<float, 6> kVazidaLiftCamera = {80.0f, 66.0f, 26.0f, 90.0f, 78.0f, 22.0f};
    // With `vazida_belt`, the level-16 conveyor (kVazidaConveyorClass) and
    // three belt pieces of its class, plates as the lift's, in a row along
    // x at kVazidaBeltSpots (the conveyor first), all in the level's moby
    // group 0, their push record at 32 the ride record the hero on them
    // rides. The conveyor's belt cuboid lies over the row, kVazidaBeltHalf
    // along x either side of kVazidaBeltCentre; its end cuboids (4 units a
    // side) stand round kVazidaBeltWestEnd, which turns the belt forward
    // (east) when the hero comes into it while it runs backward (west, as it
    // starts), and kVazidaBeltEastEnd, which turns it backward again. The
    // hero set down at kVazidaBeltStart stands on it.
    static constexpr uint16_t kVazidaConveyorClass = 471;
    static constexpr std::array<std::array<float, 3>, 4> kVazidaBeltSpots = {
        {{63.5f, 86.0f, 20.0f}, {66.5f, 86.0f, 20.0f}, {69.5f, 86.0f, 20.0f}, {72.5f, 86.0f, 20.0f}}};
    static constexpr std::array<float, 3> kVazidaBeltCentre = {68.0f, 86.0f, 20.0f};
    static constexpr float kVazidaBeltHalf = 6.0f;
    static constexpr std::array<float, 3> kVazidaBeltWestEnd = {63.0f, 86.0f, 21.0f};
    static constexpr std::array<float, 3> kVazidaBeltEastEnd = {73.0f, 86.0f, 21.0f};
    static constexpr std::array<float, 3> kVazidaBeltStart = {68.0f, 86.0f, 20.2f};
    // With `vazida_arena`, the level-16 ambush arena (kVazidaArenaClass, an
    // invisible controller with no model to speak of) round
    // kVazidaArenaCentre, its cuboid kVazidaArenaHalf across either way
    // and 2 up and down; its camera path names no path of the level and it
    // has no exit cuboid, path value or arena number. Its four sliding
    // blocks (kVazidaSlideBlockClass, boxes of kVazidaSlideBlockSide units,
    // in the level's moby group 0) at kVazidaSlideBlockSpots round it,
    // raised at the start kVazidaArenaBlocksUp along their facing axis (x)
    // from their spots; its guards, two level-16 troopers
    // (kVazidaArenaGuardClass, the level-3 trooper's figure, in group 1) at
    // kVazidaArenaGuardSpots inside it, hidden until woken, throwers with no
    // path, posts, lift platforms or lives to spare. Walking east from
    // kVazidaArenaWalkStart the hero comes into the cuboid and up to the
    // west guard.
    static constexpr uint16_t kVazidaArenaClass = 654, kVazidaSlideBlockClass = 647, kVazidaArenaGuardClass = 541;
    static constexpr std::array<float, 3> kVazidaArenaCentre = {68.0f, 82.0f, 21.0f};
    static constexpr float kVazidaArenaHalf = 4.0f;
    static constexpr float kVazidaSlideBlockSide = 1.0f, kVazidaArenaBlocksUp = 1.5f;
    static constexpr std::array<std::array<float, 3>, 4> kVazidaSlideBlockSpots = {
        {{68.0f, 87.0f, 20.0f}, {68.0f, 77.0f, 20.0f}, {73.0f, 82.0f, 20.0f}, {63.0f, 82.0f, 20.0f}}};
    static constexpr std::array<std::array<float, 3>, 2> kVazidaArenaGuardSpots = {
        {{67.0f, 82.0f, 20.0f}, {71.0f, 82.0f, 20.0f}}};
    static constexpr std::array<float, 3> kVazidaArenaWalkStart = {61.0f, 82.0f, 20.0f};
    // With `vazida_field`, a level-16 force field: two emitters
    // (kVazidaFieldEmitterClass, small boxes) at one height at
    // kVazidaFieldEmitterSpots, and its switch (kVazidaFieldSwitchClass, the
    // crate's box, which takes hits) at kVazidaFieldSwitchSpot, the three in
    // the level's moby group 0; the switch names the beam
    // (kVazidaFieldBeamClass, a box whose second and third rows its block
    // sets to kVazidaFieldBeamSize) at kVazidaFieldBeamSpot between the
    // emitters and stays on kVazidaFieldOnTime frames once hit. Walking
    // east from kVazidaFieldWalkStart the hero comes up to the switch;
    // kVazidaFieldCamera looks at the emitters from the south (eye, then
    // target).
    static constexpr uint16_t kVazidaFieldEmitterClass = 552, kVazidaFieldSwitchClass = 546;
    static constexpr uint16_t kVazidaFieldBeamClass = 1387;
    static constexpr std::array<std::array<float, 3>, 2> kVazidaFieldEmitterSpots = {
        {{58.0f, 72.0f, 20.0f}, {66.0f, 72.0f, 20.0f}}};
    static constexpr std::array<float, 3> kVazidaFieldBeamSpot = {62.0f, 72.0f, 20.0f};
    static constexpr std::array<float, 2> kVazidaFieldBeamSize = {1.0f, 2.0f};
    static constexpr std::array<float, 3> kVazidaFieldSwitchSpot = {64.0f, 66.0f, 20.0f};
    static constexpr int32_t kVazidaFieldOnTime = 120;
    static constexpr std::array<float, 3> kVazidaFieldWalkStart = {61.0f, 66.0f, 20.0f};
    static constexpr std::array<float, 6> kVazidaFieldCamera = {62.0f, 58.0f, 25.0f, 62.0f, 72.0f, 21.0f};
    // With `vazida_drone`, a level-16 mine drone (kVazidaDroneClass, a box
    // on five sequences) carrying floating mines (kVazidaDroneMineClass,
    // small boxes, none placed): it waits hidden at the first point of its
    // outward path kVazidaDroneOutward until the hero is in its trigger
    // cuboid (2 units either way round kVazidaDroneTrigger), then flies the
    // path with a mine, lets the mine go at its end and flies back along
    // kVazidaDroneReturn to hide again. The hero set down at
    // kVazidaDroneHeroAt stands in the trigger cuboid.
    static constexpr uint16_t kVazidaDroneClass = 1401, kVazidaDroneMineClass = 933;
    static constexpr std::array<std::array<float, 3>, 3> kVazidaDroneOutward = {
        {{44.0f, 60.0f, 23.0f}, {56.0f, 64.0f, 23.0f}, {68.0f, 60.0f, 23.0f}}};
    static constexpr std::array<std::array<float, 3>, 3> kVazidaDroneReturn = {
        {{68.0f, 60.0f, 23.0f}, {56.0f, 56.0f, 23.0f}, {44.0f, 60.0f, 23.0f}}};
    static constexpr std::array<float, 3> kVazidaDroneTrigger = {44.0f, 56.0f, 21.0f};
    static constexpr std::array<float, 3> kVazidaDroneHeroAt = {44.0f, 56.0f, 20.0f};
    // With `vazida_drone_rail` as well, the drone's paths, its trigger
    // cuboid and its hero spot lie kVazidaDroneRailShift further on, over a
    // deck (the level's ground at kVazidaDroneRailDeckTop,
    // kVazidaDroneRailDeckHalf across either way round
    // kVazidaDroneRailDeckCentre) in one of the places of level 16 where the
    // boots look for a rail at the hero's feet. An open grind rail, the
    // level's only grind path, runs 0.3 over the deck from over the moved
    // hero spot east to kVazidaDroneRailEnd, passing under the drone's drop
    // point about 0.7 to its side: the hero riding it grazes a mine laid
    // there (the mines meet the hero's own collision queries only) without
    // being stopped.
    static constexpr std::array<float, 3> kVazidaDroneRailShift = {68.0f, 206.0f, 108.0f};
    static constexpr std::array<float, 3> vazida_drone_rail_at(const std::array<float, 3>& p) {
        return {p[0] + kVazidaDroneRailShift[0], p[1] + kVazidaDroneRailShift[1], p[2] + kVazidaDroneRailShift[2]};
    }
    static constexpr float kVazidaDroneRailDeckTop = kFloorHeight + kVazidaDroneRailShift[2];
    static constexpr std::array<float, 2> kVazidaDroneRailDeckCentre = {126.0f, 264.0f};
    static constexpr std::array<float, 2> kVazidaDroneRailDeckHalf = {22.0f, 10.0f};
    static constexpr std::array<float, 3> kVazidaDroneRailHeroAt = {
        kVazidaDroneHeroAt[0] + kVazidaDroneRailShift[0], kVazidaDroneHeroAt[1] + kVazidaDroneRailShift[1],
        kVazidaDroneHeroAt[2] + kVazidaDroneRailShift[2]};
    static constexpr std::array<float, 3> kVazidaDroneRailStart = {kVazidaDroneRailHeroAt[0], kVazidaDroneRailHeroAt[1],
                                                                   kVazidaDroneRailDeckTop + 0.3f};
    static constexpr std::array<float, 3> kVazidaDroneRailEnd = {144.0f, 270.05f, kVazidaDroneRailDeckTop + 0.3f};
    // With `vazida_shuttle`, two level-16 hover cars (kVazidaCarClass, the
    // lift's plate, which carries its rider) in the level's moby group 0, one
    // at each of two stations: the first at station 2 (a cuboid round
    // kVazidaCarStationTwo), always open, the second at station 1 (a cuboid
    // round kVazidaCarStationOne), closed without item 33. Station 2's route
    // leads along kVazidaCarRoute to station 1; station 0 has no cuboid and
    // no route leads there. The cars' 7-point follow path comes after the
    // route. The hero set down at kVazidaCarHeroAt drops onto the first car.
    static constexpr uint16_t kVazidaCarClass = 1410;
    static constexpr std::array<float, 3> kVazidaCarStationTwo = {44.0f, 80.0f, 20.5f};
    static constexpr std::array<float, 3> kVazidaCarStationOne = {52.0f, 80.0f, 20.5f};
    static constexpr std::array<std::array<float, 3>, 2> kVazidaCarRoute = {
        {{45.0f, 80.0f, 21.5f}, {51.0f, 80.0f, 21.5f}}};
    static constexpr std::array<float, 3> kVazidaCarHeroAt = {44.0f, 80.0f, 21.2f};
    // With `zideva2_patrol`, level 18's patrol: the tank (kZidevaTankClass,
    // a box of three joints whose sequences are two frames long, so that it
    // never comes to the frames it fires on) at the first point of its
    // four-point path
    // kZidevaTankPath in the north-east, every point of it more than its
    // target range (30) from the hero's way east, its two tracks
    // (kZidevaTrackClass, small boxes) spawned at its set-up; the dropship
    // (kZidevaDropshipClass, a box of three joints) hidden at the first point
    // of its approach path kZidevaDropshipPathA, which comes down from the
    // north to kZidevaDropshipPathA's last point, then its departure path
    // kZidevaDropshipPathB west and up, an unarmed transport (no attack
    // region) that leaves at the end of it; its trigger area the square
    // outline from the first corner of kZidevaTriggerArea to the second, east
    // of the hero's start on his way; its four passengers, the patrol bots
    // (kZidevaBotClass, boxes of four joints and eight sequences), each on
    // its own two-point path kZidevaBotPaths (its home the first point),
    // starting carried, with sight range kZidevaBotSight and no region.
    // Walking east from kHeroStart the hero comes into the trigger area.
    static constexpr uint16_t kZidevaTankClass = 1454, kZidevaTrackClass = 331;
    static constexpr uint16_t kZidevaDropshipClass = 1356, kZidevaBotClass = 638;
    static constexpr std::array<std::array<float, 3>, 4> kZidevaTankPath = {
        {{82.0f, 80.0f, 20.0f}, {88.0f, 80.0f, 20.0f}, {88.0f, 86.0f, 20.0f}, {82.0f, 86.0f, 20.0f}}};
    static constexpr std::array<std::array<float, 3>, 3> kZidevaDropshipPathA = {
        {{60.0f, 84.0f, 32.0f}, {60.0f, 72.0f, 28.0f}, {60.0f, 62.0f, 25.0f}}};
    static constexpr std::array<std::array<float, 3>, 3> kZidevaDropshipPathB = {
        {{60.0f, 62.0f, 25.0f}, {48.0f, 62.0f, 29.0f}, {36.0f, 62.0f, 33.0f}}};
    static constexpr std::array<std::array<float, 2>, 2> kZidevaTriggerArea = {{{57.0f, 44.5f}, {62.0f, 51.5f}}};
    static constexpr std::array<std::array<std::array<float, 3>, 2>, 4> kZidevaBotPaths = {
        {{{{52.0f, 64.0f, 23.0f}, {52.0f, 70.0f, 23.0f}}},
         {{{56.0f, 64.0f, 23.0f}, {56.0f, 70.0f, 23.0f}}},
         {{{60.0f, 66.0f, 23.0f}, {60.0f, 72.0f, 23.0f}}},
         {{{64.0f, 64.0f, 23.0f}, {64.0f, 70.0f, 23.0f}}}}};
    static constexpr float kZidevaBotSight = 4.0f;
    // With `zideva2_finale` too, the finale's effects unit
    // (kZidevaFinaleClass, a box too small to be seen) at kZidevaFinaleSpot
    // and its target (kZidevaFinaleTargetClass, a box with no routine,
    // standing) at kZidevaFinaleTargetSpot; level 18 holds its scene
    // kZidevaFinaleScene, one stretch of kZidevaFinaleSceneTicks ticks
    // without actors, the scene QZ_SCENE names.
    static constexpr uint16_t kZidevaFinaleClass = 1563, kZidevaFinaleTargetClass = 1435;
    static constexpr std::array<float, 3> kZidevaFinaleSpot = {70.0f, 44.0f, 20.0f};
    static constexpr std::array<float, 3> kZidevaFinaleTargetSpot = {74.0f, 52.0f, 20.0f};
    static constexpr uint64_t kZidevaFinaleScene = 4;
    static constexpr int16_t kZidevaFinaleSceneTicks = 400;
    // Its quads are drawn with FX texture kGlowTexture (as with the pulse
    // lights). kZidevaFinaleCamera stands where the game's camera stands
    // behind the hero at his start and looks his way (eye, then target).
    static constexpr std::array<float, 6> kZidevaFinaleCamera = {51.36f, 48.0f, 22.0f, 56.0f, 48.0f, 21.0f};
    // With `vazida_race`, a level-16 hoverboard race up on a deck south of
    // the floor: the level's ground there at kVazidaRaceDeckTop (above the
    // height below which a board on level 16 is in the water),
    // kVazidaRaceDeckHalf across either way round kVazidaRaceDeckCentre,
    // drawn as a box (class kVazidaRaceDeckClass); the level-5 board
    // (kRoriveBoardClass) parked at kVazidaRaceBoardSpot, within its reach of the hero set down
    // at kVazidaRaceHeroStart facing east, so that it puts him on its ride
    // within the first ticks; and a racer (kVazidaRacerClass, a box of six
    // joints and six sequences, racer number 0) waiting hidden on the first
    // point of its lane behind him: kVazidaRaceLanePoints points
    // kVazidaRaceLaneStep apart east from kVazidaRaceLaneStart (its start
    // path and its main path), beside the hero's way east.
    static constexpr uint16_t kVazidaRacerClass = 556, kVazidaRaceDeckClass = 1998;
    static constexpr float kVazidaRaceDeckTop = 77.0f;
    static constexpr std::array<float, 2> kVazidaRaceDeckCentre = {70.0f, 20.0f};
    static constexpr std::array<float, 2> kVazidaRaceDeckHalf = {26.0f, 6.0f};
    static constexpr std::array<float, 3> kVazidaRaceHeroStart = {50.0f, 18.0f, kVazidaRaceDeckTop};
    static constexpr std::array<float, 3> kVazidaRaceBoardSpot = {52.0f, 18.0f, kVazidaRaceDeckTop};
    static constexpr std::array<float, 3> kVazidaRaceLaneStart = {47.0f, 21.0f, kVazidaRaceDeckTop};
    static constexpr float kVazidaRaceLaneStep = 4.0f;
    static constexpr size_t kVazidaRaceLanePoints = 13;
    // With `zideva2_barriers` too, a force field (kZidevaFieldClass, a box
    // too small to be seen) at kZidevaFieldSpot, linked to no moby, and a
    // fan (kZidevaFanClass, likewise) at kZidevaFanSpot, in no group: both
    // stay on. Each stands across the way east, ahead of the hero's start
    // and within sight of kZidevaFinaleCamera, the field to the north of
    // it, the fan to the south. Their quads are drawn with FX textures
    // kZidevaFieldTexture (the field's bands), kZidevaFanBladeTexture and
    // kZidevaFanHubTexture: white, so they show in their vertex colours.
    static constexpr uint16_t kZidevaFieldClass = 1392, kZidevaFanClass = 1890;
    static constexpr std::array<float, 3> kZidevaFieldSpot = {66.0f, 53.0f, 18.5f};
    static constexpr std::array<float, 3> kZidevaFanSpot = {66.0f, 43.0f, 22.0f};
    static constexpr uint16_t kZidevaFieldTexture = 14, kZidevaFanBladeTexture = 16, kZidevaFanHubTexture = 20;
    // With `zideva2_boss` too, level 18's boss (kZidevaBossClass, a box of
    // kZidevaBossJoints joints) over its base point kZidevaBossBase, north
    // of the way east and within sight of the hero's start, starting in
    // state 0 (its states do nothing yet, so it stays there), its bob's
    // amplitude kZidevaBossBob and its health kZidevaBossHealth in its
    // block; the two children its block names (kZidevaBossChildAClass and
    // kZidevaBossChildBClass, small boxes without routines) stand at the
    // base point.
    static constexpr uint16_t kZidevaBossClass = 1422, kZidevaBossChildAClass = 1423, kZidevaBossChildBClass = 1249;
    static constexpr uint8_t kZidevaBossJoints = 20;
    static constexpr std::array<float, 3> kZidevaBossBase = {72.0f, 58.0f, 25.0f};
    static constexpr float kZidevaBossBob = 0.75f;
    static constexpr int32_t kZidevaBossHealth = 350;
    // With `zideva2_ring_bomb` too, a ring bomb (kZidevaRingClass, a small
    // box) placed as the boss throws one: at kZidevaRingStart, leaving with
    // velocity kZidevaRingVelocity (units a tick), its ring growing by
    // kZidevaRingGrowth a tick up to kZidevaRingMaxRadius, the boss its
    // owner. It lands east of the hero's start, within sight of
    // kZidevaFinaleCamera, and its ring never reaches the hero. Its wall is
    // drawn with FX texture kZidevaFieldTexture, white.
    static constexpr uint16_t kZidevaRingClass = 624;
    static constexpr std::array<float, 3> kZidevaRingStart = {62.0f, 48.0f, 21.0f};
    static constexpr std::array<float, 3> kZidevaRingVelocity = {0.05f, 0.0f, 0.04f};
    static constexpr float kZidevaRingGrowth = 0.1f, kZidevaRingMaxRadius = 5.5f;
};

// Surface bytes of the collision (surface id in bits 0-4, sound class in
// bits 5 and 6): plain ground, walls and the water surface.
inline constexpr uint8_t kDemoFloorSurface = 0x2a;  // surface 10, sound class 1
inline constexpr uint8_t kDemoWallSurface = 0x4a;   // surface 10, sound class 2
inline constexpr uint8_t kDemoWaterSurface = 0x20;  // surface 0 (water), sound class 1
inline constexpr uint8_t kDemoMagnetSurface = 0x22;  // surface 2 (magnetic), sound class 1
inline constexpr uint8_t kDemoDeadlySurface = 0x21;  // surface 1 (deadly ground of the pack biters), sound class 1

// One rectangle of the level's surfaces, in the plane `axis` = `at`, facing
// along +axis (`positive`) or -axis. Its extent runs over the two other axes
// in right-handed order: (y, z) for x, (z, x) for y, (x, y) for z.
struct DemoFace {
    uint8_t axis = 2;
    bool positive = true;
    float at = 0;
    std::array<float, 2> lo{}, hi{};
    uint8_t surface = kDemoFloorSurface;
    uint8_t texture = 0;  // tfrag texture
};

// Every surface of level 1, as the terrain draws it and the collision holds it.
std::vector<DemoFace> demo_level_faces();
// The level's vertical faces as the hero section holds them, one group per
// list: the wall block's, the ledge's, the step's, the pit's, the pool's,
// then the floor's west, east, south and north edges.
std::vector<std::vector<DemoFace>> demo_hero_section_faces();

// The kind the sea moby takes: the opaque "879 sea", the half-blended
// "1260 liquid" over the same grid, or the "1901 Rerer liquid" pool in
// the pit.
enum class DemoSeaKind : uint8_t { kSea, kHalfBlendedLiquid, kPool, kGlass };

// The `kGlass` folder's sea moby: the "1943 reflection" glass (a level-16
// kind, whose one layer takes the sphere-mapped coordinates with scale 2 and
// FX texture 41), here one flat square strip over the sea's place, its
// normals straight up; its texture a checker of two colours.
struct DemoGlass {
    static constexpr uint16_t kClass = 1943;
    static constexpr uint16_t kTexture = 41;
    static constexpr std::array<float, 2> kMin = {44.0f, 44.0f}, kMax = {84.0f, 84.0f};
    static constexpr float kHeight = 59.5f;
    static constexpr std::array<std::array<uint8_t, 3>, 2> kColours = {{{230, 60, 40}, {30, 200, 90}}};
};

// What stands at the shootable's spot: the shootable, or an air-traffic
// target of class 704.
enum class DemoTarget : uint8_t { kShootable, kAirTraffic };

// Whether the level has the pause menu's panel frames, and with kSized
// their corner joints apart, so that every box is kMenuHeroBox (as with
// the `hero_page` variant, without its widget).
enum class DemoMenuFrames : uint8_t { kAbsent, kPresent, kSized };

// The flags of the particle emitter's definition: its own (alpha change
// and acceleration), or those and the collision flag (0x1), which makes
// every update of its sparks count as a skipped collision test.
enum class DemoEmitterFlags : uint8_t { kOwn, kWithCollision };

// The second-game folder's floor (x 0..24, y 0..4): collision cell z 13,
// its top at z 54, where the terrain draws it too. Its far end at x 24 is a
// ledge: below it the lower floor (x 24..72, y 0..4), cell z 12, its top at
// z 50.
inline constexpr int16_t kDemoKep2FloorCellZ = 13;
inline constexpr float kDemoKep2FloorZ = 54.0f;
inline constexpr int16_t kDemoKep2LowerFloorCellZ = 12;
inline constexpr float kDemoKep2LowerFloorZ = 50.0f;

// A variant of the demo folder: each member changes one thing, and the
// level is otherwise the plain demo's.
struct DemoVariant {
    // Without it the level lacks the pulsing point light (its last placed
    // moby), for the captures that compare the two.
    bool point_light = true;
    // With the half-blended liquid or the pool, the sea's moby is of that
    // class and the folder holds its reference program (and for the pool
    // its strips and level FX textures).
    DemoSeaKind sea = DemoSeaKind::kSea;
    // The map tables and the map picture (see kMapPixelsPerUnit).
    bool level_map = false;
    // With the level map: the colour rule word of class 1 on map level 1
    // (bit 8: the class opens only while the level's first visibility test,
    // 86 cy - 30 cx - 12504 < 0 at the hero's map pixel plus one, holds).
    uint32_t map_class_rule = 0;
    // The air-traffic target stands in the shootable's place.
    DemoTarget target = DemoTarget::kShootable;
    // The pause menu's frame class and its words, the menu light and the
    // Helpdesk girl's class and file (see kMenuFrameClass).
    DemoMenuFrames menu_frames = DemoMenuFrames::kAbsent;
    // With the collision flag only the emitter's definition differs.
    DemoEmitterFlags emitter = DemoEmitterFlags::kOwn;
    // The level holds its own sound data (the bank, the level and crate
    // sound definitions and the reverb zone, see kCrashBankSound), and the
    // hero's walk is a sequence of 64 frames whose footfalls sound; its
    // objects and their places are the same.
    bool sound = false;
    // With `sound`, the level also holds its ambient sounds, the level music
    // and a music trigger, and the class sounds of the hero's run, the
    // wrench, the bolts and the lift (see kHumBankSound).
    bool ambience = false;
    // The level also holds the level-2 lift (its last placed moby, after
    // the point light: kVazeraLiftClass), its cylinder and its routine in
    // both programs.
    bool vazera_lift = false;
    // The level also holds the helmet (placed after everything else, the
    // lift too: kHelmetClass).
    bool helmet = false;
    // The level also holds the drip (placed after the helmet: kDripClass).
    bool drip = false;
    // The level also holds the wandering light (placed after the drip:
    // kWanderingLightClass).
    bool wandering_light = false;
    // The Reruzurave's definition (item kLockItem) names a model, the
    // Roridev's, so that given it the hero draws it into his hand and its
    // button works the ring lock.
    bool lock_item_model = false;
    // The flame thrower's definition (item kFlameThrowerItem) names a model,
    // the Roridev's, with its hold flags.
    bool flame_thrower_model = false;
    // The level also holds a toad (its last placed moby: kToadClass), its
    // territory (the level's third path) and its routine in both programs.
    bool toad = false;
    // The level also holds a flame guard (placed after everything else, the
    // toad too: kFireGuardClass), its post (the level's fifth cuboid) and
    // its routine in the level's program and the level-2 program.
    bool fire_guard = false;
    // The level also holds a fire field (class 760, placed after everything
    // else) over its cuboid (the level's cuboid after the others) and the
    // fire manager (class 809) after it.
    bool fire_field = false;
    // The level also holds a sand shark (placed after everything else, the
    // fire field and its manager too: kSandSharkClass), its territory (the
    // level's path after the others) and its routine in the level's
    // program and the level-2 program.
    bool sand_shark = false;
    // With the shark, the level also holds its nest (placed after it:
    // kSandNestClass) and a moby group of the two.
    bool sand_nest = false;
    // The level also holds the swing arm (placed after the wandering light:
    // kSwingArmClass).
    bool swing_arm = false;
    // The level also holds the two dispensers (placed after the swing arm:
    // kDispenserClass).
    bool dispensers = false;
    // The level also holds the level-2 pose cycler (placed after the
    // dispensers: kPoseCyclerClass), its routine in both programs.
    bool pose_cycler = false;
    // The wrench's class carries a model (a shaft on its grip and a head on
    // its head joint) in its own texture, after the placed classes' ones
    // (DemoLevel::kWrenchColour), so that the pictures show it in his hand.
    bool wrench_model = false;
    // The pause menu's main page also holds a level map widget
    // (DemoLevel::kPauseMapWidget): while the menu is open it steps and
    // asks the data folder for the map of the page's planet. The same
    // widget alone makes the map page (DemoLevel::kPauseMapPage), the page
    // its Circle comes back on.
    bool map_widget = false;
    // The pause menu's main page also holds a picture viewer
    // (DemoLevel::kPausePictureViewer) showing the picture of the menu's
    // selection (the level, 1) of the skill pictures' section; the folder
    // holds no such picture. Drawn only with the panel frames.
    bool picture_viewer = false;
    // The level is written as level kGrindRailLevel in place of level 1 and
    // holds the grind rail (kGrindRailStart to kGrindRailEnd), its only grind
    // path. Level 0's program is already the same as level 1's.
    bool grind_rail = false;
    // The level is written as level kGrindRailLevel in place of level 1 and
    // holds the cable (kCableStart to kCableEnd), its only path.
    bool cable = false;
    // The level is written as level kGrindRailLevel in place of level 1 (a
    // level whose surface flags hold the magnetic surface) and the floor
    // tiles within kMagnetFloorMin..kMagnetFloorMax are magnetic; the
    // hero's magnetic hop (sequence 94) is long enough to end.
    bool magnet_floor = false;
    // The level the three variants above are written as (level 1 holds no
    // feet or catch search, so there the rail and the cable are scenery).
    uint32_t path_level = DemoLevel::kGrindRailLevel;
    // The Vivavezev's definition (item kVivavezevItem) names a model, the
    // Roridev's, so that given it the hero draws it into his hand.
    bool vivavezev_model = false;
    // The level also holds a swing point (placed after everything else, the
    // sand nest too: kSwingPointClass at kSwingPointSpot), its routine in the
    // level's program and the level-3 reference program.
    bool swing_point = false;
    // The Dezuz Urarador's definition (item kDetectorItem) names a model, the
    // Roridev's, and the level also holds a buried treasure (placed after
    // everything else, the swing point too: kTreasureSpot).
    bool detector_treasure = false;
    // The level also holds a pull point (placed after everything else, the
    // treasure too: kPullPointClass at kPullPointSpot), its routine the swing
    // point's, in the level's program and the level-3 reference program.
    bool pull_point = false;
    // The FX bank also holds the rope texture (kRopeTexture, the records
    // before it past the sea's pictures empty).
    bool vivavezev_rope_texture = false;
    // The Vazor-e-Vid's definition (item kMorphRayItem) names a model, the
    // Roridev's, with its hold flags.
    bool morph_ray_model = false;
    // The electric fist's definition (item kFistItem) names a model, the
    // Roridev's, so that given it the hero draws it into his hand.
    bool fist_model = false;
    // With the sand nest: its knock-back and death flights fall under
    // kSandNestGravity a tick (it lands again where they end), and the
    // level lists its debris classes kSandNestDebrisClasses, each running
    // the tumbling piece's routine (at that routine's own address in the
    // level's program, which reaches it), so that the four pieces its
    // explosion leaves fly and blow up in turn.
    bool sand_nest_debris = false;
    // With the sand nest: the shark waits hidden for a leap (launch cuboid
    // A the level's cuboid round kSandSharkLaunchSpot, its launch moby the
    // nest). Once the hero stands in the cuboid it leaps out of the nest
    // toward its home, lands there and burrows.
    bool sand_shark_leap = false;
    // The water pump's definition (item kPumpItem) names a model, the
    // Roridev's, so that given it the hero draws it into his hand.
    bool pump_model = false;
    // The PDA's definition (item kPdaItem) names a model, the Roridev's, so
    // that given it the hero draws it into his hand.
    bool pda_model = false;
    // Level 1 holds scene 0 (kPdaSceneTicks ticks): its level header's scene
    // record and its lump "scene/00_ntsc.bin".
    bool pda_scene = false;
    // The Zadazeru's model and its bomb's classes (DemoLevel::kZadazeruItem).
    bool zadazeru = false;
    // The level also holds a hologram terminal (placed after everything
    // else, the pull point too: kTerminalClass at kTerminalSpot), with no
    // block of its own.
    bool terminal = false;
    // The level also holds two chickens (placed after everything else, the
    // terminal too: kChickenClass at kChickenSpots), each with its block
    // after every other moby's.
    bool chickens = false;
    // The level also holds the level-2 stop lift (placed after everything
    // else, the chickens too: kStopLiftClass at kStopLiftStopB), its block
    // the last, its two stops the level's last cuboids and its camera path
    // the level's last path; its routine is in the level's program and the
    // level-2 reference program.
    bool stop_lift = false;
    // The Rovudedevu's definition (item kRovudedevuItem) names a model, the
    // Roridev's, with its hold flags, and its missile's class
    // (kRovudedevuMissileClass, a small box) is a class of the level, its
    // flight the missile's: the placed grey object of that class (which
    // other folders keep still with a routine of the level's own) is then a
    // missile at rest, whose zero range ends it on the first tick.
    bool rovudedevu_model = false;
    // The level's classes also hold the Roridev's shot (kBlasterShotClass,
    // a small box, after the wandering light's), so that the shots he fires
    // run their flight.
    bool shot_class = false;
    // The level also holds the destructible flyer on its path (placed after
    // everything else, the terminal too: kFlyerClass), its block the last.
    bool flyer = false;
    // The level also holds a path platform (placed after everything else,
    // the terminal and the flyer too: kPathPlatformClass at
    // kPathPlatformSpot) on a path of its own, the level's last; its class
    // (also placed moby 8's) is the lift's plate, solid to the moby
    // collision with a ride record.
    bool path_platform = false;
    // The bomb glove's definition (item kBombGloveItem) names its hand model
    // (kBombGloveModelClass), with the Roridev's hold flags, and its bomb's class (kBombClass, a
    // small box) is a class of the level, its update the bomb's: the placed
    // grey object of that class is then a bomb no hero holds, gone on the
    // first tick.
    bool bomb_glove = false;
    // The mine glove's definition (item kMineGloveItem) names its hand model
    // (kMineGloveModelClass) with the same flags, and the mine's class
    // (kMineClass, a small box) is a class of the level.
    bool mine_glove = false;
    // The shootable (kShootableClass) is also a target (flag 0x10), so that a
    // mine laid within its trigger radius chases it.
    bool mine_target = false;
    // With the path platform: its plate's faces report their outward normal
    // (up on its deck), so that a mine thrown onto it comes to rest there
    // and rides it.
    bool mine_ride = false;
    // Every box of the folder (the crates, the breakable, the shootable and
    // the explosive crate, the lift plates, the lock's pad) writes first the
    // winding of each face whose normal points out of the box, so that a hit
    // on a box reports its outward normal (up on its top) and what comes down
    // on a box rests there.
    bool outward_boxes = false;
    // The level also holds a drop trooper's shot (class kTrooperShotClass,
    // no model, placed after everything else, the chickens too, at
    // kTrooperShotSpot), its 28-byte block the last: flying with
    // kTrooperShotVelocity a tick for kTrooperShotLife ticks, from no
    // shooter. The level's program gives its class the shot unit's routine
    // (as the level-18 program has it), so that it runs its flight.
    bool trooper_shot = false;
    // The level also holds the level-2 cannon (placed after everything else,
    // the chickens too: kCannonClass at kCannonSpot), its block after every
    // other moby's, and its shell's class.
    bool cannon = false;
    // The doom glove's definition (item kDoomGloveItem) names its hand model
    // (kDoomGloveModelClass), with the Roridev's hold flags, and the classes
    // of its dispenser (kBotDispenserClass) and doom bots (kDoomBotClass) are
    // classes of the level: their placed grey objects lie at the origin, the
    // dispenser gone on the first tick (outside the level's bounds).
    bool doom_glove = false;
    // The level also holds a level-2 path flyer (placed after everything
    // else, the chickens too: kPathFlyerClass), its block the last, its path
    // the last, its routine in both programs.
    bool path_flyer = false;
    // The level also holds a level-2 turning platform (placed after
    // everything else, the chickens too: kTurntableClass at
    // kTurntableSpot), its block the last.
    bool turntable = false;
    // The level also holds the level-2 prize (placed after everything else,
    // the chickens too: kVazeraPrizeClass), its routine in the level's
    // program and the level-2 program.
    bool vazera_prize = false;
    // The level also holds the vuduza beams' manager and a beamer (placed
    // after everything else, the prize too: kBeamManagerClass at
    // kBeamManagerSpot, kBeamerClass at kBeamerSpot), their blocks the last,
    // their routines in the level's program and the level-0 program.
    bool beamer = false;
    // The level also holds the dropship and its two passengers (placed
    // after everything else, the prize too), its block the last, its path
    // the last, its trigger cuboid the last.
    bool dropship = false;
    // The Z.E.V.I.'s definition (item kZeviItem) names the Roridev's model.
    bool zevi_model = false;
    // The level also holds the teleport booth pair (placed after everything
    // else, the prize too: kBoothClass at kBoothSpotA and kBoothSpotB), their
    // blocks the last.
    bool booths = false;
    // The level also holds the level-12 carrier with its turrets and ships
    // (placed after everything else, the prize too: kCarrierClass at
    // kCarrierSpot), its block after every other moby's, and the turrets'
    // shot class.
    bool carrier = false;
    // The level also holds the level-14 cart with its two stations and a
    // rail bot on its own grind rail (placed after everything else, the
    // pulse lights too), their blocks after every other moby's, their paths
    // after the others (the fly-away path still the last), their routines
    // in the level's program and the level-14 program.
    bool voruziz_cart = false;
    // With `voruziz_cart` (never without it), level 1 also holds the level-14
    // floor pad, the group lift with its three steps (moby group 0) and the
    // ribbon kill zone, placed after the rail bot, their blocks after its
    // block, the kill cuboid after the cart's cuboids; their routines in the
    // level's program and at the units' own addresses in the level-14
    // program.
    bool voruziz_cart_machinery = false;
    // The level also holds the level-8 tank on its patrol path (placed after
    // everything else, in the place of the cart and the escape controller,
    // never combined with them), its block after every other moby's, its
    // path after the others (the fly-away path still the last), its routine
    // in the level's program and the level-8 program.
    bool zurorad_tank = false;
    // The level also holds the level-6 gadgetbot and shuttle (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with them), their blocks after every other
    // moby's, the shuttle's three paths after the others, the classes of the
    // bot's bubble and marker, the level's moby group 0 of the bot, the glow
    // texture, the four routines in the level's program and the level-6
    // program. Not with another variant that writes the level's moby groups.
    bool main_road = false;
    // The level also holds two ravazi troopers on their paths (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with them nor with the swing or pull
    // point, whose level-3 program theirs is), their blocks after every
    // other moby's, their paths after the others.
    bool ravazi_troopers = false;
    // The level also holds the level-7 swamp beast and a swamp creature
    // (placed after everything else, in the place of the tank, the cart and
    // the escape controller, never combined with them), their blocks after
    // every other moby's, the creature's two regions after the other paths
    // (the fly-away path still the last), their routines and those of the
    // beast's rings and globs in the level's program and the level-7
    // program.
    bool zezadu_beast = false;
    // The level also holds the level-3 path platforms' spawner (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with them), its block after every other
    // moby's, its path after the others (the fly-away path still the last),
    // both routines in the level's program and the level-3 program (never
    // combined with the swing or pull point, whose level-3 program it is).
    bool ravazi_path_platforms = false;
    // The level also holds the level-3 train (placed after everything else,
    // in the place of the tank, the cart and the escape controller, never
    // combined with them, the troopers, the beast or the path platforms),
    // its blocks after every other moby's, its track and station after the
    // other paths (the fly-away path still the last), its departure cuboid
    // after the other cuboids, its routine in the level's program and the
    // level-3 program (never combined with the swing or pull point).
    bool ravazi_train = false;
    // The level also holds the level-3 hover ship (placed after everything
    // else, in the place of the tank, the cart and the escape controller,
    // never combined with them, the troopers, the beast, the path platforms
    // or the train), its block after every other moby's, its entry spline
    // and attack path after the other paths (the fly-away path still the
    // last), its wake cuboid after the other cuboids, its routine in the
    // level's program and the level-3 program (never combined with the
    // swing or pull point).
    bool ravazi_hover_ship = false;
    // The level also holds the level-3 ferry (placed after everything else,
    // in the place of the hover ship, the tank, the cart and the escape
    // controller, never combined with them, the troopers, the beast, the
    // path platforms or the train), its block after every other moby's, its
    // two paths after the other paths, its wake cuboid after the other
    // cuboids, its routine in the level's program and the level-3 program
    // (never combined with the swing or pull point).
    bool ravazi_ferry = false;
    // The level also holds the rozozuz tutorial hints (placed after
    // everything else, the prize too: kRozozuzHintsClass), the help log
    // table and planet 3 open.
    bool rozozuz_hints = false;
    // With the hints: the opening hint's slot met in the start state and its
    // text in the help log table (kRozozuzOpeningText).
    bool rozozuz_opening = false;
    // The level also holds the vazera help manager (placed after everything
    // else, the hints too: kVazeraHelpClass), its routine in the level's
    // program and the level-2 program, and the help log table.
    bool vazera_help = false;
    // The level also holds the flyer scene trigger (placed after everything
    // else, the help managers too: kSceneTriggerClass at kSceneTriggerSpot),
    // its block the last, its three cuboids the last.
    bool scene_trigger = false;
    // The level also holds the mission character (placed after everything
    // else, the scene trigger too: kMissionNpcClass at kMissionNpcSpot), its
    // block the last, its two cuboids the last.
    bool mission_npc = false;
    // The level also holds the vazera talker (placed after everything else,
    // the mission character too: kVazeraTalkerClass at kVazeraTalkerSpot),
    // its block the last, its two cuboids the last, its routine in the
    // level's program and the level-2 program.
    bool vazera_talker = false;
    // With the talker, its conversation: its talk slot and the overlay's
    // talk tables (shared with the item seller's) holding its script.
    bool talker_conversation = false;
    // The drones' class is a class of the level.
    bool drones = false;
    // The splash moby's class is a class of the level.
    bool splash = false;
    // The level also holds the item seller (placed after everything else,
    // the help manager too: kSellerClass at kSellerSpot), its block after
    // every other moby's, and the overlay's talk tables: the script, the
    // price records and the console code that finds them.
    bool item_seller = false;
    // The Zazaroz's definition (item kWhistleItem) names a model, the
    // Roridev's, so that given it the hero draws it into his hand.
    bool whistle_model = false;
    // FX texture kRingTexture (the one the Zazaroz's rings are drawn with)
    // is 8 x 8 texels of kRingColour, opaque.
    bool whistle_ring_texture = false;
    // The save template's options have the mirror set, so the game starts
    // with its picture flipped left for right.
    bool mirror_option = false;

    // Level 1 holds scene kSwitchScene (kSwitchSceneTicks ticks): its level
    // header's scene record and its lump "scene/01_ntsc.bin" (not with
    // `pda_scene`, whose header holds scene 0 alone).
    bool switch_scene = false;
    // With `switch_scene`: the scene's chunk holds the actors
    // kSwitchSceneShip and kSwitchSceneAbsentClass.
    bool switch_scene_actors = false;
    // With `switch_scene`: level 1 also holds scene kQueuedScene
    // (kQueuedSceneTicks ticks), its record in the same level header and its
    // lump "scene/00_ntsc.bin" (not with `pda_scene`).
    bool queued_scene = false;
    // With `queued_scene`: the level folder also holds that scene's speech
    // in the first language ("speech/00_en.bin", kQueuedSpeechBlocks).
    bool queued_scene_speech = false;
    // The hero's comet strike (sequence 26) has kHeroCometFrames frames, so
    // that its wind-up passes the throw frame (33) and the wrench flies.
    bool long_comet = false;
    // The movie file of kInLevelMovie.
    bool in_level_movie = false;

    // The front end's pages (DemoFrontEnd): the main page at start page 7,
    // whose list's one entry opens the new-game page, a slot list over the
    // card's slots (Circle: a new game from the save template). Also the
    // travel screen's story-card file (global/space_plates/000.bin).
    bool front_end_pages = false;

    // The level overlay's cheat tables hold move code 0, kMoveCodeCrouch
    // (the crouch held for a second), and the saved progress switches the
    // move codes on: crouching with R1 for 60 ticks toggles cheat 0.
    bool move_code = false;

    // The pause menu's main page also holds the cheat list (a toggle list
    // filled on entry with the cheats found) and an option list of one
    // entry, both drawn through the page's lists.
    bool option_lists = false;

    // The space scenes of travel: the landing scene of ship variant 0
    // ("global/unknown_12e8/005.bin", kDemoLandingSceneTicks ticks, no actors)
    // and its take-off scene (001.bin, the same length); planet 3 is open,
    // so that level 1 allows its landing.
    bool space_scenes = false;

    // The level overlay holds the vendor's tables (the three pattern tables
    // and the layout at its fixed addresses), so that the vendor and
    // character interaction finds them when it first runs.
    bool vendor_tables = false;

    // The title world behind the front end: "global/unknown_14e8.bin" holds
    // synthetic_title_lump() (title_world_lump.hpp).
    bool title_world = false;
    // With title_world: the title scene's two actors are of the player's
    // ship class 531 (read from "global/spaceships/001.bin"), so that they
    // are drawn behind the front end.
    bool title_world_ship_actors = false;
    // The level also holds a flying infobot (placed after everything else,
    // the talker too: DemoInfobot::kClass at DemoInfobot::kSpot), its block
    // the last, its catch cuboid the last.
    bool flying_infobot = false;

    // The pause menu's main page also holds the hero page's model widget
    // (formats' MenuHeroPageFixture), so the open menu asks for the hero on
    // his canvas; with it the panel frames' class (written as with
    // DemoMenuFrames::kPresent) has its corner joints apart, so that every
    // box is kMenuHeroBox on the menu's screen, not a point.
    bool hero_page = false;
    // The Roridev's class (DemoLevel::kRoridevModelClass) carries a model,
    // a cross of two bars in its own texture (DemoLevel::kHeldItemColour),
    // wide enough to reach past the hero's sides, so that held (with
    // QZ_GIVE_ITEMS=15) it shows beside him on his menu canvas.
    bool held_item_model = false;
    // The hero page's canvas shows the models' own colours
    // (DemoCanvasColours): a white menu light, no fog on the level (the
    // menu models stand 512 units before the camera, past the demo's fog),
    // and the panel frames' shadow sprite clear: every box is kMenuHeroBox,
    // so the shadows of all the boxes stack over the canvas, which the
    // static passes draw over.
    bool canvas_colours = false;

    // With `terminal`: the terminal is the vendor's, with a model (boxes,
    // four sequences, three joint lists), so that it takes its awake pose
    // (sequence 1) and the hero can use it; its use hands the vendor over to
    // the interaction.
    bool vendor_terminal = false;
    // With `vendor_terminal`: the level also holds the salesman's class (12,
    // never placed; sixteen sequences) and "global/vendor.bin" the sequences
    // that replace them, whose frame times (one frame a frame record) carry
    // him past his talk thresholds; the data folder holds his lines
    // ("global/vendor_audio/000.bin" to 053.bin, each a short sample). The
    // level holds the vendor's pop-up class (1137, never placed) too.
    bool vendor_salesman = false;
    // With `vendor_terminal`: the data folder holds the demo scene of the
    // terminal's weapon 11 (the layout's scene 31, "global/unknown_1530/031.bin",
    // kDemoWeaponDemoTicks ticks, no actors) with its sound stream
    // (kDemoWeaponDemoStream) and the hero carries kDemoWeaponDemoBolts
    // bolts, so that buying it and leaving the screen plays its weapon
    // demonstration.
    bool vendor_demo_scene = false;

    // With `vendor_terminal`: the vendor's screen models have classes with
    // models: the level holds the emblem's class (13, never placed) and the
    // model class of the terminal's weapon 11 (DemoVendorModels::kItemClass,
    // never placed), which weapon 11's item definition names, each boxes of
    // their own, so that the open vendor's screen models find their classes:
    // the weapon on offer and the emblem for the item panel's canvas, and
    // the weapon's close-up drawn in the world before the terminal.
    bool vendor_models = false;

    // The pause menu's main page also holds, in its slots 7 to 13 (the
    // DemoPausePages widgets): the audio settings, the quick-select slot
    // editor, the statistics and gold bolt pages, the star map, the Helpdesk
    // girl and a destination list of three planets.
    bool pause_pages = false;
    // The credits: the pause menu's main page is focused on a one-entry
    // list (DemoCredits::kList, in the page's slot 6) whose entry closes the
    // menu into the slideshow, and the data folder holds the first credits
    // pictures, each of one flat colour (DemoCredits::kColours).
    bool credits = false;
    // The memory-card entry: like `credits` (not with it), the main page is
    // focused on a one-entry list (DemoCardDialogEntry::kList, in slot 6),
    // whose entry is the card's: Cross on it opens the memory-card dialog
    // over the frozen game.
    bool card_dialog_entry = false;
    // With `pause_pages`, when not 0: of those widgets the main page names
    // only this one (in slot 7), so that it is the last drawn in the boxes.
    uint32_t pause_page_only = 0;
    // When not 0, a widget of the page graph's main page (such as its list,
    // ft::MenuGraphFixture::kList): the main page names
    // only this one (in slot 0) and is focused on it, so that with the sized
    // panel frames it is drawn alone in its box.
    uint32_t pause_main_only = 0;

    // The menus' art (DemoMenuArt): the HUD's art sequence, whose frame 7
    // is a panel frame's picture (an outline with a clear middle), and the
    // FX textures of the boxes' panel, glint and shadow, faint, so that
    // what the menu draws inside a box (a canvas, a page) shows through.
    bool menu_art = false;

    // The planet page the parked ship's take-off opens (the pause menu's
    // start page 3, DemoPlanetPage): a page of the planet-choice shape whose
    // focus is a planet selector (R1 and L1 step over the open planets, Start
    // closes on the chosen one), beside a star map.
    bool planet_page = false;
    // The scripted text panel's five paragraph lists (DemoScriptedTexts) at
    // the program addresses its steps name, each ended by an all-ones word.
    bool scripted_text_lists = false;
    // The parked ship flies away along a path of its own (DemoFlyAway, the
    // level's last path), which the level settings name after the ship's
    // spot (else they name none), with no camera joints.
    bool fly_away_path = false;
    // The level's quick-select tables (DemoQuickSelect): the ring's header
    // at its program address, its eight slot records and its D-pad entries,
    // and the start item's icon in its definition, so that Triangle opens a
    // ring with an opening animation that stays open while held. No command
    // ring. With `menu_art` the icon is a picture of the HUD's art sequence.
    bool quick_select_ring = false;
    // The level also holds the level-17 map pickup (placed after everything
    // else: kMapPickupClass at kMapPickupSpot), its routine in the level's
    // program and the level-17 program, and its message among the level's
    // (after the welcome). Not with the prize (the same spot).
    bool map_pickup = false;

    // The Options page that the pause menu's Port Options page is added to
    // (DemoPortOptions): like `credits` (not with it, nor with
    // `card_dialog_entry`), the main page is focused on a one-entry list (in
    // slot 6) whose entry leads to the Options page. Its list leads to two
    // pages of one text panel each: the page the Port Options entry goes in
    // ahead of, and the page the Port Options page is copied from. Without
    // it the menu has no Options page and the Port Options page is left out.
    bool port_options_page = false;
    // The level also holds the three level-0 pulse lights (placed after
    // everything else: kPulseLightClass at kPulseLightSpots, their blocks
    // after every other moby's), the level's moby group 0 of the three, and
    // their routine in the level's program and the level-0 program, and
    // the glow texture (kGlowTexture). Not with another variant that writes
    // the level's moby groups.
    bool pulse_lights = false;
    // The level also holds the level-6 escape controller (placed after
    // everything else, the pulse lights too: kEscapeClass), its block after
    // every other moby's; it waits for the flame guard, so it needs
    // `fire_guard`.
    bool escape = false;
    // The data folder also holds this level whole, written from the same
    // synthetic level as level 1 (its files under its own number, its program
    // the one level 1 has), so that a travel's background load of it succeeds
    // and the level switch lands there: 0 is the level New Game loads, 3 the
    // ship's destination.
    std::optional<uint32_t> second_level;
    // Gadget classes that cannot be read: the first entry of the level's
    // gadget table gives its packed stream one byte short, so that every
    // reader of the gadget classes refuses the table, while the level
    // loader, which takes only the entries' places, still loads the level.
    bool short_gadget_stream = false;
    // The item every cell of the pause menu's main-page grid names (0: the
    // page graph's own, item 3, a back item). With the item owned
    // (QZ_GIVE_ITEMS) Cross on a cell equips it in its slot on the menu's
    // close.
    uint16_t pause_grid_item = 0;
    // A second-game folder instead: its start level 0 (the six-cell floor
    // at kDemoKep2FloorZ, drawn there, whose far end is a ledge down to the
    // lower floor at kDemoKep2LowerFloorZ, with the armoured class-0 hero on
    // it, the armour in G/ARMOR.WAD: an orange box of 1 x 1 x 2 units) and
    // the front end's files (the header, MISC.WAD, HUD.WAD, the boot
    // executable and the three movie archives: the introduction, then the
    // attract loop's first movie (0xb4, 25 a second) in the first; its
    // second (0xb8, 30 a second) starting there and ending in the second).
    bool second_game = false;
    // The global files only the extraction tool's export reads: the global
    // sound bank and music stream, the message table (a short block in every
    // language slot, French its own) and the global HUD (the level's header
    // and bank, in global/hud_banks/).
    bool export_globals = false;
    // The level-4 drifters round the start (DemoLevel::kDedazaDrifterSpots),
    // their routine found through the level-4 program.
    bool dedaza_drifters = false;
    // The level also holds the level-4 item pickup and its checkpoint moby
    // (placed after everything else, in the place of the tank, the cart and
    // the escape controller, never combined with them, the troopers, the
    // beast, the path platforms, the train or the hover ship), the pickup's
    // block after every other moby's, its routine in the level's program and
    // the level-4 program.
    bool dedaza_pickup = false;
    // The level also holds the first tiered breakable of level 9 (placed
    // after everything else, in the place of the tank, the cart and the
    // escape controller, never combined with them, the troopers, the beast,
    // the path platforms, the train or the hover ship), its block after
    // every other moby's, its routine in the level's program and the level-9
    // program.
    bool zaduvo_breakables = false;
    // The level also holds the level-4 flock leader (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with them, the troopers, the beast, the
    // path platforms, the train or the hover ship), its block after every
    // other moby's, its routine in the level's program and the level-4
    // program. Its members are spawned by it.
    bool dedaza_flock = false;
    // With `dedaza_flock`: the level loads no class for the flock's members
    // (the leader still spawns them, and they go undrawn).
    bool dedaza_flock_members_unloaded = false;
    // The level also holds the level-7 lift and two riding floats (placed
    // after everything else, in the place of the tank, the cart and the
    // escape controller, never combined with them, the troopers, the beast,
    // the path platforms, the train, the hover ship, the drifters, the
    // pickup, the breakable, the ferry or the flock), their blocks after
    // every other moby's, the lift's path after the other paths, level 1's
    // mission bytes in the start state, both routines in the level's program
    // and the level-7 program (never combined with the beast, whose level-7
    // program it is).
    bool zezadu_rides = false;
    // The level also holds the level-8 gunship battle (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with them or with the other variants that
    // take that place, nor with the tank's level-8 program): the turret, the
    // four gunships, the bomber, the hop gunner, the grenadier and the
    // zapper, their blocks after every other moby's, the gunships' loops
    // after the other paths, level 1's mission bytes in the start state, 160
    // dynamic slots for the gunships' parts and the drones, the routines in
    // the level's program and the level-8 program.
    bool zurorad_battle = false;
    // The level also holds the level-4 value holder, crank, floating
    // platform, path slider and brawler (placed after everything else, in the
    // place of the tank, the cart and the escape controller, never combined
    // with them, the troopers, the beast, the path platforms, the train, the
    // hover ship, the drifters, the pickup, the breakable, the ferry, the
    // flock or the rides), their blocks after every other moby's, the
    // slider's path after the other paths, their routines in the level's
    // program and the level-4 program.
    bool dedaza_units = false;
    // The level also holds the level-4 logger (placed after everything else,
    // in the place of the escape controller, never combined with the other
    // variants that take that place): its block after every other moby's,
    // its path after the other paths, its trigger cuboid after the other
    // cuboids, its routine at the unit's own address in the level's program
    // (the code reaching down to it), and level 4 written whole with that
    // same program (never with a second level).
    bool dedaza_logger = false;
    // The level also holds the level-3 riser (placed after everything else,
    // in that same place, never combined with any of those nor with
    // `dedaza_units`), its spawn id recorded destroyed on level 1 in the
    // start state, its routine in the level's program and the level-3
    // program (never combined with the swing or pull point, whose level-3
    // program it is).
    bool ravazi_riser = false;
    // The level also holds the level-7 mine conveyor with its mines and a
    // shell launcher (placed after everything else, in the place of the
    // rides, the tank, the cart and the escape controller, never combined
    // with them nor with what the rides refuse), their blocks after every
    // other moby's, the conveyor's loop after the other paths, the mines in
    // the level's moby group 0 (not with another variant that writes the
    // level's moby groups), the shells' class, the four routines in the
    // level's program and the level-7 program (never with the beast or the
    // rides, whose level-7 program it is).
    bool zezadu_hazards = false;
    // The level also holds the level-8 ferry and a grenadier (placed after
    // everything else, in the place of the rides, the tank, the cart and the
    // escape controller, never combined with them nor with what the rides
    // refuse), their blocks after every other moby's, the ferry's three
    // paths after the other paths, both routines in the level's program and
    // the level-8 program (never with the tank, whose level-8 program it is).
    bool zurorad_ferry = false;
    // The level also holds the falling weather (placed after everything
    // else, in the place of the tank, the cart and the escape controller,
    // never combined with them or with any variant that takes that place,
    // nor with the tank's or the battle's level-8 program) and the rain grid
    // (levels/01/rain_grid.bin), its routine in the level's program and the
    // level-8 program.
    bool zurorad_weather = false;
    // The level also holds the level-7 mover (placed after everything else,
    // in that same place, never combined with any variant that takes it nor
    // with the weather), its block after every other moby's, its routine in
    // the level's program and the level-7 program (never combined with the
    // beast's or the rides').
    bool zezadu_mover = false;
    // The level also holds the level-5 lift pad (placed after everything
    // else, in that same place, never combined with any variant that takes
    // it), its block after every other moby's, its routine in the level's
    // program and the level-5 program, beside the sea's.
    bool rorive_lift_pad = false;
    // With `zezadu_beast`, when above 0 the beast's health at the start (of
    // its maximum kZezaduBeastHealth).
    float zezadu_beast_health = 0.0f;
    // With `zezadu_beast`: its riding floats, walk path and drop-point path
    // (see kZezaduBeastFloatSpots); the floats' blocks after the creature's,
    // the paths after the creature's regions.
    bool zezadu_floats = false;
    // With `zezadu_floats`: a second group of two riding floats (moby group
    // 1), its leader between the first group's two and a little lower, so
    // that the beast, drawn onto the first leader, falls and climbs out of
    // the swamp there, steps on it on its next walk; the leader linked to
    // the beast, handing it drop point 0 (the layout in demo_level.cpp);
    // their blocks after the first floats', their mobys after the platform.
    bool zezadu_second_floats = false;
    // With `zurorad_tank`: the tank waits behind its barrier and bursts out
    // of it, throwing its rubble (see kZuroradTankRubbleSpot); its rubble
    // cuboid after every other cuboid. The moby table gets room for the
    // rubble: more dynamic slots, so that 50 or more are free at the burst.
    bool zurorad_tank_rubble = false;
    // The data folder also holds level 5 whole, written from the same
    // synthetic level as level 1 (its program the one level 1 has, so never
    // with `second_level`), and both hold the level-5 hoverboard (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with any variant that takes it), its block
    // after every other moby's, its routine at the unit's own address in the
    // level's program, which is also the level-5 program (in the place of the
    // sea's).
    bool rorive_board = false;
    // The level also holds the level-8 flame, grind mine and talkers
    // (placed after everything else, in the place of the tank, the cart and the escape
    // controller, never combined with them or with any variant that takes
    // that place, nor with another level-8 program), their blocks after
    // every other moby's, their routines in the level's program and the
    // level-8 program.
    bool zurorad_units = false;
    // The level also holds the level-5 laser gates and their switch (placed
    // after everything else, in the place of the tank, the cart and the
    // escape controller, never combined with them), their blocks after
    // every other moby's, the level's moby group 0 of the gates, both
    // routines in the level's program and the level-5 program. Not with
    // another variant that writes the level's moby groups.
    bool rorive_laser_gates = false;
    // With `main_road` and `quick_select_ring`: the control lift that lends
    // the robot body, its body moby, a gadgetbot pad by the take spot and
    // the ring's command ring (see kControlLiftClass); their blocks after
    // the shuttle's, their cuboids after every other cuboid.
    bool main_road_merge = false;
    // The level also holds the level-6 barriers, the glass effects
    // controller and a breakable glass pane (DemoLevel::kRirizBarrierClass;
    // placed after everything else, in the place of the tank, the cart and
    // the escape controller, never combined with any variant that takes that
    // place), their blocks after every other moby's, FX texture
    // DemoLevel::kBeamTexture, their routines in the level's program and
    // the level-6 program (never combined with the escape controller's or
    // the gadgetbot's level-6 program).
    bool ririz_barriers = false;
    // The level also holds two level-5 trail riders on their path and a
    // breather in its territory (placed after everything else, in the
    // place of the tank, the cart and the escape controller, never combined
    // with any variant that takes it), their blocks after every other
    // moby's, their three paths after the others (the fly-away path still
    // the last), the riders' moby group 0, the fixed camera raised, the
    // trail texture and the glow texture, the two routines in the level's
    // program and, beside the sea's, in the level-5 program. Not with
    // another variant that writes the level's moby groups.
    bool rorive_riders = false;
    // The level also holds the small level-7 props: the sinking float, the
    // swing linked to it, the beam-breakable, the class switch and the lift
    // linked to the ring lock (placed
    // after everything else, in the place of the tank, the cart and the
    // escape controller, never combined with them or with any variant that
    // takes that place, nor with another level-7 program), their blocks
    // after every other moby's, their routines in the level's program and
    // the level-7 program (the lift's in the level-8 program).
    bool zezadu_props = false;
    // The data folder also holds level 5 whole (as with `rorive_board`),
    // and both hold the level-5 rocking platform and its carried prop
    // (placed after everything else, in the place of the tank, the cart and
    // the escape controller, never combined with any variant that takes it),
    // their blocks after every other moby's, their routines at the units'
    // own addresses in the level's program, which is also the level-5
    // program. Not with a second level.
    bool rorive_rocking = false;
    // The level also holds the level-9 pack biters (DemoLevel::
    // kZaduvoPackClass; placed after everything else, in the place of the
    // tank, the cart and the escape controller, never combined with any
    // variant that takes that place), their blocks after every other moby's,
    // the floor's patch of deadly ground, their routine in the level's
    // program and the level-9 program.
    bool zaduvo_pack = false;
    // The data folder also holds level 5 whole (as with `rorive_rocking`),
    // and both hold the level-5 water spouts and their switch (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with any variant that takes it; the spouts
    // are the level's moby group 0), their blocks after every other moby's,
    // their routines at their own addresses in the level's program, which
    // is also the level-5 program. Not with a second level.
    bool rorive_spouts = false;
    // The data folder also holds level 11 whole, and both hold the level-11
    // thrower and its orb's class (placed after everything else, in the
    // place of the tank, the cart and the escape controller, never combined
    // with any variant that takes it), its block after every other moby's,
    // both routines at their own addresses in the level's program, which is
    // also the level-11 program. Not with a second level.
    bool dadurude_thrower = false;
    // The data folder also holds level 12 whole, written from the same
    // synthetic level as level 1 (its program the one level 1 has, so never
    // with `second_level`), and both hold the level-12 manned turret and its
    // shell class (placed after everything else, in the place of the tank,
    // the cart and the escape controller, never combined with any variant
    // that takes it), the turret's block after every other moby's, their
    // routines at the units' own addresses in the level's program, which is
    // also the level-12 program.
    bool rerer_turret = false;
    // The level also holds the level-9 meteor shower's controller
    // (DemoLevel::kZaduvoMeteorClass; placed after everything else, in the
    // place of the tank, the cart and the escape controller, never combined
    // with any variant that takes that place), its block after every other
    // moby's, its path after the others, its routine in the level's program
    // and the level-9 program.
    bool zaduvo_meteors = false;
    // The level also holds the level-9 raft (DemoLevel::kZaduvoRaftClass;
    // placed after everything else, in the place of the tank, the cart and
    // the escape controller, never combined with any variant that takes that
    // place), its block after every other moby's, its path after the others
    // (the fly-away path still the last), its routine in the level's program
    // and the level-9 program.
    bool zaduvo_raft = false;
    // The data folder also holds level 6 whole (as `second_level` 6 writes
    // it), and both hold the two level-6 bot pads (DemoLevel::
    // kRirizBotPadSpots; placed after everything else, in the place of the
    // tank, the cart and the escape controller, never combined with any
    // variant that takes it), their blocks after every other moby's, the
    // holograms' two FX textures, their routine at the unit's own address in
    // the level's program, which is also the level-6 program. Not with a
    // second level other than 6.
    bool ririz_bot_pads = false;
    // With `ririz_bot_pads` (never without it), the second pad (at
    // DemoLevel::kRirizBotPadSpots[1]) waits for no gadgetbot (its start
    // count 0): it triggers on its first counting tick, once.
    bool ririz_bot_pads_ready = false;
    // The data folder also holds level 10 whole, written from the same
    // synthetic level as level 1 (so never with `second_level`), and both
    // hold the level-10 vendor and two partnered teleport pads (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with any variant that takes it), their
    // blocks after every other moby's, their routines at the units' own
    // addresses in the level's program, which is also the level-10 program.
    bool dodiv_vendor = false;
    // With `dodiv_vendor`: also the warp trigger that hands the hero body 1
    // at the start and its body moby (after the pads, the trigger's block
    // after theirs), its cuboid after every other cuboid; the code of the
    // level's program then starts lower, at the trigger's own address.
    bool dodiv_vendor_warp = false;
    // The data folder also holds level 12 whole (as with `rerer_turret`),
    // and both hold the level-12 hatchery with its three children and the
    // level-12 arc with its post (placed after everything else, in the place
    // of the tank, the cart and the escape controller, never combined with
    // any variant that takes it), the hatchery's and the arc's blocks after
    // every other moby's, their routines at the units' own addresses in the
    // level's program, which is also the level-12 program, and the arc's
    // FX texture. Not with a second level.
    bool rerer_hatchery = false;
    // The data folder also holds level 12 whole (as with `rerer_turret`),
    // and both hold the two level-12 gunners and the classes of their guns
    // and shots (placed after everything else, in the place of the tank,
    // the cart and the escape controller, never combined with any variant
    // that takes it), their blocks after every other moby's, their routine
    // at the unit's own address in the level's program, which is also the
    // level-12 program. Not with a second level.
    bool rerer_gunners = false;
    // The data folder also holds level 12 whole (as with `rerer_turret`),
    // and both hold the level-12 light strips and curtain (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with any variant that takes it), their
    // blocks after every other moby's, their routines at the units' own
    // addresses in the level's program, which is also the level-12 program,
    // and FX textures DemoLevel::kBeamTexture and kStripsTexture. Not with a
    // second level.
    bool rerer_lights = false;
    // The data folder also holds level 13 whole, written from the same
    // synthetic level as level 1 (never with `second_level`), and both hold
    // the level-13 ring beast (placed after everything else, in the place of
    // the tank, the cart and the escape controller, never combined with any
    // variant that takes it), its block after every other moby's, its
    // routine at the unit's own address in the level's program, which is
    // also the level-13 program, and FX texture DemoLevel::kGlowTexture.
    bool zidedi_ring_beast = false;
    // The data folder also holds level 14 whole, written from the same
    // synthetic level as level 1 (its program the one level 1 has, so never
    // with `second_level`), and both hold the level-14 rail bots, the arc
    // manager, the grind rail and the two cameras of
    // DemoLevel::kVoruzizBotRail (placed after everything else, in the
    // place of the tank, the cart and the escape controller, never combined
    // with any variant that takes it), their blocks after every other
    // moby's, the cameras' blocks after theirs, the bots' group the level's
    // moby group 0, the rail the level's only grind path, their routines at
    // the units' own addresses in the level's program, which is also the
    // level-14 program.
    bool voruziz_rail_bots = false;
    // With `voruziz_rail_bots`, the race camera names no event mobys: the
    // bots chase the grinding hero as before but are never ordered to
    // attack, so they fire no beam and draw no arc.
    bool voruziz_rail_bots_calm = false;
    // The data folder also holds level 11 whole, and both hold the level-11
    // transporter pair and its arms' class (placed after everything else, in
    // the place of the tank, the cart and the escape controller, never
    // combined with any variant that takes it), their blocks after every
    // other moby's, the routine at the unit's own address in the level's
    // program, which is also the level-11 program. Not with a second level.
    bool dadurude_transporters = false;
    // The data folder also holds level 10 whole, and both hold the level-10
    // energy curtain, its sheet and its strand simulation (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with any variant that takes it), their
    // blocks after every other moby's, their routines at the units' own
    // addresses in the level's program, which is also the level-10 program,
    // and FX texture DemoLevel::kBeamTexture. Not with a second level.
    bool dodiv_curtain = false;
    // The data folder also holds level 13 whole, written from the same
    // synthetic level as level 1 (its program the one level 1 has, so never
    // with `second_level`), and both hold the level-13 combat ship, the boss
    // ship and its escort fighters (placed after everything else, in the
    // place of the tank, the cart and the escape controller, never combined
    // with any variant that takes it), their blocks after every other
    // moby's, their paths after the others (the fly-away path still the
    // last), their routines at the units' own addresses in the level's
    // program, which is also the level-13 program (its code reaching down to
    // the ship's), and the boss beam's FX texture.
    bool zidedi_ship = false;
    // The data folder also holds level 13 whole, written from the same
    // synthetic level as level 1 (its program the one level 1 has, so never
    // with `second_level`), and both hold the level-13 arena director, the
    // combat ship, the boss, the hero's ship, the fire pod and the lift
    // (placed after everything else, in the place of the tank, the cart and
    // the escape controller, never combined with any variant that takes
    // it), their blocks after every other moby's, the director's two
    // cuboids after the others, their routines at the units' own addresses
    // in the level's program, which is also the level-13 program.
    bool zidedi_arena = false;
    // With `zidedi_arena`, the boss is left out of the level: the
    // director's boss word names a row past the level's mobys.
    bool zidedi_arena_boss_gone = false;
    // The data folder also holds level 11 whole, written from the same
    // synthetic level as level 1 (its program the one level 1 has, so never
    // with `second_level`), and both hold the level-11 combat ship (placed
    // after everything else, in the place of the tank, the cart and the
    // escape controller, never combined with any variant that takes it), its
    // block after every other moby's, its routine at the unit's own address
    // in the level's program, which is also the level-11 program.
    bool dadurude_ship = false;
    // The data folder also holds level 11 whole, as with `dadurude_ship`
    // (never with `second_level`), and both hold the level-11 panel door,
    // its controller zone and the hidden pickup (placed after everything
    // else, in the place of the tank, the cart and the escape controller,
    // never combined with any variant that takes it), their blocks after
    // every other moby's, the door's camera cuboids after the other
    // cuboids, their routines at the units' own addresses in the level's
    // program, which is also the level-11 program; the level-5 program holds
    // the zone's routine beside the sea's.
    bool dadurude_door = false;
    // The data folder also holds level 12 whole, as with `rerer_turret`
    // (never with `second_level`), and both hold the level-12 checkpoint box
    // (placed after everything else, in the place of the tank, the cart and
    // the escape controller, never combined with any variant that takes it),
    // its block after every other moby's, its cuboid after the other
    // cuboids, its routine at the unit's own address in the level's program,
    // which is also the level-12 program.
    bool rerer_checkpoint = false;
    // The data folder also holds level 15 whole, written from the same
    // synthetic level as level 1 (its program the one level 1 has, so never
    // with `second_level`), and both hold the level-15 guard squad, its
    // waiting member and its alarm station (placed after everything else, in
    // the place of the tank, the cart and the escape controller, never
    // combined with any variant that takes it), their blocks after every
    // other moby's, their area path after the others (the fly-away path
    // still the last), moby group 0 the three guards, their routines at the
    // units' own addresses in the level's program, which is also the
    // level-15 program (its code reaching down to the guard's).
    bool rarovi_guards = false;
    // The data folder also holds level 14 whole, written from the same
    // synthetic level as level 1 (its program the one level 1 has, so never
    // with `second_level`), and both hold the level-14 zapper (placed after
    // everything else, in the place of the tank, the cart and the escape
    // controller, never combined with any variant that takes it), its block
    // after every other moby's, its region path after the others (the
    // fly-away path still the last), its routine at the unit's own address
    // in the level's program, which is also the level-14 program (its code
    // reaching down to the zapper's).
    bool voruziz_hazards = false;
    // With `voruziz_hazards` (never without it), level 14 and level 1 also
    // hold the level-14 bomber drone, the sky lightning and a bolt hazard,
    // placed after the zapper, their blocks after its block, their paths
    // after its region path (the drone's flight paths A and B, guard region,
    // target points and run path, then the lightning's spline), the bolt's
    // anchor after the other cuboids, their routines at the units' own
    // addresses in the level's program, and the classes the drone and the
    // zapper spawn.
    bool voruziz_storm = false;
    // The data folder also holds level 14 whole, as with `voruziz_hazards`
    // (never with it nor with `second_level`), and both hold the level-14
    // searchlight sentry and its controller (placed after everything else,
    // in the place of the escape controller, never combined with any variant
    // that takes it), their blocks after every other moby's, their body,
    // spot and sortie paths after the others (the fly-away path still the
    // last), moby group 0 the two and group 1 the controller, their routine
    // at the unit's own address in the level's program, which is also the
    // level-14 program (its code reaching down to the sentry's).
    bool voruziz_sentry = false;
    // The data folder also holds level 14 whole, as with `voruziz_hazards`
    // (never with it, with `voruziz_sentry` nor with `second_level`), with
    // none of the level's own units: the plain floor on level 14.
    bool voruziz_bare = false;
    // Level 15 whole as with `rarovi_guards` (never with `second_level`),
    // both levels holding the level-15 bomb dropper above the path platform
    // (so only with `path_platform`), placed after everything else in the
    // escape controller's place (never combined with any variant that takes
    // it), its block after every other moby's, its and its bomb's routines
    // at the units' own addresses in the level's program, which is also the
    // level-15 program.
    bool rarovi_bombs = false;
    // Level 15 whole as with `rarovi_guards` (never with `second_level`),
    // both levels holding the level-15 shock pool, its floor switch and the
    // story trigger, placed after everything else in the escape
    // controller's place (never combined with any variant that takes it),
    // their blocks after every other moby's, their cuboids after the
    // others, the pool's and the trigger's routines at the units' own
    // addresses in the level's program, which is also the level-15
    // program, and the switch's beside the sea's in the level-5 program;
    // level 15 also holds the trigger's scenes 3 and 4.
    bool rarovi_pool = false;
    // With `rarovi_pool` (never without it), level 15 and level 1 also hold
    // the level-15 barrier field and a beam mover, placed after the story
    // trigger, their blocks after its block, their routines at the units'
    // own addresses in the level's program (its code reaching down to the
    // barrier's), and the barrier's FX texture.
    bool rarovi_fields = false;
    // With `rarovi_pool` (never without it, nor with `rarovi_fields`),
    // level 15 and level 1 also hold the three timed panels and their door,
    // placed after the story trigger, their blocks after its block, the
    // panels in the level's moby group 0, their routines at the units' own
    // addresses in the level's program (its code reaching down to the
    // door's).
    bool rarovi_panels = false;
    // Level 15 whole as with `rarovi_guards` (never with `second_level`),
    // both levels holding the level-15 giant pad and the giant it boards,
    // placed after everything else in the escape controller's place (never
    // combined with any variant that takes it), their blocks after every
    // other moby's, the pad's routine at the unit's own address in the
    // level's program, which is also the level-15 program.
    bool rarovi_giant = false;
    // With `rarovi_giant` (never without it), level 15 and level 1 also
    // hold the level-15 hover gunship and the jet bot, placed after the
    // giant, their blocks after the pad's, the gunship's post and the jet
    // bot's approach path after the other paths (the fly-away path still
    // the last), the bot's wake cuboid after the other cuboids, their
    // routines at the units' own addresses in the level's program, and the
    // classes of the gunship's rider and of their shots.
    bool rarovi_gunship = false;
    // Level 15 whole as with `rarovi_guards` (never with `second_level`),
    // both levels holding the level-15 swing door, placed after everything
    // else in the escape controller's place (never combined with any
    // variant that takes it), its block after every other moby's, its
    // opening volume after the other cuboids, its routine at the unit's own
    // address in the level's program, which is also the level-15 program
    // (its code reaching down to the door's).
    bool rarovi_swing_door = false;
    // Level 15 whole as with `rarovi_guards` (never with `second_level`),
    // both levels holding the level-15 wave pool, placed after everything
    // else in the escape controller's place (never combined with any
    // variant that takes it), its routine at the unit's own address in the
    // level's program, which is also the level-15 program, which holds
    // level 15's water strips too; and the pool's FX texture.
    bool rarovi_wave_pool = false;
    // The data folder also holds level 16 whole, written from the same
    // synthetic level as level 1 (its program the one level 1 has, so never
    // with `second_level`), and both hold the level-16 zuvovuzaz host
    // (placed after everything else, in the escape controller's place,
    // never combined with any variant that takes it), its block after every
    // other moby's, its routine at the unit's own address in the level's
    // program, which is also the level-16 program, and its script among the
    // talk tables.
    bool vazida_host = false;
    // Level 16 whole as with `vazida_host` (never with it, with
    // `vazera_lift` nor with `second_level`), both levels holding the
    // level-16 lift and its cylinder (the level's first), placed after
    // everything else in the escape controller's place (never combined with
    // any variant that takes it), its block after every other moby's, its
    // routine at the unit's own address in the level's program, which is
    // also the level-16 program, and the glow's FX texture.
    bool vazida_lift = false;
    // Level 16 whole as with `vazida_host` (never with it, with
    // `vazida_lift` nor with `second_level`), both levels holding the
    // level-16 conveyor and its pieces, placed after everything else in the
    // escape controller's place (never combined with any variant that takes
    // it), their blocks after every other moby's, the belt's and its ends'
    // cuboids after the others, the four in the level's moby group 0, the
    // conveyor's routine at the unit's own address in the level's program,
    // which is also the level-16 program.
    bool vazida_belt = false;
    // Level 16 whole as with `vazida_host` (never with it, with the other
    // level-16 variants nor with `second_level`), both levels holding the
    // level-16 ambush arena, its sliding blocks and its troopers, placed
    // after everything else in the escape controller's place (never
    // combined with any variant that takes it), their blocks after every
    // other moby's, the arena's cuboid after the others, the blocks in the
    // level's moby group 0 and the troopers in group 1, their routines at
    // the units' own addresses in the level's program, which is also the
    // level-16 program.
    bool vazida_arena = false;
    // Level 16 whole as with `vazida_host` (never with it, with the other
    // level-16 variants nor with `second_level`), both levels holding the
    // level-16 force field's emitters, its switch and its beam, placed
    // after everything else in the escape controller's place (never
    // combined with any variant that takes it), their blocks after every
    // other moby's, the emitters and the switch in the level's moby group
    // 0, their routines at the units' own addresses in the level's
    // program, which is also the level-16 program.
    bool vazida_field = false;
    // Level 16 whole as with `vazida_host` (never with it, with the other
    // level-16 variants nor with `second_level`), both levels holding the
    // level-16 mine drone, placed after everything else in the escape
    // controller's place (never combined with any variant that takes it),
    // its block after every other moby's, its paths after the level's
    // others, its trigger cuboid after the others; its routine and the
    // mine's at the units' own addresses in the level's program, which is
    // also the level-16 program.
    bool vazida_drone = false;
    // With `vazida_drone` only: its paths, trigger and hero spot moved over
    // the level-16 deck with the grind rail under its drop point
    // (DemoLevel::kVazidaDroneRailShift), its mines met by the hero.
    bool vazida_drone_rail = false;
    // Level 16 whole as with `vazida_host` (never with it, with the other
    // level-16 variants nor with `second_level`), both levels holding the
    // two level-16 hover cars, placed after everything else in the escape
    // controller's place (never combined with any variant that takes it),
    // their blocks after every other moby's, in the level's moby group 0,
    // their route and follow path after the level's other paths, their
    // station cuboids after the others; their routine at the unit's own
    // address in the level's program, which is also the level-16 program.
    bool vazida_shuttle = false;
    // The data folder also holds level 18 whole, written from the same
    // synthetic level as level 1 (its program the one level 1 has, so never
    // with `second_level`), and both hold level 18's patrol: the tank on its
    // path, the dropship with its trigger area and its four patrol bots
    // (placed after everything else in the escape controller's place, never
    // combined with any variant that takes it), their blocks after every
    // other moby's, their paths after the others (the fly-away path still
    // the last: the tank's, the dropship's approach, departure and trigger
    // outline, then the bots'), their routines at the units' own addresses
    // in the level's program, which is also the level-18 program.
    bool zideva2_patrol = false;
    // With `zideva2_patrol` (never without it), level 18 and level 1 also
    // hold the finale's effects unit and its target, placed after the
    // dropship, the unit's routine at its own address in the level's
    // program; level 18 also holds the finale's scene 4, and the core the
    // glow squares' FX texture its quads are drawn with.
    bool zideva2_finale = false;
    // Level 16 whole as with `vazida_host` (never with it, with the other
    // level-16 variants nor with `second_level`), both levels holding the
    // level-5 hoverboard, a level-16 racer and their deck, placed after everything else
    // in the escape controller's place (never combined with any variant
    // that takes it), their blocks after every other moby's, the racer's
    // lane after the level's other paths, their routines at the units' own
    // addresses in the level's program, which is also the level-5 and the
    // level-16 program.
    bool vazida_race = false;
    // With `zideva2_patrol` (never without it), level 18 and level 1 also
    // hold a force field and a fan, placed after the patrol (and the
    // finale), their blocks after the dropship's, their routines at their
    // own addresses in the level's program; the core holds the FX textures
    // their quads are drawn with.
    bool zideva2_barriers = false;
    // With `zideva2_patrol` (never without it), level 18 and level 1 also
    // hold the boss and its two children, placed after the patrol (and the
    // finale and the barriers), the boss's block after the dropship's (and
    // the barriers'), its routine at its own address in the level's
    // program.
    bool zideva2_boss = false;
    // With `zideva2_boss` (never without it), level 18 and level 1 also
    // hold a ring bomb, placed after the boss's children, its block after
    // the boss's, its routine at its own address in the level's program;
    // the core holds the FX texture its wall is drawn with.
    bool zideva2_ring_bomb = false;
};

// The `quick_select_ring` variant's ring: its header words (the background's
// size, the centre, the animation length, the radius, the pulse), its slot
// records in the demo's own range (the centre's selectable word 28 bytes
// before them) and the icon the start item shows.
struct DemoQuickSelect {
    static constexpr uint32_t kCentreWord = 0x2D2C00;
    static constexpr uint32_t kSlots = kCentreWord + 28;
    static constexpr int32_t kWidth = 200, kHeight = 160, kCentreX = 236, kCentreY = 80;
    static constexpr int32_t kAnimLength = 8, kPulsePeriod = 30;
    static constexpr uint32_t kRadiusBits = 0x428C0000u;  // 70
    static constexpr uint16_t kStartItemIcon = 59806;     // the HUD's menu art sequence
};

// The `scripted_text_lists` variant: list k at kLists[k] holds the k + 1
// message ids kFirstText + 10 k + j.
struct DemoScriptedTexts {
    static constexpr std::array<uint32_t, 5> kLists = {0x1B9618, 0x1B96C8, 0x1B9788, 0x1B9818, 0x1B9830};
    static constexpr uint32_t kFirstText = 20900;
    static std::vector<uint32_t> list(size_t k) {
        std::vector<uint32_t> ids;
        for (size_t j = 0; j <= k; ++j) ids.push_back(kFirstText + static_cast<uint32_t>(10 * k + j));
        return ids;
    }
};

// The `credits` variant's list and pictures, in the demo's own range.
struct DemoCredits {
    static constexpr uint32_t kList = 0x2D1E00;
    static constexpr uint32_t kListTable = 0x2D1EC0;  // one entry {id 43, kind 11}, then an id of 0
    static constexpr uint32_t kSlot = 6;
    static constexpr int16_t kEntryId = 43;
    // Pictures 0, 1 and 2 (RGBA bytes, console alpha 0x80 = opaque): red,
    // green, blue.
    static constexpr std::array<std::array<uint8_t, 4>, 3> kColours = {
        {{0xC8, 0x28, 0x28, 0x80}, {0x28, 0xC8, 0x28, 0x80}, {0x28, 0x28, 0xC8, 0x80}}};
};

// The `vendor_models` variant's classes: the emblem's (the vendor's own
// number for it) and the model of the terminal's weapon 11.
struct DemoVendorModels {
    static constexpr uint16_t kEmblemClass = 13;
    static constexpr uint16_t kItemClass = 472;
    static constexpr uint32_t kItem = 11;
};

// The `card_dialog_entry` variant's list, in the demo's own range.
struct DemoCardDialogEntry {
    static constexpr uint32_t kList = 0x2D2400;
    static constexpr uint32_t kListTable = 0x2D2460;  // one entry {id 44, kind 4}, then an id of 0
    static constexpr uint32_t kSlot = 6;
    static constexpr int16_t kEntryId = 44;
};

// The `port_options_page` variant: the main page's list and the Options
// list's table in the demo's own range; the Options page, its list and the
// two pages its entries lead to lie where the menu's address table names
// them (its entries 27, 28, 30 and 33). The Options list holds, in order,
// the entry ahead of which the Port Options entry goes (kBeforeId) and the
// entry of the page the Port Options page is copied from (kTemplateId).
struct DemoPortOptions {
    static constexpr uint32_t kMainList = 0x2D2E00;
    static constexpr uint32_t kMainListTable = 0x2D2E60;  // one entry {id kEntryId, kind 3} to the Options page
    static constexpr uint32_t kOptionsListTable = 0x2D2E80;
    static constexpr uint32_t kSlot = 6;
    static constexpr int16_t kEntryId = 45;
    static constexpr int16_t kBeforeId = 46, kTemplateId = 47;
};

// The FX textures of the `menu_art` variant (the panel, glint and shadow
// sprites of a panel frame; 64 x 64, one colour each) and their colours,
// and the menu's colour the variant gives the boxes.
struct DemoMenuArt {
    static constexpr uint16_t kPanelTexture = 25, kGlintTexture = 26, kShadowTexture = 28;
    static constexpr std::array<uint8_t, 4> kPanelColour = {40, 60, 140, 0x04};
    static constexpr std::array<uint8_t, 4> kGlintColour = {255, 255, 255, 0x10};
    static constexpr std::array<uint8_t, 4> kShadowColour = {0, 0, 0, 0x18};
    // The menu's colour (RGBA, 0x80 full) in place of the page graph's.
    static constexpr uint32_t kMenuColour = 0x30402010;
};

// The `canvas_colours` variant: the menu light's colour (with its back
// factor), the fog's far value (255: no fog at any depth) and the shadow
// sprite's texture, clear.
struct DemoCanvasColours {
    static constexpr std::array<float, 4> kMenuLightColour = {1.0f, 1.0f, 1.0f, 1.0f};
    static constexpr float kFogFarValue = 255.0f;
    static constexpr std::array<uint8_t, 4> kShadowColour = {0, 0, 0, 0};
};

// The `planet_page` variant: the page at the menu's start page 3 and its two
// widgets in the demo's own range.
struct DemoPlanetPage {
    static constexpr uint32_t kPage = 0x1B6508;
    static constexpr uint32_t kShape = 15;
    static constexpr uint32_t kSelector = 0x2D1F00;  // update 0x28FEC8, kind 9
    static constexpr uint32_t kStarMap = 0x2D1F90;   // draw 0x295338
};

// The `fly_away_path` variant's path: from above the parked ship
// (DemoLevel::kShipSpot) it climbs eastward in a straight line, kPoints
// points kStep units apart, rising kRise a point.
struct DemoFlyAway {
    static constexpr size_t kPoints = 12;
    static constexpr float kStep = 8.0f;
    static constexpr float kRise = 3.0f;
    static constexpr float kStartHeight = 6.0f;  // above the ship
};

// The widgets of the `pause_pages` variant, in the demo's own range, and
// the main page slots they take.
struct DemoPausePages {
    static constexpr uint32_t kAudio = 0x2D1800;
    static constexpr uint32_t kSlotEditor = 0x2D1880;
    static constexpr uint32_t kStatistics = 0x2D1900;
    static constexpr uint32_t kGoldBolts = 0x2D1980;
    static constexpr uint32_t kStarMap = 0x2D1A00;
    static constexpr uint32_t kHelpdesk = 0x2D1A80;
    static constexpr uint32_t kDestinations = 0x2D1B00;
    static constexpr uint32_t kDestinationTable = 0x2D1B80;  // planets 1, 2 and 3 (ids 40, 41, 42)
    static constexpr uint32_t kFirstSlot = 7;
};

// The `flying_infobot` variant: a flying infobot (class 750, update kind 53,
// a box of 0.25) hovering half a unit above the floor on the terminal's
// lane, seen from the start (no escape path, not carried). Walking east from
// DemoLevel::kTerminalWalkStart the hero comes within 1 of it and catches it:
// the planet's cinematic is marked seen (planet 1, the level's own, so no
// cinematic is asked for), the restart point becomes its catch cuboid's
// centre kCatchCentre with the cuboid's yaw kCatchYaw, and once the steps
// after the catch have run it is gone.
struct DemoInfobot {
    static constexpr uint16_t kClass = 750;
    static constexpr std::array<float, 3> kSpot = {46.0f, 90.0f, 20.5f};
    static constexpr std::array<float, 3> kCatchCentre = {44.0f, 86.0f, 21.0f};
    static constexpr float kCatchYaw = 1.5f;
    static constexpr int32_t kPlanet = 1;
};

// The panel frames' box of the `hero_page` folder on the menu's 512 x 416
// screen (x, y, width, height), as its corner joints project.
inline constexpr std::array<int32_t, 4> kMenuHeroBox = {156, 58, 200, 300};

inline constexpr int16_t kDemoLandingSceneTicks = 40;
// The weapon demonstration of the vendor terminal's weapon 11: the vendor
// layout's demo scene of item i is 3i − 2.
inline constexpr int16_t kDemoWeaponDemoTicks = 30;
inline constexpr int32_t kDemoWeaponDemoScene = 31;
// The sound stream every weapon demo asks for: "global/vendor_audio/036.bin"
// (stream 10036), a short sample.
inline constexpr int32_t kDemoWeaponDemoStream = 36;
inline constexpr int32_t kDemoWeaponDemoBolts = 50000;

// The move code of the `move_code` variant: symbol 7 alone.
inline constexpr uint8_t kMoveCodeCrouch = 7;

// The front end's pages of the `front_end_pages` variant. The main page
// lies where the page graph's start page 7 points (the address the menu
// reads it from), the rest in the demo's own range.
struct DemoFrontEnd {
    static constexpr uint32_t kMainPage = 0x1B8B48;
    static constexpr uint32_t kMainList = 0x2C3000;       // focus of the main page
    static constexpr uint32_t kMainListTable = 0x2C3080;  // one entry: id kNewGameText, kind 3
    static constexpr uint32_t kNewGamePage = 0x2C3100;    // its link: the main page
    static constexpr uint32_t kNewGameSlots = 0x2C3190;   // the page's slot list, its focus
    static constexpr int16_t kNewGameText = 21001;
};

// Writes the demo folder at `dir` (emptied first), plain or as a variant
// (`write_demo_folder(dir, {.level_map = true})`).
void write_demo_folder(const std::filesystem::path& dir, const DemoVariant& variant);
inline void write_demo_folder(const std::filesystem::path& dir, bool point_light = true,
                              DemoSeaKind sea = DemoSeaKind::kSea) {
    write_demo_folder(dir, DemoVariant{point_light, sea});
}

}  // namespace qz::engine::test_support
