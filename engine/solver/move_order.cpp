/*
 * Lists columns from the centre outwards, alternating sides.
 */
#include "move_order.h"

namespace zel::solver {

int centre_order[MAX_COLUMNS];

// Width 4 gives 1, 2, 0, 3.
void fill_centre_order(int width) {
    int column = (width - 1) / 2;
    for (int i = 1; i <= width; ++i) {
        centre_order[i - 1] = column;
        column = i % 2 == 1 ? column + i : column - i;
    }
}

}  // namespace zel::solver
