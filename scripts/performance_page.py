#!/usr/bin/env python3
"""Writes docs/performance.md from the JSON files of one run of
scripts/performance.sh: medians of the repetitions, and every figure as a
ratio to its floor and to each peer measured in the same run."""
import argparse
import json
import os
import statistics

METHODS = ["gains", "shelf", "crossover"]
LAYOUTS = ["hex-cf", "hex", "itu50"]
BLOCKS = [32, 64, 256, 1024]


def load(folder, name):
    path = os.path.join(folder, name + ".json")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        data = json.load(f)
    unit = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    runs = {}
    counters = {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        ips = b.get("items_per_second")
        wall = b["real_time"] * unit[b["time_unit"]]
        cpu = b["cpu_time"] * unit[b["time_unit"]]
        items = ips * cpu * 1e-9 if ips else 1.0  # items (frames) of one iteration
        runs.setdefault(b["run_name"], []).append(wall / items)
        for key in ("ratio", "floor_ns", "before_ns", "ours_ns"):
            if key in b:
                counters.setdefault(b["run_name"], {}).setdefault(key, []).append(b[key])
    med = {k: statistics.median(v) for k, v in runs.items()}
    cmed = {k: {c: statistics.median(v) for c, v in d.items()} for k, d in counters.items()}
    return {"ns": med, "counters": cmed, "reps": max((len(v) for v in runs.values()), default=0)}


def r(a, b):
    return a / b if a and b else None


def fx(x, digits=2):
    return "–" if x is None else f"{x:.{digits}f}x"


def fn(x, digits=2):
    return "–" if x is None else f"{x:.{digits}f}"


def job(method, nfc, layout):
    return f"{METHODS[method]}, {'nfc' if nfc else '-'}, {LAYOUTS[layout]}"


def decoder_section(dec, befores, out):
    ns = dec["ns"]
    g = lambda name: ns.get(name)
    arith = g("ArithmeticFloor")
    copy = g("CopyFloor")
    out.append("## Floors\n")
    out.append("Measured in this run by `decoder_bench` (`bench/floor_bench.cpp`):\n")
    out.append(f"- arithmetic: an eight-wide multiply and an add, twelve independent chains, no fused "
               f"multiply-add: **{fn(arith, 3)} ns a pair**;")
    out.append(f"- copy bandwidth: a 64 MiB buffer copied: **{fn(1.0 / copy if copy else None)} bytes a ns**;")
    out.append("- recurrence latency: the longest loop-carried chain of the filter stage, frame after frame in "
               "one vector: the crossover's and shelf's state loop (multiply, subtract, add: `RecurrenceFloor/N/0`) "
               "and the near-field filter's (multiply, subtract, add, add: `RecurrenceFloor/N/1`);")
    out.append("- the floor job: reads the five inputs and writes the eight outputs, one sum a frame, in the "
               "matrix's vector width (`Floor/N`).\n")
    out.append("| block | floor job | crossover/shelf recurrence | near-field recurrence |")
    out.append("|---:|---:|---:|---:|")
    for b in BLOCKS:
        out.append(f"| {b} | {fn(g(f'Floor/{b}'))} | {fn(g(f'RecurrenceFloor/{b}/0'))} | "
                   f"{fn(g(f'RecurrenceFloor/{b}/1'))} |")
    out.append("")
    out.append("## The plug-in's audio path\n")
    out.append("`processReplacing` of the built plug-in through `host/` for each method (plain gains, shelves, "
               "crossover), without and with the near-field stage (speakers at 2 m, material at 1 m), on each "
               "layout, after one second of audio; ns per frame at 48 kHz, medians. *vs floor*: our cost over its "
               "floor (the floor job for plain gains; the recurrence floor of its longest chain for the filter "
               "jobs: the near-field loop with the near-field stage, the crossover/shelf loop without). The "
               "peers' columns say how many times cheaper we are: *scalar* is the same chain written plainly "
               "(`tests/reference/PlainDecoder.cpp`, compiled without the vectoriser), *IEM* Debian's "
               "`iem-plugin-suite-vst` SimpleDecoder (program 5 \"5.1\", second order) through the same `host/`, "
               "*lsa* libspatialaudio's second-order hexagon decoder"
               + ("; *before COMMIT* is our cost over that commit's, its `decoder_bench` run in the same script "
                  "(above 1: slower now)." if befores else "."))
    out.append("")
    head = "| job (method, near-field, layout) | block | ns/frame | vs floor | vs scalar | vs IEM | vs lsa |"
    line = "|---|---:|---:|---:|---:|---:|---:|"
    for c, _ in befores:
        head += f" vs before {c} |"
        line += "---:|"
    out.append(head)
    out.append(line)
    for b in BLOCKS:
        for m in range(3):
            for nfc in range(2):
                for l in range(3):
                    name = f"Ours/{b}/{m}/{nfc}/{l}"
                    x = g(name)
                    if not x:
                        continue
                    if m == 0 and not nfc:
                        floor = g(f"Floor/{b}")
                    else:
                        floor = g(f"RecurrenceFloor/{b}/{1 if nfc else 0}")
                    row = (f"| {job(m, nfc, l)} | {b} | {fn(x)} | {fx(r(x, floor))} | "
                           f"{fx(r(g('Plain/' + name[5:]), x), 1)} | {fx(r(g(f'IemSimpleDecoder/{b}'), x), 1)} | "
                           f"{fx(r(g(f'SpatialAudioHexagon/{b}'), x), 1)} |")
                    for _, bd in befores:
                        row += f" {fx(r(x, bd['ns'].get(name)))} |"
                    out.append(row)
    out.append("")
    out.append("| peers, ns/frame | " + " | ".join(str(b) for b in BLOCKS) + " |")
    out.append("|---|" + "---:|" * len(BLOCKS))
    out.append("| IEM SimpleDecoder | " + " | ".join(fn(g(f"IemSimpleDecoder/{b}")) for b in BLOCKS) + " |")
    out.append("| libspatialaudio | " + " | ".join(fn(g(f"SpatialAudioHexagon/{b}")) for b in BLOCKS) + " |")
    for c, bd in befores:
        out.append(f"| floor job of {c}'s bench | " + " | ".join(fn(bd["ns"].get(f"Floor/{b}")) for b in BLOCKS) + " |")
    out.append("")
    quiet = [(b, m) for b in BLOCKS for m in range(3) if g(f"OursNearSilence/{b}/{m}")]
    if quiet:
        out.append("Near silence (the hexagon with the near-field stage, after loud input and a long silence, "
                   "every filter state decayed as far as it goes) over the same job on normal audio:\n")
        out.append("| method | " + " | ".join(str(b) for b in BLOCKS) + " |")
        out.append("|---|" + "---:|" * len(BLOCKS))
        for m in range(3):
            out.append(f"| {METHODS[m]} | " + " | ".join(
                fx(r(g(f"OursNearSilence/{b}/{m}"), g(f"Ours/{b}/{m}/1/0")), 3) for b in BLOCKS) + " |")
        out.append("")
    matrix = sorted({k.split("/")[2] for k in ns if k.startswith("MatrixDecode/")}, key=int)
    if matrix:
        out.append("The matrix alone (`MatrixDecode/BLOCK/LAYOUT/COEFFICIENTS`, layouts by catalogue number, no "
                   "gains), ns per frame, with the catalogue's coefficients and, over those, with the rounding "
                   "residues of 0 as exact zeros and as residues of other sizes:\n")
        out.append("| layout | block | catalogue | residues as 0 | other residues |")
        out.append("|---:|---:|---:|---:|---:|")
        for b in (32, 256, 1024):
            for lay in matrix:
                base = g(f"MatrixDecode/{b}/{lay}/0")
                if base:
                    out.append(f"| {lay} | {b} | {fn(base, 3)} | {fx(r(g(f'MatrixDecode/{b}/{lay}/1'), base))} | "
                               f"{fx(r(g(f'MatrixDecode/{b}/{lay}/2'), base))} |")
        out.append("")
    # The targets, in this run.
    out.append("### Against the targets\n")
    xo = [r(g(f"Ours/{b}/2/1/{l}"), g(f"RecurrenceFloor/{b}/1")) for b in (256, 1024) for l in range(3)]
    xo = [v for v in xo if v]
    if xo:
        out.append(f"- crossover with the near-field stage, blocks 256 and 1024: {min(xo):.2f}x to {max(xo):.2f}x "
                   f"its recurrence floor (target: within 1.3x).")
    pg = [r(g(f"Ours/{b}/0/0/{l}"), g(f"Floor/{b}")) for b in (256, 1024) for l in range(3)]
    pg = [v for v in pg if v]
    if pg:
        out.append(f"- plain gains, blocks 256 and 1024: {min(pg):.2f}x to {max(pg):.2f}x the floor job "
                   f"(target: within 1.2x).")
    for name, c in sorted(dec["counters"].items()):
        if name.startswith("FloorAndOurs/"):
            lay = LAYOUTS[int(name.rsplit("/", 1)[1])]
            out.append(f"- plain gains on {lay} at block 256 timed turn about with the floor job "
                       f"(`bench/Alternation.h`): {c['ratio']:.2f}x ({c['ours_ns']:.2f} against "
                       f"{c['floor_ns']:.2f} ns/frame).")
    label = os.environ.get("KIV_BENCH_BEFORE_NAME", "")
    before_name = f" ({label})" if label else ""
    for name, c in sorted(dec["counters"].items()):
        if name.startswith("BeforeAndOurs/") and "before_ns" in c:
            block, method, nfc, lay = (int(x) for x in name.split("/")[1:])
            out.append(f"- {METHODS[method]}, {'nfc' if nfc else '-'}, {LAYOUTS[lay]} at block {block} timed turn "
                       f"about with the build given as `KIV_BENCH_BEFORE`{before_name}: {c['ratio']:.3f}x "
                       f"({c['ours_ns']:.2f} against {c['before_ns']:.2f} ns/frame).")
    b32 = g("Ours/32/0/0/0")
    if b32:
        text = f"- plain gains on hex-cf at block 32: {b32:.2f} ns/frame"
        for cm, bd in befores:
            prev = bd["ns"].get("Ours/32/0/0/0")
            if prev:
                text += f"; {cm}: {prev:.2f} ({100 * (b32 / prev - 1):+.0f} %)"
        out.append(text + " (target: no slower than the code before the matrix's general kernel, 1.88 ns/frame "
                   "in that change's own run).")
    out.append("")


def lv2_section(lv2, out):
    ns = lv2["ns"]
    out.append("## The LV2 edition's run() beside processReplacing\n")
    out.append("`lv2_bench`: the LV2 bundle's `run()` through its descriptor, the VST 2.4 edition through "
               "`host/`, same jobs and input; medians, and LV2 over VST:\n")
    out.append("| job (method, near-field, layout) | block | VST ns/frame | LV2 ns/frame | LV2/VST |")
    out.append("|---|---:|---:|---:|---:|")
    for b in (64, 256, 1024):
        for m in range(3):
            for nfc in range(2):
                for l in (0, 2):
                    v, w = ns.get(f"Vst/{b}/{m}/{nfc}/{l}"), ns.get(f"Lv2/{b}/{m}/{nfc}/{l}")
                    if v and w:
                        out.append(f"| {job(m, nfc, l)} | {b} | {fn(v)} | {fn(w)} | {fx(r(w, v), 3)} |")
    out.append("")


def rig_section(rig, dec, out):
    ns = rig["ns"]
    arith = dec["ns"].get("ArithmeticFloor") if dec else None
    out.append("## The rig decoder\n")
    out.append("`rig_bench`: third order, 16 AmbiX inputs, a dome of 24 speakers; *everything on* is the optimised "
               "decoder with two bands, the near-field stage and fractional delays; *the peers' job* one band, no "
               "near-field stage, no delays. IEM is Debian's AllRADecoder through `host/` (third order, its 64 "
               "buffers); lsa libspatialaudio's decoder of the same speakers. ns per frame, medians; in brackets "
               "how many times cheaper than IEM.\n")
    out.append("| block | everything on | the peers' job | scalar reference, everything on | fast path vs "
               "scalar | IEM | libspatialaudio |")
    out.append("|---:|---:|---:|---:|---:|---:|---:|")
    for b in (64, 256, 1024):
        full, jobns = ns.get(f"RigDecode/{b}/1/0"), ns.get(f"RigDecode/{b}/0/0")
        scalar, iem, sa = ns.get(f"RigDecode/{b}/1/1"), ns.get(f"IemAllRad/{b}"), ns.get(f"SpatialAudio/{b}")
        if not (full or jobns):
            continue
        out.append(f"| {b} | {fn(full)} ({fx(r(iem, full), 1)}) | {fn(jobns)} ({fx(r(iem, jobns), 1)}) | "
                   f"{fn(scalar)} | {fx(r(scalar, full), 1)} | {fn(iem)} | {fn(sa)} ({fx(r(iem, sa), 1)}) |")
    if arith:
        out.append(f"\nThe arithmetic floor of this run is {arith:.3f} ns per eight-wide multiply and add.")
    def listing(keys, intro, unit, value):
        if keys:
            out.append(intro)
            out.append(f"| job | {unit} |")
            out.append("|---|---:|")
            out.extend(f"| {k} | {value(k)} |" for k in keys)

    listing(sorted(k for k in ns if k.startswith("RigDecode/") and k.split("/")[2] in ("2", "3")),
            "\nThe other forms (mode 2: the near-field stage per speaker; 3: the quadrature crossover), ns per "
            "frame, and over everything on:\n", "ns/frame (vs everything on)",
            lambda k: f"{fn(ns[k])} ({fx(r(ns[k], ns.get('RigDecode/' + k.split('/')[1] + '/1/0')))})")
    listing(sorted(k for k in ns if k.startswith("Design/")),
            "\nDesign times (medians; Design/RIG/ORDER/METHOD: rig 0 a ring of 16, 1 the dome of 24; method 0 "
            "AllRAD, 1 the optimiser):\n", "ms", lambda k: f"{ns[k] * 1e-6:.1f}")
    rr = ns.get("RigRender")
    if rr:
        out.append(f"\nDecoding ten seconds in memory in blocks of 1024 (`RigRender`): {rr:.1f} ns per frame, "
                   f"{1e9 / rr / 48000:.0f}x real time at 48 kHz.")
    out.append("")


def render_section(ren, out):
    ns = ren["ns"]
    render, decode, read = (ns.get(k) for k in ("Render", "Decode", "Read"))
    write, peak = ns.get("Write/0") or ns.get("Write"), ns.get("Write/1")
    if not render:
        return
    out.append("## Rendering\n")
    out.append("`render_bench`: `render()` (what `bformat-decode render IN OUT --decoder FILE` runs) on a 20 s, "
               "16-channel AmbiX float WAV in `/dev/shm` (memory, as a file in the page cache) with the rig "
               "decoder of a decoder file (the dome of 24 at third order, everything on), into one float WAV "
               "of 24 feeds, blocks of 1024; beside it the parts on their own: the decoder on the same frames "
               "in memory, reading the input through libsndfile, writing the output through libsndfile.\n")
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
    out.append(f"\nThe render runs at {1e9 / render / 48000:.0f}x real time at 48 kHz (target: 150x); the decoder "
               f"is {100 * decode / render:.0f} % of it (target: at least half).\n" if decode else "")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("folder")
    for a in ("machine", "load", "load-after", "started", "minutes", "core", "reps", "commit", "peers"):
        p.add_argument("--" + a, default="")
    a = p.parse_args()
    dec = load(a.folder, "decoder")
    befores = [(c, load(a.folder, "before-" + c)) for c in a.peers.split()]
    befores = [(c, d) for c, d in befores if d]
    out = ["# Performance", ""]
    out.append("This page is generated: `scripts/performance.sh` runs every benchmark binary of the build "
               "(Google Benchmark, `bench/`) one after the other, each pinned to one core, with repetitions, "
               "and writes it from that one run; no figure on it comes from another run. Times are medians of "
               "the repetitions; compare the ratios, formed within the run, rather than single figures.\n")
    out.append(f"- machine: {a.machine}, a virtual machine shared with other work: the load average was "
               f"{a.load} when the run started and {a.load_after} when it ended, so the figures are those of a "
               "loaded machine;")
    out.append(f"- run: {a.started}, commit {a.commit}, core {a.core}, {a.reps} repetitions of each job, "
               f"{a.minutes} minutes in all;")
    out.append("- to regenerate: `scripts/performance.sh [BUILD_DIR]` (`KIV_BENCH_PEERS` names the older "
               "commits measured beside ours).\n")
    if dec:
        decoder_section(dec, befores, out)
    lv2 = load(a.folder, "lv2")
    if lv2:
        lv2_section(lv2, out)
    rig = load(a.folder, "rig")
    if rig:
        rig_section(rig, dec, out)
    ren = load(a.folder, "render")
    if ren:
        render_section(ren, out)
    print("\n".join(out).rstrip() + "\n")


if __name__ == "__main__":
    main()
