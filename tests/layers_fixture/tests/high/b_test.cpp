#include <unistd.h>
#include "high/b.h"
#include "high/ui/view.h"
