// The four per-class parameter tables of the single-run window and the two
// CSV files that fill them.
#include <algorithm>

#include "common/gdalutil.h"
#include "common/prompt.h"
#include "landuse_ca/changesimulationmodel.h"
#include "landuse_ca/landuseinputs.h"

namespace {

QTableWidgetItem *textItem(const QString &text) { return new QTableWidgetItem(text); }

// A cost-matrix cell: green for exactly "True", red for any other text.
QTableWidgetItem *costItem(const QString &text) {
  auto *item = new QTableWidgetItem(text);
  item->setBackground(QBrush(text == QLatin1String("True") ? Qt::green : Qt::red));
  return item;
}

// Sizes a one-row class table and labels it.
void shapeClassRow(QTableWidget *table, const QStringList &classLabels, const QString &rowLabel) {
  table->setRowCount(1);
  table->setColumnCount(classLabels.size());
  table->setHorizontalHeaderLabels(classLabels);
  table->setVerticalHeaderLabels({rowLabel});
}

}  // namespace

QVector<QStringList> changeSimulationModel::readCSV(const QString &path) {
  return orvo::landuse::readCsvRows(path);
}

void changeSimulationModel::getLandUseCodes(const QString &path) {
  // A path that does not open (an empty one included) adds no codes.
  auto ds = orvo::openRaster(path);
  if (!ds) return;
  if (ds->GetRasterCount() != 1) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("No single-band data"));
    return;
  }
  GDALRasterBand *band = ds->GetRasterBand(1);
  if (orvo::dataTypeName(band->GetRasterDataType()) != QLatin1String("Byte")) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("No land use data"));
    return;
  }
  for (const int code : orvo::landuse::bandCodes(band))
    if (!vLandUseCodes.contains(code)) vLandUseCodes.push_back(code);
}

void changeSimulationModel::updateTables() {
  vLandUseCodes.clear();
  getLandUseCodes(qstrLandUsePath);
  vSchemeCodes = vLandUseCodes;

  QTableWidget *demand = ui.tableWidget_2;
  QTableWidget *cost = ui.tableWidget_3;
  QTableWidget *weights = ui.tableWidget_4;
  QTableWidget *dk = ui.tableWidget_5;
  for (QTableWidget *t : {demand, cost, weights, dk}) t->clear();
  if (vLandUseCodes.isEmpty()) return;

  std::sort(vLandUseCodes.begin(), vLandUseCodes.end());
  const int n = vLandUseCodes.size();
  QStringList classLabels;
  for (const int code : vLandUseCodes) classLabels << QStringLiteral("Type %1").arg(code);

  // Cost matrix first: a faulty restriction file stops the rebuild here.
  QVector<QStringList> costRows;
  if (!qstrCostPath.isEmpty()) {
    costRows = readCSV(qstrCostPath);
    const bool fits = costRows.size() == n + 1 && costRows[0].size() == n + 1 &&
                      std::all_of(costRows.begin() + 1, costRows.end(),
                                  [n](const QStringList &row) { return row.size() >= n + 1; });
    if (!fits) {
      orvo::prompt().critical(
          this, QStringLiteral("error"),
          QStringLiteral("There is an error in the format of the secondary restriction document!"),
          QMessageBox::Ok);
      return;
    }
  }
  cost->setRowCount(n);
  cost->setColumnCount(n);
  cost->setHorizontalHeaderLabels(classLabels);
  cost->setVerticalHeaderLabels(classLabels);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      cost->setItem(i, j,
                    costItem(costRows.isEmpty() ? QStringLiteral("True") : costRows[i + 1][j + 1]));

  QStringList demandValues;
  if (!qstrDemandPath.isEmpty()) {
    const QVector<QStringList> rows = readCSV(qstrDemandPath);
    if (rows.size() < 2 || rows.first().size() != n || rows.last().size() < n) {
      orvo::prompt().critical(
          this, QStringLiteral("error"),
          QStringLiteral("There is an error in the format of the land-use demand document!"),
          QMessageBox::Ok);
      return;
    }
    demandValues = rows.last();
  }
  shapeClassRow(demand, classLabels, QStringLiteral("Future Pixel Number"));
  for (int i = 0; i < n; ++i)
    demand->setItem(0, i, textItem(demandValues.isEmpty() ? QStringLiteral("/") : demandValues[i]));

  shapeClassRow(weights, classLabels, QStringLiteral("Weight of Neighborhood"));
  shapeClassRow(dk, classLabels, QStringLiteral("Weight of Dk"));
  for (int i = 0; i < n; ++i) {
    weights->setItem(0, i, textItem(QStringLiteral("1")));
    dk->setItem(0, i, textItem(QStringLiteral("1")));
  }

  qstrDemandPath.clear();
  qstrCostPath.clear();
}
