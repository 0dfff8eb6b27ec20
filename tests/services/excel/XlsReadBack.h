// Reading written .xls files back: values and texts through libfreexl, an outside reader; the cell styles
// (fonts, colours, formats) that libfreexl does not report through a small walk of the file's records.
#pragma once

#include <freexl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace xlsread {

// ---- libfreexl ---------------------------------------------------------------------------------------------------------

struct FreeXLCell {
    int Type = FREEXL_CELL_NULL;
    double Number = 0;
    std::string Text; // UTF-8
};

class FreeXLBook {
public:
    explicit FreeXLBook(const std::string& path)
    {
        m_status = freexl_open(path.c_str(), &m_handle);
    }
    ~FreeXLBook()
    {
        if (m_handle)
            freexl_close(m_handle);
    }
    FreeXLBook(const FreeXLBook&) = delete;
    FreeXLBook& operator=(const FreeXLBook&) = delete;

    bool Opened() const { return m_status == FREEXL_OK; }
    unsigned Info(unsigned short what) const
    {
        unsigned value = 0;
        freexl_get_info(m_handle, what, &value);
        return value;
    }
    std::string SheetName(unsigned short index) const
    {
        const char* name = nullptr;
        return freexl_get_worksheet_name(m_handle, index, &name) == FREEXL_OK && name ? name : "";
    }
    void Select(unsigned short index) { ASSERT_EQ(freexl_select_active_worksheet(m_handle, index), FREEXL_OK); }
    std::pair<unsigned, unsigned> Dimensions() const
    {
        unsigned rows = 0;
        unsigned short columns = 0;
        freexl_worksheet_dimensions(m_handle, &rows, &columns);
        return {rows, columns};
    }
    FreeXLCell Cell(unsigned row, unsigned short column) const
    {
        FreeXL_CellValue value;
        FreeXLCell cell;
        if (freexl_get_cell_value(m_handle, row, column, &value) != FREEXL_OK)
            return cell;
        cell.Type = value.type;
        if (value.type == FREEXL_CELL_INT)
            cell.Number = value.value.int_value;
        else if (value.type == FREEXL_CELL_DOUBLE)
            cell.Number = value.value.double_value;
        else if (value.type != FREEXL_CELL_NULL && value.value.text_value)
            cell.Text = value.value.text_value;
        return cell;
    }

private:
    const void* m_handle = nullptr;
    int m_status = -1;
};

// ---- Styles from the records -------------------------------------------------------------------------------------------

struct CellStyle {
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    double Size = 0;
    std::u16string FontName;
    std::uint32_t FontRGB = 0xFFFFFFFF; // 0xRRGGBB, all ones for the automatic colour
    std::uint32_t FillRGB = 0xFFFFFFFF; // all ones for no fill
    std::u16string Format;              // "" for the general format, else the code ("@" for text)
};

class StyleReader {
public:
    explicit StyleReader(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        m_file = bytes.str();
        ReadWorkbookStream();
        WalkRecords();
    }

    // The style of a cell of sheet (0-based) at row and column (0-based); throws when the cell is missing.
    CellStyle Style(size_t sheet, unsigned row, unsigned column) const
    {
        const auto found = m_cellXF.at(sheet).find({row, column});
        if (found == m_cellXF.at(sheet).end())
            throw std::runtime_error("no such cell");
        const XF& xf = m_xfs.at(found->second);
        CellStyle style;
        const Font& font = m_fonts.at(xf.Font < 4 ? xf.Font : xf.Font - 1);
        style.Bold = font.Weight >= 700;
        style.Italic = font.Flags & 0x02;
        style.StrikeOut = font.Flags & 0x08;
        style.Underline = font.Underline != 0;
        style.Size = font.Height / 20.0;
        style.FontName = font.Name;
        style.FontRGB = Palette(font.Color);
        style.FillRGB = xf.Pattern ? Palette(xf.Fore) : 0xFFFFFFFF;
        const std::map<unsigned, std::u16string> builtIn = {{0, u""}, {1, u"0"}, {2, u"0.00"}, {3, u"#,##0"},
                                                            {4, u"#,##0.00"}, {49, u"@"}};
        style.Format = builtIn.count(xf.Format) ? builtIn.at(xf.Format) : m_formats.at(xf.Format);
        return style;
    }

    size_t RecordCount(std::uint16_t type) const { return m_counts.count(type) ? m_counts.at(type) : 0; }

private:
    struct Font {
        unsigned Height, Flags, Color, Weight, Underline;
        std::u16string Name;
    };
    struct XF {
        unsigned Font, Format, Pattern, Fore;
    };

