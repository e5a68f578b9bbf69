#include "Control/DevelopmentControlPage.h"

namespace {

// The page is self-contained: its style sheet and script are inline, and it loads nothing else.
constexpr char Page[] = R"TESSARYN_PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="referrer" content="no-referrer">
<title>Tessaryn · Development Controls</title>
<style>
:root { color-scheme: dark; --bg: #0b1010; --card: #121a1a; --line: #223030; --text: #f2f6f5; --muted: #9db0ac; --accent: #73e3bd; --warn: #ff9f6b; }
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--text); font: 14px/1.45 system-ui, -apple-system, "Segoe UI", Roboto, sans-serif; }
main { max-width: 1200px; margin: 0 auto; padding: 24px 20px 48px; }
header { display: flex; align-items: center; gap: 14px; margin-bottom: 20px; }
.mark { width: 44px; height: 14px; background: #000; border: 1px solid var(--line); border-top: none; border-radius: 0 0 10px 10px; box-shadow: 0 0 0 2px rgba(115, 227, 189, 0.25); }
h1 { font-size: 20px; margin: 0; }
h2 { font-size: 15px; margin: 0 0 10px; }
.sub, .note, .caption { color: var(--muted); }
.note, .caption { font-size: 12px; }
.badge { margin-left: auto; padding: 3px 10px; border-radius: 999px; border: 1px solid var(--line); color: var(--muted); }
.badge[data-state="connected"] { color: var(--accent); border-color: var(--accent); }
.badge[data-state="expired"] { color: var(--warn); border-color: var(--warn); }
.preview { background: var(--card); border: 1px solid var(--line); border-radius: 12px; overflow: hidden; margin-bottom: 14px; }
.menubar { display: flex; justify-content: space-between; padding: 4px 12px; background: #1b2424; font-size: 12px; }
.stage { display: flex; justify-content: center; min-height: 60px; padding: 10px; }
.stage img { max-width: none; image-rendering: auto; }
.preview .caption { padding: 0 12px 10px; margin: 0; }
.toolbar { display: flex; flex-wrap: wrap; gap: 8px; margin-bottom: 10px; }
button, select, input { font: inherit; color: var(--text); background: #1a2626; border: 1px solid var(--line); border-radius: 8px; padding: 5px 10px; }
button { cursor: pointer; }
button:hover:not(:disabled) { border-color: var(--accent); }
button:disabled, select:disabled, input:disabled { opacity: 0.45; cursor: default; }
button.warning { color: var(--warn); border-color: var(--warn); }
input[type="number"] { width: 110px; }
input[type="text"] { width: 100%; }
.error { min-height: 20px; color: var(--warn); margin-bottom: 12px; white-space: pre-wrap; }
.grid { display: grid; grid-template-columns: 1fr 1fr; gap: 14px; }
@media (max-width: 699px) { .grid { grid-template-columns: 1fr; } }
.card { background: var(--card); border: 1px solid var(--line); border-radius: 12px; padding: 14px 16px; }
.facts { display: grid; grid-template-columns: auto 1fr; gap: 4px 14px; margin: 0 0 10px; }
.facts dt { color: var(--muted); }
.facts dd { margin: 0; overflow-wrap: anywhere; }
.row { display: flex; flex-wrap: wrap; align-items: center; gap: 8px; margin: 8px 0; }
.field { display: flex; align-items: center; justify-content: space-between; gap: 10px; margin: 6px 0; }
.line { margin: 6px 0; overflow-wrap: anywhere; }
.files { list-style: none; margin: 8px 0; padding: 0; }
.files li { display: flex; align-items: center; justify-content: space-between; gap: 8px; padding: 4px 0; border-bottom: 1px solid var(--line); }
.files span { overflow-wrap: anywhere; }
details { margin-top: 14px; background: var(--card); border: 1px solid var(--line); border-radius: 12px; padding: 10px 16px; }
pre { overflow: auto; max-height: 480px; font-size: 12px; white-space: pre-wrap; overflow-wrap: anywhere; }
</style>
</head>
<body>
<main>
<header>
  <div class="mark" aria-hidden="true"></div>
  <div><h1>Tessaryn</h1><div class="sub">Native app · Development controls</div></div>
  <div id="badge" class="badge" role="status">Connecting</div>
</header>

<section class="preview" aria-label="Preview">
  <div class="menubar"><span>Tessaryn</span><span id="screen-state">Native view</span></div>
  <div class="stage"><img id="preview" alt="Rendered notch" hidden></div>
  <p id="preview-message" class="caption"></p>
  <p class="caption">The image is a live rendering of the native views; the actions below use the running application's real services.</p>
</section>

<div class="toolbar">
  <button data-action="expand">Expand notch</button>
  <button data-action="collapse">Collapse notch</button>
  <button id="dismiss">Dismiss activity</button>
  <button id="restore">Restore activity</button>
  <button data-tab="media">Media</button>
  <button data-tab="calendar">Calendar</button>
  <button data-tab="files">Files</button>
  <button data-tab="timer">Timer</button>
  <button data-action="settings">Open settings</button>
</div>
<div id="error" class="error" role="alert" aria-live="assertive"></div>

<div class="grid">
  <section class="card">
    <h2>Live state</h2>
    <dl class="facts">
      <dt>Media</dt><dd id="fact-media">—</dd>
      <dt>Audio output</dt><dd id="fact-output">—</dd>
      <dt>Battery</dt><dd id="fact-battery">—</dd>
      <dt>Calendar access</dt><dd id="fact-calendar">—</dd>
    </dl>
    <div class="row">
      <button data-action="media.refresh">Refresh media</button>
      <button data-action="system.refresh">Refresh system</button>
      <button data-action="calendar.refresh">Refresh calendar</button>
    </div>
    <div id="service-errors" class="line error"></div>
  </section>

  <section class="card">
    <h2>Timer</h2>
    <div id="timer-line" class="line">No authenticated state</div>
    <div class="row">
      <label for="timer-seconds">Seconds</label>
      <input id="timer-seconds" type="number" min="1" max="86400" step="1" value="30">
      <button id="timer-start">Start timer</button>
    </div>
    <div class="row">
      <button data-action="timer.pause">Pause timer</button>
      <button data-action="timer.resume">Resume timer</button>
      <button data-action="timer.cancel">Cancel timer</button>
    </div>
  </section>

  <section class="card">
    <h2>Appearance</h2>
    <div class="field"><label for="display-choice">Show on display</label><select id="display-choice"></select></div>
    <div class="row"><button id="display-save">Save display</button></div>
    <div id="display-status" class="line note"></div>
    <div class="field"><label for="pref-hideWhenIdle">Hide when idle</label><input id="pref-hideWhenIdle" type="checkbox"></div>
    <div class="field"><label for="pref-compactActivity">Compact activity</label>
      <select id="pref-compactActivity">
        <option value="automatic">Automatic</option>
        <option value="media">Now Playing</option>
        <option value="calendar">Calendar</option>
        <option value="timer">Timer</option>
      </select></div>
    <div class="field"><label for="pref-expandOnHover">Expand on hover</label><input id="pref-expandOnHover" type="checkbox"></div>
    <div class="field"><label for="pref-indicator">Playback indicator</label>
      <select id="pref-indicator">
        <option value="none">None</option>
        <option value="decorative">Decorative bars</option>
        <option value="live">System audio levels</option>
      </select></div>
    <div class="field"><label for="pref-reduceMotion">Reduce motion</label><input id="pref-reduceMotion" type="checkbox"></div>
    <div class="field"><label for="pref-showContrastOutline">Show contrast outline</label><input id="pref-showContrastOutline" type="checkbox"></div>
    <div class="field"><label for="pref-simulateNotch">Simulate a notch</label><input id="pref-simulateNotch" type="checkbox"></div>
    <div class="field"><label for="pref-peekOnSongChange">Peek when the song changes</label><input id="pref-peekOnSongChange" type="checkbox"></div>
    <div class="field"><label for="pref-mediaPeekDuration">Peek duration</label><input id="pref-mediaPeekDuration" type="number" min="1" max="10" step="0.5"></div>
    <div class="field"><label for="pref-notchWidth">Notch width</label><input id="pref-notchWidth" type="number" min="120" max="400" step="10"></div>
    <div class="row"><button id="appearance-save">Save appearance</button></div>
    <p class="note">Changes use the same persisted preferences as native settings.</p>
  </section>

  <section class="card">
    <h2>Overlay timing</h2>
    <div class="field"><label for="hud-kind">Category</label>
      <select id="hud-kind">
        <option value="volume">Volume</option>
        <option value="brightness">Display brightness</option>
        <option value="battery">Battery &amp; charging</option>
        <option value="bluetooth">Bluetooth &amp; audio devices</option>
        <option value="focus">Focus</option>
        <option value="notification">Notifications</option>
        <option value="lock">Session</option>
      </select></div>
    <div class="field"><label for="hud-default">Use default duration</label><input id="hud-default" type="checkbox"></div>
    <div class="field"><label for="hud-duration">Duration in seconds</label><input id="hud-duration" type="number" min="0.5" max="10" step="0.5"></div>
    <div class="field"><label for="hud-speed">Appearance animation</label>
      <select id="hud-speed">
        <option value="global">Use default</option>
        <option value="smooth">Smooth</option>
        <option value="fast">Fast</option>
        <option value="instant">Instant</option>
      </select></div>
    <div class="row">
      <button id="hud-save">Save overlay timing</button>
      <button id="hud-reset">Reset category timing</button>
      <button id="hud-preview">Preview overlay</button>
    </div>
    <div id="hud-status" class="line"></div>
    <p class="note">Save before previewing. A labelled preview uses the readings available now; it does not change volume or brightness, request access or post a system notification. Duration changes apply to the next overlay.</p>
  </section>

  <section class="card">
    <h2>File tray</h2>
    <p class="note">Adds a local file to the tray by its absolute path, as if it had been dropped on the notch.</p>
    <div class="row">
      <input id="file-path" type="text" placeholder="/absolute/path/to/file" aria-label="File path">
      <button id="file-add">Add file</button>
    </div>
    <ul id="files" class="files"></ul>
    <button id="files-clear" class="warning">Clear tray</button>
  </section>

  <section class="card">
    <h2>Notification</h2>
    <p class="note">Posts an in-app notification to the notch queue.</p>
    <div class="field"><label for="note-title">Title</label></div>
    <input id="note-title" type="text" value="Tessaryn is ready">
    <div class="field"><label for="note-body">Message</label></div>
    <input id="note-body" type="text" value="Your activity is in the notch.">
    <div class="row"><button id="note-post">Show notification</button></div>
  </section>

  <section class="card">
    <h2>Verification session</h2>
    <p>This page controls the app that explicitly enabled its local control server. No screen input is automated.</p>
    <div id="window-line" class="line note"></div>
    <div class="row">
      <button id="reconnect">Reconnect</button>
      <button data-action="onboarding.complete">Complete first run</button>
    </div>
    <p class="note">Permission prompts stay explicit in the native app.</p>
  </section>
</div>

<details>
  <summary>App state</summary>
  <pre id="state-json"></pre>
</details>
</main>

<script>
'use strict';
(() => {
  // Every text that comes from the application (titles, names, errors) reaches the page through
  // textContent or option labels only: the page never parses markup at run time.
  const $ = (id) => document.getElementById(id);
  const POLL_MS = 2500;
  const RENDER_MS = 5000;
  const HUD_KINDS = ['volume', 'brightness', 'battery', 'bluetooth', 'focus', 'notification', 'lock'];
  const HUD_SWITCHES = {
    volume: 'enableVolumeHUD', brightness: 'enableBrightnessHUD', battery: 'enableBattery',
    bluetooth: 'enableBluetooth', focus: 'enableFocus', notification: 'enableNotifications', lock: 'showOnLockScreen',
  };
  const ACTIVITY_NAMES = { media: 'Now Playing', timer: 'Timer', calendar: 'Calendar' };
  const FLAGS = ['hideWhenIdle', 'expandOnHover', 'reduceMotion', 'showContrastOutline', 'simulateNotch', 'peekOnSongChange'];
  const NUMBERS = ['mediaPeekDuration', 'notchWidth'];

  let token = '';
  let generation = 0;
  let controller = new AbortController();
  let queue = Promise.resolve();
  let state = null;
  let fresh = false;
  let expired = false;
  let pollTimer = null;
  let lastRender = 0;
  let blobURL = null;
  // Unsaved edits: control id -> value; overlay kind -> {useDefault, duration, speed}; display choice.
  const appearanceEdits = new Map();
  const overlayEdits = new Map();
  let displayEdit = null;

  class Stale extends Error {}

  const setText = (node, value) => { node.textContent = value; };
  const make = (tag, label) => { const node = document.createElement(tag); if (label !== undefined) node.textContent = label; return node; };
  const setError = (message) => setText($('error'), message);
  const setBadge = (label, kind) => { const badge = $('badge'); setText(badge, label); badge.dataset.state = kind; };

  function readToken() {
    const fragment = location.hash.startsWith('#') ? location.hash.slice(1) : location.hash;
    return new URLSearchParams(fragment).get('token') || '';
  }

  function errorText(body, status) {
    try {
      const parsed = JSON.parse(body);
      if (parsed && typeof parsed.error === 'string') return parsed.error;
    } catch (e) { /* not JSON */ }
    return 'HTTP ' + status;
  }

  // One request at a time; a request of an older connection generation is dropped.
  function request(path, options) {
    const gen = generation;
    const signal = controller.signal;
    const run = async () => {
      if (gen !== generation) throw new Stale();
      const headers = Object.assign({}, options.headers || {}, { 'X-Tessaryn-Token': token });
      const response = await fetch(path, Object.assign({}, options, {
        headers, cache: 'no-store', credentials: 'omit', redirect: 'error', referrerPolicy: 'no-referrer', signal,
      }));
      const image = response.ok && (response.headers.get('content-type') || '').startsWith('image/');
      const body = image ? await response.blob() : await response.text();
      if (gen !== generation) throw new Stale();
      return { response, body };
    };
    const result = queue.then(run, run);
    queue = result.catch(() => {});
    return result;
  }

  function newGeneration() {
    generation += 1;
    controller.abort();
    controller = new AbortController();
    clearTimeout(pollTimer);
    pollTimer = null;
  }

  function clearImage() {
    const image = $('preview');
    image.removeAttribute('src');
    image.hidden = true;
    if (blobURL) URL.revokeObjectURL(blobURL);
    blobURL = null;
  }

  function resetPage() {
    state = null;
    fresh = false;
    clearImage();
    setText($('preview-message'), '');
    $('files').replaceChildren();
    overlayEdits.clear();
    displayEdit = null;
    $('display-choice').replaceChildren();
    setText($('display-status'), '');
    for (const id of ['fact-media', 'fact-output', 'fact-battery', 'fact-calendar']) setText($(id), '—');
    setText($('timer-line'), 'No authenticated state');
    setText($('screen-state'), 'Native view');
    setText($('service-errors'), '');
    setText($('window-line'), '');
    setText($('hud-status'), '');
    setText($('state-json'), '');
    for (const button of document.querySelectorAll('button')) button.disabled = button.id !== 'reconnect';
  }

  function disconnected(message) {
    resetPage();
    setBadge('Disconnected', 'disconnected');
    setError(message);
  }

  function tokenExpired() {
    expired = true;
    newGeneration();
    resetPage();
    setBadge('Token expired', 'expired');
    setError('The local token expired. Reopen the URL from tessarynctl url.');
  }

  function connect() {
    newGeneration();
    token = readToken();
    expired = false;
    resetPage();
    if (!token) {
      setBadge('Disconnected', 'disconnected');
      setError('Open the URL from tessarynctl url to connect.');
      return;
    }
    setBadge('Connecting', 'connecting');
    setError('');
    lastRender = 0;
    poll();
  }

  function schedulePoll() {
    clearTimeout(pollTimer);
    pollTimer = null;
    if (!token || expired || document.hidden) return;
    pollTimer = setTimeout(poll, POLL_MS);
  }

  async function poll() {
    clearTimeout(pollTimer);
    pollTimer = null;
    if (!token || expired || document.hidden) return;
    const gen = generation;
    try {
      const { response, body } = await request('/state', { method: 'GET' });
      if (response.status === 401) return tokenExpired();
      if (response.ok) {
        applyState(JSON.parse(body));
        render(false);
      } else {
        fresh = false;
        setError(errorText(body, response.status));
      }
    } catch (error) {
      if (error instanceof Stale || gen !== generation) return;
      disconnected(String(error && error.message ? error.message : error));
    }
    if (gen === generation) schedulePoll();
  }

  async function render(force) {
    if (!force && Date.now() - lastRender < RENDER_MS) return;
    lastRender = Date.now();
    const gen = generation;
    try {
      const { response, body } = await request('/render?surface=notch', { method: 'GET' });
      if (response.status === 401) return tokenExpired();
      if (response.ok && body instanceof Blob) {
        const url = URL.createObjectURL(body);
        const image = $('preview');
        image.src = url;
        image.hidden = false;
        if (blobURL) URL.revokeObjectURL(blobURL);
        blobURL = url;
        setText($('preview-message'), '');
      } else {
        // The preview failing leaves the connection as it is.
        clearImage();
        setText($('preview-message'), 'Native preview: ' + errorText(body, response.status));
      }
    } catch (error) {
      if (error instanceof Stale || gen !== generation) return;
      disconnected(String(error && error.message ? error.message : error));
    }
  }

  async function command(action, values) {
    if (!token || expired || !fresh || !state) {
      const message = 'Wait for a fresh authenticated app state before sending a command.';
      setError(message);
      return { ok: false, error: message };
    }
    const payload = Object.assign({}, values || {}, { action });
    const gen = generation;
    try {
      const { response, body } = await request('/command', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(payload),
      });
      if (response.status === 401) {
        tokenExpired();
        return { ok: false, status: 401, error: $('error').textContent };
      }
      if (response.ok) {
        const next = JSON.parse(body);
        if (action === 'preferences') forgetSubmittedEdits(payload);
        applyState(next);
        setError('');
        render(true);
        return { ok: true, state: next };
      }
      const message = errorText(body, response.status);
      setError(message);
      poll();
      return { ok: false, status: response.status, error: message };
    } catch (error) {
      if (error instanceof Stale || gen !== generation) return { ok: false, error: 'The connection changed.' };
      const message = String(error && error.message ? error.message : error);
      disconnected(message);
      return { ok: false, error: message };
    }
  }

  // --- Painting

  function applyState(next) {
    state = next;
    fresh = true;
    setBadge('Connected', 'connected');
    paint();
  }

  function paint() {
    const s = state;
    const prefs = s.preferences || {};
    if (s.expanded) {
      setText($('screen-state'), 'Expanded · ' + s.tab);
    } else {
      let what = s.compactActivity || s.tab;
      if (s.hud) what = 'alert';
      else if (s.mediaPeekVisible) what = 'new playing item';
      setText($('screen-state'), 'Compact · ' + what);
    }

    const media = s.media || {};
    setText($('fact-media'), media.available ? (media.title ? media.title : 'Media available') : 'Nothing playing');
    const system = s.system || {};
    setText($('fact-output'), system.outputDevice ? system.outputDevice : 'Unavailable');
    setText($('fact-battery'), system.hasBattery
      ? Math.round(Number(system.batteryPercent)) + '%' + (system.isCharging ? ' · Charging' : '')
      : 'No battery');
    setText($('fact-calendar'), String(s.calendarAuthorization || ''));
    setText($('service-errors'), (s.errors || []).join(' · '));

    const timer = s.timer || {};
    setText($('timer-line'), Number(timer.remaining) > 0
      ? Math.ceil(Number(timer.remaining)) + ' seconds · ' + (timer.running ? 'Running' : 'Paused')
      : 'No timer running');

    setText($('window-line'), (s.nativeWindows || [])
      .map((w) => w.title + ' ' + Math.round(w.width) + '×' + Math.round(w.height)).join(' · '));

    for (const button of document.querySelectorAll('button')) button.disabled = false;
    const tabs = s.enabledTabs || [];
    for (const button of document.querySelectorAll('button[data-tab]')) button.disabled = !tabs.includes(button.dataset.tab);

    paintCompactButtons(s);
    paintFiles(s.files || []);
    paintDisplays(s);
    paintAppearance(prefs);
    paintOverlay();
    setText($('state-json'), JSON.stringify(s, null, 2));
  }

  function paintCompactButtons(s) {
    const dismiss = $('dismiss');
    const restore = $('restore');
    const dismissName = ACTIVITY_NAMES[s.compactDismissActivity];
    const restoreName = ACTIVITY_NAMES[s.compactRestoreActivity];
    setText(dismiss, dismissName ? 'Dismiss ' + dismissName : 'Dismiss activity');
    setText(restore, restoreName ? 'Restore ' + restoreName : 'Restore activity');
    dismiss.disabled = s.compactDismissTarget == null;
    restore.disabled = s.compactRestoreTarget == null;
  }

  function paintFiles(files) {
    const list = $('files');
    list.replaceChildren();
    for (const file of files) {
      const item = make('li');
      item.append(make('span', String(file.name)));
      const remove = make('button', 'Remove');
      remove.addEventListener('click', () => command('files.remove', { id: file.id }));
      item.append(remove);
      list.append(item);
    }
  }

  function paintDisplays(s) {
    const select = $('display-choice');
    const selection = s.displaySelection;
    select.replaceChildren();
    if (!selection) {
      setText($('display-status'), 'Display choices are unavailable for this build.');
      select.disabled = true;
      $('display-save').disabled = true;
      return;
    }
    select.disabled = false;
    const options = [['builtIn', 'Built-in display'], ['main', 'Main display'], ['all', 'All displays']];
    const available = selection.available || [];
    available.forEach((display, index) => {
      if (!display.canSelect || !display.uuid) return;
      const twin = available.some((other, j) => j !== index && other.name === display.name);
      options.push([display.uuid, twin ? display.name + ' (' + (index + 1) + ')' : String(display.name)]);
    });
    const current = selection.mode === 'selected' ? selection.requestedUUID : selection.mode;
    for (const [value, label] of options) select.append(new Option(label, value));
    for (const wanted of [current, displayEdit]) {
      if (wanted && !options.some(([value]) => value === wanted)) {
        const missing = new Option('Saved display (unavailable)', wanted);
        missing.disabled = true;
        select.append(missing);
      }
    }
    select.value = displayEdit !== null ? displayEdit : (current || '');
    setText($('display-status'), String(selection.status || ''));
  }

  function indicatorValue(prefs) {
    if (!prefs.showPlaybackIndicator) return 'none';
    return prefs.showLiveWaveform ? 'live' : 'decorative';
  }

  function paintAppearance(prefs) {
    for (const name of FLAGS) {
      const input = $('pref-' + name);
      if (!appearanceEdits.has(input.id)) input.checked = Boolean(prefs[name]);
    }
    for (const name of NUMBERS) {
      const input = $('pref-' + name);
      if (!appearanceEdits.has(input.id)) input.value = String(prefs[name]);
    }
    if (!appearanceEdits.has('pref-compactActivity')) $('pref-compactActivity').value = String(prefs.compactActivity);
    if (!appearanceEdits.has('pref-indicator')) $('pref-indicator').value = indicatorValue(prefs);
  }

  function overlayValues(kind) {
    const edit = overlayEdits.get(kind);
    if (edit) return edit;
    const prefs = state.preferences || {};
    const duration = Number(prefs[kind + 'HUDDuration']);
    return { useDefault: duration === 0, duration: duration === 0 ? '' : String(duration), speed: String(prefs[kind + 'HUDSpeed']) };
  }

  function paintOverlay() {
    if (!state) return;
    const prefs = state.preferences || {};
    const kind = $('hud-kind').value;
    const values = overlayValues(kind);
    $('hud-default').checked = values.useDefault;
    $('hud-duration').value = values.duration;
    $('hud-duration').disabled = values.useDefault;
    $('hud-duration').required = !values.useDefault;
    $('hud-speed').value = values.speed;
    $('hud-speed').disabled = Boolean(prefs.reduceMotion) || Boolean(state.systemReduceMotion);
    $('hud-preview').disabled = Boolean(state.expanded) || !prefs[HUD_SWITCHES[kind]];
    let status;
    if (state.expanded) status = 'Collapse the panel to preview an overlay.';
    else if (overlayEdits.has(kind)) status = 'Unsaved timing changes.';
    else status = 'Saved. Default duration: ' + prefs.hudDuration + ' sec. Default animation: ' + prefs.hudSpeed + '.';
    setText($('hud-status'), status);
  }

  // --- Edits and commands

  function appearanceValues() {
    const values = {};
    for (const name of FLAGS) values[name] = $('pref-' + name).checked;
    for (const name of NUMBERS) values[name] = Number($('pref-' + name).value);
    values.compactActivity = $('pref-compactActivity').value;
    const indicator = $('pref-indicator').value;
    values.showPlaybackIndicator = indicator !== 'none';
    values.showLiveWaveform = indicator === 'live';
    return values;
  }

  function forgetSubmittedEdits(payload) {
    for (const [id, value] of [...appearanceEdits]) {
      const name = id.slice('pref-'.length);
      let submitted;
      if (name === 'indicator') {
        if (!('showPlaybackIndicator' in payload)) continue;
        submitted = !payload.showPlaybackIndicator ? 'none' : (payload.showLiveWaveform ? 'live' : 'decorative');
      } else {
        if (!(name in payload)) continue;
        submitted = NUMBERS.includes(name) ? String(payload[name]) : payload[name];
      }
      if (submitted === value) appearanceEdits.delete(id);
    }
    for (const [kind, edit] of [...overlayEdits]) {
      const duration = payload[kind + 'HUDDuration'];
      const speed = payload[kind + 'HUDSpeed'];
      if (duration === undefined || speed === undefined) continue;
      const editedDuration = edit.useDefault ? 0 : Number(edit.duration);
      if (duration === editedDuration && speed === edit.speed) overlayEdits.delete(kind);
    }
  }

  function trackAppearance(input) {
    const value = input.type === 'checkbox' ? input.checked : input.value;
    appearanceEdits.set(input.id, input.type === 'number' ? String(Number(value)) : value);
  }

  function editOverlay() {
    const kind = $('hud-kind').value;
    overlayEdits.set(kind, {
      useDefault: $('hud-default').checked,
      duration: $('hud-duration').value,
      speed: $('hud-speed').value,
    });
    paintOverlay();
  }

  function saveOverlay() {
    const kind = $('hud-kind').value;
    const values = overlayValues(kind);
    if (!values.useDefault && !(Number(values.duration) >= 0.5 && Number(values.duration) <= 10)) {
      setError('Enter a duration from 0.5 to 10 seconds, or use the default duration.');
      return;
    }
    overlayEdits.set(kind, values);
    command('preferences', { values: {
      [kind + 'HUDDuration']: values.useDefault ? 0 : Number(values.duration),
      [kind + 'HUDSpeed']: values.speed,
    } });
  }

  function resetOverlay() {
    const kind = $('hud-kind').value;
    overlayEdits.delete(kind);
    command('preferences', { values: { [kind + 'HUDDuration']: 0, [kind + 'HUDSpeed']: 'global' } });
  }

  for (const button of document.querySelectorAll('button[data-action]')) {
    button.addEventListener('click', () => command(button.dataset.action, {}));
  }
  for (const button of document.querySelectorAll('button[data-tab]')) {
    button.addEventListener('click', () => command('selectTab', { tab: button.dataset.tab }));
  }
  $('dismiss').addEventListener('click', () => state && command('compact.dismiss', { target: state.compactDismissTarget }));
  $('restore').addEventListener('click', () => state && command('compact.restore', { target: state.compactRestoreTarget }));
  $('timer-start').addEventListener('click', () => command('timer.start', { seconds: Number($('timer-seconds').value) }));
  $('display-choice').addEventListener('change', () => { displayEdit = $('display-choice').value; });
  $('display-save').addEventListener('click', async () => {
    const choice = $('display-choice').value;
    const result = await command('display.select', { choice });
    if (result.ok && displayEdit === choice) {
      displayEdit = null;
      if (state) paintDisplays(state);
    }
  });
  for (const id of ['pref-hideWhenIdle', 'pref-compactActivity', 'pref-expandOnHover', 'pref-indicator', 'pref-reduceMotion',
    'pref-showContrastOutline', 'pref-simulateNotch', 'pref-peekOnSongChange', 'pref-mediaPeekDuration', 'pref-notchWidth']) {
    $(id).addEventListener('change', () => trackAppearance($(id)));
  }
  $('appearance-save').addEventListener('click', () => command('preferences', { values: appearanceValues() }));
  $('hud-kind').addEventListener('change', paintOverlay);
  for (const id of ['hud-default', 'hud-duration', 'hud-speed']) $(id).addEventListener('change', editOverlay);
  $('hud-save').addEventListener('click', saveOverlay);
  $('hud-reset').addEventListener('click', resetOverlay);
  $('hud-preview').addEventListener('click', () => command('hud.preview', { kind: $('hud-kind').value }));
  $('file-add').addEventListener('click', () => command('files.add', { paths: [$('file-path').value] }));
  $('files-clear').addEventListener('click', () => command('files.clear', {}));
  $('note-post').addEventListener('click', () => command('notification.post', { title: $('note-title').value, body: $('note-body').value }));
  $('reconnect').addEventListener('click', connect);

  window.addEventListener('hashchange', connect);
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) {
      // Nothing is polled while hidden; the request in flight is abandoned.
      newGeneration();
    } else if (token && !expired) {
      poll();
    }
  });
  window.addEventListener('pagehide', () => {
    newGeneration();
    token = '';
  });
  window.addEventListener('pageshow', (event) => { if (event.persisted) connect(); });

  window.tessaryn = Object.freeze({
    command: (action, values) => command(action, values),
    getState: () => (state ? JSON.parse(JSON.stringify(state)) : null),
  });

  connect();
})();
</script>
</body>
</html>
)TESSARYN_PAGE";

} // namespace

QByteArray DevelopmentControlPage::html()
{
    return QByteArray::fromRawData(Page, static_cast<qsizetype>(sizeof Page - 1));
}
