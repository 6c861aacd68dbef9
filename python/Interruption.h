#pragma once
// Ctrl-C during a long call: the work runs without the GIL, so Python would see the signal only when
// the call ends. The core's chunked loops call a check between chunks; the module's check takes the GIL
// on the interpreter's main thread (the only one that handles signals), runs the signal handlers and
// stops the work by throwing what they raised (KeyboardInterrupt), which the call then raises.

namespace tessaly::python {

// Installs the check for the process; called once when the module is imported.
void InstallInterruption();

}  // namespace tessaly::python
