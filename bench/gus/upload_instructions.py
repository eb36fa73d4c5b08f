#!/usr/bin/env python3
"""Instructions a byte of the program's sample upload into the card.

Runs bench_gus's upload (GusPokeBlock through the emulated PC's ports) once
under callgrind, counting only inside GusPokeBlock, and prints the
instructions per uploaded byte: a figure the machine's load does not blur.

    bench/gus/upload_instructions.py build/bench/bench_gus
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

# bench_gus's BM_UploadThroughPorts uploads this many bytes a call.
BYTES_PER_CALL = 16384


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('bench_gus', help='the bench_gus binary')
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, 'callgrind.out')
        subprocess.run(['valgrind', '--tool=callgrind', '--callgrind-out-file=' + out,
                        '--toggle-collect=GusPokeBlock*', args.bench_gus,
                        '--benchmark_filter=BM_UploadThroughPorts', '--benchmark_min_time=0.01'],
                       check=True, capture_output=True)
        with open(out) as f:
            text = f.read()
    total = int(re.search(r'^summary: (\d+)', text, re.M).group(1))
    calls = count_calls(text)
    if calls == 0:
        sys.exit('upload_instructions: callgrind saw no call of GusPokeBlock')
    print(f'{total / (calls * BYTES_PER_CALL):.1f} instructions a byte '
          f'({total} in {calls} upload(s) of {BYTES_PER_CALL} bytes)')


def count_calls(text):
    """The calls of GusPokeBlock that callgrind recorded."""
    # Callgrind names a function once in full, "(id) name", then by "(id)".
    ids = set(re.findall(r'^c?fn=\((\d+)\) GusPokeBlock', text, re.M))
    calls = 0
    lines = text.splitlines()
    for i, line in enumerate(lines[:-1]):
        m = re.match(r'^cfn=\((\d+)\)', line)
        if m and m.group(1) in ids:
            calls += int(re.match(r'^calls=(\d+)', lines[i + 1]).group(1))
    return calls


if __name__ == '__main__':
    main()
