// The tools' one reading of a command line that is not to be run: the help
// and the version printed, a bad command line said in words.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace tool_cli {

// Parses the command line into `app`. A call for the help prints the app's
// help and then `help_end`, one for the version its text, both through
// `print_and_exit`; a bad command line goes to `usage_error` in words, a
// missing value as "--name: its value is missing". Both callbacks end the
// program.
inline void parse_or_exit(CLI::App &app, int argc, char **argv, const std::string &help_end,
                          void (*print_and_exit)(const std::string &), void (*usage_error)(const std::string &)) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        print_and_exit(app.help() + help_end);
    } catch (const CLI::CallForVersion &version) {
        print_and_exit(version.what() + std::string("\n"));
    } catch (const CLI::ArgumentMismatch &error) {
        // "--memory: 1 required MB missing" in the parser's words.
        const std::string what = error.what();
        usage_error(what.substr(0, what.find(':')) + ": its value is missing");
    } catch (const CLI::ParseError &error) {
        usage_error(error.what());
    }
}

}  // namespace tool_cli
