// Mouse actions: dig, place, and the HUD's Save and Load buttons.
#pragma once

#include <allegro5/allegro.h>

#include "state/game_state.h"
#include "world/world.h"

// Allegro's numbers for the mouse's buttons.
constexpr unsigned int LEFT_BUTTON = 1;
constexpr unsigned int RIGHT_BUTTON = 2;

// Acts on the cell under the pointer (left button digs, any other places the
// selected kind), then a left click on the HUD's Load or Save area loads or saves.
GameState handle_mouse_down(ALLEGRO_EVENT event, WorldGrid *grid, const BlockKindTable *table, GameState state);

// 1 when the player can act on the cell: within reach and touching open space.
int cell_in_reach(const WorldGrid *grid, GameState state, int column, int row);

// The cell a press at window pixel (mx, my) names; rows_from_bottom when the
// camera is held at the world's bottom, where a press says "Test" first.
struct CellRef {
  int column, row;
  bool rows_from_bottom;
};
CellRef cell_under_pointer(GameState state, int mx, int my);

// True over the HUD's Save or Load area, where a left press saves or loads.
bool over_hud_button(GameState state, int mx, int my);
