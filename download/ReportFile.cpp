#include "ReportFile.h"
