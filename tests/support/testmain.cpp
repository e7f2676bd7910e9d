#include "support/testmain.h"

#include <qgsapplication.h>

#include "common/gdalutil.h"
#include "common/workerthreads.h"

namespace orvo::test {

int runTests(int argc, char **argv, QObject *testObject) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                  : qgetenv("QT_QPA_PLATFORM"));
  orvo::initResources();
  int code = 0;
  {
    QgsApplication app(argc, argv, true);
    QgsApplication::setPrefixPath(QStringLiteral("/usr"), true);
    QgsApplication::initQgis();
    orvo::setupGdal();
    app.setAttribute(Qt::AA_Use96Dpi, true);
    code = QTest::qExec(testObject, argc, argv);
    orvo::waitForWorkerThreads();
    QgsApplication::exitQgis();
  }
  return code;
}

QString sourceDir() {
  const QByteArray d = qgetenv("ORVO_SOURCE_DIR");
  return d.isEmpty() ? QStringLiteral(ORVO_SOURCE_DIR_DEFAULT) : QString::fromLocal8Bit(d);
}

}  // namespace orvo::test
