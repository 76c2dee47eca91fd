/*
 * Reads the text of an AmbDec preset into a Preset and turns its channel set and matrices into the
 * form of the decoder description. readLines finds each line's key in one table of handlers, while
 * inSpeakers and open record the block being read and so decide which keys are allowed.
 * presetColumns comes after it, because version, mask and orders may stand anywhere in the file;
 * it sets the components and order that loadMatrix needs. Errors go to the Reader's fail, and the
 * code after such a call counts on it not returning.
 */
#include "AmbdecDirectives.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "Interruption.h"

namespace kivrig::ambdec {

namespace {

// FuMa order W X Y Z R S T U V K L M N O P Q as ACN, with each letter's
// horizontal and vertical order (the sets of versions 1 and 2).
constexpr int kFumaAcn[16] = {0, 3, 1, 2, 6, 7, 5, 8, 4, 12, 13, 11, 14, 10, 15, 9};

// Components with |m| = l follow the horizontal order, the rest the vertical one. Orders 3 and 1
// give ACN 0, 3, 1, 2, 8, 4, 15, 9: first order whole, then only the horizontal pairs of orders 2
// and 3.
std::vector<int> versionTwoSet(int hor, int ver)
{
    std::vector<int> set;
    for (int acn : kFumaAcn) {
        const int l = orderOf(acn);
        if (isSectoral(acn) ? l <= hor : l <= ver)
            set.push_back(acn);
    }
    return set;  // in FuMa order, the order of the file's columns
}

// A preset is text: a control character (a NUL, an escape) in a line is
// refused, so that no name or port carries one into a file we write.
void refuseControlCharacters(const Reader& r, const std::string& line)
{
    // The cast matters where char is signed: bytes of 0x80 and up, as in UTF-8 names, would
    // otherwise be negative and be refused. Tabs separate words, so they pass.
    for (const char c : line)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned char>(c));
            r.fail(std::string("the line holds a control character (byte ") + code + "), not text");
        }
}

// A value after those a key takes would be ignored: refused. (order_gain
// and add_row take a number per component, /description the whole line.)
void refuseExtraValues(const Reader& r, const std::vector<std::string>& w)
{
    const std::string& key = w[0];
    if (key == "order_gain" || key == "add_row" || key == "/description")
        return;
    // add_spkr takes name, distance, azimuth, elevation and port; lines that open or close a block
    // take nothing; other keys take one value. With "/dec/speakers 8 9" there are 2 values against
    // 1, and the message quotes w[2], the "9". Missing values are left to Line::arg.
    const std::size_t most = key == "add_spkr"                                   ? 5
                             : key.back() == '{' || key == "/}" || key == "/end" ? 0
                                                                                 : 1;
    if (w.size() - 1 > most)
        r.fail(key + ": \"" + w[most + 1] + "\" is one value more than it takes (" +
               std::to_string(most) + ")");
}

// The numbers after a line's key: at most one per component.
std::vector<double> numbers(const Reader& r, const std::vector<std::string>& w, const Range& range)
{
    if (w.size() > kMaxComponents + 1)
        r.fail(w[0] + ": " + std::to_string(w.size() - 1) + " numbers; third order has " +
               std::to_string(kMaxComponents) + " components");
    std::vector<double> out;
    for (std::size_t i = 1; i < w.size(); ++i)
        out.push_back(r.number(w[i], range));
    return out;
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    for (std::string s; in >> s;)
        w.push_back(s);
    return w;
}

// A line of a preset: its words, the comment left out, and the line as written.
struct Line {
    std::vector<std::string> w;
    // A reference, so a Line must not outlive the string it was split from.
    const std::string& raw;
    const std::string& key() const { return w[0]; }
    // Word 0 is the key, so i = 1 is the first value.
    const std::string& arg(const Preset& p, std::size_t i) const
    {
        if (w.size() <= i)
            p.r.fail(key() + ": a value is missing");
        return w[i];
    }
};

void description(Preset& p, const Line& l)
{
    // Works on the raw line, since the words have lost their spacing and anything after a '#'. The
    // 12 is the length of "/description"; the key has already matched, so the search finds it.
    const auto at = l.raw.find("/description") + 12;
    const auto first = l.raw.find_first_not_of(" \t", at);
    p.d.description = first == std::string::npos ? "" : l.raw.substr(first);
}

