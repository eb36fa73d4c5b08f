"""Comparing a DOSBox screenshot with the headless front end's shot of the
same screen.

Both sides put out the VGA's colours: DOSBox widens each 6-bit DAC value as
(v << 2) | (v >> 4), and so does our emulated PC, so equal DAC contents give
equal RGB values and the pictures are compared pixel by pixel in RGB.

Geometry: both show the magazine at 640x400 and the intro at 320x200. The
text screen is 720x400 on our PC (9-dot cells, as a VGA shows mode 03h);
DOSBox 0.74 with its default S3 card draws 8-dot cells (640x400). The ninth
column of a cell repeats the eighth (line-drawing characters) or is
background, so it carries nothing of its own: the host's text shot is
narrowed to the first 8 columns of each cell before comparing.
"""
from harness.png import Picture, read_png

# Regions of the magazine screen (640x400).
STATUS_TOP = 320
# Level meters: byte columns 37, 39, 41, 43, segments on lines 368-398. They
# show the channels' loudness at the moment of the shot.
METER_COLUMNS = (37, 39, 41, 43)
METER_TOP, METER_BOTTOM = 368, 399
# A falling point is the fourth pixel of a byte in lines 320-399, shown as
# colour 1 where plane 0 was empty; where it is lies in the timing.
POINT_PIXEL = 3


def read_png_file(path):
    return read_png(path)


def crop(picture, top, bottom):
    """Lines top to bottom - 1 of a picture."""
    return Picture(picture.width, bottom - top, picture.pixels[top:bottom], picture.palette)


def narrow_text_cells(picture):
    """A 720-wide text screen as 640 wide: the first 8 dots of each cell."""
    if picture.width != 720:
        return picture
    rows = [[row[x] for x in range(720) if x % 9 != 8] for row in picture.pixels]
    return Picture(640, picture.height, rows)


# The mouse pointers, 16x16 from their hot spots (at the tip). Both drivers
# put the pointer at the screen's centre. Ours is switched to mode 12h
# (int 33h function 28h) and so centres it at (320, 240) of 640x480; DOSBox
# 0.74 keeps the 640x200 geometry of mode 0Eh, whose centre is (320, 100), and
# no key moves either pointer.
POINTERS = ((320, 100), (320, 240))


def magazine_mask(palette):
    """allowed(x, y, a, b): whether pixels a and b at (x, y) may differ on the
    magazine screen: inside a level meter, or where a falling point may be
    (a point pixel of the status area whose colours differ in plane 0 only:
    a point sets plane 0 wherever that byte of plane 0 is empty, status text
    in colours 10-12 included). `palette` is that of a DOSBox screenshot of
    the magazine: DOSBox 0.74 writes 16-colour pictures with the colour
    number as the index and the DAC register the attribute palette picks for
    it as the entry, so entry c is the RGB of colour c."""
    rgb = palette[:16]
    point_pairs = {(rgb[c], rgb[c ^ 1]) for c in range(16)}

    def allowed(x, y, a, b):
        if any(px <= x < px + 16 and py <= y < py + 16 for px, py in POINTERS):
            return True
        if y < STATUS_TOP:
            return False
        if METER_TOP <= y <= METER_BOTTOM and x // 8 in METER_COLUMNS:
            return True
        return x % 8 == POINT_PIXEL and (a, b) in point_pairs
    return allowed


def no_mask(x, y, a, b):
    return False


def differences(dosbox, host, allowed=no_mask, limit=20):
    """Pixels that differ and are not allowed to: [(x, y, dosbox, host)].
    A size mismatch is reported as one entry with x = y = -1."""
    if (dosbox.width, dosbox.height) != (host.width, host.height):
        return [(-1, -1, (dosbox.width, dosbox.height), (host.width, host.height))]
    found = []
    for y in range(host.height):
        drow, hrow = dosbox.pixels[y], host.pixels[y]
        if drow == hrow:
            continue
        for x in range(host.width):
            a, b = drow[x], hrow[x]
            if a != b and not allowed(x, y, a, b):
                found.append((x, y, a, b))
                if len(found) >= limit:
                    return found
    return found


def describe(found):
    if not found:
        return 'identical'
    if found[0][0] < 0:
        return 'sizes differ: DOSBox %s, host %s' % (found[0][2], found[0][3])
    return ', '.join('(%d,%d) DOSBox %06X host %06X' % d for d in found)


def read_rom_font(generated_cpp):
    """The emulated PC's 8x16 ROM font (4096 bytes) from the table the build
    generates for it."""
    import re
    with open(generated_cpp) as f:
        text = f.read()
    body = text[text.index('{', text.index('kFont')):]
    values = bytes(int(v, 16) for v in re.findall(r'0x([0-9A-Fa-f]{2})', body[:body.index('};')]))
    if len(values) != 4096:
        raise ValueError('%s: %d font bytes, 4096 expected' % (generated_cpp, len(values)))
    return values


def read_text_screen(picture, font):
    """The characters of a 640x400 text screen of 8x16 cells, recognised by
    their glyphs in `font`: 25 strings of 80 characters (code page 437 as
    Latin-1 code points; '\\0' where a cell matches no glyph)."""
    glyphs = {}
    for code in range(255, -1, -1):  # the lowest code wins among equal glyphs
        glyphs[font[code * 16:code * 16 + 16]] = code
    lines = []
    for row in range(picture.height // 16):
        line = []
        for column in range(picture.width // 8):
            cell = [picture.pixels[row * 16 + r][column * 8:column * 8 + 8] for r in range(16)]
            colours = {p for r in cell for p in r}
            if len(colours) == 1:
                line.append(' ')
                continue
            code = None
            counts = {c: sum(r.count(c) for r in cell) for c in colours}
            for ink in sorted(colours, key=lambda c: counts[c]):  # ink is mostly the smaller part
                bits = bytes(sum(0x80 >> x for x in range(8) if r[x] == ink) for r in cell)
                if bits in glyphs:
                    code = glyphs[bits]
                    break
            line.append(chr(code) if code is not None else '\0')
        lines.append(''.join(line))
    return lines
