// SPDX-License-Identifier: GPL-2.0-or-later
// What the extension sends to its native host (netskimbler-send --native-host), built from
// what the browser tells about a context-menu click. A plain script: the background loads it
// before background.js (importScripts in Chromium's service worker, the "scripts" list in
// Firefox), and Node's test runner loads it as a module.
//
// Messages (see browser/README.md):
//   {"action": "one", "url": URL, "comment": TEXT, "referer": PAGE}
//   {"action": "all", "referer": PAGE, "links": [{"url": URL, "text": TEXT}, ...]}
// Replies: {"ok": true, "sent": N, "dropped": M} or {"ok": false, "error": TEXT}.
'use strict';

const NetSkimblerMessages = (() => {
  // The native host's name in the host manifests the install script writes.
  const HOST = 'netskimbler';

  const MENU_ONE = 'netskimbler-one';
  const MENU_ALL = 'netskimbler-all';
  const MENUS = [
    { id: MENU_ONE, title: '用Lumo下载下载', contexts: ['link'] },
    { id: MENU_ALL, title: '用Lumo下载下载所有链接', contexts: ['page', 'frame', 'selection', 'link', 'image'] },
  ];

  // The host refuses messages over 1 MiB; what the browser writes may be a little longer than
  // JSON.stringify's count (it escapes some characters that JSON.stringify leaves as they are).
  const MAX_MESSAGE_BYTES = 960 * 1024;
  // A comment is a short description, not the text of a page.
  const MAX_COMMENT_CHARS = 512;

  const SCHEMES = new Set(['http:', 'https:', 'ftp:']);
  const CONTROL = /[\u0000-\u001f\u007f]/;

  function utf8Bytes(text) {
    return new TextEncoder().encode(text).length;
  }

  // Link texts span lines and carry indentation: one line, single spaces, trimmed.
  function cleanText(text) {
    if (typeof text !== 'string') return '';
    const line = text.replace(/[\u0000-\u0020\u007f\u00a0]+/g, ' ').trim();
    // Cut by characters, not UTF-16 units, so that no half of a surrogate pair is left.
    return Array.from(line.slice(0, 2 * MAX_COMMENT_CHARS)).slice(0, MAX_COMMENT_CHARS).join('').trimEnd();
  }

  // Whether the program can fetch the URL: http, https or ftp, and no control characters.
  function isDownloadable(url) {
    if (typeof url !== 'string' || url === '' || CONTROL.test(url)) return false;
    try {
      return SCHEMES.has(new URL(url).protocol);
    } catch {
      return false;
    }
  }

  // The page the link was found on, as a Referer header would carry it: without its
  // fragment, and only for web pages (a file:// path is nobody's business on the server).
  function refererOf(info) {
    const page = (info && (info.frameUrl || info.pageUrl)) || '';
    if (!isDownloadable(page)) return '';
    const url = new URL(page);
    url.hash = '';
    return url.href;
  }

  // The message for "用Lumo下载下载", or null when the link is not one the program fetches.
  // linkText is Firefox's; Chromium does not tell it and the caller reads it from the page.
  function oneMessage(info, pageText) {
    if (!info || !isDownloadable(info.linkUrl)) return null;
    const text = [info.linkText, pageText, info.selectionText].find((t) => cleanText(t) !== '');
    return { action: 'one', url: info.linkUrl, comment: cleanText(text), referer: refererOf(info) };
  }

  // The message for "用Lumo下载下载所有链接": the page's links the program can fetch, each URL
  // once (with the first text it has on the page), in page order, as many as fit the size
  // limit.
  function allMessage(info, links, maxBytes = MAX_MESSAGE_BYTES) {
    const referer = refererOf(info);
    const out = [];
    const index = new Map();
    let size = utf8Bytes(JSON.stringify({ action: 'all', referer, links: [] }));
    for (const link of Array.isArray(links) ? links : []) {
      const url = link && link.url;
      if (!isDownloadable(url)) continue;
      const text = cleanText(link.text);
      if (index.has(url)) {
        const entry = out[index.get(url)];
        if (entry.text === '' && text !== '') {
          const grow = utf8Bytes(JSON.stringify(text)) - 2;
          if (size + grow <= maxBytes) {
            entry.text = text;
            size += grow;
          }
        }
        continue;
      }
      const entry = { url, text };
      const cost = utf8Bytes(JSON.stringify(entry)) + 1;
      if (size + cost > maxBytes) break;
      index.set(url, out.length);
      out.push(entry);
      size += cost;
    }
    return { action: 'all', referer, links: out };
  }

  // Runs inside the page (scripting.executeScript serialises it): every link of the document
  // with its text. Self-contained, since nothing around it goes along.
  function collectLinks(doc = document) {
    const textOf = (a) => {
      const text = a.innerText || a.textContent || a.title || '';
      if (text.trim() !== '') return text;
      const image = a.querySelector && a.querySelector('img[alt]');
      return (image && image.alt) || a.alt || '';
    };
    const links = [];
    for (const a of Array.from(doc.links || [])) {
      if (typeof a.href === 'string' && a.href !== '') links.push({ url: a.href, text: textOf(a) });
    }
    return links;
  }

  // Runs inside the page: the text of the first link to url, for browsers whose click data
  // lacks it.
  function linkTextIn(url, doc = document) {
    for (const a of Array.from(doc.links || [])) {
      if (a.href === url) return a.innerText || a.textContent || a.title || '';
    }
    return '';
  }

  return {
    HOST, MENU_ONE, MENU_ALL, MENUS, MAX_MESSAGE_BYTES,
    cleanText, isDownloadable, refererOf, oneMessage, allMessage, collectLinks, linkTextIn,
  };
})();

if (typeof module !== 'undefined' && module.exports) module.exports = NetSkimblerMessages;
