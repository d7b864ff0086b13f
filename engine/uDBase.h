#pragma once

// The engine's dBase table access: table, field descriptor, memo file header and
// index directory tags.
#include "engine/DBase.h"
#include "engine/DBaseDBT.h"
#include "engine/DBaseMDX.h"
