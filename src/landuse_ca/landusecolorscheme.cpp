#include "landuse_ca/landusecolorscheme.h"

#include <QHeaderView>
#include <array>
#include <cstdint>
#include <vector>

#include "common/classcolour.h"
#include "common/filepicker.h"
#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/rastergrid.h"
#include "common/windowhelpers.h"
#include "common/xml2document.h"
#include "landuse_ca/landuseinputs.h"
#include "landuse_ca/landuseschemefile.h"

namespace {

void informNoParent(const char *text) {
  orvo::prompt().information(nullptr, QStringLiteral("information"), QString::fromLatin1(text),
                             QMessageBox::Ok);
}

}  // namespace

landuseColorScheme::landuseColorScheme(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_DeleteOnClose, true);
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  using orvo::connectChecked;
  connectChecked(ui.tableWidget, &QTableWidget::cellDoubleClicked, this,
                 &landuseColorScheme::changeCurrentCheckState);
  connectChecked(ui.pushButton, &QPushButton::clicked, this, &landuseColorScheme::accept);
  ui.label_2->hide();
  ui.lineEdit_2->hide();
  ui.pushButton_4->hide();
  connectChecked(ui.pushButton_4, &QPushButton::clicked, this,
                 &landuseColorScheme::openLandUseData);
}

void landuseColorScheme::setSaveMode(bool on) {
  bSaveMode = on;
  ui.label_2->show();
  ui.lineEdit_2->show();
  ui.pushButton_4->show();
}

void landuseColorScheme::openLandUseData() {
  const QString path =
      orvo::pickOpenFile(this, tr("Open raster file"), tr("land-use image(*.tif *.tiff)"));
  if (path.isEmpty()) return;
  ui.lineEdit_2->setText(path);
  setLandUseData(path);
}

bool landuseColorScheme::confirmManyCategories() {
  const QString text = QStringLiteral(
      "This data has too many categories and may not be standard land use data, does it need "
      "further reading\uFF1F");
  return orvo::prompt().information(this, QStringLiteral("information"), text,
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void landuseColorScheme::setLandUseData(QString path) {
  qstrLandUseFile = path;
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds) {
    // Nothing to count: the list stays as it is.
    informNoParent("The land-use data cannot be opened!");
    return;
  }
  if (ds->GetRasterCount() != 1) {
    informNoParent("No single-band data");
    return;
  }
  GDALRasterBand *band = ds->GetRasterBand(1);
  if (orvo::dataTypeName(band->GetRasterDataType()) != QLatin1String("Byte")) {
    informNoParent("No land use data");
    return;
  }
  std::vector<std::uint8_t> cells;
  if (!orvo::readBand(band, cells)) {
    informNoParent("The land-use data cannot be opened!");
    return;
  }
  dNoDataValue = orvo::noDataValue(band);
  ds.reset();

  // Position of each code in the list (-1: not met), so a pixel costs one
  // lookup; codes listed by an earlier scan keep counting.
  std::array<int, 256> position;
  position.fill(-1);
  for (int i = 0; i < vCodeStats.size(); ++i)
    if (vCodeStats[i].code >= 0 && vCodeStats[i].code < 256) position[vCodeStats[i].code] = i;
  for (const std::uint8_t v : cells) {
    if (double(v) == dNoDataValue) continue;
    if (position[v] >= 0) {
      vCodeStats[position[v]].pixelCount += 1.0;
      continue;
    }
    landUseCodeStat stat;
    stat.code = v;
    vCodeStats.push_back(stat);
    position[v] = vCodeStats.size() - 1;
    if (!bLoaded && vCodeStats.size() > 14) {
      bLoaded = confirmManyCategories();
      if (!bLoaded) {
        vCodeStats.clear();
        return;
      }
      setEnabled(false);
    }
  }
  bLoaded = true;
  setEnabled(true);
  updateTable();
}

void landuseColorScheme::updateTable() {
  QTableWidget *t = ui.tableWidget;
  t->setRowCount(vCodeStats.size());
  for (int i = 0; i < vCodeStats.size(); ++i) {
    const landUseCodeStat &s = vCodeStats[i];
    auto *code = new QTableWidgetItem(QString::number(s.code));
    auto *option = new QTableWidgetItem(s.valid ? QStringLiteral("valid Data") : QString());
    auto *count = new QTableWidgetItem(QString::number(qint64(s.pixelCount)));
    if (s.valid)
      for (QTableWidgetItem *item : {code, option, count}) item->setBackground(Qt::white);
    t->setItem(i, 0, code);
    t->setItem(i, 1, option);
    t->setItem(i, 2, count);
    t->setItem(i, 3, new QTableWidgetItem(QStringLiteral("Type %1").arg(s.code)));
    auto *colour = new QTableWidgetItem(QString());
    colour->setBackground(orvo::randomClassColour());
    t->setItem(i, 4, colour);
  }
}

void landuseColorScheme::changeCurrentCheckState(int _nrow, int _ncol) {
  QTableWidget *t = ui.tableWidget;
  QTableWidgetItem *cell = t->item(_nrow, _ncol);
  if (!cell) return;
  if (_ncol == 3) {
    const QTableWidgetItem *code = t->item(_nrow, 0);
    bool ok = false;
    const QString name = orvo::prompt().getText(
        this, tr("Inut Name"),
        tr("Please input the name of the land (Type %1)").arg(code ? code->text() : QString()),
        cell->text(), &ok);
    if (ok) cell->setText(name);
  } else if (_ncol == 4) {
    const QColor chosen = orvo::prompt().getColor(cell->background().color(), this,
                                                  tr("Select the color of this label"));
    // A cancelled dialog keeps the colour the row had.
    if (chosen.isValid()) cell->setBackground(chosen);
  }
}

void landuseColorScheme::accept() {
  QVector<int> codes;
  QVector<QString> names;
  QVector<QColor> colors;
  const QTableWidget *t = ui.tableWidget;
  for (int row = 0; row < t->rowCount(); ++row) {
    const auto text = [t, row](int column) {
      return t->item(row, column) ? t->item(row, column)->text() : QString();
    };
    codes << text(0).toInt(nullptr, 10);
    names << text(3);
    colors << (t->item(row, 4) ? t->item(row, 4)->background().color() : QColor());
  }
  if (bSaveMode && !saveSchemeFile(codes, names, colors)) return;
  emit sig_scheme(codes, names, colors);
  close();
}

bool landuseColorScheme::saveSchemeFile(const QVector<int> &codes, const QVector<QString> &names,
                                        const QVector<QColor> &colors) {
  if (ui.lineEdit_2->text().isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("Please check the Land-use data!"), QMessageBox::Ok);
    return false;
  }
  CXml2Document doc;
  if (!orvo::landuse::buildLandUseScheme(doc, codes, names, colors)) return true;
  const QString path = orvo::pickProjectSaveFile(this);
  if (path.isEmpty()) return true;
  // Refused: the dialog stays open for another path.
  if (orvo::refuseInputAsOutput(this, path, QStringList{qstrLandUseFile} + windowInputs()))
    return false;
  if (doc.save(path.toLocal8Bit().constData()) != 0) return true;
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QStringLiteral("CA symbol set successfully!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  emit sig_finished(path);
  return true;
}
