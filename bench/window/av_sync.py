#!/usr/bin/env python3
"""Sound behind picture in the window, 15 samples a figure: the outside
measurement of tests/external/window/av_sync.py (whose options it takes:
--load, --stall, --underrun-seconds), which the window's test runs with
fewer samples and a bound.

    bench/window/av_sync.py build/diskmag [--samples 15] [--load] [--stall]
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests', 'external', 'window'))
import av_sync  # noqa: E402

if __name__ == '__main__':
    sys.exit(av_sync.main())
