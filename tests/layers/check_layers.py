#!/usr/bin/env python3
"""Checks that the project's layers point one way.

1. No header or source includes a project header from a layer above its own.
2. The link graph of the project's own targets (from `cmake --graphviz`) has no cycle.

Usage: check_layers.py <source dir> [<graphviz dot file>]
"""
import os
import re
import sys

# Folders from the lowest layer to the highest; a longer prefix wins over a shorter one.
# Folders on one rank may not include each other either, unless they are the same folder.
LAYERS = [
    ("limiter/", 0),
    ("assets/", 0),
    ("service/identity/", 1),
    ("engine/storage/", 2),
    ("service/", 3),
    ("ui/catalogue/", 4),
    ("engine/", 5),
    ("ui/toolkit/", 6),
    ("ui/editor/menus/", 7),
    ("ui/studio/", 8),
    ("ui/onboarding/", 8),
    ("ui/editor/", 9),
    ("standalone/", 10),
    ("plugin/", 11),
]

# Allowed inclusions between two folders of one rank.
SAME_RANK_ALLOWED = {("ui/onboarding/", "ui/studio/")}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)

# Calls the program never makes. JUCE's image cache keys on addresses and its timer is destroyed
# off the message thread when a host releases the plug-in; JUCE's browser and document launchers
# hand the address to a shell, so a link from the service could run a command.
FORBIDDEN = {
    "ImageCache": re.compile(r"\bImageCache\b"),
    "launchInDefaultBrowser": re.compile(r"\blaunchInDefaultBrowser\b"),
    "Process::openDocument": re.compile(r"\bProcess::openDocument\b"),
}


def layer_of(path):
    best = None
    for prefix, rank in LAYERS:
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, rank)
    return best


def check_includes(source_dir):
    problems = []
    for prefix, _ in LAYERS:
        top = os.path.join(source_dir, prefix)
        if not os.path.isdir(top):
            continue
        for folder, _, files in os.walk(top):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), source_dir)
                own = layer_of(path)
                if own is None or own[0] != prefix:
                    continue
                with open(os.path.join(source_dir, path), encoding="utf-8", errors="replace") as f:
                    text = f.read()
                code = re.sub(r"//[^\n]*", "", text)
                for what, pattern in FORBIDDEN.items():
                    if pattern.search(code):
                        problems.append(f"{path} uses {what}")
                for included in INCLUDE.findall(text):
                    other = layer_of(included)
                    if other is None or not os.path.exists(os.path.join(source_dir, included)):
                        continue
                    if other[1] > own[1] or (other[1] == own[1] and other[0] != own[0]
                                             and (own[0], other[0]) not in SAME_RANK_ALLOWED):
                        problems.append(f"{path} includes {included}, a layer above or beside it")
    return problems


def check_graph(dot_file):
    nodes, edges = {}, {}
    node = re.compile(r'^\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"')
    edge = re.compile(r'^\s*"(node\d+)"\s*->\s*"(node\d+)"')
    with open(dot_file) as f:
        for line in f:
            m = node.match(line)
            if m:
                nodes[m.group(1)] = m.group(2)
                continue
            m = edge.match(line)
            # A target's edge to itself is a build step of its own (test discovery), not a link.
            if m and m.group(1) != m.group(2):
                edges.setdefault(m.group(1), set()).add(m.group(2))

    state, stack, cycles = {}, [], []

    def visit(n):
        state[n] = 1
        stack.append(n)
        for m in edges.get(n, ()):
            if state.get(m) == 1:
                cycles.append(" -> ".join(nodes.get(x, x) for x in stack[stack.index(m):] + [m]))
            elif m not in state:
                visit(m)
        stack.pop()
        state[n] = 2

    sys.setrecursionlimit(10000)
    for n in list(nodes):
        if n not in state:
            visit(n)
    return [f"link cycle: {c}" for c in cycles]


def main():
    source_dir = sys.argv[1]
    problems = check_includes(source_dir)
    if len(sys.argv) > 2:
        problems += check_graph(sys.argv[2])
    for p in problems:
        print(p)
    print("layers: %s" % ("ok" if not problems else f"{len(problems)} problem(s)"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
