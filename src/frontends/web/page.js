// The page around the machine (index.html): fetches an issue's five files,
// runs the virtual clock against the audio clock, draws the VGA picture
// into the canvas when it changed, plays the card's output, and turns keys,
// the mouse and touch into the machine's input.
//
// index.html?issue=FOLDER/ reads another issue from the same server;
// index.html#article=N&page=P opens item N of the contents at page P (and
// the fragment then follows the reader).
import { figures } from './figures.js';
import { fetchIssue, issueFolder, readPickedFolder } from './issue_files.js';
import { Input } from './input.js';
import { loadMachine, wasmBuild } from './machine.js';
import { hideMessage, say } from './messages.js';
import { FRAME_MS, Pacer } from './pacing.js';
import { openAudio } from './sound.js';
import { PageCapture } from './capture.js';
import { wireTouch } from './touch.js';

const EXIT_STOPPED_BY_PAGE = 255;

const el = (id) => document.getElementById(id);

// What the run-time error's place means: the unit that stopped names the
// file it was reading.
function explainExit(code, consoleText) {
  const m = /Runtime error (\d+) at ([0-9A-F]{4}):([0-9A-F]{4})/.exec(consoleText);
  if (!m) return code === 0 ? '' : 'The magazine stopped with exit code ' + code + '.';
  const unitFile = { '0002': 'the article file Data.000', '0003': 'the frame picture Data.004',
                     '0004': 'a tune (Data.001 to Data.003)' };
  const what = unitFile[m[2]] ? ' while reading ' + unitFile[m[2]] : '';
  return 'The magazine stopped with run-time error ' + Number(m[1]) + what + '.';
}

// A page framed by another site runs nothing (a <meta> policy cannot carry
// frame-ancestors; where the server sends the header, the browser refuses
// such a frame before this runs).
function framedByAnotherSite() {
  if (window.top === window.self) return false;
  try {
    return window.top.location.origin !== location.origin;
  } catch (e) {
    return true;
  }
}

// The page's own state; the figures it reports are apart, in figures.js.
class Page {
  constructor() {
    this.params = new URLSearchParams(location.search);
    this.canvas = el('screen');
    this.context2d = this.canvas.getContext('2d', { alpha: false });
    this.machine = null;       // the Machine once loaded
    this.wake = null;          // resumes the waiting machine
    this.running = false;
    this.issue = null;         // {label, files: [{name, bytes}], missing: [text]}
    this.firstIssue = null;    // promise of the page's own issue (null: refused)
    this.pickedFirst = null;   // a folder picked before the start
    this.pending = null;       // to start once the running program has ended
    this.audio = null;         // the output (sound.js)
    this.started = false;
    this.recording = null;     // test mode: the card's output, Int16 chunks
    this.consoleText = '';
    this.shownPlace = null;    // {item, page} the fragment shows; item 0: the contents
    this.lastAsked = null;     // the fragment a drive was last asked for
    // The built page's title is "diskmag"; `magtool publish` writes the
    // issue's own, which then stays.
    this.publishedTitle = document.title !== 'diskmag';
    this.titleWanted = false;  // the title waits for the running issue's menu
    this.pacer = new Pacer((ticks) => this.runTo(ticks), () => this.wake !== null);
    this.input = new Input(this.canvas, () => (this.running ? this.machine : null), FRAME_MS);
    this.machineUsed = false;  // a machine runs one program: the next run gets a fresh one
    this.starts = 0;           // startIssue calls so far: the last one wins
    this.whenLoaded = this.loadFreshMachine();
  }

  // A new machine: the program's state lives in the wasm instance, so each
  // run has an instance of its own, as a DOS program gets a fresh load.
  // Calls from an instance that is no longer the page's are ignored.
  async loadFreshMachine() {
    const own = {};
    this.instance = own;
    const mine = (f) => (...args) => { if (this.instance === own) f(...args); };
    const m = await loadMachine({
      onMachineWaits: mine((wakeUp) => { this.wake = wakeUp; }),
      onConsole: mine((text) => { this.consoleText += text; figures.console = this.consoleText; }),
      onProgramEnded: mine((code) => this.onProgramEnded(code)),
      onAudio: mine((samples, rate) => this.onAudio(samples, rate)),
    });
    this.machine = m;
    this.machineUsed = false;
    return m;
  }

  setRunning(running) {
    this.running = running;
    figures.running = running;
  }

