/*
 * Default Prompt: each virtual passes its arguments unchanged to the matching static Qt dialog, so
 * a subclass that overrides them answers every modal question instead. prompt() hands out the
 * installed Prompt, or a static default instance when none is installed. setPrompt keeps only a
 * raw pointer, so an installed object must outlive every call made through it and be removed with
 * setPrompt(nullptr) before it is destroyed.
 */
#include "common/prompt.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>

namespace orvo {

QString Prompt::getOpenFileName(QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter) {
  return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList Prompt::getOpenFileNames(QWidget *parent, const QString &caption, const QString &dir,
                                     const QString &filter) {
  return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString Prompt::getSaveFileName(QWidget *parent, const QString &caption, const QString &dir,
                                const QString &filter) {
  return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString Prompt::getExistingDirectory(QWidget *parent, const QString &caption,
                                     const QString &dir) {
  return QFileDialog::getExistingDirectory(parent, caption, dir);
}

// The four convenience forms in the header all call this virtual, so overriding message alone
// scripts every box. The icon picks which static QMessageBox call shows it.
QMessageBox::StandardButton Prompt::message(Icon icon, QWidget *parent, const QString &title,
                                            const QString &text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) {
  switch (icon) {
    case Icon::Information:
      return QMessageBox::information(parent, title, text, buttons, defaultButton);
    case Icon::Question:
      return QMessageBox::question(parent, title, text, buttons, defaultButton);
    case Icon::Warning:
      return QMessageBox::warning(parent, title, text, buttons, defaultButton);
    case Icon::Critical:
      return QMessageBox::critical(parent, title, text, buttons, defaultButton);
  }
  // Reached only for an Icon value outside the four enumerators, such as one cast from an int;
  // NoButton then reports that nothing was chosen.
  return QMessageBox::NoButton;
}

QColor Prompt::getColor(const QColor &initial, QWidget *parent, const QString &title) {
  return QColorDialog::getColor(initial, parent, title);
}

QFont Prompt::getFont(bool *ok, const QFont &initial, QWidget *parent, const QString &title) {
  return QFontDialog::getFont(ok, initial, parent, title);
}

QString Prompt::getText(QWidget *parent, const QString &title, const QString &label,
                        const QString &text, bool *ok) {
  // The line edit always echoes normally; no password echo mode can be asked for through this
  // layer.
  return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text, ok);
}

int Prompt::getInt(QWidget *parent, const QString &title, const QString &label, int value,
                   int min, int max, int step, bool *ok) {
  return QInputDialog::getInt(parent, title, label, value, min, max, step, ok);
}

double Prompt::getDouble(QWidget *parent, const QString &title, const QString &label,
                         double value, double min, double max, int decimals, bool *ok) {
  return QInputDialog::getDouble(parent, title, label, value, min, max, decimals, ok);
}

QString Prompt::getItem(QWidget *parent, const QString &title, const QString &label,
                        const QStringList &items, int current, bool editable, bool *ok) {
  return QInputDialog::getItem(parent, title, label, items, current, editable, ok);
}

// Built during static initialization and used whenever nothing is installed, so prompt() always
// has an object to return.
static Prompt g_defaultPrompt;
static Prompt *g_prompt = nullptr;

// The pointer is read at each call, so an installation takes effect from the next question on.
Prompt &prompt() { return g_prompt ? *g_prompt : g_defaultPrompt; }

// A plain global with no synchronization: it should be changed only from the thread that calls
// prompt().
void setPrompt(Prompt *p) { g_prompt = p; }

}  // namespace orvo
