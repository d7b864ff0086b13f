#pragma once

// The table storage engine: the container database with its tables, columns, row
// slots, free list, find lists and text-column scrambler.
#include "engine/QVDB.h"
#include "engine/QVDBColumnTypes.h"
#include "engine/QVDBFileStream.h"
#include "engine/QVDBFindList.h"
#include "engine/QVDBScrambler.h"
#include "engine/QVDBTable.h"
#include "engine/QVDBTableDBF.h"
#include "engine/QVDBTableHeader.h"
#include "engine/QVDBTableList.h"
#include "engine/QVDBTableRecord.h"
