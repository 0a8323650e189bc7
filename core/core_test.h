// Test controls of the core (tests only; the engine never includes this). Each brings a piece
// of process state back to its start so one test process can exercise it again.
#pragma once

// Empties the shown-text list and the popup queue: the same popup text can be raised again.
void CoreTest_ResetPopups();

// Back to the freshly constructed console: no lines, history, commands or cached font.
void CoreTest_ResetConsole();
