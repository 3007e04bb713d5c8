#pragma once
// The 3D drawing component: world points, the viewer and the drawing control.

#include "Point3D.h"
#include "Varnel.h"
#include "Viewer.h"
