#include "Interruption.h"

#include <pybind11/pybind11.h>
#include <pythread.h>

#include "imaging/ParallelChunks.h"

namespace tessaly::python {

namespace {

unsigned long g_mainThread = 0;

void CheckSignals() {
  // Other threads would take the GIL for nothing: their calls see no signals.
  if (PyThread_get_thread_ident() != g_mainThread) return;
  pybind11::gil_scoped_acquire gil;
  if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
}

}  // namespace

void InstallInterruption() {
  g_mainThread = pybind11::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  SetInterruptionCheck(CheckSignals);
}

}  // namespace tessaly::python
