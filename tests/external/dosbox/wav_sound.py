"""Recorded sound: 16-bit stereo WAV files, their loudness and note onsets."""
import array
import math
import wave


class Sound:
    def __init__(self, path):
        with wave.open(path, 'rb') as w:
            if w.getsampwidth() != 2 or w.getnchannels() != 2:
                raise ValueError('%s: 16-bit stereo expected' % path)
            self.rate = w.getframerate()
            samples = array.array('h', w.readframes(w.getnframes()))
        self.left = samples[0::2]
        self.right = samples[1::2]

    def peak(self):
        return max(max(self.left, default=0), -min(self.left, default=0),
                   max(self.right, default=0), -min(self.right, default=0))

    def first_sound(self):
        """Index of the first frame that is not silent."""
        for i, (l, r) in enumerate(zip(self.left, self.right)):
            if l or r:
                return i
        return None

    def frequency(self, start, end):
        """Frequency of the left channel from its rising zero crossings."""
        seg = self.left[start:end]
        rises = [i for i in range(1, len(seg)) if seg[i - 1] < 0 <= seg[i]]
        if len(rises) < 2:
            return 0.0
        return (len(rises) - 1) * self.rate / (rises[-1] - rises[0])

    def envelope(self, window):
        """Root mean square of both channels over windows of `window` frames."""
        out = []
        for start in range(0, len(self.left) - window + 1, window):
            total = 0
            for i in range(start, start + window):
                total += self.left[i] * self.left[i] + self.right[i] * self.right[i]
            out.append(math.sqrt(total / (2 * window)))
        return out

    def onsets(self, window_seconds=0.005, rise=2.0, floor=200.0, merge=0.040):
        """Times (seconds) where the loudness jumps: a window at least `rise`
        times louder than the mean of the four before it and above `floor`.
        A new note on the card starts its sample from the beginning, which
        shows as such a jump; an onset closer than `merge` seconds to the one
        before belongs to the same row."""
        window = max(1, int(self.rate * window_seconds))
        env = self.envelope(window)
        times = []
        for i in range(4, len(env)):
            before = sum(env[i - 4:i]) / 4
            if env[i] >= floor and env[i] >= rise * max(before, 1.0):
                t = i * window / self.rate
                if not times or t - times[-1] > merge:
                    times.append(t)
        return times
