// The two sides of a game: X, who moves first, and O. Their numbers are
// written only at the edges: the cells of board.dat and the engine's players.
#pragma once

#include <cstdint>

namespace referee {

enum class Side : std::uint8_t { x = 1, o = 2 };

constexpr Side opponent(Side side) { return side == Side::x ? Side::o : Side::x; }

// 'X' or 'O', as the board, the moves and the results show the side.
constexpr char piece_symbol(Side side) { return side == Side::x ? 'X' : 'O'; }

// The code of the side's pieces in board.dat: 1 for X, 2 for O.
constexpr unsigned char cell_code(Side side) { return static_cast<unsigned char>(side); }

// The engine's number for the side's player (zel.h): 0 for X, 1 for O.
constexpr int engine_player(Side side) { return side == Side::x ? 0 : 1; }

// One of a kind for each side, looked up by the side.
template <typename T>
struct BySide {
    T x{}, o{};

    constexpr T &operator[](Side side) { return side == Side::x ? x : o; }
    constexpr const T &operator[](Side side) const { return side == Side::x ? x : o; }
};

}  // namespace referee
