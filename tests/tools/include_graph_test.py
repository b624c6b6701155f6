#!/usr/bin/env python3
"""tools/include_graph.py: which include graphs fail, from small trees written to a temporary folder."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOL = pathlib.Path(__file__).resolve().parents[2] / "tools" / "include_graph.py"


def run(files, *args):
    """Writes files ({path under sim/: [included paths]}) and runs the tool on sim/."""
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp) / "sim"
        for path, includes in files.items():
            (root / path).parent.mkdir(parents=True, exist_ok=True)
            (root / path).write_text("".join(f'#include "sim/{i}"\n' for i in includes))
        return subprocess.run([sys.executable, str(TOOL), str(root), *args], capture_output=True, text=True)


class IncludeGraphTest(unittest.TestCase):
    def test_cycles(self):
        within_engine = {"engine/a.h": [], "engine/a.cpp": ["engine/b.h"], "engine/b.h": ["engine/a.h"]}
        cases = [
            # (files, arguments, exit status, cycle printed)
            ({"rules.h": [], "rules.cpp": ["stock.h"], "stock.h": [], "stock.cpp": ["rules.h"]}, [], 1,
             "rules -> stock -> rules"),
            ({"rules.h": [], "rules.cpp": ["stock.h"], "stock.h": []}, [], 0, None),
            (within_engine, [], 1, "engine/a -> engine/b -> engine/a"),
            (within_engine, ["--cycles-within", "engine"], 0, None),
            # A cycle that passes through the engine and leaves it is no cycle within it.
            ({**within_engine, "view.h": ["engine/a.h"], "engine/b.cpp": ["view.h"]}, ["--cycles-within", "engine"], 1,
             "engine/b -> view -> engine/a -> engine/b"),
            # Two rooms calling each other are one cycle, whatever each allows inside.
            ({"engine/a.h": [], "engine/a.cpp": ["path/p.h"], "path/p.h": [], "path/p.cpp": ["engine/a.h"]},
             ["--cycles-within", "engine", "--cycles-within", "path"], 1, "engine/a -> path/p -> engine/a"),
        ]
        for files, args, status, cycle in cases:
            with self.subTest(files=files, args=args):
                result = run(files, *args)
                self.assertEqual(result.returncode, status, result.stderr)
                if cycle:
                    self.assertIn(f"cycle: {cycle}", result.stderr)

    def test_bad_arguments(self):
        self.assertEqual(run({"a.h": []}, "--cycles-within").returncode, 2)


if __name__ == "__main__":
    unittest.main()
