/*
 * Turns catalogue layouts into what a user reads and types. describeLayout() loads a layout's
 * coefficients into a temporary store and copies out its matrix, labels and directions.
 * layoutName() gives the names that layoutTitle() quotes and findLayout() searches, so a name
 * shown in a title can be typed back. Two numberings meet here, the catalogue's and the plug-in's,
 * and numberingNote() explains where a number could mean either.
 */
#include "LayoutInfo.h"

#include <cctype>

#include "DecoderCoefsClass.h"
#include "ParameterText.h"
#include "Programs.h"
#include "SpeakerLabels.h"

namespace kivrender {

namespace {

using namespace product;

// The offered layouts' command-line ids, by layout index.
const ParameterInfo& layoutParameter() { return parameter(kParamLayout); }

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A catalogue direction as the table shows it: azimuth 0 up to 360.
Direction fullTurn(const SpeakerDirection& d)
{
    double az = d.azimuth < 0.0 ? d.azimuth + 360.0 : d.azimuth;
    // Catches 360 itself, and a tiny negative angle such as -1e-14, which rounds to exactly 360
    // when 360 is added; both become 0.
    if (az >= 360.0)
        az -= 360.0;
    return {az, d.elevation};
}

}  // namespace

// outputLabel() relies on this list for the ITU labels, so an ITU layout left out of it gets S1,
// S2 and so on unless it has a label row.
bool isItuLayout(DecShape shape)
{
    switch (shape) {
    case kItu50FullRangeV1: case kItu50FullRangeV2: case kItu50LFOptimisedV1:
    case kItu50LFOptimisedV2: case kItu50HFOptimisedV1: case kItu50FullRangeV3:
    case kItu50FullRangeV4: case kItu50MaxRE3o: case kItu50MaxMeMv1: case kItu50MaxMeMv2:
    case kItu50MaxAeAv1: case kItu50Tesmar: case kItu502oKiv: case kItu502oKivB:
        return true;
    default:
        return false;
    }
}

std::string outputLabel(DecShape shape, int output, int speakers)
{
    // A layout's own label wins even for an output beyond its speakers, so "Unused" is given only
    // where no label exists.
    if (const char* label = speakerLabel(shape, output))
        return label;
    if (output >= speakers)
        return "Unused";
    // Borrows the labels of kItu502oKiv, whose row must therefore name every output below
    // kItuSpeakers: a std::string cannot be made from a null pointer.
    if (isItuLayout(shape) && output < kItuSpeakers)
        return speakerLabel(kItu502oKiv, output);
    return "S" + std::to_string(output + 1);
}

LayoutInfo describeLayout(DecShape shape)
{
    KivDecoderCoefs store;
    setupLayout(store, shape);
    LayoutInfo layout;
    layout.shape = shape;
    layout.name = store.name;
    layout.components = layoutComponents(shape, store.getInChannels());
    layout.speakers = store.getOutChannels();
    // One row for each input component, copied because the store ends with this function; only the
    // first layout.speakers values of a row are taken.
    for (int r = 0; r < store.getInChannels(); ++r)
        layout.matrix.emplace_back(store.getCoef()[r], store.getCoef()[r] + layout.speakers);
    for (int s = 0; s < layout.speakers; ++s)
        layout.labels.push_back(outputLabel(shape, s, layout.speakers));
    for (const SpeakerDirection& d : speakerDirections(shape))
        layout.directions.push_back(fullTurn(d));
    return layout;
}

std::string layoutName(DecShape shape)
{
    // Names for the layouts the catalogue leaves unnamed or names twice;
    // the engine's own names stay as they are.
    switch (shape) {
    case kDodecagon2o: return "2o Dodecagon (unnamed in the catalogue)";
    case kRings8x4x3: return "2o 15 Speaker 3D (unnamed in the catalogue)";
    case kRings8x4: return "2o 12 Speaker 3D (unnamed in the catalogue)";
    case kItu502oKivB: return "ITU 5.0 2o Kiv (the same as 28)";
    default: break;
    }
    KivDecoderCoefs store;
    setupLayout(store, shape);
    return store.name;
}

std::string layoutTitle(DecShape shape)
{
    const std::string name = "\"" + layoutName(shape) + "\"";
    if (const int offered = product::offeredIndex(shape); offered >= 0)
        return name + " (the plug-in's layout " + std::to_string(offered) + ", catalogue " +
               std::to_string(static_cast<int>(shape)) + ")";
    return "catalogue " + std::to_string(static_cast<int>(shape)) + " " + name;
}

std::string numberingNote(const std::string& text)
{
    if (text.size() != 1 || text[0] < '0' || text[0] >= '0' + kNumOfferedLayouts)
        return "";
    // The same digit is read in both ways: as a catalogue number, and as an index into the
    // plug-in's choices and DecList. For "0" the note sets catalogue 0 against the layout at
    // DecList[0].
    const int theirs = text[0] - '0';
    return "--layout " + text + " is " + layoutTitle(static_cast<DecShape>(text[0] - '0')) +
           "; the plug-in's layout " + text + " is --layout " +
           layoutParameter().choiceIds[theirs] + ", " + layoutTitle(DecList[theirs]);
}

std::optional<DecShape> findLayout(const std::string& text, std::string* error)
{
    const std::string key = lower(text);
    if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos) {
        // More than three digits become 99, outside the catalogue, so that std::stol never meets a
        // number too long for it: "13" gives 13, "123456789012345678901" gives 99 and is refused.
        const long n = key.size() > 3 ? 99 : std::stol(key);
        if (n < kNumDecShapes)
            return static_cast<DecShape>(n);
        if (error)
            *error = "layout number " + text + " is outside 0..31";
        return std::nullopt;
    }
    if (const int offered = choiceById(layoutParameter(), key.c_str()); offered >= 0)
        return DecList[offered];
    // Both sides are lowered, so case does not matter; layoutName() is used rather than the stored
    // name so that unnamed layouts can be found too.
    for (int n = 0; n < kNumDecShapes; ++n)
        if (lower(layoutName(static_cast<DecShape>(n))) == key)
            return static_cast<DecShape>(n);
    if (error)
        *error = "unknown layout \"" + text +
                 "\": give a number 0..31, a name that `bformat-decode layouts` lists, or " +
                 choiceIdList(layoutParameter());
    return std::nullopt;
}

}  // namespace kivrender
