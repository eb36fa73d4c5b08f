// SIGINT and SIGTERM asking a headless run to end: the handler only notes
// the signal; the run looks at it once a frame, stops the machine and
// finishes its files. A second signal of the same kind ends the process at
// once, as if no handler were there.
#pragma once

namespace frontends {

// Installs the handlers (once per process).
void CatchStopSignals();

// The signal that asked the run to end (SIGINT or SIGTERM), or 0.
int StopSignal();

// The exit code of a run ended by `signal`: 128 + its number (130, 143), as
// the shell reports a process the signal ended.
inline int ExitCodeForSignal(int signal) { return 128 + signal; }

}  // namespace frontends
