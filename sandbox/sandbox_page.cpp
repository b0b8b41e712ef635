/*
 * Builds the sandbox's HTML page, which does its work in the browser: it reads the fault choices
 * embedded by the server, builds one form per endpoint, and polls /sandbox/state every 2 seconds
 * to fill the faults, reports and worklogs tables, at most 20 rows each, newest first. Applying or
 * clearing one fault POSTs JSON to /sandbox/faults and Clear all sends DELETE; after success only
 * the forms of the endpoints changed are refilled from the reply, so a half-edited form elsewhere
 * keeps its values. On a refused change the page shows the reply's error and leaves the forms as
 * they were.
 */
#include "sandbox/sandbox_page.h"

#include "sandbox/fault.h"

namespace kestro::sandbox {

namespace {

// Filled by the page itself from /sandbox/state, so that it refreshes without reloading;
// every value is put in as text, never as markup. The fault controls are built from the
// choices the server puts in, so that the page offers exactly what the control endpoint
// accepts.
constexpr const char* kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Kestro sandbox</title>
<style>
body { font-family: sans-serif; margin: 24px; color: #1D1B20; background: #FEF7FF; }
h1 { color: #68548E; } table { border-collapse: collapse; margin-bottom: 24px; }
td, th { border-bottom: 1px solid #CBC4CF; padding: 4px 12px; text-align: left; }
.ok { color: #2E7D32; }
fieldset { border: 1px solid #CBC4CF; margin: 0 0 12px; padding: 8px 12px; }
legend { font-weight: bold; }
fieldset label { display: inline-block; margin: 4px 16px 4px 0; }
#fault-message { margin-left: 12px; }
</style></head><body>
<h1>Kestro sandbox</h1>
<p>Stands in for the Jira server and the tracker server. Refreshes every 2 seconds.</p>
<h2>Faults</h2>
<p>Each endpoint answers normally until it is given a fault here or through
<code>/sandbox/faults</code>.</p>
<table><thead><tr><th>Endpoint</th><th>Status</th><th>Body</th><th>Delay (ms)</th>
<th>Connection</th><th>Redirect</th><th>Cookie</th><th>Acted on</th></tr></thead>
<tbody id="faults"></tbody></table>
<p><button type="button" id="clear-all">Clear all faults</button><span id="fault-message"
role="status"></span></p>
<div id="fault-forms"></div>
<h2>Activity reports</h2>
<table><thead><tr><th>Received (UTC)</th><th>User</th><th>Device</th><th>Application</th>
<th>Issue</th><th>Idle</th><th>Version</th><th>Signature</th></tr></thead><tbody id="reports"></tbody></table>
<h2>Worklogs</h2>
<table><thead><tr><th>Received (UTC)</th><th>Id</th><th>Issue</th><th>Author</th>
<th>Token's user</th><th>Seconds</th><th>Comment</th><th>Started (as sent)</th></tr></thead>
<tbody id="worklogs"></tbody></table>
<script id="fault-choices" type="application/json">@FAULT_CHOICES@</script>
<script>
const choices = JSON.parse(document.getElementById('fault-choices').textContent);
const allEndpoints = choices.endpoints.map(endpoint => endpoint.name);
const megabytes = bytes => `${bytes / 1048576} MB`;
const statuses = [null, 200, 400, 401, 403, 404, 429, 500, 502, 503, 504]
  .map(status => [status === null ? '' : String(status), status === null ? 'normal' : String(status)]);
const delays = [[0, 'none'], [1000, '1 s'], [5000, '5 s'], [30000, '30 s'], [120000, '2 min'],
  [600000, '10 min']];
const lateActs = [[0, 'at once'], [5000, '5 s later'], [40000, '40 s later'],
  [120000, '2 min later'], [600000, '10 min later']];
const sizes = [1048576, choices.default_body_bytes, choices.max_body_bytes]
  .map(bytes => [bytes, megabytes(bytes)]);

function element(tag, properties, children = []) {
  const node = Object.assign(document.createElement(tag), properties);
  node.append(...children);
  return node;
}
function labelled(text, control) {
  return element('label', {}, [text + ' ', control]);
}
function select(name, options) {
  return element('select', {name}, options.map(([value, text]) =>
    element('option', {value: String(value), textContent: text})));
}
function checkbox(name, text, checked = false) {
  return element('label', {}, [element('input', {type: 'checkbox', name, checked}), ' ' + text]);
}
// A value set through the control endpoint may be one the list does not offer.
function choose(control, value) {
  const text = value === null ? '' : String(value);
  if (![...control.options].some(option => option.value === text)) {
    control.append(element('option', {value: text, textContent: text}));
  }
  control.value = text;
}

function faultForm(endpoint) {
  const form = element('form', {}, [element('fieldset', {}, [
    element('legend', {textContent: `${endpoint.name}: ${endpoint.request}`}),
    labelled('Status', select('status', statuses)),
    labelled('Body', select('body', choices.bodies.map(body => [body, body]))),
    labelled('Huge body size', select('body_bytes', sizes)),
    labelled('Delay', select('delay_ms', delays)),
    labelled('Connection', select('connection',
      choices.connections.map(connection => [connection, connection]))),
    checkbox('redirect', 'Redirect'),
    checkbox('set_cookie', 'Set a cookie'),
    checkbox('handled', 'Act on the request', true),
    labelled('Act on it', select('handled_after_ms', lateActs)),
    element('button', {type: 'submit', textContent: 'Apply'}),
    ' ',
    element('button', {type: 'button', textContent: 'Clear',
      onclick: () => change('POST', {[endpoint.name]: null})}),
  ])]);
  form.dataset.endpoint = endpoint.name;
  form.addEventListener('submit', event => {
    event.preventDefault();
    change('POST', {[endpoint.name]: faultOf(form.elements)});
  });
  return form;
}
function faultOf(controls) {
  return {
    status: controls.status.value === '' ? null : Number(controls.status.value),
    body: controls.body.value,
    body_bytes: Number(controls.body_bytes.value),
    delay_ms: Number(controls.delay_ms.value),
    connection: controls.connection.value,
    redirect: controls.redirect.checked,
    set_cookie: controls.set_cookie.checked,
    handled: controls.handled.checked,
    handled_after_ms: Number(controls.handled_after_ms.value),
  };
}
const normal = {status: null, body: 'normal', body_bytes: choices.default_body_bytes, delay_ms: 0,
  connection: 'reply', redirect: false, set_cookie: false, handled: true, handled_after_ms: 0};
function showForms(faults, names) {
  for (const form of document.querySelectorAll('#fault-forms form')) {
    if (!names.includes(form.dataset.endpoint)) continue;
    const fault = faults[form.dataset.endpoint] || normal;
    const controls = form.elements;
    for (const name of ['status', 'body', 'body_bytes', 'delay_ms', 'connection',
      'handled_after_ms']) {
      choose(controls[name], fault[name]);
    }
    controls.redirect.checked = fault.redirect;
    controls.set_cookie.checked = fault.set_cookie;
    controls.handled.checked = fault.handled;
  }
}
async function change(method, changes) {
  const message = document.getElementById('fault-message');
  try {
    const request = {method};
    if (changes !== undefined) {
      request.headers = {'Content-Type': 'application/json'};
      request.body = JSON.stringify(changes);
    }
    const response = await fetch('/sandbox/faults', request);
    const reply = await response.json();
    if (!response.ok) {
      message.textContent = reply.error;
      return;
    }
    message.textContent = 'Faults changed.';
    showForms(reply, changes ? Object.keys(changes) : allEndpoints);
    refresh();
  } catch (e) {
    message.textContent = 'The sandbox did not answer: ' + e;
  }
}

function fill(id, rows, columns) {
  const body = document.getElementById(id);
  body.replaceChildren(...rows.map(row => {
    const tr = document.createElement('tr');
    for (const column of columns) {
      const td = document.createElement('td');
      const value = column(row);
      td.textContent = value;
      if (value === 'verified') td.className = 'ok';
      tr.appendChild(td);
    }
    return tr;
  }));
}
const newestFirst = rows => rows.slice(-20).reverse();
async function refresh() {
  try {
    const state = await (await fetch('/sandbox/state')).json();
    const faults = choices.endpoints.filter(endpoint => endpoint.name in state.faults)
      .map(endpoint => ({name: endpoint.name, ...state.faults[endpoint.name]}));
    fill('faults', faults, [f => f.name, f => f.status === null ? 'normal' : String(f.status),
      f => f.body === 'huge' ? `huge (${megabytes(f.body_bytes)})` : f.body,
      f => String(f.delay_ms), f => f.connection, f => f.redirect ? 'yes' : '',
      f => f.set_cookie ? 'yes' : '',
      f => !f.handled ? 'no' : f.handled_after_ms > 0 ? `${f.handled_after_ms} ms later` : '']);
    fill('reports', newestFirst(state.reports), [r => r.at, r => r.user, r => r.macaddr,
      r => r.process_name, r => r.jira_task_name, r => String(r.is_idle), r => r.client_version,
      r => r.signature_verified ? 'verified' : 'wrong']);
    fill('worklogs', newestFirst(state.worklogs), [w => w.at, w => w.id, w => w.issue,
      w => w.author, w => w.booked_as, w => String(w.timeSpentSeconds), w => w.comment,
      w => w.started]);
  } catch (e) {}
}

document.getElementById('fault-forms').append(...choices.endpoints.map(faultForm));
document.getElementById('clear-all').addEventListener('click', () => change('DELETE'));
fetch('/sandbox/faults').then(response => response.json())
  .then(faults => showForms(faults, allEndpoints))
  .catch(() => {});
refresh();
setInterval(refresh, 2000);
</script></body></html>
)";

}  // namespace

// Replaces the placeholder with faultChoices() dumped as JSON, giving the script its endpoints,
// body and connection names, and the default and largest Huge sizes it offers. The dump sits in a
// script element of type application/json, which the browser does not run; the page reads it with
// JSON.parse on load.
QByteArray sandboxPage() {
    // The choices are fixed names and requests; none holds "</", so they cannot end the
    // script element they are put in.
    return QByteArray(kPage).replace("@FAULT_CHOICES@",
                                     QByteArray::fromStdString(faultChoices().dump()));
}

}  // namespace kestro::sandbox
