#include <qgsapplication.h>

#include "app/lastwindowquit.h"
#include "app/orvo.h"
#include "common/gdalutil.h"
#include "common/workerthreads.h"

int main(int argc, char *argv[]) {
  orvo::initResources();
  QgsApplication app(argc, argv, true);
  // The "gdal" and "ogr" data providers need the QGIS libraries initialised.
  QgsApplication::setPrefixPath(QStringLiteral("/usr"), true);
  QgsApplication::initQgis();
  // Before any window or worker opens a file.
  orvo::setupGdal();
  // A window still running when the main window closes ends the program
  // once it closes too.
  new orvo::LastWindowQuit(&app);
  int code = 0;
  {
    Orvo window;
    window.show();
    code = app.exec();
  }
  // A batch tool may still be writing its last file.
  orvo::waitForWorkerThreads();
  QgsApplication::exitQgis();
  return code;
}