// The range starts at 1, which leaves 0 to mean that no version was given, as readLines checks at
// the end.
void version(Preset& p, const Line& l) { p.version = p.r.count(l.arg(p, 1), "version", 1, 3); }

// The mask is hexadecimal, bit n standing for ACN n: "f" is ACN 0 to 3. Requiring the parse to
// reach the end refuses "1z", and the upper bound also catches the value strtol returns on
// overflow. Refusing 0 guarantees presetColumns at least one channel.
void channelMask(Preset& p, const Line& l)
{
    char* end = nullptr;
    p.mask = std::strtol(l.arg(p, 1).c_str(), &end, 16);
    if (*end != '\0' || p.mask <= 0 || p.mask >= (1L << kMaxComponents))
        p.r.fail("channel mask \"" + l.arg(p, 1) + "\" is not a mask of third order or less");
}

// Serves both order keys. The value is read as a real number and must be whole, so 2.5 is refused
// rather than cut to 2.
void order(Preset& p, const Line& l)
{
    const double v = p.r.number(l.arg(p, 1), "order");
    if (v < 0 || v > 3 || v != std::floor(v))
        p.r.fail(l.key() + " " + l.arg(p, 1) + " is not 0 to 3");
    (l.key() == "/dec/hor_order" ? p.hor : p.ver) = static_cast<int>(v);
}

void bands(Preset& p, const Line& l) { p.bands = p.r.count(l.arg(p, 1), "bands", 1, 2); }

void speakers(Preset& p, const Line& l)
{
    p.speakerCount = p.r.count(l.arg(p, 1), "speakers", 1, kMaxRealSpeakers);
}

void coefficientScale(Preset& p, const Line& l) { p.coeffScale = p.r.scale(l.arg(p, 1)); }

void inputScale(Preset& p, const Line& l) { p.d.inputNormalisation = p.r.scale(l.arg(p, 1)); }

void nearField(Preset& p, const Line& l)
{
    const std::string& form = l.arg(p, 1);
    if (form != "input" && form != "output" && form != "none")
        p.r.fail("near-field option \"" + form + "\" is none of input, output, none");
    // "input" and "output" both turn the compensation on and differ only in where it is applied;
    // "none" clears both flags.
    p.d.nearField = form != "none";
    p.d.nearFieldPerSpeaker = form == "output";
}

void delayCompensation(Preset& p, const Line& l)
{
    p.d.delayCompensation = p.r.onOff(l.arg(p, 1), "delay_comp");
}

void levelCompensation(Preset& p, const Line& l)
{
    p.d.levelCompensation = p.r.onOff(l.arg(p, 1), "level_comp");
}

void crossover(Preset& p, const Line& l)
{
    p.d.crossoverHz = p.r.number(l.arg(p, 1), kCrossoverRange);
}

void crossoverRatio(Preset& p, const Line& l)
{
    p.d.crossoverRatioDb = p.r.number(l.arg(p, 1), kCrossoverRatioRange);
}

void openSpeakers(Preset& p, const Line&) { p.inSpeakers = true; }

void openMatrix(Preset& p, const Line& l)
{
    const std::string& key = l.key();
    // The table sends only three keys here, so the last case is "/matrix/{". Setting open is what
    // lets order_gain and add_row stand on the lines that follow.
    p.open = key == "/lfmatrix/{" ? &p.lf : key == "/hfmatrix/{" ? &p.hf : &p.single;
    if (p.open->seen)
        p.r.fail(key + " given twice");
    // Marks the block as present even if it stays empty, so loadMatrix can tell a missing block
    // from one with too few rows.
    p.open->seen = true;
}

void end(Preset& p, const Line&) { p.ended = true; }

// Blocks can't nest, as their opening keys are allowed only outside one; clearing both states
// therefore closes whichever is open.
void closeBlock(Preset& p, const Line&)
{
    p.inSpeakers = false;
    p.open = nullptr;
}

void addSpeaker(Preset& p, const Line& l)
{
    if (p.d.layout.speakers.size() >= static_cast<std::size_t>(kMaxRealSpeakers))
        p.r.fail("more than " + std::to_string(kMaxRealSpeakers) +
                 " speakers, the most a decoder feeds");
    Speaker s;
    s.name = l.arg(p, 1);
    s.distance = p.r.number(l.arg(p, 2), kDistanceRange);
    s.azimuth = p.r.number(l.arg(p, 3), kAzimuthRange);
    s.elevation = p.r.number(l.arg(p, 4), kElevationRange);
    // The port is optional, so its presence is tested here instead of through arg, which would
    // fail.
    s.port = l.w.size() > 5 ? l.w[5] : "";
    p.d.layout.speakers.push_back(s);
}

