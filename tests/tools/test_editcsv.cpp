/*
 * Tests the CSV preview window editCSV: its static line splitter and number reader, loading a file
 * into the read-only table, the bounded preview of large files, sorting one column from a start
 * cell, the right-click menu and the window settings. Most data-driven cases write their bytes to
 * a file in the temporary directory through csv(), load that file into a fresh window, and compare
 * the table row by row through tableOf. The start cell comes from setRowAndCol or a right-click
 * press, and stays when a later file is loaded. The sort actions read it. Tests that send mouse
 * events show the window first and wait until it is exposed.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"
#include "tools/editcsv.h"

using namespace orvo;

namespace {

// The table as shown: one entry per row, cells joined by "|", "-" where a row
// has no cell.
QStringList tableOf(editCSV &w) {
  QStringList out;
  QTableWidget *t = w.form().tableWidget;
  for (int r = 0; r < t->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < t->columnCount(); ++c)
      cells << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("-"));
    out << cells.join(QLatin1Char('|'));
  }
  return out;
}

}  // namespace

// One temporary directory serves the whole test object; every file that csv() writes is placed in
// it, and QTemporaryDir removes it when the object is destroyed.
class TestEditCSV : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // Returns the path from test::writeText, which the tests pass to loadCSVFile and later compare
  // with csvFile().
  QString csv(const QString &name, const QByteArray &content) {
    return test::writeText(dir.filePath(name), content);
  }

 private slots:
  // Outside quotes, CR, LF and NUL each end the line. Inside quotes they are kept, along with the
  // delimiter. A doubled quote inside quotes yields one quote character. A quote opens a quoted
  // field only as the field's first character, so in " \"1,2\"" it is plain text.
  void splitLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<char>("delimiter");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("plain") << QByteArray("x,y") << ',' << QStringList{"x", "y"};
    QTest::newRow("quoted number") << QByteArray("3,\"4.5\"") << ',' << QStringList{"3", "4.5"};
    QTest::newRow("comma inside quotes") << QByteArray("\"1,5\",2") << ','
                                         << QStringList{"1,5", "2"};
    QTest::newRow("doubled quote") << QByteArray("\"a\"\"b\"") << ',' << QStringList{"a\"b"};
    QTest::newRow("quoted empty") << QByteArray("\"\",1") << ',' << QStringList{"", "1"};
    // An empty line still yields one empty field rather than none.
    QTest::newRow("empty line") << QByteArray("") << ',' << QStringList{""};
    QTest::newRow("trailing comma") << QByteArray("1,2,") << ',' << QStringList{"1", "2", ""};
    QTest::newRow("lone CR ends the line") << QByteArray("1,2\r3,4") << ','
                                           << QStringList{"1", "2"};
    QTest::newRow("CRLF end") << QByteArray("1,2\r\n") << ',' << QStringList{"1", "2"};
    QTest::newRow("LF ends the line") << QByteArray("1\n2") << ',' << QStringList{"1"};
    // The explicit length of 6 keeps the embedded NUL and the ",3" after it; a plain C-string
    // constructor would stop at the NUL.
    QTest::newRow("NUL ends the line") << QByteArray("1,2\0,3", 6) << ','
                                       << QStringList{"1", "2"};
    QTest::newRow("CR, LF and comma kept inside quotes")
        << QByteArray("\"a\r\nb,c\",d") << ',' << QStringList{"a\r\nb,c", "d"};
    QTest::newRow("open quote runs to the end") << QByteArray("\"1,2") << ','
                                                << QStringList{"1,2"};
    QTest::newRow("text after closing quote joins the field")
        << QByteArray("\"1\"2,3") << ',' << QStringList{"12", "3"};
    QTest::newRow("quote inside an unquoted field") << QByteArray("a\"b,c") << ','
                                                    << QStringList{"a\"b", "c"};
    QTest::newRow("quote after a blank is text") << QByteArray(" \"1,2\"") << ','
                                                 << QStringList{" \"1", "2\""};
    QTest::newRow("other delimiter") << QByteArray("1;2,5") << ';' << QStringList{"1", "2,5"};
  }
  void splitLine() {
    QFETCH(QByteArray, line);
    QFETCH(char, delimiter);
    QFETCH(QStringList, fields);
    // The output list starts non-empty, so the comparison shows that splitCSVLine replaces its
    // contents rather than appending to them.
    QStringList out{"left over"};
    editCSV::splitCSVLine(out, line, delimiter);
    QCOMPARE(out, fields);
  }

  // Each field is read as its longest leading decimal number after blanks and an optional sign.
  // Anything after that number is ignored, and no number at all gives 0. Hex, inf and nan are not
  // read. For example, "12abc" stops at 'a' and gives 12, "0x10" stops at 'x' and gives 0, and
  // "1,5" stops at the comma and gives 1.
  void fieldNumber_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("cell");
    QTest::newRow("integer") << "3" << "3.00000000";
    QTest::newRow("decimal") << "4.5" << "4.50000000";
    QTest::newRow("negative") << "-0.5" << "-0.50000000";
    QTest::newRow("plus sign") << "+2" << "2.00000000";
    QTest::newRow("leading blanks") << " \t3" << "3.00000000";
    QTest::newRow("trailing text") << "12abc" << "12.00000000";
    QTest::newRow("text") << "x" << "0.00000000";
    QTest::newRow("empty") << "" << "0.00000000";
    QTest::newRow("hexadecimal reads its leading 0") << "0x10" << "0.00000000";
    QTest::newRow("inf") << "inf" << "0.00000000";
    QTest::newRow("-infinity") << "-infinity" << "0.00000000";
    QTest::newRow("nan") << "nan" << "0.00000000";
    QTest::newRow("exponent") << "2.5E-2" << "0.02500000";
    QTest::newRow("exponent with sign") << "1e+3" << "1000.00000000";
    // "2e" has no exponent digits, so the reading stops before the 'e' and gives 2.
    QTest::newRow("exponent without digits") << "2e" << "2.00000000";
    QTest::newRow("exponent sign without digits") << "2e-x" << "2.00000000";
    QTest::newRow("point first") << ".5" << "0.50000000";
    QTest::newRow("point last") << "5." << "5.00000000";
    QTest::newRow("lone point") << "." << "0.00000000";
    QTest::newRow("lone sign") << "-" << "0.00000000";
    QTest::newRow("decimal comma") << "1,5" << "1.00000000";
    QTest::newRow("second point") << "1.2.3" << "1.20000000";
    // Eight decimals means 0.123456789 rounds up at its ninth digit to 0.12345679.
    QTest::newRow("rounded to 8 decimals") << "0.123456789" << "0.12345679";
    QTest::newRow("large") << "1234567890123" << "1234567890123.00000000";
  }
  void fieldNumber() {
    QFETCH(QString, field);
    QFETCH(QString, cell);
    // Both calls run together, so each case checks the cell text that a loaded field would show,
    // not the raw double.
    QCOMPARE(editCSV::cellText(editCSV::fieldNumber(field)), cell);
  }

  // A German default locale would write a decimal comma and group separators. The expected
  // "-1234.50000000" shows that cellText uses neither.
  void cellTextIgnoresTheLocale() {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    const QString text = editCSV::cellText(-1234.5);
    // The default locale is restored before the comparison, because a failed QCOMPARE returns from
    // the slot and would otherwise leave German in force for later tests.
    QLocale::setDefault(saved);
    QCOMPARE(text, QString("-1234.50000000"));
  }

  void loadFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("table");
    const QString z = "0.00000000";
    // The header line is not skipped: its text fields read as 0 and it becomes the first row.
    QTest::newRow("header, numbers, quoted number")
        << QByteArray("x,y\n1,2\n3,\"4.5\"\n")
        << QStringList{z + "|" + z, "1.00000000|2.00000000", "3.00000000|4.50000000"};
    QTest::newRow("quoted comma") << QByteArray("\"1,5\",2\n")
                                  << QStringList{"1.00000000|2.00000000"};
    // The doubled quote gives the text a"b, which holds no number and so shows as 0.
    QTest::newRow("doubled quote is text") << QByteArray("\"a\"\"b\"\n") << QStringList{z};
    QTest::newRow("trailing text and blank") << QByteArray("12abc, 3\n")
                                             << QStringList{"12.00000000|3.00000000"};
    // The empty line still has one field, so its row gets a 0 in the first column and no item in
    // the second.
    QTest::newRow("empty line in the middle")
        << QByteArray("1,2\n\n3,4\n")
        << QStringList{"1.00000000|2.00000000", z + "|-", "3.00000000|4.00000000"};
    QTest::newRow("trailing comma") << QByteArray("1,2,\n")
                                    << QStringList{"1.00000000|2.00000000|" + z};
    // The column count follows the longest line, and shorter lines leave the extra cells without
    // items.
    QTest::newRow("ragged lines")
        << QByteArray("1,2\n1,2,3,4\n")
        << QStringList{"1.00000000|2.00000000|-|-",
                       "1.00000000|2.00000000|3.00000000|4.00000000"};
    // Unlike splitCSVLine, which stops at the lone CR, loading carries on after it, so "1,2\r3,4"
    // gives two rows.
    QTest::newRow("lone CR") << QByteArray("1,2\r3,4\n")
                             << QStringList{"1.00000000|2.00000000", "3.00000000|4.00000000"};
    QTest::newRow("CR-only file") << QByteArray("1,2\r3,4\r5,6\r")
                                  << QStringList{"1.00000000|2.00000000", "3.00000000|4.00000000",
                                                 "5.00000000|6.00000000"};
    // The first CR ends "1", then "\r\n" ends an empty line, which becomes a row holding a single
    // 0.
    QTest::newRow("CR then CRLF") << QByteArray("1\r\r\n2")
                                  << QStringList{"1.00000000", z, "2.00000000"};
    QTest::newRow("CRLF lines") << QByteArray("1,2\r\n3,4\r\n")
                                << QStringList{"1.00000000|2.00000000", "3.00000000|4.00000000"};
    // The last line is read even though no newline ends it; equally, a final newline adds no extra
    // row, as "1,2\n" gives one row.
    QTest::newRow("no final newline") << QByteArray("5") << QStringList{"5.00000000"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // A lone newline ends one empty line, which gives one row with a 0, whereas the empty file
    // gives no rows at all.
    QTest::newRow("only a newline") << QByteArray("\n") << QStringList{z};
  }
  void loadFile() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, table);
    editCSV w;
    const QString path = csv("table.csv", content);
    w.loadCSVFile(path);
    // csvFile() returns exactly the path that was passed in.
    QCOMPARE(w.csvFile(), path);
    QCOMPARE(tableOf(w), table);
  }

  // A second file replaces the rows; the columns of a wider first file stay,
  // empty. A file that does not open leaves no rows and says so.
  void reloads() {
    // The scripted prompt, installed by the scoped guard for this test, records the message that a
    // failed open raises instead of showing a dialog, so the test can check its text.
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    editCSV w;
    w.loadCSVFile(csv("five.csv", "1,1,1\n2\n3\n4\n5\n"));
    QCOMPARE(w.form().tableWidget->rowCount(), 5);
    w.loadCSVFile(csv("two.csv", "7,8\n9,10\n"));
    // two.csv has only two fields per line, yet the third column left by five.csv remains, so
    // every row ends in "-".
    QCOMPARE(tableOf(w), (QStringList{"7.00000000|8.00000000|-", "9.00000000|10.00000000|-"}));
    w.loadCSVFile(dir.filePath("missing.csv"));
    QCOMPARE(w.form().tableWidget->rowCount(), 0);
    // A failed open empties the rows but keeps the column count from the last file.
    QCOMPARE(w.form().tableWidget->columnCount(), 3);
    QCOMPARE(prompt.messages.size(), 1);
    QVERIFY(prompt.messages[0].text.contains("missing.csv"));
  }

  // A file larger than a preview shows its first lines and fields, and the
  // note under the table says so; the next file that fits clears the note.
  void boundedPreview_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QString>("lastRowStart");  // first cell of the last row shown
    QTest::addColumn<QString>("firstRowEnd");   // last column of the first row
    QTest::addColumn<QString>("note");          // empty: hidden
    // The cases follow the limits that editCSV declares, so they still hold if the limits change.
    const int maxRows = editCSV::kMaxRows, maxColumns = editCSV::kMaxColumns;
    const QString rowsNote = QString("Only the first %1 lines of the file are shown.").arg(maxRows);
    const QString fieldsNote =
        QString("Only the first %1 fields of a line are shown.").arg(maxColumns);
    // Line i starts with the number i, so the last row shown starts with cellText(maxRows).
    const QString lastLine = editCSV::cellText(maxRows), seven = "7.00000000";
    QByteArray lines;
    for (int i = 1; i <= maxRows; ++i) lines += QByteArray::number(i) + ",7\n";
    QTest::newRow("as many lines as shown") << lines << maxRows << 2 << lastLine << seven
                                            << QString();
    QTest::newRow("one line more") << lines + "5,5,5\n" << maxRows << 2 << lastLine << seven
                                   << rowsNote;
    QTest::newRow("many lines more") << lines.repeated(20) << maxRows << 2 << lastLine << seven
                                     << rowsNote;
    // The extra line holds only "\r\n", yet it still counts as a line past the limit and brings up
    // the rows note.
    QTest::newRow("an empty line more") << lines + "\r\n" << maxRows << 2 << lastLine << seven
                                        << rowsNote;
    QByteArrayList numbers;
    // The numbers run from 1 to maxColumns + 1, one more field than the preview shows.
    for (int j = 1; j <= maxColumns + 1; ++j) numbers << QByteArray::number(j);
    const QString lastField = editCSV::cellText(maxColumns);
    QTest::newRow("as many fields as shown")
        << numbers.mid(0, maxColumns).join(',') << 1 << maxColumns << "1.00000000" << lastField
        << QString();
    // The second line "1" makes two rows, and the first line is cut to maxColumns fields, so its
    // last shown cell is maxColumns.
    QTest::newRow("more fields") << numbers.join(',') + "\n1\n" << 2 << maxColumns << "1.00000000"
                                 << lastField << fieldsNote;
    // The field that the byte limit cuts through is left out.
    const QByteArray longLine = "1,2," + QByteArray(int(editCSV::kMaxLineBytes), '3') + ",4\n";
    // The run of '3's is longer than kMaxLineBytes, so the first row keeps only "1" and "2"; the
    // table has 2 columns, and the second line "5" is still read in full.
    QTest::newRow("a line past the byte limit")
        << longLine + "5\n" << 2 << 2 << "5.00000000" << "2.00000000" << fieldsNote;
    // The wide line plus maxRows numbered lines make maxRows + 1 lines, so the last row shown is
    // numbered line maxRows - 1. Both notes appear, joined by one space.
    QTest::newRow("both") << numbers.join(',') + "\n" + lines << maxRows << maxColumns
                          << editCSV::cellText(maxRows - 1) << lastField
                          << rowsNote + " " + fieldsNote;
  }
  void boundedPreview() {
    QFETCH(QByteArray, content);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(QString, lastRowStart);
    QFETCH(QString, firstRowEnd);
    QFETCH(QString, note);
    editCSV w;
    // The window is shown so that label->isVisible() reflects only the widget's own hiding; a
    // hidden parent would make it false in every case.
    w.show();
    QTableWidget *table = w.form().tableWidget;
    QLabel *label = w.form().labelBounds;
    w.loadCSVFile(csv("big.csv", content));
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->columnCount(), columns);
    // Both items are checked before they are dereferenced, so a missing cell fails the test
    // instead of crashing it.
    QVERIFY(table->item(rows - 1, 0) && table->item(0, columns - 1));
    QCOMPARE(table->item(rows - 1, 0)->text(), lastRowStart);
    QCOMPARE(table->item(0, columns - 1)->text(), firstRowEnd);
    QCOMPARE(label->isVisible(), !note.isEmpty());
    if (!note.isEmpty()) QCOMPARE(label->text(), note);
    // A file within every limit hides the note again.
    w.loadCSVFile(csv("small.csv", "1,2\n"));
    QVERIFY(!label->isVisible());
  }

  void sort_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("ascending");
    QTest::addColumn<QStringList>("table");
    const QString z = "0.00000000";
    const QByteArray values("v,w\n3,9\n1,8\n2,7\n");
    // Only the start column is reordered, from the start row down. Column 0 goes 3,1,2 → 1,2,3
    // while column 1 keeps 9,8,7, so values move within the column and whole rows are not
    // exchanged.
    QTest::newRow("ascending below the header")
        << values << 1 << 0 << true
        << QStringList{z + "|" + z, "1.00000000|9.00000000", "2.00000000|8.00000000",
                       "3.00000000|7.00000000"};
    QTest::newRow("reverse below the header")
        << values << 1 << 0 << false
        << QStringList{z + "|" + z, "3.00000000|9.00000000", "2.00000000|8.00000000",
                       "1.00000000|7.00000000"};
    // With start cell (2,1), only column 1 from row 2 down is sorted: 8,7 becomes 7,8, and both
    // row 1 and column 0 are left alone.
    QTest::newRow("rows above the start stay")
        << values << 2 << 1 << true
        << QStringList{z + "|" + z, "3.00000000|9.00000000", "1.00000000|7.00000000",
                       "2.00000000|8.00000000"};
    // In text order "10" would come before "2"; numeric order gives -1, 2, 10.
    QTest::newRow("numeric, not text order")
        << QByteArray("10\n-1\n2\n") << 0 << 0 << true
        << QStringList{"-1.00000000", "2.00000000", "10.00000000"};
    // Starting at the last row leaves a single value to sort, so nothing moves.
    QTest::newRow("last row alone") << QByteArray("3\n1\n") << 1 << 0 << true
                                    << QStringList{"3.00000000", "1.00000000"};
    // Rows of shorter lines have no cell in the column: they stay without
    // one and the values move among the cells that exist.
    QTest::newRow("ragged column, ascending")
        << QByteArray("5\n1,4\n6\n3,2\n") << 0 << 1 << true
        << QStringList{"5.00000000|-", "1.00000000|2.00000000", "6.00000000|-",
                       "3.00000000|4.00000000"};
    // The existing cells in rows 0 and 2 swap 2 and 4 for descending order, and row 1 still has no
    // cell.
    QTest::newRow("ragged column, reverse")
        << QByteArray("1,2\n6\n3,4\n") << 0 << 1 << false
        << QStringList{"1.00000000|4.00000000", "6.00000000|-", "3.00000000|2.00000000"};
    // Start cells that name no cell of the table: nothing changes.
    QTest::newRow("no cell pressed yet") << values << -1 << -1 << true
                                         << QStringList{z + "|" + z, "3.00000000|9.00000000",
                                                        "1.00000000|8.00000000",
                                                        "2.00000000|7.00000000"};
    QTest::newRow("outside, above and left") << values << -2 << -2 << false
                                             << QStringList{z + "|" + z, "3.00000000|9.00000000",
                                                            "1.00000000|8.00000000",
                                                            "2.00000000|7.00000000"};
    // Row 4 equals the row count, one past the last row.
    QTest::newRow("row past the end") << values << 4 << 0 << true
                                      << QStringList{z + "|" + z, "3.00000000|9.00000000",
                                                     "1.00000000|8.00000000",
                                                     "2.00000000|7.00000000"};
    QTest::newRow("column past the end") << values << 1 << 2 << true
                                         << QStringList{z + "|" + z, "3.00000000|9.00000000",
                                                        "1.00000000|8.00000000",
                                                        "2.00000000|7.00000000"};
  }
  void sort() {
    QFETCH(QByteArray, content);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(bool, ascending);
    QFETCH(QStringList, table);
    editCSV w;
    w.loadCSVFile(csv("sort.csv", content));
    // The pair (-1,-1) stands for no press, so setRowAndCol is skipped and the constructor's start
    // cell stays.
    if (row != -1 || column != -1) w.setRowAndCol(row, column);
    // setRowAndCol keeps even out-of-range values as given; the sorts must then leave the table
    // unchanged.
    QCOMPARE(w.startRow(), row);
    QCOMPARE(w.startColumn(), column);
    if (ascending)
      w.AscendingOrderSort();
    else
      w.ReverseOrderSort();
    QCOMPARE(tableOf(w), table);
  }

  // The start cell survives a load: pressed in a long file, it may lie past
  // the end of the next one.
  void startCellOfAnEarlierFile() {
    editCSV w;
    w.loadCSVFile(csv("long.csv", "5\n4\n3\n2\n1\n"));
    w.setRowAndCol(3, 0);
    w.loadCSVFile(csv("short.csv", "2\n1\n"));
    // Row 3 is kept even though short.csv has only rows 0 and 1.
    QCOMPARE(w.startRow(), 3);
    w.AscendingOrderSort();
    w.ReverseOrderSort();
    // The two values remain in their loaded order after both sort actions.
    QCOMPARE(tableOf(w), (QStringList{"2.00000000", "1.00000000"}));
  }

  // A right-click presses the cell and opens the menu; the entry chosen sorts
  // from that cell. Opening the menu again adds no second pair of entries.
  void rightClickMenu_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("column");
    QTest::newRow("ascending") << "Ascending order"
                               << QStringList{"0.00000000", "1.00000000", "2.00000000",
                                              "3.00000000"};
    QTest::newRow("reverse") << "Reverse order"
                             << QStringList{"0.00000000", "3.00000000", "2.00000000",
                                            "1.00000000"};
  }
  void rightClickMenu() {
    QFETCH(QString, entry);
    QFETCH(QStringList, column);
    editCSV w;
    w.loadCSVFile(csv("menu.csv", "v,w\n3,9\n1,8\n2,7\n"));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTableWidget *table = w.form().tableWidget;
    QWidget *viewport = table->viewport();
    // The centre of cell (1,0), in viewport coordinates, which is where the mouse events are
    // aimed.
    const QPoint pos = table->visualRect(table->model()->index(1, 0)).center();

    // Both rounds open the menu and expect exactly two entries, which shows that reopening adds no
    // second pair. Only round 1 triggers the chosen entry.
    for (int round = 0; round < 2; ++round) {
      QStringList shown;
      bool fired = false;
      // The zero-delay timer runs when control next reaches the event loop, which the test expects
      // to be while the popup is open. It records the entries, triggers the chosen one in round 1,
      // and closes the menu.
      QTimer::singleShot(0, [&] {
        fired = true;
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        // If no popup is open, nothing is recorded, and the later comparison of shown fails.
        if (!menu) return;
        for (QAction *a : menu->actions()) {
          shown << a->text();
          // chosen while the menu is open, as a click on the entry would be
          if (round == 1 && a->text() == entry) a->trigger();
        }
        menu->close();
      });
      // The press alone sets the start cell, before any menu appears.
      QTest::mousePress(viewport, Qt::RightButton, {}, pos);
      QCOMPARE(w.startRow(), 1);
      QCOMPARE(w.startColumn(), 0);
      // The test sends the context-menu event itself, since QTest::mousePress delivers only the
      // press.
      QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
      QApplication::sendEvent(viewport, &event);
      // closing the menu leaves the start cell where the press put it
      QCOMPARE(w.startRow(), 1);
      QCOMPARE(w.startColumn(), 0);
      QTest::mouseRelease(viewport, Qt::RightButton, {}, pos);
      QVERIFY(fired);
      QCOMPARE(shown, (QStringList{"Ascending order", "Reverse order"}));
    }
    // After round 1, column 0 from row 1 down is sorted as the chosen entry directs, and row 0
    // keeps the header's 0.
    QStringList shownColumn;
    for (int r = 0; r < table->rowCount(); ++r) shownColumn << table->item(r, 0)->text();
    QCOMPARE(shownColumn, column);
    // Cell (1,1) keeps 9, so the sort touched only column 0.
    QCOMPARE(table->item(1, 1)->text(), QString("9.00000000"));
  }

  // One window kept for the program: closing hides it, it never keeps the
  // program running, and its cells cannot be edited.
  void windowSettings() {
    editCSV w;
    QCOMPARE(w.windowTitle(), QString("Preview CSV"));
    QVERIFY(!w.windowIcon().isNull());
    // With WA_QuitOnClose off, closing this window does not end the application; with
    // WA_DeleteOnClose off, close only hides it, which matters because w lives on the stack.
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_DeleteOnClose));
    QTableWidget *table = w.form().tableWidget;
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    // With a custom policy, the table emits customContextMenuRequested instead of showing a
    // default menu.
    QCOMPARE(table->contextMenuPolicy(), Qt::CustomContextMenu);
    // The menu belongs to the table, while the actions belong to the window itself.
    QCOMPARE(w.rightMenu()->parent(), table);
    QCOMPARE(w.ascendingAction()->parent(), &w);
    QCOMPARE(w.startRow(), -1);

    w.loadCSVFile(csv("edit.csv", "1,2\n"));
    // With two columns, section 1 is the last one, and it stretches to fill the table's width.
    QCOMPARE(table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // neither a double click nor F2 opens an editor on a cell
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                       table->visualRect(table->model()->index(0, 0)).center());
    QTest::keyClick(table, Qt::Key_F2);
    // No QLineEdit editor appears in the viewport, and the cell text stays unchanged.
    QVERIFY(!table->viewport()->findChild<QLineEdit *>());
    QCOMPARE(table->item(0, 0)->text(), QString("1.00000000"));
    w.close();
    QVERIFY(!w.isVisible());
    w.show();
    // Closing only hid the window, so showing it again brings back the same table.
    QCOMPARE(tableOf(w), QStringList{"1.00000000|2.00000000"});
  }
};

ORVO_TEST_MAIN(TestEditCSV)
#include "test_editcsv.moc"
