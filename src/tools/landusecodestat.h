#pragma once
// The record lives with the land-use subsystem, which shares it with the
// no-data tool.
#include "landuse_ca/landusecodestat.h"
