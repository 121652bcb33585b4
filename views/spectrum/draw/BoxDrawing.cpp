#include "views/spectrum/draw/BoxDrawing.h"
