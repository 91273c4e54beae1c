#!/usr/bin/env python3
"""Side by side: the headless converter against other spreadsheet converters, in one run.

Generates four workloads as CSV files (flat formulas, a long chain, running totals, plain data),
converts each with `tabulon --convert IN OUT --values` and, where installed, with
`ssconvert --recalc IN OUT` and LibreOffice headless (`soffice --headless --convert-to csv`),
checks that the outputs agree (numbers within a relative tolerance, texts exactly), and prints
the median seconds of N runs, the peak resident memory of each converter (from GNU time, or the
rusage of the child, its own children included) and the time ratios (their seconds / tabulon's). A scaling row follows: 1,048,576 rows x 20
columns of data and half of that, converted by tabulon alone, with the time ratio when the rows
double and the peak memory per cell.

Two rows for .xls workbooks follow the CSV workloads, tabulon against ssconvert: the data workload
written as .xls (each converter's file read back by tabulon and compared), and one .xls file (the
one ssconvert wrote, else tabulon's) read and written as CSV by both.

Usage:
    bench/side_by_side.py [--tabulon PATH] [--runs N] [--workdir DIR] [--no-scaling]

Without --tabulon it configures and builds a Release tabulon in build/release. Needs only the
Python 3 standard library; converters that are not installed are reported as "not installed".
"""

import argparse
import csv
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# ---- workloads -------------------------------------------------------------------------------

def write_rows(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, lineterminator="\n")
        writer.writerows(rows)


def flat(path, n=100_000):
    write_rows(path, ([r % 500, f"=A{r}*2+1", f"=B{r}*B{r}-A{r}", f"=IF(C{r}-100,C{r}/2,C{r}+1)"]
                      for r in range(1, n + 1)))


def chain(path, n=100_000):
    write_rows(path, ([1] if r == 1 else [f"=A{r - 1}+1"] for r in range(1, n + 1)))


def running_totals(path, n=10_000):
    write_rows(path, ([r, f"=SUM($A$1:A{r})"] for r in range(1, n + 1)))


def data(path, n=65_536, cols=20):
    # Even columns numbers with up to two decimals, odd columns short texts.
    with open(path, "w", encoding="utf-8") as f:
        for r in range(1, n + 1):
            fields = []
            for c in range(cols):
                k = (r * 7919 + c * 104729) % 100_000
                fields.append(f"{k / 4}" if c % 2 == 0 else f"t{k % 9973}")
            f.write(",".join(fields))
            f.write("\n")


WORKLOADS = [
    ("flat: 100,000 rows x 3 formulas", "flat", flat),
    ("chain: 100,000 cells =A(i-1)+1", "chain", chain),
    ("running totals: 10,000 x =SUM($A$1:Ai)", "totals", running_totals),
    ("data: 65,536 x 20 numbers and texts", "data", data),
]


# ---- converters ------------------------------------------------------------------------------

GNU_TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_measured(command, cwd=None):
    """Runs a command; returns (seconds, peak resident bytes, exit status).

    The peak comes from GNU time when there is one: a child started straight from this script
    inherits its resident size as the start of its own peak, which would hide small converters."""
    report = None
    if GNU_TIME:
        handle, report = tempfile.mkstemp(prefix="rusage-")
        os.close(handle)
        command = [GNU_TIME, "-q", "-f", "%M", "-o", report] + command
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(command, cwd=cwd, stdout=null, stderr=subprocess.PIPE)
        # wait4 gives the child's rusage, with the children it waited for (soffice starts soffice.bin).
        _, status, usage = os.wait4(process.pid, 0)
        process.returncode = os.waitstatus_to_exitcode(status)
        error = process.stderr.read().decode(errors="replace")
        process.stderr.close()
    seconds = time.perf_counter() - start
    peak = usage.ru_maxrss * 1024
    if report:
        with open(report) as f:
            lines = [line.strip() for line in f if line.strip()]
        os.remove(report)
        if lines and lines[-1].isdigit():
            peak = int(lines[-1]) * 1024
    if process.returncode != 0:
        sys.stderr.write(f"{' '.join(command)} failed ({process.returncode}): {error.strip()[:500]}\n")
    return seconds, peak, process.returncode


class Converter:
    def __init__(self, name, available):
        self.name = name
        self.available = available

    def convert(self, source, target):
        raise NotImplementedError


class Tabulon(Converter):
    def __init__(self, path):
        super().__init__("tabulon", True)
        self.path = path

    def convert(self, source, target):
        return run_measured([self.path, "--convert", source, target, "--values"])


class Ssconvert(Converter):
    def __init__(self):
        self.path = shutil.which("ssconvert")
        super().__init__("ssconvert", self.path is not None)

    def convert(self, source, target):
        return run_measured([self.path, "--recalc", source, target])


