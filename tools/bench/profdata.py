"""Reads rustc's `-Z self-profile` output (`.mm_profdata`, format 9).

The file is "MMPD" and a u32 version, then pages: a tag byte (0 events,
1 string data, 2 string index), a u32 length and that many bytes. Pages of
one tag joined make a stream, each stream starting with its own 8-byte
header (magic, version). All integers are little-endian.

Events are 32 bytes: kind (u64 string id), id (u64 string id), thread
(u32), then 48-bit start and end counts in ns: start low u32, end low
u32, and a u32 whose high half is start's bits 32..47 and whose low half is
end's. An end of 0xFFFF_FFFF_FFFF marks an instant event, 0xFFFF_FFFF_FFFE
an integer event (a count in the start field); neither is an interval.

A string is a list of components up to a 0xFF byte: UTF-8 text, or 0xFE
and a u64 id of another string whose text goes there. Ids up to
METADATA_ID are virtual and found through the index (pairs of u64 id, u64
address); the others are an address in the data stream plus FIRST_REGULAR.
An event id's text is its label, then for each argument 0x1E and the
argument.
"""

import struct

PAGE_EVENTS, PAGE_STRING_DATA, PAGE_STRING_INDEX = 0, 1, 2
HEADER_SIZE = 8
EVENT = struct.Struct("<QQIIII")
METADATA_ID = 100_000_001
FIRST_REGULAR_ID = 100_000_003
TERMINATOR, STRING_REF = 0xFF, 0xFE
ARG_SEPARATOR = "\x1e"
FIRST_MARKER = 0xFFFF_FFFF_FFFE  # integer events; instant events are one above


class FormatError(Exception):
    pass


def split_streams(data):
    if data[:4] != b"MMPD":
        raise FormatError("not a measureme paged file")
    (version,) = struct.unpack_from("<I", data, 4)
    if version != 9:
        raise FormatError(f"file format {version}; this reader knows 9")
    streams = {PAGE_EVENTS: bytearray(), PAGE_STRING_DATA: bytearray(), PAGE_STRING_INDEX: bytearray()}
    pos = HEADER_SIZE
    while pos < len(data):
        tag = data[pos]
        (size,) = struct.unpack_from("<I", data, pos + 1)
        streams[tag] += data[pos + 5 : pos + 5 + size]
        pos += 5 + size
    return streams


class StringTable:
    def __init__(self, data, index):
        self.data = bytes(data)
        self.index = {}
        for pos in range(HEADER_SIZE, len(index), 16):
            string_id, addr = struct.unpack_from("<QQ", index, pos)
            self.index[string_id] = addr
        self.cache = {}

    def address(self, string_id):
        if string_id <= METADATA_ID:
            return self.index.get(string_id)
        return string_id - FIRST_REGULAR_ID

    def get(self, string_id):
        text = self.cache.get(string_id)
        if text is None:
            text = self._decode(string_id)
            self.cache[string_id] = text
        return text

    def _decode(self, string_id):
        pos = self.address(string_id)
        if pos is None:
            return "<unknown>"
        data, parts = self.data, []
        while True:
            byte = data[pos]
            if byte == TERMINATOR:
                return "".join(parts)
            if byte == STRING_REF:
                (ref,) = struct.unpack_from("<Q", data, pos + 1)
                parts.append(self.get(ref))
                pos += 9
                continue
            end = pos
            while data[end] not in (TERMINATOR, STRING_REF):
                end += 1
            parts.append(data[pos:end].decode("utf-8", "replace"))
            pos = end


def events(path):
    """Yields (kind, label, args, thread, start_ns, end_ns) for every
    interval event of the file."""
    with open(path, "rb") as f:
        streams = split_streams(f.read())
    strings = StringTable(streams[PAGE_STRING_DATA], streams[PAGE_STRING_INDEX])
    raw = streams[PAGE_EVENTS]
    for pos in range(HEADER_SIZE, len(raw) - EVENT.size + 1, EVENT.size):
        kind, event_id, thread, start_low, end_low, upper = EVENT.unpack_from(raw, pos)
        start = start_low | ((upper & 0xFFFF0000) << 16)
        end = end_low | ((upper & 0xFFFF) << 32)
        if end >= FIRST_MARKER:
            continue
        label, *args = strings.get(event_id).split(ARG_SEPARATOR)
        yield strings.get(kind), label, args, thread, start, end


def activity_total(path, label):
    """Sum of the durations of the events named `label`, in ns, and their
    number. Nested events of the same label are counted once."""
    spans = sorted(
        (start, end) for _, name, _, thread, start, end in events(path) if name == label
    )
    total, count, reach = 0, 0, -1
    for start, end in spans:
        count += 1
        if start >= reach:
            total += end - start
            reach = end
        elif end > reach:
            total += end - reach
            reach = end
    return total, count


if __name__ == "__main__":
    import collections
    import sys

    totals = collections.Counter()
    counts = collections.Counter()
    for kind, label, args, thread, start, end in events(sys.argv[1]):
        totals[label] += end - start
        counts[label] += 1
    for label, ns in totals.most_common(int(sys.argv[2]) if len(sys.argv) > 2 else 30):
        print(f"{ns / 1e6:10.3f} ms {counts[label]:8d}  {label}")