  onAudio(samples, rate) {
    if (this.recording) {
      this.recording.rate = rate;
      this.recording.chunks.push(new Int16Array(samples));
    } else if (this.audio) {
      this.audio.push(samples, rate);
    }
  }

  onProgramEnded(code) {
    this.wake = null;
    this.setRunning(false);
    figures.exitCode = code;
    this.draw();
    if (this.pending) {
      // Started once this call has left the machine: the new run must not
      // begin inside the old one's stack.
      const next = this.pending;
      this.pending = null;
      queueMicrotask(() => this.startIssue(next));
      return;
    }
    if (code === EXIT_STOPPED_BY_PAGE) return;
    const why = explainExit(code, this.consoleText);
    const issue = this.issue;
    const missing = issue && issue.missing.length ? ' Missing from "' + issue.label + '": ' + issue.missing.join(', ') + '.' : '';
    if (why || missing) say(why + missing, true);
    // The last screen stays; the reader may start the issue again.
    el('again').hidden = false;
  }

  // Loads the files into a fresh machine and runs the program up to its
  // first wait. A running program is ended first.
  async startIssue(next) {
    if (this.running) {
      this.pending = next;
      this.machine.stop();
      if (this.wake) { const w = this.wake; this.wake = null; w(); }
      return;
    }
    const start = ++this.starts;
    if (this.machineUsed) {
      this.whenLoaded = this.loadFreshMachine();
      await this.whenLoaded;
      if (start !== this.starts) return;  // a later start has it
    }
    const m = this.machine;
    this.machineUsed = true;
    this.titleWanted = !this.publishedTitle;
    this.issue = next;
    figures.issue = next.label;
    figures.missing = next.missing;
    figures.exitCode = null;
    this.consoleText = '';
    figures.console = '';
    hideMessage();
    el('again').hidden = true;
    m.setFiles(next.files);
    this.tellIssueProblems(next, m.damagedFiles());
    this.setRunning(true);
    this.pacer.reset();
    this.input.reset();
    // The fragment's place is reached on virtual time inside the run,
    // before the first picture.
    m.open(location.hash.slice(1));
    this.shownPlace = null;
    m.run();
    this.tellPlaceMessage();
    this.draw();
    this.followReader();
  }

  // What is missing from the issue and what is damaged in it, each problem
  // once, before it runs as it is (the program decides what it shows).
  tellIssueProblems(issue, damaged) {
    const told = [];
    if (issue.missing.length) told.push('Missing from "' + issue.label + '": ' + issue.missing.join(', ') + '.');
    if (damaged.length) told.push('Damaged in "' + issue.label + '": ' + damaged.join(' · ') + '.');
    if (told.length) say(told.join(' '), true);
  }

  // ---- the title: the issue's name ----

  // The page's title follows the running issue's name, the first line of
  // its contents menu once the program has read it, unless the page was
  // published with a title of its own.
  updateTitle() {
    if (!this.titleWanted) return;
    const name = this.machine.issueTitle();
    if (name === '') return;
    document.title = name;
    this.titleWanted = false;
  }

  // Lets the machine run until its clock reaches `ticks`.
  runTo(ticks) {
    if (!this.wake || !this.running) return;
    this.machine.setTarget(ticks);
    const w = this.wake;
    this.wake = null;
    w();
  }

  // After the machine ran: the buttons' holds, the picture, the place.
  afterRun() {
    this.input.releaseDue();
    const t = performance.now();
    const drawn = this.draw();
    if (drawn) this.pacer.presented(this.machine, performance.now() - t);
    this.followReader();
    this.updateTitle();
    return drawn;
  }

  // ---- the place: the fragment follows the reader ----

  // A message about the place (a link to a place that does not exist, or a
  // fragment that is not a place), shown as text only.
  tellPlaceMessage() {
    const text = this.machine.takeMessage();
    if (text) say('The link: ' + text + '.');
  }

  static fragmentFor(place) {
    return place.item > 0 ? '#article=' + place.item + '&page=' + place.page : '';
  }

  // Opening an article pushes a history entry (Back returns to the
  // contents), turning pages replaces it, the contents have no fragment.
  followReader() {
    if (!this.running) return;
    const m = this.machine;
    this.tellPlaceMessage();
    const item = m.placeItem();
    if (item < 0) return;  // a drive is under way
    const place = { item, page: item > 0 ? m.placePage() : 0 };
    figures.place = place;
    const shown = this.shownPlace;
    if (shown && shown.item === place.item && shown.page === place.page) return;
    const url = location.pathname + location.search + Page.fragmentFor(place);
    if (shown && shown.item === 0 && place.item > 0) history.pushState(null, '', url);
    else history.replaceState(null, '', url);
    this.shownPlace = place;
    this.lastAsked = null;
  }