// p.open is set here, because standsIn admits the key only inside a matrix block. A second
// order_gain in the block replaces the first.
void orderGain(Preset& p, const Line& l) { p.open->gains = numbers(p.r, l.w, kOrderGainRange); }

void addRow(Preset& p, const Line& l)
{
    if (p.open->rows.size() >= static_cast<std::size_t>(kMaxRealSpeakers))
        p.r.fail("more than " + std::to_string(kMaxRealSpeakers) +
                 " rows, the most a decoder feeds");
    // A row's length isn't compared with the channels yet, since the keys that define them may
    // come later in the file; loadMatrix does that.
    p.open->rows.push_back(numbers(p.r, l.w, kCoefficientRange));
}

// Where a directive may stand: outside the blocks, in the speaker block, in
// a matrix block, or in either block.
enum class Where { Top, Speakers, Matrix, Block };

struct Directive {
    std::string_view key;
    Where where;
    void (*read)(Preset&, const Line&);
};

// A new key needs a row here, and also an entry in refuseExtraValues if it takes other than one
// value. Two rows may share a handler, which then tells them apart by the line's key.
constexpr Directive kDirectives[] = {
    {"/description", Where::Top, description},
    {"/version", Where::Top, version},
    {"/dec/chan_mask", Where::Top, channelMask},
    {"/dec/hor_order", Where::Top, order},
    {"/dec/ver_order", Where::Top, order},
    {"/dec/freq_bands", Where::Top, bands},
    {"/dec/speakers", Where::Top, speakers},
    {"/dec/coeff_scale", Where::Top, coefficientScale},
    {"/opt/input_scale", Where::Top, inputScale},
    {"/opt/nfeff_comp", Where::Top, nearField},
    {"/opt/delay_comp", Where::Top, delayCompensation},
    {"/opt/level_comp", Where::Top, levelCompensation},
    {"/opt/xover_freq", Where::Top, crossover},
    {"/opt/xover_ratio", Where::Top, crossoverRatio},
    {"/speakers/{", Where::Top, openSpeakers},
    {"/lfmatrix/{", Where::Top, openMatrix},
    {"/hfmatrix/{", Where::Top, openMatrix},
    {"/matrix/{", Where::Top, openMatrix},
    {"/end", Where::Top, end},
    {"/}", Where::Block, closeBlock},
    {"add_spkr", Where::Speakers, addSpeaker},
    {"order_gain", Where::Matrix, orderGain},
    {"add_row", Where::Matrix, addRow},
};

// Keeps keys to their places: a top-level key inside a block, or a second opening line before
// "/}", matches no row.
bool standsIn(Where where, const Preset& p)
{
    switch (where) {
    case Where::Top: return !p.inSpeakers && !p.open;
    case Where::Speakers: return p.inSpeakers;
    case Where::Matrix: return p.open != nullptr;
    case Where::Block: return p.inSpeakers || p.open;
    }
    return false;
}

void readLine(Preset& p, const Line& l)
{
    // Key and place must both match, so a known key in the wrong place ends in the same errors as
    // an unknown one: add_row outside a block is reported as an unknown key.
    for (const Directive& d : kDirectives)
        if (d.key == l.key() && standsIn(d.where, p)) {
            d.read(p, l);
            return;
        }
    if (p.inSpeakers || p.open)
        p.r.fail("unknown line \"" + l.key() + "\" in a " + (p.inSpeakers ? "speaker" : "matrix") +
                 " block");
    p.r.fail("unknown key \"" + l.key() + "\"");
}

}  // namespace

