// Writes the page as one HTML file that opens from disk: the page's style
// and script inline, and the worker's whole script (the engine's WebAssembly
// build followed by the worker's code) as a string the page starts it from.
//
// node assemble.mjs TEMPLATE STYLE ENGINE WORKER PAGE OUTPUT
import { readFileSync, writeFileSync } from 'node:fs';

const [template, style, engine, worker, page, output] = process.argv.slice(2);
if (!output) {
    console.error('usage: node assemble.mjs TEMPLATE STYLE ENGINE WORKER PAGE OUTPUT');
    process.exit(2);
}
const read = (path) => readFileSync(path, 'utf8');

// "<" escaped, so that no "</script>" can end the element early.
const workerSource = JSON.stringify(`${read(engine)}\n${read(worker)}`).replaceAll('<', '\\u003c');
const inlineScript = (text) => {
    if (/<\/script/i.test(text)) throw new Error('an inline script contains "</script"');
    return text;
};
const parts = {
    '/*@style*/': read(style),
    '/*@worker*/': `const ZEL_WORKER_SOURCE = ${workerSource};`,
    '/*@page*/': inlineScript(read(page)),
};

let html = read(template);
for (const [marker, text] of Object.entries(parts)) {
    if (!html.includes(marker)) throw new Error(`the template has no ${marker}`);
    html = html.replace(marker, () => text);
}
writeFileSync(output, html);
