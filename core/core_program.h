// Loading and binding the program library, the built-in fallback program, and the check of
// the program's identity fields.
#pragma once

#include <string>

#include "zanth.h"

// Loads <executable folder>/prog.so and asks it for its table; null (after its box) when the
// library has no usable table. A missing library ends the process with exit code 1.
znProgram* ZNI_LoadProgramLibrary();

// Logs, frees the library when loaded, and forgets the library and the current program.
void ZNI_UnloadProgramLibrary();

// Binds the program of the right version into zn_core.bound_program; false when none could
// be bound. Another version ends the process with exit code 0 after its box.
bool ZNI_LoadProgram();

// The built-in program: clears the screen to green. Current only while a version mismatch is
// reported.
znProgram* ZNI_GetFallbackProgram();
void ZNI_FallbackRender(float seconds);

// Derives the developer and title folder names and warns about empty identity fields.
void CheckProgramFields();

// The process arguments as one command line: argv[1..] joined by blanks, an argument holding
// a blank in double quotes; "" without arguments.
std::string ZNI_BuildCommandLine(int argc, char** argv);

// The engine's copy of the process command line, handed to the program at binding.
void ZNI_SetCommandLine(const char* command_line);
const char* ZNI_GetCommandLine();
