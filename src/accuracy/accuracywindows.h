#pragma once
// Pieces the accuracy windows share: input pickers, the simulated-file list and
// its table rows, the measure cells, and running a density worker to its end.

#include <QString>
#include <QStringList>
#include <QVector>

class QLineEdit;
class QTableWidget;
class QWidget;
class densityAccuracyThread;

namespace orvo {

// Asks for one file. When one is chosen, the line edit shows it and path takes
// it; a cancelled dialog shows the critical box "error" / cancelText and keeps
// both. Returns whether a file was chosen.
bool pickInputFile(QWidget *window, const QString &caption, const QString &filter,
                   const QString &cancelText, QLineEdit *edit, QString &path);

// Asks for several files titled "Pick some land-use images(tif) to input..."
// and appends each chosen path not listed yet (exact comparison), in the
// dialog's order.
void addPickedFiles(QWidget *window, const QString &filter, QVector<QString> &paths);

// Empties the rows, then gives row i the path i in column 0 only.
void fillPathRows(QTableWidget *table, const QVector<QString> &paths);

// Writes MSE, RMSE, MAE, MAPE and SMAPE with three decimals into row, from
// firstColumn on; a row the table does not have is left alone.
void setMeasureItems(QTableWidget *table, int row, int firstColumn, double mse, double rmse,
                     double mae, double mape, double smape);

// Starts the worker, waits for its sig_finished() (or its end) in a local event
// loop, delivers the results still queued for receiver, and deletes the worker.
void runDensityWorker(densityAccuracyThread *worker, QWidget *receiver);

}  // namespace orvo
