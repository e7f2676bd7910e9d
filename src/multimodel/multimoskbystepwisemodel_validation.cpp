// The multi-model window's checks before a run and its services to the run:
// land expansion and round result copies.
#include <QMessageBox>

#include "common/logformat.h"
#include "common/prompt.h"
#include "multimodel/modelvalidation.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "stepwise/landexpansion.h"
#include "stepwise/landusecopy.h"

// Gathers every cell of the model table as text, row by row, and hands the rows with the values of
// spinBox_3 and spinBox_2 and the text of lineEdit_4 to validateModels; the result is true only
// when that call reports neither an unset cell nor a message.
bool multiMoskByStepWiseModel::checkModelParas() {
  QVector<QStringList> rows;
  for (int r = 0; r < ui.tableWidget->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < ui.tableWidget->columnCount(); ++c) {
      const QTableWidgetItem *item = ui.tableWidget->item(r, c);
      // A cell with no item goes in as an empty string, so every row keeps the table's column
      // count and each value stays at its column's position.
      cells << (item ? item->text() : QString());
    }
    rows << cells;
  }
  const orvo::multimodel::ValidationOutcome outcome = orvo::multimodel::validateModels(
      ui.spinBox_3->value(), ui.spinBox_2->value(), rows, ui.lineEdit_4->text(), this);
  // An unset cell is reported in a critical box and ends the check before any message is looked
  // at.
  if (outcome.unsetCell) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("Please check the CA paras file!"), QMessageBox::Ok);
    return false;
  }
  // Any other problem is appended to the text browser as an error line; an empty message means
  // every check passed.
  if (!outcome.message.isEmpty()) {
    ui.textBrowser->append(orvo::checkErrorLine(outcome.message));
    return false;
  }
  return true;
}

void multiMoskByStepWiseModel::extractLandExpansion(QString current, QString reference,
                                                    QString output) {
  // Forwards with this window as the widget the expansion helper receives.
  orvo::extractLandExpansion(this, current, reference, output);
}

void multiMoskByStepWiseModel::copyLandUseData(QString source, QString destination) {
  // The success flag the helper returns is not passed on to the caller.
  orvo::copyLandUseData(source, destination);
}

void multiMoskByStepWiseModel::copyDensityData(QString source, QString destination) {
  orvo::copyDensityData(source, destination);
}
