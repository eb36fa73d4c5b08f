// The imports of web_frontend.cpp: how the machine reaches the page.
// The page (page.js) sets the Module hooks named here.
mergeInto(LibraryManager.library, {
  // The machine reached the page's target on the virtual clock: the
  // program's stack is put aside until the page calls the wake-up it gets.
  web_wait_for_page__deps: ['$Asyncify'],
  web_wait_for_page: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      Module['onMachineWaits'](wakeUp);
    });
  },
  web_audio_out: function(frames, count, rate) {
    Module['onAudio'](HEAP16.subarray(frames >> 1, (frames >> 1) + count * 2), rate);
  },
  web_console_out: function(text, length) {
    Module['onConsole'](UTF8ToString(text, length));
  },
  web_program_ended: function(code) {
    Module['onProgramEnded'](code);
  },
});
