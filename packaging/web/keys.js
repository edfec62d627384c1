// Keys and the mouse. The game has the keys while its canvas has the focus
// (the game tells SDL so), which it takes at the start and at a click. The
// browser's own shortcuts over it never reach SDL, which would cancel them:
// Ctrl, Cmd or Alt with a key, the function keys and Tab. Releases always
// reach it, so that no key stays held in the game. SDL cancels every other
// key, so that none scrolls the page.
export function shareKeys(canvas) {
  window.addEventListener("keydown", event => {
    if (event.target !== canvas) return;
    if (event.ctrlKey || event.metaKey || event.altKey || /^(F\d+|Tab)$/.test(event.key)) {
      event.stopImmediatePropagation();
    }
  }, true);
  canvas.addEventListener("mousedown", () => canvas.focus());
  // A key held as the canvas loses the focus is released, as on the desktop:
  // SDL releases every held key when the window loses it. On macOS a key let
  // go while Cmd is held sends no release at all: letting Cmd go lets every
  // key go.
  const releaseAll = () => window.dispatchEvent(new FocusEvent("blur"));
  canvas.addEventListener("blur", releaseAll);
  canvas.addEventListener("keyup", event => {
    if (event.key === "Meta") releaseAll();
  });
  // The right button places a block: no menu over the game.
  canvas.addEventListener("contextmenu", event => event.preventDefault());
}
