// World links, made and opened by clodmere_link.wasm away from the page's
// thread: the seed search may take seconds, and the game must not wait for
// it. Each message is answered with its id and the outcome, or the reason why not.
"use strict";

// A worker made from a blob (in a page without a site of its own) is told the build's folder first.
const folder = self.linkFolder || "";
importScripts(folder + "clodmere_link.js");
const ready = ClodmereLink({ locateFile: name => folder + name });

// The link text of a save: {text, seed}, or {reason}.
function makeLink(link, { save, latestSecond, seed }) {
  const bytes = new Uint8Array(save);
  const at = link._malloc(bytes.length);
  if (at === 0) return { reason: "the page has no memory left to make it" };
  try {
    link.HEAPU8.set(bytes, at);
    const text = link._make_world_link_text(at, bytes.length, latestSecond, seed);
    if (text === 0) return { reason: link.UTF8ToString(link._world_link_reason()) };
    return { text: link.UTF8ToString(text), seed: link._world_link_seed() };
  } finally {
    link._free(at);
  }
}

// The save a link holds: {save, seed}, or {reason}.
function openLink(link, { text }) {
  const length = link.lengthBytesUTF8(text);
  const size = link._link_save_size();
  const at = link._malloc(length + 1);
  const save = link._malloc(size);
  try {
    if (at === 0 || save === 0) return { reason: "the page has no memory left to open it" };
    link.stringToUTF8(text, at, length + 1);
    const reason = link._open_world_link_text(at, length, save);
    if (reason !== 0) return { reason: link.UTF8ToString(reason) };
    return { save: link.HEAPU8.slice(save, save + size).buffer, seed: link._world_link_seed() };
  } finally {
    link._free(at);
    link._free(save);
  }
}

self.onmessage = async ({ data }) => {
  let answer;
  try {
    const link = await ready;
    answer = data.text !== undefined ? openLink(link, data) : makeLink(link, data);
  } catch (error) {
    answer = { reason: "the page could not run clodmere_link.wasm (" + (error && error.message || error) + ")" };
  }
  self.postMessage(Object.assign({ id: data.id }, answer), answer.save ? [answer.save] : []);
};
