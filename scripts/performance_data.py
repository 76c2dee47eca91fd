"""The files of one run of scripts/performance.sh as the page's sections read
them: each bench's Google Benchmark JSON reduced to medians of the
repetitions (ns per frame, and every counter a job reports), the heap
figures of instance_heap's output, and the formatting the sections share."""
import json
import os
import re
import statistics

METHODS = ["gains", "shelf", "crossover"]
LAYOUTS = ["hex-cf", "hex", "itu50"]
BLOCKS = [32, 64, 256, 1024]
RIG_BLOCKS = [64, 256, 1024]

# What Google Benchmark writes of every job; any other number is a counter.
_STANDARD = {"family_index", "per_family_instance_index", "repetitions", "repetition_index", "threads",
             "iterations", "real_time", "cpu_time", "items_per_second", "bytes_per_second"}
_UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


class BenchRun:
    """One bench binary's jobs in this run, by name; remembers which names a
    section asked for, so that the rest can be listed rather than lost."""

    def __init__(self, ns, counters, iterations, skipped):
        self.ns, self.counters, self.iterations, self.skipped = ns, counters, iterations, skipped
        self.used = set()

    def get(self, name):
        self.used.add(name)
        return self.ns.get(name)

    def counter(self, name, key):
        self.used.add(name)
        return self.counters.get(name, {}).get(key)

    def names(self, prefix):
        """The jobs named PREFIX/..., in the order of their arguments."""
        return sorted((k for k in self.ns if k.startswith(prefix + "/")), key=_order)

    def unused(self):
        return sorted((k for k in self.ns if k not in self.used), key=_order)


def _order(name):
    """Job/64/... before Job/256/...: numbers (also in "block:64") by value."""
    parts = [p.rsplit(":", 1) for p in name.split("/")]
    return [(0, p[0] if len(p) == 2 else "", int(p[-1])) if p[-1].isdigit() else (1, ":".join(p), 0)
            for p in parts]


# What Google Benchmark adds to a job's name for its settings, not its arguments.
_SETTING = re.compile(r"/(?:(?:min_time|min_warmup_time|iterations|repeats|threads):[^/]*|real_time|manual_time"
                      r"|process_time)(?=/|$)")


def job_name(b):
    """A job's name without the settings its bench gave it: Floor/64/1/0/0,
    not Floor/64/1/0/0/min_time:0.500."""
    return _SETTING.sub("", b["run_name"])


def _per_frame(b):
    """Wall-clock ns per item (frame) of one repetition: the items of one
    iteration come from items per second times the CPU time of one."""
    wall = b["real_time"] * _UNIT[b["time_unit"]]
    ips = b.get("items_per_second")
    items = ips * b["cpu_time"] * _UNIT[b["time_unit"]] * 1e-9 if ips else 1.0
    return wall / items


def load(folder, name):
    """NAME.json of the run's folder, or None where the bench did not run or
    left no readable report (one whose every job was skipped is kept: it
    says why)."""
    path = os.path.join(folder, name + ".json")
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return None
    runs, counters, iterations, skipped = {}, {}, {}, {}
    for b in data.get("benchmarks", []):
        name = job_name(b)
        if b.get("error_occurred"):
            skipped[name] = b.get("error_message", "")
        if b.get("run_type") != "iteration" or b.get("error_occurred"):
            continue
        runs.setdefault(name, []).append(_per_frame(b))
        iterations.setdefault(name, []).append(b["iterations"])
        for key, value in b.items():
            if key not in _STANDARD and isinstance(value, (int, float)) and not isinstance(value, bool):
                counters.setdefault(name, {}).setdefault(key, []).append(value)
    if not runs and not skipped:
        return None
    med = {k: statistics.median(v) for k, v in runs.items()}
    cmed = {k: {c: statistics.median(v) for c, v in d.items()} for k, d in counters.items()}
    return BenchRun(med, cmed, {k: statistics.median(v) for k, v in iterations.items()}, skipped)


def load_heap(folder):
    """instance_heap's figures, bytes an instance: {"no editor open": ..., ...},
    and why the editor did not open, where it did not; None if it did not run."""
    try:
        with open(os.path.join(folder, "instance_heap.txt")) as f:
            text = f.read()
    except OSError:
        return None
    figures = {m.group(1).strip(): float(m.group(2))
               for m in re.finditer(r"^\s+(\S.*?)\s+(-?\d+) bytes \(", text, re.M)}
    editor = re.search(r"editor: not opened \((.*)\)", text)
    if "no editor open" not in figures:
        return None
    return {"bytes": figures, "no_editor": editor.group(1) if editor else None}


def r(a, b):
    return a / b if a and b else None


def fx(x, digits=2):
    return "–" if x is None else f"{x:.{digits}f}x"


def fn(x, digits=2):
    return "–" if x is None else f"{x:.{digits}f}"


def job(method, nfc, layout):
    return f"{METHODS[method]}, {'nfc' if nfc else '-'}, {LAYOUTS[layout]}"


def listing(run, names, out, intro):
    """A table of jobs no section has a place for: ns per frame and counters."""
    if not names:
        return
    out.append(intro + "\n")
    out.append("| job | ns an item (a frame; in alternation, of both jobs) | counters (medians) |")
    out.append("|---|---:|---|")
    for k in names:
        c = run.counters.get(k, {})
        shown = ", ".join(f"{key} {value:.4g}" for key, value in sorted(c.items()))
        out.append(f"| `{k}` | {fn(run.get(k))} | {shown or '–'} |")
    out.append("")
