#pragma once
// The chunked parallel loop moved to imaging/, below every layer that splits work by rows or points.
#include "imaging/ParallelChunks.h"
