#include <sys/stat.h>
#include <unistd.h>
#include "low/a.h"
