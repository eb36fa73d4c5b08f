"""PNG pictures read with the standard library: as rows of 0xRRGGBB values
(read_png) or as packed RGB bytes (read_png_rgb).

DOSBox writes its screenshots as 8-bit palette pictures, our headless front
end as 8-bit RGB, the page's canvas comes as RGB; all are plain (not
interlaced) files. Only such files are read: bit depth 8, colour types 2
(RGB), 3 (palette) and 6 (RGB with alpha, the alpha dropped).
"""
import struct
import zlib


class Picture:
    def __init__(self, width, height, pixels, palette=None, indexes=None):
        self.width = width
        self.height = height
        self.pixels = pixels      # list of rows, each a list of 0xRRGGBB
        self.palette = palette    # list of 0xRRGGBB for palette files
        self.indexes = indexes    # list of rows of palette indexes, or None

    def at(self, x, y):
        return self.pixels[y][x]


def _unfilter(raw, height, stride, bpp):
    rows = []
    previous = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif kind == 2:
            for i in range(stride):
                line[i] = (line[i] + previous[i]) & 255
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = previous[i]
                c = previous[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + predictor) & 255
        elif kind != 0:
            raise ValueError('unknown PNG filter %d' % kind)
        rows.append(line)
        previous = line
    return rows


_CHANNELS = {2: 3, 3: 1, 6: 4}


def _decode(path):
    """Width, height, colour type, palette and the unfiltered rows."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('%s is not a PNG file' % path)
    pos = 8
    idat = []
    palette = None
    width = height = depth = colour = interlace = None
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
        elif kind == b'PLTE':
            palette = [body[i] << 16 | body[i + 1] << 8 | body[i + 2] for i in range(0, len(body), 3)]
        elif kind == b'IDAT':
            idat.append(body)
        elif kind == b'IEND':
            break
    if depth != 8 or interlace != 0 or colour not in _CHANNELS:
        raise ValueError('%s: only 8-bit RGB, RGBA or palette PNGs are read (depth %s, colour type %s)'
                         % (path, depth, colour))
    bpp = _CHANNELS[colour]
    rows = _unfilter(zlib.decompress(b''.join(idat)), height, width * bpp, bpp)
    return width, height, colour, palette, rows


def _rgb_rows(colour, rows):
    """Each row as packed RGB bytes (alpha dropped)."""
    if colour == 6:
        return [bytes(b for i, b in enumerate(row) if i % 4 != 3) for row in rows]
    return [bytes(row) for row in rows]


def read_png(path):
    width, height, colour, palette, rows = _decode(path)
    if colour == 3:
        pixels = [[palette[i] for i in row] for row in rows]
        return Picture(width, height, pixels, palette, [list(row) for row in rows])
    pixels = [[row[i] << 16 | row[i + 1] << 8 | row[i + 2] for i in range(0, len(row), 3)]
              for row in _rgb_rows(colour, rows)]
    return Picture(width, height, pixels)


def read_png_rgb(path):
    """Width, height and the RGB bytes (3 a pixel, rows top to bottom)."""
    width, height, colour, palette, rows = _decode(path)
    if colour == 3:
        return width, height, b''.join(bytes(b for i in row for b in palette[i].to_bytes(3, 'big')) for row in rows)
    return width, height, b''.join(_rgb_rows(colour, rows))


def first_difference(a, b, width):
    """Where two RGB byte strings of pictures `width` wide first differ."""
    for i in range(min(len(a), len(b))):
        if a[i] != b[i]:
            return 'first difference at x=%d y=%d' % ((i // 3) % width, (i // 3) // width)
    return 'lengths %d and %d' % (len(a), len(b))


def is_complete_png(path):
    """True once a picture file has been written to its end."""
    try:
        with open(path, 'rb') as f:
            data = f.read()
    except OSError:
        return False
    return data[:8] == b'\x89PNG\r\n\x1a\n' and data[-12:-8] == b'\x00\x00\x00\x00' and data[-8:-4] == b'IEND'
