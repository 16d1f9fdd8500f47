// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard: the satellite's state, latest values, plots over a time
// range kept in the address, passes, stations and frames, alarms and events,
// from the server's API, refreshed by polling while the page is open.
'use strict';

const POLL_MS = 5000;
const MINUTE_MS = 60 * 1000;
const DAY_MS = 24 * 3600 * 1000;
// Frames this far apart are different passes: velkor-server writes the
// telemetry window's gap in place of the word in at-signs.
const PASS_GAP_MS = 1000 * @PASS_GAP_SECONDS@;
const PASS_LIST_MS = 7 * DAY_MS;  // the pass view lists the passes this far back from the range's end
const FIRST_PLOTS = [['obc_temp_c'], ['battery_temp_c'], ['bus_voltage_v'], ['bus_current_ma']];
const COLOURS = ['#1f6fb2', '#c0392b', '#2e8b57', '#8e44ad', '#d35400', '#16a085'];
const MARKS = { green: '✓', yellow: '▲', red: '✖' };
const STATE_WORDS = { green: 'within limits', yellow: 'yellow', red: 'red' };

const state = {
  fields: [],            // from /api/latest: name, unit, limits ...
  latest: null,          // the newest answer of /api/latest
  latestAt: 0,           // when it came (the page's clock), so ages keep counting
  range: { from: '', to: '' },  // as in the address: '' (the last pass), now-…, ISO 8601
  plots: [],             // {fields, box, chart, note}
  frames: -1,
  requests: new Map(),   // the newest request of each kind: older answers are dropped
  member: null,
  signIn: false,         // the server has sign-in
};

const $ = (selector) => document.querySelector(selector);

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A 404 from an endpoint this server does not have is "nothing there".
async function fetchOk(path, options) {
  const response = await fetch(path, Object.assign({ cache: 'no-store', credentials: 'same-origin' }, options));
  if (response.status === 404) return null;
  if (!response.ok) throw new Error(path.split('?')[0] + ': ' + response.status);
  return response;
}

async function json(path) {
  const response = await fetchOk(path);
  return response && response.json();
}

// Runs `work` as the newest request of its kind; its result is handed to
// `show` only if no newer request of that kind was started meanwhile.
async function newest(kind, work, show) {
  const ticket = (state.requests.get(kind) || 0) + 1;
  state.requests.set(kind, ticket);
  const result = await work();
  if (state.requests.get(kind) === ticket) show(result);
}

// ---- texts ---------------------------------------------------------------

// A field's name as the telemetry window gives it, from the server; the
// column name for a field the server did not describe.
function label(name) {
  const field = state.fields.find((f) => f.name === name);
  return field && field.label ? field.label : name;
}

function utc(ms, withSeconds) {
  const text = new Date(ms).toISOString().replace('T', ' ');
  return withSeconds ? text.slice(0, 19) : text.slice(0, 16);
}

function age(ms, now) {
  const seconds = Math.max(0, Math.round((now - ms) / 1000));
  if (seconds < 90) return seconds + ' s ago';
  if (seconds < 90 * 60) return Math.round(seconds / 60) + ' min ago';
  if (seconds < 48 * 3600) return Math.round(seconds / 3600) + ' h ago';
  return Math.round(seconds / 86400) + ' days ago';
}

// A value with the field's decimals, as the windows write it.
function number(value, decimals) {
  if (value === null || value === undefined) return '–';
  return decimals === undefined ? String(Math.round(value * 1000) / 1000) : value.toFixed(decimals);
}

function withUnit(value, unit, decimals) {
  return number(value, decimals) + (unit && value !== null && value !== undefined ? ' ' + unit : '');
}

function fieldNamed(name) {
  return state.fields.find((f) => f.name === name) || { name, unit: '', limits: [null, null, null, null] };
}

// The server's clock, moved on by the time since its answer.
function serverNow() {
  return state.latest ? state.latest.now + (Date.now() - state.latestAt) : Date.now();
}

// ---- time ranges ---------------------------------------------------------

const UNIT_MS = { s: 1000, m: MINUTE_MS, h: 3600 * 1000, d: DAY_MS, w: 7 * DAY_MS, y: 365 * DAY_MS };

// "now" is the last frame heard: for a satellite heard now it is the clock,
// and a sample or an archive still shows its last day instead of nothing.
function nowMs() {
  const heard = state.latest && state.latest.last_heard;
  return heard === null || heard === undefined ? serverNow() : heard + MINUTE_MS;
}

