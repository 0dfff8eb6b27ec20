// The glyph library: the system's numbered button glyphs (the bitmap resource library of the original). Every
// number from 1 to GetMaxBmpID() loads: 8 is the look-up glyph (a magnifier), 9 the date (a calendar), 11 the
// phrase look-up (a list page), 39 the person look-up, 47 delete (a red cross) and 4 clear (an eraser, with its
// disabled look as a second frame); the other numbers give a numbered tile. A glyph is made of 16 x 16 frames
// side by side on an olive background, which is its transparent colour (the bottom-left pixel).
#pragma once

#include "platform/rtl/System.h"

class TBitmap;

// The highest glyph number: 64.
Integer GetMaxBmpID();
// Fills bitmap with glyph n; false (bitmap unchanged) for a number outside 1..GetMaxBmpID() or no bitmap.
bool LoadBmp(TBitmap* bitmap, Integer n);
