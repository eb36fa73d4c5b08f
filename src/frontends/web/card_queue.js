// The queue between the card and the audio output, for the worklet and for
// the ScriptProcessor alike: stereo frames at the card's rate, read at the
// output's rate with linear steps between frames.
export function CardQueue(outputRate) {
  const size = 1 << 16;  // about 1.5 s at 44.1 kHz
  const left = new Float32Array(size), right = new Float32Array(size);
  let written = 0, readAt = 0, step = 1;
  let played = 0, nonSilent = 0, shortQuanta = 0;
  this.push = function (samples, rate) {
    step = rate / outputRate;
    for (let i = 0; i + 1 < samples.length; i += 2) {
      left[written & (size - 1)] = samples[i] / 32768;
      right[written & (size - 1)] = samples[i + 1] / 32768;
      written++;
    }
    if (written - readAt > size - 2) readAt = written - (size >> 1);  // far behind: drop the oldest
  };
  this.fill = function (outL, outR) {
    let short = false;
    for (let i = 0; i < outL.length; i++) {
      if (readAt + 1 >= written) {
        outL[i] = 0;
        outR[i] = 0;
        short = true;
        continue;
      }
      const k = Math.floor(readAt), frac = readAt - k;
      const a = k & (size - 1), b = (k + 1) & (size - 1);
      outL[i] = left[a] + (left[b] - left[a]) * frac;
      outR[i] = right[a] + (right[b] - right[a]) * frac;
      if (outL[i] !== 0 || outR[i] !== 0) nonSilent++;
      played++;
      readAt += step;
    }
    if (short && played > 0) shortQuanta++;  // a gap once the sound has begun
  };
  this.report = function () { return { played, nonSilent, shortQuanta }; };
}
