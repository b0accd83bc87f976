/*
 * Fills the table that hero_state_info indexes, so a state number is simply a row's position and
 * is not stored in the row. The lookup checks the number against kHeroStateCount and hands back a
 * pointer into this array, or null past the end. Kind and group are separate classifications:
 * several states share a movement kind while their groups send them to different handlers. The
 * rows are constant data whose names view string literals, so pointers and names taken from here
 * stay valid for the whole run and need no locking.
 */
#include "qz-game/src/hero_state/hero_states.hpp"

namespace qz::game {

// Row order is the contract: inserting, removing or swapping a row renumbers states, so a saved
// number would then mean another state. The trailing numbers are only comments and the compiler
// does not check them. Too many rows fail to compile, but a missing one compiles, shifts the later
// rows and leaves a last entry with an empty name, kind 255, group 18 and ported 0. For example,
// state 45 reads kind 2, the same as the plain fall in row 6, but group 9 instead of 2, so code
// testing the kind treats both as falling while handler selection differs.
const std::array<HeroStateInfo, kHeroStateCount> HERO_STATES = {{
    {"idle", 0, 0, 1},  // 0
    {"look stance (L1/L2 first-person)", 0, 12, 1},  // 1
    {"walk / run", 1, 1, 1},  // 2
    {"stop / skid", 1, 0, 1},  // 3
    {"crouch", 12, 0, 1},  // 4
    {"(none)", 255, 18, 0},  // 5
    {"fall", 2, 2, 1},  // 6
    {"jump", 4, 3, 1},  // 7
    {"pack glide / hover (Rozu-Rore ✕ held)", 5, 7, 1},  // 8
    {"running jump", 4, 3, 1},  // 9
    {"Rozu-Rore long jump", 4, 7, 1},  // 10
    {"side / back flip", 4, 3, 1},  // 11
    {"jump variant (defaults only; source unknown)", 4, 3, 0},  // 12
    {"Radiveza-Vava high jump", 4, 7, 1},  // 13
    {"double jump", 4, 3, 1},  // 14
    {"Rozu-Rore high jump", 4, 7, 1},  // 15
    {"Radiveza-Vava long jump", 4, 7, 1},  // 16
    {"wall jump", 4, 6, 1},  // 17
    {"jump out of the water", 4, 3, 1},  // 18
    {"wrench combo", 6, 4, 1},  // 19
    {"wrench jump attack", 6, 4, 1},  // 20
    {"comet strike (crouch + □)", 6, 4, 1},  // 21
    {"hurt (knockback)", 7, 11, 1},  // 22
    {"weapon fire stance", 8, 13, 0},  // 23
    {"ledge grab", 3, 6, 1},  // 24
    {"ledge hang", 3, 6, 1},  // 25
    {"ledge shimmy left", 3, 6, 1},  // 26
    {"ledge shimmy right", 3, 6, 1},  // 27
    {"ledge climb / jump up", 4, 6, 1},  // 28
    {"steering the Zadazeru (no control)", 9, 15, 1},  // 29
    {"look stance (set by mobys)", 0, 12, 1},  // 30
    {"held by a class, control kept (the mouse's summon)", 9, 15, 1},  // 31
    {"gadget lunge (the Dodovovi)", 6, 4, 1},  // 32
    {"wrench rebound", 10, 4, 1},  // 33
    {"Radiveza-Vava stomp (R1 in the air)", 11, 7, 1},  // 34
    {"glove throw (hand item)", 6, 13, 1},  // 35
    {"Vivavezev fire", 13, 9, 1},  // 36
    {"Vivavezev pull", 13, 9, 1},  // 37
    {"Vivavezev arrive", 13, 9, 1},  // 38
    {"weapon stance 2", 8, 13, 0},  // 39
    {"grind", 15, 8, 1},  // 40
    {"grind jump", 15, 8, 1},  // 41
    {"grind rail-switch jump", 15, 8, 1},  // 42
    {"grind wrench swing", 15, 8, 1},  // 43
    {"Vivavezev swing", 14, 9, 1},  // 44
    {"fall after a swing", 2, 9, 1},  // 45
    {"weapon draw walk", 1, 13, 0},  // 46
    {"slippery-floor walk (surface 7)", 1, 10, 1},  // 47
    {"weapon fire stance 3", 8, 13, 0},  // 48
    {"sinking floor, surface 4", 16, 10, 1},  // 49
    {"mounted: a turret / vehicle class holds him (frozen)", 9, 15, 1},  // 50
    {"underwater stroke", 17, 5, 1},  // 51
    {"underwater drift", 17, 5, 1},  // 52
    {"Doviv-Oviv thrust", 17, 5, 1},  // 53
    {"surface swim", 18, 5, 1},  // 54
    {"tread water", 18, 5, 1},  // 55
    {"Dadudedurerevu use pose: in", 19, 13, 1},  // 56
    {"Dadudedurerevu use pose: use", 19, 13, 1},  // 57
    {"Dadudedurerevu use pose: out", 19, 13, 1},  // 58
    {"bolt crank (turning a bolt with the wrench)", 9, 14, 1},  // 59
    {"burn bounce (surface 1)", 4, 11, 1},  // 60
    {"death", 20, 11, 1},  // 61
    {"level 16 group-0x15 state (unknown)", 21, 17, 0},  // 62
    {"Reradazozi walk", 1, 8, 1},  // 63
    {"fidget state", 255, 12, 1},  // 64
    {"fidget state end", 255, 12, 1},  // 65
    {"grind hurt", 15, 8, 1},  // 66
    {"Zinko idle", 0, 16, 1},  // 67
    {"Zinko walk", 1, 16, 1},  // 68
    {"Zinko fall", 2, 16, 1},  // 69
    {"Zinko hurt", 7, 16, 1},  // 70
    {"Zinko death", 20, 16, 1},  // 71
    {"(Zinko, physics no-op only)", 255, 16, 1},  // 72
    {"Zinko jump", 4, 16, 1},  // 73
    {"Zinko ledge grab", 3, 16, 1},  // 74
    {"Zinko ledge hang", 3, 16, 1},  // 75
    {"Zinko ledge climb", 4, 16, 1},  // 76
    {"Zinko ledge shimmy left", 3, 16, 1},  // 77
    {"Zinko ledge shimmy right", 3, 16, 1},  // 78
    {"Zinko glide", 5, 16, 1},  // 79
    {"Zinko walk variant (no entry)", 255, 16, 1},  // 80
    {"Zinko kick (□)", 6, 16, 1},  // 81
    {"Zinko pit fall (surface 8 / 0xc)", 2, 16, 1},  // 82
    {"Zuvovuzaz idle", 0, 16, 1},  // 83
    {"Zuvovuzaz walk", 1, 16, 1},  // 84
    {"Zuvovuzaz fall", 2, 16, 1},  // 85
    {"Zuvovuzaz hurt", 7, 16, 1},  // 86
    {"Zuvovuzaz death", 20, 16, 1},  // 87
    {"Zuvovuzaz pit fall", 2, 16, 1},  // 88
    {"Zuvovuzaz ○ action", 0, 16, 1},  // 89
    {"Giant Zinko idle", 0, 16, 1},  // 90
    {"Giant Zinko walk", 1, 16, 1},  // 91
    {"Giant Zinko fall", 2, 16, 1},  // 92
    {"Giant Zinko hurt", 7, 16, 1},  // 93
    {"Giant Zinko jump", 4, 16, 1},  // 94
    {"Giant Zinko missiles (○)", 6, 16, 1},  // 95
    {"Giant Zinko punches (□, three in a row)", 6, 16, 1},  // 96
    {"Giant Zinko head beam (△)", 6, 16, 1},  // 97
    {"Giant Zinko death", 20, 16, 1},  // 98
    {"cutscene control", 24, 15, 1},  // 99
    {"cutscene control / respawn (scene body)", 24, 15, 1},  // 100
    {"walk to point", 1, 12, 1},  // 101
    {"walk to point: stop", 1, 12, 1},  // 102
    {"walk to point: turn", 0, 12, 1},  // 103
    {"sinking liquid, surface 3", 25, 10, 1},  // 104
    {"jump out of the sinking liquid", 25, 10, 1},  // 105
    {"drowned", 20, 5, 1},  // 106
    {"Hoverboard ride", 22, 17, 1},  // 107
    {"Hoverboard ramp jump", 22, 17, 1},  // 108
    {"Hoverboard crash", 255, 17, 1},  // 109
    {"Hoverboard into water", 255, 17, 1},  // 110
    {"Hoverboard into a wall", 255, 17, 1},  // 111
    {"Reradazozi wrench swing", 6, 8, 1},  // 112
    {"Reradazozi hop", 1, 8, 1},  // 113
    {"scripted hold (cinematics)", 9, 15, 1},  // 114
    {"wade", 1, 1, 1},  // 115
    {"cable slide (spline)", 26, 8, 1},  // 116
    {"hurt on the water surface", 7, 11, 1},  // 117
    {"hurt under water", 7, 11, 1},  // 118
    {"death fall (below the level's death height)", 2, 11, 1},  // 119
    {"held by the Zezadu boss 1106", 9, 15, 1},  // 120
    {"pit fall (surface 8 / 0xc)", 2, 11, 1},  // 121
    {"pack jump wall rebound", 10, 7, 1},  // 122
    {"sinking liquid, no health (surface 3)", 25, 10, 1},  // 123
    {"burn death (surface 1)", 20, 11, 1},  // 124
    {"Zinko burn (surface 1)", 20, 16, 1},  // 125
    {"(walk-case label only)", 255, 18, 0},  // 126
    {"sinking death (surface 0xd)", 20, 11, 1},  // 127
    {"death by a hazard moby (0x4eb / 0x558)", 20, 11, 1},  // 128
    {"Radiveza-Vava hover", 1, 7, 1},  // 129
    {"eaten in the water (class 0x28f)", 20, 11, 1},  // 130
}};

}  // namespace qz::game
