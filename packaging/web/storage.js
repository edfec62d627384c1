// The site's storage as the game's working folder, and asking the browser to keep it.
import { log } from "./messages.js";

const keptView = document.getElementById("kept");

// Browsers clear a site's storage when short of room unless the site asked
// to keep it, and Safari after seven days without a visit unless it is an
// app: asked at the first save stored, a moment the player chose, once a
// visit and only while the storage is not kept yet (an app installed since
// is asked again, a kept one never).
const KEEPING = {
  kept: "Your save is kept until you clear this site's data in the browser.",
  mayBeCleared: "The browser may clear your save when it is short of room, or, in Safari, after seven days " +
    "without a visit. To keep it, install Clodmere (the Install button, or Safari's Add to Dock, whose app has " +
    "a storage of its own: open a downloaded save there), or download the save.",
};
let askedToKeep = false;

async function askToKeep() {
  if (askedToKeep) return;
  askedToKeep = true;
  const manager = navigator.storage;
  const ask = async what => (manager && manager[what] ? manager[what]() : false);
  const kept = (await ask("persisted").catch(() => false)) || (await ask("persist").catch(() => false));
  keptView.textContent = kept ? KEEPING.kept : KEEPING.mayBeCleared;
  keptView.hidden = false;
}

// Beside each file, in a record of its own written in the same transaction:
// when it was stored (seconds since 1970) and the seed of its world where the
// page knows it (else -1). A link made of a save then needs no seed search, or
// searches only the year before the save. Saves stored before the page kept
// these have none: taken as stored now, of no known seed.
export const SAVE_FILE_NAME = "ClodmereSave.wld";
const ABOUT = " (when and seed)";

export function nowInSeconds() {
  return Math.floor(Date.now() / 1000);
}

function unknownAbout() {
  return { time: nowInSeconds(), seed: -1 };
}

// The seed of the world in play, as the game tells it (-1 where unknown), and
// what was stored with each file as last read, for the world loaded from it.
let playedSeed = -1;
const lastRead = new Map();

// Where the page may store nothing (a frame without a site of its own, a
// private window that refuses IndexedDB), the visit's last save is kept in
// memory: Load loads it and Download downloads it, and each Save says why it
// is not stored.
const unstored = new Map();

const PRIVATE_REFUSALS = ["InvalidStateError", "SecurityError"];

export function sameBytes(a, b) {
  return a.length === b.length && a.every((byte, i) => byte === b[i]);
}

function noStorage(error) {
  const why = "this page can store nothing here (" + (error && error.name || "no storage") + "): the save is " +
    "kept only until the page closes, so download it";
  return Object.assign(new Error(why), { noStorage: true });
}

function remember(name, bytes, about) {
  lastRead.set(name, about);
  return { bytes, about };
}

// The site's IndexedDB: one record a file, each written whole in one
// transaction that counts only once the browser has it.
export const storage = {
  open() {
    return new Promise((resolve, reject) => {
      let request;
      try {
        request = indexedDB.open("clodmere", 1);
      } catch (error) {
        reject(noStorage(error));
        return;
      }
      let blocked = false;
      request.onupgradeneeded = () => request.result.createObjectStore("files");
      request.onsuccess = () => {
        const db = request.result;
        if (blocked) return db.close();
        // A newer page in another tab needs the storage changed: let it.
        db.onversionchange = () => {
          db.close();
          log("A newer copy of the page in another tab took over the page's storage: reload this tab.");
        };
        resolve(db);
      };
      // A private window may refuse to open it at all, and says so only here.
      request.onerror = () => reject(PRIVATE_REFUSALS.includes(request.error && request.error.name)
        ? noStorage(request.error) : request.error);
      request.onblocked = () => {
        blocked = true;
        reject(new Error("another tab of the page holds its storage: close that tab and try again"));
      };
    });
  },

  // The file's bytes, or null when there is none.
  async read(name) {
    const found = await this.readWithAbout(name);
    return found && found.bytes;
  },

  // The file's bytes and what was stored beside it, {bytes, about: {time, seed}}; null when there is none.
  async readWithAbout(name) {
    let db;
    try {
      db = await this.open();
    } catch (error) {
      if (!error.noStorage) throw error;
      const kept = unstored.get(name);
      return kept ? remember(name, kept.bytes.slice(), kept.about) : null;
    }
    try {
      return await new Promise((resolve, reject) => {
        const files = db.transaction("files", "readonly").objectStore("files");
        const bytes = files.get(name);
        const about = files.get(name + ABOUT);
        bytes.onerror = about.onerror = event => reject(event.target.error);
        about.onsuccess = () => resolve(bytes.result === undefined ? null
          : remember(name, new Uint8Array(bytes.result), about.result || unknownAbout()));
      });
    } finally {
      db.close();
    }
  },

  // The game's own: the world in play is new, of `seed`, or loaded from the file `name`.
  worldMade(seed) {
    playedSeed = seed;
  },
  worldLoaded(name) {
    playedSeed = lastRead.has(name) ? lastRead.get(name).seed : -1;
  },

  // Settles only when the transaction has completed (stored) or aborted
  // (refused, also at its commit, as a full disk refuses it). The game's
  // saves are of the world in play, stored now.
  //
  // With `expected` (the bytes a question named, or null for none) the file
  // is replaced only while it still holds them, checked in the same
  // transaction; else it refuses with `changed` set, and nothing is stored.
  async write(name, bytes, about = { time: nowInSeconds(), seed: playedSeed }, expected = undefined) {
    const stillAsNamed = current => expected === undefined ||
      (current === null ? expected === null : expected !== null && sameBytes(current, expected));
    const changed = () => Object.assign(new Error("the stored world changed meanwhile"), { changed: true });
    let db;
    try {
      db = await this.open();
    } catch (error) {
      if (error.noStorage) {
        if (!stillAsNamed(unstored.has(name) ? unstored.get(name).bytes : null)) throw changed();
        unstored.set(name, { bytes: bytes.slice(), about });
      }
      throw error;
    }
    try {
      await new Promise((resolve, reject) => {
        const transaction = db.transaction("files", "readwrite", { durability: "strict" });
        const files = transaction.objectStore("files");
        const store = () => {
          files.put(bytes.buffer, name);
          files.put(about, name + ABOUT);
        };
        if (expected === undefined) {
          store();
        } else {
          const current = files.get(name);
          current.onsuccess = () => {
            try {
              if (!stillAsNamed(current.result === undefined ? null : new Uint8Array(current.result))) throw changed();
              store();
            } catch (error) {
              reject(error);
              transaction.abort();
            }
          };
        }
        transaction.oncomplete = () => {
          askToKeep();
          resolve();
        };
        // A request failed by the transaction's abort says nothing: the abort says why.
        transaction.onerror = event => {
          const error = event.target.error;
          if (!error || error.name !== "AbortError") reject(error || transaction.error);
        };
        transaction.onabort = () => reject(transaction.error || new Error("the browser's storage gave up the save"));
      });
    } finally {
      db.close();
    }
  },

  // A refusal in the words the console shows after "Could not save the world: ".
  why(error) {
    if (error && error.name === "QuotaExceededError") return "the browser's storage for this site is full";
    if (error && error.name === "VersionError") return "a newer copy of the page changed its storage: reload the page";
    if (error && error.message) return error.message;
    return (error && error.name) || String(error || "the browser's storage refused");
  },
};
