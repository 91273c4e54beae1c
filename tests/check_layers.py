#!/usr/bin/env python3
"""Fails when a library's code reads a file of a library it does not link, or links one above it.

    check_layers.py BUILD_DIR          checks a Ninja build of the project
    check_layers.py --self-test DIR    builds the fixture project DIR and shows each trick caught

The link lists are the one truth. The build writes layer_model.txt (cmake/layers.cmake): the
layers bottom first, each with its folder, sources and direct links. The files a compiler read for
each object come from Ninja's dependency log, so an include spelled with angle brackets, through
"../", through a macro or of any extension is seen as what it is: a file some library owns.
"""
import os
import subprocess
import sys
import tempfile


def read_model(build_dir):
    """Targets in layer order, each with its sources (real paths) and direct links."""
    targets = []
    current = None
    with open(os.path.join(build_dir, "layer_model.txt"), encoding="utf-8") as f:
        for line in f:
            key, _, value = line.rstrip("\n").partition(" ")
            if key == "target":
                current = {"name": value, "dir": "", "links": [], "sources": []}
                targets.append(current)
            elif key == "dir":
                current["dir"] = value
            elif key == "links":
                current["links"] = [v for v in value.split(";") if v]
            elif key == "sources":
                current["sources"] = [
                    os.path.realpath(s if os.path.isabs(s) else os.path.join(current["dir"], s))
                    for s in value.split(";") if s]
    return targets


def closure(name, links_of):
    seen, todo = set(), [name]
    while todo:
        for dep in links_of.get(todo.pop(), []):
            if dep in links_of and dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def compiler_reads(build_dir):
    """(object file, [files read]) for every object in Ninja's dependency log."""
    out = subprocess.run(["ninja", "-C", build_dir, "-t", "deps"], check=True,
                         capture_output=True, text=True).stdout
    result, obj, files = [], None, []
    for line in out.splitlines():
        if not line.strip():
            continue
        if line.startswith((" ", "\t")):
            files.append(os.path.realpath(os.path.join(build_dir, line.strip())))
        else:
            if obj is not None:
                result.append((obj, files))
            obj, files = line.split(":", 1)[0], []
    if obj is not None:
        result.append((obj, files))
    return result


def check(build_dir, source_root):
    """The faults found: ("link", target, dep) and ("read", target, object, file, owner or None)."""
    build_dir = os.path.realpath(build_dir)
    source_root = os.path.realpath(source_root)
    targets = read_model(build_dir)
    order = [t["name"] for t in targets]
    links_of = {t["name"]: t["links"] for t in targets}
    faults = set()

    for t in targets:
        for dep in t["links"]:
            if dep in links_of and order.index(dep) >= order.index(t["name"]):
                faults.add(("link", t["name"], dep))

    owner = {}
    for t in targets:
        for s in t["sources"]:
            owner[s] = t["name"]
    allowed = {name: closure(name, links_of) | {name} for name in order}

    for obj, files in compiler_reads(build_dir):
        target = next((n for n in order if f"CMakeFiles/{n}.dir/" in obj), None)
        if target is None:
            continue  # tests, benchmarks and fuzz targets may read anything
        for path in files:
            if not path.startswith(source_root + os.sep) or path.startswith(build_dir + os.sep):
                continue  # system headers and generated files
            holder = owner.get(path)
            if holder is None or holder not in allowed[target]:
                faults.add(("read", target, obj, os.path.relpath(path, source_root), holder))
    return sorted(faults, key=str)


def describe(fault):
    if fault[0] == "link":
        return f"{fault[1]} links {fault[2]}, a layer above its own"
    _, target, obj, path, holder = fault
    if holder is None:
        return f"{target}: {obj} reads {path}, a file of no layer"
    return f"{target}: {obj} reads {path} of {holder}, which {target} does not link"


def self_test(fixture):
    """Builds the fixture: a low layer that plays every trick, a middle one that links upward."""
    expected = {
        ("link", "mid", "high"),
        ("read", "low", "high/angle.h", "high"),
        ("read", "low", "high/dotted.h", "high"),
        ("read", "low", "high/macro.h", "high"),
        ("read", "low", "high/other.hpp", "high"),
        ("read", "low", "tests_only/helper.h", None),
    }
    layers_cmake = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", "cmake", "layers.cmake"))
    with tempfile.TemporaryDirectory() as build:
        env = dict(os.environ, CCACHE_DISABLE="1")
        for cmd in (["cmake", "-S", fixture, "-B", build, "-G", "Ninja", f"-DTABULON_LAYERS_CMAKE={layers_cmake}"],
                    ["cmake", "--build", build]):
            r = subprocess.run(cmd, capture_output=True, text=True, env=env)
            if r.returncode != 0:
                print(r.stdout + r.stderr)
                print("self-test: the fixture did not build")
                return 1
        faults = check(build, fixture)
    # Which object read a file depends on the CMake version's object names: compare without it.
    found = {f if f[0] == "link" else (f[0], f[1], f[3], f[4]) for f in faults}
    for f in faults:
        print(describe(f))
    missing, extra = expected - found, found - expected
    for m in sorted(missing, key=str):
        print(f"self-test: not caught: {m}")
    for x in sorted(extra, key=str):
        print(f"self-test: reported though allowed: {x}")
    if missing or extra:
        return 1
    print(f"self-test: each of the {len(expected)} tricks was caught and nothing allowed was reported")
    return 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--self-test":
        return self_test(os.path.realpath(argv[2]))
    if len(argv) not in (2, 3):
        print(__doc__)
        return 2
    source_root = argv[2] if len(argv) == 3 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(argv[1], source_root)
    for f in faults:
        print(describe(f))
    if faults:
        return 1
    print("layers: every library reads only files of the libraries it links, and links only below itself")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
