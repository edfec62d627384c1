// A web page's side of the host: the canvas, the browser's frames and full
// screen, the page's touches and its link. The page itself sizes the canvas.
#include <SDL2/SDL_hints.h>
#include <emscripten.h>

#include <cstdio>

#include "app/host.h"
#include "player/touch.h"
#include "world/terrain.h"

namespace {

// clang-format off
EM_JS(void, focus_canvas, (), { Module.canvas.focus(); });

EM_JS(bool, browser_has_webgl, (), { return Module.hasWebGL(); });

// Asks for full screen where the browser can go there, and once it is there
// (or will not go) gives what the page shows, in game pixels.
EM_ASYNC_JS(void, full_screen_in_game_pixels, (int *width, int *height), {
  const size = await Module.enterFullScreen();
  HEAP32[width >> 2] = size.width;
  HEAP32[height >> 2] = size.height;
});

// Resumes the game at the browser's next animation frame. A hidden tab gets
// none, and the timer's ticks would wait for its return, to be replayed all at
// once: there a timer wakes the game instead (the browser slows it to about
// once a second, later once a minute), so the world goes on and nothing piles up.
EM_ASYNC_JS(void, wait_for_next_frame, (), {
  await new Promise(resume => {
    if (document.hidden) {
      setTimeout(resume, 1000 / 60);
      return;
    }
    const wake = () => {
      cancelAnimationFrame(frame);
      document.removeEventListener("visibilitychange", wake);
      resume();
    };
    const frame = requestAnimationFrame(wake);
    document.addEventListener("visibilitychange", wake);
  });
});

// The text of the link's "seed" parameter (index.html?seed=N), cut to fit
// `size` bytes; false when the link has none.
EM_JS(bool, link_seed_text, (char *text, int size), {
  const seed = new URLSearchParams(location.search).get("seed");
  if (seed === null) return false;
  stringToUTF8(seed, text, size);
  return true;
});

// The page keeps a new world's seed beside its saves: a link made of them
// then needs no search for it.
EM_JS(void, tell_page_world_seed, (double seed), { Module.storage.worldMade(seed); });
// clang-format on

// The page's touches, posted by post_touch once the game listens.
ALLEGRO_EVENT_SOURCE touch_source;
bool touch_source_ready = false;

}  // namespace

// Called by the page (Module._post_touch) for each touch: 0 a finger down at
// (a, b), 1 a finger up at (a, b), 2 a control held (b 1) or let go (b 0)
// standing for key code a. The game waits meanwhile; the event is taken in
// order with the rest at its next look at the queue.
extern "C" EMSCRIPTEN_KEEPALIVE void post_touch(int what, int a, int b) {
  constexpr ALLEGRO_EVENT_TYPE types[] = {TOUCH_DOWN_EVENT, TOUCH_UP_EVENT, TOUCH_CONTROL_EVENT};
  if (!touch_source_ready || what < 0 || what > 2) return;
  ALLEGRO_EVENT event{};
  event.user.type = types[what];
  event.user.data1 = a;
  event.user.data2 = b;
  al_emit_user_event(&touch_source, &event, nullptr);
}

void host_add_event_sources(ALLEGRO_EVENT_QUEUE *queue) {
  al_init_user_event_source(&touch_source);
  al_register_event_source(queue, &touch_source);
  touch_source_ready = true;
}

void host_prepare() {
  // SDL listens for keys on the whole window by default and cancels the
  // browser's own (Tab, F5, Ctrl with any key): the game's are its canvas's.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  focus_canvas();
}

bool host_can_draw() { return browser_has_webgl(); }

ALLEGRO_MONITOR_INFO host_enter_full_screen() {
  ALLEGRO_MONITOR_INFO area{};
  full_screen_in_game_pixels(&area.x2, &area.y2);
  return area;
}

void wait_for_event(ALLEGRO_EVENT_QUEUE *queue, ALLEGRO_EVENT *event) {
  // Each look at the queue also brings in the input and the timer's ticks
  // that arrived since the last one.
  while (!al_get_next_event(queue, event)) wait_for_next_frame();
}

namespace {

// The link's ?seed=N, else the clock's.
std::uint32_t seed_for_new_world() {
  char text[32];
  std::uint32_t seed = 0;
  if (link_seed_text(text, sizeof text)) {
    if (parse_seed(text, &seed)) return seed;
    std::printf("The link's seed is not a whole number from 0 to 4294967295; the clock seeds this world.\n");
  }
  return clock_seed();
}

}  // namespace

std::uint32_t new_world_seed() {
  const std::uint32_t seed = seed_for_new_world();
  tell_page_world_seed(seed);
  return seed;
}

// A canvas shows its last frame until something is drawn over it.
bool host_keeps_last_frame() { return true; }
