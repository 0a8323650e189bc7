// Test control of the plain-file layer: makes the next write or close of a plain file fail the
// way a full disk does, without filling one. Tests only; the engine never includes it.
#pragma once

// The next plain-file write takes nothing and fails with error (an errno value, 0 for none).
void FsFileTest_FailNextWrite(int error);
// The next plain-file close fails with error, after closing the stream.
void FsFileTest_FailNextClose(int error);
// No failure pending.
void FsFileTest_Reset();
