#include "platform/data/wwClient.h"

#include "platform/rtl/SysUtils.h"

TwwClientDataSet::TwwClientDataSet(TComponent* owner)
    : TClientDataSet(owner), m_controlType(std::make_unique<TStringList>()),
      m_pictureMasks(std::make_unique<TStringList>())
{
}

TwwClientDataSet::~TwwClientDataSet() = default;

void TwwClientDataSet::SetControlType(const TStrings* lines)
{
    m_controlType->Assign(lines);
}

void TwwClientDataSet::SetPictureMasks(const TStrings* lines)
{
    m_pictureMasks->Assign(lines);
}

bool TwwClientDataSet::GetControlType(const AnsiString& fieldName, AnsiString& controlType,
                                      AnsiString& parameters) const
{
    controlType.clear();
    parameters.clear();
    for (Integer i = 0; i < m_controlType->Count(); ++i) {
        const AnsiString line = m_controlType->Strings(i);
        const auto first = line.find(';');
        if (first == AnsiString::npos || !SameFieldName(Trim(line.substr(0, first)), fieldName))
            continue;
        const auto second = line.find(';', first + 1);
        controlType = line.substr(first + 1, second == AnsiString::npos ? AnsiString::npos : second - first - 1);
        if (second != AnsiString::npos)
            parameters = line.substr(second + 1);
        return true;
    }
    return false;
}

PUBLISHED(TwwClientDataSet, TClientDataSet)
{
    property("ControlType", &TwwClientDataSet::ControlType, &TwwClientDataSet::SetControlType);
    property("PictureMasks", &TwwClientDataSet::PictureMasks, &TwwClientDataSet::SetPictureMasks);
    property("ValidateWithMask", &TwwClientDataSet::ValidateWithMask).Default(false);
}
