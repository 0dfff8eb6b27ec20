// Snapshots: drawing rendered by the Cairo backend (real fonts, no display needed) into pixels or PNG files.
// Tests compare them with stored images; the host writes a window's picture on request. Drawing comes either
// as a callback painting on a canvas, or as a recording (TRecordingBackend's operations) carried out again.
// File names are the system's (ANSI code page, Windows-style names mapped as for every file).
#pragma once

#include "platform/graphics/Canvas.h"
#include "platform/graphics/PixelBuffer.h"
#include "platform/graphics/RecordingCanvas.h"

#include <functional>
#include <string>

using TCanvasPaint = std::function<void(TCanvas& canvas)>;

// A canvas of the size on the Cairo backend, filled with background, after paint drew on it.
TPixelBuffer RenderCanvas(TSize size, const TCanvasPaint& paint, TColor background = clBtnFace);
// Recorded drawing carried out on the Cairo backend. Text keeps the places the recording measured for it.
TPixelBuffer RenderOps(TSize size, const std::vector<TDrawOp>& ops, TColor background = clBtnFace);

// 24-bit PNG data and files; unreadable data raises EInvalidGraphic, file failures EInOutError.
std::string EncodePng(const TPixelBuffer& pixels);
TPixelBuffer DecodePng(std::string_view png);
void SavePng(const TPixelBuffer& pixels, const AnsiString& fileName);
TPixelBuffer LoadPng(const AnsiString& fileName);

// The snapshot in one call: paint on a canvas of the size and write the PNG file.
void SnapshotToPng(const AnsiString& fileName, TSize size, const TCanvasPaint& paint, TColor background = clBtnFace);
void SnapshotOpsToPng(const AnsiString& fileName, TSize size, const std::vector<TDrawOp>& ops,
                      TColor background = clBtnFace);
