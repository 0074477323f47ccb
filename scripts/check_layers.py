#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Checks that the include arrows inside src/core point down the layers.

From the ground up: text, storage, devices, link and buffers, operations,
lock/fuse, then the commands and the application. A file may include its own
folder and any lower layer; two folders on the same rank (link and buffers)
stay apart. Arrows still waiting to be turned round are listed, one
"file -> include" a line, in scripts/layers-pending.txt; a listed arrow that
no longer exists is reported too, so that the list only shrinks.

Exit status 0 when every arrow is down or listed, 1 otherwise.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORE = ROOT / "src" / "core"
PENDING = ROOT / "scripts" / "layers-pending.txt"

# Folder ranks; files of app/ that belong lower are named below.
RANKS = {
    "text": 0,
    "storage": 1,
    "devices": 2,
    "link": 3,
    "buffers": 3,
    "operations": 4,
    "lockfuse": 5,
    "commands": 6,
    "app": 7,
}
# Files not (yet) in the folder of their layer: the front end's seam and the
# message operations the commands' reporter sits on, and the controller's
# members spread over folders.
LAYER_OF_FILE = [
    (re.compile(r"^app/(UserInterface|MessageOperations)\.(h|cpp)$"), "commands"),
    # The production log's file format and the stop signals' flag need no
    # more than the storage below them.
    (re.compile(r"^app/(ProductionLog|StopSignals)\.(h|cpp)$"), "storage"),
    (re.compile(r"^\w+/Controller_\w+\.cpp$"), "app"),
]
INCLUDE = re.compile(r'^\s*#\s*include\s+"core/([^"]+)"')


def layer_of(relative):
    for pattern, layer in LAYER_OF_FILE:
        if pattern.match(relative):
            return layer
    return relative.split("/", 1)[0]


def arrows(core):
    for path in sorted(core.rglob("*")):
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        relative = path.relative_to(core).as_posix()
        for line in path.read_text(encoding="utf-8", errors="replace").splitlines():
            m = INCLUDE.match(line)
            if m:
                yield relative, m.group(1)


def allowed(source, target):
    a, b = layer_of(source), layer_of(target)
    if a == b:
        return True
    if a not in RANKS or b not in RANKS:
        return False
    return RANKS[b] < RANKS[a]


def main(argv):
    core = pathlib.Path(argv[1]) if len(argv) > 1 else CORE
    pending_path = pathlib.Path(argv[2]) if len(argv) > 2 else PENDING
    pending = set()
    if pending_path.exists():
        for line in pending_path.read_text(encoding="utf-8").splitlines():
            line = line.split("#", 1)[0].strip()
            if line:
                source, _, target = line.partition("->")
                pending.add((source.strip(), target.strip()))

    wrong = []
    seen = set()
    for source, target in arrows(core):
        if allowed(source, target):
            continue
        seen.add((source, target))
        if (source, target) not in pending:
            wrong.append(f"src/core/{source} includes core/{target}: "
                         f"{layer_of(source)} may not include {layer_of(target)}")
    stale = sorted(pending - seen)
    for source, target in stale:
        wrong.append(f"{pending_path.name} lists {source} -> {target}, "
                     "which is no longer needed: remove the line")
    for text in wrong:
        print(text)
    if not wrong:
        print(f"include arrows point down ({len(seen)} still listed as pending)")
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
