#pragma once
// What every window with a project file does alike when a file is dropped on
// it or opened: one file per drop, the ".xml" name rule and the XML parse, each
// refused with its box.

#include <QString>
#include <memory>

class CXml2Document;
class QDragEnterEvent;
class QDropEvent;
class QWidget;

namespace orvo {

// Accepts a drag that carries file URLs.
void acceptFileDrag(QDragEnterEvent *event);

// The local path of the one file a drop carries. Empty when it carries no URL,
// or, after the "error" box "Only drag one project file is supported!", when it
// carries more than one.
QString droppedProjectFile(QWidget *parent, const QDropEvent *event);

// The parsed project file at path. Null after the "error" box "The project file
// is Invalid!" when the text after the name's last "." is not exactly "xml", or
// "Error reading project file!" when the file cannot be read as XML.
std::unique_ptr<CXml2Document> openProjectFile(QWidget *parent, const QString &path);

}  // namespace orvo
