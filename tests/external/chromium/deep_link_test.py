#!/usr/bin/python3
"""Links to a place in the magazine, in headless Chromium: the fragment
#article=N&page=P opens the place before the first picture (the same
picture as `diskmag --headless --open N:P`), follows the reader, answers
Back and Forward, and refuses what is not a place with a message shown as
text.

Usage: deep_link_test.py --web BUILD/web --diskmag BUILD/diskmag
       --magtool BUILD/magtool --issue-source ISSUE_TXT [unittest args]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_page_test as page  # noqa: E402
from harness import poll, write_script  # noqa: E402
from web_page_test import headless  # noqa: E402

from selenium.webdriver.common.by import By  # noqa: E402


class DeepLinkTest(page.PageSession):
    def opened_shot(self, place, name):
        """The headless front end's picture at the moment --open reaches place."""
        shots = os.path.join(self.work, 'open_' + name)
        script = os.path.join(self.work, 'open_' + name + '.script')
        write_script(script, [(0, 'shot', 'open.png')])
        run = headless(['--issue', os.path.join(page.ARGS.web, 'issue'), '--open', place, '--script', script,
                        '--shots', shots, '--max-seconds', '60'], self.work)
        self.assertEqual(run.returncode, 124, run.stderr)
        return os.path.join(shots, 'open.png'), run.stderr.decode()

    def open_fresh(self, query):
        """A new load of the page (a change of the fragment alone would not
        load it again)."""
        self.browser.get('about:blank')
        self.open_test_page(query)

    def hash(self):
        return self.js('return location.hash')

    def place(self):
        return self.js('return diskmagStats.place')

    def test_fragment_opens_the_place_before_the_first_picture(self):
        for fragment, place in [('article=3&page=3', '3:3'), ('article=25&page=6', '25:6')]:
            shot, _ = self.opened_shot(place, place.replace(':', '_'))
            self.open_fresh('?test#' + fragment)
            # The first picture drawn is the article's.
            self.assertEqual(self.js('return diskmagStats.framesDrawn'), 1)
            self.assert_canvas_is(shot)
            item, p = place.split(':')
            left = int(p) if int(p) % 2 else int(p) - 1
            self.assertEqual(self.hash(), '#article=%s&page=%d' % (item, left))

    def test_a_place_that_does_not_exist_opens_the_nearest_with_one_message(self):
        shot, stderr = self.opened_shot('300:2', 'far')
        self.open_fresh('?test#article=300&page=2')
        self.assert_canvas_is(shot)
        message = self.browser.find_element(By.ID, 'message')
        self.assertTrue(message.is_displayed())
        self.assertIn('there is no article 300', message.text)
        self.assertIn('there is no article 300', stderr)
        self.assertEqual(len(self.js('return diskmagStats.messages')), 1)

    def test_what_is_not_a_place_opens_the_contents_with_a_message_as_text(self):
        shot, _ = self.opened_shot('x', 'contents')
        for fragment in ['article=x', 'article=-3', 'article=3&article=4', 'article=99999999999',
                         'article=%3Cimg%20src=x%20onerror=window.hacked=1%3E',
                         'article=<script>window.hacked=1</script>']:
            self.open_fresh('?test#' + fragment)
            self.assert_canvas_is(shot)
            message = self.browser.find_element(By.ID, 'message')
            self.assertIn('is not a position', message.text, fragment)
            self.assertEqual(self.js('return document.querySelectorAll("#message *").length'), 0, fragment)
            self.assertIsNone(self.js('return window.hacked'), fragment)
            self.assertEqual(self.hash(), '', fragment)

    def test_fragment_follows_the_reader_and_back_returns_to_the_contents(self):
        self.open_test_page()
        self.js('diskmagTest.advanceTo(800)')
        self.type_key('Escape')
        self.js('diskmagTest.advanceTo(7000)')
        self.assertEqual(self.hash(), '')
        entries = self.js('return history.length')
        self.type_key('Enter')
        self.js('diskmagTest.advanceTo(8000)')
        self.assertEqual(self.hash(), '#article=3&page=1')
        self.assertEqual(self.js('return history.length'), entries + 1)
        self.type_key('Right')
        self.js('diskmagTest.advanceTo(10000)')
        self.assertEqual(self.hash(), '#article=3&page=3')
        self.assertEqual(self.js('return history.length'), entries + 1)
        # The link button copies where the reader is.
        self.browser.find_element(By.ID, 'link').click()
        poll('the copied link', lambda: self.js('return diskmagStats.copiedLink'), 10)
        self.assertTrue(self.js('return diskmagStats.copiedLink').endswith('index.html?test#article=3&page=3'))
        # Back: the contents; Forward: the article again, where it was left.
        self.browser.back()
        poll('the contents', lambda: self.js('diskmagTest.advance(200); return diskmagStats.place.item') == 0, 30)
        self.assertEqual(self.hash(), '')
        self.browser.forward()
        poll('the article', lambda: self.js('diskmagTest.advance(200); return diskmagStats.place') ==
             {'item': 3, 'page': 3}, 30)
        self.assertEqual(self.hash(), '#article=3&page=3')

    def test_a_fragment_edited_to_what_is_not_a_place_opens_the_contents_as_it_says(self):
        for fragment in ['article=x', 'nonsense']:
            self.open_fresh('?test#article=3&page=3')
            self.assertEqual(self.place(), {'item': 3, 'page': 3})
            self.js('location.hash = arguments[0]', fragment)
            poll('the contents', lambda: self.js('diskmagTest.advance(200); return diskmagStats.place.item') == 0, 30)
            message = self.browser.find_element(By.ID, 'message')
            self.assertIn('is not a position', message.text, fragment)
            self.assertIn('showing the contents', message.text, fragment)
            self.js('diskmagTest.advance(3000)')
            self.assertEqual(self.place(), {'item': 0, 'page': 0}, fragment)
            self.assertEqual(self.hash(), '', fragment)
            self.assertEqual(self.js('return diskmagStats.messages.length'), 1, fragment)

    def test_page_links_to_its_text_edition(self):
        self.open_test_page()
        link = self.browser.find_element(By.ID, 'text')
        self.assertEqual(link.get_attribute('href'), self.site.url + 'text.html')
        self.assertTrue(os.path.isfile(os.path.join(page.ARGS.web, 'text.html')))


if __name__ == '__main__':
    page.main()
