#include "engine/TalvorProcessor.h"

// Placeholder until the undo history is built: gestures open and close nothing.

void TalvorProcessor::beginEdit() {}
void TalvorProcessor::endEdit() {}
