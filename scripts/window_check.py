#!/usr/bin/env python3
"""The window check's two helpers (scripts/window-check.sh runs them).

  window_check.py cpu PID OUT.json
      Samples the CPU time of each of PID's threads and its peak resident size
      until PID ends, and writes them to OUT.json.

  window_check.py report CAPTURE_DIR RUN_DIR TITLE [--ci]
      Compares a run's pictures (av_probe, RUN_DIR/probe) and sound (av_probe's
      on PulseAudio, or pw_recorder's in RUN_DIR/recording on PipeWire) with
      the capture runner's sound.wav and frame hashes, prints its figures and
      keeps the main ones in RUN_DIR/summary.json. With --ci, exits 1 when the
      run inserted a gap of 20 ms or more or switched its sound off.

  window_check.py summary WORK_DIR RUN_NAME...
      One line per run from the runs' summary.json.

  window_check.py clicks RECORDING_DIR
      Checks pw_recorder's clock from a recording made with --click: where the
      recording's clock puts each click against when PipeWire's clock says
      the sink played it. Exits 1 when one is off by 1 ms or more.
"""

import json
import os
import re
import sys
import time
import wave

RATE = 44100
MIN_GAP_FRAMES = RATE * 2 // 1000  # 2 ms
LONG_GAP_MS = 10
CI_GAP_LIMIT_MS = 20
FRAME_PERIOD_MS = 1000 / 70  # the goal for the skew's 99th percentile (14.3 ms)
OWN_CPU_GOAL = 5.0           # % of one core for kelvora's own threads
SOUND_OFF = re.compile(r"stopped|without sound")
CAP_SYS_NICE = 23


# --- CPU per thread --------------------------------------------------------

def sample_cpu(pid, out_path):
    """Reads /proc/PID/task/*/stat every 0.2 s until PID is gone."""
    ticks = {}  # tid -> (name, utime + stime)
    peak_rss_kb = 0
    start = time.monotonic()
    last = start
    while True:
        try:
            tids = os.listdir(f"/proc/{pid}/task")
            for tid in tids:
                try:
                    with open(f"/proc/{pid}/task/{tid}/stat") as f:
                        stat = f.read()
                except OSError:
                    continue
                name = stat[stat.index("(") + 1:stat.rindex(")")]
                fields = stat[stat.rindex(")") + 2:].split()
                ticks[int(tid)] = (name, int(fields[11]) + int(fields[12]))
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmHWM:"):
                        peak_rss_kb = max(peak_rss_kb, int(line.split()[1]))
            # A process that has ended but not been reaped has no threads.
            if not tids:
                break
        except (OSError, ValueError):
            break
        last = time.monotonic()
        time.sleep(0.2)
    threads = [{"tid": tid, "name": name, "ticks": t} for tid, (name, t) in ticks.items()]
    with open(out_path, "w") as f:
        json.dump({"pid": pid, "seconds": last - start, "ticks_per_second": os.sysconf("SC_CLK_TCK"),
                   "peak_rss_kb": peak_rss_kb, "threads": threads}, f)


def thread_group(thread, pid):
    name = thread["name"]
    if thread["tid"] == pid:
        return "main thread"
    if name == "kelvora":
        # kelvora starts no thread of its own: one that keeps its name is a
        # library's (PipeWire's data thread, which runs SDL's callback).
        return "sound library"
    if name.startswith("SDLAudio"):
        return "SDL audio"
    if name.startswith(("llvmpipe", "gallium", "gdrv", "radeon", "iris", "glthread")):
        return "GL driver"
    if name.startswith(("threaded-ml", "pulse", "alsa", "pipewire", "pw-", "data-loop", "SDLPw")):
        return "sound library"
    return "other"


def audio_share(cpu):
    """% of one core that SDL's audio thread and the sound library's took."""
    ticks = sum(t["ticks"] for t in cpu["threads"]
                if thread_group(t, cpu["pid"]) in ("SDL audio", "sound library"))
    return 100.0 * ticks / cpu["ticks_per_second"] / max(cpu["seconds"], 1e-9)


