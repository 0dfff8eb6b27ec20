#include "services/attach/AttachmentNames.h"

namespace {

bool IsLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }
bool IsTrailByte(unsigned char byte) { return byte >= 0x40 && byte <= 0xFE && byte != 0x7F; }

bool IsForbidden(unsigned char byte)
{
    if (byte < 0x20 || byte == 0x7F)
        return true;
    switch (byte) {
    case ':': case '*': case '?': case '"': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

} // namespace

AnsiString SafeAttachmentName(const AnsiString& Name)
{
    AnsiString name;
    for (std::size_t i = 0; i < Name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(Name[i]);
        const auto next = i + 1 < Name.size() ? static_cast<unsigned char>(Name[i + 1]) : 0;
        if (IsLeadByte(byte) && IsTrailByte(next)) {
            // The path service splits names at every "\" byte, a trail byte too: such a character is not kept.
            name += next == '\\' ? AnsiString("_") : Name.substr(i, 2);
            ++i;
        } else if (IsLeadByte(byte)) {
            name += '_'; // a lead byte without its trail byte is no character
        } else if (byte == '\\' || byte == '/') {
            name.clear(); // only the last part of a path is the file's name
        } else {
            name += IsForbidden(byte) ? '_' : static_cast<char>(byte);
        }
    }
    const std::size_t first = name.find_first_not_of(" .");
    if (first == AnsiString::npos)
        return {};
    const std::size_t last = name.find_last_not_of(" .");
    name = name.substr(first, last - first + 1);
    return name.size() > MaxAttachmentNameLength ? AnsiString() : name;
}
