// Touch: what a finger on the game stands for. The page posts its touches as
// user events, and each becomes the mouse press or key event that a mouse and
// keyboard player would make, so that every rule of reach, exposure, counts
// and the HUD's buttons stays the mouse's.
#pragma once

#include <allegro5/allegro.h>

#include "state/game_state.h"
#include "world/world.h"

// A finger came down on the game, or lifted from it: user.data1 and data2 are
// the point in game pixels.
constexpr ALLEGRO_EVENT_TYPE TOUCH_DOWN_EVENT = ALLEGRO_GET_EVENT_TYPE('C', 'T', 'd', 'n');
constexpr ALLEGRO_EVENT_TYPE TOUCH_UP_EVENT = ALLEGRO_GET_EVENT_TYPE('C', 'T', 'u', 'p');
// An on-screen control held (user.data2 1) or let go (0): user.data1 is the
// Allegro key code it stands for.
constexpr ALLEGRO_EVENT_TYPE TOUCH_CONTROL_EVENT = ALLEGRO_GET_EVENT_TYPE('C', 'T', 'c', 'k');

// In play a finger presses where it comes down: a left press on a solid cell
// (a dig) or on the HUD's Save or Load, a right press on an open cell (a
// placement of the chosen kind). A control is its key going down or up. A
// finger lifting, and every other event, comes back unchanged.
ALLEGRO_EVENT touch_in_play(ALLEGRO_EVENT event, const WorldGrid *grid, GameState state);

// In the menu a finger lifting is a click there, so that Fullscreen may ask
// the browser for full screen, which a touch allows only once it ends.
ALLEGRO_EVENT touch_in_menu(ALLEGRO_EVENT event);
