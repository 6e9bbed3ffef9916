// Reading a command line: options and their values, numbers within their
// ranges. Every fault is thrown as BadArgument, whose text names it; the
// programs answer it with one line and exit 2.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tool {

using Args = std::vector<std::string>;

// A wrong command line found while reading it.
struct BadArgument : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An option: "--name" or "-x". "-" alone (standard input or output) and
// negative numbers ("-5", "-.5") are values.
bool IsOption(const std::string& arg);

// The value of the option args[i], moving i on to it. An option at the end
// of the line has none.
const std::string& OptionValue(const Args& args, size_t& i);

// For commands that take no options: the first argument that is one, as
// "unknown option".
void RefuseOptions(const Args& args);

// The words for an option a command does not take. --help and -h ask for
// the usage only right after the command (and its sub-command): anywhere
// else they are an argument like any other, and where an option stands the
// line says where they go.
std::string UnknownOption(const std::string& option);

// Whether arg asks for the usage (--help or -h).
bool IsHelp(const std::string& arg);

// An option a command takes: its name and the usage word of its value, or
// none for a switch.
struct OptionSpec {
    const char* name;
    const char* value = nullptr;
};

// A command line read against its command's table of options. Only a word
// in an option's place is an option: the word after an option that takes a
// value is that value whatever it reads like ("--window -h"), and after
// "--" alone every word is an argument.
struct OptionsRead {
    std::vector<std::pair<std::string, std::string>> given;  // name and value ("" for a switch), in order
    Args words;                                               // the other arguments, in order

    bool Given(const std::string& name) const;
};

// Throws BadArgument for an option not in table and for one whose value is
// missing.
OptionsRead ReadOptions(const Args& args, const std::vector<OptionSpec>& table);


// For a command whose usage line names its arguments in capitals
// ("convert IN OUT.png", "shapes show FILE [--png OUT]"): throws "NAME is an
// empty name" when one of args is empty, NAME being the usage's word for it
// (the word after its option, or the positional word at its place; the one
// form of several, separated by '|', with as many positional words as
// given). An empty TEXT or VALUE is text, no name, and stays.
void RefuseEmptyNames(const std::string& usage, const Args& args);

// A number from text in lo..hi: no NaN, no infinity, nothing after it.
// what names it in the message ("SIGMA", "--resolution").
double RealNumber(const std::string& text, const std::string& what, double lo, double hi);

}  // namespace tool
