// Saves to and from the player's disk.
import { described, log } from "./messages.js";
import { storage } from "./storage.js";

const SAVE_FILE_NAME = "ClodmereSave.wld";
const downloadButton = document.getElementById("download-save");
const openInput = document.getElementById("open-save");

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

async function openSave(file) {
  const checked = await checkedSave(file).catch(error => ({ reason: described(error) }));
  if (checked.reason === undefined) {
    try {
      await storage.write(SAVE_FILE_NAME, checked.bytes);
    } catch (error) {
      checked.reason = storage.why(error);
    }
  }
  if (checked.reason !== undefined) {
    log("Could not open " + file.name + ": " + checked.reason);
    return;
  }
  log("Opened " + file.name + " as the page's save: Load World starts it.");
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
