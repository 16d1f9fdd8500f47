#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The dashboard's plots: how long a redraw takes with uPlot (as the page
draws) and with Chart.js (Debian's, as the page drew before), in headless
Chromium, over a year of frames (1,000,000 by default): the points as the
server reduces them for a plot (first, lowest, highest and last of 500
columns: 2,000 points), drawn as a line, and drawn as the page's
lowest-highest band; and all the frames drawn unreduced. Median of the runs,
after one to warm up.

Usage: bench/dashboard_bench.py [FRAMES] [RUNS]
"""
import json
import os
import sys
import tempfile

# The tests' headless Chromium, started the same way.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "server"))
import browser as chromium  # noqa: E402


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UPLOT = os.path.join(ROOT, "server/web/node_modules/uplot/dist")
CHART_JS = "/usr/share/javascript/chart.js/chart.min.js"

PAGE = """<!DOCTYPE html><meta charset="utf-8">
<link rel="stylesheet" href="file://@UPLOT@/uPlot.min.css">
<script src="file://@UPLOT@/uPlot.iife.min.js"></script>
<script src="file://@CHART@"></script>
<body style="margin:0"><div id="u" style="width:900px"></div>
<div style="width:900px;height:240px"><canvas id="c"></canvas></div>
<script>
// A year of frames: a pass of 60 frames every 90 minutes, a value that
// follows the orbit with noise.
function frames(n) {
  const t = new Float64Array(n), v = new Float64Array(n);
  let time = 1.7e9;
  for (let i = 0; i < n; ++i) {
    time += i % 60 ? 10 : 5400 - 590;
    t[i] = time;
    v[i] = 20 + 10 * Math.sin(time / 5400) + Math.random();
  }
  return [Array.from(t), Array.from(v)];
}
// The server's reduction: first, lowest, highest and last of each column.
function reduced([t, v], columns) {
  const from = t[0], step = (t[t.length - 1] - from) / columns, xs = [], ys = [];
  let c = -1, first, low, high, last;
  const flush = () => { if (c >= 0) for (const i of new Set([first, low, high, last].sort((a, b) => a - b))) { xs.push(t[i]); ys.push(v[i]); } };
  for (let i = 0; i < t.length; ++i) {
    const column = Math.min(columns - 1, Math.floor((t[i] - from) / step));
    if (column !== c) { flush(); c = column; first = low = high = last = i; }
    if (v[i] < v[low]) low = i;
    if (v[i] > v[high]) high = i;
    last = i;
  }
  flush();
  return [xs, ys];
}
function band([t, v], columns) {
  const from = t[0], step = (t[t.length - 1] - from) / columns;
  const xs = [], hi = new Array(columns).fill(null), lo = new Array(columns).fill(null);
  for (let i = 0; i < columns; ++i) xs.push(from + (i + .5) * step);
  for (let i = 0; i < t.length; ++i) {
    const c = Math.min(columns - 1, Math.floor((t[i] - from) / step));
    if (hi[c] === null || v[i] > hi[c]) hi[c] = v[i];
    if (lo[c] === null || v[i] < lo[c]) lo[c] = v[i];
  }
  return [xs, hi, lo];
}
const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const settle = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
async function time(runs, redraw) {
  const ms = [];
  for (let r = 0; r <= runs; ++r) {
    await settle();
    const t0 = performance.now();
    redraw(r);
    await Promise.resolve();  // uPlot commits its draw in a microtask
    if (r) ms.push(performance.now() - t0);
  }
  return median(ms);
}
async function bench(n, runs) {
  const all = frames(n), line = reduced(all, 500), wide = band(all, 450);
  const out = {frames: n, reduced_points: line[0].length};
  const uopts = (series, bands) => ({width: 900, height: 240, series, bands, scales: {x: {time: true}},
    tzDate: (ts) => uPlot.tzDate(new Date(ts * 1e3), 'Etc/UTC'), legend: {show: false}});
  const u1 = new uPlot(uopts([{}, {stroke: 'blue'}]), line, document.getElementById('u'));
  out.uplot_reduced_ms = await time(runs, (r) => u1.setData(r % 2 ? line : [line[0], line[1].map((y) => y + 1)]));
  u1.destroy();
  const u2 = new uPlot(uopts([{}, {stroke: 'blue'}, {stroke: 'blue'}], [{series: [1, 2], fill: '#1f6fb255'}]), wide, document.getElementById('u'));
  out.uplot_band_ms = await time(runs, () => u2.setData(wide));
  u2.destroy();
  const u3 = new uPlot(uopts([{}, {stroke: 'blue'}]), all, document.getElementById('u'));
  out.uplot_all_ms = await time(runs, () => u3.setData(all));
  u3.destroy();
  const points = ([t, v]) => t.map((x, i) => ({x: x * 1000, y: v[i]}));
  const chart = (data, decimation) => new Chart(document.getElementById('c'), {type: 'line',
    data: {datasets: [{data, borderWidth: 1, pointRadius: 0, parsing: false, spanGaps: false}]},
    options: {animation: false, maintainAspectRatio: false, normalized: true, parsing: false,
      plugins: {legend: {display: false}, decimation: {enabled: decimation, algorithm: 'min-max'}},
      scales: {x: {type: 'linear'}}}});
  const lineData = points(line), allData = points(all);
  const c1 = chart(lineData, false);
  out.chartjs_reduced_ms = await time(runs, () => { c1.data.datasets[0].data = lineData.slice(); c1.update('none'); });
  c1.destroy();
  const c2 = chart(allData, true);
  out.chartjs_all_decimated_ms = await time(runs, () => { c2.data.datasets[0].data = allData.slice(); c2.update('none'); });
  c2.destroy();
  return out;
}
</script>"""


def main():
    frames = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    folder = tempfile.mkdtemp(prefix="velkor-dashboard-bench-")
    page = os.path.join(folder, "bench.html")
    with open(page, "w") as out:
        out.write(PAGE.replace("@UPLOT@", UPLOT).replace("@CHART@", CHART_JS))
    driver = chromium.browser(folder, "--allow-file-access-from-files")
    try:
        driver.set_script_timeout(600)
        driver.get("file://" + page)
        result = driver.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "bench(arguments[0], arguments[1]).then(done, (e) => done({error: String(e)}));", frames, runs)
        print(json.dumps(result, indent=1))
    finally:
        driver.quit()


if __name__ == "__main__":
    main()
