/*
 * Turns the tallies of a match into the text shown during and after it. Small formatters at the
 * top fix how points, Elo and times look, and the line and table builders put them together.
 * statistics_text joins the pairing lines, the standings and the SPRT line, and final_report sets
 * it between the totals and the move times. progress_text builds its own single line from the
 * first pairing. What is shown depends on the settings: two players are called first and second,
 * while more are numbered and get standings and a crosstable.
 */
#include "referee/scoreboard/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "referee/types/text.h"

namespace referee {
namespace {

// The pattern must take exactly one double; snprintf cuts text that would not fit the buffer.
std::string format(const char *pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string signed_elo(double elo) {
    // Infinite values are spelled out here, before the rounding, so their form does not depend on
    // the pattern.
    if (std::isinf(elo)) return elo > 0 ? "+inf" : "-inf";
    // No "-0.0" for a difference that rounds to nothing.
    const double rounded = std::round(elo * 10) / 10;
    // -0.04 rounds to -0.0, which compares equal to 0 and is replaced by a positive zero, giving
    // "+0.0".
    return format("%+.1f", rounded == 0 ? 0.0 : rounded);
}

// %g drops trailing zeros, so 9.5 stays "9.5" and 9 is written "9"; it keeps at most six
// significant digits.
std::string points_text(double points) { return format("%g", points); }

std::string clock_text(double seconds) {
    // Rounded to whole seconds before the split, so the seconds never show as 60. 125 gives "2:05"
    // and 3725 gives "1:02:05"; a negative time counts as 0.
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

std::string times_line(const std::string &who, const MoveTimes &seconds) {
    // A player without timed moves gets no line, and the median and maximum are not asked for.
    if (seconds.count() == 0) return "";
    return who + ": " + std::to_string(seconds.count()) + " moves, median " + seconds_text(seconds.median()) +
           ", maximum " + seconds_text(seconds.maximum()) + " per move\n";
}

std::string player_label(const ReportSettings &settings, int index) {
    if (settings.players.size() == 2)
        return (index == 0 ? "first player " : "second player ") + settings.players[index].name;
    // The number is the index plus one, the same number that heads the player's column in the
    // crosstable.
    return std::to_string(index + 1) + " " + settings.players[static_cast<std::size_t>(index)].name;
}

// "build/mirtal vs random: 9 wins, 1 draws, 0 losses, score 9.5 of 10 (95.0 %), Elo ..."
std::string pairing_line(const ReportSettings &settings, const Pairing &pairing) {
    std::string line = settings.players[static_cast<std::size_t>(pairing.first)].name + " vs " +
                       settings.players[static_cast<std::size_t>(pairing.second)].name + ": " +
                       points_text(pairing.wins) + " wins, " + points_text(pairing.draws) + " draws, " +
                       points_text(pairing.losses) + " losses";
    // Without games the share of points would be a division by zero, so the line stops after the
    // counts.
    if (pairing.games() == 0) return line + "\n";
    line += ", score " + points_text(pairing.points()) + " of " + points_text(pairing.games()) +
            format(" (%.1f %%)", 100 * pairing.points() / pairing.games()) + ", Elo " + elo_text(pairing.elo()) + "\n";
    if (settings.paired) {
        // p[i] counts the pairs that brought the first player i half points, hence the five labels
        // from 0 to 2.
        const auto &p = pairing.pairs;
        line += "  pairs by points 0, 1/2, 1, 3/2, 2: " + points_text(p[0]) + ", " + points_text(p[1]) + ", " +
                points_text(p[2]) + ", " + points_text(p[3]) + ", " + points_text(p[4]);
        const EloEstimate pair_elo = pairing.pair_elo();
        // The Elo from pairs is left out when it is not known, whereas the one from single games
        // is then written as "unknown".
        if (pair_elo.known) line += "; Elo " + elo_text(pair_elo);
        line += "\n";
    }
    return line;
}

std::string standings_text(const ReportSettings &settings, const Standings &standings) {
    std::string text = "standings:\n";
    // Indexes are sorted instead of the tallies, so each player keeps the number and name that
    // belong to its index.
    std::vector<int> order(settings.players.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    const auto points = [&](int i) {
        const PlayerTally &t = standings.players()[static_cast<std::size_t>(i)];
        return t.wins + t.draws / 2;
    };
    // The stable sort leaves players with equal points in the order of the settings.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return points(a) > points(b); });
    for (int i : order) {
        const PlayerTally &t = standings.players()[static_cast<std::size_t>(i)];
        const double games = t.wins + t.draws + t.losses;
        text += "  " + player_label(settings, i) + ": " + points_text(points(i)) + " of " + points_text(games);
        // Guards the division below: a player who has not played yet is listed with points and
        // failed replies only.
        if (games > 0)
            text += format(" (%.1f %%)", 100 * points(i) / games) + ", Elo against the others " +
                    elo_text(elo_estimate(trinomial(t.wins, t.draws, t.losses)));
        text += ", " + std::to_string(t.failures) + " failed replies\n";
    }
    return text;
}

std::string crosstable_text(const ReportSettings &settings, const Standings &standings) {
    const std::size_t n = settings.players.size();
    // cells[row][column]: the row player's points and games against the column player.
    std::vector<std::vector<std::string>> cells(n, std::vector<std::string>(n, "."));
    for (const Pairing &p : standings.pairings()) {
        const auto first = static_cast<std::size_t>(p.first), second = static_cast<std::size_t>(p.second);
        cells[first][second] = points_text(p.points()) + "/" + points_text(p.games());
        // A game shares out one point, so the second player has what the first did not get: 9.5/10
        // in one cell puts 0.5/10 in its mirror.
        cells[second][first] = points_text(p.games() - p.points()) + "/" + points_text(p.games());
    }
    // Widths are measured over all labels and cells before anything is written, so that the
    // columns line up.
    std::size_t name_width = 0, cell_width = 3;
    for (std::size_t i = 0; i < n; ++i) {
        name_width = std::max(name_width, player_label(settings, static_cast<int>(i)).size());
        for (const std::string &cell : cells[i]) cell_width = std::max(cell_width, cell.size());
    }
    const auto pad = [](const std::string &text, std::size_t width) {
        // The comparison comes first because the sizes are unsigned, and a difference below zero
        // would wrap to a huge count.
        return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
    };
    // The heading row is indented by two spaces and the name width, matching the label part of the
    // rows below.
    std::string text =
        "crosstable, points of the row's player against the column's:\n  " + std::string(name_width, ' ');
    for (std::size_t c = 0; c < n; ++c) text += "  " + pad(std::to_string(c + 1), cell_width);
    text += "\n";
    for (std::size_t r = 0; r < n; ++r) {
        const std::string label = player_label(settings, static_cast<int>(r));
        text += "  " + label + std::string(name_width - label.size(), ' ');
        for (std::size_t c = 0; c < n; ++c) text += "  " + pad(cells[r][c], cell_width);
        text += "\n";
    }
    return text;
}

}  // namespace

std::string elo_text(const EloEstimate &estimate) {
    if (!estimate.known) return "unknown";
    // A score without any spread has no width to its interval.
    if (signed_elo(estimate.lower) == signed_elo(estimate.upper))
        return signed_elo(estimate.elo) + " (95 %: " + signed_elo(estimate.lower) + ")";
    return signed_elo(estimate.elo) + " (95 %: " + signed_elo(estimate.lower) + " to " + signed_elo(estimate.upper) +
           ")";
}

std::string sprt_text(const SprtTest &test, double llr) {
    std::string text = format("sprt: LLR %.3f", llr) + format(", bounds %.3f", test.lower_bound()) +
                       format(" and %.3f", test.upper_bound());
    // The verdict is worked out from the ratio passed in, so bounds, ratio and verdict in one line
    // belong together.
    switch (test.verdict(llr)) {
        case SprtVerdict::h1:
            return text + format(", H1 accepted (elo1 %g)", test.elo1);
        case SprtVerdict::h0:
            return text + format(", H0 accepted (elo0 %g)", test.elo0);
        case SprtVerdict::undecided:
            break;
    }
    return text;
}

// Needs settings.sprt to be set and at least one pairing; both callers test for the first. Only
// the first pairing counts. Paired games go in as five pair outcomes, others as wins, draws and
// losses.
double match_llr(const ReportSettings &settings, const Standings &standings) {
    const Pairing &pairing = standings.pairings().front();
    return settings.paired
               ? log_likelihood_ratio(*settings.sprt, pentanomial(pairing.pairs))
               : log_likelihood_ratio(*settings.sprt, trinomial(pairing.wins, pairing.draws, pairing.losses));
}

std::string statistics_text(const ReportSettings &settings, const Standings &standings) {
    std::string text;
    for (const Pairing &pairing : standings.pairings()) text += pairing_line(settings, pairing);
    // With two players the single pairing line already says what the standings would.
    if (settings.players.size() > 2) text += standings_text(settings, standings);
    if (settings.sprt) text += sprt_text(*settings.sprt, match_llr(settings, standings)) + "\n";
    return text;
}

std::string final_report(const ReportSettings &settings, const Standings &standings) {
    std::string text = "result: " + std::to_string(standings.games()) + " games, ";
    const auto &tallies = standings.players();
    if (settings.players.size() == 2)
        text += "first player " + points_text(tallies[0].wins) + " wins, second player " +
                points_text(tallies[1].wins) + " wins, ";
    text += std::to_string(standings.draws()) + " draws, " + std::to_string(standings.failures()) + " failed replies\n";
    if (settings.players.size() == 2)
        text += "failed replies: " + player_label(settings, 0) + " " + std::to_string(tallies[0].failures) + ", " +
                player_label(settings, 1) + " " + std::to_string(tallies[1].failures) + "\n";
    text += statistics_text(settings, standings);
    if (settings.players.size() > 2) text += crosstable_text(settings, standings);
    // Collects the times of all players, because a joint median cannot be worked out from the
    // players' own medians.
    MoveTimes all;
    int timed = 0;
    for (std::size_t i = 0; i < tallies.size(); ++i) {
        text += times_line(player_label(settings, static_cast<int>(i)), tallies[i].seconds);
        all.add(tallies[i].seconds);
        timed += tallies[i].seconds.count() > 0;
    }
    // With only one timed player the joint line would repeat that player's figures.
    if (timed > 1) text += times_line(settings.players.size() == 2 ? "both players" : "all players", all);
    return text;
}

std::string progress_text(const ReportSettings &settings, const Standings &standings, std::int64_t total_games,
                          double elapsed_seconds) {
    const int done = standings.games();
    std::string text = std::to_string(done) + " of " + std::to_string(total_games) + " games";
    // The score needs a finished game to divide by, and one pairing can speak for the match only
    // when there are two players.
    if (settings.players.size() == 2 && done > 0) {
        const Pairing &pairing = standings.pairings().front();
        text += ", score " + points_text(pairing.points()) +
                format(" (%.1f %%)", 100 * pairing.points() / pairing.games()) + ", Elo " +
                signed_elo(pairing.elo().elo);
        if (settings.sprt) text += format(", LLR %.2f", match_llr(settings, standings));
    }
    text += ", " + clock_text(elapsed_seconds) + " elapsed";
    // Assumes the remaining games take the average time so far: 20 of 100 games in 60 seconds is 3
    // seconds a game, so 80 more give "4:00 left". Before the first game there is no average.
    if (done > 0) text += ", " + clock_text(elapsed_seconds / done * static_cast<double>(total_games - done)) + " left";
    return text;
}

}  // namespace referee
