"""Which frames of a DOSBox video capture changed, and where.

DOSBox records one AVI frame per displayed frame (one per vertical retrace)
with its ZMBV codec: a zlib stream running through the whole file, each
frame a flags byte (bit 0: key frame, followed by a 6-byte header naming the
block size), then for a delta frame two bytes per block (bit 0 of the first:
the block's pixels changed; the rest: a motion vector). A block that
changed or moved is a change; key frames count as changed everywhere.
"""
import struct
import zlib


def video_chunks(path):
    """The payloads of the video chunks ('00dc') in file order. DOSBox writes
    the headers when it closes the file; of a file still being written the
    complete chunks so far, found from the first video chunk."""
    with open(path, 'rb') as f:
        data = f.read()
    chunks = []

    def walk(start, end):
        pos = start
        while pos + 8 <= end:
            kind, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
            if kind in (b'LIST', b'RIFF'):
                if size < 4 or pos + 8 + size > end:
                    size = end - pos - 8
                walk(pos + 12, pos + 8 + size)
            elif pos + 8 + size > end:
                break
            elif kind == b'00dc':
                chunks.append(data[pos + 8:pos + 8 + size])
            pos += 8 + size + (size & 1)
    if data[:4] == b'RIFF' and data[8:12] == b'AVI ':
        walk(12, len(data))
    elif data.find(b'00dc') >= 0:
        walk(data.find(b'00dc'), len(data))
    return chunks


def changed_rows(path, width, height):
    """For every frame, the set of block rows (of the frame's block height)
    in which something changed, and that block height."""
    inflater = None
    block_w = block_h = 16
    frames = []
    for chunk in video_chunks(path):
        if not chunk:
            frames.append(set())  # DOSBox writes an empty chunk for a dropped frame
            continue
        flags = chunk[0]
        if flags & 1:
            _, _, compression, _, block_w, block_h = chunk[1:7]
            if compression != 1:
                raise ValueError('only zlib-compressed ZMBV is read')
            inflater = zlib.decompressobj()
            inflater.decompress(chunk[7:])
            frames.append(set(range((height + block_h - 1) // block_h)))
            continue
        payload = inflater.decompress(chunk[1:])
        if flags & 2:
            payload = payload[768:]  # the palette's changes
        columns = (width + block_w - 1) // block_w
        rows = (height + block_h - 1) // block_h
        changed = set()
        for block in range(columns * rows):
            if payload[2 * block] or payload[2 * block + 1]:
                changed.add(block // columns)
        frames.append(changed)
    return frames, block_h


def frames_with_changes(path, width, height, top, bottom):
    """Indexes of the frames that changed something in lines top..bottom-1."""
    frames, block_h = changed_rows(path, width, height)
    wanted = set(range(top // block_h, (bottom + block_h - 1) // block_h))
    return [i for i, rows in enumerate(frames) if rows & wanted]
