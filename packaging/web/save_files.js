// Saves to and from the player's disk.
import { described, log } from "./messages.js";
import { SAVE_FILE_NAME, sameBytes, storage } from "./storage.js";

const downloadButton = document.getElementById("download-save");
const openInput = document.getElementById("open-save");
const replaceView = document.getElementById("replace");

// The page's save onto the player's disk, byte for byte the file the desktop game writes.
async function downloadSave() {
  let bytes;
  try {
    bytes = await storage.read(SAVE_FILE_NAME);
  } catch (error) {
    log("Could not download the save: " + storage.why(error));
    return;
  }
  if (bytes === null) {
    log("No save found");
    return;
  }
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
  link.download = SAVE_FILE_NAME;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// The game's own loader checks the file; only a sound one replaces the page's save.
async function checkedSave(file) {
  const size = Module._save_file_size();
  // Refused before it is read: a large wrong file costs no memory.
  if (file.size !== size) return { reason: "the file is " + file.size + " bytes long, not " + size };
  const copy = Module._malloc(size);
  if (copy === 0) return { reason: "the page has no memory left to check it" };
  try {
    const bytes = new Uint8Array(await file.arrayBuffer());
    Module.HEAPU8.set(bytes, copy);
    const text = Module._check_save_file(copy, bytes.length);
    return text === 0 ? { bytes } : { reason: Module.UTF8ToString(text) };
  } finally {
    Module._free(copy);
  }
}

// Enough of a world to tell two apart: where its player is, what it has dug,
// and its seed where known (two new worlds differ only there).
function describedWorld(bytes, seed) {
  const record = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const count = at => record.getInt32(at, true);
  return "the player at " + record.getFloat32(0, true).toFixed(1) + ", " + record.getFloat32(4, true).toFixed(1) +
    "; Dirt " + count(8) + ", Grass " + count(12) + ", Stone " + count(16) + ", Gold " + count(20) +
    (seed >= 0 ? "; seed " + seed : "");
}

// Asked in the panel (a frame may ignore window.confirm): true to replace the stored world.
function replaceAsked(name, stored, opened, openedSeed) {
  document.getElementById("replace-question").textContent = "The page holds a world (" +
    describedWorld(stored.bytes, stored.about.seed) + "). Replace it with " + name + " (" +
    describedWorld(opened, openedSeed) + ")? The stored world cannot be brought back.";
  replaceView.hidden = false;
  return new Promise(resolve => {
    const answer = replace => () => {
      replaceView.hidden = true;
      resolve(replace);
    };
    document.getElementById("replace-save").onclick = answer(true);
    document.getElementById("keep-save").onclick = answer(false);
  });
}

// A sound save (`about` its time and seed) becomes the page's save, asked
// first over another stored world. One question at a time.
let taking = Promise.resolve();

export function takeAsSave(name, bytes, about) {
  const turn = taking.then(() => takeNow(name, bytes, about));
  taking = turn.catch(() => {});
  return turn;
}

async function takeNow(name, bytes, about) {
  // Nothing stored is replaced unasked: one mis-chosen file must not lose a
  // world played for weeks. The answer holds for the world the question
  // named: a save made meanwhile is asked about again.
  for (;;) {
    let stored;
    try {
      stored = await storage.readWithAbout(SAVE_FILE_NAME);
    } catch (error) {
      log("Could not open " + name + ": the page's storage could not be read (" + storage.why(error) +
          "), and the world it may hold is not replaced unasked: reload the page and open it again.");
      return;
    }
    if (stored !== null && !sameBytes(stored.bytes, bytes) && !(await replaceAsked(name, stored, bytes, about.seed))) {
      log("Kept the stored world: " + name + " was not opened.");
      return;
    }
    try {
      await storage.write(SAVE_FILE_NAME, bytes, about, stored && stored.bytes);
    } catch (error) {
      if (error.changed) continue;
      // Kept in memory all the same, as the visit's saves are.
      if (error.noStorage) {
        log("Opened " + name + " for this visit: Load World starts it. This page can store nothing here, so " +
            "download the save to keep it.");
      } else {
        log("Could not open " + name + ": " + storage.why(error));
      }
      return;
    }
    log("Opened " + name + " as the page's save: Load World starts it.");
    return;
  }
}

// A file from the player's disk: stored of no known seed, as of its last change.
async function openSave(file) {
  const checked = await checkedSave(file).catch(error => ({ reason: described(error) }));
  if (checked.reason !== undefined) {
    log("Could not open " + file.name + ": " + checked.reason);
    return;
  }
  await takeAsSave(file.name, checked.bytes, { time: Math.floor(file.lastModified / 1000), seed: -1 });
}

downloadButton.addEventListener("click", downloadSave);
openInput.addEventListener("change", () => {
  const file = openInput.files[0];
  openInput.value = "";
  if (file) openSave(file);
});

// Once the game's loader is there.
export function enableSaveFiles() {
  downloadButton.disabled = false;
  openInput.disabled = document.getElementById("failure").textContent !== "";
}
