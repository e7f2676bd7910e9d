#pragma once
// Read-only preview of a comma-separated text file as a table of numbers. One
// column can be sorted in place from a chosen cell down, through the table's
// context menu.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include "ui_editcsv.h"

class QAction;
class QMenu;

class editCSV : public QWidget {
  Q_OBJECT

 public:
  explicit editCSV(QWidget *parent = nullptr);

  // What a preview shows at most: the first kMaxRows lines of a file, the
  // first kMaxColumns fields of a line, read from its first kMaxLineBytes
  // bytes. A note under the table says when a file holds more.
  static constexpr int kMaxRows = 10000;
  static constexpr int kMaxColumns = 100;
  static constexpr qint64 kMaxLineBytes = 1 << 20;

  // Fills the table from the file: one row per line, one number per field,
  // within the bounds above. The rows of the previous file go; the column
  // count only grows. A file that does not open gives an empty table and a
  // message.
  void loadCSVFile(QString path);

  // Splits one line into fields: a field that starts with a double quote is
  // quoted up to the next lone double quote (two in a row stand for one);
  // outside quotes the delimiter ends a field and CR or LF ends the line; a
  // NUL byte ends it too. The last field is always added, even when empty.
  static void splitCSVLine(QStringList &fields, const QByteArray &line, char delimiter);
  // The number a field shows: the longest leading decimal number (blanks
  // skipped, optional sign, digits with a point, optional exponent), 0 when
  // the field does not start with one ("0x10", "inf" and "nan" read 0 or the
  // leading digits only).
  static double fieldNumber(const QString &field);
  // The cell text of a number: fixed notation, 8 decimals, C locale.
  static QString cellText(double value);

  int startRow() const { return nStartRow; }
  int startColumn() const { return nStartCol; }
  const QString &csvFile() const { return qstrCSVFile; }
  QMenu *rightMenu() const { return pRightMenu; }
  QAction *ascendingAction() const { return pAscendingAction; }
  QAction *reverseAction() const { return pReverseAction; }
  Ui::editCSV &form() { return ui; }

 public slots:
  void showRightmenu(QPoint pos);
  void AscendingOrderSort();
  void ReverseOrderSort();
  void setRowAndCol(int row, int col);
  void initTable();
  void onStateChanged(int state);

 private:
  // The numbers of the file's lines (CRLF, LF or a lone CR ends a line),
  // within the bounds of a preview; no rows when it does not open.
  struct Preview {
    QVector<QVector<double>> rows;
    bool opened = false;
    bool moreRows = false;    // lines past the first kMaxRows were left out
    bool moreFields = false;  // fields past the first kMaxColumns, or past
                              // the first kMaxLineBytes of a line
  };
  static Preview readPreview(const QString &path);
  // Writes the rows into the cells the table has.
  void showRows(const QVector<QVector<double>> &rows);
  void sortStartColumn(bool ascending);

  Ui::editCSV ui;
  // The start cell of a sort: the last cell pressed, -1 until then.
  int nStartRow = -1;
  int nStartCol = -1;
  QMenu *pRightMenu = nullptr;
  QAction *pAscendingAction = nullptr;
  QAction *pReverseAction = nullptr;
  QString qstrCSVFile;
};
