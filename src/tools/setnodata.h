#pragma once
// Declares one code of a single-band Byte land-use raster as its no-data
// value: counts the pixels of every distinct code, lets the user mark one by
// double-clicking its row, and writes a copy carrying that no-data value.

#include <QString>
#include <QVector>
#include <QWidget>

#include "tools/landusecodestat.h"
#include "ui_setnodata.h"

class setNoData : public QWidget {
  Q_OBJECT

 public:
  explicit setNoData(QWidget *parent = nullptr);

  // Scans the raster; bLoaded tells whether the window has codes to show.
  void setLandUseData(QString path);

  // True once a scan has completed (or the many-codes question was confirmed).
  bool bLoaded = false;

  const QVector<landUseCodeStat> &codes() const { return codeList; }
  Ui::setNoData &form() { return ui; }

 public slots:
  void changeCurrentCheckState(int row, int column);
  void cancel();
  void accept();

 signals:
  void sig_finish(QString path);

 private:
  void setOutputPath();
  void updateTable();
  bool confirmManyCategories();
  // Writes the copy; on failure *why (when given) says what went wrong.
  bool writeCopy(const QString &output, QString *why = nullptr);

  Ui::setNoData ui;
  QString inputPath;
  QVector<landUseCodeStat> codeList;
};
