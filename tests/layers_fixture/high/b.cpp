#include "high/b.h"
#include "low/a.h"
#include "side/c.h"
