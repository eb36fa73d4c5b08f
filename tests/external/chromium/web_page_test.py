#!/usr/bin/python3
"""The web page in headless Chromium, against the headless front end.

The page's test hook (index.html?test) runs the machine on virtual time
only, so a script of keys typed through the browser at the same virtual
moments as a headless script must give the same pictures, byte for byte,
and the same sound, sample for sample. Without the hook the page runs in
real time against the audio output.

Usage: web_page_test.py --web BUILD/web-test --built-web BUILD/web --diskmag BUILD/diskmag
       --magtool BUILD/magtool --issue-source ISSUE_TXT [unittest args]
"""
import argparse
import base64
import functools
import http.server
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
from harness import first_difference, poll, read_png_rgb, run_headless, write_script  # noqa: E402
from harness.chromium import start_browser  # noqa: E402

ARGS = None
ISSUE_FILES = ['Data.000', 'Data.001', 'Data.002', 'Data.003', 'Data.004']

# The session: intro skipped, menu moves and a page-pair turn, an article
# opened and turned, a scheme change, another tune, Escape twice to the end
# screen. Times in milliseconds of virtual time, as headless scripts write
# them.
SESSION = [
    (800, 'key', 'Escape'),
    (2000, 'shot', 'intro.png'),
    (7000, 'shot', 'menu.png'),
    (7000, 'key', 'Down'),
    (7700, 'key', 'KP2'),
    (8400, 'shot', 'menu_moved.png'),
    (8400, 'key', 'Right'),
    (9100, 'key', 'Right'),
    (10600, 'shot', 'menu_turned.png'),
    (10600, 'key', 'Left'),
    (12100, 'key', 'Enter'),
    (13600, 'shot', 'article.png'),
    (13600, 'key', 'Right'),
    (15100, 'shot', 'article_turned.png'),
    (15100, 'key', '3'),
    (16100, 'shot', 'scheme3.png'),
    (16100, 'key', 'F2'),
    (17600, 'shot', 'tune2.png'),
    (17600, 'key', 'Escape'),
    (19100, 'shot', 'menu_again.png'),
    (19100, 'key', 'Escape'),
]
# The program ends well before this after its last Escape.
SESSION_END_MS = 40000

# How selenium types each key name of the scripts.
SELENIUM_KEYS = {
    'Escape': Keys.ESCAPE, 'Enter': Keys.ENTER, 'Up': Keys.ARROW_UP, 'Down': Keys.ARROW_DOWN,
    'Left': Keys.ARROW_LEFT, 'Right': Keys.ARROW_RIGHT, 'KP2': Keys.NUMPAD2, 'F2': Keys.F2,
    '3': '3',
}


def first_menu_line(source):
    """The issue's name as its text source gives it: the first line of the
    menu (after `=== menu`), without a heading's `## `."""
    with open(source, encoding='utf-8') as f:
        lines = f.read().splitlines()
    line = lines[lines.index('=== menu') + 1]
    return line[3:] if line.startswith('## ') else line


def headless(args, cwd):
    return run_headless(ARGS.diskmag, args, cwd)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    """Serves a folder. `redirects` maps a path prefix to a URL: a request
    under the prefix is answered with a redirect to the URL plus the rest
    of the path. With `open_to_all`, every response allows any origin to
    read it (CORS), and each request's path is kept in `requests`. While
    `site.down`, every request is dropped unanswered, as by a network that
    is gone."""

    def __init__(self, *args, redirects=None, open_to_all=False, requests=None, site=None, **kwargs):
        self.redirects = redirects or {}
        self.open_to_all = open_to_all
        self.requests = requests
        self.site = site
        super().__init__(*args, **kwargs)

    def do_GET(self):
        if self.site is not None and self.site.down:
            self.close_connection = True
            return
        if self.requests is not None:
            self.requests.append(self.path)
        for prefix, target in self.redirects.items():
            if self.path.startswith(prefix):
                self.send_response(302)
                self.send_header('Location', target + self.path[len(prefix):])
                self.send_header('Content-Length', '0')
                self.end_headers()
                return
        super().do_GET()

    def end_headers(self):
        if self.open_to_all:
            self.send_header('Access-Control-Allow-Origin', '*')
        super().end_headers()

    def log_message(self, *args):
        pass


