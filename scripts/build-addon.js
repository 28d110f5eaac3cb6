#!/usr/bin/env node
// Builds the korvel_node addon from source with the project's CMake build, against the
// Node-API headers that the running Node.js ships (nothing is downloaded).
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const root = path.resolve(__dirname, '..');
const buildDir = path.join(root, 'build', 'addon');

function nodeIncludeDir() {
  const beside = path.resolve(path.dirname(process.execPath), '..', 'include', 'node');
  if (fs.existsSync(path.join(beside, 'node_api.h'))) return beside;
  try {
    return require('node-api-headers').include_dir;
  } catch {
    throw new Error(`no Node-API headers at ${beside}; install the node-api-headers package`);
  }
}

function run(command, args) {
  execFileSync(command, args, { cwd: root, stdio: ['ignore', 'inherit', 'inherit'] });
}

const addonApiDir = require('node-addon-api').include_dir;
const configure = [
  '-S', root, '-B', buildDir, '-G', 'Ninja',
  '-DCMAKE_BUILD_TYPE=Release',
  '-DKORVEL_TESTS=OFF',
  '-DKORVEL_NODE_ADDON=ON',
  `-DNODE_INCLUDE_DIR=${nodeIncludeDir()}`,
  `-DNODE_ADDON_API_DIR=${path.resolve(root, addonApiDir)}`,
];
// A configure that failed half-way leaves a cache but no build file: configure again.
if (!fs.existsSync(path.join(buildDir, 'build.ninja'))) run('cmake', configure);
const jobs = String(os.availableParallelism ? os.availableParallelism() : os.cpus().length);
// The korvel command comes along: the example script writes its trace page with it.
run('cmake', ['--build', buildDir, '--target', 'korvel_node', 'korvel_cli', '-j', jobs]);
