'use strict';
// Prints the peak resident memory (MiB) of this process after preparing one engine on one
// workload and running it a few times: node memory-probe.js WORKLOAD_FILE ENGINE
const workload = require(process.argv[2]);
const engine = workload.engines[process.argv[3]];
(async () => {
  const prepared = engine.prepare(workload.makeInput());
  for (let i = 0; i < Math.min(20, workload.iterations * 3); i++) await prepared.run();
  process.stdout.write(String(process.resourceUsage().maxRSS / 1024));
})();
