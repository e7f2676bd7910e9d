#pragma once
// Shared entry of every Qt Test executable: a headless QgsApplication
// (prefix "/usr", initQgis()) around QTest::qExec.
//
//   class TestFoo : public QObject { Q_OBJECT ... };
//   ORVO_TEST_MAIN(TestFoo)
//   #include "test_foo.moc"

#include <QtTest>

namespace orvo::test {
int runTests(int argc, char **argv, QObject *testObject);
// Folder of the source tree (for golden files): tests/<sub>/data etc.
QString sourceDir();
}  // namespace orvo::test

#define ORVO_TEST_MAIN(TestClass)                        \
  int main(int argc, char **argv) {                      \
    TestClass tc;                                        \
    return orvo::test::runTests(argc, argv, &tc);        \
  }
