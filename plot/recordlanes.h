// The plotted lanes of a record: their offsets and names come with the log's definition.
#pragma once

#include "scan/datatxt.h"
