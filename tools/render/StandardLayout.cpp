/*
 * Matches output labels to a standard speaker layout and works out the channel order a file of
 * that layout needs. Each label first becomes a place, ignoring case; fill() then tries to seat
 * the places in a layout's slots, and standardLayout() returns the first layout that fits. The
 * result maps file channels to outputs, so a writer picks output order[k] for channel k.
 */
#include "StandardLayout.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>

namespace kivrender {

namespace {

// The places a label can name; surrounds of 5.x files are either pair.
enum class Place { FL, FR, FC, LFE, SideL, SideR, BackL, BackR, TFL, TFR, TBL, TBR, None };

struct Name {
    const char* label;
    Place place;
};

constexpr Name kNames[] = {
    {"l", Place::FL},      {"fl", Place::FL},     {"left", Place::FL},   {"r", Place::FR},
    {"fr", Place::FR},     {"right", Place::FR},  {"c", Place::FC},      {"fc", Place::FC},
    {"centre", Place::FC}, {"center", Place::FC}, {"lfe", Place::LFE},   {"unused", Place::LFE},
    {"ls", Place::SideL},  {"sl", Place::SideL},  {"lss", Place::SideL}, {"rs", Place::SideR},
    {"sr", Place::SideR},  {"rss", Place::SideR}, {"lb", Place::BackL},  {"bl", Place::BackL},
    {"lrs", Place::BackL}, {"rb", Place::BackR},  {"br", Place::BackR},  {"rrs", Place::BackR},
    {"tfl", Place::TFL},   {"ltf", Place::TFL},   {"tfr", Place::TFR},   {"rtf", Place::TFR},
    {"tbl", Place::TBL},   {"ltb", Place::TBL},   {"ltr", Place::TBL},   {"tbr", Place::TBR},
    {"rtb", Place::TBR},   {"rtr", Place::TBR},
};

// The whole label must match after lower-casing. An empty or unknown one gives None, which fits no
// slot.
Place placeOf(const std::string& label)
{
    std::string key;
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    for (char c : label)
        key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Name& n : kNames)
        if (key == n.label)
            return n.place;
    return Place::None;
}

// One speaker of a standard layout: the places that may fill it, in the
// order its channel mask requires.
struct Slot {
    // alternative is None where just one place will do.
    Place place, alternative;
    int map;
};

struct Standard {
    const char* name;
    std::vector<Slot> slots;
};

// Slot order here becomes file channel order. The 7.1 layouts use the strict back and side slots,
// since with both pairs present a side label must not land in a back slot.
const std::vector<Standard>& standards()
{
    constexpr Place N = Place::None;
    const Slot fl{Place::FL, N, SF_CHANNEL_MAP_LEFT}, fr{Place::FR, N, SF_CHANNEL_MAP_RIGHT},
        fc{Place::FC, N, SF_CHANNEL_MAP_CENTER}, lfe{Place::LFE, N, SF_CHANNEL_MAP_LFE},
        // 5.x and quad: one pair of surrounds, called side or back, in the back slots.
        sl{Place::SideL, Place::BackL, SF_CHANNEL_MAP_REAR_LEFT},
        sr{Place::SideR, Place::BackR, SF_CHANNEL_MAP_REAR_RIGHT},
        bl{Place::BackL, N, SF_CHANNEL_MAP_REAR_LEFT},
        br{Place::BackR, N, SF_CHANNEL_MAP_REAR_RIGHT},
        ssl{Place::SideL, N, SF_CHANNEL_MAP_SIDE_LEFT},
        ssr{Place::SideR, N, SF_CHANNEL_MAP_SIDE_RIGHT},
        tfl{Place::TFL, N, SF_CHANNEL_MAP_TOP_FRONT_LEFT},
        tfr{Place::TFR, N, SF_CHANNEL_MAP_TOP_FRONT_RIGHT},
        tbl{Place::TBL, N, SF_CHANNEL_MAP_TOP_REAR_LEFT},
        tbr{Place::TBR, N, SF_CHANNEL_MAP_TOP_REAR_RIGHT};
    // The slot counts (2, 4, 5, 6, 8, 12) all differ, so at most one entry can match a given
    // number of labels.
    static const std::vector<Standard> kStandards = {
        {"stereo", {fl, fr}},
        {"quad", {fl, fr, sl, sr}},
        {"5.0", {fl, fr, fc, sl, sr}},
        {"5.1", {fl, fr, fc, lfe, sl, sr}},
        {"7.1", {fl, fr, fc, lfe, bl, br, ssl, ssr}},
        {"7.1.4", {fl, fr, fc, lfe, bl, br, ssl, ssr, tfl, tfr, tbl, tbr}},
    };
    return kStandards;
}

// The output that fills each slot, every output used once; nothing where
// the labels are not this layout's.
std::optional<std::vector<int>> fill(const Standard& standard, const std::vector<Place>& places)
{
    // Equal counts, with each output used once, mean that filling every slot leaves no output
    // over.
    if (places.size() != standard.slots.size())
        return std::nullopt;
    std::vector<int> order;
    std::vector<bool> used(places.size(), false);
    // Labels L R Ls Rs C LFE against 5.1 give order {0, 1, 4, 5, 2, 3}. A duplicate such as L L
    // fails, as nothing is left for the right slot.
    for (const Slot& slot : standard.slots) {
        int found = -1;
        // None is ruled out explicitly because it is also the alternative of many slots, and an
        // unknown label would otherwise match there.
        for (std::size_t o = 0; o < places.size() && found < 0; ++o)
            if (!used[o] && places[o] != Place::None &&
                (places[o] == slot.place || places[o] == slot.alternative))
                found = static_cast<int>(o);
        if (found < 0)
            return std::nullopt;
        used[static_cast<std::size_t>(found)] = true;
        order.push_back(found);
    }
    return order;
}

}  // namespace

// An empty list gives nothing, since no layout has zero slots.
std::optional<StandardLayout> standardLayout(const std::vector<std::string>& labels)
{
    std::vector<Place> places;
    for (const std::string& l : labels)
        places.push_back(placeOf(l));
    for (const Standard& standard : standards()) {
        const auto order = fill(standard, places);
        if (!order)
            continue;
        StandardLayout layout{standard.name, *order, {}, {}};
        for (std::size_t k = 0; k < order->size(); ++k) {
            layout.channelMap.push_back(standard.slots[k].map);
            // Labels are joined as the caller spelled them, not lower-cased.
            layout.labels += (k ? " " : "") + labels[static_cast<std::size_t>((*order)[k])];
        }
        return layout;
    }
    return std::nullopt;
}

// True just for the identity order: {0, 1, 2} passes, while {0, 1, 4, 5, 2, 3} stops at k = 2.
bool inGivenOrder(const StandardLayout& layout)
{
    for (std::size_t k = 0; k < layout.order.size(); ++k)
        if (layout.order[k] != static_cast<int>(k))
            return false;
    return true;
}

}  // namespace kivrender
