#include "dashboard.h"

namespace velmora::devserver {
namespace {

constexpr std::string_view kHtml = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Velmora development server</title>
<link rel="stylesheet" href="/dashboard.css">
<script src="/dashboard.js" defer></script>
</head>
<body>
<header>
  <h1><a href="/">Velmora development server</a></h1>
  <p id="status">Loading…</p>
</header>
<main id="sessions"></main>
</body>
</html>
)html";

constexpr std::string_view kCss = R"css(
body { font: 14px/1.4 system-ui, sans-serif; margin: 0 1.5em 2em; color: #222; }
header { display: flex; align-items: baseline; gap: 1.5em; }
h1 { font-size: 1.3em; } h1 a { color: inherit; text-decoration: none; }
h2 { font-size: 1.15em; margin: 0.6em 0 0.2em; }
h3 { font-size: 1em; margin: 1.2em 0 0.3em; }
a { color: #1864ab; }
.pill { display: inline-block; padding: 0 0.6em; border-radius: 1em; color: #fff; margin-left: 0.6em;
        font-size: 0.9em; font-weight: normal; }
.pill.live { background: #2b8a3e; } .pill.quiet { background: #e67700; }
.pill.ended, .pill.waiting { background: #868e96; }
table { border-collapse: collapse; width: 100%; font-size: 0.92em; }
th, td { border-bottom: 1px solid #eee; padding: 2px 6px; text-align: left; vertical-align: top; }
th { white-space: nowrap; }
td.when, td.nowrap { white-space: nowrap; }
p.body, pre.body { font-family: ui-monospace, monospace; font-size: 0.9em; margin: 0.2em 0;
                   white-space: pre; overflow-x: auto; max-width: 100%; }
td.what { width: 60%; }
td.what details { color: #868e96; font-size: 0.9em; }
td.what details pre { color: #222; background: #f8f9fa; padding: 0.3em; }
tr.gap td { background: #fff3bf; font-style: italic; }
tr.bad td { background: #ffe3e3; }
tr.finding td.what > span { font-weight: 600; }
.none { color: #868e96; }
.running { color: #c92a2a; font-weight: bold; }
ul.facts { margin: 0; padding-left: 1.2em; }
.timeline { position: relative; height: 46px; margin: 0.4em 0 0.2em; background: #f1f3f5;
            border: 1px solid #dee2e6; border-radius: 4px; overflow: hidden; }
.timeline > div { position: absolute; }
.tl-gap { top: 0; bottom: 0; background: repeating-linear-gradient(45deg, #ffe066 0 4px,
          #fff3bf 4px 8px); opacity: 0.9; }
.tl-snapgap { top: 0; height: 8px; background: #ffd8a8; }
.tl-restart { top: 0; bottom: 0; width: 4px; margin-left: -2px; background: #e03131; }
.tl-missing { top: 0; bottom: 0; width: 3px; margin-left: -1px; background: #f76707; }
.tl-snapshot { top: 18px; height: 12px; width: 1px; background: #495057; }
.tl-heartbeat { top: 22px; height: 4px; width: 1px; background: #adb5bd; }
.tl-finding { top: 4px; height: 12px; width: 6px; margin-left: -3px; background: #c92a2a;
              border-radius: 2px; }
.tl-cleared { top: 32px; height: 10px; width: 4px; margin-left: -2px; background: #2b8a3e;
              border-radius: 2px; }
.tl-extension { top: 34px; height: 6px; width: 2px; background: #4dabf7; }
.tl-end { top: 0; bottom: 0; width: 3px; background: #212529; }
.tl-axis { display: flex; justify-content: space-between; color: #868e96; font-size: 0.85em; }
.tl-legend { color: #495057; font-size: 0.85em; margin: 0.2em 0 0.6em; }
.tl-legend span.key { display: inline-block; width: 10px; height: 10px; margin: 0 0.3em 0 1em;
                      vertical-align: middle; }
.tl-notes { margin: 0.2em 0; padding-left: 1.2em; font-size: 0.92em; }
)css";

constexpr std::string_view kJs = R"js('use strict';
// Every value that reaches the page goes in through textContent, never as markup.
function el(tag, text, cls) {
  const e = document.createElement(tag);
  if (text !== undefined && text !== null) e.textContent = String(text);
  if (cls) e.className = cls;
  return e;
}
// A stored body is whatever the client sent: a member may hold any JSON value.
function cellText(v) {
  return v !== null && typeof v === 'object' ? JSON.stringify(v) : v;
}
function row(cells, cls) {
  const tr = el('tr', undefined, cls);
  for (const c of cells) tr.appendChild(el('td', cellText(c)));
  return tr;
}
// What cannot be shown as a row is shown as the text it arrived as.
function rawRow(value, span) {
  const tr = el('tr', undefined, 'bad');
  const td = el('td');
  td.appendChild(el('pre', JSON.stringify(value), 'body'));
  td.colSpan = span;
  tr.appendChild(td);
  return tr;
}
function isRecord(v) { return v !== null && typeof v === 'object' && !Array.isArray(v); }
function table(headers, rows) {
  const t = el('table');
  const head = el('tr');
  for (const h of headers) head.appendChild(el('th', h));
  t.appendChild(head);
  for (const r of rows) t.appendChild(r);
  return t;
}
function when(t) { return t === null ? '—' : new Date(t * 1000).toLocaleTimeString(); }
function ago(s) { return s === null ? 'no event yet' : 'last event ' + s.toFixed(1) + ' s ago'; }
function sessionLink(sid) { return '/?session=' + encodeURIComponent(sid); }

// Readers that refuse what a body should not hold, so that a summary never shows "undefined":
// a view that throws falls back to the body as it arrived.
function text(v) { if (typeof v !== 'string') throw new Error('not text'); return v; }
function int(v) { if (!Number.isInteger(v)) throw new Error('not an integer'); return v; }
function array(v) { if (!Array.isArray(v)) throw new Error('not a list'); return v; }
function record(v) { if (!isRecord(v)) throw new Error('not an object'); return v; }

function windowsPart(snapshot) {
  const part = el('div');
  if (!snapshot) { part.appendChild(el('p', 'No snapshot yet.', 'none')); return part; }
  part.appendChild(el('p', 'Snapshot received ' + when(snapshot.received) +
                            (snapshot.seq === null ? '' : ', seq ' + snapshot.seq)));
  if (!Array.isArray(snapshot.windows)) {
    part.appendChild(el('pre', JSON.stringify(snapshot.windows), 'body'));
    return part;
  }
  if (snapshot.windows.length === 0) {
    part.appendChild(el('p', 'No capture-excluded windows.', 'none'));
    return part;
  }
  const rows = snapshot.windows.map(w => !isRecord(w) ? rawRow(w, 10) :
      row([w.pid, w.exe_short, w.class, w.title, w.rect, w.visible, w.layer, w.alpha,
           w.heuristic, w.exe]));
  part.appendChild(table(['pid', 'program', 'owner', 'title', 'rect', 'visible', 'layer',
                          'alpha', 'heuristic', 'bundle'], rows));
  return part;
}

// One row per tool, what runs now first: "AnyDesk · running (pid 4242) · 9 times".
function toolsPart(s) {
  const part = el('div');
  if (s.vm.length === 0) part.appendChild(el('p', 'No virtual-machine signs.', 'none'));
  for (const v of s.vm) part.appendChild(el('p', when(v.received) + ' VM: ' + v.hint));
  const tools = Array.isArray(s.tool_rows) ? s.tool_rows : [];
  if (tools.length === 0) { part.appendChild(el('p', 'No tools seen.', 'none')); return part; }
  const rows = tools.map(t => {
    const running = Array.isArray(t.running) ? t.running : [];
    const times = t.times === 1 ? 'once' : t.times + ' times';
    const r = row([t.reason, t.exe, '', times, when(t.running_since), when(t.gone_at)]);
    r.title = t.reason + ': ' + times + (running.length > 0
        ? ', running since ' + when(t.running_since) : ', last gone ' + when(t.gone_at));
    r.children[2].appendChild(running.length > 0
        ? el('span', 'running (pid ' + running.join(', ') + ')', 'running') : el('span', 'gone'));
    return r;
  });
  part.appendChild(table(['tool', 'program', 'now', 'seen', 'running since', 'gone at'], rows));
  return part;
}

// How the event log tells an event: a short line or a small list, made from the parsed event. A
// type without a view, or a body its view cannot read, appears as it arrived.
function line(t) { return el('span', t); }
function list(items) {
  const ul = el('ul', undefined, 'facts');
  for (const item of items) ul.appendChild(el('li', item));
  return ul;
}
function yes(flag, t) { return flag === true ? [t] : []; }
function plural(n, one, many) { return n + ' ' + (n === 1 ? one : many); }

// The window events of the monitor loop: who owns the window, what it is called and where.
function owner(w) { return text(w.class) || text(w.exe_short) || '(no name)'; }
function who(w) { return owner(w) + ' (pid ' + int(w.pid) + ')'; }
function historic(w) { return w.heuristic === 'HISTORIC_NS_SHARING_NONE'; }
function place(w) {
  const [l, t, r, b] = array(w.rect).map(int);
  return (r - l) + '×' + (b - t) + ' at ' + l + ',' + t;
}
function windowName(w) { return text(w.title) || '(untitled)'; }
function named(w) { return owner(w) + ' — ' + windowName(w) + (historic(w) ? ' (earlier)' : ''); }
const SHOWN_WINDOWS = 6;
const SPECIFIED_VIEWS = {
  HEARTBEAT: () => line('heartbeat: the agent is alive'),
  NEW: e => {
    const w = record(e.window);
    return line(historic(w) ? who(w) + ' hid a window earlier and still runs: ' + windowName(w)
                            : who(w) + ' hides a window: ' + windowName(w) + ', ' + place(w));
  },
  GONE: e => {
    const w = record(e.window);
    return line(who(w) + ' is gone, and with it its hidden window ' + windowName(w));
  },
  SNAPSHOT: e => {
    const ws = array(e.windows).map(record);
    if (ws.length === 0) return line('no capture-excluded windows');
    const names = ws.slice(0, SHOWN_WINDOWS).map(named);
    if (ws.length > SHOWN_WINDOWS) names.push('and ' + (ws.length - SHOWN_WINDOWS) + ' more');
    return line(plural(ws.length, 'capture-excluded window', 'capture-excluded windows') + ': ' +
                names.join('; '));
  },
  ENVIRONMENT_VM_DETECTED: e => line('signs of a virtual machine: ' +
                                     text(e.hint).split(';').join(', ')),
  REMOTE_CLIENT_HIT: e => line(text(e.reason) + ' is running: ' + text(e.exe) + ' (pid ' +
                               int(e.pid) + ')'),
  REMOTE_CLIENT_GONE: e => line(text(e.reason) + ' has stopped: ' + text(e.exe) + ' (pid ' +
                                int(e.pid) + ')'),
};
const FINDINGS = new Set(['NEW', 'REMOTE_CLIENT_HIT', 'ENVIRONMENT_VM_DETECTED']);

// The extension events. A new extension type adds one row here (and one in
// extension_types.cpp).
const SIGNATURES = {
  team: e => 'Team ID ' + e.team_id + (e.signing_id ? ' (' + e.signing_id + ')' : ''),
  signed: e => 'signed without a Team ID' + (e.signing_id ? ' (' + e.signing_id + ')' : ''),
  adhoc: e => 'ad hoc signature' + (e.signing_id ? ', calls itself ' + e.signing_id : ''),
  unsigned: () => 'unsigned',
  unknown: () => 'signature not read',
};
const POLICIES = {
  regular: 'Dock icon', accessory: 'no Dock icon (accessory)',
  prohibited: 'no Dock icon, no menu bar (prohibited)', unknown: 'activation policy unknown',
};
const EXTENSION_VIEWS = {
  WINDOW_OWNER: e => line(['pid ' + e.pid + ' ' + (e.bundle_id || e.exe || '(no bundle)'),
                           SIGNATURES[e.signature](e), POLICIES[e.activation_policy]]
      .concat(yes(e.on_screen, 'on screen'), yes(e.above_normal, 'above normal windows'),
              yes(e.translucent, 'translucent'))
      .join(' · ')),
  DISPLAYS: e => e.displays.length === 0 ? line('no display') : list(e.displays.map(d =>
      [d.kind + ' ' + d.width + '×' + d.height + (d.name ? ' ' + d.name : '')]
          .concat(yes(d.main, 'main'), yes(d.mirror, 'mirrored'), yes(d.active === false, 'asleep'))
          .join(' · '))),
  SCREEN_RECORDING: e => line(e.granted === true
      ? 'Screen Recording allowed: the window list can be read'
      : 'Screen Recording NOT allowed: the agent cannot see other applications\' windows'),
  AUDIO_INPUT_START: e => line(listener(e) + ' started reading the microphone'),
  AUDIO_INPUT_STOP: e => line(listener(e) + ' stopped reading the microphone'),
  AUDIO_DEVICES: e => list(e.devices.map(d => d.name + ' (' + d.transport + ', ' +
                                              [].concat(yes(d.input, 'input'),
                                                        yes(d.output, 'output')).join('+') + ')')
      .concat(['default input: ' + (e.default_input || 'none') +
               (e.default_input_virtual === true ? ' \u2014 a VIRTUAL device' : '')],
              e.input_processes_known === true
                  ? [] : ['who reads the microphone: not told by this system'])),
  SNAPSHOT_PARTIAL: e => line('snapshot seq ' + int(e.snapshot_seq) + ' was cut to the agent\'s ' +
                              'byte budget: it lists ' +
                              plural(int(e.listed), 'window', 'windows') + ' and left ' +
                              int(e.left_out) + ' out'),
  OUTBOX_DROPPED: e => line([].concat(
      int(e.dropped) > 0 ? [plural(e.dropped, 'extension finding', 'extension findings') +
                            ' dropped by the agent while the service was out of reach'] : [],
      // An agent of the first form sends no "refused".
      e.refused !== undefined && int(e.refused) > 0 ? [plural(e.refused, 'finding', 'findings') +
                            ' set aside after the service refused them for good'] : [])
      .join(' · ')),
  CAMERAS: e => list(e.cameras.map(c => c.name + (c.builtin === true ? ' (built-in)'
                                                   : ' (NOT built-in, ' + c.transport + ')') +
                                        (c.in_use === true ? ' \u2014 IN USE' : ''))
      .concat(e.dal_plugins_known === true
                  ? [e.dal_plugins.length === 0 ? 'no DAL camera plug-in installed'
                                                : 'DAL camera plug-ins installed: ' +
                                                  e.dal_plugins.map(text).join(', ')]
                  : [])),
};
function listener(e) {
  const self = e.app_pid === e.pid && e.app === e.process;
  return (self ? e.app : e.app + ' (pid ' + e.app_pid + ') through ' + e.process) +
         ' [pid ' + e.pid + (e.bundle_id ? ', ' + e.bundle_id : '') + ']';
}

// Which "as received" bodies the reader opened, so that a refresh keeps them open.
const opened = new Set();
function rawBody(e, label) {
  const raw = el('details');
  raw.open = opened.has(e.id);
  raw.addEventListener('toggle', () => { if (raw.open) opened.add(e.id); else opened.delete(e.id); });
  raw.appendChild(el('summary', label));
  raw.appendChild(el('pre', e.raw, 'body'));
  return raw;
}
function whatCell(e) {
  const td = el('td', undefined, 'what');
  const view = SPECIFIED_VIEWS[e.type] || EXTENSION_VIEWS[e.type];
  if (view && isRecord(e.event)) {
    try {
      td.appendChild(view(e.event));
      td.appendChild(rawBody(e, 'as received'));
      return td;
    } catch (err) {
      td.replaceChildren();
    }
  }
  td.appendChild(el('span', view ? 'a body this page cannot read:' : 'an event without a summary:',
                    'none'));
  td.appendChild(el('pre', String(e.raw), 'body'));
  return td;
}

function logPart(log) {
  // Events and ends, newest first.
  const entries = log.events.map(e => ({at: e.received, order: e.id, e}))
      .concat(log.ends.map(end => ({at: end.received, order: Infinity, end})))
      .sort((a, b) => b.at - a.at || b.order - a.order);
  const rows = [];
  for (const {e, end} of entries) {
    if (end) {
      rows.push(row([when(end.received), end.form, 'END OF SESSION', '', '', '']));
      rows[rows.length - 1].children[0].className = 'when';
      continue;
    }
    const cls = e.not_increasing ? 'bad' : FINDINGS.has(e.type) ? 'finding' : '';
    const r = row([when(e.received), e.form, e.type, e.seq === null ? '' : e.seq, '',
                   e.not_increasing ? 'seq did not increase (a restart, or a second sender)' : ''],
                  cls);
    r.children[0].className = 'when';
    r.replaceChild(whatCell(e), r.children[4]);
    rows.push(r);
    // Older than this event, so below it.
    if (e.missing_before > 0) {
      rows.push(row(['', '', '', '', e.missing_before + ' event(s) missing (seq gap)', ''], 'gap'));
    }
  }
  return table(['received', 'form', 'type', 'seq', 'what happened', 'note'], rows);
}

// The strip at the top of a session: snapshots as ticks, findings as marks, silences and seq
// restarts shaded, from the first event to now (or to the end of the session).
function timelinePart(tl, s) {
  const part = el('div');
  const last = s.state === 'ended' && s.last_end !== null ? s.last_end : tl.now;
  const start = tl.start;
  const span = Math.max(last - start, 1);
  const x = t => Math.min(100, Math.max(0, (t - start) / span * 100)) + '%';
  const strip = el('div', undefined, 'timeline');
  strip.title = 'from ' + when(start) + ' to ' + when(last);
  const put = (cls, t, title, to) => {
    const d = el('div', undefined, cls);
    d.style.left = x(t);
    if (to !== undefined) d.style.width = 'calc(' + x(to) + ' - ' + x(t) + ')';
    d.title = title;
    strip.appendChild(d);
  };
  for (const g of tl.gaps) put('tl-gap', g.from, 'no event from ' + when(g.from) + ' to ' + when(g.to), g.to);
  for (const g of tl.snapshot_gaps) {
    put('tl-snapgap', g.from, 'no snapshot from ' + when(g.from) + ' to ' + when(g.to), g.to);
  }
  for (const m of tl.marks) put('tl-' + m.kind, m.t, when(m.t) + ' ' + m.type);
  for (const m of tl.missing) put('tl-missing', m.t, when(m.t) + ': ' + m.count + ' event(s) missing');
  for (const r of tl.restarts) {
    put('tl-restart', r.t, when(r.t) + ': seq back to ' + r.seq + ' after ' + r.after);
  }
  for (const t of tl.ends) put('tl-end', t, when(t) + ' END OF SESSION');
  part.appendChild(strip);
  const axis = el('div', undefined, 'tl-axis');
  axis.appendChild(el('span', when(start)));
  axis.appendChild(el('span', when(start + span / 2)));
  axis.appendChild(el('span', s.state === 'ended' ? when(last) + ' (ended)' : when(last) + ' (now)'));
  part.appendChild(axis);
  const legend = el('div', undefined, 'tl-legend');
  for (const [cls, name] of [['tl-snapshot', 'snapshot'], ['tl-finding', 'finding'],
                             ['tl-cleared', 'gone'], ['tl-extension', 'extension event'],
                             ['tl-gap', 'no event for over 20 s'], ['tl-snapgap', 'snapshot missed'],
                             ['tl-restart', 'seq restart'], ['tl-missing', 'seq gap'],
                             ['tl-end', 'end of session']]) {
    const key = el('span', undefined, 'key ' + cls);
    key.style.position = 'static';
    legend.appendChild(key);
    legend.appendChild(document.createTextNode(name));
  }
  part.appendChild(legend);
  // What the shading means, in words.
  const notes = [];
  for (const g of tl.gaps) {
    notes.push('No event for ' + Math.round(g.to - g.from) + ' s, from ' + when(g.from) + ' to ' +
               when(g.to) + ': the agent was not reporting.');
  }
  for (const r of tl.restarts) {
    notes.push('At ' + when(r.t) + ' seq went back to ' + r.seq + ' after ' + r.after +
               ': the agent was started again, or a second sender posts with the Token.');
  }
  let missing = 0;
  for (const m of tl.missing) missing += m.count;
  if (missing > 0) notes.push(plural(missing, 'event', 'events') + ' missing by seq: deliveries failed.');
  if (tl.shown < s.events) notes.push('The newest ' + tl.shown + ' of ' + s.events + ' events are drawn.');
  if (notes.length > 0) part.appendChild(list(notes)).className = 'tl-notes';
  return part;
}

// Only a fetch that gets no answer at all means the server is unreachable.
class Unreachable extends Error {}
async function getJson(url) {
  let r;
  try {
    r = await fetch(url, {cache: 'no-store'});
  } catch (err) {
    throw new Unreachable(err.message);
  }
  if (!r.ok) throw new Error(url + ' answered ' + r.status);
  return r.json();
}

// The overview: one row per session, each a link to its page.
function overview(sessions) {
  const part = el('section');
  part.appendChild(el('h2', 'Sessions'));
  if (sessions.length === 0) { part.appendChild(el('p', 'No session yet.', 'none')); return part; }
  const rows = sessions.map(s => {
    if (!isRecord(s) || typeof s.sid !== 'string') return rawRow(s, 6);
    const r = row(['', '', s.events, ago(s.since_last_s), '', '']);
    const a = el('a', 'Session ' + s.sid);
    a.href = sessionLink(s.sid);
    r.children[0].appendChild(a);
    r.children[1].appendChild(el('span', s.state, 'pill ' + s.state));
    const windows = s.snapshot && Array.isArray(s.snapshot.windows) ? s.snapshot.windows.length : 0;
    const running = Array.isArray(s.tool_rows) ? s.tool_rows.filter(t => Array.isArray(t.running) &&
                                                                         t.running.length > 0) : [];
    r.children[4].textContent = plural(windows, 'hidden window', 'hidden windows') + ' · ' +
        (running.length === 0 ? 'no tool running' : 'running: ' + running.map(t => t.reason).join(', '));
    r.children[5].textContent = (s.missing_seq > 0 ? s.missing_seq + ' missing by seq' : '') +
                                (s.configured ? '' : ' not accepting (not configured now)');
    return r;
  });
  part.appendChild(table(['session', 'state', 'events', 'last event', 'now', 'notes'], rows));
  return part;
}

async function sessionPage(sid, sessions) {
  const s = sessions.find(x => isRecord(x) && x.sid === sid);
  const sec = el('section', undefined, 'session');
  const back = el('a', '← all sessions');
  back.href = '/';
  sec.appendChild(back);
  if (!s) {
    sec.appendChild(el('h2', 'Session ' + sid));
    sec.appendChild(el('p', 'This server knows no such session.', 'none'));
    return sec;
  }
  try {
    await sessionParts(s, sec);
  } catch (err) {
    if (err instanceof Unreachable) throw err;
    // A session that cannot be drawn is shown as its raw text.
    sec.appendChild(el('p', 'Cannot show this session as a page (' + err.message + '):'));
    sec.appendChild(el('pre', JSON.stringify(s), 'body'));
  }
  return sec;
}

async function sessionParts(s, sec) {
  const h = el('h2', 'Session ' + s.sid);
  h.appendChild(el('span', s.state, 'pill ' + s.state));
  sec.appendChild(h);
  // The header tells the current state: a session that was ended and then carried on (a new
  // run of the agent with the same credentials) is not "ended".
  const endNote = s.last_end === null ? '' : s.state === 'ended' ? ' · ended ' + when(s.last_end)
                                                                  : ' · an earlier run ended ' + when(s.last_end);
  sec.appendChild(el('p', ago(s.since_last_s) + ' · ' + s.events + ' events · ' +
                          s.missing_seq + ' missing by seq' + endNote +
                          (s.configured ? '' : ' · not accepting (not configured now)')));
  const base = '/dev/sessions/' + encodeURIComponent(s.sid);
  const [tl, log] = await Promise.all([getJson(base + '/timeline'),
                                       getJson(base + '/events?limit=200')]);
  sec.appendChild(el('h3', 'Timeline'));
  sec.appendChild(timelinePart(tl, s));
  sec.appendChild(el('h3', 'Capture-excluded windows (latest snapshot)'));
  sec.appendChild(windowsPart(s.snapshot));
  sec.appendChild(el('h3', 'Virtual machine and remote-access tools'));
  sec.appendChild(toolsPart(s));
  sec.appendChild(el('h3', 'Event log (newest first, newest 200)'));
  sec.appendChild(logPart(log));
}

async function refresh() {
  const status = document.getElementById('status');
  const sid = new URLSearchParams(location.search).get('session');
  try {
    const sessions = await getJson('/dev/sessions');
    const part = sid === null ? overview(sessions) : await sessionPage(sid, sessions);
    document.getElementById('sessions').replaceChildren(part);
    status.textContent = 'Updated ' + new Date().toLocaleTimeString();
  } catch (err) {
    status.textContent = (err instanceof Unreachable ? 'Server unreachable: ' : 'Cannot show: ') +
                         err.message;
  }
}
// The next refresh is planned when this one is done, so a slow answer never piles requests up.
async function loop() {
  await refresh();
  setTimeout(loop, 2000);
}
loop();
)js";

}  // namespace

std::string_view dashboard_html() { return kHtml; }
std::string_view dashboard_js() { return kJs; }
std::string_view dashboard_css() { return kCss; }

}  // namespace velmora::devserver