// A time as the address writes it: now, now-6h, ISO 8601, ms; null if not one.
function parseTime(text) {
  const trimmed = text.trim();
  const relative = /^now(?:-(\d+)([smhdwy]))?$/.exec(trimmed);
  if (relative) return nowMs() - (relative[1] ? Number(relative[1]) * UNIT_MS[relative[2]] : 0);
  if (/^\d+$/.test(trimmed)) return Number(trimmed);
  const iso = /^\d{4}-\d\d-\d\d([T ]\d\d:\d\d(:\d\d(\.\d+)?)?)?(Z|[+-]\d\d:?\d\d)?$/.exec(trimmed);
  if (!iso) return null;
  const text8601 = trimmed.replace(' ', 'T') + (iso[1] ? (iso[4] ? '' : 'Z') : 'T00:00Z');
  const ms = Date.parse(text8601);
  return Number.isNaN(ms) ? null : ms;
}

function isoText(ms) {
  return new Date(ms).toISOString().replace(/:00\.000Z$/, 'Z').replace(/\.000Z$/, 'Z');
}

// The last pass: its start and end from the server's passes of the last two
// days of data.
async function lastPass() {
  const end = nowMs();
  const passes = await json('/api/passes?from=' + Math.round(end - 2 * DAY_MS) + '&to=' + Math.round(end));
  const pass = passes && passes.length ? passes[passes.length - 1] : null;
  return pass ? { from: pass.start - 30 * 1000, to: pass.end + 30 * 1000 } : { from: end - 3600 * 1000, to: end };
}

// The range the plots show, in ms; null ends for "everything".
async function resolvedRange() {
  const { from, to } = state.range;
  if (from === '' && to === '') return lastPass();
  if (from === 'all') return { from: null, to: null };
  const end = to === '' ? nowMs() : parseTime(to);
  const start = parseTime(from);
  if (start === null || end === null || start >= end) throw new Error('not a time range: ' + from + ' to ' + to);
  return { from: start, to: end };
}

// ---- the address ---------------------------------------------------------

// Times stay readable in the address: 2024-09-04T00:09:00Z, not %3A.
const addressText = (text) => encodeURIComponent(text).replace(/%3A/g, ':');

function addressQuery() {
  const parts = [];
  if (state.range.from) parts.push('from=' + addressText(state.range.from));
  if (state.range.to) parts.push('to=' + addressText(state.range.to));
  const fields = state.plots.map((p) => p.fields.join('+')).join(',');
  parts.push('fields=' + fields);
  return '?' + parts.join('&');
}

// Fields of one plot are joined by "+", plots by ",".
function readAddress() {
  const params = new URLSearchParams(location.search);
  state.range = { from: params.get('from') || '', to: params.get('to') || '' };
  if (!params.has('fields')) return FIRST_PLOTS;
  return params.get('fields').split(',').map((plot) => plot.split(/[+ ]/).filter((n) => state.fields.some((f) => f.name === n)))
    .filter((fields) => fields.length);
}

function remember(replace) {
  const query = addressQuery();
  if (query === location.search) return;
  if (replace) history.replaceState(null, '', query);
  else history.pushState(null, '', query);
}

// A new range chosen by the user: into the address, a step of its history.
function chooseRange(from, to) {
  state.range = { from, to };
  remember(false);
  showPicker();
  refreshPlots();
}

function showPicker() {
  const { from, to } = state.range;
  const quick = from === '' && to === '' ? 'pass' : from === 'all' ? 'all' : to === '' || to === 'now' ? from : 'custom';
  $('#quick').value = [...$('#quick').options].some((o) => o.value === quick) ? quick : 'custom';
  $('#from').value = from === 'all' ? '' : from;
  $('#to').value = to;
}

function stepRange(direction) {
  resolvedRange().then((range) => {
    if (range.from === null) return;
    const width = range.to - range.from;
    chooseRange(isoText(range.from + direction * width), isoText(range.to + direction * width));
  }).catch(showProblem);
}

// ---- plots ---------------------------------------------------------------

// Time ticks in UTC on round steps; a tick shows the date under its time
// where the range starts and where it crosses midnight, the year where it
// crosses one. [step, text, on a new year, month, day, hour, minute, second, mode]
const TIME_TICKS = [
  [365 * 86400, '{YYYY}', null, null, null, null, null, null, 1],
  [28 * 86400, '{YYYY}-{MM}', null, null, null, null, null, null, 1],
  [86400, '{MM}-{DD}', '\n{YYYY}', null, null, null, null, null, 1],
  [3600, '{HH}:{mm}', '\n{YYYY}-{MM}-{DD}', null, '\n{YYYY}-{MM}-{DD}', null, null, null, 1],
  [60, '{HH}:{mm}', '\n{YYYY}-{MM}-{DD}', null, '\n{YYYY}-{MM}-{DD}', null, null, null, 1],
  [1, '{HH}:{mm}:{ss}', '\n{YYYY}-{MM}-{DD}', null, '\n{YYYY}-{MM}-{DD}', null, null, null, 1],
];

