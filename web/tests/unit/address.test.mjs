import assert from 'node:assert/strict';
import { test } from 'node:test';
import { formatAddress, parseAddress } from '../../page/address.js';
import { loadPreferences, savePreferences } from '../../page/preferences.js';

test('a game is written in the address and read back the same', () => {
    const shape = { width: 7, height: 6, num: 4 };
    const cases = [
        { game: { ...shape, mode: 'engine', human: 0 }, line: [3, 3, 4, 2], at: 4, address: '#7x6n4:4453' },
        { game: { ...shape, mode: 'engine', human: 1 }, line: [3], at: 1, address: '#7x6n4e:4' },
        { game: { ...shape, mode: 'two', human: 0 }, line: [], at: 0, address: '#7x6n4t:' },
        { game: { ...shape, mode: 'analysis', human: 0 }, line: [0, 6, 1], at: 1, address: '#7x6n4a:172@1' },
        { game: { width: 12, height: 10, num: 5, mode: 'engine', human: 0 }, line: [0, 11, 9], at: 3, address: '#12x10n5:1,12,10' },
    ];
    for (const { game, line, at, address } of cases) {
        assert.equal(formatAddress(game, line, at), address);
        assert.deepEqual(parseAddress(address), { game, line, at }, address);
    }
});

test('an address without a game is nothing; one that is not a game says why', () => {
    assert.equal(parseAddress(''), null);
    assert.equal(parseAddress('#'), null);
    const cases = [
        { hash: '#7x6n4', error: /^The address does not hold a game: correct it, or play on here\.$/ },
        { hash: '#7x6n4x:44', error: /does not hold a game/ },
        { hash: '#13x6n4:44', error: /4 to 12 columns; "13"/ },
        { hash: '#4x4n5:1', error: /5 in a row does not fit/ },
        { hash: '#7x6n4:48', error: /Move 2 \("8"\) is not a column from 1 to 7/ },
        { hash: '#7x6n4:44@3', error: /move 3 of a game of 2/ },
        { hash: '#%E0%A4%A', error: /does not hold a game/ },
    ];
    for (const { hash, error } of cases) assert.match(parseAddress(hash).error, error, hash);
});

test('the settings kept survive a storage that is empty, broken or refused', () => {
    const memory = () => {
        const items = new Map();
        return { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => items.set(key, value) };
    };
    const storage = memory();
    assert.deepEqual(loadPreferences(storage), {});
    savePreferences(storage, { level: '12', budget: '0.5', hints: true });
    assert.deepEqual(loadPreferences(storage), { level: '12', budget: '0.5', hints: true });
    storage.setItem('zel.settings', '{not json');
    assert.deepEqual(loadPreferences(storage), {});
    const refusing = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } };
    assert.deepEqual(loadPreferences(refusing), {});
    assert.doesNotThrow(() => savePreferences(refusing, { level: '3' }));
    assert.deepEqual(loadPreferences(null), {});
});
