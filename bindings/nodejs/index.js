'use strict';
// The korvel package: loads the native addon built by scripts/build-addon.js and exports
// its RuntimeEngine class (with prepared programs, PreparedProgram) and setLogSink.
const path = require('node:path');

const addonPath = path.join(__dirname, '..', '..', 'build', 'addon', 'korvel_node.node');

function loadAddon() {
  try {
    return require(addonPath);
  } catch (error) {
    if (error && error.code === 'MODULE_NOT_FOUND') {
      throw new Error(
        `korvel: the native addon is not built (looked for ${addonPath}); ` +
          'run `node scripts/build-addon.js` in the package folder',
        { cause: error },
      );
    }
    throw error;
  }
}

const { RuntimeEngine, PreparedProgram, setLogSink } = loadAddon();

module.exports = { RuntimeEngine, PreparedProgram, setLogSink };