function plotHeight() {
  return window.innerWidth <= 600 ? 190 : 230;
}

function makePlot(fields) {
  const box = element('div', 'plot');
  box.dataset.plot = fields.join(',');
  const title = element('h3', '', fields.map((n) => label(n)).join(', '));
  const close = element('button', 'close', '×');
  close.type = 'button';
  close.title = 'Remove this plot';
  const add = element('select', 'add-field');
  add.title = 'Another field on this plot';
  add.append(new Option('+ field', ''));
  for (const field of state.fields) if (!fields.includes(field.name)) add.append(new Option(label(field.name), field.name));
  const area = element('div', 'area');
  const note = element('div', 'empty');
  box.append(title, close, add, area, note);
  $('#plots').append(box);
  const plot = { fields, box, area, note, chart: null, data: null };
  close.addEventListener('click', () => removePlot(plot));
  add.addEventListener('change', () => {
    if (add.value) {
      plot.fields = fields.concat(add.value);
      rebuildPlot(plot);
      remember(false);
      refreshPlots();
    }
  });
  state.plots.push(plot);
  return plot;
}

function rebuildPlot(plot) {
  const index = state.plots.indexOf(plot);
  if (plot.chart) plot.chart.destroy();
  const fresh = makePlot(plot.fields);
  state.plots.pop();
  plot.box.replaceWith(fresh.box);
  state.plots[index] = fresh;
}

function removePlot(plot) {
  if (plot.chart) plot.chart.destroy();
  plot.box.remove();
  state.plots.splice(state.plots.indexOf(plot), 1);
  remember(false);
}

// Fields of one unit share an axis, as in the telemetry window: the first
// unit's on the left (scale "y"), the others' on the right.
function unitsOf(fields) {
  return [...new Set(fields.map((n) => fieldNamed(n).unit))];
}

function scaleOf(units, unit) {
  const index = units.indexOf(unit);
  return index === 0 ? 'y' : 'y' + (index + 1);
}

// A series' values shown with its unit; the time to the second, in UTC.
function seriesOptions(fields, banded) {
  const units = unitsOf(fields);
  const series = [{ value: (u, v) => (v === null ? '–' : utc(v * 1000, true) + ' UTC') }];
  fields.forEach((name, i) => {
    const { unit, decimals } = fieldNamed(name);
    const common = { stroke: COLOURS[i % COLOURS.length], scale: scaleOf(units, unit), spanGaps: false,
      value: (u, v) => withUnit(v, unit, decimals) };
    if (banded) {
      series.push(Object.assign({ label: label(name) + ' highest', width: 1 }, common));
      series.push(Object.assign({ label: label(name) + ' lowest', width: 1 }, common));
    } else {
      series.push(Object.assign({ label: label(name), width: 1.5 }, common));
    }
  });
  return series;
}

function valueAxes(units) {
  return units.map((unit, i) => ({ scale: scaleOf(units, unit), label: unit, size: 56, labelSize: 18,
    side: i === 0 ? 3 : 1, grid: { show: i === 0 } }));
}

function makeChart(plot, banded) {
  const fields = plot.fields;
  const units = unitsOf(fields);
  const options = {
    width: Math.max(200, plot.area.clientWidth),
    height: plotHeight(),
    tzDate: (ts) => uPlot.tzDate(new Date(ts * 1000), 'Etc/UTC'),
    series: seriesOptions(fields, banded),
    bands: banded ? fields.map((n, i) => ({ series: [1 + 2 * i, 2 + 2 * i], fill: COLOURS[i % COLOURS.length] + '55' })) : [],
    scales: { x: { time: true } },
    axes: [
      { values: TIME_TICKS, space: 70, size: 46 },
      ...valueAxes(units),
    ],
    legend: { show: false },
    cursor: {
      sync: { key: 'velkor-plots' },
      drag: { x: true, y: false, setScale: false },
      points: { size: 6 },
    },
    hooks: {
      setSelect: [(u) => zoomToSelection(u)],
      setCursor: [(u) => showTooltip(plot, u)],
      drawClear: [(u) => drawLimitBands(u, fields)],
    },
    plugins: [touchZoom()],
  };
  return new uPlot(options, [[]].concat(options.series.slice(1).map(() => [])), plot.area);
}

