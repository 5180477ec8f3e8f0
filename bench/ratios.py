#!/usr/bin/env python3
"""Runs every benchmark suite once (their own output as they go) and ends with one table of the ratios the
README quotes, all from this run.

    python3 bench/ratios.py [BUILD_DIR] [-- extra Google Benchmark flags]

Each row names our benchmark and its peer from the same suite. "speed" is
peer time / our time (above 1: we are faster); "cost" rows are our time /
peer time (how many times the peer's floor a call costs); "budget" rows are
our time over the 35 ms frame. A name ending in "@median_frame" is the
benchmark's own per-frame median (its median_frame_ms counter)."""
import json
import os
import subprocess
import sys
import tempfile

# (label, suite, ours, peer, kind)
ROWS = [
    ("PicPut raw copy vs memcpy", "blit_kernel", "BM_PicPut_RawCopy", "BM_Memcpy_Frame/repeats:9", "speed"),
    ("PicPut raw copy vs SDL plain blit", "blit_kernel", "BM_PicPut_RawCopy", "BM_SDL_Blit/0", "speed"),
    ("keyed raw copy vs SDL colour key", "blit_kernel", "BM_PicPut_RawKey", "BM_SDL_Blit/1", "speed"),
    ("keyed run-length copy, random, vs SDL key + RLE (kernel suite)", "blit_kernel", "BM_PicPut_RleCopy/0/repeats:9", "BM_SDL_KeyedRle/0/repeats:9", "speed"),
    ("keyed run-length copy, demo sprites, vs SDL key + RLE (kernel suite)", "blit_kernel", "BM_PicPut_RleCopy/1/repeats:9", "BM_SDL_KeyedRle/1/repeats:9", "speed"),
    ("keyed run-length copy, random, vs frame memcpy (kernel suite)", "blit_kernel", "BM_PicPut_RleCopy/0/repeats:9", "BM_Memcpy_Frame/repeats:9", "speed"),
    ("keyed run-length copy, demo sprites, vs row memcpy (kernel suite)", "blit_kernel", "BM_PicPut_RleCopy/1/repeats:9", "BM_Memcpy_KeyedRows/1/repeats:9", "speed"),
    ("keyed run-length copy, random, vs SDL key + RLE (blend suite)", "blit_blend", "BM_KeyedCopy/repeats:9", "BM_SdlKeyedRle/repeats:9", "speed"),
    ("keyed run-length copy, demo sprites, vs SDL key + RLE (blend suite)", "blit_blend", "BM_KeyedCopySprites/repeats:9", "BM_SdlKeyedRleSprites/repeats:9", "speed"),
    ("keyed run-length copy, random, vs frame memcpy (blend suite)", "blit_blend", "BM_KeyedCopy/repeats:9", "BM_Memcpy/repeats:9", "speed"),
    ("keyed run-length copy, demo sprites, vs row memcpy (blend suite)", "blit_blend", "BM_KeyedCopySprites/repeats:9", "BM_MemcpySpriteRows/repeats:9", "speed"),
    ("16 x 16 tiles vs row memcpy", "blit_kernel", "BM_Tiles/PutTile16", "BM_Memcpy_TileRows", "speed"),
    ("16 x 16 tiles vs SDL per-tile blits", "blit_kernel", "BM_Tiles/PutTile16", "BM_SDL_Tiles/0", "speed"),
    ("keyed 16 x 16 tiles vs row memcpy", "blit_kernel", "BM_Tiles/PutTile16Key", "BM_Memcpy_TileRows", "speed"),
    ("keyed 16 x 16 tiles vs SDL", "blit_kernel", "BM_Tiles/PutTile16Key", "BM_SDL_Tiles/1", "speed"),
    ("additive vs SDL ADD", "blit_blend", "BM_Additive", "BM_SdlAdd", "speed"),
    ("alpha level 1 vs SDL BLEND", "blit_blend", "BM_Alpha/1", "BM_SdlAlphaBlend/1", "speed"),
    ("alpha level 8 vs SDL BLEND", "blit_blend", "BM_Alpha/8", "BM_SdlAlphaBlend/8", "speed"),
    ("alpha level 15 vs SDL BLEND", "blit_blend", "BM_Alpha/15", "BM_SdlAlphaBlend/15", "speed"),
    ("fade vs SDL BLEND", "blit_blend", "BM_Fade", "BM_SdlAlphaBlend/8", "speed"),
    ("solid vs memcpy", "blit_blend", "BM_Solid", "BM_Memcpy/repeats:9", "speed"),
    ("tint vs memcpy", "blit_blend", "BM_Tint", "BM_Memcpy/repeats:9", "speed"),
    ("grey vs memcpy", "blit_blend", "BM_Grey", "BM_Memcpy/repeats:9", "speed"),
    ("SpanMixColor4, full frame, vs memcpy", "blit_blend", "BM_SpanMixColor4", "BM_Memcpy/repeats:9", "speed"),
    ("zoom 1:1 vs SDL scaled blit", "blit_zoom", "BM_Zoom/1024", "BM_SdlBlitScaled/1024", "speed"),
    ("zoom 2:1 vs SDL scaled blit", "blit_zoom", "BM_Zoom/2048", "BM_SdlBlitScaled/2048", "speed"),
    ("sprite-frame cache hit vs hash-map hit", "sprite_cache", "BM_GetSpriteFrameHit", "BM_PeerHashMapHit", "cost"),
    ("sprite-frame cache miss, random runs, vs read + unpack + convert", "sprite_cache", "BM_GetSpriteFrameMiss/sprite:42", "BM_PeerPreadLzo/sprite:42", "cost"),
    ("sprite-frame cache miss, figure, vs read + unpack + convert", "sprite_cache", "BM_GetSpriteFrameMiss/sprite:43", "BM_PeerPreadLzo/sprite:43", "cost"),
    ("map image, cold, vs liblzo2's own loop", "map_cache", "BM_GetCachedMapCold", "BM_LzoDecompressLoop", "cost"),
    ("map frame of the demo (main thread) vs one frame memcpy", "map_demo", "BM_DemoMapFrame/repeats:5", "BM_PeerFrameCopy", "cost"),
    ("map frame, 100 x 100 map, 200 zoomed roles (main thread), vs one frame memcpy", "map_render", "BM_Render/repeats:5", "BM_PeerFrameCopy", "cost"),
    ("ripple frame, radius 24, vs frame memcpy", "ripple", "BM_RippleFrame/24", "BM_FrameMemcpy", "cost"),
    ("mixer, 16 samples + 2 streams, vs plain sum", "mixer", "BM_MixerWavStreams", "BM_PeerSum18", "cost"),
    ("fight frame, 4 heroes vs 4 monsters, median frame, vs one frame memcpy", "fight_frame", "BM_FightFrame/repeats:5/manual_time@median_frame", "BM_PeerFrameCopy", "cost"),
    ("fight frame, 4 heroes vs 4 monsters, median frame, share of the 35 ms frame", "fight_frame", "BM_FightFrame/repeats:5/manual_time@median_frame", None, "budget"),
]

