// Touches as the presses and keys they stand for.
#include "player/touch.h"

#include "player/mouse.h"

namespace {

ALLEGRO_EVENT press_at(ALLEGRO_EVENT touch, unsigned int button) {
  ALLEGRO_EVENT press{};
  press.type = ALLEGRO_EVENT_MOUSE_BUTTON_DOWN;
  press.mouse.x = static_cast<int>(touch.user.data1);
  press.mouse.y = static_cast<int>(touch.user.data2);
  press.mouse.button = button;
  return press;
}

}  // namespace

ALLEGRO_EVENT touch_in_play(ALLEGRO_EVENT event, const WorldGrid *grid, GameState state) {
  if (event.type == TOUCH_DOWN_EVENT) {
    const int x = static_cast<int>(event.user.data1);
    const int y = static_cast<int>(event.user.data2);
    const CellRef at = cell_under_pointer(state, x, y);
    // The grid check comes first so cell_at is never read outside the grid; a point beyond it
    // counts as open and becomes a right press, on which handle_mouse_down acts on no cell.
    const bool solid = cell_in_grid(at.column, at.row) && cell_at(grid, at.column, at.row).passable == 0;
    // Over the HUD the press must be left, since handle_mouse_down saves or loads only on a left
    // press.
    return press_at(event, solid || over_hud_button(state, x, y) ? LEFT_BUTTON : RIGHT_BUTTON);
  }
  if (event.type == TOUCH_CONTROL_EVENT) {
    ALLEGRO_EVENT key{};
    // Any nonzero data2 counts as held.
    key.type = event.user.data2 != 0 ? ALLEGRO_EVENT_KEY_DOWN : ALLEGRO_EVENT_KEY_UP;
    key.keyboard.keycode = static_cast<int>(event.user.data1);
    return key;
  }
  return event;
}

ALLEGRO_EVENT touch_in_menu(ALLEGRO_EVENT event) {
  // Only a lift becomes a press; a finger coming down passes through unchanged.
  return event.type == TOUCH_UP_EVENT ? press_at(event, LEFT_BUTTON) : event;
}
