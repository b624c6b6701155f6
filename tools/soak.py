#!/usr/bin/env python3
"""Soak: plays many whole matches of the Vantor bot against itself, twice each, and checks that
no game failed and that both plays of a match gave the same orders (the digest of every order).

  tools/soak.py [--vantor build/vantor] [--seeds 1-20] [--minutes 15] [--jobs 3] [--max-frames N]

Every race pairing (both orders) on both built-in maps, for each seed in turn, until the seeds run
out or the time is up (matches already started finish). Prints one line per pair that went wrong
and the figures at the end; exits 1 when any match failed or any pair differed.
"""
import argparse
import concurrent.futures
import itertools
import json
import subprocess
import sys
import time

MAPS = ["Twin Plateaus", "Four Corners"]
RACES = ["Terran", "Zerg", "Protoss"]


def play(vantor, race1, race2, game_map, seed, max_frames):
    args = [vantor, "match", "--race1", race1, "--race2", race2, "--map", game_map, "--seed", str(seed),
            "--json", "--quiet"]
    if max_frames:
        args += ["--max-frames", str(max_frames)]
    done = subprocess.run(args, capture_output=True, text=True)
    try:
        summary = json.loads(done.stdout)
    except json.JSONDecodeError:
        summary = None
    return done.returncode, summary, done.stderr.strip()


def failure(status, summary, stderr):
    """Why one play does not count as a clean game, or None."""
    if status != 0:
        return f"exit {status}: {stderr[-200:]}"
    if not isinstance(summary, dict) or "orderDigest" not in summary:
        return "no summary"
    if "its bot" in summary.get("reason", ""):  # a bot crashed, threw, hung or broke a limit
        return summary["reason"]
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--vantor", default="build/vantor")
    parser.add_argument("--seeds", default="1-20", help="first-last")
    parser.add_argument("--minutes", type=float, default=15)
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--max-frames", type=int, default=0, help="0: the match command's default")
    args = parser.parse_args()
    first, last = (int(x) for x in args.seeds.split("-"))
    cases = [(r1, r2, m, seed) for seed in range(first, last + 1) for m in MAPS
             for r1, r2 in itertools.product(RACES, RACES)]

    start = time.monotonic()
    deadline = start + args.minutes * 60
    matches = crashes = equal = differ = frames = 0
    decided = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        pending = {}
        queue = iter(cases)

        def submit():
            case = next(queue, None)
            if case is None or time.monotonic() > deadline:
                return False
            plays = [pool.submit(play, args.vantor, *case, args.max_frames) for _ in range(2)]
            pending[case] = plays
            return True

        for _ in range(args.jobs):
            if not submit():
                break
        while pending:
            case = next(iter(pending))
            results = [p.result() for p in pending.pop(case)]
            matches += 2
            why = [failure(*r) for r in results]
            name = f"{case[0]} v {case[1]} on {case[2]}, seed {case[3]}"
            if any(why):
                crashes += sum(1 for w in why if w)
                print(f"soak: {name}: {'; '.join(w for w in why if w)}", flush=True)
            else:
                a, b = results[0][1], results[1][1]
                same = all(a[k] == b[k] for k in ("orderDigest", "orders", "frames", "result"))
                if same:
                    equal += 1
                    frames += a["frames"]
                    decided += not a["reason"].startswith("frame limit")
                else:
                    differ += 1
                    print(f"soak: {name}: the two plays differ: {a['orderDigest']} ({a['frames']} frames) "
                          f"and {b['orderDigest']} ({b['frames']} frames)", flush=True)
            submit()
    took = time.monotonic() - start
    print(f"soak: {matches} matches ({matches // 2} pairs) in {took:.0f} s, {crashes} failed, "
          f"{equal} digest pairs equal, {differ} differ; the equal pairs played {frames} frames each time, "
          f"{decided} of them decided before the frame limit")
    return 1 if crashes or differ else 0


if __name__ == "__main__":
    sys.exit(main())
