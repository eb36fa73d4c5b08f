#!/usr/bin/python3
"""The published page with servers and sites it did not make, in headless
Chromium: its service worker keeps to its own files and its own scope, a
republished issue replaces the offline copy, the page's policy is the one
the page's response and the server's headers carry, and the built page has
no test hook.

Usage: page_safety_test.py --web BUILD/web-test --built-web BUILD/web
       --diskmag BUILD/diskmag --magtool BUILD/magtool --issue-source ISSUE_TXT
"""
import hashlib
import html.parser
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_page_test as page  # noqa: E402
from harness import poll, stop_process  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..')


def policy_of(text):
    """The Content-Security-Policy of a page's <meta>, as {directive: [sources]}."""
    class Meta(html.parser.HTMLParser):
        found = None

        def handle_starttag(self, tag, attrs):
            a = dict(attrs)
            if tag == 'meta' and (a.get('http-equiv') or '').lower() == 'content-security-policy':
                Meta.found = a['content']
    Meta().feed(text)
    if Meta.found is None:
        return None
    return {d.split()[0]: d.split()[1:] for d in Meta.found.split(';') if d.strip()}


class PublishedPageTest(page.FreshBrowserTest):
    def issue_with(self, name, replace_from='Welcome aboard', replace_to=None):
        """The bundled issue's five files, its article file rewritten with a
        different contents page when `replace_to` is given."""
        folder = os.path.join(self.work, 'issue-' + name)
        shutil.copytree(os.path.join(page.ARGS.built_web, 'issue'), folder)
        if replace_to:
            with open(page.ARGS.issue_source, encoding='utf-8') as f:
                text = f.read().replace(replace_from, replace_to)
            source = os.path.join(self.work, name + '.txt')
            with open(source, 'w', encoding='utf-8') as f:
                f.write(text)
            made = subprocess.run([page.ARGS.magtool, 'text', 'pack', source, '-o', os.path.join(folder, 'Data.000')],
                                  capture_output=True)
            self.assertEqual(made.returncode, 0, made.stderr)
        return folder

    def publish(self, issue, at, later=0):
        """`magtool publish`'s web page of `issue`, served at `at` (a folder
        under the server's root; '' for the root itself); its files dated
        `later` seconds on (a republication comes later than the first, and
        HTTP dates count whole seconds)."""
        out = os.path.join(self.work, 'published-' + hashlib.sha1((issue + at + str(os.times())).encode()).hexdigest())
        run = subprocess.run([page.ARGS.magtool, 'publish', issue, out], capture_output=True)
        self.assertEqual(run.returncode, 0, run.stderr)
        target = os.path.join(self.root, at)
        if at:
            shutil.rmtree(target, ignore_errors=True)
            shutil.copytree(os.path.join(out, 'web'), target)
        else:
            shutil.copytree(os.path.join(out, 'web'), target, dirs_exist_ok=True)
        if later:
            when = time.time() + later
            for folder, _, files in os.walk(target):
                for name in files:
                    os.utime(os.path.join(folder, name), (when, when))
        return target

    def visit(self, path):
        """Opens the page at `path` and waits until its service worker
        controls it, has looked for a newer version of itself on the server,
        and has settled (nothing installing or waiting)."""
        self.browser.get(self.site.url + path)
        poll('the service worker', lambda: self.js('return !!navigator.serviceWorker.controller'), 30)
        self.browser.execute_async_script('''
            const done = arguments[arguments.length - 1];
            navigator.serviceWorker.getRegistration().then((r) => r.update()).then(() => done(), () => done());''')
        poll('the service worker to settle', lambda: self.browser.execute_async_script('''
            const done = arguments[arguments.length - 1];
            navigator.serviceWorker.getRegistration().then((r) =>
              done(!!r && !r.installing && !r.waiting && r.active.state === 'activated'));'''), 30)

    def wait_cached(self, url):
        poll(url + ' in the cache', lambda: url in self.cached_urls()['urls'], 30)

    def offline(self):
        self.browser.execute_cdp_cmd('Network.enable', {})
        self.browser.execute_cdp_cmd('Network.emulateNetworkConditions', {
            'offline': True, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})

    def fetch_text(self, url):
        """The body of url as the page's fetch sees it, None when it fails."""
        return self.browser.execute_async_script('''
            const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then((r) => r.ok ? r.text() : null).then(done, () => done(null));''', url)

    def fetch_sha256(self, url):
        return self.browser.execute_async_script('''
            const done = arguments[arguments.length - 1];
            fetch(arguments[0]).then((r) => r.arrayBuffer()).then((b) => crypto.subtle.digest('SHA-256', b))
              .then((d) => done(Array.from(new Uint8Array(d), (x) => x.toString(16).padStart(2, '0')).join('')),
                    () => done(null));''', url)

    def assert_page_runs_its_issue(self):
        """The published page (no test hook) has its five files and runs."""
        poll('the page to run', lambda: self.js('return !!(window.diskmagStats && diskmagStats.running)'), 30)
        self.assertEqual(self.js('return diskmagStats.missing'), [])
        self.assertEqual(self.js('return diskmagStats.issue'), 'issue/')

    def test_two_published_issues_on_one_server_keep_their_own_offline_copies(self):
        self.publish(self.issue_with('first'), 'site')
        second = self.publish(self.issue_with('second', replace_to='The second issue here'), 'v2')
        # The second one published with another build of the page: its
        # worker another version.
        with open(os.path.join(second, 'sw.js'), encoding='utf-8') as f:
            sw = f.read()
        with open(os.path.join(second, 'sw.js'), 'w', encoding='utf-8') as f:
            f.write(re.sub(r"const VERSION = '[^']*'", "const VERSION = 'another-build'", sw, count=1))
        self.visit('site/index.html')
        self.wait_cached(self.site.url + 'site/issue/Data.004')
        self.visit('v2/index.html')
        self.wait_cached(self.site.url + 'v2/issue/Data.004')
        self.offline()
        self.site.close()
        for at, words in [('site/', 'Welcome aboard'), ('v2/', 'The second issue here')]:
            self.browser.get(self.site.url + at + 'index.html')
            self.assert_page_runs_its_issue()
            self.assertTrue(words in (self.fetch_text(self.site.url + at + 'text.html') or ''), at)

    def test_a_republished_issue_replaces_the_offline_copy(self):
        self.publish(self.issue_with('first'), 'site')
        self.visit('site/index.html')
        self.wait_cached(self.site.url + 'site/text.html')
        newer = self.issue_with('newer', replace_to='A newer issue here')
        self.publish(newer, 'site', later=60)
        with open(os.path.join(newer, 'Data.000'), 'rb') as f:
            newer_article = hashlib.sha256(f.read()).hexdigest()
        # The reader comes back to the page once, then reads offline.
        self.visit('site/index.html')
        self.assert_page_runs_its_issue()
        self.site.down = True
        self.browser.get(self.site.url + 'site/text.html')
        self.assertTrue('A newer issue here' in self.browser.find_element(By.TAG_NAME, 'body').text,
                        'old text edition offline')
        self.browser.get(self.site.url + 'site/index.html')
        self.assert_page_runs_its_issue()
        self.assertEqual(self.fetch_sha256(self.site.url + 'site/issue/Data.000'), newer_article)
        # Online again, right after a third publication: the network's.
        self.site.down = False
        self.publish(self.issue_with('third', replace_to='The third issue here'), 'site', later=120)
        self.assertTrue('The third issue here' in self.fetch_text(self.site.url + 'site/text.html'),
                        'old text edition online')

    def test_other_paths_and_query_strings_are_never_cached(self):
        """The page at the server's root, its worker's scope the whole site,
        beside another application."""
        published = self.publish(self.issue_with('first'), '')
        os.makedirs(os.path.join(self.root, 'otherapp'))
        with open(os.path.join(self.root, 'otherapp', 'account.html'), 'w') as f:
            f.write('<p>account of someone</p>')
        # The page's own files, as the publication holds them.
        own = {self.site.url}
        for folder, _, files in os.walk(published):
            for name in files:
                if name != 'sw.js' and os.path.relpath(folder, published) in ('.', 'issue'):
                    own.add(self.site.url + os.path.relpath(os.path.join(folder, name), published).replace('./', ''))
        self.visit('index.html')
        self.wait_cached(self.site.url + 'text.html')
        others = ['otherapp/account.html?session=abc', 'otherapp/account.html', 'text.html?session=abc',
                  'issue/Data.000?x=1', 'index.html?issue=otherapp/']
        for url in others:
            self.assertIsNotNone(self.fetch_text(self.site.url + url), url)
        self.browser.get(self.site.url + 'index.html?issue=issue/')
        urls = self.cached_urls()['urls']
        self.assertEqual([u for u in urls if u not in own], [])
        self.offline()
        self.site.close()
        self.assertIsNone(self.fetch_text(self.site.url + 'otherapp/account.html?session=abc'))
        self.assertIsNone(self.fetch_text(self.site.url + 'otherapp/account.html'))

    def test_policy_of_the_page_and_its_text_edition_and_no_test_hook(self):
        published = self.publish(self.issue_with('first'), 'site')
        with urllib.request.urlopen(self.site.url + 'site/index.html') as r:
            policy = policy_of(r.read().decode())
        self.assertIsNotNone(policy)
        self.assertEqual(policy['script-src'], ["'self'", "'wasm-unsafe-eval'"])
        self.assertEqual(policy['style-src'], ["'self'"])
        self.assertEqual(policy['object-src'], ["'none'"])
        self.assertEqual(policy['base-uri'], ["'none'"])
        for sources in policy.values():
            self.assertNotIn("'unsafe-inline'", sources)
            self.assertNotIn('blob:', sources)
        with urllib.request.urlopen(self.site.url + 'site/text.html') as r:
            text_policy = policy_of(r.read().decode())
        self.assertEqual(text_policy['default-src'], ["'none'"])
        self.assertNotIn('script-src', text_policy)
        # The browser applies them: the text edition's own style holds (its
        # body at most 42em wide), nothing of either page is refused, and a
        # published page's ?test is no hook.
        self.browser.get(self.site.url + 'site/text.html')
        self.assertEqual(self.js('return getComputedStyle(document.body).maxWidth'),
                         self.js('return 42 * parseFloat(getComputedStyle(document.body).fontSize) + "px"'))
        self.browser.get(self.site.url + 'site/index.html?test')
        self.assert_page_runs_its_issue()
        poll('sound', lambda: self.js('return diskmagStats.audioFramesPlayed') > 0, 30)
        self.assertEqual(self.js('return diskmagStats.audioKind'), 'worklet')
        self.assertIsNone(self.js('return window.diskmagTest === undefined ? null : "hook"'))
        self.assertEqual(self.js('return diskmagStats.blockedByPolicy'), [])
        self.assertNotIn('test_hook.js', os.listdir(published))

    def test_page_runs_nothing_in_another_sites_frame_and_the_server_refuses_such_frames(self):
        self.publish(self.issue_with('first'), 'site')
        framer_root = os.path.join(self.work, 'framer')
        os.makedirs(framer_root)
        with open(os.path.join(framer_root, 'frame.html'), 'w') as f:
            f.write('<iframe id="f" src="%ssite/index.html" width="800" height="600"></iframe>' % self.site.url)
        framer = page.Site(framer_root)
        self.addCleanup(framer.close)
        self.browser.get(framer.url + 'frame.html')
        self.browser.switch_to.frame(self.browser.find_element(By.ID, 'f'))
        poll('the message', lambda: self.js('return !!window.diskmagStats && diskmagStats.messages.length > 0'), 30)
        self.assertIn('opens only as a page of its own', self.browser.find_element(By.ID, 'message').text)
        self.assertFalse(self.js('return diskmagStats.running'))
        self.browser.switch_to.default_content()
        # The server of scripts/run-web.sh sends frame-ancestors 'self'.
        server = subprocess.Popen(['/usr/bin/python3', os.path.join(ROOT, 'scripts', 'serve-web.py'),
                                   os.path.join(self.root, 'site'), '0'], stdout=subprocess.PIPE, text=True)
        self.addCleanup(stop_process, server)
        url = server.stdout.readline().strip()
        with urllib.request.urlopen(url + 'index.html') as r:
            self.assertEqual(r.headers['Content-Security-Policy'], "frame-ancestors 'self'")
            self.assertEqual(r.headers['X-Frame-Options'], 'SAMEORIGIN')


if __name__ == '__main__':
    page.main()
