#pragma once
// The land-use colour-scheme dialog: lists the codes of a land-use raster with
// their pixel counts, lets the user name and colour each one, and hands the
// scheme back (normal mode) or also writes it as a colour-scheme file (save
// mode).

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

#include "common/windowinputs.h"
#include "landuse_ca/landusecodestat.h"
#include "ui_landusecolorscheme.h"

class landuseColorScheme : public QWidget {
  Q_OBJECT

 public:
  explicit landuseColorScheme(QWidget *parent = nullptr);

  // Counts the codes of a single-band Byte raster into the list (codes of an
  // earlier raster stay) and rebuilds the table.
  void setLandUseData(QString path);
  // Save mode writes the scheme file on OK; it also shows the raster picker.
  void setSaveMode(bool on);
  // The files of the window that opened this dialog: a save in save mode
  // refuses them as it refuses the dialog's own inputs.
  void setWindowInputs(orvo::WindowInputs inputs) { windowInputs = std::move(inputs); }
  // The question asked when a scan meets its fifteenth code; true for OK.
  bool confirmManyCategories();
  void updateTable();

  // True once a scan has completed, or the user chose to read a raster with
  // many codes; the opening windows show the dialog only then.
  bool bLoaded = false;

  // Read access for tests and callers.
  Ui::landuseColorScheme &form() { return ui; }
  const QVector<landUseCodeStat> &codeStats() const { return vCodeStats; }
  const QString &landUsePath() const { return qstrLandUseFile; }
  double noDataValue() const { return dNoDataValue; }
  bool saveMode() const { return bSaveMode; }

 signals:
  void sig_scheme(QVector<int> codes, QVector<QString> names, QVector<QColor> colors);
  void sig_finished(QString path);

 public slots:
  void changeCurrentCheckState(int _nrow, int _ncol);
  void accept();

 private:
  void openLandUseData();
  // Writes the scheme file in save mode; false when the dialog must stay open.
  bool saveSchemeFile(const QVector<int> &codes, const QVector<QString> &names,
                      const QVector<QColor> &colors);

  Ui::landuseColorScheme ui;
  QString qstrLandUseFile;
  QVector<landUseCodeStat> vCodeStats;
  double dNoDataValue = 0.0;
  bool bSaveMode = false;
  orvo::WindowInputs windowInputs;
};
