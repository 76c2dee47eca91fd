/*
 * Decodes a B-format file into speaker feeds, through the built-in engine, a decoder file or a
 * plug-in. addRender binds the options to a RenderRequest, and the parser checks single values.
 * runRender then refuses combinations that do not fit, translates the remaining words and calls
 * render. Settings are resolved in the middle of those checks because the test of the program
 * number needs them, and the handlers and the bar are set up after the last refusal. The summary
 * goes to stdout; the note, the bar and the warnings go to stderr.
 */
#include "RenderCli.h"

#include <unistd.h>

#include <iostream>
#include <sstream>
#include <tuple>

#include "AmbiDecoderClass.h"
#include "CliSupport.h"
#include "LayoutInfo.h"
#include "RenderSummary.h"

namespace kivcli {

using namespace kivrender;

namespace {

// The rig edition's rotation controls, each by the name of its control.
constexpr const char* kRotationOptions[] = {"--yaw", "--pitch", "--roll", "--invert-yaw",
                                            "--invert-pitch", "--invert-roll", "--rotation-order"};

// The names used here must match kRotationOptions, which runRender goes through to refuse them
// without --decoder. A control added here has to be added there too.
void addRotationOptions(CLI::App* r, RenderOptions& o)
{
    SceneTurn& turn = o.request.turn;
    // The tuples hold pointers, so add_option binds to the field in o.request.turn. Binding to the
    // loop's own variables would leave CLI11 with references that dangle by the time it parses.
    for (auto [name, angle, what] : {std::tuple{"--yaw", &turn.yaw, "ahead towards the left"},
                                     std::tuple{"--pitch", &turn.pitch, "ahead downwards"},
                                     std::tuple{"--roll", &turn.roll, "the left upwards"}})
        r->add_option(name, *angle, std::string("With --decoder: turn the scene before the decode, as the "
                                                "rig edition's control of that name does; positive turns ") +
                                        what + ", in degrees (default 0)")
            ->check(range(-180.0, 180.0, " degrees"));
    for (auto [name, flag] : {std::tuple{"--invert-yaw", &turn.invertYaw},
                              std::tuple{"--invert-pitch", &turn.invertPitch},
                              std::tuple{"--invert-roll", &turn.invertRoll}})
        r->add_flag(name, *flag, "With --decoder: turn that angle the other way, as the rig "
                                 "edition's invert control of that name does");
    // Kept as a word in o and turned into the enum by runRender.
    r->add_option("--rotation-order", o.rotationOrder,
                  "With --decoder: the order of the turns, as the rig edition's rotation_order: "
                  "ypr (yaw, then pitch and roll about the turned axes) or rpy (roll, then "
                  "pitch and yaw about the turned axes) (default ypr)")
        ->transform(caseless())
        ->check(CLI::IsMember({"ypr", "rpy"}));
}

}  // namespace

CLI::App* addRender(CLI::App& app, RenderOptions& o)
{
    auto* r = app.add_subcommand("render", "Decode a B-format file IN into speaker feeds OUT");
    r->add_option("IN", o.request.input, "B-format file (WAV, WAVE-EX/.amb, FLAC, CAF, W64, RF64, AIFF)")->required();
    r->add_option("OUT", o.request.output, "Output file; its extension picks the format "
                                           "(.wav .w64 .rf64 .flac .caf .aiff .aif)")->required();
    // The word goes to o.input and not into the request, so that runRender can tell a given
    // convention from one left to the file.
    r->add_option("--input", o.input, "Channel convention: fuma (W X Y U V order, Furse-Malham "
                                      "weights; what a WAVE-EX B-format file or an .amb is) or "
                                      "ambix (ACN order, SN3D weights) (default: what the file says, "
                                      "else AmbiX for 4, 9, 16 or 25 channels and FuMa for 5; other "
                                      "counts are refused without --input)")
        ->transform(caseless())
        ->check(CLI::IsMember({"fuma", "ambix"}));
    r->add_option("--decoder", o.request.decoder, "Decode with the rig decoder of this decoder file "
                                                  "(.json from `design`, or an .ambdec preset) "
                                                  "instead of the built-in engine; a binaural one "
                                                  "(`design --binaural`) writes the left and right ear");
    addRotationOptions(r, o);
    addSettingsOptions(r, o.decode);
    // The upper bound is the engine's own constant, so the check and its message follow when that
    // changes.
    r->add_option("--block", o.request.block, "Frames per block (default 512)")
        ->check(range(1, KivAmbisonicDecoder::kMaxScratchFrames, " frames"));
    r->add_flag("--all-outputs", o.request.allOutputs, "Write all eight outputs of the plug-in "
                                                       "(more where the layout has more speakers) "
                                                       "(default: the layout's speakers)");
    r->add_flag("--lfe", o.request.lfe, "Add a silent LFE channel where the layout is a standard "
                                        "one that has it: 5.0 is written as 5.1");
    r->add_flag("--split", o.request.split, "One mono file per speaker: OUT's name, _ and the "
                                            "speaker's label");
    r->add_flag("--allow-unused-outputs", o.request.allowUnusedOutputs,
                "With --decoder: write the outputs up to the highest channel even where most of "
                "them would be silent (refused by default, as a channel number's typo)");
    // Lower-casing comes before the comparison, so "32F" is accepted as "32f".
    r->add_option("--bits", o.request.bits, "Sample type: 16, 24 or 32f (default: the input's, or "
                                                "24 where the format cannot hold it)")
        ->transform(caseless())
        ->check(CLI::IsMember({"16", "24", "32f"}));
    r->add_option("--plugin", o.request.plugin, "Render through this VST 2.4 plug-in file instead "
                                                "of the built-in engine (default: none, the engine)");
    addParamOption(r, o.decode.params);
    r->add_flag("-q,--quiet", o.quiet, "No progress bar and no summary");
    r->footer("Speaker labels are the plug-in's pin names; ITU 5.0 layouts without them use "
              "FL FR SL SR C, other layouts without them S1..Sn.\nOptions in physical units set "
              "the plug-in's parameters through its own mappings; with a plug-in other than ours, "
              "use --param, and the file's channels go to its inputs unchanged.\nWith --decoder "
              "the file's channels are read as a FuMa (3 to 16 channels) or AmbiX (1, 4, 9, 16) "
              "stream; the outputs are the decoder's real speakers in the order of their output "
              "channels, labelled with their names (else S and the channel), imaginary speakers "
              "left out.\nOutputs that are the speakers of stereo, quad, 5.0, 5.1, 7.1 or "
              "7.1.4 are written in the order of that layout's WAVE-EX channel mask, with the mask "
              "(WAV, RF64, CAF).\n" +
              examples({"bformat-decode render examples-out/demo/scene.amb examples-out/hex.wav --layout hex",
                        "bformat-decode render first-order-ambix.wav out-5.1.wav --layout 13 --lfe",
                        "bformat-decode render scene.wav dome.wav --input ambix --decoder dome.json",
                        "bformat-decode render scene.wav dome-turned.wav --decoder dome.json --yaw 90",
                        "bformat-decode render scene.amb headphones.wav --decoder kemar-magls3.json"}));
    return r;
}

int runRender(RenderOptions& o, const CLI::App* sub)
{
    RenderRequest& r = o.request;
    // Set when the option was given; otherwise the request keeps its default and the file decides.
    // The parser admits two words, so what is not "ambix" is FuMa.
    if (sub->count("--input") > 0)
        r.convention = o.input == "ambix" ? Convention::AmbiX : Convention::FuMa;
    // The names in braces are options of `render` itself that cannot go with a decoder file;
    // `plot` makes the same call without them.
    if (!r.decoder.empty())
        if (const std::string why = decoderConflict(sub, {"--plugin", "--all-outputs", "--lfe"}); !why.empty())
            return usage("render", why);
    // The reverse rule: the rotation controls need a decoder file. Presence counts and not the
    // angle, so --yaw 0 without --decoder is refused too, although it would turn nothing. The
    // first one found, in the order of the array, is named in the message.
    for (const char* option : kRotationOptions)
        if (r.decoder.empty() && sub->count(option) > 0)
            return usage("render", std::string(option) + " turns the scene before a decoder file's decode: give it with --decoder");
    // The parser admits ypr and rpy, so a word that is not rpy means yaw first.
    r.turn.order = o.rotationOrder == "rpy" ? kivrig::RotationOrder::RollPitchYaw
                                            : kivrig::RotationOrder::YawPitchRoll;
    // Must run before the settings are copied on the next line, so that the copy has what
    // resolve() changes in them. Its result travels in the request as physicalOptions.
    r.physicalOptions = o.decode.resolve();
    r.settings = o.decode.settings;
    // Valid numbers for the built-in engine lie below kNumPrograms. The limit is not applied with
    // --plugin, since another plug-in may have a different number of programs; that is also why
    // the test sits here and not in the option's own check.
    if (r.plugin.empty() && r.settings.program >= kNumPrograms)
        return usage("render", "--program " + std::to_string(r.settings.program) + " is outside " + programRange());

    // A note and not a refusal: the run goes on, and --quiet does not silence it. With --decoder
    // the speakers come from that file, so a remark about the layout's numbering would not apply.
    if (const std::string note = numberingNote(o.decode.layout); !note.empty() && r.decoder.empty())
        std::cerr << "bformat-decode: note: " << note << "\n";
    // Called before render so that Ctrl-C raises the flag passed to it, and failure can answer
    // with 130 instead of 1.
    watchSignals();
    // Without a terminal on stderr, or with --quiet, render gets an empty callback and no bar is
    // drawn.
    const bool bar = !o.quiet && isatty(STDERR_FILENO);
    ProgressBar progress(std::cerr);
    std::string error;
    auto report = render(r, &error, bar ? Progress([&](double f) { progress.update(f); }) : Progress(),
                         cancelFlag());
    // Finished before the result is looked at, so neither the error nor the summary runs into the
    // bar.
    progress.finish();
    if (!report)
        return failure(error);
    if (!o.quiet) {
        // Built in a string first, so that terminalText can escape control characters in names
        // taken from files while keeping the line breaks.
        std::ostringstream summary;
        printSummary(*report, summary);
        std::cout << terminalText(summary.str());
    }
    // Printed after the summary and under --quiet as well. A render that ends with warnings still
    // returns 0, so scripts have to read stderr to notice them.
    for (const std::string& w : renderWarnings(*report))
        warn(w);
    return 0;
}

}  // namespace kivcli
