"""The page's sections of the rig module: the rig decoder beside IEM's
AllRADecoder and libspatialaudio and against the arithmetic floor of its
work, its parts against theirs, and the rig edition's processor against
the floor of what it adds (rig_player_bench)."""
from performance_data import RIG_BLOCKS, fn, fx, listing, r

PARTS = {"0": "input filters", "1": "interpolators", "2": "matrix"}
MODES = {0: "plain", 1: "everything on"}


def args(name):
    """The integer arguments of a job's name: Job/64/1/0 (or Job/block:64/...)
    gives (64, 1, 0)."""
    return tuple(int(x.rsplit(":", 1)[-1]) for x in name.split("/")[1:])


def work_floor(rig, name):
    """The arithmetic floor of a job's work in ns per frame: the 8-wide
    pairs it needs (its floor_pairs counter) at this run's rate of them."""
    pairs, pair = rig.counter(name, "floor_pairs"), rig.get("RigFloor")
    return pairs * pair if pairs and pair else None


def rig_section(rig, out):
    g = rig.get
    out.append("## The rig decoder\n")
    out.append("`rig_bench`: third order, 16 AmbiX inputs, a dome of 24 speakers; *everything on* is the optimised "
               "decoder with two bands, the near-field stage and fractional delays; *the peers' job* one band, no "
               "near-field stage, no delays. IEM is Debian's AllRADecoder through `host/` (third order, its 64 "
               "buffers); lsa libspatialaudio's decoder of the same speakers. ns per frame, medians; in brackets "
               "how many times cheaper than IEM; *x floor*: over the arithmetic floor of the job's own work (the "
               "8-wide multiply-add pairs a frame needs, at `RigFloor`'s rate of this run).\n")
    out.append("| block | everything on | x floor | the peers' job | x floor | scalar reference, everything on "
               "| fast path vs scalar | IEM | libspatialaudio |")
    out.append("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for b in RIG_BLOCKS:
        full, jobns = g(f"RigDecode/{b}/1/0"), g(f"RigDecode/{b}/0/0")
        scalar, iem, sa = g(f"RigDecode/{b}/1/1"), g(f"IemAllRad/{b}"), g(f"SpatialAudio/{b}")
        if not (full or jobns):
            continue
        out.append(f"| {b} | {fn(full)} ({fx(r(iem, full), 1)}) | {fx(r(full, work_floor(rig, f'RigDecode/{b}/1/0')))} "
                   f"| {fn(jobns)} ({fx(r(iem, jobns), 1)}) | {fx(r(jobns, work_floor(rig, f'RigDecode/{b}/0/0')))} "
                   f"| {fn(scalar)} | {fx(r(scalar, full), 1)} | {fn(iem)} | {fn(sa)} ({fx(r(iem, sa), 1)}) |")
    pair = g("RigFloor")
    if pair:
        full, plain = (rig.counter(f"RigDecode/{RIG_BLOCKS[0]}/{m}/0", "floor_pairs") for m in (1, 0))
        out.append(f"\nThe arithmetic floor of this run (`RigFloor`): {pair:.4f} ns an 8-wide multiply and add, "
                   "eight independent chains, no fused multiply-add"
                   + (f"; a frame needs {full:.0f} pairs with everything on ({full * pair:.2f} ns) and {plain:.0f} "
                      f"on the peers' job ({plain * pair:.2f} ns)." if full and plain else "."))
    else:
        out.append("\n`RigFloor` did not run: no figure against the floor.")
    out.append("")
    parts_table(rig, out)
    forms = [k for k in rig.names("RigDecode") if k.split("/")[2] not in ("0", "1")]
    if forms:
        out.append("The other forms (mode 2: the near-field stage per speaker; 3: the quadrature crossover), ns per "
                   "frame, and over everything on:\n")
        out.append("| job | ns/frame (vs everything on) |")
        out.append("|---|---:|")
        for k in forms:
            out.append(f"| {k} | {fn(g(k))} ({fx(r(g(k), g('RigDecode/' + k.split('/')[1] + '/1/0')))}) |")
        out.append("")
    design = rig.names("Design")
    if design:
        out.append("Design times (medians; Design/RIG/ORDER/METHOD: rig 0 a ring of 16, 1 the dome of 24; method 0 "
                   "AllRAD, 1 the optimiser):\n")
        out.append("| job | ms |")
        out.append("|---|---:|")
        out.extend(f"| {k} | {g(k) * 1e-6:.1f} |" for k in design)
        out.append("")
    rr = g("RigRender")
    if rr:
        out.append(f"Decoding ten seconds in memory in blocks of 1024 (`RigRender`): {rr:.1f} ns per frame, "
                   f"{1e9 / rr / 48000:.0f}x real time at 48 kHz.\n")
    listing(rig, rig.unused(), out, "Further jobs of `rig_bench` in this run:")


def parts_table(rig, out):
    """RigPart/BLOCK/PART: each part of the decode with everything on, alone,
    against the floor of its own work and as a share of the whole."""
    parts = sorted({k.split("/")[2] for k in rig.names("RigPart")}, key=int)
    if not parts:
        return
    out.append("### The parts against their floors\n")
    out.append("`RigPart/BLOCK/PART`: each part of the decode with everything on run alone on the same decoder, ns "
               "per frame of the whole decode; in brackets its cost over the arithmetic floor of its own work and "
               "its share of everything on at the same block.\n")
    out.append("| block | " + " | ".join(PARTS.get(p, f"part {p}") for p in parts) + " |")
    out.append("|---:|" + "---:|" * len(parts))
    for b in RIG_BLOCKS:
        cells = []
        for p in parts:
            name = f"RigPart/{b}/{p}"
            x, whole = rig.get(name), rig.get(f"RigDecode/{b}/1/0")
            share = f", {100 * x / whole:.0f} %" if x and whole else ""
            cells.append(f"{fn(x)} ({fx(r(x, work_floor(rig, name)))}{share})" if x else "–")
        out.append(f"| {b} | " + " | ".join(cells) + " |")
    floors = [work_floor(rig, f"RigPart/{RIG_BLOCKS[-1]}/{p}") for p in parts]
    out.append("| floor of the work | " + " | ".join(fn(f) for f in floors) + " |")
    out.append("")


def player_section(player, out):
    out.append("## The rig edition's processor against its floor\n")
    out.append("`rig_player_bench`: the dome of 24 at third order, 16 inputs, 64 outputs, 40 of them unused; "
               "*plain* one band, no near-field stage, no delays; *everything on* the optimised decoder. ns per "
               "frame, medians of the repetitions.\n")
    floor = player.names("Floor")
    if floor:
        out.append("`Floor/BLOCK/MODE/METERS/SHARED` runs three jobs in one alternation: the rig decoder alone, the "
                   "processor on the same decoder, and the floor of what the processor adds done in the tightest "
                   "loops this machine allows (`bench/RigFloorWork.cpp`: eight-wide AVX2, no fused multiply-add): "
                   "the level of the 24 written outputs where the meters are read, the check that the unused "
                   "outputs' buffers are silent (40 of them, or the one a host shares), and no gain pass (the "
                   "master gain is 1 and the decoder writes in place). X is the median of the processor's batch "
                   "less the decoder's before it, Y the floor's median.\n")
        out.append("| job | block | meters | unused outputs' buffers | decoder | processor | processor − decoder (X) "
                   "| floor of the added work (Y) | X/Y |")
        out.append("|---|---:|---|---|---:|---:|---:|---:|---:|")
        # As a reader compares them: by job, meters read first, buffers of their own first, then by block.
        for name in sorted(floor, key=lambda k: (lambda b, m, me, sh: (m, -me, sh, b))(*args(k))):
            b, mode, meters, shared = args(name)
            c = lambda key: player.counter(name, key)
            out.append(f"| {MODES.get(mode, mode)} | {b} | {'read' if meters else 'unread'} | "
                       f"{'one shared' if shared else 'own'} | {fn(c('decoder_ns'))} | {fn(c('player_ns'))} | "
                       f"{fn(c('added_ns'))} | {fn(c('floor_ns'))} | {fn(r(c('added_ns'), c('floor_ns')), 1)} |")
        out.append("")
    judged(player, "Overhead", "processor over decoder (`Overhead/BLOCK/MODE/METERS`)", "meters",
           ("unread", "read"), out)
    judged(player, "UnusedOutputs", "64 outputs over 24 (`UnusedOutputs/BLOCK/MODE/SHARED`)",
           "unused outputs' buffers", ("own", "one shared"), out)
    alone = [(b, m) for b in RIG_BLOCKS for m in MODES if player.get(f"Decoder/{b}/{m}")]
    if alone:
        out.append("Each timed alone (`Decoder`, `Player`; not in alternation, so the ratio is less sure than the "
                   "ones above):\n")
        out.append("| job | block | decoder | processor | processor / decoder |")
        out.append("|---|---:|---:|---:|---:|")
        for b, m in alone:
            d, p = player.get(f"Decoder/{b}/{m}"), player.get(f"Player/{b}/{m}")
            out.append(f"| {MODES[m]} | {b} | {fn(d)} | {fn(p)} | {fx(r(p, d), 3)} |")
        out.append("")
    listing(player, player.unused(), out, "Further jobs of `rig_player_bench` in this run:")


def judged(player, family, what, column, values, out):
    """A family of alternations whose ratio the bench holds to a target."""
    names = player.names(family)
    if not names:
        return
    out.append(f"The targets' own jobs in this run, {what}, each against its target:\n")
    out.append(f"| job | block | {column} | ratio | target | |")
    out.append("|---|---:|---|---:|---:|---|")
    for name in sorted(names, key=lambda k: (lambda b, m, flag: (m, flag, b))(*args(k))):
        b, mode, flag = args(name)
        ratio, target = player.counter(name, "ratio"), player.counter(name, "target")
        verdict = "–" if ratio is None or target is None else "met" if ratio <= target else "not met"
        out.append(f"| {MODES.get(mode, mode)} | {b} | {values[flag]} | {fn(ratio, 3)} | {fn(target)} | {verdict} |")
    out.append("")
