// The canvas on any screen. The canvas holds the game's pixels; the page
// shows it as large as fits the visible area, never larger: each game pixel k
// by k whole device pixels where that fits, so that it is a crisp square, and
// scaled down (nearest) where it does not. Fullscreen's window is one game
// pixel wider and taller than what the page shows, as on the desktop: that
// pixel overhangs and is cut off, not scaled.

import { touchSeen } from "./touch.js";

const canvas = document.getElementById("canvas");
const game = document.getElementById("game");
// The Fullscreen window's size in game pixels and the k it was measured with, once chosen.
let fullScreenWindow = null;

function ratio() {
  return window.devicePixelRatio || 1;
}

// The most whole device pixels a CSS pixel holds: the game has its usual size
// (at a ratio of 2 it is drawn 2 by 2).
function wholeDevicePixels() {
  return Math.max(1, Math.floor(ratio()));
}

// On a touch screen a cell (10 game pixels) shows at least 16 CSS pixels, so
// that a finger can aim at one; still whole, so that pixels stay crisp.
const CELL = 10;
const FINGER_CELL = 16;
function fingerDevicePixels() {
  return Math.max(wholeDevicePixels(), Math.ceil(FINGER_CELL * ratio() / CELL - 1e-9));
}

// The part of the page in view, in CSS pixels: on a phone the toolbars take
// some of the screen, and a desktop's scrollbars some of the window.
function visibleArea() {
  const view = window.visualViewport;
  if (view) return { width: view.width, height: view.height };
  return { width: document.documentElement.clientWidth, height: document.documentElement.clientHeight };
}

function fullScreenElement() {
  return document.fullscreenElement || document.webkitFullscreenElement || null;
}

export function fitCanvas() {
  const full = fullScreenWindow !== null && canvas.width === fullScreenWindow.width &&
    canvas.height === fullScreenWindow.height ? fullScreenWindow : null;
  const spare = full ? 1 : 0;
  const area = visibleArea();
  // CSS pixels a game pixel takes.
  let scale = (full ? full.k : wholeDevicePixels()) / ratio();
  const slack = 0.01;  // a visible area's size may be a fraction of a pixel off
  // A page in a frame with no room yet (0 by 0) waits for a size to fit into.
  if (area.width > 0 && area.height > 0 &&
      ((canvas.width - spare) * scale > area.width + slack || (canvas.height - spare) * scale > area.height + slack)) {
    // Down to whole device pixels, so that the canvas ends inside the view.
    const fit = Math.min(area.width / canvas.width, area.height / canvas.height);
    scale = Math.floor(canvas.width * fit * ratio()) / ratio() / canvas.width;
  }
  canvas.style.width = canvas.width * scale + "px";
  canvas.style.height = canvas.height * scale + "px";
  // The touch controls keep clear of the HUD, the bottom 50 game pixels.
  game.style.setProperty("--hud", 50 * scale + "px");
}

// Resolves at the first of `types` on `target`, or after `ms` without one.
function firstOf(target, types, ms) {
  return new Promise(resolve => {
    const done = () => {
      clearTimeout(timer);
      for (const type of types) target.removeEventListener(type, done);
      resolve();
    };
    const timer = setTimeout(done, ms);
    for (const type of types) target.addEventListener(type, done);
  });
}

// Resolves once the view has kept its size for a moment: a window manager may
// resize a full-screen window in steps.
async function viewSettled() {
  for (let tries = 0; tries < 10; tries++) {
    const before = visibleArea();
    await new Promise(resolve => setTimeout(resolve, 200));
    const now = visibleArea();
    if (now.width === before.width && now.height === before.height) return;
  }
}

// Asks for full screen, where the browser has it, and settles once the page is
// there with the screen's size, or will not go (a refusal, or no answer in time).
async function goFullScreen() {
  const page = document.documentElement;
  const request = page.requestFullscreen || page.webkitRequestFullscreen;
  if (!request || fullScreenElement()) return;
  const before = visibleArea();
  const answered = firstOf(document, ["fullscreenchange", "fullscreenerror", "webkitfullscreenchange",
                                      "webkitfullscreenerror"], 3000);
  try {
    await request.call(page);
  } catch (error) {
    return;
  }
  await answered;
  // Some browsers resize the view before they say they are full screen, others after.
  const now = visibleArea();
  if (fullScreenElement() && now.width === before.width && now.height === before.height) {
    await firstOf(window, ["resize"], 1000);
  }
  await viewSettled();
}

// The Fullscreen choice, read as New World or Load World is pressed: what the
// page shows once full screen (the screen, exact at any browser zoom), or the
// visible area where the browser has no full screen, in game pixels. A touch
// screen's game is landscape-shaped, as the HUD needs, and shown fitted to a
// device held upright.
export async function enterFullScreen() {
  await goFullScreen();
  const finger = touchSeen() || matchMedia("(pointer: coarse)").matches;
  const k = finger ? fingerDevicePixels() : wholeDevicePixels();
  const area = visibleArea();
  let width = Math.floor(Math.round(area.width * ratio()) / k);
  let height = Math.floor(Math.round(area.height * ratio()) / k);
  if (finger && width < height) [width, height] = [height, width];
  fullScreenWindow = { width: width + 1, height: height + 1, k };
  return { width, height };
}

// Follows whatever changes the canvas's size or the view: the game's window,
// a resized browser window, a turned device, leaving full screen (Esc, or the
// browser's own), a zoom or another monitor (a new pixel ratio).
export function followView() {
  new MutationObserver(fitCanvas).observe(canvas, { attributes: true, attributeFilter: ["width", "height"] });
  window.addEventListener("resize", fitCanvas);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", fitCanvas);
  document.addEventListener("fullscreenchange", fitCanvas);
  document.addEventListener("webkitfullscreenchange", fitCanvas);
  const followRatio = () => {
    fitCanvas();
    matchMedia("(resolution: " + ratio() + "dppx)").addEventListener("change", followRatio, { once: true });
  };
  followRatio();
}
