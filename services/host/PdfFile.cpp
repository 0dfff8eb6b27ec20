#include "services/host/PdfFile.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <cstdio>
#include <zlib.h>

namespace {

// A4 in points.
constexpr const char* kMediaBox = "[0 0 595.28 841.89]";
constexpr const char* kPlacement = "q 595.28 0 0 841.89 0 0 cm /Page Do Q\n";

class TPdfWriter {
public:
    // Objects are numbered from 1 in the order they are begun.
    void Begin(Integer Number)
    {
        if (m_offsets.size() < std::size_t(Number))
            m_offsets.resize(std::size_t(Number));
        m_offsets[std::size_t(Number - 1)] = Bytes.size();
        Bytes += std::to_string(Number) + " 0 obj\n";
    }
    void Object(Integer Number, const std::string& Body)
    {
        Begin(Number);
        Bytes += Body + "\nendobj\n";
    }
    void Stream(Integer Number, const std::string& Dictionary, const std::string& Data)
    {
        Begin(Number);
        Bytes += "<< " + Dictionary + " /Length " + std::to_string(Data.size()) + " >>\nstream\n";
        Bytes += Data;
        Bytes += "\nendstream\nendobj\n";
    }
    void Finish(Integer Root, Integer Info)
    {
        const std::size_t xref = Bytes.size();
        Bytes += "xref\n0 " + std::to_string(m_offsets.size() + 1) + "\n0000000000 65535 f \n";
        char entry[24];
        for (const std::size_t offset : m_offsets) {
            std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
            Bytes += entry;
        }
        Bytes += "trailer\n<< /Size " + std::to_string(m_offsets.size() + 1) + " /Root " + Ref(Root) +
                 " /Info " + Ref(Info) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    }
    static std::string Ref(Integer Number) { return std::to_string(Number) + " 0 R"; }

    std::string Bytes = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

private:
    std::vector<std::size_t> m_offsets;
};

std::string Deflated(const std::string& Data)
{
    uLongf size = compressBound(uLong(Data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Data.data()),
                  uLong(Data.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception("The page could not be compressed");
    out.resize(size);
    return out;
}

// A text string of the information dictionary: UTF-16BE with its byte-order mark, in hex.
std::string PdfText(const AnsiString& Text)
{
    const std::string utf8 = AnsiToUtf8(Text);
    std::string hex = "<FEFF";
    char unit[8];
    auto put = [&](unsigned value) {
        std::snprintf(unit, sizeof unit, "%04X", value);
        hex += unit;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + std::size_t(length) > utf8.size())
            break;
        unsigned code = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k)
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + std::size_t(k)]) & 0x3F);
        i += std::size_t(length);
        if (code >= 0x10000) {
            code -= 0x10000;
            put(0xD800 + (code >> 10));
            put(0xDC00 + (code & 0x3FF));
        } else {
            put(code);
        }
    }
    return hex + ">";
}

} // namespace

std::string PdfOfPages(const std::vector<TPageImage>& Pages, const AnsiString& Title)
{
    // 1 catalogue, 2 page tree, 3 information, then per page: the page, its contents, its image.
    TPdfWriter pdf;
    std::string kids;
    for (std::size_t i = 0; i < Pages.size(); ++i)
        kids += (i ? " " : "") + TPdfWriter::Ref(Integer(4 + 3 * i));
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(Pages.size()) + " >>");
    pdf.Object(3, "<< /Title " + PdfText(Title) + " /Producer (ParvikWorkCenter) >>");
    for (std::size_t i = 0; i < Pages.size(); ++i) {
        const Integer page = Integer(4 + 3 * i);
        TBitmap& image = *Pages[i];
        pdf.Object(page, "<< /Type /Page /Parent 2 0 R /MediaBox " + std::string(kMediaBox) +
                             " /Resources << /XObject << /Page " + TPdfWriter::Ref(page + 2) +
                             " >> >> /Contents " + TPdfWriter::Ref(page + 1) + " >>");
        pdf.Stream(page + 1, "", kPlacement);
        pdf.Stream(page + 2,
                   "/Type /XObject /Subtype /Image /Width " + std::to_string(image.Width()) + " /Height " +
                       std::to_string(image.Height()) +
                       " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                   Deflated(GreyPixels(image)));
    }
    pdf.Finish(1, 3);
    return pdf.Bytes;
}
