// Font benchmark cases: DejaVuSans through the engine's generator, font files and atlases, and
// text drawn and measured on the Direct3D 8 renderer over the offscreen stand-in.
#pragma once

// Case "fontgen": an 8-bit font at 24 pixels with automatic kerning and a UTF-8 font of about
// 400 glyphs at 32 pixels, each generated from its source description, saved, read back and
// packed into its atlas (uploaded), `rounds` times; prints milliseconds per step. 0 on success.
int RunFontGenerationBench(int rounds);

// Case "text": `glyphs` characters a frame (in lines of 50) through DrawText, with the flushes
// and one present a frame, for `frames` frames: the 8-bit font, the UTF-8 font with one
// character in ten drawn from the fallback font, and rotated 8-bit text; then the same
// characters through GetTextWidth. Prints glyphs per second and milliseconds a frame. Then a
// short text through GetTextWidth on one thread and on four at once (the same 8-bit font):
// nanoseconds a call and calls a second.
int RunTextBench(int glyphs, int frames);
