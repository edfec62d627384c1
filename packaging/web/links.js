// A world as a link (PAGE#world=...): the stored save shared as one, and a
// link's world taken as the page's save, from the address or pasted into the
// panel. The links are made and opened in a worker (link_worker.js).
import qrcode from "./qrcode.js";
import { described, log } from "./messages.js";
import { SAVE_FILE_NAME, nowInSeconds, storage } from "./storage.js";
import { takeAsSave } from "./save_files.js";
import { touchSeen } from "./touch.js";

const LINK_KEY = "#world=";
const shareButton = document.getElementById("share-world");
const shareStatus = document.getElementById("share-status");
const qrView = document.getElementById("share-qr");
const linkView = document.getElementById("share-link");
const linkInput = document.getElementById("link-text");

// --- The worker --------------------------------------------------------------

let worker = null;
let asked = 0;
const waiting = new Map();

function startWorker() {
  try {
    return new Worker("link_worker.js");
  } catch (error) {
    // A page without a site of its own may start no worker from the host's
    // address; one made here fetches the build's files from there all the same.
    const folder = new URL(".", document.baseURI).href;
    const source = "self.linkFolder = " + JSON.stringify(folder) + "; importScripts(self.linkFolder + " +
      "\"link_worker.js\");";
    return new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })));
  }
}

// The worker's answer to `message`: what it made or opened, or {reason}.
function ask(message, transfer = []) {
  if (worker === null) {
    try {
      worker = startWorker();
    } catch (error) {
      return Promise.resolve({ reason: "this page may start no worker here (" + described(error) + ")" });
    }
    worker.onmessage = ({ data }) => {
      const answer = waiting.get(data.id);
      waiting.delete(data.id);
      if (answer) answer(data);
    };
    // Its scripts could not be fetched (offline with no kept build, a host without them).
    worker.onerror = event => {
      event.preventDefault();
      for (const answer of waiting.values()) answer({ reason: "the page could not load its link_worker.js" });
      waiting.clear();
      worker = null;
    };
  }
  return new Promise(resolve => {
    asked += 1;
    waiting.set(asked, resolve);
    worker.postMessage(Object.assign({ id: asked }, message), transfer);
  });
}

// --- Sharing the stored save ------------------------------------------------

// The page's own address, whatever link it was opened with.
function pageAddress() {
  return location.href.split("#")[0];
}

function say(text) {
  shareStatus.textContent = text;
  shareStatus.hidden = text === "";
}

// The link as a QR code for a phone's camera; false where it is longer than a code holds.
function drawQr(link) {
  let code;
  try {
    code = qrcode(0, "L");
    code.addData(link);
    code.make();
  } catch (error) {
    return false;
  }
  const modules = code.getModuleCount();
  // About 400 pixels across, at least 2 a module, with the quiet zone of 4 modules that readers need.
  const cell = Math.max(2, Math.floor(400 / (modules + 8)));
  qrView.width = qrView.height = (modules + 8) * cell;
  const context = qrView.getContext("2d");
  context.fillStyle = "white";
  context.fillRect(0, 0, qrView.width, qrView.height);
  context.translate(4 * cell, 4 * cell);
  code.renderTo2dContext(context, cell);
  return true;
}

// Whether the tap's activation lasts still: true, false, or null where the browser does not say.
function activation() {
  return navigator.userActivation ? navigator.userActivation.isActive : null;
}

// A browser shares and copies only within a tap's activation: a link made
// after it has passed waits for a second tap.
let readyLink = null;

function waitForSecondTap(link) {
  readyLink = link;
  shareButton.textContent = "Share the link";
  say("The link is ready (" + link.length + " characters): press Share the link to share it.");
}

function done() {
  readyLink = null;
  shareButton.textContent = "Share the world";
  shareButton.disabled = false;
}

// Shares or copies `link` within this tap's activation. Where the browser
// allows neither (a frame, an insecure address), the link shows for the player to copy.
async function deliver(link, secondTap) {
  let refusal = null;
  if (navigator.share && touchSeen()) {
    try {
      await navigator.share({ url: link });
      log("Shared the link to your last save (" + link.length + " characters).");
      say("");
      return done();
    } catch (error) {
      // The player closed the share sheet.
      if (error.name === "AbortError") return done();
      refusal = error;
    }
  } else {
    const fits = drawQr(link);
    qrView.hidden = !fits;
    try {
      if (!navigator.clipboard) throw new DOMException("this address has no clipboard for pages", "SecurityError");
      await navigator.clipboard.writeText(link);
      log("Copied the link to your last save to the clipboard (" + link.length + " characters).");
      say(fits ? "A phone's camera opens it from the code below." : "The link is too long for a QR code.");
      return done();
    } catch (error) {
      refusal = error;
    }
  }
  // Safari's activation may say it lasts, yet not outlast the work: a second tap tries within its own.
  if (!secondTap && refusal.name === "NotAllowedError") return waitForSecondTap(link);
  linkView.value = link;
  linkView.hidden = false;
  log("Could not share or copy the link (" + described(refusal) + "): select it below and copy it.");
  say("");
  done();
}

async function shareWorld() {
  if (readyLink !== null) return deliver(readyLink, true);
  shareButton.disabled = true;
  shareButton.textContent = "Making the link...";
  say("Making the link to your last save: finding its world's seed may take a few seconds. Play on meanwhile.");
  qrView.hidden = linkView.hidden = true;
  try {
    const stored = await storage.readWithAbout(SAVE_FILE_NAME);
    if (stored === null) throw new Error("there is no save yet: Save first");
    const made = await ask({ save: stored.bytes.buffer, latestSecond: stored.about.time, seed: stored.about.seed },
                           [stored.bytes.buffer]);
    if (made.reason !== undefined) throw new Error(made.reason);
    const link = pageAddress() + "#" + made.text;
    if (activation() === false) waitForSecondTap(link);
    else await deliver(link, false);
  } catch (error) {
    log("Could not share the world: " + storage.why(error));
    say("");
    done();
  } finally {
    shareButton.disabled = false;
  }
}

// --- Opening a link ---------------------------------------------------------

// The link's world becomes the page's save, asked first over a stored one.
async function openLink(text) {
  const opened = await ask({ text });
  if (opened.reason !== undefined) {
    log("Could not open the link: " + opened.reason);
    return;
  }
  await takeAsSave("the linked world", new Uint8Array(opened.save), { time: nowInSeconds(), seed: opened.seed });
}

// A page opened with a link, or given one in its address bar while open.
// Once dealt with, the link leaves the address, so that a reload asks nothing.
async function openAddressLink() {
  if (!location.hash.startsWith(LINK_KEY)) return;
  const text = location.hash;
  try {
    await openLink(text);
  } finally {
    history.replaceState(history.state, "", pageAddress());
  }
}

async function openPastedLink() {
  const text = linkInput.value.trim();
  if (text === "") return;
  linkInput.value = "";
  await openLink(text);
}

export function followLinks() {
  shareButton.addEventListener("click", () => shareWorld());
  document.getElementById("open-link").addEventListener("click", () => openPastedLink());
  linkInput.addEventListener("keydown", event => {
    if (event.key === "Enter") openPastedLink();
  });
  window.addEventListener("hashchange", () => openAddressLink());
  openAddressLink();
}
