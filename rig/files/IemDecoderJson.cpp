/*
 * Turns a plug-in decoder file into a DecoderDescription. The matrix is read first, since its
 * column count fixes the order and its row count the length of the routing. Layout and matrix meet
 * through output channels: each row is placed at the real speaker on its channel, and the result
 * is accepted only if rows and real speakers match one to one.
 */
#include "IemDecoderJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "LayoutJson.h"
#include "RigError.h"
#include "RigLimits.h"

namespace kivrig {

namespace {

using nlohmann::json;

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// P_l(x) for l up to 3.
double legendreUpTo3(int l, double x)
{
    // l must be 0 to 3, as the table has no other entries. For x = 0.775 the first three values
    // are about 1, 0.775 and 0.4.
    const double p[] = {1.0, x, 0.5 * (3.0 * x * x - 1.0), 0.5 * (5.0 * x * x * x - 3.0 * x)};
    return p[l];
}

// The largest zero of P_(order+1), in closed form for orders 0 to 3.
double maxReCosine(int order)
{
    // Indexed by order, not order + 1: order 1 takes 1/sqrt(3), about 0.577, the zero of P_2. An
    // order above 3 has no entry.
    const double zeros[] = {0.0, 1.0 / std::sqrt(3.0), std::sqrt(0.6),
                            std::sqrt((3.0 + 2.0 * std::sqrt(1.2)) / 7.0)};
    return zeros[order];
}

double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// The tests run left to right: is_number comes first because get<double> throws on other types,
// and the range is checked before the cast to int. 4.0 passes as 4; 4.5 is refused.
int wholeAt(const json& v, int lo, int hi, const std::string& where)
{
    if (!v.is_number() || v.get<double>() != std::floor(v.get<double>()) || v.get<double>() < lo ||
        v.get<double>() > hi)
        throw RigError(where + " " + v.dump() + " is not a whole number from " +
                       std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(v.get<double>());
}

// The matrix as written: rows of equal length, (N+1)^2 columns, N <= 3.
std::vector<std::vector<double>> matrixRows(const json& o, const std::string& at, int* order)
{
    if (!o.contains("Matrix") || !o.at("Matrix").is_array() || o.at("Matrix").empty())
        throw RigError(at + ": no \"Matrix\" array of rows");
    const json& m = o.at("Matrix");
    if (m.size() > static_cast<std::size_t>(kMaxRealSpeakers))
        throw RigError(at + ": Matrix has " + std::to_string(m.size()) +
                       " rows; a decoder feeds at most " + std::to_string(kMaxRealSpeakers) +
                       " speakers");
    // A first row that is not an array counts as 0 columns, which gives n = -1 and is refused
    // below.
    const std::size_t cols = m[0].is_array() ? m[0].size() : 0;
    // Rounding finds the nearest order and the square test then confirms it: 16 columns give n =
    // 3, while 10 give n = 2 and fail since 9 is not 10.
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(cols)))) - 1;
    if (n < 0 || static_cast<std::size_t>((n + 1) * (n + 1)) != cols || n > kMaxOrder)
        throw RigError(at + ": Matrix has " + std::to_string(cols) +
                       " columns, not (N+1)^2 for an order N of 0 to " + std::to_string(kMaxOrder));
    *order = n;
    std::vector<std::vector<double>> rows;
    for (std::size_t r = 0; r < m.size(); ++r) {
        const std::string where = at + ": Matrix row " + std::to_string(r + 1);
        if (!m[r].is_array() || m[r].size() != cols)
            throw RigError(where + ": not " + std::to_string(cols) + " numbers like the first row");
        std::vector<double> row;
        for (std::size_t c = 0; c < cols; ++c) {
            const json& x = m[r][c];
            if (!x.is_number())
                throw RigError(where + ": column " + std::to_string(c + 1) + " is not a number");
            checkRange(kCoefficientRange, x.get<double>(), x.dump(),
                       where + ": column " + std::to_string(c + 1));
            row.push_back(x.get<double>());
        }
        rows.push_back(row);
    }
    return rows;
}

