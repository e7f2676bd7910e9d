#include "landuse_ca/runoutputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace orvo::landuse {

QStringList runOutputPaths(const QString &outputDir, int iterations) {
  QStringList paths;
  for (int i = 1; i <= iterations; ++i) paths << iterationRasterPath(outputDir, i);
  paths << outputDir + QLatin1Char('/') + runResultFileName();
  return paths;
}

namespace {

// True when fileName is one the run writes: "LanduseResult.tif", or the
// decimal iteration number (no leading zero) of 1 .. iterations and ".tif".
bool isRunFileName(const QString &fileName, int iterations) {
  if (fileName == runResultFileName()) return true;
  static const QRegularExpression number(QStringLiteral("^([1-9][0-9]{0,9})\\.tif$"));
  const QRegularExpressionMatch m = number.match(fileName);
  if (!m.hasMatch()) return false;
  bool ok = false;
  const qint64 i = m.captured(1).toLongLong(&ok);
  return ok && i <= iterations;
}

}  // namespace

QString inputWrittenByRun(const QStringList &inputs, const QString &outputDir, int iterations) {
  if (outputDir.isEmpty()) return QString();
  const QString dir = QFileInfo(outputDir).canonicalFilePath();
  if (dir.isEmpty()) return QString();  // no directory yet: nothing in it can be read
  for (const QString &input : inputs) {
    if (input.isEmpty()) continue;
    const QString canonical = QFileInfo(input).canonicalFilePath();
    if (canonical.isEmpty()) continue;  // a missing file is no file the run overwrites
    const QFileInfo info(canonical);
    if (info.absolutePath() == dir && isRunFileName(info.fileName(), iterations)) return input;
  }
  return QString();
}

QString runOutputClashMessage(const QStringList &inputs, const QString &outputDir,
                              int iterations) {
  const QString input = inputWrittenByRun(inputs, outputDir, iterations);
  if (input.isEmpty()) return QString();
  return QStringLiteral("The input %1 is a file the simulation writes into %2; choose another "
                        "output directory!")
      .arg(input, outputDir);
}

bool removeRunOutputs(const QString &outputDir, int iterations, QString *failed) {
  for (const QString &path : runOutputPaths(outputDir, iterations)) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) continue;
    if (!QFile::remove(path)) {
      if (failed) *failed = path;
      return false;
    }
  }
  return true;
}

}  // namespace orvo::landuse
