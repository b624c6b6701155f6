#!/usr/bin/env python3
"""Print the include graph of a folder of the tree (bot/, cli/, host/) and fail on a cycle.

A node is one file pair: bot/units/marine.h and bot/units/marine.cpp are the node units/marine,
so a header and its source count as one, and an arrow is a quoted include of another pair's
header. Angle-bracket includes (the standard library, the framework) are left out.

Usage: tools/include_graph.py [DIR]   (default: the bot/ folder of this checkout)
Exit status 0 when the graph has no cycle, 1 when it has one (printed to stderr), 2 when DIR
is not a folder.
"""

import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def node_of(path, root):
    return path.relative_to(root).with_suffix("").as_posix()


def read_graph(root):
    files = sorted(p for p in root.rglob("*") if p.suffix in (".h", ".cpp") and p.is_file())
    nodes = {node_of(p, root) for p in files}
    graph = {node: set() for node in nodes}
    # bot/ includes its files by their path inside it; cli/ and host/ by their path in the tree.
    prefix = root.resolve().name + "/"
    for path in files:
        node = node_of(path, root)
        for target in INCLUDE.findall(path.read_text(encoding="utf-8")):
            included = pathlib.PurePosixPath(target).with_suffix("").as_posix()
            if included.startswith(prefix) and included[len(prefix):] in nodes:
                included = included[len(prefix):]
            if included in nodes and included != node:
                graph[node].add(included)
    return graph


def find_cycle(graph):
    """One cycle as a list of nodes (first == last), or None. Visits nodes in name order."""
    state = {}  # node -> "open" while on the current path, "done" once fully explored
    path = []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(graph[node]):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                cycle = visit(nxt)
                if cycle:
                    return cycle
        path.pop()
        state[node] = "done"
        return None

    for node in sorted(graph):
        if node not in state:
            cycle = visit(node)
            if cycle:
                return cycle
    return None


def main(argv):
    default = pathlib.Path(__file__).resolve().parent.parent / "bot"
    root = pathlib.Path(argv[1]) if len(argv) > 1 else default
    if not root.is_dir():
        print(f"include_graph: {root}: not a folder", file=sys.stderr)
        return 2
    graph = read_graph(root)
    for node in sorted(graph):
        targets = sorted(graph[node])
        print(f"{node} -> {', '.join(targets)}" if targets else node)
    cycle = find_cycle(graph)
    if cycle:
        print("include_graph: cycle: " + " -> ".join(cycle), file=sys.stderr)
        return 1
    arrows = sum(len(targets) for targets in graph.values())
    print(f"include_graph: {len(graph)} files, {arrows} arrows, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
