#!/usr/bin/python3
"""Measures a link to a place against the page's usual start, and the
page's size with its service worker and text edition.

  bench/web/bench_deep_link.py [BUILD/web]

- first picture: milliseconds from navigation to the first frame on the
  canvas (the page's own performance.now() at its first draw), median of 5
  loads, for index.html (the usual start: the banner) and for
  index.html#article=25&page=5 (the article, reached on virtual time before
  that first draw); headless Chromium with sound allowed;
- size: every file of the page, which its service worker keeps (page,
  stylesheet, scripts, icon, WebAssembly, text edition, the issue's five
  files), and the service worker itself, plain and gzip -9.
"""
import gzip
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'external', 'chromium'))
from web_page_test import Site, poll, start_browser  # noqa: E402



def page_files(web):
    """The page folder's files: its own and its issue/'s."""
    own = [n for n in sorted(os.listdir(web)) if os.path.isfile(os.path.join(web, n))]
    return own + ['issue/' + n for n in sorted(os.listdir(os.path.join(web, 'issue')))]


def main():
    web = sys.argv[1] if len(sys.argv) > 1 else 'build/web'
    plain = zipped = 0
    for name in page_files(web):
        data = open(os.path.join(web, name), 'rb').read()
        plain += len(data)
        zipped += len(gzip.compress(data, 9))
        print('%-15s %8d bytes, gzip -9 %8d bytes' % (name, len(data), len(gzip.compress(data, 9))))
    print('all cached      %8d bytes, gzip -9 %8d bytes' % (plain, zipped))

    site = Site(web)
    browser = start_browser(tempfile.mkdtemp(prefix='diskmag-bench-'))
    try:
        for label, query in [('usual start', ''), ('#article=25&page=5', '#article=25&page=5')]:
            starts = []
            for _ in range(5):
                browser.get('about:blank')
                browser.get(site.url + 'index.html' + query)
                poll('the first frame', lambda: browser.execute_script(
                    'return window.diskmagStats && diskmagStats.firstFrameMs'))
                starts.append(browser.execute_script('return diskmagStats.firstFrameMs'))
            print('first picture, %-20s %.0f ms after navigation (median of 5: %s)' %
                  (label, statistics.median(starts), ', '.join('%.0f' % s for s in starts)))
    finally:
        browser.quit()
        site.close()


if __name__ == '__main__':
    main()
