#pragma once
// The four per-class tables of a land-use CA model: land demand, cost matrix
// of allowed transitions, neighbourhood weights and Dk weights. Every window
// that sets up a land-use CA model (the single-run window, the parameter
// editor) keeps its tables through one ClassTables: the rebuild from the
// land-use raster and the two CSV files, the double-click edits, and the
// lists a run or a parameter file takes from the cells.

#include <QPoint>
#include <QString>
#include <QVector>

class QTableWidget;
class QWidget;

namespace orvo::landuse {

// The codes of a land-use raster, in the order they first occur (rows from
// the top, each row from the left), without the band's no-data value. A
// raster without exactly one band shows the information box "No single-band
// data", one whose band is not Byte "No land use data", one too large to
// hold in memory orvo::kRasterTooLarge (all without parent); those and a
// raster that does not open (an empty path included) give no codes.
QVector<int> scanLandUseCodes(const QString &path);

class ClassTables {
 public:
  // The tables belong to owner's form; owner is the parent of every dialog
  // and error box. The horizontal headers size themselves to their contents.
  ClassTables(QWidget *owner, QTableWidget *demand, QTableWidget *cost,
              QTableWidget *neighborWeights, QTableWidget *dkWeights);

  // A land-demand or transition-restriction CSV waiting for the next rebuild
  // that gets to its end.
  void setDemandFile(const QString &path) { pendingDemand = path; }
  void setCostFile(const QString &path) { pendingCost = path; }
  const QString &demandFile() const { return pendingDemand; }
  const QString &costFile() const { return pendingCost; }

  // Rebuilds the four tables from the codes of the land-use raster: all
  // items and headers go; without codes nothing more happens. Otherwise the
  // cost matrix, the demand row and the two weight rows are built in this
  // order, from their defaults or from the pending CSV files. A restriction
  // file holds a header line and one line per class, each of a label and one
  // cell per class, and every transition cell reads "True" or "False"; a
  // demand file holds the class labels and one line of demands, one per
  // class. Any other shape is refused as soon as the read meets it. A
  // refused file shows its error box and stops the rebuild (the tables not yet built keep
  // no items) with both files still pending; a rebuild that gets to its end
  // clears them.
  void rebuild(const QString &landUsePath);

  // Follows the land-use raster and the CSV files picked since: rebuilds the
  // tables only when the raster's codes differ from those the tables hold (or
  // the last rebuild stopped short). Otherwise every table keeps its cells,
  // loaded or edited, and only the pending files are read into their own
  // table, the cost matrix first; a refused file leaves the tables as they
  // were and both files pending.
  void refresh(const QString &landUsePath);

  // The codes of the last rebuild, ascending (the column order of every
  // table) and in first-seen order.
  const QVector<int> &codes() const { return ascending; }
  const QVector<int> &firstSeenCodes() const { return firstSeen; }

  // Double-click edits. A cell without an item (a rebuild stopped before
  // its table) is left alone, and no dialog is shown for it.
  void editDemand(int row, int column);
  void toggleRestraint(int row, int column);
  void editNeighborWeight(int row, int column);
  void editDkWeight(int row, int column);

  struct Lists {
    QVector<int> demand;  // "/" and text that is no whole number give 0
    QVector<double> neighborWeights;  // text that is no number gives 0
    QVector<double> dkWeights;
    QVector<QPoint> restraints;  // (from, to) indices into classes
  };
  // One entry per entry of classes (ascending codes): each class takes the
  // column of its code, or the table's default ("/", "1", "1") when there is
  // none or the cell holds no item. Every "False" cost cell whose row and
  // column codes are both classes gives a restraint, row after row.
  Lists lists(const QVector<int> &classes) const;

  // The first demand or weight cell whose text a run would misread: a demand
  // that is neither "/" nor a whole number of pixels, a weight that is not a
  // finite number. A message naming the cell, or empty when every cell reads.
  QString unreadableCell() const;

  // The class a column stands for: its header text, or "Type %1" of its code
  // when the header item is gone.
  QString classHeader(const QTableWidget *table, int column) const;

 private:
  void rebuildFrom(const QVector<int> &codesFirstSeen);
  QStringList classLabels() const;
  // Read the pending file for the current codes; false (after the error
  // box) when it is refused.
  bool readPendingCost(QVector<QStringList> *rows) const;
  bool readPendingDemand(const QStringList &labels, QStringList *values) const;
  void fillCost(const QStringList &labels, const QVector<QStringList> &rows);
  void fillDemand(const QStringList &labels, const QStringList &values);
  void editWeight(QTableWidget *table, int column, const char *label);
  void refuse(const QString &text) const;

  QWidget *owner;
  QTableWidget *demand;
  QTableWidget *cost;
  QTableWidget *weights;
  QTableWidget *dk;
  QVector<int> ascending;
  QVector<int> firstSeen;
  QString pendingDemand;
  QString pendingCost;
  // The last rebuild built all four tables.
  bool complete = false;
};

}  // namespace orvo::landuse
