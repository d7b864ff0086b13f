#pragma once

// The little-endian helpers of every file format live in the platform core.
#include "platform/core/LittleEndian.h"
