// The binding's functions (binding.h) that the WebAssembly build exports,
// named without their zelweb_ prefix: web/build exports these, and the
// worker takes these from the module.
export const EXPORTED_NAMES = [
    'start_game',
    'play_move',
    'choose_move',
    'chosen_row',
    'budget_ran_out',
    'value_columns',
    'solve_columns',
    'solver_takes_board',
    'choose_perfect_move',
    'perfect_level',
    'column_value',
    'read_value',
    'read_amount',
    'cell',
    'score',
    'winner',
    'board_full',
    'winning_line',
];
