// Times the engine's first move on the empty 7 x 6 board in the built page:
// the search in the worker (WebAssembly), as the worker measured it, and the
// page's wait from pressing New game to the engine's reply.
//
// node tools/time_move.mjs [level, default 10] [runs, default 20]
// (from web/, after npm ci; ZEL_WEB_BUILD and CHROMIUM as for the tests)
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from '@playwright/test';
import { recordEngineReplies } from '../tests/browser/helpers.mjs';

const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const built = path.resolve(process.env.ZEL_WEB_BUILD ?? path.join(web, '..', 'build-web'), 'zel.html');
const level = Number(process.argv[2] ?? 10), runs = Number(process.argv[3] ?? 20);

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium' });
const page = await browser.newPage();
await recordEngineReplies(page);
await page.goto(pathToFileURL(built).href);
await page.waitForSelector('#status[data-state="your-move"]');
await page.selectOption('#first', 'engine');
await page.selectOption('#level', String(level));
await page.fill('#budget', '60');

const searched = [], waited = [];
// The first run also starts the engine in a fresh worker; it is not counted.
for (let run = 0; run <= runs; ++run) {
    const reply = await page.evaluate(async () => {
        const moves = () => window.engineReplies.filter((reply) => reply.kind === 'move');
        const before = moves().length;
        const pressed = performance.now();
        document.getElementById('new-game').click();
        while (moves().length === before) await new Promise((resolve) => setTimeout(resolve, 1));
        const reply = moves().at(-1);
        return { elapsed: reply.elapsed_ms, waited: reply.arrived - pressed, stopped: reply.budget_ran_out };
    });
    if (reply.stopped) throw new Error('the time budget stopped the search');
    if (run === 0) continue;
    searched.push(reply.elapsed);
    waited.push(reply.waited);
}
await browser.close();

const summary = (values) => {
    const sorted = [...values].sort((a, b) => a - b);
    const median = sorted[Math.floor(sorted.length / 2)];
    return `median ${median.toFixed(1)} ms, min ${sorted[0].toFixed(1)}, max ${sorted.at(-1).toFixed(1)}`;
};
console.log(`level ${level}, empty 7 x 6 board, ${runs} runs`);
console.log(`search in the worker: ${summary(searched)}`);
console.log(`New game pressed to the engine's reply: ${summary(waited)}`);
