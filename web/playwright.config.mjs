// Browser tests of the built page (web/build), in the system's Chromium:
// no browser is downloaded. CHROMIUM names another browser binary; the page
// and the output folder default to the repository's build-web/.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { defineConfig } from '@playwright/test';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.resolve(process.env.ZEL_WEB_BUILD ?? path.join(repo, 'build-web'));

function chromiumPath() {
    if (process.env.CHROMIUM) return process.env.CHROMIUM;
    for (const name of ['chromium', 'chromium-browser']) {
        try {
            return execFileSync('which', [name], { encoding: 'utf8' }).trim();
        } catch {
            // not on PATH: try the next name
        }
    }
    return '/usr/bin/chromium';
}

const executablePath = chromiumPath();
if (!existsSync(executablePath)) throw new Error(`no Chromium at ${executablePath}: set CHROMIUM`);

export default defineConfig({
    testDir: 'tests/browser',
    outputDir: path.join(buildDir, 'test-results'),
    timeout: 120_000,
    expect: { timeout: 15_000 },
    // Each worker runs a browser whose engine searches take a core: on a
    // small machine fewer at once keep the timed expectations honest.
    workers: Math.max(1, Math.min(3, Math.floor(os.availableParallelism() / 2))),
    reporter: [['list']],
    use: {
        browserName: 'chromium',
        headless: true,
        launchOptions: { executablePath },
        viewport: { width: 1200, height: 900 },
    },
    metadata: { page: path.join(buildDir, 'zel.html') },
});
