"""The page's "Against the targets": every performance target with its figure
from this run, its ratio and whether it is met; where the bench or the peer
a target needs did not run, it says so, and no figure stands in for it."""
from performance_data import LAYOUTS, RIG_BLOCKS, fn, fx

BLOCK32_PEER = "2598d69"  # the commit before the matrix's general kernel


class Targets:
    def __init__(self, runs, status, befores, before_name):
        self.runs, self.status, self.befores, self.before_name = runs, status, befores, before_name
        self.rows = []

    def why_not(self, bench, jobs):
        """Why a target has no figure: its bench did not run, or ran without the job."""
        state = self.status.get(bench, "not built")
        if state == "ran":
            return f"not measured in this run: no {', '.join(f'`{j}`' for j in jobs)} in `{bench}`'s report"
        return f"not measured in this run: `{bench}` {state}"

    def add(self, what, goal, figure=None, ratio=None, met=None, missing=None):
        verdict = "met" if met else "**not met**" if met is not None else "–"
        self.rows.append(f"| {what} | {missing if figure is None else figure} | "
                         f"{'–' if ratio is None else ratio} | {goal} | {verdict} |")

    def rig(self):
        rig = self.runs.get("rig")
        g = rig.get if rig else (lambda name: None)
        for b in RIG_BLOCKS:
            full, iem = g(f"RigDecode/{b}/1/0"), g(f"IemAllRad/{b}")
            self.cheaper(f"rig decoder, everything on, block {b}: times cheaper than IEM's AllRADecoder "
                         "(one band)", full, iem, 2.0, [f"RigDecode/{b}/1/0", f"IemAllRad/{b}"])
        for b in RIG_BLOCKS:
            name = f"RigDecode/{b}/1/0"
            full = g(name)
            pairs = rig.counter(name, "floor_pairs") if rig else None
            pair = g("RigFloor")
            floor = pairs * pair if pairs and pair else None
            what = f"rig decoder, everything on, block {b}: over the arithmetic floor of its work"
            if full and floor:
                ratio = full / floor
                self.add(what, "within 1.5x", f"{fn(full)} against {fn(floor)} ns/frame", fx(ratio), ratio <= 1.5)
            else:
                self.add(what, "within 1.5x", missing=self.why_not("rig_bench", [name, "RigFloor"]))
        for b in RIG_BLOCKS:
            self.cheaper(f"rig decoder on IEM's job (one band, no near-field stage, no delays), block {b}: times "
                         "cheaper than IEM", g(f"RigDecode/{b}/0/0"), g(f"IemAllRad/{b}"), 7.0,
                         [f"RigDecode/{b}/0/0", f"IemAllRad/{b}"])

    def cheaper(self, what, ours, peer, goal, jobs):
        if ours and peer:
            ratio = peer / ours
            self.add(what, f"at least {goal:g}x", f"{fn(ours)} against {fn(peer)} ns/frame", fx(ratio),
                     ratio >= goal)
        else:
            self.add(what, f"at least {goal:g}x", missing=self.why_not("rig_bench", jobs))

    def plugin(self):
        dec = self.runs.get("decoder")
        g = dec.get if dec else (lambda name: None)
        for b in (256, 1024):
            self.worst(f"plug-in, crossover with the near-field stage, block {b}: over its recurrence floor "
                       "(worst of the three layouts)",
                       [(g(f"Ours/{b}/2/1/{l}"), g(f"RecurrenceFloor/{b}/1")) for l in range(3)], 1.3,
                       [f"Ours/{b}/2/1/L", f"RecurrenceFloor/{b}/1"])
        for b in (256, 1024):
            self.worst(f"plug-in, plain gains, block {b}: over the floor job (worst of the three layouts)",
                       [(g(f"Ours/{b}/0/0/{l}"), g(f"Floor/{b}")) for l in range(3)], 1.2,
                       [f"Ours/{b}/0/0/L", f"Floor/{b}"])
        for bench, floor in (("FloorAndOurs", "the floor job"), ("WorkFloorAndOurs", "the floor of its own work")):
            for name in dec.names(bench) if dec else []:
                block, lay = (int(x) for x in name.split("/")[1:3])
                ratio = dec.counter(name, "ratio")
                if ratio:
                    self.add(f"plug-in, plain gains on {LAYOUTS[lay]}, block {block}, timed turn about with {floor}",
                             "within 1.2x", f"{fn(dec.counter(name, 'ours_ns'))} against "
                             f"{fn(dec.counter(name, 'floor_ns'))} ns/frame", fx(ratio), ratio <= 1.2)
        self.block32(dec)

    def worst(self, what, pairs, goal, jobs):
        pairs = [(x, f) for x, f in pairs if x and f]
        if not pairs:
            self.add(what, f"within {goal:g}x", missing=self.why_not("decoder_bench", jobs))
            return
        ratios = [x / f for x, f in pairs]
        span = lambda values, show: show(min(values)) if show(min(values)) == show(max(values)) \
            else f"{show(min(values))} to {show(max(values))}"
        self.add(what, f"within {goal:g}x", f"{span([x for x, _ in pairs], fn)} against "
                 f"{span([f for _, f in pairs], fn)} ns/frame", span(ratios, fx), max(ratios) <= goal)

    def block32(self, dec):
        what = f"plug-in, plain gains on hex-cf, block 32: over {BLOCK32_PEER}'s build (before the matrix's " \
               "general kernel)"
        goal = "no slower (at most 1.00x)"
        name = "BeforeAndOurs/32/0/0/0"
        if dec and self.before_name.startswith(BLOCK32_PEER) and dec.counter(name, "before_ns"):
            ratio = dec.counter(name, "ratio")
            self.add(what + ", timed turn about with it (`KIV_BENCH_BEFORE`)", goal,
                     f"{fn(dec.counter(name, 'ours_ns'))} against {fn(dec.counter(name, 'before_ns'))} ns/frame",
                     fx(ratio, 3), ratio <= 1.0)
            return
        peer = next((bd for c, bd in self.befores if c.startswith(BLOCK32_PEER)), None)
        ours = dec.get("Ours/32/0/0/0") if dec else None
        theirs = peer.get("Ours/32/0/0/0") if peer else None
        if ours and theirs:
            self.add(what + ", its `decoder_bench` run in this script", goal,
                     f"{fn(ours)} against {fn(theirs)} ns/frame", fx(ours / theirs, 3), ours <= theirs)
        elif peer or not dec:
            self.add(what, goal, missing=self.why_not("decoder_bench", ["Ours/32/0/0/0"]))
        else:
            self.add(what, goal, missing=f"not measured in this run: {BLOCK32_PEER} not given as a peer "
                     f"(`KIV_BENCH_PEERS={BLOCK32_PEER}`, or its plug-in file as `KIV_BENCH_BEFORE` with "
                     f"`KIV_BENCH_BEFORE_NAME={BLOCK32_PEER}`)")

    def renderer(self):
        ren = self.runs.get("render")
        render, decode = (ren.get(k) if ren else None for k in ("Render", "Decode"))
        what = "renderer, a rig job (16 in, 24 out, everything on) from a file in the page cache: the decoder's share"
        if render and decode:
            share = decode / render
            self.add(what, "at least half", f"{fn(decode)} of {fn(render)} ns/frame", f"{100 * share:.0f} %",
                     share >= 0.5)
        else:
            self.add(what, "at least half", missing=self.why_not("render_bench", ["Render", "Decode"]))
        what = "renderer, 16 in, 24 out, everything on: times real time at 48 kHz"
        if render:
            speed = 1e9 / render / 48000
            self.add(what, "at least 150x", f"{fn(render)} ns/frame", f"{speed:.0f}x", speed >= 150)
        else:
            self.add(what, "at least 150x", missing=self.why_not("render_bench", ["Render"]))

    def heap(self, heap):
        what = "a VST instance with no editor open: heap of its own"
        if heap:
            mb = heap["bytes"]["no editor open"] / 1e6
            self.add(what, "under 0.15 MB", f"{heap['bytes']['no editor open']:.0f} bytes", f"{mb:.3f} MB",
                     mb < 0.15)
        else:
            self.add(what, "under 0.15 MB", missing=self.why_not("instance_heap", ["no editor open"]))


def targets_section(runs, status, befores, before_name, heap, out):
    t = Targets(runs, status, befores, before_name)
    t.rig()
    t.plugin()
    t.renderer()
    t.heap(heap)
    out.append("## Against the targets\n")
    out.append("Every performance target, with its figure from this run (medians of the repetitions; a ratio "
               "formed within the run), and whether it is met. A target whose bench or peer did not run says so.\n")
    out.append("| target | in this run | ratio | goal | |")
    out.append("|---|---|---:|---|---|")
    out.extend(t.rows)
    out.append("| bit-identity between every fast path and its reference; the real-time test binary clean | not a "
               "benchmark: held by the test suite (`ctest`), not by this run | – | stays | – |")
    out.append("")
