#!/usr/bin/env python3
# smaps_split.py PID TAG [GDB_EVERY]: watches a server; at each rest (no CPU
# used for QUIET seconds) splits its PSS by mapping kind from
# /proc/PID/smaps (main heap, arena heaps, thread stacks, other anonymous,
# libraries, the program, other files) and prints one line with the thread
# count. Every GDB_EVERY rests it also writes malloc_info's XML through gdb
# to /tmp/malloc_TAG_N.xml and adds each arena's system and free MiB.
import os, sys, time, subprocess

pid = int(sys.argv[1])
tag = sys.argv[2]
gdb_every = int(sys.argv[3]) if len(sys.argv) > 3 else 0
QUIET = 4.0
MiB = 1024.0

def cpu():
    with open(f"/proc/{pid}/stat") as f:
        parts = f.read().rsplit(")", 1)[1].split()
    return int(parts[11]) + int(parts[12])

def threads():
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("Threads:"):
                return int(line.split()[1])
    return 0

def mappings():
    maps = []
    cur = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            first = line.split(None, 1)[0]
            if "-" in first and not first.endswith(":"):
                fields = line.split(None, 5)
                lo, hi = (int(x, 16) for x in fields[0].split("-"))
                cur = {"lo": lo, "hi": hi, "perm": fields[1], "name": fields[5].strip() if len(fields) > 5 else "",
                       "Pss": 0, "Rss": 0, "Anonymous": 0}
                maps.append(cur)
            else:
                key = first.rstrip(":")
                if key in ("Pss", "Rss", "Anonymous"):
                    cur[key] = int(line.split()[1])
    return maps

def classify(maps):
    # thread stacks: rw anon just above a 4 KiB ---p guard; arena heaps: 64 MiB aligned
    kinds = {}
    counts = {}
    by_lo = {m["lo"]: m for m in maps}
    by_hi = {m["hi"]: m for m in maps}
    for m in maps:
        name, size = m["name"], m["hi"] - m["lo"]
        if name == "[heap]":
            k = "main-heap"
        elif name == "[stack]":
            k = "main-stack"
        elif name.startswith("["):
            k = "other-special"
        elif name:
            if ".so" in name:
                k = "shared-libs"
            elif name.endswith(os.path.basename(name)) and "ambrix-server" in name:
                k = "binary"
            else:
                k = "files:" + os.path.basename(name)[:30]
        else:
            below = by_hi.get(m["lo"])
            if m["perm"].startswith("---"):
                k = "anon-noaccess"
            elif below is not None and below["perm"].startswith("---") and below["hi"] - below["lo"] == 4096 and not below["name"]:
                k = "thread-stack"
            elif m["lo"] % (64 << 20) == 0:
                k = "arena-heap"
            else:
                k = "anon-other"
        kinds[k] = kinds.get(k, 0) + m["Pss"]
        counts[k] = counts.get(k, 0) + 1
    return kinds, counts

def gdb_stats(n):
    out = f"/tmp/malloc_{tag}_{n}.xml"
    cmd = ["gdb", "-batch", "-nx", "-p", str(pid),
           "-ex", f'set $f = (void*)fopen("{out}", "w")',
           "-ex", "call (int)malloc_info(0, $f)",
           "-ex", "call (int)fclose($f)"]
    subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    # sum per arena: system current vs free bytes
    try:
        import xml.etree.ElementTree as ET
        root = ET.parse(out).getroot()
        s = []
        for h in root.findall("heap"):
            total = {t.get("type"): int(t.get("size")) for t in h.findall("total")}
            sysc = [int(x.get("size")) for x in h.findall("system") if x.get("type") == "current"]
            s.append(f"a{h.get('nr')}:sys{sysc[0]/1048576:.1f}/free{(total.get('fast',0)+total.get('rest',0))/1048576:.1f}")
        tot = {t.get("type"): int(t.get("size")) for t in root.findall("total")}
        sysc = [int(x.get("size")) for x in root.findall("system") if x.get("type") == "current"]
        return " ".join(s) + f" | mmap {tot.get('mmap',0)/1048576:.1f} sys {sysc[0]/1048576:.1f} free {(tot.get('fast',0)+tot.get('rest',0))/1048576:.1f}"
    except Exception as e:
        return f"gdb failed: {e}"

start = time.time()
last_cpu, last_change, taken, rests = cpu(), time.time(), False, 0
while True:
    try:
        c = cpu()
    except FileNotFoundError:
        break
    now = time.time()
    if c - last_cpu > 5:
        last_cpu, last_change, taken = c, now, False
    elif c != last_cpu and not taken:
        last_cpu, last_change = c, now
    elif not taken and now - last_change >= QUIET:
        try:
            kinds, counts = classify(mappings())
        except FileNotFoundError:
            break
        rests += 1
        total = sum(kinds.values())
        parts = " ".join(f"{k}={v/MiB:.1f}({counts[k]})" for k, v in sorted(kinds.items(), key=lambda kv: -kv[1]) if v >= 100)
        line = f"{tag} t={(now-start)/60:5.1f}m rest#{rests} threads={threads()} PSS={total/MiB:.1f} {parts}"
        if gdb_every and rests % gdb_every == 1:
            line += " || " + gdb_stats(rests)
        print(line, flush=True)
        taken = True
    time.sleep(0.5)
