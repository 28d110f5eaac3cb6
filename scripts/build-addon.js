#!/usr/bin/env node
// Builds the korvel_node addon from source with the project's CMake build, against the
// Node-API headers that the running Node.js ships (nothing is downloaded).
//
// The build is profile-guided: an instrumented addon is built first (build/addon-train), the
// example programs and the benchmark workloads run through it (scripts/train-addon.js), and
// the addon in build/addon is then compiled with the branch and call counts of that run, which
// lets the compiler lay out and inline the paths programs take. KORVEL_PGO=0 builds it
// without the training (one build instead of two), as does a compiler other than GCC.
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
const jobs = String(os.availableParallelism ? os.availableParallelism() : os.cpus().length);

function usesGcc() {
  const compiler = process.env.CXX || 'c++';
  try {
    return /Free Software Foundation/.test(execFileSync(compiler, ['--version'], { encoding: 'utf8' }));
  } catch {
    return false;
  }
}

// Configures `dir` with `flags` as the compiler flags (and `linkFlags` for the module) and
// builds `targets` there.
function build(dir, flags, linkFlags, targets) {
  const configure = [
    '-S', root, '-B', dir, '-G', 'Ninja',
    '-DCMAKE_BUILD_TYPE=Release',
    '-DKORVEL_TESTS=OFF',
    '-DKORVEL_NODE_ADDON=ON',
    `-DNODE_INCLUDE_DIR=${nodeIncludeDir()}`,
    `-DNODE_ADDON_API_DIR=${path.resolve(root, addonApiDir)}`,
    `-DCMAKE_CXX_FLAGS=${flags}`,
    `-DCMAKE_MODULE_LINKER_FLAGS=${linkFlags}`,
  ];
  // Configure when the flags change, and when a configure that failed half-way left a cache
  // but no build file.
  const stamp = path.join(dir, 'korvel-flags');
  const wanted = `${flags}\n${linkFlags}\n`;
  if (!fs.existsSync(path.join(dir, 'build.ninja')) || !fs.existsSync(stamp) ||
      fs.readFileSync(stamp, 'utf8') !== wanted) {
    run('cmake', configure);
    fs.writeFileSync(stamp, wanted);
  }
  run('cmake', ['--build', dir, '--target', ...targets, '-j', jobs]);
}

// The korvel command comes along: the example script writes its trace page with it.
const targets = ['korvel_node', 'korvel_cli'];
if (process.env.KORVEL_PGO === '0' || !usesGcc()) {
  build(buildDir, '', '', targets);
} else {
  const trainDir = path.join(root, 'build', 'addon-train');
  const profileDir = path.join(root, 'build', 'addon-profile');
  // Object files are named relative to their build folder, so the two builds share a profile.
  build(trainDir, `-fprofile-generate=${profileDir} -fprofile-update=prefer-atomic ` +
        `-fprofile-prefix-path=${trainDir}`, `-fprofile-generate=${profileDir}`, ['korvel_node']);
  // Train again only when the instrumented addon changed since the last training.
  const trainedAddon = path.join(trainDir, 'korvel_node.node');
  const trainedFrom = path.join(profileDir, 'trained-from');
  const addonStamp = String(fs.statSync(trainedAddon).mtimeMs);
  if (!fs.existsSync(trainedFrom) || fs.readFileSync(trainedFrom, 'utf8') !== addonStamp) {
    fs.rmSync(profileDir, { recursive: true, force: true });
    run(process.execPath, [path.join(__dirname, 'train-addon.js'), trainedAddon]);
    fs.writeFileSync(trainedFrom, addonStamp);
  }
  build(buildDir, `-fprofile-use=${profileDir} -fprofile-partial-training -Wno-missing-profile ` +
        `-fprofile-prefix-path=${buildDir}`, '', targets);
}
