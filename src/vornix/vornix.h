// The handle layer a host includes: every Hx handle and KavrelError.
#ifndef VORNIX_VORNIX_H
#define VORNIX_VORNIX_H

#include "vornix/util/KavrelError.h"

#endif  // VORNIX_VORNIX_H
