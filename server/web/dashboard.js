// SPDX-License-Identifier: GPL-3.0-or-later
// The dashboard: latest values, plots, stations and frames, from the server's
// API, refreshed by polling while the page is open.
'use strict';

const POLL_MS = 5000;
// Frames this far apart are different passes: velkor-server writes the
// telemetry window's gap in place of the word in at-signs.
const PASS_GAP_MS = 1000 * @PASS_GAP_SECONDS@;
const DAY_MS = 24 * 3600 * 1000;
const FIRST_PLOTS = ['obc_temp_c', 'battery_temp_c', 'bus_voltage_v', 'bus_current_ma'];

const state = { fields: [], range: 'pass', zoom: null, frames: -1, latestMs: null, plots: new Map() };

const $ = (selector) => document.querySelector(selector);

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

async function json(path) {
  const response = await fetch(path, { cache: 'no-store' });
  if (!response.ok) throw new Error(path + ': ' + response.status);
  return response.json();
}

// Field names carry their unit; the label is the rest, in words.
function label(name) {
  const words = name.replace(/_(c|v|w|ma|mah|usv_h)$/, '').split('_');
  return words.map((w) => (w === 'obc' ? 'OBC' : w)).join(' ').replace(/^./, (c) => c.toUpperCase());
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

function number(value) {
  return value === null ? '–' : String(Math.round(value * 1000) / 1000);
}

function showLatest(latest) {
  const cards = $('#latest');
  cards.replaceChildren();
  for (const field of latest.fields) {
    const card = element('div', 'card');
    card.dataset.field = field.name;
    card.append(element('div', 'name', label(field.name)));
    card.append(element('div', 'value', field.value === null ? '–' : number(field.value) + ' ' + field.unit));
    card.append(element('div', 'when', field.time === null ? 'never' : utc(field.time) + ' · ' + age(field.time, latest.now)));
    card.append(element('div', 'range', field.min === null ? 'nothing in the last day'
      : 'day: ' + number(field.min) + ' to ' + number(field.max)));
    cards.append(card);
  }
  const rows = latest.recent.map((frame) => {
    const row = element('tr');
    row.append(element('td', '', utc(frame.time, true)), element('td', 'num', String(frame.receptions)),
      element('td', 'hex', frame.hex));
    return row;
  });
  $('#frames tbody').replaceChildren(...rows);
  state.latestMs = latest.recent.length ? latest.recent[0].time : null;
  $('#status').textContent = latest.frames + ' frames kept' +
    (state.latestMs === null ? '' : ' · last ' + age(state.latestMs, latest.now)) +
    ' · updated ' + utc(latest.now, true) + ' UTC';
}

async function showStations() {
  const stations = await json('/api/stations');
  const rows = stations.map((s) => {
    const row = element('tr');
    row.append(element('td', '', s.callsign), element('td', 'num', String(s.frames)),
      element('td', '', s.first.replace('T', ' ').replace('Z', '')),
      element('td', '', s.last.replace('T', ' ').replace('Z', '')),
      element('td', '', Math.abs(s.latitude).toFixed(2) + (s.latitude < 0 ? '° S ' : '° N ') +
        Math.abs(s.longitude).toFixed(2) + (s.longitude < 0 ? '° W' : '° E')));
    return row;
  });
  $('#stations tbody').replaceChildren(...rows);
}

// The time range the plots show: a zoom, or one of the buttons' ranges.
async function plotRange() {
  if (state.zoom) return state.zoom;
  const end = (state.latestMs ?? Date.now()) + 60 * 1000;
  if (state.range === 'day') return { from: end - DAY_MS, to: end };
  if (state.range === 'week') return { from: end - 7 * DAY_MS, to: end };
  if (state.range === 'all') return { from: null, to: null };
  // The last pass: back from the latest frame to the first gap between passes.
  const field = state.plots.keys().next().value || FIRST_PLOTS[0];
  const series = await json('/api/series?field=' + field + '&points=10000&from=' + (end - 2 * DAY_MS));
  const points = series.points;
  let start = points.length ? points[points.length - 1][0] : end - 3600 * 1000;
  for (let i = points.length - 1; i > 0 && points[i][0] - points[i - 1][0] <= PASS_GAP_MS; --i) {
    start = points[i - 1][0];
  }
  return { from: start - 30 * 1000, to: end };
}

// Points with a break (a null) where passes are apart, so no line joins them:
// the telemetry window's rule, a gap wider than a pass's and than two of the
// plot's `columns` (pixels), so that it never falls inside one column.
function withBreaks(points, from, to, columns) {
  const gap = Math.max(PASS_GAP_MS, 2 * (to - from) / columns);
  const data = [];
  for (let i = 0; i < points.length; ++i) {
    if (i > 0 && points[i][0] - points[i - 1][0] > gap) data.push({ x: points[i][0] - 1, y: null });
    data.push({ x: points[i][0], y: points[i][1] });
  }
  return data;
}

function tickText(value, span) {
  return span > 2 * DAY_MS ? utc(value).slice(0, 10) : span > 6 * 3600 * 1000 ? utc(value).slice(5) : utc(value).slice(11);
}

function makePlot(name) {
  const box = element('div', 'plot');
  box.dataset.field = name;
  const title = element('h3', '', label(name));
  const close = element('button', 'close', '×');
  close.title = 'Remove this plot';
  close.addEventListener('click', () => removePlot(name));
  const area = element('div', 'area');
  const canvas = element('canvas');
  area.append(canvas);
  const note = element('div', 'empty');
  box.append(title, close, area, note);
  $('#plots').append(box);
  const chart = new Chart(canvas, {
    type: 'line',
    data: { datasets: [{ data: [], borderColor: '#1f6fb2', borderWidth: 1.5, pointRadius: 0,
      pointHitRadius: 6, spanGaps: false, parsing: false }] },
    options: {
      animation: false, maintainAspectRatio: false, normalized: true,
      interaction: { mode: 'nearest', axis: 'x', intersect: false },
      plugins: { legend: { display: false },
        tooltip: { callbacks: { title: (items) => utc(items[0].parsed.x, true) + ' UTC' } } },
      scales: {
        x: { type: 'linear', ticks: { maxRotation: 0, autoSkipPadding: 16,
          callback(value) { return tickText(value, this.max - this.min); } } },
        y: { title: { display: true, text: '' } },
      },
    },
  });
  const plot = { box, chart, note, title };
  dragToZoom(canvas, chart);
  state.plots.set(name, plot);
  return plot;
}

// Drag across a plot: every plot zooms to the time dragged over.
function dragToZoom(canvas, chart) {
  let startX = null;
  const timeAt = (event) => chart.scales.x.getValueForPixel(event.offsetX);
  canvas.addEventListener('pointerdown', (event) => { startX = timeAt(event); });
  canvas.addEventListener('pointerup', (event) => {
    if (startX === null) return;
    const endX = timeAt(event);
    const from = Math.min(startX, endX), to = Math.max(startX, endX);
    startX = null;
    if (to - from < 1000 || Math.abs(chart.scales.x.getPixelForValue(to) - chart.scales.x.getPixelForValue(from)) < 8) return;
    state.zoom = { from: Math.round(from), to: Math.round(to) };
    $('#unzoom').hidden = false;
    refreshPlots();
  });
}

function removePlot(name) {
  const plot = state.plots.get(name);
  if (!plot) return;
  plot.chart.destroy();
  plot.box.remove();
  state.plots.delete(name);
}

async function refreshPlots() {
  const range = await plotRange();
  const query = (range.from === null ? '' : '&from=' + range.from) + (range.to === null ? '' : '&to=' + range.to);
  await Promise.all([...state.plots.entries()].map(async ([name, plot]) => {
    const width = Math.max(100, plot.box.clientWidth);
    const series = await json('/api/series?field=' + name + '&points=' + Math.min(10000, 4 * width) + query);
    const points = series.points;
    const from = range.from ?? (points.length ? points[0][0] : 0);
    const to = range.to ?? (points.length ? points[points.length - 1][0] : 1);
    plot.chart.data.datasets[0].data = withBreaks(points, from, to, width);
    plot.chart.options.scales.x.min = from;
    plot.chart.options.scales.x.max = to;
    plot.chart.options.scales.y.title.text = series.unit;
    plot.chart.update('none');
    plot.note.textContent = points.length ? points.length + ' points' : 'No values in this time.';
  }));
}

function setUpControls() {
  for (const button of document.querySelectorAll('[data-range]')) {
    button.addEventListener('click', () => {
      document.querySelectorAll('[data-range]').forEach((b) => b.classList.toggle('on', b === button));
      state.range = button.dataset.range;
      state.zoom = null;
      $('#unzoom').hidden = true;
      refreshPlots();
    });
  }
  $('#unzoom').addEventListener('click', () => {
    state.zoom = null;
    $('#unzoom').hidden = true;
    refreshPlots();
  });
  const add = $('#add-plot');
  for (const field of state.fields) add.append(new Option(label(field.name), field.name));
  add.addEventListener('change', () => {
    if (add.value && !state.plots.has(add.value)) {
      makePlot(add.value);
      refreshPlots();
    }
    add.value = '';
  });
}

async function poll() {
  try {
    const latest = await json('/api/latest');
    showLatest(latest);
    if (latest.frames !== state.frames) {
      state.frames = latest.frames;
      await Promise.all([showStations(), state.zoom ? Promise.resolve() : refreshPlots()]);
    }
  } catch (error) {
    $('#status').textContent = 'The server cannot be reached (' + error.message + '); trying again.';
  }
  setTimeout(poll, POLL_MS);
}

async function start() {
  const latest = await json('/api/latest');
  state.fields = latest.fields;
  showLatest(latest);
  setUpControls();
  for (const name of FIRST_PLOTS) {
    if (state.fields.some((f) => f.name === name)) makePlot(name);
  }
  poll();
}

start().catch((error) => { $('#status').textContent = 'The dashboard cannot start: ' + error.message; });
