// The tools' one way of writing a line of moves, as zel-solve reads it.
#pragma once

#include <string>
#include <vector>

namespace tool_cli {

// The columns (from 0) as digits from 1, or as numbers apart on a board of
// more than 9 columns.
inline std::string moves_text(const std::vector<int> &columns, int width) {
    std::string text;
    for (int column : columns) {
        if (width > 9 && !text.empty()) text += ' ';
        text += std::to_string(column + 1);
    }
    return text;
}

}  // namespace tool_cli