  // Back, Forward or an edited fragment: the magazine goes there with the
  // reader's keys. A fragment that is not a place opens the contents, as
  // its message says.
  onFragmentChanged() {
    if (!this.running) return;
    const m = this.machine;
    const wanted = location.hash.slice(1);
    if (this.shownPlace && wanted === Page.fragmentFor(this.shownPlace).slice(1)) return;
    // An edited fragment comes as popstate and hashchange both: one drive.
    if (!this.shownPlace && wanted === this.lastAsked) return;
    this.lastAsked = wanted;
    if (!m.go(wanted)) {
      this.tellPlaceMessage();
      m.go('');
    }
    this.shownPlace = null;
  }

  async copyLink() {
    const link = location.href;
    try {
      await navigator.clipboard.writeText(link);
      say('Copied the link to this page: ' + link);
    } catch (e) {
      say('The link to this page: ' + link);
    }
    figures.copiedLink = link;
  }

  // ---- the picture ----

  draw() {
    const p = this.machine.render();
    if (!p) return false;
    const canvas = this.canvas;
    if (canvas.width !== p.width || canvas.height !== p.height) {
      canvas.width = p.width;
      canvas.height = p.height;
    }
    this.context2d.putImageData(new ImageData(p.rgba, p.width, p.height), 0, 0, 0, p.top, p.width, p.bottom - p.top + 1);
    figures.framesDrawn++;
    if (figures.firstFrameMs === null) figures.firstFrameMs = performance.now();
    return true;
  }

  // The picture at 4:3 with sharp pixels, as large as the stage allows.
  fitCanvas() {
    const box = el('stage').getBoundingClientRect();
    const scale = Math.min(box.width / 4, box.height / 3);
    this.canvas.style.width = Math.floor(4 * scale) + 'px';
    this.canvas.style.height = Math.floor(3 * scale) + 'px';
  }

  // ---- real time ----

  frame() {
    requestAnimationFrame(() => this.frame());
    if (!this.running || !this.wake) return;
    // A hidden tab runs no machine (and its audio output is suspended).
    const audio = this.audio;
    if (document.hidden || (audio && audio.suspendedForHiding)) {
      if (document.hidden) figures.framesWhileHidden++;
      return;
    }
    if (audio) {
      const c = audio.context;
      figures.outputLatencyMs = ((c.outputLatency || 0) + (c.baseLatency || 0)) * 1000;
    }
    const t0 = performance.now();
    this.pacer.step(this.machine, audio);
    const t1 = performance.now();
    this.afterRun();
    figures.msMachine += t1 - t0;
    figures.msPicture += performance.now() - t1;
  }

  // Hidden, the page suspends its audio output: the audio clock stops where
  // the machine stopped, and when the tab is shown again the music goes on
  // from there, the machine still its lead ahead.
  async onVisibilityChange() {
    const audio = this.audio;
    if (!audio || !this.started) return;
    if (document.hidden) {
      if (audio.context.state !== 'running') return;
      audio.suspendedForHiding = true;
      try { await audio.context.suspend(); } catch (e) { audio.suspendedForHiding = false; }
      figures.audioState = audio.context.state;
    } else if (audio.suspendedForHiding) {
      try { await audio.context.resume(); } catch (e) { /* the clock then follows performance.now() */ }
      audio.suspendedForHiding = false;
      figures.audioState = audio.context.state;
    }
  }

  // ---- buttons ----