class Site:
    """The page and some issue folders, served on 127.0.0.1 at a free port."""

    def __init__(self, root, redirects=None, open_to_all=False):
        self.root = root
        self.requests = []
        self.down = False
        handler = functools.partial(QuietHandler, directory=root, redirects=redirects, open_to_all=open_to_all,
                                    requests=self.requests, site=self)
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class PageHelpers:
    """What every page test does with its browser: open the page, run script,
    type keys, read the canvas."""

    def open_page(self, query):
        self.browser.get(self.site.url + 'index.html' + query)

    def js(self, script, *args):
        return self.browser.execute_script(script, *args)

    def open_test_page(self, query='?test'):
        self.open_page(query)
        poll('the test hook', lambda: self.js('return !!(window.diskmagTest && diskmagTest.ready)'))

    def type_key(self, name):
        typed = self.js('return diskmagStats.keysTyped')
        ActionChains(self.browser).send_keys(SELENIUM_KEYS[name]).perform()
        poll('key ' + name + ' to reach the machine', lambda: self.js('return diskmagStats.keysTyped') > typed, 10)

    def canvas_rgb(self):
        shot = self.js('return diskmagTest.canvasRgb()')
        return shot['width'], shot['height'], base64.b64decode(shot['rgb'])

    def assert_canvas_is(self, png_path):
        width, height, rgb = read_png_rgb(png_path)
        got_w, got_h, got = self.canvas_rgb()
        self.assertEqual((got_w, got_h), (width, height), os.path.basename(png_path))
        if got != rgb:
            self.fail(os.path.basename(png_path) + ': canvas differs, ' + first_difference(got, rgb, width))


class FreshBrowserTest(PageHelpers, unittest.TestCase):
    """A browser with a fresh profile and a site of its own for each test;
    the site serves self.root, which fill_root() makes."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix='diskmag-web-')
        self.root = os.path.join(self.work, 'site')
        self.fill_root()
        self.site = Site(self.root)
        self.browser = start_browser(os.path.join(self.work, 'profile'))

    def fill_root(self):
        os.makedirs(self.root)

    def tearDown(self):
        self.browser.quit()
        self.site.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def cached_urls(self):
        """Every cache of the origin: {names, urls}."""
        return self.browser.execute_async_script('''
            const done = arguments[arguments.length - 1];
            caches.keys().then(async (names) => {
              const urls = [];
              for (const n of names) for (const r of await (await caches.open(n)).keys()) urls.push(r.url);
              done({names, urls});
            });''')


class PageSession(PageHelpers, unittest.TestCase):
    """One browser and one site (the built page, linked) for a whole test class."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='diskmag-web-')
        cls.root = os.path.join(cls.work, 'site')
        os.makedirs(cls.root)
        for name in os.listdir(ARGS.web):
            os.symlink(os.path.join(os.path.abspath(ARGS.web), name), os.path.join(cls.root, name))
        cls.redirects = {}
        cls.site = Site(cls.root, redirects=cls.redirects)
        cls.browser = start_browser(os.path.join(cls.work, 'profile'))

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.site.close()
        shutil.rmtree(cls.work, ignore_errors=True)


