// A plain negamax on the search's value scale, without cut-offs: what the
// engine's search must find, written as simply as possible.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

#include "zel_internal.h"

inline int plain_static_value(int player) { return zel::current->score[player] - zel::current->score[player ^ 1]; }

// The value of `current` for `last_player`.
inline int plain_value(int last_player, int level) {
    if (zel::depth >= level) return plain_static_value(last_player);
    const int mover = last_player ^ 1;
    int best = -ZEL_WIN_VALUE;
    bool any_move = false;
    for (int i = 0; i < zel::width; ++i) {
        zel::push_position();
        if (zel::place_piece(mover, zel::column_order[i]) >= 0) {
            any_move = true;
            const int value = zel::current->winner == mover ? ZEL_WIN_VALUE - zel::depth : plain_value(mover, level);
            best = std::max(best, value);
        }
        zel::pop_position();
    }
    return any_move ? -best : plain_static_value(last_player);
}

// The value of every root column for `player`, by column; full columns are absent.
inline std::vector<std::pair<int, int>> root_values(int player, int level) {
    std::vector<std::pair<int, int>> values;
    for (int c = 0; c < zel::width; ++c) {
        zel::push_position();
        if (zel::place_piece(player, c) >= 0)
            values.emplace_back(c, zel::current->winner == player ? ZEL_WIN_VALUE - 1 : plain_value(player, level));
        zel::pop_position();
    }
    return values;
}
