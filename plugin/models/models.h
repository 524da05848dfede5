// Every record exchanged with the catalog-management service and the global
// service catalog.
#pragma once

#include "plugin/models/catalog.h"
#include "plugin/models/contexts.h"
#include "plugin/models/feature.h"
#include "plugin/models/filters.h"
#include "plugin/models/jobs.h"
#include "plugin/models/json.h"
#include "plugin/models/kind.h"
#include "plugin/models/offering.h"
#include "plugin/models/page.h"
#include "plugin/models/pandex.h"
#include "plugin/models/time.h"
#include "plugin/models/version.h"
