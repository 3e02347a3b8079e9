// The global records of a run, grouped by the subsystem that owns them.
#pragma once

#include "driver/rec_crystal.h"
#include "driver/rec_local.h"
#include "driver/rec_model.h"
#include "driver/rec_plot.h"
#include "driver/rec_results.h"
#include "driver/rec_run.h"
#include "driver/rec_search.h"
