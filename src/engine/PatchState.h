#pragma once

#include "engine/TalvorProcessor.h"

/** Rewrites the CABLES child of the patch document from the patch graph. */
void writeCablesToState (TalvorProcessor& processor);
