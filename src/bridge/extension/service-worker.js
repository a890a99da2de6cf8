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

// Times the extension sees things happen, each kept in session storage, which survives
// service-worker restarts: window id → when it last gained focus (there is no browser API for the
// front-to-back order of windows), and tab id → when it was last activated (Firefox times a tab by
// when it was left, and every window's selected tab as now; a time of our own means the same in
// every browser). Each is loaded once; every caller shares the one object, also while the first
// load is under way.
const records = { focusTimes: null, activationTimes: null };

function loadRecord(name) {
  if (records[name] === null) {
    records[name] = chrome.storage.session
      .get(name)
      .then((stored) => stored[name] || {})
      .catch(() => ({}));
  }
  return records[name];
}

// At `at` (now by default), or later than every time already in the record, so that no two
// events tie.
async function record(name, key, at = Date.now()) {
  const times = await loadRecord(name);
  let latest = 0;
  for (const time of Object.values(times)) latest = Math.max(latest, time);
  times[key] = Math.max(at, latest + 1);
  forgetListing();
  await chrome.storage.session.set({ [name]: times });
}

async function forget(name, key) {
  const times = await loadRecord(name);
  delete times[key];
  await chrome.storage.session.set({ [name]: times });
}

// A window that holds the focus for less than this was passed through, not used: closing a
// launcher's panel hands the focus back to the window under it for a moment before the window
// the user chose takes it. Counted once it has held the focus that long, from when it got it.
const FOCUS_SETTLES_MS = 400;
let unsettledFocus = null;

chrome.windows.onFocusChanged.addListener((windowId) => {
  if (unsettledFocus !== null) clearTimeout(unsettledFocus);
  unsettledFocus = null;
  if (windowId === chrome.windows.WINDOW_ID_NONE) return;
  const at = Date.now();
  unsettledFocus = setTimeout(() => {
    unsettledFocus = null;
    record("focusTimes", windowId, at);
  }, FOCUS_SETTLES_MS);
});
chrome.windows.onRemoved.addListener((windowId) => forget("focusTimes", windowId));
chrome.tabs.onActivated.addListener(({ tabId }) => record("activationTimes", tabId));
chrome.tabs.onRemoved.addListener((tabId) => forget("activationTimes", tabId));

// A tab or window brought forward through Pelorin is used at once, also where the browser tells
// of no change (a tab selected in a window that, to the browser, never lost the focus) and without
// waiting for its focus to settle. The times are in the records before any later request is read:
// not waited for, the answer is not held up.
function usedThroughPelorin(tabId, windowId = null) {
  if (tabId !== null) record("activationTimes", tabId);
  if (windowId !== null) record("focusTimes", windowId);
}

// Never cuts a character written as two UTF-16 units in half.
function shortened(text, longest) {
  if (text.length <= longest) return text;
  const last = text.charCodeAt(longest - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? longest - 1 : longest);
}

// When the user last came to the tab (ms since the epoch; 0 when unknown): when we saw it
// activated, else the browser's own time, and for a window's active tab no earlier than the window
// last gained focus (`windowFocusedAt`): switching windows is using the tab that window shows. A
// selected tab that Firefox times as now (`listedAt` or later) has no time of its own.
function lastUse(tab, windowFocusedAt, activated, listedAt) {
  let used = activated[tab.id] || 0;
  const own = Number.isFinite(tab.lastAccessed) ? tab.lastAccessed : 0;
  if (!used && !(tab.active && own >= listedAt)) used = own;
  return Math.floor(tab.active ? Math.max(used, windowFocusedAt) : used);
}

function listedTab(tab, lastAccessed) {
  const title = tab.title || "";
  const url = tab.url || tab.pendingUrl || "";
  const listed = {
    id: tab.id,
    title: shortened(title, LONGEST_TITLE),
    url: shortened(url, LONGEST_URL),
    active: tab.active,
  };
  if (lastAccessed > 0) listed.lastAccessed = lastAccessed;
  // Flags are written only when set, so listings of ordinary tabs stay as small as they were.
  if (tab.audible === true) listed.audible = true;
  if (tab.mutedInfo && tab.mutedInfo.muted === true) listed.muted = true;
  if (tab.pinned === true) listed.pinned = true;
  if (title.length > LONGEST_TITLE || url.length > LONGEST_URL) listed.truncated = true;
  return listed;
}

async function listWindows() {
  const [focused, activated] = await Promise.all([
    loadRecord("focusTimes"),
    loadRecord("activationTimes"),
  ]);
  const listedAt = Date.now();
  const windows = await chrome.windows.getAll({ populate: true, windowTypes: ["normal"] });
  const listed = windows.map((window, position) => ({
    id: window.id,
    // A window focused before we started watching still counts as the most recent.
    focusedAt: focused[window.id] || (window.focused ? Date.now() : 0),
    position,
    tabs: (window.tabs || [])
      .slice()
      .sort((a, b) => a.index - b.index)
      // A tab still loading its first page has only the address it is going to. Only a focus
      // seen raises a tab's last use: a window merely said to be focused tells no time.
      .map((tab) => listedTab(tab, lastUse(tab, focused[window.id] || 0, activated, listedAt))),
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
    usedThroughPelorin(tabId);
    return {
      ok: true,
      windowId: tab.windowId,
      title: shortened(tab.title || "", LONGEST_TITLE),
      browserMilliseconds: performance.now() - started,
    };
  },
  // A tab already gone is closed as asked: the answer says so with `gone`, and succeeds.
  close: async ({ tabId }) => {
    try {
      await chrome.tabs.remove(tabId);
    } catch (error) {
      const open = await chrome.tabs.get(tabId).then(() => true, () => false);
      if (!open) return { ok: true, gone: true };
      throw error;
    }
    return { ok: true };
  },
  activateTab: async ({ tabId, windowId }) => {
    await chrome.tabs.update(tabId, { active: true });
    await chrome.windows.update(windowId, { focused: true });
    usedThroughPelorin(tabId);
    return { ok: true };
  },
  focusWindow: async ({ windowId }) => {
    await chrome.windows.update(windowId, { focused: true });
    usedThroughPelorin(null, windowId);
    return { ok: true };
  },
  // Pelorin opens no pages; its tests and benchmarks fill a browser with these.
  openWindow: async ({ url }) => {
    const window = await chrome.windows.create({ url, focused: true });
    return { ok: true, windowId: window.id, tabId: window.tabs[0].id };
  },
  // `pinned` and `muted` only when true; Chromium opens no tab muted, so it is muted after.
  openTab: async ({ windowId, url, pinned, muted }) => {
    const tab = await chrome.tabs.create({ windowId, url, active: false, pinned: pinned === true });
    if (muted === true) await chrome.tabs.update(tab.id, { muted: true });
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
