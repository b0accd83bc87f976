// The Roridev (item 15): its input, which puts the hero into the firing
// pose, and its handler, which aims with a lock-on over the tick's targets,
// fires a shot every 6 ticks while the pose lasts, spends ammunition, adds
// its reticles and muzzle sparks and keeps its hum. Also the two routines
// the weapons share: the world position of an attach point of the held
// model and the copy of the held model's class record.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <functional>
#include <utility>

#include "qz-game/src/hero/dodirudid/dodirudid.hpp"
#include "qz-game/src/hero/gadgets/metal_detector.hpp"
#include "qz-game/src/hero/gadgets/zadazeru.hpp"
#include "qz-game/src/hero/gloves/glove_objects.hpp"
#include "qz-game/src/hero/hero_frame.hpp"
#include "qz-game/src/hero_state/hero_record.hpp"
#include "qz-game/src/hero/items/item_spine.hpp"
#include "qz-game/src/hero/zevi/zevi.hpp"
#include "qz-game/src/hero/morph_ray/morph_ray.hpp"
#include "qz-game/src/hero/guns/shot_spawns.hpp"

namespace qz::game {

using GunPoint = std::array<float, 3>;

// The hum of the Roridev, a positional sound the handler starts, moves and
// stops.
class GunSounds {
public:
    virtual ~GunSounds() = default;
    // The voice, -1 when none could be started.
    virtual int32_t hum_start(const GunPoint& at, float volume) = 0;
    virtual void hum_update(int32_t voice, const GunPoint& at, float volume) = 0;
    virtual void hum_stop(int32_t voice) = 0;
};

// The hum without a sound (the class sound it plays is named nowhere): no
// voice starts, so update and stop never come.
class SilentGunSounds final : public GunSounds {
public:
    int32_t hum_start(const GunPoint&, float) override { return -1; }
    void hum_update(int32_t, const GunPoint&, float) override {}
    void hum_stop(int32_t) override {}
};

inline constexpr uint32_t kRoridevItem = 15;

// The input function of the Roridev's row.
void blaster_input(HeroRecord& hero, const HeroFrameArgs& args);

void blaster_handler(HeroRecord& hero, MobyArray& mobys, const ItemTickInfo& tick, GameServices& game,
                     uint32_t& seed, ShotSpawns& shots, GunSounds& sounds);

// The shot's direction from the muzzle: towards the locked target's aim
// point when there is one, else along the aim (lowered by half the pitch
// offset outside the first-person aim).
BlasterShotAngles blaster_shot_angles(const GunPoint& muzzle, const std::optional<GunPoint>& target,
                                      bool first_person, float aim_yaw, float aim_pitch, float pitch_offset);

// The angle between the aim ray (yaw, pitch, from the origin) and a target
// point at the given distance, less the target's radius (radius byte / 8)
// when it has one and the angle exceeds the threshold.
float aim_cone_angle(float distance, float yaw, float pitch, const GunPoint& origin, const GunPoint& target,
                     bool has_radius, uint8_t radius_byte, float threshold);

// Byte 10 of the moby's target block, when it has one.
std::pair<bool, uint8_t> moby_target_radius(const MobyRecord& moby);

// The world position of attach point `index` of the held model; the
// model's position when its class has no such point, the hero's without a
// model (each component through the load rule).
Ps2Vec gun_muzzle_point(const HeroRecord& hero, const ItemTickInfo& tick, size_t index);

// A whole copy of a held model's class record.
ItemClassRecord item_class_clone(const ItemClassRecord& cls);

// The item handlers with the rows built so far: the Roridev's, the gloves'
// the Rodoz Aved's, the Dora Dezeri's, the Dodirudid's, the Dezuz
// Urarador's, the Z.E.V.I.'s, the Zazaroz's, the board weapon's, the water pump's and the Zadazeru's; the other
// rows as NoItemHandlers leaves them. The classes of the objects the weapons
// throw and launch (the glove objects, the homing rockets, the guided bomb,
// the morph ray's chickens) are built above the hero and handed down by the
// tick; one not handed in throws nothing (the glove objects and the morph
// beam: NoGloveObjects and NoMorphBeamStep). The treasure's bolts are thrown
// as bolt pieces unless the caller hands in its own.
class GunItemHandlers final : public ItemHandlers {
public:
    GunItemHandlers(ShotSpawns& shots, GunSounds& sounds, GloveObjects* gloves = nullptr,
                    TreasureBolts* bolts = nullptr, ZeviRockets* rockets = nullptr,
                    ZadazeruLauncher* zadazeru = nullptr, MorphRayNeighbours* morph = nullptr)
        : shots_(shots),
          sounds_(sounds),
          gloves_(gloves ? *gloves : no_gloves_),
          bolts_(bolts ? *bolts : bolt_throws_),
          rockets_(rockets ? *rockets : no_rockets_),
          morph_(morph ? *morph : no_morph_),
          zadazeru_(zadazeru ? *zadazeru : no_zadazeru_) {}
    void run_handler(uint32_t item, HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim,
                     const ItemTickInfo& tick, GameServices& game, uint32_t& seed) override;
    // The Vivavezev's hook (the one kind-2 row); the others as
    // NoItemHandlers leaves them.
    void run_deferred(uint32_t item, HeroRecord& hero, const HeroFrameArgs& args, const ItemModel* model) override;
    // The hold, item-use and hand-pose layers.
    void steps_before_draw(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick,
                           GameServices& game, uint32_t& seed) override;
    // The Rodoz Aved's light, marks and loop while it is not held; the others
    // as NoItemHandlers leaves them.
    void stop_items_not_held(HeroRecord& hero, GameServices& game) override;
    // The drones of item 24: the squad filled up to six along the yaw.
    bool drone_launch(HeroRecord& hero, Ps2Float yaw, GameServices& game) override;
    // The thrown wrench's flight.
    void comet_strike(HeroRecord& hero, MobyArray& mobys, HeroAnimServices& anim, const ItemTickInfo& tick,
                      GameServices& game, uint32_t& seed) override;
    // The burst of the wrench's strikes.
    void hit_spark_burst(HeroRecord& hero, const Ps2Vec& point, const Ps2Vec& facing, uint32_t& seed) override;

    // The flames, smoke and glows of the flame thrower's last tick.
    const DodirudidEffects& dodirudid_effects() const { return dodirudid_effects_; }
    // The morph beam's neighbours (until set, the morph makes chickens).
    void set_morph_neighbours(MorphRayNeighbours& neighbours) { morph_ = neighbours; }

private:
    DodirudidEffects dodirudid_effects_;
    ShotSpawns& shots_;
    GunSounds& sounds_;
    NoGloveObjects no_gloves_;
    GloveObjects& gloves_;
    TreasureBoltThrows bolt_throws_;
    TreasureBolts& bolts_;
    NoItemHandlers rest_;
    NoZeviRockets no_rockets_;
    ZeviRockets& rockets_;
    NoMorphBeamStep no_morph_;
    std::reference_wrapper<MorphRayNeighbours> morph_;
    NoZadazeruLauncher no_zadazeru_;
    ZadazeruLauncher& zadazeru_;
};

}  // namespace qz::game
