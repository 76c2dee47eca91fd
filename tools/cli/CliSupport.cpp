/*
 * Gives the subcommands their signal handling, messages with exit statuses, option validators and
 * small text helpers. watchSignals installs a handler that records the signal and raises a cancel
 * flag; jobs watch the flag through cancelFlag, and when one gives up, failure reads both values
 * to pick the exit status. So watchSignals has to run before a job whose interruption should be
 * reported as such. The validators follow CLI11's convention: an empty string accepts the value,
 * other text is the error.
 */
#include "CliSupport.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <iostream>
#include <sstream>

#include "Interruption.h"
#include "RigText.h"

namespace kivcli {

namespace {

std::atomic<bool> gCancel{false};
volatile std::sig_atomic_t gSignal = 0;

void onSignal(int signal)
{
    // The number goes in before the flag, so a reader that has seen the flag true finds gSignal
    // already set.
    gSignal = signal;
    gCancel.store(true);
}

}  // namespace

void watchSignals()
{
    // A handler may use an atomic if it is lock-free; one built on a lock could deadlock with the
    // thread it interrupted.
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    kivrig::watchInterruption(&gCancel);  // readers, checks and designs stop on it too
}

const std::atomic<bool>* cancelFlag() { return &gCancel; }

int failure(const std::string& message)
{
    // The job's own message gives way to the signal's name. SIGINT is 2 and ends in 130, SIGTERM
    // is 15 and ends in 143.
    if (gCancel.load() && gSignal != 0) {
        std::cerr << "bformat-decode: interrupted by " << (gSignal == SIGINT ? "SIGINT" : "SIGTERM")
                  << "\n";
        return 128 + gSignal;
    }
    std::cerr << "bformat-decode: " << terminalText(message) << "\n";
    return 1;
}

void warn(const std::string& message)
{
    std::cerr << "bformat-decode: warning: " << terminalText(message) << "\n";
}

std::string terminalText(const std::string& text)
{
    std::string out;
    std::size_t start = 0;
    // Escapes the pieces between line breaks and puts the breaks back, since printable would get
    // them as control characters. The last piece, which may be empty, follows after the loop.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out += kivrig::printable(text.substr(start, end - start)) + "\n";
    return out + kivrig::printable(text.substr(start));
}

int usage(const std::string& subcommand, const std::string& message)
{
    const std::string program = "bformat-decode" + (subcommand.empty() ? "" : " " + subcommand);
    std::cerr << program << ": " << message << "\n(see " << program << " --help)\n";
    return kExitUsage;
}

namespace {

std::string lowered(std::string s)
{
    // The cast matters for bytes above 127: tolower is undefined for negative values other than
    // EOF.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::size_t editDistance(const std::string& a, const std::string& b)
{
    // Levenshtein distance in one row: after pass i, row[j] is the distance from the first i
    // characters of a to the first j of b. diagonal saves the previous pass's row[j - 1], which is
    // already overwritten. "hx" to "hex" gives 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::string nearest(const std::string& word, const std::vector<std::string>& names)
{
    std::string best;
    // Starts one above the largest distance accepted: 2 edits for words of up to 8 characters,
    // then a third of the length, so 4 for 12. The strict comparison below keeps the first of
    // equally near names.
    std::size_t bestDistance = std::max<std::size_t>(2, word.size() / 3) + 1;
    for (const std::string& n : names) {
        const std::size_t d = editDistance(lowered(word), lowered(n));
        if (d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

CLI::Validator caseless()
{
    return CLI::Validator(
        [](std::string& text) {
            text = lowered(text);
            return std::string();
        },
        "");
}

std::string examples(const std::vector<std::string>& lines)
{
    std::string text = "\nExamples:\n";
    for (const std::string& l : lines)
        text += "  " + l + "\n";
    return text;
}

// A check that returns false must also fill its message, because an empty one would count as
// acceptance.
CLI::Validator validator(std::string name,
                         std::function<bool(const std::string&, std::string*)> check)
{
    return CLI::Validator(
        [check](std::string& text) {
            std::string why;
            return check(text, &why) ? std::string() : why;
        },
        name);
}

std::string numberText(double v)
{
    std::ostringstream text;
    text << v;
    return text.str();
}

std::string rangeText(double lo, double hi) { return numberText(lo) + ".." + numberText(hi); }

CLI::Validator range(double lo, double hi, const std::string& unit)
{
    return CLI::Validator(
        [=](std::string& text) {
            double v = 0.0;
            // Both bounds are accepted. Text that is no number gets the same message as a number
            // outside, and NaN fails the comparisons, so it is refused too.
            if (CLI::detail::lexical_cast(text, v) && v >= lo && v <= hi)
                return std::string();
            return text + " is outside " + rangeText(lo, hi) + unit;
        },
        "");
}

std::vector<std::string> givenOptions(const CLI::App* sub, const std::vector<std::string>& names)
{
    std::vector<std::string> given;
    for (const std::string& n : names)
        if (sub->count(n) > 0)
            given.push_back(n);
    return given;
}

}  // namespace kivcli
