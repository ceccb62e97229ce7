// SPDX-License-Identifier: GPL-2.0-or-later
// The background script against a fake browser: the menus it creates, and what a click on each
// entry sends to the native host, in Chromium's way (a service worker that loads messages.js
// itself, no link text in the click) and Firefox's (browser.*, link text given).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const extension = path.join(__dirname, '..', 'extension');
const source = (name) => fs.readFileSync(path.join(extension, name), 'utf8');

function event() {
  const listeners = [];
  return { addListener: (f) => listeners.push(f), fire: (...a) => listeners.forEach((f) => f(...a)) };
}

// A browser whose pages hold the given links; records what the extension asks of it.
function fakeBrowser(pageLinks, { scriptFails = false } = {}) {
  const calls = [];
  const doc = { links: pageLinks };
  const api = {
    runtime: {
      onInstalled: event(),
      onStartup: event(),
      sendNativeMessage: async (host, message) => {
        calls.push(['send', host, message]);
        return { ok: true, sent: 1, dropped: 0 };
      },
    },
    contextMenus: {
      onClicked: event(),
      removeAll: async () => calls.push(['removeAll']),
      create: (menu) => calls.push(['create', menu]),
    },
    scripting: {
      // Runs the function as the page would, on the fake page.
      executeScript: async ({ target, func, args }) => {
        calls.push(['script', target, func.name]);
        if (scriptFails) throw new Error('Cannot access contents of the page');
        return [{ frameId: target.frameIds[0], result: func(...args, doc) }];
      },
    },
  };
  return { api, calls };
}

async function load(flavour, pageLinks, options) {
  const { api, calls } = fakeBrowser(pageLinks, options);
  const context = vm.createContext({ console: { warn: () => {} }, URL, TextEncoder });
  if (flavour === 'chromium') {
    context.chrome = api;
    context.importScripts = (name) => vm.runInContext(source(name), context, { filename: name });
  } else {
    // Firefox runs the manifest's scripts in order.
    context.browser = api;
    vm.runInContext(source('messages.js'), context, { filename: 'messages.js' });
  }
  vm.runInContext(source('background.js'), context, { filename: 'background.js' });
  const settle = () => new Promise((resolve) => setTimeout(resolve, 20));
  return { api, calls, settle };
}

const page = [
  { href: 'http://127.0.0.1/a.zip', innerText: 'Alpha\n file' },
  { href: 'mailto:someone@127.0.0.1', innerText: 'mail' },
  { href: 'ftp://127.0.0.1/b.iso', innerText: '', textContent: 'Beta' },
];

for (const flavour of ['chromium', 'firefox']) {
  test(`${flavour}: both menus are created on install and on start, old ones removed first`, async () => {
    const { api, calls, settle } = await load(flavour, page);
    api.runtime.onInstalled.fire({ reason: 'install' });
    await settle();
    api.runtime.onStartup.fire();
    await settle();
    const once = [['removeAll'],
      ['create', { id: 'netskimbler-one', title: '用Lumo下载下载', contexts: ['link'] }],
      ['create', { id: 'netskimbler-all', title: '用Lumo下载下载所有链接', contexts: ['page', 'frame', 'selection', 'link', 'image'] }]];
    assert.deepEqual(JSON.parse(JSON.stringify(calls)), [...once, ...once]);
  });

  test(`${flavour}: "download" sends the link with its text and the page`, async () => {
    const { api, calls, settle } = await load(flavour, page);
    const info = { menuItemId: 'netskimbler-one', linkUrl: 'http://127.0.0.1/a.zip', frameId: 0,
      pageUrl: 'http://127.0.0.1/index.html' };
    if (flavour === 'firefox') info.linkText = 'Alpha\n file';
    api.contextMenus.onClicked.fire(info, { id: 7 });
    await settle();
    const expected = [['send', 'netskimbler', { action: 'one', url: 'http://127.0.0.1/a.zip',
      comment: 'Alpha file', referer: 'http://127.0.0.1/index.html' }]];
    if (flavour === 'chromium') expected.unshift(['script', { tabId: 7, frameIds: [0] }, 'linkTextIn']);
    assert.deepEqual(JSON.parse(JSON.stringify(calls)), expected);
  });

  test(`${flavour}: "download all links" sends the page's fetchable links`, async () => {
    const { api, calls, settle } = await load(flavour, page);
    api.contextMenus.onClicked.fire({ menuItemId: 'netskimbler-all', frameId: 3,
      pageUrl: 'http://127.0.0.1/top.html', frameUrl: 'http://127.0.0.1/frame.html' }, { id: 9 });
    await settle();
    assert.deepEqual(JSON.parse(JSON.stringify(calls)), [
      ['script', { tabId: 9, frameIds: [3] }, 'collectLinks'],
      ['send', 'netskimbler', { action: 'all', referer: 'http://127.0.0.1/frame.html', links: [
        { url: 'http://127.0.0.1/a.zip', text: 'Alpha file' },
        { url: 'ftp://127.0.0.1/b.iso', text: 'Beta' }] }]]);
  });
}

test('a link the program cannot fetch sends nothing; a page that cannot be read still sends the link', async () => {
  let { api, calls, settle } = await load('firefox', page);
  api.contextMenus.onClicked.fire({ menuItemId: 'netskimbler-one', linkUrl: 'mailto:someone@127.0.0.1',
    linkText: 'mail', pageUrl: 'http://127.0.0.1/' }, { id: 1 });
  await settle();
  assert.deepEqual(calls, []);

  ({ api, calls, settle } = await load('chromium', page, { scriptFails: true }));
  api.contextMenus.onClicked.fire({ menuItemId: 'netskimbler-one', linkUrl: 'http://127.0.0.1/a.zip',
    frameId: 0, pageUrl: 'http://127.0.0.1/' }, { id: 1 });
  await settle();
  assert.deepEqual(JSON.parse(JSON.stringify(calls.at(-1))), ['send', 'netskimbler',
    { action: 'one', url: 'http://127.0.0.1/a.zip', comment: '', referer: 'http://127.0.0.1/' }]);
});

test('the manifest asks for what the background uses and names its files', () => {
  const manifest = JSON.parse(source('manifest.json'));
  assert.equal(manifest.manifest_version, 3);
  assert.deepEqual([...manifest.permissions].sort(), ['activeTab', 'contextMenus', 'nativeMessaging', 'scripting']);
  assert.equal(manifest.background.service_worker, 'background.js');
  assert.deepEqual(manifest.background.scripts, ['messages.js', 'background.js']);
  for (const file of manifest.background.scripts) assert.ok(fs.existsSync(path.join(extension, file)), file);
});