// Drag across a plot: every plot shows the time dragged over.
function zoomToSelection(u) {
  if (u.select.width < 8) return;
  const from = u.posToVal(u.select.left, 'x') * 1000;
  const to = u.posToVal(u.select.left + u.select.width, 'x') * 1000;
  u.setSelect({ left: 0, top: 0, width: 0, height: 0 }, false);
  chooseRange(isoText(Math.round(from)), isoText(Math.round(to)));
}

// The value of each field at the cursor with its unit, and the time to the second.
function showTooltip(plot, u) {
  let tip = plot.box.querySelector('.tooltip');
  const index = u.cursor.idx;
  if (index === null || index === undefined || u.cursor.left < 0) {
    if (tip) tip.hidden = true;
    return;
  }
  if (!tip) {
    tip = element('div', 'tooltip');
    plot.area.append(tip);
  }
  const lines = [u.series[0].value(u, u.data[0][index])];
  for (let s = 1; s < u.series.length; ++s) {
    const value = u.data[s][index];
    if (value !== null && value !== undefined) lines.push(u.series[s].label + ': ' + u.series[s].value(u, value));
  }
  tip.textContent = lines.join('\n');
  tip.hidden = false;
  // Beside the cursor on the side with more room, clear of the values under it.
  const left = u.over.offsetLeft + u.cursor.left;
  const onRight = u.cursor.left < u.over.clientWidth / 2;
  tip.style.left = Math.max(0, onRight ? left + 12 : left - tip.offsetWidth - 12) + 'px';
  tip.style.top = u.over.offsetTop + 4 + 'px';
}

// The limits of a plot of one field as bands behind its line: yellow between
// the yellow and red bounds, red past the red ones.
function drawLimitBands(u, fields) {
  if (fields.length !== 1) return;
  const [redLow, yellowLow, yellowHigh, redHigh] = fieldNamed(fields[0]).limits || [];
  const { top, height, left, width } = u.bbox;
  const y = (value) => Math.max(top, Math.min(top + height, u.valToPos(value, 'y', true)));
  const band = (low, high, colour) => {
    const y0 = y(low === null ? u.scales.y.min : low), y1 = y(high === null ? u.scales.y.max : high);
    if (Math.abs(y0 - y1) < 1) return;
    u.ctx.fillStyle = colour;
    u.ctx.fillRect(left, Math.min(y0, y1), width, Math.abs(y0 - y1));
  };
  if (u.scales.y.min === undefined || u.scales.y.min === null) return;
  u.ctx.save();
  const yellow = 'rgba(240, 190, 40, 0.18)', red = 'rgba(220, 50, 40, 0.16)';
  if (redLow !== null && redLow !== undefined) band(null, redLow, red);
  if (yellowLow !== null && yellowLow !== undefined) band(redLow ?? null, yellowLow, yellow);
  if (yellowHigh !== null && yellowHigh !== undefined) band(yellowHigh, redHigh ?? null, yellow);
  if (redHigh !== null && redHigh !== undefined) band(redHigh, null, red);
  u.ctx.restore();
}

// Touch: two fingers pinch the time, one drags it; the new range is shown
// with fresh points when the fingers lift.
function touchZoom() {
  return {
    hooks: {
      init(u) {
        const over = u.over;
        let start = null;
        const xs = (touches) => [...touches].map((t) => t.clientX - over.getBoundingClientRect().left);
        over.addEventListener('touchstart', (event) => {
          start = { xs: xs(event.touches), y: event.touches[0].clientY, min: u.scales.x.min, max: u.scales.x.max };
          if (event.touches.length === 2) event.preventDefault();
        }, { passive: false });
        over.addEventListener('touchmove', (event) => {
          if (!start) return;
          const now = xs(event.touches);
          const perPixel = (start.max - start.min) / over.clientWidth;
          let min = start.min, max = start.max;
          if (now.length === 2 && start.xs.length === 2) {
            const was = Math.abs(start.xs[1] - start.xs[0]) || 1, is = Math.abs(now[1] - now[0]) || 1;
            const centre = start.min + ((start.xs[0] + start.xs[1]) / 2) * perPixel;
            const scale = was / is;
            const shift = ((now[0] + now[1]) / 2 - (start.xs[0] + start.xs[1]) / 2) * perPixel * scale;
            min = centre - (centre - start.min) * scale - shift;
            max = centre + (start.max - centre) * scale - shift;
          } else if (now.length === 1 && start.xs.length === 1) {
            const shift = (now[0] - start.xs[0]) * perPixel;
            const across = Math.abs(now[0] - start.xs[0]), down = Math.abs(event.touches[0].clientY - start.y);
            if (across < 10 || down > across) return;  // a tap, or the page scrolling
            min -= shift;
            max -= shift;
          } else return;
          event.preventDefault();
          for (const plot of state.plots) if (plot.chart) plot.chart.setScale('x', { min, max });
        }, { passive: false });
        over.addEventListener('touchend', (event) => {
          if (!start || event.touches.length) return;
          const moved = u.scales.x.min !== start.min || u.scales.x.max !== start.max;
          start = null;
          if (moved) chooseRange(isoText(Math.round(u.scales.x.min * 1000)), isoText(Math.round(u.scales.x.max * 1000)));
        });
      },
    },
  };
}

