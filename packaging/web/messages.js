// What the player is told: the game's console lines in the page's log, the
// lines a player must see shown over the game while the log is out of view
// (full screen, or a game as large as the screen), and what stopped the game.

const logView = document.getElementById("log");
const failureView = document.getElementById("failure");
const noticeView = document.getElementById("notice");

// Refusals of what the player asked (a save, a load, a file) and trouble with the storage.
const MUST_SEE = /^(Could not |No save found|Save file is damaged|The page's storage|A newer copy of the page)/;
const NOTICE_MS = 6000;
let noticeTimer = 0;

function logInView() {
  if (document.fullscreenElement || document.webkitFullscreenElement) return false;
  const box = logView.getBoundingClientRect();
  const height = window.visualViewport ? window.visualViewport.height : window.innerHeight;
  return box.bottom > 0 && box.bottom <= height;
}

// Over the game, for a few seconds, clear of the HUD's buttons at the bottom.
function showNotice(line) {
  noticeView.textContent = line;
  noticeView.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { noticeView.hidden = true; }, NOTICE_MS);
}

// One console line, as the desktop game prints it, here and in the browser's console.
export function log(line) {
  logView.append(line + "\n");
  console.log(line);
  if (MUST_SEE.test(line) && !logInView()) showNotice(line);
}

const KEPT = " Reload the page to play on: your last save is kept, and can still be downloaded.";
export const FAILURES = {
  noWebAssembly: "Clodmere cannot run in this browser: it has no WebAssembly. Open this page in another browser.",
  noWebGL: "Clodmere cannot draw in this browser: it has no WebGL. Turn on hardware acceleration (graphics " +
    "acceleration) in the browser's settings and reload, or open this page in another browser.",
  notStarted: "Clodmere could not start: the last line of the log says why. Reload the page to try again.",
  notLoaded: file => "Clodmere could not load its " + file + " from the host. Check the connection and reload the " +
    "page.",
  notWhole: file => "Clodmere's " + file + " arrived damaged or cut short, so it cannot run. Reload the page to " +
    "fetch it again.",
  notMatching: file => "Clodmere's " + file + " is from another version of the game than the rest of the page: the " +
    "host may be part-way through updating it. Reload the page in a few minutes.",
  noMemory: "This device could not give Clodmere the memory it needs. Close other tabs or apps and reload the page.",
  contextLost: "Clodmere lost its picture: the browser took back its graphics (WebGL)." + KEPT,
  stopped: what => "Clodmere stopped on a fault (" + what + ")." + KEPT,
};

// Says what happened, once, over the game until the page is reloaded: what
// follows a failure (the game's own exit unwinding, say) is its consequence, not news.
export function showFailure(text) {
  if (failureView.textContent !== "") return;
  failureView.textContent = text;
  failureView.hidden = false;
  document.getElementById("open-save").disabled = true;
}

export function hasWebGL() {
  try {
    return !!document.createElement("canvas").getContext("webgl");
  } catch (error) {
    return false;
  }
}

export function described(error) {
  if (error instanceof Error || error instanceof DOMException) return error.name + ": " + error.message;
  return String(error);
}

// Why the game's WebAssembly would not start, in the player's words; what the
// browser said goes to the log. Anything but the browser's refusal to compile,
// link or give memory (an answer not ok, a connection lost) is the download's.
export function wasmFailure(file, error) {
  log(file + ": " + (typeof error === "number" ? "the host answered " + error : described(error)));
  if (error instanceof WebAssembly.CompileError) return FAILURES.notWhole(file);
  if (error instanceof WebAssembly.LinkError) return FAILURES.notMatching(file);
  if (error instanceof RangeError) return FAILURES.noMemory;
  return FAILURES.notLoaded(file);
}

// The game's own scripts and WebAssembly are the files of the page's folder;
// a page's inline scripts, and a host's scripts from elsewhere, are not.
const folder = new URL(".", import.meta.url).href.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const GAMES_OWN = new RegExp(folder + "[\\w.-]+\\.(js|wasm)\\b");

// Whether a fault came through the game's own code: its stack names one of
// its files (or, with no stack, the script it was thrown in does).
function gamesFault(error, file) {
  const stack = error !== null && typeof error === "object" && typeof error.stack === "string" ? error.stack : "";
  return GAMES_OWN.test(stack || file || "");
}

// Faults in the running game and a lost drawing context. After its first wait
// the game runs inside promises: what it throws there is a rejection. A
// script a host adds to the page may fail as it likes: the game plays on.
export function watchForFailures(canvas) {
  canvas.addEventListener("webglcontextlost", () => showFailure(FAILURES.contextLost));
  window.addEventListener("error", event => {
    if (gamesFault(event.error, event.filename)) {
      showFailure(FAILURES.stopped(event.error ? described(event.error) : event.message));
    }
  });
  window.addEventListener("unhandledrejection", event => {
    if (gamesFault(event.reason, "")) showFailure(FAILURES.stopped(described(event.reason)));
  });
  if (typeof WebAssembly === "undefined") showFailure(FAILURES.noWebAssembly);
}
