#include "support/testmain.h"

#include <qgsapplication.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/gdalutil.h"
#include "common/workerthreads.h"

namespace orvo::test {

int runTests(int argc, char **argv, QObject *testObject) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                  : qgetenv("QT_QPA_PLATFORM"));
  // QGIS keeps a user profile, its settings and a cache in the per-user
  // folders: each test process gets folders of its own, gone when it ends,
  // so no run writes into the home folder or reads what another run left.
  QTemporaryDir user(QDir::tempPath() + QStringLiteral("/orvo-test-user-XXXXXX"));
  if (user.isValid()) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(user.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(user.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(user.filePath(QStringLiteral("cache"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(user.path()));  // private (0700), as Qt wants
  }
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