// Points with a break (a null) where passes are apart, so no line joins them:
// the telemetry window's rule, a gap wider than a pass's and than two of the
// plot's `width` pixels' time, so that it never falls inside one column.
function lineData(points, from, to, width) {
  const gap = Math.max(PASS_GAP_MS, (2 * (to - from)) / width);
  const xs = [], ys = [];
  for (let i = 0; i < points.length; ++i) {
    if (i > 0 && points[i][0] - points[i - 1][0] > gap) { xs.push((points[i][0] - 1) / 1000); ys.push(null); }
    xs.push(points[i][0] / 1000);
    ys.push(points[i][1]);
  }
  return [xs, ys];
}

// More points than pixels: each pixel column's lowest and highest value,
// drawn as a band; columns without a value leave a gap.
function bandData(columns, pointsOfFields, from, to) {
  const step = (to - from) / columns;
  const xs = Array.from({ length: columns }, (_, i) => (from + (i + 0.5) * step) / 1000);
  const data = [xs];
  for (const points of pointsOfFields) {
    const high = new Array(columns).fill(null), low = new Array(columns).fill(null);
    for (const [time, value] of points) {
      const c = Math.min(columns - 1, Math.max(0, Math.floor((time - from) / step)));
      if (high[c] === null || value > high[c]) high[c] = value;
      if (low[c] === null || value < low[c]) low[c] = value;
    }
    data.push(high, low);
  }
  return data;
}

async function plotData(plot, range) {
  const width = Math.max(100, plot.area.clientWidth || plot.box.clientWidth);
  const query = (range.from === null ? '' : '&from=' + Math.floor(range.from)) + (range.to === null ? '' : '&to=' + Math.ceil(range.to));
  const answers = await Promise.all(plot.fields.map((name) =>
    json('/api/series?field=' + name + '&points=' + Math.min(10000, 4 * width) + query)));
  const pointsOfFields = answers.map((a) => (a ? a.points : []));
  const all = pointsOfFields.flat();
  const from = range.from ?? (all.length ? Math.min(...pointsOfFields.filter((p) => p.length).map((p) => p[0][0])) : 0);
  const to = range.to ?? (all.length ? Math.max(...pointsOfFields.filter((p) => p.length).map((p) => p[p.length - 1][0])) + 1 : 1);
  const columns = Math.round(width / 2);
  const banded = pointsOfFields.some((points) => points.length > columns);
  const data = banded ? bandData(columns, pointsOfFields, from, to)
    : uPlot.join(pointsOfFields.map((points) => lineData(points, from, to, width)));
  return { data, banded, from, to, count: all.length };
}

function showPlotData(plot, result) {
  if (!plot.chart || plot.banded !== result.banded) {
    if (plot.chart) plot.chart.destroy();
    plot.chart = makeChart(plot, result.banded);
    plot.banded = result.banded;
    plot.box.uplot = plot.chart;  // for the browser test, which reads the chart's own scale
  }
  plot.chart.batch(() => {
    plot.chart.setData(result.data, false);
    plot.chart.setScale('x', { min: result.from / 1000, max: result.to / 1000 });
  });
  plot.box.dataset.from = String(Math.round(result.from));
  plot.box.dataset.to = String(Math.round(result.to));
  plot.box.dataset.banded = String(result.banded);
  plot.note.textContent = result.count ? (result.banded ? 'Lowest to highest of ' : '') + result.count + ' points'
    : 'No values in this time.';
}

async function refreshPlots() {
  try {
    await newest('plots', async () => {
      const range = await resolvedRange();
      return { range, results: await Promise.all(state.plots.map((plot) => plotData(plot, range))) };
    }, ({ range, results }) => {
      const plots = state.plots.slice(0, results.length);
      plots.forEach((plot, i) => showPlotData(plot, results[i]));
      $('#plots').dataset.from = String(range.from);
      $('#plots').dataset.to = String(range.to);
      $('#range-note').textContent = rangeText(range, results);
      $('#picker').dataset.shown = addressQuery();
      showPasses(range);
      showEvents(range);
    });
  } catch (error) {
    showProblem(error);
  }
}