// Each row's output channel: "Routing", else the rows in order from 1.
std::vector<int> routing(const json& o, std::size_t rows, const std::string& at)
{
    std::vector<int> channels;
    if (!o.contains("Routing")) {
        for (std::size_t r = 0; r < rows; ++r)
            channels.push_back(static_cast<int>(r) + 1);
        return channels;
    }
    const json& list = o.at("Routing");
    if (!list.is_array() || list.size() != rows)
        throw RigError(at + ": Routing is not an array of " + std::to_string(rows) +
                       " channels, one per Matrix row");
    for (std::size_t r = 0; r < rows; ++r) {
        const int c = wholeAt(list[r], 1, kMaxOutputChannels,
                              at + ": Routing " + std::to_string(r + 1) + ":");
        // A channel may appear only once, because each row becomes the feed of one speaker and a
        // second row there would overwrite the first.
        if (std::find(channels.begin(), channels.end(), c) != channels.end())
            throw RigError(at + ": Routing sends two rows to channel " + std::to_string(c));
        channels.push_back(c);
    }
    return channels;
}

// The layout: the file's (imaginary speakers' channels and every trim set
// aside), else one speaker per row ahead at 1 m.
Layout layoutOf(const json& file, const std::vector<int>& channels, const std::string& origin)
{
    Layout layout;
    if (!file.contains("LoudspeakerLayout")) {
        for (int c : channels) {
            Speaker s;
            s.channel = c;
            layout.speakers.push_back(s);
        }
        validateLayout(layout, origin, false);
        return layout;
    }
    // A copy, since the Channel of imaginary speakers is removed from it: layoutFromJson refuses
    // an imaginary speaker with a channel other than 0.
    json l = file.at("LoudspeakerLayout");
    if (l.is_object() && l.contains("Loudspeakers") && l["Loudspeakers"].is_array())
        for (json& s : l["Loudspeakers"])
            if (s.is_object() && s.value("IsImaginary", false) == true)
                s.erase("Channel");
    layout = layoutFromJson(l, origin, false);
    // Done after layoutFromJson, so a Gain out of range is still refused although its value is
    // then dropped.
    for (Speaker& s : layout.speakers)
        s.gain = 1.0;
    return layout;
}

}  // namespace

std::vector<double> iemWeights(const std::string& name, int order)
{
    const std::string n = lower(name);
    std::vector<double> w;
    // For order 2, maxrE gives about 1, 0.775, 0.4 and inPhase gives 1, 0.5, 0.1. An unknown name
    // returns on the first pass; a known one gives order + 1 weights, so for an order of 0 or more
    // an empty list means a bad name.
    for (int l = 0; l <= order; ++l) {
        if (n == "maxre")
            w.push_back(legendreUpTo3(l, maxReCosine(order)));
        else if (n == "inphase")
            w.push_back(factorial(order) * factorial(order + 1) /
                        (factorial(order + l + 1) * factorial(order - l)));
        else if (n == "none")
            w.push_back(1.0);
        else
            return {};
    }
    return w;
}

