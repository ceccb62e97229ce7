// SPDX-License-Identifier: GPL-2.0-or-later
// install-native-host.sh into temporary home folders: the manifests each browser reads, that
// they name the host and let exactly our extension in, and the refusals.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const M = require('../extension/messages.js');

const script = path.join(__dirname, '..', 'install-native-host.sh');
const manifest = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'extension', 'manifest.json'), 'utf8'));

// Chromium's id of an extension: the first 128 bits of the SHA-256 of its public key, written
// with the letters a to p.
function chromiumId(key) {
  const hex = crypto.createHash('sha256').update(Buffer.from(key, 'base64')).digest('hex').slice(0, 32);
  return [...hex].map((c) => String.fromCharCode(97 + parseInt(c, 16))).join('');
}

function tempHome(t) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'ns-native-host-'));
  t.after(() => fs.rmSync(home, { recursive: true, force: true }));
  return home;
}

// An executable host in a folder whose name needs quoting in JSON.
function fakeHost(home) {
  const dir = path.join(home, 'opt "quoted" \\ dir');
  fs.mkdirSync(dir);
  const host = path.join(dir, 'netskimbler-native-host');
  fs.writeFileSync(host, '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  return host;
}

function run(args, env = {}) {
  const base = { ...process.env };
  delete base.XDG_CONFIG_HOME;
  return spawnSync('/bin/sh', [script, ...args], { env: { ...base, ...env }, encoding: 'utf8' });
}

const read = (file) => JSON.parse(fs.readFileSync(file, 'utf8'));

test('manifests for Chromium and Firefox name the host and admit only the extension', (t) => {
  const home = tempHome(t);
  const host = fakeHost(home);
  const r = run(['--home', home, '--wrapper', host]);
  assert.equal(r.status, 0, r.stderr);
  const chromium = read(path.join(home, '.config/chromium/NativeMessagingHosts/netskimbler.json'));
  assert.deepEqual(chromium, {
    name: M.HOST,
    description: chromium.description,
    path: host,
    type: 'stdio',
    allowed_origins: [`chrome-extension://${chromiumId(manifest.key)}/`],
  });
  const firefox = read(path.join(home, '.mozilla/native-messaging-hosts/netskimbler.json'));
  assert.deepEqual(firefox, {
    name: M.HOST,
    description: firefox.description,
    path: host,
    type: 'stdio',
    allowed_extensions: [manifest.browser_specific_settings.gecko.id],
  });
  // No Chrome profile, no Chrome manifest.
  assert.equal(fs.existsSync(path.join(home, '.config/google-chrome')), false);
});

test('Google Chrome gets one when it has a profile; a second run replaces; --uninstall removes', (t) => {
  const home = tempHome(t);
  const host = fakeHost(home);
  fs.mkdirSync(path.join(home, '.config/google-chrome'), { recursive: true });
  const files = ['.config/chromium/NativeMessagingHosts/netskimbler.json',
    '.config/google-chrome/NativeMessagingHosts/netskimbler.json',
    '.mozilla/native-messaging-hosts/netskimbler.json'].map((f) => path.join(home, f));
  assert.equal(run(['--home', home, '--wrapper', '/bin/true']).status, 0);
  assert.equal(run(['--home', home, '--wrapper', host]).status, 0);
  for (const f of files) assert.equal(read(f).path, host, f);
  assert.deepEqual(fs.readdirSync(path.dirname(files[0])), ['netskimbler.json'], 'no temporary file left');
  assert.equal(run(['--home', home, '--uninstall']).status, 0);
  for (const f of files) assert.equal(fs.existsSync(f), false, f);
});

test('without --home it writes into $HOME and honours $XDG_CONFIG_HOME', (t) => {
  const home = tempHome(t);
  const config = path.join(home, 'elsewhere');
  const r = run(['--wrapper', '/bin/true'], { HOME: home, XDG_CONFIG_HOME: config });
  assert.equal(r.status, 0, r.stderr);
  assert.ok(fs.existsSync(path.join(config, 'chromium/NativeMessagingHosts/netskimbler.json')));
  assert.ok(fs.existsSync(path.join(home, '.mozilla/native-messaging-hosts/netskimbler.json')));
});

test('a host that is not an absolute executable file is refused and nothing is written', (t) => {
  const home = tempHome(t);
  const plain = path.join(home, 'not-executable');
  fs.writeFileSync(plain, 'x', { mode: 0o644 });
  const cases = [
    [['--wrapper', 'relative/host'], 'absolute path'],
    [['--wrapper', path.join(home, 'missing')], 'not an executable file'],
    [['--wrapper', plain], 'not an executable file'],
    [['--wrapper'], 'needs a path'],
    [['--bogus'], 'unknown argument'],
  ];
  // The script as kept in the source tree has no host filled in.
  cases.push([[], '--wrapper PATH']);
  for (const [args, message] of cases) {
    const r = run(['--home', home, ...args]);
    assert.notEqual(r.status, 0, args.join(' '));
    assert.match(r.stderr, new RegExp(message.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')), args.join(' '));
  }
  assert.deepEqual(fs.readdirSync(home), ['not-executable']);
});