function rangeText(range, results) {
  const { from, to } = range.from === null && results.length ? results[0] : range;
  const lastPass = state.range.from === '' && state.range.to === '';
  const heard = state.latest && state.latest.last_heard !== null;
  return (lastPass ? (heard ? 'The last pass: ' : 'No pass yet; the last hour: ') : '') +
    utc(from, true) + ' to ' + utc(to, true) + ' UTC. Drag across a plot (or pinch it) to zoom.';
}

function showProblem(error) {
  $('#range-note').textContent = error.message;
}

// ---- latest values, the satellite's state -----------------------------------

function showLatest(latest) {
  state.latest = latest;
  state.latestAt = Date.now();
  const cards = $('#latest');
  cards.replaceChildren(...latest.fields.map((field) => card(field)));
  $('#frames tbody').replaceChildren(...latest.recent.map((frame) => {
    const row = element('tr');
    row.append(element('td', 'time', utc(frame.time, true)),
      element('td', 'calls', (frame.stations || []).join(', ') || String(frame.receptions)),
      element('td', 'hex', frame.hex));
    return row;
  }));
  $('#day-note').textContent = latest.last_heard === null ? 'No frames yet.'
    : 'Extremes over the last 24 h of data, up to ' + utc(latest.last_heard) + ' UTC.';
  showAges();
}

function card(field) {
  const node = element('div', 'card state-' + (field.state || 'none'));
  node.dataset.field = field.name;
  node.dataset.state = field.state || '';
  const name = element('div', 'name', label(field.name));
  name.title = label(field.name);
  if (field.state) {
    const mark = element('span', 'mark', MARKS[field.state]);
    mark.title = STATE_WORDS[field.state];
    mark.setAttribute('aria-label', STATE_WORDS[field.state]);
    name.prepend(mark, ' ');
  }
  node.append(name);
  node.append(element('div', 'value', field.value === null ? '–' : withUnit(field.value, field.unit, field.decimals)));
  node.append(element('div', 'when', field.time === null ? 'never' : utc(field.time)));
  if (field.time !== null) node.append(element('div', 'range', field.min === null ? 'nothing in the last day of data'
    : 'day: ' + number(field.min, field.decimals) + ' to ' + number(field.max, field.decimals)));
  return node;
}

// Ages count on between answers, also while the server does not answer.
function showAges() {
  const latest = state.latest;
  if (!latest) return;
  const now = serverNow();
  const out = latest.fields.filter((f) => f.state === 'yellow' || f.state === 'red');
  const health = $('#health');
  health.replaceChildren();
  health.className = 'health state-' + (latest.last_heard === null ? 'none'
    : out.some((f) => f.state === 'red') ? 'red' : out.length ? 'yellow' : 'green');
  if (latest.last_heard === null) {
    health.textContent = 'Not heard yet.';
  } else {
    health.append(element('strong', '', 'Last heard ' + age(latest.last_heard, now)),
      ' · ' + utc(latest.last_heard, true) + ' UTC by ' + latest.last_station + ' · ');
    health.append(out.length ? out.map((f) => MARKS[f.state] + ' ' + label(f.name) + ' ' + f.state).join(', ')
      : MARKS.green + ' all fields within limits');
  }
  $('#status').textContent = latest.frames + ' frames kept · updated ' + utc(latest.now, true) + ' UTC';
}

// ---- passes, stations, events ----------------------------------------------

function showPasses(range) {
  const end = range.to ?? nowMs();
  const from = end - PASS_LIST_MS;
  newest('passes', () => json('/api/passes?from=' + Math.floor(from) + '&to=' + Math.ceil(end)), (passes) => {
    passes = passes || [];
    $('#passes-note').textContent = passes.length + (passes.length === 1 ? ' pass' : ' passes') + ' from ' + utc(from) + ' to ' + utc(end) +
      ' UTC (a gap of ten minutes or more starts a new one). Choose one to plot it.';
    $('#passes tbody').replaceChildren(...passes.slice().reverse().map((pass) => {
      const row = element('tr', 'pass');
      const show = element('button', 'link', utc(pass.start, true));
      show.type = 'button';
      show.addEventListener('click', () => chooseRange(isoText(pass.start - 30 * 1000), isoText(pass.end + 30 * 1000)));
      const first = element('td', 'time');
      first.append(show);
      row.dataset.start = String(pass.start);
      row.append(first, element('td', 'time', utc(pass.end, true)), element('td', 'num', String(pass.frames)),
        element('td', 'calls', pass.stations.map((s) => s.callsign + ' (' + s.frames + ')').join(', ')));
      return row;
    }));
  }).catch(() => {});
}

