// The host's print engine for the sign-off hand-off: ExecWork with the options [11, 0, request], request being
// [key values, image kind (1 JPG, 2 GIF), path base, resolution, print format]. It renders the document's printed
// form (PrintedForm.h), one GIF image per page, written as <path base>#<page>.GIF (page from 1). The path base's
// last part must be a plain file name (not "." or ".."), its folder must exist; JPG pages are not rendered.
// Answers the pages written, or -7 (nothing written) for a request it refuses or a document it cannot read.
#pragma once

#include "services/host/PrintedForm.h"

#include <string>
#include <vector>

struct TFormImageRequest {
    TPrintTarget Target;
    Integer Kind = 2;
    AnsiString PathBase;
};

// Reads the request of ExecWork's options [11, 0, request] and the who [user, company, print program, ...];
// false for options of another kind.
bool ReadFormImageRequest(const Variant& Who, const Variant& Options, TFormImageRequest& Request);
Integer RenderFormImages(THostDatabase& Database, const TFormImageRequest& Request);

// A GIF image of two colours (white, black) from rows of 0/1 pixels, LZW-compressed.
std::vector<unsigned char> EncodeTwoColourGif(Integer Width, Integer Height, const std::vector<unsigned char>& Pixels);
