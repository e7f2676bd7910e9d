#pragma once
// Cleans a two-class urban map (2 urban, 1 non-urban, or no-data) with
// dilation, erosion, erosion and dilation of the urban class, and writes the
// result with the input's georeferencing.

#include <QString>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "tools/gdalread.h"
#include "ui_morphologicalerosionanddilation.h"

class morphologicalErosionAndDilation : public QWidget {
  Q_OBJECT

 public:
  explicit morphologicalErosionAndDilation(QWidget *parent = nullptr);
  ~morphologicalErosionAndDilation() override;

  Ui::morphologicalErosionAndDilation &form() { return ui; }

  // The two-class test of the input path: one Byte band whose cells are all
  // 1, 2 or the band's no-data value. Shows its own box when it fails.
  bool isBinaryInput();
  // Load, filter, write; false (nothing reported as written) on any failure.
  bool runFilter(const QString &input, const QString &output, int windowSize);
  bool loadInput(const QString &path);
  bool applyMorphology(int windowSize);
  bool writeOutput(const QString &path);
  static std::vector<std::pair<int, int>> windowOffsets(int windowSize);

 public slots:
  void setInputImage();
  void setOutputImage();
  void calculate();

 signals:
  void sig_finished(QString path);

 private:
  Ui::morphologicalErosionAndDilation ui;
  QString inputPath;
  QString outputPath;
  std::vector<std::unique_ptr<CGDALRead>> readers;
  double inputNoData = 0.0;  // band 1's no-data value before the conversion
  QString failure;           // why the last runFilter failed
};
