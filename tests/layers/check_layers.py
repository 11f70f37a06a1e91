#!/usr/bin/env python3
"""Checks that the project's layers point one way and that the tree shows them.

1. No header or source includes a project header from a layer above its own.
2. Every folder with sources is a known layer, or one of the folders outside the layers.
3. The README's layout table lists the layers in this order.
4. The link graph of the project's own targets (from `cmake --graphviz`) has no cycle.

Usage: check_layers.py <source dir> [<graphviz dot file>]
       check_layers.py --self-test
"""
import os
import re
import sys

# Folders from the lowest layer to the highest: the order the top CMakeLists.txt adds them in
# and the README's table lists them in. A longer prefix wins over a shorter one. Folders on one
# rank may not include each other.
LAYERS = [
    ("limiter/", 0),
    ("assets/", 0),
    ("identity/", 1),
    ("storage/", 2),
    ("service/", 3),
    ("catalogue/", 4),
    ("engine/", 5),
    ("ui/toolkit/", 6),
    ("ui/menus/", 7),
    ("ui/studio/", 8),
    ("ui/onboarding/", 9),
    ("ui/editor/", 10),
    ("standalone/", 11),
    ("plugin/", 12),
]

# Folders that are no layer of the program: they may include any layer.
OUTSIDE = ("tests/", "fuzz/", "bench/", "cmake/", "scripts/", "docs/", "build")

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
                    if other[1] > own[1] or (other[1] == own[1] and other[0] != own[0]):
                        problems.append(f"{path} includes {included}, a layer above or beside it")
    return problems


def check_folders(source_dir):
    """Every source file belongs to a layer or to a folder outside the layers."""
    problems = set()
    for folder, dirs, files in os.walk(source_dir):
        rel = os.path.relpath(folder, source_dir)
        if rel != "." and (rel.startswith(".") or (rel + "/").startswith(OUTSIDE)):
            dirs[:] = []
            continue
        for name in files:
            if name.endswith((".h", ".cpp")):
                path = os.path.relpath(os.path.join(folder, name), source_dir)
                if layer_of(path) is None:
                    problems.add(f"{os.path.dirname(path)}/ is in no layer")
    return sorted(problems)


def check_readme(source_dir):
    """The README's layout table names the layers in their order."""
    readme = os.path.join(source_dir, "README.md")
    if not os.path.exists(readme):
        return []
    with open(readme, encoding="utf-8") as f:
        listed = re.findall(r"^\| `([^`]+/)` \|", f.read(), re.MULTILINE)
    order = [prefix for prefix, _ in LAYERS]
    shown = [p for p in listed if p in order]
    if shown != order:
        return ["README's layout table lists the layers as " + " ".join(shown)
                + "; their order is " + " ".join(order)]
    return []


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


def self_test():
    """The check refuses a tree with an include from above, an unknown folder and a table out of
    order, and passes the same tree without them."""
    import tempfile

    def write(root, path, text):
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)

    def problems_of(root):
        return check_includes(root) + check_folders(root) + check_readme(root)

    with tempfile.TemporaryDirectory() as root:
        table = "".join(f"| `{p}` | x |\n" for p, _ in LAYERS)
        write(root, "README.md", table)
        write(root, "engine/A.h", '#include "storage/B.h"\n')
        write(root, "storage/B.h", "\n")
        write(root, "tests/T.cpp", '#include "plugin/C.h"\n')
        write(root, "plugin/C.h", "\n")
        clean = problems_of(root)
        write(root, "storage/D.cpp", '#include "engine/A.h"\n')
        write(root, "ui/newfolder/E.h", "\n")
        write(root, "README.md", table.replace("| `storage/` | x |\n", "") + "| `storage/` | x |\n")
        found = problems_of(root)
    expected = ["storage/D.cpp includes engine/A.h", "ui/newfolder/ is in no layer",
                "README's layout table"]
    missing = [e for e in expected if not any(p.startswith(e) for p in found)]
    if clean or missing or len(found) != len(expected):
        print("self-test failed: clean tree", clean, "; faulty tree", found)
        return 1
    print("self-test: ok")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    source_dir = sys.argv[1]
    print("layers, lowest first: " + " < ".join(
        " ".join(p for p, r in LAYERS if r == rank) for rank in sorted({r for _, r in LAYERS})))
    problems = check_includes(source_dir) + check_folders(source_dir) + check_readme(source_dir)
    if len(sys.argv) > 2:
        problems += check_graph(sys.argv[2])
    for p in problems:
        print(p)
    print("layers: %s" % ("ok" if not problems else f"{len(problems)} problem(s)"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
