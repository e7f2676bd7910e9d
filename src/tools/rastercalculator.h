#pragma once
// Band arithmetic over the rasters loaded in the main window. Every band of
// every listed raster gets a reference name "band(ij)" (raster i, band j, both
// counted from 0); expressions over those names are evaluated by the QGIS
// raster calculator into a GeoTIFF, which is reported with sig_finish(QString).

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <memory>
#include <vector>

#include <qgscoordinatereferencesystem.h>
#include <qgsrastercalculator.h>
#include <qgsrasterlayer.h>
#include <qgsrectangle.h>

#include "ui_rastercalculator.h"

class QCompleter;
class QKeyEvent;

class rasterCalculator : public QWidget {
  Q_OBJECT

 public:
  explicit rasterCalculator(QWidget *parent = nullptr);
  ~rasterCalculator() override;

  // Keeps the paths that are rasters (not ending in ".shp" and opened by GDAL
  // as a raster), in the given order, then builds the band references.
  void setLayerList(QVector<QString> paths);
  // Band table, calculator entries, output extent, size and CRS, completer.
  void loadRasterEntries();

  // The words offered while typing an expression.
  static QStringList completionWords();

  const QStringList &rasters() const { return rasterPaths; }
  const QVector<QgsRasterCalculatorEntry> &entries() const { return calculatorEntries; }
  const QgsRectangle &outputExtent() const { return extent; }
  const QgsCoordinateReferenceSystem &outputCrs() const { return crs; }
  int outputRows() const { return rows; }
  int outputColumns() const { return columns; }
  Ui::rasterCalculator &form() { return ui; }

 signals:
  void sig_finish(QString path);

 public slots:
  void addBandNumber(int row, int column);
  void setOutputPath();
  void calculate(int row, int column);

 protected:
  void keyPressEvent(QKeyEvent *event) override;

 private:
  // True when the expression names a reference that no band has, or one that
  // several bands share. A syntax error is left to the calculator.
  bool usesUnusableReference(const QString &expression) const;
  // True when writing path would replace one of the listed rasters or a file
  // read with one (inputAmongOutputs).
  bool isListedRaster(const QString &path) const;
  void showFailure();

  Ui::rasterCalculator ui;
  QStringList rasterPaths;
  // The layers the entries point to; they live as long as the window.
  std::vector<std::unique_ptr<QgsRasterLayer>> layers;
  QVector<QgsRasterCalculatorEntry> calculatorEntries;
  // Reference names given to more than one band (11 rasters or more, or
  // rasters of more than 10 bands): "band(111)" is raster 1 band 11 and
  // raster 11 band 1.
  QSet<QString> sharedReferences;
  QgsRectangle extent;
  QgsCoordinateReferenceSystem crs;
  int rows = 0;
  int columns = 0;
};
