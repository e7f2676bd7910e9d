#pragma once
// Small pieces shared by the classification windows and the worker.

#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>

namespace cv {
class Mat;
}
class QComboBox;
class QLabel;
class QTextBrowser;

namespace orvo::classify {


// True when the text after the last "." of the path's file name is exactly
// "png", "jpg", "bmp", "tif" or "tiff".
bool acceptedImage(const QString &path);

// Empties the combo box, then adds the accepted paths in order; returns them.
QVector<QString> fillImageCombo(QComboBox *combo, const QVector<QString> &paths);

// 8-bit 1 channel: indexed grey image; 3 channels: RGB (blue and red
// swapped); 4 channels: ARGB32; anything else: a null image. Deep copies.
QImage matToQImage(const cv::Mat &mat);

// Reads an image as OpenCV does for previews (colour, any depth); the path is
// passed in the local 8-bit encoding. Empty when it cannot be read.
cv::Mat readPreview(const QString &path);


// A label showing an RGB swatch of the colour, width x height (at least 1).
QLabel *makeSwatch(const QColor &color, int width, int height);

// "<stamp> >> <text>" with the given QDateTime format.
QString stampedText(const char *format, const QString &text);

// Appends one plain-text line to a log view; red when ok is false.
void appendLogLine(QTextBrowser *view, const QString &line, bool ok = true);

}  // namespace orvo::classify
