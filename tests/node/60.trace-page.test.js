'use strict';
// The trace page written by `korvel run --html`, opened in headless Chromium: the failed node
// is drawn red and shows its error and inputs on click, hostile texts run nothing, and a
// 1,000-node program opens quickly. A screenshot of a page is saved under build/.
const test = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');
const { root } = require('./helpers');

const candidates = [
  process.env.KORVEL_CLI,
  path.join(root, 'build', 'dev', 'cli', 'korvel'),
  path.join(root, 'build', 'addon', 'cli', 'korvel'),
].filter(Boolean);
const cli = candidates.find((file) => fs.existsSync(file));
const chromium = ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find((file) => fs.existsSync(file));
const skip = !cli ? 'no korvel binary' : !chromium ? 'no chromium (scripts/setup.sh installs it)' : false;

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-page-'));
const fixture = (file) => path.join(__dirname, 'fixtures', 'failing-run', file);

// Runs the CLI with --html and gives the page's path and the printed result.
function runToPage(name, programText, inputsText, extraArgs = []) {
  const programFile = path.join(scratch, `${name}.json`);
  const inputsFile = path.join(scratch, `${name}.inputs.json`);
  const page = path.join(scratch, `${name}.html`);
  fs.writeFileSync(programFile, programText);
  fs.writeFileSync(inputsFile, inputsText);
  const run = spawnSync(cli, ['run', programFile, '--inputs', inputsFile, '--html', page, ...extraArgs], {
    encoding: 'utf8',
  });
  assert.ok(fs.existsSync(page), run.stderr);
  return { page, status: run.status, result: JSON.parse(run.stdout) };
}

let browser;
test.before(async () => {
  if (skip) return;
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'korvel-chromium-')),
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});
test.after(async () => {
  if (browser) await browser.close();
});

// Opens a page and records every dialog, request beyond the page itself, and script error.
async function open(file) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 800 });
  const events = { dialogs: [], requests: [], errors: [] };
  page.on('dialog', async (dialog) => {
    events.dialogs.push(dialog.message());
    await dialog.dismiss();
  });
  page.on('request', (request) => {
    if (request.url() !== `file://${file}`) events.requests.push(request.url());
  });
  page.on('pageerror', (error) => events.errors.push(error.message));
  await page.goto(`file://${file}`, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready="true"]', { timeout: 10000 });
  return { page, events };
}

test('a failing run: the failed node is red and shows its error and inputs', { skip }, async () => {
  const { page: file, status, result } = runToPage(
    'failing', fs.readFileSync(fixture('program.json'), 'utf8'), fs.readFileSync(fixture('inputs.json'), 'utf8'));
  assert.equal(status, 1);
  assert.equal(result.error.node_id, 'average');
  assert.equal(result.trace, undefined, 'the printed record has a trace only with --trace');

  const { page, events } = await open(file);
  const outcomes = await page.$$eval('g.node', (groups) =>
    Object.fromEntries(groups.map((g) => [g.dataset.nodeId, g.classList[1]])));
  assert.deepEqual(outcomes, { total: 'ran', orders: 'ran', average: 'failed', report: 'skipped', out: 'skipped' });
  const fill = await page.$eval('g.node[data-node-id="average"] rect', (rect) => getComputedStyle(rect).fill);
  assert.equal(fill, 'rgb(255, 235, 233)');
  assert.match(await page.$eval('#summary', (el) => el.textContent), /Failed.*Gas used30/s);
  assert.ok(await page.$('g.node.output[data-node-id="out"]'));

  await page.click('g.node[data-node-id="total"]');
  assert.equal(await page.$eval('#details .node-output', (el) => el.textContent), '1250.5');
  await page.click('g.node[data-node-id="average"]');
  assert.equal(await page.$eval('#details .node-error', (el) => el.textContent),
    'Runtime (DivisionByZero): Division by zero\nnode_id: "average"');
  const inputs = await page.$$eval('#details .node-inputs > *', (els) => els.map((el) => el.textContent));
  assert.deepEqual(inputs, ['a', '1250.5', 'b', '0']);
  assert.deepEqual(events, { dialogs: [], requests: [], errors: [] });

  fs.mkdirSync(path.join(root, 'build'), { recursive: true });
  await page.screenshot({ path: path.join(root, 'build', 'trace-page.png') });
  await page.close();
});