  saveScreenshot() {
    this.canvas.toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      this.shotNumber = (this.shotNumber || 0) + 1;
      link.download = 'diskmag-' + String(this.shotNumber).padStart(3, '0') + '.png';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  // Record: starts a recording, pressed again stops it and saves the WebM.
  toggleRecording() {
    const button = el('record');
    if (!this.capture) this.capture = new PageCapture(this.canvas, this.audio, (blob, name) => this.saveRecording(blob, name));
    if (this.capture.active) {
      this.capture.stop();
    } else {
      const why = this.capture.start();
      if (why) { say(why, true); return; }
    }
    button.textContent = this.capture.active ? 'Stop recording' : 'Record';
    button.setAttribute('aria-pressed', String(this.capture.active));
  }

  saveRecording(blob, name) {
    figures.recordings.push({ type: blob.type, size: blob.size, name });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  async onFolderPicked(fileList) {
    const m = await this.whenLoaded;
    const picked = await readPickedFolder(fileList, (names, wanted) => m.matchDosFile(names, wanted));
    if (picked.refusal) {
      say(picked.refusal + ' The magazine goes on with what it showed.', true);
      return;
    }
    hideMessage();
    figures.pickedFiles = picked.picked;
    if (!this.issue) { this.pickedFirst = picked.issue; return; }  // not started yet: the start takes it
    this.startIssue(picked.issue);
  }

  wire() {
    const fit = () => this.fitCanvas();
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    this.input.wire(window);
    wireTouch(this.canvas, el('touchkeys'), this.input);
    fit();
    el('fullscreen').addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen();
      else el('stage').requestFullscreen();
    });
    el('screenshot').addEventListener('click', () => this.saveScreenshot());
    el('record').addEventListener('click', () => this.toggleRecording());
    el('open').addEventListener('click', () => el('folder').click());
    el('folder').addEventListener('change', async (e) => {
      const files = e.target.files;
      await this.onFolderPicked(files);
      e.target.value = '';
    });
    el('link').addEventListener('click', () => this.copyLink());
    const fragment = () => this.onFragmentChanged();
    window.addEventListener('popstate', fragment);
    window.addEventListener('hashchange', fragment);
    el('again').addEventListener('click', () => { hideMessage(); this.startIssue(this.issue); });
    document.addEventListener('visibilitychange', () => this.onVisibilityChange());
    // The compact menu of a narrow window: its button opens it, any of its
    // buttons closes it.
    const bar = el('bar'), menu = el('menu');
    const setOpen = (open) => { bar.classList.toggle('open', open); menu.setAttribute('aria-expanded', String(open)); };
    menu.addEventListener('click', () => setOpen(!bar.classList.contains('open')));
    for (const b of el('actions').querySelectorAll('button, a')) b.addEventListener('click', () => setOpen(false));
    // A clicked button gives the focus back, so that Enter and Space go to
    // the magazine rather than click it again.
    for (const b of document.querySelectorAll('#bar button')) b.addEventListener('click', () => b.blur());
  }

  // ---- start ----

  async begin() {
    this.started = true;
    el('start').hidden = true;
    const audio = this.audio;
    if (audio && audio.context.state !== 'running') {
      try { await audio.context.resume(); } catch (e) { /* the clock then follows performance.now() */ }
    }
    await this.whenLoaded;
    this.startFirstIssue();
    requestAnimationFrame(() => this.frame());
  }

  // The start: the folder picked meanwhile, else the page's own issue.
  async startFirstIssue() {
    const fetched = await this.firstIssue;
    await this.whenLoaded;
    if (this.issue) return;
    const first = this.pickedFirst || fetched;
    if (first) this.startIssue(first);
  }

  start(testHook) {
    this.wire();
    const folder = issueFolder(this.params);
    if (folder.error) say(folder.error, true);
    else this.firstIssue = fetchIssue(folder);
    if (testHook) {
      this.recording = { rate: 0, chunks: [] };
      testHook(this);
      return;
    }
    openAudio().then((a) => {
      this.audio = a;
      // Where the browser lets sound start without a gesture, the magazine
      // starts at once; elsewhere the reader's click starts it.
      if (a && a.context.state === 'running') this.begin();
      else el('start').hidden = false;
    }, () => { el('start').hidden = false; });
    el('start').addEventListener('click', () => { if (!this.started) this.begin(); });
  }
}

// Starts the page. `testHook(page)`, given only by the test build, takes
// over the clock instead of the audio output.
export function startPage(testHook) {
  figures.wasmBuild = wasmBuild;
  window.diskmagStats = figures;
  // What the page's Content-Security-Policy refused.
  document.addEventListener('securitypolicyviolation', (e) => {
    figures.blockedByPolicy.push(e.effectiveDirective + ' ' + e.blockedURI);
  });
  if (framedByAnotherSite()) {
    say('The magazine opens only as a page of its own.', false, true);
    const link = document.createElement('a');
    link.href = location.href;
    link.target = '_blank';
    link.rel = 'noopener';
    link.textContent = 'Open it';
    el('message').append(' ', link);
    return null;
  }
  // After one visit the page and its issue open offline (sw.js). Only where
  // the browser allows it (http on this machine, https elsewhere).
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch(() => { /* the page works without it */ });
  }
  const page = new Page();
  page.start(testHook);
  return page;
}
