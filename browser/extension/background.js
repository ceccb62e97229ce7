// SPDX-License-Identifier: GPL-2.0-or-later
// The two context-menu entries and their hand-over to netskimbler-send's native host.
// Chromium runs this as a service worker, Firefox as an event page after messages.js.
'use strict';

if (typeof importScripts === 'function' && typeof NetSkimblerMessages === 'undefined') {
  importScripts('messages.js');
}

const api = globalThis.browser ?? globalThis.chrome;

// Menus outlive the background in Chromium and are created again on every start in Firefox:
// all are removed first so that neither browser sees an id twice.
async function createMenus() {
  await api.contextMenus.removeAll();
  for (const menu of NetSkimblerMessages.MENUS) api.contextMenus.create(menu);
}
api.runtime.onInstalled.addListener(createMenus);
api.runtime.onStartup.addListener(createMenus);

// Runs func in the frame that was clicked; undefined where the browser does not allow it
// (its own pages, the extension gallery).
async function runInPage(tab, info, func, args) {
  if (!tab || tab.id === undefined) return undefined;
  try {
    const [first] = await api.scripting.executeScript({
      target: { tabId: tab.id, frameIds: [info.frameId ?? 0] },
      func,
      args,
    });
    return first && first.result;
  } catch (error) {
    console.warn('NetSkimbler: cannot read the page:', error);
    return undefined;
  }
}

async function messageFor(info, tab) {
  const M = NetSkimblerMessages;
  if (info.menuItemId === M.MENU_ONE) {
    const pageText = info.linkText === undefined
      ? await runInPage(tab, info, M.linkTextIn, [info.linkUrl])
      : undefined;
    return M.oneMessage(info, pageText);
  }
  if (info.menuItemId === M.MENU_ALL) {
    return M.allMessage(info, await runInPage(tab, info, M.collectLinks, []));
  }
  return null;
}

async function handOver(info, tab) {
  const message = await messageFor(info, tab);
  if (!message) {
    console.warn('NetSkimbler: not a link it can download:', info.linkUrl);
    return;
  }
  try {
    const reply = await api.runtime.sendNativeMessage(NetSkimblerMessages.HOST, message);
    if (!reply || !reply.ok) console.warn('NetSkimbler:', (reply && reply.error) || 'no reply');
  } catch (error) {
    // Most often the host manifest is missing: see install-native-host.sh.
    console.warn('NetSkimbler: the native host cannot be reached:', error);
  }
}

api.contextMenus.onClicked.addListener((info, tab) => {
  handOver(info, tab);
});
