#include "low/a.h"
#include "high/b.h"
#include <unistd.h>
#include <QWidget>
