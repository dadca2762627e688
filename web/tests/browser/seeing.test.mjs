// What one must see to play: pieces, the board's frame and the winning ring
// that stand out 3 : 1, in the light scheme and in the dark one, which
// follows the system's setting.
import { expect, test } from '@playwright/test';
import { contrast, openPage, screenshot, settled } from './helpers.mjs';

// The colours drawn on the board: each piece, the frame, a hole, the
// winning ring, and the page around it.
const boardColours = (page) =>
    page.evaluate(() => {
        const style = (selector, pseudo) => getComputedStyle(document.querySelector(selector), pseudo);
        const ring = style('#board .cell.winning').boxShadow;
        return {
            blue: style('#board .cell[data-player="0"] .piece').backgroundColor,
            orange: style('#board .cell[data-player="1"] .piece').backgroundColor,
            frame: style('#board').backgroundColor,
            hole: style('#board .cell[data-player=""]').backgroundColor,
            // The outer of the ring's shadows: the ring itself.
            ring: ring.match(/rgba?\([^)]*\)/g).at(-1),
            page: getComputedStyle(document.documentElement).backgroundColor,
            text: getComputedStyle(document.documentElement).color,
        };
    });

test('pieces, frame and winning ring stand out 3 : 1 in both schemes; the dark one follows the system', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    await page.evaluate(() => { location.hash = '#7x6n4:1212121'; });
    await expect(page.locator('#status')).toHaveText('You win.');
    const seen = {};
    for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        const colours = await boardColours(page);
        seen[scheme] = colours;
        const pairs = [
            ['blue', 'frame'], ['orange', 'frame'], ['hole', 'frame'], ['ring', 'frame'], ['ring', 'hole'],
        ];
        for (const [a, b] of pairs) {
            expect(contrast(colours[a], colours[b]), `${scheme}: ${a} ${colours[a]} on ${b} ${colours[b]}`).toBeGreaterThanOrEqual(3);
        }
        expect(contrast(colours.text, colours.page), `${scheme}: text`).toBeGreaterThanOrEqual(4.5);
        // The hints' text in each tone, on the page and as the best column's.
        const hints = await page.evaluate(() => {
            const hint = document.querySelector('#column-hints .hint');
            const page = getComputedStyle(document.documentElement).backgroundColor;
            const out = [];
            for (const tone of ['win', 'loss', 'draw', 'score', 'not-known']) {
                for (const best of [false, true]) {
                    hint.dataset.tone = tone;
                    hint.classList.toggle('best', best);
                    const style = getComputedStyle(hint);
                    out.push({ tone, best, colour: style.color, behind: best ? style.backgroundColor : page });
                }
            }
            return out;
        });
        for (const { tone, best, colour, behind } of hints) {
            expect(contrast(colour, behind), `${scheme}: hint ${tone}${best ? ', best' : ''}`).toBeGreaterThanOrEqual(4.5);
        }
    }
    // The dark scheme: a dark page with light text.
    expect(contrast(seen.dark.page, 'rgb(0, 0, 0)')).toBeLessThan(1.5);
    expect(seen.dark.page).not.toBe(seen.light.page);
    expect(errors).toEqual([]);
});

test('both schemes, on a phone held either way and a wide window, as a player sees them', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    const views = [
        { width: 360, height: 740, hash: '#7x6n4:44536' },
        { width: 740, height: 360, hash: '#7x6n4:44536' },
        { width: 740, height: 360, hash: '#12x4n4a:1,12,6' },
        { width: 1200, height: 900, hash: '#7x6n4:1212121' },
    ];
    for (const scheme of ['light', 'dark']) {
        await page.emulateMedia({ colorScheme: scheme });
        for (const { width, height, hash } of views) {
            await page.setViewportSize({ width, height });
            await page.evaluate((hash) => { location.hash = hash; }, hash);
            await expect(page.locator('#mode')).toHaveValue(hash.includes('a:') ? 'analysis' : 'engine');
            await settled(page);
            if (!hash.includes('a:')) await page.locator('#hints').setChecked(true);
            await expect(page.locator('#hint-info')).not.toHaveText(/…$/, { timeout: 30_000 });
            await screenshot(page, testInfo, `scheme-${scheme}-${width}x${height}-${hash.slice(1, 5).replace(/\W/g, '')}.png`);
        }
    }
    expect(errors).toEqual([]);
});
