/*
 * Shared drop and open handling for project windows. A drag is let in when it carries URLs, the
 * drop is narrowed to one local path, then the name is checked and the file parsed. Each refusal
 * shows a critical box through prompt() and yields an empty path or null.
 */
#include "common/projectfiledrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include "common/prompt.h"
#include "common/xml2document.h"

namespace orvo {

void acceptFileDrag(QDragEnterEvent *event) {
  // Drags without a URL list are left unaccepted, so no drop event follows for them.
  if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) event->acceptProposedAction();
}

QString droppedProjectFile(QWidget *parent, const QDropEvent *event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty()) return QString();
  if (urls.size() > 1) {
    prompt().critical(parent, QStringLiteral("error"),
                      QStringLiteral("Only drag one project file is supported!"), QMessageBox::Ok);
    return QString();
  }
  // QUrl::toLocalFile gives an empty string for a URL that is not a local file, which the caller
  // sees as no file.
  return urls.first().toLocalFile();
}

std::unique_ptr<CXml2Document> openProjectFile(QWidget *parent, const QString &path) {
  // Only the text after the last '.' counts: "a.xml" passes, while "a.XML" and "a.xml.bak" are
  // refused. A path with no dot at all is compared whole, so "xml" passes.
  if (path.split(QLatin1Char('.')).last() != QLatin1String("xml")) {
    prompt().critical(parent, QStringLiteral("error"), QStringLiteral("The project file is Invalid!"),
                      QMessageBox::Ok);
    return nullptr;
  }
  // The path goes to the parser in the local 8-bit encoding.
  auto doc = std::make_unique<CXml2Document>(path.toLocal8Bit().constData());
  if (!doc->isValid()) {
    prompt().critical(parent, QStringLiteral("error"),
                      unreadableXmlMessage(QStringLiteral("Error reading project file!"), *doc),
                      QMessageBox::Ok);
    return nullptr;
  }
  return doc;
}

}  // namespace orvo
