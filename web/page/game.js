// Rules the page applies to its list of moves. Player 0 always makes the
// first move; the moves alternate, so the list alone says whose turn it is.

export const PLAYER_NAMES = ['Blue', 'Orange'];

export function playerToMove(moves) {
    return moves.length % 2;
}

export function isOver(position) {
    return position.winner !== null || position.full;
}

export function columnIsFull(position, column) {
    const cells = position.cells[column];
    return cells[cells.length - 1] !== null;
}

// How a game is played: against the engine, which plays the side that is
// not `human`; by two people on one screen; or in analysis, both sides by
// you with hints. Only against the engine does any side move by itself.
export const MODES = ['engine', 'two', 'analysis'];

export function enginePlays(game, player) {
    return game.mode === 'engine' && player !== game.human;
}

// The length of the list after taking back: against the engine everything
// from the human's last move on goes, so that it is the human's turn again
// in the position before that move; between people only the last move goes.
// Null when there is nothing of yours to take back.
export function lengthAfterTakeBack(moves, game) {
    if (game.mode !== 'engine') return moves.length > 0 ? moves.length - 1 : null;
    for (let index = moves.length - 1; index >= 0; --index) {
        if (index % 2 === game.human) return index;
    }
    return null;
}

// The row the last move landed in: the top piece of its column.
export function lastMoveCell(moves, position) {
    if (moves.length === 0) return null;
    const column = moves[moves.length - 1];
    const row = position.cells[column].findLastIndex((cell) => cell !== null);
    return row < 0 ? null : { column, row };
}

// Every cell of the winning line from one end to the other.
export function winningCells(line) {
    if (!line) return [];
    const [[c1, r1], [c2, r2]] = line;
    const steps = Math.max(Math.abs(c2 - c1), Math.abs(r2 - r1));
    const dc = Math.sign(c2 - c1), dr = Math.sign(r2 - r1);
    const cells = [];
    for (let k = 0; k <= steps; ++k) cells.push({ column: c1 + k * dc, row: r1 + k * dr });
    return cells;
}
