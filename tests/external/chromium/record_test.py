#!/usr/bin/python3
"""The page's Record button, in headless Chromium on the page as built (real
time, with its sound): pressed, a second later pressed again, the browser
saves diskmag-001.webm, which ffprobe and ffmpeg read as WebM with the
canvas's picture (VP8 or VP9) and the sound (Opus), the sound not silent.

Usage: record_test.py --web BUILD/web-test --diskmag BUILD/diskmag
       --magtool BUILD/magtool --issue-source ISSUE_TXT [unittest args]
"""
import array
import json
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_page_test as page  # noqa: E402
from harness import poll  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402


class RecordTest(page.PageSession):
    def test_record_saves_a_webm_of_the_picture_and_the_sound(self):
        downloads = os.path.join(self.work, 'downloads')
        os.makedirs(downloads)
        self.browser.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': downloads})
        self.open_page('')
        poll('sound to play', lambda: self.js('return diskmagStats.audioNonSilentFrames') > 0, 90)
        button = self.browser.find_element(By.ID, 'record')
        self.assertEqual(button.text, 'Record')
        button.click()
        self.assertEqual(button.get_attribute('aria-pressed'), 'true')
        self.assertEqual(button.text, 'Stop recording')
        time.sleep(1.5)
        button.click()
        self.assertEqual(button.text, 'Record')
        recordings = poll('the recording', lambda: self.js('return diskmagStats.recordings') or None, 20)
        self.assertEqual(len(recordings), 1)
        self.assertEqual(recordings[0]['type'], 'video/webm')
        self.assertEqual(recordings[0]['name'], 'diskmag-001.webm')
        self.assertGreater(recordings[0]['size'], 0)

        path = os.path.join(downloads, 'diskmag-001.webm')
        poll('the saved file', lambda: os.path.exists(path) and os.path.getsize(path) == recordings[0]['size'], 20)
        info = json.loads(subprocess.run(
            ['ffprobe', '-v', 'error', '-show_entries', 'stream=codec_type,codec_name,width,height:format=format_name',
             '-of', 'json', path], capture_output=True, text=True, check=True).stdout)
        self.assertIn('webm', info['format']['format_name'])
        streams = {s['codec_type']: s for s in info['streams']}
        canvas = self.js('const c = document.getElementById("screen"); return [c.width, c.height]')
        self.assertIn(streams['video']['codec_name'], ('vp8', 'vp9'))
        self.assertEqual([streams['video']['width'], streams['video']['height']], canvas)
        self.assertEqual(streams['audio']['codec_name'], 'opus')
        raw = subprocess.run(['ffmpeg', '-v', 'error', '-i', path, '-map', '0:a', '-f', 's16le', '-ac', '2', '-'],
                             capture_output=True, check=True).stdout
        samples = array.array('h', raw)
        self.assertGreater(len(samples) / 2 / 48000, 1.0, 'the sound is shorter than the recording')
        self.assertGreater(max(abs(s) for s in samples), 1000, 'the sound track is silent')


if __name__ == '__main__':
    page.main()
