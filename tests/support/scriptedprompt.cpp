/*
 * Implements ScriptedPrompt's answers: each dialog takes the next entry from its queue when one is
 * waiting, and otherwise gives the cancelled or default answer. The files queue serves open, save
 * and folder dialogs alike, and inputs serves text, integer, double and item dialogs, so a test
 * must queue answers in the order the code under test asks. File dialogs record their captions,
 * integer dialogs their title, range and label, and message() records every box.
 * expectRefusedOverInput checks these records after a refused save.
 */
#include "support/scriptedprompt.h"

#include <QtTest>

#include "support/fixtures.h"

namespace orvo::test {

QString ScriptedPrompt::getOpenFileName(QWidget *, const QString &caption, const QString &,
                                        const QString &) {
  fileCaptions << caption;
  // Shares the files queue with getSaveFileName and getExistingDirectory, in call order.
  return files.isEmpty() ? QString() : files.dequeue();
}

QStringList ScriptedPrompt::getOpenFileNames(QWidget *, const QString &caption, const QString &,
                                             const QString &) {
  fileCaptions << caption;
  return fileLists.isEmpty() ? QStringList() : fileLists.dequeue();
}

QString ScriptedPrompt::getSaveFileName(QWidget *, const QString &caption, const QString &,
                                        const QString &) {
  fileCaptions << caption;
  return files.isEmpty() ? QString() : files.dequeue();
}

QString ScriptedPrompt::getExistingDirectory(QWidget *, const QString &caption, const QString &) {
  fileCaptions << caption;
  return files.isEmpty() ? QString() : files.dequeue();
}

QMessageBox::StandardButton ScriptedPrompt::message(Icon icon, QWidget *parent,
                                                    const QString &title, const QString &text,
                                                    QMessageBox::StandardButtons b,
                                                    QMessageBox::StandardButton def) {
  // The box is recorded before it is answered; only whether a parent was given is kept.
  messages.push_back({icon, title, text, b, def, parent != nullptr});
  if (!buttons.isEmpty()) return buttons.dequeue();
  // Fallback order is queued answer, default button, Ok, then Yes: Yes|No with no default gives
  // Yes.
  if (def != QMessageBox::NoButton) return def;
  if (b & QMessageBox::Ok) return QMessageBox::Ok;
  if (b & QMessageBox::Yes) return QMessageBox::Yes;
  return QMessageBox::NoButton;
}

QColor ScriptedPrompt::getColor(const QColor &, QWidget *, const QString &) {
  return colors.isEmpty() ? QColor() : colors.dequeue();
}

QFont ScriptedPrompt::getFont(bool *ok, const QFont &initial, QWidget *, const QString &) {
  if (fonts.isEmpty()) {
    if (ok) *ok = false;
    // When cancelled, the initial font comes back unchanged with ok false.
    return initial;
  }
  if (ok) *ok = true;
  return fonts.dequeue();
}

QString ScriptedPrompt::getText(QWidget *, const QString &, const QString &, const QString &,
                                bool *ok) {
  // ok tells whether an answer was queued; the QVariant goes through toString, so a queued 5 gives
  // "5".
  if (ok) *ok = !inputs.isEmpty();
  return inputs.isEmpty() ? QString() : inputs.dequeue().toString();
}

int ScriptedPrompt::getInt(QWidget *, const QString &title, const QString &label, int value,
                           int min, int max, int, bool *ok) {
  // A title "Size" with range 1 to 10 is recorded as "Size 1-10".
  intDialogs << QStringLiteral("%1 %2-%3").arg(title).arg(min).arg(max);
  intLabels << label;
  if (ok) *ok = !inputs.isEmpty();
  // When cancelled, the given value comes back; toInt of a non-numeric QVariant gives 0.
  return inputs.isEmpty() ? value : inputs.dequeue().toInt();
}

double ScriptedPrompt::getDouble(QWidget *, const QString &, const QString &, double value, double,
                                 double, int, bool *ok) {
  if (ok) *ok = !inputs.isEmpty();
  return inputs.isEmpty() ? value : inputs.dequeue().toDouble();
}

QString ScriptedPrompt::getItem(QWidget *, const QString &, const QString &,
                                const QStringList &items, int current, bool, bool *ok) {
  if (ok) *ok = !inputs.isEmpty();
  // items.value gives an empty string when current lies outside the list.
  if (inputs.isEmpty()) return items.value(current);
  return inputs.dequeue().toString();
}

void expectRefusedOverInput(const ScriptedPrompt &p, const QString &input,
                            const QByteArray &before) {
  // A failed check returns from this function only; the calling test goes on unless it checks
  // QTest::currentTestFailed().
  QCOMPARE(p.messages.size(), 1);
  QCOMPARE(p.messages[0].title, QString("error"));
  QVERIFY2(p.messages[0].text.contains("would replace the input " + input),
           qPrintable(p.messages[0].text));
  // Comparing bytes shows the input file was not overwritten.
  QCOMPARE(readAll(input), before);
}

}  // namespace orvo::test