FRAME_BUDGET_NS = 35e6


def run_suite(build, suite, extra, out_dir):
    exe = os.path.join(build, "bench_" + suite)
    if not os.path.exists(exe):
        return {}
    out = os.path.join(out_dir, suite + ".json")
    cmd = [exe, "--benchmark_out=" + out,
           "--benchmark_out_format=json"] + extra
    subprocess.run(cmd, check=False)
    try:
        with open(out) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return {}
    times, medians, mins = {}, {}, {}
    for b in data.get("benchmarks", []):
        if "error_occurred" in b:
            continue
        ns = b["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[b["run_name"]] = ns   # repeated runs: their median,
                if "median_frame_ms" in b:
                    medians[b["run_name"] + "@median_frame"] = b["median_frame_ms"] * 1e6
            elif b.get("aggregate_name") == "min":
                mins[b["run_name"]] = ns      # or their fastest where reported
        else:
            times[b.get("run_name", b["name"])] = ns
    times.update(medians)
    times.update(mins)
    return times


def fmt(ns):
    if ns >= 1e6:
        return "%.2f ms" % (ns / 1e6)
    if ns >= 1e3:
        return "%.1f us" % (ns / 1e3)
    return "%.1f ns" % ns


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        i = args.index("--")
        args, extra = args[:i], args[i + 1:]
    build = args[0] if args else "build"
    suites = sorted({f[len("bench_"):] for f in os.listdir(build) if f.startswith("bench_")} | {r[1] for r in ROWS})
    results = {}
    with tempfile.TemporaryDirectory() as tmp:
        for s in suites:
            print("== bench_%s" % s, flush=True)
            results[s] = run_suite(build, s, extra, tmp)
    print()
    print("| workload | ours | peer | ratio |")
    print("|---|---|---|---|")
    for label, suite, ours, peer, kind in ROWS:
        t = results.get(suite, {})
        if ours not in t or (peer is not None and peer not in t):
            print("| %s | - | - | not measured |" % label)
            continue
        a, b = t[ours], t[peer] if peer is not None else FRAME_BUDGET_NS
        if kind == "budget":
            ratio = "%.2f%% of the frame" % (100 * a / b)
        elif kind == "speed":
            ratio = "%.2fx speed" % (b / a)
        else:
            ratio = "%.2fx cost" % (a / b)
        print("| %s | %s | %s | %s |" % (label, fmt(a), fmt(b), ratio))


if __name__ == "__main__":
    main()
