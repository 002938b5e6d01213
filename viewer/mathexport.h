// An export whose lines carry the derived lanes after the log's columns: the rows are widened,
// and a text format's lines (made on the reading cores) get the derived values appended, in file
// order, as the derived lanes' state needs.
#pragma once

#include <memory>

#include "viewer/mathcolumns.h"
#include "viewer/recordexport.h"

std::unique_ptr<RecordExport> WithDerivedLanes(std::unique_ptr<RecordExport> inner,
                                               MathColumns& columns);
