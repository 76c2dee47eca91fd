#include "CliSupport.h"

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
    gSignal = signal;
    gCancel.store(true);
}

}  // namespace

void watchSignals()
{
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
    struct sigaction action{};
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
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out += kivrig::printable(text.substr(start, end - start)) + "\n";
    return out + kivrig::printable(text.substr(start));
}

CLI::Validator validator(std::string name, std::function<bool(const std::string&, std::string*)> check)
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

std::string listed(const std::vector<std::string>& names)
{
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

}  // namespace kivcli