void readLines(Preset& p, const std::string& text)
{
    for (const std::string& raw : textLines(withoutByteOrderMark(text))) {
        // Counted before any check, blank and comment lines included, so that a failure carries
        // the position of the line at hand.
        ++p.r.line;
        stopIfInterrupted();
        // Runs on the whole line, before the comment is cut off, so comments are held to the same
        // rule.
        refuseControlCharacters(p.r, raw);
        // Without a '#', find returns npos and substr keeps the whole line.
        const Line l{words(raw.substr(0, raw.find('#'))), raw};
        // Skipping empty lines before the test for /end lets blank lines and comments follow it.
        if (l.w.empty())
            continue;
        if (p.ended)
            p.r.fail("text after /end");
        refuseExtraValues(p.r, l.w);
        readLine(p, l);
    }
    // Moves past the last line, as the failures below concern the end of the text and not a line
    // in it.
    ++p.r.line;
    if (p.inSpeakers || p.open)
        p.r.fail("a block is not closed with /}");
    if (p.version == 0)
        p.r.fail("no /version");
}

// Returns the channels in the order of the file's columns, while d.components gets the same set
// ascending. Orders 1 and 1 return 0, 3, 1, 2 and store 0, 1, 2, 3; loadMatrix needs both to move
// each column to its place.
std::vector<int> presetColumns(Preset& p)
{
    std::vector<int> columns;
    if (p.version == 3) {
        // A negative mask or order means the key never came, since the handlers accept no negative
        // value.
        if (p.mask < 0)
            p.r.fail("a version 3 preset needs /dec/chan_mask");
        for (int acn = 0; acn < kMaxComponents; ++acn)
            if (p.mask & (1L << acn))
                columns.push_back(acn);
    } else {
        if (p.hor < 0 || p.ver < 0)
            p.r.fail("a version " + std::to_string(p.version) +
                     " preset needs /dec/hor_order and /dec/ver_order");
        columns = versionTwoSet(p.hor, p.ver);
    }
    std::vector<int> sorted = columns;
    std::sort(sorted.begin(), sorted.end());
    DecoderDescription& d = p.d;
    d.components = sorted;
    // ACN numbers grow with order, so the highest one gives the decoder's order: a last component
    // of 8 means order 2. The set is never empty, as a mask is above 0 and W passes for any
    // orders.
    d.order = orderOf(sorted.back());
    d.horizontal =
        std::all_of(sorted.begin(), sorted.end(), [](int acn) { return isSectoral(acn); });
    d.normalisation = p.coeffScale;
    return columns;
}

// Checks a matrix against the speakers and channels read, then writes it with its columns in the
// order of d.components. The rows follow the order of the add_spkr lines.
void loadMatrix(const Preset& p, const Matrix& m, const char* name, const std::vector<int>& columns,
                Eigen::MatrixXd& out, std::vector<double>& weights)
{
    const DecoderDescription& d = p.d;
    const int n = static_cast<int>(d.layout.speakers.size());
    if (!m.seen)
        p.r.fail(std::string("no ") + name + " block");
    if (static_cast<int>(m.rows.size()) != n)
        p.r.fail(std::string(name) + " has " + std::to_string(m.rows.size()) + " rows for " +
                 std::to_string(n) + " speakers");
    // One gain is needed for each order from 0: order 2 needs 3. Gains beyond those are accepted
    // and dropped by the assign below.
    if (static_cast<int>(m.gains.size()) < d.order + 1)
        p.r.fail(std::string(name) + " has " + std::to_string(m.gains.size()) +
                 " order gains, order " + std::to_string(d.order) + " needs " +
                 std::to_string(d.order + 1));
    weights.assign(m.gains.begin(), m.gains.begin() + d.order + 1);
    out.resize(n, static_cast<Eigen::Index>(columns.size()));
    for (int s = 0; s < n; ++s) {
        const auto& row = m.rows[static_cast<std::size_t>(s)];
        if (row.size() != columns.size())
            p.r.fail(std::string(name) + " row " + std::to_string(s + 1) + " has " +
                     std::to_string(row.size()) + " coefficients, the channels are " +
                     std::to_string(columns.size()));
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int acn = columns[c];
            // The search can't miss, because d.components is these columns sorted. With columns 0,
            // 3, 1, 2 the file's second coefficient, for ACN 3, lands in column 3.
            const auto col =
                std::find(d.components.begin(), d.components.end(), acn) - d.components.begin();
            // A feed is coefficient times signal, so the factor between SN3D and the file's scale
            // can be moved from the signal into the coefficient; the matrix then applies to SN3D
            // components.
            out(s, col) = row[c] * fromSn3d(acn, p.coeffScale);
        }
    }
}

}  // namespace kivrig::ambdec
