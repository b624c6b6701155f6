#!/usr/bin/env python3
"""Runs a command and reports the peak resident memory of it and of every process it starts
(VmHWM from /proc, polled every 50 ms until the command ends), each and added up. The sum is an
upper bound on what the tree held at once.

  tools/peak_rss.py COMMAND [ARG...]
"""
import os
import subprocess
import sys
import time


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(c) for c in f.read().split()]
    except OSError:
        return []


def hwm_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    start = time.monotonic()
    proc = subprocess.Popen(sys.argv[1:])
    peaks = {}
    while proc.poll() is None:
        tree, todo = [], [proc.pid]
        while todo:
            pid = todo.pop()
            tree.append(pid)
            todo += children(pid)
        for pid in tree:
            kb = hwm_kb(pid)
            if kb is not None:
                peaks[pid] = max(peaks.get(pid, 0), kb)
        time.sleep(0.05)
    took = time.monotonic() - start
    for pid, kb in sorted(peaks.items()):
        print(f"peak_rss: process {pid}: {kb / 1024:.1f} MB", file=sys.stderr)
    print(f"peak_rss: {len(peaks)} processes, {sum(peaks.values()) / 1024:.1f} MB added up, "
          f"{took:.1f} s, exit {proc.returncode}", file=sys.stderr)
    return proc.returncode


if __name__ == "__main__":
    sys.exit(main())
