#!/usr/bin/env python3
"""The hosted fuzzing service's build (.clusterfuzzlite/build.sh), run as the
service runs it: $CC, $CXX and $CXXFLAGS for clang-16 with ASan, UBSan and
libFuzzer's coverage hooks, $LIB_FUZZING_ENGINE libFuzzer itself, and $OUT a
fresh folder. Every fuzz target (each tests/fuzz/NAME_fuzz.cpp) must land in
$OUT as fuzz_NAME with fuzz_NAME_seed_corpus.zip holding its committed
corpus, and must run over that corpus.

    clusterfuzzlite_test.py WORK
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FUZZ_DIR = os.path.join(ROOT, 'tests', 'fuzz')
WORK = None


class ClusterFuzzLiteBuild(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = os.path.join(WORK, 'out')
        shutil.rmtree(cls.out, ignore_errors=True)
        os.makedirs(cls.out)
        flags = '-O1 -gline-tables-only -fsanitize=address,undefined -fsanitize=fuzzer-no-link'
        env = dict(os.environ, CC='clang-16', CXX='clang++-16', CFLAGS=flags, CXXFLAGS=flags,
                   LIB_FUZZING_ENGINE='-fsanitize=fuzzer', OUT=cls.out, WORK=WORK, FUZZ_BUILD_JOBS='2')
        env.pop('SRC', None)  # the tree build.sh is in
        subprocess.run([os.path.join(ROOT, '.clusterfuzzlite', 'build.sh')], env=env, check=True)

    def targets(self):
        names = [n[:-len('_fuzz.cpp')] for n in os.listdir(FUZZ_DIR) if n.endswith('_fuzz.cpp')]
        self.assertTrue(names)
        return sorted(names)

    def test_every_target_lands_with_its_committed_corpus_and_runs_over_it(self):
        for name in self.targets():
            with self.subTest(target=name):
                binary = os.path.join(self.out, 'fuzz_' + name)
                self.assertTrue(os.access(binary, os.X_OK), binary)
                with zipfile.ZipFile(os.path.join(self.out, 'fuzz_%s_seed_corpus.zip' % name)) as z:
                    entries = {e: z.read(e) for e in z.namelist()}
                    corpus = os.path.join(FUZZ_DIR, 'corpus', name)
                    for n in os.listdir(corpus):
                        with open(os.path.join(corpus, n), 'rb') as f:
                            self.assertIn(f.read(), entries.values(), '%s/%s is not in the zip' % (name, n))
                    with tempfile.TemporaryDirectory(dir=WORK) as inputs:
                        z.extractall(inputs)
                        run = subprocess.run([binary, '-runs=0', inputs], capture_output=True, text=True)
                self.assertEqual(run.returncode, 0, run.stderr[-3000:])
                # The engine's own report: it is libFuzzer that ran the inputs.
                self.assertIn('INITED', run.stderr)
                with open(os.path.join(self.out, 'fuzz_%s.options' % name)) as f:
                    self.assertIn('[libfuzzer]', f.read())


if __name__ == '__main__':
    WORK = os.path.abspath(sys.argv.pop(1))
    os.makedirs(WORK, exist_ok=True)
    unittest.main(verbosity=2)
