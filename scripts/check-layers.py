#!/usr/bin/env python3
"""Checks the layering of the targets against the graph docs/architecture.md
describes: every "quendrix/..." include of a target's own files, and (given a
configured build folder) every link between the project's libraries, must go
down the graph; the graph itself must have no cycle, and no two files may
include each other, directly or through others.

    scripts/check-layers.py [BUILD_DIR]

With BUILD_DIR, the links come from CMake's own graph of that build
(cmake --graphviz). Prints each offence and exits 1 if there is one.
"""
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# What each target may use directly; it may also use what those may use.
ALLOWED = {
    "quendrix_base": [],
    "quendrix_tag": ["quendrix_base"],
    "quendrix_link": ["quendrix_tag"],
    "quendrix_dialogs": [],
    "quendrix_csv_format": ["quendrix_tag"],
    "quendrix_ops": ["quendrix_tag", "quendrix_link", "quendrix_dialogs", "quendrix_csv_format"],
    "quendrix_session": ["quendrix_ops", "quendrix_link", "quendrix_csv_format"],
    "quendrix_config": ["quendrix_tag"],
    "quendrix_csv": ["quendrix_tag", "quendrix_csv_format"],
    "quendrix_log": ["quendrix_csv"],
    "quendrix_records": ["quendrix_csv"],
    "quendrix_qtsupport": ["quendrix_tag"],
    "quendrix_ops_ui": ["quendrix_ops", "quendrix_qtsupport"],
    "quendrix_config_ui": ["quendrix_config", "quendrix_link", "quendrix_dialogs",
                           "quendrix_qtsupport"],
    "quendrix_app": ["quendrix_session", "quendrix_ops_ui", "quendrix_config_ui",
                     "quendrix_qtsupport", "quendrix_link", "quendrix_config", "quendrix_log",
                     "quendrix_records", "quendrix_tag"],
    "quendrix_sim": ["quendrix_tag"],
    "quendrix_tool": ["quendrix_tag", "quendrix_link", "quendrix_config", "quendrix_records"],
    "quendrix_datafolder": ["quendrix_config", "quendrix_tag"],
}

# The folder of each target's files, longest first where one holds another.
FOLDERS = [
    ("src/log/format", "quendrix_csv_format"),
    ("src/ops/ui", "quendrix_ops_ui"),
    ("src/config/ui", "quendrix_config_ui"),
    ("src/base", "quendrix_base"),
    ("src/tag", "quendrix_tag"),
    ("src/link", "quendrix_link"),
    ("src/dialogs", "quendrix_dialogs"),
    ("src/ops", "quendrix_ops"),
    ("src/session", "quendrix_session"),
    ("src/config", "quendrix_config"),
    ("src/log", "quendrix_csv"),
    ("src/records", "quendrix_records"),
    ("src/qtsupport", "quendrix_qtsupport"),
    ("src/app", "quendrix_app"),
    ("sim", "quendrix_sim"),
    ("tools", "quendrix_tool"),
    ("packaging/windows/datafolder", "quendrix_datafolder"),
]
# src/log holds two targets: these files are quendrix_log's (Qt Core).
LOG_QT_STEMS = {"DateTimeText", "CsvLog"}


def closure(target, seen=None):
    seen = set() if seen is None else seen
    for dep in ALLOWED[target]:
        if dep not in seen:
            seen.add(dep)
            closure(dep, seen)
    return seen


def cycles():
    state, found = {}, []

    def visit(t, path):
        state[t] = "open"
        for d in ALLOWED[t]:
            if state.get(d) == "open":
                found.append(path + [d])
            elif d not in state:
                visit(d, path + [d])
        state[t] = "done"

    for t in ALLOWED:
        if t not in state:
            visit(t, [t])
    return found


