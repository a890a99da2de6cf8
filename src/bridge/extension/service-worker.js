// Pelorin's browser extension: answers the native host "org.pelorin.bridge" with this profile's
// windows and tabs, and activates the tab the user picked.
"use strict";

const HOST = "org.pelorin.bridge";
const FIRST_RETRY_MS = 1000;
const LAST_RETRY_MS = 60000;
// Titles and addresses longer than this (a page's data: URL can take megabytes) are cut, so that a
// few such tabs cannot make a listing too large for the host to take. Such a tab says `truncated`.
const LONGEST_TEXT = 64 * 1024;

let port = null;
let retryDelay = FIRST_RETRY_MS;

// There is no browser API for the front-to-back order of windows, so focus changes are recorded:
// window id → time it last gained focus. Session storage survives service-worker restarts.
// Loaded once; every caller shares the one object, also while the first load is under way.
let focusTimes = null;

function loadFocusTimes() {
  if (focusTimes === null) {
    focusTimes = chrome.storage.session
      .get("focusTimes")
      .then((stored) => stored.focusTimes || {})
      .catch(() => ({}));
  }
  return focusTimes;
}

async function recordFocus(windowId) {
  const times = await loadFocusTimes();
  const latest = Math.max(0, ...Object.values(times));
  times[windowId] = Math.max(Date.now(), latest + 1);
  forgetListing();
  await chrome.storage.session.set({ focusTimes: times });
}

async function forgetWindow(windowId) {
  const times = await loadFocusTimes();
  delete times[windowId];
  await chrome.storage.session.set({ focusTimes: times });
}

chrome.windows.onFocusChanged.addListener((windowId) => {
  if (windowId !== chrome.windows.WINDOW_ID_NONE) recordFocus(windowId);
});
chrome.windows.onRemoved.addListener(forgetWindow);

// Never cuts a character written as two UTF-16 units in half.
function shortened(text) {
  if (text.length <= LONGEST_TEXT) return text;
  const last = text.charCodeAt(LONGEST_TEXT - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? LONGEST_TEXT - 1 : LONGEST_TEXT);
}

function listedTab(tab) {
  const title = tab.title || "";
  const url = tab.url || tab.pendingUrl || "";
  const listed = {
    id: tab.id,
    title: shortened(title),
    url: shortened(url),
    active: tab.active,
  };
  // Only a shortened tab carries the flag, so listings of ordinary tabs read as they always have.
  if (title.length > LONGEST_TEXT || url.length > LONGEST_TEXT) listed.truncated = true;
  return listed;
}

async function listWindows() {
  const times = await loadFocusTimes();
  const windows = await chrome.windows.getAll({ populate: true, windowTypes: ["normal"] });
  const listed = windows.map((window, position) => ({
    id: window.id,
    // A window focused before we started watching still counts as the most recent.
    focusedAt: times[window.id] || (window.focused ? Date.now() : 0),
    position,
    tabs: (window.tabs || [])
      .slice()
      .sort((a, b) => a.index - b.index)
      // A tab still loading its first page has only the address it is going to.
      .map((tab) => listedTab(tab)),
  }));
  listed.sort((a, b) => b.focusedAt - a.focusedAt || a.position - b.position);
  return listed.map(({ position, ...window }) => window);
}

// Reading every tab through the windows API costs tens of milliseconds with hundreds of tabs, and
// Pelorin asks each time its panel opens. The last listing is kept until anything about a window or
// a tab changes; the listeners below drop it, so a listing is never older than the last change.
let listing = null;

function forgetListing() {
  listing = null;
}

for (const event of [
  chrome.tabs.onCreated,
  chrome.tabs.onUpdated,
  chrome.tabs.onMoved,
  chrome.tabs.onActivated,
  chrome.tabs.onDetached,
  chrome.tabs.onAttached,
  chrome.tabs.onRemoved,
  chrome.tabs.onReplaced,
  chrome.windows.onCreated,
  chrome.windows.onRemoved,
  chrome.windows.onFocusChanged,
]) {
  event.addListener(forgetListing);
}

function currentWindows() {
  if (listing === null) {
    const pending = listWindows();
    listing = pending;
    // A failed listing is not kept: the next request tries again.
    pending.catch(() => {
      if (listing === pending) forgetListing();
    });
  }
  return listing;
}

async function answer(request) {
  if (request.type === "windows") return { ok: true, windows: await currentWindows() };
  try {
    return await change(request);
  } finally {
    // Our own changes may answer before their events arrive.
    forgetListing();
  }
}

async function change(request) {
  switch (request.type) {
    case "activateTab":
      await chrome.tabs.update(request.tabId, { active: true });
      await chrome.windows.update(request.windowId, { focused: true });
      return { ok: true };
    case "focusWindow":
      await chrome.windows.update(request.windowId, { focused: true });
      return { ok: true };
    case "openWindow": {
      const window = await chrome.windows.create({ url: request.url, focused: true });
      return { ok: true, windowId: window.id, tabId: window.tabs[0].id };
    }
    case "openTab": {
      const tab = await chrome.tabs.create({ windowId: request.windowId, url: request.url, active: false });
      return { ok: true, windowId: tab.windowId, tabId: tab.id };
    }
    case "closeTab":
      await chrome.tabs.remove(request.tabId);
      return { ok: true };
    default:
      return { ok: false, error: "unknown request type" };
  }
}

function connect() {
  if (port !== null) return;
  let delivered = false;
  port = chrome.runtime.connectNative(HOST);
  port.onMessage.addListener(async (request) => {
    delivered = true;
    retryDelay = FIRST_RETRY_MS;
    if (typeof request !== "object" || request === null || request.type === "hello") return;
    let reply;
    try {
      reply = await answer(request);
    } catch (error) {
      reply = { ok: false, error: String((error && error.message) || error) };
    }
    reply.id = request.id;
    try {
      port.postMessage(reply);
    } catch (error) {
      // The host went away while we were answering; onDisconnect handles it.
    }
  });
  port.onDisconnect.addListener(() => {
    port = null;
    // A host that never spoke is missing or broken: retrying would only loop.
    if (!delivered) return;
    setTimeout(connect, retryDelay);
    retryDelay = Math.min(retryDelay * 2, LAST_RETRY_MS);
  });
}

chrome.runtime.onStartup.addListener(connect);
connect();
