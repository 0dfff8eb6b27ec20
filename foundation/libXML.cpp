#include "foundation/libXML.h"

#include "platform/rtl/SysUtils.h"

IXMLDOMDocument NewXMLDocument()
{
    IXMLDOMDocument doc = CoDOMDocument::Create();
    doc->async = false;
    return doc;
}

IXMLDOMDocument LoadXMLDocument(const AnsiString& XMLText)
{
    IXMLDOMDocument doc = NewXMLDocument();
    doc->loadXML(XMLText);
    return doc;
}

AnsiString ReadXMLValue(const AnsiString& XMLText, const AnsiString& Path, const AnsiString& Attribute,
                        const AnsiString& Default)
{
    try {
        const IXMLDOMDocument doc = NewXMLDocument();
        if (!doc->loadXML(XMLText))
            return Default;
        const XmlNode root = doc->documentElement();
        if (!root)
            return Default;
        const AnsiString xpath = Trim(Attribute).empty() ? Path : Path + "/@" + Attribute;
        const XmlNode node = root.selectSingleNode(xpath);
        return node ? node.text() : Default;
    } catch (const std::exception&) {
        return Default;
    }
}
