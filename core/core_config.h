// Configuration from res://prog.xml and res://developer.xml, read once during
// pre-initialisation through the DataManager: identity, frame limit, features, the build variant
// (WINDOWS/LARGE, then WINDOWS, or the forced one), implementation names, package lists and the
// developer options. Also the product-value lookup and the developer checks of prog.xml. Texts read here stay
// in zn_core until the process ends.
#pragma once

#include "core/core_array.h"

struct znDataArray;

// Pre-initialisation, right after the program's parameter block was copied. False when no
// program is bound or prog.xml is missing or cannot be loaded; start-up goes on regardless.
// Ends the process (exit code -1) when no build variant matches.
bool ReadConfiguration();

// The key's value in the chosen variant of prog.xml, else in PARAMETERS/APPLICATION; null when
// neither has it or key is null.
const char* ZNI_GetProductValue(const char* key);

// What configuration could not say while the log was not open: the line about a developer.xml
// that is there but could not be read, and one line (and the file's popup, in developer mode)
// for each manifest named by prog.xml that did not load, naming the file and the reason.
// Pre-initialisation, once the log is open.
void ReportConfigurationProblems();

// Developer mode only: duplicate node ids and duplicate parameter names of every prog.xml array.
void CheckProgXml();
void CheckArrayDuplicates(const znDataArray* array);

// Frees the owned texts configuration keeps in zn_core (package lists, features, and so on)
// and empties the manifest list.
void ZNI_FreeConfigurationTexts();
