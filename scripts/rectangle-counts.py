#!/usr/bin/env python3
"""Counts the coverings of rectangles in the fewest-choices order, all and distinct ones, and
checks each pair against itself.

Every covering of the all-coverings run falls into exactly one class of the distinct run, so
the all count must equal the sum, over the distinct run's coverings, of the number of
different images each has under the rectangle's symmetries. The images are computed here
from the distinct run's log, independently of the program.

    scripts/rectangle-counts.py [--cli build/tessal-cli] [--jobs N] [--no-log] 6x5 7x5 8x6 ...

Prints a Markdown table: the counts, the moves and the wall time of each run.

With --no-log the distinct run keeps no log (on 9 by 6 it would take gigabytes, and reading it
here about as long as the runs), and the check is that the all count is the number of the
rectangle's symmetries times the distinct count: every class is then full. On a rectangle
covered by distinct hexominoes that holds, as the logged runs confirm on the smaller ones: an
image that is the covering itself maps every piece onto itself, as no two pieces have one
shape, and no arrangement of distinct pieces on such a board is its own turn or mirror image.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time


def symmetries(width, height):
    """The rectangle's symmetries as functions of (x, y); a square has eight."""
    w, h = width - 1, height - 1
    maps = [
        lambda x, y: (x, y),
        lambda x, y: (w - x, y),
        lambda x, y: (x, h - y),
        lambda x, y: (w - x, h - y),
    ]
    if width == height:
        maps += [
            lambda x, y: (y, x),
            lambda x, y: (h - y, x),
            lambda x, y: (y, w - x),
            lambda x, y: (h - y, w - x),
        ]
    return maps


def coverings(log_lines, width, height):
    """The coverings of a log, each as a tuple of rows."""
    rows = []
    for line in log_lines:
        line = line.rstrip("\r\n")
        if line.startswith("Solution "):
            rows = []
        elif " sec, " in line and line.endswith(" moves."):
            # The timing line: "  0.09 sec, 6 moves.", one space fewer from 10 s on.
            if len(rows) != height or any(len(r) != width for r in rows):
                sys.exit(f"a covering in the log is not {width} by {height}: {rows}")
            yield tuple(rows)
        elif line:
            rows.append(line)


def class_size(grid, width, height, maps):
    images = set()
    for m in maps:
        image = [[""] * width for _ in range(height)]
        for y in range(height):
            for x in range(width):
                tx, ty = m(x, y)
                image[ty][tx] = grid[y][x]
        images.add(tuple("".join(r) for r in image))
    return len(images)


def run(cli, board, args):
    start = time.monotonic()
    done = subprocess.run([cli, "--board", board, "--order", "fewest", "--quiet", *args],
                          capture_output=True, text=True, check=False)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"{cli} failed: {done.stderr}")
    summary = dict(line.split(": ", 1) for line in done.stdout.splitlines() if ": " in line)
    return int(summary["solutions"]), int(summary["moves"]), seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default="build/tessal-cli")
    parser.add_argument("--jobs", default=str(os.cpu_count() or 1))
    parser.add_argument("--no-log", action="store_true",
                        help="check all = symmetries x distinct instead of each class's size")
    parser.add_argument("sizes", nargs="+", help="WIDTHxHEIGHT")
    options = parser.parse_args()
    print("| rectangle | coverings | distinct | moves (all) | moves (distinct) | time (all) | time (distinct) |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    with tempfile.TemporaryDirectory() as folder:
        for size in options.sizes:
            width, height = (int(v) for v in size.split("x"))
            board = os.path.join(folder, f"{size}.txt")
            with open(board, "w") as f:
                f.write(("." * width + "\n") * height)
            log = os.path.join(folder, f"{size}.log")
            all_count, all_moves, all_seconds = run(options.cli, board, ["--jobs", options.jobs])
            logging = [] if options.no_log else ["--log", log, "--force"]
            distinct, distinct_moves, distinct_seconds = run(
                options.cli, board, ["--jobs", options.jobs, "--distinct", *logging])
            maps = symmetries(width, height)
            if options.no_log:
                images = len(maps) * distinct
            else:
                logged = images = 0
                with open(log, newline="") as f:
                    for grid in coverings(f, width, height):
                        logged += 1
                        images += class_size(grid, width, height, maps)
                os.remove(log)
                if logged != distinct:
                    sys.exit(f"{size}: the log holds {logged} coverings, the summary says {distinct}")
            if images != all_count:
                sys.exit(f"{size}: {all_count} coverings, but the distinct ones have {images} images")
            print(f"| {width} by {height} | {all_count:,} | {distinct:,} | {all_moves:,} | "
                  f"{distinct_moves:,} | {all_seconds:.1f} s | {distinct_seconds:.1f} s |", flush=True)


if __name__ == "__main__":
    main()
