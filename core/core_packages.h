// Package search paths: the package lists of prog.xml and developer.xml turned into search
// paths below res://. An item is a package name, or "@condition:name" with a condition on the
// program's size ("res>=1024x600", "resolution=768x1024"), a feature ("feature=AUTOSCALE") or
// none ("open"). At most 32 items a list; names shorter than 2 characters are skipped.
#pragma once

// Pre-initialisation step: the package list, the addon list, the sound-effect and the music
// package at the front, then the developer list at the back.
void ZNI_AddPackageSearchPaths();

void AddPackageList(const char* list, bool at_front);
// Adds "res://<name>"; a ".pak" in the name is removed (with a developer popup).
void AddPackageSearchPath(const char* name, bool at_front);
// operator 0 a == b, 1 a > b, 2 a >= b, 3 a < b, 4 a <= b; any other false.
bool CompareWithOperator(int a, int b, int op);
