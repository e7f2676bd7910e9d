// Heavy third-party headers compiled once per target.
#pragma once
#ifdef __cplusplus
#include <QtCore>
#include <QtGui>
#include <QtWidgets>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <Eigen/Dense>
#include <qgsapplication.h>
#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>
#include <qgsproject.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#endif