// The stations heard last (the server's first page, heard last first), with
// their frames in the last day of data.
const STATIONS_SHOWN = 200;
async function showStations() {
  const heard = state.latest && state.latest.last_heard;
  const [page, day] = await Promise.all([json('/api/stations?limit=' + STATIONS_SHOWN),
    heard === null ? [] : json('/api/passes?from=' + (heard - DAY_MS) + '&to=' + (heard + 1))]);
  const stations = page ? page.stations : [];
  $('#stations-note').textContent = page && page.total > stations.length
    ? 'The ' + stations.length + ' stations heard last of ' + page.total + '.' : '';
  const dayFrames = new Map();
  for (const pass of day || []) for (const s of pass.stations) dayFrames.set(s.callsign, (dayFrames.get(s.callsign) || 0) + s.frames);
  const rows = stations.map((s) => {
    const row = element('tr');
    row.append(element('td', '', s.callsign), element('td', 'time', s.last.replace('T', ' ').replace('Z', '')),
      element('td', 'num', String(dayFrames.get(s.callsign) || 0)), element('td', 'num', String(s.frames)),
      element('td', 'time', s.first.replace('T', ' ').replace('Z', '')),
      element('td', '', Math.abs(s.latitude).toFixed(2) + (s.latitude < 0 ? '° S ' : '° N ') +
        Math.abs(s.longitude).toFixed(2) + (s.longitude < 0 ? '° W' : '° E')));
    return row;
  });
  $('#stations tbody').replaceChildren(...rows);
}

function showEvents(range) {
  const query = (range.from === null ? '' : 'from=' + Math.floor(range.from)) + (range.to === null ? '' : '&to=' + Math.ceil(range.to));
  newest('events', async () => {
    const response = await fetchOk('/api/events?' + query);
    return response ? (await response.text()).split('\n').filter((line) => line.trim()).map((line) => JSON.parse(line)) : null;
  }, (events) => {
    $('#events-note').textContent = events === null ? 'This server keeps no event log.'
      : events.length ? events.length + (events.length === 1 ? ' event' : ' events') + ' in the plotted time.' : 'No events in the plotted time.';
    $('#events tbody').replaceChildren(...(events || []).slice().reverse().map((event) => {
      const row = element('tr', 'event-' + event.event + (event.state ? ' state-' + event.state : ''));
      row.append(element('td', 'time', event.rx_time_utc ? event.rx_time_utc.replace('T', ' ').replace('Z', '') : '–'),
        element('td', '', event.event), element('td', '', event.text));
      return row;
    }));
  }).catch((error) => { $('#events-note').textContent = error.message; });
}

// ---- alarms and members ------------------------------------------------------

async function showAlarms() {
  const answer = await json('/api/alarms');
  const alarms = answer ? answer.alarms : [];
  if (answer && answer.member !== undefined) showMember(answer.member);
  const banner = $('#alarms');
  banner.hidden = alarms.length === 0;
  banner.className = 'banner alarms state-' + (alarms.some((a) => a.level === 'red') ? 'red' : 'yellow');
  banner.replaceChildren(...alarms.map((alarm) => alarmLine(alarm)));
}

function alarmLine(alarm) {
  const line = element('div', 'alarm state-' + alarm.level);
  line.dataset.field = alarm.field;
  line.dataset.state = alarm.state;
  const { unit, decimals } = fieldNamed(alarm.field);
  let text = MARKS[alarm.level] + ' ' + label(alarm.field) + ' ' + alarm.level + ': ' + withUnit(alarm.value, unit, decimals) +
    ' (worst ' + withUnit(alarm.worst_value, unit, decimals) + '), raised ' + utc(alarm.time, true) + ' UTC';
  if (alarm.state === 'acknowledged') text += ' · acknowledged by ' + alarm.acknowledged_by + ' ' + utc(alarm.acknowledged_at) + ' UTC';
  if (alarm.state === 'shelved') text += ' · shelved until ' + utc(alarm.shelved_until) + ' UTC';
  line.append(element('span', 'text', text));
  if (state.member) {
    if (alarm.state === 'raised') line.append(alarmButton(alarm, 'Acknowledge', 'acknowledge'));
    if (alarm.state !== 'shelved') line.append(alarmButton(alarm, 'Shelve 1 h', 'shelve?minutes=60'));
  }
  return line;
}

function alarmButton(alarm, text, action) {
  const button = element('button', 'alarm-action', text);
  button.type = 'button';
  button.addEventListener('click', async () => {
    button.disabled = true;
    try {
      await fetchOk('/api/alarms/' + encodeURIComponent(alarm.field) + '/' + action, { method: 'POST' });
    } catch (error) {
      button.title = error.message;
    }
    showAlarms().catch(() => {});
  });
  return button;
}

