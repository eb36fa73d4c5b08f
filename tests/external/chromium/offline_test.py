#!/usr/bin/python3
"""The page offline, in headless Chromium: after one visit its service
worker opens the page, its issue and the text edition with the network
switched off (DevTools offline emulation, and the server stopped), and a
newer issue on the server always wins while the network is there.

Usage: offline_test.py --web BUILD/web --diskmag BUILD/diskmag
       --magtool BUILD/magtool --issue-source ISSUE_TXT [unittest args]
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_page_test as page  # noqa: E402
from harness import poll, write_script  # noqa: E402
from web_page_test import headless  # noqa: E402


class OfflineTest(page.FreshBrowserTest):
    def fill_root(self):
        # Copies, not links: the test changes the issue on the server.
        shutil.copytree(os.path.abspath(page.ARGS.web), self.root)

    def menu_shot(self, issue_dir, name):
        shots = os.path.join(self.work, name)
        script = os.path.join(self.work, name + '.script')
        write_script(script, [(800, 'key', 'Escape'), (7000, 'shot', 'menu.png')])
        run = headless(['--issue', issue_dir, '--script', script, '--shots', shots, '--max-seconds', '8'], self.work)
        self.assertEqual(run.returncode, 124, run.stderr)
        return os.path.join(shots, 'menu.png')

    def shows_menu(self, png):
        self.open_test_page()
        self.js('diskmagTest.advanceTo(800)')
        self.type_key('Escape')
        self.js('diskmagTest.advanceTo(7000)')
        self.assert_canvas_is(png)

    def test_second_visit_opens_offline_and_a_newer_issue_wins_online(self):
        first_menu = self.menu_shot(os.path.join(self.root, 'issue'), 'first')
        self.shows_menu(first_menu)
        poll('the service worker', lambda: self.js('return !!navigator.serviceWorker.controller'), 30)
        cache = poll('the cache', lambda: (lambda c: c if len(c['urls']) >= 10 else None)(self.cached_urls()), 30)
        self.assertEqual(len(cache['names']), 1)
        for f in ['index.html', 'diskmag.js', 'diskmag.wasm', 'text.html', 'issue/Data.000', 'issue/Data.004']:
            self.assertIn(self.site.url + f, cache['urls'])

        # A newer issue on the server: network first, so the page shows it.
        with open(page.ARGS.issue_source, encoding='utf-8') as f:
            text = f.read().replace('Welcome aboard', 'Another issue here')
        source = os.path.join(self.work, 'newer.txt')
        with open(source, 'w', encoding='utf-8') as f:
            f.write(text)
        made = subprocess.run([page.ARGS.magtool, 'text', 'pack', source, '-o',
                               os.path.join(self.root, 'issue', 'Data.000')], capture_output=True)
        self.assertEqual(made.returncode, 0, made.stderr)
        newer_menu = self.menu_shot(os.path.join(self.root, 'issue'), 'newer')
        self.shows_menu(newer_menu)

        # The network off: DevTools' offline emulation and no server at all.
        self.browser.execute_cdp_cmd('Network.enable', {})
        self.browser.execute_cdp_cmd('Network.emulateNetworkConditions', {
            'offline': True, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
        self.site.close()
        self.browser.get('about:blank')
        self.shows_menu(newer_menu)
        self.assertEqual(self.js('return diskmagStats.missing'), [])
        status = self.browser.execute_async_script('''
            const done = arguments[arguments.length - 1];
            fetch('text.html').then((r) => r.text()).then((t) => done(t.includes('id="article-3"')), () => done(false));''')
        self.assertTrue(status, 'the text edition is not there offline')


if __name__ == '__main__':
    page.main()
