/*
 * Finds, for a file's convention and channel count, the channel and weight that supply each
 * component a decoder matrix wants. layoutComponents lists what a layout's rows expect,
 * fileComponents what a file carries, and mapChannels joins the two through sourceOf or explains
 * what is lacking. Listing and lookup share two constant tables, one of Furse-Malham sets and one
 * of ACN channels; the 16-channel Furse-Malham file is handled apart in both functions, so a
 * change to one must be made in the other.
 */
#include "BFormatChannels.h"

#include <algorithm>
#include <cmath>

#include "Wording.h"

namespace kivrender {

namespace {

using C = Component;

// A component's place in the list is its channel number, which sourceOf relies on, so the list
// must be as long as channels and in file order.
struct FumaSet {
    int channels;
    std::vector<Component> components;
};

// The Furse-Malham channel sets of files, mixed orders included; K L M N O
// (third order with height) occupy channels 9 to 13 of a 16-channel file and
// feed no layout.
const std::vector<FumaSet>& fumaSets()
{
    static const std::vector<FumaSet> kSets = {
        {3, {C::W, C::X, C::Y}},
        {4, {C::W, C::X, C::Y, C::Z}},
        {5, {C::W, C::X, C::Y, C::U, C::V}},
        {6, {C::W, C::X, C::Y, C::Z, C::U, C::V}},
        {7, {C::W, C::X, C::Y, C::U, C::V, C::P, C::Q}},
        {8, {C::W, C::X, C::Y, C::Z, C::U, C::V, C::P, C::Q}},
        {9, {C::W, C::X, C::Y, C::Z, C::R, C::S, C::T, C::U, C::V}},
        {11, {C::W, C::X, C::Y, C::Z, C::R, C::S, C::T, C::U, C::V, C::P, C::Q}},
    };
    return kSets;
}

struct AcnSource {
    Component component;
    int acn;
    double factor;  // SN3D to Furse-Malham
};

// Furse-Malham weights from SN3D: 1/√2 for W, 1 for the first order and R,
// 2/√3 for the other second-order components, √(8/5) for the third-order
// and 8/√35 for the fourth-order horizontal pairs.
const std::vector<AcnSource>& acnSources()
{
    // The rows ascend by ACN, because fileComponents returns them in table order as the channel
    // order. ACN 10 to 14 and 17 to 23 have no row: those channels feed no layout and are passed
    // over.
    static const std::vector<AcnSource> kSources = {
        {C::W, 0, 1.0 / std::sqrt(2.0)},     {C::Y, 1, 1.0},
        {C::Z, 2, 1.0},                      {C::X, 3, 1.0},
        {C::V, 4, 2.0 / std::sqrt(3.0)},     {C::T, 5, 2.0 / std::sqrt(3.0)},
        {C::R, 6, 1.0},                      {C::S, 7, 2.0 / std::sqrt(3.0)},
        {C::U, 8, 2.0 / std::sqrt(3.0)},     {C::Q, 9, std::sqrt(8.0 / 5.0)},
        {C::P, 15, std::sqrt(8.0 / 5.0)},    {C::S4, 16, 8.0 / std::sqrt(35.0)},
        {C::C4, 24, 8.0 / std::sqrt(35.0)},
    };
    return kSources;
}

// The full-sphere counts (order + 1) squared for orders 1 to 4.
bool isAmbixCount(int channels) { return channels == 4 || channels == 9 || channels == 16 || channels == 25; }

}  // namespace

const char* componentName(Component c)
{
    // Indexed by the enum's value, so the names must stay in the order of Component.
    static const char* const kNames[] = {"W", "X", "Y", "Z", "R", "S", "T",
                                         "U", "V", "P", "Q", "c4", "s4"};
    return kNames[static_cast<int>(c)];
}

std::string componentList(const std::vector<Component>& components)
{
    std::string text;
    for (Component c : components)
        text += (text.empty() ? "" : " ") + std::string(componentName(c));
    return text;
}

const char* conventionName(Convention c) { return c == Convention::FuMa ? "FuMa" : "AmbiX"; }

std::vector<Component> layoutComponents(DecShape shape, int rows)
{
    // Nine rows can mean two things: the horizontal set up to fourth order for the shapes in this
    // range, or the full second order with height for other shapes. The test depends on those
    // shapes staying contiguous in DecShape.
    if (rows == 9 && shape >= kItu50MaxMeMv1 && shape <= kItu50Tesmar)
        return {C::W, C::X, C::Y, C::U, C::V, C::P, C::Q, C::C4, C::S4};
    switch (rows) {
    case 3: return {C::W, C::X, C::Y};
    case 4: return {C::W, C::X, C::Y, C::Z};
    case 5: return {C::W, C::X, C::Y, C::U, C::V};
    case 7: return {C::W, C::X, C::Y, C::U, C::V, C::P, C::Q};
    case 9: return {C::W, C::X, C::Y, C::Z, C::R, C::S, C::T, C::U, C::V};
    // The empty list is the sole sign of an unknown row count. Passed on to mapChannels with a
    // valid file, it gives an empty mapping and no error.
    default: return {};
    }
}

std::vector<Component> fileComponents(Convention convention, int channels)
{
    if (convention == Convention::FuMa) {
        // Kept out of fumaSets because list place and channel differ here: P is tenth in this list
        // but sits in channel 14.
        if (channels == 16)
            return {C::W, C::X, C::Y, C::Z, C::R, C::S, C::T, C::U, C::V, C::P, C::Q};
        for (const FumaSet& set : fumaSets())
            if (set.channels == channels)
                return set.components;
        return {};
    }
    if (!isAmbixCount(channels))
        return {};
    std::vector<Component> found;
    // A 9-channel file yields nine components, a 16-channel one eleven (Q and P join) and a
    // 25-channel one all thirteen.
    for (const AcnSource& s : acnSources())
        if (s.acn < channels)
            found.push_back(s.component);
    return found;
}

std::string channelCounts(Convention convention)
{
    // Written out by hand, so a count added to fumaSets or isAmbixCount has to be added here too.
    return convention == Convention::FuMa ? "3, 4, 5, 6, 7, 8, 9, 11 or 16"
                                          : "4, 9, 16 or 25 (first to fourth order)";
}

namespace {

std::optional<ChannelSource> sourceOf(Convention convention, int channels, Component c)
{
    if (convention == Convention::AmbiX) {
        // The ACN is the channel number itself. U in a 9-channel file comes from channel 8 with
        // factor 2/√3, about 1.155; in a 4-channel file it has no source.
        for (const AcnSource& s : acnSources())
            if (s.component == c && s.acn < channels)
                return ChannelSource{s.acn, static_cast<float>(s.factor)};
        return std::nullopt;
    }
    if (channels == 16) {  // W X Y Z R S T U V K L M N O P Q
        static const Component kOrder[] = {C::W, C::X, C::Y, C::Z, C::R, C::S, C::T, C::U, C::V};
        // The first nine channels run in list order; P and Q follow after the five unused ones, at
        // 14 and 15.
        for (int i = 0; i < 9; ++i)
            if (kOrder[i] == c)
                return ChannelSource{i, 1.0f};
        if (c == C::P)
            return ChannelSource{14, 1.0f};
        if (c == C::Q)
            return ChannelSource{15, 1.0f};
        return std::nullopt;
    }
    const std::vector<Component> set = fileComponents(convention, channels);
    const auto at = std::find(set.begin(), set.end(), c);
    if (at == set.end())
        return std::nullopt;
    // Furse-Malham files already have the weights the matrices expect, hence factor 1. U in a
    // 5-channel file is at place 3, so it comes from channel 3.
    return ChannelSource{static_cast<int>(at - set.begin()), 1.0f};
}

}  // namespace

std::optional<std::vector<ChannelSource>> mapChannels(Convention convention, int channels,
                                                      const std::vector<Component>& wanted,
                                                      std::string* error)
{
    // An empty list doubles as the test for a channel count the convention does not have.
    const std::vector<Component> has = fileComponents(convention, channels);
    if (has.empty()) {
        if (error)
            *error = counted(channels, "channel") + (channels == 1 ? " fits" : " fit") + " no " +
                     conventionName(convention) + " file, which has " + channelCounts(convention) +
                     " channels";
        return std::nullopt;
    }
    std::vector<ChannelSource> sources;
    std::vector<Component> missing;
    // The loop goes on after a gap so that the message can name all missing components at once: a
    // W X Y Z file asked for W X Y U V is refused for both U and V. On success the sources stand
    // in the order of wanted, one per matrix row.
    for (Component c : wanted) {
        if (auto s = sourceOf(convention, channels, c))
            sources.push_back(*s);
        else
            missing.push_back(c);
    }
    if (!missing.empty()) {
        if (error)
            *error = counted(channels, "channel") + " of " + conventionName(convention) +
                     " carry " + componentList(has) + ", without " + componentList(missing);
        return std::nullopt;
    }
    return sources;
}

}  // namespace kivrender