DecoderDescription parseIemDecoderJson(const std::string& text, const std::string& origin)
{
    const json j = parseJsonText(text, origin);
    if (!j.is_object() || !j.contains("Decoder") || !j.at("Decoder").is_object())
        throw RigError(origin + ": no \"Decoder\" object (a layout file?)");
    const json& o = j.at("Decoder");
    const std::string at = origin + ": Decoder";
    DecoderDescription d;
    d.name = o.value("Name", j.value("Name", std::string()));
    d.description = o.value("Description", j.value("Description", std::string()));
    d.method = "iem";
    const std::vector<std::vector<double>> rows = matrixRows(o, at, &d.order);
    d.components = componentSet(d.order, false);
    const std::vector<int> channels = routing(o, rows.size(), at);

    // contains comes first because [] on a const json object requires the key to exist. A missing
    // or non-string value becomes an empty name and fails the next check.
    const std::string norm =
        o.contains("ExpectedInputNormalization") && o["ExpectedInputNormalization"].is_string()
            ? lower(o["ExpectedInputNormalization"].get<std::string>())
            : "";
    if (norm != "sn3d" && norm != "n3d")
        throw RigError(at + ": ExpectedInputNormalization " +
                       (o.contains("ExpectedInputNormalization")
                            ? o["ExpectedInputNormalization"].dump()
                            : "missing") +
                       " is not \"sn3d\" or \"n3d\"");
    d.normalisation = d.inputNormalisation =
        norm == "n3d" ? Normalisation::N3D : Normalisation::SN3D;
    // A missing Weights counts as "none", a value that is not a string as an unknown name.
    const json weights = o.value("Weights", json("none"));
    d.lfWeights = weights.is_string() ? iemWeights(weights.get<std::string>(), d.order)
                                      : std::vector<double>{};
    if (d.lfWeights.empty())
        throw RigError(at + ": Weights " + weights.dump() +
                       " is not \"maxrE\", \"inPhase\" or \"none\"");
    const json applied = o.value("WeightsAlreadyApplied", json(false));
    if (!applied.is_boolean())
        throw RigError(at + ": WeightsAlreadyApplied is " + std::string(applied.type_name()) +
                       ", not true or false");
    // The weights are then in the matrix already; ones of the same count keep them from being
    // applied twice. Weights must still hold a known name.
    if (applied.get<bool>())
        d.lfWeights.assign(d.lfWeights.size(), 1.0);
    if (o.contains("SubwooferChannel"))
        d.subwooferChannel =
            wholeAt(o.at("SubwooferChannel"), 1, kMaxRealSpeakers, at + ": SubwooferChannel");

    d.layout = layoutOf(j, channels, origin);
    // Has to precede realIndices below: the subwoofer's speaker moves from the speakers to the
    // silent channels, so it needs no matrix row. With real speakers on channels 1 to 5 and
    // SubwooferChannel 4, four real speakers remain.
    if (d.subwooferChannel >
        0) {  // the subwoofer is bass management's: no row of the matrix feeds it
        SilentChannel sub{"SW", d.subwooferChannel};
        auto& all = d.layout.speakers;
        for (auto s = all.begin(); s != all.end(); ++s)
            if (!s->imaginary && s->channel == d.subwooferChannel) {
                // The name is copied before erase destroys the speaker, and the loop ends there
                // because erase invalidates the iterator. An unnamed speaker leaves the name "SW".
                sub.name = s->name.empty() ? sub.name : s->name;
                all.erase(s);
                break;
            }
        d.layout.silent.push_back(sub);
    }
    const std::vector<int> real = d.layout.realIndices();
    d.lf = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(real.size()),
                                 static_cast<Eigen::Index>(d.components.size()));
    std::vector<bool> fed(real.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int c = channels[r];
        // Tested before the search, which would report only that no real speaker has this channel,
        // as the subwoofer has left the list.
        if (c == d.subwooferChannel)
            throw RigError(at + ": SubwooferChannel " + std::to_string(c) + " is also Matrix row " +
                           std::to_string(r + 1) + "'s channel in Routing");
        std::size_t s = 0;
        while (s < real.size() && d.layout.speakers[static_cast<std::size_t>(real[s])].channel != c)
            ++s;
        if (s == real.size())
            throw RigError(at + ": Matrix row " + std::to_string(r + 1) + " goes to channel " +
                           std::to_string(c) + ", where LoudspeakerLayout has no real speaker");
        fed[s] = true;
        // lf has its rows in the order of the real speakers, not of the file: with Routing 2, 1
        // and speakers on channels 1 and 2, the first Matrix row fills the second row of lf. The
        // factor depends on component and normalisation, so it is the same down a column.
        for (std::size_t k = 0; k < d.components.size(); ++k)
            d.lf(static_cast<Eigen::Index>(s), static_cast<Eigen::Index>(k)) =
                rows[r][k] * fromSn3d(d.components[k], d.normalisation);
    }
    // Each row found a speaker above; this is the other direction, without which a speaker left
    // out of Routing would keep a row of zeros.
    for (std::size_t s = 0; s < real.size(); ++s)
        if (!fed[s])
            throw RigError(
                origin + ": " +
                d.layout.speakers[static_cast<std::size_t>(real[s])].label(real[s]) +
                " on channel " +
                std::to_string(d.layout.speakers[static_cast<std::size_t>(real[s])].channel) +
                " has no row in the Decoder's Matrix (see its Routing)");
    d.horizontal = false;
    d.dualBand = false;
    d.nearField = false;
    d.delayCompensation = d.levelCompensation = false;
    applyCompensation(d);
    validateDescription(d, origin);
    return d;
}

}  // namespace kivrig
