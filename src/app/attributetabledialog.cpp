/*
 * Reads the first layer of a vector file through OGR into field names and rows of text, and builds
 * a dialog whose table shows them. Reading and showing are separate: a caller reads first and
 * hands the vectors to the constructor.
 */
#include "app/attributetabledialog.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QTableWidget>
#include <memory>

#include <ogrsf_frmts.h>

#include "common/gdalutil.h"

namespace orvo {

bool readAttributeTable(const QString &path, QVector<QString> *fields,
                        QVector<QVector<QString>> *rows) {
  GdalDatasetPtr ds = openVector(path);
  if (!ds || ds->GetLayerCount() < 1) return false;
  OGRLayer *layer = ds->GetLayer(0);
  fields->clear();
  rows->clear();
  layer->ResetReading();
  // Features are taken until GetNextFeature returns null; each one is owned by a unique_ptr and
  // freed at the end of its turn.
  for (;;) {
    std::unique_ptr<OGRFeature> feature(layer->GetNextFeature());
    if (!feature) break;
    // Field names are taken once, from the first feature, even when that feature has no geometry.
    if (fields->isEmpty()) {
      for (int k = 0; k < feature->GetFieldCount(); ++k)
        fields->append(QString::fromLocal8Bit(feature->GetFieldDefnRef(k)->GetNameRef()));
    }
    // A feature without geometry gives no row.
    if (!feature->GetGeometryRef()) continue;
    QVector<QString> row;
    row.reserve(fields->size());
    for (int k = 0; k < fields->size(); ++k)
      row.append(QString::fromLocal8Bit(feature->GetFieldAsString(k)));
    rows->append(row);
  }
  return true;
}

}  // namespace orvo

attributeTableDialog::attributeTableDialog(QWidget *parent, const QString &fileName,
                                           const QVector<QString> &fields,
                                           const QVector<QVector<QString>> &rows)
    : QDialog(parent) {
  // Columns follow the field count: cells past the end of a short row stay empty, and extra texts
  // in a long row are dropped.
  tableWidget = new QTableWidget(rows.size(), fields.size(), this);
  tableWidget->setHorizontalHeaderLabels(QStringList(fields.begin(), fields.end()));
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < fields.size() && c < rows[r].size(); ++c)
      tableWidget->setItem(r, c, new QTableWidgetItem(rows[r][c]));
  tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
  tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tableWidget->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  auto *layout = new QGridLayout(this);
  layout->addWidget(tableWidget);
  // The dialog starts at its parent's size.
  if (parent) resize(parent->width(), parent->height());
  setWindowTitle(QStringLiteral("Attribute Table of \"%1\"").arg(fileName));
}
