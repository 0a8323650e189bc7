/* Zanth: the one header a program library includes.
 *
 * A program fills a znProgram (zn_program.h) and exports ZN_GetProgramInterface:
 *
 *     #include "zanth.h"
 *
 *     static znProgram* prog;
 *     static bool Init(void) { prog->engine->Log("Hello from %s\n", prog->title); return true; }
 *
 *     ZN_PROGRAM_EXPORT bool ZN_GetProgramInterface(znProgram* p, int version)
 *     {
 *         if (version != ZN_INTERFACE_VERSION) return false;
 *         prog = p;
 *         p->interface_version = ZN_INTERFACE_VERSION;
 *         p->Init = Init; p->Update = Update; p->Render = Render;
 *         return true;
 *     }
 *
 * and then reaches the engine only through the znInterface table (zn_interface.h).
 */
#ifndef ZANTH_H
#define ZANTH_H

#include "zn_base.h"
#include "zn_constants.h"
#include "zn_event.h"
#include "zn_interface.h"
#include "zn_keys.h"
#include "zn_program.h"
#include "zn_records.h"

#endif /* ZANTH_H */
