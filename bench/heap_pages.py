#!/usr/bin/env python3
# Walks a running server's glibc heaps (the main heap and the thread arenas',
# read from /proc/PID/mem: root or ptrace rights) and reports what keeps
# their pages resident: the bytes in use by content class (a history line, a
# UUID, an OSC path, other text, other), the resident pages grouped by the
# classes of the blocks in use on them, and the commonest block sizes. Only
# resident pages are read, so the probe brings no page in. Blocks in a
# thread's cache count as free. With `samples`, that many blocks of each
# class and size up to 128 bytes are printed.
#   heap_pages.py PID [samples]
import collections, re, struct, sys

pid = sys.argv[1]
samples = int(sys.argv[2]) if len(sys.argv) > 2 else 0
PAGE = 4096

def regions():
    out = []
    for line in open(f"/proc/{pid}/maps"):
        parts = line.split()
        lo, hi = (int(x, 16) for x in parts[0].split("-"))
        name = parts[5] if len(parts) > 5 else ""
        # the main heap and the thread arenas' heaps (64 MiB aligned); never
        # the thread stacks, whose untouched pages a read would bring in
        if parts[1].startswith("rw") and (name == "[heap]" or (name == "" and lo % (64 << 20) == 0)):
            out.append((lo, hi, name))
    return out

def resident_pages(lo, hi):
    n = (hi - lo) // PAGE
    with open(f"/proc/{pid}/pagemap", "rb") as f:
        f.seek(lo // PAGE * 8)
        data = f.read(n * 8)
    return {lo + i * PAGE for i in range(n) if struct.unpack_from("<Q", data, i * 8)[0] >> 63}

mem = open(f"/proc/{pid}/mem", "rb")

def read(lo, hi, resident):
    """The region, its pages that are not resident read as zeros (reading them would bring them in)."""
    out = bytearray(hi - lo)
    for page in sorted(resident):
        mem.seek(page)
        out[page - lo: page - lo + PAGE] = mem.read(PAGE)
    return bytes(out)

def walk(buf, base, start):
    """Chunks from offset start: (addr, size, in_use) or None when the chain breaks."""
    chunks = []
    off = start
    end = len(buf)
    while off + 16 <= end:
        size = struct.unpack_from("<Q", buf, off + 8)[0]
        csize = size & ~7
        if csize < 32 or off + csize > end:
            return None
        if off + csize == end:  # top chunk
            chunks.append((base + off, csize, False, True))
            return chunks
        nxt = struct.unpack_from("<Q", buf, off + csize + 8)[0]
        chunks.append((base + off, csize, bool(nxt & 1), False))
        off += csize
    return None

def classify(data):
    if data.startswith(b'{"id":"'):
        return "history line"
    if re.match(rb"^[0-9a-f]{8}-[0-9a-f]{4}-", data):
        return "uuid text"
    if data[:1] == b"/" and data[1:2].isalpha():
        return "osc path text"
    printable = sum(32 <= b < 127 for b in data[:64])
    if len(data) >= 16 and printable >= min(len(data), 64) * 0.9:
        return "text"
    return "other"

report = collections.Counter()
pages_by_class = collections.Counter()
sizes = collections.Counter()
inuse_bytes = 0
free_bytes = 0
resident_total = 0
shown = collections.Counter()
arenas = 0
tops = 0
for lo, hi, name in regions():
    res = resident_pages(lo, hi)
    try:
        buf = read(lo, hi, res)
    except OSError:
        continue
    chunks = None
    if name == "[heap]":
        chunks = walk(buf, lo, 0)
    else:
        # a thread arena's heap: heap_info (and for the first heap the arena)
        # before the first block
        heap_size = struct.unpack_from("<Q", buf, 16)[0]  # heap_info.size
        if not 0 < heap_size <= len(buf):
            continue
        for start in range(0x20, 0x1000, 0x10):
            size = struct.unpack_from("<Q", buf, start + 8)[0]
            if size & 2 or (size & ~7) < 32:
                continue
            chunks = walk(buf[:heap_size], lo, start)
            if chunks and len(chunks) > 4:
                break
            chunks = None
    if not chunks:
        continue
    arenas += 1
    resident_total += len(res)
    # the tcache key: the most common second word among small "in-use" blocks
    keys = collections.Counter(struct.unpack_from("<Q", buf, a - lo + 24)[0] for a, s, u, t in chunks if u and s <= 1040)
    key = keys.most_common(1)[0][0] if keys and keys.most_common(1)[0][1] > 20 else None
    page_classes = collections.defaultdict(set)
    top_addr, top_size = chunks[-1][0], chunks[-1][1]
    top_resident = sum(1 for page in res if top_addr + 16 <= page and page + PAGE <= top_addr + top_size)
    tops += top_resident
    for addr, size, used, top in chunks:
        data = buf[addr - lo + 16: addr - lo + min(size, 16 + 256)]
        if used and key is not None and size <= 1040 and struct.unpack_from("<Q", buf, addr - lo + 24)[0] == key:
            used = False  # in a thread's cache
        if not used:
            free_bytes += size
            continue
        inuse_bytes += size
        cls = classify(data)
        sizes[size] += 1
        first = (addr + 16) // PAGE * PAGE
        last = (addr + size - 1) // PAGE * PAGE
        for page in range(first, last + PAGE, PAGE):
            if page in res:
                page_classes[page].add(cls)
        report[cls] += size
        if samples and shown[(cls, size)] < samples and size <= 128:
            shown[(cls, size)] += 1
            print(f"  sample {cls} {size}: {data[:100]!r}")
    for page, classes in page_classes.items():
        pages_by_class[" + ".join(sorted(classes))] += 1
    print(f"{name or 'arena heap'} {hex(lo)}: {(hi - lo) >> 10} KiB mapped, {len(res) * 4} KiB resident, "
          f"{len(page_classes) * 4} KiB with blocks in use, {top_resident * 4} KiB resident in its free top")

print(f"heaps walked: {arenas}, resident {resident_total * 4} KiB, in use {inuse_bytes >> 10} KiB, free {free_bytes >> 10} KiB")
print(f"resident in the heaps' free tops: {tops * 4} KiB")
print("in-use bytes by class:")
for cls, n in report.most_common():
    print(f"  {cls}: {n >> 10} KiB")
print("resident pages by the classes of the blocks in use on them:")
for cls, n in pages_by_class.most_common(12):
    print(f"  {cls}: {n} pages ({n * 4} KiB)")
print("most common in-use block sizes:", sizes.most_common(12))