def owner(path):
    rel = os.path.relpath(path, ROOT).replace(os.sep, "/")
    for folder, target in FOLDERS:
        if rel == folder or rel.startswith(folder + "/"):
            stem = os.path.splitext(os.path.basename(rel))[0]
            if target == "quendrix_csv" and stem in LOG_QT_STEMS:
                return "quendrix_log"
            return target
    return None


def public_roots():
    roots = []
    for folder, _ in FOLDERS:
        for sub in ("include", "."):
            d = os.path.normpath(os.path.join(ROOT, folder, sub))
            if os.path.isdir(os.path.join(d, "quendrix")):
                roots.append(d)
                break
    return roots


def check_includes(problems):
    roots = public_roots()
    include = re.compile(r'^\s*#\s*include\s+"(quendrix/[^"]+)"', re.M)
    for folder, _ in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                source = owner(path)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                for spelled in include.findall(text):
                    hits = [os.path.join(r, spelled) for r in roots
                            if os.path.isfile(os.path.join(r, spelled))]
                    if not hits:
                        problems.append(f"{os.path.relpath(path, ROOT)}: \"{spelled}\" is no "
                                        "target's public header")
                        continue
                    used = owner(hits[0])
                    if used != source and used not in closure(source):
                        problems.append(f"{os.path.relpath(path, ROOT)} ({source}) includes "
                                        f"\"{spelled}\" ({used})")


def check_file_cycles(problems):
    """No file includes itself through others: every "..." include that names
    a file of the project (beside the includer, or a public header) is an
    edge, and the graph of those edges must have no cycle."""
    roots = public_roots()
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
    graph = {}
    for folder, _ in FOLDERS:
        for dirpath, _, files in os.walk(os.path.join(ROOT, folder)):
            for name in files:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.normpath(os.path.join(dirpath, name))
                with open(path, encoding="utf-8", errors="replace") as f:
                    spelled = include.findall(f.read())
                edges = []
                for inc in spelled:
                    for base in [dirpath] + roots:
                        target = os.path.normpath(os.path.join(base, inc))
                        if os.path.isfile(target):
                            edges.append(target)
                            break
                graph[path] = edges
    state = {}

    def visit(node, path):
        state[node] = "open"
        for nxt in graph.get(node, []):
            if state.get(nxt) == "open":
                cycle = path[path.index(nxt):] + [nxt]
                problems.append("include cycle: " + " -> ".join(
                    os.path.relpath(c, ROOT) for c in cycle))
            elif nxt not in state:
                visit(nxt, path + [nxt])
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    return len(graph)


def check_links(build, problems):
    with tempfile.TemporaryDirectory() as tmp:
        dot = os.path.join(tmp, "targets.dot")
        subprocess.run(["cmake", "-B", build, f"--graphviz={dot}"], check=True,
                       stdout=subprocess.DEVNULL)
        names, edges = {}, []
        with open(dot, encoding="utf-8") as f:
            for line in f:
                m = re.match(r'\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', line)
                if m:
                    names[m.group(1)] = m.group(2)
                m = re.match(r'\s*"(node\d+)"\s*->\s*"(node\d+)"', line)
                if m:
                    edges.append((m.group(1), m.group(2)))
    for a, b in edges:
        src, dst = names.get(a), names.get(b)
        if src in ALLOWED and dst in ALLOWED and dst not in closure(src):
            problems.append(f"{src} links {dst}")
    return len(edges)


def main():
    problems = [f"cycle: {' -> '.join(c)}" for c in cycles()]
    check_includes(problems)
    files = check_file_cycles(problems)
    links = None
    if len(sys.argv) > 1:
        links = check_links(os.path.abspath(sys.argv[1]), problems)
    for p in problems:
        print(p)
    checked = f"includes of {files} files" + (f" and {links} links of {sys.argv[1]}" if links is not None else "")
    print(f"{len(ALLOWED)} targets, {checked}: "
          + ("no back-arrow, no cycle" if not problems else f"{len(problems)} offences"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
