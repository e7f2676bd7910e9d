// The multi-model window's results display.
#include "multimodel/multimoskbystepwisemodel.h"

void multiMoskByStepWiseModel::showResults() {}
