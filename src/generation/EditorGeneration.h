#pragma once

class TalvorEditor;

/** The dice without the AI: a new panel finish when "randTheme" (default on), a new
    cable colour set when "randCableWay" (default on), each always different from the
    current one, then a new patch from a fresh seed. All draws come from the system
    random generator. The caller wraps it in one undoable edit. */
void rollRandomPatch (TalvorEditor& editor);
