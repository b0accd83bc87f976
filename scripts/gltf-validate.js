#!/usr/bin/env node
// Runs the glTF validator over the given .gltf files (their buffers and
// images read beside them) and prints one line per file with its error and
// warning counts, then each error. Exits 1 when a file has an error, 2 when
// the validator is missing. The validator's folder is QZ_GLTF_VALIDATOR, or
// the one scripts/install-deps.sh installs (.cache/gltf-validator).
'use strict';
const fs = require('fs');
const path = require('path');

const root = path.resolve(__dirname, '..');
const moduleDir = process.env.QZ_GLTF_VALIDATOR ||
    path.join(root, '.cache', 'gltf-validator', 'node_modules', 'gltf-validator');
let validator;
try {
  validator = require(moduleDir);
} catch (e) {
  console.error(`gltf-validate: no validator at ${moduleDir} (scripts/install-deps.sh installs it)`);
  process.exit(2);
}

async function check(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) => new Promise((resolve, reject) => {
      fs.readFile(path.join(path.dirname(file), decodeURIComponent(uri)), (err, data) => {
        if (err) reject(err.toString()); else resolve(new Uint8Array(data));
      });
    }),
  });
  const issues = report.issues;
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings`);
  for (const m of issues.messages)
    if (m.severity === 0) console.log(`  ${m.code} at ${m.pointer || '-'}: ${m.message}`);
  return issues.numErrors;
}

(async () => {
  const files = process.argv.slice(2);
  if (files.length === 0) {
    console.error('usage: gltf-validate.js FILE.gltf...');
    process.exit(2);
  }
  let failed = 0;
  for (const f of files) {
    try {
      if (await check(f) > 0) ++failed;
    } catch (e) {
      console.log(`${f}: cannot be validated: ${e}`);
      ++failed;
    }
  }
  process.exit(failed > 0 ? 1 : 0);
})();
