#pragma once
// The result display of the step-wise windows (step-wise and stage-wise): a
// window's result slots hand their own fields and widgets to these functions.
//
// After every step the step's last iteration raster D/N.tif is copied to
// D/Vy_s.tif, the next step's start map, and every iteration raster of the
// step is scored against the window's start and reference maps. After the
// last step (s >= R) the accuracy table and curves cover every scored
// raster, the change curves the class counts of every step map, and the
// canvas shows the last step map.

#include <QColor>
#include <QString>
#include <QVector>
#include <functional>

class QTableWidget;
class QWidget;
class QwtLegend;
class QwtPlot;

namespace orvo {
class ResultMap;
}

namespace orvo::stepwise {

// What the result code reads of a window, as it stands when the slot runs.
struct StepState {
  int step = 0;        // 1-based number of the step whose worker called
  int rounds = 0;      // "Iteration Rounds": the last step's number
  int iterations = 0;  // "Internal Iterations": N, the last raster's number
  QString outputDir;   // D
  QString landUse;     // start map of the scoring
  QString reference;   // reference map of the scoring
  QVector<int> codes;
  QVector<QString> names;  // may be shorter or longer than codes
  QVector<QColor> colors;  // may be shorter or longer than codes
};

// The window's widgets and log.
struct StepView {
  QWidget *window = nullptr;  // parent of the scoring's error box
  QTableWidget *table = nullptr;
  QwtPlot *changePlot = nullptr;
  QwtPlot *accuracyPlot = nullptr;
  orvo::ResultMap *map = nullptr;
  std::function<void(const QString &, bool)> log;  // the window's outputLog
};

// The step files of a step-wise run.
QString stepMapPath(const QString &outputDir, int step);  // D/Vy_%1.tif

// The names and colours a display or run takes for codes: exactly one per
// code, missing names "Type %1", missing colours random, surplus dropped.
void schemeForCodes(const QVector<int> &codes, QVector<QString> *names, QVector<QColor> *colors);

// showResults(): the copy to the next start map, then after the last step the
// class counts of the step maps 1..R (one row appended to typeCounts per map),
// the map and the change curves. A step map without one Byte band stops after
// its information box, one that does not open or read after a red log line;
// the rows counted so far stay. Returns the new change-curve legend for the
// window to connect, or null when the display was not rebuilt.
QwtLegend *showStepResults(const StepState &state, const StepView &view,
                           QVector<QVector<int>> &typeCounts);

// getAccuracys(): scores D/1.tif .. D/n.tif (n = the length of the series
// the worker sent) and appends FoM, PA and UA; a raster that cannot be scored
// appends NaN to all three. After the last step it rebuilds the table and
// the accuracy curves from the whole lists and returns the new legend for the
// window to connect; null otherwise.
QwtLegend *scoreStepIterations(const StepState &state, int scored, const StepView &view,
                               QVector<double> &fom, QVector<double> &pa, QVector<double> &ua);

}  // namespace orvo::stepwise
