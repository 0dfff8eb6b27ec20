// Small services over the XML documents the server hands the framework (screen settings, user options,
// colour rules, sign-off answers).
#pragma once

#include "platform/xml/MSXML.h"

// A new, empty document with asynchronous loading off.
IXMLDOMDocument NewXMLDocument();
// A new document holding XMLText; a malformed text leaves it without a document element.
IXMLDOMDocument LoadXMLDocument(const AnsiString& XMLText);
// The text at Path (or at Path + "/@" + Attribute when Attribute is not blank), searched from the document
// element; Default when the text does not load, nothing is found, or anything fails. Never raises.
AnsiString ReadXMLValue(const AnsiString& XMLText, const AnsiString& Path, const AnsiString& Attribute,
                        const AnsiString& Default);
