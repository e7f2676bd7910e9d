#pragma once
// What the step-wise and stage-wise windows share: the worker hooks of a run,
// the result canvas and map, the result slots the run calls after each CA run
// and the drag entry. Each window hands over its run state and result widgets
// (stepState, stepView) and the lists its results go to (stepSeries).

#include <QVariant>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class QgsMapCanvas;
class calculatePgThread;
class moskModelThread;

namespace orvo {
class ResultMap;
}
namespace orvo::stepwise {
struct StepState;
struct StepView;

// The window's lists the results of its steps are appended to.
struct StepSeries {
  QVector<double> *fom = nullptr, *pa = nullptr, *ua = nullptr;
  QVector<QVector<int>> *typeCounts = nullptr;  // one row per step map
};
}  // namespace orvo::stepwise

class stepWindow : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  ~stepWindow() override;

  // Called on each worker of a run before it starts (tests fix seeds here).
  std::function<void(calculatePgThread &)> preparePgWorker;
  std::function<void(moskModelThread &)> prepareCaWorker;

  orvo::ResultMap &resultMap() { return *map; }
  QgsMapCanvas *mapCanvas = nullptr;

 public slots:
  // After a CA run (see stepresults.h): the copy to the next start map and,
  // after the last step, the class counts, the map and the change curves.
  void showResults();
  // The accuracy of the iterations the CA worker scored (vFoMs gives their
  // number).
  void getAccuracys(QVector<double> vFoMs, QVector<double> vPAs, QVector<double> vUAs);
  // A click on a legend entry of the accuracy plot / of the change plot.
  void showItem(QVariant itemInfo, bool on);
  void showItem_plot1(QVariant itemInfo, bool on);

 protected:
  void dragEnterEvent(QDragEnterEvent *event) override;

  virtual orvo::stepwise::StepState stepState() const = 0;
  virtual orvo::stepwise::StepView stepView() = 0;
  virtual orvo::stepwise::StepSeries stepSeries() = 0;

  std::unique_ptr<orvo::ResultMap> map;
};
