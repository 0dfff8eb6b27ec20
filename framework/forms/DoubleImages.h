// The document form's own pictures: its tool glyphs, and the confirm-state stamps "CONFIRM", "INVALID" and "NOGOOD" (49 x 48, white
// ground as the transparent colour) and their English forms "CONFIRM_ENG", "INVALID_ENG" and "NOGOOD_ENG".
#pragma once

#include "platform/rtl/System.h"

class TBitmap;
class TImageList;

// Fills bitmap with the stamp of that name; an unknown name raises EResNotFound. Loading through this function
// keeps the pictures linked into every program that uses the document form.
void LoadStampBitmap(TBitmap* bitmap, const AnsiString& name);
// Appends the document level's eight tool glyphs (confirm, unconfirm, void, flow, attachments, attachments
// present, sign-off, sign-off separator) to list.
void AddDocumentToolGlyphs(TImageList* list);
