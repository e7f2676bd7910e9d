#include "common/filepicker.h"

#include "common/prompt.h"

namespace orvo {

QString pickOpenFile(QWidget *parent, const QString &caption, const QString &filter) {
  const QString chosen = prompt().getOpenFileName(parent, caption, QString(), filter);
  if (chosen.isEmpty())
    prompt().critical(parent, QStringLiteral("error"), QStringLiteral("The Layer is Invalid!"),
                      QMessageBox::Ok);
  return chosen;
}

}  // namespace orvo
