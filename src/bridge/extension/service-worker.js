// Pelorin's browser extension: answers the native host "org.pelorin.bridge" with this profile's
// windows and tabs, and activates the tab the user picked.
"use strict";

const HOST = "org.pelorin.bridge";
const HOST_GREETING = "hello";
const FIRST_RETRY_MS = 1000;
const LAST_RETRY_MS = 60000;
// Titles and addresses longer than these are cut (a page's data: URL can take megabytes, its
// title whatever the page puts there), so that a listing grows with the number of tabs, not with
// what pages put in them: a few kilobytes a tab at most. Such a tab says `truncated`. A title: the
// browser keeps up to 4,096 characters, a row of the panel shows a hundred, and searching needs
// no more. An address: 2,048 characters keeps every address a person reads, and its scheme and
// host, which favicons are found by; a tab is activated by its id, never by its address.
const LONGEST_TITLE = 1024;
const LONGEST_URL = 2048;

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
function shortened(text, longest) {
  if (text.length <= longest) return text;
  const last = text.charCodeAt(longest - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? longest - 1 : longest);
}

function listedTab(tab) {
  const title = tab.title || "";
  const url = tab.url || tab.pendingUrl || "";
  const listed = {
    id: tab.id,
    title: shortened(title, LONGEST_TITLE),
    url: shortened(url, LONGEST_URL),
    active: tab.active,
  };
  // Only a shortened tab carries the flag, so listings of ordinary tabs read as they always have.
  if (title.length > LONGEST_TITLE || url.length > LONGEST_URL) listed.truncated = true;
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

// Every request the native host forwards, by type, with what answers it. The host's own list
// (BridgeProtocol.h) names exactly these; a unit test reads this table to hold the two together,
// so each entry starts a line of its own, indented by two spaces, with its name.
const ANSWERS = {
  windows: async () => ({ ok: true, windows: await currentWindows() }),
  // The tab's own window is focused, wherever the tab has moved since it was listed; the answer
  // names that window for the desktop, which raises it.
  activate: async ({ tabId }) => {
    // The browser's own share of an activation, for comparing the whole path against it.
    const started = performance.now();
    let tab;
    try {
      tab = await chrome.tabs.update(tabId, { active: true });
    } catch (error) {
      const open = await chrome.tabs.get(tabId).then(() => true, () => false);
      if (!open) return { ok: false, gone: true, error: String((error && error.message) || error) };
      throw error;
    }
    await chrome.windows.update(tab.windowId, { focused: true });
    return {
      ok: true,
      windowId: tab.windowId,
      title: shortened(tab.title || "", LONGEST_TITLE),
      browserMilliseconds: performance.now() - started,
    };
  },
  activateTab: async ({ tabId, windowId }) => {
    await chrome.tabs.update(tabId, { active: true });
    await chrome.windows.update(windowId, { focused: true });
    return { ok: true };
  },
  focusWindow: async ({ windowId }) => {
    await chrome.windows.update(windowId, { focused: true });
    return { ok: true };
  },
  // Pelorin opens no pages; its tests and benchmarks fill a browser with these.
  openWindow: async ({ url }) => {
    const window = await chrome.windows.create({ url, focused: true });
    return { ok: true, windowId: window.id, tabId: window.tabs[0].id };
  },
  openTab: async ({ windowId, url }) => {
    const tab = await chrome.tabs.create({ windowId, url, active: false });
    return { ok: true, windowId: tab.windowId, tabId: tab.id };
  },
};

async function answer(request) {
  if (!Object.hasOwn(ANSWERS, request.type)) return { ok: false, error: "unknown request type" };
  if (request.type === "windows") return ANSWERS.windows(request);
  try {
    return await ANSWERS[request.type](request);
  } finally {
    // Our own changes may answer before their events arrive.
    forgetListing();
  }
}

function connect() {
  if (port !== null) return;
  let delivered = false;
  port = chrome.runtime.connectNative(HOST);
  port.onMessage.addListener(async (request) => {
    delivered = true;
    retryDelay = FIRST_RETRY_MS;
    // The host's greeting asks for nothing.
    if (typeof request !== "object" || request === null || request.type === HOST_GREETING) return;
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
