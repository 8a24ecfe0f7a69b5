/*
 * Expands each stage's key list into a full 256-colour palette; constinit makes the build fail if
 * a palette could not be computed at compile time.
 */
#include "data/particle_palettes.h"

namespace data {

constinit const ParticlePalette PARTICLE_PALETTE_1 = make_particle_palette(PARTICLE_PALETTE_1_KEYS);
constinit const ParticlePalette PARTICLE_PALETTE_2 = make_particle_palette(PARTICLE_PALETTE_2_KEYS);
constinit const ParticlePalette PARTICLE_PALETTE_3 = make_particle_palette(PARTICLE_PALETTE_3_KEYS);
constinit const ParticlePalette PARTICLE_PALETTE_4 = make_particle_palette(PARTICLE_PALETTE_4_KEYS);

}  // namespace data
