// The page around the game, each concern in a file of its own: what the
// player is told (messages.js), the site's storage (storage.js), saves to and
// from the player's disk (save_files.js), worlds as links (links.js), the
// canvas on any screen (screen.js), keys and the mouse (keys.js), fingers
// (touch.js), and the page as an app (app.js). Here the game's module is made and started; only
// Module, which the game's script reads, is global.
import { FAILURES, hasWebGL, log, showFailure, wasmFailure, watchForFailures } from "./messages.js";
import { storage } from "./storage.js";
import { enableSaveFiles } from "./save_files.js";
import { followLinks } from "./links.js";
import { enterFullScreen, followView } from "./screen.js";
import { shareKeys } from "./keys.js";
import { followTouches, playStarted, touchReady } from "./touch.js";
import { startKeptBuild } from "./app.js";

const canvas = document.getElementById("canvas");
followView();
shareKeys(canvas);
followTouches();
watchForFailures(canvas);
followLinks();

window.Module = {
  canvas,
  storage,
  hasWebGL,
  enterFullScreen,
  print(line) {
    log(line);
    // The game's window is up and played: the touch controls have a game to work.
    if (line === "Starting to Draw.") playStarted();
  },
  printErr: text => console.warn(text),
  preRun: [() => {
    // The game gives control back to the browser at each wait for an event;
    // SDL need not do it again at every flip.
    ENV.SDL_EMSCRIPTEN_ASYNCIFY = "0";
    // The game's fallback font, where it looks for "./data/arial.ttf". A page
    // without it starts all the same, without a HUD, as the desktop game does.
    FS.mkdir("/data");
    FS.chdir("/");
    addRunDependency("font");
    fetch("data/arial.ttf")
      .then(response => (response.ok ? response.arrayBuffer() : null))
      .then(font => font && FS.writeFile("/data/arial.ttf", new Uint8Array(font)))
      .catch(() => {})
      .finally(() => removeRunDependency("font"));
  }],
  // The game's WebAssembly, fetched here so that a host or a connection that
  // does not deliver it whole is said as such, not as a fault of the game.
  // Compiled as it arrives where the host sends it as application/wasm.
  instantiateWasm(imports, receive) {
    fetch("clodmere.wasm", { credentials: "same-origin" })
      .then(response => {
        if (!response.ok) throw response.status;
        return WebAssembly.instantiateStreaming(response.clone(), imports)
          .catch(() => response.arrayBuffer().then(bytes => WebAssembly.instantiate(bytes, imports)));
      })
      .then(({ instance, module }) => receive(instance, module),
            error => showFailure(wasmFailure("clodmere.wasm", error)));
    return {};
  },
  onRuntimeInitialized() {
    enableSaveFiles();
    touchReady();
  },
  // exit(1) after a failed start-up: the console line is in the log already.
  quit(status, toThrow) {
    if (status !== 0) showFailure(hasWebGL() ? FAILURES.notStarted : FAILURES.noWebGL);
    throw toThrow;
  },
  onAbort: what => showFailure(FAILURES.stopped(String(what))),
};

startKeptBuild();
