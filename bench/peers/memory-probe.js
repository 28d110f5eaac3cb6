'use strict';
// Prints the peak resident memory (MiB) of this process after preparing one engine on one
// workload and running it a few times: node memory-probe.js WORKLOAD_FILE ENGINE
const workload = require(process.argv[2]);
const { loadQuickJs } = require('./workloads/common');
const engine = workload.engines[process.argv[3]];
(async () => {
  await loadQuickJs();
  const prepared = engine.prepare(workload.makeInput());
  for (let i = 0; i < Math.min(20, workload.iterations * 2); i++) await prepared.run();
  process.stdout.write(String(process.resourceUsage().maxRSS / 1024));
})();