    static unsigned U16(const std::string& s, size_t at)
    {
        return unsigned((unsigned char)s.at(at)) | (unsigned((unsigned char)s.at(at + 1)) << 8);
    }
    static std::uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | (std::uint32_t(U16(s, at + 2)) << 16); }

    std::uint32_t Palette(unsigned index) const
    {
        if (index == 0x7FFF || index == 64)
            return 0xFFFFFFFF;
        return m_palette.at(index - 8);
    }

    // Version 3 compound document: the directory's "Workbook" stream through the allocation table.
    void ReadWorkbookStream()
    {
        const size_t sector = 512;
        auto at = [&](std::uint32_t n) { return sector * (n + 1); };
        std::vector<std::uint32_t> fatSectors;
        const std::uint32_t fatCount = U32(m_file, 44);
        for (size_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(U32(m_file, 76 + 4 * i));
        for (std::uint32_t d = U32(m_file, 68); fatSectors.size() < fatCount && d != 0xFFFFFFFE;) {
            for (size_t i = 0; i < 127 && fatSectors.size() < fatCount; ++i)
                fatSectors.push_back(U32(m_file, at(d) + 4 * i));
            d = U32(m_file, at(d) + 508);
        }
        std::vector<std::uint32_t> fat;
        for (std::uint32_t s : fatSectors)
            for (size_t i = 0; i < 128; ++i)
                fat.push_back(U32(m_file, at(s) + 4 * i));
        auto chain = [&](std::uint32_t start, size_t size) {
            std::string data;
            for (std::uint32_t s = start; s != 0xFFFFFFFE && data.size() < size; s = fat.at(s))
                data += m_file.substr(at(s), sector);
            return data.substr(0, size);
        };
        const std::string directory = chain(U32(m_file, 48), 1 << 20);
        for (size_t e = 0; e + 128 <= directory.size(); e += 128) {
            std::u16string name;
            for (size_t i = 0; i < 64 && U16(directory, e + i); i += 2)
                name += char16_t(U16(directory, e + i));
            if (name == u"Workbook")
                m_stream = chain(U32(directory, e + 116), U32(directory, e + 120));
        }
        if (m_stream.empty())
            throw std::runtime_error("no Workbook stream");
    }

    void WalkRecords()
    {
        size_t sheet = size_t(-1);
        for (size_t pos = 0; pos + 4 <= m_stream.size();) {
            const unsigned type = U16(m_stream, pos);
            const unsigned size = U16(m_stream, pos + 2);
            const std::string body = m_stream.substr(pos + 4, size);
            pos += 4 + size;
            ++m_counts[std::uint16_t(type)];
            if (type == 0x0809 && U16(body, 2) == 0x0010)
                m_cellXF.emplace_back(), sheet = m_cellXF.size() - 1;
            else if (type == 0x0031)
                m_fonts.push_back({U16(body, 0), U16(body, 2), U16(body, 4), U16(body, 6),
                                   unsigned((unsigned char)body[10]), Wide(body, 16, (unsigned char)body[14])});
            else if (type == 0x041E)
                m_formats[U16(body, 0)] = Wide(body, 5, U16(body, 2));
            else if (type == 0x00E0)
                m_xfs.push_back({U16(body, 0), U16(body, 2), U32(body, 14) >> 26, U16(body, 18) & 0x7F});
            else if (type == 0x0092)
                for (unsigned i = 0; i < U16(body, 0); ++i)
                    m_palette.push_back((std::uint32_t((unsigned char)body[2 + 4 * i]) << 16) |
                                        (std::uint32_t((unsigned char)body[3 + 4 * i]) << 8) |
                                        (unsigned char)body[4 + 4 * i]);
            else if ((type == 0x0203 || type == 0x00FD || type == 0x0205 || type == 0x0201) && sheet != size_t(-1))
                m_cellXF[sheet][{U16(body, 0), U16(body, 2)}] = U16(body, 4);
        }
    }

    static std::u16string Wide(const std::string& body, size_t at, size_t count)
    {
        std::u16string text;
        for (size_t i = 0; i < count; ++i)
            text += char16_t(U16(body, at + 2 * i));
        return text;
    }

    std::string m_file;
    std::string m_stream;
    std::vector<Font> m_fonts;
    std::map<unsigned, std::u16string> m_formats;
    std::vector<XF> m_xfs;
    std::vector<std::uint32_t> m_palette;
    std::vector<std::map<std::pair<unsigned, unsigned>, unsigned>> m_cellXF;
    std::map<std::uint16_t, size_t> m_counts;
};

} // namespace xlsread
