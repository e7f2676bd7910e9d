#pragma once
// The density colour-scheme dialog: equal-interval density classes of a
// density raster with editable codes and colours, and an optional zone scheme
// (a partition shapefile, one of its fields and a colour per distinct value).
// OK hands both back through signals; in save mode it also writes them as a
// density colour-scheme file.

#include <QColor>
#include <QMetaObject>
#include <QString>
#include <QVector>
#include <QWidget>

#include "common/windowinputs.h"
#include "ui_densitycolorscheme.h"

class densityColorScheme : public QWidget {
  Q_OBJECT

 public:
  explicit densityColorScheme(QWidget *parent = nullptr);

  // Reads the value range of a one-band raster and builds five classes.
  void setDensityData(QString path);
  bool isValid() const { return bValid; }
  // Save mode writes the scheme file on OK; it also shows the raster picker.
  void setSaveMode(bool on);
  // The files of the window that opened this dialog: a save in save mode
  // refuses them as it refuses the dialog's own inputs.
  void setWindowInputs(orvo::WindowInputs inputs) { windowInputs = std::move(inputs); }

  void openDensityData();
  void openPartitionFile();
  void accept();

  // Read access for tests and callers.
  Ui::densityColorScheme &form() { return ui; }
  const QString &densityPath() const { return qstrDensityFile; }
  double minimum() const { return dMinimum; }
  double maximum() const { return dMaximum; }
  bool rangeKnown() const { return bRangeKnown; }
  const QVector<double> &classCodes() const { return vCodes; }
  const QVector<QColor> &classColours() const { return vColors; }
  const QString &partitionPath() const { return qstrPartitionFile; }
  const QVector<QString> &fieldNames() const { return vFieldNames; }
  const QVector<QVector<QString>> &attributeRows() const { return vAttributeRows; }
  bool saveMode() const { return bSaveMode; }

 signals:
  void sig_Colorscheme(QVector<double> codes, QVector<QColor> colors);
  void sig_spatial_scheme(QString fileName, QString fieldName, int index, QVector<QString> codes,
                          QVector<QColor> colors);
  void sig_finished(QString path);

 public slots:
  void updateMainWindow();
  void updateTable(int classes);
  void changeCurrentCheckState(int row, int column);
  void changeLabelIndex(int index);
  void changeShpFileCurrentCheckState(int row, int column);

 private:
  void readPartitionAttributes();
  void connectFieldSelector();
  // Names and colours of the zone table, in row order.
  void zoneTableScheme(QVector<QString> &values, QVector<QColor> &colours) const;
  // Saves the scheme file; false only when the chosen path is refused (it is
  // one of the dialog's inputs), and the dialog then stays open.
  bool saveSchemeFile();

  Ui::densityColorScheme ui;
  QString qstrDensityFile;
  // No range is known until a usable raster has been read: until then a
  // change of the class count builds nothing.
  double dMaximum = 0.0;
  double dMinimum = 0.0;
  bool bRangeKnown = false;
  bool bValid = true;
  QVector<double> vCodes;
  QVector<QColor> vColors;
  QString qstrPartitionFile;
  QVector<QString> vFieldNames;
  QVector<QVector<QString>> vAttributeRows;
  bool bSaveMode = false;
  orvo::WindowInputs windowInputs;
  QMetaObject::Connection fieldSelectorConnection;
};
