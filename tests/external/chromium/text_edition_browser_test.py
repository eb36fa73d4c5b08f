#!/usr/bin/python3
"""The text edition in headless Chromium: at the widths of a phone, a
tablet and a desktop window, no block picture of the bundled issue sits in
a box that scrolls, and the page itself never scrolls sideways.

Usage: text_edition_browser_test.py --magtool BUILD/magtool --issue SRC/issue [unittest args]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from harness.chromium import start_browser  # noqa: E402

ARGS = None

MEASURE = '''
  const scrolling = [];
  for (const p of document.querySelectorAll('pre.picture')) {
    const style = getComputedStyle(p);
    const scrolls = (style.overflowX !== 'visible' || style.overflowY !== 'visible') &&
                    (p.scrollWidth > p.clientWidth || p.scrollHeight > p.clientHeight);
    if (scrolls) scrolling.push(p.textContent.slice(0, 20));
  }
  const root = document.documentElement;
  return [document.querySelectorAll('pre.picture').length, scrolling, root.scrollWidth, root.clientWidth];
'''


class TextEditionInTheBrowser(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix='magtool-text-edition-')
        self.page = os.path.join(self.work, 'text.html')
        subprocess.run([ARGS.magtool, 'text', 'html', ARGS.issue, self.page], check=True)
        self.browser = start_browser(os.path.join(self.work, 'profile'))

    def tearDown(self):
        self.browser.quit()
        shutil.rmtree(self.work, ignore_errors=True)

    def test_block_pictures_need_no_scroll_bar(self):
        for width in (360, 768, 1280):
            self.browser.set_window_size(width, 900)
            self.browser.get('file://' + self.page)
            pictures, scrolling, page_width, view_width = self.browser.execute_script(MEASURE)
            self.assertGreater(pictures, 0)
            self.assertEqual(scrolling, [], 'at %d pixels' % width)
            self.assertLessEqual(page_width, view_width, 'the page scrolls sideways at %d pixels' % width)


if __name__ == '__main__':
    parser = argparse.ArgumentParser()
    parser.add_argument('--magtool', required=True)
    parser.add_argument('--issue', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
