#include <QWidget>
#include "high/b.h"