function showMember(member) {
  state.member = member;
  $('#member').hidden = !state.signIn;
  $('#member-name').textContent = member ? 'Signed in as ' + member : '';
  $('#sign-out').hidden = !member;
  $('#sign-in-open').hidden = !!member || !$('#sign-in').hidden;
  if (member) $('#sign-in').hidden = true;
}

async function startSession() {
  const session = await json('/api/session').catch(() => null);
  state.signIn = session !== null;
  showMember(session ? session.member : null);
  $('#sign-in-open').addEventListener('click', () => {
    $('#sign-in').hidden = false;
    $('#sign-in-open').hidden = true;
    $('#sign-in [name=name]').focus();
  });
  $('#sign-in').addEventListener('submit', async (event) => {
    event.preventDefault();
    const form = event.target;
    const response = await fetch('/api/login', { method: 'POST', credentials: 'same-origin',
      body: new URLSearchParams(new FormData(form)) });
    form.password.value = '';
    $('#sign-in-note').textContent = response.status === 204 ? ''
      : response.status === 401 ? 'Wrong name or password.'
        : response.status === 429 ? 'Too many tries: wait a minute.' : 'Sign-in failed (' + response.status + ').';
    if (response.status === 204) await refreshMember();
  });
  $('#sign-out').addEventListener('click', async () => {
    await fetch('/api/logout', { method: 'POST', credentials: 'same-origin' });
    await refreshMember();
  });
}

async function refreshMember() {
  const session = await json('/api/session');
  showMember(session ? session.member : null);
  await showAlarms();
}

// ---- polling -----------------------------------------------------------------

function setUpControls() {
  $('#quick').addEventListener('change', () => {
    const value = $('#quick').value;
    if (value === 'pass') chooseRange('', '');
    else if (value === 'all') chooseRange('all', '');
    else if (value !== 'custom') chooseRange(value, '');
  });
  $('#picker').addEventListener('submit', (event) => {
    event.preventDefault();
    const from = $('#from').value.trim(), to = $('#to').value.trim();
    if (parseTime(from) === null || (to && parseTime(to) === null)) {
      showProblem(new Error('From and To take now, now-6h, now-7d or ISO 8601 (2024-09-03T12:00Z).'));
      return;
    }
    chooseRange(from, to === 'now' ? '' : to);
  });
  $('#step-back').addEventListener('click', () => stepRange(-1));
  $('#step-forward').addEventListener('click', () => stepRange(1));
  const add = $('#add-plot');
  for (const field of state.fields) add.append(new Option(label(field.name), field.name));
  add.addEventListener('change', () => {
    if (add.value) {
      makePlot([add.value]);
      remember(false);
      refreshPlots();
    }
    add.value = '';
  });
  window.addEventListener('popstate', () => {
    showAddress();
    refreshPlots();
  });
  let width = window.innerWidth;
  window.addEventListener('resize', () => {
    if (window.innerWidth === width) return;
    width = window.innerWidth;
    for (const plot of state.plots) if (plot.chart) plot.chart.setSize({ width: Math.max(200, plot.area.clientWidth), height: plotHeight() });
  });
}

// The plots and range the address names.
function showAddress() {
  const wanted = readAddress();
  for (const plot of state.plots) if (plot.chart) plot.chart.destroy();
  state.plots = [];
  $('#plots').replaceChildren();
  for (const fields of wanted) makePlot(fields);
  showPicker();
}

async function poll() {
  try {
    const latest = await json('/api/latest');
    $('#offline').hidden = true;
    showLatest(latest);
    if (latest.frames !== state.frames) {
      state.frames = latest.frames;
      await Promise.all([showStations(), refreshPlots(), showAlarms()]);
    } else {
      await showAlarms();
    }
  } catch (error) {
    const banner = $('#offline');
    if (banner.hidden) banner.textContent = 'The server has not answered since ' + utc(Date.now(), true) + ' UTC (' + error.message + '); trying again.';
    banner.hidden = false;
  }
  setTimeout(poll, POLL_MS);
}

async function start() {
  const latest = await json('/api/latest');
  state.fields = latest.fields;
  showLatest(latest);
  state.frames = latest.frames;
  setUpControls();
  showAddress();
  remember(true);
  await Promise.all([refreshPlots(), showStations(), startSession().then(showAlarms)]);
  setInterval(showAges, 1000);
  setTimeout(poll, POLL_MS);
}

start().catch((error) => { $('#health').textContent = 'The dashboard cannot start: ' + error.message; });
