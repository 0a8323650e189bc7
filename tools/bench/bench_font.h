// Font generation benchmark cases: DejaVuSans through the engine's generator.
#pragma once

// Generates an 8-bit font at 24 pixels with automatic kerning and a UTF-8 font of about 400
// glyphs at 32 pixels from source descriptions, `rounds` times each; prints milliseconds per
// generation. 0 on success.
int RunFontGenerationBench(int rounds);
