#include "platform/graphics/Graphic.h"

void TGraphic::SetTransparent(bool transparent)
{
    if (m_transparent == transparent)
        return;
    m_transparent = transparent;
    Changed();
}

void TGraphic::SetModified(bool modified)
{
    if (modified) {
        Changed();
        return;
    }
    m_modified = false;
}

void TGraphic::Changed()
{
    m_modified = true;
    OnChange(this);
}

void TGraphic::LoadFromFile(const AnsiString& fileName)
{
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TGraphic::SaveToFile(const AnsiString& fileName) const
{
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}
