#!/usr/bin/env python3
# heap_pages.py PID [CENSUS_FILE]: run as root at a server's rest (glibc 2.36
# with libc6-dbg: gdb reads each arena's top). Walks every C library heap's
# chunks (the main [heap] and the 64 MiB-aligned arena heaps) and sets them
# against the resident pages (pagemap): how much of the resident heap memory
# holds chunks in use, and how the bytes in use spread over resident pages
# (pages with none are mostly the arenas' top chunks, which malloc_trim does
# not hand back for arenas other than the main one). With CENSUS_FILE, the
# count of chunks in use per size and the first bytes of some of them are
# pickled there; two such files from two rests show which objects grew.
import struct, sys, subprocess

pid = int(sys.argv[1])
PAGE = 4096
HEAP_INFO = 48
MSTATE = 2200

def maps():
    out = []
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            fs = line.split()
            lo, hi = (int(x, 16) for x in fs[0].split("-"))
            name = fs[5] if len(fs) > 5 else ""
            out.append((lo, hi, fs[1], name))
    return out

def gdb_main():
    r = subprocess.run(["gdb", "-batch", "-nx", "-p", str(pid), "-ex", "p/x mp_.sbrk_base", "-ex", "p/x main_arena.top"],
                       capture_output=True, text=True)
    vals = [int(l.split("=")[1].split()[0], 16) for l in r.stdout.splitlines() if l.startswith("$")]
    return vals[0], vals[1]

mem = open(f"/proc/{pid}/mem", "rb")
pm = open(f"/proc/{pid}/pagemap", "rb")

def resident(lo, hi):
    pm.seek(lo // PAGE * 8)
    data = pm.read((hi - lo) // PAGE * 8)
    return [bool(v >> 63 & 1) for v in struct.unpack(f"{len(data)//8}Q", data)]

def walk(lo, start, end, top):
    """Chunks from start to end (the top chunk ends the walk); returns per-page live bytes, free histogram."""
    mem.seek(lo)
    buf = mem.read(end - lo)
    npages = (end - lo) // PAGE
    live = [0] * npages
    freeb = [0] * npages
    free_sizes = {}
    p = start
    chunks = []
    while p < end:
        size = struct.unpack_from("Q", buf, p - lo + 8)[0] & ~7
        if size == 0 or p + size > end:
            break
        chunks.append((p, size))
        if p == top:
            break
        p += size
    for i, (p, size) in enumerate(chunks):
        if p == top:
            inuse = False
        else:
            nxt = p + size
            inuse = bool(struct.unpack_from("Q", buf, nxt - lo + 8)[0] & 1) if nxt + 16 <= end else True
        if inuse and p != top:
            CENSUS[size] = CENSUS.get(size, 0) + 1
            if len(SAMPLES.setdefault(size, [])) < 400:
                SAMPLES[size].append(bytes(buf[p - lo + 16:p - lo + min(size, 200)]))
        target = live if inuse else freeb
        if not inuse and p != top:
            b = 0 if size < 1024 else 1 if size < 4096 else 2 if size < 65536 else 3
            free_sizes[b] = free_sizes.get(b, 0) + size
        a = p
        while a < p + size:
            pg = (a - lo) // PAGE
            nxt_pg = lo + (pg + 1) * PAGE
            seg = min(nxt_pg, p + size) - a
            if pg < npages:
                target[pg] += seg
            a += seg
    return live, freeb, free_sizes, len(chunks)

CENSUS = {}
SAMPLES = {}
sbrk, main_top = gdb_main()
tot = {"res": 0, "live": 0, "zero_live_pages": 0, "hist": [0] * 5, "free_sizes": {}}
for lo, hi, perm, name in maps():
    if perm[0] != "r":
        continue
    if name == "[heap]":
        start, end, top = sbrk + 0x10, hi, main_top   # first chunk after the alignment
        # glibc's first main chunk is at sbrk_base aligned: find it by the size field
        start = sbrk
        while struct.unpack_from("Q", (mem.seek(start + 8), mem.read(8))[1])[0] == 0:
            start += 16
        top = main_top
        walk_lo = lo
    elif not name and lo % (64 << 20) == 0:
        mem.seek(lo)
        ar_ptr, prev = struct.unpack("QQ", mem.read(16))
        start = lo + HEAP_INFO + (MSTATE if prev == 0 else 0)
        start = (start + 16 + 15) // 16 * 16 - 16
        walk_lo = lo
        end = hi
        r = subprocess.run(["gdb", "-batch", "-nx", "-p", str(pid), "-ex", f"p/x ((struct malloc_state*){ar_ptr:#x})->top"],
                           capture_output=True, text=True)
        top = int([l for l in r.stdout.splitlines() if l.startswith("$")][0].split("=")[1], 16)
    else:
        continue
    res = resident(lo, hi)
    live, freeb, fs, n = walk(lo, start, hi, top)
    r_pages = [i for i in range(len(res)) if res[i] and i < len(live)]
    rl = sum(min(live[i], PAGE) for i in r_pages)
    hist = [0] * 5
    for i in r_pages:
        f = live[i] / PAGE
        hist[0 if f == 0 else 1 if f < .25 else 2 if f < .5 else 3 if f < .75 else 4] += 1
    print(f"{name or 'arena'} {lo:#x} chunks={n} resident={len(r_pages)*PAGE/2**20:.1f}MiB live-in-resident={rl/2**20:.1f}MiB "
          f"pages by live share 0/<25/<50/<75/>=75%: {hist} free by size <1K/<4K/<64K/>=64K MiB: "
          + "/".join(f"{fs.get(b,0)/2**20:.1f}" for b in range(4)))
    tot["res"] += len(r_pages) * PAGE
    tot["live"] += rl
    for k in range(5):
        tot["hist"][k] += hist[k]
print(f"TOTAL resident {tot['res']/2**20:.1f} MiB, live in it {tot['live']/2**20:.1f} MiB; pages by live share 0/<25/<50/<75/>=75%: {tot['hist']}")

if len(sys.argv) > 2:
    import pickle
    with open(sys.argv[2], "wb") as f:
        pickle.dump((CENSUS, SAMPLES), f)
