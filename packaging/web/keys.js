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
  // SDL releases every held key when the window loses it.
  canvas.addEventListener("blur", () => window.dispatchEvent(new FocusEvent("blur")));
  // The right button places a block: no menu over the game.
  canvas.addEventListener("contextmenu", event => event.preventDefault());
}
