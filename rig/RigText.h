// Text as users and their tools write rig files: an optional UTF-8
// byte-order mark, lines ended by LF, CR or CRLF alike, numbers in decimal
// (as JSON writes them: no hexadecimal, no "inf" or "nan"), and names shown
// on a terminal with their control characters escaped.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivrig {

// The text without a leading UTF-8 byte-order mark.
std::string_view withoutByteOrderMark(std::string_view text);

// The lines of a text, without their ends (LF, CR or CRLF).
std::vector<std::string> textLines(std::string_view text);

// A decimal number: [+-]DIGITS[.DIGITS][e[+-]DIGITS] (digits on at least one
// side of the point), as a double (±infinity beyond its range, 0 or a
// denormal below it); nothing for any other text.
std::optional<double> decimalNumber(std::string_view text);

// The text with control characters, DEL and invalid UTF-8 shown as \xNN, so
// that a name from a file cannot move the
// cursor or change the colours of the terminal that shows it.
std::string printable(std::string_view text);

}  // namespace kivrig
