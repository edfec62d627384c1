// The page as an app: installed, its build kept for playing offline, updated whole.

import { FAILURES, showFailure } from "./messages.js";

const START_WAIT_MS = 5000;
const versionView = document.getElementById("version");
const offlineView = document.getElementById("offline");
const startVersionButton = document.getElementById("start-version");
const installButton = document.getElementById("install");

// Where the browser offers to install the page, the panel does too.
let installPrompt = null;
window.addEventListener("beforeinstallprompt", event => {
  event.preventDefault();
  installPrompt = event;
  installButton.hidden = false;
});
window.addEventListener("appinstalled", () => { installButton.hidden = true; });
installButton.addEventListener("click", () => {
  installButton.hidden = true;
  if (installPrompt) installPrompt.prompt().catch(() => {});
  installPrompt = null;
});

// The manifest makes the page installable. It is linked only once the game
// starts: while Chromium checks a page's manifest it holds its worker, and a
// page that starts a new build first would wait for it.
function startGame() {
  const manifest = document.createElement("link");
  manifest.rel = "manifest";
  manifest.href = "manifest.webmanifest";
  document.head.append(manifest);
  const script = document.createElement("script");
  script.src = "clodmere.js";
  script.onerror = () => showFailure(FAILURES.notLoaded("clodmere.js"));
  document.body.append(script);
}

function sayNotKept(why) {
  const plays = navigator.serviceWorker && navigator.serviceWorker.controller
    ? "the version kept before plays on" : "it plays from the network";
  offlineView.textContent = "Clodmere could not be kept for playing offline (" + why + "): " + plays +
    ", and the next visit tries again.";
  offlineView.hidden = false;
}

// The build on the host is named by its list of files' checksum. Without the
// network there is no answer, and the kept build plays on unsaid.
async function buildOnHost() {
  const response = await fetch("files.sha256", { cache: "no-store" });
  if (!response.ok) {
    const error = new Error("this host does not list the game's files, files.sha256");
    sayNotKept(error.message);
    throw error;
  }
  const hash = new Uint8Array(await crypto.subtle.digest("SHA-256", await response.arrayBuffer()));
  return Array.from(hash, byte => byte.toString(16).padStart(2, "0")).join("").slice(0, 16);
}

// A new build kept whole and waiting: the page starts it, and loads again
// once the old build's files are gone (or, should it fail, as it was).
function startVersion(worker) {
  worker.addEventListener("statechange", () => {
    if (worker.state === "activated" || worker.state === "redundant") location.reload();
  });
  worker.postMessage("start");
  // A browser may hold the new worker back while a page of the old one runs
  // the game: a fresh load starts the waiting build before anything else.
  setTimeout(() => location.reload(), START_WAIT_MS);
}

function sayVersionReady(registration) {
  versionView.hidden = false;
  startVersionButton.onclick = () => (registration.waiting ? startVersion(registration.waiting) : location.reload());
}

// Keeps the host's build, as a new worker when it is not the one kept;
// offline, or from a host without the list, the kept build plays on.
async function keepHostBuild() {
  const registration = await navigator.serviceWorker.register("service-worker.js?build=" + await buildOnHost());
  // A first build starts at once; a later one waits for the next load.
  const sayIfWaiting = () => {
    if (registration.waiting && navigator.serviceWorker.controller) sayVersionReady(registration);
  };
  const follow = worker => worker && worker.addEventListener("statechange", sayIfWaiting);
  follow(registration.installing);
  registration.addEventListener("updatefound", () => follow(registration.installing));
  sayIfWaiting();
}

// The new build a controlled page starts before the kept one, if one is waiting.
async function waitingBuild() {
  if (!navigator.serviceWorker.controller) return null;
  const registration = await navigator.serviceWorker.getRegistration();
  return registration ? registration.waiting : null;
}

// The kept build runs, or the waiting one is started first. Where the
// browser keeps no workers (an insecure address, some private windows, a
// sandboxed frame) the page plays from the host.
export async function startKeptBuild() {
  try {
    // A frame without a site of its own may not even look (a SecurityError).
    if (!navigator.serviceWorker) return startGame();
  } catch (error) {
    return startGame();
  }
  // Setting onmessage lets the workers' messages in.
  navigator.serviceWorker.onmessage = event => {
    if (event.data && event.data.notKept) sayNotKept(event.data.notKept);
  };
  const waiting = await waitingBuild().catch(() => null);
  if (waiting) return startVersion(waiting);
  startGame();
  keepHostBuild().catch(error => console.warn("The host's build is not kept:", error));
}
