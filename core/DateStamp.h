// The short date-and-time stamp the program writes in several places (a
// comment's date, the device clock line, the clock window): "y/m/d h:m" with
// no leading zeros, in whatever calendar the record holds.
#pragma once

#include "core/Unit_Dev.h"

#include <QString>

[[nodiscard]] QString DateTimeStamp(const SYSTEMTIME &t);
