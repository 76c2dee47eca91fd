"""The page's sections of the first plug-in: the floors that decoder_bench
measures, the plug-in's audio path against them and its peers, and the
LV2 edition beside the VST 2.4 one."""
from performance_data import BLOCKS, LAYOUTS, METHODS, fn, fx, job, listing, r


def floors_section(dec, out):
    g = dec.get
    arith, copy = g("ArithmeticFloor"), g("CopyFloor")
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


def floor_of(dec, b, m, nfc):
    """The floor a job is held to: the floor job for plain gains, the
    recurrence floor of its longest chain for the filter jobs."""
    if m == 0 and not nfc:
        return dec.get(f"Floor/{b}")
    return dec.get(f"RecurrenceFloor/{b}/{1 if nfc else 0}")


def plugin_section(dec, befores, before_name, out):
    g = dec.get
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
                    row = (f"| {job(m, nfc, l)} | {b} | {fn(x)} | {fx(r(x, floor_of(dec, b, m, nfc)))} | "
                           f"{fx(r(g('Plain/' + name[5:]), x), 1)} | {fx(r(g(f'IemSimpleDecoder/{b}'), x), 1)} | "
                           f"{fx(r(g(f'SpatialAudioHexagon/{b}'), x), 1)} |")
                    for _, bd in befores:
                        row += f" {fx(r(x, bd.get(name)))} |"
                    out.append(row)
    out.append("")
    out.append("| peers, ns/frame | " + " | ".join(str(b) for b in BLOCKS) + " |")
    out.append("|---|" + "---:|" * len(BLOCKS))
    out.append("| IEM SimpleDecoder | " + " | ".join(fn(g(f"IemSimpleDecoder/{b}")) for b in BLOCKS) + " |")
    out.append("| libspatialaudio | " + " | ".join(fn(g(f"SpatialAudioHexagon/{b}")) for b in BLOCKS) + " |")
    for c, bd in befores:
        out.append(f"| floor job of {c}'s bench | " + " | ".join(fn(bd.get(f"Floor/{b}")) for b in BLOCKS) + " |")
    out.append("")
    near_silence(dec, out)
    matrix(dec, out)
    alternations(dec, out, f" ({before_name})" if before_name else "")
    listing(dec, dec.unused(), out, "Further jobs of `decoder_bench` in this run:")


def near_silence(dec, out):
    g = dec.get
    if not any(g(f"OursNearSilence/{b}/{m}") for b in BLOCKS for m in range(3)):
        return
    out.append("Near silence (the hexagon with the near-field stage, after loud input and a long silence, "
               "every filter state decayed as far as it goes) over the same job on normal audio:\n")
    out.append("| method | " + " | ".join(str(b) for b in BLOCKS) + " |")
    out.append("|---|" + "---:|" * len(BLOCKS))
    for m in range(3):
        out.append(f"| {METHODS[m]} | " + " | ".join(
            fx(r(g(f"OursNearSilence/{b}/{m}"), g(f"Ours/{b}/{m}/1/0")), 3) for b in BLOCKS) + " |")
    out.append("")


def matrix(dec, out):
    g = dec.get
    layouts = sorted({k.split("/")[2] for k in dec.names("MatrixDecode")}, key=int)
    if not layouts:
        return
    out.append("The matrix alone (`MatrixDecode/BLOCK/LAYOUT/COEFFICIENTS`, layouts by catalogue number, no "
               "gains), ns per frame, with the catalogue's coefficients and, over those, with the rounding "
               "residues of 0 as exact zeros and as residues of other sizes:\n")
    out.append("| layout | block | catalogue | residues as 0 | other residues |")
    out.append("|---:|---:|---:|---:|---:|")
    for b in BLOCKS:
        for lay in layouts:
            base = g(f"MatrixDecode/{b}/{lay}/0")
            if base:
                out.append(f"| {lay} | {b} | {fn(base, 3)} | {fx(r(g(f'MatrixDecode/{b}/{lay}/1'), base))} | "
                           f"{fx(r(g(f'MatrixDecode/{b}/{lay}/2'), base))} |")
    out.append("")


def alternations(dec, out, before_name):
    """The jobs timed turn about with another (bench/Alternation.h): plain
    gains with the floor job, ours with the build of KIV_BENCH_BEFORE."""
    rows = []
    for bench, floor in (("FloorAndOurs", "the floor job"),
                         ("WorkFloorAndOurs", "the floor of its own work (the floor job's reads and writes "
                                              "with as many multiplies and adds as ours)")):
        for name in dec.names(bench):
            block, lay = (int(x) for x in name.split("/")[1:3])
            rows.append(f"| plain gains, {LAYOUTS[lay]} | {block} | {floor} | {fx(dec.counter(name, 'ratio'), 3)} | "
                        f"{fn(dec.counter(name, 'ours_ns'))} | {fn(dec.counter(name, 'floor_ns'))} |")
    for name in dec.names("BeforeAndOurs"):
        if dec.counter(name, "before_ns") is None:
            continue
        block, method, nfc, lay = (int(x) for x in name.split("/")[1:5])
        rows.append(f"| {job(method, nfc, lay)} | {block} | the build of `KIV_BENCH_BEFORE`{before_name} | "
                    f"{fx(dec.counter(name, 'ratio'), 3)} | {fn(dec.counter(name, 'ours_ns'))} | "
                    f"{fn(dec.counter(name, 'before_ns'))} |")
    if not rows:
        return
    out.append("Timed turn about with another job (`bench/Alternation.h`: a batch of the one, then of the "
               "other, over and over; the ratio is the median of ours over the batch before it):\n")
    out.append("| job | block | beside | ours / it | ours, ns/frame | it, ns/frame |")
    out.append("|---|---:|---|---:|---:|---:|")
    out.extend(rows)
    out.append("")


def lv2_section(lv2, out):
    out.append("## The LV2 edition's run() beside processReplacing\n")
    out.append("`lv2_bench`: the LV2 bundle's `run()` through its descriptor, the VST 2.4 edition through "
               "`host/`, same jobs and input; medians, and LV2 over VST, timed apart and, where the bench does, "
               "turn about (`Alternating`: the median ratio of a batch of LV2 blocks over the VST batch before "
               "it):\n")
    out.append("| job (method, near-field, layout) | block | VST ns/frame | LV2 ns/frame | LV2/VST | "
               "LV2/VST turn about |")
    out.append("|---|---:|---:|---:|---:|---:|")
    for b in BLOCKS:
        for m in range(3):
            for nfc in range(2):
                for l in range(3):
                    v, w = lv2.get(f"Vst/{b}/{m}/{nfc}/{l}"), lv2.get(f"Lv2/{b}/{m}/{nfc}/{l}")
                    if v and w:
                        turn = lv2.counter(f"Alternating/{b}/{m}/{nfc}/{l}", "ratio")
                        out.append(f"| {job(m, nfc, l)} | {b} | {fn(v)} | {fn(w)} | {fx(r(w, v), 3)} | "
                                   f"{fx(turn, 3)} |")
    out.append("")
    listing(lv2, lv2.unused(), out, "Further jobs of `lv2_bench` in this run:")
