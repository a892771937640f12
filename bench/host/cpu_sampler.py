#!/usr/bin/env python3
"""CPU of a process and all its descendants, sampled once a second for SECONDS.

  cpu_sampler.py PID SECONDS [CONTROL_URL]

With CONTROL_URL (the stand-in's control address) each second also reads how many requests the
service has answered, so the seconds in which requests ran can be told from the quiet ones.
Prints one JSON line: total CPU ms, requests, CPU ms of the seconds with and without requests, and
each second's CPU ms and whether requests ran in it (so a reference's same seconds can be taken).
"""
import json
import os
import sys
import time
import urllib.request

TICK = os.sysconf("SC_CLK_TCK")


def tree(pid):
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                todo.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return pids


def cpu_ms(pid):
    total = 0
    for p in tree(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total * 1000 / TICK


def requests(control):
    with urllib.request.urlopen(control + "/control/state", timeout=5) as r:
        counts = json.load(r).get("request_counts", {})
    return sum(n for path, n in counts.items() if path.startswith("/api/"))


def main():
    pid, seconds = int(sys.argv[1]), int(sys.argv[2])
    control = sys.argv[3].rstrip("/") if len(sys.argv) > 3 else None
    busy_cpu = quiet_cpu = 0.0
    busy_s = quiet_s = 0
    count = 0
    per_second, with_requests = [], []
    start_cpu = last_cpu = cpu_ms(pid)
    last_req = requests(control) if control else 0
    next_at = time.monotonic()
    for _ in range(seconds):
        next_at += 1
        time.sleep(max(0, next_at - time.monotonic()))
        now_cpu = cpu_ms(pid)
        now_req = requests(control) if control else 0
        slice_cpu = now_cpu - last_cpu
        per_second.append(round(slice_cpu, 1))
        with_requests.append(now_req != last_req)
        if now_req != last_req:
            busy_cpu += slice_cpu
            busy_s += 1
            count += now_req - last_req
        else:
            quiet_cpu += slice_cpu
            quiet_s += 1
        last_cpu, last_req = now_cpu, now_req
    print(json.dumps({
        "seconds": seconds,
        "cpu_ms": round(last_cpu - start_cpu),
        "requests": count,
        "request_seconds": busy_s,
        "request_seconds_cpu_ms": round(busy_cpu),
        "quiet_cpu_ms_per_s": round(quiet_cpu / quiet_s, 2) if quiet_s else None,
        "per_second": per_second,
        "with_requests": with_requests,
    }))


main()
