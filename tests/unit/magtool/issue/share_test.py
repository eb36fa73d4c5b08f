#!/usr/bin/python3
"""What a published page shares: the tags link previews read (parsed as a
browser parses the head), the picture of the contents menu (the headless
shot of `magtool preview --shots`, scaled to 4:3 on a 1200x630 card) and
the icon (a square of the frame as drawn).

Usage: share_test.py --magtool BUILD/magtool --diskmag BUILD/diskmag
       --page SRC/src/frontends/web/index.html [unittest args]
"""
import argparse
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..'))
from harness import read_png_rgb  # noqa: E402

ARGS = None
TITLE = 'Tom & Jerry\'s <"best"> issue'
DESCRIPTION = 'Cats, mice & <b>no</b> "markup" at all'


class Head(html.parser.HTMLParser):
    """The <title> text, the <meta> tags by name or property, the <link> tags by rel."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.title, self.meta, self.links, self._in_title = '', {}, {}, False
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == 'title':
            self._in_title = True
        elif tag == 'meta' and ('name' in a or 'property' in a):
            self.meta[a.get('name') or a.get('property')] = a.get('content')
        elif tag == 'link':
            self.links[a.get('rel')] = a.get('href')

    def handle_endtag(self, tag):
        if tag == 'title':
            self._in_title = False

    def handle_data(self, data):
        if self._in_title:
            self.title += data


class ShareTest(unittest.TestCase):
    def setUp(self):
        self.prepare()

    def prepare(self, address=None):
        self.work = tempfile.mkdtemp(prefix='magtool-share-')
        # An installation: magtool with diskmag, the web page and a DOS part beside it.
        self.bin = os.path.join(self.work, 'bin')
        os.makedirs(os.path.join(self.bin, 'web'))
        os.makedirs(os.path.join(self.bin, 'dos'))
        shutil.copy(ARGS.magtool, self.bin)
        shutil.copy(ARGS.page, os.path.join(self.bin, 'web', 'index.html'))
        with open(os.path.join(self.bin, 'dos', 'DISKMAG.EXE'), 'w') as f:
            f.write('MZ stand-in')
        self.magtool = os.path.join(self.bin, 'magtool')
        self.issue = os.path.join(self.work, 'issue')
        self.run_tool('new', self.issue)
        path = os.path.join(self.issue, 'issue.txt')
        with open(path, encoding='utf-8') as f:
            text = f.read()
        text = text.replace('title: My first issue', 'title: ' + TITLE)
        text = text.replace('description: A disk magazine issue made with magtool.', 'description: ' + DESCRIPTION)
        if address:
            text = text.replace('frame: screen', 'address: ' + address + '\nframe: screen')
        with open(path, 'w', encoding='utf-8') as f:
            f.write(text)

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def run_tool(self, *args, env=None):
        r = subprocess.run([self.magtool, *args], capture_output=True, text=True, env=env)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        return r

    def head(self, path):
        with open(path, encoding='utf-8') as f:
            return Head(f.read())

    def test_tags_picture_and_icon(self):
        os.symlink(os.path.abspath(ARGS.diskmag), os.path.join(self.bin, 'diskmag'))
        out = os.path.join(self.work, 'out')
        self.run_tool('publish', self.issue, out)
        web = os.path.join(out, 'web')

        page = self.head(os.path.join(web, 'index.html'))
        self.assertEqual(page.title, TITLE)
        self.assertEqual(page.meta['description'], DESCRIPTION)
        self.assertEqual(page.meta['og:title'], TITLE)
        self.assertEqual(page.meta['og:description'], DESCRIPTION)
        self.assertEqual(page.meta['og:type'], 'website')
        self.assertEqual(page.meta['og:image'], 'preview.png')
        self.assertEqual((page.meta['og:image:width'], page.meta['og:image:height']), ('1200', '630'))
        self.assertEqual(page.meta['twitter:card'], 'summary_large_image')
        self.assertEqual(page.meta['twitter:title'], TITLE)
        self.assertEqual(page.meta['twitter:description'], DESCRIPTION)
        self.assertEqual(page.meta['twitter:image'], 'preview.png')
        with open(os.path.join(web, 'index.html'), encoding='utf-8') as f:
            self.assertEqual(f.read().count('<title>'), 1)
        edition = self.head(os.path.join(web, 'text.html'))
        self.assertEqual(edition.title, TITLE + ' (text edition)')
        self.assertEqual(edition.meta['description'], DESCRIPTION)
        self.assertEqual(edition.links['icon'], 'favicon.png')

        # The picture: the headless shot of the contents, 640x400 shown at
        # 4:3, fills the card's height (840x630), centred; nearest pixel.
        shots = os.path.join(self.work, 'shots')
        self.run_tool('preview', self.issue, '--shots', shots)
        sw, sh, shot = read_png_rgb(os.path.join(shots, 'menu-pages-01-02.png'))
        pw, ph, card = read_png_rgb(os.path.join(web, 'preview.png'))
        self.assertEqual((pw, ph), (1200, 630))
        left, width = (1200 - 840) // 2, 840
        for y in range(ph):
            sy = y * sh // ph
            want = b''.join(shot[(sy * sw + x * sw // width) * 3:(sy * sw + x * sw // width) * 3 + 3]
                            for x in range(width))
            got = card[(y * pw + left) * 3:(y * pw + left + width) * 3]
            self.assertEqual(got, want, 'row %d' % y)
        border = card[:left * 3]
        self.assertEqual(border, card[0:3] * left)

        # The icon: a square of frame.png as drawn, its full height.
        iw, ih, icon = read_png_rgb(os.path.join(web, 'favicon.png'))
        fw, fh, frame = read_png_rgb(os.path.join(self.issue, 'frame.png'))
        self.assertEqual((iw, ih), (fh, fh))
        rows = [frame[y * fw * 3:(y + 1) * fw * 3] for y in range(fh)]
        found = any(all(rows[y][x * 3:(x + iw) * 3] == icon[y * iw * 3:(y + 1) * iw * 3] for y in range(fh))
                    for x in range(fw - iw + 1))
        self.assertTrue(found, 'favicon.png is no square of frame.png')

    def test_an_address_makes_the_picture_whole(self):
        shutil.rmtree(self.work, ignore_errors=True)
        self.prepare('https://example.org/my&issue')
        os.symlink(os.path.abspath(ARGS.diskmag), os.path.join(self.bin, 'diskmag'))
        out = os.path.join(self.work, 'out')
        self.run_tool('publish', self.issue, out)
        page = self.head(os.path.join(out, 'web', 'index.html'))
        self.assertEqual(page.meta['og:url'], 'https://example.org/my&issue/')
        self.assertEqual(page.meta['og:image'], 'https://example.org/my&issue/preview.png')
        self.assertEqual(page.meta['twitter:image'], 'https://example.org/my&issue/preview.png')

    def test_without_diskmag_the_page_goes_without_a_picture(self):
        out = os.path.join(self.work, 'out')
        env = dict(os.environ, PATH='/nonexistent')
        r = self.run_tool('publish', self.issue, out, env=env)
        self.assertIn('preview.png not made, so link previews show no picture', r.stderr)
        web = os.path.join(out, 'web')
        self.assertFalse(os.path.exists(os.path.join(web, 'preview.png')))
        page = self.head(os.path.join(web, 'index.html'))
        self.assertEqual(page.title, TITLE)
        self.assertNotIn('og:image', page.meta)
        self.assertEqual(page.meta['twitter:card'], 'summary')
        self.assertTrue(os.path.exists(os.path.join(web, 'favicon.png')))


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--magtool', required=True)
    parser.add_argument('--diskmag', required=True)
    parser.add_argument('--page', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
