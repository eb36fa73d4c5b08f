// The Record button's recording: the canvas as it is drawn (captureStream)
// and the card's sound as the page plays it (the audio output's node, also
// connected to a MediaStreamAudioDestinationNode), put together by
// MediaRecorder into a WebM that the browser saves as diskmag-NNN.webm.

// The first WebM kind this browser's MediaRecorder writes, '' for none.
function webmType() {
  if (!window.MediaRecorder) return '';
  for (const t of ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm']) {
    if (MediaRecorder.isTypeSupported(t)) return t;
  }
  return '';
}

export class PageCapture {
  // `audio` is sound.js's output (null: a recording without sound);
  // `saved(blob, name)` gets each finished recording.
  constructor(canvas, audio, saved) {
    this.canvas = canvas;
    this.audio = audio;
    this.saved = saved;
    this.recorder = null;
    this.number = 0;
  }

  get active() { return this.recorder !== null; }

  // Starts a recording; '' or why there can be none in this browser.
  start() {
    const type = webmType();
    if (!type || !this.canvas.captureStream) return 'this browser cannot record the page as WebM';
    const stream = this.canvas.captureStream();
    if (this.audio && this.audio.node) {
      const sink = this.audio.context.createMediaStreamDestination();
      this.audio.node.connect(sink);
      this.sink = sink;
      for (const track of sink.stream.getAudioTracks()) stream.addTrack(track);
    }
    const chunks = [];
    const recorder = new MediaRecorder(stream, { mimeType: type });
    recorder.ondataavailable = (e) => { if (e.data && e.data.size > 0) chunks.push(e.data); };
    recorder.onstop = () => {
      for (const track of stream.getTracks()) track.stop();
      if (this.sink) { this.audio.node.disconnect(this.sink); this.sink = null; }
      this.number += 1;
      const name = 'diskmag-' + String(this.number).padStart(3, '0') + '.webm';
      this.saved(new Blob(chunks, { type: 'video/webm' }), name);
    };
    // A chunk a second, so that a long recording is not one buffer at the end.
    recorder.start(1000);
    this.recorder = recorder;
    return '';
  }

  stop() {
    if (!this.recorder) return;
    this.recorder.stop();
    this.recorder = null;
  }
}
