#pragma once
// The output folder's lock of the commands that write several files (run, tracks, export) now lives
// with the other folder helpers of the pipeline layer; this name stays for the commands that include it.

#include "pipeline/OutputFolder.h"
