#include "services/host/FormImages.h"

#include "platform/rtl/PathMap.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_map>

namespace {

constexpr Integer kImageOption = 11;
constexpr Integer kGifKind = 2;
constexpr Integer kRefused = -7;

class TBitWriter {
public:
    void Write(Integer Code, Integer Size)
    {
        m_buffer |= Cardinal(Code) << m_bits;
        m_bits += Size;
        while (m_bits >= 8) {
            Bytes.push_back(static_cast<unsigned char>(m_buffer & 0xFF));
            m_buffer >>= 8;
            m_bits -= 8;
        }
    }
    void Flush()
    {
        if (m_bits > 0)
            Bytes.push_back(static_cast<unsigned char>(m_buffer & 0xFF));
        m_buffer = 0;
        m_bits = 0;
    }
    std::vector<unsigned char> Bytes;

private:
    Cardinal m_buffer = 0;
    Integer m_bits = 0;
};

void PutWord(std::vector<unsigned char>& Out, Integer Value)
{
    Out.push_back(static_cast<unsigned char>(Value & 0xFF));
    Out.push_back(static_cast<unsigned char>((Value >> 8) & 0xFF));
}

std::vector<unsigned char> TwoColourGif(TBitmap& Page)
{
    const std::string grey = GreyPixels(Page);
    std::vector<unsigned char> pixels(grey.size());
    std::transform(grey.begin(), grey.end(), pixels.begin(),
                   [](char value) { return static_cast<unsigned char>(value) < 128 ? 1 : 0; });
    return EncodeTwoColourGif(Page.Width(), Page.Height(), pixels);
}

std::vector<AnsiString> Texts(const Variant& Value)
{
    std::vector<AnsiString> texts;
    for (const Variant& element : VariantElements(Value))
        texts.push_back(VarToStr(element));
    return texts;
}

} // namespace

std::vector<unsigned char> EncodeTwoColourGif(Integer Width, Integer Height, const std::vector<unsigned char>& Pixels)
{
    std::vector<unsigned char> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, Width);
    PutWord(out, Height);
    out.insert(out.end(), {0x80, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0}); // two colours: white, black
    out.push_back(0x2C);
    PutWord(out, 0);
    PutWord(out, 0);
    PutWord(out, Width);
    PutWord(out, Height);
    out.push_back(0);
    constexpr Integer minimum = 2;
    constexpr Integer clear = 1 << minimum;
    constexpr Integer end = clear + 1;
    TBitWriter bits;
    std::unordered_map<Integer, Integer> table;
    Integer next = end + 1;
    Integer size = minimum + 1;
    bits.Write(clear, size);
    if (!Pixels.empty()) {
        Integer prefix = Pixels[0];
        for (std::size_t i = 1; i < Pixels.size(); ++i) {
            const Integer key = (prefix << 8) | Pixels[i];
            if (const auto found = table.find(key); found != table.end()) {
                prefix = found->second;
                continue;
            }
            bits.Write(prefix, size);
            if (next < 4095) {
                table.emplace(key, next++);
                if (next > (1 << size) && size < 12)
                    ++size;
            } else {
                bits.Write(clear, size);
                table.clear();
                next = end + 1;
                size = minimum + 1;
            }
            prefix = Pixels[i];
        }
        bits.Write(prefix, size);
    }
    bits.Write(end, size);
    bits.Flush();
    out.push_back(minimum);
    for (std::size_t at = 0; at < bits.Bytes.size(); at += 255) {
        const std::size_t count = std::min<std::size_t>(255, bits.Bytes.size() - at);
        out.push_back(static_cast<unsigned char>(count));
        out.insert(out.end(), bits.Bytes.begin() + std::ptrdiff_t(at), bits.Bytes.begin() + std::ptrdiff_t(at + count));
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

bool ReadFormImageRequest(const Variant& Who, const Variant& Options, TFormImageRequest& Request)
{
    const std::vector<Variant> options = VariantElements(Options);
    if (options.size() < 3 || !VarIsNumeric(options[0]) || options[0].AsInteger() != kImageOption)
        return false;
    const std::vector<Variant> request = VariantElements(options[2]);
    const std::vector<Variant> who = VariantElements(Who);
    Request.Target.User = who.size() > 0 ? Trim(VarToStr(who[0])) : AnsiString();
    Request.Target.Company = who.size() > 1 ? Trim(VarToStr(who[1])) : AnsiString();
    Request.Target.PrintProgram = who.size() > 2 ? Trim(VarToStr(who[2])) : AnsiString();
    Request.Target.KeyValues = request.size() > 0 ? Texts(request[0]) : std::vector<AnsiString>();
    Request.Kind = request.size() > 1 && VarIsNumeric(request[1]) ? request[1].AsInteger() : 0;
    Request.PathBase = request.size() > 2 ? VarToStr(request[2]) : AnsiString();
    Request.Target.Format = request.size() > 4 ? Trim(VarToStr(request[4])) : AnsiString();
    return true;
}

Integer RenderFormImages(THostDatabase& Database, const TFormImageRequest& Request)
{
    if (Request.Kind != kGifKind)
        return kRefused;
    const auto separator = Request.PathBase.find_last_of("\\/");
    const AnsiString name = separator == AnsiString::npos ? Request.PathBase : Request.PathBase.substr(separator + 1);
    if (separator == AnsiString::npos || name.empty() || name == "." || name == "..")
        return kRefused;
    const std::filesystem::path folder = MapPath(Request.PathBase.substr(0, separator + 1));
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return kRefused;
    std::vector<TPageImage> pages;
    try {
        pages = RenderPrintedPages(ReadPrintedDocument(Database, Request.Target));
    } catch (const Exception&) {
        return kRefused;
    }
    std::vector<std::string> written;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::vector<unsigned char> image = TwoColourGif(*pages[i]);
        written.push_back(MapPath(Request.PathBase + "#" + IntToStr(Integer(i + 1)) + ".GIF"));
        std::ofstream stream(written.back(), std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (!stream) {
            // Pages of a part of the document are no pages of it.
            for (const std::string& file : written)
                std::filesystem::remove(file, error);
            return kRefused;
        }
    }
    return Integer(pages.size());
}
