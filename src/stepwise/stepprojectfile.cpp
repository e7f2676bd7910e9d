/*
 * Writes and reads the step-wise project XML file through the XML document wrapper, with each path
 * element as text and the two counts as integers. StepProject::complete tells whether every path
 * is set, and readStepProject checks the file name's extension and the root element before taking
 * any value.
 */
#include "stepwise/stepprojectfile.h"

#include <QStringList>

#include "common/xml2document.h"

namespace orvo::stepwise {

namespace {

const char *const kRoot = "Step_CA_Model_Parameters";

// Returns the setContent status; the writer treats anything but 0 as a failure.
int setText(CXml2Node parent, const char *name, const QString &text) {
  return parent.createNode(name).setContent(text.toLocal8Bit().constData());
}

}  // namespace

bool StepProject::complete() const {
  return !landUse.isEmpty() && !reference.isEmpty() && !outputPath.isEmpty() &&
         !caParaFile.isEmpty() && !pgParaFile.isEmpty();
}

bool writeStepProject(const QString &path, const StepProject &p) {
  if (path.isEmpty()) return false;
  CXml2Document doc;
  CXml2Node root = doc.createNode(kRoot);
  CXml2Node data = root.createNode("Land-use_Data");
  CXml2Node paras = root.createNode("Paras");
  // A path the locale cannot hold is a failure, not an empty element.
  if (setText(data, "Original", p.landUse) != 0 || setText(data, "Reference", p.reference) != 0 ||
      setText(data, "Save_Path", p.outputPath) != 0 || setText(paras, "Pg", p.pgParaFile) != 0 ||
      setText(paras, "CA", p.caParaFile) != 0 ||
      paras.createNode("Iteration_Rounds").setContent(p.rounds) != 0 ||
      paras.createNode("Step_Iteration_Rounds").setContent(p.iterations) != 0)
    return false;
  // save reports 0 on success.
  return doc.save(path.toLocal8Bit().constData()) == 0;
}

StepProjectRead readStepProject(const QString &path, StepProject *project) {
  // A case-sensitive test of the text after the last dot: "run.xml" passes, while "run.XML" and
  // "run" fail.
  if (path.split(QLatin1Char('.')).last() != QLatin1String("xml"))
    return StepProjectRead::InvalidName;
  CXml2Document doc(path.toLocal8Bit().constData());
  // A project file of another kind would read as one with every field empty.
  if (!doc.isValid() || !doc.getNode(kRoot, 0).node) return StepProjectRead::Unreadable;
  const auto text = [&doc](const char *element) {
    return orvo::xmlText(doc.getNode(element, 0).node);
  };
  // Built in a local and copied out at the end, so *project changes only on Read.
  StepProject p;
  p.landUse = text("Step_CA_Model_Parameters/Land-use_Data/Original");
  p.reference = text("Step_CA_Model_Parameters/Land-use_Data/Reference");
  p.outputPath = text("Step_CA_Model_Parameters/Land-use_Data/Save_Path");
  p.pgParaFile = text("Step_CA_Model_Parameters/Paras/Pg");
  p.caParaFile = text("Step_CA_Model_Parameters/Paras/CA");
  // A non-integer or missing count reads as 0.
  p.rounds = text("Step_CA_Model_Parameters/Paras/Iteration_Rounds").toInt();
  p.iterations = text("Step_CA_Model_Parameters/Paras/Step_Iteration_Rounds").toInt();
  *project = p;
  return StepProjectRead::Read;
}

}  // namespace orvo::stepwise
