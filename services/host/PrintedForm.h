// The printed form of a document, as the host's print engine makes it for a print, its preview and the
// sign-off's page images: the document read from the company database by the print program's settings (the
// header table and key of M11_TABLE and M11_KEY, the detail table of D11_TABLE whose leading D11_KEY fields are
// the header's keys), laid out on A4 pages at 96 dots per inch: the program's caption as the title, the voucher
// format's name, the header's fields, the detail lines as a table (continued on further pages, the title, the
// header and the column titles repeated), the page number at the foot.
#pragma once

#include "platform/graphics/Bitmap.h"
#include "services/host/HostDatabase.h"

#include <memory>
#include <string>
#include <vector>

// What a print names: [user, company, print program, ...] and the document's key values; the voucher format.
struct TPrintTarget {
    AnsiString User;
    AnsiString Company;
    AnsiString PrintProgram;
    std::vector<AnsiString> KeyValues;
    AnsiString Format;
};

struct TPrintedField {
    AnsiString Label;
    AnsiString Value;
};

struct TPrintedDocument {
    AnsiString Title;
    AnsiString Format;
    std::vector<TPrintedField> Header;
    std::vector<AnsiString> Columns;
    std::vector<std::vector<AnsiString>> Lines;
};

// A document that cannot be printed: the text says why, for the user.
class EPrintError : public Exception {
public:
    using Exception::Exception;
};

// Reads the document the target names; EPrintError when the company, the program's settings or the document
// are not there.
TPrintedDocument ReadPrintedDocument(THostDatabase& Database, const TPrintTarget& Target);

using TPageImage = std::unique_ptr<TBitmap, TObjectFree>;

inline constexpr Integer PrintedPageWidth = 794;   // A4 at 96 dots per inch
inline constexpr Integer PrintedPageHeight = 1123;

// The document's pages, black on white; at least one.
std::vector<TPageImage> RenderPrintedPages(const TPrintedDocument& Document);
// A page's pixels in grey, a byte each (0 black, 255 white), row by row from the top.
std::string GreyPixels(TBitmap& Page);
// How many detail lines one page holds for a document with that many header fields.
Integer LinesPerPage(std::size_t HeaderFields);
