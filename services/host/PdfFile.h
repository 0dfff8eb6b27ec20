// Page images as a PDF file: one A4 page per image, the image filling it, in grey, Flate-compressed. Readers
// show and printers print it as it is; the text is in the pixels, so every character the canvas drew shows.
#pragma once

#include "services/host/PrintedForm.h"

#include <string>
#include <vector>

// The file's bytes; Title (system code page) goes into the document's information.
std::string PdfOfPages(const std::vector<TPageImage>& Pages, const AnsiString& Title);
