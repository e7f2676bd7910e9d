#pragma once
// The raster symbology window: describes one raster, plots a histogram of
// every band, and reports how the main window should draw the raster: an RGB
// composite of three chosen bands (sig_RGB), or, for a single-band raster,
// pseudo-colour classes of equal width whose codes and colours the user may
// edit (sig_color). Both reports leave the window open; "Cancel" hides it.

#include <QColor>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <vector>

#include "ui_rastersymbolization.h"

class rasterSymbolization : public QWidget {
  Q_OBJECT

 public:
  explicit rasterSymbolization(QWidget *parent = nullptr);

  // Fills the window from the raster; called once, before the window is
  // connected and shown. A raster that does not open leaves the window empty.
  void openRasterLayer(QString qstrFileName);

  Ui::rasterSymbolization &form() { return ui; }
  const QString &path() const { return rasterPath; }
  const QVector<std::vector<qint64>> &histograms() const { return bandHistograms; }
  // Per band: minimum and maximum truncated toward zero.
  const QVector<QPair<int, int>> &ranges() const { return bandRanges; }
  const QVector<double> &codes() const { return classCodes; }
  const QVector<QColor> &colors() const { return classColors; }
  bool singleBand() const { return isSingleBand; }

 signals:
  void sig_update(QVector<int> values);  // declared for the window's interface; never emitted
  void sig_RGB(QString rasterPath, int red, int green, int blue);
  void sig_color(QString rasterPath, QVector<double> classCodes, QVector<QColor> classColors);

 public slots:
  void histogram() {}
  void showItem(QVariant itemInfo, bool on);
  void updateCombox(int nIndex);
  void setRGB();
  void changeCurrentCheckState(int _nrow, int _ncol);
  void updateTable(int nValue);
  void setClassify();

 private:
  void initBandDisplay();

  Ui::rasterSymbolization ui;
  QString rasterPath;
  QVector<std::vector<qint64>> bandHistograms;
  QVector<QPair<int, int>> bandRanges;
  double totalPixels = 0.0;
  double firstBandMin = 0.0;
  double firstBandMax = 0.0;
  bool isSingleBand = true;
  QVector<double> classCodes;
  QVector<QColor> classColors;
};
