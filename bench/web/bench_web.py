#!/usr/bin/python3
"""Measures the web page: download size, start time and CPU.

  bench/web/bench_web.py [BUILD/web]

- download: diskmag.wasm, diskmag.js and the page's own scripts and
  stylesheet, plain and gzip -9 (each file compressed alone);
- start: milliseconds from navigation to the first frame on the canvas
  (the page's own performance.now() at its first draw), median of 5 loads;
- CPU: the whole browser's processor time (all of Chromium's processes)
  over 10 s while the contents menu is shown with music playing, in
  headless Chromium without a GPU, as a percentage of one core; then the
  same with the document hidden (the page told so through its
  visibilitychange handler: headless Chromium has no tab to hide), and the
  page's sound-behind-picture model (its lead plus the output's latency)
  and the gaps in its sound (render quanta the queue could not fill);
- the machine's own share of a core in the menu with music, for each build
  of the machine: diskmag-simd.wasm (what a browser with WebAssembly SIMD
  loads) and diskmag.wasm (index.html?wasm=scalar).
"""
import gzip
import os
import statistics
import sys
import tempfile
import time

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

# The browser and the local server as the browser tests start them.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'external', 'chromium'))
from web_page_test import Site, poll, start_browser  # noqa: E402


def descendants(pid):
    children = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open('/proc/%s/stat' % entry) as f:
                    parent = int(f.read().rsplit(')', 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo += children.get(p, [])
    return found


def cpu_seconds(pids):
    total = 0
    for p in pids:
        try:
            with open('/proc/%d/stat' % p) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / os.sysconf('SC_CLK_TCK')


def main():
    web = sys.argv[1] if len(sys.argv) > 1 else 'build/web'
    for name in ('diskmag.wasm', 'diskmag-simd.wasm', 'diskmag.js'):
        data = open(os.path.join(web, name), 'rb').read()
        print('%-13s %8d bytes, gzip -9 %8d bytes' % (name, len(data), len(gzip.compress(data, 9))))
    # The page's own scripts (ES modules beside diskmag.js; the test
    # build's hook is not part of a page) and stylesheet.
    scripts = [n for n in sorted(os.listdir(web)) if n.endswith(('.js', '.css')) and n != 'diskmag.js'
               and not n.startswith('test_') and n != 'sw.js']
    page = b''.join(open(os.path.join(web, n), 'rb').read() for n in scripts)
    print('page scripts  %8d bytes, gzip -9 %8d bytes (%d files)' % (len(page), len(gzip.compress(page, 9)), len(scripts)))
    names = ['diskmag.wasm', 'diskmag.js'] + scripts
    both = sum(os.path.getsize(os.path.join(web, n)) for n in names)
    both_gz = sum(len(gzip.compress(open(os.path.join(web, n), 'rb').read(), 9)) for n in names)
    print('wasm + js     %8d bytes, gzip -9 %8d bytes' % (both, both_gz))

    site = Site(web)
    url = site.url + 'index.html'
    browser = start_browser(tempfile.mkdtemp(prefix='diskmag-bench-'))
    service = browser.service
    try:
        starts = []
        for _ in range(5):
            browser.get('about:blank')
            browser.get(url)
            poll('the first frame', lambda: browser.execute_script('return window.diskmagStats && diskmagStats.firstFrameMs'))
            starts.append(browser.execute_script('return diskmagStats.firstFrameMs'))
        print('first frame   %.0f ms after navigation (median of 5: %s)' %
              (statistics.median(starts), ', '.join('%.0f' % s for s in starts)))

        # Skip the intro, let the menu come up, then measure.
        poll('sound', lambda: browser.execute_script('return diskmagStats.audioFramesPlayed') > 44100)
        ActionChains(browser).send_keys(Keys.ESCAPE).perform()
        poll('the menu', lambda: browser.execute_script('return diskmagStats.audioFramesPlayed') > 6 * 44100)
        pids = descendants(service.process.pid)
        before, wall = cpu_seconds(pids), time.monotonic()
        played = browser.execute_script('return diskmagStats.audioFramesPlayed')
        inside = browser.execute_script('return [diskmagStats.msMachine, diskmagStats.msPicture]')
        time.sleep(10)  # the measuring window
        used, wall = cpu_seconds(pids) - before, time.monotonic() - wall
        played = browser.execute_script('return diskmagStats.audioFramesPlayed') - played
        loud = browser.execute_script('return diskmagStats.audioNonSilentFrames')
        after = browser.execute_script('return [diskmagStats.msMachine, diskmagStats.msPicture]')
        print('menu + music  %.1f %% of one core over %.1f s (%.1f s of sound played, %s non-silent frames so far)' %
              (100 * used / wall, wall, played / 44100, loud))
        print('  of which the page: machine %.1f %%, picture (render, compare, draw) %.1f %%' %
              ((after[0] - inside[0]) / wall / 10, (after[1] - inside[1]) / wall / 10))
        stats = browser.execute_script('return diskmagStats')
        print('sound behind picture by the page\'s model: lead %.0f ms + output latency %.0f ms; '
              '%d short render quanta so far' % (stats['leadMs'], stats['outputLatencyMs'], stats['audioShortQuanta']))

        def set_hidden(hidden):
            browser.execute_script('Object.defineProperty(document, "hidden", {value: arguments[0], configurable: true});'
                                   'document.dispatchEvent(new Event("visibilitychange"))', hidden)
        set_hidden(True)
        time.sleep(1)
        before, wall = cpu_seconds(pids), time.monotonic()
        inside = browser.execute_script('return diskmagStats.msMachine')
        time.sleep(10)
        used, wall = cpu_seconds(pids) - before, time.monotonic() - wall
        ran = browser.execute_script('return diskmagStats.msMachine') - inside
        print('hidden        %.1f %% of one core over %.1f s (the machine ran %.0f ms of it)' % (100 * used / wall, wall, ran))
        set_hidden(False)

        for build, query in (('simd128', ''), ('scalar', '?wasm=scalar')):
            browser.get('about:blank')
            browser.get(site.url + 'index.html' + query)
            poll('sound', lambda: (browser.execute_script('return window.diskmagStats && diskmagStats.audioFramesPlayed')
                                   or 0) > 44100)
            loaded = browser.execute_script('return diskmagStats.wasmBuild')
            ActionChains(browser).send_keys(Keys.ESCAPE).perform()
            poll('the menu', lambda: browser.execute_script('return diskmagStats.audioFramesPlayed') > 6 * 44100)
            inside, wall = browser.execute_script('return diskmagStats.msMachine'), time.monotonic()
            time.sleep(10)
            ran, wall = browser.execute_script('return diskmagStats.msMachine') - inside, time.monotonic() - wall
            print('machine, %-8s %.2f %% of one core in the menu with music (%s loaded)' %
                  (build, ran / wall / 10, loaded))
    finally:
        browser.quit()
        site.close()


if __name__ == '__main__':
    main()
