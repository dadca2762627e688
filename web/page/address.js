// The game in the page's address, so that a reload keeps it and a link
// shares it: the board's shape, who plays, the moves, and how many of them
// are on the board when you have stepped back.
//
//   #7x6n4:4453      7 columns, 6 rows, 4 in a row; you (blue) first
//   #7x6n4e:4453     the engine moves first; t: two players; a: analysis
//   #12x10n5:1,12,3  on boards of more than 9 columns the moves are numbers
//   #7x6n4:4453@2    two of the four moves on the board

import { formatMoves, parseMoves } from './move_string.js';
import { checkShape } from './settings.js';

const PLAYS = { '': { mode: 'engine', human: 0 }, e: { mode: 'engine', human: 1 }, t: { mode: 'two' }, a: { mode: 'analysis' } };

function playsLetter(game) {
    if (game.mode === 'engine') return game.human === 0 ? '' : 'e';
    return game.mode === 'two' ? 't' : 'a';
}

export function formatAddress(game, line, at) {
    const moves = formatMoves(line, game.width).replaceAll(' ', ',');
    const step = at < line.length ? `@${at}` : '';
    return `#${game.width}x${game.height}n${game.num}${playsLetter(game)}:${moves}${step}`;
}

// { game: { width, height, num, mode, human }, line, at }, { error }, or
// null for an address without a game. Whether the moves can be played is
// for the engine to say.
export function parseAddress(hash) {
    let text;
    try {
        text = decodeURIComponent(hash.replace(/^#/, ''));
    } catch {
        text = hash;
    }
    if (text === '') return null;
    const match = /^(\d+)x(\d+)n(\d+)([eta]?):([\d,]*)(?:@(\d+))?$/.exec(text);
    // Not quoted: the address stays as it was, to be corrected there.
    if (!match) return { error: 'The address does not hold a game: correct it, or play on here.' };
    const [, width, height, num, plays, moves, step] = match;
    const shape = { width: Number(width), height: Number(height), num: Number(num) };
    const problem = checkShape(shape);
    if (problem) return { error: problem.message };
    const parsed = parseMoves(moves, shape.width);
    if (parsed.error) return { error: parsed.error };
    const at = step === undefined ? parsed.moves.length : Number(step);
    if (at > parsed.moves.length) return { error: `The address shows move ${at} of a game of ${parsed.moves.length}.` };
    return { game: { ...shape, human: 0, ...PLAYS[plays] }, line: parsed.moves, at };
}