class WebPageTest(PageSession):
    def play_in_page(self, steps, shots, end_ms):
        """Runs the steps in the page: keys typed through the browser at
        their virtual times, each shot compared with the headless one."""
        for ms, kind, what in steps:
            self.js('diskmagTest.advanceTo(arguments[0])', ms)
            if kind == 'key':
                self.type_key(what)
            elif kind == 'shot':
                self.assert_canvas_is(os.path.join(shots, what))
        self.js('diskmagTest.advanceTo(arguments[0])', end_ms)
        poll('the program to end', lambda: self.js('return diskmagStats.exitCode') is not None, 30)

    def test_session_pictures_equal_the_headless_screenshots(self):
        shots = os.path.join(self.work, 'session_shots')
        script = os.path.join(self.work, 'session.script')
        write_script(script, SESSION)
        run = headless(['--issue', os.path.join(ARGS.web, 'issue'), '--script', script, '--shots', shots], self.work)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.open_test_page()
        self.play_in_page(SESSION, shots, SESSION_END_MS)
        self.assertEqual(self.js('return diskmagStats.exitCode'), 0)
        self.assertEqual(self.js('return diskmagStats.blockedByPolicy'), [])
        # The page's title is the issue's name, the first line of its menu.
        self.assertEqual(self.browser.title, first_menu_line(ARGS.issue_source))
        # The end screen stays, and "Start again" starts the issue anew.
        self.js('diskmagTest.advance(5000)')
        self.assert_canvas_is(os.path.join(shots, 'final.png'))
        again = self.browser.find_element(By.ID, 'again')
        self.assertTrue(again.is_displayed())
        again.click()
        poll('the new run', lambda: self.js('return diskmagStats.running'), 10)
        self.assertIsNone(self.js('return diskmagStats.exitCode'))
        self.assertFalse(again.is_displayed())
        self.assertLess(self.js('return diskmagTest.nowTicks()'), 1193182)
        # As the first run: the same menu after the intro.
        self.js('diskmagTest.advanceTo(800)')
        self.type_key('Escape')
        self.js('diskmagTest.advanceTo(7000)')
        self.assert_canvas_is(os.path.join(shots, 'menu.png'))

    def point_at(self, x, y):
        """Moves the browser's mouse to the middle of the driver's pixel
        (x, y) of the 640x400 magazine screen, as the canvas shows it."""
        rect = self.js('return document.getElementById("screen").getBoundingClientRect().toJSON()')
        at_x = round(rect['left'] + (x + 0.5) * rect['width'] / 640)
        at_y = round(rect['top'] + (y + 0.5) * rect['height'] / 400)
        actions = ActionBuilder(self.browser)
        actions.pointer_action.move_to_location(at_x, at_y)
        actions.perform()
        poll('the pointer to arrive', lambda: self.js('return diskmagTest.mouse()') == [x, y], 10)

    def press_button(self, down):
        changes = self.js('return diskmagStats.buttonChanges')
        actions = ActionBuilder(self.browser)
        if down:
            actions.pointer_action.click_and_hold()
        else:
            actions.pointer_action.release()
        actions.perform()
        poll('the button to reach the machine', lambda: self.js('return diskmagStats.buttonChanges') > changes, 10)

    def quick_click(self, x, y):
        """A press and release of the left button on the driver's pixel
        (x, y) in one go, quicker than any frame: both events reach the page
        before the machine runs again."""
        self.js('''
            const c = document.getElementById('screen'), r = c.getBoundingClientRect();
            const at = {clientX: Math.round(r.left + (arguments[0] + 0.5) * r.width / 640),
                        clientY: Math.round(r.top + (arguments[1] + 0.5) * r.height / 400), bubbles: true, button: 0};
            c.dispatchEvent(new MouseEvent('mousemove', Object.assign({buttons: 0}, at)));
            c.dispatchEvent(new MouseEvent('mousedown', Object.assign({buttons: 1}, at)));
            c.dispatchEvent(new MouseEvent('mouseup', Object.assign({buttons: 0}, at)));''', x, y)

    def test_mouse_click_opens_an_item_as_in_the_headless_run(self):
        """A click held for 100 ms, and one quicker than a frame, which the
        machine sees held until it has run a while (here the 100 ms to the
        next step)."""
        shots = os.path.join(self.work, 'mouse_shots')
        script = os.path.join(self.work, 'mouse.script')
        # "Riding the retrace" on the right page of the contents.
        write_script(script, [(800, 'key', 'Escape'), (7000, 'mouse', '400 172'), (7300, 'press', 'left'),
                              (7400, 'release', 'left'), (9000, 'shot', 'mouse_article.png'),
                              (9000, 'key', 'Escape'), (10500, 'key', 'Escape')])
        run = headless(['--issue', os.path.join(ARGS.web, 'issue'), '--script', script, '--shots', shots], self.work)
        self.assertEqual(run.returncode, 0, run.stderr)
        for quick in (False, True):
            self.open_test_page()
            self.js('diskmagTest.advanceTo(800)')
            self.type_key('Escape')
            self.js('diskmagTest.advanceTo(7000)')
            self.point_at(400, 172)
            self.js('diskmagTest.advanceTo(7300)')
            if quick:
                self.quick_click(400, 172)
            else:
                self.press_button(True)
            self.js('diskmagTest.advanceTo(7400)')
            if not quick:
                self.press_button(False)
            self.js('diskmagTest.advanceTo(9000)')
            self.assert_canvas_is(os.path.join(shots, 'mouse_article.png'))

    def test_first_ten_seconds_of_sound_equal_the_headless_recording(self):
        wav = os.path.join(self.work, 'intro.wav')
        run = headless(['--issue', os.path.join(ARGS.web, 'issue'), '--max-seconds', '11', '--wav', wav], self.work)
        self.assertEqual(run.returncode, 124, run.stderr)
        with open(wav, 'rb') as f:
            data = f.read()
        rate = struct.unpack('<I', data[24:28])[0]
        body = data[data.index(b'data') + 8:]
        frames = rate * 10
        self.assertGreaterEqual(len(body), frames * 4)
        self.open_test_page()
        self.js('diskmagTest.advanceTo(11000)')
        sound = self.js('return diskmagTest.audio(arguments[0])', frames)
        self.assertEqual(sound['rate'], rate)
        self.assertEqual(sound['frames'], frames)
        got = base64.b64decode(sound['data'])
        want = body[:frames * 4]
        self.assertTrue(any(want), 'the headless recording is silent')
        if got != want:
            first = next(i for i in range(len(want)) if got[i] != want[i])
            self.fail('sound differs from frame %d on' % (first // 4))

    def other_issue_files(self):
        """Another issue: the bundled one with a different contents page,
        in other/ on the server."""
        other = os.path.join(self.root, 'other')
        if os.path.exists(os.path.join(other, ISSUE_FILES[-1])):
            return other
        os.makedirs(other, exist_ok=True)
        with open(ARGS.issue_source, encoding='utf-8') as f:
            text = f.read()
        text = text.replace('Welcome aboard', 'Another issue here').replace('=== menu\n## ', '=== menu\n## Other: ', 1)
        self.assertIn('Another issue here', text)
        self.assertIn('## Other: ', text)
        with open(os.path.join(self.work, 'other.txt'), 'w', encoding='utf-8') as f:
            f.write(text)
        made = subprocess.run([ARGS.magtool, 'text', 'pack', os.path.join(self.work, 'other.txt'),
                               '-o', os.path.join(other, 'Data.000')], capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        for name in ISSUE_FILES[1:]:
            shutil.copy(os.path.join(ARGS.web, 'issue', name), other)
        return other

    def other_issue(self):
        """The other issue and the headless run's picture of its menu."""
        other = self.other_issue_files()
        menu = os.path.join(self.work, 'other_shots', 'menu.png')
        if os.path.exists(menu):
            return other, menu
        script = os.path.join(self.work, 'other.script')
        write_script(script, [(800, 'key', 'Escape'), (7000, 'shot', 'menu.png'),
                              (7000, 'key', 'Escape'), (8500, 'key', 'Escape')])
        run = headless(['--issue', other, '--script', script, '--shots', os.path.dirname(menu)], self.work)
        self.assertEqual(run.returncode, 0, run.stderr)
        return other, menu

    def skip_intro_and_compare_menu(self, menu_png):
        self.js('diskmagTest.advanceTo(800)')
        self.type_key('Escape')
        self.js('diskmagTest.advanceTo(7000)')
        self.assert_canvas_is(menu_png)

    def test_issue_parameter_loads_another_issue(self):
        _, menu = self.other_issue()
        self.open_test_page('?test&issue=other/')
        self.assertEqual(self.js('return diskmagStats.issue'), 'other/')
        self.skip_intro_and_compare_menu(menu)
        self.assertEqual(self.browser.title, first_menu_line(os.path.join(self.work, 'other.txt')))

    def test_open_issue_reads_a_folder_from_disk(self):
        other, menu = self.other_issue()
        self.open_test_page()
        self.js('diskmagTest.advanceTo(800)')
        self.type_key('Escape')
        self.js('diskmagTest.advanceTo(7000)')
        self.assertEqual(self.browser.title, first_menu_line(ARGS.issue_source))
        picker = self.browser.find_element(By.ID, 'folder')
        # A folder without all five files: a message, and the magazine
        # goes on with the issue it showed. The missing ones in a subfolder
        # do not count.
        partial = os.path.join(self.work, 'partial')
        os.makedirs(os.path.join(partial, 'sub'))
        for name in ('Data.000', 'Data.001', 'Data.003'):
            shutil.copy(os.path.join(other, name), partial)
        for name in ('Data.002', 'Data.004'):
            shutil.copy(os.path.join(other, name), os.path.join(partial, 'sub'))
        picker.send_keys(partial)
        poll('the message', lambda: self.js('return diskmagStats.messages.length') > 0, 10)
        self.assertIn('lacks Data.002, Data.004', self.browser.find_element(By.ID, 'message').text)
        self.assertEqual(self.js('return diskmagStats.issue'), 'issue/')
        self.assertTrue(self.js('return diskmagStats.running'))
        # The whole issue: the running magazine ends and the picked one
        # starts from the beginning.
        picker.send_keys(other)
        poll('the picked issue', lambda: self.js('return diskmagStats.issue') == 'other', 10)
        self.assertLess(self.js('return diskmagTest.nowTicks()'), 1193182)
        self.skip_intro_and_compare_menu(menu)
        self.assertEqual(self.browser.title, first_menu_line(os.path.join(self.work, 'other.txt')))

    def test_open_issue_takes_each_file_by_the_rule_of_dos(self):
        """Only the picked folder's own files; of names that differ in case
        only, the exact spelling, else the first in byte order."""
        other, menu = self.other_issue()
        picked = os.path.join(self.work, 'picked')
        os.makedirs(os.path.join(picked, 'old'))
        os.makedirs(os.path.join(picked, 'zz'))
        bundled = os.path.join(ARGS.web, 'issue')
        # Data.000: the other issue's, exactly spelt, beside stale copies of
        # the bundled one in other spellings and in subfolders.
        shutil.copy(os.path.join(other, 'Data.000'), os.path.join(picked, 'Data.000'))
        for stale in ('DATA.000', 'data.000', 'old/Data.000', 'zz/Data.000'):
            shutil.copy(os.path.join(bundled, 'Data.000'), os.path.join(picked, stale))
        # Data.001: no exact spelling in the folder itself (only in a
        # subfolder); DATA.001 comes first in byte order, data.001 and
        # old/Data.001 are no module at all.
        shutil.copy(os.path.join(other, 'Data.001'), os.path.join(picked, 'DATA.001'))
        for junk in ('data.001', 'old/Data.001'):
            with open(os.path.join(picked, junk), 'wb') as f:
                f.write(b'not a module')
        for name in ISSUE_FILES[2:]:
            shutil.copy(os.path.join(other, name), picked)
            shutil.copy(os.path.join(other, name), os.path.join(picked, 'zz', name.upper()))
        self.open_test_page()
        self.js('diskmagTest.advanceTo(1000)')
        self.browser.find_element(By.ID, 'folder').send_keys(picked)
        poll('the picked issue', lambda: self.js('return diskmagStats.issue') == 'picked', 10)
        self.assertEqual(self.js('return diskmagStats.pickedFiles'),
                         ['picked/Data.000', 'picked/DATA.001', 'picked/Data.002', 'picked/Data.003',
                          'picked/Data.004'])
        self.skip_intro_and_compare_menu(menu)

    def test_open_issue_refuses_a_file_larger_than_its_format_allows_before_reading_it(self):
        """The formats' largest files: the article file fills at most the
        program's 60 000-byte buffer, the frame picture is 17 920 bytes, a
        module at most its header, 128 patterns and 31 samples of 131 070
        bytes. One byte more is refused, a sparse 1 GiB file unread."""
        largest_module = 1084 + 128 * 1024 + 31 * 131070
        other = self.other_issue_files()
        self.open_test_page()
        self.js('diskmagTest.advanceTo(2000)')
        for name, size in [('Data.000', 60001), ('Data.004', 17921), ('Data.002', largest_module + 1),
                           ('Data.003', 1 << 30)]:
            folder = os.path.join(self.work, 'oversized-' + name)
            shutil.rmtree(folder, ignore_errors=True)
            shutil.copytree(other, folder)
            with open(os.path.join(folder, name), 'r+b') as f:
                f.truncate(size)
            messages = len(self.js('return diskmagStats.messages'))
            before = self.js('return diskmagTest.nowTicks()')
            self.browser.find_element(By.ID, 'folder').send_keys(folder)
            poll('the refusal', lambda: len(self.js('return diskmagStats.messages')) > messages, 20)
            text = self.browser.find_element(By.ID, 'message').text
            self.assertIn(os.path.basename(folder) + '/' + name, text)
            self.assertIn('{:,}'.format(size).replace(',', ' ') + ' bytes', text)
            self.assertEqual(self.js('return diskmagStats.issue'), 'issue/', name)
            self.assertTrue(self.js('return diskmagStats.running'), name)
            self.assertGreater(self.js('return diskmagTest.advance(100)'), before, name)

    def test_empty_issue_parameter_reads_the_bundled_issue_and_a_picked_folder_replaces_it(self):
        other, menu = self.other_issue()
        self.open_test_page('?test&issue=')
        self.assertEqual(self.js('return diskmagStats.issue'), 'issue/')
        self.assertEqual(self.js('return diskmagStats.missing'), [])
        self.js('diskmagTest.advanceTo(1000)')
        self.browser.find_element(By.ID, 'folder').send_keys(other)
        poll('the picked issue', lambda: self.js('return diskmagStats.issue') == 'other', 10)
        self.skip_intro_and_compare_menu(menu)

    def another_server(self):
        """The other issue's folder on a second server (another origin)
        that lets any page read its files."""
        self.other_issue_files()
        site = Site(self.root, open_to_all=True)
        self.addCleanup(site.close)
        return site

    def test_issue_folder_that_redirects_to_another_server_loads_nothing(self):
        elsewhere = self.another_server()
        self.redirects['/bounce/'] = elsewhere.url + 'other/'
        self.addCleanup(self.redirects.clear)
        # The redirect itself works: a plain client follows it.
        with urllib.request.urlopen(self.site.url + 'bounce/Data.000') as response:
            self.assertEqual(response.geturl(), elsewhere.url + 'other/Data.000')
        elsewhere.requests.clear()
        self.open_test_page('?test&issue=bounce/')
        self.assertEqual(self.js('return diskmagStats.issue'), 'bounce/')
        missing = self.js('return diskmagStats.missing')
        self.assertEqual([m.split(' ')[0] for m in missing], ISSUE_FILES)
        self.assertEqual(elsewhere.requests, [])

    def test_page_connects_to_no_other_server(self):
        elsewhere = self.another_server()
        self.open_test_page()
        outcome = self.browser.execute_async_script(
            'const done = arguments[arguments.length - 1];'
            'fetch(arguments[0]).then(() => done("fetched"), () => done("refused"));',
            elsewhere.url + 'other/Data.000')
        self.assertEqual(outcome, 'refused')
        self.assertEqual(elsewhere.requests, [])
        blocked = self.js('return diskmagStats.blockedByPolicy')
        self.assertEqual(blocked, ['connect-src ' + elsewhere.url + 'other/Data.000'])

    def test_missing_article_file_shows_the_run_time_error_and_names_the_file(self):
        folder = os.path.join(self.root, 'nodata')
        os.makedirs(folder)
        for name in ISSUE_FILES[1:]:
            shutil.copy(os.path.join(ARGS.web, 'issue', name), folder)
        shots = os.path.join(self.work, 'nodata_shots')
        run = headless(['--issue', folder, '--shots', shots, '--max-seconds', '60'], self.work)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn(b'Runtime error 002', run.stdout)
        self.open_test_page('?test&issue=nodata/')
        self.js('diskmagTest.advanceTo(60000)')
        poll('the program to stop', lambda: self.js('return diskmagStats.exitCode') is not None, 30)
        self.assertEqual(self.js('return diskmagStats.exitCode'), run.returncode)
        self.assert_canvas_is(os.path.join(shots, 'final.png'))
        message = self.browser.find_element(By.ID, 'message')
        self.assertTrue(message.is_displayed())
        self.assertIn('Data.000', message.text)
        self.assertIn('Open the bundled issue', message.text)

    def test_damaged_file_is_named_once_and_the_magazine_runs_as_in_the_headless_run(self):
        """A frame picture of 100 bytes where the format has 17 920: a
        message names it, once, and the issue runs as the headless front
        end runs it."""
        folder = os.path.join(self.root, 'damaged')
        os.makedirs(folder)
        for name in ISSUE_FILES[:-1]:
            shutil.copy(os.path.join(ARGS.web, 'issue', name), folder)
        with open(os.path.join(ARGS.web, 'issue', 'Data.004'), 'rb') as f:
            frame = f.read()
        self.assertEqual(len(frame), 17920)
        with open(os.path.join(folder, 'Data.004'), 'wb') as f:
            f.write(frame[:100])
        shots = os.path.join(self.work, 'damaged_shots')
        script = os.path.join(self.work, 'damaged.script')
        write_script(script, [(800, 'key', 'Escape'), (7000, 'shot', 'menu.png')])
        run = headless(['--issue', folder, '--script', script, '--shots', shots, '--max-seconds', '8'], self.work)
        self.assertEqual(run.returncode, 124, run.stderr)
        self.open_test_page('?test&issue=damaged/')
        poll('the message', lambda: self.js('return diskmagStats.messages.length') > 0, 10)
        messages = self.js('return diskmagStats.messages')
        self.assertEqual(len(messages), 1, messages)
        self.assertEqual(messages[0].count('Data.004'), 1, messages)
        self.assertIn('100 bytes', messages[0])
        self.assertIn('Data.004', self.browser.find_element(By.ID, 'message').text)
        self.skip_intro_and_compare_menu(os.path.join(shots, 'menu.png'))
        self.assertTrue(self.js('return diskmagStats.running'))
        self.assertIsNone(self.js('return diskmagStats.exitCode'))

    def test_a_title_the_page_was_published_with_stays(self):
        """`magtool publish` may write the issue's title into index.html;
        then the page keeps it (shown as text, whatever it holds)."""
        titled = os.path.join(self.root, 'titled')
        os.makedirs(titled, exist_ok=True)
        for name in os.listdir(ARGS.web):
            if name != 'index.html' and not os.path.exists(os.path.join(titled, name)):
                os.symlink(os.path.join(os.path.abspath(ARGS.web), name), os.path.join(titled, name))
        with open(os.path.join(ARGS.web, 'index.html'), encoding='utf-8') as f:
            html = f.read()
        self.assertIn('<title>diskmag</title>', html)
        with open(os.path.join(titled, 'index.html'), 'w', encoding='utf-8') as f:
            f.write(html.replace('<title>diskmag</title>', '<title>Issue &lt;b&gt;7&lt;/b&gt;</title>'))
        self.browser.get(self.site.url + 'titled/index.html?test')
        poll('the test hook', lambda: self.js('return !!(window.diskmagTest && diskmagTest.ready)'))
        self.js('diskmagTest.advanceTo(800)')
        self.type_key('Escape')
        self.js('diskmagTest.advanceTo(7000)')
        self.assertEqual(self.js('return diskmagStats.place'), {'item': 0, 'page': 0})
        self.assertEqual(self.browser.title, 'Issue <b>7</b>')

    def test_issue_folder_on_another_server_is_refused(self):
        self.open_page('?test&issue=http://example.invalid/x/')
        message = self.browser.find_element(By.ID, 'message')
        poll('the message', message.is_displayed, 10)
        self.assertIn('not a folder on this server', message.text)
        self.assertIsNone(self.js('return diskmagStats.issue'))


class RealTimeTest(PageSession):
    """The page against the real clock: sound played and kept in step with
    the picture. Measured alone (CI runs it before anything else starts), as
    the window's real-time tests are: beside other browsers and builds the
    page rightly lengthens its lead to keep the sound whole."""

    def test_real_time_plays_sound_and_moves_the_picture(self):
        self.open_page('')
        # Three seconds of sound heard, some of it not silent, and the
        # picture redrawn as the intro moves.
        poll('sound to play', lambda: self.js('return diskmagStats.audioFramesPlayed') > 3 * 44100, 90)
        self.assertEqual(self.js('return diskmagStats.audioKind'), 'worklet')
        self.assertGreater(self.js('return diskmagStats.audioNonSilentFrames'), 0)
        self.assertGreater(self.js('return diskmagStats.framesDrawn'), 10)
        self.assertIsNone(self.js('return diskmagStats.exitCode'))
        # The policy let the wasm and the worklet run and blocked nothing.
        self.assertEqual(self.js('return diskmagStats.blockedByPolicy'), [])

    def test_sound_stays_in_step_and_a_hidden_tab_runs_no_machine(self):
        self.open_page('')
        poll('sound to play', lambda: self.js('return diskmagStats.audioFramesPlayed') > 44100, 90)
        stats = lambda: self.js('return diskmagStats')
        # Sound behind picture by the page's own model: its lead plus what
        # the output reports; a generous bound for a shared machine.
        poll('the output latency', lambda: stats()['outputLatencyMs'] is not None, 10)
        time.sleep(3)
        # One reading for all of it: the lead moves with every short quantum.
        now = stats()
        ahead = now['aheadMs']
        sys.stderr.write('lead %.0f ms, output latency %.0f ms, ahead %.1f ms, %d short quanta\n' % (
            now['leadMs'], now['outputLatencyMs'], ahead, now['audioShortQuanta']))
        self.assertLessEqual(now['leadMs'] + now['outputLatencyMs'], 120)
        self.assertLessEqual(ahead, now['leadMs'] + 20)

        def set_hidden(hidden):
            self.js('Object.defineProperty(document, "hidden", {value: arguments[0], configurable: true});'
                    'document.dispatchEvent(new Event("visibilitychange"))', hidden)
        set_hidden(True)
        poll('the output to be suspended', lambda: stats()['audioState'] == 'suspended', 10)
        hidden = stats()
        time.sleep(1.5)
        now = stats()
        self.assertGreater(now['framesWhileHidden'], hidden['framesWhileHidden'])  # frames came, none ran
        self.assertEqual(now['msMachine'], hidden['msMachine'])
        self.assertEqual(now['framesDrawn'], hidden['framesDrawn'])
        set_hidden(False)
        played = stats()['audioFramesPlayed']
        poll('the music to go on', lambda: stats()['audioFramesPlayed'] > played + 22050, 20)
        # In step again: the machine as far ahead of the audio clock as before.
        self.assertLess(abs(stats()['aheadMs'] - ahead), 40)


class ClickToStartTest(unittest.TestCase):
    """A browser that, as browsers do by default, allows sound only after
    a user gesture."""

    def test_nothing_runs_before_the_click_and_the_click_starts_it_with_sound(self):
        work = tempfile.mkdtemp(prefix='diskmag-web-')
        site = Site(os.path.abspath(ARGS.web))
        browser = start_browser(os.path.join(work, 'profile'), autoplay=False)
        try:
            browser.get(site.url + 'index.html')
            layer = browser.find_element(By.ID, 'start')
            poll('the click-to-start layer', layer.is_displayed, 30)
            self.assertEqual(layer.text, 'Click to start')
            stats = lambda: browser.execute_script('return diskmagStats')
            self.assertFalse(stats()['running'])
            self.assertEqual(stats()['audioFramesPlayed'], 0)
            self.assertEqual(stats()['framesDrawn'], 0)
            layer.click()
            poll('sound after the click', lambda: stats()['audioNonSilentFrames'] > 0, 90)
            self.assertFalse(layer.is_displayed())
            self.assertTrue(stats()['running'])
        finally:
            browser.quit()
            site.close()
            shutil.rmtree(work, ignore_errors=True)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument('--web', required=True)  # the test build's page, with the tests' hook
    parser.add_argument('--built-web', required=True)  # the page as built and published
    parser.add_argument('--diskmag', required=True)
    parser.add_argument('--magtool', required=True)
    parser.add_argument('--issue-source', required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == '__main__':
    main()
