#!/usr/bin/env python3
"""scripts/performance_page.py on small runs of bench reports written here:
every target on the page with its figure and verdict, a word where a bench
or a peer did not run (no figure made up), the rig edition's processor and
the rig parts from their reports, and jobs the page has no place for listed
rather than dropped.
  performance_page_test.py SCRIPTS_DIR"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "scripts")


def job(name, ns, reps=3, **counters):
    """REPS repetitions of a job taking NS ns a frame (one frame an item)."""
    return [dict(name=name, run_name=name, run_type="iteration", repetitions=reps, repetition_index=k,
                 iterations=10, real_time=ns, cpu_time=ns, time_unit="ns", items_per_second=1e9 / ns, **counters)
            for k in range(reps)]


def write(folder, name, jobs):
    with open(os.path.join(folder, name + ".json"), "w") as f:
        json.dump({"context": {}, "benchmarks": [b for j in jobs for b in j]}, f)


def decoder_jobs(gains32=2.0):
    jobs = [job("ArithmeticFloor", 0.2), job("CopyFloor", 0.1), job("Ours/32/0/0/0", gains32),
            job("FloorAndOurs/256/0", 0.7, ratio=1.25, ours_ns=0.75, floor_ns=0.6),
            job("PlainFloor/256", 0.55)]  # a job the page has no table for
    for b in (32, 64, 256, 1024):
        jobs += [job(f"Floor/{b}", 0.6), job(f"RecurrenceFloor/{b}/0", 2.5), job(f"RecurrenceFloor/{b}/1", 4.0)]
    for b in (256, 1024):
        for lay, ns in enumerate((5.0, 5.6, 5.2)):  # crossover + near-field: 1.25x to 1.4x the floor
            jobs.append(job(f"Ours/{b}/2/1/{lay}", ns))
        for lay in range(3):
            jobs.append(job(f"Ours/{b}/0/0/{lay}", 0.66))  # plain gains: 1.1x the floor job
    return jobs


def rig_jobs():
    jobs = [job("RigFloor", 0.2)]
    for b in (64, 256, 1024):
        jobs += [job(f"RigDecode/{b}/1/0", 40.0, floor_pairs=160.0), job(f"RigDecode/{b}/0/0", 12.0),
                 job(f"IemAllRad/{b}", 90.0), job(f"RigPart/{b}/0", 8.0, floor_pairs=20.0),
                 job(f"RigPart/{b}/1", 20.0, floor_pairs=96.0), job(f"RigPart/{b}/2", 11.0)]
    return jobs


def player_jobs():
    jobs = []
    for b in (64, 256):
        jobs.append(job(f"Floor/{b}/1/1/0", 20.0, decoder_ns=50.0, player_ns=54.0, floor_ns=3.0, added_ns=4.0,
                        over_floor=1.33))
        jobs.append(job(f"Overhead/{b}/0/1", 15.0, ratio=1.3 if b == 64 else 1.04, target=1.05))
    return jobs


class Page(unittest.TestCase):
    def page(self, files, *args):
        with tempfile.TemporaryDirectory() as folder:
            for name, content in files.items():
                if isinstance(content, str):
                    with open(os.path.join(folder, name), "w") as f:
                        f.write(content)
                else:
                    write(folder, name, content)
            done = subprocess.run([sys.executable, os.path.join(SCRIPTS, "performance_page.py"), folder, *args],
                                  capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return done.stdout

    def target(self, page, start):
        rows = [line for line in page.splitlines() if line.startswith("| " + start)]
        self.assertEqual(len(rows), 1, f"{start!r} in\n{page}")
        return rows[0]

    def test_every_target_from_the_run_with_its_verdict(self):
        heap = "instance_heap: x.so, 8 instances\n  no editor open      120000 bytes (0.120 MB)\n" \
               "  editor: not opened (no display); no figure\n"
        page = self.page({"decoder": decoder_jobs(), "rig": rig_jobs(), "instance_heap.txt": heap,
                          "render": [job("Render", 120.0), job("Decode", 66.0)],
                          "before-2598d69": [job("Ours/32/0/0/0", 1.9)]},
                         "--peers", "2598d69", "--benches", "decoder_bench rig_bench render_bench instance_heap")
        cases = [  # the row's start, what it must hold
            ("rig decoder, everything on, block 64: times cheaper", "| 2.25x | at least 2x | met |"),
            ("rig decoder, everything on, block 1024: over the arithmetic floor", "| 1.25x | within 1.5x | met |"),
            ("rig decoder on IEM's job (one band, no near-field stage, no delays), block 256",
             "| 7.50x | at least 7x | met |"),
            ("plug-in, crossover with the near-field stage, block 256", "| 1.25x to 1.40x | within 1.3x | **not met** |"),
            ("plug-in, plain gains, block 1024", "| 1.10x | within 1.2x | met |"),
            ("plug-in, plain gains on hex-cf, block 256, timed turn about", "| 1.25x | within 1.2x | **not met** |"),
            ("plug-in, plain gains on hex-cf, block 32", "| 1.053x | no slower (at most 1.00x) | **not met** |"),
            ("renderer, a rig job", "| 55 % | at least half | met |"),
            ("renderer, 16 in, 24 out", "| 174x | at least 150x | met |"),
            ("a VST instance with no editor open", "| 0.120 MB | under 0.15 MB | met |"),
        ]
        for start, holds in cases:
            with self.subTest(start):
                self.assertIn(holds, self.target(page, start))
        # The parts against their floors; one with no floor reported still shown.
        self.assertIn("| 64 | 8.00 (2.00x, 20 %) | 20.00 (1.04x, 50 %) | 11.00 (–, 28 %) |", page)
        self.assertIn("`PlainFloor/256`", page)  # listed, not dropped
        self.assertIn("The editor did not open (no display)", page)

    def test_what_did_not_run_is_said_and_not_invented(self):
        page = self.page({"decoder": decoder_jobs(), "rig_player": player_jobs(), "rig": "{ truncated"},
                         "--benches", "decoder_bench rig_bench rig_player_bench render_bench",
                         "--failed", "rig=134")
        self.assertIn("not measured in this run: `rig_bench` failed (exit 134)",
                      self.target(page, "rig decoder, everything on, block 64: times cheaper"))
        self.assertIn("not measured in this run: `render_bench` left no report",
                      self.target(page, "renderer, a rig job"))
        self.assertIn("not measured in this run: `instance_heap` not built",
                      self.target(page, "a VST instance"))
        self.assertIn("not measured in this run: 2598d69 not given as a peer",
                      self.target(page, "plug-in, plain gains on hex-cf, block 32"))
        self.assertNotIn("## The rig decoder", page)
        self.assertNotIn("## Rendering", page)
        # The processor's section from its own report.
        self.assertIn("| everything on | 64 | read | own | 50.00 | 54.00 | 4.00 | 3.00 | 1.3 |", page)
        self.assertIn("| plain | 64 | read | 1.300 | 1.05 | not met |", page)
        self.assertIn("| plain | 256 | read | 1.040 | 1.05 | met |", page)


if __name__ == "__main__":
    unittest.main()
