// What every subcommand of bformat-decode shares: the signals that stop a
// job, the exit status of a failure, and validators for option values.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "Wording.h"

namespace kivcli {

// Ctrl-C and SIGTERM set the flag that jobs watch, and no system call is
// restarted after either, so that every wait ends.
void watchSignals();
const std::atomic<bool>* cancelFlag();

// The exit statuses, one per kind of end.
constexpr int kExitRefused = 1;  // an input, file or job refused or failed
constexpr int kExitUsage = 2;    // a bad command line
inline constexpr const char* kExitStatusText =
    "Exit status: 0 done; 1 an input refused or a job failed (the message names the file and the "
    "reason); 2 a bad command line (an unknown subcommand or option, a value out of range, options "
    "that do not combine); 130 after Ctrl-C (SIGINT), 143 after SIGTERM.";

// Exit status 1 with the message on stderr; 128 + the signal's number when
// a signal stopped the job.
int failure(const std::string& message);
// Exit status 2 with the message on stderr and where to read more.
int usage(const std::string& subcommand, const std::string& message);
// "bformat-decode: warning: MESSAGE" on stderr.
void warn(const std::string& message);
// Text for the terminal: control characters of names from files escaped
// (RigText.h), its line breaks kept.
std::string terminalText(const std::string& text);

// The name of `names` nearest to `word` (by edits, any case) where it is
// near enough to be a typing slip; empty otherwise.
std::string nearest(const std::string& word, const std::vector<std::string>& names);

// A transform that makes a choice's value lower case, so that choices
// match in any case.
CLI::Validator caseless();

// Examples for the end of a subcommand's --help: one command a line.
std::string examples(const std::vector<std::string>& lines);

CLI::Validator validator(std::string name,
                         std::function<bool(const std::string&, std::string*)> check);
// A number from lo to hi, refused with both bounds named.
CLI::Validator range(double lo, double hi, const std::string& unit);

// The grid of measured figures (design, plot --decoder), degrees.
constexpr double kMinGridStep = 1.0, kMaxGridStep = 45.0;
inline constexpr const char* kGridDefault = " degrees (default 1 on the circle, 10 on the sphere)";

// "50..2000", "1..3": the bounds as a range check names them.
std::string rangeText(double lo, double hi);
// "400": a default as help texts give it.
std::string numberText(double v);

// The options of `names` given to `sub`, in that order.
std::vector<std::string> givenOptions(const CLI::App* sub, const std::vector<std::string>& names);
// "--a", "--a and --b", "--a, --b and --c".
using kivrender::listed;

}  // namespace kivcli
