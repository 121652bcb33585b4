"""Times the MusicXML conversion script on hostile archives and on a score
as large as the program's largest, one run at a time, each within 2 GB of
address space, and prints time and peak memory (from /usr/bin/time -v).
Run by hand, not by the tests:

    python3 bench/qnt_to_music_bench.py resources/PythonScripts [--no-bombs] [FILE.qntx ...]

--no-bombs leaves out the bzip2 and LZMA members (they take half a minute
to build). Further archives given are measured, too. Compare two versions
of the script by giving each one's folder in turn.
"""
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "framework", "tests"))
import qnt_archives  # noqa: E402

# The interpreter the program runs the script with.
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
MEMORY_LIMIT = 2 << 30
TIMEOUT_SECONDS = 900


def measure(script, work, archive):
    src = os.path.join(work, "in")
    dst = os.path.join(work, "out")
    with open(src + ".qntx", "wb") as f:
        f.write(archive)

    def limited():
        resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))

    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))
    try:
        r = subprocess.run(["/usr/bin/time", "-v", PYTHON, script, "-l1", "-f", src, "-o", dst],
                           preexec_fn=limited, capture_output=True, env=env, timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return None
    err = r.stderr.decode("utf-8", "replace")

    def field(name):
        m = re.search(re.escape(name) + r": ([0-9:.]+)", err)
        return m.group(1) if m else "?"

    wall = field("Elapsed (wall clock) time (h:mm:ss or m:ss)")
    parts = [float(p) for p in wall.split(":")] if wall != "?" else [0.0]
    seconds = sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
    cpu = float(field("User time (seconds)")) + float(field("System time (seconds)"))
    peak = int(field("Maximum resident set size (kbytes)")) / 1024
    out = dst + ".xml"
    written = os.path.getsize(out) / (1 << 20) if os.path.exists(out) else 0.0
    for leftover in (out, out + ".part"):
        if os.path.exists(leftover):
            os.remove(leftover)
    message = [line for line in err.split("\tCommand being timed")[0].strip().splitlines()
               if not line.startswith("Command exited")]
    message = message[-1] if message else ""
    message = re.sub(r"'[^']*in\.qntx'", "'in.qntx'", message)
    return r.returncode, seconds, cpu, peak, written, message


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    script = os.path.join(argv[1], "QntToMusic.py")
    bombs = "--no-bombs" not in argv
    cases = qnt_archives.shapes(bombs=bombs)
    cases.append(("a score like the largest (14 x 820 bars, 3000 symbols)",
                  qnt_archives.zipped(qnt_archives.largest_like())))
    for path in argv[2:]:
        if not path.startswith("--"):
            with open(path, "rb") as f:
                cases.append((os.path.basename(path), f.read()))
    print("load average: %.1f %.1f %.1f" % os.getloadavg())
    print("| archive | size | exit | wall s | cpu s | peak MB | MusicXML MB | message |")
    print("|---|---|---|---|---|---|---|---|")
    work = tempfile.mkdtemp(prefix="qnt-to-music-bench-")
    try:
        for name, archive in cases:
            got = measure(script, work, archive)
            size = "%.1f KB" % (len(archive) / 1024) if len(archive) < 1 << 20 else "%.1f MB" % (len(archive) / (1 << 20))
            if got is None:
                print("| %s | %s | hang | > %d | | | | |" % (name, size, TIMEOUT_SECONDS))
                continue
            code, seconds, cpu, peak, written, message = got
            print("| %s | %s | %d | %.2f | %.2f | %.0f | %.1f | %s |"
                  % (name, size, code, seconds, cpu, peak, written, message[:110]))
            sys.stdout.flush()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("load average: %.1f %.1f %.1f" % os.getloadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