def cpu_report(cpu):
    """Lines of % of one core by thread group; and kelvora's own share."""
    groups = {}
    for thread in cpu["threads"]:
        group = groups.setdefault(thread_group(thread, cpu["pid"]), {"ticks": 0, "names": set()})
        group["ticks"] += thread["ticks"]
        group["names"].add(thread["name"])
    seconds = max(cpu["seconds"], 1e-9)

    def percent(ticks):
        return 100.0 * ticks / cpu["ticks_per_second"] / seconds

    lines = []
    own = 0.0
    for name in ("main thread", "SDL audio", "sound library", "other", "GL driver"):
        if name not in groups:
            continue
        share = percent(groups[name]["ticks"])
        if name != "GL driver":
            own += share
        names = ", ".join(sorted(groups[name]["names"]))
        if len(names) > 60:
            names = names[:57] + "..."
        lines.append(f"    {name:14s} {share:6.1f} %   ({names})")
    return lines, own


# --- sound -----------------------------------------------------------------

def load_capture_sound(path):
    import numpy as np
    with wave.open(path) as w:
        assert w.getframerate() == RATE and w.getnchannels() == 2 and w.getsampwidth() == 2
        data = w.readframes(w.getnframes())
    return np.frombuffer(data, dtype="<i2").reshape(-1, 2)


