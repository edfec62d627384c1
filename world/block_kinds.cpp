// The seven block kinds and their tiles.
#include <allegro5/allegro.h>

#include "world/world.h"

namespace {

struct TileColour {
  unsigned char red, green, blue;
};

// Kinds 0 to 5 own a tile each; Underground (6) shares NULL's black tile.
constexpr int TILE_COUNT = 6;
constexpr TileColour TILE_COLOURS[TILE_COUNT] = {
    {0, 0, 0}, {125, 125, 255}, {160, 100, 25}, {0, 255, 0}, {125, 125, 125}, {255, 255, 0},
};

}  // namespace

void load_block_kinds(BlockKindTable *table) {
  fill_block_kinds(table);
  table->atlas = al_create_bitmap(CELL_SIZE, TILE_COUNT * CELL_SIZE);

  ALLEGRO_BITMAP *tiles[TILE_COUNT];
  al_set_target_bitmap(table->atlas);
  for (int id = 0; id < TILE_COUNT; ++id) {
    const TileColour &look = TILE_COLOURS[id];
    // Clearing honours the clipping rectangle: this fills one tile.
    al_set_clipping_rectangle(0, id * CELL_SIZE, CELL_SIZE, CELL_SIZE);
    al_clear_to_color(al_map_rgb(look.red, look.green, look.blue));
    tiles[id] = al_create_sub_bitmap(table->atlas, 0, id * CELL_SIZE, CELL_SIZE, CELL_SIZE);
  }
  al_reset_clipping_rectangle();

  for (int id = 0; id < BLOCK_KIND_COUNT; ++id)
    table->kinds[id].tile = tiles[id == BLOCK_UNDERGROUND ? BLOCK_NULL : id];
}
