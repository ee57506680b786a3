// The error classes are header-only; this file keeps the foundation library non-empty from the start.
#include "foundation/Exceptions.h"
