#!/usr/bin/env python3
"""What a process and its descendants (the web engine's processes) take while a step runs.

  proc_usage.py PID SECONDS
      Samples every 50 ms for SECONDS, then prints "HOST_CPU TREE_CPU PEAK_GROWTH": the CPU
      seconds (user + system) the process itself and the whole tree spent meanwhile, and the
      tree's largest resident memory above its first sample, in MB.
"""
import os
import sys
import time

TICKS = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")


def stat_of(pid):
    """(parent, CPU ticks, resident pages) of a live process, or None."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            text = f.read()
        with open(f"/proc/{pid}/statm") as f:
            resident = int(f.read().split()[1])
    except (OSError, IndexError, ValueError):
        return None
    # The command name may hold spaces and brackets: the fields follow its last ")".
    fields = text[text.rindex(")") + 2:].split()
    return int(fields[1]), int(fields[11]) + int(fields[12]), resident


def tree(root):
    """{pid: (CPU ticks, resident pages)} of the process and its descendants."""
    stats = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            s = stat_of(int(name))
            if s:
                stats[int(name)] = s
    found, todo = {}, [root]
    while todo:
        pid = todo.pop()
        if pid in stats and pid not in found:
            found[pid] = stats[pid][1:]
            todo.extend(p for p, s in stats.items() if s[0] == pid)
    return found


def main(argv):
    root, seconds = int(argv[1]), float(argv[2])
    first = tree(root)
    if root not in first:
        print(f"no process {root}", file=sys.stderr)
        return 1
    start_rss = sum(r for _, r in first.values())
    peak = start_rss
    # CPU of processes that end meanwhile is the last sample of them.
    last = dict(first)
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        time.sleep(0.05)
        now = tree(root)
        last.update(now)
        peak = max(peak, sum(r for _, r in now.values()))
    host = (last[root][0] - first[root][0]) / TICKS
    spent = sum(cpu - first.get(pid, (0, 0))[0] for pid, (cpu, _) in last.items()) / TICKS
    print(f"{host:.2f} {spent:.2f} {(peak - start_rss) * PAGE / 1e6:.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
