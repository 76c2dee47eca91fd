#!/usr/bin/env python3
"""Writes docs/performance.md from the files of one run of
scripts/performance.sh: medians of the repetitions, every figure as a ratio
to its floor and to each peer measured in the same run, every target with
its figure of this run; a section for each bench that ran, and a word for
each that did not.
  performance_page.py FOLDER [--benches "decoder_bench ..."] [--failed "NAME=EXIT ..."] ..."""
import argparse
import os
import sys

sys.dont_write_bytecode = True  # the modules beside it leave no __pycache__ in the tree
from performance_data import fn, listing, load, load_heap
from performance_plugin import floors_section, lv2_section, plugin_section
from performance_rig import player_section, rig_section
from performance_targets import targets_section

# The benches with no section of their own: a title and what their jobs are.
OTHERS = {
    "binaural": ("Headphone playback's pieces",
                 "`binaural_bench`: headphone playback's real-time pieces at third order (the partitioned "
                 "convolution of 16 components to two ears, `Convolve/BLOCK/TAPS/PARTITION`; the scene rotation, "
                 "`Rotate/BLOCK/GLIDING`) beside IEM's BinauralDecoder (`IemBinaural/BLOCK`)."),
    "rig_binaural": ("The rig edition's binaural decoder beside IEM's",
                     "`rig_binaural_bench`: the rig edition's VST 2.4 plug-in playing a third-order binaural "
                     "decoder beside IEM's BinauralDecoder, in alternation; ratio: IEM's time over ours (above 1: "
                     "ours is cheaper)."),
    "rig_vst": ("The rig edition's VST 2.4 shell",
                "`rig_vst_bench`: the rig edition's VST 2.4 file through `host/` beside the rig processor it runs, "
                "in alternation; ratio: the plug-in's time over the processor's (what the shell adds)."),
    "rig_rotation": ("The scene rotation in the rig edition's processor",
                     "`rig_rotation_bench`: two players of the same dome decoder, one turned (yaw 30, pitch 10, "
                     "roll 5 degrees), in alternation; ratio: the turned player's time over the unturned one's."),
}
SECTIONED = {"decoder", "lv2", "rig", "rig_player", "render", "instance_heap"}


def file_name(bench):
    return bench[:-len("_bench")] if bench.endswith("_bench") else bench


def render_section(ren, min_time, out):
    render, decode, read = (ren.get(k) for k in ("Render", "Decode", "Read"))
    write, peak = ren.get("Write/0") or ren.get("Write"), ren.get("Write/1")
    if not render:
        return
    out.append("## Rendering\n")
    renders = ren.iterations.get("Render")
    out.append("`render_bench`: `render()` (what `bformat-decode render IN OUT --decoder FILE` runs) on a 20 s, "
               "16-channel AmbiX float WAV in `/dev/shm` (memory, as a file in the page cache) with the rig "
               "decoder of a decoder file (the dome of 24 at third order, everything on), into one float WAV "
               "of 24 feeds, blocks of 1024; beside it the parts on their own: the decoder on the same frames "
               "in memory, reading the input through libsndfile, writing the output through libsndfile. "
               f"Each repetition times at least {min_time} s of renders"
               + (f" ({renders:g} renders, the median of the repetitions)" if renders else "")
               + ", so that a repetition measures a steady render, not one cold one. The times are wall "
               "clock: a render writes on a thread of its own while it decodes, so this bench runs on two cores "
               "(the run's and the one beside it), every other on one.\n")
    out.append("| part | ns/frame | share of the render |")
    out.append("|---|---:|---:|")
    out.append(f"| the whole render | {fn(render)} | 100 % |")
    for name, v in (("decoder", decode), ("reading", read), ("writing", write)):
        out.append(f"| {name} | {fn(v)} | {100 * v / render:.0f} % |" if v else f"| {name} | – | – |")
    if decode and read and write:
        rest = render - decode - read - write
        if rest > 0:
            out.append(f"| the rest: the renderer's own loop, checks and measurements | {fn(rest)} | "
                       f"{100 * rest / render:.0f} % |")
        else:
            out.append("| the rest: the renderer's own loop, checks and measurements | – | the parts measured "
                       "apart add up to more than the whole: a render writes on a thread of its own while it "
                       "decodes |")
    if write and peak:
        out.append(f"\nRenders write float files without the PEAK chunk: libsndfile, which adds one by default, "
                   f"measures every sample written for it, and writing the same feeds with it costs "
                   f"{fn(peak)} ns/frame, {peak / write:.2f}x the writing without it.")
    out.append(f"\nThe render runs at {1e9 / render / 48000:.0f}x real time at 48 kHz; the decoder is "
               f"{100 * decode / render:.0f} % of it.\n" if decode else "")
    listing(ren, ren.unused(), out, "Further jobs of `render_bench` in this run:")


