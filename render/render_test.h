// Test controls of render/ (tests only; the engine never includes this).
#pragma once

// The frame-time history of the F3 graph back to its start.
void RenderTest_ResetFrameGraph();

// Frees the shader pool: every shader name can be created afresh.
void RenderTest_ResetShaders();

// The memory page back to its start: no history, peaks, call count or graph maximum.
void RenderTest_ResetMemoryHistory();
