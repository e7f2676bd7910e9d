/*
 * Stateless helpers for the classification windows: filtering image paths into a combo box,
 * turning OpenCV images into Qt images, reading previews, making colour swatches and writing
 * timestamped, coloured log lines.
 */
#include "classification/classifyutil.h"

#include <QComboBox>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QTextBrowser>
#include <QTextCursor>
#include <cstdlib>

#include <cpl_conv.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "common/gdalutil.h"

namespace orvo::classify {

bool acceptedImage(const QString &path) {
  // Only the text after the last '/' and its last dot counts, and the comparison is
  // case-sensitive. "a/b.tif" passes, while "b.TIF" and a name without a dot do not.
  const QString name = path.mid(path.lastIndexOf('/') + 1);
  const int dot = name.lastIndexOf('.');
  if (dot < 0) return false;
  static const QStringList accepted{"png", "jpg", "bmp", "tif", "tiff"};
  return accepted.contains(name.mid(dot + 1));
}

QVector<QString> fillImageCombo(QComboBox *combo, const QVector<QString> &paths) {
  combo->clear();
  QVector<QString> kept;
  for (const QString &path : paths) {
    if (!acceptedImage(path)) continue;
    kept << path;
    combo->addItem(path);
  }
  // The kept paths are in combo order, so combo index i names kept[i].
  return kept;
}

QImage matToQImage(const cv::Mat &mat) {
  if (mat.type() == CV_8UC1) {
    QImage image(mat.cols, mat.rows, QImage::Format_Indexed8);
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
    image.setColorTable(table);
    // Rows are copied one by one because QImage pads its scan lines to 4 bytes.
    for (int row = 0; row < mat.rows; ++row)
      memcpy(image.scanLine(row), mat.ptr<uchar>(row), size_t(mat.cols));
    return image;
  }
  if (mat.type() == CV_8UC3)
    return QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_RGB888).rgbSwapped();
  if (mat.type() == CV_8UC4) {
    qDebug() << "CV_8UC4";
    return QImage(mat.data, mat.cols, mat.rows, int(mat.step), QImage::Format_ARGB32).copy();
  }
  qDebug() << "ERROR: Mat could not be converted to QImage.";
  return QImage();
}

cv::Mat readPreview(const QString &path) {
  try {
    return cv::imread(orvo::localPath(path).toStdString(), cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH);
  } catch (const cv::Exception &) {
    return cv::Mat();
  }
}

QLabel *makeSwatch(const QColor &color, int width, int height) {
  // Each side is at least 1 pixel. The label has no parent, so the caller owns it.
  QImage image(qMax(width, 1), qMax(height, 1), QImage::Format_RGB888);
  image.fill(color);
  auto *label = new QLabel;
  label->setPixmap(QPixmap::fromImage(image));
  return label;
}

QString stampedText(const char *format, const QString &text) {
  return QStringLiteral("%1 >> %2").arg(QDateTime::currentDateTime().toString(format), text);
}

void appendLogLine(QTextBrowser *view, const QString &line, bool ok) {
  QTextCursor cursor(view->document());
  cursor.movePosition(QTextCursor::End);
  // A block is added only after existing text, so the view never opens with an empty line.
  if (!view->document()->isEmpty()) cursor.insertBlock();
  QTextCharFormat format;
  if (!ok) format.setForeground(QColor(255, 0, 0));
  cursor.insertText(line, format);
  view->ensureCursorVisible();
}

}  // namespace orvo::classify