class LibreOffice(Converter):
    def __init__(self, workdir):
        self.path = shutil.which("soffice") or shutil.which("libreoffice")
        super().__init__("LibreOffice", self.path is not None)
        self.profile = "file://" + os.path.join(workdir, "lo-profile")

    def convert(self, source, target):
        outdir = tempfile.mkdtemp(dir=os.path.dirname(target))
        result = run_measured([self.path, f"-env:UserInstallation={self.profile}", "--headless",
                               "--convert-to", "csv", "--outdir", outdir, source])
        produced = os.path.join(outdir, os.path.splitext(os.path.basename(source))[0] + ".csv")
        if os.path.exists(produced):
            os.replace(produced, target)
        shutil.rmtree(outdir, ignore_errors=True)
        return result

    def warm_up(self, workdir):
        # The first start creates the profile: not to be counted in a workload's time.
        sample = os.path.join(workdir, "warm-up.csv")
        write_rows(sample, [[1, "=A1+1"]])
        self.convert(sample, os.path.join(workdir, "warm-up-out.csv"))


def build_tabulon():
    build = os.path.join(ROOT, "build", "release")
    if not os.path.exists(os.path.join(build, "build.ninja")):
        subprocess.run(["cmake", "-S", ROOT, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"], check=True)
    subprocess.run(["cmake", "--build", build, "--target", "tabulon"], check=True)
    return os.path.join(build, "app", "tabulon")


# ---- comparison ------------------------------------------------------------------------------

def read_cells(path):
    with open(path, newline="", encoding="utf-8-sig", errors="replace") as f:
        rows = [row for row in csv.reader(f)]
    for row in rows:
        while row and row[-1] == "":
            row.pop()
    while rows and not rows[-1]:
        rows.pop()
    return rows


def as_number(text):
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def same_cell(a, b, tolerance=1e-9):
    x, y = as_number(a), as_number(b)
    if x is not None and y is not None:
        return abs(x - y) <= tolerance * max(1.0, abs(x), abs(y))
    return a.strip() == b.strip()


def compare(reference, other):
    """A list of differences (at most five shown) between two CSV outputs."""
    a, b = read_cells(reference), read_cells(other)
    differences = []
    count = 0
    for r in range(max(len(a), len(b))):
        row_a = a[r] if r < len(a) else []
        row_b = b[r] if r < len(b) else []
        for c in range(max(len(row_a), len(row_b))):
            x = row_a[c] if c < len(row_a) else ""
            y = row_b[c] if c < len(row_b) else ""
            if not same_cell(x, y):
                count += 1
                if len(differences) < 5:
                    differences.append(f"row {r + 1} column {c + 1}: {x!r} against {y!r}")
    if count > len(differences):
        differences.append(f"... {count} differences in all")
    return differences


# ---- the run ---------------------------------------------------------------------------------

def measure(converter, source, target, runs):
    """Median seconds and largest peak memory of runs conversions, or None when one failed."""
    times, peaks = [], []
    for _ in range(runs):
        if os.path.exists(target):
            os.remove(target)
        seconds, peak, status = converter.convert(source, target)
        if status != 0 or not os.path.exists(target):
            return None
        times.append(seconds)
        peaks.append(peak)
    return statistics.median(times), max(peaks)


def cell(result):
    if result is None:
        return "failed"
    seconds, peak = result
    return f"{seconds:.2f} s, {peak / 1e6:.0f} MB"


def ratio(ours, theirs):
    if ours is None or theirs is None:
        return "-"
    return f"{theirs[0] / max(ours[0], 1e-9):.1f}x"


def xls_rows(ours, others, workdir, runs, table):
    """The data workload to .xls and from .xls, tabulon against ssconvert (LibreOffice converts to CSV only here)."""
    disagreements = []
    source = os.path.join(workdir, "xlsdata.csv")
    data(source)
    ssconvert = next((o for o in others if isinstance(o, Ssconvert) and o.available), None)

    # CSV -> .xls: each file read back by tabulon, the two readings compared.
    written = {}
    mine = measure(ours, source, os.path.join(workdir, "xlsdata-tabulon.xls"), runs)
    written["tabulon"] = os.path.join(workdir, "xlsdata-tabulon.xls") if mine else None
    line = ["data: 65,536 x 20 CSV -> .xls", cell(mine)]
    agree = []
    for other in others:
        if other is not ssconvert:
            line += ["-" if other.available else "not installed", "-"]
            continue
        target = os.path.join(workdir, "xlsdata-ssconvert.xls")
        theirs = measure(other, source, target, runs)
        written["ssconvert"] = target if theirs else None
        line += [cell(theirs), ratio(mine, theirs)]
        if written["tabulon"] and written["ssconvert"]:
            back = {}
            for name, path in written.items():
                back[name] = path + ".csv"
                ours.convert(path, back[name])
            differences = compare(back["tabulon"], back["ssconvert"])
            agree.append(f"ssconvert: {'yes' if not differences else 'NO'}")
            disagreements += [f"CSV -> .xls, ssconvert: {d}" for d in differences]
    line.append(", ".join(agree) if agree else "-")
    table.append(line)

    # .xls -> CSV: the same file for both.
    xls = written.get("ssconvert") or written.get("tabulon")
    if not xls:
        return disagreements
    mine = measure(ours, xls, os.path.join(workdir, "fromxls-tabulon.csv"), runs)
    line = [".xls of that data -> CSV", cell(mine)]
    agree = []
    for other in others:
        if other is not ssconvert:
            line += ["-" if other.available else "not installed", "-"]
            continue
        target = os.path.join(workdir, "fromxls-ssconvert.csv")
        theirs = measure(other, xls, target, runs)
        line += [cell(theirs), ratio(mine, theirs)]
        if mine is not None and theirs is not None:
            differences = compare(os.path.join(workdir, "fromxls-tabulon.csv"), target)
            agree.append(f"ssconvert: {'yes' if not differences else 'NO'}")
            disagreements += [f".xls -> CSV, ssconvert: {d}" for d in differences]
    line.append(", ".join(agree) if agree else "-")
    table.append(line)
    return disagreements


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--tabulon", help="a Release tabulon (default: build one in build/release)")
    parser.add_argument("--runs", type=int, default=2, help="runs per conversion; the median is shown")
    parser.add_argument("--workdir", help="where inputs and outputs go (default: a temporary folder)")
    parser.add_argument("--no-scaling", action="store_true", help="leave out the 1,048,576-row scaling row")
    args = parser.parse_args()

    tabulon_path = os.path.abspath(args.tabulon) if args.tabulon else build_tabulon()
    workdir = args.workdir or tempfile.mkdtemp(prefix="side-by-side-")
    os.makedirs(workdir, exist_ok=True)
    ours = Tabulon(tabulon_path)
    others = [Ssconvert(), LibreOffice(workdir)]
    for other in others:
        if isinstance(other, LibreOffice) and other.available:
            other.warm_up(workdir)

    header = ["Workload", "tabulon"]
    for other in others:
        header += [other.name, "ratio"]
    header.append("outputs agree")
    table = []
    disagreements = []
    for title, stem, generate in WORKLOADS:
        source = os.path.join(workdir, stem + ".csv")
        generate(source)
        mine = measure(ours, source, os.path.join(workdir, stem + "-tabulon.csv"), args.runs)
        line = [title, cell(mine)]
        agree = []
        for other in others:
            if not other.available:
                line += ["not installed", "-"]
                continue
            target = os.path.join(workdir, f"{stem}-{other.name}.csv")
            theirs = measure(other, source, target, args.runs)
            line += [cell(theirs), ratio(mine, theirs)]
            if mine is not None and theirs is not None:
                differences = compare(os.path.join(workdir, stem + "-tabulon.csv"), target)
                agree.append(f"{other.name}: {'yes' if not differences else 'NO'}")
                disagreements += [f"{title}, {other.name}: {d}" for d in differences]
        line.append(", ".join(agree) if agree else "-")
        table.append(line)
    disagreements += xls_rows(ours, others, workdir, args.runs, table)

    widths = [max(len(str(row[k])) for row in [header] + table) for k in range(len(header))]
    print(f"Median of {args.runs} runs; memory is the peak resident size of the converter.")
    print(" | ".join(h.ljust(w) for h, w in zip(header, widths)))
    print("-+-".join("-" * w for w in widths))
    for row in table:
        print(" | ".join(str(v).ljust(w) for v, w in zip(row, widths)))
    for d in disagreements:
        print("disagreement:", d)

    if not args.no_scaling:
        print()
        print("Scaling, tabulon alone: data of 20 columns")
        results = {}
        for rows in (524_288, 1_048_576):
            source = os.path.join(workdir, f"scale-{rows}.csv")
            data(source, rows, 20)
            results[rows] = measure(ours, source, os.path.join(workdir, f"scale-{rows}-out.csv"), args.runs)
            os.remove(source)
            result = results[rows]
            per_cell = "-" if result is None else f"{result[1] / (rows * 20):.0f} bytes per cell"
            print(f"  {rows:>9,} rows x 20: {cell(result)}, {per_cell}")
        small, large = results[524_288], results[1_048_576]
        if small is not None and large is not None:
            print(f"  time ratio when the rows double: {large[0] / max(small[0], 1e-9):.2f}x")

    if not args.workdir:
        shutil.rmtree(workdir, ignore_errors=True)
    return 1 if disagreements else 0


if __name__ == "__main__":
    sys.exit(main())
