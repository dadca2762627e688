// Shares of a match and the merge of their records: every game in exactly
// one shard, pairs never split, and the merged scoreboard that of one
// referee over the same games, whatever the order, the files and the
// repeats; lines that are no record of the match are refused where they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include "referee/match/game.h"
#include "referee/match/shard.h"
#include "referee/merge/merge.h"
#include "referee/rules/board.h"
#include "referee/scoreboard/report.h"
#include "referee_schedule.h"
#include "scratch.h"

namespace {

using namespace referee;

// Two kinds of error are told apart. Text that isn't two whole numbers around a slash gets the
// usage message, and so does 99999999999, too large for an int. Numbers that parse but don't fit
// get the range message, which is why -1/4 lands there.
TEST(RefereeShards, ReadsKOfN) {
    struct Case {
        const char *text;
        std::optional<Shard> shard;
        const char *problem;
    } cases[] = {
        {"1/1", Shard{1, 1}, ""},
        {"3/4", Shard{3, 4}, ""},
        {"12/100", Shard{12, 100}, ""},
        {"0/4", std::nullopt, "--shard 0/4: K must be from 1 to N"},
        {"5/4", std::nullopt, "--shard 5/4: K must be from 1 to N"},
        {"-1/4", std::nullopt, "--shard -1/4: K must be from 1 to N"},
        {"1/0", std::nullopt, "--shard 1/0: K must be from 1 to N"},
        {"2", std::nullopt, "--shard takes K/N, such as 2/4, not 2"},
        {"2/", std::nullopt, "--shard takes K/N, such as 2/4, not 2/"},
        {"/4", std::nullopt, "--shard takes K/N, such as 2/4, not /4"},
        {"2/4x", std::nullopt, "--shard takes K/N, such as 2/4, not 2/4x"},
        {" 2/4", std::nullopt, "--shard takes K/N, such as 2/4, not  2/4"},
        {"99999999999/4", std::nullopt, "--shard takes K/N, such as 2/4, not 99999999999/4"},
    };
    for (const Case &c : cases) {
        std::string problem;
        // A refused text gives no value, which equals the `std::nullopt` of the table.
        EXPECT_EQ(parse_shard(c.text, &problem), c.shard) << c.text;
        EXPECT_EQ(problem, c.problem);
        if (c.shard) {
            // The text must survive the round trip, since records carry their shard in this form.
            EXPECT_EQ(shard_text(*c.shard), c.text);
        }
    }
}

TEST(RefereeShards, EveryGameIsInExactlyOneShardAndPairsStayTogether) {
    for (int players : {2, 3, 4}) {
        const std::vector<Pairing> pairings = round_robin(players);
        // The number of pairings is also the number of games in a round, which the shard functions
        // need to find a game's pair from its number alone.
        const int width = static_cast<int>(pairings.size());
        // The odd counts leave a last pair with one game, which must still be dealt out as a unit.
        for (int games_per_pairing : {1, 2, 7, 40}) {
            const std::vector<GameSetup> games = schedule_games(pairings, games_per_pairing, {{3}, {2, 4}});
            // 200 is more than the 120 pairs of the largest match here (6 pairings of 20 pairs),
            // so some shards get nothing.
            for (int count : {1, 2, 3, 4, 7, 200}) {
                SCOPED_TRACE(testing::Message()
                             << players << " players, " << games_per_pairing << " games, " << count << " shards");
                std::map<std::pair<int, int>, int> shard_of_pair;  // (pairing, pair)
                // Pairs dealt to each shard, at index K - 1.
                std::vector<int> units(static_cast<std::size_t>(count));
                for (const GameSetup &game : games) {
                    int shards = 0, shard = 0;
                    for (int k = 1; k <= count; ++k)
                        if (in_shard({k, count}, game.number, width)) ++shards, shard = k;
                    ASSERT_EQ(shards, 1) << "game " << game.number;
                    // `shard_of_game` answers directly what `in_shard` answers one shard at a
                    // time; the two must agree.
                    EXPECT_EQ(shard_of_game(game.number, width, count), shard);
                    // `try_emplace` stores the shard only for a pair not seen before and otherwise
                    // returns the one stored. `first` is true for a new pair, so that a pair is
                    // checked on its second game but counted once.
                    const auto [where, first] = shard_of_pair.try_emplace({game.pairing, game.pair}, shard);
                    EXPECT_EQ(where->second, shard) << "game " << game.number << " left its pair";
                    if (first) ++units[static_cast<std::size_t>(shard - 1)];
                }
                // Units are dealt in turn: the shares differ by one unit at most.
                const auto [fewest, most] = std::minmax_element(units.begin(), units.end());
                // With 3 players and 7 games each there are 12 units; over 7 shards, five get two
                // and two get one.
                EXPECT_LE(*most - *fewest, 1);
            }
        }
    }
}

// Records of a whole match of random players, with times made up so that
// the move times of a player named as a program count too.
struct PlayedMatch {
    MatchSettings settings;
    std::vector<GameRecord> records;  // by game number
};

// Plays every scheduled game with random players, then puts the names of the wanted players in the
// records. The records are thus legal games that fit `settings`, without any program being run.
PlayedMatch play(std::vector<Player> players, int games_per_pairing, const std::vector<std::vector<int>> &openings) {
    PlayedMatch match;
    MatchSettings &settings = match.settings;
    settings.players = std::move(players);
    settings.pairings = round_robin(static_cast<int>(settings.players.size()));
    // Pairs are reported only when there is a choice of openings.
    settings.paired = openings.size() > 1;
    settings.schedule = Schedule(pairs_of(settings.pairings), games_per_pairing, openings);
    settings.sprt = SprtTest{-20, 20, 0.05, 0.05};
    TestDir root;
    Console console(false);
    // Every player plays at random here, whatever it is named as.
    MatchSettings played;
    played.players.assign(settings.players.size(), Player{"random", PlayerKind::random, ""});
    // A fixed seed, so that the games are the same in each run.
    played.seed = 7;
    played.quiet = true;
    const GameContext context{.settings = played, .scratch_root = root.path(), .live = false, .console = console};
    Seats seats;
    // Goes through the schedule in order, so game n ends up at index n - 1 of the records.
    for (const GameSetup &setup : schedule_games(settings.pairings, games_per_pairing, openings)) {
        GameRecord record = play_game(setup, context, seats).record;
        // The games were played as "random"; the merge compares names with the match and would
        // refuse them otherwise.
        record.x = settings.players[static_cast<std::size_t>(setup.x)].name;
        record.o = settings.players[static_cast<std::size_t>(setup.o)].name;
        // Replaces the measured times with 0 to 16 ms, worked out from game and move: the first
        // move of game 5 takes 5 ms. The reports then don't depend on the machine.
        for (std::size_t i = 0; i < record.times.size(); ++i) record.times[i] = 0.001 * double((setup.number + i) % 17);
        match.records.push_back(record);
    }
    return match;
}

// The reference for the merge tests: feeds the records to one scoreboard in game order and returns
// the final report as text.
std::string single_referee_report(const PlayedMatch &match) {
    std::vector<bool> timed;
    // One referee reports the move times of the programs and the perfect player.
    for (const Player &player : match.settings.players)
        timed.push_back(player.kind == PlayerKind::program || player.kind == PlayerKind::perfect);
    Standings standings(timed, match.settings.pairings);
    // Game numbers start at 1, the schedule's index at 0.
    for (const GameRecord &record : match.records) standings.add(match.settings.schedule.game(record.game - 1), record);
    return final_report({match.settings.players, match.settings.paired, match.settings.sprt}, standings);
}

// The records of each shard in a file of its own, in an order of their own.
std::vector<std::string> shard_files(const PlayedMatch &match, int count, const TestDir &dir) {
    std::vector<std::string> files, contents(static_cast<std::size_t>(count));
    std::vector<GameRecord> shuffled = match.records;
    // Seeded with the number of shards, so each split has an order of its own that stays the same
    // from run to run.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(count));
    const int pairings = static_cast<int>(match.settings.pairings.size());
    // A copy, because the shard is written into the record while the match keeps its records
    // without it.
    for (GameRecord record : shuffled) {
        const int shard = shard_of_game(record.game, pairings, count);
        record.shard = shard_text({shard, count});
        contents[static_cast<std::size_t>(shard - 1)] += record_line(record) + "\n";
    }
    // The files are returned in shard order: index 1 is shard 2, which the test of repeated shards
    // relies on.
    for (int k = 1; k <= count; ++k) {
        files.push_back(dir / ("shard-" + std::to_string(k) + ".jsonl"));
        write_file(files.back(), contents[static_cast<std::size_t>(k - 1)]);
    }
    return files;
}

// Merges the files at once, as `--merge` does; the first refusal fails the test.
std::string merged_report(const MatchSettings &settings, const std::vector<std::string> &files,
                          std::string *duplicates = nullptr) {
    MergedMatch merged(settings);
    for (const std::string &path : files) {
        std::vector<SourceLine> lines;
        GrowingFile file(path);
        // `true` says that the file is finished, so a last line without a line end counts too;
        // `false` makes a missing file an error.
        EXPECT_EQ(file.read_lines(lines, true, false), "");
        // An empty answer means accepted. A repeat of a game already read is accepted as well, and
        // only noted.
        for (const SourceLine &line : lines) EXPECT_EQ(merged.add(line), "");
    }
    // Complete once every game of the schedule has been read, whichever file it came from.
    EXPECT_TRUE(merged.complete());
    if (duplicates) *duplicates = merged.duplicates_note();
    return final_report({settings.players, settings.paired, settings.sprt}, merged.standings());
}

// The path is never run here, since `play` seats random players; only the name and the kind
// matter, the kind because it decides whether move times are reported.
Player program(const std::string &name) { return {name, PlayerKind::program, "/bin/" + name}; }

TEST(RefereeMerge, ShardsGiveTheReportOfOneRefereeOverTheSameGames) {
    const Player random{"random", PlayerKind::random, ""};
    // The cases differ in what the merge must rebuild: an odd number of games without a book,
    // pairs over three openings, six pairings among four players, and move times for the perfect
    // player as well as for programs.
    struct Case {
        const char *what;
        PlayedMatch match;
    } cases[] = {
        {"single games", play({program("new"), random}, 41, {})},
        {"pairs on a book", play({program("new"), program("old")}, 60, {{3}, {2, 4}, {0}})},
        {"a round robin", play({program("a"), random, program("c"), program("d")}, 9, {})},
        {"the perfect player", play({Player{"perfect", PlayerKind::perfect, ""}, random}, 20, {})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string expected = single_referee_report(c.match);
        // Makes sure that the reports hold the sprt line, or the comparison below could pass
        // without testing it.
        ASSERT_NE(expected.find("sprt: LLR "), std::string::npos) << expected;
        for (int count : {1, 3, 8}) {
            TestDir dir;
            // The whole text must match, although the records arrive shuffled and split.
            EXPECT_EQ(merged_report(c.match.settings, shard_files(c.match, count, dir), nullptr), expected)
                << count << " shards";
        }
    }
}

TEST(RefereeMerge, AShardRunAgainCountsOnce) {
    const PlayedMatch match = play({program("new"), program("old")}, 30, {{3}, {2, 4}});
    TestDir dir;
    std::vector<std::string> files = shard_files(match, 4, dir);
    // Shard 2 played again, and one game of shard 3 written twice in its file.
    const std::string again = dir / "shard-2-again.jsonl";
    // An exact copy under another name, read last because it is added at the end of the list.
    write_file(again, read_file(files[1]).value());
    files.push_back(again);
    const std::string third = read_file(files[2]).value();
    // Repeats the file's first line, with its line end, after the last one.
    write_file(files[2], third + third.substr(0, third.find('\n') + 1));
    std::string duplicates;
    // Counting any of the repeated games twice would change the totals and so the report.
    EXPECT_EQ(merged_report(match.settings, files, &duplicates), single_referee_report(match));
    // Pairs 2, 6, ... of 15 are shard 2's: games 3, 4, 11, 12, 19, 20, 27, 28.
    const GameRecord first_of_third = *parse_record_line(third.substr(0, third.find('\n')), nullptr);
    // Confirms that the repeated game is shard 3's, so it can't be one of the eight listed below
    // and makes nine in all.
    EXPECT_EQ(shard_of_game(first_of_third.game, 1, 4), 3);
    // A set keeps the games in ascending order, the order in which the note lists them.
    std::set<int> repeated = {3, 4, 11, 12, 19, 20, 27, 28, first_of_third.game};
    std::string expected =
        std::to_string(repeated.size()) + " games recorded more than once, counted once as first read:";
    int shown = 0;
    for (int game : repeated)
        if (++shown <= 10) expected += " " + std::to_string(game);
    EXPECT_EQ(duplicates, expected);
}

TEST(RefereeMerge, RefusesALineThatIsNoRecordOfTheMatchWithItsFileAndLine) {
    const PlayedMatch match = play({program("new"), program("old")}, 8, {{3}, {2, 4}});
    // With two openings in turn, pair 3 is back at the first, column 3, written "4".
    const GameRecord &game5 = match.records[4];  // the first of pair 3: X new, opening 4
    // Copies game 5, applies one change and returns the line, so each case is wrong in just that
    // respect.
    const auto with = [&](auto change) {
        GameRecord record = game5;
        change(record);
        return record_line(record);
    };
    const std::string good = record_line(match.records[0]) + "\n";
    struct Case {
        std::string second_line;
        // The checks run from the format to the game's number, its players and opening, its shard
        // and last its moves. Games 0 and 9 lie just outside 1 to 8. Pair 3 belongs to shard 1/2,
        // so 2/2 is wrong, and a shard text that isn't K/N is refused with the same message.
        std::string problem;  // after "FILE line 2: "
    } cases[] = {
        {record_line(game5).substr(0, 40), "not a game record ("},
        {"{\"game\":5}", "not a game record ("},
        {"[1,2]", "not a game record ("},
        {with([](GameRecord &r) { r.game = 9; }), "game 9 is not in this match of 8 games"},
        {with([](GameRecord &r) { r.game = 0; }), "game 0 is not in this match of 8 games"},
        {with([](GameRecord &r) { std::swap(r.x, r.o); }), "game 5 is not this match's (X new, O old, opening \"4\")"},
        {with([](GameRecord &r) { r.opening = "35"; }), "game 5 is not this match's (X new, O old, opening \"4\")"},
        {with([](GameRecord &r) { r.shard = "2/2"; }), "game 5 is not one of shard 2/2's games in this match"},
        {with([](GameRecord &r) { r.shard = "2"; }), "game 5 is not one of shard 2's games in this match"},
        {with([](GameRecord &r) { r.result = r.result == "1-0" ? "0-1" : "1-0"; }), "game 5: the result is "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.second_line);
        TestDir dir;
        const std::string path = dir / "shard.jsonl";
        write_file(path, good + c.second_line + "\n" + good);
        std::vector<SourceLine> lines;
        GrowingFile file(path);
        ASSERT_EQ(file.read_lines(lines, true, false), "");
        ASSERT_EQ(lines.size(), 3u);
        // A new merge for each case, so that no earlier line can affect the answer.
        MergedMatch merged(match.settings);
        EXPECT_EQ(merged.add(lines[0]), "");
        const std::string problem = merged.add(lines[1]);
        // Compared as a prefix, because some messages go on with details.
        EXPECT_EQ(problem.find(path + " line 2: " + c.problem), 0u) << problem;
    }
}

TEST(RefereeMerge, AGrowingFileGivesWholeLinesAsTheyAreWritten) {
    TestDir dir;
    const std::string path = dir / "shard.jsonl";
    // The same object is used throughout: it remembers how far it has read, and each call adds
    // only what is new to `lines`.
    GrowingFile file(path);
    std::vector<SourceLine> lines;
    // The third argument allows the file to be missing, as it is before a shard has started;
    // without it, the next call fails.
    EXPECT_EQ(file.read_lines(lines, false, true), "") << "not there yet";
    EXPECT_NE(file.read_lines(lines, false, false), "");
    const auto texts = [&] {
        std::vector<std::string> all;
        // Cuts the path off the place of each line; what is left starts with a blank, hence the
        // two blanks after the @ in the expected texts.
        for (const SourceLine &line : lines) all.push_back(line.text + " @ " + line.where.substr(path.size()));
        return all;
    };
    // "tw" has no line end yet and is held back, as the writer may be in the middle of it.
    write_file(path, "one\ntw");
    ASSERT_EQ(file.read_lines(lines, false, false), "");
    EXPECT_EQ(texts(), (std::vector<std::string>{"one @  line 1"}));
    // Finishes "two" and starts "three". The empty line is passed on with its number, leaving it
    // to the reader of the lines to skip it.
    std::ofstream(path, std::ios::app) << "o\n\nthree";
    ASSERT_EQ(file.read_lines(lines, false, false), "");
    EXPECT_EQ(texts(), (std::vector<std::string>{"one @  line 1", "two @  line 2", " @  line 3"}));
    // At the end, what is left is the last line, line end or not.
    ASSERT_EQ(file.read_lines(lines, true, false), "");
    EXPECT_EQ(texts().back(), "three @  line 4");

    // Six bytes, fewer than were read before, so the place reached no longer exists and reading on
    // would give wrong lines.
    write_file(path, "short\n");
    EXPECT_EQ(file.read_lines(lines, false, false), path + " shrank while it was read");
    fs::remove(path);
    // The path now names a directory, which is refused with a message of its own.
    fs::create_directory(path);
    EXPECT_EQ(file.read_lines(lines, false, false), path + " is not a regular file");
}

TEST(RefereeMerge, ADirectoryGivesItsRecordFilesInNameOrder) {
    TestDir dir;
    // Only names ending in .jsonl are taken. They are sorted as text, so shard-10 comes before
    // shard-2; the merge doesn't depend on the order of the shards.
    for (const char *name : {"shard-2.jsonl", "shard-10.jsonl", "shard-1.jsonl", "shard-1.out", "notes"})
        write_file(dir / name, "");
    std::string problem;
    // A file named outright is kept as given, after the directory's files because it comes second
    // in the list.
    EXPECT_EQ(record_files({dir.path().string(), "elsewhere.jsonl"}, &problem),
              (std::vector<std::string>{dir / "shard-1.jsonl", dir / "shard-10.jsonl", dir / "shard-2.jsonl",
                                        "elsewhere.jsonl"}));
    EXPECT_EQ(problem, "");
}

}  // namespace