def heap_section(heap, out):
    out.append("## A VST instance's heap\n")
    out.append("`instance_heap`: eight instances of the plug-in loaded through `host/` as a host loads them "
               "(the first load, the file's own static data, left out), glibc's count of the bytes in use "
               "taken between the steps; bytes an instance, the host's record of it included.\n")
    out.append("| step | bytes | MB |")
    out.append("|---|---:|---:|")
    for step, v in heap["bytes"].items():
        out.append(f"| {step} | {v:.0f} | {v / 1e6:.3f} |")
    if heap["no_editor"]:
        out.append(f"\nThe editor did not open ({heap['no_editor']}): no figure with it.")
    out.append("")


def header(a, status, out):
    out.append("# Performance\n")
    out.append("This page is generated: `scripts/performance.sh` runs every benchmark binary of the build "
               "(Google Benchmark, `bench/`) one after the other, each pinned to one core (the renderer's to "
               "two: it writes on a thread of its own), with repetitions, "
               "and writes it from that one run; no figure on it comes from another run. Times are medians of "
               "the repetitions; compare the ratios, formed within the run, rather than single figures.\n")
    out.append(f"- machine: {a.machine}, a virtual machine shared with other work: the load average was "
               f"{a.load} when the run started and {a.load_after} when it ended, so the figures are those of a "
               "loaded machine;")
    out.append(f"- run: {a.started}, commit {a.commit}, core {a.core}, {a.reps} repetitions of each job "
               f"(each at least {a.min_time} s, unless the bench sets its own), {a.minutes} minutes in all;")
    ran = [b for b, s in status.items() if s == "ran"]
    out.append(f"- benches run: {', '.join(f'`{b}`' for b in ran) or 'none'}"
               + "".join(f"; `{b}` {s}" for b, s in status.items() if s != "ran") + ";")
    out.append("- to regenerate: `scripts/performance.sh [BUILD_DIR]` (`KIV_BENCH_CORE` names the core, "
               "`KIV_BENCH_PEERS` the older commits whose `decoder_bench` runs beside ours, `KIV_BENCH_BEFORE` "
               "another build's plug-in file timed turn about with ours; `scripts/performance.sh --help` tells "
               "the rest).\n")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("folder", help="the run's folder: NAME.json and NAME.txt of each bench")
    for a in ("machine", "load", "load-after", "started", "minutes", "core", "reps", "commit", "peers",
              "benches", "failed"):
        p.add_argument("--" + a, default="")
    p.add_argument("--min-time", default="0.05", help="the minimum time of a repetition, s")
    p.add_argument("--render-min-time", default="0.3", help="render_bench's minimum time of a repetition, s")
    p.add_argument("--before-name", default=os.environ.get("KIV_BENCH_BEFORE_NAME", ""),
                   help="what the build of KIV_BENCH_BEFORE is called, such as its commit")
    a = p.parse_args()
    runs, status = {}, {}
    benches = a.benches.split() or [n + "_bench" for n in ("decoder", "lv2", "rig", "rig_player", "render")] + \
        ["instance_heap"]
    for bench in benches:
        run = load(a.folder, file_name(bench))
        if run and run.ns:
            runs[file_name(bench)] = run
        elif run:
            status[bench] = "ran, but skipped every job (" + "; ".join(sorted(set(run.skipped.values()))) + ")"
            runs[file_name(bench)] = run
    heap = load_heap(a.folder)
    failed = dict(f.split("=", 1) for f in a.failed.split())
    for bench in benches:
        name = file_name(bench)
        status[bench] = status.get(bench) or (f"failed (exit {failed[name]})" if name in failed
                         else "ran" if name in runs or (name == "instance_heap" and heap) else "left no report")
    befores = [(c, load(a.folder, "before-" + c)) for c in a.peers.split()]
    befores = [(c, d) for c, d in befores if d]
    out = []
    header(a, status, out)
    runs, every = {k: v for k, v in runs.items() if v.ns}, runs
    targets_section(runs, status, befores, a.before_name, heap, out)
    if "decoder" in runs:
        floors_section(runs["decoder"], out)
        plugin_section(runs["decoder"], befores, a.before_name, out)
    if "lv2" in runs:
        lv2_section(runs["lv2"], out)
    if "rig" in runs:
        rig_section(runs["rig"], out)
    if "rig_player" in runs:
        player_section(runs["rig_player"], out)
    if "render" in runs:
        render_section(runs["render"], a.render_min_time, out)
    if heap:
        heap_section(heap, out)
    for name, run in sorted(runs.items()):
        if name not in SECTIONED:
            title, what = OTHERS.get(name, (f"`{name}`", f"The jobs of `{name}` in this run:"))
            out.append(f"## {title}\n")
            listing(run, run.unused(), out, what)
    skipped = [(name, k, why) for name, run in sorted(every.items()) for k, why in sorted(run.skipped.items())]
    if skipped:
        out.append("## Jobs skipped in this run\n")
        out.append("| bench | job | why |")
        out.append("|---|---|---|")
        out.extend(f"| `{name}` | `{k}` | {why} |" for name, k, why in skipped)
        out.append("")
    print("\n".join(out).rstrip() + "\n")


if __name__ == "__main__":
    main()
