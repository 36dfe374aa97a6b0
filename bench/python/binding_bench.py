"""The Python binding against mutagen, in one process, as ratios of times
taken in the same run (best of REPEATS rounds each):
  - reading every item of FILES files (the binding's items with their bytes,
    and its typed tags mapping) against mutagen's MP4(path).tags;
  - tagging FILES files (four tags and a save each) from THREADS Python
    threads through the binding, against mutagen one file after another and
    mutagen from the same threads.
Usage: binding_bench.py SAMPLE WORK_DIR [FILES] [REPEATS] [THREADS]"""

import concurrent.futures
import os
import shutil
import sys
import time

import zelmp4
from mutagen.mp4 import MP4


def copies(sample, folder, count):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    paths = [os.path.join(folder, f"{index:04}.m4a") for index in range(count)]
    for path in paths:
        shutil.copyfile(sample, path)
    # The copies reach the disk before the clock starts: otherwise the first
    # save that syncs (the binding's saves are crash-consistent) would pay
    # for writing them all.
    os.sync()
    return paths


def read_items(path):
    with zelmp4.open(path) as f:
        return sum(len(value.data) for item in f.items for value in item.values)


def read_tags(path):
    with zelmp4.open(path) as f:
        return len(dict(f.tags))


def read_mutagen(path):
    return len(list(MP4(path).tags.items()))


def tag_binding(path):
    with zelmp4.open(path, edit=True) as f:
        f.tags["title"] = "Benchmark title " + os.path.basename(path)
        f.tags["artist"] = "Benchmark artist"
        f.tags["album"] = "Benchmark album"
        f.tags["tracknum"] = (7, 12)
        f.save()


def tag_mutagen(path):
    song = MP4(path)
    song.tags["\u00a9nam"] = ["Benchmark title " + os.path.basename(path)]
    song.tags["\u00a9ART"] = ["Benchmark artist"]
    song.tags["\u00a9alb"] = ["Benchmark album"]
    song.tags["trkn"] = [(7, 12)]
    song.save()


def one_after_another(work, paths):
    for path in paths:
        work(path)


def threaded(threads):
    def run(work, paths):
        with concurrent.futures.ThreadPoolExecutor(threads) as pool:
            list(pool.map(work, paths))

    return run


def best_time(repeats, prepare, run):
    best = float("inf")
    for _ in range(repeats):
        paths = prepare()
        start = time.perf_counter()
        run(paths)
        best = min(best, time.perf_counter() - start)
    return best


def main():
    sample, work_dir = sys.argv[1], sys.argv[2]
    files, repeats, threads = (int(a) for a in (sys.argv[3:] + ["500", "5", "8"][len(sys.argv) - 3:])[:3])
    read_set = copies(sample, os.path.join(work_dir, "read"), files)
    fresh = lambda: copies(sample, os.path.join(work_dir, "tag"), files)  # noqa: E731
    print(f"zelmp4 {zelmp4.__version__} (library {zelmp4.library_version}), mutagen, {files} copies of "
          f"{os.path.basename(sample)}, best of {repeats}, {threads} threads, {os.cpu_count()} cores")

    reads = {
        "binding, File.items": lambda paths: one_after_another(read_items, paths),
        "binding, dict(File.tags)": lambda paths: one_after_another(read_tags, paths),
        "mutagen, MP4(path).tags": lambda paths: one_after_another(read_mutagen, paths),
    }
    read_times = {name: best_time(repeats, lambda: read_set, run) for name, run in reads.items()}
    edits = {
        f"binding, {threads} threads": lambda paths: threaded(threads)(tag_binding, paths),
        "binding, one after another": lambda paths: one_after_another(tag_binding, paths),
        "mutagen, one after another": lambda paths: one_after_another(tag_mutagen, paths),
        f"mutagen, {threads} threads": lambda paths: threaded(threads)(tag_mutagen, paths),
    }
    edit_times = {name: best_time(repeats, fresh, run) for name, run in edits.items()}

    def report(title, times, reference):
        print(title)
        for name, seconds in times.items():
            print(f"  {name:32} {seconds * 1000:9.1f} ms   {times[reference] / seconds:5.2f}x mutagen's speed")

    report(f"reading every item of {files} files", read_times, "mutagen, MP4(path).tags")
    report(f"tagging {files} files (4 tags and a save each)", edit_times, "mutagen, one after another")


if __name__ == "__main__":
    main()
