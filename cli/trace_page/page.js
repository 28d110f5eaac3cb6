// The trace page's script: reads the program document and the run's result record from the
// page's JSON data block, draws the program graph (saved editor positions, or layers in
// topological order), colours each node by its outcome and shows a node's trace entry on
// click. Every text from the program or the run is put into the page as text (textContent
// or SVG text nodes), never as markup.
'use strict';
(function () {
  const SVG = 'http://www.w3.org/2000/svg';
  const NODE_WIDTH = 200;
  const NODE_HEIGHT = 66;
  const LAYER_GAP = 110;
  const ROW_GAP = 34;

  const data = JSON.parse(document.getElementById('korvel-data').textContent);
  const program = isObject(data.program) ? data.program : {};
  const result = isObject(data.result) ? data.result : {};
  const nodes = (Array.isArray(program.nodes) ? program.nodes : []).filter(
    (node) => isObject(node) && typeof node.id === 'string'
  );
  const byId = new Map();
  for (const node of nodes) if (!byId.has(node.id)) byId.set(node.id, node);
  const edges = (Array.isArray(program.edges) ? program.edges : []).filter(
    (edge) => isObject(edge) && byId.has(edge.source) && byId.has(edge.target)
  );
  const traceEntries = result.trace && Array.isArray(result.trace.nodes) ? result.trace.nodes : [];
  const traceById = new Map(traceEntries.map((entry) => [entry.nodeId, entry]));
  const error = isObject(result.error) ? result.error : null;
  const failedId = error ? errorNodeId(error) : undefined;

  function isObject(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  // Runtime, limit and validation errors carry "node_id"; expression errors carry the node
  // in "position".
  function errorNodeId(err) {
    if (typeof err.node_id === 'string') return err.node_id;
    if (err.type === 'Expression' && typeof err.position === 'string') return err.position;
    return undefined;
  }

  function outcome(id) {
    if (id === failedId) return 'failed';
    const entry = traceById.get(id);
    if (entry === undefined) return 'skipped';
    return 'output' in entry ? 'ran' : 'failed';
  }

  // A value as the result writes it, with tagged decimals and date-times shown as their text.
  function formatValue(value, indent) {
    const pad = '  '.repeat(indent);
    if (Array.isArray(value)) {
      if (value.length === 0) return '[]';
      const items = value.map((item) => pad + '  ' + formatValue(item, indent + 1));
      return '[\n' + items.join(',\n') + '\n' + pad + ']';
    }
    if (isObject(value)) {
      const keys = Object.keys(value);
      if (keys.length === 2 && typeof value.value === 'string' &&
          (value._type === 'Decimal' || value._type === 'DateTime')) {
        return value.value;
      }
      if (keys.length === 0) return '{}';
      const items = keys.map(
        (key) => pad + '  ' + JSON.stringify(key) + ': ' + formatValue(value[key], indent + 1)
      );
      return '{\n' + items.join(',\n') + '\n' + pad + '}';
    }
    return JSON.stringify(value);
  }

  function errorText(err) {
    const head = err.type + (typeof err.kind === 'string' ? ' (' + err.kind + ')' : '');
    const fields = Object.keys(err)
      .filter((key) => !['type', 'kind', 'message'].includes(key))
      .map((key) => key + ': ' + formatValue(err[key], 0));
    const message = typeof err.message === 'string' ? ': ' + err.message : '';
    return head + message + (fields.length ? '\n' + fields.join(', ') : '');
  }

  function element(tag, className, text) {
    const el = document.createElement(tag);
    if (className) el.className = className;
    if (text !== undefined) el.textContent = text;
    return el;
  }

  function svg(tag, attributes) {
    const el = document.createElementNS(SVG, tag);
    for (const [name, value] of Object.entries(attributes || {})) el.setAttribute(name, value);
    return el;
  }

  function field(name, value) {
    const span = element('span', 'field');
    span.append(element('b', '', name), document.createTextNode(String(value)));
    return span;
  }

  function renderSummary() {
    const summary = document.getElementById('summary');
    const ok = result.success === true;
    summary.append(element('span', 'badge ' + (ok ? 'ok' : 'failed'), ok ? 'Succeeded' : 'Failed'));
    const title = typeof program.name === 'string' ? program.name : '';
    summary.append(field('Program', title + (typeof program.id === 'string' ? ' (' + program.id + ')' : '')));
    summary.append(field('Gas used', result.gasUsed));
    summary.append(field('Duration', result.durationMs + ' ms'));
    summary.append(field('Execution id', result.executionId));
    summary.append(field('Nodes run', traceEntries.length + ' of ' + nodes.length));
    if (error) summary.append(element('div', 'error', errorText(error)));
    document.title = (ok ? 'Succeeded' : 'Failed') + ': ' + title + ' (korvel trace)';
  }

  // Saved editor positions when every node has one; otherwise layers by topological order.
  function layout() {
    const saved = nodes.every(
      (node) => isObject(node.position) && Number.isFinite(node.position.x) &&
        Number.isFinite(node.position.y)
    );
    const positions = new Map();
    if (saved && nodes.length > 0) {
      for (const node of nodes) positions.set(node.id, { x: node.position.x, y: node.position.y });
      return positions;
    }
    const successors = new Map(nodes.map((node) => [node.id, []]));
    const predecessors = new Map(nodes.map((node) => [node.id, []]));
    const incoming = new Map(nodes.map((node) => [node.id, 0]));
    for (const edge of edges) {
      successors.get(edge.source).push(edge.target);
      predecessors.get(edge.target).push(edge.source);
      incoming.set(edge.target, incoming.get(edge.target) + 1);
    }
    // Kahn's order; nodes on a cycle (an invalid program) follow in document order.
    const order = [];
    const queue = [...byId.keys()].filter((id) => incoming.get(id) === 0);
    for (let i = 0; i < queue.length; i++) {
      const id = queue[i];
      order.push(id);
      for (const next of successors.get(id)) {
        incoming.set(next, incoming.get(next) - 1);
        if (incoming.get(next) === 0) queue.push(next);
      }
    }
    const placed = new Set(order);
    for (const id of byId.keys()) if (!placed.has(id)) order.push(id);

    const layerOf = new Map();
    for (const id of order) {
      let layer = 0;
      for (const before of predecessors.get(id)) {
        if (layerOf.has(before)) layer = Math.max(layer, layerOf.get(before) + 1);
      }
      layerOf.set(id, layer);
    }
    const layers = [];
    for (const id of order) (layers[layerOf.get(id)] ||= []).push(id);

    // A few barycentre sweeps, down then up, keep crossings low.
    const rank = new Map();
    const setRanks = () => layers.forEach((layer) => layer.forEach((id, i) => rank.set(id, i)));
    setRanks();
    const barycentre = (id, neighbours) => {
      const known = neighbours.get(id).filter((other) => rank.has(other));
      if (known.length === 0) return rank.get(id);
      return known.reduce((sum, other) => sum + rank.get(other), 0) / known.length;
    };
    for (let sweep = 0; sweep < 4; sweep++) {
      const down = sweep % 2 === 0;
      const indices = layers.map((_, i) => i);
      if (!down) indices.reverse();
      for (const i of indices) {
        const neighbours = down ? predecessors : successors;
        const keyed = layers[i].map((id) => [barycentre(id, neighbours), rank.get(id), id]);
        keyed.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
        layers[i] = keyed.map((entry) => entry[2]);
        layers[i].forEach((id, j) => rank.set(id, j));
      }
    }
    const tallest = Math.max(1, ...layers.map((layer) => layer.length));
    layers.forEach((layer, i) => {
      const offset = ((tallest - layer.length) * (NODE_HEIGHT + ROW_GAP)) / 2;
      layer.forEach((id, j) => {
        positions.set(id, { x: i * (NODE_WIDTH + LAYER_GAP), y: offset + j * (NODE_HEIGHT + ROW_GAP) });
      });
    });
    return positions;
  }

  function clip(text, max) {
    return text.length > max ? text.slice(0, max - 1) + '\u2026' : text;
  }

  const viewport = document.getElementById('viewport');
  const graph = document.getElementById('graph');
  const nodeElements = new Map();
  const positions = layout();

  function renderGraph() {
    const edgeLayer = svg('g', { class: 'edges' });
    const nodeLayer = svg('g', { class: 'nodes' });
    // Each edge ends at its own height on the target's left side, so that the port labels
    // of a node's inputs do not overlap.
    const incoming = new Map();
    for (const edge of edges) {
      if (!incoming.has(edge.target)) incoming.set(edge.target, []);
      incoming.get(edge.target).push(edge);
    }
    const slot = new Map();
    for (const list of incoming.values()) {
      list.forEach((edge, i) => slot.set(edge, (i + 1) / (list.length + 1)));
    }
    for (const edge of edges) {
      const from = positions.get(edge.source);
      const to = positions.get(edge.target);
      const x1 = from.x + NODE_WIDTH;
      const y1 = from.y + NODE_HEIGHT / 2;
      const x2 = to.x;
      const y2 = to.y + NODE_HEIGHT * slot.get(edge);
      const bend = Math.max(40, Math.abs(x2 - x1) / 2);
      const group = svg('g', { class: 'edge' });
      group.append(svg('path', {
        d: `M ${x1} ${y1} C ${x1 + bend} ${y1}, ${x2 - bend} ${y2}, ${x2} ${y2}`,
        'marker-end': 'url(#arrow)',
      }));
      const label = svg('text', { x: x2 - 8, y: y2 - 3, 'text-anchor': 'end' });
      label.textContent = clip(String(edge.targetHandle ?? ''), 24);
      group.append(label);
      edgeLayer.append(group);
    }
    for (const node of byId.values()) {
      const at = positions.get(node.id);
      const classes = ['node', outcome(node.id)];
      if (node.id === program.outputNodeId) classes.push('output');
      const group = svg('g', {
        class: classes.join(' '),
        transform: `translate(${at.x} ${at.y})`,
        'data-node-id': node.id,
        tabindex: '0',
      });
      group.append(svg('rect', { width: NODE_WIDTH, height: NODE_HEIGHT }));
      const label = isObject(node.metadata) && typeof node.metadata.label === 'string'
        ? node.metadata.label : '';
      const lines = [
        ['id', node.id, 18],
        ['label', label, 36],
        ['type', String(node.type ?? ''), 54],
      ];
      for (const [kind, text, y] of lines) {
        if (!text) continue;
        const t = svg('text', { class: kind, x: 10, y });
        t.textContent = clip(text, 28);
        group.append(t);
      }
      if (classes.includes('output')) {
        const badge = svg('text', { class: 'badge', x: NODE_WIDTH - 8, y: 14, 'text-anchor': 'end' });
        badge.textContent = 'OUTPUT';
        group.append(badge);
      }
      group.addEventListener('click', () => select(node.id));
      group.addEventListener('keydown', (event) => {
        if (event.key === 'Enter' || event.key === ' ') select(node.id);
      });
      nodeElements.set(node.id, group);
      nodeLayer.append(group);
    }
    viewport.append(edgeLayer, nodeLayer);
  }

  let selected = null;
  function select(id) {
    if (selected) nodeElements.get(selected)?.classList.remove('selected');
    selected = id;
    nodeElements.get(id)?.classList.add('selected');
    const node = byId.get(id);
    const entry = traceById.get(id);
    const details = document.getElementById('details');
    details.replaceChildren();
    details.append(element('h2', 'node-id', id));
    const label = isObject(node.metadata) && typeof node.metadata.label === 'string' ? node.metadata.label : '';
    if (label) details.append(element('div', 'node-label', label));
    const state = outcome(id);
    details.append(element('div', 'node-type', String(node.type) + ' \u00b7 ' +
      { ran: 'ran', failed: 'failed', skipped: 'not reached' }[state]));
    if (entry) {
      details.append(element('h3', '', 'Duration'), element('div', 'node-duration', entry.durationMs + ' ms'));
    }
    details.append(element('h3', '', 'Gas'), element('div', 'node-gas',
      'not recorded per node; the run used ' + result.gasUsed));
    if (entry && isObject(entry.inputs)) {
      details.append(element('h3', '', 'Inputs'));
      const ports = Object.keys(entry.inputs);
      if (ports.length === 0) details.append(element('div', 'hint', 'no port received a value'));
      const list = element('div', 'node-inputs');
      for (const port of ports) {
        list.append(element('div', 'port', port), element('pre', 'value', formatValue(entry.inputs[port], 0)));
      }
      details.append(list);
    }
    if (state === 'failed' && error && id === failedId) {
      details.append(element('h3', '', 'Error'), element('pre', 'error node-error', errorText(error)));
    } else if (entry && 'output' in entry) {
      details.append(element('h3', '', 'Output'), element('pre', 'value node-output', formatValue(entry.output, 0)));
    } else if (!entry) {
      details.append(element('p', 'hint', 'This node did not run.'));
    }
  }

  // Pan and zoom by the viewport's transform.
  const view = { x: 0, y: 0, scale: 1 };
  function applyView() {
    viewport.setAttribute('transform', `translate(${view.x} ${view.y}) scale(${view.scale})`);
  }
  function fit() {
    const box = graph.getBoundingClientRect();
    if (positions.size === 0 || box.width === 0) return;
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    for (const at of positions.values()) {
      minX = Math.min(minX, at.x);
      minY = Math.min(minY, at.y);
      maxX = Math.max(maxX, at.x + NODE_WIDTH);
      maxY = Math.max(maxY, at.y + NODE_HEIGHT);
    }
    const margin = 24;
    const scale = Math.min(2, (box.width - 2 * margin) / (maxX - minX), (box.height - 2 * margin) / (maxY - minY));
    view.scale = Math.max(scale, 0.01);
    view.x = (box.width - (maxX - minX) * view.scale) / 2 - minX * view.scale;
    view.y = (box.height - (maxY - minY) * view.scale) / 2 - minY * view.scale;
    applyView();
  }
  let drag = null;
  graph.addEventListener('pointerdown', (event) => {
    if (event.target.closest('.node')) return;
    drag = { x: event.clientX - view.x, y: event.clientY - view.y };
    graph.classList.add('panning');
    graph.setPointerCapture(event.pointerId);
  });
  graph.addEventListener('pointermove', (event) => {
    if (!drag) return;
    view.x = event.clientX - drag.x;
    view.y = event.clientY - drag.y;
    applyView();
  });
  graph.addEventListener('pointerup', () => {
    drag = null;
    graph.classList.remove('panning');
  });
  graph.addEventListener('wheel', (event) => {
    event.preventDefault();
    const box = graph.getBoundingClientRect();
    const px = event.clientX - box.left;
    const py = event.clientY - box.top;
    const factor = Math.exp(-event.deltaY * 0.0015);
    const scale = Math.min(8, Math.max(0.01, view.scale * factor));
    view.x = px - ((px - view.x) * scale) / view.scale;
    view.y = py - ((py - view.y) * scale) / view.scale;
    view.scale = scale;
    applyView();
  }, { passive: false });
  document.getElementById('fit').addEventListener('click', fit);
  window.addEventListener('resize', fit);

  const started = performance.now();
  renderSummary();
  renderGraph();
  fit();
  if (failedId !== undefined && byId.has(failedId)) select(failedId);
  document.body.dataset.ready = 'true';
  document.body.dataset.renderMs = String(Math.round(performance.now() - started));
})();
