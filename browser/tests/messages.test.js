// SPDX-License-Identifier: GPL-2.0-or-later
// The messages the extension builds from context-menu clicks and page links.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const M = require('../extension/messages.js');

test('the two menu entries carry their texts and contexts', () => {
  assert.deepEqual(M.MENUS.map((m) => m.title), ['用Lumo下载下载', '用Lumo下载下载所有链接']);
  assert.deepEqual(M.MENUS[0].contexts, ['link']);
  assert.ok(M.MENUS[1].contexts.includes('page'));
  assert.notEqual(M.MENUS[0].id, M.MENUS[1].id);
  assert.equal(M.HOST, 'netskimbler');
});

test('one link: its URL, its text as comment and the page as referer', () => {
  const cases = [
    // Firefox tells the link's text.
    [{ linkUrl: 'http://127.0.0.1/a.zip', linkText: ' Get\n  a.zip ', pageUrl: 'http://127.0.0.1/p.html' }, undefined,
      { action: 'one', url: 'http://127.0.0.1/a.zip', comment: 'Get a.zip', referer: 'http://127.0.0.1/p.html' }],
    // Chromium does not: the text read from the page stands in.
    [{ linkUrl: 'ftp://127.0.0.1/b.iso', pageUrl: 'https://127.0.0.1/list#top' }, '镜像\t文件',
      { action: 'one', url: 'ftp://127.0.0.1/b.iso', comment: '镜像 文件', referer: 'https://127.0.0.1/list' }],
    // A link in a frame has the frame as referer; a selection serves when the link has no text.
    [{ linkUrl: 'https://127.0.0.1/c', frameUrl: 'http://127.0.0.1/frame', pageUrl: 'http://127.0.0.1/top', selectionText: 'sel' }, '',
      { action: 'one', url: 'https://127.0.0.1/c', comment: 'sel', referer: 'http://127.0.0.1/frame' }],
    // A local page is no referer.
    [{ linkUrl: 'http://127.0.0.1/d', linkText: '', pageUrl: 'file:///home/u/secret.html' }, undefined,
      { action: 'one', url: 'http://127.0.0.1/d', comment: '', referer: '' }],
  ];
  for (const [info, pageText, expected] of cases) assert.deepEqual(M.oneMessage(info, pageText), expected);
});

test('comments are one line of at most 512 characters, never cut inside a character', () => {
  assert.equal(M.cleanText(' a\r\n\tb\u00a0 c '), 'a b c');
  assert.equal(M.cleanText(undefined), '');
  assert.equal(M.cleanText('x'.repeat(2000)), 'x'.repeat(512));
  const emoji = '😀'.repeat(600);  // two UTF-16 units each
  assert.equal(M.cleanText(emoji), '😀'.repeat(512));
  assert.equal(M.cleanText('a' + '😀'.repeat(600)), 'a' + '😀'.repeat(511));
});

test('links the program cannot fetch give no message', () => {
  for (const linkUrl of ['mailto:a@b.c', 'javascript:void(0)', 'data:text/plain,x', 'file:///etc/passwd',
    'about:blank', '', 'not a url', 'http://127.0.0.1/a\nb', undefined]) {
    assert.equal(M.oneMessage({ linkUrl, pageUrl: 'http://127.0.0.1/' }), null, String(linkUrl));
  }
  assert.equal(M.oneMessage(undefined), null);
});

test('all links: fetchable ones, each once, in page order, with the page as referer', () => {
  const links = [
    { url: 'http://127.0.0.1/1.zip', text: '' },
    { url: 'mailto:x@y.z', text: 'mail' },
    { url: 'http://127.0.0.1/2.zip', text: 'Two\n' },
    { url: 'javascript:run()', text: 'run' },
    { url: 'http://127.0.0.1/1.zip', text: 'One (again, with text)' },
    { url: 'ftp://127.0.0.1/3.zip' },
    { url: 'http://127.0.0.1/2.zip', text: 'second text is not taken' },
    null,
    { url: 42, text: 'not a string' },
    { url: 'https://127.0.0.1/4.zip', text: '四' },
  ];
  assert.deepEqual(M.allMessage({ pageUrl: 'http://127.0.0.1/links.html#x' }, links), {
    action: 'all',
    referer: 'http://127.0.0.1/links.html',
    links: [
      { url: 'http://127.0.0.1/1.zip', text: 'One (again, with text)' },
      { url: 'http://127.0.0.1/2.zip', text: 'Two' },
      { url: 'ftp://127.0.0.1/3.zip', text: '' },
      { url: 'https://127.0.0.1/4.zip', text: '四' },
    ],
  });
  // A page the script could not read gives an empty list.
  assert.deepEqual(M.allMessage({ pageUrl: 'http://127.0.0.1/' }, undefined).links, []);
});

test('all links: the message stays under the size limit and is cut at a whole link', () => {
  const links = [];
  for (let i = 0; i < 50000; i++) links.push({ url: `http://127.0.0.1/file${i}.bin`, text: `文件 ${i}` });
  const bytes = (m) => new TextEncoder().encode(JSON.stringify(m)).length;
  const message = M.allMessage({ pageUrl: 'http://127.0.0.1/' }, links);
  assert.ok(bytes(message) <= M.MAX_MESSAGE_BYTES);
  assert.ok(M.MAX_MESSAGE_BYTES < 1024 * 1024, 'below the host\'s cap');
  assert.ok(message.links.length > 10000 && message.links.length < 50000);
  assert.deepEqual(message.links, links.slice(0, message.links.length));
  // With a small budget the cut is exact: the next link would not fit.
  const small = M.allMessage({ pageUrl: 'http://127.0.0.1/' }, links, 300);
  assert.ok(bytes(small) <= 300);
  const oneMore = { ...small, links: links.slice(0, small.links.length + 1) };
  assert.ok(bytes(oneMore) > 300);
});

// A few anchors as the DOM shows them.
function fakeDocument(anchors) {
  return { links: anchors };
}

test('the page script collects every link with its text, and finds one link\'s text', () => {
  const image = { alt: 'Download button' };
  const doc = fakeDocument([
    { href: 'http://127.0.0.1/a', innerText: 'Alpha', textContent: 'Alpha' },
    { href: 'http://127.0.0.1/b', innerText: '', textContent: ' Beta ' },
    { href: 'http://127.0.0.1/c', innerText: '', textContent: '', title: 'Gamma title' },
    { href: 'http://127.0.0.1/d', innerText: '', textContent: '', querySelector: () => image },
    { href: 'http://127.0.0.1/e', alt: 'area text' },
    { href: '' },
  ]);
  assert.deepEqual(M.collectLinks(doc), [
    { url: 'http://127.0.0.1/a', text: 'Alpha' },
    { url: 'http://127.0.0.1/b', text: ' Beta ' },
    { url: 'http://127.0.0.1/c', text: 'Gamma title' },
    { url: 'http://127.0.0.1/d', text: 'Download button' },
    { url: 'http://127.0.0.1/e', text: 'area text' },
  ]);
  assert.equal(M.linkTextIn('http://127.0.0.1/b', doc), ' Beta ');
  assert.equal(M.linkTextIn('http://127.0.0.1/none', doc), '');
  // Serialised into the page, the functions must work without anything of their module.
  const standalone = (f) => new Function(`'use strict'; return (${f.toString()});`)();
  assert.deepEqual(standalone(M.collectLinks)(doc), M.collectLinks(doc));
  assert.equal(standalone(M.linkTextIn)('http://127.0.0.1/a', doc), 'Alpha');
});
