/*
 * Splits text into lines, converts decimal numbers and escapes what a terminal would act on. The
 * functions keep no state and walk the caller's view by index. withoutByteOrderMark gives back a
 * view into the same characters, so it lasts no longer than they do; the others return values of
 * their own.
 */
#include "RigText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace kivrig {

namespace {

bool digit(char c) { return c >= '0' && c <= '9'; }

// Returns the index of the first non-digit from `at` on, so a result equal to `at` means that no
// digit stood there.
std::size_t digits(std::string_view t, std::size_t at)
{
    while (at < t.size() && digit(t[at]))
        ++at;
    return at;
}

// Bytes of the UTF-8 sequence at `at` (1..4), 0 where it is invalid.
std::size_t utf8Length(std::string_view t, std::size_t at)
{
    const auto c = static_cast<unsigned char>(t[at]);
    const std::size_t n = c < 0x80           ? 1
                          : (c >> 5) == 0x6  ? 2
                          : (c >> 4) == 0xe  ? 3
                          : (c >> 3) == 0x1e ? 4
                                             : 0;
    // The length is tested before the continuation bytes are read, so a sequence cut off by the
    // end of the text is invalid and nothing past the end is touched.
    if (n == 0 || at + n > t.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(t[at + k]) >> 6) != 0x2)
            return 0;
    // The C1 controls (U+0080..U+009F) act on terminals as the C0 ones do.
    if (n == 2 && c == 0xc2 && static_cast<unsigned char>(t[at + 1]) < 0xa0)
        return 0;
    return n;
}

}  // namespace

std::string_view withoutByteOrderMark(std::string_view text)
{
    return text.substr(0, 3) == "\xef\xbb\xbf" ? text.substr(3) : text;
}

std::vector<std::string> textLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || text[i] == '\r') {
            lines.emplace_back(text.substr(start, i - start));
            // Skips the LF of a CRLF so that the pair ends one line: "a\r\nb" gives "a" and "b"
            // with no empty line between.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    // A final line end adds no empty line after it, while an unfinished last line is still kept.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

std::optional<double> decimalNumber(std::string_view t)
{
    std::size_t at = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
    const std::size_t whole = digits(t, at);
    std::size_t end = whole;
    // Remembers whether a digit stood on either side of the point, so "5." and ".5" pass and "."
    // or "-" does not.
    bool any = whole > at;
    if (end < t.size() && t[end] == '.') {
        const std::size_t fraction = digits(t, end + 1);
        any = any || fraction > end + 1;
        end = fraction;
    }
    if (!any)
        return std::nullopt;
    if (end < t.size() && (t[end] == 'e' || t[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < t.size() && (t[e] == '+' || t[e] == '-'))
            ++e;
        const std::size_t exponent = digits(t, e);
        if (exponent == e)
            return std::nullopt;
        end = exponent;
    }
    if (end != t.size())
        return std::nullopt;
    // strtod's range errors are no concern here: beyond the range it gives
    // ±HUGE_VAL (infinity), below it 0 or a denormal, which the range checks
    // then refuse with the number as written.
    const std::string copy(t);
    return std::strtod(copy.c_str(), nullptr);
}

std::string printable(std::string_view t)
{
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        const auto c = static_cast<unsigned char>(t[i]);
        const std::size_t n = utf8Length(t, i);
        // A bad byte is escaped alone and the scan resumes at the very next one, so valid
        // characters after it still come out whole.
        if (n == 0 || c < 0x20 || c == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out.append(t.substr(i, n));
            i += n;
            continue;
        }
        ++i;
    }
    return out;
}

}  // namespace kivrig
