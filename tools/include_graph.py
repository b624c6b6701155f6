#!/usr/bin/env python3
"""Print the include graph of a folder of the tree (bot/, cli/, host/, sim/) and fail on a cycle.

A node is one file pair: bot/units/marine.h and bot/units/marine.cpp are the node units/marine,
so a header and its source count as one, and an arrow is a quoted include of another pair's
header. Angle-bracket includes (the standard library, the framework) are left out.

Usage: tools/include_graph.py [DIR] [--cycles-within SUB]...   (default: the bot/ folder)
--cycles-within SUB lets the files of DIR/SUB/ include one another both ways (sim/'s engine, whose
steps call each other), while a cycle through any file outside SUB still fails.
Exit status 0 when the graph has no cycle, 1 when it has one (printed to stderr), 2 on bad
arguments.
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


def room_of(node, rooms):
    return next((room for room in rooms if node.startswith(room + "/")), None)


def strong_components(graph):
    """The graph's strongly connected sets of nodes (Tarjan), each a sorted list."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph[node]):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            found.append(sorted(component))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return found


def find_cycle(graph, rooms=()):
    """One cycle as a list of nodes (first == last) that does not stay inside one of rooms, or
    None. A strongly connected set within one room is allowed; any other one with two nodes or
    more holds an arrow u -> v that leaves a room or joins files outside them, and the shortest
    way back from v to u closes the cycle printed."""
    for component in strong_components(graph):
        members = set(component)
        for u in component:
            for v in sorted(graph[u] & members):
                if room_of(u, rooms) is not None and room_of(u, rooms) == room_of(v, rooms):
                    continue
                before = {v: None}
                queue = [v]
                for node in queue:
                    for nxt in sorted(graph[node] & members):
                        if nxt not in before:
                            before[nxt] = node
                            queue.append(nxt)
                way, node = [], u
                while node is not None:
                    way.append(node)
                    node = before[node]
                return [u] + way[::-1]
    return None


def main(argv):
    default = pathlib.Path(__file__).resolve().parent.parent / "bot"
    args, rooms = [], []
    rest = iter(argv[1:])
    for arg in rest:
        if arg == "--cycles-within":
            room = next(rest, None)
            if room is None:
                print("include_graph: --cycles-within needs a folder", file=sys.stderr)
                return 2
            rooms.append(room.strip("/"))
        else:
            args.append(arg)
    root = pathlib.Path(args[0]) if args else default
    if len(args) > 1 or not root.is_dir():
        print(f"include_graph: {root}: not a folder", file=sys.stderr)
        return 2
    graph = read_graph(root)
    for node in sorted(graph):
        targets = sorted(graph[node])
        print(f"{node} -> {', '.join(targets)}" if targets else node)
    cycle = find_cycle(graph, rooms)
    if cycle:
        print("include_graph: cycle: " + " -> ".join(cycle), file=sys.stderr)
        return 1
    arrows = sum(len(targets) for targets in graph.values())
    print(f"include_graph: {len(graph)} files, {arrows} arrows, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
