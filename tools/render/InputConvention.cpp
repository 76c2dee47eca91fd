/*
 * Settles whether an input is read as FuMa or AmbiX by going from the strongest evidence to the
 * weakest: the user's option, the file's flag, its extension, then its channel count. readingOf()
 * collects these properties from an open file and chooseConvention() decides on them alone,
 * without touching a file. The first test that applies returns, so the order of the tests is part
 * of the rule.
 */
#include "InputConvention.h"

#include <cctype>
#include <filesystem>

#include "AudioFiles.h"
#include "Wording.h"

namespace kivrender {

namespace {

// (N+1)² channels for N = 1..4: the counts of full-sphere AmbiX streams
// (one channel alone is more often a mono file than zeroth order).
bool isSquareCount(int channels)
{
    // n stands for N + 1, which gives 4, 9, 16 and 25.
    for (int n = 2; n <= 5; ++n)
        if (channels == n * n)
            return true;
    return false;
}

bool endsInAmb(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    // tolower() is undefined for negative values, which a plain char can hold for bytes beyond
    // ASCII, hence the cast.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".amb";
}

const char* optionFor(Convention c)
{
    return c == Convention::FuMa ? "--input fuma" : "--input ambix";
}

}  // namespace

std::optional<InputReading> chooseConvention(std::optional<Convention> asked, int channels,
                                             bool bFormatFlag, bool extensionAmb, bool speakerMask,
                                             std::string* error)
{
    // Only AmbiX contradicts the flag; asking for FuMa on a flagged file passes on to the next
    // test and is reported as the user's choice.
    if (bFormatFlag && asked == Convention::AmbiX)
        return fail(error, "it is flagged as Ambisonic B-format, which is FuMa; --input ambix "
                           "contradicts it"),
               std::nullopt;
    if (asked)
        return InputReading{*asked, optionFor(*asked), false, false};
    if (bFormatFlag)
        return InputReading{Convention::FuMa, "flagged as Ambisonic B-format", false, false};
    if (extensionAmb)
        return InputReading{Convention::FuMa, "an .amb file", false, true};
    const std::string count = counted(channels, "channel");
    // Has to come before the counts: a file of 4 or 5 loudspeaker feeds would otherwise be guessed
    // to be AmbiX or FuMa. An option or an .amb name has already returned above.
    if (speakerMask)
        return fail(error, "its header names loudspeaker positions for its ", count,
                    ": speaker feeds, not B-format; give --input fuma or --input ambix if it "
                    "is B-format all the same"),
               std::nullopt;
    if (isSquareCount(channels))
        return InputReading{Convention::AmbiX,
                            "guessed from " + count +
                                ", AmbiX's (N+1)\u00b2; give --input fuma "
                                "if it is FuMa",
                            true, true};
    if (channels == 5)
        return InputReading{Convention::FuMa,
                            "guessed from 5 channels: FuMa's W X Y U V, the only B-format of "
                            "5 channels; give --input fuma to say so",
                            true, true};
    const std::vector<Component> fuma = fileComponents(Convention::FuMa, channels);
    // Tested ahead of the FuMa list so that a mono file gets the advice about zeroth order.
    if (channels == 1)
        return fail(error, "a file of 1 channel states no B-format convention: give --input ambix "
                           "if it is zeroth-order AmbiX (W alone)"),
               std::nullopt;
    // Counts that FuMa has but that do not tell it apart end here; those that fit neither
    // convention fall through to the last message.
    if (!fuma.empty())
        return fail(error, "a file of ", count,
                    " states no B-format convention, and only AmbiX's "
                    "(N+1)\u00b2 channels (4, 9, 16, 25) and FuMa's 5 tell it by their count: give "
                    "--input fuma if it is FuMa's ",
                    componentList(fuma)),
               std::nullopt;
    return fail(error, count, " fit no B-format file: FuMa files have ",
                channelCounts(Convention::FuMa),
                " channels, AmbiX files (N+1)\u00b2: 1, 4, 9, 16 or 25"),
           std::nullopt;
}

std::optional<InputReading> readingOf(std::optional<Convention> asked, const InputFile& in,
                                      std::string* error)
{
    std::string why;
    // The reason is caught in why first, so that the path can be put in front of it. Any channel
    // map in the file counts as loudspeaker positions.
    auto reading = chooseConvention(asked, in.channels(), in.bFormatFlag(), endsInAmb(in.path()),
                                    !in.channelMap().empty(), &why);
    if (!reading)
        return fail(error, in.path(), ": ", why), std::nullopt;
    return reading;
}

}  // namespace kivrender
