"""The page in each browser engine against the Linux game under Xvfb.

One Linux run gives the references: the start-up lines, the menu, the frame
of seed SEED's save, then (through the HUD's Load) the frame of a pocket deep
down and the save it writes of it. In each engine (browsers.py: headless
Chromium, Firefox and WebKitGTK in windows), one browser compares the
start-up, the menu and a ?seed= world; another opens the pocket's save,
refuses damaged ones, loads, saves, plays with the keys and buttons, and
reloads. Chromium also plays the page as an app from a sub-folder: installable,
offline with its server stopped, and updated whole to a second build; and
Chromium as a phone and a tablet plays with fingers alone.

Usage: page_test.py PAGE_FOLDER LINUX_BUILD_DIR [ENGINE...]   (all of them by default)
"""

import contextlib
import hashlib
import itertools
import json
import math
import os
import pathlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "window"))
import game_session as gs  # noqa: E402
import play_session_test as play  # noqa: E402
import same_on_both_systems_test as both  # noqa: E402
import browsers  # noqa: E402

W, H = both.WIDTH, both.HEIGHT
STONE = (125, 125, 125)
# The pocket's player stands at (3600, 3590) in the window's centre, so cell
# (c, r) is drawn from (10 c - 2880, 10 r - 3140), where clicks name it too.
POCKET_X = W // 2
KEYS = 36  # where the held keys are in a save
# Records how the tab was when the HUD's Save, clicked by a timer, was stored.
SAVE_WHEN_HIDDEN = """new MutationObserver(() => {
  if (!window.savedWhile && document.getElementById("log").textContent.includes("Saved the world!"))
    window.savedWhile = document.visibilityState;
}).observe(document.getElementById("log"), {childList: true, characterData: true, subtree: true});
setTimeout(() => {
  const canvas = document.getElementById("canvas"), box = canvas.getBoundingClientRect();
  for (const type of ["mousemove", "mousedown", "mouseup"])
    canvas.dispatchEvent(new MouseEvent(type, {bubbles: true, clientX: box.left + %d, clientY: box.top + %d}));
}, 2000);"""
# A same-origin script does what the game's own code may do; DevTools' scripts' errors are muted.
IN_PAGE = """const script = document.createElement("script");
script.textContent = %s;
document.head.append(script);"""
KEPT = " Reload the page to play on: your last save is kept, and can still be downloaded."
FAULTS = (
    ("a fault inside the running game is said, with what to do",
     IN_PAGE % repr("requestAnimationFrame = () => { throw new Error('no frames') }"),
     "Clodmere stopped on a fault (Error: no frames)." + KEPT),
    ("a lost WebGL context is said, with what to do, and what fails after it does not replace that",
     IN_PAGE % repr("Module.canvas.addEventListener('webglcontextlost', () => { throw new Error('after the loss') });"
                    "Module.canvas.getContext('webgl').getExtension('WEBGL_lose_context').loseContext()"),
     "Clodmere lost its picture: the browser took back its graphics (WebGL)." + KEPT),
)
# Copies of the page as hosts may serve them, one file changed (None: missing): what #failure says, and the log.
BROKEN_HOSTS = (
    ("clodmere.wasm", None, "Check the connection", "the host answered 404"),
    ("clodmere.wasm", lambda data: data[:len(data) // 2], "arrived damaged or cut short", "CompileError: "),
    # Another build's, asking for what this clodmere.js does not give.
    ("clodmere.wasm", lambda _: bytes.fromhex("0061736d01000000010401600000020a010161046e6f70650000"),
     "from another version", "LinkError: "),
    ("index.html", lambda data: data + b"<script>WebAssembly.instantiateStreaming = WebAssembly.instantiate = () => "
     b"Promise.reject(new RangeError('Out of memory'))</script>", "could not give Clodmere the memory", "RangeError: "),
    # A host's own script failing once the page has loaded: the game plays.
    ("index.html", lambda data: data + b"<script>addEventListener('load', () => { window.hostRan = true; "
     b"Promise.reject(new Error('in a promise')); throw new Error('the host'); })</script>", None, None),
)
# How the browser's storage may refuse a save: at the put, or as the transaction commits (a full disk).
REFUSED_PUTS = ("IDBObjectStore.prototype.put = () => { throw new DOMException('', 'QuotaExceededError') }",
                """IDBObjectStore.prototype.put = function (...args) {
                     const request = window.realPut.apply(this, args), transaction = this.transaction;
                     request.addEventListener("success", () => {
                       Object.defineProperty(transaction, "error", {value: new DOMException("", "QuotaExceededError")});
                       transaction.abort();
                     });
                     return request;
                   }""")
# A private window whose IndexedDB will not open: it says so only through the request's error.
PRIVATE_WINDOW = """indexedDB.open = () => { const request = {error: new DOMException("", "InvalidStateError")};
  setTimeout(() => request.onerror()); return request; };"""
# A save stored nowhere, then the HUD's Load of it from memory.
STORED_NOWHERE = (r"Could not save the world: this page can store nothing here \(%s\): the save is kept only until "
                  r"the page closes, so download it\n(.*\n)*Loaded the world!\n$")
# The page's QR code read back by jsQR (tests/web/node_modules), inside the page.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "node_modules", "jsqr", "dist", "jsQR.js")) as f:
    JSQR = f.read()
READ_QR = """const qr = document.getElementById("share-qr");
const pixels = qr.getContext("2d").getImageData(0, 0, qr.width, qr.height);
const code = !qr.hidden && jsQR(pixels.data, qr.width, qr.height);
return code ? code.data : null;"""
COPIED = re.compile(r"Copied the link to your last save to the clipboard \((\d+) characters\)\.")
SHARED = re.compile(r"Shared the link to your last save \((\d+) characters\)\.")
# The share sheet a phone opens, which records what it is given.
SHARE_SHEET = "window.shared = []; navigator.share = async data => { window.shared.push(data.url); };"
# Counts the files the page reads whole.
COUNT_READS = """window.reads = 0; const read = Blob.prototype.arrayBuffer;
Blob.prototype.arrayBuffer = function () { window.reads++; return read.call(this); };"""


def at_rest(source, left, what, top=H // 2):
    """A still frame with the player's box at screen (`left`, `top`), standing on something solid."""
    def resting():
        shot = play.wait_still(source, what)
        return shot if shot.all_of(left, top, left + 10, top + 20, gs.PLAYER) and \
            shot.pixel(left + 5, top + 20) not in (gs.SKY, gs.BLACK) else None
    return gs.wait_until(resting, gs.LONG, what)


def wait_for_frame(grab, expected, what):
    """Waits until `grab()` has `expected`'s pixels (a screen may still show what came before)."""
    deadline = time.monotonic() + gs.LONG
    while True:
        try:
            return gs.check_same_pixels(grab(), expected, what)
        except gs.TestFailure:
            if time.monotonic() > deadline:
                raise
        time.sleep(0.5)


@contextlib.contextmanager
def linux_game(build, save, size=(1920, 1200)):
    """The Linux game on a screen of `size` in a folder holding `save`: (game, its painted menu, the folder)."""
    server = gs.Xvfb(*size)
    workdir = gs.make_workdir(os.path.join(build, "data", "arial.ttf"))
    game = None
    try:
        shutil.copyfile(save, os.path.join(workdir, gs.SAVE_FILE))
        game = gs.Game(server, os.path.join(build, "clodmere"), workdir)
        yield game, game.find_menu(), workdir
    finally:
        if game is not None:
            game.stop()
        server.close()
        shutil.rmtree(workdir, ignore_errors=True)


def linux_full_screen(build, seed_save, size):
    """The Linux game's frame of seed SEED's save, full screen on a screen of `size`, as the screen shows it."""
    with linux_game(build, seed_save, size) as (game, menu, _):
        menu.click(*gs.MENU_POINTS["Fullscreen"])
        menu.click(*gs.MENU_POINTS["Load World"])
        window = game.find_window(size[0] + 1, size[1] + 1)
        game.wait_for_line("Loaded the world!")
        return at_rest(window, 30, "the Linux player full screen", top=(size[1] + 1) // 2)


class Linux:
    """The reference run: seed SEED's save through the menu, then the pocket through the HUD's Load."""

    def __init__(self, build, seed_save, pocket_save):
        with linux_game(build, seed_save) as (game, menu, workdir):
            self.menu = play.wait_still(menu, "the Linux menu to be still")
            game.wait_for_line(gs.STARTUP_LINES[-1])
            self.startup = game.output()
            menu.click(*gs.MENU_POINTS["1440x900"])
            menu.click(*gs.MENU_POINTS["Load World"])
            window = game.find_window(W, H)
            game.wait_for_line("Loaded the world!")
            self.seed_frame = at_rest(window, 30, "the Linux player on the surface")
            shutil.copyfile(pocket_save, os.path.join(workdir, gs.SAVE_FILE))
            window.click(W - 20, H - 10)
            game.wait_for_line("Loaded the world!", count=2)
            self.pocket_frame = at_rest(window, POCKET_X, "the Linux player in the pocket")
            window.click(W - 80, H - 10)
            game.wait_for_line("Saved the world!")
            self.pocket_save = play.read_save(workdir)


def startup_menu_and_seed_world(new_page, linux, links, folder):
    page = new_page()
    try:
        yield "start-up lines in #log are the Linux game's, byte for byte"
        page.open("?seed=%d" % both.SEED)
        gs.expect_lines(linux.startup, gs.STARTUP_LINES)
        startup = "".join(line + "\n" for line in linux.startup)
        gs.check(page.log() == startup, "#log holds %r, the Linux game printed %r" % (page.log(), startup))
        gs.check(not page.failure_shown(), "#failure is shown")

        yield "the menu's pixels are the Linux game's"
        gs.check_same_pixels(play.wait_still(page, "the page's menu to be still"), linux.menu, "the menu")

        yield "?seed=%d's new world is the frame of the Linux game's save of that seed" % both.SEED
        for label in ("1440x900", "New World"):
            page.click(*gs.MENU_POINTS[label])
        page.wait_for_line("Starting to Draw.")
        gs.check(page.log() == startup + "Selected Resolution: 1440x900!\nLoading Blocks\nGenerating a New World\n"
                 "Starting to Draw.\n", "the log after the menu: %r" % page.log()[len(startup):])
        gs.check(page.run('return document.getElementById("controls").hidden'), "a mouse player sees touch controls")
        gs.check_same_pixels(at_rest(page, 30, "the page's player on the surface"), linux.seed_frame,
                             "the seed's world")

        yield "Share the world copies the stored save's link, says its length, and shows it as a QR code"
        page.click(W - 80, H - 10)
        page.wait_for_line("Saved the world!")
        if page.name == "chromium":  # whose clipboard the test reads back
            page.driver.execute_cdp_cmd("Browser.grantPermissions", {"permissions": ["clipboardReadWrite",
                                                                                     "clipboardSanitizedWrite"]})
        page.click_element("share-world")
        if page.name == "webkit":  # its click's activation does not outlast reading the save: a second click copies
            gs.wait_until(lambda: page.run('return document.getElementById("share-world").textContent') ==
                          "Share the link", gs.LONG, "Share the link")
            page.click_element("share-world")
        length = int(page.wait_for_line(COPIED).group(1))
        page.run(IN_PAGE % json.dumps(JSQR))
        link = page.run(READ_QR)
        gs.check(link is not None and link.startswith("%s?seed=%d#world=" % (page.url, both.SEED)) and
                 len(link) == length, "the QR code reads %r, not the link of %d characters" % (link, length))
        if page.name == "chromium":
            copied = page.run_async("navigator.clipboard.readText().then(arguments[0], e => arguments[0](String(e)))")
            gs.check(copied == link, "the clipboard holds %r, not the QR code's link" % copied[:200])
        links["seed world"] = link

        yield "the first click in full screen counts, though the click that chose it let go as the page went there"
        page.open("?seed=%d" % both.SEED, menu=("Fullscreen",))
        page.click(*gs.MENU_POINTS["New World"], hold=0.15)  # as a player's, held past the game's next frame
        page.wait_for_line("Starting to Draw.")
        width, height = page.run("return [canvas.width, canvas.height]")
        page.click(width - 80, height - 10)
        page.wait_for_line("Saved the world!")

        yield "a page its host cannot run the game in says why in a player's words, the cause in the log; a host's " \
            "own script failing is not the game's fault"
        site = tempfile.mkdtemp(prefix="clodmere-hosts-")
        for number, (name, change, said, cause) in enumerate(BROKEN_HOSTS):
            shutil.copytree(folder, os.path.join(site, str(number)))
            path = pathlib.Path(site, str(number), name)
            data = path.read_bytes()
            path.unlink()
            if change is not None:
                path.write_bytes(change(data))
        server, url = serve(site, 8790)
        try:
            for number, (name, change, said, cause) in enumerate(BROKEN_HOSTS):
                page.goto(url.replace("index.html", "%d/" % number))
                if said is None:
                    gs.wait_until(lambda: page.run("return window.hostRan"), gs.LONG, "the host's script")
                    page.wait_for_line("Initializing Player")
                    continue
                gs.wait_until(page.failure_shown, gs.LONG, "#failure")
                gs.check(said in page.failure() and "clodmere.wasm: " + cause in page.log(),
                         "#failure says %r, the log %r" % (page.failure(), page.log()))
        finally:
            gs.end(server)
            shutil.rmtree(site, ignore_errors=True)
    finally:
        page.close()


def saves_in_and_out_and_controls(new_page, linux, pocket_save, seed_save, workdir, links):
    page = new_page()
    with open(pocket_save, "rb") as f:
        pocket = f.read()
    try:
        yield "a desktop save opened with #open-save becomes the page's save, byte for byte"
        page.open()
        page.set_file("open-save", pocket_save)
        page.wait_for_line("Opened pocket.wld as the page's save: Load World starts it.")
        gs.check(page.stored_hash() == hashlib.sha256(pocket).hexdigest(), "the stored save differs from the file")

        yield "damaged saves and links are refused with the reason and the page's save kept, a wrong size unread"
        wrong_kind = bytearray(pocket)
        struct.pack_into("<i", wrong_kind, play.cell_offset(200, 300) + 8, 9)
        page.run(COUNT_READS)
        link = links["seed world"]
        for name, data, reason in (("short.wld", pocket[:-1], "the file is 9677079 bytes long, not 9677080"),
                                   ("long.wld", pocket + b"\0", "the file is 9677081 bytes long, not 9677080"),
                                   ("kind.wld", wrong_kind, "the cell at column 200, row 300 has kind 9"),
                                   # Links pasted: cut short, and with a character of its checksum altered.
                                   ("the link", link[:-10], "the link is cut short"),
                                   ("the link", link[:-3] + "AB"[link[-3] == "A"] + link[-2:],
                                    "the link was altered: its data does not unpack")):
            if isinstance(data, str):
                page.paste_link(data)
            else:
                with open(os.path.join(workdir, name), "wb") as f:
                    f.write(data)
                page.set_file("open-save", os.path.join(workdir, name))
            page.wait_for_line("Could not open %s: %s" % (name, reason))
        gs.check(page.stored_hash() == hashlib.sha256(pocket).hexdigest(), "a refused file changed the page's save")
        gs.check(page.run("return window.reads") == 1, "files read whole: %r, not kind.wld's alone"
                 % page.run("return window.reads"))

        yield "Load World shows the opened save as the Linux game does"
        page.open(menu=("1440x900", "Load World"))
        page.wait_for_line("Loaded the world!")
        gs.check_same_pixels(at_rest(page, POCKET_X, "the page's player in the pocket"), linux.pocket_frame,
                             "the pocket")

        yield "the HUD's Save downloads the Linux game's save of that world"
        # Whether the browser keeps the storage is asked once a visit: Firefox prompts at each ask.
        page.run("window.keepAsked = 0; const s = navigator.storage; if (s && s.persisted) { const real = "
                 "s.persisted.bind(s); s.persisted = () => (window.keepAsked++, real()); }")
        page.click(W - 80, H - 10)
        page.wait_for_line("Saved the world!")
        saved = page.download()
        gs.check(hashlib.sha256(saved).hexdigest() == page.stored_hash(), "the download is not the stored save")
        gs.check(len(saved) == gs.SAVE_SIZE and play.comparable(saved) == play.comparable(linux.pocket_save),
                 "the page saved another world (%d bytes)" % len(saved))

        yield "number keys select, the left button digs, the right places with no menu, arrows walk and jump"
        page.run("addEventListener('contextmenu', e => { window.menuKept = e.defaultPrevented })")

        def click_cell(x, y, button):
            page.click(x, y, button)
            page.wait_for_line("Clicked block coords: %d.000000x%d.000000" % (2880 + x // 10 * 10, 3140 + y // 10 * 10))
        # Two Stone floor cells right of the player, then one Stone into the pocket's top row. The canvas takes
        # the keys once it is clicked (the download button has the focus), so Stone is chosen after the first dig.
        click_cell(735, 475, "left")
        page.key_down("3")
        page.key_up("3")
        # In a world otherwise still, the key alone moves the HUD's marker.
        gs.wait_until(lambda: page.screenshot().all_of(138, H - 18, 148, H - 8, STONE), gs.LONG,
                      "the HUD's marker on Stone")
        click_cell(745, 475, "left")
        click_cell(745, 435, "right")
        gs.check(page.run("return window.menuKept") is True, "the right button opens a menu")
        placed = gs.wait_until(lambda: (lambda s: s if s.all_of(730, 470, 750, 480, gs.BLACK) and s.all_of(
            740, 430, 750, 440, STONE) else None)(page.screenshot()), gs.LONG, "the dug and placed cells drawn")
        page.key_down("ArrowLeft")
        gs.wait_until(lambda: page.screenshot().data != placed.data, gs.LONG, "the player to walk left")
        # Cmd let go lets every key go: on macOS a key let go meanwhile sends no release. (WebKitGTK's driver
        # sends its Meta as Alt.)
        if page.name == "webkit":
            page.key_up("ArrowLeft")
        else:
            page.key_down("Meta")
            page.key_up("Meta")
        page.click(W - 80, H - 10)
        page.wait_for_line("Saved the world!", count=2)
        gs.check(not page.run_async(STORED_RECORD)[KEYS + 82], "the walk key is held after Cmd was let go")
        page.key_down("ArrowUp")
        gs.wait_until(lambda: page.screenshot().pixel(POCKET_X + 5, H // 2 + 20) != STONE, gs.LONG,
                      "the player to leave the floor")
        # Tab goes on to the page's controls, and the key held goes up with the canvas's focus.
        page.key_down("Tab")
        page.key_up("Tab")
        gs.check(page.run("return document.activeElement !== Module.canvas"), "Tab left the focus on the canvas")
        played = at_rest(page, POCKET_X, "the player to land")
        page.key_up("ArrowUp")
        page.click(W - 80, H - 10)
        page.wait_for_line("Saved the world!", count=3)
        gs.check(page.run("return window.keepAsked === (navigator.storage && navigator.storage.persisted ? 1 : 0)"),
                 "asked %r times in a visit whether the save is kept" % page.run("return window.keepAsked"))
        saved = page.download()
        state = play.save_state(saved)
        gs.check([play.save_cell(saved, *cell) for cell in ((361, 361), (362, 361), (362, 357))] == [
            {"id": 6, "passable": 1}] * 2 + [{"id": 4, "passable": 0}], "the dug and placed cells are not saved so")
        gs.check(3570 <= state["x"] < 3600 and state["y"] == 3590, "the player is saved at %r" % state)
        gs.check((state["dirt"], state["grass"], state["stone"], state["gold"], state["selected"]) == (0, 0, 1, 0, 3),
                 "saved counts and selection %r: two Stone dug, one placed, Stone selected" % state)
        gs.check(not any(saved[KEYS:KEYS + 227]), "a key is saved as held")
        page.key_up("ArrowLeft")

        yield "the save outlives a reload: Load World brings back the same frame"
        page.open(menu=("1440x900", "Load World"))
        page.wait_for_line("Loaded the world!")
        gs.check_same_pixels(at_rest(page, POCKET_X, "the reloaded player"), played, "the reloaded world")

        yield "a save opened over the stored world asks first, naming both; the HUD's Load reads the storage afresh"
        kept = page.stored_hash()
        for answer in ("keep-save", "replace-save"):
            page.set_file("open-save", seed_save)
            gs.wait_until(lambda: page.run('return !document.getElementById("replace").hidden'), gs.LONG, "the question")
            question = page.run('return document.getElementById("replace-question").textContent')
            gs.check("(the player at 35" in question and "Stone 1, Gold 0). Replace it with seed.wld (the player at "
                     "30.0, 800.0; Dirt 0, Grass 0, Stone 0, Gold 0)?" in question, "the question: %r" % question)
            if answer == "replace-save":
                # Played on (Grass chosen) and saved before the answer: asked again, of the world stored now.
                page.click(W - 80, H - 10)
                page.key_down("2")
                page.key_up("2")
                page.click(W - 80, H - 10)
                page.wait_for_line("Saved the world!", count=2)
                page.click_element(answer)
                gs.wait_until(lambda: page.run('return !document.getElementById("replace").hidden'), gs.LONG,
                              "the question asked again")
            page.click_element(answer)
        page.wait_for_line("Kept the stored world: seed.wld was not opened.")
        page.wait_for_line("Opened seed.wld as the page's save: Load World starts it.")
        gs.check(page.stored_hash() != kept, "the opened save did not replace the stored one")
        page.click(W - 20, H - 10)
        page.wait_for_line("Loaded the world!", count=2)
        gs.check_same_pixels(at_rest(page, 30, "the opened save's player"), linux.seed_frame, "the opened save")
        # Another browser's shared world, pasted: asked, naming both and the seed of the one that has it, then loaded.
        page.paste_link(links["seed world"])
        gs.wait_until(lambda: page.run('return !document.getElementById("replace").hidden'), gs.LONG, "the question")
        question = page.run('return document.getElementById("replace-question").textContent')
        gs.check(re.fullmatch(r"The page holds a world \(the player at 30\.0, 800\.0; Dirt 0, Grass 0, Stone 0, "
                              r"Gold 0\)\. Replace it with the linked world \(the player at 30\.0, [0-9.]+; Dirt 0, "
                              r"Grass 0, Stone 0, Gold 0; seed %d\)\? .*" % both.SEED, question),
                 "the question: %r" % question)
        page.click_element("replace-save")
        page.wait_for_line("Opened the linked world as the page's save: Load World starts it.")
        page.click(W - 20, H - 10)
        page.wait_for_line("Loaded the world!", count=3)
        gs.check_same_pixels(at_rest(page, 30, "the linked world's player"), linux.seed_frame, "the linked world")

        yield "saves the browser's storage refuses, at once or as it commits, say why and leave the stored save"
        kept, saves = page.stored_hash(), page.log().count("Saved the world!")
        page.run("window.realPut = IDBObjectStore.prototype.put")
        for count, refusal in enumerate(REFUSED_PUTS, 1):
            page.run("IDBObjectStore.prototype.put = window.realPut; " + refusal)
            page.click(W - 80, H - 10)
            gs.wait_until(lambda: page.log().count("Could not save the world: the browser's storage for this site is "
                                                   "full\n") == count, gs.LONG, "the refused save's line")
        gs.check(page.log().count("Saved the world!") == saves and page.stored_hash() == kept, "a refused save counted")
        # The log is below the game, out of view: the refusal shows over the game.
        gs.check(page.run('return document.getElementById("notice").textContent') == "Could not save the world: the "
                 "browser's storage for this site is full", "the refusal is not shown over the game")

        yield "a load that cannot read the storage says that the world may still be there"
        page.run("IDBObjectStore.prototype.get = () => { throw new DOMException('', 'UnknownError') }")
        page.click(W - 20, H - 10)
        gs.wait_until(lambda: "The page's storage could not be read (UnknownError): the saved world may still be "
                      "there, so reload the page before you save.\nNo save found\n" in page.log(), gs.LONG,
                      "the unreadable storage's line")
        # Nor does a save opened then replace the world that may still be there.
        page.set_file("open-save", seed_save)
        gs.wait_until(lambda: "Could not open seed.wld: the page's storage could not be read (UnknownError)" in
                      page.log(), gs.LONG, "the opened save refused")

        yield "where the storage will not open, as in a private window, Save says so and Load loads it from memory"
        page.run(PRIVATE_WINDOW)
        page.click(W - 80, H - 10)
        page.click(W - 20, H - 10)
        gs.wait_until(lambda: re.search(STORED_NOWHERE % "InvalidStateError", page.log()), gs.LONG,
                      "the save kept in memory, then loaded")
    finally:
        page.close()


def failures_and_a_hidden_tab(url, linux):
    startup = "".join(line + "\n" for line in linux.startup)
    page = browsers.Chromium(url, flags=["--disable-3d-apis"])
    try:
        yield "a page that cannot run the game says why and what to do: its WebAssembly not delivered, no WebGL"
        page.driver.execute_cdp_cmd("Network.enable", {})
        page.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*/clodmere.wasm"]})
        page.goto(url)
        gs.wait_until(page.failure_shown, gs.LONG, "#failure")
        gs.check(page.failure() == "Clodmere could not load its clodmere.wasm from the host. Check the connection and "
                 "reload the page.", "#failure says %r" % page.failure())
        page.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})
        page.goto(url)  # without WebGL start-up ends with its line
        gs.wait_until(page.failure_shown, gs.LONG, "#failure")
        gs.check(page.log() == startup.split("Loading Font")[0] + "Failed to create display!\n", "the log: %r" % page.log())
        gs.check(page.failure().startswith("Clodmere cannot draw in this browser: it has no WebGL. Turn on hardware "
                                           "acceleration"), "#failure says %r" % page.failure())
    finally:
        page.close()

    page = browsers.Chromium(url)
    try:
        yield "a page whose font is missing starts without its HUD and says so, as the desktop game does"
        page.driver.execute_cdp_cmd("Network.enable", {})
        page.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": ["*/arial.ttf"]})
        page.open("?seed=%d" % both.SEED, menu=("1440x900", "New World"))
        page.wait_for_line("Starting to Draw.")
        remark = startup.index("Initializing Event Sources")
        gs.check(page.log().startswith(startup[:remark] + "Unable to find font, you cocked something up... dropping "
                                       "HUD elements :(\n" + startup[remark:]), "the log: %r" % page.log())
        frame = at_rest(page, 30, "the player on the surface")
        gs.check_same_pixels(frame, linux.seed_frame, "the world above the HUD", bottom=H - 50)
        # Without a HUD the rows below the world's last tiles (which end 40 pixels or more above the bottom)
        # stay the clear colour.
        gs.check(frame.all_of(0, H - 40, W, H, gs.BLACK), "something is drawn where the HUD would be")
        page.driver.execute_cdp_cmd("Network.setBlockedURLs", {"urls": []})

        yield "a hidden tab's game goes on: a Save clicked while it is hidden is stored while it is hidden"
        page.open("?seed=%d" % both.SEED, menu=("1440x900", "New World"))
        page.wait_for_line("Starting to Draw.")
        page.run(SAVE_WHEN_HIDDEN % (W - 80, H - 10))
        shown = page.driver.current_window_handle
        page.driver.switch_to.new_window("tab")
        time.sleep(8)  # the other tab is in front meanwhile
        page.driver.switch_to.window(shown)
        gs.check(page.run("return window.savedWhile") == "hidden", "the save was stored once the tab was shown "
                 "(%r); the log: %r" % (page.run("return window.savedWhile"), page.log()))

        for name, fault, failure in FAULTS:
            yield name
            page.open()
            page.run(fault)
            gs.wait_until(page.failure_shown, gs.LONG, "#failure")
            gs.check(page.failure() == failure, "#failure says %r" % page.failure())
    finally:
        page.close()


def pixel_ratios(url, linux, build, seed_save):
    """Chromium in a window on the X screen, at a device pixel ratio of each scale."""
    full_screen = {}
    for scale in (1, 1.5, 2):
        k = int(scale)
        yield "at pixel ratio %s the menu and a world fill the screen in crisp %d x %d squares" % (scale, k, k)
        size = (1920 // k, 1200 // k)
        if size not in full_screen:
            full_screen[size] = linux_full_screen(build, seed_save, size)
        screen = browsers.Screen()
        page = browsers.Chromium(url, screen, scale=scale)
        try:
            page.open("?seed=%d" % both.SEED)
            gs.check_same_pixels(play.wait_still(page, "the menu to be still"), linux.menu, "the menu")
            for label in ("Fullscreen", "New World"):
                page.click(*gs.MENU_POINTS[label])
            page.wait_for_line("Starting to Draw.")
            gs.wait_until(lambda: page.run("return document.fullscreenElement !== null"), gs.LONG, "full-screen mode")
            gs.check(page.run("return [canvas.width, canvas.height]") == [size[0] + 1, size[1] + 1],
                     "the canvas is %r, not the screen's game pixels plus one" % page.run(
                         "return [canvas.width, canvas.height]"))
            wait_for_frame(lambda: browsers.game_pixels(screen.shot(0, 0, screen.width, screen.height), k) or
                           gs.Shot(b"", 0, 1), full_screen[size], "the screen full of the game")
            # Esc, as a player leaves full screen: the window's view is smaller than the screen.
            subprocess.run(["xdotool", "key", "Escape"], env=screen.env(), check=True)
            gs.wait_until(lambda: page.run("return document.fullscreenElement === null"), gs.LONG, "leaving it")
            gs.wait_until(lambda: fitted(page.run(VIEW)), gs.LONG, "the game fitted in the window")
        finally:
            page.close()
            screen.close()


# The page's view and its canvas's place in it, in CSS pixels, and the canvas's game pixels.
VIEW = """const view = visualViewport, box = canvas.getBoundingClientRect();
return {width: view.width, height: view.height, left: box.left, top: box.top, right: box.right,
        bottom: box.bottom, pixels: canvas.width, rows: canvas.height, ratio: devicePixelRatio,
        full: document.fullscreenElement !== null};"""
# The touch controls: their names and boxes.
CONTROLS = """return Array.from(document.querySelectorAll("#controls button"), button => {
  const box = button.getBoundingClientRect();
  return [button.getAttribute("aria-label") || button.textContent, box.left, box.top, box.right, box.bottom];
});"""
# When the page's save was stored, and its world's seed (-1: not known), as stored beside it.
STORED_ABOUT = """const done = arguments[0];
Module.storage.readWithAbout("ClodmereSave.wld").then(stored => done(stored.about), done);"""
# The controls shown held.
HELD = 'return Array.from(document.querySelectorAll("#controls button.held"), button => button.id)'
# After a touchend that never came, the next touch (identifier %d) lists no other finger as down.
LOST_TOUCH = """const log = document.getElementById("log"), touch = new Touch({identifier: %d, target: log});
log.dispatchEvent(new TouchEvent("touchstart", {bubbles: true, touches: [touch], changedTouches: [touch]}));"""
# The player's record of the page's stored save.
STORED_RECORD = """const done = arguments[0];
Module.storage.read("ClodmereSave.wld").then(bytes => done(Array.from(bytes.subarray(0, 280))), done);"""


def fitted(view, spare=0):
    """Whether the canvas lies inside the visible area, all but `spare` game pixels each way."""
    pixel = (view["right"] - view["left"]) / view["pixels"]
    return view["left"] >= 0 and view["top"] >= 0 and view["right"] - spare * pixel <= view["width"] + 0.01 and \
        view["bottom"] - spare * pixel <= view["height"] + 0.01


def tapped_save(page, saves):
    """The HUD's Save tapped, the visit's `saves`th: the stored save's player and the keys it holds."""
    page.tap(page.run("return canvas.width") - 80, page.run("return canvas.height") - 10)
    page.wait_for_line("Saved the world!", count=saves)
    record = bytes(page.run_async(STORED_RECORD))
    return dict(play.save_state(record), held=[key for key in range(227) if record[KEYS + key]])


def tap_cell(page, state, column, row):
    """Taps where a press names the cell, for a camera at the world's left edge and centred vertically."""
    top = int((state["y"] - page.run("return canvas.height") // 2) / 10)
    page.tap(column * 10 + 5, (row - top) * 10 + 5)
    page.wait_for_line("Clicked block coords: %d.000000x%d.000000" % (column * 10, row * 10))


def by_touch(new_page, device):
    """A player with fingers alone, touch identifiers as large as Safari's, some negative."""
    page = new_page()
    try:
        yield "by touch alone Fullscreen is the view in landscape, fingers' cells big, and the controls show"
        page.open("?seed=%d" % both.SEED)
        page.tap(*gs.MENU_POINTS["Fullscreen"])
        # Past the first tap's user activation (5 s in Chromium): New World's own tap must bring full screen.
        time.sleep(6)
        page.tap(*gs.MENU_POINTS["New World"])
        page.wait_for_line("Starting to Draw.")
        gs.wait_until(lambda: page.run("return canvas.width") != 640, gs.LONG, "the game's canvas")
        view = page.run(VIEW)
        pixel = (view["right"] - view["left"]) / view["pixels"]
        gs.check(fitted(view, spare=1) and view["right"] >= view["width"] and view["bottom"] >= view["height"] and
                 view["pixels"] > view["rows"] and abs(pixel * view["ratio"] - math.ceil(1.6 * view["ratio"])) < 1e-6
                 and view["full"] == page.run("return 'requestFullscreen' in canvas"),
                 "Fullscreen is not the view in full screen where there is one, a cell 16 CSS pixels: %r" % view)
        # The controls show, named, a thumb's size, clear of each other and of the HUD.
        gs.wait_until(lambda: page.run('return !document.getElementById("controls").hidden'), gs.LONG, "controls")
        controls = page.run(CONTROLS)
        gs.check(sorted(c[0] for c in controls) == ["Dirt", "Gold", "Grass", "Stone", "jump", "walk left",
                                                   "walk right"], "the controls %r" % controls)
        for name, left, top, right, bottom in controls:
            gs.check(right - left >= 44 and bottom - top >= 44 and left >= 0 and right <= view["width"] and
                     bottom <= view["bottom"] - 50 * pixel and all(left >= o[3] or o[1] >= right or top >= o[4] or
                                                                     o[2] >= bottom for o in controls if o[0] != name),
                     "%s at %r is small, off the view, over the HUD or over another control" % (name, controls))
        if device == "phone":  # turned upright, as a 360x740 phone: the controls below the game's middle, on the page
            page.hold(360, 740, 3)
            up = gs.wait_until(lambda: (lambda v: v if v["width"] == 360 and fitted(v) else None)(page.run(VIEW)),
                               gs.LONG, "the game fitted upright")
            for name, left, top, right, bottom in page.run(CONTROLS):
                gs.check(min(right - left, bottom - top) >= 44 and right <= 360 and bottom <= 740 and
                         top >= (up["top"] + 3 * up["bottom"]) / 4, "upright, %s at %r" % (name, (left, top, bottom)))
            page.hold(*browsers.DEVICES[device][:3])
            gs.wait_until(lambda: page.run(VIEW)["right"] == view["right"], gs.LONG, "the game as it was in landscape")
        # Out of the captures of the game's pixels; fingers still find them.
        page.run('document.getElementById("controls").style.opacity = 0')

        yield "two fingers hold walk and jump while a third taps Save, a finger slid off or cancelled lets go"
        at_rest(page, 30, "the player to land", top=view["rows"] // 2)
        walk = page.element_centre("walk-right")
        page.touch("touchStart", walk, -39957289)
        page.touch("touchStart", page.element_centre("jump"), 998779017)
        gs.check(tapped_save(page, 1)["held"] == [83, 84], "Save's tap while walking and jumping stores both keys")
        # A finger sliding off its control lets it go; every finger the browser cancels too.
        page.touch("touchMove", page.canvas_point(view["pixels"] // 2, view["rows"] // 2), -39957289)
        gs.check(tapped_save(page, 2)["held"] == [84], "a finger slid off walk right holds it still")
        page.touch("touchEnd", walk, -39957289)
        page.touch("touchStart", page.element_centre("walk-left"), 2147480000)
        gs.wait_until(lambda: play.player_left(page.screenshot(), view["rows"] // 2 + 10) == 0, gs.LONG,
                      "a walk to the edge")
        page.touch("touchCancel")
        at_rest(page, 0, "the player to land at the world's edge", top=view["rows"] // 2)

        yield "a tap digs a solid cell, the controls choose a kind, a tap places it, Load loads"
        state = tapped_save(page, 3)
        gs.check(state["held"] == [], "a control is still held: %r" % state)
        column, row = int(state["x"]) // 10, int(state["y"]) // 10 + 2  # under the player's feet
        tap_cell(page, state, column, row)
        page.tap_at(page.element_centre("kind-3"))
        dug = tapped_save(page, 4)
        kind = 1 if dug["dirt"] == 1 else 2
        gs.check(dug["dirt"] + dug["grass"] == 1 and dug["selected"] == 3, "after a dig and Stone chosen: %r" % dug)
        page.tap_at(page.element_centre("kind-%d" % kind))
        play.wait_still(page, "the player in the hole")
        tap_cell(page, tapped_save(page, 5), column, row)
        placed = tapped_save(page, 6)
        gs.check(placed["dirt"] + placed["grass"] == 0 and placed["selected"] == kind, "placed: %r" % placed)
        page.tap(view["pixels"] - 20, view["rows"] - 10)
        page.wait_for_line("Loaded the world!")

        yield "a walk loaded shows held and one tap ends it, a control held through a Load holds on, a tap takes the " \
            "keys, and a finger whose touchend was lost, or whose identifier comes again, lets go"
        walk, jump = page.element_centre("walk-right"), page.element_centre("jump")
        page.run("canvas.blur()")
        page.touch("touchStart", walk, 1)
        gs.check(tapped_save(page, 7)["held"] == [83] and page.run("return document.activeElement === canvas"),
                 "walk right saved held, the canvas focused by a tap")
        page.touch("touchEnd", walk, 1)
        page.touch("touchStart", jump, 2)
        page.tap(view["pixels"] - 20, view["rows"] - 10)
        page.wait_for_line("Loaded the world!", count=2)
        gs.check(page.run(HELD) == ["walk-right", "jump"] and tapped_save(page, 8)["held"] == [83, 84],
                 "after a Load the controls held are %r" % page.run(HELD))
        page.touch("touchEnd", jump, 2)
        page.tap_at(walk)
        gs.check(tapped_save(page, 9)["held"] == [] and page.run(HELD) == [], "a tap did not end the loaded walk")
        for number, (held, following) in enumerate(((3, 4), (5, 5)), 10):
            page.touch("touchStart", walk, held)
            page.run(LOST_TOUCH % following)
            gs.check(tapped_save(page, number)["held"] == [] and page.run(HELD) == [],
                     "walk right held by finger %d, then touch %d" % (held, following))
            page.touch("touchCancel")

        if browsers.DEVICES[device][3]:
            return  # the panel is out of full screen, where the tablet plays
        yield "Share the world tapped opens the share sheet with the link; past the tap's activation, at a second tap"
        page.run(SHARE_SHEET)
        page.run('document.getElementById("share-world").scrollIntoView()')
        page.tap_at(page.element_centre("share-world"))
        length = int(page.wait_for_line(SHARED).group(1))
        shared = page.run("return window.shared")
        gs.check(len(shared) == 1 and shared[0].startswith("%s?seed=%d#world=" % (page.url, both.SEED)) and
                 len(shared[0]) == length, "the share sheet was given %r" % shared)
        page.run("Object.defineProperty(navigator, 'userActivation', {value: {isActive: false}})")
        page.tap_at(page.element_centre("share-world"))
        gs.wait_until(lambda: page.run('return document.getElementById("share-world").textContent') == "Share the link",
                      gs.LONG, "Share the link")
        gs.check(page.run("return window.shared.length") == 1, "shared past the tap's activation")
        page.tap_at(page.element_centre("share-world"))
        page.wait_for_line(SHARED, count=2)
        gs.check(page.run("return window.shared") == shared * 2, "the second tap shared %r" % page.run(
            "return window.shared"))
    finally:
        page.close()


# The page's caches, its worker, and the new build's files the page is not served as the host's list has them.
AS_SERVED = """const done = arguments[0], hex = hash => Array.from(new Uint8Array(hash), b => b.toString(16).padStart(2, "0"));
fetch("files.sha256", {cache: "no-store"}).then(r => r.text()).then(list => Promise.all(list.trim().split("\\n")
  .map(line => line.split("  ")).map(([sum, name]) => fetch(name).then(r => r.arrayBuffer())
    .then(b => crypto.subtle.digest("SHA-256", b)).then(hash => hex(hash).join("") === sum ? [] : [name]))))
  .then(async stale => done([await caches.keys(), navigator.serviceWorker.controller.scriptURL, stale.flat()]), done);"""
# The browser's own check of the registered worker, to its end: the worker it finds installed, or given up.
CACHES = "caches.keys().then(arguments[0])"
UPDATE_CHECK = """const done = arguments[0];
navigator.serviceWorker.getRegistration().then(r => r.update().then(() => r.installing)).then(worker => {
  if (!worker) return done("none found");
  worker.addEventListener("statechange", () => { if (worker.state !== "installing") done(worker.state); });
}, done);"""
# The manifest's icons as the browser loads them: [size declared, width, height].
ICONS = """const done = arguments[0];
fetch("manifest.webmanifest").then(r => r.json()).then(manifest => Promise.all(manifest.icons.map(icon => {
  const image = new Image();
  image.src = icon.src;
  return image.decode().then(() => [icon.sizes, image.naturalWidth, image.naturalHeight]);
}))).then(done, error => done(String(error)));"""


def serve(folder, first_port, *options):
    """scripts/serve_web.py serving `folder`: (its process, the page's address)."""
    server = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                                            "scripts", "serve_web.py"), folder,
                               "--first-port", str(first_port), *options], stdout=subprocess.PIPE, text=True)
    return server, server.stdout.readline().strip()


def an_app_offline_and_updated(folder, linux, seed_save, workdir, links):
    """The page as an app, from a sub-folder of a server that redirects index.html to its folder, as some
    static hosts do: installed, without the network, then a new build."""
    site = os.path.join(workdir, "site")
    os.makedirs(os.path.join(site, "games"))
    served = os.path.join(site, "games", "clodmere")
    os.symlink(folder, served)
    # A host that sends Vary, as content-negotiating ones and their CDNs do: what it sends must still open offline.
    server, url = serve(site, 8760, "--redirect-index", "--vary", "Accept, User-Agent")

    def serve_in_place(build, *options):
        os.remove(served)
        os.symlink(build, served)
        return serve(site, 8760, "--redirect-index", *options)[0]
    page = browsers.Chromium(url.replace("/index.html", "/games/clodmere/index.html"))
    try:
        yield "from a sub-folder the page is installable, its icons load, and its build is kept"
        page.open()
        page.run_async("navigator.serviceWorker.ready.then(() => arguments[0]())")
        errors = page.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
        gs.check(errors == [], "Chromium would not install it: %r" % errors)
        gs.wait_until(lambda: page.run('return !document.getElementById("install").hidden'), gs.LONG,
                      "the Install Clodmere button")
        icons = page.run_async(ICONS)
        gs.check(icons == [["192x192", 192, 192], ["512x512", 512, 512], ["512x512", 512, 512]], "the icons %r" % icons)

        yield "with the server stopped a ?seed= link with a world asks first, Load World shows that world, Save stores"
        page.set_file("open-save", seed_save)
        page.wait_for_line("Opened seed.wld as the page's save: Load World starts it.")
        about = page.run_async(STORED_ABOUT)
        gs.check(about == {"time": int(os.stat(seed_save).st_mtime), "seed": -1},
                 "an opened file is stored with %r, not its last change and no seed" % about)
        gs.end(server)
        # Another browser's shared world, in this page's address: asked over the stored world, then loaded.
        page.open("?seed=%d#%s" % (both.SEED, links["seed world"].split("#", 1)[1]))
        gs.wait_until(lambda: page.run('return !document.getElementById("replace").hidden'), gs.LONG, "the question")
        page.click_element("replace-save")
        page.wait_for_line("Opened the linked world as the page's save: Load World starts it.")
        gs.check(page.run("return location.hash + location.search") == "?seed=%d" % both.SEED,
                 "the link is still in the address: %r" % page.run("return location.href")[:200])
        for label in ("1440x900", "Load World"):
            page.click(*gs.MENU_POINTS[label])
        page.wait_for_line("Loaded the world!")
        gs.check_same_pixels(at_rest(page, 30, "the player offline"), linux.seed_frame, "the linked world offline")
        page.click(W - 80, H - 10)
        page.wait_for_line("Saved the world!")
        gs.wait_until(lambda: page.run('return !document.getElementById("kept").hidden'), gs.LONG,
                      "the line on how long the save is kept")
        # The world loaded from the link kept its seed, stored beside the save for the next link.
        about = page.run_async(STORED_ABOUT)
        gs.check(about["seed"] == both.SEED, "the save is stored with %r" % about)

        yield "hosts without the list, half-way through an upload or rewriting the page: said, and the kept build kept"
        # Another build, its page.js of the same file time: a server that answers by the time cannot tell the two
        # apart. Its worker is new too, so the browser's check of the old worker's address finds a new worker there.
        update = os.path.join(workdir, "update")
        shutil.copytree(folder, update)
        changed = os.path.join(update, "page.js")
        times = os.stat(changed)
        with open(changed, "a") as f:
            f.write('window.clodmereBuild = "the update";\n')
        os.utime(changed, ns=(times.st_atime_ns, times.st_mtime_ns))
        with open(os.path.join(update, "service-worker.js"), "a") as f:
            f.write("// the update\n")
        subprocess.run([os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                     "list_web_files.sh"), update], check=True)
        # Hosts that cannot give it whole: one without the list, one half-way through an upload (the new build's
        # list and worker up, its page.js not yet), one that adds a script of its own to the page.
        unlisted, halfway, rewriting = (os.path.join(workdir, name) for name in ("unlisted", "halfway", "rewriting"))
        for host in (unlisted, halfway, rewriting):
            shutil.copytree(update, host)
        os.remove(os.path.join(unlisted, "files.sha256"))
        shutil.copy2(os.path.join(folder, "page.js"), os.path.join(halfway, "page.js"))
        with open(os.path.join(rewriting, "index.html"), "a") as f:
            f.write("<script>/* the host's own */</script>\n")
        kept = page.run_async(CACHES)
        for host, why in ((unlisted, "this host does not list the game's files, files.sha256"),
                          (halfway, "page.js is not the build's: the host may be updating the game"),
                          (rewriting, "the host changes the page it serves, or is updating the game")):
            server = serve_in_place(host, "--log", host + ".fetched")
            page.open()
            gs.wait_until(lambda: "(%s): the version kept before plays on" % why in page.run(
                'return document.getElementById("offline").textContent'), gs.LONG, "the not-kept line")
            gs.check(page.run_async(UPDATE_CHECK) == "redundant" and page.run_async(CACHES) == kept and len(kept) == 1,
                     "the kept build's cache went, or another was kept: %r" % page.run_async(CACHES))
            gs.end(server)
            page.open()  # offline, from the kept build
        with open(rewriting + ".fetched") as f:
            gs.check("clodmere.wasm" not in f.read(), "the build was downloaded from a host that rewrites the page")

        yield "a new build served in the old one's place is said to be ready, and Start it now runs it whole"
        server = serve_in_place(update)
        page.open()
        gs.wait_until(lambda: page.run('return !document.getElementById("version").hidden'), gs.LONG,
                      "the new version's line")
        gs.check(page.run("return window.clodmereBuild") is None, "the new build ran before the next load")

        def started():
            try:  # the page loads again meanwhile
                return page.run('return window.clodmereBuild === "the update" && '
                                'document.getElementById("log").textContent.includes("Initializing Player")')
            except Exception:
                return False
        page.click_element("start-version")
        gs.wait_until(started, gs.LONG, "Start it now to start the new build")
        gs.check_same_pixels(play.wait_still(page, "the new build's menu to be still"), linux.menu, "the menu")
        caches, worker, stale = page.run_async(AS_SERVED)
        with open(os.path.join(update, "files.sha256"), "rb") as f:
            build = hashlib.sha256(f.read()).hexdigest()[:16]
        gs.check(worker.endswith("?build=" + build) and len(caches) == 1 and caches[0].endswith(" " + build),
                 "the page runs with the worker %s and the caches %r, not build %s's" % (worker, caches, build))
        gs.check(not stale, "files served that are not the new build's: %r" % stale)

        yield "in a frame sandboxed without a site of its own the game plays, its save and a link's world in memory"
        with open(os.path.join(site, "frame.html"), "w") as f:
            f.write('<iframe sandbox="allow-scripts" src="games/clodmere/" width="1500" height="1000"></iframe>')
        page.goto(url.replace("index.html", "frame.html"))
        page.driver.switch_to.frame(0)
        page.wait_for_line("Initializing Player")
        # Persistence granted, as for an installed app: no save is stored, so none is said to be kept.
        page.run("navigator.storage.persisted = navigator.storage.persist = async () => true")
        # The game's own touch entry: a lift on New World, then presses on the HUD's Save and Load.
        for touch in ((1,) + gs.MENU_POINTS["New World"], (0, W - 80, H - 10), (0, W - 20, H - 10)):
            page.run("Module._post_touch(%d, %d, %d)" % touch)
        gs.wait_until(lambda: re.search(STORED_NOWHERE % "SecurityError", page.log()), gs.LONG,
                      "the save kept in memory, then loaded")
        gs.check(page.run('return document.getElementById("kept").hidden'), "a save stored nowhere is said to be kept")
        # A world's link pasted there asks over the world kept in memory, is kept there in its place, and loads.
        page.paste_link(links["seed world"])
        gs.wait_until(lambda: page.run('return !document.getElementById("replace").hidden'), gs.LONG, "the question")
        page.click_element("replace-save")
        gs.wait_until(lambda: "Opened the linked world for this visit: Load World starts it. This page can store "
                      "nothing here, so download the save to keep it." in page.log(), gs.LONG,
                      "the linked world kept in memory")
        page.run("Module._post_touch(0, %d, %d)" % (W - 20, H - 10))
        gs.wait_until(lambda: page.log().count("Loaded the world!\n") == 2, gs.LONG, "the linked world loaded")
        page.run('document.getElementById("notice").style.display = "none"')  # the line over the game, said above
        gs.check_same_pixels(at_rest(page, 30, "the linked world's player"), linux.seed_frame, "the linked world")
        page.driver.switch_to.default_content()

    finally:
        page.close()
        gs.end(server)


def report(results, name, why=None):
    results.append(why is None)
    print(("PASS " + name) if why is None else ("FAIL %s\n    %s" % (name, why)), flush=True)


def run_cases(cases, results, engine):
    """`cases` yields each case's name before running it; a failure ends its group."""
    name = None
    try:
        for following in itertools.chain(cases, [None]):
            if name is not None:
                report(results, "%s: %s" % (engine, name))
            name = following
    except Exception as error:
        report(results, "%s: %s" % (engine, name or "starting the browser"),
               str(error) if isinstance(error, gs.TestFailure) else traceback.format_exc())


def in_engine(engine, url, folder, linux, build, seed_save, pocket_save, workdir, results):
    """Every case in one engine; a windowed one gets an X server of its own, made with its first page."""
    screens = []

    def new_page():
        if engine in browsers.WINDOWED and not screens:
            screens.append(browsers.Screen())
        return browsers.ENGINES[engine](url, *screens)
    started = time.monotonic()
    try:
        links = {}  # the links the first browser shares, for the others to open
        run_cases(startup_menu_and_seed_world(new_page, linux, links, folder), results, engine)
        run_cases(saves_in_and_out_and_controls(new_page, linux, pocket_save, seed_save, workdir, links), results,
                  engine)
        if engine == "chromium":  # its flags and its DevTools make these
            run_cases(failures_and_a_hidden_tab(url, linux), results, engine)
            run_cases(pixel_ratios(url, linux, build, seed_save), results, engine)
            run_cases(an_app_offline_and_updated(folder, linux, seed_save, workdir, links), results, engine)
            for device in browsers.DEVICES:
                run_cases(by_touch(lambda: browsers.Chromium(url, device=device), device), results,
                          engine + " " + device)
    finally:
        for screen in screens:
            screen.close()
    print("%s: %.0f s" % (engine, time.monotonic() - started), flush=True)


def main():
    folder, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    engines = sys.argv[3:] or list(browsers.ENGINES)
    unknown = [engine for engine in engines if engine not in browsers.ENGINES]
    if unknown:
        sys.exit("page_test: no engine %s (there are %s)" % (", ".join(unknown), ", ".join(browsers.ENGINES)))
    os.environ["ASAN_OPTIONS"] = "detect_leaks=0"
    workdir = tempfile.mkdtemp(prefix="clodmere-web-")
    seed_save, pocket_save = os.path.join(workdir, "seed.wld"), os.path.join(workdir, "pocket.wld")
    tool = os.path.join(build, "tools", "clodmere-save")
    server, url = serve(folder, 8700)
    results = []
    try:
        subprocess.run([tool, "new", "--seed", str(both.SEED), seed_save], check=True, capture_output=True)
        both.make_save(tool, pocket_save)
        linux = Linux(build, seed_save, pocket_save)
    except Exception:
        report(results, "the Linux reference run", traceback.format_exc())
    else:
        for engine in engines:
            in_engine(engine, url, folder, linux, build, seed_save, pocket_save, workdir, results)
    finally:
        server.kill()
        server.wait()
        shutil.rmtree(workdir, ignore_errors=True)
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
