// What a screen reader gets: columns that name their pieces, the engine's
// move announced in a live region, each sentence once, and a page that
// axe-core finds nothing wrong with, in either colour scheme.
import { expect, test } from '@playwright/test';
import {
    accessibilityViolations, clickColumn, engineMoves, engineReplies, hintsAnswered, hintsDone, newGame, openPage, recordSpeech,
    screenshot, settled, setUp,
} from './helpers.mjs';

const column = (page, c) => page.locator(`#board button.column[data-column="${c}"]`);

test('each column names its pieces from the bottom up; the engine\'s move is announced', async ({ page }, testInfo) => {
    await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 2, budget: 5 });
    await expect(column(page, 3)).toHaveAccessibleName('Column 4: empty');

    await page.fill('#move-string', '44');
    await page.click('#set-up');
    await expect(column(page, 3)).toHaveAccessibleName('Column 4: blue, orange (last move), 4 free');

    await clickColumn(page, 0);
    const [reply] = await engineMoves(page);
    const region = page.locator('#announcement');
    await expect(region).toHaveAttribute('aria-live', 'polite');
    await expect(region).toHaveText(`Orange (the engine) played column ${reply.column + 1}, row ${reply.row + 1}.`);
    await expect(page.locator('#search-info')).toHaveText(new RegExp(`^Engine played column ${reply.column + 1} in `));
    await expect(column(page, reply.column)).toHaveAccessibleName(/orange \(last move\)/);
    await expect(column(page, 0)).toHaveAccessibleName(reply.column === 0 ? /^Column 1: blue, orange/ : 'Column 1: blue, 5 free');

    // Take back removes the engine's move, and the line about it goes too.
    await page.click('#take-back');
    await expect(page.locator('#search-info')).toHaveText('');
    await expect(column(page, 3)).toHaveAccessibleName('Column 4: blue, orange (last move), 4 free');

    // A full column, and the winning line.
    await page.fill('#move-string', '1212121');
    await page.click('#set-up');
    await expect(column(page, 0)).toHaveAccessibleName(
        'Column 1: blue (in the winning line), blue (in the winning line), blue (in the winning line), '
        + 'blue (last move, in the winning line), 2 free',
    );
    await expect(column(page, 1)).toHaveAccessibleName('Column 2: orange, orange, orange, 3 free');
    await page.fill('#move-string', '111111');
    await page.click('#set-up');
    await expect(column(page, 0)).toHaveAccessibleName(
        'Column 1: blue, orange, blue, orange, blue, orange (last move), full',
    );
});

// What the live regions said since the last call, and how often each.
async function heard(page) {
    const spoken = await page.evaluate(() => window.spoken.splice(0));
    const times = new Map();
    for (const { region, text } of spoken) times.set(`${region}: ${text}`, (times.get(`${region}: ${text}`) ?? 0) + 1);
    return Object.fromEntries(times);
}

test('each event is said once: the engine\'s move with its colour and row, your turn, the hints once they are in', async ({
    page,
}, testInfo) => {
    await recordSpeech(page);
    const errors = await openPage(page, testInfo);
    // 8 x 7: no book holds its opening, so the hints are the engine's estimate.
    await newGame(page, { width: 8, height: 7, num: 4, first: 'human', level: 3, budget: 2 });
    await page.check('#hints');
    await hintsDone(page);
    await heard(page);

    // The engine's move: thinking, its move, your turn and the hints, each once.
    await clickColumn(page, 3);
    await hintsDone(page);
    const [reply] = await engineMoves(page);
    const estimate = (await engineReplies(page, 'hint')).at(-1);
    expect(await heard(page)).toEqual({
        'status: The engine (orange) is thinking…': 1,
        [`announcement: Orange (the engine) played column ${reply.column + 1}, row ${reply.row + 1}.`]: 1,
        'status: Your move (blue).': 1,
        [`announcement: Hints are in: the engine's estimate at level ${estimate.level}.`]: 1,
    });

    // Exact hints are announced as they come, once per position.
    // (Blue to move in both, as before: the status stays, and is not said again.)
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 3, budget: 2 });
    await hintsDone(page);
    await heard(page);
    for (const moves of ['3446153574712755571122', '34461535747127555711']) {
        await setUp(page, moves);
        await hintsAnswered(page, [...moves].map((digit) => Number(digit) - 1));
        await expect(page.locator('#hint-info')).toHaveText(/^Exact hints/);
        expect(await heard(page)).toEqual({ 'announcement: Exact hints are in.': 1 });
    }
    expect(errors).toEqual([]);
});

test('a message about the engine\'s move goes once it has moved', async ({ page }, testInfo) => {
    const errors = await openPage(page, testInfo);
    await newGame(page, { width: 7, height: 6, num: 4, first: 'human', level: 16, budget: 1.5 });
    await page.locator('#board button.column[data-column="3"]').click();
    await expect(page.locator('#status')).toHaveAttribute('data-state', 'thinking');
    await page.locator('#board button.column[data-column="2"]').click();
    const message = page.locator('#message');
    await expect(message).toHaveText('The engine is thinking: wait for its move, or press Move now.');
    await settled(page);
    await expect(page.locator('#status')).toHaveText('Your move (blue).');
    await expect(message).toHaveText('');
    // Others stay until what they are about changes.
    await page.fill('#move-string', '1111111');
    await page.click('#set-up');
    await expect(message).toHaveText('Move 7 (column 1) cannot be played: the column is full.');
    await page.locator('#hints').check();
    await expect(message).toHaveText('Move 7 (column 1) cannot be played: the column is full.');
    expect(errors).toEqual([]);
});

test('axe-core finds nothing at the start, mid-game, at the end, in analysis and in the dark scheme', async ({
    page,
}, testInfo) => {
    const errors = await openPage(page, testInfo);
    const states = [
        { name: 'start', hash: '#7x6n4:' },
        { name: 'mid-game with hints', hash: '#7x6n4:4453', hints: true },
        { name: 'reviewing', hash: '#7x6n4:4453@2' },
        { name: 'game over', hash: '#7x6n4:1212121' },
        { name: 'analysis', hash: '#7x6n4a:3446153574712755571122' },
        { name: 'twelve columns', hash: '#12x10n5:1,12,6' },
        { name: 'dark, mid-game', hash: '#7x6n4:4453', hints: true, dark: true },
        { name: 'dark, game over', hash: '#7x6n4:1212121', dark: true },
        { name: 'dark, phone held sideways', hash: '#12x4n4a:1,12', dark: true, viewport: { width: 740, height: 360 } },
        { name: 'phone', hash: '#10x10n4:5,5', viewport: { width: 360, height: 740 } },
    ];
    for (const { name, hash, hints = false, dark = false, viewport = { width: 1200, height: 900 } } of states) {
        await page.emulateMedia({ colorScheme: dark ? 'dark' : 'light' });
        await page.setViewportSize(viewport);
        await page.evaluate((hash) => { location.hash = hash; }, hash);
        await expect(page.locator('#mode')).toHaveValue(hash.includes('a:') ? 'analysis' : 'engine');
        await settled(page);
        if (!hash.includes('a:')) await page.locator('#hints').setChecked(hints);
        if (hints || hash.includes('a:')) await hintsDone(page);
        // A message too, in its colour.
        await page.fill('#move-string', 'x');
        await page.click('#set-up');
        await expect(page.locator('#message')).not.toHaveText('');
        await page.mouse.move(0, 0);
        expect(await accessibilityViolations(page), name).toEqual([]);
    }
    await screenshot(page, testInfo, 'axe-last-state.png');
    expect(errors).toEqual([]);
});
