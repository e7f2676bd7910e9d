#pragma once
// A Prompt that answers from queues instead of showing dialogs, and records
// every message box it was asked to show. Install it for the lifetime of a
// test with ScopedPrompt.
//
//   orvo::test::ScriptedPrompt p;
//   orvo::test::ScopedPrompt guard(&p);
//   p.files << "/tmp/x.tif";                 // next file/dir dialog answers
//   p.buttons << QMessageBox::No;            // next message box answers
//   ...; QCOMPARE(p.messages.last().text, "...");
//
// An empty queue answers: files -> "" (cancelled), buttons -> the default
// button (or Ok / Yes when none), colours -> invalid (cancelled), fonts ->
// cancelled, text/int/double/item -> cancelled.

#include <QQueue>
#include <QVector>

#include "common/prompt.h"

namespace orvo::test {

class ScriptedPrompt : public orvo::Prompt {
 public:
  struct Message {
    Icon icon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton;
    bool hadParent;
  };

  QQueue<QString> files;          // single file and directory dialogs
  QQueue<QStringList> fileLists;  // multi-file dialogs
  QQueue<QMessageBox::StandardButton> buttons;
  QQueue<QColor> colors;
  QQueue<QFont> fonts;
  QQueue<QVariant> inputs;        // text / int / double / item dialogs
  QVector<Message> messages;
  QStringList fileCaptions;       // caption of each file dialog asked
  QStringList intDialogs;         // "title min-max" of each integer dialog asked
  QStringList intLabels;          // the label of each integer dialog asked

  QString getOpenFileName(QWidget *, const QString &caption, const QString &, const QString &) override;
  QStringList getOpenFileNames(QWidget *, const QString &caption, const QString &, const QString &) override;
  QString getSaveFileName(QWidget *, const QString &caption, const QString &, const QString &) override;
  QString getExistingDirectory(QWidget *, const QString &caption, const QString &) override;
  QMessageBox::StandardButton message(Icon icon, QWidget *parent, const QString &title,
                                      const QString &text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override;
  QColor getColor(const QColor &initial, QWidget *, const QString &) override;
  QFont getFont(bool *ok, const QFont &initial, QWidget *, const QString &) override;
  QString getText(QWidget *, const QString &, const QString &, const QString &, bool *ok) override;
  int getInt(QWidget *, const QString &, const QString &, int value, int, int, int, bool *ok) override;
  double getDouble(QWidget *, const QString &, const QString &, double value, double, double, int,
                   bool *ok) override;
  QString getItem(QWidget *, const QString &, const QString &, const QStringList &items, int current,
                  bool, bool *ok) override;
};

// Checks that p showed exactly one box, titled "error", saying that the
// output would replace input, and that input still holds before.
void expectRefusedOverInput(const ScriptedPrompt &p, const QString &input,
                            const QByteArray &before);

class ScopedPrompt {
 public:
  explicit ScopedPrompt(orvo::Prompt *p) { orvo::setPrompt(p); }
  ~ScopedPrompt() { orvo::setPrompt(nullptr); }
};

}  // namespace orvo::test
