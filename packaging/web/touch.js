// Fingers on the game. A finger coming down on the canvas is one press there
// and its lift a click in the start menu (the game decides what each stands
// for); the on-screen controls, shown once the page sees a touch, are held
// like their keys. SDL never sees a touch: it would cancel it and make mouse
// events of its own, which Allegro drops. Touch identifiers are only ever keys
// of a Map, since Safari's are large numbers and some are negative.
const canvas = document.getElementById("canvas");
const controls = document.getElementById("controls");
// The first argument of the game's post_touch.
const FINGER_DOWN = 0;
const FINGER_UP = 1;
const CONTROL = 2;
let ready = false;
let playing = false;
let touched = false;

function post(what, a, b) {
  if (ready) Module._post_touch(what, a, b);
}

function showControls() {
  controls.hidden = !(touched && playing);
  // Room for the controls below the game on a device held upright.
  controls.parentElement.classList.toggle("touching", !controls.hidden);
}

// Where a touch is on the canvas, in game pixels; null off it.
function gamePoint(touch) {
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((touch.clientX - box.left) * canvas.width / box.width);
  const y = Math.floor((touch.clientY - box.top) * canvas.height / box.height);
  return x >= 0 && y >= 0 && x < canvas.width && y < canvas.height ? { x, y } : null;
}

// --- The canvas: a finger presses once, where it came down ---------------

const fingers = new Set();
const onCanvas = {
  touchstart(touch) {
    const point = gamePoint(touch);
    if (point === null) return;
    fingers.add(touch.identifier);
    post(FINGER_DOWN, point.x, point.y);
  },
  touchmove() {},
  touchend(touch) {
    if (!fingers.delete(touch.identifier)) return;
    const point = gamePoint(touch);
    if (point !== null) post(FINGER_UP, point.x, point.y);
  },
  // A touch the browser takes back is no click.
  touchcancel(touch) {
    fingers.delete(touch.identifier);
  },
};

// --- The controls: held like their keys ----------------------------------

// The buttons each finger holds down.
const holding = new Map();
// The buttons whose keys the game holds with no finger on them: a loaded save's.
const heldByGame = new Set();

function heldBy(button) {
  return [...holding.values()].includes(button);
}

function letGo(identifier) {
  const button = holding.get(identifier);
  if (button === undefined) return;
  holding.delete(identifier);
  if (!heldBy(button)) {
    button.classList.remove("held");
    post(CONTROL, Number(button.dataset.key), 0);
  }
}

// A loaded world holds the keys its save held, as on the desktop: their
// controls show held, so that a tap lets them go; a control a finger holds
// stays held in the game.
function keysLoaded(gameHolds) {
  for (const button of controls.querySelectorAll("button[data-hold]")) {
    const key = Number(button.dataset.key);
    if (heldBy(button)) post(CONTROL, key, 1);
    else if (gameHolds(key)) heldByGame.add(button);
    else heldByGame.delete(button);
    button.classList.toggle("held", heldBy(button) || heldByGame.has(button));
  }
}

function inside(touch, element) {
  const box = element.getBoundingClientRect();
  return touch.clientX >= box.left && touch.clientX < box.right && touch.clientY >= box.top &&
    touch.clientY < box.bottom;
}

const onControl = {
  touchstart(touch, button) {
    // A kind is chosen at once, as its number key does; walking and jumping last while held.
    if (button.dataset.hold === undefined) {
      post(CONTROL, Number(button.dataset.key), 1);
      post(CONTROL, Number(button.dataset.key), 0);
      return;
    }
    // A control the game held from a save is the finger's now: its lift lets the key go.
    const loaded = heldByGame.delete(button);
    const before = heldBy(button) || loaded;
    holding.set(touch.identifier, button);
    if (!before) {
      button.classList.add("held");
      post(CONTROL, Number(button.dataset.key), 1);
    }
  },
  // A finger that slides off its control lets it go.
  touchmove(touch) {
    const button = holding.get(touch.identifier);
    if (button !== undefined && !inside(touch, button)) letGo(touch.identifier);
  },
  touchend(touch) {
    letGo(touch.identifier);
  },
  touchcancel(touch) {
    letGo(touch.identifier);
  },
};

// A lost touchend leaves a finger on record that is no longer down, and a
// browser may give its identifier to the next touch: either lets its control go.
function letGoOfLost(event) {
  const down = new Set(Array.from(event.touches, touch => touch.identifier));
  const changed = Array.from(event.changedTouches, touch => touch.identifier);
  // A touch that ends is let go by its own handler; one that starts under a held identifier is another finger.
  const lost = event.type === "touchstart" ? identifier => changed.includes(identifier) || !down.has(identifier)
                                           : identifier => !changed.includes(identifier) && !down.has(identifier);
  for (const identifier of [...holding.keys()]) if (lost(identifier)) letGo(identifier);
  for (const identifier of [...fingers]) if (lost(identifier)) fingers.delete(identifier);
}

export function followTouches() {
  window.addEventListener("touchstart", () => {
    if (touched) return;
    touched = true;
    showControls();
  }, { capture: true, passive: true });
  // Capturing at the window, ahead of SDL's own listeners on the canvas; not
  // passive, so that no browser gesture (scroll, zoom, pull to refresh, a long
  // press's menu, mouse events after the touch, the focus) follows a touch on the game.
  for (const type of Object.keys(onCanvas)) {
    window.addEventListener(type, event => {
      letGoOfLost(event);
      const button = event.target instanceof Element ? event.target.closest("#controls button") : null;
      if (event.target !== canvas && button === null) return;
      event.stopPropagation();
      if (event.cancelable) event.preventDefault();
      // A tap on the game gives it the keys, as a click does.
      if (button === null && type === "touchstart") canvas.focus({ preventScroll: true });
      for (const touch of event.changedTouches) {
        if (button === null) onCanvas[type](touch);
        else onControl[type](touch, button);
      }
    }, { capture: true, passive: false });
  }
  controls.addEventListener("contextmenu", event => event.preventDefault());
  // A page put away ends its touches without telling each: nothing stays held.
  document.addEventListener("visibilitychange", () => {
    if (document.hidden) for (const identifier of [...holding.keys()]) letGo(identifier);
  });
}

// Once the page has seen a touch, Fullscreen makes cells big enough for a finger.
export function touchSeen() {
  return touched;
}

// The game can take touches once it runs, and shows the controls once it is played.
export function touchReady() {
  ready = true;
  Module.keysLoaded = keysLoaded;
}

export function playStarted() {
  playing = true;
  showControls();
}