def load_recording(path):
    import numpy as np
    data = np.fromfile(path, dtype="<i2")
    return data[:len(data) // 2 * 2].reshape(-1, 2)


def nonzero_span(sound):
    import numpy as np
    nonzero = np.flatnonzero((sound[:, 0] != 0) | (sound[:, 1] != 0))
    if len(nonzero) == 0:
        return None
    return int(nonzero[0]), int(nonzero[-1]) + 1


def zero_runs(sound, start, end, min_frames):
    """[begin, end) of each run of frames with both channels exactly zero."""
    import numpy as np
    zero = ((sound[start:end, 0] == 0) & (sound[start:end, 1] == 0)).astype(np.int8)
    edges = np.diff(np.concatenate(([0], zero, [0])))
    begins = np.flatnonzero(edges == 1)
    ends = np.flatnonzero(edges == -1)
    keep = ends - begins >= min_frames
    return [(int(b) + start, int(e) + start) for b, e in zip(begins[keep], ends[keep])]


WINDOW = 4096        # frames of the capture matched at each anchor
ANCHOR_STEP = 4410   # an anchor every 0.1 s of the capture


def best_lag(reference, recording, low, high, expected):
    """The lag in [low, high) where `recording[lag:lag+len(reference)]` is most
    like `reference` (normalised cross-correlation), and that likeness. The
    music repeats itself exactly, so of the lags nearly as alike as the best
    the one nearest `expected` is taken."""
    import numpy as np
    low = max(low, 0)
    high = min(high, len(recording) - len(reference))
    if high <= low:
        return None, 0.0
    segment = recording[low:high + len(reference)]
    n = 1 << (len(segment) + len(reference)).bit_length()
    corr = np.fft.irfft(np.fft.rfft(segment, n) * np.conj(np.fft.rfft(reference, n)), n)
    corr = corr[:high - low]
    energy = np.concatenate(([0.0], np.cumsum(segment * segment)))
    window_energy = energy[len(reference):len(reference) + high - low] - energy[:high - low]
    norm = np.sqrt(np.maximum(window_energy, 1e-9) * float(np.dot(reference, reference)))
    score = corr / norm
    top = float(np.max(score))
    close = np.flatnonzero(score >= top - 0.01)
    best = int(close[np.argmin(np.abs(close + low - expected))])
    return low + best, float(score[best])


def align(capture, recording):
    """Anchors (capture frame, recording frame) where the two sound the same,
    every 0.1 s of the capture's music that is loud enough to match."""
    import numpy as np
    cap = capture.astype(np.float64).sum(axis=1)
    rec = recording.astype(np.float64).sum(axis=1)
    cap_span = nonzero_span(capture)
    rec_span = nonzero_span(recording)
    if cap_span is None or rec_span is None:
        return []
    anchors = []
    offset = rec_span[0] - cap_span[0]
    lost = True
    for c in range(cap_span[0], cap_span[1] - WINDOW, ANCHOR_STEP):
        reference = cap[c:c + WINDOW]
        if np.dot(reference, reference) < WINDOW * 100.0**2:
            continue  # too quiet to place
        if c + offset + WINDOW > len(rec):
            break
        # Between two anchors the offset grows by the sound inserted (a gap
        # is well under 0.1 s) and moves a little with the rates; after a
        # stretch that did not match, it is looked for further.
        expected = c + offset
        if lost:
            lag, score = best_lag(reference, rec, expected - 3 * RATE, expected + 3 * RATE, expected)
        else:
            lag, score = best_lag(reference, rec, expected - RATE // 100, expected + RATE // 10,
                                  expected)
        if lag is None or score < 0.9:
            lost = True
            continue
        lost = False
        offset = lag - c
        anchors.append((c, lag))
    # An anchor whose offset is far from its neighbours' matched a repeat of
    # the music elsewhere.
    offsets = np.array([r - c for c, r in anchors], dtype=np.float64)
    kept = []
    for i, anchor in enumerate(anchors):
        around = np.median(offsets[max(i - 5, 0):i + 6])
        if abs(offsets[i] - around) <= RATE // 10:
            kept.append(anchor)
    return kept


def offset_before(anchors, rec_frame):
    """The recording-minus-capture offset of the last anchor whose window ends
    before `rec_frame`."""
    best = None
    for c, r in anchors:
        if r + WINDOW <= rec_frame:
            best = r - c
        else:
            break
    return best if best is not None else (anchors[0][1] - anchors[0][0])


def find_gaps(capture, recording, anchors):
    """Runs of exact zeros in the recording's music where the capture, at the
    same point of the music, has none: (recording frame, length in frames)."""
    import numpy as np
    span = nonzero_span(recording)
    gaps = []
    for begin, end in zero_runs(recording, span[0], span[1], MIN_GAP_FRAMES):
        length = end - begin
        c = begin - offset_before(anchors, begin)
        part = capture[max(c, 0):max(c + length, 0)]
        silent = int(np.count_nonzero((part[:, 0] == 0) & (part[:, 1] == 0))) if len(part) else 0
        if silent * 2 < length:
            gaps.append((begin, length))
    return gaps


# --- the clocks ------------------------------------------------------------

CLOCK_BIN_NS = 250_000_000


def sound_dir(run_dir):
    """Where the run's sound and its clock were recorded."""
    recording = os.path.join(run_dir, "recording")
    return recording if os.path.isdir(recording) else os.path.join(run_dir, "probe")


def skipped_cycles(run_dir):
    """(recording frame, frames) of each stretch pw_recorder filled with
    silence because the sink's monitor gave no buffer for a graph cycle."""
    import numpy as np
    path = os.path.join(run_dir, "recording", "sound-clock.txt")
    try:
        clock = np.loadtxt(path, ndmin=2)
    except (OSError, ValueError):
        return []
    if len(clock) < 2:
        return []
    first = clock[:, 1] - clock[:, 3]
    ends = first[:-1] + clock[:-1, 4]
    return [(int(e), int(f - e)) for e, f in zip(ends, first[1:]) if f > e]


def sound_clock(run_dir):
    """When each recorded frame was heard, from the probe's reports of the
    frame the sink was playing: a function from recording frames to
    monotonic ns, and how far single reports lie from it (5th..95th
    percentile, ms). The sink's clock is not the system's (a null sink runs a
    few hundred ppm fast, and a rewinding sink jumps), so the start of the
    recording on the system clock is taken afresh every 0.25 s (the median of
    the reports then) rather than once."""
    import numpy as np
    try:
        points = np.loadtxt(os.path.join(sound_dir(run_dir), "sound-clock.txt"), ndmin=2)
    except (OSError, ValueError):
        return None, None
    if len(points) < 2:
        return None, None
    times = points[:, 0]
    starts = times - points[:, 1] * 1e9 / RATE
    bins = ((times - times[0]) // CLOCK_BIN_NS).astype(np.int64)
    bin_times = []
    bin_starts = []
    for b in np.unique(bins):
        chosen = bins == b
        bin_times.append(float(np.median(times[chosen])))
        bin_starts.append(float(np.median(starts[chosen])))
    bin_times = np.array(bin_times)
    bin_starts = np.array(bin_starts)
    residual = starts - np.interp(times, bin_times, bin_starts)
    spread = np.percentile(residual, [5, 95]) / 1e6
    bin_frames = (bin_times - bin_starts) * RATE / 1e9
    order = np.argsort(bin_frames)
    bin_frames = bin_frames[order]
    bin_times = bin_times[order]

    def heard_ns(frame):
        return float(np.interp(frame, bin_frames, bin_times, left=np.nan, right=np.nan))

    def frame_at(wall_ns):
        return float(np.interp(wall_ns, bin_times, bin_frames, left=np.nan, right=np.nan))

    return (heard_ns, frame_at), (float(spread[0]), float(spread[1]))


def capture_changes(path):
    """(virtual time ns, hash) of each composed frame whose picture differs
    from the one before."""
    changes = []
    previous = None
    with open(path) as f:
        for line in f:
            _, time_ns, picture = line.split()
            if picture != previous:
                changes.append((int(time_ns), picture))
            previous = picture
    return changes


def measure_skew(run_dir, capture_dir, anchors, gaps, clock):
    """For each picture change on screen that can be told apart: when it
    appeared minus when the sound of its frame was heard, in ms. Also the
    uncertainty of each appearance (half its bracket, ms) and what was left
    out."""
    import numpy as np
    heard_frame_ns, frame_at = clock
    changes = capture_changes(os.path.join(capture_dir, "hashes.txt"))
    by_hash = {}
    for time_ns, picture in changes:
        by_hash.setdefault(picture, []).append(time_ns)
    cap_frames = np.array([c for c, _ in anchors], dtype=np.float64)
    rec_frames = np.array([r for _, r in anchors], dtype=np.float64)
    gap_starts = [g for g, _ in gaps]

    def heard_ns(virtual_ns):
        """When the sound of a virtual time was heard: the recording frame
        that holds it, placed on the sink's clock. Between two anchors with
        different offsets the step is put at the gap between them."""
        c = virtual_ns * RATE / 1e9
        i = int(np.searchsorted(cap_frames, c))
        if i == 0 or i == len(cap_frames):
            k = min(max(i, 1), len(cap_frames)) - 1
            if abs(cap_frames[k] - c) > RATE:
                return None
            r = c + rec_frames[k] - cap_frames[k]
        else:
            before = rec_frames[i - 1] - cap_frames[i - 1]
            after = rec_frames[i] - cap_frames[i]
            r = c + before
            if after != before:
                inside = [g for g in gap_starts if rec_frames[i - 1] <= g < rec_frames[i]]
                step_at = (inside[0] - before) if inside else (cap_frames[i - 1] + cap_frames[i]) / 2
                if c >= step_at:
                    r = c + after
        return heard_frame_ns(r)

    def virtual_at(wall_ns):
        r = frame_at(wall_ns)
        if r != r:
            return float("nan")
        i = int(np.searchsorted(rec_frames, r))
        k = min(max(i, 1), len(rec_frames)) - 1
        return (r - (rec_frames[k] - cap_frames[k])) * 1e9 / RATE

    skews = []
    brackets = []
    unmatched = ambiguous = 0
    seen = 0
    with open(os.path.join(run_dir, "probe", "screen.txt")) as f:
        screen = [line.split() for line in f]
    for lo, hi, picture in screen:
        lo, hi = int(lo), int(hi)
        if lo == 0:
            continue  # the window's first picture: no change to time
        seen += 1
        appeared = (lo + hi) / 2
        guess = virtual_at(appeared)
        near = [t for t in by_hash.get(picture, []) if abs(t - guess) < 0.5e9]
        if not near:
            unmatched += 1
            continue
        if len(near) > 1:
            ambiguous += 1
            continue
        heard = heard_ns(near[0])
        if heard is None or heard != heard:
            unmatched += 1
            continue
        skews.append((appeared - heard) / 1e6)
        brackets.append((hi - lo) / 2e6)
    first_ns = anchors[0][0] * 1e9 / RATE
    last_ns = anchors[-1][0] * 1e9 / RATE
    in_span = sum(1 for time_ns, _ in changes if first_ns <= time_ns <= last_ns)
    return {"skews": skews, "brackets": brackets, "seen": seen, "unmatched": unmatched,
            "ambiguous": ambiguous, "capture_changes": in_span}


# --- the report ------------------------------------------------------------

def percentile(values, p):
    import numpy as np
    return float(np.percentile(values, p)) if len(values) else float("nan")


def read_text(path, default=""):
    try:
        with open(path, errors="replace") as f:
            return f.read().strip()
    except OSError:
        return default


def terminal_after_prompt(run_dir):
    """What kelvora wrote after the port prompt, as lines of plain text."""
    text = read_text(os.path.join(run_dir, "terminal.log"))
    text = re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text).replace("\r", "")
    prompt = text.find("5: ")
    question = text.find("?", prompt if prompt >= 0 else 0)
    after = text[question + 1:] if question >= 0 else text
    return [line for line in after.split("\n") if line.strip()]


def report(capture_dir, run_dir, title, ci):
    capture = load_capture_sound(os.path.join(capture_dir, "sound.wav"))
    recording = load_recording(os.path.join(sound_dir(run_dir), "sound.raw"))
    anchors = align(capture, recording)
    print(f"== {title}")
    failures = []
    summary = {"title": title, "gaps": None, "gap_ms": None, "longest_ms": None,
               "switched_off": None, "skew": None, "own_cpu": None, "audio_cpu": None,
               "peak_rss_mib": None, "status": None, "terminal_same": None}

    # Sound.
    if len(anchors) < 2:
        silent = nonzero_span(recording) is None
        print("  sound: " + ("none recorded at all" if silent else
                             "the recording does not match the capture anywhere"))
        gaps = []
        failures.append("no sound")
    else:
        gaps = find_gaps(capture, recording, anchors)
        heard_s = (anchors[-1][0] - anchors[0][0]) / RATE
        inserted_ms = ((anchors[-1][1] - anchors[-1][0]) - (anchors[0][1] - anchors[0][0])) * 1000 / RATE
        lengths = [n * 1000 / RATE for _, n in gaps]
        music_start = nonzero_span(recording)[0]
        print(f"  sound: {heard_s:.1f} s of the music followed; it took {inserted_ms:+.1f} ms longer"
              " in the recording than in the capture")
        print(f"  gaps (>= 2 ms of exact zeros the capture does not have): {len(gaps)},"
              f" {sum(1 for x in lengths if x >= LONG_GAP_MS)} of them >= {LONG_GAP_MS} ms,"
              f" {sum(lengths):.1f} ms in all, longest {max(lengths, default=0):.1f} ms")
        skipped = skipped_cycles(run_dir)
        if skipped:
            there = sum(1 for b, n in gaps if any(s < b + n and b < s + k for s, k in skipped))
            print(f"    the monitor had no buffer for {len(skipped)} stretches of graph cycles"
                  f" ({sum(k for _, k in skipped) * 1000 / RATE:.1f} ms, recorded as silence:"
                  f" a cycle that did not finish in time, kelvora's stream's or the"
                  f" recorder's); {there} of the gaps are there")
            summary["gaps_at_skipped"] = there
        if gaps:
            shown = ", ".join(f"{(b - music_start) / RATE:.2f} s: {n * 1000 / RATE:.1f} ms"
                              for b, n in gaps[:12])
            print(f"    first (time from the start of the recorded sound): {shown}"
                  + (" ..." if len(gaps) > 12 else ""))
        summary.update(gaps=len(gaps), gap_ms=sum(lengths), longest_ms=max(lengths, default=0))
        if max(lengths, default=0) >= CI_GAP_LIMIT_MS:
            failures.append(f"a gap of {max(lengths):.1f} ms")

    # Picture against sound.
    clock, spread = sound_clock(run_dir)
    if len(anchors) >= 2 and clock is not None:
        skew = measure_skew(run_dir, capture_dir, anchors, gaps, clock)
        values = skew["skews"]
        sizes = [abs(x) for x in values]
        print(f"  A/V skew (shown minus heard, ms) over {len(values)} picture changes:"
              f" p50 {percentile(sizes, 50):.1f}, p99 {percentile(sizes, 99):.1f},"
              f" max {max(sizes, default=float('nan')):.1f} (of its size);"
              f" signed p1 {percentile(values, 1):.1f}, p50 {percentile(values, 50):.1f},"
              f" p99 {percentile(values, 99):.1f}")
        print(f"    picture changes seen on screen {skew['seen']} (the capture has"
              f" {skew['capture_changes']} over the music followed); not found among the"
              f" capture's frames within 0.5 s {skew['unmatched']}, the same picture"
              f" twice within 0.5 s {skew['ambiguous']}")
        print(f"    precision: each appearance within +-{percentile(skew['brackets'], 50):.1f} ms"
              f" (p50), +-{percentile(skew['brackets'], 99):.1f} ms (p99) of the figure;"
              f" the sink clock's reports lie {spread[0]:+.2f}..{spread[1]:+.2f} ms (p5..p95) about it")
        summary_skew = percentile(sizes, 99)
        summary["skew"] = [percentile(sizes, 50), summary_skew, max(sizes, default=float("nan")),
                           percentile(values, 50)]
    else:
        summary_skew = float("nan")

    # CPU and memory.
    own = float("nan")
    try:
        with open(os.path.join(run_dir, "cpu.json")) as f:
            cpu = json.load(f)
        lines, own = cpu_report(cpu)
        print(f"  CPU over {cpu['seconds']:.0f} s, % of one core:")
        print("\n".join(lines))
        print(f"    kelvora's own threads (all but the GL driver's): {own:.1f} %")
        print(f"  peak RSS: {cpu['peak_rss_kb'] / 1024:.1f} MiB")
        summary.update(own_cpu=own, audio_cpu=audio_share(cpu),
                       peak_rss_mib=cpu["peak_rss_kb"] / 1024)
    except (OSError, ValueError):
        print("  CPU: not sampled")

    # The terminal.
    lines = terminal_after_prompt(run_dir)
    status = read_text(os.path.join(run_dir, "status"), "none")
    same = read_text(os.path.join(run_dir, "stty.before"), "a") == read_text(
        os.path.join(run_dir, "stty.after"), "b")
    print(f"  exit status {status}; terminal settings after the run "
          f"{'as before' if same else 'CHANGED'}")
    if lines:
        print("  written after the prompt:")
        for line in lines[:20]:
            print(f"    | {line}")
    else:
        print("  written after the prompt: nothing")
    switched_off = any(SOUND_OFF.search(line) for line in lines)
    summary.update(switched_off=switched_off, status=status, terminal_same=same)
    capabilities = read_text(os.path.join(run_dir, "capabilities"))
    if capabilities:
        effective = re.search(r"CapEff:\s*([0-9a-f]+)", capabilities)
        nice = effective and int(effective.group(1), 16) >> CAP_SYS_NICE & 1
        print(f"  kelvora ran {'WITH' if nice else 'without'} the right to raise its priority")
    recorder_events = read_text(os.path.join(run_dir, "recording", "events.txt"))
    if "overrun" in recorder_events:
        print("  the recorder could not write its files fast enough: its sound is not whole")
    if switched_off:
        failures.append("the sound was switched off")

    goals = [
        ("no gaps", len(gaps) == 0 and len(anchors) >= 2),
        ('no "stopped"', not switched_off),
        ("skew p99 <= 14.3 ms", summary_skew <= FRAME_PERIOD_MS),
        ("kelvora's threads <= 5 %", own <= OWN_CPU_GOAL),
    ]
    print("  goals: " + "; ".join(f"{name}: {'met' if met else 'NOT met'}" for name, met in goals))
    with open(os.path.join(run_dir, "summary.json"), "w") as f:
        json.dump(summary, f)
    if ci and failures:
        print(f"  FAILED: {', '.join(failures)}")
        return 1
    return 0


def summary_table(work_dir, names):
    """One line per run of the figures a user notices first."""
    def number(value, digits=1):
        return "-" if value is None or value != value else f"{value:.{digits}f}"

    print("== summary (gaps: count / ms in all / longest ms; skew of its size: p50 / p99 / max ms,"
          " signed p50; CPU % of a core)")
    print(f"  {'run':20s} {'gaps':>22s} {'off':>4s} {'skew':>24s} {'own':>5s} {'audio':>5s}"
          f" {'RSS MiB':>7s} {'status':>6s} terminal")
    for name in names:
        try:
            with open(os.path.join(work_dir, name, "summary.json")) as f:
                run = json.load(f)
        except (OSError, ValueError):
            print(f"  {name:20s} no report")
            continue
        gaps = ("-" if run["gaps"] is None else
                f"{run['gaps']} / {number(run['gap_ms'])} / {number(run['longest_ms'])}")
        if run.get("gaps_at_skipped"):
            gaps += f" ({run['gaps_at_skipped']} no-buffer)"
        skew = "-" if not run["skew"] else " / ".join(number(x) for x in run["skew"])
        off = "-" if run["switched_off"] is None else ("yes" if run["switched_off"] else "no")
        terminal = "same" if run["terminal_same"] else "CHANGED"
        print(f"  {name:20s} {gaps:>22s} {off:>4s} {skew:>24s} {number(run['own_cpu']):>5s}"
              f" {number(run['audio_cpu']):>5s} {number(run['peak_rss_mib']):>7s}"
              f" {str(run['status']):>6s} {terminal}")


def check_clicks(recording_dir):
    import numpy as np
    sound = load_recording(os.path.join(recording_dir, "sound.raw"))
    clock = np.loadtxt(os.path.join(recording_dir, "sound-clock.txt"), ndmin=2)
    with open(os.path.join(recording_dir, "events.txt")) as f:
        clicks = [int(line.split()[2]) for line in f if " click " in line]
    offsets = []
    for frame in np.flatnonzero(sound[:, 0]):
        i = int(np.searchsorted(clock[:, 1], frame, side="right")) - 1
        if i < 0:
            continue
        heard = clock[i, 0] + (frame - clock[i, 1]) * 1e9 / RATE
        nearest = min(clicks, key=lambda t: abs(t - heard), default=None)
        if nearest is not None and abs(nearest - heard) < 0.25e9:
            offsets.append((heard - nearest) / 1e6)
    worst = max((abs(x) for x in offsets), default=float("nan"))
    print(f"the recorder's clock against PipeWire's: {len(offsets)} of {len(clicks)} clicks"
          f" found, off by at most {worst:.2f} ms")
    return 0 if offsets and worst < 1.0 else 1


def main(argv):
    if len(argv) == 4 and argv[1] == "cpu":
        sample_cpu(int(argv[2]), argv[3])
        return 0
    if len(argv) == 3 and argv[1] == "clicks":
        return check_clicks(argv[2])
    if len(argv) >= 3 and argv[1] == "summary":
        summary_table(argv[2], argv[3:])
        return 0
    if len(argv) in (5, 6) and argv[1] == "report":
        return report(argv[2], argv[3], argv[4], len(argv) == 6 and argv[5] == "--ci")
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
