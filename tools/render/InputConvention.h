// Which channel convention a B-format input is read in: the one asked for,
// the one the file states (a WAVE-EX B-format file is FuMa), or the one its
// channel count implies (AmbiX has (N+1)² channels, five are FuMa's
// W X Y U V); files that could be either, or speaker feeds, are refused.
#pragma once

#include <optional>
#include <string>

#include "BFormatChannels.h"

namespace kivrender {

class InputFile;

struct InputReading {
    Convention convention = Convention::FuMa;
    // Why this convention: "--input fuma", "flagged as Ambisonic B-format",
    // or the guess with how to override it.
    std::string basis;
    bool guessed = false;      // taken from the channel count alone
    bool worthSaying = false;  // neither asked for nor flagged in the file: the summary says why
};

// What a file with these properties is read as; nothing, with the reason
// and the option that settles it in *error, when neither convention can be
// assumed. `asked` is --input where given; `extensionAmb`: the name ends in
// .amb; `speakerMask`: the file names loudspeaker positions.
std::optional<InputReading> chooseConvention(std::optional<Convention> asked, int channels,
                                             bool bFormatFlag, bool extensionAmb, bool speakerMask,
                                             std::string* error);

// The same for an open input file.
std::optional<InputReading> readingOf(std::optional<Convention> asked, const InputFile& in,
                                      std::string* error);

}  // namespace kivrender