test('texts from the program and the inputs are shown as text and run nothing; saved positions are used', { skip }, async () => {
  const hostile = '</script><img src=x onerror="alert(1)"><script>alert(2)</script>';
  const program = {
    specVersion: '1.0', id: hostile, name: hostile,
    inputs: [{ name: 'x', type: 'Any' }],
    nodes: [
      { id: hostile, type: 'InputRef', data: { input_name: 'x' }, metadata: { label: '<b onmouseover=alert(3)>label</b>' },
        position: { x: 40, y: 300 } },
      { id: 'out', type: 'Output', position: { x: 500, y: 20 } },
    ],
    edges: [{ id: 'e', source: hostile, target: 'out', targetHandle: 'value' }],
    outputNodeId: 'out',
  };
  const { page: file, status } = runToPage('hostile', JSON.stringify(program), JSON.stringify({ x: hostile }));
  assert.equal(status, 0);
  const html = fs.readFileSync(file, 'utf8');
  assert.equal(html.match(/<script/g).length, 2, 'only the data block and the page script');
  assert.match(html, /Content-Security-Policy" content="default-src 'none'; script-src 'nonce-/);

  const { page, events } = await open(file);
  await page.click('g.node:not(.output)');
  assert.equal(await page.$eval('#details .node-id', (el) => el.textContent), hostile);
  assert.equal(await page.$eval('#details .node-output', (el) => el.textContent), JSON.stringify(hostile));
  assert.equal(await page.$$eval('img', (imgs) => imgs.length), 0);
  // Every node has a saved position, so the page draws the nodes there.
  assert.equal(await page.$eval('g.node.output', (g) => g.getAttribute('transform')), 'translate(500 20)');
  assert.deepEqual(events, { dialogs: [], requests: [], errors: [] });
  await page.close();
});

test('a 1,000-node program opens fitted to the view in under a second', { skip }, async () => {
  const nodes = [{ id: 'n0', type: 'Const', data: { value: 1 } }];
  const edges = [];
  for (let i = 1; i < 999; i++) {
    nodes.push({ id: `n${i}`, type: 'Expr', data: { expression: 'a + 1' } });
    edges.push({ id: `e${i}`, source: `n${Math.floor((i - 1) / 2)}`, target: `n${i}`, targetHandle: 'a' });
  }
  nodes.push({ id: 'out', type: 'Output' });
  edges.push({ id: 'eout', source: 'n998', target: 'out', targetHandle: 'value' });
  const program = { specVersion: '1.0', id: 'big', name: 'Big', nodes, edges, outputNodeId: 'out' };
  const { page: file, result } = runToPage('big', JSON.stringify(program), '{}');
  assert.equal(result.success, true);

  const started = Date.now();
  const { page, events } = await open(file);
  const openedMs = Date.now() - started;
  assert.equal(await page.$$eval('g.node.ran', (groups) => groups.length), 1000);
  const renderMs = Number(await page.$eval('body', (body) => body.dataset.renderMs));
  assert.ok(renderMs < 1000, `rendered in ${renderMs} ms`);
  assert.ok(openedMs < 5000, `opened in ${openedMs} ms`);
  // Fitted: every node lies inside the graph's box.
  const inside = await page.evaluate(() => {
    const box = document.getElementById('graph').getBoundingClientRect();
    const all = [...document.querySelectorAll('g.node')].map((g) => g.getBoundingClientRect());
    return all.every((r) => r.left >= box.left - 1 && r.right <= box.right + 1 &&
      r.top >= box.top - 1 && r.bottom <= box.bottom + 1);
  });
  assert.ok(inside);
  assert.deepEqual(events, { dialogs: [], requests: [], errors: [] });
  await page.close();
});
