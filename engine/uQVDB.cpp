// The module's pieces live in the files named after what they hold.
#include "engine/uQVDB.h"
