#pragma once

// The record streams: CSV text, dBase table with memo file and index directory.
#include "exchange/CSVStream.h"
#include "exchange/DBStream.h"
#include "exchange/DBaseDBTStream.h"
#include "exchange/DBaseMDXStream.h"
#include "exchange/DBaseStream.h"
