// A game as text: the columns played, 1-based, in order. On boards of up to
// 9 columns every digit is a move ("4453"); wider boards need numbers
// 10 to 12, so there the moves are numbers separated by spaces ("4 10 11").

const SEPARATORS = /[\s,]+/;

export function formatMoves(moves, width) {
    const columns = moves.map((column) => String(column + 1));
    return columns.join(width <= 9 ? '' : ' ');
}

// The moves as 0-based columns, or an error naming the first bad move. Only
// the text is checked here: whether a column is full or the game already
// over is for the engine to say.
export function parseMoves(text, width) {
    const trimmed = text.trim();
    if (trimmed === '') return { moves: [] };
    const tokens = width <= 9 ? [...trimmed.replace(new RegExp(SEPARATORS, 'g'), '')] : trimmed.split(SEPARATORS);
    const moves = [];
    for (const [index, token] of tokens.entries()) {
        const column = /^\d+$/.test(token) ? Number(token) : NaN;
        if (!(column >= 1 && column <= width)) {
            // A long token is cut, so that the message keeps to its lines.
            const quoted = token.length > 6 ? `${token.slice(0, 5)}…` : token;
            return { error: `Move ${index + 1} ("${quoted}") is not a column from 1 to ${width}.` };
        }
        moves.push(column - 1);
    }
    return { moves };
}
