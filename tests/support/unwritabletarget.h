#pragma once
// Save targets nothing can be written at, also when the tests run as root
// (root writes into read-only folders): the rows every test of a failed save
// shares.
//
//   void failedSave_data() { orvo::test::addUnwritableTargetRows(); }
//   void failedSave() {
//     QTemporaryDir dir;
//     const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(dir.path(), "p.xml");
//     if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
//     ... save to t.path ...
//     orvo::test::expectNotWritten(p, "The project file", t);
//   }

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtTest>

#include "support/scriptedprompt.h"

namespace orvo::test {

// The column "target": "folder under the name", "path under a file" or
// "read-only folder".
inline void addUnwritableTargetRows() {
  QTest::addColumn<QString>("target");
  QTest::newRow("folder under the name") << QStringLiteral("folder under the name");
  QTest::newRow("path under a file") << QStringLiteral("path under a file");
  QTest::newRow("read-only folder") << QStringLiteral("read-only folder");
}

struct UnwritableTarget {
  QString path;    // empty when this kind cannot be made for this user
  QString reason;  // what the failed save gives as the cause
  // Nothing was written at path: the folder is still an empty folder, and
  // no file stands at a path that had none.
  bool unchanged() const {
    const QFileInfo info(path);
    if (info.isDir()) return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    return !info.exists();
  }
};

// Makes the target of the current row's kind (QFETCH "target") for a file
// called name in dir.
inline UnwritableTarget unwritableTarget(const QString &dir, const QString &name) {
  QFETCH(QString, target);
  UnwritableTarget t;
  if (target == QLatin1String("folder under the name")) {
    t.path = dir + QLatin1Char('/') + name;
    QDir().mkpath(t.path);
    t.reason = QStringLiteral("it is a folder");
  } else if (target == QLatin1String("path under a file")) {
    const QString file = dir + QStringLiteral("/plain.txt");
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write("a file, not a folder\n");
    t.path = file + QLatin1Char('/') + name;
    t.reason = file + QStringLiteral(" is a file, not a folder");
  } else {
    const QString folder = dir + QStringLiteral("/read-only");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    QFile probe(folder + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
      probe.remove();
      return t;
    }
    t.path = folder + QLatin1Char('/') + name;
    t.reason = QStringLiteral("its folder %1 cannot be written").arg(folder);
  }
  return t;
}

// Checks that p showed exactly one box, "<what> <path> could not be written:
// <reason>!", and that nothing was written at t.path. The box is critical,
// titled "error", over the window; with windowBox false it is the
// information box "information" without a parent of a window that shows all
// its messages so.
inline void expectNotWritten(const ScriptedPrompt &p, const QString &what,
                             const UnwritableTarget &t, bool windowBox = true) {
  QCOMPARE(p.messages.size(), 1);
  QCOMPARE(p.messages[0].text, what + QLatin1Char(' ') + t.path +
                                   QStringLiteral(" could not be written: ") + t.reason +
                                   QLatin1Char('!'));
  QCOMPARE(p.messages[0].icon, windowBox ? Prompt::Icon::Critical : Prompt::Icon::Information);
  QCOMPARE(p.messages[0].title, windowBox ? QStringLiteral("error") : QStringLiteral("information"));
  QCOMPARE(p.messages[0].hadParent, windowBox);
  QVERIFY(t.unchanged());
}

}  // namespace orvo::test
