// The global records of a run, grouped by the subsystem that owns them.
#pragma once

#include "driver/core/rec_crystal.h"
#include "driver/core/rec_local.h"
#include "driver/core/rec_model.h"
#include "driver/core/rec_plot.h"
#include "driver/core/rec_results.h"
#include "driver/core/rec_run.h"
#include "driver/core/rec_search.h"
