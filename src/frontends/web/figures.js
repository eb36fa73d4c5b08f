// What the page measures and reports (window.diskmagStats), for the tests
// and the benchmark. Nothing here steers the page: its own state lives with
// the code that acts on it.
export const figures = {
  firstFrameMs: null, framesDrawn: 0, keysTyped: 0, buttonChanges: 0,
  audioKind: null, audioFramesPlayed: 0, audioNonSilentFrames: 0, audioShortQuanta: 0, audioState: null,
  console: '', exitCode: null, place: null, copiedLink: null, msMachine: 0, msPicture: 0,
  issue: null, missing: [], messages: [], running: false, pickedFiles: [], blockedByPolicy: [],
  // Sound behind picture by the page's own clock model: the lead the
  // machine runs ahead of the audio clock (leadMs), the output's reported
  // latency, and how far the machine's clock is ahead of the audio clock now.
  leadMs: null, outputLatencyMs: null, aheadMs: null, framesWhileHidden: 0,
  // The Record button's finished recordings: {type, size, name} each.
  recordings: [],
  // Which build of the machine the page loaded ('simd128' or 'scalar').
  wasmBuild: null,
};
