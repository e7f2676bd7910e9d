#pragma once
// One small layer for every modal question the program asks: file dialogs,
// message boxes, colour, font and input dialogs. Windows call orvo::prompt();
// tests install a scripted implementation with setPrompt() so nothing blocks.

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

namespace orvo {

class Prompt {
 public:
  virtual ~Prompt() = default;

  virtual QString getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter);
  virtual QStringList getOpenFileNames(QWidget *parent, const QString &caption,
                                       const QString &dir, const QString &filter);
  virtual QString getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                  const QString &filter);
  virtual QString getExistingDirectory(QWidget *parent, const QString &caption,
                                       const QString &dir);

  enum class Icon { Information, Question, Warning, Critical };
  // A message box; returns the button chosen.
  virtual QMessageBox::StandardButton message(
      Icon icon, QWidget *parent, const QString &title, const QString &text,
      QMessageBox::StandardButtons buttons = QMessageBox::Ok,
      QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

  // Returns an invalid colour when cancelled.
  virtual QColor getColor(const QColor &initial, QWidget *parent, const QString &title);
  virtual QFont getFont(bool *ok, const QFont &initial, QWidget *parent, const QString &title);
  virtual QString getText(QWidget *parent, const QString &title, const QString &label,
                          const QString &text, bool *ok);
  virtual int getInt(QWidget *parent, const QString &title, const QString &label, int value,
                     int min, int max, int step, bool *ok);
  virtual double getDouble(QWidget *parent, const QString &title, const QString &label,
                           double value, double min, double max, int decimals, bool *ok);
  virtual QString getItem(QWidget *parent, const QString &title, const QString &label,
                          const QStringList &items, int current, bool editable, bool *ok);

  // Convenience forms of message().
  QMessageBox::StandardButton information(
      QWidget *parent, const QString &title, const QString &text,
      QMessageBox::StandardButtons buttons = QMessageBox::Ok,
      QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    return message(Icon::Information, parent, title, text, buttons, defaultButton);
  }
  QMessageBox::StandardButton question(
      QWidget *parent, const QString &title, const QString &text,
      QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
      QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    return message(Icon::Question, parent, title, text, buttons, defaultButton);
  }
  QMessageBox::StandardButton warning(
      QWidget *parent, const QString &title, const QString &text,
      QMessageBox::StandardButtons buttons = QMessageBox::Ok,
      QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    return message(Icon::Warning, parent, title, text, buttons, defaultButton);
  }
  QMessageBox::StandardButton critical(
      QWidget *parent, const QString &title, const QString &text,
      QMessageBox::StandardButtons buttons = QMessageBox::Ok,
      QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    return message(Icon::Critical, parent, title, text, buttons, defaultButton);
  }
};

// The prompt in use (the real dialogs unless a test installed another).
Prompt &prompt();
// Installs p (not owned); nullptr restores the real dialogs.
void setPrompt(Prompt *p);

}  // namespace orvo
