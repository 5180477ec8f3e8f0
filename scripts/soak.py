#!/usr/bin/env python3
"""The soak: the demo played headless for many frames by a seeded random input
script, on a sanitizer build. It passes when the program ran every frame and
exited by itself, the sanitizers reported nothing (leaks included), the
allocator's log "_memDbg.txt" lists no leak, and the allocator's peak over the
last 50,000 frames is not above its peak over the first 50,000. When random
play quits the game (the title page offers it), the next session starts on
the same install folder until every frame has run.

    python3 scripts/soak.py BUILD_DIR [--frames N] [--seed S] [--keep]
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

WINDOW = 50000      # frames compared at the start and the end
WATCH = 1000        # the program reports the allocator every WATCH frames


def make_script(frames, seed):
    """Random play: walking (held arrows), confirm, Esc, menu moves, the mouse."""
    rng = random.Random(seed)
    lines = ["# soak input, seed %d" % seed]
    f = 30
    while f < frames - 10:
        r = rng.random()
        if r < 0.40:
            key = rng.choice(["Left", "Right", "Up", "Down"])
            hold = rng.randint(3, 40)
            lines.append("%d key down %s" % (f, key))
            lines.append("%d key up %s" % (min(f + hold, frames - 5), key))
            f += hold + rng.randint(1, 10)
            continue
        if r < 0.65:
            lines.append("%d key tap %s" % (f, rng.choice(["Space", "Return"])))
        elif r < 0.72:
            lines.append("%d key tap Escape" % f)
        elif r < 0.84:
            lines.append("%d key tap %s" % (f, rng.choice(["Up", "Down", "Left", "Right"])))
        elif r < 0.94:
            lines.append("%d mouse move %d %d" % (f, rng.randint(-120, 120), rng.randint(-90, 90)))
        else:
            lines.append("%d mouse click %s" % (f, rng.choice(["left", "left", "right"])))
        f += rng.randint(2, 25)
    return "\n".join(lines) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build")
    ap.add_argument("--frames", type=int, default=200000)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    a = ap.parse_args()
    build = os.path.abspath(a.build)
    work = tempfile.mkdtemp(prefix="rovgame-soak-")
    game = os.path.join(work, "game")
    xdg = os.path.join(work, "xdg")
    os.makedirs(xdg)
    subprocess.run([os.path.join(build, "datakit"), "demo", game], check=True, stdout=subprocess.DEVNULL)
    env = dict(os.environ)
    env.update({
        "XDG_RUNTIME_DIR": xdg,
        "ROVGAME_HEADLESS": "1",
        "ROVGAME_LAUNCHER": "start",
        "ROVGAME_FIXED_CLOCK": "1",
        "ROVGAME_SEED": str(a.seed),
        "ROVGAME_MEMWATCH": str(WATCH),
        "ASAN_OPTIONS": "detect_leaks=1",
        "UBSAN_OPTIONS": "print_stacktrace=1",
    })
    print("soak: %d frames, seed %d, in %s" % (a.frames, a.seed, work), flush=True)

    # Random play may quit the game (the title page's quit): the next session
    # starts on the same install folder, its saves kept, until every frame ran.
    problems = []
    watch = []          # (frame of the whole soak, live, peak)
    done = 0
    sessions = 0
    err = ""
    leaks = []
    log = ""
    while done < a.frames - WATCH and not problems:
        sessions += 1
        left = a.frames - done
        script = os.path.join(work, "soak-%d.input" % sessions)
        with open(script, "w") as s:
            s.write(make_script(left, a.seed * 1000 + sessions))
        env["ROVGAME_FRAMES"] = str(left)
        env["ROVGAME_INPUT"] = script
        err_path = os.path.join(work, "err-%d.txt" % sessions)
        log_path = os.path.join(game, "_memDbg.txt")
        with open(err_path, "w") as errf:
            rc = subprocess.run([os.path.join(build, "rovgame")], cwd=game, env=env,
                                stdout=subprocess.DEVNULL, stderr=errf).returncode
        err = open(err_path, encoding="utf-8", errors="replace").read()
        if rc != 0:
            problems.append("session %d: exit status %d" % (sessions, rc))
        if "Sanitizer" in err or "runtime error:" in err:
            problems.append("session %d: sanitizer report (see %s)" % (sessions, err_path))
        ran = 0
        for m in re.findall(r"memwatch frame (\d+) live (-?\d+) peak (-?\d+)", err):
            ran = int(m[0])
            watch.append((done + ran, int(m[1]), int(m[2])))
        log = open(log_path, encoding="big5", errors="replace").read() if os.path.exists(log_path) else ""
        leaks += [l for l in log.splitlines() if l.startswith("Leak::")]
        if ran == 0:
            problems.append("session %d ran no frame" % sessions)
        done += ran
    print("sessions: %d (each after the first began where the one before quit)" % sessions)

    first_peak = max((p for f, _, p in watch if f <= WINDOW), default=0)
    last_peak = max((p for f, _, p in watch if f > a.frames - WINDOW), default=0)
    print("allocator peak: first %d frames %d KB, last %d frames %d KB"
          % (WINDOW, first_peak // 1024, WINDOW, last_peak // 1024))
    if watch and last_peak > first_peak:
        problems.append("the allocator's peak grew from %d to %d bytes" % (first_peak, last_peak))

    if leaks:
        problems.append("%d leaks in _memDbg.txt, first: %s" % (len(leaks), leaks[0]))
    print("high-water mark (_memDbg.txt of the last session):")
    for l in log.strip().splitlines()[-3:]:
        print("   " + l.strip())
    boxes = [l for l in err.splitlines() if l.startswith("[")]
    if boxes:
        print("boxes shown: %d, first: %s" % (len(boxes), boxes[0]))

    if problems:
        print("soak FAILED:\n  " + "\n  ".join(problems))
        print("work folder kept: " + work)
        return 1
    print("soak passed")
    if not a.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
